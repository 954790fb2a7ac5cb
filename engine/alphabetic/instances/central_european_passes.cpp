// Word-pass tables of the Central European instance (Windows-1250): which
// readings are loose or look alike in both cases, the symbols that may stand
// for a letter, the code page's case pairs and the capitals whose case the
// second case pass decides by size. The shared word passes (word_check.cpp)
// read them through the profile.
#include <iterator>

#include "engine/alphabetic/instances/profiles.h"
#include "engine/alphabetic/word_check.h"

namespace lexiscope::alphabetic {
namespace {

// 0x8A 0x8C..0x8F with 0x9A 0x9C..0x9F, the single pairs of the 0xA0 row and
// 0xC0..0xDE with 0xE0..0xFE (0xD7 and 0xF7 are signs, no classes).
constexpr CasePairRange kCasePairs[] = {
    {0x8A, 0x9A, 1}, {0x8C, 0x9C, 4}, {0xA3, 0xB3, 1}, {0xA5, 0xB9, 1},
    {0xAA, 0xBA, 1}, {0xAF, 0xBF, 1}, {0xBC, 0xBE, 1}, {0xC0, 0xE0, 31},
};

}  // namespace

// One-letter words by sub-language: Polish a i o u w z, Hungarian a s,
// Slovenian a i k o s u v z, Romanian a o, Czech and Slovak a i k o s u v z,
// Croatian a i k o s u z.
constexpr OneLetterWords kCentralEuropeanOneLetterWords[] = {
    {2, "aiouwz"}, {3, "as"}, {4, "aikosuvz"}, {5, "ao"}, {6, "aikosuvz"}, {7, "aikosuvz"}, {8, "aikosuz"},
};

constexpr WordCheckTables kCentralEuropeanWordCheckTables = {
    .looseShapes = "cgoprsuvwxzCGOPSUVWXZ09-_',." "\x8A\x8C\x8E\x8F\x9A\x9C\x9E\x9F\xAA\xAF\xBA\xC6\xC7\xC8\xD3\xD4\xD5\xD6\xE6\xE7\xE8\xF3\xF4\xF5\xF6",
    .caseAlikes = "ckopsvwxzCKOPSVWXZ" "\x8A\x8C\x8E\x8F\x9A\x9C\x9E\x9F\xAA\xAF\xBA\xBF\xC6\xC7\xC8\xD3\xD4\xD5\xD6\xD9\xDA\xDB\xDC\xE6\xE7\xE8\xF3\xF4\xF5\xF6\xF9\xFA\xFB\xFC",
    .joiners = "`~!$%^*=[{]};'\",?/\\|",
    .maxCorrectedLength = 30,
    .maxJoinedLength = 29,
    .caseAlikeBestLimit = 2100,
    .symbolBestPasses = true,
    .caseSkipWord = nullptr,
    .casePairs = kCasePairs,
    .casePairCount = static_cast<int>(std::size(kCasePairs)),
    .sizeCaseCapitals = "\x8A\x8C\x8D\x8E\x8F\xA3\xA5\xAA\xAF\xBC\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD8\xD9\xDA\xDB\xDC\xDD\xDE",
    .sizeCaseAtWordStart = true,
    .turkishSizeCase = false,
    .entryLookup = nullptr,
    // í î ĺ ľ
    .barLetters = "ilIj\xED\xEE\xE5\xBE",
    .oneLetterWords = kCentralEuropeanOneLetterWords,
    .oneLetterWordCount = static_cast<int>(std::size(kCentralEuropeanOneLetterWords)),
    // A capital I inside a word of small letters stands for an l.
    .capitalISmalls = "l",
};

}  // namespace lexiscope::alphabetic
