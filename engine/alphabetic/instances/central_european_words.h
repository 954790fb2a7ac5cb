// Word module of the Central European instance (Polish to Croatian, Windows-
// 1250): the list lookup and the Hungarian and Slovak suffix rules, which
// accept an inflected word when cutting one ending (and, in Slovak, adding
// the infinitive ending) leaves a listed form (words -> known / unknown).
//
//   ToLowerCp1250                         the query's lower-case map
//   LookupWord8                           the instance's mapped list
//   StripSuffixesEeu                      the current sub-language's rule
//   StripHungarianSuffixes, StripSlovakSuffixes
//   IsKnownWord                           list, then the sub-language's rule (Hungarian:
//                                         also the word after a verbal prefix)
//   FixedWordCorrection                   whole-word misreadings (not asked by the spelling pass)
//   SetListLookupForTests                 test seam: record every lookup
//
// Notes
//  1. Hungarian and Slovak lists hold stems; the rules cut at most one
//     ending per table, the first table entry the lower-cased word ends with.
//  2. Candidates are built in a fixed buffer cleared before each candidate;
//     nothing is allocated.
#pragma once

#include <cstdint>
#include <functional>

namespace lexiscope::alphabetic {
template <typename Unit>
struct BasicSpellingCandidate;  // word_check.h
using SpellingCandidate = BasicSpellingCandidate<char>;
}

namespace lexiscope::alphabetic::eeu {

// Sub-languages of the instance.
enum SubLanguage : int16_t {
    kPolish = 2,
    kHungarian = 3,
    kSlovenian = 4,
    kRomanian = 5,
    kCzech = 6,
    kSlovak = 7,
    kCroatian = 8,
};

// Lengths the list lookup takes, and the gate of the suffix rules.
constexpr int kMinWordLength = 2;
constexpr int kMaxWordLength = 30;
constexpr int kMinRuleWordLength = 2;
constexpr int kMaxRuleWordLength = 36;
// The fewest letters after a Hungarian verbal prefix that IsKnownWord looks
// up alone (the word list's order counts on it too).
constexpr int kMinPrefixedRest = 4;

// cp1250 small letter of a byte: A-Z and 0xC0..0xDE +0x20; 0x8A, 0x8B, 0x8C,
// 0x8E, 0x8F +0x10; 0xA3, 0xA5, 0xAA, 0xAF, 0xBC to their small letters.
uint8_t ToLowerCp1250(uint8_t byte);

// The instance's word list: 0 found, -1 not found, -2 no list, a length
// outside 2..30 or an empty bucket. The query is lower-cased with
// ToLowerCp1250, then compared with A-Z folded.
int LookupWord8(const char* word);

// StripHungarianSuffixes or StripSlovakSuffixes for the instance's current
// sub-language (the one its list was mapped for); -1 for the others.
int StripSuffixesEeu(const char* word);
// 0 when a candidate of the rule is listed, else -1 (also for a word of a
// length outside 2..36 or another sub-language than 3, respectively 7).
int StripHungarianSuffixes(int16_t subLanguage, const char* word);
int StripSlovakSuffixes(int16_t subLanguage, const char* word);

// 1 when the list holds the word or the sub-language's suffix rule reduces
// it to a listed form, or (Hungarian) what follows a verbal prefix is known
// so, else 0 (the instance's word test).
int IsKnownWord(int16_t subLanguage, const char* word);

// The instance's word test for its profile: IsKnownWord with mode as the sub-language.
int AcceptsWord(int16_t mode, const char* word);

// Whole-word corrections "NS" and "AIS" to "A/S" (edits (0, 21) and (1,
// 11)): one candidate of cost 0 and 1 on a match, else 0. The spelling pass
// does not ask them.
int FixedWordCorrection(const char* word, SpellingCandidate* list, int* count);

// Tests only: every list lookup goes to `lookup` instead (null restores the list).
using ListLookup = std::function<int(const char* word)>;
void SetListLookupForTests(const ListLookup* lookup);

}  // namespace lexiscope::alphabetic::eeu
