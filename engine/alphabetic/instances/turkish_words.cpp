// Word module of the Turkish instance (see turkish_words.h).
#include "engine/alphabetic/instances/turkish_words.h"

#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/word_lookup.h"

namespace lexiscope::alphabetic::tr {
namespace {

uint8_t FoldAsciiByte(uint8_t b) { return b >= 'A' && b <= 'Z' ? static_cast<uint8_t>(b + 0x20) : b; }

constexpr WordLookupForm8 kListForm{2, 25, nullptr, FoldAsciiByte, 1};

}  // namespace

// Turkish case: the dotless I folds to the dotless ı (0xFD) and the dotted İ
// (0xDD) to the dotted i; the other capitals, A..Z and Ç Ğ Ö Ü Ş, go 0x20 up.
// (The code page's own positions would pair İ with ı, so a word in capitals
// such as ÇIKTI or DİZİN would never be found.)
uint8_t FoldTurkish(uint8_t c) {
    if (c == 'I') return 0xFD;
    if (c == 0xDD) return 'i';
    if ((c >= 'A' && c <= 'Z') || c == 0xC7 || c == 0xD0 || c == 0xD6 || c == 0xDC || c == 0xDE)
        return static_cast<uint8_t>(c + 0x20);
    return c;
}

int LookupWord8(const char* word) { return LookupWordInList8(StateOf(InstanceId::kTr).wordList, word, kListForm); }

int AcceptsWord(int16_t, const char* word) { return LookupWord8(word) == 1 ? 1 : 0; }

}  // namespace lexiscope::alphabetic::tr
