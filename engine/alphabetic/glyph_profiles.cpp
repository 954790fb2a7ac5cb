// Glyph ink profiles (see glyph_profiles.h): plain loops over a glyph byte
// bitmap with early exits, one pass per measure.
#include "engine/alphabetic/glyph_profiles.h"

#include <cstddef>

namespace lexiscope::alphabetic {

namespace {

// Each of the six measures calls this before its first write, so rejected arguments leave the
// caller's array as it was. Once it passes, the loops can rely on at least one row and one column.
bool Usable(const uint8_t* bitmap, int width, int height, const void* out) {
    return bitmap != nullptr && out != nullptr && width >= 1 && height >= 1;
}

// Both factors are widened before the multiplication, so the offset is not computed in int.
inline bool Ink(const uint8_t* bitmap, int width, int x, int row) {
    return bitmap[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(x)] == 0;
}

}  // namespace

void ColumnBottomGaps(const uint8_t* bitmap, int width, int height, int16_t* out) {
    if (!Usable(bitmap, width, height, out)) return;
    for (int x = 0; x < width; ++x) {
        // A real gap is at most height - 1, so the preset height stays distinct and marks a column
        // without ink.
        int gap = height;
        for (int row = height - 1; row >= 0; --row) {
            if (Ink(bitmap, width, x, row)) {
                // With height 10 and the first ink met at row 7, the gap is 10 - 1 - 7 = 2.
                gap = height - 1 - row;
                break;
            }
        }
        out[x] = static_cast<int16_t>(gap);
    }
}

void ColumnTopGaps(const uint8_t* bitmap, int width, int height, int16_t* out) {
    if (!Usable(bitmap, width, height, out)) return;
    for (int x = 0; x < width; ++x) {
        int gap = height;
        for (int row = 0; row < height; ++row) {
            if (Ink(bitmap, width, x, row)) {
                gap = row;
                break;
            }
        }
        out[x] = static_cast<int16_t>(gap);
    }
}

void RowInkCounts(const uint8_t* bitmap, int width, int height, uint16_t* out) {
    if (!Usable(bitmap, width, height, out)) return;
    for (int row = 0; row < height; ++row) {
        const uint8_t* p = bitmap + static_cast<size_t>(row) * static_cast<size_t>(width);
        int n = 0;
        for (int x = 0; x < width; ++x) n += p[x] == 0;
        // The sum goes back into 16 bits, and whatever the entry held before is part of it, so an
        // uncleared array gives wrong totals.
        out[row] = static_cast<uint16_t>(out[row] + n);
    }
}

void ColumnInkCounts(const uint8_t* bitmap, int width, int height, uint16_t* out) {
    if (!Usable(bitmap, width, height, out)) return;
    for (int row = 0; row < height; ++row) {
        const uint8_t* p = bitmap + static_cast<size_t>(row) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x) {
            if (p[x] == 0) ++out[x];
        }
    }
}

void RowInkExtents(const uint8_t* bitmap, int width, int height, uint16_t* out) {
    if (!Usable(bitmap, width, height, out)) return;
    for (int row = 0; row < height; ++row) {
        int first = 0;
        while (first < width && !Ink(bitmap, width, first, row)) ++first;
        if (first == width) {
            out[row] = 0;
            continue;
        }
        // The backward search needs no bound: the forward one found ink, so it stops at `first` at
        // the latest.
        int last = width - 1;
        while (!Ink(bitmap, width, last, row)) --last;
        // Background inside the span counts too: ink at columns 2 and 6 alone gives 5.
        out[row] = static_cast<uint16_t>(last - first + 1);
    }
}

void ColumnInkExtents(const uint8_t* bitmap, int width, int height, uint16_t* out) {
    if (!Usable(bitmap, width, height, out)) return;
    for (int x = 0; x < width; ++x) {
        int low = 0;
        while (low < height && !Ink(bitmap, width, x, low)) ++low;
        if (low == height) {
            out[x] = 0;
            continue;
        }
        // Ink is known to exist in this column, so the downward search ends at `low` or above it.
        int high = height - 1;
        while (!Ink(bitmap, width, x, high)) --high;
        out[x] = static_cast<uint16_t>(high - low + 1);
    }
}

}  // namespace lexiscope::alphabetic
