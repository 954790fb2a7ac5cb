// Spelling search tables of the Vietnamese instance (UTF-16): the OCR
// confusion patterns by edit type, in the order the search scans them, and
// the rules of its search and line pass. Words are UTF-16 units, readings are
// output codes, and the word test is the instance's list lookup (capitals
// folded by ToLowerVietnamese).
#include <iterator>

#include "engine/alphabetic/instances/profiles.h"
#include "engine/alphabetic/instances/vietnamese_words.h"
#include "engine/alphabetic/word_check.h"

namespace lexiscope::alphabetic {
namespace {

// Type 21: one glyph read, two letters written.
constexpr ConfusionPattern16 kOneForTwo[] = {
    {u"U", u"LI"},      {u"W", u"LU"},      {u"w", u"LU"},      {u"H", u"ff"},      {u"A", u"fl"},
    {u"H", u"fl"},      {u"n", u"fl"},      {u"k", u"le"},      {u"b", u"li"},      {u"n", u"ri"},
    {u"m", u"in"},      {u"m", u"ni"},      {u"m", u"re"},      {u"m", u"rn"},      {u"m", u"ro"},
    {u"m", u"ru"},      {u"U", u"ti"},      {u"U", u"li"},      {u"\u1EED", u"tr"}, {u"\u1EEC", u"tr"},
    {u"\u1EEE", u"tr"}, {u"\u1EEF", u"tr"}, {u"\u1EEA", u"tr"}, {u"\u1EEB", u"tr"}, {u"\u1EE8", u"tr"},
    {u"\u1EE9", u"tr"}, {u"\u00E1", u"th"},
};
static_assert(std::size(kOneForTwo) == 27);

// Type 12: two glyphs read, one letter written.
constexpr ConfusionPattern16 kTwoForOne[] = {
    {u"fl", u"H"}, {u"NI", u"M"}, {u"IV", u"N"}, {u"lv", u"N"}, {u"ci", u"d"}, {u"cl", u"d"}, {u"ll", u"h"},
    {u"lr", u"h"}, {u"lc", u"k"}, {u"in", u"m"}, {u"ln", u"m"}, {u"nz", u"m"}, {u"nl", u"m"}, {u"rn", u"m"},
    {u"rr", u"m"}, {u"zn", u"m"}, {u"xn", u"m"}, {u"ii", u"n"}, {u"lt", u"n"}, {u"ri", u"n"}, {u"vv", u"w"},
};
static_assert(std::size(kTwoForOne) == 21);

// Type 13: three glyphs read, one letter written.
constexpr ConfusionPattern16 kThreeForOne[] = {
    {u"iii", u"m"},
};
static_assert(std::size(kThreeForOne) == 1);

// Type 22: two glyphs read, two letters written.
constexpr ConfusionPattern16 kTwoForTwo[] = {
    {u"Ij", u"Li"}, {u"Fb", u"Pa"}, {u"ld", u"ki"}, {u"(m", u"on"}, {u"cm", u"on"},
    {u"rm", u"on"}, {u"nJ", u"ru"}, {u"dz", u"ch"}, {u"nu", u"ma"}, {u"\u1EDDa", u"\u1EDDi"},
};
static_assert(std::size(kTwoForTwo) == 10);

// Type 23: three glyphs read, two letters written.
constexpr ConfusionPattern16 kThreeForTwo[] = {
    {u"vwv", u"ww"},
};
static_assert(std::size(kThreeForTwo) == 1);

// Type 11: one glyph read as a look-alike letter.
constexpr ConfusionPattern16 kSubstitutions[] = {
    {u"R", u"A"},           {u"G", u"C"},           {u"O", u"C"},           {u"E", u"F"},
    {u"C", u"G"},           {u"a", u"G"},           {u"M", u"H"},           {u"l", u"I"},
    {u"o", u"a"},           {u"h", u"b"},           {u"o", u"c"},           {u"c", u"e"},
    {u"9", u"g"},           {u"y", u"g"},           {u"b", u"h"},           {u"J", u"i"},
    {u"j", u"i"},           {u"l", u"i"},           {u"i", u"j"},           {u"1", u"l"},
    {u"I", u"l"},           {u"J", u"l"},           {u"i", u"l"},           {u"j", u"l"},
    {u"o", u"n"},           {u"n", u"o"},           {u"u", u"o"},           {u"v", u"o"},
    {u"l", u"r"},           {u"f", u"r"},           {u"5", u"s"},           {u"f", u"t"},
    {u"r", u"t"},           {u"o", u"u"},           {u"v", u"u"},           {u"y", u"v"},
    {u"v", u"y"},           {u"\u00E2", u"\u1EA3"}, {u"\u00E1", u"\u1EA3"}, {u"\u1EC3", u"\u1EBF"},
    {u"\u1EC5", u"\u1EBF"}, {u"\u0169", u"\u1EEF"}, {u"\u00F3", u"\u1EDB"}, {u"\u00F2", u"\u1EDD"},
    {u"\u0103", u"\u00E2"}, {u"\u0103", u"\u1EA3"}, {u"\u1ECD", u"\u1EE3"}, {u"(", u"\u00ED"},
    {u"o", u"\u01A1"},      {u"u", u"\u01B0"},      {u"j", u"\u1ECB"},      {u"f", u"\u1ECB"},
    {u"\u1EE7", u"\u1EED"}, {u"\u01A1", u"d"},
};
static_assert(std::size(kSubstitutions) == 54);

// Multi-glyph groups in the order the search scans them.
constexpr ConfusionGroup16 kMultiGlyphGroups[] = {
    ConfusionGroupOf(21, kOneForTwo), ConfusionGroupOf(12, kTwoForOne), ConfusionGroupOf(13, kThreeForOne),
    ConfusionGroupOf(22, kTwoForTwo), ConfusionGroupOf(23, kThreeForTwo),
};
constexpr ConfusionGroup16 kSubstitutionGroup = ConfusionGroupOf(11, kSubstitutions);

int ContinuesVietnameseWord(int16_t, uint16_t, uint16_t code, uint16_t) {
    return vi::IsWordBreakCode(code) == 0 ? 1 : 0;
}

// Longest word the search takes; the list holds no longer word.
constexpr int kLongestSearched = vi::kMaxWordLength;

// The list lookup over a copy of the word in plain 16-bit units (a word
// longer than the lookup takes is refused there).
int AcceptsVietnameseWord(int16_t, const char16_t* word, uint16_t) {
    uint16_t units[kLongestSearched + 2] = {};
    for (int i = 0; i <= kLongestSearched && word[i] != u'\0'; ++i) units[i] = static_cast<uint16_t>(word[i]);
    return vi::LookupWord16(units) == 0 ? 1 : 0;
}

}  // namespace

constexpr SpellingTables16 kVietnameseSpelling = {
    .multiGlyphGroups = kMultiGlyphGroups,
    .multiGlyphGroupCount = static_cast<int>(std::size(kMultiGlyphGroups)),
    .substitutions = &kSubstitutionGroup,
    .rules = {
        .maxLength = kLongestSearched,
        .suggestMaxLength = kLongestSearched,
        .maxSubstitutions = 2,
        .fixedCorrection = nullptr,
        .continuesWord = ContinuesVietnameseWord,
        .lastWordMinLetters = 3,
        .firstWordDropLetters = 2,
        .capitalIBeforeApostrophe = nullptr,
        .accepts = AcceptsVietnameseWord,
        .tooLongAnswer = -1,
        .noCandidateAnswer = -1,
        .fixedAfterSearch = false,
        .readsClasses = false,
        .hyphenAtLineEndKeepsWord = true,
        .inserted = InsertedGlyph::kSplitGlyphDistance,
        .stopsAtFailedInsert = false,
        .collectLetters = 61,
    },
};

}  // namespace lexiscope::alphabetic
