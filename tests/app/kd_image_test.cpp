// KDImage and the engine image records made from it: sizes, turns, crops,
// the engine's pixel bytes, codecs, the brightness table, and the records'
// layout and BMP bytes.
#include "app/foundation/kd_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstring>

#include "app/foundation/kd_image_record.h"
#include "platform/bundle.h"

namespace {

using namespace lexiscope::foundation;
namespace base = lexiscope::base;

// A picture whose pixel (x, y) is (x, y, 7, 255): every pixel tells where it came from.
KDImageRef Coordinates(int width, int height) {
    // Rows are appended from the top down, four bytes to a pixel. Coordinates are stored in single
    // bytes, so positions stay distinct only up to 256 pixels a side.
    std::vector<uint8_t> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) rgba.insert(rgba.end(), {uint8_t(x), uint8_t(y), 7, 255});
    return KDImage::imageWithPixels(width, height, std::move(rgba));
}

bool Same(KDImage::Pixel p, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return p.r == r && p.g == g && p.b == b && p.a == a;
}

TEST(KDImage, RowLengthsAndTurnedSizes) {
    // Rows are rounded up to a multiple of four bytes: one 24-bit pixel takes 3 bytes and gets 4,
    // two take 6 and get 8. Thirty-two 1-bit pixels fill 4 bytes exactly and gain nothing.
    EXPECT_EQ(KDImage::bytesPerRowWithWidth(1, 24), 4u);
    EXPECT_EQ(KDImage::bytesPerRowWithWidth(2, 24), 8u);
    EXPECT_EQ(KDImage::bytesPerRowWithWidth(32, 1), 4u);
    EXPECT_EQ(KDImage::bytesPerRowWithWidth(3, 32), 12u);
    const KDImageRef picture = KDImage::imageWithPixels(640, 480, std::vector<uint8_t>(640 * 480 * 4, 0));
    // The second argument limits the longer side: 640 becomes 320, and 480 is halved with it.
    EXPECT_EQ(picture->sizeRotatedByDegrees(0, 320), (KDSize{320, 240}));
    EXPECT_EQ(picture->sizeRotatedByDegrees(90, 320), (KDSize{240, 320}));
    // Zero means no limit, so only the exchange of the sides remains.
    EXPECT_EQ(picture->sizeRotatedByDegrees(90, 0), (KDSize{480, 640}));
    // Sides are exchanged for quarter turns only; at 45 degrees the size stays as it was.
    EXPECT_EQ(picture->sizeRotatedByDegrees(45, 0), (KDSize{640, 480}));
    // When there is nothing to turn, the same picture object comes back, not an equal copy.
    EXPECT_EQ(picture->imageRotatedByDegrees(0), picture);
    EXPECT_EQ(picture->imageRotatedByDegrees(360), picture);
    EXPECT_EQ(picture->imageRotatedByDegrees(-720.5), picture);  // whole degrees a multiple of 360
    // This angle is far outside the range of the integer types, so it must be handled without a
    // plain conversion to one.
    EXPECT_EQ(picture->imageRotatedByDegrees(1e300, 0)->actualSize(), (KDSize{640, 480}));
    for (double degrees : {90.0, -90.0}) {
        const KDImageRef turned = picture->imageRotatedByDegrees(degrees);
        EXPECT_EQ(turned->actualSize(), (KDSize{480, 640}));
    }
    EXPECT_EQ(picture->imageRotatedByDegrees(180)->actualSize(), (KDSize{640, 480}));
    EXPECT_EQ(picture->imageRotatedByDegrees(45)->actualSize(), (KDSize{640, 480}));
}

TEST(KDImage, QuarterTurnsAndCropsMovePixelsExactly) {
    const KDImageRef picture = Coordinates(6, 4);
    // With a picture of 6 x 4, source pixel (x, y) lands at (3 - y, x), so (5, 3) goes to (0, 5).
    const KDImageRef right = picture->imageRotatedByDegrees(90);
    ASSERT_EQ(right->pixelsWide(), 4);
    // The top-left pixel goes to the top right; the bottom-left to the top left.
    EXPECT_TRUE(Same(right->pixelAt(3, 0), 0, 0, 7, 255));
    EXPECT_TRUE(Same(right->pixelAt(0, 0), 0, 3, 7, 255));
    EXPECT_TRUE(Same(right->pixelAt(0, 5), 5, 3, 7, 255));
    // The opposite turn sends (x, y) to (y, 5 - x), which takes the top-left pixel to the bottom
    // left.
    const KDImageRef left = picture->imageRotatedByDegrees(-90);
    EXPECT_TRUE(Same(left->pixelAt(0, 5), 0, 0, 7, 255));
    const KDImageRef upside = picture->imageRotatedByDegrees(180);
    EXPECT_TRUE(Same(upside->pixelAt(5, 3), 0, 0, 7, 255));

    // The rectangle spans 1.5 to 3.5 across and is widened outwards to 1 to 4, hence three columns
    // rather than two.
    const KDImageRef cut = picture->imageCroppedByRect(KDRect{1.5, 1, 2, 2});
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->actualSize(), (KDSize{3, 2}));  // made integral: columns 1 to 3
    EXPECT_TRUE(Same(cut->pixelAt(0, 0), 1, 1, 7, 255));
    // Clipped to the picture: from column 4 and row 2 there are only two of each left.
    const KDImageRef edge = picture->imageCroppedByRect(KDRect{4, 2, 10, 10});
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(edge->actualSize(), (KDSize{2, 2}));
    // A rectangle wholly outside, like one without width, gives null and not an empty picture.
    EXPECT_EQ(picture->imageCroppedByRect(KDRect{10, 10, 5, 5}), nullptr);
    EXPECT_EQ(picture->imageCroppedByRect(KDRect{1, 1, 0, 3}), nullptr);
}

TEST(KDImage, EnginePixelBytesAreBottomUpRgba) {
    const KDImageRef picture = Coordinates(3, 2);
    const std::optional<std::vector<uint8_t>> bytes = picture->dataOfRGBA();
    ASSERT_TRUE(bytes.has_value());
    ASSERT_EQ(bytes->size(), 24u);
    // The row with y = 1 comes first, read from left to right, so the order of rows is turned over
    // but not that of the pixels within a row.
    const std::vector<uint8_t> bottomRow = {0, 1, 7, 255, 1, 1, 7, 255, 2, 1, 7, 255};
    EXPECT_EQ(std::vector<uint8_t>(bytes->begin(), bytes->begin() + 12), bottomRow);
}

TEST(KDImage, ScalingToALongestSide) {
    const KDImageRef picture = KDImage::imageWithPixels(1280, 960, std::vector<uint8_t>(1280 * 960 * 4, 255));
    // The factor is 1000 / 1280, so the height becomes 960 * 1000 / 1280 = 750.
    EXPECT_EQ(picture->imageByAdjustOrientationWithMaxLength(1000)->actualSize(), (KDSize{1000, 750}));
    // A limit above the longest side does not enlarge the picture.
    const KDImageRef same = picture->imageByAdjustOrientationWithMaxLength(2000);
    EXPECT_EQ(same->actualSize(), (KDSize{1280, 960}));
    EXPECT_NE(same, picture);  // redrawn
    EXPECT_EQ(picture->imageScalingMaxLength(640)->actualSize(), (KDSize{640, 480}));
}

TEST(KDImage, CodecsRoundTripAndRefuseDamage) {
    const KDImageRef picture = Coordinates(40, 30);
    const std::optional<std::vector<uint8_t>> png = picture->pngRepresentation();
    ASSERT_TRUE(png.has_value());
    const KDImageRef fromPng = KDImage::imageWithData(*png);
    ASSERT_NE(fromPng, nullptr);
    // PNG loses nothing, so the pixels must match byte for byte; JPEG is only compared by size
    // and, within a tolerance, by one pixel.
    EXPECT_EQ(fromPng->pixels(), picture->pixels());
    const std::optional<std::vector<uint8_t>> jpeg = picture->jpegRepresentationWithCompressQuality(0.9);
    ASSERT_TRUE(jpeg.has_value());
    const KDImageRef fromJpeg = KDImage::imageWithData(*jpeg);
    ASSERT_NE(fromJpeg, nullptr);
    EXPECT_EQ(fromJpeg->actualSize(), (KDSize{40, 30}));
    // Red holds the column, so about 20 is expected here; the compression may shift it by up to 6.
    EXPECT_NEAR(fromJpeg->pixelAt(20, 10).r, 20, 6);
    for (const std::vector<uint8_t>* bytes : {&*png, &*jpeg}) {
        // The cuts leave nothing, the first few bytes, and a half file whose start is intact but
        // whose picture data is not complete. The last must be refused too, not returned as a
        // partly filled picture.
        for (size_t n : {size_t(0), size_t(10), bytes->size() / 2}) {
            EXPECT_EQ(KDImage::imageWithData(std::vector<uint8_t>(bytes->begin(), bytes->begin() + n)), nullptr) << n;
        }
    }
    EXPECT_EQ(KDImage::imageWithData({'B', 'M', 0, 0}), nullptr);
    EXPECT_EQ(KDImage::imageWithColor(1, 0, 0, 1)->pixelAt(0, 0).r, 255);
}

TEST(KDImage, BrightnessAndContrastTable) {
    const KDImageRef picture = Coordinates(4, 2);
    // With both settings at zero the table must map each value in this picture to itself: 7 *
    // 25600 / 25500 is cut back to 7.
    const KDImageRef same = picture->imageAdjustWithBrightness(0, 0);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->pixels(), picture->pixels());
    const KDImageRef brighter = picture->imageAdjustWithBrightness(10, 0);
    ASSERT_NE(brighter, nullptr);
    // k = 0: T[i] = (b + i) x 25600 / 25500.
    EXPECT_EQ(brighter->pixelAt(3, 1).r, (10 + 3) * 25600 / 25500);
    EXPECT_EQ(brighter->pixelAt(3, 1).b, (10 + 7) * 25600 / 25500);
    // For a value of 7 this is (178500 - 1619250) / 12800, about -112, which has to be held at 0
    // because a byte would wrap round.
    const KDImageRef contrast = picture->imageAdjustWithBrightness(0, 50);
    // k = 50: T[7] = (25500 x 7 - 32385 x 50) / (25500 - 12700) < 0 -> 0.
    EXPECT_EQ(contrast->pixelAt(0, 0).b, 0);
}

TEST(KDImageRecord, EmptyRecordsHaveTheirLayout) {
    base::BITMAPPTR record;
    // None of these depths is supported, and a refusal must leave the record without a header, so
    // there is nothing to release.
    for (unsigned bits : {3u, 12u, 64u}) {
        EXPECT_FALSE(KDImageRecord::createBitmapPTR(&record, 10, 10, bits));
        EXPECT_EQ(record.header, nullptr);
    }
    EXPECT_FALSE(KDImageRecord::createBitmapPTR(&record, 0, 10, 8));
    EXPECT_FALSE(KDImageRecord::createBitmapPTR(nullptr, 10, 10, 8));

    ASSERT_TRUE(KDImageRecord::createBitmapPTR(&record, 10, 10, 1));
    // The record is one run of memory: a 40-byte header, then the palette, then the pixels. Two
    // palette entries of 4 bytes put the pixels at 48.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(record.palette) - reinterpret_cast<uint8_t*>(record.header), 40);
    EXPECT_EQ(record.bits - reinterpret_cast<uint8_t*>(record.header), 48);
    // Ten 1-bit pixels need 2 bytes, rounded up to 4 a row; ten rows make 40.
    EXPECT_EQ(record.header->imageSize, 40u);
    EXPECT_EQ(record.header->coloursUsed, 2u);
    EXPECT_EQ(record.palette[0].red, 0);
    EXPECT_EQ(record.palette[1].red, 255);
    // Setting every bit makes each pixel use palette entry 1, the white one, which the picture
    // made further down relies on.
    std::memset(record.bits, 0xFF, 40);
    const std::optional<std::vector<uint8_t>> bmp = KDImageRecord::bmpDataWithBitmapPTR(&record);
    ASSERT_TRUE(bmp.has_value());
    // A 14-byte file header comes before the 40 + 8 + 40 bytes of the record, 102 in all.
    EXPECT_EQ(bmp->size(), 102u);
    EXPECT_EQ((*bmp)[0], 'B');
    EXPECT_EQ((*bmp)[1], 'M');
    EXPECT_EQ((*bmp)[2], 102);
    // The file stores here where its pixels begin: 14 + 40 + 8 = 62.
    EXPECT_EQ((*bmp)[10], 62);
    const KDImageRef white = KDImageRecord::imageWithBitmapPTR(&record);
    ASSERT_NE(white, nullptr);
    EXPECT_TRUE(Same(white->pixelAt(9, 9), 255, 255, 255, 255));
    EXPECT_TRUE(KDImageRecord::releaseBitmapPTR(&record));
    // Releasing clears the header pointer, which is what makes a second release of the same record
    // harmless and successful. A null record pointer, by contrast, is refused.
    EXPECT_EQ(record.header, nullptr);
    EXPECT_TRUE(KDImageRecord::releaseBitmapPTR(&record));
    EXPECT_FALSE(KDImageRecord::releaseBitmapPTR(nullptr));

    ASSERT_TRUE(KDImageRecord::createBitmapPTR(&record, 3, 2, 24));
    // Three pixels take 9 bytes, rounded up to 12, and there are two rows.
    EXPECT_EQ(record.header->imageSize, 24u);
    // At 24 bits there is no palette, so its pointer falls together with the start of the pixels.
    EXPECT_EQ(static_cast<void*>(record.palette), static_cast<void*>(record.bits));
    KDImageRecord::releaseBitmapPTR(&record);

    ASSERT_TRUE(KDImageRecord::createBitmapPTR(&record, 2, 2, 16));
    // A 16-bit record carries a full palette of 65536 entries, 262144 bytes at 4 bytes each.
    EXPECT_EQ(record.header->coloursUsed, 65536u);
    std::memset(record.bits, 0, record.header->imageSize);
    std::memset(record.palette, 0, 4 * 65536);
    const std::optional<std::vector<uint8_t>> bmp16 = KDImageRecord::bmpDataWithBitmapPTR(&record);
    ASSERT_TRUE(bmp16.has_value());
    uint32_t offset = 0;
    // The field starts at byte 10, which is not aligned for a 32-bit read, so it is copied out.
    // The expected value is 14 + 40 + 262144.
    std::memcpy(&offset, bmp16->data() + 10, 4);
    EXPECT_EQ(offset, 262198u);
    KDImageRecord::releaseBitmapPTR(&record);

    // A negative height is accepted and kept with its sign; in the BMP format it stands for rows
    // stored from the top down.
    ASSERT_TRUE(KDImageRecord::createBitmapPTR(&record, 4, -3, 8));
    EXPECT_EQ(record.header->height, -3);
    KDImageRecord::releaseBitmapPTR(&record);
}

TEST(KDImageRecord, RecordsOfImages) {
    // A 2 x 2 picture whose bottom-left pixel is pure red.
    std::vector<uint8_t> rgba = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 9, 9, 9, 255};
    const KDImageRef picture = KDImage::imageWithPixels(2, 2, rgba);
    base::BITMAPPTR record;
    // Without a stated depth, a picture gives a 24-bit record.
    ASSERT_TRUE(KDImageRecord::createBitmapPTR(&record, picture));
    EXPECT_EQ(record.header->bitsPerPixel, 24);
    EXPECT_EQ(record.header->height, 2);
    // Pixels are stored from the bottom row up and as blue, green, red, so pure red at the bottom
    // left begins with 0, 0, 255.
    EXPECT_EQ(record.bits[0], 0);
    EXPECT_EQ(record.bits[1], 0);
    EXPECT_EQ(record.bits[2], 255);
    const KDImageRef back = KDImageRecord::imageWithBitmapPTR(&record);
    ASSERT_NE(back, nullptr);
    // The way back has to undo both the row order and the colour order, and set the alpha that 24
    // bits cannot hold to 255.
    EXPECT_EQ(back->pixels(), picture->pixels());
    KDImageRecord::releaseBitmapPTR(&record);
    EXPECT_FALSE(KDImageRecord::createBitmapPTR(&record, KDImageRef()));

    ASSERT_TRUE(KDImageRecord::createBitmapPTR(&record, 32, picture));
    EXPECT_EQ(record.bits[0], 255);  // R, G, B, skipped byte, bottom row first
    // The picture's alpha is 255 here, so the zero shows that alpha is not carried over into the
    // fourth byte.
    EXPECT_EQ(record.bits[3], 0);
    KDImageRecord::releaseBitmapPTR(&record);
    // A picture cannot be turned into an 8-bit record. Unlike the refused depths of an empty
    // record, this failure comes back with a header still allocated.
    EXPECT_FALSE(KDImageRecord::createBitmapPTR(&record, 8, picture));
    EXPECT_NE(record.header, nullptr);  // left for the caller to release
    KDImageRecord::releaseBitmapPTR(&record);

    const std::optional<std::vector<uint8_t>> bmp = KDImageRecord::bmpData(picture);
    ASSERT_TRUE(bmp.has_value());
    // The headers take 14 + 40 = 54 bytes; each row of two pixels takes 6, rounded up to 8.
    EXPECT_EQ(bmp->size(), 54u + 16u);
}

}  // namespace

namespace {

using namespace lexiscope::foundation;

TEST(KDImage, StretchesKeepCapsAndStretchTheRest) {
    // 4 x 4: red left column, blue right column, green middle.
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            if (x == 0) rgba.insert(rgba.end(), {255, 0, 0, 255});
            else if (x == 3) rgba.insert(rgba.end(), {0, 0, 255, 255});
            else rgba.insert(rgba.end(), {0, 255, 0, 255});
        }
    const KDImageRef picture = KDImage::imageWithPixels(4, 4, rgba);
    // One column at each end is kept and the green between them is stretched from two columns to
    // eight.
    const KDImageRef wide = picture->imageHorzExpandedWithLeftCap(1, 1, 10);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->actualSize(), (KDSize{10, 4}));
    EXPECT_EQ(wide->pixelAt(0, 2).r, 255);
    EXPECT_EQ(wide->pixelAt(5, 2).g, 255);
    EXPECT_EQ(wide->pixelAt(9, 2).b, 255);
    // Column 1 must have no red at all: the cap is neither widened nor blended into the middle.
    EXPECT_EQ(wide->pixelAt(1, 2).r, 0);
    // Here the corners stay one pixel square while edges and centre grow, so the outer columns
    // keep their colours in all rows.
    const KDImageRef nine = picture->imageExpandedWithFixedCornerCap(1, KDSize{8, 6});
    ASSERT_NE(nine, nullptr);
    EXPECT_EQ(nine->actualSize(), (KDSize{8, 6}));
    EXPECT_EQ(nine->pixelAt(0, 5).r, 255);
    EXPECT_EQ(nine->pixelAt(7, 0).b, 255);
    EXPECT_EQ(nine->pixelAt(4, 3).g, 255);
    // Two caps of 3 would need 6 pixels, and the picture is only 4 wide.
    EXPECT_EQ(picture->imageExpandedWithFixedCornerCap(3, KDSize{8, 6}), nullptr);
    const KDImageRef colour = KDImage::imageWithColor(0, 0, 1, 1, KDSize{5, 3});
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->actualSize(), (KDSize{5, 3}));
    EXPECT_EQ(colour->pixelAt(4, 2).b, 255);
}

TEST(KDImage, ResourceImagesAndInsets) {
    const std::string root = testing::TempDir() + "lexiscope-image-bundle";
    std::filesystem::create_directories(root);
    const std::optional<std::vector<uint8_t>> png = KDImage::imageWithColor(1, 0, 0, 1)->pngRepresentation();
    // The stream is a temporary, so the file is closed and written out at the end of the
    // statement, before the bundle looks for it.
    std::ofstream(root + "/dot.png", std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());
    std::ofstream(root + "/button.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CapInsetsTop</key><real>1.1</real><key>CapInsetsLeft</key><integer>2</integer>"
           "<key>CapInsetsBottom</key><real>3</real><key>CapInsetsRight</key><real>4.5</real></dict></plist>\n";
    // Three of the four insets are absent. The result expected below is all zeros, so the one
    // inset that is present is not used by itself.
    std::ofstream(root + "/half.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CapInsetsTop</key><real>1</real></dict></plist>\n";
    const lexiscope::platform::Bundle bundle(root, {});
    // The name works with or without its extension, but a doubled one is looked up as it stands
    // and not found.
    ASSERT_NE(KDImage::imageWithName("dot", bundle), nullptr);
    ASSERT_NE(KDImage::imageWithName("dot.png", bundle), nullptr);
    EXPECT_EQ(KDImage::imageWithName("dot.png.png", bundle), nullptr);
    EXPECT_EQ(KDImage::imageWithName("missing", bundle), nullptr);
    // The values pass through float, so 1.1 comes back as double(1.1f), which is not equal to the
    // double 1.1. The others are exact in both types, and the integer entry is read like the real
    // ones.
    EXPECT_EQ(KDImage::capInsetsForImageName(std::string("button"), bundle),
              (KDEdgeInsets{double(1.1f), 2, 3, 4.5}));
    EXPECT_EQ(KDImage::capInsetsForImageName(std::string("half"), bundle), KDEdgeInsets{});
    EXPECT_EQ(KDImage::capInsetsForImageName(std::nullopt, bundle), KDEdgeInsets{});
    std::filesystem::remove_all(root);
}

}  // namespace
