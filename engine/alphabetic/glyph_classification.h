// Glyph classification front end of the alphabetic recogniser: one glyph
// record, trial piece or single glyph image -> shape category -> normalised
// grid and features -> candidate class subset -> prototype match -> look-alike
// resolution -> at most ten ranked candidate classes; and the last step of the
// line pipeline, which turns classes into the instance's output codes
// (glyphs -> classes -> codes).
//
//   ShapeCategoryOfBox           narrow, flat mark, small mark or any, from a box
//   ClassifyGlyph                one GlyphQuery -> candidate list
//   ClassifyGlyphRecord          one line glyph (separators get the placeholder)
//   ClassifyLineGlyphs           every glyph of a line
//   ClassifyIsolatedGlyph        one glyph of the single-glyph entry
//   ClassifyTrialGlyph           a piece weighed by a split, merge or trim pass
//   BestFittingDistance          the score a piece is compared by
//   ConvertClassesToCodes        classes -> output codes (line form and list form)
//   SetSeparatorPlaceholder      the candidate list of a separator
//   IsAsciiLetter, IsAsciiDigit,
//   IsAsciiSymbol                character tests of the letters-and-digits instance
//
// Notes:
//  1. One implementation for the ten instances; the Arabic instance takes its
//     line glyphs' categories from their piece data and skips the look-alike
//     resolution, the Greek instance moves pi behind capital Pi, the
//     letters-and-digits instance has a second model set under mask bit 0x10.
//  2. The grid, features and subset live on the stack (the Thai subset of
//     1109 classes comes from the driver's working memory for each call).
//  3. The context's parameter blocks are overwritten by every match: calls on
//     one context must not overlap.
#pragma once

#include <cstdint>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/instances.h"
#include "engine/alphabetic/word_services.h"

namespace lexiscope::alphabetic {

struct AlphabeticLineContext;

// Candidate code and distance of a separator or a glyph that failed.
constexpr uint16_t kSeparatorCode = 0x20;
constexpr uint16_t kSeparatorPlaceholderDistance = 1;

// Gives `list` the separator placeholder: one candidate 0x20 at distance 1, marker 1.
void SetSeparatorPlaceholder(CandidateList& list);

// Shape category of a w x h glyph on a line of typical size W x H: narrow
// (0x200) when taller than H/2 with 2w < W and 3w < h; any (0) for other
// glyphs taller than H/2; else flat mark (0x100) when 2w > W, small mark
// (0x400) otherwise. arabic selects the Arabic instance's bits (0x2000,
// 0x1000, 0x4000).
uint16_t ShapeCategoryOfBox(int width, int height, int typicalWidth, int typicalHeight, bool arabic = false);

// Classifies one glyph into `out` (classes best first, distances, count,
// marker 1). Returns the candidate count, or -1 when the glyph cannot be
// normalised, no class is admitted, no model is loaded or nothing matches
// (`out` is then untouched).
int ClassifyGlyph(AlphabeticLineContext& context, const GlyphQuery& query, CandidateList& out, const ClassMask& mask);

// Classifies one line glyph with the line's typical size. Returns the
// candidate count, 0 for a separator (which gets the placeholder), or -1 after
// setting the separator flag and giving the placeholder.
template <class Record>
int ClassifyGlyphRecord(AlphabeticLineContext& context, Record& glyph, uint16_t typicalWidth, uint16_t typicalHeight,
                        const ClassMask& mask);

// Classifies every glyph of the line that no merge produced (preClassified
// clear). Records are neither added nor removed. Returns 1.
template <class Record>
int ClassifyLineGlyphs(AlphabeticLineContext& context, Record* line, BasicGlyphList<Record>& list,
                       uint16_t typicalWidth, uint16_t typicalHeight, const ClassMask& mask);

// Classifies one record with the shape type (1 narrow, 2 flat mark, 3 small
// mark, other any). Returns as ClassifyGlyphRecord.
template <class Record>
int ClassifyIsolatedGlyph(AlphabeticLineContext& context, Record& glyph, int shapeType, const ClassMask& mask);

// Classifies a bitmap (0 ink, 0xFF background, rows bottom-up) with its box
// into `out`. Returns 1, or 0 with `out` untouched when it cannot be
// classified. The bitmap stays the caller's.
int ClassifyTrialGlyph(AlphabeticLineContext& context, const uint8_t* bitmap, const base::Rect16& box, CandidateList& out,
                       uint16_t typicalWidth, uint16_t typicalHeight, const ClassMask& mask);

// The classifier's distance from a bitmap (0 ink, 0xFF background, rows
// bottom-up) to the nearest of `count` classes, each measured alone (the
// first of equally near ones is written to *nearest), or -1 when none can be
// measured.
int DistanceToClasses(AlphabeticLineContext& context, const uint8_t* bitmap, int width, int height,
                      const uint16_t* classes, int count, uint16_t* nearest);

// Distance of the first candidate whose class fits the position flags, else
// twice the first distance (saturating at 65535); kUnclassifiedDistance for
// an empty list.
uint16_t BestFittingDistance(InstanceId instance, const uint16_t* classes, const uint16_t* distances, int count,
                             uint16_t flags);

// Line form (English, Western European, letters-and-digits, Vietnamese):
// from `line` through every following line, replaces the candidate classes
// of each non-separator record with candidates by the instance's output
// codes; records without candidates stay.
void ConvertClassesToCodes(InstanceId instance, GlyphRecord* line);

// List form (Central European, Greek, Russian, Turkish): every line under the
// first root; a non-separator record without candidates is removed from the
// list, the others are converted.
void ConvertClassesToCodes(InstanceId instance, GlyphList& list);

// The codes 32..127 that are neither ASCII letters nor digits (the letters-
// and-digits instance's symbol test).
constexpr bool IsAsciiSymbol(uint16_t code) {
    return code >= 32 && code <= 127 && !IsAsciiLetter(code) && !IsAsciiDigit(code);
}

}  // namespace lexiscope::alphabetic
