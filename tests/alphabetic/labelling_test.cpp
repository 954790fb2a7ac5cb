// Connected-component labelling of 1-bit lines, the noise test and the
// byte-map converters.
#include "engine/alphabetic/labelling.h"

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/driver_memory.h"
#include "tests/alphabetic/line_fixtures.h"

using namespace lexiscope::base;

namespace lexiscope::alphabetic {
namespace {

using testing::BlankDib;
using testing::DibFromArt;

// A glyph list, a label map and the labelling result of one image.
struct Labelled {
    GlyphList list;
    // One label per pixel, with no padding between rows. The map below keeps a raw pointer into
    // this vector, so it must not be resized once the constructor has run.
    std::vector<int16_t> labels;
    LabelMap map;
    // Result of LabelConnectedComponents. Tests that index into Glyphs() assert it first, because
    // a failed labelling leaves the glyph list empty.
    bool ok = false;
    int width = 0;

    explicit Labelled(const base::DibImage& image) {
        width = image.Width();
        // Zero means background, so pixels the labelling does not write read as unlabelled.
        labels.assign(static_cast<size_t>(image.Width()) * image.Height(), 0);
        map.labels = labels.data();
        // EXPECT rather than ASSERT: GoogleTest's fatal assertions return from the function, which
        // a constructor does not allow.
        EXPECT_TRUE(InitGlyphList(list, kPipelineInitialRecords, kPipelineGrowthStep));
        ok = LabelConnectedComponents(list, map, image.Record());
    }
    // The records form a tree: the root's first child is the line, and the line's children are the
    // glyphs. Without a root this gives null, and Glyphs() then returns an empty vector.
    GlyphRecord* Line() { return list.firstRoot != nullptr ? list.firstRoot->firstChild : nullptr; }
    std::vector<GlyphRecord*> Glyphs() {
        std::vector<GlyphRecord*> out;
        for (GlyphRecord* g = Line() ? Line()->firstChild : nullptr; g != nullptr; g = g->next) out.push_back(g);
        return out;
    }
    // y counts stored rows, so y = 0 is the bottom line of the test art.
    int16_t At(int x, int y) const { return labels[static_cast<size_t>(y) * width + x]; }
};

TEST(Labelling, ArchLegsMeetAtTheBarAndKeepTheFirstLabel) {
    // Two legs standing on the bottom rows, joined by a bar above them.
    base::DibImage arch = DibFromArt({
        "#######",
        "#.....#",
        "#.....#",
        "#.....#",
    });
    Labelled l(arch);
    ASSERT_TRUE(l.ok);
    auto glyphs = l.Glyphs();
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_EQ(glyphs[0]->label, 1);
    EXPECT_EQ(l.map.highestLabel, 2u);  // the right leg had label 2 before the bar joined it
    // Seven pixels in the bar and three in each leg: 7 + 2 * 3 = 13.
    EXPECT_EQ(glyphs[0]->inkCount, 13);
    // The box is left, top, right, bottom, with both ends included. Rows count upwards, so top (3)
    // is larger than bottom (0).
    EXPECT_EQ(glyphs[0]->Box(), (Rect16{0, 3, 6, 0}));
    // The right leg must read 1 as well: joining two labels has to reach the pixels already
    // written, not just the record.
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 7; ++x) EXPECT_EQ(l.At(x, y), testing::Ink(arch, x, y) ? 1 : 0) << x << "," << y;
    }
}

TEST(Labelling, SmallShapes) {
    struct Case {
        const char* name;
        std::vector<std::string> art;
        int components;
        Rect16 firstBox;
        int firstInk;
    };
    // The two diagonal cases fix 8-connectivity: pixels touching only at a corner form one
    // component. The bowl has 5 + 2 + 2 = 9 ink pixels. The last case ends its run at the image
    // edge, with no background pixel after it to close the run.
    const Case cases[] = {
        {"dot", {"...", ".#.", "..."}, 1, {1, 1, 1, 1}, 1},
        {"diagonal touch", {".#", "#."}, 1, {0, 1, 1, 0}, 2},
        {"anti-diagonal touch", {"#.", ".#"}, 1, {0, 1, 1, 0}, 2},
        {"bowl", {"#...#", "#...#", "#####"}, 1, {0, 2, 4, 0}, 9},
        {"two apart", {"#.#"}, 2, {0, 0, 0, 0}, 1},
        {"run to last column", {"..###"}, 1, {2, 0, 4, 0}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base::DibImage image = DibFromArt(c.art);
        Labelled l(image);
        ASSERT_TRUE(l.ok);
        auto glyphs = l.Glyphs();
        // Fatal, because the next lines read glyphs[0].
        ASSERT_EQ(static_cast<int>(glyphs.size()), c.components);
        EXPECT_EQ(glyphs[0]->Box(), c.firstBox);
        EXPECT_EQ(glyphs[0]->inkCount, c.firstInk);
        EXPECT_EQ(glyphs[0]->label, 1);
    }
}

TEST(Labelling, ComponentsComeInTheOrderTheyAreMet) {
    // Stored row 0 is the bottom row: the lower component is met first.
    base::DibImage image = DibFromArt({
        "#....",
        ".....",
        "...#.",
    });
    Labelled l(image);
    ASSERT_TRUE(l.ok);
    auto glyphs = l.Glyphs();
    ASSERT_EQ(glyphs.size(), 2u);
    // The dot at column 3 lies in stored row 0 and comes before the one at column 0 in row 2: the
    // row decides, not the column.
    EXPECT_EQ(glyphs[0]->left, 3);
    EXPECT_EQ(glyphs[1]->left, 0);
    EXPECT_EQ(glyphs[1]->top, 2);
}

TEST(Labelling, ThaiCopyLeavesTheNextLabelInTheRoot) {
    base::DibImage image = DibFromArt({"#.#.#", ".....", "#...."});
    for (bool thai : {false, true}) {
        std::vector<int16_t> labels(5 * 3, 0);
        LabelMap map{labels.data(), 0};
        GlyphList list;
        ASSERT_TRUE(InitGlyphList(list, kPipelineInitialRecords, kPipelineGrowthStep));
        ASSERT_TRUE(LabelConnectedComponents(list, map, image.Record(), thai));
        EXPECT_EQ(map.highestLabel, 4u);
        // Four separate dots use labels 1 to 4. With the flag set, the root's inkCount holds the
        // next one, 4 + 1 = 5; without it, the field stays 0.
        EXPECT_EQ(list.firstRoot->inkCount, thai ? 5 : 0);
    }
}

TEST(Labelling, RandomImagesAreLabelledAsTheirEightConnectedComponents) {
    // Every ink pixel carries a label, background none, 8-neighbours share
    // their label, distinct records have distinct labels and the records'
    // ink counts add up to the ink of the image.
    std::mt19937 random(5);
    // Widths just below, at and just above 8 and 32 put the last pixel on both sides of a byte and
    // of a four-byte row boundary.
    for (int width : {1, 7, 8, 9, 13, 31, 32, 33, 70}) {
        for (int inkPercent : {10, 35, 60}) {
            SCOPED_TRACE(::testing::Message() << width << " wide, " << inkPercent << " %");
            const int height = 12;
            base::DibImage image = BlankDib(width, height);
            int ink = 0;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    if (static_cast<int>(random() % 100) < inkPercent) {
                        testing::SetInk(image, x, y);
                        ++ink;
                    }
                }
            }
            Labelled l(image);
            // A narrow image at 10 % can come out blank, and labelling has to fail on a blank
            // image.
            if (ink == 0) {
                EXPECT_FALSE(l.ok);
                continue;
            }
            ASSERT_TRUE(l.ok);
            int counted = 0;
            std::set<int> seen;
            for (GlyphRecord* g : l.Glyphs()) {
                counted += g->inkCount;
                // insert reports false for a label already in the set, so two records with one
                // label fail here.
                EXPECT_TRUE(seen.insert(g->label).second);
            }
            EXPECT_EQ(counted, ink);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    ASSERT_EQ(l.At(x, y) != 0, testing::Ink(image, x, y)) << x << "," << y;
                    if (!testing::Ink(image, x, y)) continue;
                    // A pixel that kept a label given up in a join would match no record and fail
                    // here.
                    EXPECT_TRUE(seen.count(l.At(x, y)));
                    for (int dy = -1; dy <= 1; ++dy) {
                        for (int dx = -1; dx <= 1; ++dx) {
                            // A neighbour outside the image is skipped before it is read. The
                            // centre pixel is compared with itself, which does no harm.
                            const int nx = x + dx, ny = y + dy;
                            if (nx < 0 || ny < 0 || nx >= width || ny >= height || !testing::Ink(image, nx, ny)) continue;
                            EXPECT_EQ(l.At(nx, ny), l.At(x, y));
                        }
                    }
                }
            }
        }
    }
}

TEST(Labelling, ImageWithoutInkFailsAndLeavesNoRoot) {
    base::DibImage image = BlankDib(20, 5);
    Labelled l(image);
    EXPECT_FALSE(l.ok);
    EXPECT_EQ(l.list.firstRoot, nullptr);
    // A failed labelling must not keep any record in use either.
    EXPECT_EQ(l.list.inUse, 0);
}

TEST(Labelling, PaddingBitsOfANarrowRowAreNeverInk) {
    // Width 13: pixels 8-12 come from the high five bits of the second byte.
    base::DibImage image = BlankDib(13, 2);
    for (int y = 0; y < 2; ++y) {
        uint8_t* row = image.Record().bits + y * testing::Stride1(image);
        // 0xF8 & 0xF7 gives 0xF0. A clear bit is ink, so pixels 8 to 11 are background and pixel
        // 12, at bit 3, is ink. Bits 2 to 0 and the two bytes below are padding that would count
        // as ink if the scan ran past the width.
        row[1] = 0xF8 & static_cast<uint8_t>(~0x08);  // pixel 12 ink, padding bits clear ("ink")
        row[2] = 0x00;
        row[3] = 0x00;
    }
    Labelled l(image);
    ASSERT_TRUE(l.ok);
    auto glyphs = l.Glyphs();
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_EQ(glyphs[0]->Box(), (Rect16{12, 1, 12, 0}));
    EXPECT_EQ(glyphs[0]->inkCount, 2);
}

TEST(Labelling, ExhaustedPoolLeavesLaterComponentsUnlabelled) {
    // 1100 separate dots in one row: the pool holds 1022 glyphs besides root and line.
    base::DibImage image = BlankDib(2200, 1);
    for (int i = 0; i < 1100; ++i) testing::SetInk(image, 2 * i, 0);
    Labelled l(image);
    ASSERT_TRUE(l.ok);
    // A full pool is not a failure: labelling succeeds and keeps the glyphs that fitted. The root
    // and the line take the other two records.
    EXPECT_EQ(l.Glyphs().size(), static_cast<size_t>(kGlyphPoolCapacity - 2));
    // Dot i sits at column 2 * i, so i = 1021 is the 1022nd dot and the last with a record. Every
    // dot after it must read as background.
    EXPECT_EQ(l.At(2 * 1021, 0), 1022);
    EXPECT_EQ(l.At(2 * 1022, 0), 0);
    EXPECT_EQ(l.At(2 * 1099, 0), 0);
}

// Blocks of three rows: a row of separate dots (a new label each), a full row
// joining them, a blank row.
base::DibImage CombImage(int blocks, int dots) {
    // The image needs blocks * dots labels yet ends with one glyph per block, because the full row
    // touches all dots of its block and the blank row keeps the blocks apart.
    base::DibImage image = BlankDib(2 * dots, 3 * blocks);
    for (int b = 0; b < blocks; ++b) {
        const int y = 3 * b;
        for (int i = 0; i < dots; ++i) testing::SetInk(image, 2 * i, y);
        for (int x = 0; x < 2 * dots; ++x) testing::SetInk(image, x, y + 1);
    }
    return image;
}

TEST(Labelling, RunningOutOfLabelsFailsTheLineInsteadOfWrapping) {
    {
        base::DibImage fits = CombImage(320, 100);  // 32,000 labels
        Labelled l(fits);
        ASSERT_TRUE(l.ok);
        EXPECT_EQ(l.Glyphs().size(), 320u);
        // Joins do not lower highestLabel: it counts the labels handed out, 320 * 100, although
        // only 320 glyphs remain.
        EXPECT_EQ(l.map.highestLabel, 32000u);
        for (GlyphRecord* g : l.Glyphs()) EXPECT_GT(g->label, 0);
    }
    {
        base::DibImage tooMany = CombImage(330, 100);  // 33,000 labels
        Labelled l(tooMany);
        EXPECT_FALSE(l.ok);
        EXPECT_EQ(l.list.firstRoot, nullptr);
        EXPECT_LE(l.map.highestLabel, static_cast<uint32_t>(kMaxComponentLabel));
        // 33,000 is above 32,767, the largest int16_t, so a label that wrapped would show up as a
        // negative value.
        EXPECT_TRUE(std::all_of(l.labels.begin(), l.labels.end(), [](int16_t v) { return v >= 0; }));
    }
}

TEST(Labelling, RunArraysThatCannotBeAllocatedFailTheLabelling) {
    base::DibImage image = DibFromArt({"#.#"});
    // Armed after the image is built, so that only the work in the constructor is affected.
    // InitGlyphList also runs while this is armed and is expected to succeed.
    FailDriverAllocationForTests(0);
    Labelled l(image);
    // Switched off before the checks, so the forced failure does not carry over into later tests.
    FailDriverAllocationForTests(-1);
    EXPECT_FALSE(l.ok);
    EXPECT_EQ(l.list.firstRoot, nullptr);
}

TEST(NoiseTest, ThresholdsOnLinesOfTwoWidths) {
    struct Case {
        int lineWidth;
        int glyphs;
        NoiseTestForm form;
        int expected;
    };
    // The step from 0 to 1 lies between 10 and 11 glyphs at both widths. The step to 2 moves with
    // the width and fits 14 per glyph against 15 per pixel: at width 10, 11 glyphs give 154
    // against 150, so the result goes straight from 0 to 2. With kReference even 1000 glyphs give
    // 1.
    const Case cases[] = {
        {100, 10, NoiseTestForm::kReference, 0},  // 480 is not above 500
        {100, 11, NoiseTestForm::kReference, 1},
        {100, 10, NoiseTestForm::kStrict, 0},
        {100, 11, NoiseTestForm::kStrict, 1},
        {100, 107, NoiseTestForm::kStrict, 1},  // 1498 < 1500
        {100, 108, NoiseTestForm::kStrict, 2},  // 1512 >= 1500
        {10, 10, NoiseTestForm::kStrict, 0},
        {10, 11, NoiseTestForm::kStrict, 2},
        {10, 30, NoiseTestForm::kStrict, 2},
        {100, 1000, NoiseTestForm::kReference, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lineWidth << " px, " << c.glyphs << " glyphs");
        GlyphList list;
        ASSERT_TRUE(InitGlyphList(list, kPipelineInitialRecords, kPipelineGrowthStep));
        GlyphRecord* root = InsertRootRecord(list, nullptr, nullptr, Rect16{}, 0);
        // The right edge is included in the box, so a line of 100 pixels ends at 99.
        GlyphRecord* line = InsertLineRecord(list, root, nullptr, nullptr, Rect16{0, 10, int16_t(c.lineWidth - 1), 0}, 0);
        GlyphRecord* last = nullptr;
        // Each record goes in after the previous one. The glyph boxes are left at zero, so only
        // the number of glyphs and the line vary between the cases.
        for (int i = 0; i < c.glyphs; ++i) last = InsertGlyphRecord(list, line, last, nullptr, Rect16{}, 0);
        EXPECT_EQ(IsLineTooNoisy(*line, c.form), c.expected);
    }
}

TEST(GapFilling, FiveInkNeighboursFillAPixelFourDoNot) {
    constexpr int kW = 8, kH = 5, kStride = 8;
    auto run = [](const std::vector<std::pair<int, int>>& ink) {
        // In byte maps 0 is ink and 1 is background, the reverse of a label map, where 0 is
        // background.
        std::vector<uint8_t> map(kStride * kH, 1);
        for (auto [x, y] : ink) map[y * kStride + x] = 0;
        FillBitmapGaps(map.data(), kW, kH, kStride);
        return map;
    };
    // Pixel (3, 2) with five ink neighbours becomes ink.
    auto five = run({{2, 1}, {3, 1}, {4, 1}, {2, 2}, {4, 2}});
    EXPECT_EQ(five[2 * kStride + 3], 0);
    // With four it stays background; no pixel helps its neighbour in the same call.
    auto four = run({{2, 1}, {3, 1}, {4, 1}, {2, 2}});
    EXPECT_EQ(four[2 * kStride + 3], 1);
    // A border pixel never changes, whatever surrounds it.
    auto border = run({{0, 1}, {1, 1}, {1, 0}, {2, 0}, {2, 1}, {0, 3}, {1, 3}});
    // The corner has three neighbours inside the map, all of them ink here, and still has to stay
    // background. The ink pixel beside it must stay ink.
    EXPECT_EQ(border[0 * kStride + 0], 1);
    EXPECT_EQ(border[0 * kStride + 1], 0);
}

TEST(ByteMaps, PackAndUnpackRoundTripOnAnOddWidth) {
    base::DibImage image = DibFromArt({
        "#...........#",
        ".#.........#.",
        "..#.......#..",
    });
    const int w = 13, h = 3;
    // The byte map has no row padding. An ink pixel that the unpacking missed would keep 0xFF and
    // fail the comparison with 0.
    std::vector<uint8_t> bytes(w * h, 0xFF);
    EXPECT_EQ(UnpackBitsToByteMask(image.Record(), bytes.data()), 1);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) EXPECT_EQ(bytes[y * w + x] == 0, testing::Ink(image, x, y)) << x << "," << y;
    }
    // Writing the map into a white image reproduces the pixels; padding stays.
    base::DibImage copy = BlankDib(w, h);
    // Thirteen pixels end in byte 1, so byte 3 of stored row 0 is pure padding and packing must
    // leave it alone.
    const uint8_t paddingBefore = copy.Record().bits[3];
    // The two strides differ: the image's rows are padded, while the byte map's rows are w bytes
    // long.
    PackByteMaskToBits(copy.Record(), bytes.data(), w, h, static_cast<int32_t>(testing::Stride1(copy)), w);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) EXPECT_EQ(testing::Ink(copy, x, y), testing::Ink(image, x, y));
    }
    EXPECT_EQ(copy.Record().bits[3], paddingBefore);
}

TEST(ByteMaps, MarkLabelledPixelsWritesInkWhereLabelsAre) {
    std::vector<int16_t> labels = {0, 3, 0, 1, 0, 0};
    LabelMap map{labels.data(), 3};
    std::vector<uint8_t> bytes(2 * 4, 1);
    // Label rows are 3 wide but byte rows are 4 apart, so the label at index 3 (row 1, column 0)
    // lands in byte 4. The fourth byte of each row lies outside the width and keeps its 1. Any
    // non-zero label becomes ink, whatever its value.
    MarkLabelledPixels(map, bytes.data(), 3, 2, 4);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 0, 1, 1, 0, 1, 1, 1}));
}

}  // namespace
}  // namespace lexiscope::alphabetic
