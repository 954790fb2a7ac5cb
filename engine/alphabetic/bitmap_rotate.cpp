// Cutting, turning and mirroring of packed 1-bit images (see
// bitmap_rotate.h). The quarter turns reuse the engine image rotation.
#include "engine/alphabetic/bitmap_rotate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/base/dib.h"
#include "engine/base/rotate.h"

namespace lexiscope::alphabetic {

namespace {

constexpr int kPaletteEntries = 2;
// The pixels start right after the header and the two palette entries, so header, palette and bits
// share one allocation.
constexpr int64_t kImageOffset = base::kDibHeaderSize + 4 * kPaletteEntries;

// Rounds a 1-bit row up to whole 32-bit words: width 32 gives 4 bytes, width 33 gives 8.
int64_t Stride(int64_t width) { return ((width + 31) / 32) * 4; }

// Zero or negative sizes are refused here, so the loops of the cut can count rows and columns up
// from 0.
bool IsUsableOneBit(const base::BITMAPPTR& image) {
    return image.header != nullptr && image.bits != nullptr && image.header->bitsPerPixel == 1 &&
           image.header->width > 0 && image.header->height > 0;
}

// The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1 with mask 0x20.
bool GetBit(const uint8_t* rows, int64_t stride, int64_t x, int64_t y) {
    return (rows[y * stride + x / 8] & (0x80 >> (x % 8))) != 0;
}
// Can only turn a bit on, so the target rows must be zeroed beforehand.
void SetBit(uint8_t* rows, int64_t stride, int64_t x, int64_t y) {
    rows[y * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

}  // namespace

// Clips the box, copies its pixels one by one into a fresh block, and only then turns that copy in
// place; the source is never written.
int CutAndRotateBox(uint64_t packedBox, int16_t code, base::BITMAPPTR* out, const base::BITMAPPTR& source) {
    if (out == nullptr) return 0;
    *out = base::BITMAPPTR{};
    if (!IsUsableOneBit(source)) return 0;
    const base::Rect16 box = base::Rect16::FromPacked(packedBox);
    const int64_t sourceWidth = static_cast<uint16_t>(source.header->width);
    const int64_t sourceHeight = static_cast<uint16_t>(source.header->height);
    // Clip the box to the source image.
    const int64_t left = std::max<int64_t>(box.left, 0);
    const int64_t right = std::min<int64_t>(box.right, sourceWidth - 1);
    // Taking min and max of the two edges accepts a box whose top and bottom are exchanged.
    const int64_t bottom = std::max<int64_t>(std::min(box.top, box.bottom), 0);
    const int64_t top = std::min<int64_t>(std::max(box.top, box.bottom), sourceHeight - 1);
    // Edges are inclusive, so right == left is still a box one column wide; only crossed edges
    // mean nothing is left.
    if (right < left || top < bottom) return 0;

    const int64_t w = right - left + 1;
    const int64_t h = top - bottom + 1;
    const int64_t s = Stride(w);
    auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(kImageOffset + s * h)));
    if (block == nullptr) return 0;
    // Starts from the source header so that fields other than the three sizes carry over.
    base::DibHeader header = *source.header;
    header.width = static_cast<int32_t>(w);
    header.height = static_cast<int32_t>(h);
    header.imageSize = static_cast<uint32_t>(s * h);
    std::memcpy(block, &header, sizeof header);
    if (source.palette != nullptr) std::memcpy(block + base::kDibHeaderSize, source.palette, 4 * kPaletteEntries);
    else std::memset(block + base::kDibHeaderSize, 0, 4 * kPaletteEntries);
    uint8_t* bits = block + kImageOffset;
    // Clears the padding too, and lets the copy below write set bits only.
    std::memset(bits, 0, static_cast<size_t>(s * h));

    const int64_t sourceStride = Stride(sourceWidth);
    // The box corner (left, bottom) becomes pixel (0, 0): with left = 5, source column 13 lands in
    // column 8, the first bit of byte 1.
    for (int64_t y = bottom; y <= top; ++y) {
        for (int64_t x = left; x <= right; ++x) {
            if (GetBit(source.bits, sourceStride, x, y)) SetBit(bits, s, x - left, y - bottom);
        }
    }
    out->header = reinterpret_cast<base::DibHeader*>(block);
    out->palette = reinterpret_cast<base::RgbQuad*>(block + base::kDibHeaderSize);
    out->bits = bits;

    switch (code) {
        case kOrientUnchanged: RotatePackedBitmap(out, 0); break;
        case kOrientQuarterTurn: RotatePackedBitmap(out, 90); break;
        case kOrientHalfTurn: RotatePackedBitmap(out, 180); break;
        case kOrientThreeQuarterTurn: RotatePackedBitmap(out, 270); break;
        case kOrientMirrorRowsTransposed:
        case kOrientMirrorColumnsTurned:
            // The mirror must come first. For code 4, (x, y) becomes (x, H - 1 - y) and the turn
            // then gives (y, x); turning first would give the result of code 5.
            MirrorPackedBitmap(code, out);
            RotatePackedBitmap(out, 270);
            break;
        default: break;
    }
    return 1;
}

int RotatePackedBitmap(base::BITMAPPTR* image, int16_t angle) {
    if (angle != 0 && angle != 90 && angle != 180 && angle != 270) return -1;
    if (image == nullptr || image->header == nullptr || image->bits == nullptr) return -1;
    return base::RotateDibInPlace(image, angle) == 1 ? 1 : -1;
}

base::BITMAPPTR* MirrorPackedBitmap(int16_t code, base::BITMAPPTR* image) {
    if (code != kOrientMirrorRowsTransposed && code != kOrientMirrorColumnsTurned) return nullptr;
    if (image == nullptr || image->header == nullptr || image->bits == nullptr) return nullptr;
    const int bpp = image->header->bitsPerPixel;
    const int64_t width = image->header->width;
    const int64_t height = image->header->height;
    if (width <= 0 || height <= 0 || (bpp != 1 && bpp % 8 != 0)) return nullptr;
    const int64_t stride = base::DibRowStride(width, bpp);
    uint8_t* rows = image->bits;
    if (code == kOrientMirrorRowsTransposed) {
        // Stops at half the height, since going on would swap the rows back. With 5 rows, 0 and 4
        // then 1 and 3 change places and row 2 stays.
        for (int64_t i = 0; i < height / 2; ++i) {
            std::swap_ranges(rows + i * stride, rows + (i + 1) * stride, rows + (height - 1 - i) * stride);
        }
        return image;
    }
    for (int64_t y = 0; y < height; ++y) {
        uint8_t* row = rows + y * stride;
        for (int64_t x = 0; x < width / 2; ++x) {
            // Mirrors about the real width, not the stride, so padding stays at the row end: with
            // width 10, column 0 pairs with 9.
            const int64_t mirror = width - 1 - x;
            if (bpp == 1) {
                const bool a = (row[x / 8] & (0x80 >> (x % 8))) != 0;
                const bool b = (row[mirror / 8] & (0x80 >> (mirror % 8))) != 0;
                // Flipping both bits exchanges them when they differ; equal bits need no write.
                if (a != b) {
                    row[x / 8] ^= static_cast<uint8_t>(0x80 >> (x % 8));
                    row[mirror / 8] ^= static_cast<uint8_t>(0x80 >> (mirror % 8));
                }
            } else {
                const int bytes = bpp / 8;
                // Swaps whole pixels, which keeps the byte order inside each pixel.
                std::swap_ranges(row + x * bytes, row + (x + 1) * bytes, row + mirror * bytes);
            }
        }
    }
    return image;
}

base::Rect16 RotateBoxByOrientation(const base::Rect16& box, int32_t width, int32_t height, int16_t code) {
    const int32_t c = (code == kOrientMirrorRowsTransposed || code == kOrientMirrorColumnsTurned)
                          ? int32_t{kOrientThreeQuarterTurn}
                          : code;
    // Here width and height are those of the image before the turn.
    auto map = [&](int32_t x, int32_t y, int32_t& nx, int32_t& ny) {
        switch (c) {
            case kOrientQuarterTurn: nx = y; ny = width - 1 - x; break;
            case kOrientHalfTurn: nx = width - 1 - x; ny = height - 1 - y; break;
            default: nx = height - 1 - y; ny = x; break;
        }
    };
    // Leaves before any mapping, so the default case above is reached by code 3 alone.
    if (c != kOrientQuarterTurn && c != kOrientHalfTurn && c != kOrientThreeQuarterTurn) return box;
    int32_t x1, y1, x2, y2;
    // Two opposite corners suffice because these turns keep edges parallel to the axes, but they
    // may change order, hence the min and max below. With width 100 and code 1, left 10, top 30,
    // right 20, bottom 5 maps to (30, 89) and (5, 79), giving left 5, top 89, right 30, bottom 79.
    map(box.left, box.top, x1, y1);
    map(box.right, box.bottom, x2, y2);
    return base::Rect16{static_cast<int16_t>(std::min(x1, x2)), static_cast<int16_t>(std::max(y1, y2)),
                  static_cast<int16_t>(std::max(x1, x2)), static_cast<int16_t>(std::min(y1, y2))};
}

void RotateRecordBoxByOrientation(GlyphRecord& record, int32_t width, int32_t height, int16_t code) {
    const base::Rect16 turned = RotateBoxByOrientation(record.Box(), width, height, code);
    record.SetBox(turned);
}

}  // namespace lexiscope::alphabetic
