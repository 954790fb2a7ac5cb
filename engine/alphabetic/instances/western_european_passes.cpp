// Word-pass tables of the Western European instance (Windows-1252): which
// readings are loose or look alike in both cases, the OCR confusion patterns
// of its spelling search, its word breaks and its one fixed misreading. The
// shared word passes (word_check.cpp) read them through the profile.
#include <iterator>
#include <string_view>

#include "engine/alphabetic/instances/profiles.h"
#include "engine/alphabetic/instances/western_european_words.h"
#include "engine/alphabetic/word_check.h"

namespace lexiscope::alphabetic {
namespace {

// Type 21: one glyph read, two letters written.
constexpr ConfusionPattern kOneForTwo[] = {
    {"M", "AA"}, {"n", "CT"}, {"H", "FI"}, {"U", "LI"}, {"U", "LT"}, {"W", "LU"}, {"w", "LU"}, {"n", "TT"},
    {"d", "cl"}, {"a", "ct"}, {"d", "ct"}, {"d", "ci"}, {"H", "ff"}, {"A", "fi"}, {"h", "fi"}, {"\xF1", "fi"},
    {"A", "fl"}, {"H", "fl"}, {"n", "fl"}, {"h", "fr"}, {"A", "ft"}, {"h", "ft"}, {"\xF1", "ft"}, {"k", "ic"},
    {"U", "il"}, {"\xFC", "il"}, {"m", "in"}, {"u", "ir"}, {"k", "le"}, {"U", "li"}, {"b", "li"}, {"\xFC", "li"},
    {"U", "lj"}, {"U", "ll"}, {"u", "ll"}, {"\xFC", "ll"}, {"h", "lt"}, {"m", "ln"}, {"m", "ni"}, {"m", "nn"},
    {"m", "re"}, {"\xE6", "re"}, {"n", "ri"}, {"m", "rn"}, {"m", "ro"}, {"m", "rr"}, {"n", "rr"}, {"n", "rt"},
    {"m", "ru"}, {"U", "ti"}, {"\xFC", "ti"}, {"d", "tl"}, {"n", "tt"}, {"u", "tt"}, {"\xE4", "tt"},
    {"M", "\xC4\xC4"}, {"\xF0", "\xED\xF4"},
};
static_assert(std::size(kOneForTwo) == 57);

// Type 12: two glyphs read, one letter written.
constexpr ConfusionPattern kTwoForOne[] = {
    {"fl", "H"}, {"NI", "M"}, {"IV", "N"}, {"lv", "N"}, {"ci", "d"}, {"cl", "d"}, {"ll", "h"},
    {"lr", "h"}, {"lc", "k"}, {"in", "m"}, {"ln", "m"}, {"nz", "m"}, {"nl", "m"}, {"rn", "m"},
    {"rr", "m"}, {"zn", "m"}, {"xn", "m"}, {"ii", "n"}, {"lt", "n"}, {"ri", "n"}, {"\\/", "v"},
    {"vv", "w"}, {"re", "\xE6"}, {"ii", "\xFC"}, {"ij", "\xFC"}, {"ti", "\xFC"},
};
static_assert(std::size(kTwoForOne) == 26);

// Type 13: three glyphs read, one letter written.
constexpr ConfusionPattern kThreeForOne[] = {{"iii", "m"}};

// Type 22: two glyphs read, two letters written.
constexpr ConfusionPattern kTwoForTwo[] = {
    {"Ij", "Li"}, {"Fb", "Pa"}, {"hJ", "fu"}, {"hl", "fu"}, {"ht", "fu"}, {"ld", "ki"},
    {"ld", "kl"}, {"ld", "kt"}, {"Ii", "ll"}, {"(m", "on"}, {"cm", "on"}, {"rm", "on"},
    {"nn", "rm"}, {"mz", "rm"}, {"nJ", "ru"}, {"lu", "ur"}, {"dz", "ch"}, {"nu", "ma"},
    {"\xF0j", "\xF4\xDE"}, {"I'", "l'"}, {"n\xF9", "mi"}, {"n\xFA", "mi"},
};
static_assert(std::size(kTwoForTwo) == 22);

// Type 23: three glyphs read, two letters written.
constexpr ConfusionPattern kThreeForTwo[] = {{"nun", "mm"}, {"vwv", "ww"}};

// Type 11: one glyph read as a look-alike letter.
constexpr ConfusionPattern kSubstitutions[] = {
    {"R", "A"},       {"G", "C"},       {"O", "C"},       {"E", "F"},       {"C", "G"},       {"a", "G"},
    {"M", "H"},       {"l", "I"},       {"o", "a"},       {"\xE1", "a"},    {"h", "b"},       {"o", "c"},
    {"c", "e"},       {"\xE9", "e"},    {"E", "f"},       {"l", "f"},       {"t", "f"},       {"9", "g"},
    {"y", "g"},       {"b", "h"},       {"J", "i"},       {"j", "i"},       {"l", "i"},       {"\xEC", "i"},
    {"\xED", "i"},    {"i", "j"},       {"1", "l"},       {"I", "l"},       {"J", "l"},       {"i", "l"},
    {"j", "l"},       {"\xED", "l"},    {"o", "n"},       {"n", "o"},       {"u", "o"},       {"v", "o"},
    {"\xF3", "o"},    {"\xFE", "p"},    {"l", "r"},       {"5", "s"},       {"f", "t"},       {"r", "t"},
    {"o", "u"},       {"v", "u"},       {"\xFA", "u"},    {"\xF9", "u"},    {"y", "v"},       {"v", "y"},
    {"B", "\xDF"},    {"A", "\xC4"},    {"A", "\xC5"},    {"O", "\xD6"},    {"\xE9", "\xDF"}, {"a", "\xE1"},
    {"\xF3", "\xE1"}, {"a", "\xE4"},    {"\xE5", "\xE4"}, {"\xF6", "\xE4"}, {"\xE2", "\xE5"}, {"\xE3", "\xE5"},
    {"\xE4", "\xE5"}, {"\xE8", "\xE5"}, {"\xF0", "\xE7"}, {"e", "\xE9"},    {"i", "\xED"},    {"l", "\xED"},
    {"o", "\xF3"},    {"\xE1", "\xF3"}, {"\xEF", "\xF3"}, {"\xED", "\xF5"}, {"o", "\xF6"},    {"u", "\xFA"},
    {"o", "\xFC"},    {"\xE4", "\xFC"},
};
static_assert(std::size(kSubstitutions) == 74);

// Multi-glyph groups in the order the search scans them.
constexpr ConfusionGroup kMultiGlyphGroups[] = {
    ConfusionGroupOf(21, kOneForTwo), ConfusionGroupOf(12, kTwoForOne), ConfusionGroupOf(13, kThreeForOne),
    ConfusionGroupOf(22, kTwoForTwo), ConfusionGroupOf(23, kThreeForTwo),
};
constexpr ConfusionGroup kSubstitutionGroup = ConfusionGroupOf(11, kSubstitutions);

bool IsLetterCode(uint16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xFF); }

int ContinuesWeuWord(int16_t mode, uint16_t prev, uint16_t code, uint16_t next) {
    return weu::IsWordBreakCode(mode, prev, code, next) == 0 ? 1 : 0;
}

// German "fiir" and "Fiir": the u-umlaut read as i i.
int FixWeuWord(int16_t mode, const char* word, SpellingCandidate* list, int* count) {
    if (mode != weu::kGerman || word == nullptr) return 0;
    const std::string_view w(word);
    if (w != "fiir" && w != "Fiir") return 0;
    const SpellingEdit edit{1, 12};
    AddSpellingCandidate(list, count, "f\xFCr", 0, &edit, 1);
    return 1;
}

bool ReadsIBeforeApostropheAsL(int16_t mode) { return mode == weu::kFrench || mode == weu::kItalian; }

// 0xC0..0xDE with 0xE0..0xFE, but for the multiplication and division signs.
constexpr CasePairRange kCasePairs[] = {{0xC0, 0xE0, 23}, {0xD8, 0xF8, 7}};

}  // namespace

// A code continues a word: letters (the code page's from 0xC0 up), digits,
// '(' '/' '\'; in French an apostrophe between two letters.
int weu::IsWordBreakCode(int16_t mode, uint16_t prev, uint16_t code, uint16_t next) {
    if (IsLetterCode(code) || (code >= '0' && code <= '9') || code == '(' || code == '/' || code == '\\') return 0;
    if (mode == weu::kFrench && code == '\'' && prev != 0 && next != 0 && IsLetterCode(prev) && IsLetterCode(next))
        return 0;
    return 1;
}

// One-letter words by sub-language: French à a y, German none, Dutch u,
// Italian a e è i o, Spanish a e o u y, Swedish i å ö, Portuguese a e o à,
// Norwegian i å, Danish i å ø, Finnish none.
constexpr OneLetterWords kWesternEuropeanOneLetterWords[] = {
    {2, "a\xE0y"}, {3, ""},  {4, "u"},         {5, "ae\xE8io"},  {6, "aeouy"},
    {7, "i\xE5\xF6"}, {8, "aeo\xE0"}, {9, "i\xE5"}, {10, "i\xE5\xF8"}, {11, ""},
};

constexpr WordCheckTables kWesternEuropeanWordCheckTables = {
    .looseShapes = "cgoprsuvwxzCGOPSUVWXZ09-_',.\xD2\xD3\xD4\xD5\xD6\xD8\xDE\xF2\xF3\xF4\xF5\xF6\xF8\xFE",
    .caseAlikes = "ckopsvwxzCKOPSVWXZ\xC7\xD2\xD3\xD4\xD5\xD6\xD8\xDE\xE7\xF2\xF3\xF4\xF5\xF6\xF8\xFE",
    .joiners = "`~!$%^*=[{]};'\",?/\\|",
    .maxCorrectedLength = 30,
    .maxJoinedLength = 29,
    .caseAlikeBestLimit = 0xFFFF,
    .symbolBestPasses = false,
    .caseSkipWord = "gmbh",
    .casePairs = kCasePairs,
    .casePairCount = static_cast<int>(std::size(kCasePairs)),
    .sizeCaseCapitals = "\xC7\xCC\xCD\xCE\xCF\xD2\xD3\xD4\xD5\xD6",
    .sizeCaseAtWordStart = false,
    .turkishSizeCase = false,
    .entryLookup = nullptr,
    // í ì î ï
    .barLetters = "ilIj\xED\xEC\xEE\xEF",
    .oneLetterWords = kWesternEuropeanOneLetterWords,
    .oneLetterWordCount = static_cast<int>(std::size(kWesternEuropeanOneLetterWords)),
    // A capital I inside a word of small letters stands for an l.
    .capitalISmalls = "l",
};

constexpr SpellingTables kWesternEuropeanSpelling = {
    .multiGlyphGroups = kMultiGlyphGroups,
    .multiGlyphGroupCount = static_cast<int>(std::size(kMultiGlyphGroups)),
    .substitutions = &kSubstitutionGroup,
    .rules = {
        .maxLength = 40,
        .suggestMaxLength = 40,
        .maxSubstitutions = 2,
        .fixedCorrection = FixWeuWord,
        .continuesWord = ContinuesWeuWord,
        .lastWordMinLetters = 3,
        .firstWordDropLetters = 3,
        .capitalIBeforeApostrophe = ReadsIBeforeApostropheAsL,
        .inserted = InsertedGlyph::kSplitGlyphDistance,
        .stopsAtFailedInsert = false,
    },
};

}  // namespace lexiscope::alphabetic
