// Spelling search tables of the Cyrillic instance (Windows-1251): the OCR
// confusion patterns by edit type, in the order the search scans them, the
// two whole-word misreadings tried after the search, and the rules of its
// search and line pass. Readings are classes; a word is asked in its
// Cyrillic and its Latin form, left alone when either is known, and
// corrected from the Cyrillic form's candidates first. Its run-together
// split: "if"/"of" run into a known word, then two known words (at most 29
// letters each) at the first widest gap (words -> words).
#include <cstring>
#include <iterator>
#include <string_view>

#include "engine/alphabetic/instances/profiles.h"
#include "engine/alphabetic/instances/script_runs.h"
#include "engine/alphabetic/word_check.h"
#include "engine/alphabetic/word_split_rules.h"

namespace lexiscope::alphabetic {
namespace {

// Type 21: one glyph read, two letters written.
constexpr ConfusionPattern kOneForTwo[] = {
    {"M", "AA"}, {"W", "LU"}, {"w", "LU"}, {"n", "TT"}, {"d", "cl"}, {"a", "ct"}, {"d", "ct"}, {"H", "ff"},
    {"6", "fi"}, {"A", "fi"}, {"h", "fi"}, {"A", "fl"}, {"H", "fl"}, {"h", "fr"}, {"h", "ft"}, {"A", "ft"},
    {"m", "in"}, {"u", "ir"}, {"k", "le"}, {"U", "li"}, {"D", "ll"}, {"n", "ll"}, {"U", "il"}, {"U", "lj"},
    {"U", "ll"}, {"m", "ln"}, {"m", "ni"}, {"m", "nn"}, {"m", "re"}, {"n", "ri"}, {"m", "rn"}, {"m", "ro"},
    {"n", "rt"}, {"m", "ru"}, {"U", "ti"}, {"d", "tl"}, {"u", "tt"}, {"w", "ur"}, {"\xCC", "\xCB\xC0"},
    {"\xDE", "\xD2\xCE"}, {"\xCF", "\xD2\xD2"}, {"\xCC", "\xE0\xEB"}, {"\xEC", "\xE0\xEB"}, {"\xF4", "\xE5\xF0"},
    {"\xF8", "\xE8\xF1"}, {"\xFE", "\xEA\xF2"}, {"\xFE", "\xF2\xEE"}, {"\xEF", "\xF2\xF2"},
};
static_assert(std::size(kOneForTwo) == 48);

// Type 12: two glyphs read, one letter written.
constexpr ConfusionPattern kTwoForOne[] = {
    {"IV", "N"}, {"lv", "N"}, {"ci", "d"}, {"cl", "d"}, {"ll", "h"}, {"lr", "h"}, {"in", "m"}, {"ln", "m"},
    {"nr", "m"}, {"nz", "m"}, {"rn", "m"}, {"ii", "n"}, {"ri", "n"}, {"lt", "n"}, {"\\/", "v"}, {"vv", "w"},
    {"I\xC4", "\xD4"}, {"LU", "\xD8"}, {"UI", "\xD8"}, {"I\xEE", "\xD8"}, {"\xFD\xEA", "\xE6"}, {")\xEA", "\xE6"},
    {"ll", "\xE8"}, {"JI", "\xEB"}, {"J\xD2", "\xEB"}, {"J\xF2", "\xEB"}, {"\xE3\xEF", "\xF2"},
    {"\xF1\xF0", "\xF4"}, {"\xE3\xE8", "\xF8"},
};
static_assert(std::size(kTwoForOne) == 29);

// Type 13: three glyphs read, one letter written.
constexpr ConfusionPattern kThreeForOne[] = {
    {"iii", "m"},
};
static_assert(std::size(kThreeForOne) == 1);

// Type 31: one glyph read, three letters written.
constexpr ConfusionPattern kOneForThree[] = {
    {"m", "ffi"},
};
static_assert(std::size(kOneForThree) == 1);

// Type 22: two glyphs read, two letters written.
constexpr ConfusionPattern kTwoForTwo[] = {
    {"Ij", "Li"}, {"(m", "on"}, {"cm", "on"}, {"rm", "on"}, {"hl", "fu"}, {"ht", "fu"}, {"hJ", "fu"}, {"ld", "kl"},
    {"ld", "kt"}, {"nn", "rm"}, {"lu", "ur"}, {"l\xE0", "\xEA\xF2"}, {"\xF2\xFE", "\xEB\xEE"},
};
static_assert(std::size(kTwoForTwo) == 13);

// Type 23: three glyphs read, two letters written.
constexpr ConfusionPattern kThreeForTwo[] = {
    {"vwv", "ww"},
};
static_assert(std::size(kThreeForTwo) == 1);

// Type 11: one glyph read as a look-alike letter.
constexpr ConfusionPattern kSubstitutions[] = {
    {"R", "A"}, {"E", "F"}, {"a", "G"}, {"M", "H"}, {"l", "I"}, {"o", "a"}, {"O", "a"}, {"h", "b"}, {"o", "c"},
    {"c", "e"}, {"o", "e"}, {"E", "f"}, {"l", "f"}, {"t", "f"}, {"y", "g"}, {"9", "g"}, {"J", "i"}, {"j", "i"},
    {"l", "i"}, {"i", "j"}, {"I", "l"}, {"J", "l"}, {"i", "l"}, {"j", "l"}, {"1", "l"}, {"o", "n"}, {"n", "o"},
    {"u", "o"}, {"v", "o"}, {"l", "r"}, {"5", "s"}, {"f", "t"}, {"r", "t"}, {"v", "u"}, {"o", "u"}, {"y", "v"},
    {"v", "y"}, {"\xCB", "\xC0"}, {"\xC0", "\xC4"}, {"\xCB", "\xC4"}, {"\xDD", "\xC7"}, {"U", "\xC8"},
    {"\xCD", "\xC8"}, {"\xC8", "\xC9"}, {"\xCF", "\xCB"}, {"\xC8", "\xCD"}, {"\xCE", "\xE0"}, {"\xEE", "\xE0"},
    {"\xFC", "\xE1"}, {"\xF6", "\xE3"}, {"d", "\xE4"}, {"\xEB", "\xE4"}, {"\xFC", "\xE4"}, {"\xEA", "\xE6"},
    {"\xFD", "\xE7"}, {"\xED", "\xE8"}, {"\xEF", "\xE8"}, {"\xE8", "\xE9"}, {"\xEF", "\xEB"}, {"\xE8", "\xED"},
    {"\xF1", "\xE5"}, {"q", "\xEE"}, {"\xEE", "\xF1"}, {"\xE3", "\xF2"}, {"\xFA", "\xFC"},
};
static_assert(std::size(kSubstitutions) == 65);

// Multi-glyph groups in the order the search scans them.
constexpr ConfusionGroup kMultiGlyphGroups[] = {
    ConfusionGroupOf(21, kOneForTwo), ConfusionGroupOf(12, kTwoForOne), ConfusionGroupOf(13, kThreeForOne), ConfusionGroupOf(31, kOneForThree),
    ConfusionGroupOf(22, kTwoForTwo), ConfusionGroupOf(23, kThreeForTwo),
};
constexpr ConfusionGroup kSubstitutionGroup = ConfusionGroupOf(11, kSubstitutions);

// Characters that end a word (the first is the space a separator reads as).
constexpr std::string_view kWordStops = " ,.:;?-_";

bool IsWordStop(uint16_t code) { return IsWordStopIn(kWordStops, code); }

int ContinuesRussianWord(int16_t, uint16_t, uint16_t code, uint16_t) { return IsWordStop(code) ? 0 : 1; }

int AcceptsRussianWord(int16_t, const char* word, uint16_t) { return ru::LookupSpellingWord(word) == 1 ? 1 : 0; }

// Cyrillic а, Latin l, Cyrillic я read for а/я; Cyrillic о г for the Latin "or".
int FixRussianWord(int16_t, const char* word, SpellingCandidate* list, int* count) {
    if (word == nullptr) return 0;
    const std::string_view w(word);
    const SpellingEdit edit{1, 11};
    if (w == "\xE0l\xFF") {
        AddSpellingCandidate(list, count, "\xE0/\xFF", 0, &edit, 1);
        return 1;
    }
    if (w == "\xEE\xE3") {
        AddSpellingCandidate(list, count, "or", 0, &edit, 1);
        return 1;
    }
    return 0;
}

}  // namespace

constexpr SpellingTables kRussianSpelling = {
    .multiGlyphGroups = kMultiGlyphGroups,
    .multiGlyphGroupCount = static_cast<int>(std::size(kMultiGlyphGroups)),
    .substitutions = &kSubstitutionGroup,
    .rules = {
        .maxLength = 30,
        .suggestMaxLength = 30,
        .maxSubstitutions = 3,
        .fixedCorrection = FixRussianWord,
        .continuesWord = ContinuesRussianWord,
        .lastWordMinLetters = 2,
        .firstWordDropLetters = 0,
        .capitalIBeforeApostrophe = nullptr,
        .accepts = AcceptsRussianWord,
        .tooLongAnswer = -1,
        .noCandidateAnswer = -1,
        .fixedAfterSearch = true,
        .readsClasses = true,
        .hyphenAtLineEndKeepsWord = false,
        .inserted = InsertedGlyph::kSplitGlyphDistance,
        .stopsAtFailedInsert = false,
        .scriptForms = ScriptForms::kBothForms,
        .toScript = ru::MapLatinToCyrillic,
        .toLatin = ru::MapCyrillicToLatin,
    },
};

namespace {

// Columns of gap that make an upright line's gap a possible word boundary.
constexpr int kMinUprightGap = 2;
// Longest part the widest-gap rule hands to the word test.
constexpr int kMaxPart = 29;


bool KnownPart(const SplitWord& w, int first, int count) {
    return SplitPartAccepted(w, first, count, [](const char* part) { return ru::LookupSpellingWord(part); });
}

int BreaksRussianWord(int16_t, uint16_t, uint16_t code, uint16_t) { return IsWordStop(code) ? 1 : 0; }

int AcceptsRussianSplitWord(int16_t, const char* word) { return ru::LookupSpellingWord(word) == 1 ? 1 : 0; }

SplitChoice ChooseRussianSplit(const SplitWord& w, const SplitLine& line) {
    const int n = w.length;
    // 1. "if" or "of" at the start.
    if ((SplitWordChar(w, 0) == 'i' || SplitWordChar(w, 0) == 'o') && SplitWordChar(w, 1) == 'f' && (line.italic || SplitWordGap(w, 1) >= kMinUprightGap) &&
        KnownPart(w, 2, n - 2))
        return SingleSplit(2);
    // 2. Two known words at the first widest gap; nothing refuses them.
    int widest = SplitWordGap(w, 0), m = 0;
    for (int k = 1; k + 1 < n; ++k)
        if (SplitWordGap(w, k) > widest) widest = SplitWordGap(w, k), m = k;
    if (!((line.italic && widest > 0) || widest >= kMinUprightGap)) return {};
    const int h = m + 1;
    if (h > kMaxPart || n - h > kMaxPart || !KnownPart(w, 0, h) || !KnownPart(w, h, n - h)) return {};
    return SingleSplit(h);
}

}  // namespace

constexpr WordSplitRules kRussianWordSplitRules = {
    .breaksWord = BreaksRussianWord,
    .acceptsWord = AcceptsRussianSplitWord,
    .chooseSplit = ChooseRussianSplit,
};

}  // namespace lexiscope::alphabetic
