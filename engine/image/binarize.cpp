// Adaptive binarisation: entry points, work-buffer protocol, grey conversion
// and 2x enlargement, local mean, edge and activity measurements and the
// choice of smoothing and contrast threshold before the region passes.
#include "engine/image/binarize.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/base/dib.h"
#include "engine/base/engine_state.h"
#include "engine/base/mode_mask.h"
#include "engine/image/region_threshold.h"

#if defined(__SSE2__) && defined(__GNUC__)
#include <emmintrin.h>
#define LEXISCOPE_BINARIZE_SIMD 1
#else
#define LEXISCOPE_BINARIZE_SIMD 0
#endif

namespace lexiscope::image {

using base::BITMAPPTR;
using base::DibHeader;
using base::DibRowStride;

namespace {

// Window sizes of the local mean.
constexpr int kMeanSmall = 3;
constexpr int kMeanMedium = 5;
constexpr int kMeanLarge = 7;
constexpr int kMinWindow = 3;
constexpr int kMaxWindow = 200;
// Fixed-point shift of the reciprocal used to divide window sums exactly.
constexpr int kReciprocalShift = 40;
// Band of the measurements: rows skipped at the top and bottom of tall images.
constexpr int kTallImageRows = 807;
constexpr int kTallImageMargin = 100;

// Smoothing and contrast-threshold decisions. Speck counts are compared with
// the image area divided by the "per" constants; contrasts are grey levels.
constexpr int kManyLinesRatio = 34;         // max side / text height above this: many small lines
constexpr int kSmallSpecksPer = 550;        // small clips: speckled above area / 550 ...
constexpr int kSmallSpeckContrast = 60;     // ... with a contrast above 60
constexpr int kSmallBusyPercent = 71;       // or this share of active pixels
// Small clips smooth speckled text with the 5 x 5 mean only when the text is
// at least this high: lower text has strokes about as thin as the window
// (a stroke is roughly a sixth of the height), which the wider mean flattens
// until the component filter takes whole letters for low-contrast specks.
constexpr int kMediumMeanMinTextHeight = 30;
// Large clips: heavy smoothing above this activity. Not on screenshots: they
// carry no sensor noise, so a busy activity map there means dense text, and
// two 5 x 5 means over strokes one or two pixels wide fuse the letters.
constexpr int kLargeBusyPercent = 60;
constexpr int kHeavySpecksPer = 120;        // ... or more specks than area / 120
constexpr int kMediumSpecksPer = 200;       // ... or than area / 200 with contrast >= 51
constexpr int kHeavySpeckContrast = 51;
constexpr int kFewSpecksPer = 300;          // fewer specks than area / 300: light smoothing
constexpr int kRareSpecksPer = 600;         // enlarged large clips: fewer than area / 600
constexpr int kShortEdgeRuns = 4;           // edge run ratio of crisp text
constexpr int kCrispContrast = 91;
constexpr int kLongEdgeRuns = 6;            // edge run ratio above which the bound is 59, else 39
constexpr int kLongRunContrast = 59;
constexpr int kShortRunContrast = 39;
constexpr int kStrongContrast = 84;         // above this the activity map is rebuilt
constexpr int kLowInkContrast = 24;         // ink contrast below this gives threshold 5
constexpr int kLowInkThreshold = 5;
constexpr int kSmallTextHeight = 39;        // large clips: text height bands of the threshold
constexpr int kMediumTextHeight = 59;

// Sixteen bytes at a time for the row scans below.
using Bytes16 = uint8_t __attribute__((vector_size(16)));

uint8_t* AlignUp4(uint8_t* p) {
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 3) & ~uintptr_t(3));
}

// Default band of the measurements with the caller's overrides.
void MeasurementBand(int height, int firstArg, int lastArg, int* first, int* last) {
    int f = height > kTallImageRows ? kTallImageMargin : height / 8;
    if (firstArg != -1) f = std::max(firstArg, height / 8);
    int l = std::max(height - kTallImageMargin, height - height / 8);
    if (lastArg != -1) l = std::min(lastArg, height - height / 8);
    *first = std::max(f, 1);
    *last = std::min(l, height - 1);
}

// Columns of the measurements: a twelfth of the width is left out on either
// side (none when that leaves nothing); narrowed tells whether any was.
struct BandColumns {
    int first, last;
    bool narrowed;
};
BandColumns MeasurementColumns(int width) {
    const int m = width / 12;
    const int last = std::min(width - m, width - 1);
    return {m, last, m > 0 || last < width - 1};
}

// Clip sides and the grey image's size refusal.
bool ClipAccepted(int64_t w, int64_t h, bool enlarge) {
    if (w < 1 || h < 1) return false;
    const int64_t s = enlarge ? 2 : 1;
    return w * s <= kMaxBinarizeSide && h * s <= kMaxBinarizeSide && w * h * s * s <= kMaxBinarizePixels;
}

// Scratch the thresholding stages need after the work copy of the map.
int64_t ThresholdScratchBytes(int width, int height) {
    const int64_t mean =
        std::max(LocalMeanScratchBytes(width, kMeanLarge), MeanDifferenceScratchBytes(width, kMeanMedium));
    const int64_t edges = 2 * (int64_t(width) + 2);
    const int64_t activity = 8 * int64_t(width);
    const int64_t extents = int64_t(RowExtentBytes(height));
    return std::max({mean, edges, activity, extents}) + 4;
}

}  // namespace

// ---------------------------------------------------------------------------
// Work size
// ---------------------------------------------------------------------------

int64_t BinarizationWorkSize(ClipPoint lo, ClipPoint hi, bool enlarge) {
    const int64_t w = int64_t(hi.x) - lo.x + 1, h = int64_t(hi.y) - lo.y + 1;
    if (!ClipAccepted(w, h, enlarge)) return base::kStatusNoResources;
    const int64_t D = (8 * w + 31) / 32;
    const int64_t S = 4 * D;
    const int64_t G = S * h;
    const int64_t M = std::max(4 * (32 * D + 12552), 8 * h);
    if (!enlarge) return 2 * G + kGreyHeaderBytes + M;
    return 9 * G + 2 * kGreyHeaderBytes + std::max(M, h * (w + 2));
}

int64_t ThresholdAreaBytes(int width, int height) {
    if (width < 1 || height < 1) return 0;
    return base::DibRowStride(width, 8) * height + ThresholdScratchBytes(width, height) + 4;
}

// ---------------------------------------------------------------------------
// Local mean
// ---------------------------------------------------------------------------

int64_t LocalMeanScratchBytes(int width, int window) {
    if (width < 1 || window < 1) return 0;
    return 4 * int64_t(width) + int64_t(window) * width + 4;
}

namespace {

// Box means of one row for the small windows: each column's mean is its own
// sum of K column sums, so the columns are independent and the loop runs on
// 16-bit vector lanes. A sum s of K x K grey values is at most 255 K^2 (under
// 2^14 for K <= 7), and for such sums the high half of s x M, shifted right by
// e more bits, is floor(s / K^2) exactly, as the 40-bit reciprocal of the
// general loop is: M = ceil(2^(16 + e) / K^2) < 2^16 with 255 K^4 < 2^(16 + e)
// keeps the error below 1 / K^2 (checked below for every sum).
template <int K>
constexpr int SmallBoxExtraShift() {
    return K == 3 ? 0 : K == 5 ? 2 : 4;
}
template <int K>
constexpr uint32_t SmallBoxReciprocal() {
    return ((uint32_t(1) << (16 + SmallBoxExtraShift<K>())) + K * K - 1) / (K * K);
}
template <int K>
constexpr uint16_t SmallBoxMean(uint16_t s) {
    return uint16_t(uint16_t((uint32_t(s) * SmallBoxReciprocal<K>()) >> 16) >> SmallBoxExtraShift<K>());
}
template <int K>
constexpr bool SmallBoxDivisionExact() {
    if (SmallBoxReciprocal<K>() > 0xFFFF) return false;
    for (uint32_t s = 0; s <= 255u * K * K; ++s)
        if (SmallBoxMean<K>(uint16_t(s)) != s / (K * K)) return false;
    return true;
}
static_assert(SmallBoxDivisionExact<3>() && SmallBoxDivisionExact<5>() && SmallBoxDivisionExact<7>());

template <int K>
void SmallBoxRow(const uint16_t* __restrict col, uint8_t* __restrict out, int width) {
    constexpr int half = K / 2, after = K - 1 - half;
    for (int x = half; x <= width - 1 - after; ++x) {
        uint16_t s = 0;
        for (int j = 0; j < K; ++j) s = uint16_t(s + col[x - half + j]);
        out[x] = uint8_t(SmallBoxMean<K>(s));
    }
}

// Slides a k x k box over the rows (the caller has checked k and the size):
// for each output row r (k/2 .. height - 1 - (k - 1 - k/2)) the box means of
// its inner columns are written to outRow(r), then rowDone(r) is called. The
// ring keeps the original rows, so outRow may point into the rows themselves;
// with rowsKept (outRow never points into them) the rows leaving the box are
// read where they lie and no ring is kept.
template <bool rowsKept = false, class OutRow, class RowDone>
void SlideBoxMean(const uint8_t* rows, int width, int height, int stride, int k, void* scratch, OutRow outRow,
                  RowDone rowDone) {
    const int half = k / 2, after = k - 1 - half;
    // Column sums of k rows: at most 255 x 200, so 16 bits hold them.
    static_assert(255 * kMaxWindow <= 0xFFFF);
    uint16_t* col = reinterpret_cast<uint16_t*>(AlignUp4(static_cast<uint8_t*>(scratch)));
    uint8_t* ring = reinterpret_cast<uint8_t*>(col + 2 * ptrdiff_t(width));  // k original rows, row q in slot q % k
    const uint64_t n = uint64_t(k) * k;
    const uint64_t reciprocal = ((uint64_t(1) << kReciprocalShift) + n - 1) / n;

    std::fill(col, col + width, 0);
    for (int i = 0; i < k; ++i) {
        const uint8_t* src = rows + ptrdiff_t(i) * stride;
        if (!rowsKept) std::memcpy(ring + ptrdiff_t(i) * width, src, size_t(width));
        for (int x = 0; x < width; ++x) col[x] = uint16_t(col[x] + src[x]);
    }
    for (int r = half; r <= height - 1 - after; ++r) {
        uint8_t* out = outRow(r);
        if (k == 3) {
            SmallBoxRow<3>(col, out, width);
        } else if (k == 5) {
            SmallBoxRow<5>(col, out, width);
        } else if (k == 7) {
            SmallBoxRow<7>(col, out, width);
        } else {
            int64_t s = 0;
            for (int x = 0; x < k; ++x) s += col[x];
            for (int x = half;; ++x) {
                out[x] = uint8_t((uint64_t(s) * reciprocal) >> kReciprocalShift);
                if (x == width - 1 - after) break;
                s += col[x + after + 1] - col[x - half];
            }
        }
        rowDone(r);
        const int next = r + after + 1;
        if (next < height) {
            const uint8_t* src = rows + ptrdiff_t(next) * stride;
            if (rowsKept) {
                const uint8_t* old = rows + ptrdiff_t(r - half) * stride;
                for (int x = 0; x < width; ++x) col[x] = uint16_t(col[x] + src[x] - old[x]);
            } else {
                uint8_t* old = ring + ptrdiff_t((r - half) % k) * width;
                for (int x = 0; x < width; ++x) {
                    col[x] = uint16_t(col[x] + src[x] - old[x]);
                    old[x] = src[x];
                }
            }
        }
    }
}

}  // namespace

int LocalMeanFilter(uint8_t* rows, int width, int height, int stride, int k, void* scratch) {
    if (!rows || !scratch || k < kMinWindow || k > kMaxWindow || width < k || height < k) return 0;
    if (height == k) return 1;
    SlideBoxMean(
        rows, width, height, stride, k, scratch, [&](int r) { return rows + ptrdiff_t(r) * stride; }, [](int) {});
    return 1;
}

int LocalMeanFilterInto(const uint8_t* source, uint8_t* rows, int width, int height, int stride, int k,
                        void* scratch) {
    if (!source || !rows || !scratch || k < kMinWindow || k > kMaxWindow || width < k || height < k || stride < width)
        return 0;
    if (height == k) {
        std::memcpy(rows, source, size_t(stride) * size_t(height));
        return 1;
    }
    // What the box leaves as it is: the top and bottom rows, and each filtered
    // row's side columns and padding.
    const int half = k / 2, after = k - 1 - half;
    std::memcpy(rows, source, size_t(stride) * size_t(half));
    const ptrdiff_t lastRows = ptrdiff_t(height - after) * stride;
    std::memcpy(rows + lastRows, source + lastRows, size_t(stride) * size_t(after));
    for (int r = half; r < height - after; ++r) {
        const ptrdiff_t at = ptrdiff_t(r) * stride;
        std::memcpy(rows + at, source + at, size_t(half));
        std::memcpy(rows + at + width - after, source + at + width - after, size_t(stride - (width - after)));
    }
    SlideBoxMean<true>(
        source, width, height, stride, k, scratch, [&](int r) { return rows + ptrdiff_t(r) * stride; }, [](int) {});
    return 1;
}

int64_t MeanDifferenceScratchBytes(int width, int window) {
    if (width < 1 || window < 1) return 0;
    return LocalMeanScratchBytes(width, window) + width;
}

int MeasureMeanDifference(const uint8_t* grey, int width, int height, int stride, int k, int threshold,
                          void* scratch) {
    // Outside the filtered rows and columns the local mean equals the grey,
    // so only the box-mean rows can hold differences.
    if (!grey || !scratch || k < kMinWindow || k > kMaxWindow || width < k || height <= k) return 0;
    int first, last;
    MeasurementBand(height, -1, -1, &first, &last);
    uint8_t* meanRow = static_cast<uint8_t*>(scratch) + LocalMeanScratchBytes(width, k);  // after the ring
    int64_t sum = 0, n = 0;
    auto measure = [&](int c0, int c1) {
        sum = n = 0;
        SlideBoxMean<true>(
            grey, width, height, stride, k, scratch, [&](int) { return meanRow; },
            [&](int r) {
                if (r < first || r > last) return;
                const uint8_t* g = grey + ptrdiff_t(r) * stride;
                const int lo = std::max(c0, k / 2), hi = std::min(c1, width - 1 - (k - 1 - k / 2));
                // A row's sum is at most 255 x width: 32 bits hold it.
                uint32_t rowSum = 0, rowCount = 0;
                for (int x = lo; x <= hi; ++x) {
                    const uint32_t d = uint32_t(std::abs(int(g[x]) - int(meanRow[x])));
                    const bool edge = int(d) >= threshold;
                    rowSum += edge ? d : 0;
                    rowCount += edge;
                }
                sum += rowSum;
                n += rowCount;
            });
    };
    const BandColumns band = MeasurementColumns(width);
    measure(band.first, band.last);
    // The same columns as MeasureEdgeStatistics: all of them when the central ones hold no edge.
    if (n == 0 && band.narrowed) measure(0, width - 1);
    return int(sum / (n + 1));
}

// ---------------------------------------------------------------------------
// Measurements
// ---------------------------------------------------------------------------

int MeasureEdgeStatistics(const uint8_t* grey, const uint8_t* mean, int width, int height, int stride, int threshold,
                          BinarizationStats* stats, int firstRow, int lastRow, void* scratch) {
    if (!stats) return 1;
    stats->contrast = stats->meanDifference = stats->edgeStarts = stats->edgeCount = 0;
    stats->edgeRunRatio = 0;
    if (!grey || !mean || !scratch || width < 1 || height < 1) return 1;
    int first, last;
    MeasurementBand(height, firstRow, lastRow, &first, &last);
    int64_t hist[256];
    int64_t sum, N, starts;
    auto measure = [&](int c0, int c1) {
        uint8_t* prev = static_cast<uint8_t*>(scratch);  // d values of the previous band row, offset by one
        uint8_t* cur = prev + width + 2;
        // Both rows start clear; each band row writes its own columns only, so
        // the columns outside them stay 0 without clearing a row again.
        std::memset(prev, 0, 2 * (size_t(width) + 2));
        std::fill(hist, hist + 256, 0);
        sum = N = starts = 0;
        // Thresholds of one byte are counted without branches: the row's
        // differences first, then sixteen columns at a time for the counts and
        // four interleaved histograms (no two neighbours wait on one entry).
        const bool byteThreshold = threshold >= 1 && threshold <= 255;
        uint32_t parts[4][256] = {};
        for (int y = first; y <= last; ++y) {
            const uint8_t* g = grey + ptrdiff_t(y) * stride;
            const uint8_t* l = mean + ptrdiff_t(y) * stride;
            if (!byteThreshold) {
                for (int x = c0; x <= c1; ++x) {
                    const int d = std::abs(int(g[x]) - int(l[x]));
                    cur[x + 1] = uint8_t(d);
                    if (d < threshold) continue;
                    ++hist[l[x]];
                    sum += d;
                    ++N;
                    if (cur[x] < threshold && prev[x] < threshold && prev[x + 1] < threshold &&
                        prev[x + 2] < threshold)
                        ++starts;
                }
                std::swap(prev, cur);
                continue;
            }
            const uint8_t t = uint8_t(threshold);
            uint32_t rowSum = 0;  // at most 255 x width
            int x = c0;
#if LEXISCOPE_BINARIZE_SIMD
            // Sixteen columns a time: the byte differences (the larger of the
            // two saturated ones) stored, those reaching t summed in 64 bits.
            {
                const __m128i zero = _mm_setzero_si128(), tv = _mm_set1_epi8(char(t));
                __m128i sums = zero;
                for (; x + 15 <= c1; x += 16) {
                    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x));
                    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l + x));
                    const __m128i d = _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(cur + x + 1), d);
                    const __m128i reaching = _mm_cmpeq_epi8(_mm_max_epu8(d, tv), d);
                    sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_and_si128(d, reaching), zero));
                }
                rowSum = uint32_t(_mm_cvtsi128_si32(sums)) + uint32_t(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
            }
#endif
            for (; x <= c1; ++x) {
                const uint32_t d = uint8_t(std::abs(int(g[x]) - int(l[x])));
                cur[x + 1] = uint8_t(d);
                rowSum += d >= t ? d : 0;
            }
            sum += rowSum;
            x = c0;
            Bytes16 below;
            std::memset(&below, t - 1, sizeof below);  // d >= t: d > t - 1
            Bytes16 edgeCount = {}, startCount = {};
            int pending = 0;
            auto empty = [&]() {
                for (int i = 0; i < 16; ++i) {
                    N += edgeCount[i];
                    starts += startCount[i];
                }
                edgeCount = startCount = Bytes16{};
                pending = 0;
            };
            for (; x + 15 <= c1; x += 16) {
                Bytes16 here, left, above, aboveLeft, aboveRight;
                std::memcpy(&here, cur + x + 1, 16);
                std::memcpy(&left, cur + x, 16);
                std::memcpy(&aboveLeft, prev + x, 16);
                std::memcpy(&above, prev + x + 1, 16);
                std::memcpy(&aboveRight, prev + x + 2, 16);
                const Bytes16 edge = reinterpret_cast<Bytes16>(here > below);
                const Bytes16 start = edge & reinterpret_cast<Bytes16>(left <= below) &
                                      reinterpret_cast<Bytes16>(aboveLeft <= below) &
                                      reinterpret_cast<Bytes16>(above <= below) &
                                      reinterpret_cast<Bytes16>(aboveRight <= below);
                uint64_t lo, hi;
                std::memcpy(&lo, &edge, 8);
                std::memcpy(&hi, reinterpret_cast<const uint8_t*>(&edge) + 8, 8);
                if ((lo | hi) == 0) continue;
                edgeCount -= edge;
                startCount -= start;
                if (++pending == 255) empty();
                for (int c = x; c < x + 16; c += 4) {
                    parts[0][l[c]] += cur[c + 1] >= t;
                    parts[1][l[c + 1]] += cur[c + 2] >= t;
                    parts[2][l[c + 2]] += cur[c + 3] >= t;
                    parts[3][l[c + 3]] += cur[c + 4] >= t;
                }
            }
            empty();
            for (; x <= c1; ++x) {
                if (cur[x + 1] < t) continue;
                ++parts[0][l[x]];
                ++N;
                if (cur[x] < t && prev[x] < t && prev[x + 1] < t && prev[x + 2] < t) ++starts;
            }
            std::swap(prev, cur);
        }
        for (int i = 0; i < 256; ++i) hist[i] += int64_t(parts[0][i]) + parts[1][i] + parts[2][i] + parts[3][i];
    };
    const BandColumns band = MeasurementColumns(width);
    measure(band.first, band.last);
    // No edge between the central columns (text only near the sides of a wide
    // image) would give contrast 0, an activity threshold every pixel reaches:
    // measure across the whole width instead.
    if (N == 0 && band.narrowed) measure(0, width - 1);
    int64_t K[256], V[256], k = 0, v = 0;
    for (int i = 0; i < 256; ++i) {
        k += hist[i];
        v += hist[i] * i;
        K[i] = k;
        V[i] = v;
    }
    const int64_t T = V[255];
    const int t = int(std::min<int64_t>(T / (N + 1), 255));
    stats->contrast = int32_t((T - V[t]) / (N + 1 - K[t]) - V[t] / (K[t] + 1));
    stats->meanDifference = int32_t(sum / (N + 1));
    stats->edgeStarts = int32_t(starts);
    stats->edgeCount = int32_t(N);
    stats->edgeRunRatio = int32_t(N / (starts + 1));
    return 1;
}

int BuildActivityMap(uint8_t* rows, int width, int height, int stride, int threshold, int firstRow, int lastRow,
                     void* scratch) {
    if (!rows || width < 1 || height < 1) return 1;
    const int first = firstRow == -1 ? 0 : std::clamp(firstRow, 0, height - 1);
    const int last = lastRow == -1 ? height - 1 : std::clamp(lastRow, 0, height - 1);
    auto row = [&](int y) { return rows + ptrdiff_t(y) * stride; };
    if (width >= 5 && height >= 5 && last - first >= 4 && scratch) {
        uint16_t* ring = reinterpret_cast<uint16_t*>(AlignUp4(static_cast<uint8_t*>(scratch)));
        uint16_t* vsum = ring + 3 * ptrdiff_t(width);
        auto gradient = [&](int y) {
            uint16_t* g = ring + ptrdiff_t(y % 3) * width;
            const uint8_t* a = row(y - 1);
            const uint8_t* b = row(y);
            const uint8_t* c = row(y + 1);
            g[0] = g[width - 1] = 0;
            // Differences of bytes taken as bytes and summed in 16 bits: the
            // loop runs on narrow vector lanes.
            int x = 1;
#if LEXISCOPE_BINARIZE_SIMD
            // Sixteen columns a time: |p - q| of bytes is the larger of the two
            // saturated differences, the two sums widened to 16 bits.
            const __m128i zero = _mm_setzero_si128();
            auto absDiff = [](__m128i p, __m128i q) { return _mm_or_si128(_mm_subs_epu8(p, q), _mm_subs_epu8(q, p)); };
            auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
            for (; x + 16 <= width - 1; x += 16) {
                const __m128i across = absDiff(load(b + x + 1), load(b + x - 1));
                const __m128i down = absDiff(load(c + x), load(a + x));
                const __m128i low = _mm_add_epi16(_mm_unpacklo_epi8(across, zero), _mm_unpacklo_epi8(down, zero));
                const __m128i high = _mm_add_epi16(_mm_unpackhi_epi8(across, zero), _mm_unpackhi_epi8(down, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(g + x), low);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(g + x + 8), high);
            }
#endif
            for (; x < width - 1; ++x) {
                const uint8_t across = b[x + 1] > b[x - 1] ? uint8_t(b[x + 1] - b[x - 1]) : uint8_t(b[x - 1] - b[x + 1]);
                const uint8_t down = c[x] > a[x] ? uint8_t(c[x] - a[x]) : uint8_t(a[x] - c[x]);
                g[x] = uint16_t(across + down);
            }
        };
        // A 3 x 3 sum of gradients is at most 9 x 510 = 4,590: thresholds
        // outside 1 .. 4,590 are met by every pixel or by none, the others are
        // compared in 16 bits.
        const uint16_t bound = uint16_t(std::clamp(threshold, 0, 4591));
        gradient(first + 1);
        gradient(first + 2);
        for (int y = first + 2; y <= last - 2; ++y) {
            gradient(y + 1);  // reads rows y .. y + 2, none of them rewritten yet
            const uint16_t* g0 = ring + ptrdiff_t((y - 1) % 3) * width;
            const uint16_t* g1 = ring + ptrdiff_t(y % 3) * width;
            const uint16_t* g2 = ring + ptrdiff_t((y + 1) % 3) * width;
            uint8_t* out = row(y);
            int x = 1;
#if LEXISCOPE_BINARIZE_SIMD
            // Eight 16-bit sums a time (at most 4,590: signed compares hold),
            // sixteen output bytes a time: 0 where the sum reaches the bound.
            auto load16 = [](const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
            for (; x + 8 <= width - 1; x += 8)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(vsum + x),
                                 _mm_add_epi16(_mm_add_epi16(load16(g0 + x), load16(g1 + x)), load16(g2 + x)));
#endif
            for (; x < width - 1; ++x) vsum[x] = uint16_t(g0[x] + g1[x] + g2[x]);
            x = 2;
#if LEXISCOPE_BINARIZE_SIMD
            const __m128i below = _mm_set1_epi16(int16_t(bound - 1));
            auto reaches = [&](int at) {
                const __m128i s = _mm_add_epi16(_mm_add_epi16(load16(vsum + at - 1), load16(vsum + at)),
                                                load16(vsum + at + 1));
                return _mm_cmpgt_epi16(s, below);
            };
            for (; x + 16 <= width - 2; x += 16) {
                const __m128i active = _mm_packs_epi16(reaches(x), reaches(x + 8));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_xor_si128(active, _mm_set1_epi8(-1)));
            }
#endif
            for (; x < width - 2; ++x) {
                const uint16_t s = uint16_t(vsum[x - 1] + vsum[x] + vsum[x + 1]);
                out[x] = s >= bound ? 0 : 255;
            }
            out[0] = out[1] = out[width - 2] = out[width - 1] = 255;
        }
        for (int y = 0; y <= first + 1; ++y) std::memset(row(y), 255, size_t(width));
        for (int y = last - 1; y < height; ++y) std::memset(row(y), 255, size_t(width));
    } else {
        for (int y = 0; y < height; ++y) std::memset(row(y), 255, size_t(width));
    }
    return 1;
}

int MeasureActivityStatistics(const uint8_t* map, int width, int height, int stride, BinarizationStats* stats,
                              int firstRow, int lastRow) {
    if (!map || !stats || width < 5 || height < 2) {
        if (stats) stats->specks = stats->activityPercentage = 0;
        return 0;
    }
    int first, last;
    MeasurementBand(height, firstRow, lastRow, &first, &last);
    int64_t active = 0, specks = 0;
    for (int y = first; y <= last; ++y) {
        const uint8_t* r = map + ptrdiff_t(y) * stride;
        const uint8_t* p = r - stride;
        // Sixteen pixels at a time: lanes are all ones where a test holds, and
        // subtracting them counts in byte lanes, emptied before they can overflow.
        int x = 0;
        if (width - 5 >= 0 && r[0] == 0) {
            ++active;
            if (p[0] == 255 && p[1] == 255) ++specks;
        }
        x = 1;
        Bytes16 onCount = {}, speckCount = {};
        int pending = 0;
        const Bytes16 zero = {}, full = ~zero;
        auto empty = [&]() {
            for (int i = 0; i < 16; ++i) {
                active += onCount[i];
                specks += speckCount[i];
            }
            onCount = speckCount = zero;
            pending = 0;
        };
        for (; x + 16 <= width - 4; x += 16) {
            Bytes16 here, left, above, aboveLeft, aboveRight;
            std::memcpy(&here, r + x, 16);
            std::memcpy(&left, r + x - 1, 16);
            std::memcpy(&above, p + x, 16);
            std::memcpy(&aboveLeft, p + x - 1, 16);
            std::memcpy(&aboveRight, p + x + 1, 16);
            const Bytes16 on = reinterpret_cast<Bytes16>(here == zero);
            const Bytes16 speck = on & reinterpret_cast<Bytes16>(left == full) &
                                  reinterpret_cast<Bytes16>(aboveLeft == full) &
                                  reinterpret_cast<Bytes16>(above == full) & reinterpret_cast<Bytes16>(aboveRight == full);
            onCount -= on;
            speckCount -= speck;
            if (++pending == 255) empty();
        }
        empty();
        for (; x <= width - 5; ++x) {
            if (r[x] != 0) continue;
            ++active;
            const bool leftClear = r[x - 1] == 255 && p[x - 1] == 255;
            if (leftClear && p[x] == 255 && p[x + 1] == 255) ++specks;
        }
    }
    const int64_t band = int64_t(width - 4) * std::max(last - first + 1, 0);
    stats->specks = int32_t(specks);
    stats->activityPercentage = band > 0 ? int32_t(100 * active / band) : 0;
    return stats->activityPercentage;
}

// ---------------------------------------------------------------------------
// Thresholding of the grey image
// ---------------------------------------------------------------------------

int ThresholdGreyImage(base::BITMAPPTR* grey, base::BITMAPPTR* output, uint8_t* area, int sizeClass, bool sizeTest,
                       int pathBits) {
    return ThresholdGreyImageUnlessStopped(grey, output, area, sizeClass, sizeTest, pathBits, nullptr);
}

int ThresholdGreyImageUnlessStopped(base::BITMAPPTR* grey, base::BITMAPPTR* output, uint8_t* area, int sizeClass,
                                    bool sizeTest, int pathBits, BinarizationStop* stop) {
    if (base::PollCancelFlag()) return base::kStatusCancelled;
    auto stopped = [stop]() {
        if (stop == nullptr || !stop->requested.load(std::memory_order_relaxed)) return false;
        stop->honoured = true;
        return true;
    };
    if (!grey || !grey->header || !grey->bits || grey->header->bitsPerPixel != 8 || !area || !output ||
        !output->header)
        return base::kStatusNoResources;
    const int w = grey->header->width, h = grey->header->height;
    if (w < kMeanMedium || h < kMeanMedium) return base::kStatusNoResources;
    const int S = int(base::DibRowStride(w, 8));
    uint8_t* g = grey->bits;
    uint8_t* copy = area;
    uint8_t* scratch = AlignUp4(area + ptrdiff_t(S) * h);
    const int64_t A = int64_t(w) * h;
    LabelLevels lv = kStartLevels;
    auto mean = [&](int k) { LocalMeanFilter(g, w, h, S, k, scratch); };
    auto copyGrey = [&]() { std::memcpy(copy, g, size_t(S) * h); };

    if (stopped()) return base::kStatusCancelled;
    if (!LocalMeanFilterInto(g, copy, w, h, S, kMeanMedium, scratch)) return base::kStatusNoResources;
    if (stopped()) return base::kStatusCancelled;
    BinarizationStats st;
    MeasureEdgeStatistics(g, copy, w, h, S, kEdgeThreshold, &st, -1, -1, scratch);
    if (stopped()) return base::kStatusCancelled;
    const int contrast0 = st.contrast;
    int md = st.meanDifference;
    BuildActivityMap(copy, w, h, S, contrast0, -1, -1, scratch);
    MeasureActivityStatistics(copy, w, h, S, &st, -1, -1);
    if (stopped()) return base::kStatusCancelled;

    const MapView map{copy, w, h, S};
    const GreyView greyView{g, w, h, S};
    const MapView greyMap{g, w, h, S};
    RowExtent* extents = reinterpret_cast<RowExtent*>(scratch);
    // The component filter compares contour gradients of the grey it is given
    // with the threshold, so a threshold taken from the mean difference is
    // measured on that same grey: once smoothed, the grey's edges are softer
    // and thin strokes lose most of their gradient.
    auto smoothedMeanDifference = [&]() {
        return MeasureMeanDifference(g, w, h, S, kMeanMedium, kEdgeThreshold, scratch);
    };
    int t;
    if (sizeClass == kSizeClassSmall) {
        ClearRowExtents(extents, h, w);
        FillRegionHoles(map, lv, extents, sizeClass);
        ThresholdRegions(greyView, map, 0, lv, true, extents, pathBits);
        const int R = MeasureTextHeight(map, lv, extents, sizeClass);
        if (std::max(w, h) / R > kManyLinesRatio) {
            t = md * 12 / 10;
        } else if ((st.specks > A / kSmallSpecksPer && st.contrast > kSmallSpeckContrast) ||
                   st.activityPercentage >= kSmallBusyPercent) {
            mean(R < kMediumMeanMinTextHeight ? kMeanSmall : kMeanMedium);
            t = smoothedMeanDifference();
        } else {
            mean(kMeanSmall);
            t = smoothedMeanDifference() * 11 / 10;
        }
        FilterComponents(greyMap, map, lv, t, R, false, sizeTest, scratch, sizeClass, pathBits);
    } else {
        // Heavier smoothing for busy or speckled large clips; a stronger local
        // mean (7) for the activity map when the contrast is high.
        auto redoActivity = [&]() {
            copyGrey();
            mean(kMeanMedium);
            LocalMeanFilter(copy, w, h, S, kMeanLarge, scratch);
            BuildActivityMap(copy, w, h, S, contrast0, -1, -1, scratch);
        };
        if (sizeClass == kSizeClassLarge) {
            const bool screenshot = (pathBits & base::kPathPointMask) == base::kPathScreenshot;
            const bool busy = !screenshot && st.activityPercentage > kLargeBusyPercent;
            const bool heavy = busy || st.specks > A / kHeavySpecksPer ||
                               (st.specks > A / kMediumSpecksPer && st.contrast >= kHeavySpeckContrast);
            if (heavy) {
                mean(kMeanMedium);
                if (!LocalMeanFilterInto(g, copy, w, h, S, kMeanLarge, scratch)) copyGrey();
                const int32_t specks = st.specks, pct = st.activityPercentage;
                MeasureEdgeStatistics(g, copy, w, h, S, kEdgeThreshold, &st, -1, -1, scratch);
                st.specks = specks;
                st.activityPercentage = pct;
                md = st.meanDifference;
                BuildActivityMap(copy, w, h, S, st.contrast, -1, -1, scratch);
                mean(kMeanMedium);
            } else if (st.specks < A / kFewSpecksPer) {
                mean(st.edgeRunRatio <= kShortEdgeRuns && st.contrast >= kCrispContrast ? kMeanMedium : kMeanSmall);
            } else {
                const int bound = st.edgeRunRatio > kLongEdgeRuns ? kLongRunContrast : kShortRunContrast;
                if (st.contrast > bound) {
                    if (st.contrast > kStrongContrast)
                        redoActivity();
                    else
                        mean(kMeanMedium);
                } else {
                    mean(kMeanSmall);
                }
            }
        } else {
            if (st.specks < A / kRareSpecksPer) {
                mean(kMeanSmall);
            } else if (st.specks < A / kFewSpecksPer) {
                mean(kMeanMedium);
            } else {
                redoActivity();
                if (st.specks >= A / kMediumSpecksPer) mean(kMeanMedium);
            }
        }
        if (stopped()) return base::kStatusCancelled;
        ClearRowExtents(extents, h, w);
        CloseBorderRegions(map, lv);
        FillRegionHoles(map, lv, extents, sizeClass);
        if (stopped()) return base::kStatusCancelled;
        const int n = ThresholdRegions(greyView, map, 0, lv, true, extents, pathBits);
        if (stopped()) return base::kStatusCancelled;
        if ((pathBits & base::kPathPointMask) == base::kPathPenCamera) {
            // Pen-camera stills keep every component: the text height and the
            // filter would only feed and make that decision, so the map is
            // packed as they would leave it.
            KeepEveryComponent(lv);
        } else {
            const int R = MeasureTextHeight(map, lv, extents, sizeClass);
            const int t1 = n < kLowInkContrast ? kLowInkThreshold : n / 4;
            if (sizeClass == kSizeClassLargeEnlarged) {
                const int lo = std::min(t1, md), hi = std::max(t1, md);
                t = st.specks < A / kMediumSpecksPer ? (hi + 2 * lo) / 3 : (hi + 3 * lo) / 4;
            } else if (R <= kSmallTextHeight) {
                t = std::min(t1, md);
            } else if (R <= kMediumTextHeight) {
                t = (t1 + md) / 2;
            } else {
                t = std::max(t1, md);
            }
            if (stopped()) return base::kStatusCancelled;
            FilterComponents(greyMap, map, lv, t, R, false, sizeTest, scratch, sizeClass, pathBits);
        }
    }

    const int32_t xres = grey->header->xPixelsPerMetre, yres = grey->header->yPixelsPerMetre;
    if (!base::InitDib(output, w, h, 1, xres, yres, 0)) return base::kStatusInvalid;
    PackLabelMap(map, output->bits, base::DibRowStride(w, 1), lv.ink);
    return base::kStatusOk;
}

// ---------------------------------------------------------------------------
// Enlargement
// ---------------------------------------------------------------------------

int InterpolateHalfPel2x(const uint8_t* src, int w, int h, ptrdiff_t srcStride, uint8_t* dst, ptrdiff_t dstStride,
                         int16_t* scratch) {
    if (!src || !dst || !scratch || w < 1 || h < 1) return 0;
    auto P = [&](int r, int x) { return int(src[ptrdiff_t(r) * srcStride + x]); };
    auto clamp8 = [](int v) { return uint8_t(std::clamp(v, 0, 255)); };
    // Horizontal half-pel values of source rows, unclamped, four rows in a ring.
    auto hrow = [&](int r) { return scratch + ptrdiff_t(r & 3) * w; };
    // Eight columns at a time on 16-bit lanes (every sum below stays within
    // -1,200 .. 5,200), the rest one by one.
    using Short8 = int16_t __attribute__((vector_size(16)));
    using Bytes8 = uint8_t __attribute__((vector_size(8)));
    auto load8 = [](const uint8_t* p) {
        Bytes8 b;
        std::memcpy(&b, p, 8);
        return __builtin_convertvector(b, Short8);
    };
    auto load16 = [](const int16_t* p) {
        Short8 v;
        std::memcpy(&v, p, 16);
        return v;
    };
    auto clampLanes = [](Short8 v) {
        const Short8 zero = {}, top = zero + 255;
        v = v < zero ? zero : v;
        return v > top ? top : v;
    };
    // Two rows of byte values side by side: lane k's low byte is a[k], its
    // high byte b[k], so the stored bytes alternate a and b.
    static_assert(std::endian::native == std::endian::little, "pairs are stored low byte first");
    using Unsigned8 = uint16_t __attribute__((vector_size(16)));
    auto storePairs = [](uint8_t* d, Short8 a, Short8 b) {
        const Unsigned8 both = reinterpret_cast<Unsigned8>(a) | (reinterpret_cast<Unsigned8>(b) << 8);
        std::memcpy(d, &both, 16);
    };
    auto computeH = [&](int r) {
        int16_t* hr = hrow(r);
        const uint8_t* s = src + ptrdiff_t(r) * srcStride;
        int x = 1;
        for (; x + 7 <= w - 3; x += 8) {
            const Short8 v = (9 * (load8(s + x) + load8(s + x + 1)) - load8(s + x - 1) - load8(s + x + 2) + 8) >> 4;
            std::memcpy(hr + x, &v, 16);
        }
        for (; x <= w - 3; ++x)
            hr[x] = int16_t((9 * (P(r, x) + P(r, x + 1)) - P(r, x - 1) - P(r, x + 2) + 8) >> 4);
    };
    int computedUpTo = -1;
    for (int r = 0; r < h; ++r) {
        uint8_t* d0 = dst + ptrdiff_t(2 * r) * dstStride;
        uint8_t* d1 = d0 + dstStride;
        if (r == 0 || r >= h - 2) {
            for (int k = 0; k < 2 * w; ++k) d0[k] = d1[k] = uint8_t(P(r, k >> 1));
            continue;
        }
        for (int q = std::max(r - 1, computedUpTo + 1); q <= r + 2; ++q) computeH(q);
        computedUpTo = r + 2;
        const int16_t* hm = hrow(r - 1);
        const int16_t* h0 = hrow(r);
        const int16_t* h1 = hrow(r + 1);
        const int16_t* h2 = hrow(r + 2);
        const uint8_t* sm = src + ptrdiff_t(r - 1) * srcStride;
        const uint8_t* s0 = sm + srcStride;
        const uint8_t* s1 = s0 + srcStride;
        const uint8_t* s2 = s1 + srcStride;
        // The first column and the last two are copied; the columns between
        // take the source pixel, the vertical, horizontal and diagonal half-pels.
        auto copyColumn = [&](int x) { d0[2 * x] = d0[2 * x + 1] = d1[2 * x] = d1[2 * x + 1] = s0[x]; };
        copyColumn(0);
        int x = 1;
        for (; x + 7 <= w - 3; x += 8) {
            const Short8 top = load8(s0 + x), bottom = load8(s1 + x);
            const Short8 vertical = clampLanes((9 * (top + bottom) - load8(sm + x) - load8(s2 + x) + 8) >> 4);
            const Short8 across = load16(h0 + x), next = load16(h1 + x);
            const Short8 diagonal = clampLanes((9 * (across + next) - load16(hm + x) - load16(h2 + x) + 8) >> 4);
            storePairs(d0 + 2 * x, top, clampLanes(across));
            storePairs(d1 + 2 * x, vertical, diagonal);
        }
        for (; x <= w - 3; ++x) {
            d0[2 * x] = s0[x];
            d1[2 * x] = clamp8((9 * (int(s0[x]) + int(s1[x])) - int(sm[x]) - int(s2[x]) + 8) >> 4);
            d0[2 * x + 1] = clamp8(h0[x]);
            d1[2 * x + 1] = clamp8((9 * (h0[x] + h1[x]) - hm[x] - h2[x] + 8) >> 4);
        }
        for (int x = std::max(w - 2, 1); x < w; ++x) copyColumn(x);
    }
    return 1;
}

namespace {

// The clip of an 8-bit source as the grey image whose header grey->header
// points to, each byte written once: the header and palette of an 8-bit image
// with the source's resolutions, each row's pixels, and white in each row's
// padding. These are the bytes a cleared block holds after CropDibConvert
// (which whitens the rows before copying into them), without the two passes
// over the rows that clearing and whitening take.
bool CopyGreyClip(const base::BITMAPPTR& source, const base::Rect16& rect, base::BITMAPPTR* grey) {
    const base::DibHeader& header = *source.header;
    const int w = rect.right - rect.left + 1, h = rect.top - rect.bottom + 1;
    if (!base::InitDibHeader(grey, w, h, 8, header.xPixelsPerMetre, header.yPixelsPerMetre)) return false;
    const int64_t sourceStride = base::DibRowStride(header.width, 8), stride = base::DibRowStride(w, 8);
    for (int k = 0; k < h; ++k) {
        uint8_t* out = grey->bits + k * stride;
        std::memcpy(out, source.bits + (rect.bottom + k) * sourceStride + rect.left, size_t(w));
        std::memset(out + w, 0xFF, size_t(stride - w));
    }
    return true;
}

}  // namespace

int ScaleGreyUp2x(const base::BITMAPPTR* source, base::BITMAPPTR* destination, base::Rect16 region, uint8_t* temp) {
    if (!source || !source->header || !destination || !destination->header || !temp) return -1;
    const int bpp = source->header->bitsPerPixel;
    const int w = region.right - region.left + 1, h = region.top - region.bottom + 1;
    if (w < 1 || h < 1 || !ClipAccepted(w, h, true)) return -1;
    base::BITMAPPTR small;
    small.header = reinterpret_cast<base::DibHeader*>(temp);
    int ok;
    if (bpp == 8)
        ok = CopyGreyClip(*source, region, &small);
    else if (bpp == 16 || bpp == 24 || bpp == 32)
        ok = base::CropDibToGrey(source, &small, region, 0, 0);
    else
        return -1;
    if (!ok) return -1;
    auto doubled = [](int32_t v) { return int32_t(std::clamp<int64_t>(2 * int64_t(v), INT32_MIN, INT32_MAX)); };
    const int32_t xres = doubled(source->header->xPixelsPerMetre), yres = doubled(source->header->yPixelsPerMetre);
    // The interpolation writes every pixel of the doubled rows, so only the
    // header, the palette and each row's padding (white) are written here.
    if (!base::InitDibHeader(destination, 2 * w, 2 * h, 8, xres, yres)) return -1;
    const ptrdiff_t S = ptrdiff_t(base::DibRowStride(w, 8)), doubledStride = ptrdiff_t(base::DibRowStride(2 * w, 8));
    int16_t* rows = reinterpret_cast<int16_t*>(AlignUp4(temp + kGreyHeaderBytes + S * h));
    if (!InterpolateHalfPel2x(small.bits, w, h, S, destination->bits, doubledStride, rows)) return -1;
    if (doubledStride > 2 * w)
        for (int r = 0; r < 2 * h; ++r)
            std::memset(destination->bits + r * doubledStride + 2 * w, 0xFF, size_t(doubledStride - 2 * w));
    return 1;
}

// ---------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------

namespace {

int BinarizeRegionWithTap(const base::BITMAPPTR* source, base::BITMAPPTR* output, uint8_t* work, ClipPoint first,
                          ClipPoint second, bool enlarge, bool sizeTest, int pathBits, const EnlargedGreyTap& tap) {
    if (base::PollCancelFlag()) return base::kStatusCancelled;
    if (!source || !source->header || !source->bits) return base::kStatusNoResources;
    const int W = source->header->width, H = source->header->height;
    const int bpp = source->header->bitsPerPixel;
    // Bottom-up sources whose coordinates fit the engine's 16-bit rectangles.
    if (W < 1 || H < 1 || W > kMaxBinarizeSide || H > kMaxBinarizeSide) return base::kStatusNoResources;
    ClipPoint lo{std::min(first.x, second.x), std::min(first.y, second.y)};
    ClipPoint hi{std::max(first.x, second.x), std::max(first.y, second.y)};
    if (hi.x < 0 || lo.x > W - 1 || hi.y < 0 || lo.y > H - 1) return base::kStatusNoResources;
    lo.x = std::max(lo.x, 0);
    lo.y = std::max(lo.y, 0);
    hi.x = std::min(hi.x, W - 1);
    hi.y = std::min(hi.y, H - 1);
    const int64_t workSize = BinarizationWorkSize(lo, hi, enlarge);
    if (workSize < 0) return base::kStatusNoResources;
    if (!work) return int(workSize);
    if (!output || !output->header) return base::kStatusInvalid;

    const base::Rect16 rect{int16_t(lo.x), int16_t(H - 1 - lo.y), int16_t(hi.x), int16_t(H - 1 - hi.y)};
    if (bpp == 1) return base::CropDibConvert(source, output, rect, 0, 0) ? base::kStatusOk : base::kStatusInvalid;

    const int w = hi.x - lo.x + 1, h = hi.y - lo.y + 1;
    const int64_t D = (8 * int64_t(w) + 31) / 32, S = 4 * D;
    int sizeClass = int64_t(w) * h > kLargeClipPixels ? kSizeClassLarge : kSizeClassSmall;
    base::BITMAPPTR grey;
    grey.header = reinterpret_cast<base::DibHeader*>(work);
    int64_t greyBytes;
    if (enlarge) {
        greyBytes = kGreyHeaderBytes + 16 * D * h;
        // Not cleared first: the enlargement writes the doubled image's header,
        // palette and whitened rows (padding included) before filling them.
        if (ScaleGreyUp2x(source, &grey, rect, work + greyBytes) < 0) return base::kStatusInvalid;
        if (tap.see) tap.see(grey, tap.context);
        if (int64_t(w) * h > kLargeClipPixels && std::min(W, H) > kLargeSourceSide) sizeClass = kSizeClassLargeEnlarged;
    } else {
        greyBytes = kGreyHeaderBytes + S * h;
        int ok;
        if (bpp == 16 || bpp == 24 || bpp == 32) {
            // The conversion writes the header, the palette and every pixel;
            // only each row's padding is left as the block held it: cleared.
            ok = base::CropDibToGrey(source, &grey, rect, 0, 0);
            if (ok && S > w)
                for (int k = 0; k < h; ++k) std::memset(grey.bits + k * S + w, 0, size_t(S - w));
        } else if (bpp == 8) {
            ok = CopyGreyClip(*source, rect, &grey);
        } else {
            return base::kStatusNoResources;
        }
        if (!ok) return base::kStatusInvalid;
    }
    // The area after the grey image must hold what the thresholding uses.
    const int64_t need = ThresholdAreaBytes(grey.header->width, grey.header->height);
    if (need > workSize - greyBytes) return base::kStatusInvalid;
    return ThresholdGreyImageUnlessStopped(&grey, output, work + greyBytes, sizeClass, sizeTest, pathBits, tap.stop);
}

}  // namespace

int BinarizeRegion(const base::BITMAPPTR* source, base::BITMAPPTR* output, uint8_t* work, ClipPoint first, ClipPoint second,
                   bool enlarge, bool sizeTest, int pathBits) {
    return BinarizeRegionWithTap(source, output, work, first, second, enlarge, sizeTest, pathBits, EnlargedGreyTap{});
}

int BinarizeDib(const base::BITMAPPTR* source, base::BITMAPPTR* output, uint8_t* work, ClipPoint first, ClipPoint second,
                bool enlarge) {
    return BinarizeRegion(source, output, work, first, second, enlarge, true, 0);
}

int BinarizeDibWithPath(const base::BITMAPPTR* source, base::BITMAPPTR* output, uint8_t* work, ClipPoint first,
                        ClipPoint second, bool enlarge, int pathBits) {
    return BinarizeRegion(source, output, work, first, second, enlarge, true, pathBits);
}

uint8_t* FlipRowsToBottomUp(const uint8_t* rows, int32_t width, int32_t height, int bitsPerPixel) {
    if (!rows || width < 1 || height < 1 || bitsPerPixel < 1 || bitsPerPixel > 32) return nullptr;
    const int64_t stride = base::DibRowStride(width, bitsPerPixel);
    const int64_t total = stride * height;
    if (total <= 0 || total > int64_t(INT32_MAX)) return nullptr;
    auto* out = static_cast<uint8_t*>(std::malloc(size_t(total)));
    if (!out) return nullptr;
    for (int32_t i = 0; i < height; ++i)
        std::memcpy(out + (height - 1 - i) * stride, rows + i * stride, size_t(stride));
    return out;
}

int FlipDibRows(base::BITMAPPTR* image, uint8_t* rowBuffer) {
    if (!rowBuffer || !image || !image->header || !image->bits) return -1;
    const int64_t stride = base::DibRowStride(image->header->width, image->header->bitsPerPixel);
    const int32_t h = image->header->height;
    for (int32_t i = 0, j = h - 1; i < j; ++i, --j) {
        uint8_t* a = image->bits + i * stride;
        uint8_t* b = image->bits + j * stride;
        std::memcpy(rowBuffer, a, size_t(stride));
        std::memcpy(a, b, size_t(stride));
        std::memcpy(b, rowBuffer, size_t(stride));
    }
    return 1;
}

base::DibHeader CallerRowsHeader(int32_t width, int32_t height, int bitsPerPixel) {
    base::DibHeader header{};
    header.headerSize = base::kDibHeaderSize;
    header.width = width;
    header.height = height;
    header.planes = 1;
    header.bitsPerPixel = uint16_t(bitsPerPixel);
    header.imageSize = uint32_t(base::DibRowStride(width, bitsPerPixel) * height);
    header.coloursUsed = bitsPerPixel <= 8 ? (1u << bitsPerPixel) : 0;
    return header;
}

int BinarizeImageBuffer(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows, base::BITMAPPTR* output,
                        uint8_t* work, ClipPoint first, ClipPoint second, bool enlarge, int pathBits) {
    return BinarizeImageBufferWithTap(width, height, bitsPerPixel, rows, output, work, first, second, enlarge, pathBits,
                                      EnlargedGreyTap{});
}

int BinarizeImageBufferWithTap(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows,
                               base::BITMAPPTR* output, uint8_t* work, ClipPoint first, ClipPoint second, bool enlarge,
                               int pathBits, const EnlargedGreyTap& tap) {
    if (base::PollCancelFlag()) return base::kStatusCancelled;
    if (!rows || width < 1 || height == 0 || height == INT32_MIN || bitsPerPixel < 1 || bitsPerPixel > 32)
        return base::kStatusNoResources;
    const int32_t absHeight = height < 0 ? -height : height;
    const int64_t imageSize = base::DibRowStride(width, bitsPerPixel) * absHeight;
    if (imageSize > int64_t(UINT32_MAX)) return base::kStatusNoResources;
    base::DibHeader header = CallerRowsHeader(width, absHeight, bitsPerPixel);
    // Top-down rows are copied bottom-up first; a size query needs no rows.
    uint8_t* flipped = nullptr;
    if (height < 0 && work) {
        flipped = FlipRowsToBottomUp(rows, width, absHeight, bitsPerPixel);
        if (!flipped) return base::kStatusInvalid;
    }
    base::BITMAPPTR source;
    source.header = &header;
    source.palette = nullptr;  // raw rows: a clear 1-bit is ink as it stands
    source.bits = const_cast<uint8_t*>(flipped ? flipped : rows);
    const int result = BinarizeRegionWithTap(&source, output, work, first, second, enlarge, true, pathBits, tap);
    std::free(flipped);
    return result;
}

int GetBinarizationBitmap(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows, base::BITMAPPTR* output,
                          uint8_t* work, ClipPoint first, ClipPoint second, bool enlarge) {
    return BinarizeImageBuffer(width, height, bitsPerPixel, rows, output, work, first, second, enlarge, 0);
}

}  // namespace lexiscope::image
