#include "engine/image/blurred_text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/base/bitmap.h"
#include "engine/image/grey_rows.h"

namespace lexiscope::image {
namespace {

// A speck stands this many grey levels or more beyond all its neighbours.
constexpr int kSpeckStep = 24;
// The blur taken out: a Gaussian of sigma 1 out to three sigmas (centre first).
constexpr int kPsfTaps = 3;
constexpr float kPsf[kPsfTaps + 1] = {0.39905028f, 0.24203623f, 0.05400558f, 0.00443305f};
// Added to every grey value while deblurring, so that no value is zero.
constexpr float kGreyFloor = 0.25f;

// The Gaussian of a w x h window of floats into out (across: w x h scratch),
// the window's edge values standing for those beyond it.
void BlurWindow(const float* in, float* across, float* out, int w, int h) {
    for (int y = 0; y < h; ++y) {
        const float* row = in + int64_t{y} * w;
        float* a = across + int64_t{y} * w;
        const auto clamped = [&](int x) {
            float sum = kPsf[0] * row[x];
            for (int k = 1; k <= kPsfTaps; ++k) sum += kPsf[k] * (row[std::max(0, x - k)] + row[std::min(w - 1, x + k)]);
            a[x] = sum;
        };
        int x = 0;
        for (; x < w && x < kPsfTaps; ++x) clamped(x);
        for (; x + kPsfTaps < w; ++x)
            a[x] = kPsf[0] * row[x] + kPsf[1] * (row[x - 1] + row[x + 1]) + kPsf[2] * (row[x - 2] + row[x + 2]) +
                   kPsf[3] * (row[x - 3] + row[x + 3]);
        for (; x < w; ++x) clamped(x);
    }
    const float* column[2 * kPsfTaps + 1];
    for (int y = 0; y < h; ++y) {
        for (int k = -kPsfTaps; k <= kPsfTaps; ++k)
            column[k + kPsfTaps] = across + int64_t{std::clamp(y + k, 0, h - 1)} * w;
        float* o = out + int64_t{y} * w;
        for (int x = 0; x < w; ++x)
            o[x] = kPsf[0] * column[3][x] + kPsf[1] * (column[2][x] + column[4][x]) +
                   kPsf[2] * (column[1][x] + column[5][x]) + kPsf[3] * (column[0][x] + column[6][x]);
    }
}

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
    int64_t histogram[256] = {};
    GreyOfWindow(rows, width, height, bitsPerPixel, left, top, wide, high, grey.get(), histogram);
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

std::unique_ptr<uint8_t[]> SharpenedGrey(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows, int pointY) {
    if (rows == nullptr || width < 1 || height < 1 || !IsGreyRowDepth(bitsPerPixel)) return nullptr;
    const int64_t stride = base::DibRowStride(width, bitsPerPixel), greyStride = base::DibRowStride(width, 8);
    const size_t pixels = size_t(width) * size_t(height);
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[size_t(greyStride) * size_t(height)]);
    std::unique_ptr<uint8_t[]> plain(new (std::nothrow) uint8_t[pixels]);  // the rows' grey
    std::unique_ptr<uint8_t[]> grey(new (std::nothrow) uint8_t[pixels]);   // and without its specks
    if (!out || !plain || !grey) return nullptr;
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

    // Richardson-Lucy deconvolution of the rows around the point: the
    // estimate, blurred, is compared with the picture, and the ratio, blurred
    // back, corrects the estimate, kDeblurRounds times. The rest of the
    // picture is copied as it is, without its specks.
    // The window's first and last stored row (rows are stored bottom-up).
    const int top = std::clamp(height - 1 - (pointY + kDeblurWindowRows), 0, height - 1);
    const int bottom = std::clamp(height - 1 - (pointY - kDeblurWindowRows), 0, height - 1);
    const int h = bottom - top + 1;
    const size_t window = size_t(width) * size_t(h);
    std::unique_ptr<float[]> seen(new (std::nothrow) float[window]), estimate(new (std::nothrow) float[window]);
    std::unique_ptr<float[]> blurred(new (std::nothrow) float[window]), across(new (std::nothrow) float[window]);
    if (!seen || !estimate || !blurred || !across) return nullptr;
    const uint8_t* first = grey.get() + int64_t{top} * width;
    for (size_t i = 0; i < window; ++i) seen[i] = estimate[i] = first[i] + kGreyFloor;
    for (int round = 0; round < kDeblurRounds; ++round) {
        BlurWindow(estimate.get(), across.get(), blurred.get(), width, h);
        for (size_t i = 0; i < window; ++i) blurred[i] = seen[i] / blurred[i];
        BlurWindow(blurred.get(), across.get(), blurred.get(), width, h);
        for (size_t i = 0; i < window; ++i) estimate[i] *= blurred[i];
    }
    for (int row = 0; row < height; ++row) {
        uint8_t* o = out.get() + row * greyStride;
        const uint8_t* g = grey.get() + int64_t{row} * width;
        if (row < top || row > bottom) {
            std::memcpy(o, g, size_t(width));
        } else {
            const float* e = estimate.get() + int64_t{row - top} * width;
            for (int x = 0; x < width; ++x)
                o[x] = static_cast<uint8_t>(std::clamp(std::lround(e[x] - kGreyFloor), 0L, 255L));
        }
        std::memset(o + width, 0xFF, size_t(greyStride - width));
    }
    return out;
}

}  // namespace lexiscope::image
