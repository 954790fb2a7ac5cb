#include "engine/image/letter_gaps.h"

#include <algorithm>
#include <cstdlib>

#include "engine/base/malloc_block.h"
#include "engine/image/binarize.h"

namespace lexiscope::image {

namespace {

constexpr int kGapReach = 2;  // columns to the stroke on either side of a valley pixel

}  // namespace

int KeepLetterGaps(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows, base::BITMAPPTR* doubled) {
    if (!rows || !doubled || !doubled->header || !doubled->bits || width < 1 || height < 1) return -1;
    if (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) return -1;
    if (width > kMaxBinarizeSide / 2 || height > kMaxBinarizeSide / 2) return -1;
    const int W = 2 * width, H = 2 * height;
    if (doubled->header->width != W || doubled->header->height != H || doubled->header->bitsPerPixel != 1) return -1;

    base::DibHeader header{};
    header.headerSize = base::kDibHeaderSize;
    header.width = width;
    header.height = height;
    header.planes = 1;
    header.bitsPerPixel = uint16_t(bitsPerPixel);
    header.imageSize = uint32_t(base::DibRowStride(width, bitsPerPixel) * height);
    header.coloursUsed = bitsPerPixel <= 8 ? (1u << bitsPerPixel) : 0;
    base::BITMAPPTR source;
    source.header = &header;
    source.palette = nullptr;
    source.bits = const_cast<uint8_t*>(rows);

    // Doubled grey image, then the enlargement's scratch: the grey image at
    // its own size and four rows of 16-bit half-pel values.
    const int64_t greyStride = base::DibRowStride(W, 8);
    const int64_t greyBytes = kGreyHeaderBytes + greyStride * H;
    const int64_t smallBytes = kGreyHeaderBytes + base::DibRowStride(width, 8) * height;
    const int64_t total = greyBytes + smallBytes + 8 * int64_t(width) + 16;
    base::MallocPtr<uint8_t> block(static_cast<uint8_t*>(std::malloc(size_t(total))));
    if (!block.get()) return -1;
    base::BITMAPPTR grey;
    grey.header = reinterpret_cast<base::DibHeader*>(block.get());
    const base::Rect16 all{0, int16_t(height - 1), int16_t(width - 1), 0};
    if (ScaleGreyUp2x(&source, &grey, all, block.get() + greyBytes) < 0) return -1;

    const int64_t bitStride = base::DibRowStride(W, 1);
    int cleared = 0;
    for (int y = 0; y < H; ++y) {
        const uint8_t* g = grey.bits + y * greyStride;
        uint8_t* bits = doubled->bits + y * bitStride;
        for (int x = kGapReach; x < W - kGapReach; ++x) {
            if (bits[x >> 3] == 0xFF) {  // eight pixels of paper
                x |= 7;
                continue;
            }
            const uint8_t mask = uint8_t(0x80 >> (x & 7));
            if (bits[x >> 3] & mask) continue;  // paper already
            const int v = g[x];
            if (v < g[x - 1] || v < g[x + 1]) continue;
            if (v - std::max(g[x - kGapReach], g[x + kGapReach]) < kLetterGapDepth) continue;
            bits[x >> 3] = uint8_t(bits[x >> 3] | mask);
            ++cleared;
        }
    }
    return cleared;
}

}  // namespace lexiscope::image
