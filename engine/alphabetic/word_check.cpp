// Word passes (see word_check.h).
// Placeholder: keeps every word as recognised until the word passes are built.
#include "engine/alphabetic/word_check.h"

namespace lexiscope::alphabetic {

void CorrectWordsByDictionary(InstanceId, GlyphRecord*, GlyphList&, AlphabeticLineContext&, uint8_t, int16_t) {}
void UnifyWordCase(InstanceId, GlyphRecord*, GlyphList&, uint8_t, int16_t) {}
void CorrectWordSpelling(InstanceId, GlyphRecord*, GlyphList&, int16_t) {}
void SplitWordAtCaseChange(InstanceId, GlyphRecord*, GlyphList&, uint8_t) {}
void SplitRunTogetherWords(InstanceId, GlyphRecord*, GlyphList&, int16_t, uint8_t) {}
bool FixBracketsAndDigits(InstanceId, GlyphRecord*, GlyphList&, int16_t) { return true; }

}  // namespace lexiscope::alphabetic
