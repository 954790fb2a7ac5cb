// English instance's word module: is a recognised word a word? Looks words up
// in the instance's attributed word list and, in English mode, accepts the
// inflected and derived forms whose stem the list holds (words -> phrase).
//
//   LookupWord8                 bucket + bisection search in the English list
//   StripEnglishSuffixes        -s, -ed, -er, -ly, -est, -ing, -able, -ness, -less, un-, 's
//   IsKnownWord                 the one word test of every English word pass
//   AsciiLetterCase             2 capital, 1 small, 0 other
//   LocateAttributedBucket      reads the attributed layout (bounds-checked)
//
// Notes:
//  1. The list is the one EngineInit maps for the instance (MapWordListFile
//     and UnmapWordListFile in engine.h, "dict_eng.dat", "dict_id.dat" or
//     "dict_my.dat" by mode); the look-ups read it in place and allocate
//     nothing. With no list every look-up answers -2 and no word is known.
//  2. Modes: 1 English (attribute masks and suffix rules), 2 Indonesian and 3
//     Malay (masks ignored, no suffix rules). The mode is that of each call,
//     whichever mode the list was first mapped for.
//  3. An entry whose first letter is a capital (a name) matches only the same
//     capitalisation; a small-letter entry matches the key in any case.
#pragma once

#include <cstdint>

namespace lexiscope::alphabetic {

// Word-list modes of the English instance.
constexpr int16_t kEnglishWordMode = 1;
constexpr int16_t kIndonesianWordMode = 2;
constexpr int16_t kMalayWordMode = 3;

// Word lengths the English look-up searches, and those the suffix rules take.
constexpr int kEnglishLookupMinLength = 2;
constexpr int kEnglishLookupMaxLength = 24;
constexpr int kSuffixWordMinLength = 3;
constexpr int kSuffixWordMaxLength = 30;

// WordAttributeMask bits the suffix rules ask for.
enum EnglishWordAttribute : uint16_t {
    kAttrPossessive = 1,  // 's and s'
    kAttrCompared = 2,    // -er, -est, -ly, -able, un-
    kAttrInflected = 5,   // -s, -ed, -ing
    kAttrDerived = 7,     // -ness, -less
    kAttrAnyWord = 0xFFFF,
};

// The words of one length in an attributed list and their masks.
struct AttributedBucket {
    const uint8_t* words = nullptr;  // count entries of length bytes each, sorted
    int32_t count = 0;
    const uint8_t* masks = nullptr;  // count little-endian uint16 masks; null when not asked for
};

// Locates the bucket of words of `length` (1..29) in an attributed list
// mapped at base (size bytes); withMasks also locates its masks. False when
// the bucket is empty or any offset it needs lies outside the mapping.
bool LocateAttributedBucket(const uint8_t* base, int64_t size, int length, bool withMasks, AttributedBucket& out);

// Looks the zero-terminated Windows-1252 word up in the English instance's
// list. mask: the WordAttributeMask bits a found word must share (mode 1
// only). Returns 0 found, -1 not found, -2 no list, a length outside 2..24,
// an empty bucket, or a one-letter word other than a or A (which are found
// without the list).
int LookupWord8(int16_t mode, const char* word, uint16_t mask);

// 0 when a stem of the word (3..30 letters) is in the list under the mask of
// the suffix rule that cut it, else -1. The stems keep the word's case.
int StripEnglishSuffixes(int16_t mode, const char* word);

// 1 when the list holds the word (any mask) or, in mode 1, one of its stems;
// else 0.
int IsKnownWord(int16_t mode, const char* word);

// 2 for A-Z, 1 for a-z, 0 for any other byte.
int AsciiLetterCase(uint8_t byte);

}  // namespace lexiscope::alphabetic
