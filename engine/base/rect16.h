// Rect16: the engine's one rectangle type, four signed 16-bit inclusive edges
// packed into one 64-bit value (left in bits 0-15, top 16-31, right 32-47,
// bottom 48-63). Layout nodes hold it y-up (top >= bottom, rows counted from
// the bottom row); the text-line builder uses it y-down.
#pragma once

#include <cstdint>

namespace lexiscope::base {

struct Rect16 {
    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0;
    int16_t bottom = 0;

    // The packed 64-bit form.
    constexpr uint64_t Packed() const {
        return static_cast<uint64_t>(static_cast<uint16_t>(left)) |
               (static_cast<uint64_t>(static_cast<uint16_t>(top)) << 16) |
               (static_cast<uint64_t>(static_cast<uint16_t>(right)) << 32) |
               (static_cast<uint64_t>(static_cast<uint16_t>(bottom)) << 48);
    }
    static constexpr Rect16 FromPacked(uint64_t v) {
        return Rect16{static_cast<int16_t>(v & 0xFFFF), static_cast<int16_t>((v >> 16) & 0xFFFF),
                      static_cast<int16_t>((v >> 32) & 0xFFFF), static_cast<int16_t>((v >> 48) & 0xFFFF)};
    }
    friend constexpr bool operator==(const Rect16&, const Rect16&) = default;
};
static_assert(sizeof(Rect16) == 8, "Rect16 is one 64-bit value");

}  // namespace lexiscope::base
