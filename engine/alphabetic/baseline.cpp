// Line metrics of the alphabetic recogniser (see baseline.h): typical glyph
// size from means of heights and widths (the Thai instance from the mode of a
// height histogram), the four reference rows from histograms of glyph tops and
// bottoms, and the model moved to a neighbouring glyph.
#include "engine/alphabetic/baseline.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/driver_memory.h"
#include "engine/alphabetic/instance_profile.h"
#include "engine/alphabetic/line_context.h"

namespace lexiscope::alphabetic {

namespace {

// Glyphs at least this high enter the first height mean.
constexpr int kMinMeasuredHeight = 5;
// Thai height histogram: heights 0..500; glyphs 11..499 high are counted.
constexpr int kThaiHeightBins = 501;
constexpr int kThaiMinCountedHeight = 11;
constexpr int kThaiMaxCountedHeight = 499;
// Thai: lines whose mode is at most this may take the mode of taller glyphs.
constexpr int kThaiSmallMode = 24;
constexpr int kThaiTallFrom = 25;
constexpr int kThaiTallMinGlyphs = 5;
constexpr int kThaiTallBandGlyphs = 9;
constexpr int kHistogramWindow = 5;
// Final adjustment: glyphs at most this distance count in the looser recount.
constexpr int kLooseRecountDistance = 1699;

template <class Record>
int Width(const Record& g) {
    return g.right - g.left + 1;
}
template <class Record>
int Height(const Record& g) {
    return std::abs(g.top - g.bottom) + 1;
}

// Mean of value(g) over the records that accept(g) admits (glyphs only unless
// separatorsToo), or fallback when none; *seen receives the number admitted.
template <class Record, class Accept, class Value>
int MeanOver(const Record* first, bool separatorsToo, Accept accept, Value value, int fallback,
             int* seen = nullptr) {
    int64_t sum = 0;
    int64_t n = 0;
    for (const Record* g = first; g != nullptr; g = g->next) {
        if (!separatorsToo && g->separator) continue;
        if (!accept(*g)) continue;
        sum += value(*g);
        ++n;
    }
    if (seen != nullptr) *seen = static_cast<int>(n);
    return n == 0 ? fallback : static_cast<int>(sum / n);
}

// Widths of steps 3 and 4 of the estimate: returns the typical width, with
// the upper bound of the last band and the mean A of all glyphs wider than H/4.
template <class Record>
int TypicalWidth(const Record* first, int h, int upperBound, int* wideMean, int* wideCount) {
    const int wm = MeanOver(first, false, [&](const Record& g) { return h / 4 < Width(g) && Width(g) < 2 * h; },
                            Width<Record>, 3 * h / 4);
    *wideMean = MeanOver(first, false, [&](const Record& g) { return Width(g) > h / 4; }, Width<Record>, 0, wideCount);
    const int upper = std::min(2 * wm, upperBound);
    return MeanOver(first, true, [&](const Record& g) { return 2 * wm / 3 < Width(g) && Width(g) < upper; },
                    Width<Record>, 3 * h / 4);
}

bool ReportsWideFlag(InstanceId id) { return ProfileOf(id).reportsWideFlag; }

// The Thai instance's typical height: the densest 5-pixel window of a height
// histogram, or the tall mode when enough taller glyphs cluster.
template <class Record>
int ThaiTypicalHeight(const Record* first) {
    uint16_t hist[kThaiHeightBins] = {};
    int lowest = 0;
    int highest = 0;
    int counted = 0;
    for (const Record* g = first; g != nullptr; g = g->next) {
        if (g->separator) continue;
        const int h = Height(*g);
        const int w = Width(*g);
        if (h < kThaiMinCountedHeight || h > kThaiMaxCountedHeight || w >= 2 * h || h >= 3 * w) continue;
        ++hist[h];
        if (counted == 0 || h < lowest) lowest = h;
        if (counted == 0 || h > highest) highest = h;
        ++counted;
    }
    if (counted == 0) {
        return MeanOver(first, false, [](const Record& g) { return Height(g) == 1 || Height(g) == 2; },
                        Height<Record>, 1);
    }
    int h = lowest + DensestHistogramWindow(hist + lowest, highest - lowest + 1, kHistogramWindow) + 1;
    if (h <= kThaiSmallMode && highest >= kThaiTallFrom) {
        int upToH = 0;
        for (int k = lowest; k <= h; ++k) upToH += hist[k];
        if (counted - upToH >= kThaiTallMinGlyphs) {
            const int h2 = DensestHistogramWindow(hist + kThaiTallFrom, highest - kThaiTallFrom + 1, kHistogramWindow) +
                           kThaiTallFrom + 1;
            int f = 0;
            int g = 0;
            for (int k = h - 4; k <= h; ++k) f += hist[k];
            for (int k = h2 - 4; k <= h2; ++k) g += hist[k];
            if (g > kThaiTallBandGlyphs || 10 * g >= 7 * f) h = h2;
        }
    }
    return h;
}

// Histogram of the tops (or bottoms) of a line: range seeded by the first
// record, widened and counted by the glyphs taller than H/2.
struct RowHistogram {
    DriverBlock<uint16_t> counts;
    int lowest = 0;   // row of entry 0
    int size = 0;     // entries
    int n = 0;        // values counted
    int peak = 0;     // offset of the peak (lowest row wins ties)
    int valley = 0;   // valley threshold: peak count / 4 + 1
};

template <class Row>
bool BuildRowHistogram(const GlyphRecord* first, int typicalHeight, Row row, RowHistogram& hist) {
    int lowest = row(*first);
    int highest = lowest;
    auto tall = [&](const GlyphRecord& g) { return !g.separator && 2 * Height(g) > typicalHeight; };
    for (const GlyphRecord* g = first->next; g != nullptr; g = g->next) {
        if (!tall(*g)) continue;
        lowest = std::min(lowest, row(*g));
        highest = std::max(highest, row(*g));
    }
    hist.lowest = lowest;
    hist.size = highest - lowest + 1;
    hist.counts = AllocDriverBlock<uint16_t>(static_cast<size_t>(hist.size));
    if (hist.counts == nullptr) return false;
    uint16_t* c = hist.counts.get();
    std::memset(c, 0, sizeof(uint16_t) * static_cast<size_t>(hist.size));
    hist.n = 0;
    for (const GlyphRecord* g = first; g != nullptr; g = g->next) {
        if (!tall(*g)) continue;
        ++c[row(*g) - lowest];
        ++hist.n;
    }
    hist.peak = 0;
    for (int k = 1; k < hist.size; ++k) {
        if (c[k] > c[hist.peak]) hist.peak = k;
    }
    hist.valley = c[hist.peak] / 4 + 1;
    return true;
}

// Search below the peak (searches 1 and 3): valley rows j from `from` down
// to 1 with counts[j] <= valley and counts[j-1] <= gapLimit; the highest
// count among rows j-1..0 (highest row on ties). Returns the offset found,
// or -1.
int SearchBelow(const RowHistogram& hist, int from, int gapLimit, int minimumCount) {
    const uint16_t* c = hist.counts.get();
    if (from <= 0) return -1;
    for (int j = std::min(from, hist.size - 1); j >= 1; --j) {
        if (c[j] > hist.valley || c[j - 1] > gapLimit) continue;
        int best = -1;
        for (int k = j - 1; k >= 0; --k) {
            if (best < 0 || c[k] > c[best]) best = k;
        }
        if (best >= 0 && c[best] > 0 && c[best] >= minimumCount) return best;
        return -1;
    }
    return -1;
}

// Search 2: the top line above the x-height peak.
int SearchTopLineAbove(const RowHistogram& hist, int typicalHeight) {
    const uint16_t* c = hist.counts.get();
    const int p = hist.peak;
    const int gapLimit = hist.n / 10;
    int valley = -1;
    for (int j = p + typicalHeight / 8 + 1; j < hist.size; ++j) {
        if (c[j - 1] <= hist.valley && c[j] <= gapLimit) {
            valley = j;
            break;
        }
        if (2 * (j - p) > hist.size - p) {
            valley = j;  // too far up: scan above this row all the same
            break;
        }
    }
    if (valley < 0) return -1;
    int best = -1;
    for (int k = hist.size - 1; k > valley; --k) {
        if (best < 0 || c[k] > c[best]) best = k;
    }
    if (best >= 0 && c[best] > 0 && c[best] >= hist.n / 20) return best;
    return -1;
}

// Search 4: the baseline above the descender peak.
int SearchBaselineAbove(const RowHistogram& hist, int typicalHeight) {
    const uint16_t* c = hist.counts.get();
    const int p = hist.peak;
    for (int j = p + typicalHeight / 6 + 1; j < hist.size; ++j) {
        if (c[j - 1] > hist.valley || c[j] > hist.n / 8) continue;
        int best = -1;
        for (int k = j; k < hist.size; ++k) {
            if (best < 0 || c[k] > c[best]) best = k;
        }
        if (best >= 0 && c[best] > hist.n / 10) return best;
        return -1;
    }
    return -1;
}

// Lifts a single top level to the top line when the confident glyphs are
// x-height letters.
void AdjustSingleTopLevel(InstanceId id, const GlyphRecord* first, BaselineModel& model) {
    const int lifted = model.topLine + (model.topLine - model.baseline) / 3;
    auto count = [&](bool confidentOnly, int& l, int& m) {
        l = 0;
        m = 0;
        for (const GlyphRecord* g = first; g != nullptr; g = g->next) {
            if (g->separator || g->candidates.count == 0) continue;
            const int best = g->candidates.classes[0];
            const uint16_t word = ClassPositionWord(id, best);
            const int d0 = g->candidates.distances[0];
            if (confidentOnly) {
                if (!(12 * d0 < 10 * int{SecondDistance(g->candidates)})) continue;
                if (word & kPosCaseBySize) continue;
            } else if (d0 > kLooseRecountDistance) {
                continue;
            }
            if (word & kPosTop) ++l;
            if (word & (kPosXHeight | kPosDescender)) ++m;
        }
    };
    int l = 0;
    int m = 0;
    count(true, l, m);
    if (m > 3 * l) model.topLine = static_cast<int16_t>(lifted);
    if (m <= 3 && l <= 2) {
        count(false, l, m);
        if (m > 3 * l) model.topLine = static_cast<int16_t>(lifted);
    }
}

}  // namespace

int DensestHistogramWindow(const uint16_t* entries, int n, int window) {
    if (entries == nullptr || n <= 0) return 0;
    if (n < window) {
        int best = 0;
        for (int k = 1; k < n; ++k) {
            if (entries[k] > entries[best]) best = k;
        }
        return best;
    }
    int result = 0;
    int bestSum = -1;
    int carried = 0;  // highest entry of the previous window
    for (int i = 0; i + window <= n; ++i) {
        int sum = 0;
        int top = -1;
        for (int k = i; k < i + window; ++k) {
            sum += entries[k];
            if (entries[k] > 0 && (top < 0 || entries[k] > entries[top])) top = k;
        }
        if (top >= 0) carried = top;
        if (sum >= bestSum) {
            bestSum = sum;
            result = carried;
        }
    }
    return result;
}

template <class Record>
bool EstimateGlyphSize(InstanceId instance, const Record* line, uint16_t& width, uint16_t& height) {
    if (line == nullptr) return false;
    const Record* first = line->firstChild;
    if (instance == InstanceId::kTh) {
        const int h = ThaiTypicalHeight(first);
        int wideMean = 0;
        int wideCount = 0;
        const int w = TypicalWidth(first, h, 5 * h / 3, &wideMean, &wideCount);
        width = static_cast<uint16_t>(w);
        height = static_cast<uint16_t>(h);
        return false;
    }
    if (first == nullptr) return false;
    const int m1 = MeanOver(first, false, [](const Record& g) { return Height(g) >= kMinMeasuredHeight; },
                            Height<Record>, 1);
    const int h = MeanOver(first, false, [&](const Record& g) { return m1 / 2 < Height(g) && Height(g) < 3 * m1; },
                           Height<Record>, m1);
    int wideMean = 0;
    int wideCount = 0;
    const int w = TypicalWidth(first, h, 5 * m1 / 3, &wideMean, &wideCount);
    width = static_cast<uint16_t>(w);
    height = static_cast<uint16_t>(h);
    return ReportsWideFlag(instance) && wideCount > 0 && 13 * m1 < 10 * wideMean;
}

template bool EstimateGlyphSize<GlyphRecord>(InstanceId, const GlyphRecord*, uint16_t&, uint16_t&);
template bool EstimateGlyphSize<ArabicGlyphRecord>(InstanceId, const ArabicGlyphRecord*, uint16_t&, uint16_t&);

bool BuildBaselineModel(InstanceId instance, const GlyphRecord* line, BaselineModel& out, uint16_t typicalHeight) {
    if (line == nullptr || line->firstChild == nullptr) return false;
    const GlyphRecord* first = line->firstChild;
    const int H = typicalHeight;
    BaselineModel model{kRowNotFound, kRowNotFound, kRowNotFound, kRowNotFound};

    {
        RowHistogram tops;
        if (!BuildRowHistogram(first, H, [](const GlyphRecord& g) { return int{g.top}; }, tops)) return false;
        const int highestTop = tops.lowest + tops.size - 1;
        const int peakRow = tops.lowest + tops.peak;
        if ((highestTop - peakRow) * 4 < H) {
            model.topLine = static_cast<int16_t>(peakRow);
            const int found = SearchBelow(tops, tops.peak - H / 8, tops.n / 10, tops.n / 20);
            model.xHeightLine = static_cast<int16_t>(found >= 0 ? tops.lowest + found : peakRow);
        } else {
            model.xHeightLine = static_cast<int16_t>(peakRow);
            const int found = SearchTopLineAbove(tops, H);
            model.topLine = static_cast<int16_t>(found >= 0 ? tops.lowest + found : peakRow);
        }
    }
    {
        RowHistogram bottoms;
        if (!BuildRowHistogram(first, H, [](const GlyphRecord& g) { return int{g.bottom}; }, bottoms)) return false;
        const int peakRow = bottoms.lowest + bottoms.peak;
        if (bottoms.peak * 4 > H) {
            model.baseline = static_cast<int16_t>(peakRow);
            const int found = SearchBelow(bottoms, bottoms.peak - H / 6, bottoms.n / 10, 0);
            model.descenderLine = static_cast<int16_t>(found >= 0 ? bottoms.lowest + found : peakRow);
        } else {
            model.descenderLine = static_cast<int16_t>(peakRow);
            const int found = SearchBaselineAbove(bottoms, H);
            model.baseline = static_cast<int16_t>(found >= 0 ? bottoms.lowest + found : peakRow);
        }
    }
    if (model.topLine == model.xHeightLine) AdjustSingleTopLevel(instance, first, model);
    out = model;
    return true;
}

void ShiftBaselineModel(BaselineModel& out, const GlyphRecord& reference, const BaselineModel& model,
                        uint16_t typicalHeight) {
    const uint16_t f = reference.positionFlags;
    const int top = reference.top;
    const int bottom = reference.bottom;
    const int g = Height(reference);
    const int H = typicalHeight;
    int tl = model.topLine;
    int xl = model.xHeightLine;
    int bl = model.baseline;
    int dl = model.descenderLine;

    if (f & (kPosXHeight | kPosTop)) {
        const int down = bottom - bl;
        bl += down;
        dl += down;
        const int up = (f & kPosTop) ? top - tl : top - xl;
        tl += up;
        xl += up;
        if ((f & kPosTop) && 3 * (tl - xl) > g) {
            xl = tl - g / 4;
        } else if ((f & kPosXHeight) && 2 * (tl - xl) > g) {
            tl = xl + (2 * g) / 5;
        }
        const int lowest = bl - (xl - bl) / 3;
        if (dl > lowest) dl = lowest;
    } else if (f & kPosDescender) {
        const int up = top - xl;
        tl += up;
        xl += up;
        const int down = bottom - dl;
        bl += down;
        dl += down;
        if (3 * (tl - xl) > g) tl = xl + g / 3;
    }
    if (tl == xl) {
        if (f & (kPosXHeight | kPosDescender)) {
            tl = xl + H / 4;
        } else if (f & kPosTop) {
            xl = xl - H / 4;
        }
    }
    if (bl == dl && (f & kPosDescender)) bl = dl + H / 4;
    out = BaselineModel{static_cast<int16_t>(tl), static_cast<int16_t>(xl), static_cast<int16_t>(bl),
                        static_cast<int16_t>(dl)};
}

bool AnalyzeLineBaseline(AlphabeticLineContext& context, GlyphRecord* line, uint8_t rerank, uint8_t measure,
                         uint8_t italic) {
    if (line == nullptr) return false;
    const InstanceId id = context.instance;
    if (measure != 0) {
        uint16_t w = 0;
        uint16_t h = 0;
        EstimateGlyphSize(id, line, w, h);
        context.typicalWidth = w;
        context.typicalHeight = h;
        if (!BuildBaselineModel(id, line, context.baseline, h)) return false;
        AssignPositionFlags(id, line, context.baseline, context.typicalWidth, context.typicalHeight, italic);
    }
    if (rerank == 1) {
        for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
            if (!g->separator) RerankCandidatesByPosition(context, *g);
        }
    }
    return true;
}

}  // namespace lexiscope::alphabetic
