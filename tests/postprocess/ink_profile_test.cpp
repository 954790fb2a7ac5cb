// Ink profiles and line statistics: profiles and trimming on small drawn and
// rendered 1-bit images, gap and size means over hand-built layout trees.

#include "engine/base/dib_image.h"
#include "engine/postprocess/ink_profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "engine/base/dib.h"
#include "tools/render/render.h"

using namespace lexiscope::base;

namespace lexiscope::postprocess {
namespace {

using base::BITMAPPTR;
using layout::LayoutNode;
using layout::LayoutTree;
using base::Rect16;
using testsupport::GreyImage;

// y-up rectangle of a top-down box in an image of the given height.
Rect16 YUp(int left, int topDown, int right, int bottomDown, int imageHeight) {
    // Rows are mirrored with height - 1 - row: in an image 36 high, top-down row 4 becomes 31.
    // Left and right stay as they are, and top ends up as the larger number.
    return Rect16{static_cast<int16_t>(left), static_cast<int16_t>(imageHeight - 1 - topDown),
                  static_cast<int16_t>(right), static_cast<int16_t>(imageHeight - 1 - bottomDown)};
}

Rect16 R(int left, int top, int right, int bottom) {
    // The edges are already y-up here, in the order left, top, right, bottom, so a normal box has
    // top >= bottom. The casts are needed because braces don't allow narrowing from int.
    return Rect16{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
                  static_cast<int16_t>(bottom)};
}

GreyImage RenderedWord() {
    const std::string font = testsupport::FindFont("DejaVuSans.ttf");
    // Without the font the image has width 0, which the callers test in order to skip.
    if (font.empty()) return GreyImage();
    return testsupport::RenderTextImage("Hij", font, 24, 60, 36, 8, 4);
}

// ---- TrimRectToInk ---------------------------------------------------------

TEST(TrimRectToInkTest, SmallDrawnCases) {
    // For example, pixels (3, 2) and (8, 6) lie in y-up rows 9 - 2 = 7 and 9 - 6 = 3, so the box
    // shrinks to left 3, top 7, right 8, bottom 3. Without ink, left changes places with right and
    // top with bottom: (2, 7, 9, 1) becomes (9, 1, 2, 7), which callers can recognise as an
    // inverted box.
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> inkTopDown;  // (x, y) pixels, top-down
        Rect16 given;                                  // y-up
        Rect16 expected;
    };
    // 12 x 10 image; y-up row = 9 - top-down row.
    const Case cases[] = {
        {"no ink: edges exchanged", {}, R(2, 7, 9, 1), R(9, 1, 2, 7)},
        {"single pixel", {{5, 4}}, R(0, 9, 11, 0), R(5, 5, 5, 5)},
        {"single pixel at the corner", {{0, 9}}, R(0, 9, 11, 0), R(0, 0, 0, 0)},
        {"two pixels", {{3, 2}, {8, 6}}, R(1, 9, 10, 0), R(3, 7, 8, 3)},
        {"ink outside the rectangle is not seen", {{1, 1}, {6, 5}}, R(4, 7, 9, 2), R(6, 4, 6, 4)},
        {"already tight", {{2, 2}, {6, 6}}, R(2, 7, 6, 3), R(2, 7, 6, 3)},
        {"one-column rectangle with ink", {{4, 3}}, R(4, 8, 4, 1), R(4, 6, 4, 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GreyImage grey(12, 10, 255);
        // The background is 255 and ink is 0, and the coordinates here are still top-down.
        for (auto [x, y] : c.inkTopDown) grey.at(x, y) = 0;
        base::DibImage image(testsupport::GreyToDib1(grey));
        // The trimmed box is written back through the pointer, so the constant row is copied
        // first.
        Rect16 rect = c.given;
        TrimRectToInk(image.Record(), &rect);
        EXPECT_EQ(rect, c.expected);
    }
}

TEST(TrimRectToInkTest, TrimsRenderedTextToItsInkBox) {
    const GreyImage grey = RenderedWord();
    if (grey.width == 0) GTEST_SKIP() << "DejaVuSans.ttf not installed";
    base::DibImage image(testsupport::GreyToDib1(grey));
    // The expected box is measured on the grey image, independently of the 1-bit image that
    // TrimRectToInk reads. It is top-down and has to be mirrored before the comparison.
    const testsupport::Box ink = testsupport::InkBox(grey);
    ASSERT_FALSE(ink.empty());
    Rect16 rect = R(0, grey.height - 1, grey.width - 1, 0);
    TrimRectToInk(image.Record(), &rect);
    EXPECT_EQ(rect, YUp(ink.left, ink.top, ink.right, ink.bottom, grey.height));
}

TEST(TrimRectToInkTest, RectangleReachingPastTheImageReadsOnlyTheImage) {
    GreyImage grey(10, 6, 255);
    grey.at(9, 0) = 0;  // top-right pixel: y-up (9, 5)
    base::DibImage image(testsupport::GreyToDib1(grey));
    // All four edges lie outside the 10 x 6 image, so the scan has to be limited to real pixels
    // before it looks for ink.
    Rect16 rect = R(-20, 300, 400, -7);
    TrimRectToInk(image.Record(), &rect);
    EXPECT_EQ(rect, R(9, 5, 9, 5));
    // Column 50 doesn't exist in the image and counts as empty.
    EXPECT_TRUE(IsColumnEmpty(image.Record(), R(0, 40, 9, -40), 50));
    // The ink is in column 9, so a rectangle ending at 8 misses it, while the next check, reaching
    // past the right edge, finds it.
    EXPECT_TRUE(IsRowEmpty(image.Record(), R(-100, 5, 8, 0), 5));
    EXPECT_FALSE(IsRowEmpty(image.Record(), R(-100, 5, 100, 0), 5));
}

TEST(InkLineTest, EmptyColumnAndRowTests) {
    GreyImage grey(8, 8, 255);
    grey.at(3, 2) = 0;  // y-up (3, 5)
    base::DibImage image(testsupport::GreyToDib1(grey));
    EXPECT_FALSE(IsColumnEmpty(image.Record(), R(0, 7, 7, 0), 3));
    EXPECT_TRUE(IsColumnEmpty(image.Record(), R(0, 4, 7, 0), 3));   // row 5 above the rectangle
    // A rectangle with top below bottom contains no rows, so even the column with ink is reported
    // empty.
    EXPECT_TRUE(IsColumnEmpty(image.Record(), R(0, 4, 7, 6), 3));   // top < bottom
    EXPECT_TRUE(IsColumnEmpty(image.Record(), R(0, 7, 7, 0), 4));
    EXPECT_FALSE(IsRowEmpty(image.Record(), R(0, 7, 7, 0), 5));
    EXPECT_TRUE(IsRowEmpty(image.Record(), R(4, 7, 7, 0), 5));      // column 3 left of the rectangle
    EXPECT_TRUE(IsRowEmpty(image.Record(), R(0, 7, 7, 0), 4));
}

// ---- ComputeInkProfile -----------------------------------------------------

TEST(ComputeInkProfileTest, FullBottomRow) {
    GreyImage grey(8, 5, 255);
    for (int x = 0; x < 8; ++x) grey.at(x, 4) = 0;  // the bottom row (stored row 0)
    base::DibImage image(testsupport::GreyToDib1(grey));
    // Both corners are inclusive and given as column and row, so 0 to 7 means eight columns. Row 0
    // is the bottom row of the picture.
    const auto first = ProfileCorner(0, 0);
    const auto last = ProfileCorner(7, 4);

    // The caller supplies the buffer, with one entry per column of the area and zeroed, because
    // the counts are added to what is already there.
    std::vector<uint16_t> columns(8, 0);
    ComputeInkProfile(8, 5, image.Record().bits, first, last, columns.data(), kColumnProfile);
    EXPECT_EQ(columns, std::vector<uint16_t>(8, 1));

    std::vector<uint16_t> rows(5, 0);
    ComputeInkProfile(8, 5, image.Record().bits, first, last, rows.data(), kRowProfile);
    // Entry 0 belongs to the bottom row, which holds all eight ink pixels.
    EXPECT_EQ(rows, (std::vector<uint16_t>{8, 0, 0, 0, 0}));

    // The function only adds; last row below the first does nothing.
    ComputeInkProfile(8, 5, image.Record().bits, first, last, rows.data(), kRowProfile);
    ComputeInkProfile(8, 5, image.Record().bits, ProfileCorner(0, 3), ProfileCorner(7, 2), rows.data(), kRowProfile);
    EXPECT_EQ(rows, (std::vector<uint16_t>{16, 0, 0, 0, 0}));
}

TEST(ComputeInkProfileTest, RenderedTextProfilesMatchAPixelCount) {
    const GreyImage grey = RenderedWord();
    if (grey.width == 0) GTEST_SKIP() << "DejaVuSans.ttf not installed";
    base::DibImage image(testsupport::GreyToDib1(grey));
    // Sub-area: columns 10..45, y-up rows 6..29 (top-down rows 6..29 of a 36-row image).
    const int c0 = 10, c1 = 45, r0 = 6, r1 = 29;
    // Entries are counted from the start of the area, not of the image: column 10 goes to entry 0.
    // The area has 45 - 10 + 1 = 36 columns and 29 - 6 + 1 = 24 rows.
    std::vector<uint16_t> expectedColumns(c1 - c0 + 1, 0), expectedRows(r1 - r0 + 1, 0);
    for (int row = r0; row <= r1; ++row) {
        for (int x = c0; x <= c1; ++x) {
            // The profile's rows run upwards and the grey image's downwards, so the row is
            // mirrored. Grey below 128 counts as ink; the comparison holds only if the conversion
            // to 1 bit draws the line at the same level.
            if (grey.at(x, grey.height - 1 - row) < 128) {
                ++expectedColumns[x - c0];
                ++expectedRows[row - r0];
            }
        }
    }
    // The sum over the rows is the number of ink pixels. Requiring more than 50 keeps two empty
    // profiles from passing as a match.
    ASSERT_GT(std::accumulate(expectedRows.begin(), expectedRows.end(), 0), 50);
    std::vector<uint16_t> columns(c1 - c0 + 1, 0), rows(r1 - r0 + 1, 0);
    ComputeInkProfile(grey.width, grey.height, image.Record().bits, ProfileCorner(c0, r0), ProfileCorner(c1, r1),
                      columns.data(), kColumnProfile);
    ComputeInkProfile(grey.width, grey.height, image.Record().bits, ProfileCorner(c0, r0), ProfileCorner(c1, r1),
                      rows.data(), kRowProfile);
    EXPECT_EQ(columns, expectedColumns);
    EXPECT_EQ(rows, expectedRows);
}

TEST(ComputeInkProfileTest, AreaPastTheImageCountsOnlyImagePixels) {
    GreyImage grey(8, 2, 0);  // all ink
    base::DibImage image(testsupport::GreyToDib1(grey));
    // Columns -2 to 9 need 12 entries. Entries 0 and 1 and entries 10 and 11 lie beside the image
    // and stay 0; the eight between them count 2 each, as only rows 0 and 1 of the area's -1 to 3
    // exist.
    std::vector<uint16_t> columns(12, 0);
    ComputeInkProfile(8, 2, image.Record().bits, ProfileCorner(-2, -1), ProfileCorner(9, 3), columns.data(),
                      kColumnProfile);
    EXPECT_EQ(columns, (std::vector<uint16_t>{0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 0, 0}));
}

// ---- Node statistics -------------------------------------------------------

// A tree over its own pool with one block and helpers to add lines and characters.
struct TestTree {
    // The vector must not be resized after construction: that could move the nodes and leave the
    // pointers to them dangling.
    std::vector<LayoutNode> pool = std::vector<LayoutNode>(256);
    LayoutTree tree{};
    LayoutNode* block = nullptr;

    TestTree() {
        // The pool size given here has to match the vector's 256 nodes.
        layout::LayoutTreeInit(pool.data(), &tree, 256, 256, 100);
        block = layout::LayoutTreeAddBlock(&tree, nullptr, nullptr, R(0, 100, 500, 0), 0);
    }
    LayoutNode* AddLine(Rect16 box, uint32_t lineType = layout::kLineTypeHorizontal) {
        // Finds the last sibling so that lines are appended in the order of the calls. With an
        // empty block last stays null.
        LayoutNode* last = block->firstChild;
        while (last && last->next) last = last->next;
        LayoutNode* line = layout::LayoutTreeAddLine(&tree, block, last, nullptr, box, 0);
        line->lineType = lineType;
        return line;
    }
    LayoutNode* AddChar(LayoutNode* line, Rect16 box, uint16_t code = 'a', int32_t kind = layout::kKindChar) {
        LayoutNode* last = line->firstChild;
        while (last && last->next) last = last->next;
        LayoutNode* ch = layout::LayoutTreeAddChar(&tree, line, last, nullptr, box, 0);
        // Each character gets exactly one candidate, so its code is unambiguous for the statistics
        // that depend on the letter.
        ch->kind = kind;
        ch->candCount = 1;
        ch->cand[0] = code;
        return ch;
    }
};

TEST(AverageChildGapTest, Cases) {
    // Right is the first column no longer covered, so {2, 5} covers 2 to 4. Kind 2 marks a space
    // node in the rows below.
    struct Child {
        int left, right;
        int32_t kind;
    };
    // The mean is the number of uncovered columns divided by the number of gaps, with the rest as
    // remainder. With one child {2, 5} in 0 to 9, columns 0 to 1 and 5 to 9 are free: 7 columns in
    // 2 gaps give 3, remainder 1. If a space node {6, 8} covers as well, 5 free columns in 3 gaps
    // give 1, remainder 2. A child that reaches past either end of the range is ignored entirely,
    // even where it overlaps.
    struct Case {
        const char* what;
        std::vector<Child> children;
        int first, last;
        SpaceNodes spaces;
        int32_t mean, remainder;
    };
    const Case cases[] = {
        {"one child covering 2..4", {{2, 5, 1}}, 0, 9, SpaceNodes::kSkip, 3, 1},
        {"no children: one gap of the whole range", {}, 0, 9, SpaceNodes::kSkip, 10, 0},
        {"child at the start: no leading gap", {{0, 3, 1}, {6, 8, 1}}, 0, 9, SpaceNodes::kSkip, 2, 1},
        {"space node skipped", {{2, 5, 1}, {6, 8, 2}}, 0, 9, SpaceNodes::kSkip, 3, 1},
        {"space node covers in the Chinese form", {{2, 5, 1}, {6, 8, 2}}, 0, 9, SpaceNodes::kCover, 1, 2},
        {"children outside the range are ignored", {{2, 5, 1}, {8, 12, 1}, {-3, 1, 1}}, 0, 9, SpaceNodes::kSkip, 3,
         1},
        {"offset range", {{102, 105, 1}}, 100, 109, SpaceNodes::kSkip, 3, 1},
        {"whole range covered but the last column", {{0, 9, 1}}, 0, 9, SpaceNodes::kSkip, 1, 0},
        {"empty range", {{2, 5, 1}}, 9, 0, SpaceNodes::kSkip, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestTree t;
        LayoutNode* line = t.AddLine(R(0, 20, 200, 0));
        for (const Child& ch : c.children) t.AddChar(line, R(ch.left, 15, ch.right, 2), 'a', ch.kind);
        // Both numbers come back in one 64-bit value: the mean in the low part and the remainder
        // in the high part.
        const uint64_t result = AverageChildGap(line, c.first, c.last, c.spaces);
        EXPECT_EQ(StatLow(result), c.mean);
        EXPECT_EQ(StatHigh(result), c.remainder);
    }
}

TEST(AverageCharSizeTest, Cases) {
    TestTree t;
    // Sizes count both edges by default, so this line is 29 - 10 + 1 = 20 high, and that height
    // also caps the width of each character.
    LayoutNode* line = t.AddLine(R(0, 29, 200, 10));  // 20 high
    // A line without characters gives 1 by 1, not zero.
    EXPECT_EQ(AverageCharSize(line), StatPair(1, 1));
    t.AddChar(line, R(0, 27, 29, 10));  // 30 x 18: width capped at 20
    EXPECT_EQ(AverageCharSize(line), StatPair(20, 18));
    t.AddChar(line, R(40, 25, 49, 11));  // 10 x 15
    // The capped widths 20 and 10 average 15; the heights 18 and 15 sum to 33 and give 16, with
    // the fraction dropped. With plain differences the first width is capped at 19, so the widths
    // give (19 + 9) / 2 = 14 and the heights (17 + 14) / 2 = 15.
    EXPECT_EQ(AverageCharSize(line), StatPair(15, 16));
    // Chinese form: plain edge differences (19 line, 29/17 and 9/14).
    EXPECT_EQ(AverageCharSize(line, BoxSpan::kAbsolute), StatPair(14, 15));
}

TEST(MeanSmallGapTest, Cases) {
    // A gap is the next left edge minus the previous right edge. For {0, 5}, {3, 10}, {15, 20} the
    // gaps are -2 and 5, and their mean 3 / 2 is cut to 1. Gaps of limit or more are left out, and
    // the mean itself must be below half the limit: with limit 20 a mean of 9 is returned, but 10
    // gives kNoSmallGap.
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> children;  // left, right
        int limit;
        int expected;
    };
    const Case cases[] = {
        {"fewer than two children", {{0, 5}}, 20, kNoSmallGap},
        {"gaps 3 and 5", {{0, 5}, {8, 10}, {15, 20}}, 20, 4},
        {"overlap counts negative", {{0, 5}, {3, 10}, {15, 20}}, 20, 1},
        {"gap at the limit left out", {{0, 5}, {25, 30}, {33, 40}}, 20, 3},
        {"no pair below the limit", {{0, 5}, {30, 35}}, 20, kNoSmallGap},
        {"mean not below half the limit", {{0, 5}, {15, 20}}, 20, kNoSmallGap},
        {"mean just below half the limit", {{0, 5}, {14, 20}}, 20, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestTree t;
        LayoutNode* line = t.AddLine(R(0, 20, 200, 0));
        for (auto [l, r] : c.children) t.AddChar(line, R(l, 15, r, 2));
        EXPECT_EQ(MeanSmallGap(line, c.limit), c.expected);
    }
}

TEST(TreeStatisticsTest, MeansSkipMarksAndNarrowLetters) {
    TestTree t;
    LayoutNode* line1 = t.AddLine(R(0, 40, 200, 10));
    t.AddChar(line1, R(0, 30, 9, 11), 'a');    // 10 x 20
    t.AddChar(line1, R(12, 30, 13, 11), 'l');  // narrow letter: no width, but height 20
    t.AddChar(line1, R(16, 14, 17, 11), '.');  // mark
    t.AddChar(line1, R(20, 35, 31, 11), 'W');  // 12 x 25
    LayoutNode* line2 = t.AddLine(R(0, 80, 200, 50));
    t.AddChar(line2, R(0, 70, 14, 51), 'm');   // 15 x 20
    t.AddChar(line2, R(10, 70, 19, 51), 'n');  // overlaps: gap -4
    // The mark starts 30 - 19 = 11 after n. The expected mean gap of 0 shows that this pair isn't
    // counted, since 11 would raise it.
    t.AddChar(line2, R(30, 62, 33, 60), '-');  // mark: no height, but width 4

    // Widths 10, 12, 15, 10, 4 -> 51 / 5.
    EXPECT_EQ(MeanCharWidth(&t.tree), StatPair(10, 1));
    // Heights 20, 20, 25, 20, 20 -> 105 / 5.
    EXPECT_EQ(MeanCharHeight(&t.tree), StatPair(21, 0));
    // Line 1 has no pair without a small mark; m-n overlaps: counts, adds 0.
    EXPECT_EQ(MeanCharGap(&t.tree, 0), StatPair(0, 0));
    // Vertical gap of m-n: next top - bottom = 70 - 51 = 19.
    EXPECT_EQ(MeanCharGap(&t.tree, 1), StatPair(19, 0));

    // With nothing to count, the functions return kNothingCounted, which keeps this case apart
    // from a real mean of 0 such as the horizontal gap above.
    TestTree empty;
    EXPECT_EQ(MeanCharWidth(&empty.tree), StatPair(kNothingCounted, 0));
    EXPECT_EQ(MeanCharHeight(&empty.tree), StatPair(kNothingCounted, 0));
    EXPECT_EQ(MeanCharGap(&empty.tree, 0), StatPair(kNothingCounted, 0));
}

TEST(TreeStatisticsTest, TallestAndWidestByCentre) {
    TestTree t;
    LayoutNode* line = t.AddLine(R(0, 29, 200, 10));  // 20 high
    t.AddChar(line, R(0, 25, 9, 11));    // centre 4: 10 x 15
    t.AddChar(line, R(12, 29, 41, 10));  // centre 26: 30 x 20, width capped at 20
    t.AddChar(line, R(50, 28, 55, 5));   // centre 52: 6 x 24
    // The first value is the greatest width, the second the greatest height. Centres 4 and 26 fall
    // in the range, and the width of 30 is capped at the line height of 20.
    EXPECT_EQ(TallestAndWidest(line, 0, 30), StatPair(20, 20));
    // The second character's box begins at 12, inside the range, but its centre at 26 is outside,
    // so it is left out whole.
    EXPECT_EQ(TallestAndWidest(line, 0, 25), StatPair(10, 15));
    // Only the width is capped: the height of 24 stays although the line is 20 high.
    EXPECT_EQ(TallestAndWidest(line, 27, 60), StatPair(6, 24));
    EXPECT_EQ(TallestAndWidest(line, 60, 90), StatPair(0, 0));
}

TEST(TreeStatisticsTest, SortForReadingByOrderCode) {
    struct Case {
        int orderCode;
        bool horizontalDescending, verticalDescending;
    };
    const Case cases[] = {{0, false, false}, {1, false, true}, {2, true, true}, {3, true, false}};
    // Collects the left edges by walking the sibling links, so it shows the order the sort left in
    // the tree itself.
    auto lefts = [](const LayoutNode* line) {
        std::vector<int> v;
        for (const LayoutNode* ch = line->firstChild; ch; ch = ch->next) v.push_back(ch->box.left);
        return v;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orderCode);
        TestTree t;
        LayoutNode* h = t.AddLine(R(0, 20, 100, 0), layout::kLineTypeHorizontal);
        LayoutNode* v = t.AddLine(R(0, 50, 100, 30), layout::kLineTypeVertical);
        // The starting order is neither ascending nor descending, so a line that wasn't sorted
        // fails in both directions. The vertical line's characters all share top 45, so its order
        // too can only come from the left edges.
        for (int left : {20, 5, 40}) {
            t.AddChar(h, R(left, 15, left + 4, 2));
            t.AddChar(v, R(left, 45, left + 4, 32));
        }
        SortLinesForReading(&t.tree, c.orderCode);
        const std::vector<int> up{5, 20, 40}, down{40, 20, 5};
        EXPECT_EQ(lefts(h), c.horizontalDescending ? down : up);
        EXPECT_EQ(lefts(v), c.verticalDescending ? down : up);
    }
}

TEST(TreeStatisticsTest, EmptyMonoImageIsWhiteWithBlackFirstPalette) {
    BITMAPPTR image;
    ASSERT_TRUE(CreateEmptyMonoImage(&image, 13, 5));
    // A width of 13 isn't a multiple of 8, so each row ends with bits that belong to no pixel.
    EXPECT_EQ(image.header->width, 13);
    EXPECT_EQ(image.header->height, 5);
    EXPECT_EQ(image.header->bitsPerPixel, 1);
    // Entry 0 is black and entry 1 white, so a set bit is background and a clear bit is ink.
    EXPECT_EQ(image.palette[0].red, 0);
    EXPECT_EQ(image.palette[1].red, 255);
    Rect16 rect = R(0, 4, 12, 0);
    // Serves as the check that each pixel is white: a single ink pixel would give a normal box
    // instead of exchanged edges.
    TrimRectToInk(image, &rect);
    EXPECT_EQ(rect, R(12, 0, 0, 4));  // no ink anywhere
    // No DibImage holds this image, so the test has to free it itself.
    base::FreeDib(&image);
    // A width of zero is refused with false, so there is nothing to free afterwards.
    EXPECT_FALSE(CreateEmptyMonoImage(&image, 0, 5));
}

}  // namespace
}  // namespace lexiscope::postprocess
