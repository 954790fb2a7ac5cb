// Position flags of boxes against a model, the class fit test, the choice of
// a reference neighbour, the confident-glyph passes and the re-ranking of
// candidates by position.
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/baseline.h"
#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/glyph_classification.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/position_flags.h"
#include "tests/alphabetic/synthetic_line.h"

using namespace lexiscope::base;

namespace lexiscope::alphabetic {
namespace {

using testing::Cls;
using testing::GlyphSpec;
using testing::SyntheticLine;

constexpr InstanceId kEng = InstanceId::kEng;
// A line with all four rows: top 32, x-height 25, baseline 10, descender 3.
constexpr BaselineModel kModel{32, 25, 10, 3};
constexpr uint16_t kW = 12;
constexpr uint16_t kH = 18;

Rect16 BoxOf(int left, int w, int bottom, int top) {
    return Rect16{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(left + w - 1),
                  static_cast<int16_t>(bottom)};
}

class PositionFlagsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (InstanceId id : {kEng, InstanceId::kEeu, InstanceId::kWeu, InstanceId::kTh}) InitClassTables(id);
    }
};

TEST_F(PositionFlagsTest, VerticalPositionOfTypicalShapes) {
    struct Case {
        const char* what;
        InstanceId id;
        Rect16 box;
        uint8_t italic;
        uint16_t flags;
    } cases[] = {
        {"comma", kEng, BoxOf(0, 3, 7, 12), 0, kPosSmallMark | kPosLowered},
        {"apostrophe", kEng, BoxOf(0, 3, 27, 32), 0, kPosSmallMark | kPosRaised},
        {"hyphen", kEng, BoxOf(0, 6, 17, 18), 0, kPosSmallMark | kPosCentred},
        {"underscore", kEng, BoxOf(0, 14, 8, 9), 0, kPosFlatMark | kPosLowered},
        {"o", kEng, BoxOf(0, 10, 10, 25), 0, kPosXHeight},
        {"H", kEng, BoxOf(0, 12, 10, 32), 0, kPosTop},
        {"p", kEng, BoxOf(0, 10, 3, 25), 0, kPosDescender},
        {"j", kEng, BoxOf(0, 4, 3, 32), 0, kPosTop | kPosDescender | kPosNarrow},
        {"l", kEng, BoxOf(0, 3, 10, 32), 0, kPosTop | kPosNarrow},
        {"short glyph between the rows", kEng, BoxOf(0, 10, 6, 16), 0, kPosShort},
        {"upright 7-wide stroke", kEng, BoxOf(0, 7, 10, 32), 0, kPosTop},
        {"the same stroke on an italic line", kEng, BoxOf(0, 7, 10, 32), 1, kPosTop | kPosNarrow},
        // A 10-row mark: under the small-mark limit only where it is one row higher.
        {"10-row mark", kEng, BoxOf(0, 4, 22, 31), 0, kPosShort | kPosNarrow | kPosRaised},
        {"10-row mark", InstanceId::kWeu, BoxOf(0, 4, 22, 31), 0, kPosSmallMark | kPosRaised},
        {"10-row mark", InstanceId::kTh, BoxOf(0, 4, 22, 31), 0, kPosSmallMark | kPosRaised},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyVerticalPosition(c.id, c.box, kModel, kW, kH, c.italic), c.flags) << c.what;
    }
}

TEST_F(PositionFlagsTest, RaisedNarrowGlyphsGetPlacementWhereTheInstanceHasIt) {
    // A short raised stroke, too tall for a mark: Eng adds the placement, Ru does not.
    const Rect16 stroke = BoxOf(0, 4, 19, 32);
    EXPECT_EQ(ClassifyVerticalPosition(kEng, stroke, kModel, kW, kH, 0), kPosShort | kPosNarrow | kPosRaised);
    EXPECT_EQ(ClassifyVerticalPosition(InstanceId::kRu, stroke, kModel, kW, kH, 0), kPosShort | kPosNarrow);
}

TEST_F(PositionFlagsTest, ClassFitsFlags) {
    struct Case {
        char c;
        uint16_t flags;
        int fits;
    } cases[] = {
        {'o', 0, 1},
        {'o', kPosXHeight, 1},
        {'o', kPosTop, 0},
        {'O', kPosTop, 1},
        {',', kPosSmallMark | kPosLowered, 1},
        {'\'', kPosSmallMark | kPosLowered, 0},
        {'\'', kPosSmallMark | kPosRaised, 1},
        {'-', kPosSmallMark | kPosCentred, 1},
        {'.', kPosSmallMark | kPosCentred, 0},
        {'~', kPosFlatMark | kPosRaised, 1},
        {'"', kPosFlatMark | kPosRaised, 0},
        {'l', kPosTop | kPosNarrow, 1},
        {'L', kPosTop | kPosNarrow, 0},
        {'p', kPosTall, 1},
        {'a', kPosTall, 0},
        {'a', kPosShort, 1},
        {'-', kPosShort, 1},
        {'d', kPosShort, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassFitsGlyphFlags(kEng, Cls(kEng, c.c), c.flags), c.fits) << c.c << " " << c.flags;
    }
    // Italian raised marks may be a or o at the head of the list only.
    const uint16_t raisedMark = kPosSmallMark | kPosRaised;
    EXPECT_EQ(ClassFitsGlyphFlags(InstanceId::kWeu, Cls(InstanceId::kWeu, 'a'), raisedMark, 5, 0), 1);
    EXPECT_EQ(ClassFitsGlyphFlags(InstanceId::kWeu, Cls(InstanceId::kWeu, 'o'), raisedMark, 5, -1), 1);
    EXPECT_EQ(ClassFitsGlyphFlags(InstanceId::kWeu, Cls(InstanceId::kWeu, 'a'), raisedMark, 5, 1), 0);
    EXPECT_EQ(ClassFitsGlyphFlags(InstanceId::kWeu, Cls(InstanceId::kWeu, 'a'), raisedMark, 4, 0), 0);
}

TEST_F(PositionFlagsTest, BestFittingDistanceTakesTheFirstFittingCandidate) {
    const uint16_t classes[] = {Cls(kEng, 'o'), Cls(kEng, 'a'), Cls(kEng, 'O'), Cls(kEng, 'D')};
    const uint16_t distances[] = {900, 1000, 1100, 1200};
    EXPECT_EQ(BestFittingDistance(kEng, classes, distances, 4, kPosTop), 1100);
    EXPECT_EQ(BestFittingDistance(kEng, classes, distances, 4, kPosXHeight), 900);
    EXPECT_EQ(BestFittingDistance(kEng, classes, distances, 4, kPosSmallMark), 1800);  // none fits
    EXPECT_EQ(FirstFittingCandidate(kEng, classes, 4, kPosTop, 3), 3);
    EXPECT_EQ(FirstFittingCandidate(kEng, classes, 4, kPosTop, 5), 5);
    const uint16_t far[] = {40000};
    EXPECT_EQ(BestFittingDistance(kEng, classes, far, 1, kPosTop), 65535);  // saturates, does not wrap
}

// One glyph with flags, source and a candidate list, re-ranked.
struct RerankCase {
    const char* what;
    InstanceId id;
    uint16_t flags;
    uint8_t source;
    std::vector<uint16_t> codes;
    std::vector<uint16_t> distances;
    uint16_t expectedBest;
    uint8_t expectedSource;
};

void RunRerank(const RerankCase& c) {
    SyntheticLine line({GlyphSpec{0, 32, 9, 10}});
    GlyphRecord& g = *line.at(0);
    g.positionFlags = c.flags;
    g.flagsSource = c.source;
    g.candidates.count = static_cast<uint16_t>(c.codes.size());
    for (size_t i = 0; i < c.codes.size(); ++i) {
        g.candidates.classes[i] = Cls(c.id, c.codes[i]);
        g.candidates.distances[i] = c.distances[i];
    }
    AlphabeticLineContext context;
    context.instance = c.id;
    RerankCandidatesByPosition(context, g);
    EXPECT_EQ(g.candidates.classes[0], Cls(c.id, c.expectedBest)) << c.what;
    EXPECT_EQ(g.flagsSource, c.expectedSource) << c.what;
    EXPECT_EQ(g.candidates.count, c.codes.size()) << c.what;
}

TEST_F(PositionFlagsTest, RerankByPosition) {
    const uint8_t m = kFlagsMeasured;
    const RerankCase cases[] = {
        {"o fits x-height", kEng, kPosXHeight, m, {'o', 'O'}, {1000, 1100}, 'o', m},
        {"O partner within twice", kEng, kPosTop, m, {'o', 'O'}, {1000, 1999}, 'O', m},
        {"O partner at twice", kEng, kPosTop, m, {'o', 'O'}, {1000, 2000}, 'o', kFlagsRejectBest},
        {"comma under 1.8x", kEng, kPosSmallMark | kPosLowered, m, {'\'', ','}, {1000, 1799}, ',', m},
        {"comma at 1.8x", kEng, kPosSmallMark | kPosLowered, m, {'\'', ','}, {1000, 1800}, '\'', kFlagsRejectBest},
        {"tilde strictly closer", kEng, kPosFlatMark | kPosRaised, m, {'"', '~'}, {1000, 999}, '~', m},
        {"tilde equal", kEng, kPosFlatMark | kPosRaised, m, {'"', '~'}, {1000, 1000}, '"', kFlagsRejectBest},
        // Without the raised-quote rule the flat mark takes 18.
        {"tilde, Central European", InstanceId::kEeu, kPosFlatMark | kPosRaised, m, {'"', '~'}, {1000, 1700}, '~', m},
        {"no candidate fits", kEng, kPosTop, m, {'a', 'e', 'm'}, {900, 950, 990}, 'a', kFlagsRejectBest},
        {"unmeasured flags: 1.1", kEng, kPosTop, 0, {'a', 'd'}, {1000, 1099}, 'd', 0},
        {"unmeasured flags, beyond 1.1", kEng, kPosTop, 0, {'a', 'd'}, {1000, 1100}, 'a', kFlagsRejectBest},
        // Good best reading (below 1000): 1.5 + 0.1, + 0.2 for a position look-alike.
        {"very good best", kEng, kPosTop, m, {'n', 'h'}, {900, 1439}, 'h', m},
        {"very good look-alike", kEng, kPosTop, m, {'c', 'b'}, {900, 1619}, 'b', m},
        // A small-mark class proposed for a glyph that is no mark: 1.1 (comma 1.2).
        {"mark for a non-mark", kEng, kPosNarrow, m, {'L', '`'}, {1200, 1320}, 'L', kFlagsRejectBest},
        {"mark for a non-mark, closer", kEng, kPosNarrow, m, {'L', '`'}, {1200, 1319}, '`', m},
        // Thai: a lower-case best is never replaced by a capital.
        {"Thai case veto", InstanceId::kTh, kPosTop, m, {'o', 'O'}, {1000, 1100}, 'o', kFlagsRejectBest},
        // The italic Cyrillic д rises to the top line like б: it fits there
        // and is not replaced by the Latin capital D.
        {"italic Cyrillic small de", InstanceId::kRu, kPosTop, m, {0xE4, 'D'}, {2284, 3112}, 0xE4, m},
        {"Cyrillic small de below the baseline", InstanceId::kRu, kPosDescender, m, {0xE4, 'D'}, {2284, 3112}, 0xE4,
         m},
    };
    for (const RerankCase& c : cases) RunRerank(c);
}

TEST_F(PositionFlagsTest, CapitalCRulesOfTheInstances) {
    // Eeu: c read, G fits first, C next and clearly closer than G: C wins.
    RunRerank({"Eeu c/G/C", InstanceId::kEeu, kPosTop, kFlagsMeasured, {'c', 'G', 'C'}, {1000, 1200, 1050}, 'C',
               kFlagsMeasured});
    // Weu: after promoting G, a capital C within 1.2 x G's distance is promoted instead with G's distance - 1.
    SyntheticLine line({GlyphSpec{0, 32, 9, 10}});
    GlyphRecord& g = *line.at(0);
    g.positionFlags = kPosTop;
    g.flagsSource = kFlagsMeasured;
    const InstanceId weu = InstanceId::kWeu;
    g.candidates.count = 4;
    const uint16_t codes[] = {'c', 'e', 'G', 'C'};
    const uint16_t distances[] = {1000, 1050, 1100, 1300};
    for (int i = 0; i < 4; ++i) {
        g.candidates.classes[i] = Cls(weu, codes[i]);
        g.candidates.distances[i] = distances[i];
    }
    AlphabeticLineContext context;
    context.instance = weu;
    RerankCandidatesByPosition(context, g);
    EXPECT_EQ(g.candidates.classes[0], Cls(weu, 'C'));
    EXPECT_EQ(g.candidates.distances[0], 1099);
    EXPECT_EQ(g.candidates.classes[1], Cls(weu, 'c'));
}

TEST_F(PositionFlagsTest, SeparatorsAndEmptyListsAreLeftAlone) {
    SyntheticLine line({GlyphSpec{0, 32, 9, 10, {}, {}, false}, GlyphSpec{12, 32, 20, 10, {}, {}, true}});
    AlphabeticLineContext context;
    for (int i = 0; i < 2; ++i) {
        GlyphRecord& g = *line.at(i);
        g.positionFlags = kPosTop;
        g.flagsSource = kFlagsMeasured;
        if (g.separator) SetSeparatorPlaceholder(g.candidates);
        RerankCandidatesByPosition(context, g);
        EXPECT_EQ(g.flagsSource, kFlagsMeasured);
    }
    EXPECT_EQ(line.at(1)->candidates.classes[0], kSeparatorCode);
}

// A reference letter read confidently with its class word as flags.
GlyphSpec Reference(char c, int left, int bottom, int top, int distance = 800) {
    return GlyphSpec{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(left + 9),
                     static_cast<int16_t>(bottom), {Cls(kEng, static_cast<uint8_t>(c))},
                     {static_cast<uint16_t>(distance)}};
}
GlyphSpec Plain(int left) { return GlyphSpec{static_cast<int16_t>(left), 25, static_cast<int16_t>(left + 9), 10}; }

// Marks the records as confident (class word, source 255).
void MarkConfident(SyntheticLine& line, std::initializer_list<int> indexes) {
    for (int i : indexes) {
        GlyphRecord& g = *line.at(i);
        g.positionFlags = ClassPositionWord(kEng, g.candidates.classes[0]);
        g.flagsSource = kFlagsFromClass;
    }
}

TEST_F(PositionFlagsTest, NearerWeakReferenceReplacesAFarStrongOne) {
    // The weak reference (o, not a baseline reference) sits 10 rows higher
    // than the line: a box on its rows is x-height against it, a capital
    // against the line.
    const Rect16 box = BoxOf(200, 10, 20, 35);
    struct Case {
        int strongPosition;
        uint16_t expected;
    } cases[] = {
        {4, kPosXHeight},  // 3 x 1 <= 4: the weak reference at position 1 is used
        {3, 0},            // the strong reference at position 3 is used: the line's rows
    };
    for (const Case& c : cases) {
        std::vector<GlyphSpec> specs = {Reference('a', 0, 10, 25)};
        for (int i = 0; i < c.strongPosition - 2; ++i) specs.push_back(Plain(20 + 20 * i));
        specs.push_back(Reference('o', 150, 20, 35));
        SyntheticLine line(specs);
        const int n = line.size();
        MarkConfident(line, {0, n - 1});
        EXPECT_EQ(ComputeGlyphPositionFlags(kEng, box, line.at(n - 1), nullptr, kModel, kW, kH, 0), c.expected)
            << c.strongPosition;
    }
}

TEST_F(PositionFlagsTest, FarRightReferenceIsNotUsed) {
    // No reference on the left; the only right reference (raised by 10 rows)
    // begins 10 x H or 10 x H - 1 columns after the box.
    const Rect16 box = BoxOf(0, 10, 20, 35);
    for (int gap : {10 * kH, 10 * kH - 1}) {
        SyntheticLine line({Reference('o', box.right + gap, 20, 35)});
        MarkConfident(line, {0});
        const uint16_t flags = ComputeGlyphPositionFlags(kEng, box, nullptr, line.at(0), kModel, kW, kH, 0);
        EXPECT_EQ(flags, gap == 10 * kH ? 0 : kPosXHeight) << gap;
    }
}

TEST_F(PositionFlagsTest, MostlyCapitalLinesMeasureN) {
    // Nine capitals and one n: n is not taken as a confident reference.
    std::vector<GlyphSpec> specs;
    for (int i = 0; i < 9; ++i) specs.push_back(Reference("HEKNTRDBM"[i], 12 * i, 10, 32));
    specs.push_back(Reference('n', 120, 10, 25));
    SyntheticLine capitals(specs);
    AssignPositionFlags(kEng, capitals.line(), kModel, kW, kH, 0);
    EXPECT_EQ(capitals.at(0)->flagsSource, kFlagsFromClass);
    EXPECT_EQ(capitals.at(9)->flagsSource, kFlagsMeasured);
    EXPECT_EQ(capitals.at(9)->positionFlags, kPosXHeight);
    // With fewer capitals n is confident.
    specs.erase(specs.begin(), specs.begin() + 7);
    SyntheticLine mixed(specs);
    AssignPositionFlags(kEng, mixed.line(), kModel, kW, kH, 0);
    EXPECT_EQ(mixed.at(2)->flagsSource, kFlagsFromClass);
}

TEST_F(PositionFlagsTest, LooserSecondPassWhenFewGlyphsAreConfident) {
    // Second distances 1.35 x the best: not confident at 14/10, confident at 13/10.
    std::vector<GlyphSpec> specs;
    for (int i = 0; i < 5; ++i) {
        GlyphSpec s = Reference('a', 12 * i, 10, 25, 1000);
        s.classes.push_back(Cls(kEng, 'o'));
        s.distances.push_back(1350);
        specs.push_back(s);
    }
    SyntheticLine line(specs);
    AssignPositionFlags(kEng, line.line(), kModel, kW, kH, 0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(line.at(i)->flagsSource, kFlagsFromClass) << i;
    // One confident glyph among five is enough to skip the looser pass.
    specs[0].distances[1] = 2000;
    SyntheticLine one(specs);
    AssignPositionFlags(kEng, one.line(), kModel, kW, kH, 0);
    EXPECT_EQ(one.at(0)->flagsSource, kFlagsFromClass);
    EXPECT_EQ(one.at(1)->flagsSource, kFlagsMeasured);
}

TEST_F(PositionFlagsTest, ThaiClusterWordsJoinTheirCodePoints) {
    // Single classes: authored words; clusters: the union over their code points.
    EXPECT_EQ(ThaiClassProperties(ThaiClassOfCodePoint(0x0E01)), kPosXHeight);       // ko kai
    EXPECT_EQ(ThaiClassProperties(ThaiClassOfCodePoint(0x0E1B)), kPosTop);           // po pla
    EXPECT_EQ(ThaiClassProperties(ThaiClassOfCodePoint(0x0E0F)), kPosDescender);     // to patak
    const uint16_t withMarkAbove[] = {0x0E01, 0x0E48};
    const uint16_t withMarkBelow[] = {0x0E01, 0x0E38};
    const int above = ThaiClassOfCluster(withMarkAbove, 2);
    const int below = ThaiClassOfCluster(withMarkBelow, 2);
    ASSERT_GE(above, kThaiSingleClassCount);
    ASSERT_GE(below, kThaiSingleClassCount);
    EXPECT_EQ(ThaiClassProperties(above), kPosXHeight | kPosTop);
    EXPECT_EQ(ThaiClassProperties(below), kPosXHeight | kPosDescender);
    EXPECT_EQ(IsCaseLookalikeClass(above), 0);
    EXPECT_EQ(IsConfusionPartner(InstanceId::kTh, above, ThaiClassOfCodePoint(0x0E01)), 0);
    EXPECT_EQ(IsCaseLookalikeClass(ThaiClassOfCodePoint(0x0E32)), 1);
    for (int c = kSharedClassCount; c < kThaiSingleClassCount; ++c) EXPECT_NE(ThaiClassProperties(c), 0) << c;
}

}  // namespace
}  // namespace lexiscope::alphabetic
