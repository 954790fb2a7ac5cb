// English look-alike rules: each rule on a small hand-made line of glyph
// records (strokes 1 l I | /, 1 and 7, O o 0, i and j, brackets, ^ and =,
// joins of a stroke with the next glyph), lines without neighbours and
// malformed candidate lists, and English words read end to end.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/context_pass.h"
#include "engine/alphabetic/driver_memory.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/english_rules.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/line_result.h"
#include "engine/alphabetic/position_flags.h"
#include "engine/api/engine_reset.h"
#include "engine/base/dib.h"
#include "engine/image/binarize.h"
#include "tests/alphabetic/english_engine_fixture.h"
#include "tests/alphabetic/synthetic_line.h"
#include "tools/render/render.h"

namespace lexiscope::alphabetic {
namespace {

using testing::RenderAndBinarise;
using testing::ArtBitmap;
using testing::Cls;
using testing::GlyphSpec;
using testing::InstallScriptedModels;
using testing::ScopedContext;
using testing::SyntheticLine;

constexpr InstanceId kEng = InstanceId::kEng;
constexpr uint16_t kTh = 30;  // typical height of the hand-made lines
constexpr uint16_t kTw = 20;
// The candidate of a word space (0x20, which is also the class index of 'G').
constexpr uint16_t kSeparatorClass = 0x20;

// One glyph of a hand-made line: its candidates as characters with their
// distances (first = best), or a word space.
struct G {
    std::string codes;
    std::vector<uint16_t> distances = {};
    bool space = false;
};
G Space() { return G{"", {}, true}; }

// Lays the glyphs out left to right: glyphs 10 x 30 px with 2 px between
// them, word spaces 6 px wide.
std::vector<GlyphSpec> Layout(const std::vector<G>& glyphs) {
    std::vector<GlyphSpec> specs;
    int16_t x = 0;
    for (const G& g : glyphs) {
        const int16_t w = g.space ? 6 : 10;
        GlyphSpec s{x, 29, static_cast<int16_t>(x + w - 1), 0};
        s.separator = g.space;
        for (size_t i = 0; i < g.codes.size(); ++i) {
            s.classes.push_back(Cls(kEng, static_cast<uint8_t>(g.codes[i])));
            s.distances.push_back(i < g.distances.size() ? g.distances[i] : static_cast<uint16_t>(1000 + 100 * i));
        }
        if (g.space) {
            s.classes = {kSeparatorClass};
            s.distances = {1};
        }
        specs.push_back(s);
        x = static_cast<int16_t>(x + w + 2);
    }
    return specs;
}

std::string Codes(const CandidateList& l) {
    std::string s;
    for (int i = 0; i < l.count; ++i) s += static_cast<char>(ClassCode(kEng, l.classes[i]));
    return s;
}

// Gives a record its own copy of a bitmap (the record frees it).
void GiveBitmap(GlyphRecord* g, const ArtBitmap& art) {
    g->right = static_cast<int16_t>(g->left + art.width - 1);
    g->top = static_cast<int16_t>(g->bottom + art.height - 1);
    std::free(g->bitmap);
    g->bitmap = static_cast<uint8_t*>(std::malloc(art.bytes.size()));
    std::memcpy(g->bitmap, art.bytes.data(), art.bytes.size());
}

// How the rule set is called on one glyph of a line.
struct Call {
    uint8_t kind = 0;
    uint16_t flags = 0;
    uint8_t left = 0, right = 0;
    uint8_t italic = 0;
    uint8_t skippedLeft = 0;
};

void RunRules(AlphabeticLineContext& context, SyntheticLine& line, int target, const Call& c) {
    GlyphRecord* g = line.at(target);
    ConfusableGlyphRules(context, line.list(), g, g->candidates, c.kind, c.flags, c.left, c.right, kTh, kTw, c.italic,
                         c.skippedLeft);
}

class EnglishRules : public ::testing::Test {
  protected:
    void SetUp() override {
        api::ResetEngineStateForTests();
        ASSERT_EQ(InitClassTables(kEng), 1);
        context_.instance = kEng;
    }
    void TearDown() override { api::ResetEngineStateForTests(); }
    AlphabeticLineContext context_{};
};

// One rule on one glyph: the line, the glyph looked at, the call, and the
// candidates expected afterwards (best first).
struct RuleCase {
    const char* what;
    std::vector<G> glyphs;
    int target;
    Call call;
    std::string expected;
};

void CheckCases(AlphabeticLineContext& context, const std::vector<RuleCase>& cases) {
    for (const RuleCase& c : cases) {
        SyntheticLine line(Layout(c.glyphs));
        RunRules(context, line, c.target, c.call);
        EXPECT_EQ(Codes(line.at(c.target)->candidates), c.expected) << c.what;
        EXPECT_EQ(line.size(), static_cast<int>(c.glyphs.size())) << c.what;
    }
}

constexpr uint8_t kLower = 3, kUpper = 5, kDigit = 8, kSymbol = 16;

TEST_F(EnglishRules, OneAsSmallL) {
    CheckCases(context_, {
        {"1 between small letters is l when l is within 2.6 x d0",
         {{"a"}, {"1l", {1000, 2500}}, {"b"}}, 1, {1, 0, kLower, kLower}, "l1"},
        {"... and stays 1 beyond",
         {{"a"}, {"1l", {1000, 2600}}, {"b"}}, 1, {1, 0, kLower, kLower}, "1l"},
        {"f 1 alone at the word end reads fl, whatever l's distance",
         {Space(), {"f"}, {"17l", {1000, 1100, 5000}}, Space()}, 2, {1, 0, kLower, 0}, "l17"},
        {"f 1 at the line end, F before it",
         {{"F"}, {"1l", {1000, 5000}}}, 1, {1, 0, kUpper, 0}, "l1"},
        {"a letter before the f: no fl rule",
         {{"a"}, {"f"}, {"1l", {1000, 5000}}, Space()}, 2, {1, 0, kLower, 0}, "1l"},
        {"a letter typed after: no fl rule",
         {Space(), {"f"}, {"1l", {1000, 5000}}, {"x"}}, 2, {1, 0, kLower, kLower}, "1l"},
    });
}

TEST_F(EnglishRules, CapitalIAsSmallL) {
    CheckCases(context_, {
        {"F I alone reads Fl", {{"F"}, {"Il", {1000, 6000}}, Space()}, 1, {1, 0, kUpper, 0}, "lI"},
        {"I after a small letter, within 3.1 x d0", {{"a"}, {"Il", {1000, 3000}}, {"Z"}}, 1, {1, 0, kLower, 0}, "lI"},
        {"I before a small letter after any letter", {{"A"}, {"Il", {1000, 3000}}, {"b"}}, 1, {1, 0, kUpper, kLower}, "lI"},
        {"I between a capital and a capital stays", {{"A"}, {"Il", {1000, 1100}}, {"B"}}, 1, {1, 0, kUpper, kUpper}, "Il"},
        {"I at a word start before a vowel, within 1.2 x d0",
         {Space(), {"Il", {1000, 1150}}, {"a"}}, 1, {1, 0, 0, kLower}, "lI"},
        {"I at a word start before a consonant stays",
         {Space(), {"Il", {1000, 1150}}, {"n"}}, 1, {1, 0, 0, kLower}, "Il"},
        {"I after a symbol before a vowel", {{"("}, {"Il", {1000, 1150}}, {"e"}}, 1, {1, 0, 0, kLower}, "lI"},
    });
}

TEST_F(EnglishRules, SmallLAsCapitalI) {
    CheckCases(context_, {
        {"l before a capital, within 1.6 x d0", {{"x"}, {"lI", {1000, 1500}}, {"N"}}, 1, {1, 0, 0, kUpper}, "Il"},
        {"l between small and capital stays", {{"x"}, {"lI", {1000, 1500}}, {"N"}}, 1, {1, 0, kLower, kUpper}, "lI"},
        {"l after a capital", {{"A"}, {"lI", {1000, 1500}}, Space()}, 1, {1, 0, kUpper, 0}, "Il"},
        {"l after F that starts the word stays (Fl)", {Space(), {"F"}, {"lI", {1000, 1100}}, Space()}, 2,
         {1, 0, kUpper, 0}, "lI"},
        {"after skipped doubtful glyphs only within 1.0 x d0",
         {{"B"}, {"1"}, {"lI", {1000, 1100}}, Space()}, 2, {1, 0, kUpper, 0, 0, 1}, "lI"},
        {"... and within 1.6 x d0 when nothing was skipped",
         {{"B"}, {"1"}, {"lI", {1000, 1100}}, Space()}, 2, {1, 0, kUpper, 0, 0, 0}, "Il"},
        {"l at a word start before a consonant", {Space(), {"lI", {1000, 1150}}, {"n"}}, 1, {1, 0, 0, kLower}, "Il"},
        {"l at a word start before a vowel stays", {Space(), {"lI", {1000, 1150}}, {"a"}}, 1, {1, 0, 0, kLower}, "lI"},
        {"untyped l: the letter beyond the space decides", {{"a"}, Space(), {"lI1", {1000, 1400, 1450}}, Space()}, 2,
         {0, 0, 0, 0}, "Il1"},
        {"untyped l: the digit beyond symbols decides", {{"5"}, {"."}, Space(), {"lI1", {1000, 1450, 1400}}}, 3,
         {0, 0, 0, 0}, "1lI"},
        {"untyped l at the line start: the right side decides", {{"lI1", {1000, 1450, 1400}}, Space(), {"7"}}, 0,
         {0, 0, 0, 0}, "1lI"},
        {"untyped l alone stays", {{"lI1", {1000, 1100, 1100}}}, 0, {0, 0, 0, 0}, "lI1"},
    });
}

TEST_F(EnglishRules, StrokesAmongDigitsDashesAndSmallLetters) {
    CheckCases(context_, {
        {"| among digits becomes the listed 1", {{"4"}, {"|x1", {1000, 1100, 9000}}, {"2"}}, 1,
         {8, 0, kDigit, kDigit}, "1|x"},
        {"| between letters becomes the first l or I", {{"a"}, {"|xIl", {1000, 1100, 1200, 1300}}, {"b"}}, 1,
         {1, 0, kLower, kLower}, "I|xl"},
        {"| with neither l nor I stays", {{"a"}, {"|x", {1000, 1100}}, {"b"}}, 1, {1, 0, kLower, kLower}, "|x"},
        {"I among digits, within 3.1 x d0", {{"4"}, {"I1", {1000, 3000}}, {"2"}}, 1, {8, 0, kDigit, kDigit}, "1I"},
        {"l with a digit on one side, within 1.1 x d0", {{"4"}, {"l1", {1000, 1050}}, {"x"}}, 1,
         {0, 0, kDigit, kLower}, "1l"},
        {"l with a digit on one side, not within 1.0 x d0 above 1400", {{"4"}, {"l1", {1500, 1600}}, {"x"}}, 1,
         {0, 0, kDigit, kLower}, "l1"},
        {"l inside the x-height is i", {{"a"}, {"li", {1000, 1500}}, {"n"}}, 1, {1, kPosXHeight, kLower, kLower}, "il"},
        {"l between a digit and a dash is the listed 1", {{"5"}, {"-"}, {"l1", {1000, 5000}}, {"2"}}, 2,
         {0, 0, 0, kDigit}, "1l"},
        {"l before a dash that goes on", {Space(), {"l1", {1000, 5000}}, {"-"}, {"2"}}, 1, {0, 0, 0, 0}, "1l"},
        {"l after a digit after a dash", {{"-"}, {"5"}, {"l1", {1000, 5000}}, Space()}, 2, {8, 0, kDigit, 0}, "1l"},
        {"l after SBN before a digit", {{"S"}, {"B"}, {"N"}, {"lI1", {1000, 5000, 6000}}, {"4"}}, 3,
         {0, 0, kUpper, kDigit}, "1lI"},
        {"a letter after the dash: no 1", {{"x"}, {"-"}, {"l1", {1000, 5000}}, {"a"}}, 2, {1, 0, 0, kLower}, "l1"},
    });
}

TEST_F(EnglishRules, RoundLettersAsZero) {
    CheckCases(context_, {
        {"(O) reads (0)", {{"("}, {"O0", {1000, 5000}}, {")"}}, 1, {0, 0, 0, 0}, "0O"},
        {"O between dashes", {{"x"}, Space(), {"-"}, {"O0", {1000, 5000}}, {"-"}, {"3"}}, 3, {0, 0, 0, kDigit}, "0O"},
        {"O after a digit after a dash", {{"-"}, {"5"}, {"O0", {1000, 5000}}}, 2, {8, 0, kDigit, 0}, "0O"},
        {"O after SBN and a digit", {{"S"}, {"B"}, {"N"}, {"5"}, {"O0", {1000, 5000}}}, 4, {8, 0, kDigit, 0}, "0O"},
        {"O in a word stays", {{"N"}, {"O0", {1000, 1100}}, {"T"}}, 1, {1, 0, kUpper, kUpper}, "O0"},
        {"o after a dash at the word end", {{"-"}, {"o0", {1000, 5000}}, Space()}, 1, {0, 0, 0, 0}, "0o"},
        {"o before a dash at the line start", {{"o0", {1000, 5000}}, {"-"}}, 0, {0, 0, 0, 0}, "0o"},
        {"o between a dash and a letter stays", {{"-"}, {"o0", {1000, 1100}}, {"b"}}, 1, {1, 0, 0, kLower}, "o0"},
    });
}

TEST_F(EnglishRules, MarksBracketsAndSigns) {
    CheckCases(context_, {
        {"i reaching below the baseline is j", {{"a"}, {"ij", {1000, 1500}}, {"b"}}, 1,
         {1, kPosDescender, kLower, kLower}, "ji"},
        {"j on the baseline is i (1.2 x d0)", {{"a"}, {"ji", {1000, 1150}}, {"b"}}, 1, {1, 0, kLower, kLower}, "ij"},
        {"narrow j on the baseline is i (1.5 x d0)", {{"a"}, {"ji", {1000, 1450}}, {"b"}}, 1,
         {1, kPosNarrow, kLower, kLower}, "ij"},
        {"j below the baseline stays", {{"a"}, {"ji", {1000, 1050}}, {"b"}}, 1, {1, kPosDescender, kLower, kLower},
         "ji"},
        {"^ larger than a mark is A", {{"^A", {1000, 2000}}}, 0, {0, 0, 0, 0}, "A^"},
        {"^ as a small mark stays", {{"^A", {1000, 1100}}}, 0, {0, kPosSmallMark, 0, 0}, "^A"},
        {"[ with ] later in the word stays", {{"[E", {1000, 1100}}, {"x"}, {"]"}}, 0, {0, 0, 0, kLower}, "[E"},
        {"[ wide is E", {{"[E", {1000, 1500}}, {"x"}, Space(), {"]"}}, 0, {0, 0, 0, kLower}, "E["},
        {"[ narrow at the word end is t (7.9 x d0)", {{"a"}, {"[t", {1000, 7800}}, Space()}, 1,
         {1, kPosNarrow, kLower, 0}, "t["},
        {"[ narrow below the baseline stays", {{"a"}, {"[t", {1000, 1100}}, Space()}, 1,
         {1, kPosNarrow | kPosDescender, kLower, 0}, "[t"},
        {"= taller than wide is :", {{"=:", {1000, 2000}}}, 0, {0, 0, 0, 0}, ":="},
        {"] after a [ stays", {{"["}, Space(), {"]1", {1000, 1100}}}, 2, {8, 0, 0, kDigit}, "]1"},
        {"] among digits is 1 (2.0 x d0)", {{"4"}, {"]1", {1000, 1900}}}, 1, {8, 0, kDigit, 0}, "1]"},
        {"] untyped: l or 1 within 1.3 x d0", {{"]x1l", {1000, 1100, 1200, 1250}}}, 0, {0, 0, 0, 0}, "1]xl"},
        {"] untyped: not beyond", {{"]x1l", {1000, 1100, 1300, 1250}}}, 0, {0, 0, 0, 0}, "]x1l"},
        {"] between small letters is the listed l", {{"a"}, {"]l", {1000, 9000}}, {"b"}}, 1,
         {1, 0, kLower, kLower}, "l]"},
        {"] after a capital at the word start", {Space(), {"A"}, {"]l", {1000, 9000}}, Space()}, 2,
         {1, 0, kUpper, 0}, "l]"},
        {"] otherwise in letters: l within 2.0 x d0", {{"a"}, {"b"}, {"]l", {1000, 1900}}, {"C"}}, 2,
         {1, 0, kLower, kUpper}, "l]"},
        {"] below the baseline stays", {{"a"}, {"]l", {1000, 1100}}, {"b"}}, 1,
         {1, kPosDescender, kLower, kLower}, "]l"},
    });
}

// Glyphs without neighbours and empty or one-entry lists, under every class
// and context: no rule reads outside the line or the list, and an empty list
// stays empty.
TEST_F(EnglishRules, LoneGlyphsAndShortListsAreSafe) {
    for (int cls = 0; cls < ClassTables(kEng).classCount; ++cls) {
        for (int count : {0, 1}) {
            SyntheticLine line({GlyphSpec{0, 29, 9, 0}});
            GlyphRecord* g = line.at(0);
            g->candidates.count = static_cast<uint16_t>(count);
            for (int i = 0; i < kMaxCandidates; ++i) {
                g->candidates.classes[i] = static_cast<uint16_t>((cls + i) % ClassTables(kEng).classCount);
                g->candidates.distances[i] = static_cast<uint16_t>(1000 + i);
            }
            for (uint8_t kind : {0, 1, 8}) {
                RunRules(context_, line, 0, {kind, 0xFFFF, kind, kind, 0, 1});
                RunRules(context_, line, 0, {kind, 0, 0, 0, 1, 0});
            }
            EXPECT_EQ(line.size(), 1);
            if (count == 0) {
                EXPECT_EQ(g->candidates.count, 0);
            }
        }
    }
    // A line of separators only: the rule set leaves them alone.
    SyntheticLine spaces(Layout({Space(), Space()}));
    RunRules(context_, spaces, 0, {});
    EXPECT_EQ(spaces.at(0)->candidates.count, 1);
}

// Shape measures on bitmaps of one to three rows or columns: the slash test
// and the top-bar measurement read inside the bitmap and keep or change the
// reading without failing.
TEST_F(EnglishRules, TinyBitmapsAreMeasuredSafely) {
    const std::vector<std::vector<std::string>> arts = {
        {"#"}, {"#", "#"}, {"##"}, {"#", "#", "#"}, {"###", "#.#", "###"}, {"..#", ".#.", "#.."}};
    for (const auto& rows : arts) {
        for (const char* codes : {"l/", "17", "71", "J/"}) {
            SyntheticLine line(Layout({{"4"}, {codes, {1000, 1000}}, {"2"}}));
            GiveBitmap(line.at(1), ArtBitmap(rows));
            RunRules(context_, line, 1, {8, 0, kDigit, kDigit});
            RunRules(context_, line, 1, {8, 0, kDigit, kDigit, 1, 0});
            EXPECT_EQ(line.at(1)->candidates.count, 2) << codes;
        }
    }
}

// ---------------------------------------------------------------------------
// Shape rules
// ---------------------------------------------------------------------------

// A thin stroke leaning right, 8 x 20.
ArtBitmap LeaningStroke() {
    std::vector<std::string> art;
    for (int r = 0; r < 20; ++r) {
        std::string row(8, '.');
        const int x = 7 - (r * 7) / 19;
        row[x] = '#';
        if (x > 0) row[x - 1] = '#';
        art.push_back(row);
    }
    return ArtBitmap(art);
}

TEST_F(EnglishRules, LeaningStrokeIsASlashOnUprightLinesOnly) {
    struct Case {
        const char* what;
        std::string codes;
        std::vector<uint16_t> distances;
        uint8_t italic;
        bool upright;  // an upright stroke instead of the leaning one
        std::string expected;
    } cases[] = {
        {"l leaning, / within 1.3 x d0", "l/", {1000, 1300}, 0, false, "/l"},
        {"J leaning", "J/", {1000, 1200}, 0, false, "/J"},
        {"/ beyond 1.3 x d0", "l/", {1000, 1310}, 0, false, "l/"},
        {"italic line", "l/", {1000, 1100}, 1, false, "l/"},
        {"upright stroke", "l/", {1000, 1100}, 0, true, "l/"},
    };
    for (const Case& c : cases) {
        SyntheticLine line(Layout({G{c.codes, c.distances}}));
        GiveBitmap(line.at(0), c.upright ? ArtBitmap(std::vector<std::string>(20, "..##....")) : LeaningStroke());
        RunRules(context_, line, 0, {0, 0, 0, 0, c.italic, 0});
        EXPECT_EQ(Codes(line.at(0)->candidates), c.expected) << c.what;
    }
}

// A digit rendered with FreeType as a glyph byte bitmap (0 ink), cut to its
// ink box.
ArtBitmap RenderedDigit(char digit, const std::string& font, int px) {
    const testsupport::TextCoverage cov = testsupport::RenderTextCoverage(std::string(1, digit), font, px);
    const testsupport::Box& b = cov.glyphBoxes.at(0);
    std::vector<std::string> art;
    for (int y = b.top; y <= b.bottom; ++y) {
        std::string row;
        for (int x = b.left; x <= b.right; ++x) row += cov.coverage.at(x, y) >= 128 ? '#' : '.';
        art.push_back(row);
    }
    return ArtBitmap(art);
}

// The top-bar measurement on rendered digits among digits: a 7 read as 1
// becomes 7, and true readings stay.
TEST_F(EnglishRules, TopBarTurnsOneIntoSeven) {
    for (const char* fontName : {"DejaVuSans.ttf", "LiberationSerif-Regular.ttf", "LiberationSans-Regular.ttf"}) {
        const std::string font = testsupport::FindFont(fontName);
        ASSERT_FALSE(font.empty()) << fontName;
        for (int px : {20, 28, 40, 48}) {
            struct Reading {
                char shown;
                const char* read;
            } readings[] = {{'7', "17"}, {'7', "71"}, {'1', "17"}};
            for (const Reading& r : readings) {
                SyntheticLine line(Layout({{"4"}, {r.read, {1000, 1100}}, {"2"}}));
                GiveBitmap(line.at(1), RenderedDigit(r.shown, font, px));
                RunRules(context_, line, 1, {8, 0, kDigit, kDigit});
                EXPECT_EQ(ClassCode(kEng, line.at(1)->candidates.classes[0]), uint16_t(r.shown))
                    << fontName << " " << px << " px: " << r.shown << " read as " << r.read;
            }
        }
    }
}

// A 1 read as 7 becomes 1 only when its widest row (foot or flag) is at most
// about three stems wide: the foot of Liberation Sans at 48 px is too wide.
TEST_F(EnglishRules, TopBarTurnsSevenIntoOneWithoutAWideFoot) {
    struct Case {
        const char* font;
        int px;
        char expected;
    } cases[] = {
        {"DejaVuSans.ttf", 28, '1'},
        {"DejaVuSans.ttf", 40, '1'},
        {"LiberationSans-Regular.ttf", 28, '1'},
        {"LiberationSerif-Regular.ttf", 40, '1'},
        {"LiberationSans-Regular.ttf", 48, '7'},
    };
    for (const Case& c : cases) {
        SyntheticLine line(Layout({{"4"}, {"71", {1000, 1100}}, {"2"}}));
        GiveBitmap(line.at(1), RenderedDigit('1', testsupport::FindFont(c.font), c.px));
        RunRules(context_, line, 1, {8, 0, kDigit, kDigit});
        EXPECT_EQ(ClassCode(kEng, line.at(1)->candidates.classes[0]), uint16_t(c.expected)) << c.font << " " << c.px;
    }
    // A drawn 1: a four-pixel stem with a small flag and no foot.
    std::vector<std::string> art = {"....####", "...#####", "..######", ".##.####", "##..####"};
    for (int r = 0; r < 25; ++r) art.push_back("....####");
    SyntheticLine line(Layout({{"4"}, {"71", {1000, 1100}}, {"2"}}));
    GiveBitmap(line.at(1), ArtBitmap(art));
    RunRules(context_, line, 1, {8, 0, kDigit, kDigit});
    EXPECT_EQ(Codes(line.at(1)->candidates), "17");
}

TEST_F(EnglishRules, NarrowOneOrOneBesideLettersKeepsItsReading) {
    const ArtBitmap seven = RenderedDigit('7', testsupport::FindFont("DejaVuSans.ttf"), 40);
    struct Case {
        Call call;
        const char* what;
    } cases[] = {
        {{8, kPosNarrow, kDigit, kDigit}, "narrow"},
        {{1, 0, kLower, kDigit}, "a letter beside"},
        {{0, 0, kSymbol, 0}, "no digit beside"},
    };
    for (const Case& c : cases) {
        SyntheticLine line(Layout({{"a"}, {"17", {1000, 1100}}, {"2"}}));
        GiveBitmap(line.at(1), seven);
        RunRules(context_, line, 1, c.call);
        EXPECT_EQ(Codes(line.at(1)->candidates), "17") << c.what;
    }
}

// When the row profile cannot be allocated, the 7 keeps its reading.
TEST_F(EnglishRules, TopBarWithoutMemoryChangesNothing) {
    const ArtBitmap one = RenderedDigit('1', testsupport::FindFont("DejaVuSans.ttf"), 40);
    SyntheticLine line(Layout({{"4"}, {"71", {1000, 1100}}, {"2"}}));
    GiveBitmap(line.at(1), one);
    FailDriverAllocationForTests(0);
    RunRules(context_, line, 1, {8, 0, kDigit, kDigit});
    FailDriverAllocationForTests(-1);
    EXPECT_EQ(Codes(line.at(1)->candidates), "71");
}

// ---------------------------------------------------------------------------
// Joins through the merge trial
// ---------------------------------------------------------------------------

// Scripted models: the class of `nearest` lies nearest to every glyph.
class EnglishJoins : public ::testing::Test {
  protected:
    void SetUp() override { api::ResetEngineStateForTests(); }
    void TearDown() override { api::ResetEngineStateForTests(); }
    void Models(uint16_t nearest) {
        ASSERT_EQ(InitClassTables(kEng), 1);
        const int cls = Cls(kEng, nearest);
        InstallScriptedModels(kEng, [cls](int c) { return c == cls ? 100 : 180; });
    }
};

// Boxes of a stroke and the glyph after it, gap 1 px.
const std::vector<GlyphSpec> kStrokeAndNext = {GlyphSpec{0, 29, 3, 0}, GlyphSpec{4, 29, 14, 0}};

// Gives the two glyphs their candidates and solid bitmaps.
void FillStrokeAndNext(SyntheticLine& line, const std::string& strokeCodes, const std::string& nextCodes) {
    for (int i = 0; i < 2; ++i) {
        GlyphRecord* g = line.at(i);
        const std::string& codes = i == 0 ? strokeCodes : nextCodes;
        g->candidates.count = static_cast<uint16_t>(codes.size());
        for (size_t k = 0; k < codes.size(); ++k) {
            g->candidates.classes[k] = Cls(kEng, static_cast<uint8_t>(codes[k]));
            g->candidates.distances[k] = static_cast<uint16_t>(1000 + 100 * k);
        }
        const size_t bytes = size_t(g->right - g->left + 1) * size_t(g->top - g->bottom + 1);
        g->bitmap = static_cast<uint8_t*>(std::malloc(bytes));
        std::memset(g->bitmap, 0, bytes);
        g->inkCount = static_cast<int32_t>(bytes);
    }
}

TEST_F(EnglishJoins, StrokeAndFollowingGlyphBecomeOneLetter) {
    struct Case {
        const char* what;
        std::string stroke, next;
        uint16_t nearest;
        int glyphsAfter;
        char best;
    } cases[] = {
        {"l ( and ) read as D", "l(", ")", 'D', 1, 'D'},
        {"I ( and ) read as O", "I(", ")", 'O', 1, 'O'},
        {"l without a ( candidate is not joined to )", "lI", ")", 'D', 2, 'l'},
        {"l and < read as k", "l", "<", 'k', 1, 'k'},
        {"I and : read as F", "I", ":", 'F', 1, 'F'},
        {"I and : not read as F stay apart", "I", ":", 'E', 2, 'I'},
    };
    for (const Case& c : cases) {
        Models(c.nearest);
        ScopedContext scoped(kEng);
        SyntheticLine line(kStrokeAndNext);
        FillStrokeAndNext(line, c.stroke, c.next);
        GlyphRecord* g = line.at(0);
        ConfusableGlyphRules(scoped.context, line.list(), g, g->candidates, 0, 0, 0, 0, kTh, kTw, 0, 0);
        EXPECT_EQ(line.size(), c.glyphsAfter) << c.what;
        EXPECT_EQ(ClassCode(kEng, line.at(0)->candidates.classes[0]), uint16_t(c.best)) << c.what;
        if (c.glyphsAfter == 1) {
            EXPECT_EQ(line.at(0)->right, 14) << c.what;
        }
    }
}

TEST_F(EnglishJoins, OpenBracketAndParenthesisBecomeOneRoundLetter) {
    Models('O');
    ScopedContext scoped(kEng);
    SyntheticLine line(kStrokeAndNext);
    FillStrokeAndNext(line, "[E", ")");
    GlyphRecord* g = line.at(0);
    // Narrow between letters, with no t among its candidates: nothing is
    // promoted, so the pair is tried.
    ConfusableGlyphRules(scoped.context, line.list(), g, g->candidates, 1, kPosNarrow, kLower, kLower, kTh, kTw, 0, 0);
    ASSERT_EQ(line.size(), 1);
    EXPECT_EQ(ClassCode(kEng, line.at(0)->candidates.classes[0]), uint16_t('O'));
}


// ---------------------------------------------------------------------------
// Words read end to end with the trained English models
// ---------------------------------------------------------------------------

// Read as the command line reads: with the bundled English word list.
class EnglishWords : public testing::EnglishEngineTest<testing::EnglishWordList::kBundled> {
  protected:

    // The line read by the English recogniser, spaces included.
    std::string Read(const std::string& text, const char* fontName, int px) {
        const std::string font = testsupport::FindFont(fontName);
        EXPECT_FALSE(font.empty()) << fontName;
        base::DibImage line;
        EXPECT_TRUE(RenderAndBinarise(text, font, px, line));
        LineResultBuffer buffer{};
        EXPECT_EQ(EngineRecognize(kEng, &buffer, 7, 1, line.Record()), 1);
        std::string read;
        for (int i = 0; i < LineResultCount(buffer); ++i) read += static_cast<char>(ReadByteCodeEntry(buffer, i).code);
        return read;
    }
};

// The l of "lazy" read as I (at a word start before a vowel), as ] (between
// letters) or as | is settled to l: by the rules when l is within their
// margin, otherwise by the word pass that follows them.
TEST_F(EnglishWords, StrokeAtTheStartOfLazyReadsSmallL) {
    struct Case {
        const char* font;
        int px;
    } cases[] = {
        {"LiberationSerif-Regular.ttf", 24},  // I first
        {"DejaVuSans.ttf", 28},               // ] first
        {"LiberationSans-Regular.ttf", 22},   // | first
        {"LiberationSans-Regular.ttf", 40},
    };
    for (const Case& c : cases) {
        const std::string read = Read("the lazy dog", c.font, c.px);
        EXPECT_NE(read.find("lazy"), std::string::npos) << c.font << " " << c.px << " px read as \"" << read << "\"";
    }
}

// At 20 px the dots of i fall away with the specks and the stems are read as
// '|'; between letters the rules give them a letter reading.
TEST_F(EnglishWords, DotlessStemsBetweenLettersAreNotBars) {
    for (const char* font : {"DejaVuSans.ttf", "LiberationSans-Regular.ttf"}) {
        const std::string read = Read("quick fix it", font, 20);
        EXPECT_EQ(read.find('|'), std::string::npos) << font << " read as \"" << read << "\"";
        EXPECT_EQ(read.size() - std::count(read.begin(), read.end(), ' '), 10u) << font << " read as \"" << read << "\"";
    }
}

}  // namespace
}  // namespace lexiscope::alphabetic
