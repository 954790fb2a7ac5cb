// Cropping and conversion of engine images: cut the region around the pen
// point out of a page, normalise 1-bit palettes, and turn colour pixels into
// the 8-bit grey the binariser reads; reduce 1-bit images by whole factors.
//
//   Crops      CropDib (raw rows, top-down rectangle), CropDibConvert (y-up region)
//   Grey       CropDibToGrey, CropDib565ToGrey, DibToGrey (table-driven, one template
//              over the pixel format)
//   Reduction  ReduceDib
//
// Notes
//  1. Crops do not clip; a region that is empty or reaches outside the source
//     is refused instead of read.
//  2. A 1-bit row starting on a bit offset is shifted byte by byte; a byte past
//     the end of the source row counts as 0, so the last output byte of a row
//     never reads beyond the row.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/base/dib.h"
#include "engine/base/dib_internal.h"

namespace lexiscope::base {

namespace {

// A rectangle of stored rows: columns left.., rows bottom.. (y-up).
struct RowRegion {
    int64_t left;
    int64_t bottom;
    int64_t width;
    int64_t height;
};

// Copies a 1-bit run of width pixels starting at pixel left of a source row of
// sourceStride bytes into out (ceil(width / 8) bytes); bits beyond the width in
// the last byte come from the source. invert flips every stored byte.
void CopyBitRun(uint8_t* out, const uint8_t* row, int64_t sourceStride, int64_t left, int64_t width, bool invert) {
    const int64_t first = left / 8;
    const int shift = static_cast<int>(left % 8);
    const int64_t bytes = (width + 7) / 8;
    const uint8_t flip = invert ? 0xFF : 0x00;
    if (shift == 0) {
        for (int64_t k = 0; k < bytes; ++k) out[k] = row[first + k] ^ flip;
        return;
    }
    for (int64_t k = 0; k < bytes; ++k) {
        const unsigned hi = row[first + k];
        const unsigned lo = first + k + 1 < sourceStride ? row[first + k + 1] : 0u;
        out[k] = static_cast<uint8_t>(((hi << shift) | (lo >> (8 - shift))) ^ flip);
    }
}

// Copies the region's rows of a source at depth bpp into target rows (same
// depth), bottom row first.
void CopyRegionRows(uint8_t* target, int64_t targetStride, const uint8_t* source, int64_t sourceStride, int bpp,
                    const RowRegion& region, bool invertBits) {
    for (int64_t k = 0; k < region.height; ++k) {
        const uint8_t* row = source + (region.bottom + k) * sourceStride;
        uint8_t* out = target + k * targetStride;
        if (bpp == 1) {
            CopyBitRun(out, row, sourceStride, region.left, region.width, invertBits);
        } else {
            std::memcpy(out, row + region.left * bpp / 8, static_cast<size_t>(region.width * bpp / 8));
        }
    }
}

// ---------------------------------------------------------------------------
// Grey conversion: one table-driven loop over a pixel-format traits type.
// grey = div[w0[c0] + w1[c1] + w2[c2]], the tables built at each call.
// ---------------------------------------------------------------------------

// 24 bpp: bytes blue, green, red.
struct Bgr24Format {
    static constexpr int kBytesPerPixel = 3;
    static constexpr int kChannelMax[3] = {255, 255, 255};
    static constexpr int kWeight[3] = {2, 9, 5};
    static constexpr int kDivisor = 16;
    static void Channels(const uint8_t* p, int c[3]) {
        c[0] = p[0];
        c[1] = p[1];
        c[2] = p[2];
    }
};

// 32 bpp: bytes red, green, blue and an unread fourth byte.
struct Rgbx32Format {
    static constexpr int kBytesPerPixel = 4;
    static constexpr int kChannelMax[3] = {255, 255, 255};
    static constexpr int kWeight[3] = {5, 9, 2};
    static constexpr int kDivisor = 16;
    static void Channels(const uint8_t* p, int c[3]) {
        c[0] = p[0];
        c[1] = p[1];
        c[2] = p[2];
    }
};

// 16 bpp 5-5-5: bits 0-4 blue, 5-9 green, 10-14 red; range 0-248.
struct Rgb555Format {
    static constexpr int kBytesPerPixel = 2;
    static constexpr int kChannelMax[3] = {31, 31, 31};
    static constexpr int kWeight[3] = {2, 9, 5};
    static constexpr int kDivisor = 2;
    static void Channels(const uint8_t* p, int c[3]) {
        const unsigned v = p[0] | (unsigned{p[1]} << 8);
        c[0] = v & 0x1F;
        c[1] = (v >> 5) & 0x1F;
        c[2] = (v >> 10) & 0x1F;
    }
};

// 16 bpp 5-6-5: bits 0-4 blue, 5-10 green, 11-15 red; range 0-250.
struct Rgb565Format {
    static constexpr int kBytesPerPixel = 2;
    static constexpr int kChannelMax[3] = {31, 63, 31};
    static constexpr int kWeight[3] = {16, 36, 40};
    static constexpr int kDivisor = 16;
    static void Channels(const uint8_t* p, int c[3]) {
        const unsigned v = p[0] | (unsigned{p[1]} << 8);
        c[0] = v & 0x1F;
        c[1] = (v >> 5) & 0x3F;
        c[2] = (v >> 11) & 0x1F;
    }
};

template <typename Format>
void ConvertRowsToGrey(uint8_t* target, int64_t targetStride, const uint8_t* source, int64_t sourceStride,
                       const RowRegion& region) {
    // The weighted sum of the channels over the divisor, computed directly
    // (the loop has no table lookups, so it runs on vector lanes).
    constexpr int w0 = Format::kWeight[0], w1 = Format::kWeight[1], w2 = Format::kWeight[2];
    static_assert(Format::kChannelMax[0] * w0 + Format::kChannelMax[1] * w1 + Format::kChannelMax[2] * w2 <
                  256 * Format::kDivisor, "grey values fit a byte");
    for (int64_t k = 0; k < region.height; ++k) {
        const uint8_t* p = source + (region.bottom + k) * sourceStride + region.left * Format::kBytesPerPixel;
        uint8_t* out = target + k * targetStride;
        for (int64_t x = 0; x < region.width; ++x, p += Format::kBytesPerPixel) {
            int c[3];
            Format::Channels(p, c);
            out[x] = static_cast<uint8_t>((w0 * c[0] + w1 * c[1] + w2 * c[2]) / Format::kDivisor);
        }
    }
}

// Which reading of 16-bit pixels a grey conversion uses.
enum class Grey16 { k555, k565 };

// Makes (or re-initialises) the 8-bit output and converts the region. With
// allocate 0 the rows of the caller's block are not whitened first.
int RegionToGrey(const BITMAPPTR* source, BITMAPPTR* out, const RowRegion& region, int allocate, Grey16 reading) {
    const DibHeader& header = *source->header;
    detail::DibPlan plan;
    if (!detail::PlanDib(region.width, region.height, 8, &plan)) return 0;
    const int32_t width = static_cast<int32_t>(region.width);
    const int32_t height = static_cast<int32_t>(region.height);
    if (allocate != 0) {
        if (InitDib(out, width, height, 8, header.xPixelsPerMetre, header.yPixelsPerMetre, 1) == 0) return 0;
    } else {
        auto* block = reinterpret_cast<uint8_t*>(out->header);
        if (block == nullptr) return 0;
        detail::FillDibBlock(block, plan, width, height, 8, header.xPixelsPerMetre, header.yPixelsPerMetre, false);
        detail::PointRecordInto(out, block, plan.entries);
    }
    const int64_t sourceStride = DibRowStride(header.width, header.bitsPerPixel);
    switch (header.bitsPerPixel) {
        case 24:
            ConvertRowsToGrey<Bgr24Format>(out->bits, plan.stride, source->bits, sourceStride, region);
            break;
        case 32:
            ConvertRowsToGrey<Rgbx32Format>(out->bits, plan.stride, source->bits, sourceStride, region);
            break;
        case 16:
            if (reading == Grey16::k565)
                ConvertRowsToGrey<Rgb565Format>(out->bits, plan.stride, source->bits, sourceStride, region);
            else
                ConvertRowsToGrey<Rgb555Format>(out->bits, plan.stride, source->bits, sourceStride, region);
            break;
        default:
            break;  // other depths: the output stays as initialised
    }
    return 1;
}

// The y-up Rect16 region as stored rows, or false when it is refused.
bool RegionOf(const BITMAPPTR* source, const Rect16& region, RowRegion* rows) {
    if (!detail::IsUsableRecord(source) || !detail::RegionInside(region, *source->header)) return false;
    *rows = RowRegion{region.left, region.bottom, int64_t{region.right} - region.left + 1,
                      int64_t{region.top} - region.bottom + 1};
    return true;
}

}  // namespace

bool CropDib(int32_t sourceWidth, int32_t sourceHeight, int bitsPerPixel, const uint8_t* sourceRows, BITMAPPTR* out,
             ImageRect rect) {
    if (sourceRows == nullptr || out == nullptr) return false;
    if (rect.left < 0 || rect.top < 0 || rect.left > rect.right || rect.top > rect.bottom ||
        rect.right >= sourceWidth || rect.bottom >= sourceHeight)
        return false;
    // An unsupported depth is refused before anything is allocated.
    if (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24) return false;
    const int64_t width = int64_t{rect.right} - rect.left + 1;
    const int64_t height = int64_t{rect.bottom} - rect.top + 1;
    if (!CreateDib(out, static_cast<int32_t>(width), static_cast<int32_t>(height), bitsPerPixel, kEngineResolution,
                   kEngineResolution))
        return false;
    const RowRegion region{rect.left, int64_t{sourceHeight} - 1 - rect.bottom, width, height};
    CopyRegionRows(out->bits, DibRowStride(width, bitsPerPixel), sourceRows, DibRowStride(sourceWidth, bitsPerPixel),
                   bitsPerPixel, region, false);
    return true;
}

int CropDibConvert(const BITMAPPTR* source, BITMAPPTR* out, Rect16 region, int /*unused*/, int allocate) {
    RowRegion rows;
    if (out == nullptr || !RegionOf(source, region, &rows)) return 0;
    const DibHeader& header = *source->header;
    const int bpp = header.bitsPerPixel;
    // An unsupported depth is refused before the output is made, so nothing is left to free.
    if (bpp != 1 && bpp != 8 && bpp != 24 && bpp != 32) return 0;
    if (InitDib(out, static_cast<int32_t>(rows.width), static_cast<int32_t>(rows.height), bpp, header.xPixelsPerMetre,
                header.yPixelsPerMetre, allocate) == 0)
        return 0;
    // A white-first 1-bit palette: invert so that ink stays a clear bit under
    // the black-first palette of the output.
    const bool invert = bpp == 1 && source->palette != nullptr && source->palette[0].blue == 255 &&
                        source->palette[0].green == 255 && source->palette[0].red == 255;
    CopyRegionRows(out->bits, DibRowStride(rows.width, bpp), source->bits, DibRowStride(header.width, bpp), bpp, rows,
                   invert);
    return 1;
}

int CropDibToGrey(const BITMAPPTR* source, BITMAPPTR* out, Rect16 region, int /*unused*/, int allocate) {
    RowRegion rows;
    if (out == nullptr || !RegionOf(source, region, &rows)) return 0;
    return RegionToGrey(source, out, rows, allocate, Grey16::k555);
}

bool RowToGrey(const uint8_t* row, int bitsPerPixel, int32_t width, uint8_t* out) {
    if (row == nullptr || out == nullptr || width < 1) return false;
    const RowRegion one{0, 0, width, 1};
    if (bitsPerPixel == 24) ConvertRowsToGrey<Bgr24Format>(out, 0, row, 0, one);
    else if (bitsPerPixel == 32) ConvertRowsToGrey<Rgbx32Format>(out, 0, row, 0, one);
    else return false;
    return true;
}

int CropDib565ToGrey(const BITMAPPTR* source, BITMAPPTR* out, Rect16 region, int /*unused*/, int allocate) {
    RowRegion rows;
    if (out == nullptr || !RegionOf(source, region, &rows)) return 0;
    if (source->header->bitsPerPixel != 16) return 0;
    return RegionToGrey(source, out, rows, allocate, Grey16::k565);
}

int DibToGrey(const BITMAPPTR* source, BITMAPPTR* out, int allocate) {
    if (out == nullptr || !detail::IsUsableRecord(source)) return 0;
    const RowRegion rows{0, 0, source->header->width, source->header->height};
    return RegionToGrey(source, out, rows, allocate, Grey16::k555);
}

// ---------------------------------------------------------------------------
// Reduction of 1-bit images
// ---------------------------------------------------------------------------

namespace {

// Pixel counts up to which ReduceDib chooses factor 1, 2 and 4 by itself;
// larger images take 8.
constexpr int64_t kReduceByOneMaxPixels = 262'144;
constexpr int64_t kReduceByTwoMaxPixels = 1'048'576;
constexpr int64_t kReduceByFourMaxPixels = 8'388'608;
// Bytes before the rows of a reduced image: header and two palette entries.
constexpr int64_t kReducedRowsOffset = kDibHeaderSize + 8;
// Below this cell weight (factor^2 x share) a single ink pixel marks the cell.
constexpr int kSingleInkWeight = 15;

int ChooseReduction(int64_t pixels) {
    if (pixels <= kReduceByOneMaxPixels) return 1;
    if (pixels <= kReduceByTwoMaxPixels) return 2;
    if (pixels > kReduceByFourMaxPixels) return 8;
    return 4;
}

// Zero (ink) bits of every byte, and of every 4-bit and 2-bit group value.
struct InkCountTables {
    uint8_t perByte[256];
    uint8_t perNibble[16];
    uint8_t perPair[4];
    InkCountTables() {
        for (int v = 0; v < 256; ++v) perByte[v] = static_cast<uint8_t>(8 - __builtin_popcount(v));
        for (int v = 0; v < 16; ++v) perNibble[v] = static_cast<uint8_t>(4 - __builtin_popcount(v));
        for (int v = 0; v < 4; ++v) perPair[v] = static_cast<uint8_t>(2 - __builtin_popcount(v));
    }
};

// Adds the ink pixels of one source row to the per-cell counts.
void CountRowInk(const uint8_t* row, int factor, int64_t cells, std::vector<int>& counts,
                 const InkCountTables& tables) {
    for (int64_t c = 0; c < cells; ++c) {
        switch (factor) {
            case 8:
                counts[c] += tables.perByte[row[c]];
                break;
            case 4:
                counts[c] += tables.perNibble[(row[c / 2] >> (c % 2 == 0 ? 4 : 0)) & 0x0F];
                break;
            default:  // 2
                counts[c] += tables.perPair[(row[c / 4] >> (6 - 2 * (c % 4))) & 0x03];
                break;
        }
    }
}

// Writes one output row: background (set bit) where a cell holds fewer than
// threshold ink pixels; the row starts cleared (ink). Resets the counts.
void WriteReducedRow(uint8_t* out, std::vector<int>& counts, int threshold) {
    for (size_t c = 0; c < counts.size(); ++c) {
        if (counts[c] < threshold) out[c / 8] |= static_cast<uint8_t>(0x80u >> (c % 8));
        counts[c] = 0;
    }
}

}  // namespace

int ReduceDib(BITMAPPTR* source, BITMAPPTR* out, int /*unused*/, int16_t* factor, int inkShareTenths) {
    if (!detail::IsUsableRecord(source) || out == nullptr || factor == nullptr) return -1;
    const DibHeader& header = *source->header;
    if (header.bitsPerPixel != 1) return -1;
    const int64_t width = header.width;
    const int64_t height = header.height;
    int f = *factor;
    if (f == 0) {
        f = ChooseReduction(width * height);
        *factor = static_cast<int16_t>(f);
    }
    if (f != 1 && f != 2 && f != 4 && f != 8) return -1;

    const int64_t outWidth = (width + f - 1) / f;
    const int64_t outHeight = (height + f - 1) / f;
    const int64_t outStride = DibRowStride(outWidth, 1);
    const int64_t imageSize = outStride * outHeight;
    auto* block = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(kReducedRowsOffset + imageSize)));
    if (block == nullptr) return -2;
    DibHeader outHeader{kDibHeaderSize, static_cast<int32_t>(outWidth), static_cast<int32_t>(outHeight), 1, 1, 0,
                        static_cast<uint32_t>(imageSize), 0, 0, 0, 0};
    std::memcpy(block, &outHeader, sizeof outHeader);
    auto* palette = reinterpret_cast<RgbQuad*>(block + kDibHeaderSize);
    palette[0] = RgbQuad{0, 0, 0, 0};
    palette[1] = RgbQuad{255, 255, 255, 0};
    out->header = reinterpret_cast<DibHeader*>(block);
    out->palette = palette;
    out->bits = block + kReducedRowsOffset;

    const int64_t stride = DibRowStride(width, 1);
    if (f == 1) {
        std::memcpy(out->bits, source->bits, static_cast<size_t>(std::min(imageSize, stride * height)));
        return 1;
    }

    const int share = inkShareTenths == 0 ? 1 : inkShareTenths;
    const int weight = f * f * share;
    const int threshold = weight < kSingleInkWeight ? 1 : (weight + 5) / 10;

    static const InkCountTables tables;
    std::vector<int> counts(static_cast<size_t>(outWidth), 0);
    const int partialBits = static_cast<int>(width % 8);
    for (int64_t y = 0; y < height; ++y) {
        uint8_t* row = source->bits + y * stride;
        // Padding bits of the last partial byte become background so that
        // they never count as ink.
        if (partialBits != 0) row[width / 8] |= static_cast<uint8_t>(0xFFu >> partialBits);
        CountRowInk(row, f, outWidth, counts, tables);
        if ((y + 1) % f == 0 || y + 1 == height) WriteReducedRow(out->bits + (y / f) * outStride, counts, threshold);
    }
    return 1;
}

}  // namespace lexiscope::base
