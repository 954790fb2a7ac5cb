// 1-bit area helpers: whiten, restore and copy rectangles of 1-bit rows, and
// prepare one block of a page for recognition by cropping it and erasing what
// neighbouring blocks have inside its rectangle.
//
//   Rectangles   WhitenBitRect, RestoreBitRect, CopyBitRect, WhitenBitRectRagged
//   Sparing      WhitenBitRectExceptBoxes, WhitenBitRectExceptBoxesShifted
//   Page blocks  EraseBlockOverlaps, HalveBlockRecord, CropBlockImage
//
// Notes
//  1. Rows are stored-row indices (0 = bottom row), columns pixel indices,
//     all inclusive. A set bit is background, so whitening sets bits.
//  2. The rectangle helpers work on raw rows and trust their caller; the page
//     block functions, which know the image, clip every rectangle to it.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/base/dib.h"
#include "engine/base/dib_internal.h"
#include "engine/base/engine_state.h"
#include "engine/base/malloc_block.h"

namespace lexiscope::base {

namespace {

// Mask of the bits from pixel x % 8 to the end of its byte.
constexpr uint8_t LeftMask(int32_t x) { return static_cast<uint8_t>(0xFFu >> (x % 8)); }
// Mask of the bits from the start of its byte up to pixel x % 8.
constexpr uint8_t RightMask(int32_t x) { return static_cast<uint8_t>((0xFFu << (7 - x % 8)) & 0xFFu); }

bool IsEmpty(const BitRect& r) { return r.x1 < r.x0 || r.r1 < r.r0; }

// Whitens rect except the cells marked in the cell map (one flag per row and
// byte column of the rectangle); a null map spares nothing.
void WhitenSparingCells(uint8_t* rows, int32_t stride, const BitRect& rect, const std::vector<uint8_t>* cells) {
    const int32_t firstByte = rect.x0 / 8;
    const int32_t lastByte = rect.x1 / 8;
    const int64_t columns = lastByte - firstByte + 1;
    for (int32_t r = rect.r0; r <= rect.r1; ++r) {
        uint8_t* row = rows + int64_t{r} * stride;
        if (firstByte == lastByte) {
            row[firstByte] |= LeftMask(rect.x0) & RightMask(rect.x1);
            continue;
        }
        const uint8_t* spared = cells != nullptr ? cells->data() + int64_t{r - rect.r0} * columns : nullptr;
        for (int32_t b = firstByte; b <= lastByte; ++b) {
            if (spared != nullptr && spared[b - firstByte] != 0) continue;
            if (b == firstByte) row[b] |= LeftMask(rect.x0);
            else if (b == lastByte) row[b] |= RightMask(rect.x1);
            else row[b] = 0xFF;
        }
    }
}

// Marks in the cell map the byte columns and rows of each box lying wholly
// inside rect.
void MarkBoxCells(std::vector<uint8_t>& cells, const BitRect& rect, const std::vector<BitRect>& boxes) {
    const int32_t firstByte = rect.x0 / 8;
    const int64_t columns = rect.x1 / 8 - firstByte + 1;
    for (const BitRect& box : boxes) {
        if (IsEmpty(box) || box.x0 < rect.x0 || box.x1 > rect.x1 || box.r0 < rect.r0 || box.r1 > rect.r1) continue;
        for (int32_t r = box.r0; r <= box.r1; ++r)
            for (int32_t b = box.x0 / 8; b <= box.x1 / 8; ++b) cells[(r - rect.r0) * columns + (b - firstByte)] = 1;
    }
}

// Whitens rect sparing the cells of boxes; false when the map cannot be had.
bool WhitenExceptBoxList(uint8_t* rows, int32_t stride, const BitRect& rect, const std::vector<BitRect>& boxes) {
    if (IsEmpty(rect) || rect.x0 < 0 || rect.r0 < 0) return true;
    const int64_t cellCount = int64_t{rect.r1 - rect.r0 + 1} * (rect.x1 / 8 - rect.x0 / 8 + 1);
    std::vector<uint8_t> cells;
    try {
        cells.assign(static_cast<size_t>(cellCount), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    MarkBoxCells(cells, rect, boxes);
    WhitenSparingCells(rows, stride, rect, &cells);
    return true;
}

// Clips rect to the pixels of an image of the given width and rows, each row
// stride bytes long inside a buffer of capacity bytes. False when nothing is left.
bool ClipToImage(BitRect* rect, int64_t width, int64_t height, int64_t stride, int64_t capacity) {
    if (stride <= 0) return false;
    const int64_t columns = std::min(width, stride * 8);
    const int64_t rows = std::min(height, capacity / stride);
    rect->x0 = std::max(rect->x0, 0);
    rect->r0 = std::max(rect->r0, 0);
    rect->x1 = static_cast<int32_t>(std::min<int64_t>(rect->x1, columns - 1));
    rect->r1 = static_cast<int32_t>(std::min<int64_t>(rect->r1, rows - 1));
    return !IsEmpty(*rect);
}

}  // namespace

void WhitenBitRect(uint8_t* rows, int32_t stride, BitRect rect) {
    if (rows == nullptr || IsEmpty(rect) || rect.x0 < 0 || rect.r0 < 0) return;
    WhitenSparingCells(rows, stride, rect, nullptr);
}

void RestoreBitRect(uint8_t* rows, const uint8_t* saved, int32_t stride, BitRect rect) {
    if (rows == nullptr || saved == nullptr || IsEmpty(rect) || rect.x0 < 0 || rect.r0 < 0) return;
    const int32_t firstByte = rect.x0 / 8;
    const size_t bytes = static_cast<size_t>(rect.x1 / 8 - firstByte + 1);
    for (int32_t r = rect.r0; r <= rect.r1; ++r) {
        const int64_t offset = int64_t{r} * stride + firstByte;
        std::memcpy(rows + offset, saved + offset, bytes);
    }
}

void CopyBitRect(const BITMAPPTR* source, BITMAPPTR* target, BitRect rect) {
    if (!detail::IsUsableRecord(source) || !detail::IsUsableRecord(target)) return;
    const DibHeader& from = *source->header;
    const DibHeader& to = *target->header;
    // Only pixels inside both images are visited.
    const int64_t sourceStride = DibRowStride(from.width, 1);
    const int64_t targetStride = DibRowStride(to.width, 1);
    const int64_t x1 = std::min<int64_t>({rect.x1, from.width - 1, int64_t{rect.x0} + to.width - 1});
    const int64_t r1 = std::min<int64_t>({rect.r1, from.height - 1, int64_t{rect.r0} + to.height - 1});
    if (rect.x0 < 0 || rect.r0 < 0) return;
    for (int64_t r = rect.r0; r <= r1; ++r) {
        const uint8_t* in = source->bits + r * sourceStride;
        uint8_t* out = target->bits + (r - rect.r0) * targetStride;
        // Walk the source bits with a running mask.
        uint8_t mask = static_cast<uint8_t>(0x80u >> (rect.x0 % 8));
        const uint8_t* byte = in + rect.x0 / 8;
        for (int64_t x = rect.x0; x <= x1; ++x) {
            if (*byte & mask) {
                const int64_t tx = x - rect.x0;
                out[tx / 8] |= static_cast<uint8_t>(0x80u >> (tx % 8));
            }
            mask >>= 1;
            if (mask == 0) {
                mask = 0x80;
                ++byte;
            }
        }
    }
}

int EraseBlockOverlaps(BITMAPPTR* blockImage, int doubled, const DaBlockRecord& block,
                       const DaOverlapRecord* overlaps) {
    if (!detail::IsUsableRecord(blockImage) || blockImage->header->bitsPerPixel != 1) return kStatusNotOneBit;
    const int first = block.overlapFirst;
    const int end = block.overlapEnd;
    if (first >= end) return 0;
    if (overlaps == nullptr || first < 0) return kStatusInvalid;

    const DibHeader& header = *blockImage->header;
    const int64_t capacity = DibRowStride(header.width, 1) * header.height;
    MallocPtr<uint8_t> saved;
    const bool anyRestore = std::any_of(overlaps + first, overlaps + end, [](const DaOverlapRecord& o) {
        return o.kind == kDaOverlapRestore;
    });
    if (anyRestore) {
        saved.reset(static_cast<uint8_t*>(std::malloc(static_cast<size_t>(capacity))));
        if (saved == nullptr) return kStatusNoResources;
        std::memcpy(saved.get(), blockImage->bits, static_cast<size_t>(capacity));
    }

    const int32_t s = doubled != 0 ? 2 : 1;
    const int64_t stride = ((int64_t{s} * (block.right - block.left + 1) + 31) / 32) * 4;
    const int32_t h = s * (block.bottom - block.top);
    auto rectOf = [&](const DaOverlapRecord& o) {
        return BitRect{s * o.left, h - s * o.bottom, s * o.right, h - s * o.top};
    };
    // Entries are clipped to the image so that a record reaching outside the
    // block never writes outside its rows.
    for (int i = first; i < end; ++i) {
        if (overlaps[i].kind == kDaOverlapRestore) continue;
        BitRect rect = rectOf(overlaps[i]);
        if (ClipToImage(&rect, header.width, header.height, stride, capacity))
            WhitenBitRect(blockImage->bits, static_cast<int32_t>(stride), rect);
    }
    if (saved != nullptr) {
        for (int i = first; i < end; ++i) {
            if (overlaps[i].kind != kDaOverlapRestore) continue;
            BitRect rect = rectOf(overlaps[i]);
            if (ClipToImage(&rect, header.width, header.height, stride, capacity))
                RestoreBitRect(blockImage->bits, saved.get(), static_cast<int32_t>(stride), rect);
        }
    }
    return 0;
}

int HalveBlockRecord(int flag, DaBlockRecord* block, DaOverlapRecord* overlaps) {
    if (flag == 0 || block == nullptr) return 0;
    block->left = static_cast<int16_t>(block->left / 2);
    block->top = static_cast<int16_t>(block->top / 2);
    block->right = static_cast<int16_t>(block->right / 2);
    block->bottom = static_cast<int16_t>(block->bottom / 2);
    block->charSize = static_cast<int16_t>(block->charSize / 2);
    if (overlaps == nullptr || block->overlapFirst < 0) return 0;
    for (int i = block->overlapFirst; i < block->overlapEnd; ++i) {
        DaOverlapRecord& o = overlaps[i];
        o.left = static_cast<int16_t>(o.left / 2);
        o.top = static_cast<int16_t>(o.top / 2);
        o.right = static_cast<int16_t>(o.right / 2);
        o.bottom = static_cast<int16_t>(o.bottom / 2);
    }
    return 0;
}

int CropBlockImage(const BITMAPPTR* page, BITMAPPTR* out, const DaBlockRecord& block,
                   const DaOverlapRecord* overlaps) {
    if (!detail::IsUsableRecord(page) || page->header->bitsPerPixel != 1) return kStatusNotOneBit;
    if (out == nullptr) return kStatusInvalid;
    const DibHeader& pageHeader = *page->header;
    // The block must lie inside the page.
    if (block.left < 0 || block.top < 0 || block.left > block.right || block.top > block.bottom ||
        block.right >= pageHeader.width || block.bottom >= pageHeader.height)
        return kStatusInvalid;

    constexpr int64_t kOneBitPaletteBytes = 8;
    const int32_t width = block.right - block.left + 1;
    const int32_t height = block.bottom - block.top + 1;
    const int64_t stride = DibRowStride(width, 1);
    const int64_t imageSize = stride * height;
    MallocPtr<uint8_t> owned(static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(kDibHeaderSize + kOneBitPaletteBytes + imageSize))));
    if (owned == nullptr) return kStatusNoResources;
    uint8_t* raw = owned.get();
    DibHeader header = pageHeader;
    header.width = width;
    header.height = height;
    header.imageSize = static_cast<uint32_t>(imageSize);
    std::memcpy(raw, &header, sizeof header);
    if (page->palette != nullptr) std::memcpy(raw + kDibHeaderSize, page->palette, kOneBitPaletteBytes);
    BITMAPPTR image{reinterpret_cast<DibHeader*>(raw), reinterpret_cast<RgbQuad*>(raw + kDibHeaderSize),
                    raw + kDibHeaderSize + kOneBitPaletteBytes};

    // Top-down page rows to stored rows.
    const BitRect rect{block.left, pageHeader.height - 1 - block.bottom, block.right, pageHeader.height - 1 - block.top};
    CopyBitRect(page, &image, rect);
    const int status = EraseBlockOverlaps(&image, 0, block, overlaps);
    if (status != 0) return status;
    owned.release();
    *out = image;
    return 0;
}

void WhitenBitRectRagged(uint8_t* rows, int32_t stride, BitRect rect, const int32_t* lengths) {
    if (rows == nullptr || lengths == nullptr || IsEmpty(rect) || rect.x0 < 0 || rect.r0 < 0) return;
    for (int32_t r = rect.r0; r <= rect.r1; ++r) {
        const int64_t length = lengths[r - rect.r0];
        if (length <= 0) continue;
        const int32_t x1 = static_cast<int32_t>(std::min<int64_t>(rect.x1, rect.x0 + length - 1));
        WhitenSparingCells(rows, stride, BitRect{rect.x0, r, x1, r}, nullptr);
    }
}

bool WhitenBitRectExceptBoxes(uint8_t* rows, int32_t stride, BitRect rect, const BitBox* boxes) {
    if (rows == nullptr) return true;
    std::vector<BitRect> list;
    for (const BitBox* b = boxes; b != nullptr; b = b->next) list.push_back(BitRect{b->x0, b->r0, b->x1, b->r1});
    return WhitenExceptBoxList(rows, stride, rect, list);
}

bool WhitenBitRectExceptBoxesShifted(uint8_t* rows, int32_t stride, BitRect bounds, const BitBox* boxes,
                                     BitRect toWhiten, ImageRect blockRect, int doubled) {
    if (rows == nullptr) return true;
    const int32_t s = doubled != 0 ? 2 : 1;
    std::vector<BitRect> list;
    for (const BitBox* b = boxes; b != nullptr; b = b->next) {
        // Box in top-down page coordinates: x0, top (r0), x1, bottom (r1).
        const BitRect box{s * b->x0, s * b->r0, s * b->x1, s * b->r1};
        if (box.x0 < bounds.x0 || box.x1 > bounds.x1 || box.r0 < bounds.r0 || box.r1 > bounds.r1) continue;
        // Into the block: columns from its left edge, stored rows counted up
        // from its bottom edge.
        list.push_back(BitRect{box.x0 - blockRect.left, blockRect.bottom - box.r1, box.x1 - blockRect.left,
                               blockRect.bottom - box.r0});
    }
    return WhitenExceptBoxList(rows, stride, toWhiten, list);
}

}  // namespace lexiscope::base
