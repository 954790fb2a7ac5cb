#include "engine/image/text_skew.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "engine/base/bitmap.h"
#include "engine/image/grey_rows.h"

namespace lexiscope::image {
namespace {

// Fixed-point cosine and sine (16 fraction bits) of the angle whose tangent
// is slope / 1000.
void CosSin(int slope, int64_t* c, int64_t* s) {
    const double angle = std::atan(slope / 1000.0);
    *c = std::llround(std::cos(angle) * 65536.0);
    *s = std::llround(std::sin(angle) * 65536.0);
}

}  // namespace

int MeasureTextSkew(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows, int x, int y) {
    if (rows == nullptr || width < 2 || height < 2 || !IsGreyRowDepth(bitsPerPixel)) return 0;
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const int top = std::max(0, y - kSkewWindowRows), bottom = std::min(height - 1, y + kSkewWindowRows);
    const int left = std::max(0, x - kSkewWindowColumns), right = std::min(width - 1, x + kSkewWindowColumns);
    const int wide = right - left + 1, high = bottom - top + 1;
    std::vector<uint8_t> grey;
    struct Ink {
        int column;  // in the window
        int row;
        int weight;
    };
    std::vector<Ink> ink;
    try {
        grey.resize(size_t(wide) * size_t(high));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    int64_t histogram[256] = {};
    GreyOfWindow(rows, width, height, bitsPerPixel, left, top, wide, high, grey.data(), histogram);
    const int paper = GreyPercentile(histogram, int64_t{wide} * high, 99);
    try {
        for (int j = 0; j < high; ++j)
            for (int i = 0; i < wide; i += 2) {  // every second column is enough for a line's drift
                const int dark = paper - grey[size_t(j) * size_t(wide) + size_t(i)];
                if (dark >= kSkewInk) ink.push_back(Ink{i, j, dark});
            }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (ink.empty()) return 0;
    // A line of slope k (rows down per 1000 columns) through the point's
    // column at row r holds the ink at row r + column * k / 1000 (rounded);
    // its rows are counted from the most the slope can move one above the
    // window.
    const int reach = (kSkewWindowColumns * kMostSkew + 999) / 1000 + 1;
    std::vector<int64_t> profile(static_cast<size_t>(high + 2 * reach + 1));
    std::vector<int> shift(static_cast<size_t>(wide));
    auto sharpness = [&](int slope) {
        for (int i = 0; i < wide; ++i) {
            const int along = (left + i - x) * slope;
            shift[size_t(i)] = (along >= 0 ? along + 500 : along - 500) / 1000;
        }
        std::fill(profile.begin(), profile.end(), 0);
        for (const Ink& p : ink) profile[size_t(p.row - shift[size_t(p.column)] + reach)] += p.weight;
        int64_t sum = 0;
        for (const int64_t v : profile) sum += v * v;
        return sum;
    };
    const int64_t level = sharpness(0);
    int best = 0;
    int64_t bestSharpness = level;
    auto tryslope = [&](int slope) {
        if (slope == 0 || slope < -kMostSkew || slope > kMostSkew) return;
        const int64_t s = sharpness(slope);
        if (s > bestSharpness) {
            bestSharpness = s;
            best = slope;
        }
    };
    for (int slope = -kMostSkew; slope <= kMostSkew; slope += kSkewStep) tryslope(slope);
    // Then twice the slopes half the last step beside the best.
    for (int step = kSkewStep / 2; step >= kSkewStep / 4; step /= 2) {
        const int around = best;
        tryslope(around - step);
        tryslope(around + step);
    }
    if (std::abs(best) < kLeastSkew) return 0;
    // Sums of squares stay below 2^62: at most 40,000 ink pixels of weight 255.
    if (bestSharpness * 100 <= level * (100 + kSkewGainPercent)) return 0;
    return best;
}

std::unique_ptr<uint8_t[]> LevelledGrey(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows,
                                        int x, int y, int slope) {
    if (rows == nullptr || width < 1 || height < 1 || !IsGreyRowDepth(bitsPerPixel)) return nullptr;
    const int64_t stride = base::DibRowStride(width, bitsPerPixel), greyStride = base::DibRowStride(width, 8);
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[size_t(greyStride) * size_t(height)]);
    if (!out) return nullptr;
    // 8-bit rows are read where they lie; colour rows are made grey first.
    std::unique_ptr<uint8_t[]> converted;
    const uint8_t* grey = rows;
    if (bitsPerPixel != 8) {
        converted.reset(new (std::nothrow) uint8_t[size_t(greyStride) * size_t(height)]);
        if (!converted) return nullptr;
        for (int r = 0; r < height; ++r)
            GreyOfRow(rows + r * stride, bitsPerPixel, 0, width, converted.get() + r * greyStride);
        grey = converted.get();
    }
    int64_t c = 0, s = 0;
    CosSin(slope, &c, &s);
    // The level copy's pixel (X, Y), u columns and v rows from the point,
    // lies in the picture at the point + u (cos, sin) + v (-sin, cos).
    auto pixel = [&](int col, int row) -> int {
        if (col < 0 || row < 0 || col >= width || row >= height) return 255;
        return grey[size_t(int64_t{height - 1 - row} * greyStride + col)];
    };
    for (int Y = 0; Y < height; ++Y) {
        uint8_t* o = out.get() + int64_t{height - 1 - Y} * greyStride;
        const int64_t v = Y - y;
        for (int X = 0; X < width; ++X) {
            const int64_t u = X - x;
            // In 256ths of a pixel.
            const int64_t sx = (int64_t{x} << 8) + ((u * c - v * s) >> 8);
            const int64_t sy = (int64_t{y} << 8) + ((u * s + v * c) >> 8);
            const int col = int(sx >> 8), row = int(sy >> 8);
            const int fx = int(sx & 255), fy = int(sy & 255);
            const int upper = pixel(col, row) * (256 - fx) + pixel(col + 1, row) * fx;
            const int lower = pixel(col, row + 1) * (256 - fx) + pixel(col + 1, row + 1) * fx;
            o[X] = static_cast<uint8_t>((upper * (256 - fy) + lower * fy + 32768) >> 16);
        }
        std::fill(o + width, o + greyStride, uint8_t(0xFF));
    }
    return out;
}

void BoxBeforeLevelling(int slope, int x, int y, int32_t width, int32_t height, int& left, int& top, int& right,
                        int& bottom) {
    int64_t c = 0, s = 0;
    CosSin(slope, &c, &s);
    int64_t lo[2] = {INT64_MAX, INT64_MAX}, hi[2] = {INT64_MIN, INT64_MIN};
    for (const int X : {left, right})
        for (const int Y : {top, bottom}) {
            const int64_t u = X - x, v = Y - y;
            const int64_t at[2] = {(int64_t{x} << 16) + u * c - v * s, (int64_t{y} << 16) + u * s + v * c};
            for (int k = 0; k < 2; ++k) {
                lo[k] = std::min(lo[k], at[k]);
                hi[k] = std::max(hi[k], at[k]);
            }
        }
    // Floor of the low corner, ceiling of the high one, inside the picture.
    auto floorPixel = [](int64_t v) { return int((v >= 0 ? v : v - 65535) / 65536); };
    auto ceilPixel = [](int64_t v) { return int((v >= 0 ? v + 65535 : v) / 65536); };
    left = std::clamp(floorPixel(lo[0]), 0, width - 1);
    right = std::clamp(ceilPixel(hi[0]), 0, width - 1);
    top = std::clamp(floorPixel(lo[1]), 0, height - 1);
    bottom = std::clamp(ceilPixel(hi[1]), 0, height - 1);
}

}  // namespace lexiscope::image
