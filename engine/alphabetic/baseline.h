// Line metrics of the alphabetic recogniser: the typical glyph size of a line,
// its four reference rows (top line, x-height line, baseline, descender line)
// and the copy of those rows moved to a neighbouring glyph. The line pipeline
// measures the line with these after classification and again after every
// pass that changes its glyphs, then judges each glyph by its place
// (glyphs -> classes -> position flags).
//
//   BaselineModel                 the line's reference rows
//   EstimateGlyphSize             typical glyph width and height (and the wide flag)
//   DensestHistogramWindow        the Thai height mode
//   BuildBaselineModel            reference rows from histograms of tops and bottoms
//   ShiftBaselineModel            the model moved to a reference glyph
//   AnalyzeLineBaseline           measure the line into the context, re-rank its glyphs
//
// Notes:
//  1. Rows grow upward; a glyph's height is |top - bottom| + 1, its width
//     right - left + 1; a glyph is a record whose separator flag is clear.
//  2. Integer arithmetic, divisions truncating toward zero.
//  3. Histograms are sized to the observed range of tops or bottoms and come
//     from the driver's working memory, so their failure can be tested.
#pragma once

#include <cstdint>

#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/instances.h"
#include "engine/alphabetic/position_flags.h"

namespace lexiscope::alphabetic {

struct AlphabeticLineContext;

// The line's reference rows. As built, topLine >= xHeightLine and baseline >=
// descenderLine; a pair holding the same row means a single level.
struct BaselineModel {
    int16_t topLine = 0;
    int16_t xHeightLine = 0;
    int16_t baseline = 0;
    int16_t descenderLine = 0;
};
static_assert(sizeof(BaselineModel) == 8, "four 16-bit rows");

// Marks a row not yet found while a model is built.
constexpr int16_t kRowNotFound = 32767;

// Typical glyph width and height of the line's glyphs (the last width mean
// also counts separators). Returns the wide flag (mean width above 1.3 times
// the first height mean) in the English, Arabic and letters-and-digits
// instances, false in the others. With no line or no child record returns
// false and leaves both outputs untouched, except the Thai instance, which
// writes height 1 and width 0 for a line without records.
template <class Record>
bool EstimateGlyphSize(InstanceId instance, const Record* line, uint16_t& width, uint16_t& height);

// Index of the mode of a histogram of n entries over windows of `window`
// entries: for n < window the first highest entry; otherwise the highest
// entry (first among equals) of the window with the greatest sum (a later
// window wins ties; a window of zeros keeps the previous window's index).
int DensestHistogramWindow(const uint16_t* entries, int n, int window);

// Builds the model of a line with at least one child record, with typical
// height H. False when a histogram cannot be allocated (model untouched) or
// the line has no child record.
bool BuildBaselineModel(InstanceId instance, const GlyphRecord* line, BaselineModel& out, uint16_t typicalHeight);

// Writes into out a copy of model moved to the reference glyph (by its
// position flags, top, bottom and height). model is not changed.
void ShiftBaselineModel(BaselineModel& out, const GlyphRecord& reference, const BaselineModel& model,
                        uint16_t typicalHeight);

// With measure set: estimates the typical size into the context, builds the
// context's model and assigns position flags to the line's glyphs. With
// rerank exactly 1: re-ranks every glyph by position, left to right. False
// when the model cannot be built (the pipeline then gives the line up).
bool AnalyzeLineBaseline(AlphabeticLineContext& context, GlyphRecord* line, uint8_t rerank, uint8_t measure,
                         uint8_t italic);

}  // namespace lexiscope::alphabetic
