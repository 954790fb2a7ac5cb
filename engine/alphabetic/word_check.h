// Word passes of the alphabetic recogniser: recognised words are checked and
// corrected against the instance's word list, their letter case unified and
// run-together words split (words -> line result).
//
//   CorrectWordsByDictionary, UnifyWordCase          work on classes
//   CorrectWordSpelling, SplitWordAtCaseChange,
//   SplitRunTogetherWords, FixBracketsAndDigits      work on output codes
//
// Placeholder: accepts every word as it stands until the word passes are built.
#pragma once

#include <cstdint>

#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/instances.h"

namespace lexiscope::alphabetic {

struct AlphabeticLineContext;

// Tries alternative candidates of words missing from the word list.
void CorrectWordsByDictionary(InstanceId instance, GlyphRecord* line, GlyphList& list,
                              AlphabeticLineContext& context, uint8_t italic, int16_t mode);
// Turns the minority letter case of known words to the majority case.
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
