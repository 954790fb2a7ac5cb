// Records of full-page layout analysis: one record per text block found on a
// page and, for each block, the rectangles where neighbouring blocks overlap it.
// Page recognition crops each block, whitens its neighbours' overlaps and reads it.
#pragma once

#include <cstdint>

namespace lexiscope::base {

// Block flags: a vertical block carries these bits, a horizontal block 0.
constexpr uint32_t kDaBlockVertical = 0x100001;

// One text block of a page.
struct DaBlockRecord {
    uint32_t flags;        // kDaBlockVertical (upper 16 bits 16) or 0
    int16_t left;          // edges in top-down page pixels, inclusive
    int16_t top;
    int16_t right;
    int16_t bottom;
    int16_t overlapFirst;  // index of the block's first DaOverlapRecord
    int16_t overlapEnd;    // one past the block's last DaOverlapRecord
    int16_t charSize;      // typical character size (below 46: binarised again at double size)
};
static_assert(sizeof(DaBlockRecord) == 20, "block record is 20 bytes (18 used, 4-byte aligned)");

// Overlap kinds: kind 0 is whitened, kind 1 is restored after the whitening.
constexpr int16_t kDaOverlapWhiten = 0;
constexpr int16_t kDaOverlapRestore = 1;

// A rectangle of a neighbour overlapping a block.
struct DaOverlapRecord {
    int16_t left;   // edges top-down, relative to the block, inclusive
    int16_t top;
    int16_t right;
    int16_t bottom;
    int16_t kind;   // kDaOverlapWhiten or kDaOverlapRestore
};
static_assert(sizeof(DaOverlapRecord) == 10, "overlap record is 10 bytes");

}  // namespace lexiscope::base
