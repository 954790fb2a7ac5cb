// Line metrics on synthetic lines made of boxes: typical glyph size, the
// reference rows built from tops and bottoms, the single-level adjustment,
// the Thai height mode and the model moved to a reference glyph.
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/baseline.h"
#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/driver_memory.h"
#include "engine/alphabetic/line_context.h"
#include "tests/alphabetic/synthetic_line.h"

namespace lexiscope::alphabetic {
namespace {

using testing::Cls;
using testing::GlyphSpec;
using testing::SyntheticLine;

constexpr InstanceId kEng = InstanceId::kEng;

// A glyph box of width w standing at `left` with rows bottom..top.
GlyphSpec Box(int left, int w, int bottom, int top) {
    return GlyphSpec{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(left + w - 1),
                     static_cast<int16_t>(bottom)};
}

// A confidently read glyph of the English instance.
GlyphSpec Letter(char c, int left, int bottom, int top, int w = 10) {
    GlyphSpec s = Box(left, w, bottom, top);
    s.classes = {Cls(kEng, static_cast<uint8_t>(c)), Cls(kEng, '#')};
    s.distances = {800, 2000};
    return s;
}

TEST(EstimateGlyphSize, TinyGlyphsAverageTheOneAndTwoPixelGlyphs) {
    struct Case {
        std::vector<int> heights;
        int expected;
    } cases[] = {
        {{2, 2, 1, 4, 3}, 1},  // M1 = 1: heights 1 and 2 average to 1
        {{2, 2, 2, 4}, 2},     // heights 2 average to 2
        {{3, 4, 4}, 1},        // none is 1 or 2 high: H falls back to M1 = 1
    };
    for (const Case& c : cases) {
        std::vector<GlyphSpec> specs;
        for (size_t i = 0; i < c.heights.size(); ++i) specs.push_back(Box(10 * int(i), 3, 10, 10 + c.heights[i] - 1));
        SyntheticLine line(specs);
        uint16_t w = 0, h = 0;
        EstimateGlyphSize(kEng, line.line(), w, h);
        EXPECT_EQ(h, c.expected) << c.heights.size();
    }
}

TEST(EstimateGlyphSize, WideFlagComparesWithTheFirstHeightMean) {
    struct Case {
        InstanceId id;
        int width;
        bool wide;
    } cases[] = {
        {kEng, 14, true},   // 13 x 10 < 10 x 14
        {kEng, 13, false},  // 130 is not below 130
        {InstanceId::kAlnum, 14, true},
        {InstanceId::kEeu, 14, false},  // the per-request instances return nothing
    };
    for (const Case& c : cases) {
        std::vector<GlyphSpec> specs;
        for (int i = 0; i < 6; ++i) specs.push_back(Box(20 * i, c.width, 10, 19));
        SyntheticLine line(specs);
        uint16_t w = 0, h = 0;
        EXPECT_EQ(EstimateGlyphSize(c.id, line.line(), w, h), c.wide) << c.width;
        EXPECT_EQ(h, 10);
    }
}

TEST(EstimateGlyphSize, WordSpaceInsideTheBandMovesTheWidth) {
    std::vector<GlyphSpec> specs = {Box(0, 10, 10, 29), Box(12, 10, 10, 29), Box(24, 10, 10, 29)};
    SyntheticLine plain(specs);
    GlyphSpec space = Box(36, 18, 10, 29);
    space.separator = true;
    specs.push_back(space);
    SyntheticLine spaced(specs);
    uint16_t w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    EstimateGlyphSize(kEng, plain.line(), w1, h1);
    EstimateGlyphSize(kEng, spaced.line(), w2, h2);
    EXPECT_EQ(w1, 10);
    EXPECT_EQ(w2, (10 + 10 + 10 + 18) / 4);
    EXPECT_EQ(h1, h2);
}

TEST(EstimateGlyphSize, EmptyLineLeavesOutputsExceptThai) {
    SyntheticLine line({});
    uint16_t w = 77, h = 88;
    EXPECT_FALSE(EstimateGlyphSize(kEng, line.line(), w, h));
    EXPECT_EQ(w, 77);
    EXPECT_EQ(h, 88);
    EXPECT_FALSE(EstimateGlyphSize(InstanceId::kTh, line.line(), w, h));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 1);
}

TEST(EstimateGlyphSize, ThaiTakesTheTallModeWhenItsBandIsFull) {
    struct Case {
        int small, tall, expected;
    } cases[] = {
        {8, 6, 31},   // 10 x 6 >= 7 x 8: the tall band holds 70 % of the small one
        {8, 5, 21},   // 50 < 56 and 5 <= 9
        {20, 10, 31}, // more than 9 tall glyphs
        {8, 4, 21},   // fewer than five glyphs above the small mode
        {8, 0, 21},   // mode 20 -> 20 + 1
    };
    for (const Case& c : cases) {
        std::vector<GlyphSpec> specs;
        int x = 0;
        for (int i = 0; i < c.small; ++i, x += 20) specs.push_back(Box(x, 15, 10, 29));
        for (int i = 0; i < c.tall; ++i, x += 20) specs.push_back(Box(x, 15, 10, 39));
        SyntheticLine line(specs);
        uint16_t w = 0, h = 0;
        EXPECT_FALSE(EstimateGlyphSize(InstanceId::kTh, line.line(), w, h));
        EXPECT_EQ(h, c.expected) << c.small << " small, " << c.tall << " tall";
    }
}

TEST(DensestHistogramWindow, ModeOfTheDensestWindow) {
    const uint16_t a[] = {0, 1, 5, 1, 0, 0, 0, 0, 3, 3};
    EXPECT_EQ(DensestHistogramWindow(a, 10, 5), 2);
    const uint16_t b[] = {1, 0, 0, 0, 0, 0, 0, 1};  // equal sums: the later window
    EXPECT_EQ(DensestHistogramWindow(b, 8, 5), 7);
    const uint16_t c[] = {1, 4, 4};  // shorter than a window: first highest entry
    EXPECT_EQ(DensestHistogramWindow(c, 3, 5), 1);
    EXPECT_EQ(DensestHistogramWindow(c, 0, 5), 0);
}

// Builds the model of a line measured as the pipeline does.
BaselineModel Measure(SyntheticLine& line, InstanceId id = kEng) {
    uint16_t w = 0, h = 0;
    EstimateGlyphSize(id, line.line(), w, h);
    BaselineModel m{};
    EXPECT_TRUE(BuildBaselineModel(id, line.line(), m, h));
    return m;
}

void ExpectModel(const BaselineModel& m, int top, int x, int base, int desc) {
    EXPECT_EQ(m.topLine, top);
    EXPECT_EQ(m.xHeightLine, x);
    EXPECT_EQ(m.baseline, base);
    EXPECT_EQ(m.descenderLine, desc);
}

TEST(BuildBaselineModel, CapitalsOnlyKeepOneTopLevel) {
    SyntheticLine line({Letter('H', 0, 10, 32), Letter('E', 12, 10, 32), Letter('T', 24, 10, 32),
                        Letter('R', 36, 10, 32), Letter('A', 48, 10, 32), Letter('N', 60, 10, 32)});
    ExpectModel(Measure(line), 32, 32, 10, 10);
}

TEST(BuildBaselineModel, XHeightLettersOnlyLiftTheTopLineByAThird) {
    SyntheticLine line({Letter('a', 0, 10, 25), Letter('e', 12, 10, 25), Letter('m', 24, 10, 25),
                        Letter('n', 36, 10, 25), Letter('r', 48, 10, 25), Letter('a', 60, 10, 25)});
    ExpectModel(Measure(line), 25 + (25 - 10) / 3, 25, 10, 10);
}

TEST(BuildBaselineModel, LooseRecountLiftsWhenFewGlyphsAreConfident) {
    // No glyph is confident (second distance close to the best), all are
    // below 1700: the second count lifts the top line.
    std::vector<GlyphSpec> specs = {Letter('a', 0, 10, 25), Letter('e', 12, 10, 25), Letter('n', 24, 10, 25)};
    for (GlyphSpec& s : specs) s.distances = {1500, 1600};
    SyntheticLine loose(specs);
    ExpectModel(Measure(loose), 30, 25, 10, 10);
    for (GlyphSpec& s : specs) s.distances = {1800, 1900};
    SyntheticLine poor(specs);
    ExpectModel(Measure(poor), 25, 25, 10, 10);
}

TEST(BuildBaselineModel, MixedTextFindsFourRows) {
    // x-height letters outnumber the tall ones: the peak is the x-height line
    // and the top line is found above it; p, y and g reach the descender line.
    SyntheticLine line({Letter('H', 0, 10, 32), Letter('e', 12, 10, 25), Letter('l', 24, 10, 32, 3),
                        Letter('o', 30, 10, 25), Letter('p', 42, 3, 25), Letter('a', 54, 10, 25),
                        Letter('d', 66, 10, 32), Letter('n', 78, 10, 25), Letter('y', 90, 3, 25),
                        Letter('u', 102, 10, 25), Letter('g', 114, 3, 25), Letter('k', 126, 10, 32),
                        Letter('m', 138, 10, 25), Letter('e', 150, 10, 25)});
    ExpectModel(Measure(line), 32, 25, 10, 3);
}

TEST(BuildBaselineModel, LineWithoutDescendersHasOneBottomLevel) {
    SyntheticLine line({Letter('H', 0, 10, 32), Letter('e', 12, 10, 25), Letter('l', 24, 10, 32, 3),
                        Letter('o', 30, 10, 25), Letter('a', 42, 10, 25), Letter('d', 54, 10, 32),
                        Letter('n', 66, 10, 25), Letter('u', 78, 10, 25), Letter('m', 90, 11, 25),
                        Letter('k', 102, 10, 32)});
    ExpectModel(Measure(line), 32, 25, 10, 10);
}

TEST(BuildBaselineModel, TopsClusteredUnderTheHighestSearchDownward) {
    // Mostly capitals: the peak is the top line, the x-height line below it.
    SyntheticLine line({Letter('H', 0, 10, 32), Letter('E', 12, 10, 32), Letter('T', 24, 10, 32),
                        Letter('e', 36, 10, 25), Letter('R', 48, 10, 32), Letter('A', 60, 10, 32),
                        Letter('a', 72, 10, 25), Letter('N', 84, 10, 32), Letter('n', 96, 10, 25),
                        Letter('K', 108, 10, 32)});
    ExpectModel(Measure(line), 32, 25, 10, 10);
}

TEST(BuildBaselineModel, DegenerateLinesGiveTheSeedingRecord) {
    GlyphSpec space = Box(0, 8, 12, 30);
    space.separator = true;
    SyntheticLine onlySpace({space});
    BaselineModel m{};
    EXPECT_TRUE(BuildBaselineModel(kEng, onlySpace.line(), m, 20));
    ExpectModel(m, 30, 30, 12, 12);
    SyntheticLine empty({});
    EXPECT_FALSE(BuildBaselineModel(kEng, empty.line(), m, 20));
}

TEST(BuildBaselineModel, HistogramFailureLeavesTheModel) {
    SyntheticLine line({Letter('a', 0, 10, 25), Letter('H', 12, 10, 32)});
    for (int countdown : {0, 1}) {
        BaselineModel m{1, 2, 3, 4};
        FailDriverAllocationForTests(countdown);
        EXPECT_FALSE(BuildBaselineModel(kEng, line.line(), m, 20)) << countdown;
        FailDriverAllocationForTests(-1);
        ExpectModel(m, 1, 2, 3, 4);
    }
}

TEST(ShiftBaselineModel, MovesByTheReferenceGlyph) {
    struct Case {
        BaselineModel model;
        uint16_t flags;
        int bottom, top;
        BaselineModel expected;
    } cases[] = {
        {{32, 25, 10, 3}, 0x02, 12, 27, {34, 27, 12, 5}},  // x-height glyph: translation
        {{32, 25, 10, 3}, 0x04, 12, 40, {40, 33, 12, 5}},  // top glyph moves the top pair by its top
        {{40, 25, 10, 3}, 0x04, 10, 40, {40, 33, 10, 3}},  // ascender part above g/3: x-height line at top - g/4
        {{32, 25, 10, 3}, 0x08, 0, 27, {34, 27, 7, 0}},    // descender glyph
        {{25, 25, 10, 10}, 0x02, 10, 25, {29, 25, 10, 5}}, // single levels opened by H/4 and x/3
        {{25, 25, 10, 10}, 0x08, 4, 25, {29, 25, 8, 4}},   // descender on single levels: baseline raised by H/4
        {{32, 25, 10, 3}, 0x10, 0, 50, {32, 25, 10, 3}},   // a mark moves nothing
    };
    for (const Case& c : cases) {
        SyntheticLine line({Box(0, 8, c.bottom, c.top)});
        GlyphRecord& g = *line.at(0);
        g.positionFlags = c.flags;
        BaselineModel out{};
        ShiftBaselineModel(out, g, c.model, 18);
        EXPECT_EQ(out.topLine, c.expected.topLine) << "flags " << c.flags;
        EXPECT_EQ(out.xHeightLine, c.expected.xHeightLine) << "flags " << c.flags;
        EXPECT_EQ(out.baseline, c.expected.baseline) << "flags " << c.flags;
        EXPECT_EQ(out.descenderLine, c.expected.descenderLine) << "flags " << c.flags;
    }
}

TEST(AnalyzeLineBaseline, MeasuresIntoTheContextAndFlagsTheGlyphs) {
    ASSERT_EQ(InitClassTables(kEng), 1);
    SyntheticLine line({Letter('H', 0, 10, 32), Letter('e', 12, 10, 25), Letter('o', 24, 10, 25),
                        Letter('p', 36, 3, 25), Letter('a', 48, 10, 25), Letter('d', 60, 10, 32),
                        Letter('n', 72, 10, 25), Letter('y', 84, 3, 25)});
    AlphabeticLineContext context;
    context.instance = kEng;
    EXPECT_TRUE(AnalyzeLineBaseline(context, line.line(), 0, 1, 0));
    ExpectModel(context.baseline, 32, 25, 10, 3);
    EXPECT_EQ(context.typicalHeight, (23 + 16 + 16 + 23 + 16 + 23 + 16 + 23) / 8);
    EXPECT_EQ(context.typicalWidth, 10);
    // Confident reference letters take their class words; o and p (not
    // reference classes) are measured.
    EXPECT_EQ(line.at(0)->flagsSource, kFlagsFromClass);
    EXPECT_EQ(line.at(0)->positionFlags, 0x4);
    EXPECT_EQ(line.at(2)->flagsSource, kFlagsMeasured);
    EXPECT_EQ(line.at(2)->positionFlags, kPosXHeight);
    EXPECT_EQ(line.at(3)->flagsSource, kFlagsMeasured);
    EXPECT_EQ(line.at(3)->positionFlags, kPosDescender);
}

TEST(AnalyzeLineBaseline, RerankPromotesTheCapitalThatFitsItsPlace) {
    ASSERT_EQ(InitClassTables(kEng), 1);
    // A round glyph as tall as the capitals, read o before O.
    GlyphSpec round = Box(36, 12, 10, 32);
    round.classes = {Cls(kEng, 'o'), Cls(kEng, 'O')};
    round.distances = {1000, 1500};
    SyntheticLine line({Letter('H', 0, 10, 32), Letter('e', 12, 10, 25), Letter('n', 24, 10, 25), round,
                        Letter('a', 50, 10, 25), Letter('d', 62, 10, 32), Letter('u', 74, 10, 25)});
    AlphabeticLineContext context;
    context.instance = kEng;
    EXPECT_TRUE(AnalyzeLineBaseline(context, line.line(), 0, 1, 0));
    EXPECT_EQ(line.at(3)->positionFlags, kPosTop);
    EXPECT_EQ(line.at(3)->candidates.classes[0], Cls(kEng, 'o'));  // measured, not re-ranked yet
    EXPECT_TRUE(AnalyzeLineBaseline(context, line.line(), 1, 0, 0));
    EXPECT_EQ(line.at(3)->candidates.classes[0], Cls(kEng, 'O'));
    EXPECT_EQ(line.at(3)->candidates.classes[1], Cls(kEng, 'o'));
    EXPECT_EQ(line.at(1)->candidates.classes[0], Cls(kEng, 'e'));  // fitting glyphs stay
}

}  // namespace
}  // namespace lexiscope::alphabetic
