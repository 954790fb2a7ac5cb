// Test pictures as the engine's caller rows: a grey picture with the point
// asked on it, a grey image as 8 or 24-bit rows (freed with the holder), and
// the top-down grey of 8-bit bottom-up rows.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "engine/base/bitmap.h"
#include "tools/render/render.h"

namespace lexiscope::testsupport {

struct PointedPage {
    GreyImage grey;
    int x = 0, y = 0;
};

struct CallerRows {
    base::BITMAPPTR dib{};
    explicit CallerRows(const GreyImage& grey, bool colour = false)
        : dib(colour ? GreyToDib24(grey) : GreyToDib8(grey)) {}
    ~CallerRows() { std::free(dib.header); }
    CallerRows(const CallerRows&) = delete;
    CallerRows& operator=(const CallerRows&) = delete;
    int width() const { return dib.header->width; }
    int height() const { return dib.header->height; }
    int depth() const { return dib.header->bitsPerPixel; }
};

inline GreyImage GreyOfRows(const uint8_t* rows, int width, int height) {
    GreyImage out(width, height, 0);
    const int64_t stride = base::DibRowStride(width, 8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out.at(x, y) = rows[(height - 1 - y) * stride + x];
    return out;
}

}  // namespace lexiscope::testsupport
