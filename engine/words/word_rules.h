// Suffix and compound rules of the engine interface's base word forms: a word
// that the current language's word list lacks is reduced to a listed stem
// (plural, verb and comparison endings, rebuilt infinitives) or confirmed as a
// compound of a listed head and a listed root (words -> base form).
//
//   dispatch       StripSuffixesBySubLanguage, SplitCompoundWord
//   suffix rules   StripEnglishSuffixes, StripGermanSuffixes, StripDutchSuffixes,
//                  StripSwedishSuffixes, StripNorwegianSuffixes, StripDanishSuffixes,
//                  StripFrenchSuffixes, StripItalianSuffixes, StripSpanishSuffixes,
//                  StripPortugueseSuffixes, StripFinnishSuffixes,
//                  StripHungarianSuffixes, StripSlovakSuffixes
//   compounds      SplitGermanCompound, SplitSwedishCompound, SplitFinnishCompound
//   helpers        IsLowerVowel, SetWordLookupsForTests
//
// Notes
//  1. Every rule has the same contract: (language number, zero-terminated word
//     in the language's code page, stem buffer of kStemBufferSize bytes) -> 0
//     with a zero-terminated stem written, -1 otherwise (another language, a
//     length outside the rule's range, no listed candidate). Endings are tested
//     on a copy folded with the language's case table (ASCII folding for
//     English); the word list alone decides which candidate is accepted.
//  2. Candidates are checked with the engine interface's LookupWord and, for
//     compound tails, LookupRootWord (engine/alphabetic/word_dictionary.h),
//     which the language loader maps for the call's language. Tests may route
//     both through functions of their own to record the candidates tried.
//  3. The recognisers' own suffix rules (the English instance's, the Western
//     European instance's) are separate functions with other signatures; these
//     serve only the base-form service.
#pragma once

#include <cstdint>

namespace lexiscope::words {

// Room every rule may use in the caller's stem buffer (a stem, a rebuilt
// infinitive or a confirmed compound, and its terminator).
constexpr int kStemBufferSize = 64;

// Longest word the suffix rules take (the compound rules: 29, Finnish 39).
constexpr int kSuffixWordMaxLength = 29;

// Language-dispatched suffix rules: the rule set of `language` (5 English,
// 6-15 Western European, 19 Hungarian, 23 Slovak) applied to the word; 0 when
// it wrote a stem, -1 for a language without suffix rules or no stem found.
int16_t StripSuffixesBySubLanguage(uint16_t language, const char* word, char* stem);

// Language-dispatched compound rules (7 German, 11 Swedish, 15 Finnish): 0 with
// the word copied unchanged to out when it is an accepted compound, else -1.
int16_t SplitCompoundWord(uint16_t language, const char* word, char* out);

// Each: 0 with the stem written, -1 otherwise (see note 1).
int16_t StripEnglishSuffixes(int16_t language, const char* word, char* stem);     // 5, 3..29 bytes
int16_t StripGermanSuffixes(int16_t language, const char* word, char* stem);      // 7, 2..29
int16_t StripDutchSuffixes(int16_t language, const char* word, char* stem);       // 8, 4..29
int16_t StripSwedishSuffixes(int16_t language, const char* word, char* stem);     // 11, 2..29
int16_t StripNorwegianSuffixes(int16_t language, const char* word, char* stem);   // 13, 2..29
int16_t StripDanishSuffixes(int16_t language, const char* word, char* stem);      // 14, 4..29
int16_t StripFrenchSuffixes(int16_t language, const char* word, char* stem);      // 6, 2..29
int16_t StripItalianSuffixes(int16_t language, const char* word, char* stem);     // 9, 2..29
int16_t StripSpanishSuffixes(int16_t language, const char* word, char* stem);     // 10, 2..29
int16_t StripPortugueseSuffixes(int16_t language, const char* word, char* stem);  // 12, 2..29
int16_t StripFinnishSuffixes(int16_t language, const char* word, char* stem);     // 15, 2..29
int16_t StripHungarianSuffixes(int16_t language, const char* word, char* stem);   // 19, 2..29
int16_t StripSlovakSuffixes(int16_t language, const char* word, char* stem);      // 23, 2..29

// Compound rules: 0 with the word copied unchanged to out, -1 otherwise.
int16_t SplitGermanCompound(int16_t language, const char* word, char* out);   // 7, 8..29 bytes
int16_t SplitSwedishCompound(int16_t language, const char* word, char* out);  // 11, 8..29
int16_t SplitFinnishCompound(int16_t language, const char* word, char* out);  // 15, 8..39

// a, e, i, o, u.
bool IsLowerVowel(uint8_t byte);

// Tests only: the look-ups the rules call (null restores the word dictionary's
// LookupWord and LookupRootWord).
using WordLookupFunction = int (*)(uint16_t language, const char* word, uint16_t mask);
void SetWordLookupsForTests(WordLookupFunction word, WordLookupFunction root);

}  // namespace lexiscope::words
