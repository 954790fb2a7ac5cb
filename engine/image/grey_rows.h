// Grey of caller rows as the engine reads it, and percentiles of a grey
// histogram: shared by the blur test and the slope measure, which look at
// the picture around the point.
//
//   IsGreyRowDepth   8, 24 or 32 bits per pixel
//   GreyOfRow        `count` pixels of a row from pixel `from` on: 8-bit rows
//                    as they are, 24 and 32-bit rows by base::RowToGrey
//   GreyOfWindow     the grey of a window (columns left.., rows top.. counted
//                    from the top), row after row, and its histogram added up
//   GreyPercentile   the grey level at or below which `percent` of a
//                    histogram's count lies
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/base/bitmap.h"
#include "engine/base/dib.h"

namespace lexiscope::image {

inline bool IsGreyRowDepth(int bitsPerPixel) { return bitsPerPixel == 8 || bitsPerPixel == 24 || bitsPerPixel == 32; }

inline void GreyOfRow(const uint8_t* row, int bitsPerPixel, int from, int count, uint8_t* out) {
    if (bitsPerPixel == 8) std::memcpy(out, row + from, size_t(count));
    else (void)base::RowToGrey(row + int64_t{from} * (bitsPerPixel / 8), bitsPerPixel, count, out);
}

// rows: bottom-up with stride base::DibRowStride(width, bitsPerPixel), height
// rows; the window lies inside them; out holds wide * high bytes.
inline void GreyOfWindow(const uint8_t* rows, int32_t width, int32_t height, int bitsPerPixel, int left, int top,
                         int wide, int high, uint8_t* out, int64_t (&histogram)[256]) {
    const int64_t stride = base::DibRowStride(width, bitsPerPixel);
    for (int j = 0; j < high; ++j) {
        uint8_t* g = out + int64_t{j} * wide;
        GreyOfRow(rows + (height - 1 - (top + j)) * stride, bitsPerPixel, left, wide, g);
        for (int i = 0; i < wide; ++i) ++histogram[g[i]];
    }
}

inline int GreyPercentile(const int64_t (&histogram)[256], int64_t count, int percent) {
    const int64_t want = (count * percent + 99) / 100;
    int64_t below = 0;
    for (int v = 0; v < 256; ++v) {
        below += histogram[v];
        if (below >= want && below > 0) return v;
    }
    return 255;
}

}  // namespace lexiscope::image
