// Slanted text stood upright: the shear that stands leaning strokes upright
// is found among the tried steps, and shearing by it moves each row by its
// height above the pivot row times the shear.
#include "engine/image/slant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "engine/base/dib.h"
#include "engine/base/dib_image.h"

using namespace lexiscope;
using namespace lexiscope::image;

namespace {

// A 1-bit image of the given size, all paper (set bits), padding bits too.
base::DibImage Paper(int width, int height) {
    base::BITMAPPTR out{};
    EXPECT_TRUE(base::CreateDib(&out, width, height, 1, 300, 300));
    base::DibImage own(out);
    const int64_t stride = base::DibRowStride(width, 1);
    std::fill(own.Mutable()->bits, own.Mutable()->bits + stride * height, uint8_t(0xFF));
    return own;
}

uint8_t* Row(base::DibImage& image, int y) {
    const base::BITMAPPTR& b = image.Record();
    return b.bits + int64_t(b.header->height - 1 - y) * base::DibRowStride(b.header->width, 1);
}

void SetInk(base::DibImage& image, int x, int y) { Row(image, y)[x >> 3] &= uint8_t(~(0x80 >> (x & 7))); }

bool IsInk(base::DibImage& image, int x, int y) { return (Row(image, y)[x >> 3] & (0x80 >> (x & 7))) == 0; }

int InkCount(base::DibImage& image) {
    int n = 0;
    for (int y = 0; y < image.Record().header->height; ++y)
        for (int x = 0; x < image.Record().header->width; ++x) n += IsInk(image, x, y);
    return n;
}

// (pivot - row) x shear / 1000 rounded to nearest, halves away from zero.
int Lean(int pivot, int row, int shear) {
    const int p = (pivot - row) * shear;
    return p >= 0 ? (p + 500) / 1000 : -((-p + 500) / 1000);
}

// Strokes two pixels wide and rows 10..39 tall at columns 20, 50, 80, 110,
// each leaning right by shear per 1,000 about row 25 (italic strokes).
constexpr int kTop = 10, kBottom = 39, kPivot = 25;
constexpr int kStrokes[] = {20, 50, 80, 110};

base::DibImage LeaningStrokes(int shear) {
    base::DibImage image = Paper(141, 50);
    for (const int x0 : kStrokes)
        for (int y = kTop; y <= kBottom; ++y)
            for (int dx = 0; dx < 2; ++dx) SetInk(image, x0 + dx + Lean(kPivot, y, shear), y);
    return image;
}

TEST(Slant, MeasureFindsTheShearThatStandsStrokesUpright) {
    for (const int shear : {0, kSlantStep, 3 * kSlantStep, 6 * kSlantStep, 9 * kSlantStep}) {
        SCOPED_TRACE(shear);
        base::DibImage image = LeaningStrokes(shear);
        EXPECT_EQ(MeasureSlant(image.Record(), base::ImageRect{0, kTop, 140, kBottom}, kPivot), shear);
        // A band reaching past the image is clipped to it.
        EXPECT_EQ(MeasureSlant(image.Record(), base::ImageRect{-40, -5, 400, 90}, kPivot), shear);
    }
}

TEST(Slant, MeasureAnswersUprightWhereItCannotMeasure) {
    base::DibImage leaning = LeaningStrokes(6 * kSlantStep);
    EXPECT_EQ(MeasureSlant(leaning.Record(), base::ImageRect{0, 42, 140, 49}, kPivot), 0);  // no ink there
    EXPECT_EQ(MeasureSlant(leaning.Record(), base::ImageRect{150, 0, 200, 49}, kPivot), 0);  // outside
    base::BITMAPPTR grey{};
    ASSERT_TRUE(base::CreateDib(&grey, 40, 20, 8, 300, 300));
    base::DibImage own(grey);
    EXPECT_EQ(MeasureSlant(own.Record(), base::ImageRect{0, 0, 39, 19}, 10), 0);
}

TEST(Slant, ShearUprightMovesEachRowByItsHeightAboveThePivot) {
    const int shear = 6 * kSlantStep;
    base::DibImage image = LeaningStrokes(shear);
    const int before = InkCount(image);
    ASSERT_TRUE(ShearUpright(image.Mutable(), kPivot, shear));
    EXPECT_EQ(InkCount(image), before);
    for (int y = kTop; y <= kBottom; ++y) {
        SCOPED_TRACE(y);
        for (int x = 0; x < 141; ++x) {
            const bool inStroke = std::any_of(std::begin(kStrokes), std::end(kStrokes),
                                              [&](int x0) { return x == x0 || x == x0 + 1; });
            EXPECT_EQ(IsInk(image, x, y), inStroke) << x;
        }
    }
}

TEST(Slant, ShearUprightLosesInkPastTheEdgesAndKeepsThePadding) {
    // Ink in the corners of a 13-pixel-wide image (three padding bits in each
    // row's second byte, cleared here to see that they are kept).
    base::DibImage image = Paper(13, 21);
    for (int y = 0; y < 21; ++y) Row(image, y)[1] &= uint8_t(~0x07);
    SetInk(image, 0, 0);    // top left: moves left by 2 (past the edge)
    SetInk(image, 12, 0);   // top right: moves to 10
    SetInk(image, 12, 20);  // bottom right: moves right by 2 (past the edge)
    SetInk(image, 0, 20);   // bottom left: moves to 2
    SetInk(image, 5, 10);   // the pivot row stays
    ASSERT_TRUE(ShearUpright(image.Mutable(), 10, 200));
    EXPECT_EQ(InkCount(image), 3);
    EXPECT_TRUE(IsInk(image, 10, 0));
    EXPECT_TRUE(IsInk(image, 2, 20));
    EXPECT_TRUE(IsInk(image, 5, 10));
    for (int y = 0; y < 21; ++y) EXPECT_EQ(Row(image, y)[1] & 0x07, 0) << y;
}

TEST(Slant, ShearUprightRefusesImagesThatAreNotOneBit) {
    base::BITMAPPTR grey{};
    ASSERT_TRUE(base::CreateDib(&grey, 40, 20, 8, 300, 300));
    base::DibImage own(grey);
    EXPECT_FALSE(ShearUpright(own.Mutable(), 10, 200));
    EXPECT_FALSE(ShearUpright(nullptr, 10, 200));
}

}  // namespace
