// Word splits of the Western European instance on synthetic lines of codes,
// with a word test that accepts a fixed set of words: the case-change split
// with the instance's word breaks, and the run-together split's rules (one-
// letter words, Finnish "of", Norwegian final i, French apostrophe gaps, the
// widest gap, "di" and "il", the italic f, the refusals, long words), the
// space's box and an exhausted record pool.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/instances/western_european_words.h"
#include "engine/alphabetic/word_check.h"
#include "engine/alphabetic/word_spaces.h"
#include "tests/alphabetic/synthetic_line.h"

namespace lexiscope::alphabetic {
namespace {

using testing::GlyphSpec;
using testing::SyntheticLine;

constexpr InstanceId kWeu = InstanceId::kWeu;
constexpr int16_t kFr = weu::kFrench;
constexpr int16_t kDe = weu::kGerman;
constexpr int16_t kIt = weu::kItalian;
constexpr int16_t kEs = weu::kSpanish;
constexpr int16_t kNo = weu::kNorwegian;
constexpr int16_t kDa = weu::kDanish;
constexpr int16_t kFi = weu::kFinnish;

// A line of codes, each glyph 8 columns wide; `gap` columns between glyphs
// (left edge minus the previous right edge) unless "<N>" sets the next gap to
// N (negative: overlap); ' ' is a separator.
std::vector<GlyphSpec> GappedLine(const std::string& text, int gap) {
    std::vector<GlyphSpec> specs;
    int right = 0;
    int next = gap;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '<') {
            const size_t close = text.find('>', i);
            next = std::stoi(text.substr(i + 1, close - i - 1));
            i = close;
            continue;
        }
        const int left = specs.empty() ? 100 : right + next;
        GlyphSpec s{static_cast<int16_t>(left), 20, static_cast<int16_t>(left + 7), 0};
        if (text[i] == ' ') s.separator = true;
        else s.classes = {static_cast<uint8_t>(text[i])}, s.distances = {1000};
        specs.push_back(s);
        right = left + 7;
        next = gap;
    }
    return specs;
}

std::string Reading(SyntheticLine& line) {
    std::string s;
    for (GlyphRecord* g = line.line()->firstChild; g != nullptr; g = g->next)
        s += g->separator ? ' ' : static_cast<char>(g->candidates.classes[0]);
    return s;
}

struct Case {
    int16_t sub;
    std::set<std::string> words;  // accepted as they are (no roots)
    const char* line;
    int gap;        // columns between glyphs where the line sets none
    int floor;      // the word-gap floor
    uint8_t italic;
    const char* expected;
};

class WeuWordSplits : public ::testing::Test {
protected:
    std::set<std::string> words;
    weu::ListLookup wordHook = [this](const char* w) { return words.count(w) != 0 ? 0 : -1; };
    weu::ListLookup rootHook = [](const char*) { return -1; };

    void SetUp() override { weu::SetListLookupsForTests(&wordHook, &rootHook); }
    void TearDown() override {
        weu::SetListLookupsForTests(nullptr, nullptr);
        ResetWordSpaceWidthsForTests();
    }

    template <class Pass>
    void Check(const std::vector<Case>& cases, Pass pass) {
        for (const Case& c : cases) {
            words = c.words;
            SetWordSpaceWidthForTests(kWeu, static_cast<uint16_t>(c.floor));
            SyntheticLine line(GappedLine(c.line, c.gap));
            pass(line, c);
            EXPECT_EQ(Reading(line), c.expected)
                << c.line << " sub-language " << c.sub << " floor " << c.floor << " italic " << int{c.italic};
        }
    }
    static void CaseChange(SyntheticLine& line, const Case& c) {
        SplitWordAtCaseChange(kWeu, line.line(), line.list(), c.italic, c.sub);
    }
    static void RunTogether(SyntheticLine& line, const Case& c) {
        SplitRunTogetherWords(kWeu, line.line(), line.list(), c.sub, c.italic);
    }
};

// Floor 10: an upright line needs 10 x gap >= 85, an italic one 3 x gap >= 20.
TEST_F(WeuWordSplits, CaseChange) {
    Check(
        {
            {kDe, {}, "red<9>Book", 2, 10, 0, "red Book"},
            {kDe, {}, "red<8>Book", 2, 10, 0, "redBook"},
            {kDe, {}, "red<7>Book", 2, 10, 1, "red Book"},
            {kDe, {}, "red<6>Book", 2, 10, 1, "redBook"},
            {kDe, {}, "a,<9>Bc", 2, 10, 0, "a,Bc"},         // the comma is taken into the one-letter word
            {kDe, {}, "ab,<9>Bc", 2, 10, 0, "ab,Bc"},       // ends "ab": Bc is a word of its own
            {kDe, {}, "red<9>B", 2, 10, 0, "redB"},         // the line's last record stays
            {kDe, {}, "red<9>B.", 2, 10, 0, "red B."},
            {kDe, {}, "r\xE9<9>Book", 2, 10, 0, "r\xE9" "Book"},  // only a..z before A..Z
            {kDe, {}, "RED<9>BOOK", 2, 10, 0, "REDBOOK"},
            {kDe, {}, "Red<9>book", 2, 10, 0, "Redbook"},
            {kDe, {}, "a<9>Bc<9>De", 2, 10, 0, "a Bc De"},
            {kDe, {}, "red<9>Book", 2, 0, 1, "red Book"},   // floor 0: any gap on an italic line
        },
        CaseChange);
}

// Floor 2 unless a row says otherwise: no upright refusal from a gap of 2 on
// (4 x 2 < 5 x 2).
TEST_F(WeuWordSplits, OneLetterWordsAndShortWords) {
    Check(
        {
            // A one-letter word at the start, by sub-language.
            {kFr, {"paris"}, "\xE0<2>paris", 1, 2, 0, "\xE0 paris"},
            {kFr, {"paris"}, "\xE0paris", 1, 2, 0, "\xE0paris"},          // gap 1 upright
            {kFr, {"paris"}, "\xE0<0>paris", 1, 2, 1, "\xE0 paris"},      // any gap italic
            {kFr, {}, "\xE0<2>paris", 1, 2, 0, "\xE0paris"},              // the rest not accepted
            {kDe, {"paris"}, "\xE0<2>paris", 1, 2, 0, "\xE0paris"},       // French only
            {kIt, {"poi"}, "e<2>poi", 1, 2, 0, "e poi"},
            {kIt, {"cani"}, "i<2>cani", 1, 2, 0, "i cani"},
            {kIt, {"bello"}, "\xE8<2>bello", 1, 2, 0, "\xE8 bello"},
            {kEs, {"luego"}, "y<2>luego", 1, 2, 0, "y luego"},
            {kNo, {"dag"}, "i<2>dag", 1, 2, 0, "i dag"},
            {kNo, {"da"}, "i<2>da", 1, 2, 0, "ida"},                     // Norwegian: four letters at least
            {kNo, {"dag"}, "i<2>dag-", 1, 2, 0, "idag-"},                // nor before a hyphen
            // Finnish "of".
            {kFi, {"talo"}, "of<2>talo", 1, 2, 0, "of talo"},
            {kFi, {"talo"}, "oftalo", 1, 2, 0, "oftalo"},
            {kDe, {"talo"}, "of<2>talo", 1, 2, 0, "oftalo"},
            // Norwegian final i: no gap needed; an unaccepted shorter form
            // leaves the word alone even where the widest gap would split it.
            {kNo, {"hund"}, "hundi", 0, 2, 0, "hund i"},
            {kNo, {"hus", "mani"}, "hus<3>mani", 1, 2, 0, "husmani"},
            {kDa, {"hus", "mani"}, "hus<3>mani", 1, 2, 0, "hus mani"},
            {kNo, {"hund"}, "hundi-", 0, 2, 0, "hundi-"},
        },
        RunTogether);
}

TEST_F(WeuWordSplits, WidestGapAndItsRefusals) {
    Check(
        {
            {kDe, {"haus", "tier"}, "haus<3>tier", 1, 2, 0, "haus tier"},
            {kDe, {"haus"}, "haus<3>tier", 1, 2, 0, "haustier"},
            {kDe, {"haus", "tier"}, "haustier", 1, 2, 0, "haustier"},          // widest gap 1
            {kDe, {"haus", "tier"}, "haus<1>tier", 0, 2, 1, "haus tier"},     // italic: any gap
            {kDe, {"haus", "tier"}, "haus<3>tier", 1, 3, 0, "haus tier"},     // 12 < 15
            {kDe, {"haus", "tier"}, "haus<3>tier", 1, 4, 0, "haustier"},      // 16 >= 15: refused upright
            {kDe, {"haus", "tier"}, "haus<3>tier", 1, 4, 1, "haus tier"},     // not on an italic line
            {kDe, {"haus", "tier"}, "haus<3>tier-", 1, 2, 0, "haustier-"},    // ended by a hyphen
            {kDe, {"ab", "cd"}, "ab<3>cd x", 1, 2, 0, "abcd x"},              // the first word: 2 and 2
            {kDe, {"ab", "cd"}, "x ab<3>cd x", 1, 2, 0, "x ab cd x"},
            {kDe, {"ab", "cd"}, "x ab<3>cd", 1, 2, 0, "x abcd"},              // ended by the line's end
            {kDe, {"ab", "cd"}, ". ab<3>cd x", 1, 2, 0, ". ab cd x"},         // an empty first word counts
            {kDe, {"abc", "de"}, "abc<3>de x", 1, 2, 0, "abc de x"},          // 3 and 2
            // Italian one-letter words count as accepted parts.
            {kIt, {"pane"}, "x pane<3>a x", 1, 2, 0, "x pane a x"},
            {kFr, {"pane"}, "x pane<3>a x", 1, 2, 0, "x panea x"},
            // A part "di" or "il" is spared the refusals but the floor's.
            {kIt, {"il", "re"}, "il<3>re", 1, 2, 0, "il re"},
            {kIt, {"lo", "re"}, "lo<3>re", 1, 2, 0, "lore"},
            {kIt, {"il", "re"}, "il<3>re", 1, 4, 0, "ilre"},
            // French: the gap before an apostrophe after d j l n counts half.
            {kFr, {"l'eau", "claire"}, "l<4>'eau<3>claire", 1, 2, 0, "l'eau claire"},
            {kFr, {"s'eau", "claire"}, "s<4>'eau<3>claire", 1, 2, 0, "s'eauclaire"},
        },
        RunTogether);
}

TEST_F(WeuWordSplits, DiIlAndItalicF) {
    Check(
        {
            // "di" and "il" need no word test, only a gap above the mean.
            {kIt, {}, "abc<3>dixyz", 1, 2, 0, "abc dixyz"},   // before di
            {kDe, {}, "abc<3>dixyz", 1, 2, 0, "abc dixyz"},   // in every sub-language
            {kIt, {}, "abdi<3>xyz", 1, 2, 0, "abdi xyz"},     // after di
            {kIt, {}, "adi<3>xyz", 1, 2, 0, "adi xyz"},       // before needs two letters ahead
            {kIt, {}, "abcdixyz", 1, 2, 0, "abcdixyz"},       // no gap above the mean
            {kIt, {}, "abil<3>xyz", 1, 2, 0, "abil xyz"},     // after il
            {kIt, {}, "ab<3>ilxyz", 1, 2, 0, "ab ilxyz"},     // before il
            {kIt, {}, "xy<3>di", 1, 2, 0, "xy di"},           // first word, line end: not refused
            {kIt, {}, "xy<3>di-", 1, 2, 0, "xy di-"},         // nor at a hyphen
            {kIt, {}, "abc<3>dixyz", 1, 3, 0, "abc dixyz"},   // the floor: 4 x 3 < 5 x 3
            {kIt, {}, "abc<3>dixyz", 1, 4, 0, "abcdixyz"},    // 4 x 4 >= 5 x 3 refuses upright
            // Italic: cut before the first f into two accepted words.
            {kDe, {"das", "fest"}, "dasfest", 1, 2, 1, "das fest"},
            {kDe, {"das", "fest"}, "dasfest", 1, 2, 0, "dasfest"},
            {kDe, {"das"}, "dasfest", 1, 2, 1, "dasfest"},
        },
        RunTogether);
}

TEST_F(WeuWordSplits, LongWordsAreCutFromTheirEnd) {
    const std::set<std::string> list = {"haus", "tier", "futter", "hausmaus", "ab", "cd", "kabel", "kab"};
    Check(
        {
            {kDe, list, "haus<3>tier<3>futter", 1, 2, 0, "haus tier futter"},
            {kDe, list, "haus<3>tier<3>futter-", 1, 2, 0, "haus tier futter-"},  // a hyphen does not stop it
            {kDe, {"haustier", "futter"}, "haustier<3>futter-", 1, 2, 0, "haustierfutter-"},  // two pieces: no cut
            {kDe, list, "haus<3>ab<3>cd<3>futter", 1, 2, 0, "hausabcdfutter"},   // two short pieces
            {kDe, list, "hausmaus<3>ab<3>futter", 1, 2, 0, "hausmaus ab futter"},  // one short piece
            {kDe, list, "haus<1>tier<1>futter", 0, 2, 0, "haustierfutter"},      // upright: gaps of 2 at least
            {kDe, {"haus", "tier", "futter"}, "haus<1>tier<1>futter", 0, 2, 1, "haus tier futter"},
            {kDe, list, "haus<3>tier<3>kabel", 1, 2, 0, "haus tier kabel"},      // 13 letters
            {kDe, list, "haus<3>tier<3>kab", 1, 2, 0, "haustierkab"},            // 11 letters
        },
        RunTogether);
}

// The inserted space spans from the smaller of the previous right edge + 1
// and the glyph's left edge - 1 to that left edge - 1.
TEST_F(WeuWordSplits, SpaceBoxes) {
    words = {"hund"};
    struct Row {
        int gap;
        int left;   // relative to the glyph before the space
        int right;
    };
    for (const Row r : {Row{3, 1, 2}, Row{0, -1, -1}, Row{-2, -3, -3}}) {
        SyntheticLine line(GappedLine("hund<" + std::to_string(r.gap) + ">i", 1));
        SplitRunTogetherWords(kWeu, line.line(), line.list(), kNo, 0);
        ASSERT_EQ(Reading(line), "hund i") << r.gap;
        const GlyphRecord& space = *line.at(4);
        EXPECT_EQ(space.left, line.at(3)->right + r.left) << r.gap;
        EXPECT_EQ(space.right, line.at(3)->right + r.right) << r.gap;
        EXPECT_EQ(space.top, line.at(5)->top);
        EXPECT_EQ(space.bottom, line.at(5)->bottom);
        EXPECT_EQ(space.candidates.count, 0);
    }
    // The case-change space starts right after the previous glyph.
    SetWordSpaceWidthForTests(kWeu, 10);
    SyntheticLine line(GappedLine("ab<9>Cd", 2));
    SplitWordAtCaseChange(kWeu, line.line(), line.list(), 0, kDe);
    ASSERT_EQ(Reading(line), "ab Cd");
    EXPECT_EQ(line.at(2)->left, line.at(1)->right + 1);
    EXPECT_EQ(line.at(2)->right, line.at(3)->left - 1);
}

// With one record left in the pool the run-together pass makes one split and
// ends; a long word's chain keeps the cut nearest its end.
TEST_F(WeuWordSplits, ExhaustedPool) {
    SetWordSpaceWidthForTests(kWeu, 2);
    words = {"haus", "tier", "futter"};
    struct Row {
        const char* word;
        const char* first;
    };
    for (const Row& r : {Row{"haus<3>tier", "haus tier"}, Row{"haus<3>tier<3>futter", "haustier futter"}}) {
        // The root, the line and the glyphs take all but one of the pool's records.
        const size_t glyphs = kGlyphPoolCapacity - 3;
        const size_t wordGlyphs = GappedLine(r.word, 1).size();
        std::string text = r.word;
        size_t used = wordGlyphs;
        while (used + 1 + wordGlyphs <= glyphs) text += std::string(" ") + r.word, used += 1 + wordGlyphs;
        for (; used < glyphs; ++used) text += ' ';
        SyntheticLine line(GappedLine(text, 1));
        ASSERT_EQ(line.size(), static_cast<int>(glyphs));
        SplitRunTogetherWords(kWeu, line.line(), line.list(), kDe, 0);
        EXPECT_EQ(line.size(), static_cast<int>(glyphs) + 1);
        const std::string first = std::string(r.first) + " ";
        EXPECT_EQ(Reading(line).substr(0, first.size()), first);
    }
}

}  // namespace
}  // namespace lexiscope::alphabetic
