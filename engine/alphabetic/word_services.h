// Word services of the alphabetic passes: the split, merge and context passes
// read the next word of a line as lower-cased code-page text and ask the
// instance's word list whether it is a word.
//
//   ExtractNextWord, ForEachLineWord, StandsAsSmallLetter, IsDictionaryWord, FoldWordCode, CountDigits, CountDigitsOutsideSpan,
//   IsAsciiLetter, IsAsciiDigit
#pragma once

#include <cstdint>

#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/instances.h"

namespace lexiscope::alphabetic {

// Room a caller gives ExtractNextWord's text buffer (the longest word of any
// instance plus its terminator).
constexpr int kWordTextCapacity = 32;

// Symbols written inside words (non-permissive, don't, and/or, AT&T).
constexpr char kSymbolsInsideWords[] = "-'\"/&";

// A-Z and a-z.
constexpr bool IsAsciiLetter(uint16_t code) { return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z'); }
// 0-9.
constexpr bool IsAsciiDigit(uint16_t code) { return code >= '0' && code <= '9'; }

// From `first` on, skips separators and records whose best class is a mark or
// symbol class of the instance, then copies the lower-cased codes of the
// following records up to a separator or such a class (a '/' followed by a
// letter or digit stays in the word when slashJoin is set), keeping at most the
// instance's word length. *wordFirst receives the word's first record (null
// when none), *afterWord the record after the one that ended the word (null at
// the line end). text (kWordTextCapacity bytes) is zero-terminated. Word
// lengths kept: English and Arabic 25, Central and Western European 31, Greek
// and Turkish 21, Cyrillic 22, letters-and-digits 15. Returns 1.
int ExtractNextWord(InstanceId instance, GlyphRecord* first, GlyphRecord** wordFirst, GlyphRecord** afterWord,
                    char* text, bool slashJoin);

// Whether a word's first letter, read as a capital whose small form differs
// in size, stands as a small letter: no higher than 11/10 of the word's
// x-height letters (xHeight, 0 when it has none), on a line whose tallest
// letter stands 12/10 of them or more (heights that tell the cases apart).
constexpr int32_t kShortCapitalTenths = 11;
constexpr int32_t kTallLetterTenths = 12;
inline bool StandsAsSmallLetter(int32_t height, int32_t xHeight, int32_t tallest) {
    return xHeight > 0 && 10 * height <= kShortCapitalTenths * xHeight && 10 * tallest >= kTallLetterTenths * xHeight;
}

// Calls fn(first, text, length) for each word of the line in turn, as
// ExtractNextWord reads them: its first record, its text and the text's length.
template <typename Fn>
void ForEachLineWord(InstanceId instance, GlyphRecord* line, bool slashJoin, Fn&& fn) {
    GlyphRecord* from = line->firstChild;
    while (from != nullptr) {
        GlyphRecord* first = nullptr;
        GlyphRecord* next = nullptr;
        char text[kWordTextCapacity] = {};
        ExtractNextWord(instance, from, &first, &next, text, slashJoin);
        if (first == nullptr) return;
        from = next;
        int length = 0;
        while (length < kWordTextCapacity && text[length] != '\0') ++length;
        fn(first, static_cast<const char*>(text), length);
    }
}

// 1 when the instance's word test (its profile's acceptsWord) accepts the
// zero-terminated lower-case word in the given word-list mode (English:
// IsKnownWord with its suffix rules; Western European: IsWordAcceptedWeu),
// else -1. Instances without a word module know no word.
int IsDictionaryWord(InstanceId instance, int16_t mode, const char* word);

// IsDictionaryWord, or for an instance that reads a second script among
// Latin look-alikes (its profile's scriptLetterOf): 1 also when a word of
// both scripts' letters is accepted with its Latin look-alikes read as the
// script's letters (a piece read by its Latin class: "cmpaнное").
int IsKnownAcrossScripts(InstanceId instance, int16_t mode, const char* word);

// The letter a folded word letter reads as in the instance's word test: its
// script letter for a Latin look-alike (IsKnownAcrossScripts), else itself.
char WordLetterAcrossScripts(InstanceId instance, char letter);

// A class that may stand in a word: not one of the symbols and marks that end
// words (the shared symbols; English its signs; Greek and Cyrillic also the
// guillemets, and Cyrillic the numero sign).
bool IsWordClass(InstanceId instance, int cls);

// A code as the instance's words store it: its capitals lowered (A-Z, or the
// code page's capitals where the instance folds them).
uint8_t FoldWordCode(InstanceId instance, uint8_t code);

// Number of bytes '0'..'9' in the zero-terminated text.
int CountDigits(const char* text);
// Number of '0'..'9' at positions below start or above start + n - 1.
int CountDigitsOutsideSpan(const char* word, int start, int n);

}  // namespace lexiscope::alphabetic
