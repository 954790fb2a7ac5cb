// Quarter-turn rotation: pixel mapping on tiny images, round trips and a
// per-pixel check on rendered text at every depth (including sizes that are
// not whole tiles), and in-place and oriented forms.
#include "engine/base/rotate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/base/dib.h"
#include "engine/base/dib_image.h"
#include "tools/render/render.h"

namespace base = lexiscope::base;
namespace ts = lexiscope::testsupport;
using base::BITMAPPTR;

namespace {

// Bytes in one stored row with its padding, so 4 for the 3-pixel 1-bit image below. The 64-bit
// result keeps y * Stride(d) out of 32-bit arithmetic.
int64_t Stride(const BITMAPPTR& d) { return base::DibRowStride(d.header->width, d.header->bitsPerPixel); }

// Bytes of the pixel at (x, stored row y); 1-bit pixels as 0 or 1 in one byte.
std::vector<uint8_t> Pixel(const BITMAPPTR& d, int x, int y) {
    const int bpp = d.header->bitsPerPixel;
    const uint8_t* row = d.bits + y * Stride(d);
    // The leftmost pixel is the top bit of its byte. For 0x60 (0110 0000), x = 0 shifts by 7 and
    // gives 0, x = 1 shifts by 6 and gives 1.
    if (bpp == 1) return {static_cast<uint8_t>((row[x / 8] >> (7 - x % 8)) & 1)};
    // This path needs a depth of whole bytes. A 4-bit image would give n = 0 and empty vectors,
    // which compare equal whatever the pixels are.
    const int n = bpp / 8;
    return std::vector<uint8_t>(row + x * n, row + x * n + n);
}

// Rendered text at the given depth; colour depths get distinct channels so a
// swapped byte shows.
BITMAPPTR TextImage(int bpp, int width, int height) {
    const std::string font = ts::FindFont("DejaVuSans.ttf");
    // A non-fatal check, because gtest's ASSERT macros return without a value and so can't be used
    // in a function that returns one.
    EXPECT_FALSE(font.empty());
    const ts::GreyImage img = ts::RenderTextImage("Rot 9", font, 18, width, height, 3, 2);
    if (bpp == 1) return ts::GreyToDib1(img);
    if (bpp == 8) return ts::GreyToDib8(img);
    BITMAPPTR d;
    // The record goes back to the caller, and the tests hand it straight to a DibImage.
    EXPECT_TRUE(base::CreateDib(&d, width, height, bpp, 300, 300));
    const int n = bpp / 8;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = d.bits + y * Stride(d) + x * n;
            // The grey image counts rows from the top and the DIB stores the bottom row first, so
            // stored row 0 reads image row height - 1.
            const uint8_t v = img.at(x, height - 1 - y);
            p[0] = v;
            // The XOR makes this byte differ from p[0] for any v, so exchanging the two always
            // shows.
            p[1] = static_cast<uint8_t>(v ^ 0x55);
            // Depends on position, so even flat background pixels differ from their neighbours: by
            // 7 along a row and by 1 along a column, modulo 256.
            p[2] = static_cast<uint8_t>(x * 7 + y);
            // Never zero at the heights used here (at most 50, giving 148), so a form that clears
            // the fourth byte can be told from one that keeps it.
            if (n == 4) p[3] = static_cast<uint8_t>(y * 3 + 1);
        }
    return d;
}

// Where the pixel (x, y) of a W x H image lands for the angle.
void Mapped(int angle, int x, int y, int w, int h, int* tx, int* ty) {
    // w and h are the source's sizes, and y counts stored rows from the bottom. For a 3 x 2 image
    // at 90, the top-left pixel (0, 1) goes to (1, 2), the top-right of the 2 x 3 result, so the
    // turn is clockwise as seen. At 270 it goes to (0, 0), the bottom-left.
    switch (angle) {
        case 90: *tx = y, *ty = w - 1 - x; break;
        case 180: *tx = w - 1 - x, *ty = h - 1 - y; break;
        case 270: *tx = h - 1 - y, *ty = x; break;
        default: *tx = x, *ty = y; break;
    }
}

// Each pixel repeated k x k times, for PNGs that are easy to look at.
ts::GreyImage Enlarge(const ts::GreyImage& img, int k) {
    ts::GreyImage out(img.width * k, img.height * k, 0);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) out.at(x, y) = img.at(x / k, y / k);
    return out;
}

bool SameRows(const BITMAPPTR& a, const BITMAPPTR& b) {
    // The size test comes first so that memcmp can't run past the shorter image. Row padding is
    // compared too, which makes this stricter than comparing with Pixel.
    return a.header->imageSize == b.header->imageSize &&
           std::memcmp(a.bits, b.bits, a.header->imageSize) == 0;
}

}  // namespace

TEST(Rotate, ThreeByTwoOneBitQuarterTurn) {
    // Stored rows: row 1 (top) = 1 0 0, row 0 (bottom) = 0 1 1 (1 = set bit).
    base::DibImage src;
    ASSERT_TRUE(base::CreateDib(src.Mutable(), 3, 2, 1, 300, 300));
    src.Record().bits[0] = 0x60;  // row 0: x1, x2 set
    // Row 1 starts at byte 4 because three 1-bit pixels are padded to a 4-byte row.
    src.Record().bits[4] = 0x80;  // row 1: x0 set
    struct Case {
        int16_t angle;
        int width, height;
    } cases[] = {{90, 2, 3}, {270, 2, 3}, {180, 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        base::DibImage out;
        ASSERT_TRUE(base::RotateDib(src.Mutable(), out.Mutable(), c.angle));
        ASSERT_EQ(out.Record().header->width, c.width);
        ASSERT_EQ(out.Record().header->height, c.height);
        // Widths 2 and 3 both fit one 4-byte row, so the size is 12 bytes for the quarter turns
        // and 8 for 180.
        EXPECT_EQ(out.Record().header->imageSize, static_cast<uint32_t>(4 * c.height));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                int tx, ty;
                Mapped(c.angle, x, y, 3, 2, &tx, &ty);
                EXPECT_EQ(Pixel(out.Record(), tx, ty), Pixel(src.Record(), x, y)) << x << "," << y;
            }
        // Bits past the width are clear, the padding bytes zero.
        for (int y = 0; y < c.height; ++y) {
            // The mask selects the unused low bits of the first byte: 0x3F for width 2, 0x1F for
            // width 3.
            EXPECT_EQ(out.Record().bits[y * 4] & (0xFF >> c.width), 0);
            EXPECT_EQ(out.Record().bits[y * 4 + 1] | out.Record().bits[y * 4 + 2] | out.Record().bits[y * 4 + 3], 0);
        }
    }
    // The source's top-left pixel ends at the top-right corner after 90 degrees.
    base::DibImage turned;
    ASSERT_TRUE(base::RotateDib(src.Mutable(), turned.Mutable(), 90));
    EXPECT_EQ(Pixel(turned.Record(), 1, 2)[0], 1);
    // This neighbour comes from source (0, 0), a clear bit, so the set corner is not just a filled
    // row.
    EXPECT_EQ(Pixel(turned.Record(), 0, 2)[0], 0);
}

TEST(Rotate, EveryPixelLandsWhereTheTurnSendsIt) {
    // Sizes: whole register tiles, and odd sizes that leave strips on both
    // sides (50 wide: one tile pair, one single tile and a 2-row strip).
    struct Size {
        int width, height;
    } sizes[] = {{64, 32}, {77, 35}, {13, 50}, {50, 37}};
    for (int bpp : {1, 8, 24, 32}) {
        for (const Size& size : sizes) {
            base::DibImage src{TextImage(bpp, size.width, size.height)};
            for (int16_t angle : {90, 180, 270}) {
                for (bool bitmapForm : {false, true}) {
                    SCOPED_TRACE(testing::Message() << bpp << " bpp " << size.width << "x" << size.height << " angle "
                                                    << angle << (bitmapForm ? " RotateBitmap" : " RotateDib"));
                    base::DibImage out;
                    // The two forms report success differently: RotateBitmap returns 1, RotateDib
                    // a truth value.
                    ASSERT_TRUE(bitmapForm ? base::RotateBitmap(src.Mutable(), out.Mutable(), angle) == 1
                                           : base::RotateDib(src.Mutable(), out.Mutable(), angle));
                    const bool quarter = angle != 180;
                    ASSERT_EQ(out.Record().header->width, quarter ? size.height : size.width);
                    ASSERT_EQ(out.Record().header->height, quarter ? size.width : size.height);
                    for (int y = 0; y < size.height; ++y)
                        for (int x = 0; x < size.width; ++x) {
                            int tx, ty;
                            Mapped(angle, x, y, size.width, size.height, &tx, &ty);
                            std::vector<uint8_t> expected = Pixel(src.Record(), x, y);
                            // At 32 bits RotateBitmap writes zero to the fourth byte, while
                            // RotateDib carries it over.
                            if (bpp == 32 && bitmapForm) expected[3] = 0;
                            ASSERT_EQ(Pixel(out.Record(), tx, ty), expected) << x << "," << y;
                        }
                    // One combination is enough for viewing. The asserts above leave the test on a
                    // mismatch, so these pictures are written only for a turn that passed.
                    if (bpp == 1 && size.width == 77 && angle == 90 && !bitmapForm) {
                        ts::WritePng("rotate_source.png", Enlarge(ts::DibToGrey(src.Record()), 4));
                        ts::WritePng("rotate_90.png", Enlarge(ts::DibToGrey(out.Record()), 4));
                    }
                }
            }
        }
    }
}

TEST(Rotate, QuarterThenThreeQuartersRestoresTheImage) {
    for (int bpp : {1, 8, 24, 32}) {
        SCOPED_TRACE(bpp);
        base::DibImage src{TextImage(bpp, 45, 21)};
        base::DibImage once, back;
        ASSERT_TRUE(base::RotateDib(src.Mutable(), once.Mutable(), 90));
        // The angles add up to a full turn. Pixel (x, y) goes to (y, 44 - x) in the 21 x 45 image,
        // then to (45 - 1 - (44 - x), y), which is (x, y) again.
        ASSERT_TRUE(base::RotateDib(once.Mutable(), back.Mutable(), 270));
        EXPECT_EQ(back.Record().header->width, 45);
        EXPECT_EQ(std::memcmp(back.Record().header, src.Record().header, sizeof(base::DibHeader)), 0);
        // Pixel for pixel: row padding is cleared by the turn.
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 45; ++x) ASSERT_EQ(Pixel(back.Record(), x, y), Pixel(src.Record(), x, y));
        if (bpp == 32) {
            base::DibImage b1, b2;
            ASSERT_EQ(base::RotateBitmap(src.Mutable(), b1.Mutable(), 90), 1);
            ASSERT_EQ(base::RotateBitmap(b1.Mutable(), b2.Mutable(), 270), 1);
            for (int y = 0; y < 21; ++y)
                for (int x = 0; x < 45; ++x) {
                    std::vector<uint8_t> expected = Pixel(src.Record(), x, y);
                    expected[3] = 0;
                    ASSERT_EQ(Pixel(b2.Record(), x, y), expected);
                }
        }
    }
}

TEST(Rotate, OtherAnglesCopyAndUnsupportedDepthsFail) {
    base::DibImage src{TextImage(24, 30, 10)};
    // Angles are not normalised: -90 is not taken as 270, and anything but 90, 180 and 270 gives a
    // plain copy with success.
    for (int16_t angle : {0, 45, -90, 360}) {
        SCOPED_TRACE(angle);
        base::DibImage out;
        ASSERT_TRUE(base::RotateDib(src.Mutable(), out.Mutable(), angle));
        EXPECT_EQ(std::memcmp(out.Record().header, src.Record().header, sizeof(base::DibHeader)), 0);
        EXPECT_TRUE(SameRows(out.Record(), src.Record()));
    }
    for (int bpp : {16, 4}) {
        base::DibImage odd;
        ASSERT_TRUE(base::CreateDib(odd.Mutable(), 8, 8, bpp, 300, 300));
        // A bare record, since the calls are expected to fail and leave no image to release.
        BITMAPPTR out;
        EXPECT_FALSE(base::RotateDib(odd.Mutable(), &out, 90));
        EXPECT_EQ(out.header, nullptr);
        EXPECT_EQ(base::RotateBitmap(odd.Mutable(), &out, 180), 0);
        // Copies the record, not the image, so the check below compares addresses: a failed
        // in-place turn must leave the same block attached.
        BITMAPPTR before = odd.Record();
        EXPECT_EQ(base::RotateDibInPlace(odd.Mutable(), 90), 0);
        EXPECT_EQ(odd.Record().header, before.header);  // kept its image
    }
}

TEST(Rotate, MissingColourCountIsFilledInBothImages) {
    base::DibImage src{TextImage(8, 20, 6)};
    src.Record().header->coloursUsed = 0;
    base::DibImage out;
    ASSERT_TRUE(base::RotateDib(src.Mutable(), out.Mutable(), 90));
    // RotateDib writes the full count back into its source as well, so a caller must pass a source
    // header that can be modified.
    EXPECT_EQ(src.Record().header->coloursUsed, 256u);
    EXPECT_EQ(out.Record().header->coloursUsed, 256u);
    EXPECT_EQ(std::memcmp(out.Record().palette, src.Record().palette, 1024), 0);

    // A colour count past the depth's palette copies only the palette.
    base::DibImage one{TextImage(1, 9, 9)};
    one.Record().header->coloursUsed = 300;
    base::DibImage turned;
    ASSERT_TRUE(base::RotateDib(one.Mutable(), turned.Mutable(), 270));
    // The pixels follow a 40-byte header and two 4-byte palette entries, 48 bytes in. Trusting the
    // count of 300 would put them at 40 + 1200.
    EXPECT_EQ(turned.Record().bits, reinterpret_cast<uint8_t*>(turned.Record().header) + 48);
}

TEST(Rotate, InPlaceAndOrientedForms) {
    base::DibImage src{TextImage(8, 31, 17)};
    base::DibImage expected;
    // The reference for the other forms below, which must all produce these same rows.
    ASSERT_TRUE(base::RotateDib(src.Mutable(), expected.Mutable(), 270));

    base::DibImage inPlace;
    // Turns a duplicate, because src is still needed unrotated by the later steps.
    ASSERT_EQ(base::DuplicateDib(src.Mutable(), inPlace.Mutable(), 1), 1);
    ASSERT_EQ(base::RotateDibInPlace(inPlace.Mutable(), 270), 1);
    EXPECT_TRUE(SameRows(inPlace.Record(), expected.Record()));

    base::DibImage oriented;
    // The destination comes first here, the reverse of RotateDib.
    ASSERT_EQ(base::CopyPixelsToDibOriented(oriented.Mutable(), base::kOrientation270, src.Mutable()), 1);
    EXPECT_TRUE(SameRows(oriented.Record(), expected.Record()));
    BITMAPPTR none;
    // Orientations 0 and 5 are both refused with 0, and the destination record stays empty.
    EXPECT_EQ(base::CopyPixelsToDibOriented(&none, 0, src.Mutable()), 0);
    EXPECT_EQ(base::CopyPixelsToDibOriented(&none, 5, src.Mutable()), 0);
    EXPECT_EQ(none.header, nullptr);

    base::PackedDib* packed = nullptr;
    ASSERT_EQ(base::PackPixelsAsDib(31, 17, 8, src.Record().bits, &packed, 0), 1);
    // A non-null marker that is never dereferenced. Starting from null, a failing call that stored
    // null in out would go unnoticed.
    base::PackedDib* sentinel = reinterpret_cast<base::PackedDib*>(&packed);
    base::PackedDib* out = sentinel;
    EXPECT_EQ(base::DuplicatePackedDibOriented(&out, 5, packed), 0);
    EXPECT_EQ(out, sentinel);
    EXPECT_EQ(base::DuplicatePackedDibOriented(&out, 1, nullptr), 0);
    EXPECT_EQ(out, sentinel);

    ASSERT_EQ(base::DuplicatePackedDibOriented(&out, base::kOrientationUpright, packed), 1);
    // A packed DIB is one block of header, 256 four-byte palette entries and pixels, so one memcmp
    // covers all three.
    EXPECT_EQ(std::memcmp(out, packed, 40 + 1024 + packed->imageSize), 0);
    // The next call overwrites out, so this copy has to be freed first.
    std::free(out);

    ASSERT_EQ(base::DuplicatePackedDibOriented(&out, base::kOrientation270, packed), 1);
    EXPECT_EQ(out->width, 17);
    EXPECT_EQ(std::memcmp(reinterpret_cast<uint8_t*>(out) + 40 + 1024, expected.Record().bits, out->imageSize), 0);
    std::free(out);

    // Takes the address of the pointer, so the block may be replaced. Use packed only as it stands
    // after the call, including for the final free.
    ASSERT_EQ(base::RotatePackedDibInPlace(&packed, 270), 1);
    EXPECT_EQ(std::memcmp(reinterpret_cast<uint8_t*>(packed) + 40 + 1024, expected.Record().bits, packed->imageSize), 0);
    std::free(packed);
}
