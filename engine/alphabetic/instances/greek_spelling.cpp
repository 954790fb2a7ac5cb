// Spelling search tables of the Greek instance (Windows-1253): the OCR
// confusion patterns by edit type, in the order the search scans them, and
// the rules of its search and line pass. Readings are classes; a word is
// asked in its Greek form first and, when that gets no correction, in its
// Latin form, and the candidate's letters are written back as classes.
#include <iterator>
#include <string_view>

#include "engine/alphabetic/instances/profiles.h"
#include "engine/alphabetic/instances/script_runs.h"
#include "engine/alphabetic/word_check.h"

namespace lexiscope::alphabetic {
namespace {

// Type 21: one glyph read, two letters written.
constexpr ConfusionPattern kOneForTwo[] = {
    {"M", "AA"}, {"W", "LU"}, {"w", "LU"}, {"n", "TT"}, {"d", "cl"}, {"a", "ct"}, {"d", "ct"}, {"n", "CT"},
    {"A", "fi"}, {"h", "fi"}, {"A", "fl"}, {"H", "fl"}, {"h", "fr"}, {"h", "ft"}, {"A", "ft"}, {"m", "in"},
    {"u", "ir"}, {"k", "le"}, {"U", "li"}, {"U", "il"}, {"U", "lj"}, {"U", "ll"}, {"m", "ln"}, {"m", "ni"},
    {"m", "nn"}, {"m", "re"}, {"n", "ri"}, {"m", "rn"}, {"m", "ro"}, {"n", "rt"}, {"m", "ru"}, {"U", "ti"},
    {"d", "tl"}, {"u", "tt"}, {"\xF0", "\xED\xF4"},
};
static_assert(std::size(kOneForTwo) == 35);

// Type 12: two glyphs read, one letter written.
constexpr ConfusionPattern kTwoForOne[] = {
    {"IV", "N"}, {"lv", "N"}, {"ci", "d"}, {"cl", "d"}, {"ll", "h"}, {"lr", "h"}, {"in", "m"}, {"ln", "m"},
    {"nz", "m"}, {"rn", "m"}, {"ii", "n"}, {"ri", "n"}, {"lt", "n"}, {"\\/", "v"}, {"vv", "w"},
};
static_assert(std::size(kTwoForOne) == 15);

// Type 13: three glyphs read, one letter written.
constexpr ConfusionPattern kThreeForOne[] = {
    {"iii", "m"},
};
static_assert(std::size(kThreeForOne) == 1);

// Type 22: two glyphs read, two letters written.
constexpr ConfusionPattern kTwoForTwo[] = {
    {"Ij", "Li"}, {"(m", "on"}, {"cm", "on"}, {"rm", "on"}, {"hl", "fu"}, {"ht", "fu"}, {"hJ", "fu"}, {"ld", "kl"},
    {"ld", "kt"}, {"nn", "rm"}, {"lu", "ur"}, {"\xF0j", "\xF4\xDE"},
};
static_assert(std::size(kTwoForTwo) == 12);

// Type 23: three glyphs read, two letters written.
constexpr ConfusionPattern kThreeForTwo[] = {
    {"vwv", "ww"},
};
static_assert(std::size(kThreeForTwo) == 1);

// Type 11: one glyph read as a look-alike letter.
constexpr ConfusionPattern kSubstitutions[] = {
    {"R", "A"}, {"E", "F"}, {"a", "G"}, {"M", "H"}, {"l", "I"}, {"o", "a"}, {"h", "b"}, {"o", "c"}, {"c", "e"},
    {"E", "f"}, {"l", "f"}, {"t", "f"}, {"y", "g"}, {"9", "g"}, {"J", "i"}, {"j", "i"}, {"l", "i"}, {"i", "j"},
    {"I", "l"}, {"J", "l"}, {"i", "l"}, {"j", "l"}, {"1", "l"}, {"o", "n"}, {"n", "o"}, {"u", "o"}, {"v", "o"},
    {"l", "r"}, {"5", "s"}, {"f", "t"}, {"r", "t"}, {"v", "u"}, {"o", "u"}, {"y", "v"}, {"v", "y"},
    {"\xE9", "\xDF"}, {"\xE8", "\xE5"}, {"\xF0", "\xE7"}, {"\xEF", "\xF3"}, {"\xED", "\xF5"},
};
static_assert(std::size(kSubstitutions) == 40);

// Multi-glyph groups in the order the search scans them.
constexpr ConfusionGroup kMultiGlyphGroups[] = {
    ConfusionGroupOf(21, kOneForTwo), ConfusionGroupOf(12, kTwoForOne), ConfusionGroupOf(13, kThreeForOne),
    ConfusionGroupOf(22, kTwoForTwo), ConfusionGroupOf(23, kThreeForTwo),
};
constexpr ConfusionGroup kSubstitutionGroup = ConfusionGroupOf(11, kSubstitutions);

// Characters that end a word (the first is the space a separator reads as).
constexpr std::string_view kWordStops = " ,.:;?-";

int ContinuesGreekWord(int16_t, uint16_t, uint16_t code, uint16_t) {
    return IsWordStopIn(kWordStops, code) ? 0 : 1;
}

int AcceptsGreekWord(int16_t, const char* word, uint16_t) { return gr::LookupSpellingWord(word) == 1 ? 1 : 0; }

}  // namespace

constexpr SpellingTables kGreekSpelling = {
    .multiGlyphGroups = kMultiGlyphGroups,
    .multiGlyphGroupCount = static_cast<int>(std::size(kMultiGlyphGroups)),
    .substitutions = &kSubstitutionGroup,
    .rules = {
        .maxLength = 36,
        .suggestMaxLength = 36,
        .maxSubstitutions = 3,
        .fixedCorrection = nullptr,
        .continuesWord = ContinuesGreekWord,
        .lastWordMinLetters = 2,
        .firstWordDropLetters = 0,
        .capitalIBeforeApostrophe = nullptr,
        .accepts = AcceptsGreekWord,
        .tooLongAnswer = -1,
        .noCandidateAnswer = -1,
        .fixedAfterSearch = false,
        .readsClasses = true,
        .hyphenAtLineEndKeepsWord = false,
        .inserted = InsertedGlyph::kSplitGlyphDistance,
        .stopsAtFailedInsert = false,
        .scriptForms = ScriptForms::kScriptThenLatin,
        .toScript = gr::MapLatinToGreek,
        .toLatin = gr::MapGreekToLatin,
    },
};

}  // namespace lexiscope::alphabetic
