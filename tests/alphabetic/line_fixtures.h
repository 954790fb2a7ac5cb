// Fixtures of the alphabetic driver tests: 1-bit line images drawn pixel by
// pixel or rendered with FreeType, held by the engine's base::DibImage.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/bitmap.h"
#include "engine/base/dib.h"
#include "engine/base/dib_image.h"
#include "tools/render/render.h"

namespace lexiscope::alphabetic::testing {

// Pixels of a 1-bit image held by base::DibImage; (x, y) with y the stored row
// (0 = bottom row).
inline int64_t Stride1(const base::DibImage& image) { return base::DibRowStride(image.Width(), 1); }
inline bool Ink(const base::DibImage& image, int x, int y) {
    return (image.Record().bits[y * Stride1(image) + x / 8] & (0x80 >> (x % 8))) == 0;
}
inline void SetInk(base::DibImage& image, int x, int y) {
    image.Record().bits[y * Stride1(image) + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
}
inline void SetPaper(base::DibImage& image, int x, int y) {
    image.Record().bits[y * Stride1(image) + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

// A white 1-bit image.
inline base::DibImage BlankDib(int width, int height) {
    base::DibImage image;
    EXPECT_TRUE(base::CreateDib(image.Mutable(), width, height, 1, 300, 300));
    return image;
}

// A 1-bit image from art rows given top row first; '#' is ink.
inline base::DibImage DibFromArt(const std::vector<std::string>& art) {
    const int h = static_cast<int>(art.size());
    const int w = static_cast<int>(art[0].size());
    base::DibImage d = BlankDib(w, h);
    for (int r = 0; r < h; ++r) {
        for (int x = 0; x < w; ++x) {
            if (art[r][x] == '#') SetInk(d, x, h - 1 - r);
        }
    }
    return d;
}

// Text rendered in DejaVu Sans at pixelSize on a canvas of the given size.
inline base::DibImage RenderedLine(const std::string& text, int pixelSize, int width, int height, int x, int y) {
    const std::string font = testsupport::FindFont("DejaVuSans.ttf");
    EXPECT_FALSE(font.empty()) << "DejaVu Sans is not installed";
    testsupport::GreyImage grey = testsupport::RenderTextImage(text, font, pixelSize, width, height, x, y);
    return base::DibImage(testsupport::GreyToDib1(grey));
}

}  // namespace lexiscope::alphabetic::testing
