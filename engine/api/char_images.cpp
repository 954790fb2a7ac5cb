// Character images: a rectangle (or only the ink of a node's children) cut
// out of a 1-bit page and turned by quarter turns. The alphabetic reading of
// a line and the single-character re-recognition of post-processing get their
// images here (lines -> character image -> recogniser).

#include "engine/api/char_classes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/base/dib_image.h"
#include "engine/base/rotate.h"

namespace lexiscope::api {

using layout::LayoutNode;
using base::Rect16;

namespace {

constexpr int kMonoPaletteEntries = 2;
constexpr int kQuarterTurn = 90;
constexpr int kOrientationCount = 4;

int64_t Stride1(int64_t width) { return base::DibRowStride(width, 1); }

bool IsUsableMonoSource(const base::BITMAPPTR& source) {
    return source.header && source.palette && source.bits && source.header->bitsPerPixel == 1 &&
           source.header->width > 0 && source.header->height > 0;
}

bool RegionInside(const base::Rect16& r, const base::DibHeader& h) {
    return r.left >= 0 && r.bottom >= 0 && r.left <= r.right && r.bottom <= r.top && r.right < h.width &&
           r.top < h.height;
}

// A new block of the region's size: the source's header (size fields
// replaced) and two palette entries, rows filled with 'fill'.
bool AllocRegionImage(const base::BITMAPPTR& source, const base::Rect16& region, uint8_t fill, base::DibImage& block) {
    const int64_t width = int64_t{region.right} - region.left + 1;
    const int64_t height = int64_t{region.top} - region.bottom + 1;
    const int64_t imageSize = Stride1(width) * height;
    const int64_t total = base::kDibHeaderSize + kMonoPaletteEntries * int64_t{sizeof(base::RgbQuad)} + imageSize;
    auto* raw = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(total)));
    if (raw == nullptr) return false;
    base::BITMAPPTR dib;
    dib.header = reinterpret_cast<base::DibHeader*>(raw);
    dib.palette = reinterpret_cast<base::RgbQuad*>(raw + base::kDibHeaderSize);
    dib.bits = raw + base::kDibHeaderSize + kMonoPaletteEntries * sizeof(base::RgbQuad);
    block.Reset(dib);
    std::memcpy(dib.header, source.header, sizeof(base::DibHeader));
    std::memcpy(dib.palette, source.palette, kMonoPaletteEntries * sizeof(base::RgbQuad));
    dib.header->width = static_cast<int32_t>(width);
    dib.header->height = static_cast<int32_t>(height);
    dib.header->imageSize = static_cast<uint32_t>(imageSize);
    if (fill != 0) std::memset(dib.bits, fill, static_cast<size_t>(imageSize));
    return true;
}

// Copies the source pixels of 'area' (inside both images) into the image of
// 'region', pixel (x, y) going to (x - region.left, y - region.bottom). With
// inkOnly set only ink (clear) bits are carried over.
void CopyArea(const base::BITMAPPTR& source, const base::Rect16& area, const base::Rect16& region, bool inkOnly, base::BITMAPPTR& target) {
    const int64_t sourceStride = Stride1(source.header->width);
    const int64_t targetStride = Stride1(target.header->width);
    for (int y = area.bottom; y <= area.top; ++y) {
        const uint8_t* sourceRow = source.bits + y * sourceStride;
        uint8_t* targetRow = target.bits + (y - region.bottom) * targetStride;
        for (int x = area.left; x <= area.right; ++x) {
            const bool set = sourceRow[x >> 3] & (0x80u >> (x & 7));
            const int tx = x - region.left;
            const uint8_t mask = static_cast<uint8_t>(0x80u >> (tx & 7));
            if (set) {
                if (!inkOnly) targetRow[tx >> 3] |= mask;
            } else {
                targetRow[tx >> 3] &= static_cast<uint8_t>(~mask);
            }
        }
    }
}

// Copies the source pixels of 'region' into a target of the region's size
// whose rows are all clear, a byte at a time: each target byte joins the two
// source bytes it straddles; the bits after the region's last column stay clear.
void CopyRegionBytes(const base::BITMAPPTR& source, const base::Rect16& region, base::BITMAPPTR& target) {
    const int64_t sourceStride = Stride1(source.header->width);
    const int64_t targetStride = Stride1(target.header->width);
    const int width = region.right - region.left + 1;
    const int bytes = (width + 7) / 8;
    const int shift = region.left & 7;
    const int64_t firstByte = region.left >> 3;
    // The source byte after the region's last one is read only inside the row.
    const int64_t lastSourceByte = region.right >> 3;
    const auto lastMask = static_cast<uint8_t>(0xFFu << (8 * bytes - width));
    for (int y = region.bottom; y <= region.top; ++y) {
        const uint8_t* from = source.bits + y * sourceStride + firstByte;
        uint8_t* to = target.bits + (y - region.bottom) * targetStride;
        for (int k = 0; k < bytes; ++k) {
            unsigned value = unsigned(from[k]) << shift;
            if (shift != 0 && firstByte + k + 1 <= lastSourceByte) value |= unsigned(from[k + 1]) >> (8 - shift);
            to[k] = static_cast<uint8_t>(value);
        }
        to[bytes - 1] &= lastMask;
    }
}

// Turns the finished block and hands it out.
int TurnAndHandOut(base::DibImage& block, int orientation, base::BITMAPPTR* out) {
    if (orientation != 0 && RotateBits1bpp(*block.Mutable(), orientation * kQuarterTurn) != kCharImageOk) {
        return kCharImageFailed;
    }
    *out = block.Release();
    return kCharImageOk;
}

}  // namespace

int RotateBits1bpp(base::BITMAPPTR& image, int angle) {
    if (angle != 0 && angle != 90 && angle != 180 && angle != 270) return kCharImageFailed;
    return base::RotateDibInPlace(&image, static_cast<int16_t>(angle)) ? kCharImageOk : kCharImageFailed;
}

int CropRotateRegion(base::Rect16 region, int orientation, base::BITMAPPTR* out, base::BITMAPPTR source) {
    if (out == nullptr || orientation < 0 || orientation >= kOrientationCount) return kCharImageFailed;
    if (!IsUsableMonoSource(source) || !RegionInside(region, *source.header)) return kCharImageFailed;
    base::DibImage block;
    if (!AllocRegionImage(source, region, 0x00, block)) return kCharImageFailed;
    CopyRegionBytes(source, region, *block.Mutable());
    return TurnAndHandOut(block, orientation, out);
}

int CropNodeInkRegion(const LayoutNode* node, int orientation, base::BITMAPPTR* out, base::BITMAPPTR source) {
    if (node == nullptr || out == nullptr || orientation < 0 || orientation >= kOrientationCount) {
        return kCharImageFailed;
    }
    const base::Rect16 region = node->box;
    if (!IsUsableMonoSource(source) || !RegionInside(region, *source.header)) return kCharImageFailed;
    base::DibImage block;
    if (!AllocRegionImage(source, region, 0xFF, block)) return kCharImageFailed;
    for (const LayoutNode* child = node->firstChild; child; child = child->next) {
        // The part of the child's box inside the node's box.
        const base::Rect16 area{std::max(child->box.left, region.left), std::min(child->box.top, region.top),
                          std::min(child->box.right, region.right), std::max(child->box.bottom, region.bottom)};
        if (area.left > area.right || area.bottom > area.top) continue;
        CopyArea(source, area, region, true, *block.Mutable());
    }
    return TurnAndHandOut(block, orientation, out);
}

}  // namespace lexiscope::api
