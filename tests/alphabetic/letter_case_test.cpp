// Greek and Cyrillic letter case on synthetic lines: the neighbour rule, the
// word rule (ПРИВеТ -> Привет), the Cyrillic height rule and the short first
// capital of a Greek or Cyrillic word.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/letter_case.h"
#include "tests/alphabetic/synthetic_line.h"

namespace lexiscope::alphabetic {
namespace {

using testing::GlyphSpec;
using testing::SyntheticLine;

// One glyph: its codes (best first) and its box height; glyphs 10 px apart.
struct Glyph {
    std::vector<uint8_t> codes;  // empty: a word space
    int16_t top = 30;
    int16_t bottom = 10;
    uint16_t second = 1100;  // distance of the other candidates
};

std::vector<GlyphSpec> Specs(InstanceId id, const std::vector<Glyph>& glyphs) {
    std::vector<GlyphSpec> specs;
    int16_t x = 0;
    for (const Glyph& g : glyphs) {
        GlyphSpec s{x, g.top, static_cast<int16_t>(x + 8), g.bottom};
        if (g.codes.empty()) {
            s.separator = true;
            s.classes = {0};
        }
        for (size_t i = 0; i < g.codes.size(); ++i) {
            s.classes.push_back(static_cast<uint16_t>(ClassOfCode(id, g.codes[i])));
            s.distances.push_back(i == 0 ? 1000 : g.second);
        }
        specs.push_back(s);
        x = static_cast<int16_t>(x + 10);
    }
    return specs;
}

std::string Codes(InstanceId id, SyntheticLine& line) {
    std::string out;
    for (GlyphRecord* g = line.line()->firstChild; g != nullptr; g = g->next)
        out += g->separator ? ' ' : static_cast<char>(ClassCode(id, g->candidates.classes[0]));
    return out;
}

class LetterCaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(InitClassTables(InstanceId::kGr), 1);
        ASSERT_EQ(InitClassTables(InstanceId::kRu), 1);
    }
    void Run(const LetterCaseRules& rules, SyntheticLine& line) {
        AlphabeticLineContext context;
        context.instance = rules.instance;
        FixLookalikeCase(rules, context, line.line(), line.list(), 0);
    }
};

TEST_F(LetterCaseTest, OneSmallVowelMakesACyrillicWordLowerCase) {
    // ПРИВеТ: е is distinct, so the word is lower case; П keeps its capital.
    SyntheticLine line(Specs(InstanceId::kRu, {{{0xCF}}, {{0xD0}}, {{0xC8}}, {{0xC2}}, {{0xE5}, 25}, {{0xD2}}}));
    Run(kCyrillicLetterCase, line);
    EXPECT_EQ(Codes(InstanceId::kRu, line), "\xcf\xf0\xe8\xe2\xe5\xf2");  // Привет
}

TEST_F(LetterCaseTest, CyrillicCapitalsWinWithoutDistinctSmallLetters) {
    // ОКнО: three capitals against one small letter and no а or е.
    SyntheticLine line(Specs(InstanceId::kRu, {{{0xCE}}, {{0xCA}}, {{0xED}}, {{0xCE}}}));
    Run(kCyrillicLetterCase, line);
    EXPECT_EQ(Codes(InstanceId::kRu, line), "\xce\xca\xcd\xce");
}

TEST_F(LetterCaseTest, CyrillicYoFollowsItsWord) {
    // ЕЛё: two capitals, one of them the distinct Е: the word is upper case
    // and ё becomes Ё, the other case of the same letter.
    SyntheticLine line(Specs(InstanceId::kRu, {{{0xC5}}, {{0xCB}}, {{0xB8}}}));
    Run(kCyrillicLetterCase, line);
    EXPECT_EQ(Codes(InstanceId::kRu, line), "\xc5\xcb\xa8");
}

TEST_F(LetterCaseTest, GreekNeighbourRuleRaisesAWordInitialKappa) {
    // κΑΙ at the line start with Κ second: the two capitals after it decide.
    SyntheticLine line(Specs(InstanceId::kGr, {{{0xEA, 0xCA}}, {{0xC1}}, {{0xC9}}}));
    Run(kGreekLetterCase, line);
    EXPECT_EQ(Codes(InstanceId::kGr, line), "\xca\xc1\xc9");
}

TEST_F(LetterCaseTest, GreekPartnerTooFarStays) {
    // ο between two small letters with Ο as its second candidate stays small;
    // Ο there with ο second becomes ο (small neighbours).
    SyntheticLine line(Specs(InstanceId::kGr, {{{0xE1}}, {{0xEF, 0xCF}}, {{0xE1}}, {{}}, {{0xE1}}, {{0xCF, 0xEF}},
                                                {{0xE1}}}));
    Run(kGreekLetterCase, line);
    EXPECT_EQ(Codes(InstanceId::kGr, line), "\xe1\xef\xe1 \xe1\xef\xe1");
    // A partner at a distance far beyond the best is not taken.
    SyntheticLine far(Specs(InstanceId::kGr, {{{0xE1}}, {{0xCF, 0xEF}, 30, 10, 3000}, {{0xE1}}}));
    Run(kGreekLetterCase, far);
    // The word rule still turns it: α is distinct small, Ο a look-alike capital after the first letter.
    EXPECT_EQ(Codes(InstanceId::kGr, far), "\xe1\xef\xe1");
}

TEST_F(LetterCaseTest, GreekCapitalWordTurnsGammaIntoUpsilon) {
    // ΕΣγ: distinct capitals make the word upper case; γ becomes Υ.
    SyntheticLine line(Specs(InstanceId::kGr, {{{0xC5}}, {{0xD3}}, {{0xE3}}}));
    Run(kGreekLetterCase, line);
    EXPECT_EQ(Codes(InstanceId::kGr, line), "\xc5\xd3\xd5");
}

TEST_F(LetterCaseTest, SmallTonosVowelsOfAGreekWordOfCapitalsBecomeCapitals) {
    struct Case {
        const char* name;
        std::vector<uint8_t> codes;
        std::string expected;
    } cases[] = {
        {"ΑΡΧΕίΟ", {0xC1, 0xD1, 0xD7, 0xC5, 0xDF, 0xCF}, "\xc1\xd1\xd7\xc5\xc9\xcf"},
        {"ΚΑί, two capitals", {0xCA, 0xC1, 0xDF}, "\xca\xc1\xc9"},
        {"ΚΑΐ keeps the dialytika", {0xCA, 0xC1, 0xC0}, "\xca\xc1\xda"},
        {"άΚΑ", {0xDC, 0xCA, 0xC1}, "\xc1\xca\xc1"},
        {"Αί: one capital", {0xC1, 0xDF}, "\xc1\xdf"},
        {"Ερώ: title case", {0xC5, 0xF1, 0xFE}, "\xc5\xf1\xfe"},
        {"ΑΡΧΕίο: a small letter without a tonos", {0xC1, 0xD1, 0xD7, 0xC5, 0xDF, 0xEF}, "\xc1\xd1\xd7\xc5\xdf\xef"},
        {"ΑΡΧΕΙΟ", {0xC1, 0xD1, 0xD7, 0xC5, 0xC9, 0xCF}, "\xc1\xd1\xd7\xc5\xc9\xcf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Glyph> glyphs;
        for (uint8_t code : c.codes) glyphs.push_back({{code}});
        SyntheticLine line(Specs(InstanceId::kGr, glyphs));
        CapitaliseMarkedVowels(kGreekLetterCase, line.line(), 0, kGreekTonosCapitals, kGreekTonosCapitalCount);
        EXPECT_EQ(Codes(InstanceId::kGr, line), c.expected);
    }
}

TEST_F(LetterCaseTest, CyrillicWordStartSmallLettersThatReachAboveTheXHeightAreNotRaisedByHeight) {
    // A word's first small letter standing a sixth of its height above the
    // next letter, its capital a near candidate: к is raised (Кот), while б,
    // ф and й, whose small forms reach above the x-height, stay small.
    struct Row {
        uint8_t first, capital;
        const char* expected;
    };
    const Row rows[] = {
        {0xEA, 0xCA, "\xca\xee\xf2"},  // кот -> Кот
        {0xE1, 0xC1, "\xe1\xee\xf2"},  // бот stays
        {0xF4, 0xD4, "\xf4\xee\xf2"},  // фот stays
        {0xE9, 0xC9, "\xe9\xee\xf2"},  // йот stays
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        SyntheticLine line(Specs(InstanceId::kRu, {{{row.first, row.capital}, 30, 10}, {{0xEE}, 20, 10}, {{0xF2}, 20, 10}}));
        Run(kCyrillicLetterCase, line);
        EXPECT_EQ(Codes(InstanceId::kRu, line), row.expected);
    }
}

TEST_F(LetterCaseTest, CyrillicHeightRuleUsesReferenceLetters) {
    // а (x-height 11) and Б (capital 21) set the limits; a lone К of height 11
    // with к as a near candidate becomes к, a lone о of capital height with
    // О near becomes О (one-letter words: the word rule leaves them; in аБ the
    // word rule makes Б small, а being a distinct small letter).
    SyntheticLine line(Specs(InstanceId::kRu, {{{0xE0}, 20, 10},
                                                {{0xC1}, 30, 10},
                                                {{}},
                                                {{0xCA, 0xEA}, 20, 10},
                                                {{}},
                                                {{0xEE, 0xCE}, 30, 10}}));
    Run(kCyrillicLetterCase, line);
    EXPECT_EQ(Codes(InstanceId::kRu, line), "\xe0\xe1 \xea \xce");
}

TEST_F(LetterCaseTest, CyrillicWordStartCapitalNoHigherThanItsSmallLettersTurnsSmall) {
    // "Вот б": о and т 11 rows high, б as tall as the case gives, В as given.
    // A В no higher than 11/10 of о and т is в, on a line whose tallest
    // letter stands 12/10 of them or more.
    struct Case {
        int16_t capitalTop, tallTop;
        const char* expected;
    };
    const Case cases[] = {
        {20, 30, "\xe2\xee\xf2 \xe1"},  // as high as о: в
        {21, 30, "\xe2\xee\xf2 \xe1"},  // 12 rows: within 11/10
        {22, 30, "\xc2\xee\xf2 \xe1"},  // 13 rows: a capital
        {30, 30, "\xc2\xee\xf2 \xe1"},
        {20, 22, "\xc2\xee\xf2 \xe1"},  // the tallest letter 13 rows: no heights to go by
        {20, 23, "\xe2\xee\xf2 \xe1"},  // 14 rows
    };
    for (const Case& c : cases) {
        SyntheticLine line(Specs(InstanceId::kRu, {{{0xC2}, c.capitalTop, 10},
                                                    {{0xEE}, 20, 10},
                                                    {{0xF2}, 20, 10},
                                                    {{}},
                                                    {{0xE1}, c.tallTop, 10}}));
        Run(kCyrillicLetterCase, line);
        EXPECT_EQ(Codes(InstanceId::kRu, line), c.expected) << c.capitalTop << " " << c.tallTop;
    }
}

TEST_F(LetterCaseTest, GreekWordStartCapitalNoHigherThanItsSmallLettersTurnsSmall) {
    // "Του λ": ο and υ 11 rows high, λ as tall as the case gives, the first
    // letter as given. A Τ or Κ no higher than 11/10 of ο and υ is small (τ
    // and κ differ from their capitals only in size); a Δ, whose small form
    // differs in shape, stays.
    struct Case {
        uint8_t first;
        int16_t capitalTop, tallTop;
        const char* expected;
    };
    const Case cases[] = {
        {0xD4, 20, 30, "\xf4\xef\xf5 \xeb"},  // as high as ο: τ
        {0xD4, 21, 30, "\xf4\xef\xf5 \xeb"},  // 12 rows: within 11/10
        {0xD4, 22, 30, "\xd4\xef\xf5 \xeb"},  // 13 rows: a capital
        {0xD4, 20, 22, "\xd4\xef\xf5 \xeb"},  // no heights to go by
        {0xCA, 20, 30, "\xea\xef\xf5 \xeb"},  // Κ: κ
        {0xC4, 20, 30, "\xc4\xef\xf5 \xeb"},  // Δ stays
    };
    for (const Case& c : cases) {
        SyntheticLine line(Specs(InstanceId::kGr, {{{c.first}, c.capitalTop, 10},
                                                    {{0xEF}, 20, 10},
                                                    {{0xF5}, 20, 10},
                                                    {{}},
                                                    {{0xEB}, c.tallTop, 10}}));
        Run(kGreekLetterCase, line);
        EXPECT_EQ(Codes(InstanceId::kGr, line), c.expected) << int{c.first} << " " << c.capitalTop << " " << c.tallTop;
    }
}

TEST_F(LetterCaseTest, CyrillicOneLetterWordIsMeasuredAgainstTheNextWord) {
    // у/У before a word space: the space's box spans the next word's first
    // letter, as the word-space pass makes it, so the one-letter word is
    // judged against that letter. A У whose top is level with м becomes у;
    // an у standing a capital's height above it becomes У.
    const int16_t x = 20, base = 10;  // small letters' top and the baseline
    struct Case {
        uint8_t read, partner;
        int16_t top, bottom;
        uint8_t expected;
    };
    const Case cases[] = {
        {0xD3, 0xF3, x, 2, 0xF3},     // У level with the small letters: у
        {0xF3, 0xD3, 30, base, 0xD3}, // у as tall as a capital: У
        {0xF3, 0xD3, x, 2, 0xF3},     // у level with the small letters stays
    };
    for (const Case& c : cases) {
        SyntheticLine line(Specs(InstanceId::kRu, {{{0xE0}, x, base},
                                                    {{0xC1}, 30, base},
                                                    {{}, x, base},
                                                    {{c.read, c.partner}, c.top, c.bottom},
                                                    {{}, x, base},
                                                    {{0xEC}, x, base},
                                                    {{0xE5}, x, base},
                                                    {{0xED}, x, base},
                                                    {{0xFF}, x, base}}));
        Run(kCyrillicLetterCase, line);
        EXPECT_EQ(Codes(InstanceId::kRu, line), std::string("\xe0\xe1 ") + static_cast<char>(c.expected) +
                                                    " \xec\xe5\xed\xff")
            << std::hex << int(c.read) << " top " << std::dec << c.top;
    }
}

}  // namespace
}  // namespace lexiscope::alphabetic
