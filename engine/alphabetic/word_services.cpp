// Word services (see word_services.h).
// Placeholder: finds no word and knows no word until the services are built.
#include "engine/alphabetic/word_services.h"

namespace lexiscope::alphabetic {

int IsAsciiLetter(uint16_t code) { return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') ? 1 : 0; }

int IsAsciiDigit(uint16_t code) { return code >= '0' && code <= '9' ? 1 : 0; }

int ExtractNextWord(InstanceId, GlyphRecord*, GlyphRecord** wordFirst, GlyphRecord** afterWord, char* text, bool) {
    if (wordFirst) *wordFirst = nullptr;
    if (afterWord) *afterWord = nullptr;
    if (text) text[0] = '\0';
    return 1;
}

int IsDictionaryWord(InstanceId, int16_t, const char*) { return -1; }

int CountDigits(const char* text) {
    int n = 0;
    for (; text && *text; ++text) n += IsAsciiDigit(static_cast<uint8_t>(*text));
    return n;
}

int CountDigitsOutsideSpan(const char* word, int start, int n) {
    int count = 0;
    for (int i = 0; word && word[i]; ++i) {
        if ((i < start || i > start + n - 1) && IsAsciiDigit(static_cast<uint8_t>(word[i]))) ++count;
    }
    return count;
}

}  // namespace lexiscope::alphabetic
