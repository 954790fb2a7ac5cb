// Line pipeline of the reference alphabetic instance: the order of its
// stages, the segmentation of rendered text with a scripted classifier, and
// the shared stages (tiny components, neighbour-line parts, grouping,
// blank-row trimming).
#include "engine/alphabetic/line_pipeline.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/driver_memory.h"
#include "engine/alphabetic/engine.h"
#include "tests/alphabetic/line_fixtures.h"
#include "tests/alphabetic/english_engine_fixture.h"
#include "tests/alphabetic/synthetic_line.h"
#include "tools/render/render.h"

using namespace lexiscope::base;

namespace lexiscope::alphabetic {
namespace {

using testing::BlankDib;
using testing::RenderedLine;

// Writes the line with its glyph boxes as a PNG when LEXISCOPE_TEST_PNG_DIR is set.
void MaybeWriteBoxes(const std::string& name, const base::DibImage& image, const GlyphRecord* line) {
    const char* dir = std::getenv("LEXISCOPE_TEST_PNG_DIR");
    if (dir == nullptr) return;
    const int w = image.Width(), h = image.Height();
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3, 255);
    auto put = [&](int x, int yUp, uint8_t r, uint8_t g, uint8_t b) {
        if (x < 0 || x >= w || yUp < 0 || yUp >= h) return;
        uint8_t* p = &rgb[(static_cast<size_t>(h - 1 - yUp) * w + x) * 3];
        p[0] = r, p[1] = g, p[2] = b;
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (testing::Ink(image, x, y)) put(x, y, 0, 0, 0);
        }
    }
    for (const GlyphRecord* g = line != nullptr ? line->firstChild : nullptr; g != nullptr; g = g->next) {
        const uint8_t red = g->separator ? 0 : 255, blue = g->separator ? 255 : 0;
        for (int x = g->left; x <= g->right; ++x) put(x, g->top, red, 0, blue), put(x, g->bottom, red, 0, blue);
        for (int y = g->bottom; y <= g->top; ++y) put(g->left, y, red, 0, blue), put(g->right, y, red, 0, blue);
    }
    constexpr int kScale = 4;  // enlarged so that single pixels can be seen
    std::vector<uint8_t> big(rgb.size() * kScale * kScale);
    for (int y = 0; y < h * kScale; ++y) {
        for (int x = 0; x < w * kScale; ++x) {
            for (int k = 0; k < 3; ++k) {
                big[(static_cast<size_t>(y) * w * kScale + x) * 3 + k] =
                    rgb[(static_cast<size_t>(y / kScale) * w + x / kScale) * 3 + k];
            }
        }
    }
    testsupport::WritePngRgb(std::string(dir) + "/" + name + ".png", w * kScale, h * kScale, big);
}

// Scripted classifier: the glyphs of a line read as the letters of `text` in
// order, each at distance 500; the hooks record the stages.
struct ScriptedLine {
    std::string text;
    size_t next = 0;
    std::vector<PipelineStage> stages;
    std::vector<std::pair<PipelineStage, int>> overrides;
    LineTestHooks hooks;

    explicit ScriptedLine(std::string letters) : text(std::move(letters)) {
        hooks.classify = [this](const Rect16&, const uint8_t*, CandidateList& out) {
            const char c = next < text.size() ? text[next] : '?';
            ++next;
            out.count = 1;
            out.classes[0] = static_cast<uint16_t>(ClassOfCode(InstanceId::kEng, static_cast<uint8_t>(c)));
            out.distances[0] = 500;
            out.marker = 1;
            return true;
        };
        hooks.onStage = [this](PipelineStage stage, int result) {
            stages.push_back(stage);
            for (auto& [s, value] : overrides) {
                if (s == stage) return value;
            }
            return result;
        };
        SetLineTestHooks(&hooks);
    }
    ~ScriptedLine() { SetLineTestHooks(nullptr); }
};

// Runs the reference pipeline on an image; the list is freed by the caller.
bool RunPipeline(const base::DibImage& image, GlyphList& list) {
    AlphabeticLineContext context;
    context.instance = InstanceId::kEng;
    EXPECT_EQ(CreateClassifierParams(context), 1);
    const bool ok = RecognizeLineGlyphs(context, image.Record(), list, 7, 1);
    DestroyClassifierParams(context);
    return ok;
}

std::vector<const GlyphRecord*> GlyphsOf(const GlyphList& list) {
    std::vector<const GlyphRecord*> out;
    const GlyphRecord* line = list.firstRoot != nullptr ? list.firstRoot->firstChild : nullptr;
    for (const GlyphRecord* g = line != nullptr ? line->firstChild : nullptr; g != nullptr; g = g->next) out.push_back(g);
    return out;
}

class LinePipeline : public ::testing::Test {
protected:
    void SetUp() override { InitClassTables(InstanceId::kEng); }
};

using S = PipelineStage;
// The English stages; the join of loose marks follows the first context
// rules, the ligature cut the merge of overlapping pieces, the split at ink
// gaps the run-together split.
const std::vector<S> kReferenceOrder = {
    S::kInitGlyphList, S::kLabel, S::kDropSpecks, S::kSort, S::kNoiseTest, S::kDropTinyComponents,
    S::kEstimateGlyphSize, S::kRemoveNeighbourLineParts, S::kSlantTest, S::kEstimateGlyphSize,
    S::kGroupComponents, S::kRemoveNeighbourLineParts, S::kBuildGlyphBitmaps, S::kEstimateGlyphSize,
    S::kClassifyLineGlyphs, S::kDetectItalic, S::kInsertWordSpaces, S::kAnalyzeBaseline,
    S::kSplitTouchingGlyphs, S::kEstimateGlyphSize, S::kMergeBrokenGlyphs, S::kAnalyzeBaseline,
    S::kContextRules, S::kJoinLooseMarks, S::kMergeNarrowPairs, S::kSplitLowConfidence, S::kMergeOverlapping,
    S::kCutLigatures,
    S::kReclassifyAmbiguous, S::kAnalyzeBaseline, S::kTrimBlankRows, S::kContextRules, S::kContextRules,
    S::kTrimLineNoise, S::kCorrectWordsByDictionary, S::kUnifyWordCase, S::kFixUrlAndEmail,
    S::kConvertClassesToCodes, S::kCorrectWordSpelling, S::kSplitWordAtCaseChange, S::kSplitRunTogetherWords,
    S::kSplitAtInkGaps, S::kFixBracketsAndDigits,
};

std::string Names(const std::vector<S>& stages) {
    std::string out;
    for (S s : stages) out += std::string(PipelineStageName(s)) + " ";
    return out;
}

TEST_F(LinePipeline, StagesRunInTheirFixedOrder) {
    base::DibImage image = RenderedLine("hello world", 24, 170, 36, 4, 4);
    ScriptedLine script("helloworld");
    GlyphList list;
    EXPECT_TRUE(RunPipeline(image, list));
    FreeGlyphList(list);
    EXPECT_EQ(Names(script.stages), Names(kReferenceOrder));
}

TEST_F(LinePipeline, ConditionalStagesRunOnlyWhenCalledFor) {
    // A noisy verdict brings the gap filling and a second labelling; a split
    // by the low-confidence pass or a ligature cut brings one more baseline
    // analysis.
    for (S split : {S::kSplitLowConfidence, S::kCutLigatures}) {
        SCOPED_TRACE(PipelineStageName(split));
        base::DibImage image = RenderedLine("hello world", 24, 170, 36, 4, 4);
        ScriptedLine script("helloworld");
        script.overrides = {{S::kNoiseTest, 1}, {split, 1}};
        GlyphList list;
        EXPECT_TRUE(RunPipeline(image, list));
        FreeGlyphList(list);
        std::vector<S> expected = kReferenceOrder;
        auto at = [&](S stage, int occurrence) {
            int seen = 0;
            for (size_t i = 0; i < expected.size(); ++i) {
                if (expected[i] == stage && seen++ == occurrence) return expected.begin() + static_cast<long>(i);
            }
            return expected.end();
        };
        expected.insert(at(S::kNoiseTest, 0) + 1, {S::kGapFill, S::kLabel, S::kSort});
        expected.insert(at(S::kCutLigatures, 0) + 1, S::kAnalyzeBaseline);
        EXPECT_EQ(Names(script.stages), Names(expected));
    }
}

TEST_F(LinePipeline, FailedStagesEndTheLine) {
    struct Case {
        S stage;
        int occurrence;
        int verdict;
        S last;
    };
    const Case cases[] = {
        {S::kAnalyzeBaseline, 0, 0, S::kAnalyzeBaseline},
        {S::kAnalyzeBaseline, 2, 0, S::kAnalyzeBaseline},
        {S::kNoiseTest, 0, 2, S::kNoiseTest},
        {S::kBuildGlyphBitmaps, 0, 0, S::kBuildGlyphBitmaps},
    };
    base::DibImage image = RenderedLine("hello world", 24, 170, 36, 4, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(PipelineStageName(c.stage));
        ScriptedLine script("helloworld");
        int seen = 0;
        script.hooks.onStage = [&](S stage, int result) {
            script.stages.push_back(stage);
            if (stage == c.stage && seen++ == c.occurrence) return c.verdict;
            return result;
        };
        GlyphList list;
        EXPECT_FALSE(RunPipeline(image, list));
        FreeGlyphList(list);
        EXPECT_EQ(script.stages.back(), c.last);
    }
}

TEST_F(LinePipeline, HelloWorldSplitsIntoTwoWords) {
    base::DibImage image = RenderedLine("hello world", 24, 170, 36, 4, 4);
    ScriptedLine script("helloworld");
    GlyphList list;
    ASSERT_TRUE(RunPipeline(image, list));
    const auto glyphs = GlyphsOf(list);
    MaybeWriteBoxes("hello_world", image, list.firstRoot->firstChild);
    std::string read;
    for (const GlyphRecord* g : glyphs) read += g->separator ? ' ' : static_cast<char>(g->candidates.classes[0]);
    EXPECT_EQ(read, "hello world");
    FreeGlyphList(list);
}

TEST_F(LinePipeline, MinimumKeepsItsIDotsWithTheirStems) {
    base::DibImage image = RenderedLine("minimum", 24, 120, 36, 4, 4);
    ScriptedLine script("minimum");
    GlyphList list;
    ASSERT_TRUE(RunPipeline(image, list));
    MaybeWriteBoxes("minimum", image, list.firstRoot->firstChild);
    const auto glyphs = GlyphsOf(list);
    ASSERT_EQ(glyphs.size(), 7u);
    int grouped = 0;
    for (const GlyphRecord* g : glyphs) {
        EXPECT_FALSE(g->separator);
        grouped += g->grouped;
    }
    EXPECT_EQ(grouped, 2);  // the two i's, each a dot joined to its stem
    EXPECT_TRUE(glyphs[1]->grouped);
    EXPECT_TRUE(glyphs[3]->grouped);
    EXPECT_GT(glyphs[1]->top - glyphs[1]->bottom, glyphs[0]->top - glyphs[0]->bottom);
    FreeGlyphList(list);
}

TEST_F(LinePipeline, StripedTextIsRejoinedByGapFilling) {
    // Every third column of the ink erased: each letter falls apart into
    // stripes two pixels wide and the noise test asks for gap filling. The
    // filled line, labelled again, holds about the five letters (the h's stem
    // stays apart where the erased column met its edge); without the filling
    // the stripes stay dozens of pieces.
    auto striped = [] {
        base::DibImage image = RenderedLine("hello", 40, 130, 56, 4, 4);
        for (int y = 0; y < image.Height(); ++y) {
            for (int x = 2; x < image.Width(); x += 3) testing::SetPaper(image, x, y);
        }
        return image;
    };
    size_t filledCount = 0, unfilledCount = 0;
    {
        base::DibImage image = striped();
        ScriptedLine script(std::string(100, 'x'));
        GlyphList list;
        ASSERT_TRUE(RunPipeline(image, list));
        MaybeWriteBoxes("striped_hello", image, list.firstRoot->firstChild);
        EXPECT_NE(std::find(script.stages.begin(), script.stages.end(), S::kGapFill), script.stages.end());
        filledCount = GlyphsOf(list).size();
        FreeGlyphList(list);
    }
    {
        base::DibImage image = striped();
        ScriptedLine script(std::string(100, 'x'));
        script.overrides = {{S::kNoiseTest, 0}};
        GlyphList list;
        ASSERT_TRUE(RunPipeline(image, list));
        unfilledCount = GlyphsOf(list).size();
        FreeGlyphList(list);
    }
    EXPECT_GE(filledCount, 5u);
    EXPECT_LE(filledCount, 6u);
    EXPECT_GT(unfilledCount, 20u);
}

TEST_F(LinePipeline, DescenderFragmentsOfTheLineAboveAreRemoved) {
    // The descenders of "gyp" reach into the top rows of the image, well
    // above the tops of "hello" and separated from them by blank rows.
    const std::string font = testsupport::FindFont("DejaVuSans.ttf");
    testsupport::GreyImage grey(120, 40, 255);
    testsupport::TextCoverage above = testsupport::RenderTextCoverage("gyp", font, 24);
    testsupport::TextCoverage line = testsupport::RenderTextCoverage("hello", font, 24);
    const int aboveTop = -(above.baseline + 1);  // only the parts below the baseline show
    testsupport::DrawCoverage(grey, above, 6, aboveTop, 0, 255);
    testsupport::DrawCoverage(grey, line, 8, 40 - line.coverage.height - 2, 0, 255);
    base::DibImage image(testsupport::GreyToDib1(grey));

    ScriptedLine script("hello");
    GlyphList list;
    ASSERT_TRUE(RunPipeline(image, list));
    MaybeWriteBoxes("descenders_above", image, list.firstRoot->firstChild);
    const auto glyphs = GlyphsOf(list);
    ASSERT_EQ(glyphs.size(), 5u);
    for (const GlyphRecord* g : glyphs) EXPECT_LT(g->top, image.Height() - 4) << "a fragment of the line above stayed";
    FreeGlyphList(list);
}

TEST_F(LinePipeline, ArbitraryImagesNeverBreakThePipeline) {
    // Noise of several densities and sizes (odd widths, single rows and
    // columns, crowded lines that take the gap filling road): every line ends
    // cleanly, succeeded or given up.
    struct Case {
        int width, height, inkPercent;
    };
    const Case cases[] = {{1, 1, 100}, {1, 30, 50},  {13, 1, 50},   {37, 9, 30},  {64, 20, 5},
                          {200, 30, 45}, {300, 40, 60}, {517, 17, 15}, {2000, 12, 25}};
    std::mt19937 random(99);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << ", " << c.inkPercent << " %");
        base::DibImage image = BlankDib(c.width, c.height);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                if (static_cast<int>(random() % 100) < c.inkPercent) testing::SetInk(image, x, y);
            }
        }
        ScriptedLine script(std::string(2048, 'x'));
        GlyphList list;
        const bool ok = RunPipeline(image, list);
        if (ok) {
            for (const GlyphRecord* g : GlyphsOf(list)) {
                EXPECT_GE(g->left, 0);
                EXPECT_LT(g->right, c.width);
                EXPECT_LE(g->bottom, g->top);
            }
        }
        FreeGlyphList(list);
    }
}

TEST(LinePipelineStages, TinyComponentsGoOnlyOnCrowdedLines) {
    // Components 8 columns apart: of every `cycle`, the first `bigOnes` are
    // 5 x 5 and the others 3 x 3 or 4 x 4. The small ones go from a line of
    // more than 200 components when they are a quarter of them or more; a
    // long line of letters keeps its dots and stops.
    const struct {
        int components, cycle, bigOnes;
        bool dropped;
    } cases[] = {
        {200, 5, 1, false},  // four in five small, but 200 components
        {201, 5, 1, true},   // four in five small
        {204, 4, 3, true},   // one in four small
        {203, 5, 4, false},  // one in five small: a line of letters and dots
        {400, 5, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.components << " components, " << c.cycle - c.bigOnes << " small in "
                                        << c.cycle);
        base::DibImage image = BlankDib(c.components * 8, 8);
        int big = 0;
        for (int i = 0; i < c.components; ++i) {
            const bool isBig = i % c.cycle < c.bigOnes;
            const int size = isBig ? 5 : 3 + (i % 2);
            big += isBig;
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) testing::SetInk(image, i * 8 + x, y + 1);
            }
        }
        std::vector<int16_t> labels(static_cast<size_t>(image.Width()) * image.Height(), 0);
        LabelMap map{labels.data(), 0};
        GlyphList list;
        ASSERT_TRUE(InitGlyphList(list, kPipelineInitialRecords, kPipelineGrowthStep));
        ASSERT_TRUE(LabelConnectedComponents(list, map, image.Record()));
        GlyphRecord* line = list.firstRoot->firstChild;
        int32_t count = 0;
        DropTinyComponents(list, line, count);
        EXPECT_EQ(count, c.components);
        EXPECT_EQ(GlyphsOf(list).size(), static_cast<size_t>(c.dropped ? big : c.components));
        FreeGlyphList(list);
    }
}

TEST(LinePipelineStages, LeaningStrokesMakeASlantedLine) {
    // Strokes three pixels thick, upright or stepping one column right per row.
    for (bool leaning : {false, true}) {
        SCOPED_TRACE(leaning);
        base::DibImage image = BlankDib(60, 20);
        for (int stroke = 0; stroke < 3; ++stroke) {
            for (int y = 1; y < 19; ++y) {
                const int x0 = 4 + 16 * stroke + (leaning ? y / 2 : 0);
                for (int x = x0; x < x0 + 3; ++x) testing::SetInk(image, x, y);
            }
        }
        std::vector<int16_t> labels(static_cast<size_t>(image.Width()) * image.Height(), 0);
        LabelMap map{labels.data(), 0};
        GlyphList list;
        ASSERT_TRUE(InitGlyphList(list, kPipelineInitialRecords, kPipelineGrowthStep));
        ASSERT_TRUE(LabelConnectedComponents(list, map, image.Record()));
        EXPECT_EQ(IsLineSlanted(list, map, image.Record()), leaning);
        const GlyphRecord* g = list.firstRoot->firstChild->firstChild;
        int64_t pixels = 0;
        const int32_t slant = MeasureSlant(map, image.Width(), g->left, g->top, g->right, g->bottom, pixels);
        EXPECT_GT(pixels, 0);
        if (leaning) EXPECT_GT(slant, 31);
        else EXPECT_EQ(slant, 0);
        FreeGlyphList(list);
    }
}

// Labels art, sorts its line and groups it with the given typical size.
std::vector<Rect16> GroupArt(const std::vector<std::string>& art, uint16_t w, uint16_t h,
                             std::vector<bool>* grouped = nullptr, uint8_t variants = 0) {
    base::DibImage image = testing::DibFromArt(art);
    std::vector<int16_t> labels(static_cast<size_t>(image.Width()) * image.Height(), 0);
    LabelMap map{labels.data(), 0};
    GlyphList list;
    EXPECT_TRUE(InitGlyphList(list, kPipelineInitialRecords, kPipelineGrowthStep));
    EXPECT_TRUE(LabelConnectedComponents(list, map, image.Record()));
    GlyphRecord* line = list.firstRoot->firstChild;
    line->left = 0x7fff;
    line->bottom = 0x7fff;
    SortLineGlyphsByLeft(list, line);
    int32_t count = 0;
    for (const GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) ++count;
    EXPECT_TRUE(GroupComponentsIntoGlyphs(line, list, false, map, image.Width(), w, h, count, 30, variants));
    std::vector<Rect16> boxes;
    for (const GlyphRecord* g : GlyphsOf(list)) {
        boxes.push_back(g->Box());
        if (grouped != nullptr) grouped->push_back(g->grouped != 0);
        // Every pixel of the glyph's box that is ink of the glyph carries its label.
        for (int y = g->bottom; y <= g->top; ++y) {
            for (int x = g->left; x <= g->right; ++x) {
                if (labels[static_cast<size_t>(y) * image.Width() + x] != 0) {
                    EXPECT_EQ(labels[static_cast<size_t>(y) * image.Width() + x], g->label);
                }
            }
        }
    }
    FreeGlyphList(list);
    return boxes;
}

TEST(LinePipelineStages, GroupingJoinsDotsAndDropsLeftovers) {
    // An i (dot two rows above its stem), a block letter and a lone speck.
    std::vector<bool> grouped;
    const auto boxes = GroupArt(
        {
            "..............................",
            "..##..........................",
            "..##..........................",
            "..............................",
            "..##.....#####.........#......",
            "..##.....#####................",
            "..##.....#####................",
            "..##.....#####................",
            "..##.....#####................",
            "..##.....#####................",
            "..##.....#####................",
            "..............................",
        },
        6, 10, &grouped);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], (Rect16{2, 10, 3, 1}));
    EXPECT_TRUE(grouped[0]);
    EXPECT_EQ(boxes[1], (Rect16{9, 7, 13, 1}));
    EXPECT_FALSE(grouped[1]);
}

TEST(LinePipelineStages, GroupingJoinsAMarkAtTheLimitByItsInk) {
    // A letter 8 columns wide and 7 rows high (rows 1..7) and a mark two rows
    // high over its middle, the mark the line's highest piece: with w 10 and
    // h 12 the join limit is h / 4 = 3 rows of rise (mark bottom - letter
    // top) and f = 3. Below the limit any mark joins; at the limit a mark
    // joins only with more than 2f of ink (an accent, not a speck).
    const struct {
        int rise, markWidth;
        bool joined;
    } cases[] = {
        {2, 3, true},   // below the limit, 6 pixels
        {3, 4, true},   // at the limit, 8 pixels
        {3, 3, false},  // at the limit, 6 pixels: a speck
        {4, 4, false},  // above the limit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "rise " << c.rise << ", mark width " << c.markWidth);
        const int letterTop = 7;
        const int markBottom = letterTop + c.rise;
        const int height = markBottom + 3;  // one blank row above the mark
        std::vector<std::string> art(static_cast<size_t>(height), std::string(12, '.'));
        auto set = [&](int x, int y) { art[static_cast<size_t>(height - 1 - y)][static_cast<size_t>(x)] = '#'; };
        for (int y = 1; y <= letterTop; ++y) {
            for (int x = 1; x <= 8; ++x) set(x, y);
        }
        for (int y = markBottom; y <= markBottom + 1; ++y) {
            for (int x = 3; x < 3 + c.markWidth; ++x) set(x, y);
        }
        std::vector<bool> grouped;
        const auto boxes = GroupArt(art, 10, 12, &grouped);
        ASSERT_EQ(boxes.size(), 1u);  // a mark left apart goes as a leftover on the line's top
        EXPECT_EQ(boxes[0], (Rect16{1, static_cast<int16_t>(c.joined ? markBottom + 1 : letterTop), 8, 1}));
        EXPECT_EQ(grouped[0], c.joined);
    }
}

TEST(LinePipelineStages, GroupingDropsRulesAndDashesWiderThanLetters) {
    // Three letters, a long flat dash beside them and a rule under them.
    const auto boxes = GroupArt(
        {
            "..................................................",
            "..#####...#####...#####...........................",
            "..#####...#####...#####...........................",
            "..#####...#####...#####...........................",
            "..#####...#####...#####.......############........",
            "..#####...#####...#####...........................",
            "..#####...#####...#####...........................",
            "..#####...#####...#####...........................",
            "..................................................",
            "..########################################........",
            "..................................................",
        },
        5, 7);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].left, 2);
    EXPECT_EQ(boxes[1].left, 10);
    EXPECT_EQ(boxes[2].left, 18);
}

TEST(LinePipelineStages, SortKeepsEqualLeftsInOrderAndCoversTheLine) {
    GlyphList list;
    ASSERT_TRUE(InitGlyphList(list, kPipelineInitialRecords, kPipelineGrowthStep));
    GlyphRecord* root = InsertRootRecord(list, nullptr, nullptr, Rect16{}, 0);
    GlyphRecord* line = InsertLineRecord(list, root, nullptr, nullptr, Rect16{}, 0);
    const int16_t lefts[] = {30, 5, 17, 5, 2};
    GlyphRecord* last = nullptr;
    for (int i = 0; i < 5; ++i) {
        last = InsertGlyphRecord(list, line, last, nullptr, Rect16{lefts[i], int16_t(10 + i), int16_t(lefts[i] + 3), 1},
                                 static_cast<int16_t>(i));
    }
    line->left = 0x7fff;
    line->bottom = 0x7fff;
    SortLineGlyphsByLeft(list, line);
    std::vector<int16_t> aux;
    for (const GlyphRecord* g : GlyphsOf(list)) aux.push_back(g->auxValue);
    EXPECT_EQ(aux, (std::vector<int16_t>{4, 1, 3, 2, 0}));
    EXPECT_EQ(line->Box(), (Rect16{2, 14, 33, 1}));
    FreeGlyphList(list);
}

TEST(LinePipelineStages, NeighbourLineStripsOfAThreeHundredColumnLine) {
    // Two strips (W / 128 = 2): a low fragment in the second strip only is the
    // line below there; the same fragment in the first strip is kept because
    // the first strip has no blank band.
    GlyphList list;
    ASSERT_TRUE(InitGlyphList(list, kPipelineInitialRecords, kPipelineGrowthStep));
    GlyphRecord* root = InsertRootRecord(list, nullptr, nullptr, Rect16{}, 0);
    GlyphRecord* line = InsertLineRecord(list, root, nullptr, nullptr, Rect16{0, 39, 299, 0}, 0);
    struct Box {
        int16_t left, top, right, bottom;
    };
    const Box boxes[] = {
        {10, 30, 20, 8}, {40, 30, 50, 0},  // strip 1: full-height glyphs down to row 0
        {160, 39, 170, 12}, {200, 30, 210, 12}, {230, 4, 236, 0},  // strip 2: text and a low fragment
    };
    GlyphRecord* last = nullptr;
    for (const Box& b : boxes) last = InsertGlyphRecord(list, line, last, nullptr, Rect16{b.left, b.top, b.right, b.bottom}, 0);
    ASSERT_TRUE(RemoveNeighbourLineParts(list, line, 20 / 4, 20));
    std::vector<int16_t> lefts;
    for (const GlyphRecord* g : GlyphsOf(list)) lefts.push_back(g->left);
    EXPECT_EQ(lefts, (std::vector<int16_t>{10, 40, 160, 200}));
    FreeGlyphList(list);
}

TEST(LinePipelineStages, FreeingAListReleasesBitmapsAndPieceArrays) {
    // Run under LeakSanitizer: whatever the records still own is released.
    ArabicGlyphList list;
    ASSERT_TRUE(InitGlyphList(list, kPipelineInitialRecords, kPipelineGrowthStep));
    ArabicGlyphRecord* root = InsertRootRecord(list, nullptr, nullptr, Rect16{}, 0);
    ArabicGlyphRecord* line = InsertLineRecord(list, root, nullptr, nullptr, Rect16{}, 0);
    ArabicGlyphRecord* piece = InsertGlyphRecord(list, line, nullptr, nullptr, Rect16{0, 3, 3, 0}, 0);
    piece->bitmap = static_cast<uint8_t*>(std::malloc(16));
    piece->piece.ownedArrays[0] = std::malloc(32);
    piece->piece.ownedArrays[2] = std::malloc(8);
    FreeGlyphList(list);
    EXPECT_EQ(list.pool, nullptr);
}

// A line of one grouped glyph, box {10, 11, 15, 0}: a 6 x 8 block below (rows
// 0-7), two blank rows, a 2 x 2 speck in rows 10-11 at columns speckColumn and
// speckColumn + 1. The glyph's candidates are left for the caller.
GlyphRecord* InsertBlockWithSpeck(GlyphList& list, int speckColumn, GlyphRecord** lineOut) {
    GlyphRecord* root = InsertRootRecord(list, nullptr, nullptr, Rect16{}, 0);
    GlyphRecord* line = InsertLineRecord(list, root, nullptr, nullptr, Rect16{0, 20, 40, 0}, 0);
    GlyphRecord* g = InsertGlyphRecord(list, line, nullptr, nullptr, Rect16{10, 11, 15, 0}, 0);
    g->grouped = 1;
    g->bitmap = static_cast<uint8_t*>(DriverMalloc(6 * 12));
    std::fill_n(g->bitmap, 6 * 12, uint8_t{0xFF});
    std::fill_n(g->bitmap, 6 * 8, uint8_t{0});
    for (int row : {10, 11}) g->bitmap[row * 6 + speckColumn] = g->bitmap[row * 6 + speckColumn + 1] = 0;
    g->inkCount = 48 + 4;
    *lineOut = line;
    return g;
}

TEST(LinePipelineStages, TrimmingKeepsTheLowerPartWhenItReadsBetter) {
    InitClassTables(InstanceId::kEng);
    GlyphList list;
    ASSERT_TRUE(InitGlyphList(list, kPipelineInitialRecords, kPipelineGrowthStep));
    GlyphRecord* line = nullptr;
    GlyphRecord* g = InsertBlockWithSpeck(list, 2, &line);
    g->candidates.count = 1;
    g->candidates.classes[0] = static_cast<uint16_t>(ClassOfCode(InstanceId::kEng, 'x'));
    g->candidates.distances[0] = 2500;

    LineTestHooks hooks;
    Rect16 seen{};
    hooks.classify = [&](const Rect16& box, const uint8_t*, CandidateList& out) {
        seen = box;
        out.count = 1;
        out.classes[0] = static_cast<uint16_t>(ClassOfCode(InstanceId::kEng, 'o'));
        out.distances[0] = 900;
        out.marker = 1;
        return true;
    };
    SetLineTestHooks(&hooks);
    AlphabeticLineContext context;
    TrimGlyphAtBlankRows(context, line, 10, 12, ClassMask{7, nullptr, 0}, 0);
    SetLineTestHooks(nullptr);
    EXPECT_EQ(seen, (Rect16{10, 7, 15, 0}));
    EXPECT_EQ(g->Box(), (Rect16{10, 7, 15, 0}));
    EXPECT_EQ(g->candidates.distances[0], 900);
    EXPECT_EQ(g->inkCount, 48);
    FreeGlyphList(list);
}

// A doubtful glyph with a dot above its stem on an italic line: the English
// instance leaves it whole when it reads i or j first or second; otherwise, and
// on upright lines, the stated trimming cuts the dot off when the stem reads
// better.
TEST(LinePipelineStages, ItalicDottedLettersKeepTheirDots) {
    InitClassTables(InstanceId::kEng);
    struct Row {
        uint8_t italic;
        const char* candidates;  // first, second and third classes
        InstanceId instance;
        bool trimmed;
    };
    const Row rows[] = {
        {1, "dio", InstanceId::kEng, false},  // i second
        {1, "doj", InstanceId::kEng, true},   // j only third
        {1, "djo", InstanceId::kEng, false},  // j second
        {1, "idl", InstanceId::kEng, false},  // i first, too doubtful for the stated italic stop
        {0, "dio", InstanceId::kEng, true},   // upright line: the stated rule
        {1, "dio", InstanceId::kWeu, true},   // another instance: the stated rule
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.candidates) + (r.italic ? " italic" : " upright"));
        InitClassTables(r.instance);
        // A stem below, two blank rows, a dot above.
        GlyphList list;
        ASSERT_TRUE(InitGlyphList(list, kPipelineInitialRecords, kPipelineGrowthStep));
        GlyphRecord* line = nullptr;
        GlyphRecord* g = InsertBlockWithSpeck(list, 4, &line);
        g->candidates.count = 3;
        for (int k = 0; k < 3; ++k) {
            g->candidates.classes[k] = static_cast<uint16_t>(ClassOfCode(r.instance, r.candidates[k]));
            g->candidates.distances[k] = static_cast<uint16_t>(3800 + 50 * k);
        }

        LineTestHooks hooks;
        hooks.classify = [&](const Rect16&, const uint8_t*, CandidateList& out) {
            out.count = 1;
            out.classes[0] = static_cast<uint16_t>(ClassOfCode(r.instance, 'z'));
            out.distances[0] = 1000;
            out.marker = 1;
            return true;
        };
        SetLineTestHooks(&hooks);
        AlphabeticLineContext context;
        context.instance = r.instance;
        TrimGlyphAtBlankRows(context, line, 4, 12, ClassMask{7, nullptr, 0}, r.italic);
        SetLineTestHooks(nullptr);
        EXPECT_EQ(g->Box(), r.trimmed ? (Rect16{10, 7, 15, 0}) : (Rect16{10, 11, 15, 0}));
        EXPECT_EQ(g->candidates.classes[0],
                  ClassOfCode(r.instance, r.trimmed ? 'z' : r.candidates[0]));
        FreeGlyphList(list);
    }
    InitClassTables(InstanceId::kEng);
}

// A doubtful glyph read as i or j that the trimming cuts from its dot: the
// part's reading leads, and the letter stays among its candidates at the
// distance the whole glyph read, so a word pass can still take it ("nzcht"
// for "nicht" on a blurred serif still, the bare stem reading z). A letter
// read only second is not kept; a full list loses its last candidate only
// when that one lies further.
TEST(LinePipelineStages, ADottedLetterCutFromItsDotStaysAmongTheCandidates) {
    struct Row {
        InstanceId instance;
        char first;           // the whole glyph's first class (at 3800; d and o follow)
        int partCandidates;   // the part reads z at 1000, then more at 1100, 1200, ...
        int keptAt;           // where the first class stands after the cut; -1 not there
        int count;            // the candidates after the cut
    };
    const Row rows[] = {
        {InstanceId::kWeu, 'i', 1, 1, 2},
        {InstanceId::kWeu, 'j', 1, 1, 2},
        {InstanceId::kEng, 'i', 3, 3, 4},
        {InstanceId::kWeu, 'd', 1, -1, 1},   // not a dotted letter
        {InstanceId::kWeu, 'i', 10, -1, 10}, // the part's ten all lie closer
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(1, r.first) + " with " + std::to_string(r.partCandidates) + " part candidates");
        InitClassTables(r.instance);
        GlyphList list;
        ASSERT_TRUE(InitGlyphList(list, kPipelineInitialRecords, kPipelineGrowthStep));
        GlyphRecord* line = nullptr;
        GlyphRecord* g = InsertBlockWithSpeck(list, 2, &line);
        const char whole[] = {r.first, r.first == 'd' ? 'i' : 'd', 'o'};
        g->candidates.count = 3;
        for (int k = 0; k < 3; ++k) {
            g->candidates.classes[k] = static_cast<uint16_t>(ClassOfCode(r.instance, whole[k]));
            g->candidates.distances[k] = static_cast<uint16_t>(3800 + 50 * k);
        }
        const char partLetters[] = "zxcvnmuwae";
        LineTestHooks hooks;
        hooks.classify = [&](const Rect16&, const uint8_t*, CandidateList& out) {
            out.count = static_cast<uint16_t>(r.partCandidates);
            for (int k = 0; k < r.partCandidates; ++k) {
                out.classes[k] = static_cast<uint16_t>(ClassOfCode(r.instance, partLetters[k]));
                out.distances[k] = static_cast<uint16_t>(1000 + 100 * k);
            }
            out.marker = 1;
            return true;
        };
        SetLineTestHooks(&hooks);
        AlphabeticLineContext context;
        context.instance = r.instance;
        // Typical width 8: the glyph is too wide for the narrow test (3 x 6 > 2 x 8).
        TrimGlyphAtBlankRows(context, line, 8, 12, ClassMask{7, nullptr, 0}, 0);
        SetLineTestHooks(nullptr);
        EXPECT_EQ(g->Box(), (Rect16{10, 7, 15, 0}));
        EXPECT_EQ(g->candidates.classes[0], ClassOfCode(r.instance, 'z'));
        EXPECT_EQ(g->candidates.count, r.count);
        const int dotted = ClassOfCode(r.instance, r.first);
        int at = -1;
        for (int k = 0; k < g->candidates.count; ++k)
            if (g->candidates.classes[k] == dotted) at = k;
        EXPECT_EQ(at, r.keptAt);
        if (at >= 0) EXPECT_EQ(g->candidates.distances[at], 3800);
        FreeGlyphList(list);
    }
    InitClassTables(InstanceId::kEng);
}

// What the English pipeline reads of a rendered line right after `stage`:
// each glyph's best letter (its code once the classes are codes), a space
// for a word space.
std::string ReadAfterStage(PipelineStage stage, const std::string& text, const std::string& font, int px, int blur,
                           testsupport::Shaping shaping = testsupport::Shaping::kNone) {
    testsupport::GreyImage canvas = testing::RenderLineCanvas(text, font, px, 0, shaping);
    // A camera's softness thins the hairlines, as on a pen still.
    if (blur > 0) canvas = testsupport::Blur(canvas, blur);
    base::DibImage source(testsupport::GreyToDib8(canvas));
    base::DibImage dib;
    EXPECT_TRUE(testing::BinariseRecord(source.Record(), dib));
    std::string read;
    bool codes = false;
    GlyphList* current = nullptr;
    LineTestHooks hooks;
    hooks.onStage = [&](PipelineStage seen, int result) {
        if (seen == PipelineStage::kConvertClassesToCodes) codes = true;
        if (seen != stage) return result;
        GlyphRecord* root = GetGlyphListRoot(*current);
        for (GlyphRecord* g = root->firstChild->firstChild; g != nullptr; g = g->next) {
            const uint16_t best = g->candidates.classes[0];
            read += g->separator ? ' ' : static_cast<char>(codes ? best : ClassCode(InstanceId::kEng, best));
        }
        return result;
    };
    testing::RunLinePipelineWithHooks(hooks, current, dib.Record());
    return read;
}

std::string ReadAfterTrimming(const std::string& text, const std::string& font, int px, int blur) {
    return ReadAfterStage(PipelineStage::kTrimBlankRows, text, font, px, blur);
}

using RenderedTrimming = testing::EnglishEngineTest<>;

struct TrimmedLineRow {
    const char* face;
    const char* text;
    int px;
    const char* words;  // words read whole right after the trimming
};

// Every word of row.words is among the words the line reads right after the trimming.
void ExpectWordsAfterTrimming(const TrimmedLineRow& r) {
    SCOPED_TRACE(std::string(r.face) + " " + r.text + " " + std::to_string(r.px) + " px");
    const std::string font = testsupport::FindFont(r.face);
    ASSERT_FALSE(font.empty());
    const std::string read = ReadAfterTrimming(r.text, font, r.px, 1);
    std::vector<std::string> tokens;
    for (size_t from = 0; from <= read.size();) {
        const size_t space = std::min(read.find(' ', from), read.size());
        if (space > from) tokens.push_back(read.substr(from, space - from));
        from = space + 1;
    }
    const std::string words = r.words;
    for (size_t from = 0; from < words.size();) {
        const size_t space = std::min(words.find(' ', from), words.size());
        const std::string word = words.substr(from, space - from);
        EXPECT_NE(std::find(tokens.begin(), tokens.end(), word), tokens.end()) << word << " in \"" << read << "\"";
        from = space + 1;
    }
}

// Italic i whose dot stands high above a doubtful stem (Old Standard Italic
// at pen sizes, its hairlines thinned by the camera's softness): the i keeps
// its dot, so the word passes still see an i and not the z or l its bare stem
// reads. An upright face and an italic whose i reads well read as before.
TEST_F(RenderedTrimming, ItalicIKeepsItsDot) {
    const TrimmedLineRow rows[] = {
        {"OldStandard-Italic.ttf", "a cup with fresh tea", 44, "a cup with fresh tea"},
        {"OldStandard-Italic.ttf", "the wind later carried it in", 52, "the wind later carried it in"},
        {"OldStandard-Regular.ttf", "a cup with fresh tea", 40, "a cup with fresh tea"},
        {"EBGaramond12-Italic.otf", "a cup with fresh tea", 44, "a cup with tea"},
    };
    for (const TrimmedLineRow& r : rows) ExpectWordsAfterTrimming(r);
}

// Italic lines whose other letters the present models misread at these sizes
// (the i keeps its dot in each): a w read "zo" or "to", an a cut into "zz".
TEST_F(RenderedTrimming, DISABLED_ItalicLinesStillMisread) {
    const TrimmedLineRow rows[] = {
        {"OldStandard-Italic.ttf", "a cup with fresh tea", 40, "a cup with"},             // "a cup zoith fresh tea"
        {"OldStandard-Italic.ttf", "the wind later carried it in", 56, "the wind carried it in"},  // "the toind Zater ..."
        {"EBGaramond12-Italic.otf", "a cup with fresh tea", 40, "a cup with tea"},         // "zz cup with @esh tezz"
    };
    for (const TrimmedLineRow& r : rows) ExpectWordsAfterTrimming(r);
}

using RenderedLines = testing::EnglishEngineTest<testing::EnglishWordList::kBundled>;

// A line drawn with the face's ligatures, blurred `blur` times as a pen still.
struct WholeLineRow {
    const char* face;
    const char* text;
    int px;
    int blur;
};

// Each row's line reads exactly its text after the pipeline's last stage.
void ExpectLinesReadExactly(const std::vector<WholeLineRow>& rows) {
    for (const WholeLineRow& r : rows) {
        const std::string font = testsupport::FindFont(r.face);
        ASSERT_FALSE(font.empty()) << r.face;
        EXPECT_EQ(ReadAfterStage(PipelineStage::kFixBracketsAndDigits, r.text, font, r.px, r.blur,
                                 testsupport::Shaping::kLigatures),
                  r.text)
            << r.face << " " << r.px << " px";
    }
}

// A word ending in f before the space: the f's hook reaches over the space,
// so the boxes stand closer than a word space apart and the words run
// together; measured between the glyphs' ink the gap is a word space.
TEST_F(RenderedLines, WordsAfterAnFsHookAreApart) {
    ExpectLinesReadExactly({
        {"JunicodeTwoBeta-Regular.otf", "the staff offered coffee to a thief", 56, 0},
        {"JunicodeTwoBeta-Bold.otf", "by evening the cliff was dark", 40, 0},
        {"DejaVuSerif-Italic.ttf", "if the roof leaks call the chief", 28, 1},
        {"PTS56F.ttf", "half of itself was lost", 40, 1},
    });
}

// A ligature piece whose letter a later candidate gave for a word the list
// knows (the l of "ffl", the i of "ffi") keeps it when the second model set
// reads the piece alone as a symbol ("shuff\e", "o(fjcial").
TEST_F(RenderedLines, LettersTheWordChoseForLigaturePiecesStay) {
    ExpectLinesReadExactly({
        {"Lato-Italic.ttf", "a shuffle of papers followed", 56, 0},
        {"Lato-Italic.ttf", "the difficult official baffled", 56, 2},
        {"JunicodeTwoBeta-Italic.otf", "the office staff offered coffee", 40, 0},
        {"EBGaramond12-Italic.otf", "the difficult official baffled", 28, 0},
    });
}

// Three flat bars over each other (a Xi): the Greek grouping joins them into
// one glyph; the reference keeps them apart.
TEST(LinePipelineStages, ThreeBarJoinMakesOneGlyphOfXi) {
    const std::vector<std::string> xi = {
        "##########..", "##########..", "............", "............", "............", "............",
        ".########...", ".########...", "............", "............", "............", "............",
        "##########..", "##########..",
    };
    EXPECT_EQ(GroupArt(xi, 10, 14).size(), 3u);
    const std::vector<Rect16> joined = GroupArt(xi, 10, 14, nullptr, kGroupThreeBarJoin);
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0], (Rect16{0, 13, 9, 0}));
    // Two bars alone are no Xi.
    const std::vector<std::string> two(xi.begin(), xi.begin() + 8);
    EXPECT_EQ(GroupArt(two, 10, 14, nullptr, kGroupThreeBarJoin).size(), 2u);
}

// Two stacked pieces whose upper box is six times the lower one's or more and
// whose bottoms lie a third of the typical height apart stay apart under the
// stacked-area rule; the reference joins them.
TEST(LinePipelineStages, StackedAreaRuleKeepsALargeUpperPieceApart) {
    const std::vector<std::string> art = {
        "########", "########", "########", "########", "########", "########", "########", "########",
        "########", "########", "........", "..####..", "..####..", "..####..",
    };
    EXPECT_EQ(GroupArt(art, 8, 12).size(), 1u);
    EXPECT_EQ(GroupArt(art, 8, 12, nullptr, kGroupStackedAreaRule).size(), 2u);
}

}  // namespace
}  // namespace lexiscope::alphabetic
