// Glyph classification front end of the alphabetic recogniser: one glyph
// record, trial piece or single glyph image -> ranked candidate classes, and
// the last step that turns classes into the instance's output codes
// (glyphs -> classes -> codes).
//
//   ClassifyLineGlyphs        every glyph of a line
//   ClassifyIsolatedGlyph     one glyph of the single-glyph entry
//   ClassifyTrialGlyph        a piece weighed by a split, merge or trim pass
//   BestFittingDistance       the score a piece is compared by
//   ConvertClassesToCodes     classes -> output codes, from a line onwards
//   SetSeparatorPlaceholder   the candidate list of a separator
//
// Placeholder: classifies nothing (records keep no candidates, trials fail)
// until the classification front end is built; the code conversion and the
// separator placeholder are final.
#pragma once

#include <cstdint>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/instances.h"

namespace lexiscope::alphabetic {

struct AlphabeticLineContext;

// Candidate code and distance of a separator or a glyph that failed.
constexpr uint16_t kSeparatorCode = 0x20;
constexpr uint16_t kSeparatorPlaceholderDistance = 1;

// Gives `list` the separator placeholder: one candidate 0x20 at distance 1, marker 1.
void SetSeparatorPlaceholder(CandidateList& list);

// Classifies every glyph of the line that is not preClassified (separators
// get the placeholder). Returns 1.
int ClassifyLineGlyphs(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list, uint16_t typicalWidth,
                       uint16_t typicalHeight, const ClassMask& mask);

// Classifies one record with the shape type (1 narrow, 2 flat mark, 3 small
// mark, other any). Returns the candidate count, or -1 after giving the record
// the separator placeholder.
int ClassifyIsolatedGlyph(AlphabeticLineContext& context, GlyphRecord& glyph, int shapeType, const ClassMask& mask);

// Classifies a bitmap (0 ink, 0xFF background) with its box into `out`.
// Returns 1, or 0 with `out` untouched when it cannot be classified.
int ClassifyTrialGlyph(AlphabeticLineContext& context, const uint8_t* bitmap, const Rect16& box, CandidateList& out,
                       uint16_t typicalWidth, uint16_t typicalHeight, const ClassMask& mask);

// Distance of the first candidate whose class fits the flags, else twice the
// first distance.
uint16_t BestFittingDistance(const uint16_t* classes, const uint16_t* distances, int count, uint16_t flags);

// From `line` through every following line: replaces the candidate classes of
// each non-separator record with candidates by the instance's output codes.
void ConvertClassesToCodes(InstanceId instance, GlyphRecord* line);

}  // namespace lexiscope::alphabetic
