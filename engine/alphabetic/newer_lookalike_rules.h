// Look-alike rules of the Central European, Cyrillic and Turkish instances:
// the rule set their context pass hands each glyph without a punctuation
// rule of its own (classes -> words). It settles i/j, O/0, 1/l/I/|, 1/7, Z/2,
// brackets and W/M read for several letters from the glyph's shape, size and
// position and its neighbours' types.
//
//   ConfusableRuleTraits               what differs between the three instances
//   kCentralEuropeanConfusableRules,
//   kCyrillicConfusableRules,
//   kTurkishConfusableRules            their traits
//   NewerConfusableGlyphRules          the rule set, one glyph
//   MeasureStemAndBar                  tells a 7 (slanted stem, wide bar) from a 1
//
// Notes
//  1. The rule is chosen by the best class's output code compared as a
//     signed byte: the instances' own letters (codes 0x80-0xFF) never reach
//     an ASCII rule, only the class rules and the instance's own rule.
//  2. Every ratio test is an integer product; distances are lower-is-better.
#pragma once

#include <cstdint>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/instances.h"
#include "engine/alphabetic/line_context.h"

namespace lexiscope::alphabetic {

struct ConfusableRuleTraits {
    InstanceId id;
    // Codes that may stand for digits (the numeric-context test of the
    // accented-O rule); null: no such rule.
    const char* digitLookalikeCodes;
    // Accented O read where a 6 stands (Central European).
    bool accentedOToSix;
    // The numero sign before a letter is its second candidate (Cyrillic).
    bool numeroRule;
    // l or I before a soft or hard sign at x-height stays (Cyrillic).
    bool softSignGate;
};

extern const ConfusableRuleTraits kCentralEuropeanConfusableRules;
extern const ConfusableRuleTraits kCyrillicConfusableRules;
extern const ConfusableRuleTraits kTurkishConfusableRules;

// Re-decides the look-alike reading of one glyph.
//   traits        the instance's rule traits
//   context       the line's context (baseline model for cut pieces; handed
//                 on to the merge trial)
//   list          the line's glyph list (a merge removes the next record; the
//                 wide-letter cut inserts pieces before the glyph)
//   glyph         the glyph record (not a separator)
//   candidates    its candidate list (normally glyph->candidates)
//   contextKind   1 letters, 8 digits, 0 none
//   flags         the glyph's GlyphPositionFlags
//   leftType, rightType   neighbour character types (3, 5, 8, 16, 0 none)
//   typicalHeight, typicalWidth   the line's typical size
//   italic, skippedLeft   the line's italic flag; the left search passed over
//                 doubtful glyphs
//   mask          the line's language mask (classification of cut pieces)
//   finalStage    1 in the late runs of the pass (the wide-letter cut runs then)
void NewerConfusableGlyphRules(const ConfusableRuleTraits& traits, AlphabeticLineContext& context, GlyphList& list,
                               GlyphRecord* glyph, CandidateList& candidates, uint8_t contextKind, uint16_t flags,
                               uint8_t leftType, uint8_t rightType, uint16_t typicalHeight, uint16_t typicalWidth,
                               uint8_t italic, uint8_t skippedLeft, const ClassMask& mask, uint8_t finalStage);

// The stem-and-bar measure of a glyph bitmap (width x height, rows bottom
// first): S ten times the mean ink of the stem rows, Rh = 5h/3, Mx the widest
// row, B ten times the mean ink of the top bar, the stem's slant and its
// threshold. ok is false when the glyph is too low, has no bar or the
// row profile cannot be allocated.
struct StemAndBar {
    bool ok = false;
    int32_t S = 0;
    int32_t Rh = 0;
    int32_t Mx = 0;
    int32_t B = 0;
    int32_t slant = 0;
    int32_t threshold = 0;
};
StemAndBar MeasureStemAndBar(const uint8_t* bitmap, int width, int height);

}  // namespace lexiscope::alphabetic
