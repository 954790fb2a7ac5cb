// Image record: creation limits, crops and grey conversion on rendered text,
// palette normalisation, reduction, header helpers and the 1-bit area helpers.
#include "engine/base/dib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/dib_image.h"
#include "engine/base/engine_state.h"
#include "tools/render/render.h"

namespace base = lexiscope::base;
namespace ts = lexiscope::testsupport;
using base::BITMAPPTR;
using lexiscope::base::DaBlockRecord;
using lexiscope::base::DaOverlapRecord;
using lexiscope::base::Rect16;

namespace {

// Tests the image record functions: creation, crops, grey conversion, reduction, header arithmetic
// and the whitening of 1-bit areas. The usual path is to render a small text picture top-down,
// turn it into a DIB, run one function, turn the result back and compare it with the same crop cut
// from the grey picture. DIB rows are stored bottom row first, so Rect16 regions count y upwards
// while ImageRect boxes and block records count it downwards. In 1-bit rows a set bit is white and
// a clear bit is ink.
int64_t Stride(const BITMAPPTR& d) { return base::DibRowStride(d.header->width, d.header->bitsPerPixel); }

// 1-bit pixel at column x of stored row r: true when set (background).
bool Bit(const BITMAPPTR& d, int x, int r) { return (d.bits[r * Stride(d) + x / 8] >> (7 - x % 8)) & 1; }
// The leftmost pixel is the top bit of its byte, so x = 3 uses mask 0x10. r is a stored row, which
// makes 0 the bottom row of the picture.
void SetBit(uint8_t* rows, int64_t stride, int x, int r, bool on) {
    uint8_t& b = rows[r * stride + x / 8];
    const uint8_t m = static_cast<uint8_t>(0x80 >> (x % 8));
    b = on ? (b | m) : (b & ~m);
}

// Grey text fixture: "Lex 42" in DejaVu Sans, top-down.
ts::GreyImage TextFixture(int width = 61, int height = 23) {
    const std::string font = ts::FindFont("DejaVuSans.ttf");
    // An ASSERT would not compile here, since it returns without a value from a function that must
    // return an image.
    EXPECT_FALSE(font.empty());
    return ts::RenderTextImage("Lex 42", font, 16, width, height, 2, 2);
}

// Top-down crop of a grey image.
ts::GreyImage CropGrey(const ts::GreyImage& img, int left, int top, int width, int height) {
    // Cuts the expected picture without using the code under test. Nothing is clipped, so the box
    // must lie inside img.
    ts::GreyImage out(width, height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out.at(x, y) = img.at(left + x, top + y);
    return out;
}

// Each pixel repeated k x k times, for PNGs that are easy to look at.
ts::GreyImage Enlarge(const ts::GreyImage& img, int k) {
    ts::GreyImage out(img.width * k, img.height * k, 0);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) out.at(x, y) = img.at(x / k, y / k);
    return out;
}

// The y-up region of a top-down box of an image of the given height.
Rect16 YUp(int left, int top, int right, int bottom, int imageHeight) {
    // All edges are inclusive. In an image 24 high, top 0 becomes 23 and bottom 23 becomes 0, so a
    // valid y-up region has top >= bottom.
    return Rect16{static_cast<int16_t>(left), static_cast<int16_t>(imageHeight - 1 - top),
                  static_cast<int16_t>(right), static_cast<int16_t>(imageHeight - 1 - bottom)};
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------

TEST(DibCreate, HeaderPaletteAndWhiteRowsPerDepth) {
    // A palette exists for depths 1 and 8 in this list; the deeper formats have none.
    struct Case {
        int bpp;
        uint32_t colours;
    } cases[] = {{1, 2}, {8, 256}, {16, 0}, {24, 0}, {32, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpp);
        base::DibImage g;
        // Width 13 needs row padding at each of these depths but 32: 1 bit takes 4 bytes, 8 bits
        // 16, 16 bits 28 and 24 bits 40.
        ASSERT_TRUE(base::CreateDib(g.Mutable(), 13, 5, c.bpp, 300, 1234));
        const base::DibHeader& h = *g.Record().header;
        EXPECT_EQ(h.headerSize, 40u);
        EXPECT_EQ(h.width, 13);
        EXPECT_EQ(h.height, 5);
        EXPECT_EQ(h.planes, 1);
        EXPECT_EQ(h.coloursUsed, c.colours);
        // The resolution arguments are stored as given, without conversion from dots per inch. The
        // two values differ so that a swap would show.
        EXPECT_EQ(h.xPixelsPerMetre, 300);
        EXPECT_EQ(h.yPixelsPerMetre, 1234);
        EXPECT_EQ(h.imageSize, static_cast<uint32_t>(base::DibRowStride(13, c.bpp) * 5));
        EXPECT_EQ(reinterpret_cast<uint8_t*>(g.Record().palette), reinterpret_cast<uint8_t*>(g.Record().header) + 40);
        // Header, palette and rows share one block. Without a palette the rows start right after
        // the 40 header bytes.
        EXPECT_EQ(g.Record().bits, reinterpret_cast<uint8_t*>(g.Record().palette) + 4 * c.colours);
        // imageSize covers the row padding too, so the padding bytes must also be 0xFF.
        for (uint32_t i = 0; i < h.imageSize; ++i) ASSERT_EQ(g.Record().bits[i], 0xFF);
        if (c.bpp == 1) {
            EXPECT_EQ(g.Record().palette[0].red | g.Record().palette[0].green | g.Record().palette[0].blue, 0);
            EXPECT_EQ(g.Record().palette[1].red & g.Record().palette[1].green & g.Record().palette[1].blue, 255);
        }
        if (c.bpp == 8) {
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE(g.Record().palette[i].blue == i && g.Record().palette[i].green == i && g.Record().palette[i].red == i &&
                            g.Record().palette[i].reserved == 0);
        }
    }
}

TEST(DibCreate, RefusesBadSizesAndDepths) {
    // The limit is on the pixel count, 100,000,000, whatever the depth: 10001 x 10000 is refused,
    // and so is a single row of 100,000,001 at 1 bit.
    struct Case {
        int32_t width, height;
        int bpp;
    } cases[] = {{0, 5, 8}, {5, 0, 8}, {-3, 5, 8}, {5, -1, 1}, {10001, 10000, 8}, {100'000'001, 1, 1},
                 {5, 5, 3},  {5, 5, 0}, {5, 5, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "@" << c.bpp);
        BITMAPPTR d;
        uint8_t marker = 0;
        // A recognisable address in bits shows that a refused CreateDib clears the header pointer
        // and leaves this field alone.
        d.bits = &marker;
        EXPECT_FALSE(base::CreateDib(&d, c.width, c.height, c.bpp, 300, 300));
        EXPECT_EQ(d.header, nullptr);
        EXPECT_EQ(d.bits, &marker);  // left untouched
        EXPECT_EQ(base::InitDib(&d, c.width, c.height, c.bpp, 300, 300, 1), 0);
        EXPECT_FALSE(base::CreatePackedDib(&d, c.width, c.height, c.bpp, 300, 300));
    }
    // Exactly the limit is accepted.
    base::DibImage g;
    // At 1 bit a row takes 1252 bytes, so this largest image needs only about 12.5 MB.
    EXPECT_TRUE(base::CreateDib(g.Mutable(), 10000, 10000, 1, 300, 300));
}

TEST(DibCreate, InitIntoCallerBlockAndPackedIsZeroed) {
    // Header 40, two palette entries 8, and three rows of 4 bytes, since 20 pixels take 3 bytes
    // padded to 4. The 0xAB filler makes bytes that were not written visible.
    std::vector<uint8_t> block(40 + 8 + 4 * 3, 0xAB);
    BITMAPPTR d;
    d.header = reinterpret_cast<base::DibHeader*>(block.data());
    // With a last argument of 0, InitDib fills the block that d.header already points to, so the
    // caller must have made it large enough.
    ASSERT_EQ(base::InitDib(&d, 20, 3, 1, 300, 300, 0), 1);
    EXPECT_EQ(d.bits, block.data() + 48);
    EXPECT_EQ(d.header->imageSize, 12u);
    EXPECT_EQ(block[40 + 3], 0);  // reserved byte of entry 0
    EXPECT_EQ(block[44 + 3], 0);
    for (size_t i = 48; i < block.size(); ++i) EXPECT_EQ(block[i], 0xFF);
    BITMAPPTR none;
    EXPECT_EQ(base::InitDib(&none, 20, 3, 1, 300, 300, 0), 0);  // no block to fill

    // The header and palette alone: the same bytes as InitDib's, the rows untouched.
    std::vector<uint8_t> full(40 + 4 * 256 + 8 * 2, 0xAB), headerOnly(full.size(), 0xAB);
    BITMAPPTR a, b;
    a.header = reinterpret_cast<base::DibHeader*>(full.data());
    b.header = reinterpret_cast<base::DibHeader*>(headerOnly.data());
    ASSERT_EQ(base::InitDib(&a, 5, 2, 8, 2835, 3780, 0), 1);
    ASSERT_EQ(base::InitDibHeader(&b, 5, 2, 8, 2835, 3780), 1);
    EXPECT_EQ(b.bits, headerOnly.data() + 40 + 4 * 256);
    EXPECT_EQ(b.palette, reinterpret_cast<base::RgbQuad*>(headerOnly.data() + 40));
    // Both blocks began with the same filler, so the equal 1064 bytes mean that the two functions
    // wrote the same header and palette.
    EXPECT_TRUE(std::equal(full.begin(), full.begin() + 40 + 4 * 256, headerOnly.begin()));
    for (size_t i = 40 + 4 * 256; i < full.size(); ++i) {
        EXPECT_EQ(full[i], 0xFF);
        EXPECT_EQ(headerOnly[i], 0xAB);
    }
    EXPECT_EQ(base::InitDibHeader(&none, 5, 2, 8, 300, 300), 0);
    BITMAPPTR oddDepth;
    oddDepth.header = b.header;
    EXPECT_EQ(base::InitDibHeader(&oddDepth, 5, 2, 7, 300, 300), 0);  // no such depth

    // Copies of ready-made rows, plain and packed.
    const std::vector<uint8_t> rows = {1, 2, 3, 4, 5, 6, 7, 8};
    base::DibImage copy;
    ASSERT_EQ(base::CopyPixelsToDib(1, 2, 24, rows.data(), copy.Mutable(), 0), 1);
    EXPECT_EQ(std::memcmp(copy.Record().bits, rows.data(), 8), 0);
    EXPECT_EQ(copy.Record().header->xPixelsPerMetre, base::kEngineResolution);
    BITMAPPTR refused;
    // A last argument of 1 is refused here, as are null rows in the next call.
    EXPECT_EQ(base::CopyPixelsToDib(1, 2, 24, rows.data(), &refused, 1), 0);
    EXPECT_EQ(base::CopyPixelsToDib(1, 2, 24, nullptr, &refused, 0), 0);
    // The odd starting value shows that success really writes 0.
    int error = -5;
    base::PackedDib* packed = base::PackPixelsAsDibOrNull(1, 2, 24, rows.data(), 0, &error);
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(std::memcmp(reinterpret_cast<uint8_t*>(packed) + 40, rows.data(), 8), 0);
    // The pointer starts with an unrelated address to show that the call replaces it. After the
    // free below it is stale, and the refused copy has to set it to null.
    base::PackedDib* dup = reinterpret_cast<base::PackedDib*>(&error);
    ASSERT_EQ(base::DuplicatePackedDib(&dup, packed, 0), 1);
    EXPECT_EQ(std::memcmp(dup, packed, 48), 0);
    std::free(dup);
    EXPECT_EQ(base::DuplicatePackedDib(&dup, nullptr, 0), 0);
    EXPECT_EQ(dup, nullptr);
    std::free(packed);
}

TEST(DibCreate, DuplicateDibCopiesPaletteAndRowsAndRecomputedFixesSize) {
    const ts::GreyImage img = TextFixture();
    base::DibImage src{ts::GreyToDib8(img)};
    base::DibImage copy;
    ASSERT_EQ(base::DuplicateDib(src.Mutable(), copy.Mutable(), 1), 1);
    EXPECT_EQ(ts::DibToGrey(copy.Record()).pixels, img.pixels);
    EXPECT_EQ(std::memcmp(copy.Record().palette, src.Record().palette, 1024), 0);

    // A packed block whose image-size field is 0 gets it rewritten and copied whole.
    const std::vector<uint8_t> rows(base::DibRowStride(5, 8) * 2, 7);
    base::PackedDib* packed = nullptr;
    ASSERT_EQ(base::PackPixelsAsDib(5, 2, 8, rows.data(), &packed, 0), 1);
    // The copy length depends on this field, so a stored 0 has to be worked out again: two rows of
    // 8 bytes give 16. The function writes the value into the source block as well.
    packed->imageSize = 0;
    int error = 1;
    base::PackedDib* dup = base::DuplicatePackedDibRecomputed(packed, 0, &error);
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(packed->imageSize, 16u);
    // The last byte of the rows: the copy took all 40 + 1024 + 16 bytes.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(dup)[40 + 1024 + 15], 7);
    std::free(dup);
    std::free(packed);
}

TEST(DibCreate, FreeClearsRecordAndIgnoresNull) {
    BITMAPPTR d;
    ASSERT_TRUE(base::CreateDib(&d, 4, 4, 8, 300, 300));
    base::FreeDib(&d);
    EXPECT_EQ(d.header, nullptr);
    EXPECT_EQ(d.palette, nullptr);
    EXPECT_EQ(d.bits, nullptr);
    // FreeDib cleared the record, so a second call finds nothing to free.
    base::FreeDib(&d);
    base::FreeDib(nullptr);
    ASSERT_TRUE(base::CreateDib(&d, 4, 4, 8, 300, 300));
    base::FreeDibBlock(&d);
    EXPECT_EQ(d.header, nullptr);
}

// ---------------------------------------------------------------------------
// Grey conversion
// ---------------------------------------------------------------------------

TEST(DibGrey, PureColoursGiveWeightedGrey) {
    // Each case: the colour as red, green, blue and the grey expected.
    struct Case {
        uint8_t red, green, blue, grey;
    } cases[] = {{255, 0, 0, 79}, {0, 255, 0, 143}, {0, 0, 255, 31}, {255, 255, 255, 255}, {0, 0, 0, 0},
                 {100, 200, 50, (5 * 100 + 9 * 200 + 2 * 50) / 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.red) << "," << int(c.green) << "," << int(c.blue));
        // 24 bpp stores blue, green, red; 32 bpp red, green, blue, x.
        for (int bpp : {24, 32}) {
            base::DibImage src;
            ASSERT_TRUE(base::CreateDib(src.Mutable(), 1, 1, bpp, 300, 300));
            uint8_t* p = src.Record().bits;
            if (bpp == 24) {
                p[0] = c.blue, p[1] = c.green, p[2] = c.red;
            } else {
                // The fourth byte is unused in the conversion; a value other than 0 or 255 would
                // show if it leaked into the grey.
                p[0] = c.red, p[1] = c.green, p[2] = c.blue, p[3] = 0x5A;
            }
            base::DibImage out;
            // Edges are inclusive, so a region of four zeros is one pixel.
            ASSERT_EQ(base::CropDibToGrey(src.Mutable(), out.Mutable(), Rect16{0, 0, 0, 0}, 0, 1), 1);
            EXPECT_EQ(out.Record().header->bitsPerPixel, 8);
            EXPECT_EQ(out.Record().bits[0], c.grey) << bpp << " bpp";
        }
    }
}

TEST(DibGrey, SixteenBitReadings) {
    // value, 5-5-5 grey, 5-6-5 grey
    struct Case {
        uint16_t value;
        uint8_t grey555, grey565;
    } cases[] = {{0x7FFF, 248, 210}, {0xFFFF, 248, 250}, {0x001F, 31, 31}, {0x7C00, 77, 109}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        base::DibImage src;
        ASSERT_TRUE(base::CreateDib(src.Mutable(), 1, 1, 16, 300, 300));
        src.Record().bits[0] = static_cast<uint8_t>(c.value & 0xFF);
        src.Record().bits[1] = static_cast<uint8_t>(c.value >> 8);
        base::DibImage g555, g565;
        // The header says only 16 bits per pixel, so the caller chooses the reading by choosing
        // the function.
        ASSERT_EQ(base::CropDibToGrey(src.Mutable(), g555.Mutable(), Rect16{0, 0, 0, 0}, 0, 1), 1);
        ASSERT_EQ(base::CropDib565ToGrey(src.Mutable(), g565.Mutable(), Rect16{0, 0, 0, 0}, 0, 1), 1);
        EXPECT_EQ(g555.Record().bits[0], c.grey555);
        EXPECT_EQ(g565.Record().bits[0], c.grey565);
    }
    base::DibImage src24{ts::GreyToDib24(TextFixture())};
    base::DibImage out;
    // The 5-6-5 reading accepts no 24-bit source.
    EXPECT_EQ(base::CropDib565ToGrey(src24.Mutable(), out.Mutable(), Rect16{0, 0, 0, 0}, 0, 1), 0);
}

TEST(DibGrey, CropOfTextKeepsOrientationAndReusesBlock) {
    const ts::GreyImage img = TextFixture();
    base::DibImage src{ts::GreyToDib24(img)};  // grey pixels: (2 + 9 + 5) v / 16 = v
    const int left = 5, top = 3, width = 37, height = 14;
    // The box is measured from the top of the picture; YUp turns rows 3 to 16 of 23 into y 19 down
    // to 6.
    const Rect16 region = YUp(left, top, left + width - 1, top + height - 1, img.height);
    base::DibImage out;
    ASSERT_EQ(base::CropDibToGrey(src.Mutable(), out.Mutable(), region, 0, 1), 1);
    EXPECT_EQ(out.Record().header->width, width);
    EXPECT_EQ(out.Record().header->height, height);
    EXPECT_EQ(out.Record().header->xPixelsPerMetre, src.Record().header->xPixelsPerMetre);
    const ts::GreyImage expected = CropGrey(img, left, top, width, height);
    EXPECT_EQ(ts::DibToGrey(out.Record()).pixels, expected.pixels);
    ts::WritePng("dib_grey_crop.png", Enlarge(ts::DibToGrey(out.Record()), 8));

    // The same block re-initialised for a smaller crop of another place.
    const Rect16 second = YUp(20, 0, 39, 9, img.height);
    // A last argument of 0 reuses the block already in out. The new crop is 20 x 10, smaller than
    // the 37 x 14 the block was made for.
    ASSERT_EQ(base::CropDibToGrey(src.Mutable(), out.Mutable(), second, 0, 0), 1);
    EXPECT_EQ(ts::DibToGrey(out.Record()).pixels, CropGrey(img, 20, 0, 20, 10).pixels);

    // Whole-image form.
    base::DibImage whole;
    ASSERT_EQ(base::DibToGrey(src.Mutable(), whole.Mutable(), 1), 1);
    EXPECT_EQ(ts::DibToGrey(whole.Record()).pixels, img.pixels);
}

TEST(DibGrey, RegionsOutsideTheSourceAreRefused) {
    base::DibImage src{ts::GreyToDib24(TextFixture(30, 20))};
    // Valid coordinates are 0 to 29 across and 0 to 19 up. Each entry breaks one rule, and
    // out-of-range regions are refused, not clipped.
    const Rect16 bad[] = {
        {0, 19, 30, 0},   // right edge one past the width
        {0, 20, 29, 0},   // top one past the height
        {-1, 19, 29, 0},  // left before the first column
        {0, 19, 29, -1},  // bottom below the first row
        {10, 19, 9, 0},   // empty: right < left
        {0, 5, 29, 6},    // empty: top < bottom
    };
    for (const Rect16& r : bad) {
        SCOPED_TRACE(testing::Message() << r.left << "," << r.top << "," << r.right << "," << r.bottom);
        BITMAPPTR out;
        EXPECT_EQ(base::CropDibToGrey(src.Mutable(), &out, r, 0, 1), 0);
        EXPECT_EQ(base::CropDibConvert(src.Mutable(), &out, r, 0, 1), 0);
        EXPECT_EQ(out.header, nullptr);
    }
}

// ---------------------------------------------------------------------------
// Same-depth crops
// ---------------------------------------------------------------------------

TEST(DibCrop, OneBitCropsAtEveryShiftMatchTheSource) {
    // 64 columns fill 8 bytes exactly, so there is no row padding to hide a read past the end of
    // the last row.
    const ts::GreyImage img = TextFixture(64, 24);
    base::DibImage black{ts::GreyToDib1(img)};
    // A white-first copy of the same picture: bits inverted, palette swapped.
    base::DibImage white;
    ASSERT_EQ(base::DuplicateDib(black.Mutable(), white.Mutable(), 1), 1);
    for (uint32_t i = 0; i < white.Record().header->imageSize; ++i) white.Record().bits[i] = ~white.Record().bits[i];
    // Inverting the bits and swapping the palette cancel out, so both images show the same picture
    // and share one expected crop.
    std::swap(white.Record().palette[0], white.Record().palette[1]);

    // Regions reaching the right edge and the top row read the last byte of
    // the last row: a shifted copy must not read past it.
    struct Case {
        int left, top, right, bottom;
    } cases[] = {{0, 0, 63, 23}, {3, 0, 63, 23}, {8, 2, 40, 20}, {13, 5, 50, 23}, {7, 0, 7, 23}, {1, 1, 62, 22}};
    for (const Case& c : cases) {
        for (BITMAPPTR* src : {black.Mutable(), white.Mutable()}) {
            SCOPED_TRACE(testing::Message() << c.left << "," << c.top << " white-first " << (src == white.Mutable()));
            const ts::GreyImage expected =
                CropGrey(ts::DibToGrey(black.Record()), c.left, c.top, c.right - c.left + 1, c.bottom - c.top + 1);
            base::DibImage out;
            ASSERT_EQ(base::CropDibConvert(src, out.Mutable(), YUp(c.left, c.top, c.right, c.bottom, 24), 0, 1), 1);
            // The result has black as entry 0 whichever way round the source was, so a white-first
            // source needs its bits inverted as they are copied.
            EXPECT_EQ(out.Record().palette[0].red, 0);
            EXPECT_EQ(out.Record().palette[1].red, 255);
            EXPECT_EQ(ts::DibToGrey(out.Record()).pixels, expected.pixels);

            // CropDib takes bare rows and no palette, so it cannot tell that a source is
            // white-first.
            if (src == black.Mutable()) {
                base::DibImage raw;
                ASSERT_TRUE(base::CropDib(64, 24, 1, src->bits, raw.Mutable(),
                                         base::ImageRect{c.left, c.top, c.right, c.bottom}));
                // Bare rows carry no resolution, so the engine's own value is filled in.
                EXPECT_EQ(raw.Record().header->xPixelsPerMetre, base::kEngineResolution);
                EXPECT_EQ(ts::DibToGrey(raw.Record()).pixels, expected.pixels);
            }
        }
    }
}

TEST(DibCrop, BitsPastTheWidthComeFromTheSource) {
    // Source row: 0b10110011 0b01010101; a crop from column 3, 5 wide.
    base::DibImage src;
    ASSERT_TRUE(base::CreateDib(src.Mutable(), 16, 1, 1, 300, 300));
    src.Record().bits[0] = 0xB3;
    src.Record().bits[1] = 0x55;
    base::DibImage out;
    ASSERT_EQ(base::CropDibConvert(src.Mutable(), out.Mutable(), Rect16{3, 0, 7, 0}, 0, 1), 1);
    // 0xB3 << 3 leaves 0x98 in the byte and 0x55 >> 5 is 2, which gives 0x9A. The crop is 5 wide,
    // so the low three bits are columns 8 to 10 of the source and lie past the width. Comparing
    // whole bytes of two crops would see them.
    EXPECT_EQ(out.Record().bits[0], static_cast<uint8_t>((0xB3 << 3) | (0x55 >> 5)));
    base::DibImage aligned;
    ASSERT_EQ(base::CropDibConvert(src.Mutable(), aligned.Mutable(), Rect16{8, 0, 10, 0}, 0, 1), 1);
    // Starting on a byte boundary, the byte is copied whole although the crop is 3 wide.
    EXPECT_EQ(aligned.Record().bits[0], 0x55);
}

TEST(DibCrop, EightBitColourPaletteBecomesGreyRamp) {
    base::DibImage src{ts::GreyToDib8(TextFixture(40, 12))};
    // The fields run blue, green, red, reserved. The crop replaces this palette without mapping
    // the pixels: index 100 becomes grey 100, not the grey of its former colour.
    for (int i = 0; i < 256; ++i) src.Record().palette[i] = base::RgbQuad{0, static_cast<uint8_t>(i), 200, 0};
    base::DibImage out;
    // Left 4, top 10, right 33, bottom 2: 30 columns and 9 rows, with stored row 2 of the source
    // becoming stored row 0.
    ASSERT_EQ(base::CropDibConvert(src.Mutable(), out.Mutable(), Rect16{4, 10, 33, 2}, 0, 1), 1);
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(out.Record().palette[i].blue == i && out.Record().palette[i].green == i && out.Record().palette[i].red == i);
    // The index bytes are carried over unchanged.
    for (int r = 0; r < 9; ++r)
        EXPECT_EQ(std::memcmp(out.Record().bits + r * Stride(out.Record()), src.Record().bits + (2 + r) * Stride(src.Record()) + 4, 30), 0);
}

TEST(DibCrop, DeeperCropsAndUnsupportedDepths) {
    const ts::GreyImage img = TextFixture(33, 17);
    base::DibImage src{ts::GreyToDib24(img)};
    base::DibImage out;
    // A 24-bit crop keeps its depth; grey conversion is left to CropDibToGrey.
    ASSERT_EQ(base::CropDibConvert(src.Mutable(), out.Mutable(), YUp(2, 1, 30, 15, 17), 0, 1), 1);
    EXPECT_EQ(out.Record().header->bitsPerPixel, 24);
    EXPECT_EQ(ts::DibToGrey(out.Record()).pixels, CropGrey(img, 2, 1, 29, 15).pixels);

    base::DibImage raw;
    ASSERT_TRUE(base::CropDib(33, 17, 24, src.Record().bits, raw.Mutable(), base::ImageRect{2, 1, 30, 15}));
    EXPECT_EQ(ts::DibToGrey(raw.Record()).pixels, CropGrey(img, 2, 1, 29, 15).pixels);

    // Unsupported depths fail without leaving an image to free.
    base::DibImage src16;
    ASSERT_TRUE(base::CreateDib(src16.Mutable(), 8, 8, 16, 300, 300));
    BITMAPPTR none;
    // CropDibConvert refuses 16-bit images, which CropDibToGrey accepts.
    EXPECT_EQ(base::CropDibConvert(src16.Mutable(), &none, Rect16{0, 7, 7, 0}, 0, 1), 0);
    EXPECT_EQ(none.header, nullptr);
    EXPECT_FALSE(base::CropDib(8, 8, 32, src16.Record().bits, &none, base::ImageRect{0, 0, 3, 3}));
    EXPECT_EQ(none.header, nullptr);
    EXPECT_FALSE(base::CropDib(8, 8, 16, src16.Record().bits, &none, base::ImageRect{0, 0, 8, 3}));
}

// ---------------------------------------------------------------------------
// Reduction
// ---------------------------------------------------------------------------

TEST(DibReduce, FactorChosenByPixelCount) {
    // The steps follow the pixel count: factor 1 up to 512 x 512 = 262144, factor 2 up to 1024 x
    // 1024 = 1048576, and the change from 4 to 8 lies between 2896 x 2896 = 8386816 and 8389712.
    struct Case {
        int width, height;
        int16_t factor;
    } cases[] = {{512, 512, 1}, {513, 512, 2}, {1024, 1024, 2}, {1025, 1024, 4}, {2896, 2896, 4}, {2897, 2896, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        base::DibImage src, out;
        ASSERT_TRUE(base::CreateDib(src.Mutable(), c.width, c.height, 1, 300, 300));
        // Zero asks ReduceDib to choose the factor and write it back; a preset value, as in the
        // next test, is used as it is.
        int16_t factor = 0;
        ASSERT_EQ(base::ReduceDib(src.Mutable(), out.Mutable(), 0, &factor, 5), 1);
        EXPECT_EQ(factor, c.factor);
        // A partial cell at the edge still gives a pixel: 513 columns at factor 2 give 257.
        EXPECT_EQ(out.Record().header->width, (c.width + c.factor - 1) / c.factor);
        EXPECT_EQ(out.Record().header->height, (c.height + c.factor - 1) / c.factor);
    }
}

TEST(DibReduce, CellThresholdAndPaddingBits) {
    // 5 x 2 image, factor 2: cells {0,1} {2,3} {4}. Ink: two pixels in cell 0,
    // one in cell 1, none in cell 2 (whose second column is row padding).
    base::DibImage src;
    ASSERT_TRUE(base::CreateDib(src.Mutable(), 5, 2, 1, 300, 300));
    const int64_t stride = Stride(src.Record());
    SetBit(src.Record().bits, stride, 0, 0, false);
    SetBit(src.Record().bits, stride, 1, 1, false);
    SetBit(src.Record().bits, stride, 3, 0, false);
    // Padding bits cleared (ink) on purpose: they must not count.
    src.Record().bits[0] &= 0xF8;
    // 0xF8 keeps columns 0 to 4 and clears the three padding bits.
    src.Record().bits[stride] &= 0xF8;

    // The share is in tenths of a cell's pixels: 5 asks for 2 of 4, and 10 for all 4. With 0 one
    // ink pixel is enough, yet the empty cell 2 stays white.
    struct Case {
        int share;
        bool cell0Ink, cell1Ink;
    } cases[] = {{5, true, false}, {0, true, true}, {10, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.share);
        base::DibImage out;
        int16_t factor = 2;
        ASSERT_EQ(base::ReduceDib(src.Mutable(), out.Mutable(), 0, &factor, c.share), 1);
        ASSERT_EQ(out.Record().header->width, 3);
        ASSERT_EQ(out.Record().header->height, 1);
        // The reduced header says 0 colours, and for such a header DibPalettePointer returns null.
        EXPECT_EQ(out.Record().header->coloursUsed, 0u);
        EXPECT_EQ(!Bit(out.Record(), 0, 0), c.cell0Ink);
        EXPECT_EQ(!Bit(out.Record(), 1, 0), c.cell1Ink);
        EXPECT_TRUE(Bit(out.Record(), 2, 0));
    }
}

TEST(DibReduce, TextAtFactorFourKeepsItsShape) {
    const ts::GreyImage img = ts::RenderTextImage("Lex", ts::FindFont("DejaVuSans.ttf"), 48, 101, 50, 3, 2);
    base::DibImage src{ts::GreyToDib1(img)};
    base::DibImage out;
    int16_t factor = 4;
    ASSERT_EQ(base::ReduceDib(src.Mutable(), out.Mutable(), 0, &factor, 3), 1);
    const ts::GreyImage small = ts::DibToGrey(out.Record());
    ts::WritePng("dib_reduce4.png", Enlarge(small, 8));
    ts::WritePng("dib_reduce4_source.png", Enlarge(ts::DibToGrey(src.Record()), 2));
    // 101 / 4 and 50 / 4 are both rounded up, so the last column and one row of cells are partial.
    ASSERT_EQ(small.width, 26);
    ASSERT_EQ(small.height, 13);
    // Every output ink pixel has ink in its source cell; every cell holding at
    // least the threshold (16 x 3 = 48 -> 5 pixels) is ink.
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x) {
            int ink = 0;
            for (int dy = 0; dy < 4; ++dy)
                for (int dx = 0; dx < 4; ++dx) {
                    // Cells are counted from the bottom row, so the partial ones are at the top of
                    // the picture: for y = 0 the source rows are 1, 0, -1 and -2.
                    const int sx = 4 * x + dx, sy = img.height - 1 - (4 * (small.height - 1 - y) + dy);
                    // Positions outside the image count as white, while the threshold stays at 5,
                    // so partial cells turn to ink less easily.
                    if (sx < img.width && sy >= 0 && img.at(sx, sy) < 128) ++ink;
                }
            ASSERT_EQ(small.at(x, y) == 0, ink >= 5) << x << "," << y;
        }
}

// ---------------------------------------------------------------------------
// Header helpers
// ---------------------------------------------------------------------------

TEST(DibHeaderHelpers, PointersSizesAndRowIterator) {
    base::DibImage g;
    ASSERT_TRUE(base::CreateDib(g.Mutable(), 10, 3, 8, 300, 300));
    auto* block = reinterpret_cast<uint8_t*>(g.Record().header);
    const base::DibHeader h = *g.Record().header;
    EXPECT_EQ(base::DibHeaderPointer(block), block);
    EXPECT_EQ(base::DibPalettePointer(block, h), g.Record().palette);
    EXPECT_EQ(base::DibBitsPointer(block, h), g.Record().bits);
    EXPECT_EQ(base::DibPaletteSize(h), 1024u);
    EXPECT_EQ(base::DibTotalSize(h), 40u + 1024u + 36u);
    EXPECT_EQ(base::DibPalettePointer(nullptr, h), nullptr);
    EXPECT_EQ(base::DibBitsPointer(nullptr, h), nullptr);
    // The palette pointer depends on coloursUsed alone here; the depth is still 8.
    base::DibHeader noPalette = h;
    noPalette.coloursUsed = 0;
    EXPECT_EQ(base::DibPalettePointer(block, noPalette), nullptr);

    // Rows of 10 pixels take 12 bytes, and the iterator starts at the last of the three stored
    // rows, 2 x 12 = 24 bytes in. It then steps towards bits, which gives the picture from top to
    // bottom.
    base::DibRowIterator it = base::DibRowIteratorBegin(block, h, 12);
    EXPECT_EQ(it.pointer, g.Record().bits + 24);  // top row of the picture
    EXPECT_EQ(it.rowsLeft, 2);
    EXPECT_TRUE(base::DibRowIteratorNext(it, 12));
    EXPECT_TRUE(base::DibRowIteratorNext(it, 12));
    EXPECT_EQ(it.pointer, g.Record().bits);
    // The failing call still lowers rowsLeft, to -1. Begin already points at a row, so a loop must
    // use that row before it calls Next.
    EXPECT_FALSE(base::DibRowIteratorNext(it, 12));
    EXPECT_EQ(it.rowsLeft, -1);
}

TEST(DibHeaderHelpers, PalettesFromMapsAndGreyRamp) {
    base::DibImage g;
    ASSERT_TRUE(base::CreateDib(g.Mutable(), 4, 4, 4, 300, 300));
    auto* block = reinterpret_cast<uint8_t*>(g.Record().header);
    const base::DibHeader h = *g.Record().header;
    base::FillGreyPalette(block, h);
    EXPECT_EQ(g.Record().palette[15].green, 255);
    // Sixteen entries spread over 0 to 255 lie 255 / 15 = 17 apart.
    EXPECT_EQ(g.Record().palette[1].red, 17);

    std::vector<uint8_t> red(40), green(40);
    for (int i = 0; i < 40; ++i) red[i] = static_cast<uint8_t>(i + 1), green[i] = static_cast<uint8_t>(100 + i);
    // 40 map entries into a 16-entry palette: only 16 written; no blue map
    // means green.
    base::SetPaletteFromColourMaps(block, h, 40, red.data(), green.data(), nullptr);
    EXPECT_EQ(g.Record().palette[15].red, 16);
    EXPECT_EQ(g.Record().palette[15].green, 115);
    EXPECT_EQ(g.Record().palette[15].blue, 115);
    // The rows follow the 16 entries directly, so writing all 40 map entries would have
    // overwritten them.
    EXPECT_EQ(g.Record().bits[0], 0xFF);  // rows untouched
    // Without a green map, red is used for green, and blue takes green in turn, so blue of entry 1
    // is red[1] = 2.
    base::SetPaletteFromColourMaps(block, h, 2, red.data(), nullptr, nullptr);
    EXPECT_EQ(g.Record().palette[1].blue, 2);
    EXPECT_EQ(g.Record().palette[2].blue, 102);  // beyond the count: from the first call
    // The red map is required: without it the call changes nothing, and entry 0 keeps red 1.
    base::SetPaletteFromColourMaps(block, h, 5, nullptr, green.data(), nullptr);  // ignored
    EXPECT_EQ(g.Record().palette[0].red, 1);
}

TEST(DibHeaderHelpers, ResolutionAllocationAndBoundedCopies) {
    base::DibHeaderCopy copy;
    base::SetDibXResolutionDpi(copy, 300);
    base::SetDibYResolutionDpi(copy, 72);
    EXPECT_EQ(copy.xDpi, 300);
    EXPECT_EQ(copy.header.xPixelsPerMetre, 11811);
    // 72 / 0.0254 is 2834.6, so the conversion rounds to the nearest value instead of cutting off.
    EXPECT_EQ(copy.header.yPixelsPerMetre, 2835);

    // The depth is raised to the next supported one, 2 to 4 and 5 to 8, but anything above 8 in
    // this list becomes 24, even 32.
    struct Case {
        int depth, bpp;
        uint32_t colours;
    } cases[] = {{1, 1, 2}, {2, 4, 16}, {4, 4, 16}, {5, 8, 256}, {8, 8, 256}, {16, 24, 0}, {32, 24, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        base::DibHeader h{};
        int32_t stride = 0;
        uint8_t* block = base::AllocDibForDepth(7, 3, c.depth, &h, &stride);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(h.bitsPerPixel, c.bpp);
        EXPECT_EQ(h.coloursUsed, c.colours);
        EXPECT_EQ(stride, base::DibRowStride(7, c.bpp));
        EXPECT_EQ(h.imageSize, static_cast<uint32_t>(stride * 3));
        EXPECT_EQ(h.xPixelsPerMetre, 2835);
        // Writes over the full computed size, so a block allocated too small is caught by a memory
        // checker.
        std::memset(block, 0, base::DibTotalSize(h));  // the whole block is usable
        std::free(block);
    }
    base::DibHeader h{};
    int32_t stride = 0;
    EXPECT_EQ(base::AllocDibForDepth(0, 3, 8, &h, &stride), nullptr);
    EXPECT_EQ(base::AllocDibForDepth(20000, 20000, 8, &h, &stride), nullptr);

    const char text[] = "abcdef";
    char buf[8] = {};
    // The third argument is the room and the fourth the size on offer. A null target copies
    // nothing and returns the size, 4 here and 5 below, so a caller can ask first. With a buffer,
    // 6 bytes offered to a room of 3 copy 3.
    EXPECT_EQ(base::CopyOutBounded(nullptr, text, 6, 4), 4);
    EXPECT_EQ(base::CopyOutBounded(nullptr, text, -1, 5), 5);
    EXPECT_EQ(base::CopyOutBounded(buf, text, 3, 6), 3);
    EXPECT_STREQ(buf, "abc");
    // A count of 0 or a null target does nothing, so buf still holds "abc".
    base::CopyIfAny(buf, text + 3, 0);
    base::CopyIfAny(nullptr, text, 3);
    EXPECT_STREQ(buf, "abc");
    base::CopyIfAny(buf, text + 3, 3);
    EXPECT_STREQ(buf, "def");
}

// ---------------------------------------------------------------------------
// 1-bit area helpers
// ---------------------------------------------------------------------------

TEST(DibArea, WhitenSetsExactlyTheRectangle) {
    // Edges are inclusive. The cases cover a span inside one byte, exactly one byte, a span with a
    // full byte in the middle, and 7 to 8, where two bytes each give a single bit.
    const base::BitRect cases[] = {{2, 0, 5, 1}, {0, 1, 7, 1}, {3, 0, 20, 2}, {8, 2, 15, 3}, {7, 0, 8, 3}, {9, 1, 31, 2}};
    constexpr int kStride = 4;
    for (const base::BitRect& r : cases) {
        SCOPED_TRACE(testing::Message() << r.x0 << ".." << r.x1 << " rows " << r.r0 << ".." << r.r1);
        std::vector<uint8_t> rows(kStride * 4, 0);
        base::WhitenBitRect(rows.data(), kStride, r);
        for (int row = 0; row < 4; ++row)
            for (int x = 0; x < 32; ++x) {
                const bool inside = x >= r.x0 && x <= r.x1 && row >= r.r0 && row <= r.r1;
                ASSERT_EQ(((rows[row * kStride + x / 8] >> (7 - x % 8)) & 1) != 0, inside) << x << "," << row;
            }
    }
}

TEST(DibArea, RestoreCopiesWholeBytesAndRaggedClipsToTheRight) {
    constexpr int kStride = 4;
    std::vector<uint8_t> rows(kStride * 3, 0), saved(kStride * 3);
    for (size_t i = 0; i < saved.size(); ++i) saved[i] = static_cast<uint8_t>(0x11 * (i + 1));
    // Columns 9 to 17 touch bytes 1 and 2 of row 1, which are bytes 5 and 6 of the block. Both
    // come back whole, including columns 8 and 18 to 23 outside the rectangle.
    base::RestoreBitRect(rows.data(), saved.data(), kStride, base::BitRect{9, 1, 17, 1});
    EXPECT_EQ(rows[4], 0);
    EXPECT_EQ(rows[5], saved[5]);
    EXPECT_EQ(rows[6], saved[6]);
    EXPECT_EQ(rows[7], 0);

    std::vector<uint8_t> ragged(kStride * 3, 0);
    // One length per row, counted from the left edge of the rectangle: 3 from column 4 whitens
    // columns 4 to 6. The third is far too long and stops at the right edge, column 12.
    const int32_t lengths[] = {3, 0, 100};
    base::WhitenBitRectRagged(ragged.data(), kStride, base::BitRect{4, 0, 12, 2}, lengths);
    EXPECT_EQ(ragged[0], 0x0E);  // columns 4..6
    EXPECT_EQ(ragged[1], 0x00);
    EXPECT_EQ(ragged[4], 0x00);  // length 0
    EXPECT_EQ(ragged[8], 0x0F);  // clipped at column 12
    EXPECT_EQ(ragged[9], 0xF8);
}

TEST(DibArea, WhitenExceptBoxesSparesCellsOfInnerBoxesOnly) {
    constexpr int kStride = 4;
    // The boxes form a list through their last member. A box that is not wholly inside the
    // rectangle spares nothing, so byte 3, which this one touches, is still whitened up to column
    // 27.
    const base::BitBox outside{30, 0, 40, 1, nullptr};     // reaches past the rectangle
    const base::BitBox inner{9, 1, 10, 1, &outside};       // spares byte 1 of row 1
    std::vector<uint8_t> rows(kStride * 3, 0);
    ASSERT_TRUE(base::WhitenBitRectExceptBoxes(rows.data(), kStride, base::BitRect{4, 0, 27, 2}, &inner));
    EXPECT_EQ(rows[0], 0x0F);
    EXPECT_EQ(rows[1], 0xFF);
    EXPECT_EQ(rows[3], 0xF0);
    // The box covers two columns, but sparing works on whole bytes, so all eight pixels stay as
    // they were.
    EXPECT_EQ(rows[kStride + 1], 0x00);  // spared cell
    EXPECT_EQ(rows[kStride + 2], 0xFF);
    EXPECT_EQ(rows[2 * kStride + 1], 0xFF);
    // Within one byte the boxes are not consulted.
    std::vector<uint8_t> one(kStride, 0);
    const base::BitBox cover{2, 0, 3, 0, nullptr};
    ASSERT_TRUE(base::WhitenBitRectExceptBoxes(one.data(), kStride, base::BitRect{1, 0, 4, 0}, &cover));
    // Columns 1 to 4 are whitened although the box covers 2 and 3, since the span lies inside one
    // byte.
    EXPECT_EQ(one[0], 0x78);

    // Shifted form: a page box (top-down) inside the bounds, doubled, moved
    // into a block whose top-left is (8, 10) and bottom row is page row 13.
    std::vector<uint8_t> block(kStride * 4, 0);
    const base::BitBox pageBox{5, 6, 6, 6, nullptr};  // doubled: columns 10..12, page row 12
    ASSERT_TRUE(base::WhitenBitRectExceptBoxesShifted(block.data(), kStride, base::BitRect{0, 0, 100, 100}, &pageBox,
                                                     base::BitRect{0, 0, 31, 3}, base::ImageRect{8, 10, 39, 13}, 1));
    // Block columns 2..4 (byte 0) spared on stored row 13 - 12 = 1.
    EXPECT_EQ(block[kStride], 0x00);
    EXPECT_EQ(block[kStride + 1], 0xFF);
    EXPECT_EQ(block[0], 0xFF);
    EXPECT_EQ(block[2 * kStride], 0xFF);
}

TEST(DibArea, CopyBitRectCarriesSetBits) {
    const ts::GreyImage img = TextFixture(48, 20);
    base::DibImage page{ts::GreyToDib1(img)};
    base::DibImage target;
    ASSERT_TRUE(base::CreatePackedDib(target.Mutable(), 30, 12, 1, 300, 300));
    // The target starts as all ink, so white pixels in the result can only have come from the
    // page.
    std::memset(target.Record().bits, 0, target.Record().header->imageSize);
    // Stored rows 2..13 are top-down rows 6..17 of a 20-row image.
    base::CopyBitRect(page.Mutable(), target.Mutable(), base::BitRect{5, 2, 34, 13});
    EXPECT_EQ(ts::DibToGrey(target.Record()).pixels, CropGrey(ts::DibToGrey(page.Record()), 5, 6, 30, 12).pixels);
}

TEST(DibArea, EraseOverlapsWhitensAndRestores) {
    // A block of 40 x 12 pixels at page (10, 20); the image is all ink.
    const DaBlockRecord noOverlaps{0, 10, 20, 49, 31, 0, 0, 20};
    base::DibImage img;
    ASSERT_TRUE(base::CreateDib(img.Mutable(), 40, 12, 1, 300, 300));
    std::memset(img.Record().bits, 0, img.Record().header->imageSize);
    // First and end index are both 0, so there are no entries and the list may be null.
    EXPECT_EQ(base::EraseBlockOverlaps(img.Mutable(), 0, noOverlaps, nullptr), 0);
    for (uint32_t i = 0; i < img.Record().header->imageSize; ++i) ASSERT_EQ(img.Record().bits[i], 0);

    // Overlap boxes are measured from the block's top-left corner, with y downwards. A last field
    // of 0 whitens the box and 1 brings back the pixels from before the call.
    const DaOverlapRecord overlaps[] = {
        {99, 99, 99, 99, 0},  // not this block's
        {0, 0, 19, 5, 0},     // top-left quarter whitened
        {4, 2, 7, 3, 1},      // restored inside it
        {30, 8, 60, 40, 0},   // reaches outside the block: clipped
    };
    // The two numbers before the last are the first overlap and the one after the last: 1 and 4
    // take entries 1 to 3 and leave out entry 0.
    const DaBlockRecord block{0, 10, 20, 49, 31, 1, 4, 20};
    ASSERT_EQ(base::EraseBlockOverlaps(img.Mutable(), 0, block, overlaps), 0);
    const ts::GreyImage out = ts::DibToGrey(img.Record());
    ts::WritePng("dib_erase_overlaps.png", Enlarge(out, 8));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool whitened = (x <= 19 && y <= 5) || (x >= 30 && y >= 8);
            // Restored entries copy whole bytes: columns 0..7 of rows 2..3.
            const bool restored = x <= 7 && y >= 2 && y <= 3;
            ASSERT_EQ(out.at(x, y) == 255, whitened && !restored) << x << "," << y;
        }

    base::DibImage grey{ts::GreyToDib8(TextFixture(8, 8))};
    EXPECT_EQ(base::EraseBlockOverlaps(grey.Mutable(), 0, block, overlaps), base::kStatusNotOneBit);
}

TEST(DibArea, EraseOverlapsOnADoubledBlock) {
    // Block 16 x 4 binarised at double size (32 x 8); h = 2 x (bottom - top) = 6.
    const DaBlockRecord block{0, 0, 0, 15, 3, 0, 1, 20};
    // The inclusive edges are doubled as they stand, so right edge 5 becomes column 10, and column
    // 11 stays ink.
    const DaOverlapRecord overlap[] = {{2, 1, 5, 2, 0}};
    base::DibImage img;
    ASSERT_TRUE(base::CreateDib(img.Mutable(), 32, 8, 1, 300, 300));
    std::memset(img.Record().bits, 0, img.Record().header->imageSize);
    ASSERT_EQ(base::EraseBlockOverlaps(img.Mutable(), 1, block, overlap), 0);
    // Columns 4..10 of stored rows 6 - 4 = 2 .. 6 - 2 = 4.
    for (int r = 0; r < 8; ++r)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(Bit(img.Record(), x, r), x >= 4 && x <= 10 && r >= 2 && r <= 4) << x << "," << r;
}

TEST(DibArea, HalveBlockRecordRoundsTowardZero) {
    DaBlockRecord block{0, 7, 9, 101, -7, 1, 3, 45};
    DaOverlapRecord overlaps[] = {{1, 1, 1, 1, 0}, {7, 8, 9, 11, 0}, {5, 5, 5, 5, 1}};
    // With a first argument of 0 the record is left alone; 1 does the halving.
    base::HalveBlockRecord(0, &block, overlaps);
    EXPECT_EQ(block.left, 7);
    EXPECT_EQ(base::HalveBlockRecord(1, &block, overlaps), 0);
    EXPECT_EQ(block.left, 3);
    EXPECT_EQ(block.top, 4);
    EXPECT_EQ(block.right, 50);
    // -7 / 2 is -3 in C++, whereas a right shift would give -4.
    EXPECT_EQ(block.bottom, -3);
    EXPECT_EQ(block.charSize, 22);
    EXPECT_EQ(overlaps[0].left, 1);  // not the block's
    EXPECT_EQ(overlaps[1].left, 3);
    EXPECT_EQ(overlaps[1].bottom, 5);
    // Entries that restore are halved like those that whiten; entry 0 lies before the block's
    // first index and keeps its values.
    EXPECT_EQ(overlaps[2].top, 2);
}

TEST(DibArea, CropBlockImageCutsTheBlockAndErasesNeighbours) {
    const ts::GreyImage img = TextFixture(64, 24);
    base::DibImage page{ts::GreyToDib1(img)};
    const DaOverlapRecord overlaps[] = {{0, 0, 9, 19, 0}};
    const DaBlockRecord block{0, 4, 2, 43, 21, 0, 1, 16};
    // The overlap is erased in the cut copy, so the page bytes are kept here to show that they do
    // not change.
    const std::vector<uint8_t> pageBefore(page.Record().bits, page.Record().bits + page.Record().header->imageSize);
    base::DibImage out;
    ASSERT_EQ(base::CropBlockImage(page.Mutable(), out.Mutable(), block, overlaps), 0);
    EXPECT_EQ(std::memcmp(page.Record().bits, pageBefore.data(), pageBefore.size()), 0);  // the page is untouched
    ts::GreyImage expected = CropGrey(ts::DibToGrey(page.Record()), 4, 2, 40, 20);
    // The overlap covers columns 0 to 9 over all 20 rows of the block, measured from the block's
    // corner and not the page's.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 10; ++x) expected.at(x, y) = 255;
    EXPECT_EQ(ts::DibToGrey(out.Record()).pixels, expected.pixels);

    base::DibImage grey{ts::GreyToDib8(img)};
    BITMAPPTR none;
    EXPECT_EQ(base::CropBlockImage(grey.Mutable(), &none, block, overlaps), base::kStatusNotOneBit);
    // Right edge 64 is one past the last column, 63. The block is refused, not clipped, and no
    // image is left behind.
    const DaBlockRecord outside{0, 4, 2, 64, 21, 0, 0, 16};
    EXPECT_EQ(base::CropBlockImage(page.Mutable(), &none, outside, overlaps), base::kStatusInvalid);
    EXPECT_EQ(none.header, nullptr);
}
