// Camera frame conversions: YUYV and MJPEG frames of one picture give the same
// BGRA image within rounding; sizes are checked before any byte is read; image
// files (PNG, JPEG) read into the same record.
#include "platform/camera/frame_convert.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "tests/platform/temp_folder.h"

using namespace lexiscope::platform::camera;

namespace {

// A test card: blocks of eight colours, with a luma ramp inside each block
// that steps every two pixels so YUYV's shared chroma loses nothing.
BgraImage TestCard(int width, int height) {
    static const uint8_t kColours[8][3] = {{20, 20, 20},  {230, 230, 230}, {40, 60, 200}, {200, 60, 40},
                                           {60, 180, 60}, {200, 200, 40},  {40, 200, 200}, {150, 40, 170}};
    BgraImage image;
    image.width = width;
    image.height = height;
    // Widened before multiplying, so the product is not computed in int.
    image.pixels.resize(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The colour moves one step per block across and three per block down. The block at x
            // 16, y 16 takes 1 + 3 = colour 4.
            const uint8_t* c = kColours[((x / 16) + (y / 16) * 3) % 8];
            // Both pixels of a pair get the same step: x 0 and 1 give 0, x 2 and 3 give 2, and x
            // 14 and 15 give 14.
            const int ramp = ((x % 16) / 2) * 2;
            uint8_t* p = &image.pixels[(size_t(y) * width + x) * 4];
            // The table holds red, green, blue; the index 2 - k reverses them.
            for (int k = 0; k < 3; ++k) p[k] = uint8_t(std::min(255, c[2 - k] + ramp));  // B, G, R
            // MaxDifference compares alpha too, so the decoders must also write an opaque value.
            p[3] = 255;
        }
    return image;
}

// YUYV of a BGRA picture in BT.601 studio range, each pair taking the chroma of its left pixel.
std::vector<uint8_t> ToYuyv(const BgraImage& image, size_t bytesPerLine) {
    // The filler stays in the padding at the end of each line, so a converter that took padding
    // for pixels would give a visibly different picture.
    std::vector<uint8_t> out(bytesPerLine * image.height, 0xEE);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; x += 2) {
            const uint8_t* p = &image.pixels[(size_t(y) * image.width + x) * 4];
            // Maps 0 to 255 onto 16 to 235. For white, (220 * 255 + 128) >> 8 is 219, plus 16
            // gives 235.
            auto luma = [](const uint8_t* q) { return ((66 * q[2] + 129 * q[1] + 25 * q[0] + 128) >> 8) + 16; };
            // The three weights add up to zero, here and for v, so any grey gets the neutral value
            // 128.
            const int u = ((-38 * p[2] - 74 * p[1] + 112 * p[0] + 128) >> 8) + 128;
            const int v = ((112 * p[2] - 94 * p[1] - 18 * p[0] + 128) >> 8) + 128;
            uint8_t* o = &out[size_t(y) * bytesPerLine + size_t(x) * 2];
            o[0] = uint8_t(luma(p));
            o[1] = uint8_t(u);
            // Four bytes further on is the right pixel of the pair, so the width has to be even.
            o[2] = uint8_t(luma(p + 4));
            o[3] = uint8_t(v);
        }
    return out;
}

int MaxDifference(const BgraImage& a, const BgraImage& b) {
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    // Pictures of unequal size cannot be compared byte by byte; 999 is above any real difference,
    // at most 255, and so fails every limit.
    if (a.pixels.size() != b.pixels.size()) return 999;
    int worst = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) worst = std::max(worst, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return worst;
}

// The JPEG without its Huffman table segments, as many MJPEG cameras send frames.
std::vector<uint8_t> WithoutHuffmanTables(const std::vector<uint8_t>& jpeg) {
    // The two-byte start marker has no length field, so it is copied before the walk over the
    // segments.
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    size_t i = 2;
    // Marker and length take four bytes, which must all be there before they are read.
    while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
        const uint8_t marker = jpeg[i + 1];
        // High byte first. The length counts its own two bytes but not the marker, so a length of
        // 16 means 18 bytes in the file.
        const size_t length = (size_t(jpeg[i + 2]) << 8) | jpeg[i + 3];
        if (marker == 0xDA) break;  // the scan and everything after are kept
        // 0xC4 marks a Huffman table segment; the others are copied whole, marker included.
        if (marker != 0xC4) out.insert(out.end(), jpeg.begin() + i, jpeg.begin() + i + 2 + length);
        i += 2 + length;
    }
    // The walk stopped at the scan marker, so the copy goes on from there without losing a byte.
    out.insert(out.end(), jpeg.begin() + i, jpeg.end());
    return out;
}

TEST(FrameConvertTest, YuyvAndMjpegFramesOfOnePictureGiveTheSameImageWithinRounding) {
    const BgraImage card = TestCard(128, 64);
    const size_t bytesPerLine = 128 * 2 + 16;  // padded lines, as drivers may deliver them
    const std::vector<uint8_t> yuyv = ToYuyv(card, bytesPerLine);
    BgraImage fromYuyv, fromMjpeg;
    ASSERT_TRUE(YuyvToBgra(yuyv.data(), yuyv.size(), 128, 64, bytesPerLine, &fromYuyv));
    const std::vector<uint8_t> mjpeg = WithoutHuffmanTables(BgraToJpeg(card, 100));
    ASSERT_TRUE(JpegToBgra(mjpeg.data(), mjpeg.size(), &fromMjpeg));
    // Measured: 2, 2 and 1.
    EXPECT_LE(MaxDifference(fromYuyv, fromMjpeg), 3);
    EXPECT_LE(MaxDifference(fromYuyv, card), 3);
    EXPECT_LE(MaxDifference(fromMjpeg, card), 2);
    // Checked exactly, since the comparisons above would let alpha be off by a little.
    for (size_t i = 3; i < fromYuyv.pixels.size(); i += 4) ASSERT_EQ(fromYuyv.pixels[i], 255);
}

// Luma 16 is black and 235 is white; 126 gives (126 - 16) * 255 / 219, about 128. The values 0 and
// 255 lie outside that range and have to be clamped, not wrapped.
TEST(FrameConvertTest, KnownStudioRangeValuesConvert) {
    struct Case {
        uint8_t y, u, v;
        uint8_t b, g, r;
    };
    for (const Case& c : {Case{16, 128, 128, 0, 0, 0}, Case{235, 128, 128, 255, 255, 255},
                          Case{126, 128, 128, 128, 128, 128}, Case{81, 90, 240, 0, 0, 255},
                          Case{0, 128, 128, 0, 0, 0}, Case{255, 128, 128, 255, 255, 255}}) {
        // One pair of pixels in the order Y, U, Y, V. Both have the same luma, so the second pixel
        // must match the first.
        const uint8_t frame[4] = {c.y, c.u, c.y, c.v};
        BgraImage out;
        ASSERT_TRUE(YuyvToBgra(frame, 4, 2, 1, 4, &out));
        EXPECT_NEAR(out.pixels[0], c.b, 1) << int(c.y);
        EXPECT_NEAR(out.pixels[1], c.g, 1) << int(c.y);
        EXPECT_NEAR(out.pixels[2], c.r, 1) << int(c.y);
        EXPECT_EQ(out.pixels[4], out.pixels[0]);
    }
}

TEST(FrameConvertTest, SizesAreCheckedBeforeReading) {
    const std::vector<uint8_t> bytes(64 * 2 * 4, 128);
    BgraImage out;
    out.width = 3;
    struct Case {
        size_t size;
        int width, height;
        size_t bytesPerLine;
        bool ok;
    };
    // 64 pixels need 128 bytes a line, so four lines need 512 and 511 is one short. The last case
    // passes because the final line needs no padding: 2 * 136 + 128 = 400.
    for (const Case& c : {Case{512, 64, 4, 128, true}, Case{511, 64, 4, 128, false}, Case{512, 63, 4, 128, false},
                          Case{512, 64, 4, 127, false}, Case{512, 0, 4, 128, false}, Case{512, 64, -1, 128, false},
                          Case{512, 8194, 1, 16388, false}, Case{400, 64, 3, 136, true}}) {
        EXPECT_EQ(YuyvToBgra(bytes.data(), c.size, c.width, c.height, c.bytesPerLine, &out), c.ok)
            << c.size << " " << c.width << "x" << c.height << " " << c.bytesPerLine;
        if (!c.ok) {
            // The record is shared by all cases, so a refusal has to clear what an earlier success
            // left in it.
            EXPECT_TRUE(out.empty());
        }
    }
    EXPECT_FALSE(YuyvToBgra(nullptr, 512, 64, 4, 128, &out));
    // Starts like a JPEG and announces a segment of 16 bytes, but ends long before that.
    const std::vector<uint8_t> garbage = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 1, 2, 3};
    EXPECT_FALSE(JpegToBgra(garbage.data(), garbage.size(), &out));
    EXPECT_TRUE(out.empty());
    std::vector<uint8_t> jpeg = BgraToJpeg(TestCard(32, 32), 90);
    ASSERT_FALSE(jpeg.empty());
    jpeg.resize(jpeg.size() / 2);  // truncated frames still decode what they hold, or fail cleanly
    // The answer is not checked because either one is allowed; the call only has to return.
    JpegToBgra(jpeg.data(), jpeg.size(), &out);
    EXPECT_TRUE(BgraToJpeg(BgraImage{}, 90).empty());
}

TEST(FrameConvertTest, ReadsPngAndJpegFiles) {
    lexiscope::testing::TempFolder folder;
    const BgraImage card = TestCard(48, 32);
    const std::vector<uint8_t> jpeg = BgraToJpeg(card, 95);
    lexiscope::testing::TempFolder::Write(folder / "card.jpg", std::string(jpeg.begin(), jpeg.end()));
    png_image png{};
    // libpng's simplified interface wants the structure zeroed and its version set before use.
    png.version = PNG_IMAGE_VERSION;
    png.width = 48;
    png.height = 32;
    // Matches the byte order of the record, so the pixels are written without being rearranged.
    png.format = PNG_FORMAT_BGRA;
    ASSERT_TRUE(png_image_write_to_file(&png, (folder / "card.png").c_str(), 0, card.pixels.data(), 48 * 4, nullptr));
    BgraImage fromPng, fromJpeg;
    ASSERT_TRUE(ReadImageFile(folder / "card.png", &fromPng));
    // PNG is lossless, so not one byte may differ; the JPEG below gets a margin.
    EXPECT_EQ(MaxDifference(fromPng, card), 0);
    ASSERT_TRUE(ReadImageFile(folder / "card.jpg", &fromJpeg));
    EXPECT_LE(MaxDifference(fromJpeg, card), 4);
    // The name says PNG but the content does not, and the content decides.
    lexiscope::testing::TempFolder::Write(folder / "text.png", "not an image");
    EXPECT_FALSE(ReadImageFile(folder / "text.png", &fromPng));
    EXPECT_FALSE(ReadImageFile(folder / "missing.png", &fromPng));
}

}  // namespace
