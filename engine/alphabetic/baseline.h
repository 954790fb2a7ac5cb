// Line metrics of the alphabetic recogniser: the typical glyph size of a line,
// its four reference rows and the position flags of glyphs against them. The
// line pipeline measures the line with these before and after every pass that
// changes its glyphs (glyphs -> classes).
//
//   BaselineModel                        the line's reference rows
//   EstimateGlyphSize                    typical glyph width and height
//   AnalyzeLineBaseline                  measure the line into the context
//   ComputeGlyphPositionFlags            placement flags of a trial box
//   RerankCandidatesByPosition           promote a candidate that fits its place
//
// Placeholder: only EstimateGlyphSize is the line's real measure; the
// baseline model, position flags and re-ranking are kept trivial until the
// baseline analysis is built.
#pragma once

#include <cstdint>

#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/instances.h"

namespace lexiscope::alphabetic {

struct AlphabeticLineContext;

// The line's reference rows (rows counted upwards).
struct BaselineModel {
    int16_t topLine = 0;
    int16_t xHeightLine = 0;
    int16_t baseline = 0;
    int16_t descenderLine = 0;
};

// Typical glyph width and height of the line's non-separator glyphs (the
// width band also counts separators). Returns the wide flag (mean width
// above 1.3 times the first height mean) for the instances that report it.
// With no line or no child record returns false and writes nothing.
bool EstimateGlyphSize(InstanceId instance, const GlyphRecord* line, uint16_t& width, uint16_t& height);

// With measure set: stores the typical size in the context and builds the
// line's model; with rerank 1 re-ranks every non-separator glyph. False when
// the model cannot be built (the line then fails).
bool AnalyzeLineBaseline(AlphabeticLineContext& context, GlyphRecord* line, uint8_t rerank, uint8_t measure,
                         uint8_t italic);

// Position flags of a trial box between two neighbouring records (either may
// be null).
uint16_t ComputeGlyphPositionFlags(const Rect16& box, const GlyphRecord* previous, const GlyphRecord* next,
                                   const BaselineModel& model, uint16_t typicalWidth, uint16_t typicalHeight,
                                   uint8_t italic);

// Promotes a candidate that fits the glyph's position flags.
void RerankCandidatesByPosition(AlphabeticLineContext& context, GlyphRecord& glyph);

}  // namespace lexiscope::alphabetic
