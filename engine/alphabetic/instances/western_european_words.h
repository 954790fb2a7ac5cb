// Word module of the Western European instance (French to Finnish, Windows-
// 1252): is a recognised word a word of the current language? A word is
// accepted when the language's list holds it, when a suffix rule reduces it
// to a listed base form, or (German, Swedish, Finnish) when it splits into a
// listed head and a tail from the root-word list (words -> known / unknown).
//
//   LookupWord8, LookupRootWord                the two mapped lists
//   IsWordAcceptedWeu                          the one word test of the instance's passes
//   StripSuffixesBySubLanguage, SplitCompoundWord   dispatch by sub-language
//   StripGermanSuffixes .. StripPortugueseSuffixes  the suffix rules
//   SplitGermanCompound, SplitSwedishCompound, SplitFinnishCompound
//   IsWordBreakCode                            where a word ends
//   ToLowerCp1252, IsLowerVowel
//   SetListLookupsForTests                     test seam: record every lookup
//
// Notes
//  1. The lists are the instance's mapped word list and root-word list
//     (EngineInit maps them by sub-language); nothing is allocated, every
//     candidate is built in a fixed buffer on the stack.
//  2. A rule answers 0 at the first candidate the list holds, -1 when none
//     is held or the word lies outside the rule's gate (2..40 letters, the
//     rule's own sub-language); compounds need 8..40 letters (Finnish 39).
//  3. The same names (suffix rules, base forms) exist in the engine
//     interface's word services with other arguments: these live in weu.
#pragma once

#include <cstdint>
#include <functional>

namespace lexiscope::alphabetic::weu {

// Sub-languages of the instance (language number - 4).
enum SubLanguage : int16_t {
    kFrench = 2,
    kGerman = 3,
    kDutch = 4,
    kItalian = 5,
    kSpanish = 6,
    kSwedish = 7,
    kPortuguese = 8,
    kNorwegian = 9,
    kDanish = 10,
    kFinnish = 11,
    kAllAccents = 12,  // mask table with every accented letter, no word list
};

// Lengths the list lookup and the root lookup take.
constexpr int kMinWordLength = 2;
constexpr int kMaxWordLength = 30;
constexpr int kMinRootLength = 4;
constexpr int kMaxRootLength = 25;
// Gate of the suffix rules and of the compound splitters.
constexpr int kMaxRuleWordLength = 40;
constexpr int kMinCompoundLength = 8;

// Non-zero when `code` breaks a word between `prev` and `next` (0 for a
// missing neighbour): everything but A-Z, a-z, 0-9, the bytes from 0xC0 up,
// ( / and \ breaks; in French an apostrophe between two letters does not.
int IsWordBreakCode(int16_t subLanguage, uint16_t prev, uint16_t code, uint16_t next);

// A-Z and 0xC0..0xDE raised by 0x20; every other byte unchanged.
uint8_t ToLowerCp1252(uint8_t byte);
// 1 for a, e, i, o, u (small ASCII only), else 0.
int IsLowerVowel(uint8_t byte);

// The instance's word list: 0 found, -1 not found, -2 no list, a length
// outside 2..30 or an empty bucket. Both sides fold A-Z and 0xC0..0xDD.
int LookupWord8(const char* word);
// The root-word list: 0 found, -1 not found, -2 no list, a length outside
// 4..25 or an empty bucket (the query is lower-cased, ASCII letters compare
// without case).
int LookupRootWord(const char* word);

// 1 when the word is accepted in the sub-language (list, suffix rules,
// compounds, in this order), else 0.
int IsWordAcceptedWeu(int16_t subLanguage, const char* word);
// 0 when the sub-language's suffix rule found a base form, else -1 (also for
// a sub-language outside 2..11).
int StripSuffixesBySubLanguage(int16_t subLanguage, const char* word);
// 0 when a compound split was found (German, Swedish, Finnish), else -1.
int SplitCompoundWord(int16_t subLanguage, const char* word);

// Suffix rules: (sub-language, word) -> 0 found, -1 not found or outside the gate.
int StripFrenchSuffixes(int16_t subLanguage, const char* word);
int StripGermanSuffixes(int16_t subLanguage, const char* word);
int StripDutchSuffixes(int16_t subLanguage, const char* word);
int StripItalianSuffixes(int16_t subLanguage, const char* word);
int StripSpanishSuffixes(int16_t subLanguage, const char* word);
int StripSwedishSuffixes(int16_t subLanguage, const char* word);
int StripPortugueseSuffixes(int16_t subLanguage, const char* word);
int StripNorwegianSuffixes(int16_t subLanguage, const char* word);
int StripDanishSuffixes(int16_t subLanguage, const char* word);
int StripFinnishSuffixes(int16_t subLanguage, const char* word);

// Compound splitters: (sub-language, word) -> 0 found, -1 not found or outside the gate.
int SplitGermanCompound(int16_t subLanguage, const char* word);
int SplitSwedishCompound(int16_t subLanguage, const char* word);
int SplitFinnishCompound(int16_t subLanguage, const char* word);

// Test seam: while set, LookupWord8 and LookupRootWord ask these instead of
// the mapped lists (null restores the lists). Not owned.
using ListLookup = std::function<int(const char* word)>;
void SetListLookupsForTests(const ListLookup* words, const ListLookup* roots);

}  // namespace lexiscope::alphabetic::weu
