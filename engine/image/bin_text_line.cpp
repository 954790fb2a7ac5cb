// The text-image binariser (see bin_text_line.h): one global threshold per
// image chosen by the grey histogram's shape, optional sharpening of faint
// images, light-on-dark inversion with strong edges added as ink, and the
// closing of one-pixel gaps.
#include "engine/image/bin_text_line.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/image/tool_memory.h"

namespace lexiscope::image {
namespace {

// Deleter that hands a block back to ImageToolsFree, so a ToolsBlock releases its buffer on every
// return path, early failures included.
struct ToolsFree {
    void operator()(void* p) const { ImageToolsFree(p); }
};
template <class T>
using ToolsBlock = std::unique_ptr<T, ToolsFree>;

// Map values of the finishing pass.
constexpr uint8_t kMapInk = 1;
// Ink and paper of a finished map differ from the raw threshold values 0 and 255, so a pass
// working in place can tell finished bytes from raw ones.
constexpr uint8_t kMapPaper = 254;
constexpr uint8_t kMapDark = 0;
constexpr uint8_t kMapLight = 255;

// Share of dark pixels (bins 0-127) that makes an image light (<= 15 %),
// medium (<= 80 %) or dark; the bright share (bins 191-255, tenths) above
// which a light or medium image is not sharpened.
constexpr int kDarkBinEnd = 128;
constexpr int kLightImagePercent = 15;
// In tenths, unlike the percent value above: for an area of 10000 pixels, up to 1500 dark ones
// make a light image, up to 8000 a medium one, more a dark one.
constexpr int kMediumImageTenths = 8;
constexpr int kLightBrightTenths = 8;
constexpr int kMediumBrightTenths = 6;
// Under this share of dark pixels (percent) a sharpened light image is
// thresholded 40 levels higher.
constexpr int kFaintDarkPercent = 6;
constexpr int kFaintThresholdRaise = 40;
// Edge-end counts that choose the sharpening gain.
constexpr int kLightTextureMin = 1951;
constexpr int kTextureStrong = 3001;
constexpr int kTextureVeryStrong = 6001;
constexpr int kMediumTextureBusy = 2400;
// On an even grey v the sharpening yields (gain - 8) x v, so the gain also sets how much flat
// areas brighten: at 9.9 a flat 100 becomes 190, at 9.6 it becomes 160.
constexpr float kGainLightVeryStrong = 9.9f;
constexpr float kGainStrong = 9.8f;
constexpr float kGainLight = 9.6f;
constexpr float kGainMediumQuiet = 10.1f;
// Grey values of 250 and above stay light under this cap, because a pixel is dark only when it is
// below the threshold.
constexpr int kMediumThresholdCap = 250;
// The fallback for light-on-dark text raises the isodata threshold by this.
constexpr int kFallbackThresholdRaise = 10;
// Edge levels of the texture measure, by index 0-3.
constexpr int kEdgeLevels[4] = {82, 145, 217, 255};

// Clamps both ends to 0-255 and gives 0 when from exceeds to. The 64-bit result lets callers
// multiply counts by small factors without overflow.
int64_t Sum(const int32_t h[256], int from, int to) {
    int64_t s = 0;
    for (int b = std::max(from, 0); b <= std::min(to, 255); ++b) s += h[b];
    return s;
}

// Integer mean of bins [from, to]; 0 when empty.
int MeanOf(const int32_t h[256], int from, int to) {
    int64_t n = 0, s = 0;
    for (int b = std::max(from, 0); b <= std::min(to, 255); ++b) {
        n += h[b];
        s += int64_t(b) * h[b];
    }
    return n == 0 ? 0 : static_cast<int>(s / n);
}

}  // namespace

// ---------------------------------------------------------------------------
// Histogram thresholds

int IsodataThreshold(const int32_t histogram[256]) {
    constexpr int kMaxRounds = 256;
    // With threshold 0 no byte compares below it, so an empty histogram marks nothing as dark.
    if (Sum(histogram, 0, 255) == 0) return 0;
    // Example: 10 pixels at 40 and 90 at 200 start at mean 184; the class means 40 and 200 give
    // 120, which repeats and ends the search. A single grey v settles at v / 2, leaving a uniform
    // area light.
    int t = MeanOf(histogram, 0, 255);
    for (int round = 0; round < kMaxRounds; ++round) {
        // Bin t belongs to the upper class, matching ApplyThreshold, where a pixel equal to the
        // threshold is light.
        const int below = t <= 0 ? 0 : MeanOf(histogram, 0, t - 1);
        const int above = t > 255 ? 0 : MeanOf(histogram, t, 255);
        const int next = (below + above) / 2;
        if (next == t) break;
        t = next;
    }
    return t;
}

// Sweeps the split upwards while keeping a running count and grey sum of the lower class, which
// includes bin i; the upper class follows by subtraction from the totals. Bounds are clamped to
// 0-256, and an empty range returns the clamped start.
int OtsuThreshold(const int32_t histogram[256], int start, int end) {
    start = std::max(start, 0);
    end = std::min(end, 256);
    const int64_t n = start < end ? Sum(histogram, start, end - 1) : 0;
    if (n == 0) return start;
    double total = 0;
    for (int b = start; b < end; ++b) total += double(b) * histogram[b];
    int best = start;
    int64_t bestScore = -1;
    int64_t w0 = 0;
    double sum0 = 0;
    for (int i = start; i < end; ++i) {
        w0 += histogram[i];
        sum0 += double(i) * histogram[i];
        const int64_t w1 = n - w0;
        // No pixels remain above this bin, so there is no upper mean to divide by, and later bins
        // cannot change that.
        if (w1 == 0) break;
        int64_t score = 0;
        if (w0 != 0) {
            const double d = (total - sum0) / double(w1) - sum0 / double(w0);
            // Rounding up after adding 0.5 gives any split with two filled classes at least 1, so
            // it beats the 0 of a split with an empty lower class.
            score = static_cast<int64_t>(std::ceil(double(w0) / double(n) * (double(w1) / double(n)) * d * d + 0.5));
        }
        // Ties move the split to the far end of an empty gap: equal peaks at 40 and 100 score 901
        // for each of the bins 40-99, and 99 is returned.
        if (i == start || score >= bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

int FindDarkClassMean(const int32_t histogram[256]) {
    constexpr int kDarkClassEnd = 131, kUpperEnd = 254;
    constexpr int kMinMean = 49, kMaxMean = 127, kSpread = 21;
    const int64_t n = Sum(histogram, 0, kDarkClassEnd);
    const int64_t u = Sum(histogram, kDarkClassEnd + 1, kUpperEnd);
    // The dark class needs at least 47 % as many pixels as bins 132-254. Bin 255 is counted in
    // neither, so saturated white does not affect the test.
    if (100 * n < 47 * u || n == 0) return -1;
    const int g = MeanOf(histogram, 0, kDarkClassEnd);
    if (g < kMinMean || g > kMaxMean) return -1;
    // At least an eighth of the dark class must lie 21 or more levels below its mean: with 800
    // dark pixels and mean 80, bins 0-59 must hold 100. This asks for a distinct darker part that
    // a split below the mean can separate.
    if (8 * Sum(histogram, 0, g - kSpread) < n) return -1;
    return g;
}

int ClassifyHistogramShape(const int32_t histogram[256]) {
    const int64_t total = Sum(histogram, 0, 255);
    // The division truncates, so a share of 79 % answers 7 and does not reach a limit of 8 tenths.
    return total == 0 ? 0 : static_cast<int>(10 * Sum(histogram, 191, 255) / total);
}

// A higher index means a higher edge level and so fewer edges. Of 10000 bytes, 1391 or more edges
// raise the index by 2, 699 or fewer lower it by 1, and counts between keep it.
int RateEdgeDensity(int64_t edges, int64_t total, int index) {
    int next = index;
    if (edges * 1000 > 139 * total) next = index + 2;
    else if (edges * 100 < 7 * total) next = index - 1;
    return std::clamp(next, 0, 3);
}

int CountEdgeEnds(const uint8_t* marks, int width, int64_t stride, int height) {
    // Stopping at stride - 2 keeps the reads at x + 1 inside the row when the width fills the
    // whole stride.
    const int lastColumn = static_cast<int>(std::min<int64_t>(width - 1, stride - 2));
    int count = 0;
    for (int y = 0; y + 1 < height; ++y) {
        const uint8_t* row = marks + stride * y;
        const uint8_t* next = row + stride;
        for (int x = 1; x <= lastColumn; ++x)
            if (row[x] != 0 && row[x + 1] == 0 && next[x - 1] == 0 && next[x] == 0 && next[x + 1] == 0) ++count;
    }
    return count;
}

// ---------------------------------------------------------------------------
// CBinBase

CBinBase::CBinBase(CHDBitmap* bitmap) {
    if (bitmap == nullptr || !bitmap->HasStorage()) return;
    const base::DibHeader& h = *bitmap->Header();
    // A bitmap without pixels also stays unbound; bound objects therefore have width and height of
    // at least 1, which the divisions by stride x height rely on.
    if (h.width < 1 || h.height < 1) return;
    bitmap_ = bitmap;
    width_ = h.width;
    height_ = h.height;
    bpp_ = h.bitsPerPixel;
    stride_ = base::DibRowStride(width_, bpp_);
    palette_ = bitmap->Palette();
}

void CBinBase::BuildHistogram(int step) {
    std::fill(std::begin(histogram_), std::end(histogram_), 0);
    // The bins are cleared before this check, so a refused call leaves an empty histogram rather
    // than the previous one.
    if (!Bound() || step < 1 || bpp_ < 8) return;
    const uint8_t* rows = bitmap_->Bits();
    for (int y = 0; y < height_; y += step)
        for (int x = 0; x < width_; x += step) ++histogram_[rows[stride_ * y + x]];
}

// ---------------------------------------------------------------------------
// CBinTextLine: the run

bool CBinTextLine::Binarize() {
    // Bytes per pixel below 8 bpp would make the byte-wise passes read past
    // the rows; such bitmaps are not binarised.
    if (!Bound() || bpp_ < 8) return false;
    // FinishRegions takes its Sobel edges from pixels_, so this must be set before it runs.
    pixels_ = bitmap_->Bits();
    const size_t bytes = static_cast<size_t>(stride_ * height_);
    ToolsBlock<uint8_t> work(static_cast<uint8_t*>(ImageToolsAlloc(bytes, false)));
    ToolsBlock<uint8_t> map(static_cast<uint8_t*>(ImageToolsAlloc(bytes, false)));
    ToolsBlock<BinRegion> region(static_cast<BinRegion*>(ImageToolsAlloc(sizeof(BinRegion), true)));
    if (!work || !map || !region) return false;

    // Only the region's pixels are written later, so row padding keeps this light value and counts
    // as paper when gap closing looks at a right-hand neighbour.
    std::memset(map.get(), kMapLight, bytes);
    *region = BinRegion{0, 0, width_ - 1, height_ - 1, 0};
    // The passes only read the bitmap's rows and write to the separate maps, so a failure here
    // leaves the image as it was.
    const int mode = ThresholdRegion(*region, pixels_, work.get(), map.get());
    if (mode < 0) return false;
    region->mode = static_cast<uint8_t>(mode);

    // The work map held a copy of the grey pixels; from here it is the edge map, in which 255
    // means no edge.
    std::memset(work.get(), kMapLight, bytes);
    FinishRegions(map.get(), work.get(), std::span<BinRegion>(region.get(), 1));
    region.reset();
    work.reset();
    return bitmap_->SetFromByteMap(map.get());
}

// Picks one of three paths by the region's share of pixels below 128 and leaves raw 0 / 255 values
// in map. The work buffer keeps an unsharpened copy for the light and medium paths, since
// sharpening writes into map. The answer tells FinishRegions the polarity and whether to add
// edges.
int CBinTextLine::ThresholdRegion(BinRegion& region, const uint8_t* grey, uint8_t* work, uint8_t* map) {
    int32_t h0[256];
    RegionHistogram(grey, region, h0);
    const int64_t area = int64_t(region.x1 - region.x0 + 1) * (region.y1 - region.y0 + 1);
    const int64_t dark = Sum(h0, 0, kDarkBinEnd - 1);
    int32_t h[256];

    if (100 * dark <= kLightImagePercent * area) {
        CopyRegion(region, grey, work);
        RegionHistogram(work, region, h);
        const int r = ApplyThreshold(region, IsodataThreshold(h), work, map, true);
        if (r == kRegionInverted) return Fallback(region, work, map);
        if (ClassifyHistogramShape(h) >= kLightBrightTenths) return r;
        // The texture is measured on the whole bitmap, not just the region.
        const int g = MeasureEdgeTexture(grey);
        if (g < 0) return -1;
        if (g < kLightTextureMin) return r;
        const float gain = g >= kTextureVeryStrong ? kGainLightVeryStrong : g >= kTextureStrong ? kGainStrong : kGainLight;
        SharpenRegion(region, work, map, gain);
        RegionHistogram(map, region, h);
        int t2 = IsodataThreshold(h);
        if (100 * dark < kFaintDarkPercent * area) t2 += kFaintThresholdRaise;
        // Source and destination may be the same map because each byte is read before it is
        // replaced and no neighbours are used.
        ApplyThreshold(region, t2, map, map, true);
        // The polarity comes from the first, unsharpened pass; the medium path instead answers
        // with the result of its last pass.
        return r;
    }
    if (10 * dark <= kMediumImageTenths * area) {
        CopyRegion(region, grey, work);
        RegionHistogram(work, region, h);
        const int r = ApplyThreshold(region, IsodataThreshold(h), work, map, true);
        if (r == kRegionInverted) return Fallback(region, work, map);
        if (ClassifyHistogramShape(h) >= kMediumBrightTenths) return r;
        const int g = MeasureEdgeTexture(grey);
        if (g < 0) return -1;
        // Outcomes by edge ends: below 2400 sharpens with gain 10.1, 2400 to 6000 thresholds the
        // unsharpened copy again, and 6001 or more sharpens with 9.8.
        float gain = kGainMediumQuiet;
        if (g >= kMediumTextureBusy) {
            const int g2 = MeasureEdgeTexture(grey);
            if (g2 < 0) return -1;
            if (g2 < kTextureVeryStrong) {
                RegionHistogram(work, region, h);
                return ApplyThreshold(region, std::min(IsodataThreshold(h), kMediumThresholdCap), work, map, true);
            }
            gain = kGainStrong;
        }
        SharpenRegion(region, work, map, gain);
        RegionHistogram(map, region, h);
        return ApplyThreshold(region, IsodataThreshold(h), map, map, true);
    }
    const int v = FindDarkClassMean(h0);
    // Adding 0 or 2 to 3 gives 3 or 5: the remainder by 3 still holds the polarity, and a value
    // above 2 asks FinishRegions for edges. Otsu sees only the bins below the dark class mean v.
    if (v > 0) return kRegionDarkSplit + ApplyThreshold(region, OtsuThreshold(h0, 0, v), grey, map, false);
    return ApplyThreshold(region, IsodataThreshold(h0), grey, map, false);
}

// Thresholds the unsharpened copy again, slightly higher, so that after inversion only the
// brighter pixels become ink. The polarity is already decided, so the answer of ApplyThreshold is
// ignored.
int CBinTextLine::Fallback(const BinRegion& region, uint8_t* work, uint8_t* map) {
    int32_t h[256];
    RegionHistogram(work, region, h);
    ApplyThreshold(region, IsodataThreshold(h) + kFallbackThresholdRaise, work, map, true);
    strongEdge_ = kDefaultStrongEdge;
    return kRegionInvertedFallback;
}

// Decodes the mode as polarity (remainder by 3) plus an edge request. Inverted regions swap light
// and dark, while normal ones close gaps; modes 2, 3 and 5 then gain strong edges as ink. The
// region records are changed: the mode is reduced to 0 or 2, and normal regions are trimmed.
void CBinTextLine::FinishRegions(uint8_t* map, uint8_t* work, std::span<BinRegion> regions) {
    for (BinRegion& region : regions) {
        const int m = region.mode;
        region.mode = static_cast<uint8_t>(m % 3);
        if (m % 3 == 2) {
            for (int y = region.y0; y <= region.y1; ++y)
                for (int x = region.x0; x <= region.x1; ++x) {
                    uint8_t& p = map[stride_ * y + x];
                    if (p == kMapLight) p = kMapInk;
                    else if (p == kMapDark) p = kMapPaper;
                }
        } else if (m % 3 == 0) {
            // The gap test reads all four direct neighbours, so the region shrinks to pixels that
            // have them. Frame pixels left out keep their raw 0 or 255. An image under three rows
            // high ends up with an empty region.
            region.x0 = std::max(region.x0, 1);
            region.x1 = static_cast<int32_t>(std::min<int64_t>(region.x1, stride_ - 2));
            region.y0 = std::max(region.y0, 1);
            region.y1 = std::min(region.y1, height_ - 2);
            for (int y = region.y0; y <= region.y1; ++y)
                for (int x = region.x0; x <= region.x1; ++x) {
                    uint8_t* p = map + stride_ * y + x;
                    if (*p == kMapDark) {
                        *p = kMapInk;
                    } else if (*p == kMapLight) {
                        // Below 2 covers both ink values: the left and upper neighbours are
                        // already finished (1), while the right and lower ones are still raw (0).
                        // A gap closed earlier in the scan therefore counts as ink for the pixels
                        // after it.
                        const bool left = p[-1] < 2, right = p[1] < 2;
                        const bool above = p[-stride_] < 2, below = p[stride_] < 2;
                        const bool close = ((above || below) && left && right) || ((left || right) && above && below);
                        *p = close ? kMapInk : kMapPaper;
                    }
                }
        }
        // The mode read before the reduction is needed here, as it alone still separates 3 from 0.
        // The bounds check skips a region that trimming emptied.
        if ((m % 3 == 2 || m > 2) && region.x0 <= region.x1 && region.y0 <= region.y1) {
            SobelEdges(region, pixels_, work, true);
            MergeEdges(region, map, work);
        }
    }
}

// ---------------------------------------------------------------------------
// CBinTextLine: passes over a region

int CBinTextLine::ApplyThreshold(const BinRegion& region, int threshold, const uint8_t* source, uint8_t* map,
                                 bool overwrite) {
    // Leaves out about a fifth of the rows at the top and bottom: rows 0-99 count only 19-80.
    // Every row is still thresholded.
    const int middleFirst = region.y0 + (region.y1 - region.y0) / 5;
    const int middleLast = region.y1 - (region.y1 - region.y0) / 5;
    int64_t dark = 0, light = 0;
    for (int y = region.y0; y <= region.y1; ++y) {
        const bool middle = y >= middleFirst && y <= middleLast;
        for (int x = region.x0; x <= region.x1; ++x) {
            const int64_t i = stride_ * y + x;
            if (source[i] < threshold) {
                map[i] = kMapDark;
                if (middle) ++dark;
            } else if (map[i] != kMapDark || overwrite) {
                map[i] = kMapLight;
                if (middle) ++light;
            }
        }
    }
    // Compared in integers: against 1000 light pixels, 1100 dark ones are still normal and 1101
    // are inverted.
    return dark * 10 > light * 11 ? kRegionInverted : kRegionNormal;
}

// Source and destination must be different buffers, since each result needs the original values of
// the neighbours already passed.
void CBinTextLine::SharpenRegion(const BinRegion& region, const uint8_t* source, uint8_t* destination, float gain) {
    for (int y = region.y0; y <= region.y1; ++y)
        for (int x = region.x0; x <= region.x1; ++x) {
            const int64_t i = stride_ * y + x;
            // Frame pixels lack some of the eight neighbours, and reading those would leave the
            // image.
            if (y == 0 || y == height_ - 1 || x == 0 || x == width_ - 1) {
                destination[i] = source[i];
                continue;
            }
            const uint8_t* above = source + i - stride_;
            const uint8_t* row = source + i;
            const uint8_t* below = source + i + stride_;
            const int neighbours =
                above[-1] + above[0] + above[1] + row[-1] + row[1] + below[-1] + below[0] + below[1];
            // Pixels darker than their surroundings drop sharply: a centre of 100 among neighbours
            // of 160 gives 960 - 1280 at gain 9.6 and is clamped to 0.
            const float v = gain * float(source[i]) - float(neighbours);
            destination[i] = v < 0.0f ? 0 : v > 255.0f ? 255 : static_cast<uint8_t>(v);
        }
}

// Refills histogram_ and tests shares of all stride bytes, padding included. Under half in bins
// 25-229 gives 1; otherwise under a tenth in bins 192-254 gives 0, and the rest give 2. The
// integer divisions make "< 1" mean below those shares.
int CBinTextLine::ClassifyContrast() {
    BuildHistogram(1);
    const int64_t n = stride_ * height_;
    if (2 * Sum(histogram_, 25, 229) / n < 1) return 1;
    if (10 * Sum(histogram_, 192, 254) / n < 1) return 0;
    return 2;
}

void CBinTextLine::SobelEdges(const BinRegion& region, const uint8_t* grey, uint8_t* out, bool thresholded) {
    const int threshold = StrongEdgeThreshold();
    const int lastInnerColumn = static_cast<int>(std::min<int64_t>(width_ - 1, stride_ - 2));
    for (int y = region.y0; y <= region.y1; ++y)
        for (int x = region.x0; x <= region.x1; ++x) {
            const int64_t i = stride_ * y + x;
            const bool inner = thresholded ? (y >= 1 && y <= height_ - 2 && x >= 1 && x <= width_ - 2)
                                           : (y >= 1 && y <= height_ - 2 && x >= 1 && x <= lastInnerColumn);
            if (!inner) {
                out[i] = thresholded ? kMapLight : 0;
                continue;
            }
            const uint8_t* before = grey + i - stride_;
            const uint8_t* row = grey + i;
            const uint8_t* after = grey + i + stride_;
            const int gx = (before[1] + 2 * row[1] + after[1]) - (before[-1] + 2 * row[-1] + after[-1]);
            const int gy = (before[-1] + 2 * before[0] + before[1]) - (after[-1] + 2 * after[0] + after[1]);
            // Each gradient is at most 1020, so the sum of squares fits an int. A straight
            // vertical step of 63 levels gives 252 and passes the default threshold of 250; one of
            // 62 gives 248 and does not.
            const int magnitude = std::min(255, static_cast<int>(std::sqrt(double(gx * gx + gy * gy))));
            if (thresholded) out[i] = magnitude > threshold ? 0 : kMapLight;
            else out[i] = static_cast<uint8_t>(magnitude);
        }
}

// An edge byte of 0 marks an edge, the reverse of the marks CountEdgeEnds reads. Anything that is
// neither ink nor an edge becomes paper, so the polarity must be settled in the map beforehand.
void CBinTextLine::MergeEdges(const BinRegion& region, uint8_t* map, const uint8_t* edges) {
    for (int y = region.y0; y <= region.y1; ++y)
        for (int x = region.x0; x <= region.x1; ++x) {
            const int64_t i = stride_ * y + x;
            map[i] = (map[i] == kMapInk || edges[i] == 0) ? kMapInk : kMapPaper;
        }
}

// Computes the magnitudes once, then marks them at changing levels until the edge density settles,
// and counts edge ends in the last marks. Densities are shares of all stride x height bytes,
// padding included.
int CBinTextLine::MeasureEdgeTexture(const uint8_t* grey) {
    const int contrast = ClassifyContrast();
    const int64_t n = stride_ * height_;
    ToolsBlock<uint8_t> magnitude(static_cast<uint8_t*>(ImageToolsAlloc(static_cast<size_t>(n), true)));
    ToolsBlock<uint8_t> marks(static_cast<uint8_t*>(ImageToolsAlloc(static_cast<size_t>(n), true)));
    if (!magnitude || !marks) return -1;
    SobelEdges(BinRegion{0, 0, width_ - 1, height_ - 1, 0}, grey, magnitude.get(), false);

    int index = contrast, previous = -1;
    bool rose = false, fell = false;
    for (int pass = 0;; ++pass) {
        int64_t edges = 0;
        for (int64_t i = 0; i < n; ++i) {
            // Magnitudes are capped at 255, so the top level of 255 still marks the saturated
            // ones.
            marks.get()[i] = magnitude.get()[i] >= kEdgeLevels[index] ? 1 : 0;
            edges += marks.get()[i];
        }
        if (pass > 0) {
            // The search stops once it has moved both ways, or it could swing between two levels
            // for ever; reaching an end index counts as having moved that way. Example: from index
            // 1 a density of 20 % leads to 3, then 5 % leads to 2, where the loop ends with the
            // marks of level 217.
            if (index > previous || index == 3) rose = true;
            if (index < previous || index == 0) fell = true;
            if (rose && fell) break;
        }
        const int next = RateEdgeDensity(edges, n, index);
        if (next == index) break;
        previous = index;
        index = next;
    }
    return CountEdgeEnds(marks.get(), width_, stride_, height_);
}

void CBinTextLine::RegionHistogram(const uint8_t* image, const BinRegion& region, int32_t histogram[256]) const {
    std::fill(histogram, histogram + 256, 0);
    for (int y = region.y0; y <= region.y1; ++y)
        for (int x = region.x0; x <= region.x1; ++x) ++histogram[image[stride_ * y + x]];
}

// Copies only the region's columns, so padding in the target keeps its old content. The two images
// must not overlap, as memcpy requires.
void CBinTextLine::CopyRegion(const BinRegion& region, const uint8_t* from, uint8_t* to) const {
    for (int y = region.y0; y <= region.y1; ++y)
        std::memcpy(to + stride_ * y + region.x0, from + stride_ * y + region.x0, size_t(region.x1 - region.x0 + 1));
}

}  // namespace lexiscope::image
