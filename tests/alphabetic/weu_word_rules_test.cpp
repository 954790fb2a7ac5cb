// Word rules of the Western European instance on synthetic lines of codes,
// with a word test that accepts a fixed set of words: brackets and the
// Italian short words, slash and parenthesis, "nù" / "n'" / "nú", the
// Italian "auri", an inner "à", guillemets, "ú", digits and double quotes.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/instances/western_european_word_rules.h"
#include "engine/alphabetic/instances/western_european_words.h"
#include "engine/alphabetic/position_flags.h"
#include "engine/alphabetic/word_check.h"
#include "tests/alphabetic/synthetic_line.h"

namespace lexiscope::alphabetic {
namespace {

using testing::GlyphSpec;
using testing::SyntheticLine;

constexpr InstanceId kWeu = InstanceId::kWeu;

// A line of codes, each glyph 8 columns wide with a 2-column gap (' ' a separator).
std::vector<GlyphSpec> CodeLine(const std::string& text) {
    std::vector<GlyphSpec> specs;
    int16_t left = 0;
    for (char c : text) {
        GlyphSpec s{left, 20, static_cast<int16_t>(left + 7), 0};
        if (c == ' ') s.separator = true;
        else s.classes = {static_cast<uint8_t>(c)}, s.distances = {1000};
        specs.push_back(s);
        left = static_cast<int16_t>(left + 10);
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
    std::set<std::string> words;  // accepted as they are, nothing else
    std::string line;
    std::string expected;
};

class WeuWordRules : public ::testing::Test {
protected:
    std::set<std::string> words;
    weu::ListLookup wordHook = [this](const char* w) { return words.count(w) != 0 ? 0 : -1; };
    weu::ListLookup rootHook = [](const char*) { return -1; };

    void SetUp() override { weu::SetListLookupsForTests(&wordHook, &rootHook); }
    void TearDown() override { weu::SetListLookupsForTests(nullptr, nullptr); }

    void Check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            words = c.words;
            SyntheticLine line(CodeLine(c.line));
            EXPECT_EQ(FixBracketsAndDigits(kWeu, line.line(), line.list(), c.sub), 1) << c.line;
            EXPECT_EQ(Reading(line), c.expected) << c.line << " in sub-language " << c.sub;
        }
    }
};

constexpr int16_t kDe = weu::kGerman;
constexpr int16_t kFr = weu::kFrench;
constexpr int16_t kIt = weu::kItalian;

TEST_F(WeuWordRules, BracketsAndItalianShortWords) {
    Check({
        {kDe, {"wort"}, "EwortJ", "[wort]"},
        {kDe, {"wort"}, "Ewort", "[wort"},
        {kDe, {"wort"}, "wortJ", "wort]"},
        {kDe, {"wortJ"}, "wortJ", "wortJ"},             // accepted as read
        {kDe, {}, "EwortJ", "EwortJ"},                   // nothing accepted with the marks
        {kDe, {"wo"}, "wJoJ", "wJoJ"},                   // the first J is not the last character
        {kDe, {"clest)"}, "(lest)", "clest)"},           // ( read for c
        {kDe, {"clest)", "lest)"}, "(lest)", "(lest)"},  // the letters alone are a word
        {kDe, {"Ion"}, "[on", "Ion"},                    // [ read for I
        {kIt, {}, "aLI", "all"},
        {kIt, {}, "d\xE0l", "dal"},
        {kIt, {}, "iI", "il"},
        {kIt, {}, "Ia", "la"},
        {kIt, {}, "x aLI Ia", "x all la"},
        {kIt, {}, "aLIx", "aLIx"},                       // exactly those tokens only
        {kFr, {}, "aLI iI Ia d\xE0l", "aLI iI Ia d\xE0l"},  // Italian only
        {kDe, {}, "aLI", "aLI"},
    });
}

TEST_F(WeuWordRules, ItalianDzeNeedsADistanceAbove1750) {
    struct Row {
        int16_t sub;
        uint16_t first, second;
        const char* expected;
    };
    const Row rows[] = {
        {kIt, 1751, 1000, "che"}, {kIt, 1000, 1751, "che"}, {kIt, 1750, 1750, "dze"},
        {kIt, 1000, 1000, "dze"}, {kFr, 1751, 1751, "dze"},
    };
    for (const Row& r : rows) {
        std::vector<GlyphSpec> specs = CodeLine("dze");
        specs[0].distances = {r.first};
        specs[1].distances = {r.second};
        specs[2].distances = {9000};  // the third glyph's distance does not count
        SyntheticLine line(specs);
        EXPECT_EQ(FixBracketsAndDigits(kWeu, line.line(), line.list(), r.sub), 1);
        EXPECT_EQ(Reading(line), r.expected) << r.first << " " << r.second;
        EXPECT_EQ(line.at(0)->candidates.distances[0], r.first);  // the distance stays
    }
}

TEST_F(WeuWordRules, SlashAndParenthesis) {
    Check({
        {kDe, {"world"}, "wor/d", "world"},
        {kDe, {"world", "worid"}, "wor/d", "worid"},   // i is tried first
        {kDe, {}, "wor/d", "wor/d"},
        {kDe, {"ablcd"}, "ab)cd", "ablcd"},
        {kDe, {"abcdl"}, "abcd)", "abcd)"},             // a closing parenthesis at the end stays
        {kDe, {"ablcd"}, "a/b)cd", "a/b)cd"},           // with a slash the parenthesis is not tried
        {kDe, {"wld"}, "w)d", "w)d"},                   // three characters
        {kDe, {"wor/d", "world"}, "wor/d", "wor/d"},    // accepted as read
    });
}

TEST_F(WeuWordRules, LettersReadForMiAndRi) {
    Check({
        // Ending "nù" is "mi" with no word test.
        {kDe, {}, "pron\xF9", "promi"},
        {kDe, {}, "an\xF9", "an\xF9"},
        {kDe, {"pron\xF9"}, "pron\xF9", "pron\xF9"},
        {kDe, {}, "pron\xF9s", "pron\xF9s"},           // not at the end
        // "n'" read for "ri".
        {kDe, {"abcrie"}, "abcn'e", "abcrie"},
        {kDe, {"xyzri"}, "xyzn'", "xyzri"},
        {kDe, {"xyzr"}, "xyzn'", "xyzri"},             // the result without its last character
        {kDe, {"xyzn", "xyzri"}, "xyzn'", "xyzn'"},    // a word and its apostrophe
        {kDe, {}, "abcn'e", "abcn'e"},
        // "nú" and "nù" read for "mi" inside a word.
        {kDe, {"promis"}, "pron\xFAs", "promis"},
        {kDe, {"promi"}, "pron\xFAs", "promis"},
        {kDe, {"prmima"}, "prn\xF9ma", "prmima"},
        {kDe, {}, "pron\xFAs", "pron\xFAs"},
        {kDe, {"mi"}, "n\xFA", "n\xFA"},
    });
}

TEST_F(WeuWordRules, ReplaceLetterPairIgnoresItsSecondArgument) {
    words = {"promis"};
    SyntheticLine line(CodeLine("x pron\xFAs"));
    const int anything = 7;
    EXPECT_EQ(weu::ReplaceLetterPairIfAccepted(line.line(), &anything, kDe, "n\xFA", "mi"), 1);
    EXPECT_EQ(Reading(line), "x promis");
}

TEST_F(WeuWordRules, ItalianAuriWithAWideGapIsAUn) {
    // a 0..7, u 21..28, r 30..37, i 39..46: the gap after a is 14, after u 2.
    const auto specs = [](int16_t uLeft) {
        std::vector<GlyphSpec> s;
        const int16_t lefts[] = {0, uLeft, static_cast<int16_t>(uLeft + 9), static_cast<int16_t>(uLeft + 18)};
        const char* text = "auri";
        for (int i = 0; i < 4; ++i) {
            GlyphSpec g{lefts[i], static_cast<int16_t>(20 + i), static_cast<int16_t>(lefts[i] + 7), static_cast<int16_t>(i)};
            g.classes = {static_cast<uint8_t>(text[i])};
            g.distances = {1000};
            s.push_back(g);
        }
        return s;
    };
    SyntheticLine wide(specs(21));
    wide.at(1)->label = 42;
    for (int i = 0; i < 4; ++i) testing::GiveInkBitmap(*wide.at(i));
    ASSERT_EQ(FixBracketsAndDigits(kWeu, wide.line(), wide.list(), kIt), 1);
    EXPECT_EQ(Reading(wide), "a un");
    ASSERT_EQ(wide.size(), 4);
    const GlyphRecord* space = wide.at(1);
    EXPECT_EQ(space->left, 8);
    EXPECT_EQ(space->right, 20);
    EXPECT_EQ(space->top, 21);
    EXPECT_EQ(space->bottom, 1);
    EXPECT_EQ(space->label, 42);
    const GlyphRecord* n = wide.at(3);
    EXPECT_EQ(n->left, 30);
    EXPECT_EQ(n->right, 46);
    EXPECT_EQ(n->top, 23);     // the higher of 22 and 23
    EXPECT_EQ(n->bottom, 2);   // the lower of 2 and 3
    EXPECT_EQ(n->bitmap, nullptr);  // r and i joined: no bitmap of the r's box
    EXPECT_NE(wide.at(0)->bitmap, nullptr);

    // Gap after a 6 = 3 x 2 is enough; 5 is not.
    SyntheticLine edge(specs(13));
    FixBracketsAndDigits(kWeu, edge.line(), edge.list(), kIt);
    EXPECT_EQ(Reading(edge), "a un");
    SyntheticLine narrow(specs(12));
    FixBracketsAndDigits(kWeu, narrow.line(), narrow.list(), kIt);
    EXPECT_EQ(Reading(narrow), "auri");
    SyntheticLine french(specs(21));
    FixBracketsAndDigits(kWeu, french.line(), french.list(), kFr);
    EXPECT_EQ(Reading(french), "auri");
}

TEST_F(WeuWordRules, InnerAGraveGuillemetsAndUAcute) {
    Check({
        {kFr, {"pate"}, "p\xE0te", "pate"},
        {kFr, {"abcd"}, "\xE0" "bcd", "\xE0" "bcd"},
        {kFr, {"abca"}, "abc\xE0", "abc\xE0"},
        {kFr, {}, "p\xE0te", "p\xE0te"},
        // Guillemets read as letters; never on the line's first token.
        {kFr, {"main"}, "x mainv test maino y", "x main\xBB test main\xBB y"},
        {kFr, {"main"}, "mainv test", "mainv test"},
        {kFr, {"main"}, "x mainx", "x main\xBB"},
        {kFr, {"main"}, "x omain qmain rmain", "x \xABmain \xABmain \xABmain"},
        {kFr, {"main"}, "qmain x", "qmain x"},
        {kFr, {"main"}, "x amain mainz", "x amain mainz"},
        {kFr, {"mai"}, "x maiv", "x mai\xBB"},
        {kFr, {"ai"}, "x aiv", "x aiv"},                // three characters
        // ú at either end.
        {kFr, {"main"}, "\xFAmain", "\"main"},
        {kFr, {"main"}, "main\xFA", "main\xBB"},
        {kFr, {"\xFAmain"}, "\xFAmain\xFA", "\xFAmain\xFA"},  // a leading ú that fails ends the test
        {kFr, {}, "\xFAmain", "\xFAmain"},
    });
}

TEST_F(WeuWordRules, LettersInsideNumbersBecomeDigits) {
    Check({
        {kDe, {}, "12O5", "1205"},
        {kDe, {}, "$1O", "$10"},
        {kDe, {}, "3,5s", "3,55"},
        {kDe, {}, "1O", "1O"},
        {kDe, {}, "12Ox", "12Ox"},
        {kDe, {}, "1lzb%", "1126%"},
        {kDe, {}, "12-O5", "12-O5"},   // the hyphen is in the token but neither a number character nor a digit
        {kDe, {}, "12\xE9O", "12\xE9O"},
        {kDe, {}, "Ol 12", "Ol 12"},   // each token on its own
    });
}

TEST_F(WeuWordRules, TwoHighMarksCloseTogetherAreOneDoubleQuote) {
    struct Row {
        char first, second;
        uint16_t firstFlags, secondFlags;
        int16_t secondLeft;  // first mark 0..2, 3 wide
        const char* expected;
    };
    const Row rows[] = {
        {'\'', '\'', kPosRaised, kPosRaised, 5, "\""},
        {'\'', '.', kPosRaised, kPosRaised, 5, "\""},
        {'\'', '\'', kPosRaised, kPosRaised, 12, "\""},   // gap 9 = 3 x 3
        {'\'', '\'', kPosRaised, kPosRaised, 13, "''"},   // gap 10
        {'\'', '.', kPosRaised, 0, 5, "'."},             // a low full stop
        {'.', '\'', 0, kPosRaised, 5, ".'"},
    };
    for (const Row& r : rows) {
        std::vector<GlyphSpec> marks = {{0, 20, 2, 15}, {r.secondLeft, 22, static_cast<int16_t>(r.secondLeft + 2), 14}};
        marks[0].classes = {static_cast<uint8_t>(r.first)};
        marks[1].classes = {static_cast<uint8_t>(r.second)};
        SyntheticLine line(marks);
        line.at(0)->positionFlags = r.firstFlags;
        line.at(1)->positionFlags = r.secondFlags;
        EXPECT_EQ(FixBracketsAndDigits(kWeu, line.line(), line.list(), kDe), 1);
        EXPECT_EQ(Reading(line), r.expected) << r.secondLeft;
        if (line.size() == 1) {
            EXPECT_EQ(line.at(0)->right, r.secondLeft + 2);
            EXPECT_EQ(line.at(0)->top, 22);
            EXPECT_EQ(line.at(0)->bottom, 14);
        }
    }
    // Three high apostrophes: the first two merge, the walk goes on after them.
    std::vector<GlyphSpec> three = {{0, 20, 2, 15}, {5, 20, 7, 15}, {10, 20, 12, 15}};
    for (GlyphSpec& m : three) m.classes = {'\''};
    SyntheticLine line(three);
    for (int i = 0; i < 3; ++i) line.at(i)->positionFlags = kPosRaised;
    FixBracketsAndDigits(kWeu, line.line(), line.list(), kDe);
    EXPECT_EQ(Reading(line), "\"'");
}

TEST_F(WeuWordRules, SetGlyphCodeAheadWritesCountRecordsOn) {
    SyntheticLine line(CodeLine("abcd"));
    weu::SetGlyphCodeAhead(line.at(0), 2, 'x');
    EXPECT_EQ(Reading(line), "abxd");
    weu::SetGlyphCodeAhead(line.at(1), 0, 'y');
    weu::SetGlyphCodeAhead(line.at(3), -1, 'z');
    EXPECT_EQ(Reading(line), "ayxz");
    weu::SetGlyphCodeAhead(line.at(2), 5, 'q');  // runs off the line: nothing
    EXPECT_EQ(Reading(line), "ayxz");
}

}  // namespace
}  // namespace lexiscope::alphabetic
