// Letter case of the Greek and Cyrillic instances: many of their letters have
// a capital and a small form of one shape that differ only in size (Κ κ, О о,
// Ш ш), so the classifier often returns the wrong case with the other case
// close behind. FixLookalikeCase repairs it on a line of classes, after the
// word-list correction and before the conversion to codes (classes -> words).
//
//   LetterCaseRules                       what differs between the two instances
//   kGreekLetterCase, kCyrillicLetterCase their rules
//   FixLookalikeCase                      neighbour rule, height rule, word rule
//   CapitaliseMarkedVowels                small marked vowels of a word of capitals
//
// Notes
//  1. Every change promotes the other-case candidate of a glyph or writes
//     the other case into its best candidate; no record is added or removed.
//  2. The neighbour and height rules act only when the partner is a near
//     candidate (index up to maxPartnerIndex, distance under 1600 or within
//     13/10 (14/10 for a capital turned small) of the best).
#pragma once

#include <cstdint>

#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/instances.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/word_check.h"

namespace lexiscope::alphabetic {

struct LetterCaseRules {
    InstanceId instance;
    int maxPartnerIndex;  // the partner is looked for among candidates 1..this
    // Code of the other case of a letter, or 0 when it has none.
    uint8_t (*partnerCode)(uint8_t code);
    // Letters the neighbour rule turns capital (small) or small (capital).
    bool (*smallToCapital)(uint8_t code, uint16_t properties);
    bool (*capitalToSmall)(uint8_t code, uint16_t properties);
    // Word-initial small letters the neighbour rule never raises by height alone.
    const char* initialHeightExceptions;
    // A word-final capital iota after a capital is made small by height (Greek).
    bool finalIotaRule;
    // The height rule runs (Cyrillic).
    bool heightRule;
    // Letters whose two forms differ in shape (their case is evidence).
    bool (*distinctCapital)(uint8_t code);
    bool (*distinctSmall)(uint8_t code);
    // Letters the word rule converts; the word rule's partner (Greek pairs Υ with γ).
    bool (*convertsSmall)(uint8_t code, uint16_t properties);
    bool (*convertsCapital)(uint8_t code, uint16_t properties);
    uint8_t (*wordPartnerCode)(uint8_t code);
    // Capitals whose small form differs only in size (a word's first letter
    // standing at x-height is lowered; see xHeightLetters).
    bool (*sizeCaseCapital)(uint8_t code, uint16_t properties) = nullptr;
    // Small letters that reach the x-height and no higher, nor below the
    // baseline (null: a word's first capital is never lowered by its height
    // against them).
    const char* xHeightLetters = nullptr;
};

extern const LetterCaseRules kGreekLetterCase;
extern const LetterCaseRules kCyrillicLetterCase;

// Repairs the letter case of the line's glyphs (classes). context and list
// are not used; italic goes to the word extraction.
void FixLookalikeCase(const LetterCaseRules& rules, AlphabeticLineContext& context, GlyphRecord* line,
                      GlyphList& list, uint8_t italic);

// Greek capitals drop the tonos, so a word of capitals holds no small tonos
// vowel: where a word's letters are two or more capitals and small marked
// vowels only (the word-list pass reads the Ι of ΑΡΧΕΙΟ as ί, which spells
// αρχείο), each of those vowels becomes its capital. `capitals` pairs each
// capital (plain) with the small marked vowel it stands for (marked).
void CapitaliseMarkedVowels(const LetterCaseRules& rules, GlyphRecord* line, uint8_t italic,
                            const MarkedLetter* capitals, int count);

// The capitals a Greek word of capitals writes for the small tonos vowels,
// and for ΐ and ΰ, which keep their dialytika (Windows-1253).
constexpr int kGreekTonosCapitalCount = 9;
extern const MarkedLetter kGreekTonosCapitals[kGreekTonosCapitalCount];

}  // namespace lexiscope::alphabetic
