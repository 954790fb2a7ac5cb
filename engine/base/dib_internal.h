// Shared sizing and filling of image blocks for the image-record and rotation
// code: one place computes a block's sizes in 64 bits and writes a fresh
// header and palette, so every allocator refuses the same bad sizes.
#pragma once

#include <cstdint>

#include "engine/base/bitmap.h"
#include "engine/base/rect16.h"

namespace lexiscope::base::detail {

// Sizes of one image block; valid only when Plan... returned true.
struct DibPlan {
    int64_t entries = 0;    // palette entries
    int64_t stride = 0;     // bytes per stored row
    int64_t imageSize = 0;  // stride x height
    int64_t blockSize = 0;  // 40 + 4 x entries + imageSize
};

// True for the depths the allocators accept (1, 2, 4, 8, 16, 24, 32).
bool IsAllocatableDepth(int bitsPerPixel);

// Computes the block sizes for width x height at the depth; false for a
// refused size (below 1, more than kMaxDibPixels pixels) or depth.
bool PlanDib(int64_t width, int64_t height, int bitsPerPixel, DibPlan* plan);

// Writes a fresh header and palette into block and, when whiten is set, sets
// every row byte to 0xFF. The block holds at least plan.blockSize bytes.
void FillDibBlock(uint8_t* block, const DibPlan& plan, int32_t width, int32_t height, int bitsPerPixel,
                  int32_t xResolution, int32_t yResolution, bool whiten);

// Points the record's palette and bits into the block at its header.
void PointRecordInto(BITMAPPTR* dib, uint8_t* block, int64_t entries);

// True when the record has a header and bits and a positive size.
bool IsUsableRecord(const BITMAPPTR* dib);

// True when the y-up region is non-empty and lies inside the image.
bool RegionInside(const Rect16& region, const DibHeader& header);

}  // namespace lexiscope::base::detail
