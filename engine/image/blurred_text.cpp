#include "engine/image/blurred_text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/base/bitmap.h"
#include "engine/image/grey_rows.h"

namespace lexiscope::image {
namespace {

// A speck stands this many grey levels or more beyond all its neighbours.
constexpr int kSpeckStep = 24;
// Gaussian of sigma 2 out to three sigmas, in 1024ths (centre first).
constexpr int kTaps = 6;
constexpr int kGauss[kTaps + 1] = {206, 180, 124, 66, 28, 9, 2};
static_assert(kGauss[0] + 2 * (kGauss[1] + kGauss[2] + kGauss[3] + kGauss[4] + kGauss[5] + kGauss[6]) == 1024);

}  // namespace

bool LooksBlurred(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows, int x, int y) {
    if (rows == nullptr || width < 2 || height < 1 || !IsGreyRowDepth(bitsPerPixel)) return false;
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    const int top = std::max(0, y - kBlurWindowRows), bottom = std::min(height - 1, y + kBlurWindowRows);
    const int left = std::max(0, x - kBlurWindowColumns), right = std::min(width - 1, x + kBlurWindowColumns);
    const int wide = right - left + 1, high = bottom - top + 1;
    if (wide < 2) return false;
    std::unique_ptr<uint8_t[]> grey(new (std::nothrow) uint8_t[size_t(wide) * size_t(high)]);
    if (!grey) return false;
    const int64_t stride = base::DibRowStride(width, bitsPerPixel);
    int64_t histogram[256] = {};
    for (int j = 0; j < high; ++j) {
        // Rows are stored bottom-up.
        uint8_t* g = grey.get() + int64_t{j} * wide;
        GreyOfRow(rows + (height - 1 - (top + j)) * stride, bitsPerPixel, left, wide, g);
        for (int i = 0; i < wide; ++i) ++histogram[g[i]];
    }
    const int64_t count = int64_t{wide} * high;
    const int contrast = GreyPercentile(histogram, count, 99) - GreyPercentile(histogram, count, 1);
    if (contrast < kLeastBlurContrast) return false;
    const int edgeStep = (contrast * kEdgeStepPercent + 99) / 100;
    const int sharpStep = (contrast * kSharpStepPercent + 99) / 100;
    int64_t edges = 0, sharp = 0;
    for (int j = 0; j < high; ++j) {
        const uint8_t* g = grey.get() + int64_t{j} * wide;
        for (int i = 0; i + 1 < wide; ++i) {
            const int step = std::abs(int(g[i + 1]) - int(g[i]));
            edges += step >= edgeStep;
            sharp += step >= sharpStep;
        }
    }
    if (edges < kLeastEdgeSteps) return false;
    return sharp * 100 < edges * kSharpSharePercent;
}

std::unique_ptr<uint8_t[]> SharpenedGrey(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows) {
    if (rows == nullptr || width < 1 || height < 1 || !IsGreyRowDepth(bitsPerPixel)) return nullptr;
    const int64_t stride = base::DibRowStride(width, bitsPerPixel), greyStride = base::DibRowStride(width, 8);
    const size_t pixels = size_t(width) * size_t(height);
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[size_t(greyStride) * size_t(height)]);
    std::unique_ptr<uint8_t[]> plain(new (std::nothrow) uint8_t[pixels]);  // the rows' grey
    std::unique_ptr<uint8_t[]> grey(new (std::nothrow) uint8_t[pixels]);   // and without its specks
    std::unique_ptr<uint16_t[]> across(new (std::nothrow) uint16_t[pixels]);  // that blurred along the rows, in 16ths
    if (!out || !plain || !grey || !across) return nullptr;
    for (int y = 0; y < height; ++y) GreyOfRow(rows + y * stride, bitsPerPixel, 0, width, plain.get() + int64_t{y} * width);
    // Specks: in a blurred picture no detail is one pixel wide, so a pixel
    // darker or lighter than all eight of its neighbours by kSpeckStep or more
    // is noise, and takes the median of its neighbours (sharpened, it would
    // stand out as a blot).
    std::memcpy(grey.get(), plain.get(), pixels);
    for (int y = 0; y < height; ++y) {
        const uint8_t* at = plain.get() + int64_t{y} * width;
        for (int x = 0; x < width; ++x) {
            // The neighbours inside the image (three at a corner).
            uint8_t n[8];
            int count = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                if (y + dy < 0 || y + dy >= height) continue;
                const uint8_t* row = at + int64_t{dy} * width;
                for (int dx = -1; dx <= 1; ++dx)
                    if ((dx != 0 || dy != 0) && x + dx >= 0 && x + dx < width) n[count++] = row[x + dx];
            }
            if (count == 0) continue;
            const int lo = *std::min_element(n, n + count), hi = *std::max_element(n, n + count);
            if (at[x] + kSpeckStep > lo && at[x] < hi + kSpeckStep) continue;
            std::sort(n, n + count);
            grey[int64_t{y} * width + x] = static_cast<uint8_t>((n[(count - 1) / 2] + n[count / 2] + 1) / 2);
        }
    }

    // Along the rows, the edge pixels standing for those beyond the image.
    for (int y = 0; y < height; ++y) {
        const uint8_t* g = grey.get() + int64_t{y} * width;
        uint16_t* h = across.get() + int64_t{y} * width;
        for (int x = 0; x < width; ++x) {
            int sum = kGauss[0] * g[x];
            if (x >= kTaps && x + kTaps < width) {
                for (int k = 1; k <= kTaps; ++k) sum += kGauss[k] * (g[x - k] + g[x + k]);
            } else {
                for (int k = 1; k <= kTaps; ++k)
                    sum += kGauss[k] * (g[std::max(0, x - k)] + g[std::min(width - 1, x + k)]);
            }
            h[x] = static_cast<uint16_t>((sum + 32) >> 6);
        }
    }
    // Down the columns, then the difference from the blur added 3/2 times.
    const uint16_t* column[2 * kTaps + 1];
    for (int y = 0; y < height; ++y) {
        for (int k = -kTaps; k <= kTaps; ++k)
            column[k + kTaps] = across.get() + int64_t{std::clamp(y + k, 0, height - 1)} * width;
        const uint8_t* g = grey.get() + int64_t{y} * width;
        uint8_t* o = out.get() + y * greyStride;
        for (int x = 0; x < width; ++x) {
            int sum = kGauss[0] * column[kTaps][x];
            for (int k = 1; k <= kTaps; ++k) sum += kGauss[k] * (column[kTaps - k][x] + column[kTaps + k][x]);
            const int blurred = (sum + 8192) >> 14;
            o[x] = static_cast<uint8_t>(std::clamp((5 * g[x] - 3 * blurred + 1) >> 1, 0, 255));
        }
        std::memset(o + width, 0xFF, size_t(greyStride - width));
    }
    return out;
}

}  // namespace lexiscope::image
