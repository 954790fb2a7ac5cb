// The image tools' bitmap object, the text binariser and the binarisation
// wrapper on small images made here: bitmap layout and exports, histogram
// thresholds, histogram shapes (light, medium, dark), light-on-dark
// inversion, faint images sharpened, Sobel edges, one-pixel gap closing, and
// every allocation failure reported as a failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/barcode/barcode.h"
#include "engine/base/dib.h"
#include "engine/base/dib_image.h"
#include "engine/image/bin_text_line.h"
#include "engine/image/hd_bitmap.h"
#include "engine/image/image_tools.h"
#include "engine/image/tool_memory.h"
#include "tools/render/render.h"

namespace {

using namespace lexiscope;
using namespace lexiscope::image;
namespace ts = lexiscope::testsupport;

// Ink (clear bit) at top-down (x, y) of a 1-bpp record.
bool InkAt(const base::BITMAPPTR& dib, int x, int y) {
    const int64_t stride = base::DibRowStride(dib.header->width, 1);
    const uint8_t* row = dib.bits + stride * (dib.header->height - 1 - y);
    return ((row[x >> 3] >> (7 - (x & 7))) & 1) == 0;
}

// Binarises a grey test image through the wrapper; the record is empty on failure.
struct Binarised {
    int status = 0;
    base::DibImage out;
};
void BinarizeGrey(const ts::GreyImage& img, Binarised& r, const char* png = nullptr) {
    base::DibImage eight(ts::GreyToDib8(img));
    r.status = BinarizeWithImageTools(eight.Record().header, r.out.Mutable(), 0);
    if (png != nullptr && r.out.Record().header != nullptr) {
        ts::WritePng(std::string(png) + "_input.png", img);
        ts::WritePng(std::string(png) + "_output.png", ts::DibToGrey(r.out.Record()));
    }
}

// The region mode the binariser picks for a grey image.
int ModeOf(const ts::GreyImage& img) {
    base::DibImage eight(ts::GreyToDib8(img));
    CHDBitmap bitmap(&eight.Mutable()->header);
    CBinTextLine tool(&bitmap);
    const size_t bytes = size_t(base::DibRowStride(img.width, 8) * img.height);
    std::vector<uint8_t> work(bytes), map(bytes, 255);
    BinRegion region{0, 0, img.width - 1, img.height - 1, 0};
    return tool.ThresholdRegion(region, bitmap.Bits(), work.data(), map.data());
}

void Fill(ts::GreyImage& img, int x0, int y0, int x1, int y1, uint8_t v) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) img.at(x, y) = v;
}

class ImageTools : public testing::Test {
protected:
    void TearDown() override { ResetImageToolsForTests(); }
};

// ---------------------------------------------------------------------------
// CHDBitmap

TEST_F(ImageTools, CreateOneBitTenByThree) {
    CHDBitmap b;
    ASSERT_TRUE(b.Create(10, 3, 1));
    const base::DibHeader& h = *b.Header();
    EXPECT_EQ(h.headerSize, 40u);
    EXPECT_EQ(h.imageSize, 12u);  // stride 4
    EXPECT_EQ(h.xPixelsPerMetre, 101600);
    EXPECT_EQ(h.yPixelsPerMetre, 101600);
    EXPECT_EQ(h.coloursUsed, 2u);
    EXPECT_EQ(b.Palette()[0].red + b.Palette()[0].green + b.Palette()[0].blue, 0);
    EXPECT_EQ(b.Palette()[1].red + b.Palette()[1].green + b.Palette()[1].blue, 3 * 255);
    EXPECT_EQ(b.Bits(), reinterpret_cast<uint8_t*>(b.Header()) + 48);
    EXPECT_FALSE(b.Create(0, 3, 1));
    EXPECT_FALSE(b.Create(10, 3, 3));
    EXPECT_EQ(b.Header()->width, 10);  // a refused Create changes nothing
}

TEST_F(ImageTools, ByteMapBytesAboveOneBecomeSetBits) {
    CHDBitmap b;
    ASSERT_TRUE(b.Create(4, 1, 8));
    const uint8_t map[4] = {0, 1, 2, 255};
    ASSERT_TRUE(b.SetFromByteMap(map));
    EXPECT_EQ(b.Header()->bitsPerPixel, 1);
    EXPECT_EQ(b.Header()->imageSize, 4u);
    EXPECT_EQ(b.Header()->coloursUsed, 2u);
    EXPECT_EQ(b.Bits()[0], 0x30);  // clear, clear, set, set
    CHDBitmap one;
    ASSERT_TRUE(one.Create(40, 1, 1));
    EXPECT_FALSE(one.SetFromByteMap(map));  // its rows are shorter than the map would need
}

TEST_F(ImageTools, OneBitExportKeepsTheBitmapsPaletteAndDeepCopyIgnoresAStaleImageSize) {
    ts::GreyImage img(20, 6, 255);
    Fill(img, 3, 1, 9, 4, 0);
    base::BITMAPPTR src = ts::GreyToDib1(img);
    base::DibImage owner(src);
    std::swap(src.palette[0], src.palette[1]);  // white then black
    src.header->imageSize = 0;
    CHDBitmap b(&src.header);
    ASSERT_TRUE(b.HasStorage());
    EXPECT_EQ(b.Header()->imageSize, 24u);
    base::BITMAPPTR out;
    ASSERT_TRUE(b.ExportBitmapPtr(&out, false));
    base::DibImage exported(out);
    EXPECT_EQ(out.palette[0].red, 255);
    EXPECT_EQ(out.palette[1].red, 0);
    EXPECT_EQ(std::memcmp(out.bits, src.bits, 24), 0);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(out.bits) - reinterpret_cast<uint8_t*>(out.header), 48);
}

TEST_F(ImageTools, OneBitOptionExportOfAGreyBitmap) {
    CHDBitmap b;
    ASSERT_TRUE(b.Create(9, 2, 8));
    b.Bits()[0] = 0;
    b.Bits()[1] = 7;
    b.Bits()[8] = 255;
    b.Bits()[12 + 3] = 1;  // second row
    base::BITMAPPTR out;
    ASSERT_TRUE(b.ExportBitmapPtr(&out, true));
    base::DibImage exported(out);
    EXPECT_EQ(out.header->bitsPerPixel, 1);
    EXPECT_EQ(out.header->imageSize, 8u);
    EXPECT_EQ(out.bits[0], 0x40);
    EXPECT_EQ(out.bits[1], 0x80);
    EXPECT_EQ(out.bits[4], 0x10);
    EXPECT_EQ(out.palette[1].green, 255);
}

TEST_F(ImageTools, ColourToGreyWeighsTheBytesInMemoryOrder) {
    struct Case {
        int bpp;
        uint8_t b0, b1, b2;
        int grey;
    } cases[] = {{24, 255, 0, 0, 76}, {24, 0, 0, 255, 29}, {32, 0, 255, 0, 150}, {24, 255, 255, 255, 255}};
    for (const Case& c : cases) {
        CHDBitmap colour, grey;
        ASSERT_TRUE(colour.Create(3, 2, c.bpp));
        ASSERT_TRUE(grey.Create(3, 2, 8));
        const int bytes = c.bpp / 8;
        uint8_t* px = colour.Bits() + base::DibRowStride(3, c.bpp) + 2 * bytes;  // (2, row 1)
        px[0] = c.b0, px[1] = c.b1, px[2] = c.b2;
        ASSERT_TRUE(ConvertColorToGrey(colour, grey));
        EXPECT_EQ(grey.Bits()[4 + 2], c.grey) << c.bpp << " " << int(c.b0) << int(c.b1) << int(c.b2);
        EXPECT_EQ(grey.Bits()[0], 0);
    }
}

// ---------------------------------------------------------------------------
// Histogram thresholds

TEST_F(ImageTools, IsodataThresholds) {
    int32_t h[256] = {};
    EXPECT_EQ(IsodataThreshold(h), 0);
    h[50] = 100;
    h[200] = 100;
    EXPECT_EQ(IsodataThreshold(h), 125);
    // All pixels in one bin: the class below the start is empty (mean 0), so
    // the threshold settles at half the bin; every pixel is still paper.
    int32_t one[256] = {};
    one[200] = 40;
    EXPECT_EQ(IsodataThreshold(one), 100);
    one[200] = 0;
    one[0] = 40;
    EXPECT_EQ(IsodataThreshold(one), 0);
}

TEST_F(ImageTools, OtsuTakesTheLaterSplitOnTies) {
    int32_t h[256] = {};
    h[10] = 5;
    h[20] = 5;
    EXPECT_EQ(OtsuThreshold(h, 0, 256), 19);  // splits 10-19 score alike
    EXPECT_EQ(OtsuThreshold(h, 0, 15), 9);    // one occupied bin: splits 0-9 all score 0
    int32_t skew[256] = {};
    skew[0] = 90;
    skew[1] = 10;
    skew[200] = 100;
    EXPECT_EQ(OtsuThreshold(skew, 0, 256), 199);
}

TEST_F(ImageTools, DarkClassMean) {
    struct Case {
        std::vector<std::pair<int, int>> bins;
        int mean;
    } cases[] = {
        {{{20, 15}, {40, 5}, {90, 80}}, 77},   // mean 77, a fifth of it 21 levels below
        {{{20, 90}, {200, 10}}, -1},           // mean 20 < 49
        {{{90, 95}, {40, 5}}, -1},             // too little spread below the mean
        {{{60, 30}, {200, 70}}, -1},           // 100 x 30 < 47 x 70: too few dark pixels
        {{{131, 50}, {132, 10}, {255, 900}}, -1}, // mean 131 > 127 (bin 255 takes no part)
    };
    for (const Case& c : cases) {
        int32_t h[256] = {};
        for (auto [bin, n] : c.bins) h[bin] += n;
        EXPECT_EQ(FindDarkClassMean(h), c.mean) << c.bins[0].first;
    }
}

TEST_F(ImageTools, EdgeDensityAndEdgeEnds) {
    EXPECT_EQ(RateEdgeDensity(140, 1000, 1), 3);  // 14 % > 13.9 %
    EXPECT_EQ(RateEdgeDensity(139, 1000, 1), 1);
    EXPECT_EQ(RateEdgeDensity(69, 1000, 1), 0);  // 6.9 % < 7 %
    EXPECT_EQ(RateEdgeDensity(70, 1000, 1), 1);
    EXPECT_EQ(RateEdgeDensity(500, 1000, 3), 3);
    EXPECT_EQ(RateEdgeDensity(0, 1000, 0), 0);
    // 6 x 3 marks, stride 8: an isolated mark ends, a mark with a neighbour
    // to the right or below does not, column 0 and the last row never count.
    std::vector<uint8_t> marks(8 * 3, 0);
    marks[2] = 1;            // (2, 0): (1, 1) lies below-left, no end
    marks[4] = marks[5] = 1; // (4, 0) has a right neighbour; (5, 0) ends
    marks[8 + 1] = 1;        // (1, 1) ends
    marks[8 + 0] = 1;        // column 0
    marks[16 + 3] = 1;       // last row
    EXPECT_EQ(CountEdgeEnds(marks.data(), 6, 8, 3), 2);
}

// ---------------------------------------------------------------------------
// Sobel edges

TEST_F(ImageTools, SobelMagnitudesAndStrongEdges) {
    // 8 x 5 grey, left half 0, right half 255: a vertical step between x 3 and 4.
    ts::GreyImage img(8, 5, 0);
    Fill(img, 4, 0, 7, 4, 255);
    base::DibImage eight(ts::GreyToDib8(img));
    CHDBitmap bitmap(&eight.Mutable()->header);
    CBinTextLine tool(&bitmap);
    std::vector<uint8_t> out(8 * 5, 77);
    const BinRegion whole{0, 0, 7, 4, 0};
    tool.SobelEdges(whole, bitmap.Bits(), out.data(), false);
    EXPECT_EQ(out[8 * 2 + 3], 255);  // 4 x 255 clipped
    EXPECT_EQ(out[8 * 2 + 4], 255);
    EXPECT_EQ(out[8 * 2 + 2], 0);
    EXPECT_EQ(out[8 * 2 + 0], 0);  // border
    EXPECT_EQ(out[3], 0);          // first row
    tool.SobelEdges(whole, bitmap.Bits(), out.data(), true);
    EXPECT_EQ(out[8 * 2 + 3], 0);  // above 250: a strong edge
    EXPECT_EQ(out[8 * 2 + 2], 255);
    EXPECT_EQ(out[8 * 2 + 7], 255);  // the outer frame is never an edge
    EXPECT_EQ(out[3], 255);
    // A step of 60 grey levels gives 240: not strong.
    ts::GreyImage soft(8, 5, 100);
    Fill(soft, 4, 0, 7, 4, 160);
    base::DibImage softDib(ts::GreyToDib8(soft));
    CHDBitmap softBitmap(&softDib.Mutable()->header);
    CBinTextLine softTool(&softBitmap);
    softTool.SobelEdges(whole, softBitmap.Bits(), out.data(), false);
    EXPECT_EQ(out[8 * 2 + 3], 240);
    softTool.SobelEdges(whole, softBitmap.Bits(), out.data(), true);
    EXPECT_EQ(out[8 * 2 + 3], 255);
    // MergeEdges: ink stays, an edge becomes ink, the rest paper.
    std::vector<uint8_t> map = {1, 255, 0, 254};
    const uint8_t edges[4] = {255, 0, 255, 255};
    tool.MergeEdges(BinRegion{0, 0, 3, 0, 0}, map.data(), edges);
    EXPECT_EQ(map, (std::vector<uint8_t>{1, 1, 254, 254}));
}

// ---------------------------------------------------------------------------
// Histogram shapes and the binarised pictures

TEST_F(ImageTools, LightPageThresholdedOnceWithOnePixelGapsClosed) {
    ts::GreyImage img(80, 40, 250);
    // A 3-pixel stroke with a hole in its middle row, a 2-pixel stroke with a
    // notch in one row, and a 1-pixel line with a gap.
    Fill(img, 5, 5, 30, 7, 20);
    img.at(15, 6) = 250;
    Fill(img, 5, 15, 30, 16, 20);
    img.at(20, 15) = 250;
    Fill(img, 5, 25, 30, 25, 20);
    img.at(18, 25) = 250;
    EXPECT_EQ(ModeOf(img), kRegionNormal);
    Binarised r;
    BinarizeGrey(img, r, "image_tools_gaps");
    ASSERT_EQ(r.status, 1);
    EXPECT_EQ(r.out.Record().header->bitsPerPixel, 1);
    EXPECT_TRUE(InkAt(r.out.Record(), 15, 6));   // hole closed
    EXPECT_TRUE(InkAt(r.out.Record(), 20, 15));  // notch closed
    EXPECT_FALSE(InkAt(r.out.Record(), 18, 25)); // a gap with paper above and below stays open
    EXPECT_TRUE(InkAt(r.out.Record(), 5, 5));
    EXPECT_FALSE(InkAt(r.out.Record(), 40, 20));
    EXPECT_FALSE(InkAt(r.out.Record(), 15, 8));
}

// Every light text pixel is ink; of the dark ground only the pixels next to
// the text (strong edges added as ink) may be: none two pixels or more away.
void ExpectBlackOnWhite(const ts::GreyImage& img, const base::BITMAPPTR& out) {
    int inkInside = 0, text = 0, inkFar = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            if (img.at(x, y) > 200) {
                ++text;
                if (InkAt(out, x, y)) ++inkInside;
                continue;
            }
            bool near = false;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < img.width && ny < img.height && img.at(nx, ny) > 60) near = true;
                }
            if (!near && InkAt(out, x, y)) ++inkFar;
        }
    EXPECT_GT(text, 300);
    EXPECT_EQ(inkInside, text);
    EXPECT_EQ(inkFar, 0);
    EXPECT_FALSE(InkAt(out, 0, 0));  // no frame of edge ink round the image
    EXPECT_FALSE(InkAt(out, img.width - 1, img.height - 1));
}

TEST_F(ImageTools, LightOnDarkTextComesOutBlackOnWhite) {
    const std::string font = ts::FindFont("DejaVuSans-Bold.ttf");
    if (font.empty()) GTEST_SKIP() << "DejaVu fonts are not installed";
    // A dark image: more than 80 % below 128, dark class mean below 49.
    const ts::GreyImage dark = ts::RenderTextImage("Dark 42", font, 28, 160, 48, 8, 6, 235, 25);
    EXPECT_EQ(ModeOf(dark), kRegionInverted);
    Binarised r;
    BinarizeGrey(dark, r, "image_tools_inverse");
    ASSERT_EQ(r.status, 1);
    ExpectBlackOnWhite(dark, r.out.Record());
    // A dark band with light text between light margins: a medium image whose
    // middle rows are dark, so the first threshold falls back (mode 5).
    ts::GreyImage band(160, 72, 240);
    const ts::GreyImage inner = ts::RenderTextImage("Band 7", font, 28, 160, 40, 8, 4, 235, 25);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 160; ++x) band.at(x, 16 + y) = inner.at(x, y);
    EXPECT_EQ(ModeOf(band), kRegionInvertedFallback);
    Binarised b;
    BinarizeGrey(band, b, "image_tools_band");
    ASSERT_EQ(b.status, 1);
    int inkText = 0, text = 0;
    for (int y = 16; y < 56; ++y)
        for (int x = 0; x < 160; ++x)
            if (band.at(x, y) > 200) ++text, inkText += InkAt(b.out.Record(), x, y);
    EXPECT_EQ(inkText, text);
    EXPECT_FALSE(InkAt(b.out.Record(), 2, 20));  // dark ground left of the text
    // One mode holds for the whole image: the light margins are inverted too.
    EXPECT_TRUE(InkAt(b.out.Record(), 80, 4));
}

TEST_F(ImageTools, DarkImagesTakeTheOtsuSplitBelowTheDarkMeanOrTheIsodataThreshold) {
    // Ground 90 with patches at 20 (28 %) and 40 (5 %): a dark image whose
    // dark class mean (67) has enough pixels 21 levels below it.
    ts::GreyImage split(100, 20, 90);
    Fill(split, 10, 2, 24, 17, 20);
    Fill(split, 60, 2, 79, 17, 20);
    Fill(split, 85, 5, 94, 14, 40);
    EXPECT_EQ(ModeOf(split), kRegionDarkSplit);
    Binarised r;
    BinarizeGrey(split, r, "image_tools_dark_split");
    ASSERT_EQ(r.status, 1);
    EXPECT_TRUE(InkAt(r.out.Record(), 17, 10));   // 20: below the split
    EXPECT_FALSE(InkAt(r.out.Record(), 89, 10));  // 40: above it
    EXPECT_FALSE(InkAt(r.out.Record(), 45, 10));  // ground
    EXPECT_TRUE(InkAt(r.out.Record(), 25, 10));   // strong edge beside the dark patch (4 x 70 > 250)
    // Mostly 20 with a light patch: dark mean below 49, isodata threshold, and
    // the dark pixels dominate: the light patch is read as text.
    ts::GreyImage dark(60, 30, 20);
    Fill(dark, 20, 10, 39, 18, 200);
    EXPECT_EQ(ModeOf(dark), kRegionInverted);
    Binarised d;
    BinarizeGrey(dark, d, "image_tools_dark_isodata");
    ASSERT_EQ(d.status, 1);
    EXPECT_TRUE(InkAt(d.out.Record(), 30, 14));
    EXPECT_FALSE(InkAt(d.out.Record(), 5, 5));
}

TEST_F(ImageTools, FaintBusyImageIsSharpenedBeforeItsThreshold) {
    // Paper at 185 (not bright) with a field of dots at 60 every 4 pixels:
    // 5 % dark, the edge texture busy enough, so the light path sharpens and,
    // with under 6 % dark, thresholds 40 levels above the isodata level.
    ts::GreyImage img(300, 160, 185);
    for (int y = 2; y < 158; y += 4)
        for (int x = 2 + (y / 4) % 2; x < 298; x += 4) img.at(x, y) = 60;
    // A faint one-pixel stroke at 150 that the plain isodata level leaves as paper.
    for (int x = 20; x < 280; ++x) img.at(x, 80) = 150;
    base::DibImage eight(ts::GreyToDib8(img));
    CHDBitmap bitmap(&eight.Mutable()->header);
    CBinTextLine tool(&bitmap);
    const int g = tool.MeasureEdgeTexture(bitmap.Bits());
    ASSERT_GE(g, 1951);
    ASSERT_LT(g, 3001);  // gain 9.6
    const size_t bytes = size_t(base::DibRowStride(300, 8) * 160);
    const BinRegion whole{0, 0, 299, 159, 0};
    std::vector<uint8_t> sharp(bytes, 255), expected(bytes, 255), plain(bytes, 255);
    tool.SharpenRegion(whole, bitmap.Bits(), sharp.data(), 9.6f);
    int32_t h[256];
    tool.RegionHistogram(sharp.data(), whole, h);
    tool.ApplyThreshold(whole, IsodataThreshold(h) + 40, sharp.data(), expected.data(), true);
    tool.RegionHistogram(bitmap.Bits(), whole, h);
    tool.ApplyThreshold(whole, IsodataThreshold(h), bitmap.Bits(), plain.data(), true);
    std::vector<uint8_t> map(bytes, 255), scratch(bytes);
    BinRegion region = whole;
    EXPECT_EQ(tool.ThresholdRegion(region, bitmap.Bits(), scratch.data(), map.data()), kRegionNormal);
    EXPECT_EQ(map, expected);
    EXPECT_NE(map, plain);
    // Sharpened: the paper saturates to 255, a dot's centre to 0.
    const int64_t stride = base::DibRowStride(300, 8);
    EXPECT_EQ(sharp[size_t(stride * 80 + 150)], 255);
    EXPECT_EQ(sharp[size_t(stride * (159 - 2) + 2)], 0);
    Binarised r;
    BinarizeGrey(img, r, "image_tools_faint");
    ASSERT_EQ(r.status, 1);
    EXPECT_TRUE(InkAt(r.out.Record(), 2, 2));
    EXPECT_FALSE(InkAt(r.out.Record(), 4, 4));
    EXPECT_TRUE(InkAt(r.out.Record(), 100, 80));  // the faint stroke
    EXPECT_FALSE(InkAt(r.out.Record(), 100, 79));
}

// ---------------------------------------------------------------------------
// The wrapper

TEST_F(ImageTools, OneBitInputIsCopiedAndInvertedWhenMostlyDark) {
    // 20 x 10: rows 2-7 are counted, 120 pixels: clear 63, set 57 (630 > 627).
    ts::GreyImage img(20, 10, 255);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            if (x < 10 || (y >= 2 && y <= 4 && x == 10)) img.at(x, y) = 0;
    base::DibImage one(ts::GreyToDib1(img));
    base::BITMAPPTR out;
    ASSERT_EQ(BinarizeWithImageTools(one.Record().header, &out, 0), 1);
    base::DibImage copy(out);
    EXPECT_FALSE(InkAt(out, 0, 0));  // inverted
    EXPECT_TRUE(InkAt(out, 15, 0));
    EXPECT_EQ(out.bits[2] & 0x0F, one.Record().bits[2] & 0x0F);  // padding bits kept
    // Exactly 10 % more clear than set (clear x 10 = set x 11): unchanged.
    base::BITMAPPTR edge{};
    ASSERT_TRUE(base::CreateDib(&edge, 21, 5, 1, 300, 300));
    base::DibImage edgeOwner(edge);
    // 21 x 5: rows 1-3 counted, 63 pixels: clear 33, set 30 (330 = 330).
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 11; ++x) edge.bits[4 * y + (x >> 3)] &= uint8_t(~(0x80 >> (x & 7)));
    EXPECT_TRUE(InkAt(edge, 0, 2));
    InvertIfMostlyDark(&edge);
    EXPECT_TRUE(InkAt(edge, 0, 2));
    EXPECT_FALSE(InkAt(edge, 20, 2));
    InvertIfMostlyDark(nullptr);
}

TEST_F(ImageTools, ColourInputIsBinarisedAsItsGrey) {
    ts::GreyImage img(60, 30, 240);
    Fill(img, 10, 8, 30, 20, 30);
    base::DibImage colour(ts::GreyToDib24(img));
    base::BITMAPPTR out;
    ASSERT_EQ(BinarizeWithImageTools(colour.Record().header, &out, 0), 1);
    base::DibImage owner(out);
    EXPECT_EQ(out.header->bitsPerPixel, 1);
    EXPECT_EQ(out.header->imageSize, 8u * 30);
    EXPECT_TRUE(InkAt(out, 20, 14));
    EXPECT_FALSE(InkAt(out, 45, 14));
}

TEST_F(ImageTools, RefusedDepthsAndSizesAreFailures) {
    base::BITMAPPTR out{reinterpret_cast<base::DibHeader*>(0x1), nullptr, nullptr};
    EXPECT_EQ(BinarizeWithImageTools(nullptr, &out, 0), -1);
    EXPECT_EQ(out.header, nullptr);
    EXPECT_EQ(BinarizeWithImageTools(nullptr, nullptr, 0), -1);
    for (int bpp : {4, 16}) {
        base::BITMAPPTR img{};
        ASSERT_TRUE(base::CreateDib(&img, 64, 8, bpp, 300, 300));
        base::DibImage owner(img);
        out.header = reinterpret_cast<base::DibHeader*>(0x1);
        EXPECT_EQ(BinarizeWithImageTools(img.header, &out, 0), -1) << bpp;
        EXPECT_EQ(out.header, nullptr);
    }
}

TEST_F(ImageTools, EveryAllocationFailureIsReportedAndTheReaderAnswersZero) {
    ts::GreyImage img(96, 40, 240);
    for (int x = 10; x < 86; x += 4) Fill(img, x, 4, x + 1, 35, 20);
    base::DibImage eight(ts::GreyToDib8(img));
    int failures = 0;
    for (int k = 0; k < 50; ++k) {
        FailImageToolsAllocationForTests(k);
        base::BITMAPPTR out;
        const int status = BinarizeWithImageTools(eight.Record().header, &out, 0);
        const bool fired = !ImageToolsAllocationFailurePendingForTests();
        ResetImageToolsForTests();
        if (!fired) {
            ASSERT_EQ(status, 1);
            std::free(out.header);
            break;
        }
        ++failures;
        EXPECT_EQ(status, -1) << "allocation " << k;
        EXPECT_EQ(out.header, nullptr) << "allocation " << k;
        // The barcode reader given the same failure answers 0 and leaves out alone.
        FailImageToolsAllocationForTests(k);
        uint16_t text[41] = {0x55};
        EXPECT_EQ(barcode::ReadBarcode(eight.Record().header, barcode::kAllSymbologies, text), 0);
        EXPECT_EQ(text[0], 0x55);
        ResetImageToolsForTests();
    }
    EXPECT_GE(failures, 5);  // copy, work buffer, map, region record, export at least
}

}  // namespace
