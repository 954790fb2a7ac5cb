// Spelling search tables of the letters-and-digits instance (ASCII): the OCR
// confusion patterns by edit type, in the order the search scans them, the
// rules of its search and line pass (readings are codes; an inserted glyph
// gets its letter only), and its own suggestion steps over the attributed
// English list: the word, then the stems its inflection leaves (candidates
// re-inflected with the stem's suffix), then the repair of a misread ending.
#include <cstring>
#include <iterator>
#include <string_view>

#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/instances/letters_digits_words.h"
#include "engine/alphabetic/instances/profiles.h"
#include "engine/alphabetic/word_check.h"

namespace lexiscope::alphabetic {
namespace {

// Type 21: one glyph read, two letters written.
constexpr ConfusionPattern kOneForTwo[] = {
    {"a", "ct"}, {"h", "fi"}, {"A", "fl"}, {"h", "fr"}, {"h", "ft"}, {"A", "ft"}, {"m", "in"}, {"U", "li"},
    {"U", "ll"}, {"m", "re"}, {"m", "rn"}, {"m", "ro"}, {"n", "ri"}, {"U", "ti"}, {"d", "tl"}, {"A", "fi"},
};
static_assert(std::size(kOneForTwo) == 16);

// Type 12: two glyphs read, one letter written.
constexpr ConfusionPattern kTwoForOne[] = {
    {"ci", "d"}, {"cl", "d"}, {"rn", "m"}, {"\\/", "v"}, {"vv", "w"}, {"ii", "n"}, {"lt", "n"}, {"ln", "m"},
    {"nz", "m"}, {"in", "m"},
};
static_assert(std::size(kTwoForOne) == 10);

// Type 13: three glyphs read, one letter written.
constexpr ConfusionPattern kThreeForOne[] = {
    {"iii", "m"},
};
static_assert(std::size(kThreeForOne) == 1);

// Type 22: two glyphs read, two letters written.
constexpr ConfusionPattern kTwoForTwo[] = {
    {"(m", "on"}, {"cm", "on"}, {"rm", "on"}, {"hl", "fu"}, {"ht", "fu"}, {"hJ", "fu"},
};
static_assert(std::size(kTwoForTwo) == 6);

// Type 11: one glyph read as a look-alike letter.
constexpr ConfusionPattern kSubstitutions[] = {
    {"h", "b"}, {"c", "e"}, {"l", "f"}, {"t", "f"}, {"E", "f"}, {"y", "g"}, {"l", "i"}, {"i", "l"}, {"j", "l"},
    {"I", "l"}, {"J", "l"}, {"n", "o"}, {"u", "o"}, {"v", "o"}, {"r", "t"}, {"v", "u"}, {"v", "y"}, {"5", "s"},
    {"l", "I"}, {"j", "i"}, {"J", "i"},
};
static_assert(std::size(kSubstitutions) == 21);

// Multi-glyph groups in the order the search scans them (no type 23).
constexpr ConfusionGroup kMultiGlyphGroups[] = {
    ConfusionGroupOf(21, kOneForTwo), ConfusionGroupOf(12, kTwoForOne), ConfusionGroupOf(13, kThreeForOne), ConfusionGroupOf(22, kTwoForTwo),
};
constexpr ConfusionGroup kSubstitutionGroup = ConfusionGroupOf(11, kSubstitutions);

// Characters that end a word (the first is the space a separator reads as).
constexpr std::string_view kWordStops = " ,.:;?";
// Words of this many letters or more get no suggestion.
constexpr int kTooLong = 30;
// The cost a repaired ending and the searches from its records start at;
// a list whose best costs more tries the repair.
constexpr int32_t kRepairCost = 3;

int ContinuesAlnumWord(int16_t, uint16_t, uint16_t code, uint16_t) {
    return IsWordStopIn(kWordStops, code) ? 0 : 1;
}

int AcceptsAlnumWord(int16_t, const char* word, uint16_t mask) {
    return alnum::LookupAttributedWord(word, mask) == 1 ? 1 : 0;
}

int SuggestAlnumCorrections(int16_t mode, const char* word, SpellingCandidate* list, int* count);

}  // namespace

constexpr SpellingTables kLettersDigitsSpelling = {
    .multiGlyphGroups = kMultiGlyphGroups,
    .multiGlyphGroupCount = static_cast<int>(std::size(kMultiGlyphGroups)),
    .substitutions = &kSubstitutionGroup,
    .rules = {
        .maxLength = 30,
        .suggestMaxLength = kTooLong - 1,
        .maxSubstitutions = 2,
        .fixedCorrection = nullptr,
        .continuesWord = ContinuesAlnumWord,
        .lastWordMinLetters = 2,
        .firstWordDropLetters = 0,
        .capitalIBeforeApostrophe = nullptr,
        .accepts = AcceptsAlnumWord,
        .tooLongAnswer = -1,
        .noCandidateAnswer = -1,
        .fixedAfterSearch = false,
        .readsClasses = false,
        .hyphenAtLineEndKeepsWord = false,
        .inserted = InsertedGlyph::kPoolDefaults,
        .stopsAtFailedInsert = false,
        .scriptForms = ScriptForms::kAsRead,
        .toScript = nullptr,
        .toLatin = nullptr,
        .appendSuffix = alnum::AppendEnglishSuffix,
        .suggest = SuggestAlnumCorrections,
    },
};

namespace {

constexpr int32_t kEveryAttributeNoSuffix = static_cast<int32_t>(0xFFFF0000u);

int SuggestAlnumCorrections(int16_t mode, const char* word, SpellingCandidate* list, int* count) {
    constexpr InstanceId kAlnum = InstanceId::kAlnum;
    *count = 0;
    if (StateOf(kAlnum).secondList.base == nullptr || strnlen(word, kTooLong) >= kTooLong) return -1;
    const auto single = [&] { return *count == 1 && list[0].cost == 0; };

    // The word itself, with any attribute or through a listed stem.
    SpellingCandidate stems[kMaxSpellingCandidates];
    int stemCount = 0;
    if (alnum::LookupAttributedWord(word, alnum::kAnyAttribute) == 1 ||
        alnum::StripEnglishInflections(word, stems, &stemCount) == 1) {
        AddSpellingCandidate(list, count, word, 0, nullptr, 0);
        return 0;
    }
    // The word, then each stem with its own mask and suffix.
    SearchSpellingCandidates(kAlnum, mode, word, list, count, SpellingSearchTerms{.packed = kEveryAttributeNoSuffix});
    if (single()) return 1;
    for (int i = 0; i < stemCount; ++i) {
        SearchSpellingCandidates(kAlnum, mode, stems[i].text, list, count, SpellingSearchTerms{.packed = stems[i].cost});
        if (single()) return 1;
    }
    // A misread ending: the repaired word, or a search from each record it tried.
    if (*count == 0 || list[0].cost > kRepairCost) {
        SpellingCandidate records[kMaxSpellingCandidates];
        int recordCount = 0;
        char repaired[kSpellingTextSize] = {};
        if (alnum::RepairEnglishInflection(word, records, &recordCount, repaired) == 1) {
            AddSpellingCandidate(list, count, repaired, kRepairCost, records[0].edits, records[0].editCount);
        } else {
            for (int i = 0; i < recordCount; ++i) {
                const SpellingCandidate& r = records[i];
                SearchSpellingCandidates(kAlnum, mode, r.text, list, count,
                                         SpellingSearchTerms{.packed = r.cost,
                                                             .baseCost = kRepairCost,
                                                             .start = r.edits,
                                                             .startCount = r.editCount});
            }
        }
    }
    return *count > 0 ? 2 : -1;
}

}  // namespace

}  // namespace lexiscope::alphabetic
