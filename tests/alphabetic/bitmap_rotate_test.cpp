// Cutting boxes out of packed 1-bit line images and turning or mirroring them.
#include "engine/alphabetic/bitmap_rotate.h"

#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tests/alphabetic/line_fixtures.h"

using namespace lexiscope::base;

namespace lexiscope::alphabetic {
namespace {

using testing::BlankDib;

// Reads pixel (x, y) of a 1-bit record (y the stored row).
bool InkAt(const base::BITMAPPTR& d, int x, int y) {
    // Rows are padded, so the byte offset has to come from the stride: a 9-pixel row fills two
    // bytes but takes up four.
    const int64_t stride = base::DibRowStride(d.header->width, 1);
    // A cleared bit is ink, and the highest bit of a byte is its leftmost pixel. Pixel x = 10 is
    // therefore mask 0x20 of the row's second byte.
    return (d.bits[y * stride + x / 8] & (0x80 >> (x % 8))) == 0;
}

// The order is left, top, right, bottom, with both ends inclusive. Rows count upward from the
// bottom, so top is the larger row number.
uint64_t Packed(int left, int top, int right, int bottom) {
    return Rect16{int16_t(left), int16_t(top), int16_t(right), int16_t(bottom)}.Packed();
}

// Box pixel (0, 0) is the bottom left one. The turn sends (x, y) to (y, 2 - x), so it must arrive
// at (0, 2) in an image 2 wide and 3 high.
TEST(CutAndRotateBox, QuarterTurnOfAThreeByTwoBox) {
    base::DibImage source = BlankDib(16, 8);
    testing::SetInk(source, 5, 1);  // box pixel (0, 0)
    base::BITMAPPTR out;
    ASSERT_EQ(CutAndRotateBox(Packed(5, 2, 7, 1), kOrientQuarterTurn, &out, source.Record()), 1);
    base::DibImage owned(out);
    ASSERT_EQ(out.header->width, 2);
    ASSERT_EQ(out.header->height, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 2; ++x) EXPECT_EQ(InkAt(out, x, y), x == 0 && y == 2) << x << "," << y;
    }
}

// One inked pixel at a time goes through each code, so a wrong result names the exact pixel.
// Unequal sides make a missing exchange of width and height show up as well.
TEST(CutAndRotateBox, EveryOrientationMovesEachPixelWhereItBelongs) {
    constexpr int W = 3, H = 2;
    using Map = std::function<std::pair<int, int>(int, int)>;
    struct Case {
        int16_t code;
        int width, height;
        Map map;
    };
    // Each map takes a box pixel to its output pixel, both counted from the bottom left. For pixel
    // (2, 1) the quarter turn gives (1, 0), the three-quarter turn (0, 2), the transposed mirror
    // (1, 2) and the turned mirror (0, 0).
    const Case cases[] = {
        {kOrientUnchanged, W, H, [](int x, int y) { return std::pair{x, y}; }},
        {kOrientQuarterTurn, H, W, [](int x, int y) { return std::pair{y, W - 1 - x}; }},
        {kOrientHalfTurn, W, H, [](int x, int y) { return std::pair{W - 1 - x, H - 1 - y}; }},
        {kOrientThreeQuarterTurn, H, W, [](int x, int y) { return std::pair{H - 1 - y, x}; }},
        {kOrientMirrorRowsTransposed, H, W, [](int x, int y) { return std::pair{y, x}; }},
        {kOrientMirrorColumnsTurned, H, W, [](int x, int y) { return std::pair{H - 1 - y, W - 1 - x}; }},
        {9, W, H, [](int x, int y) { return std::pair{x, y}; }},  // unknown codes keep the copy
    };
    for (const Case& c : cases) {
        for (int py = 0; py < H; ++py) {
            for (int px = 0; px < W; ++px) {
                SCOPED_TRACE(::testing::Message() << "code " << c.code << " pixel " << px << "," << py);
                base::DibImage source = BlankDib(20, 6);
                testing::SetInk(source, 9 + px, 3 + py);
                base::BITMAPPTR out;
                ASSERT_EQ(CutAndRotateBox(Packed(9, 4, 11, 3), c.code, &out, source.Record()), 1);
                base::DibImage owned(out);
                ASSERT_EQ(out.header->width, c.width);
                ASSERT_EQ(out.header->height, c.height);
                const auto [ex, ey] = c.map(px, py);
                // Checking the blank pixels too catches ink that was copied twice or left behind
                // at its old place.
                for (int y = 0; y < c.height; ++y) {
                    for (int x = 0; x < c.width; ++x) EXPECT_EQ(InkAt(out, x, y), x == ex && y == ey);
                }
            }
        }
    }
}

// The box starts at bit 5 of a byte, so every output byte is put together from two source bytes.
// Its 33 columns run one past a 32-bit unit, which forces a second unit per row: 8 bytes times 7
// rows.
TEST(CutAndRotateBox, UnalignedBoxIsCopiedBitForBit) {
    base::DibImage source = BlankDib(64, 10);
    // The fixed seed gives the same picture on every run, so a failing pixel can be reproduced.
    std::mt19937 random(7);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 64; ++x) {
            if (random() % 3 == 0) testing::SetInk(source, x, y);
        }
    }
    // An arbitrary value that the output can only show if the resolution is carried over from the
    // source header.
    source.Record().header->xPixelsPerMetre = 1234;
    base::BITMAPPTR out;
    ASSERT_EQ(CutAndRotateBox(Packed(13, 8, 45, 2), kOrientUnchanged, &out, source.Record()), 1);
    base::DibImage owned(out);
    ASSERT_EQ(out.header->width, 33);
    ASSERT_EQ(out.header->height, 7);
    EXPECT_EQ(out.header->imageSize, 8u * 7u);
    EXPECT_EQ(out.header->xPixelsPerMetre, 1234);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 33; ++x) EXPECT_EQ(InkAt(out, x, y), testing::Ink(source, 13 + x, 2 + y)) << x << "," << y;
    }
}

TEST(CutAndRotateBox, OnePixelBoxHasAFourByteRow) {
    base::DibImage source = BlankDib(9, 9);
    testing::SetInk(source, 8, 8);
    base::BITMAPPTR out;
    ASSERT_EQ(CutAndRotateBox(Packed(8, 8, 8, 8), kOrientUnchanged, &out, source.Record()), 1);
    base::DibImage owned(out);
    EXPECT_EQ(out.header->width, 1);
    EXPECT_EQ(out.header->height, 1);
    EXPECT_EQ(out.header->imageSize, 4u);
    EXPECT_TRUE(InkAt(out, 0, 0));
}

// In this 10 x 6 image the valid columns are 0..9 and the rows 0..5. The first box shrinks to
// columns 7..9 and rows 4..5, the second to columns 0..1 and rows 0..1.
TEST(CutAndRotateBox, BoxesReachingPastTheImageAreClipped) {
    base::DibImage source = BlankDib(10, 6);
    testing::SetInk(source, 9, 5);
    testing::SetInk(source, 0, 0);
    struct Case {
        const char* name;
        uint64_t box;
        int width, height;  // 0: refused
    };
    const Case cases[] = {
        {"past the top right", Packed(7, 40, 30, 4), 3, 2},
        {"past the bottom left", Packed(-5, 1, 1, -9), 2, 2},
        {"wholly outside", Packed(20, 40, 30, 30), 0, 0},
        {"left of the image", Packed(-8, 3, -2, 1), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base::BITMAPPTR out;
        const int result = CutAndRotateBox(c.box, kOrientUnchanged, &out, source.Record());
        // A refused box must leave all three pointers null, so that a caller finds no half-built
        // image.
        if (c.width == 0) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(out.header, nullptr);
            EXPECT_EQ(out.palette, nullptr);
            EXPECT_EQ(out.bits, nullptr);
            continue;
        }
        ASSERT_EQ(result, 1);
        base::DibImage owned(out);
        EXPECT_EQ(out.header->width, c.width);
        EXPECT_EQ(out.header->height, c.height);
    }
    // The clipped corner keeps its pixel.
    base::BITMAPPTR out;
    // Source pixel (9, 5) lies at (9 - 7, 5 - 4) = (2, 1) of the clipped box.
    ASSERT_EQ(CutAndRotateBox(Packed(7, 40, 30, 4), kOrientUnchanged, &out, source.Record()), 1);
    base::DibImage owned(out);
    EXPECT_TRUE(InkAt(out, 2, 1));
}

TEST(RotatePackedBitmap, RefusesOtherAnglesAndLeavesTheImage) {
    base::DibImage image = BlankDib(5, 3);
    testing::SetInk(image, 1, 2);
    const base::DibHeader* before = image.Record().header;
    EXPECT_EQ(RotatePackedBitmap(image.Mutable(), 45), -1);
    EXPECT_EQ(image.Record().header, before);
    // The half turn sends (1, 2) to (5 - 1 - 1, 3 - 1 - 2) = (3, 0).
    EXPECT_EQ(RotatePackedBitmap(image.Mutable(), 180), 1);
    EXPECT_EQ(image.Width(), 5);
    EXPECT_TRUE(testing::Ink(image, 3, 0));
}

TEST(MirrorPackedBitmap, OddWidthKeepsItsMiddleColumn) {
    base::DibImage image = testing::DibFromArt({
        "#.#..",
        "..#.#",
    });
    ASSERT_EQ(MirrorPackedBitmap(kOrientMirrorColumnsTurned, image.Mutable()), image.Mutable());
    // An unknown code returns null and must not touch the pixels, since the comparison below still
    // expects just the one column mirroring.
    EXPECT_EQ(MirrorPackedBitmap(3, image.Mutable()), nullptr);
    const char* expected[] = {"#.#..", "..#.#"};  // rows bottom first after mirroring
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 5; ++x) EXPECT_EQ(testing::Ink(image, x, y), expected[y][x] == '#') << x << "," << y;
    }
    // This works on the already mirrored image, so both steps together amount to a half turn of
    // the drawing.
    ASSERT_EQ(MirrorPackedBitmap(kOrientMirrorRowsTransposed, image.Mutable()), image.Mutable());
    EXPECT_TRUE(testing::Ink(image, 0, 1));
    EXPECT_TRUE(testing::Ink(image, 4, 0));
}

TEST(RotateBoxByOrientation, BoxesFollowTheirPixels) {
    const Rect16 box{2, 5, 4, 1};  // 3 wide, 5 high in a 10 x 8 image
    // Columns 2..4 become rows 9 - 4 = 5 to 9 - 2 = 7, and rows 1..5 become columns 1..5. The
    // corners are reordered so that top stays the larger row.
    EXPECT_EQ(RotateBoxByOrientation(box, 10, 8, kOrientQuarterTurn), (Rect16{1, 7, 5, 5}));
    EXPECT_EQ(RotateBoxByOrientation(box, 10, 8, kOrientHalfTurn), (Rect16{5, 6, 7, 2}));
    EXPECT_EQ(RotateBoxByOrientation(box, 10, 8, kOrientThreeQuarterTurn), (Rect16{2, 4, 6, 2}));
    EXPECT_EQ(RotateBoxByOrientation(box, 10, 8, kOrientMirrorColumnsTurned), (Rect16{2, 4, 6, 2}));
    EXPECT_EQ(RotateBoxByOrientation(box, 10, 8, kOrientUnchanged), box);
}

}  // namespace
}  // namespace lexiscope::alphabetic
