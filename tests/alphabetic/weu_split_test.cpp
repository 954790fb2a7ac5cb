// Split passes of the Western European instance: touching bold serif letters
// read through the whole pipeline, the shape tests on drawn glyphs and line
// images, and the rules of the passes on scripted glyph lines.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/embedded_models.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/glyph_shape_tests.h"
#include "engine/alphabetic/glyph_split.h"
#include "engine/alphabetic/instance_profile.h"
#include "engine/alphabetic/instances/western_european_split.h"
#include "engine/alphabetic/instances/western_european_words.h"
#include "engine/alphabetic/line_pipeline.h"
#include "engine/api/engine_reset.h"
#include "engine/base/engine_state.h"
#include "tests/alphabetic/line_fixtures.h"
#include "tests/alphabetic/synthetic_line.h"
#include "tests/alphabetic/weu_line_fixture.h"
#include "tools/render/render.h"
#include "tools/wordlists/word_list_builder.h"

namespace lexiscope::alphabetic {
namespace {

constexpr InstanceId kWeu = InstanceId::kWeu;

using testing::ToCp1252;

// A glyph record over a drawn bitmap (rows given top first, '#' ink), owning
// a malloc'ed copy.
struct DrawnGlyph {
    GlyphRecord g{};
    explicit DrawnGlyph(const std::vector<std::string>& art, int left = 0, int bottom = 0) {
        const testing::ArtBitmap a(art);
        g.bitmap = static_cast<uint8_t*>(std::malloc(a.bytes.size()));
        std::memcpy(g.bitmap, a.bytes.data(), a.bytes.size());
        g.left = static_cast<int16_t>(left);
        g.right = static_cast<int16_t>(left + a.width - 1);
        g.bottom = static_cast<int16_t>(bottom);
        g.top = static_cast<int16_t>(bottom + a.height - 1);
    }
    ~DrawnGlyph() { std::free(g.bitmap); }
    DrawnGlyph(const DrawnGlyph&) = delete;
    DrawnGlyph& operator=(const DrawnGlyph&) = delete;
};

// ---------------------------------------------------------------------------
// Whole lines through the Western European pipeline
// ---------------------------------------------------------------------------

class WeuSplitLines : public testing::WeuLineFixture {
  protected:
    void Load(int16_t sub, const std::string& listName, const std::vector<std::string>& words) {
        WriteList(listName, words);
        if (sub == weu::kGerman) WriteList("rootword_ger.dat", {"haus"});
        ASSERT_EQ(EngineInit(kWeu, sub), 1);
        ASSERT_EQ(LoadEmbeddedModelSets(kWeu), ModelError::kOk);
    }

    std::string Read(const std::string& text, const std::string& fontFile, int px, int16_t sub, int tracking,
                     const std::string& png) {
        const std::string font = testsupport::FindFont(fontFile);
        if (font.empty()) return "<no font " + fontFile + ">";
        base::DibImage line;
        testsupport::GreyImage grey;
        if (!testing::RenderAndBinarise(text, font, px, line, &grey, tracking)) return "<render failed>";
        if (const char* out = std::getenv("LEXISCOPE_TEST_PNG_DIR"); out != nullptr && !png.empty())
            testsupport::WritePng(std::string(out) + "/" + png, testsupport::DibToGrey(line.Record()));
        return ReadLine(line.Record(), sub);
    }
};

// Touching letters of a bold serif face held out from training, drawn one
// pixel closer than the font wants ("t" and "r" share the ink of their
// serifs; before the split passes the line read "S&me") and two pixels
// closer, where "ß" and "e" touch as well.
TEST_F(WeuSplitLines, TouchingBoldSerifLettersReadExactly) {
    for (const int tracking : {-1, -2}) {
        // Only the instances and their word lists: the data folder set in SetUp stays.
        ResetEnginesForTests();
        Load(weu::kGerman, "dict_ger.dat", {ToCp1252("Straße")});
        EXPECT_EQ(Read("Straße", "LiberationSerif-Bold.ttf", 32, weu::kGerman, tracking,
                       tracking == -1 ? "weu_strasse.png" : ""),
                  ToCp1252("Straße"))
            << "tracking " << tracking;
        EngineRelease(kWeu);
    }
}

// "élève" in the same face, one and two pixels closer than the font wants.
// The grave accent over the second e lies 3 rows above it (44 - 41), exactly
// at the grouping's join limit. Joined only below the limit, the accent stayed
// a piece of its own, and the neighbour-line pass after the grouping took it
// for the foot of the line above (in its strip, the e, the accent, v, e, it is
// the top band, 3 blank rows above the letters): "éleve" at both spacings.
TEST_F(WeuSplitLines, TouchingAccentedLettersReadExactly) {
    for (const int tracking : {-1, -2}) {
        // Only the instances and their word lists: the data folder set in SetUp stays.
        ResetEnginesForTests();
        Load(weu::kFrench, "dict_fr.dat", {ToCp1252("élève")});
        EXPECT_EQ(Read("élève", "LiberationSerif-Bold.ttf", 32, weu::kFrench, tracking, ""), ToCp1252("élève"))
            << "tracking " << tracking;
        EngineRelease(kWeu);
    }
}

// ---------------------------------------------------------------------------
// Shape tests
// ---------------------------------------------------------------------------

// A glyph record over columns [left, right] and rows [bottom, top] of a line
// image, its bitmap cut from the image.
struct LineGlyph {
    GlyphRecord g{};
    LineGlyph(const base::DibImage& line, int left, int right, int bottom, int top) {
        g.left = static_cast<int16_t>(left);
        g.right = static_cast<int16_t>(right);
        g.bottom = static_cast<int16_t>(bottom);
        g.top = static_cast<int16_t>(top);
        const int w = right - left + 1;
        const int h = top - bottom + 1;
        g.bitmap = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) g.bitmap[y * w + x] = testing::Ink(line, left + x, bottom + y) ? 0 : 0xFF;
        }
    }
    ~LineGlyph() { std::free(g.bitmap); }
    LineGlyph(const LineGlyph&) = delete;
    LineGlyph& operator=(const LineGlyph&) = delete;
};

// Two bars of the given stroke width joined near the bottom by a bridge one
// row high, and (with blob) a wide neighbour blob at columns 34..45.
base::DibImage TwoBars(int stroke, bool blob = true) {
    std::vector<std::string> art(24, std::string(48, '.'));
    for (int r = 2; r < 22; ++r) {
        for (int x = 0; x < stroke; ++x) {
            art[r][8 + x] = '#';
            art[r][26 - stroke + x] = '#';
        }
    }
    for (int x = 8; x < 26; ++x) art[20][x] = '#';
    for (int r = 4; r < 20 && blob; ++r) {
        for (int x = 34; x < 46; ++x) art[r][x] = '#';
    }
    return testing::DibFromArt(art);
}

TEST(WeuShapeTests, EdgeCasesOfTheShapeTests) {
    // Heavy strokes joined by a thin bridge: a junction; thin strokes never.
    {
        const base::DibImage heavy = TwoBars(6);
        LineGlyph g(heavy, 8, 25, 2, 22);
        int32_t sw = -1;
        EXPECT_TRUE(TouchingStrokeTest(g.g, &sw, false, heavy.Record()));
        EXPECT_GT(sw, 3);
        const base::DibImage thin = TwoBars(3);
        LineGlyph t(thin, 8, 25, 2, 22);
        sw = -1;
        EXPECT_FALSE(TouchingStrokeTest(t.g, &sw, false, thin.Record()));
        EXPECT_LE(sw, 3);
        EXPECT_GE(sw, 0);
    }
    // The window ends at the right edge rounded up to a byte, an edge on a
    // byte boundary not rounded: a box ending at 32 leaves the neighbour
    // blob out, one ending at 33 takes columns up to 39 in.
    {
        const base::DibImage line = TwoBars(6);
        const base::DibImage alone = TwoBars(6, false);
        LineGlyph at32(line, 20, 32, 2, 22);
        LineGlyph at33(line, 20, 33, 2, 22);
        int32_t sw32 = -1, sw33 = -1, swAlone = -1;
        ASSERT_TRUE(LineImageStrokeWidth(at32.g, &sw32, false, line.Record()));
        ASSERT_TRUE(LineImageStrokeWidth(at33.g, &sw33, false, line.Record()));
        ASSERT_TRUE(LineImageStrokeWidth(at33.g, &swAlone, false, alone.Record()));
        EXPECT_EQ(sw32, 6);      // the right bar's runs of 6
        EXPECT_EQ(swAlone, 6);   // the same window without the neighbour
        EXPECT_EQ(sw33, 5);      // the neighbour's runs, cut at the window's edge, count too
    }
    // A box one row high gives an empty window: stroke width 0, no junction.
    {
        const base::DibImage line = TwoBars(6);
        LineGlyph flat(line, 8, 25, 10, 10);
        int32_t sw = 9;
        EXPECT_FALSE(TouchingStrokeTest(flat.g, &sw, false, line.Record()));
        EXPECT_EQ(sw, 0);
    }
    // RightSideGap: a d with an open right side; no ink in the right quarter
    // gives a threshold of 0 and no gap.
    {
        DrawnGlyph open({".........###", ".........###", "....########", "###.........", "###.........",
                         "###......###", "....########", "............"});
        EXPECT_TRUE(RightSideGap(open.g));
        DrawnGlyph leftOnly({"##......", "##......", "##......", "##......", "##......", "##......", "##......",
                             "##......"});
        EXPECT_FALSE(RightSideGap(leftOnly.g));
    }
    // ThinMiddleColumn: an n whose arch is thin in the middle; a block never;
    // a stroke width of 0 never.
    {
        DrawnGlyph n({"############", "###......###", "###......###", "###......###", "###......###",
                      "###......###"});
        EXPECT_TRUE(ThinMiddleColumn(n.g, 4));
        EXPECT_FALSE(ThinMiddleColumn(n.g, 0));
        DrawnGlyph block({"############", "############", "############", "############", "############",
                          "############"});
        EXPECT_FALSE(ThinMiddleColumn(block.g, 4));
    }
    // UpperRunAroundCut: a w inked across the cut in its upper half; a cut
    // at or left of a quarter counts only the run to its right.
    {
        DrawnGlyph w({"#..######..#", "#..######..#", "#..######..#", ".#..#..#..#.", ".#..#..#..#.",
                      "..##....##.."});
        EXPECT_TRUE(UpperRunAroundCut(w.g, 5));
        EXPECT_TRUE(UpperRunAroundCut(w.g, 3));  // the run to the right alone: columns 3..8
        DrawnGlyph vv({"#...#..#...#", "#...#..#...#", "#...#..#...#", ".#.#....#.#.", ".#.#....#.#.",
                       "..#......#.."});
        EXPECT_FALSE(UpperRunAroundCut(vv.g, 5));
    }
    // RepeatedHalves: "nn" read as one glyph repeats itself after half its width.
    {
        DrawnGlyph nn({"#######.#######.", "#.....#.#.....#.", "#.....#.#.....#.", "#.....#.#.....#.",
                       "#.....#.#.....#.", "#.....#.#.....#."});
        int shift = 0;
        EXPECT_TRUE(RepeatedHalves(nn.g, &shift));
        EXPECT_EQ(shift, 8);
        DrawnGlyph h({"#.......", "#.......", "#######.", "#.....#.", "#.....#.", "#.....#."});
        EXPECT_FALSE(RepeatedHalves(h.g, &shift));
    }
}

// ---------------------------------------------------------------------------
// Look-alike refusals of the two single-column rule sets
// ---------------------------------------------------------------------------

TEST(WeuSplitRules, LookAlikeRefusalsOfBothRuleSets) {
    api::ResetEngineStateForTests();
    InitClassTables(kWeu);
    const std::vector<std::string> inkedAcross = {"#..######..#", "#..######..#", "#..######..#",
                                                  ".#..#..#..#.", ".#..#..#..#.", "..##....##.."};
    const std::vector<std::string> openAtCut = {"#...#..#...#", "#...#..#...#", "#...#..#...#",
                                                ".#.#....#.#.", ".#.#....#.#.", "..#......#.."};
    using R = weu::ColumnSplitRules;
    struct Row {
        const char* what;
        R rules;
        char glyph, left, right;
        uint16_t d0, reference;
        uint8_t mode;
        int32_t stroke;
        bool thinNeck, openUpperHalf;
        bool refused;
    };
    const Row rows[] = {
        {"w inked across the cut", R::kLowConfidence, 'w', 'v', 'v', 1500, 2000, 3, 0, false, false, false},
        {"w open at the cut", R::kLowConfidence, 'w', 'v', 'V', 1500, 2000, 3, 0, false, true, true},
        {"m into r n", R::kLowConfidence, 'm', 'r', 'n', 1500, 2000, 3, 0, false, false, true},
        {"M into n n, fair", R::kLowConfidence, 'M', 'n', 'n', 2099, 2000, 4, 0, false, false, true},
        {"M into n n, poor", R::kLowConfidence, 'M', 'n', 'n', 2100, 2000, 4, 0, false, false, false},
        {"U into l J, fair", R::kLowConfidence, 'U', 'l', 'J', 2499, 2000, 4, 0, false, false, true},
        {"U into l J, poor", R::kLowConfidence, 'U', 'l', 'J', 2500, 2000, 4, 0, false, false, false},
        {"F into l : in a known word", R::kLowConfidence, 'F', 'l', ':', 1500, 2499, 3, 0, false, false, true},
        {"F into l : in an unknown word", R::kLowConfidence, 'F', 'l', ':', 1500, 2499, 4, 0, false, false, false},
        {"F into I = above the reference", R::kLowConfidence, 'F', 'I', '=', 1500, 2500, 3, 0, false, false, false},
        {"d into c l", R::kLowConfidence, 'd', 'c', 'l', 1500, 2499, 4, 0, false, false, true},
        {"d into C |, poor reference", R::kLowConfidence, 'd', 'C', '|', 1500, 2500, 4, 0, false, false, false},
        {"fallback w with a thin neck", R::kWideFallback, 'w', 'v', 'v', 1500, 2000, 0, 4, true, false, false},
        {"fallback w without a neck", R::kWideFallback, 'w', 'v', 'v', 1500, 2000, 0, 4, false, false, true},
        {"fallback w, thin strokes", R::kWideFallback, 'w', 'v', 'v', 1500, 2000, 0, 2, true, false, true},
        {"fallback w, no stroke width", R::kWideFallback, 'w', 'v', 'v', 1500, 2000, 0, 0, true, false, true},
        {"fallback m with a thin neck", R::kWideFallback, 'm', 'r', 'n', 1500, 2000, 0, 4, true, false, false},
        {"fallback F has no rule", R::kWideFallback, 'F', 'l', ':', 1500, 2000, 0, 4, false, false, false},
        {"fallback d into c l", R::kWideFallback, 'd', 'c', 'l', 1500, 2499, 0, 4, true, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        DrawnGlyph glyph(r.openUpperHalf ? openAtCut : inkedAcross);
        glyph.g.candidates.count = 1;
        glyph.g.candidates.classes[0] = testing::Cls(kWeu, static_cast<uint8_t>(r.glyph));
        glyph.g.candidates.distances[0] = r.d0;
        std::vector<uint16_t> ink(12, 6);
        if (r.thinNeck) ink[6] = 1;
        weu::ColumnSplitRequest request;
        request.rules = r.rules;
        request.reference = r.reference;
        request.splitMode = r.mode;
        request.strokeWidth = r.stroke;
        EXPECT_EQ(weu::RefusesDivision(glyph.g, static_cast<uint8_t>(r.left), static_cast<uint8_t>(r.right), ink.data(),
                                       5, request),
                  r.refused);
    }
    api::ResetEngineStateForTests();
}

}  // namespace
}  // namespace lexiscope::alphabetic
