// Each byte with its bit order reversed (bit k to bit 7 - k): a mask with
// pixel k at bit k becomes a row byte with the leftmost pixel in the top bit.
#pragma once

#include <cstdint>

namespace lexiscope::image {

struct BitReversal {
    uint8_t value[256];
    constexpr BitReversal() : value() {
        for (int v = 0; v < 256; ++v) {
            int r = 0;
            for (int k = 0; k < 8; ++k) r |= ((v >> k) & 1) << (7 - k);
            value[v] = uint8_t(r);
        }
    }
};

inline constexpr BitReversal kBitReversalTable;
inline constexpr const uint8_t* kBitReversed = kBitReversalTable.value;

}  // namespace lexiscope::image
