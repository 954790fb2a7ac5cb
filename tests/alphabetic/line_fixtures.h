// Fixtures of the alphabetic driver tests: 1-bit line images drawn pixel by
// pixel or rendered with FreeType, owned by a small RAII holder.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/bitmap.h"
#include "engine/base/dib.h"
#include "tools/render/render.h"

namespace lexiscope::alphabetic::testing {

// Owns one engine image block.
struct OwnedDib {
    base::BITMAPPTR dib{};
    OwnedDib() = default;
    explicit OwnedDib(base::BITMAPPTR d) : dib(d) {}
    OwnedDib(const OwnedDib&) = delete;
    OwnedDib& operator=(const OwnedDib&) = delete;
    OwnedDib(OwnedDib&& o) noexcept : dib(o.dib) { o.dib = base::BITMAPPTR{}; }
    ~OwnedDib() { std::free(dib.header); }
    int width() const { return dib.header->width; }
    int height() const { return dib.header->height; }
    int64_t stride() const { return base::DibRowStride(width(), 1); }
    // (x, y) with y the stored row (0 = bottom row).
    bool Ink(int x, int y) const { return (dib.bits[y * stride() + x / 8] & (0x80 >> (x % 8))) == 0; }
    void SetInk(int x, int y) { dib.bits[y * stride() + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8))); }
    void SetPaper(int x, int y) { dib.bits[y * stride() + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8)); }
};

// A white 1-bit image.
inline OwnedDib BlankDib(int width, int height) {
    base::BITMAPPTR dib;
    EXPECT_TRUE(base::CreateDib(&dib, width, height, 1, 300, 300));
    return OwnedDib(dib);
}

// A 1-bit image from art rows given top row first; '#' is ink.
inline OwnedDib DibFromArt(const std::vector<std::string>& art) {
    const int h = static_cast<int>(art.size());
    const int w = static_cast<int>(art[0].size());
    OwnedDib d = BlankDib(w, h);
    for (int r = 0; r < h; ++r) {
        for (int x = 0; x < w; ++x) {
            if (art[r][x] == '#') d.SetInk(x, h - 1 - r);
        }
    }
    return d;
}

// Text rendered in DejaVu Sans at pixelSize on a canvas of the given size.
inline OwnedDib RenderedLine(const std::string& text, int pixelSize, int width, int height, int x, int y) {
    const std::string font = testsupport::FindFont("DejaVuSans.ttf");
    EXPECT_FALSE(font.empty()) << "DejaVu Sans is not installed";
    testsupport::GreyImage grey = testsupport::RenderTextImage(text, font, pixelSize, width, height, x, y);
    return OwnedDib(testsupport::GreyToDib1(grey));
}

}  // namespace lexiscope::alphabetic::testing
