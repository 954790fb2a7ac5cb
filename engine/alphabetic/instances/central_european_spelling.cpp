// Spelling search tables of the Central European instance (Windows-1250):
// the OCR confusion patterns by edit type, in the order the search scans
// them, and the rules of its search and line pass (readings are classes, the
// word test is the sub-language's list with its suffix rules); its word
// splits: a word space before a capital after a small letter across a wide
// gap, and an unknown word split into two known ones (words -> words).
//
// Split rules, tried in order on a word the list does not know:
//   1. "if" or "of" run into a known word, with a gap of 2 after it (any gap
//      on an italic line);
//   2. Polish: "i" run into a known word, likewise;
//   3. two known words (at most 35 letters each) at the first widest gap
//      (2 or more; any gap on an italic line), refused for a word ended by a
//      hyphen or the line's end, for a short first word of the line (at most
//      3 and fewer than 4 letters), and when the gap is within 4/5 of the
//      line's word-gap floor.
// A long word the list does not know is not cut into known pieces: many are
// inflected or compound forms the lists lack ("csoporttagságainak",
// "mintaillesztések"), which such a cut turns into fragments.
#include <cstring>
#include <iterator>
#include <string_view>

#include "engine/alphabetic/instances/central_european_words.h"
#include "engine/alphabetic/instances/profiles.h"
#include "engine/alphabetic/word_check.h"
#include "engine/alphabetic/word_split_rules.h"

namespace lexiscope::alphabetic {
namespace {

// Type 21: one glyph read, two letters written.
constexpr ConfusionPattern kOneForTwo[] = {
    {"M", "AA"}, {"W", "LU"}, {"w", "LU"}, {"n", "TT"}, {"q", "cj"}, {"d", "cl"}, {"a", "ct"}, {"d", "ct"},
    {"n", "CT"}, {"A", "fi"}, {"h", "fi"}, {"A", "fl"}, {"H", "fl"}, {"h", "fr"}, {"h", "ft"}, {"A", "ft"},
    {"k", "ic"}, {"m", "in"}, {"u", "ir"}, {"k", "le"}, {"U", "li"}, {"U", "il"}, {"U", "lj"}, {"U", "ll"},
    {"h", "ln"}, {"m", "ln"}, {"b", "lo"}, {"m", "ni"}, {"m", "nn"}, {"m", "re"}, {"n", "ri"}, {"m", "rn"},
    {"m", "ro"}, {"n", "rt"}, {"m", "ru"}, {"m", "rz"}, {"n", "rz"}, {"U", "ti"}, {"d", "tl"}, {"u", "tt"},
    {"\xF0", "\xED\xF4"},
};
static_assert(std::size(kOneForTwo) == 41);

// Type 12: two glyphs read, one letter written.
constexpr ConfusionPattern kTwoForOne[] = {
    {"I3", "B"}, {"NI", "M"}, {"Nl", "M"}, {"IV", "N"}, {"lv", "N"}, {"IN", "W"}, {"VY", "W"}, {"ci", "d"},
    {"cl", "d"}, {"ll", "h"}, {"lr", "h"}, {"in", "m"}, {"ln", "m"}, {"nl", "m"}, {"nz", "m"}, {"rn", "m"},
    {"ii", "n"}, {"ri", "n"}, {"\\/", "v"}, {"vv", "w"},
};
static_assert(std::size(kTwoForOne) == 20);

// Type 13: three glyphs read, one letter written.
constexpr ConfusionPattern kThreeForOne[] = {
    {"iii", "m"},
};
static_assert(std::size(kThreeForOne) == 1);

// Type 22: two glyphs read, two letters written.
constexpr ConfusionPattern kTwoForTwo[] = {
    {"Ij", "Li"}, {"d1", "ch"}, {"dl", "ch"}, {"(m", "on"}, {"cm", "on"}, {"rm", "on"}, {"hl", "fu"}, {"ht", "fu"},
    {"hJ", "fu"}, {"ld", "ki"}, {"ld", "kl"}, {"ld", "kt"}, {"nu", "mr"}, {"nn", "rm"}, {"lu", "ur"},
    {"\xF0j", "\xF4\xDE"},
};
static_assert(std::size(kTwoForTwo) == 16);

// Type 23: three glyphs read, two letters written.
constexpr ConfusionPattern kThreeForTwo[] = {
    {"vwv", "ww"},
};
static_assert(std::size(kThreeForTwo) == 1);

// Type 11: one glyph read as a look-alike letter.
constexpr ConfusionPattern kSubstitutions[] = {
    {"R", "A"}, {"\xC1", "A"}, {"\xC4", "A"}, {"F", "E"}, {"E", "F"}, {"a", "G"}, {"q", "G"}, {"M", "H"},
    {"l", "I"}, {"Q", "O"}, {"o", "a"}, {"h", "b"}, {"o", "c"}, {"c", "e"}, {"o", "e"}, {"E", "f"}, {"l", "f"},
    {"t", "f"}, {"y", "g"}, {"9", "g"}, {"b", "h"}, {"J", "i"}, {"j", "i"}, {"l", "i"}, {"i", "j"}, {"I", "l"},
    {"J", "l"}, {"i", "l"}, {"j", "l"}, {"1", "l"}, {"D", "n"}, {"o", "n"}, {"n", "o"}, {"u", "o"}, {"v", "o"},
    {"l", "r"}, {"t", "r"}, {"5", "s"}, {"f", "t"}, {"r", "t"}, {"v", "u"}, {"o", "u"}, {"y", "v"}, {"v", "y"},
    {"S", "\x8A"}, {"S", "\x8C"}, {"\xBF", "\x9F"}, {"f", "\xB3"}, {"l", "\xB3"}, {"t", "\xB3"}, {"q", "\xB9"},
    {"f", "\xBE"}, {"A", "\xC1"}, {"E", "\xC9"}, {"N", "\xD1"}, {"O", "\xD6"}, {"O", "\xDA"}, {"U", "\xDA"},
    {"\xE9", "\xDF"}, {"\xF3", "\xE1"}, {"\xE8", "\xE5"}, {"\xF0", "\xE7"}, {"I", "\xED"}, {"i", "\xED"},
    {"d", "\xEF"}, {"\xEF", "\xF3"}, {"\xD3", "\xF5"}, {"\xD6", "\xF5"}, {"\xED", "\xF5"}, {"\xF6", "\xF5"},
    {"u", "\xFC"}, {"\xFA", "\xFC"},
};
static_assert(std::size(kSubstitutions) == 72);

// Multi-glyph groups in the order the search scans them.
constexpr ConfusionGroup kMultiGlyphGroups[] = {
    ConfusionGroupOf(21, kOneForTwo), ConfusionGroupOf(12, kTwoForOne), ConfusionGroupOf(13, kThreeForOne),
    ConfusionGroupOf(22, kTwoForTwo), ConfusionGroupOf(23, kThreeForTwo),
};
constexpr ConfusionGroup kSubstitutionGroup = ConfusionGroupOf(11, kSubstitutions);

// Characters that end a word (the first is the space a separator reads as).
constexpr std::string_view kWordStops = " ,.:;?-()";

bool IsWordStop(uint16_t code) { return IsWordStopIn(kWordStops, code); }

int ContinuesEeuWord(int16_t, uint16_t, uint16_t code, uint16_t) { return IsWordStop(code) ? 0 : 1; }

int AcceptsEeuWord(int16_t mode, const char* word, uint16_t) { return eeu::IsKnownWord(mode, word); }

}  // namespace

constexpr SpellingTables kCentralEuropeanSpelling = {
    .multiGlyphGroups = kMultiGlyphGroups,
    .multiGlyphGroupCount = static_cast<int>(std::size(kMultiGlyphGroups)),
    .substitutions = &kSubstitutionGroup,
    .rules = {
        .maxLength = 36,
        .suggestMaxLength = 36,
        .maxSubstitutions = 3,
        .fixedCorrection = nullptr,
        .continuesWord = ContinuesEeuWord,
        .lastWordMinLetters = 2,
        .firstWordDropLetters = 0,
        .capitalIBeforeApostrophe = nullptr,
        .accepts = AcceptsEeuWord,
        .tooLongAnswer = -2,
        .noCandidateAnswer = -3,
        .fixedAfterSearch = false,
        .readsClasses = true,
        .hyphenAtLineEndKeepsWord = false,
        .inserted = InsertedGlyph::kSplitGlyphDistance,
        .stopsAtFailedInsert = false,
    },
};

// "NS" and "AIS" read for "A/S" (offered; the spelling pass does not ask it).
int eeu::FixedWordCorrection(const char* word, SpellingCandidate* list, int* count) {
    if (word == nullptr) return 0;
    const std::string_view w(word);
    if (w == "NS") {
        const SpellingEdit edit{0, 21};
        AddSpellingCandidate(list, count, "A/S", 0, &edit, 1);
        return 1;
    }
    if (w == "AIS") {
        const SpellingEdit edit{1, 11};
        AddSpellingCandidate(list, count, "A/S", 0, &edit, 1);
        return 1;
    }
    return 0;
}

namespace {

// Columns of gap that make an upright line's gap a possible word boundary.
constexpr int kMinUprightGap = 2;
// Longest part the widest-gap rule hands to the word test.
constexpr int kMaxPart = 35;

bool KnownPart(const SplitWord& w, int16_t mode, int first, int count) {
    return SplitPartAccepted(w, first, count, [mode](const char* part) { return eeu::IsKnownWord(mode, part); });
}

// The stops end a word, but the line's last record belongs to its word
// unless it is a hyphen.
int BreaksEeuWord(int16_t, uint16_t, uint16_t code, uint16_t next) {
    if (!IsWordStop(code)) return 0;
    return next == 0 && code != '-' ? 0 : 1;
}

int AcceptsEeuSplitWord(int16_t mode, const char* word) { return eeu::IsKnownWord(mode, word); }

// Rules 1 to 3; none when they name no position.
SplitChoice ChooseCentralEuropeanSplit(const SplitWord& w, const SplitLine& line) {
    const int16_t mode = line.mode;
    const int n = w.length;
    // 1. "if" or "of" at the start.
    if ((SplitWordChar(w, 0) == 'i' || SplitWordChar(w, 0) == 'o') && SplitWordChar(w, 1) == 'f' && (line.italic || SplitWordGap(w, 1) >= kMinUprightGap) &&
        KnownPart(w, mode, 2, n - 2))
        return SingleSplit(2);
    // 2. Polish "i" at the start.
    if (mode == eeu::kPolish && SplitWordChar(w, 0) == 'i' && (line.italic || SplitWordGap(w, 0) >= kMinUprightGap) &&
        KnownPart(w, mode, 1, n - 1))
        return SingleSplit(1);
    // 3. Two known words at the first widest gap.
    int widest = SplitWordGap(w, 0), m = 0;
    for (int k = 1; k + 1 < n; ++k)
        if (SplitWordGap(w, k) > widest) widest = SplitWordGap(w, k), m = k;
    if (!((line.italic && widest > 0) || widest >= kMinUprightGap)) return {};
    const int h = m + 1;
    if (h > kMaxPart || n - h > kMaxPart || !KnownPart(w, mode, 0, h) || !KnownPart(w, mode, h, n - h)) return {};
    if (w.end == SplitWordEnd::kLineEnd || w.end == SplitWordEnd::kHyphen) return {};
    if (w.index == 0 && h <= 3 && n - h < 4) return {};
    if (4 * line.wordGapFloor >= 5 * widest) return {};  // 0.8 x floor >= widest
    return SingleSplit(h);
}

}  // namespace

constexpr WordSplitRules kCentralEuropeanWordSplitRules = {
    .breaksWord = BreaksEeuWord,
    .acceptsWord = AcceptsEeuSplitWord,
    .chooseSplit = ChooseCentralEuropeanSplit,
};

}  // namespace lexiscope::alphabetic
