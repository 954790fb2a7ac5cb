// Images as read from files, brought to the depths and palettes the point
// road reads: 1-bit with a clear bit for the darker colour, 8-bit grey with
// the grey ramp, 24 and 32 bits. BMP files may carry any palette and 4- or
// 16-bit pixels; the road would otherwise read palette indices as grey levels.
#include <cstdint>
#include <cstring>

#include "engine/base/dib.h"
#include "engine/base/dib_image.h"

namespace lexiscope::base {
namespace {

constexpr int kRedWeight = 5, kGreenWeight = 9, kBlueWeight = 2, kWeightSum = 16;
constexpr uint32_t kBitFieldsCompression = 3;
constexpr int kPaletteEntriesOf8Bit = 256;

int Luminance(const RgbQuad& c) { return (kRedWeight * c.red + kGreenWeight * c.green + kBlueWeight * c.blue) / kWeightSum; }

bool IsGreyRamp(const BITMAPPTR& image) {
    for (int i = 0; i < kPaletteEntriesOf8Bit; ++i) {
        const RgbQuad& c = image.palette[i];
        if (c.red != i || c.green != i || c.blue != i) return false;
    }
    return true;
}

// Grey of pixel x of a stored row.
int PaletteIndex(const uint8_t* row, int x, int bpp) {
    if (bpp == 8) return row[x];
    const uint8_t byte = row[x / 2];
    return (x % 2 == 0) ? byte >> 4 : byte & 0x0F;  // 4 bpp: high nibble first
}

int Grey16(const uint8_t* row, int x, bool is565) {
    const unsigned v = unsigned(row[2 * x]) | (unsigned(row[2 * x + 1]) << 8);
    int red, green, blue;
    if (is565) {
        red = int((v >> 11) & 0x1F) * 255 / 31;
        green = int((v >> 5) & 0x3F) * 255 / 63;
        blue = int(v & 0x1F) * 255 / 31;
    } else {
        red = int((v >> 10) & 0x1F) * 255 / 31;
        green = int((v >> 5) & 0x1F) * 255 / 31;
        blue = int(v & 0x1F) * 255 / 31;
    }
    return (kRedWeight * red + kGreenWeight * green + kBlueWeight * blue) / kWeightSum;
}

}  // namespace

bool NormaliseForPointRoad(DibImage& image) {
    if (!image) return false;
    const BITMAPPTR& in = image.Record();
    const DibHeader& h = *in.header;
    const int bpp = h.bitsPerPixel, width = h.width, height = h.height;
    if (bpp == 24 || bpp == 32) return true;
    if (bpp == 1) {
        if (in.palette == nullptr) return true;
        // Ink is a clear bit under a black-then-white palette: the darker entry becomes 0.
        const int dark0 = Luminance(in.palette[0]), dark1 = Luminance(in.palette[1]);
        const int64_t stride = DibRowStride(width, 1);
        if (dark0 > dark1) {
            for (int64_t i = 0; i < stride * height; ++i) in.bits[i] = uint8_t(~in.bits[i]);
        } else if (dark0 == dark1) {
            std::memset(in.bits, 0xFF, size_t(stride * height));  // one colour: nothing to read
        }
        in.palette[0] = RgbQuad{0, 0, 0, 0};
        in.palette[1] = RgbQuad{255, 255, 255, 0};
        return true;
    }
    if (bpp == 8 && in.palette != nullptr && IsGreyRamp(in)) return true;
    if (bpp != 4 && bpp != 8 && bpp != 16) return false;
    BITMAPPTR grey{};
    if (!CreateDib(&grey, width, height, 8, h.xPixelsPerMetre, h.yPixelsPerMetre)) return false;
    const int64_t inStride = DibRowStride(width, bpp), outStride = DibRowStride(width, 8);
    const bool is565 = h.compression == kBitFieldsCompression;  // bit fields: the usual 5-6-5 layout
    uint8_t levels[kPaletteEntriesOf8Bit] = {};
    if (bpp != 16 && in.palette != nullptr)
        for (int i = 0; i < (1 << bpp); ++i) levels[i] = uint8_t(Luminance(in.palette[i]));
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = in.bits + y * inStride;
        uint8_t* out = grey.bits + y * outStride;
        for (int x = 0; x < width; ++x)
            out[x] = bpp == 16 ? uint8_t(Grey16(row, x, is565)) : levels[PaletteIndex(row, x, bpp)];
    }
    image.Reset(grey);
    return true;
}

}  // namespace lexiscope::base
