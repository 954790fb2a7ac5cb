// English look-alike rules of the alphabetic recogniser: after the context
// pass has typed a glyph's neighbours, these rules settle the characters the
// classifier confuses (1 l I J | /, 1 and 7, O o 0, i and j, [ ] ^ =) by the
// glyph's shape, size and surroundings, and join a stroke with a following
// ')', '<' or ':' into one letter (classes -> words).
//
//   ConfusableGlyphRules        the rule set for one glyph
#pragma once

#include <cstdint>

#include "engine/alphabetic/glyph_pool.h"

namespace lexiscope::alphabetic {

struct AlphabeticLineContext;

// Re-decides the look-alike reading of one glyph of the English instance.
//   context       the line's context (its instance names the class tables; it
//                 is handed on to the merge trial)
//   list          the line's glyph list (a merge removes glyph's next record)
//   glyph         the glyph record (not a separator)
//   candidates    its candidate list (normally glyph->candidates)
//   contextKind   1 letter context, 8 digit context, 0 none
//   flags         the glyph's GlyphPositionFlags
//   leftType, rightType   the neighbour character types (3, 5, 8, 16, 0 none)
//   typicalHeight, typicalWidth   the line's typical glyph size
//   italic        the line's italic verdict
//   skippedLeft   1 when the left neighbour search passed over doubtful glyphs
// Only the glyph's candidate order or list changes, except when the glyph is
// merged with its next record (the glyph survives and its width changes).
void ConfusableGlyphRules(AlphabeticLineContext& context, GlyphList& list, GlyphRecord* glyph,
                          CandidateList& candidates, uint8_t contextKind, uint16_t flags, uint8_t leftType,
                          uint8_t rightType, uint16_t typicalHeight, uint16_t typicalWidth, uint8_t italic,
                          uint8_t skippedLeft);

// The same rules for the letters-and-digits instance, which has no symbol
// classes: for the dash tests a low, flat glyph inside the middle band of
// the glyph beside it is taken for a hyphen, and O turns into 0 by its
// dashes or digits only when taller than half the typical height.
void LettersDigitsGlyphRules(AlphabeticLineContext& context, GlyphList& list, GlyphRecord* glyph,
                             CandidateList& candidates, uint8_t contextKind, uint16_t flags, uint8_t leftType,
                             uint8_t rightType, uint16_t typicalHeight, uint16_t typicalWidth, uint8_t italic,
                             uint8_t skippedLeft);

}  // namespace lexiscope::alphabetic
