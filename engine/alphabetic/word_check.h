// Word passes of the alphabetic recogniser: recognised words are checked and
// corrected against the instance's word list, their letter case unified and
// run-together words split (words -> line result).
//
//   CorrectWordsByDictionary, UnifyWordCase          work on classes
//   CorrectWordSpelling, SplitWordAtCaseChange,
//   SplitRunTogetherWords, FixBracketsAndDigits      work on output codes
//   TryGlyphAlternatives                             one glyph's candidates against the list
//
// Notes:
//  1. The class-level passes change only candidate lists (PromoteCandidate),
//     never boxes or links, and allocate nothing. A missing word list knows no
//     word: candidates are tried but none is ever taken.
//  2. What is English about them (which classes have a loose shape, look
//     alike in both cases, or may join two words) is a per-instance table;
//     instances without one leave their words as recognised.
//  3. The code-level passes are still placeholders that keep every word.
#pragma once

#include <cstdint>

#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/instances.h"

namespace lexiscope::alphabetic {

struct AlphabeticLineContext;

// Tries another candidate of `glyph` at word[position] (word: the
// zero-terminated lower-case word the glyph belongs to; it is copied, not
// changed). A letter candidate within the distance limit that makes the word
// known to the instance's word test (mode: word-list mode) is promoted.
// Returns 1 when a candidate was promoted, else 0.
int TryGlyphAlternatives(InstanceId instance, GlyphRecord& glyph, const char* word, int position, uint8_t italic,
                         int16_t mode);

// For each word of `line` missing from the word list (2..24 characters, at
// most one digit) tries the candidates of its doubtful glyphs, then of a
// symbol that may stand for a letter right after it (joining the next word
// when one follows). list and context are not used.
void CorrectWordsByDictionary(InstanceId instance, GlyphRecord* line, GlyphList& list,
                              AlphabeticLineContext& context, uint8_t italic, int16_t mode);
// In every known word of at least four characters, turns the glyphs of the
// minority letter case (counted without the first glyph) to the majority
// case; a first capital is never made small.
void UnifyWordCase(InstanceId instance, GlyphRecord* line, GlyphList& list, uint8_t italic, int16_t mode);
// Spelling correction of each word against the word list.
void CorrectWordSpelling(InstanceId instance, GlyphRecord* line, GlyphList& list, int16_t mode);
// Inserts a separator where a small letter meets a capital across a wide gap.
void SplitWordAtCaseChange(InstanceId instance, GlyphRecord* line, GlyphList& list, uint8_t italic);
// Splits run-together words missing from the word list into known words.
void SplitRunTogetherWords(InstanceId instance, GlyphRecord* line, GlyphList& list, int16_t mode, uint8_t italic);
// Bracket and digit look-alike rules; false only when its work buffer cannot
// be allocated.
bool FixBracketsAndDigits(InstanceId instance, GlyphRecord* line, GlyphList& list, int16_t mode);

}  // namespace lexiscope::alphabetic
