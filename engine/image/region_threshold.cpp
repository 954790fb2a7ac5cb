// Region thresholding passes of the binariser: border closing, hole filling,
// per-region Otsu thresholds with polarity, text height, component filter and
// packing into 1-bit rows. See region_threshold.h for the label-level scheme.
#include "engine/image/region_threshold.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/base/mode_mask.h"
#include "engine/image/binarize.h"
#include "engine/image/bit_reversal.h"

#if defined(__SSE2__) && defined(__GNUC__)
#include <emmintrin.h>
#define LEXISCOPE_REGION_SSE2 1
#else
#define LEXISCOPE_REGION_SSE2 0
#endif

namespace lexiscope::image {

namespace {

// Direction numbers of a contour step: 0 next column, 1 next stored row,
// 2 previous column, 3 previous stored row.
constexpr int kDx[4] = {1, 0, -1, 0};
constexpr int kDy[4] = {0, 1, 0, -1};
constexpr int kDirNextColumn = 0;
constexpr int kDirNextRow = 1;
constexpr int kDirPrevColumn = 2;
constexpr int kDirPrevRow = 3;

// The region walk and decision and the component filter take sixteen
// pixels at a time unless this is set (SetRegionScansPixelByPixel).
bool gPixelByPixel = false;

// Width of the frame every pass keeps paper-class.
constexpr int kFrame = 2;

// Makes the two outermost rows and columns paper-class (values that are not
// yet paper-class become the paper level), so regions lie inside the frame.
void GuardFrame(const MapView& m, int paper) {
    auto fix = [paper](uint8_t& v) {
        if (v < paper) v = uint8_t(paper);
    };
    for (int y = 0; y < m.height; ++y) {
        uint8_t* row = m.Row(y);
        if (y < kFrame || y >= m.height - kFrame) {
            for (int x = 0; x < m.width; ++x) fix(row[x]);
        } else {
            for (int x = 0; x < kFrame && x < m.width; ++x) fix(row[x]);
            for (int x = std::max(m.width - kFrame, 0); x < m.width; ++x) fix(row[x]);
        }
    }
}

// True when the map can hold regions at all and the levels leave room for marks.
bool UsableMap(const MapView& m, LabelLevels lv) {
    return m.rows && m.width >= 2 * kFrame + 1 && m.height >= 2 * kFrame + 1 && lv.ink >= 0 && lv.paper <= 255 &&
           lv.ink + 4 < lv.paper - 3;
}

// Follows the boundary of a 4-connected set from its pixel (x0, y0), arriving
// by direction startDir. At each contour pixel the four directions are tried
// in increasing order starting one below the arrival direction; a neighbour
// outside the set is handed to onOutside, the first one inside becomes the next
// contour pixel (handed to onContour). The trace ends on the first pixel about
// to repeat its first move. Callers guarantee the set lies inside the frame.
template <class Inside, class OnContour, class OnOutside>
void TraceContour(const MapView& m, int x0, int y0, int startDir, Inside inside, OnContour onContour,
                  OnOutside onOutside) {
    const ptrdiff_t off[4] = {1, m.stride, -1, -m.stride};
    uint8_t* const start = m.Row(y0) + x0;
    uint8_t* p = start;
    int x = x0, y = y0, dir = startDir & 3;
    onContour(x, y, *p);
    auto nextDir = [&]() {
        for (int i = 0; i < 4; ++i) {
            int d = (dir + 3 + i) & 3;
            uint8_t* q = p + off[d];
            if (inside(*q)) return d;
            onOutside(*q);
        }
        return -1;
    };
    int d = nextDir();
    if (d < 0) return;  // a contour of one pixel
    uint8_t* const second = start + off[d];
    // Every boundary edge is crossed at most once per direction: a bound that
    // ends the walk even if a caller's marks were inconsistent.
    int64_t budget = 4 * int64_t(m.width) * m.height + 8;
    for (;;) {
        p += off[d];
        x += kDx[d];
        y += kDy[d];
        dir = d;
        onContour(x, y, *p);
        d = nextDir();
        if (d < 0) return;
        if (p == start && p + off[d] == second) return;
        if (--budget <= 0) return;
    }
}

// Bookkeeping of one trace: rows visited and the RowExtent of each.
struct ExtentRecorder {
    RowExtent* table;
    int firstRow = INT_MAX, lastRow = -1, minCol = INT_MAX, maxCol = -1;
    void Add(int x, int y) {
        RowExtent& e = table[y];
        if (x < e.first) e.first = int16_t(x);
        if (x > e.last) e.last = int16_t(x);
        firstRow = std::min(firstRow, y);
        lastRow = std::max(lastRow, y);
        minCol = std::min(minCol, x);
        maxCol = std::max(maxCol, x);
    }
    void Clear(int width) {
        for (int y = firstRow; y <= lastRow; ++y) table[y] = RowExtent{int16_t(width), -1};
        firstRow = INT_MAX;
        lastRow = -1;
        minCol = INT_MAX;
        maxCol = -1;
    }
};

// Outer trace of a region: region pixels are ink-class or already carry the
// contour mark; paper-class neighbours become the outside mark.
template <class OnContour>
void TraceOuter(const MapView& m, int x, int y, LabelLevels lv, int contourMark, OnContour onContour) {
    const int ink = lv.ink, paper = lv.paper;
    TraceContour(
        m, x, y, kDirNextColumn,
        [ink, contourMark](uint8_t v) { return v <= ink || v == contourMark; },
        [&](int cx, int cy, uint8_t& v) {
            onContour(cx, cy, v);
            v = uint8_t(contourMark);
        },
        [paper](uint8_t& v) {
            if (v >= paper) v = uint8_t(paper - 1);
        });
}

// A region's first pixel: ink-class with a paper-class or outside-marked pixel
// in the previous stored row.
inline bool IsRegionStart(const uint8_t* p, ptrdiff_t stride, LabelLevels lv) {
    return *p <= lv.ink && p[-stride] >= lv.paper - 1;
}

// Sixteen map bytes at a time for the scans below.
using Bytes16 = uint8_t __attribute__((vector_size(16)));

// The lanes of sixteen all-ones-or-zero lanes as bits, lane i in bit i.
unsigned LaneBits(Bytes16 lanes) {
#if LEXISCOPE_REGION_SSE2
    // A lane of all ones has its top bit set, a lane of zero not: the byte
    // sign mask is the same sixteen bits in one instruction.
    return unsigned(_mm_movemask_epi8(reinterpret_cast<__m128i>(lanes)));
#else
    // One multiply gathers the eight lanes of a half into its top byte (each
    // lane keeps a distinct bit, so nothing carries).
    constexpr uint64_t kLaneBit = 0x8040201008040201ull, kGather = 0x0101010101010101ull;
    uint64_t lo, hi;
    std::memcpy(&lo, &lanes, 8);
    std::memcpy(&hi, reinterpret_cast<const uint8_t*>(&lanes) + 8, 8);
    return unsigned(((lo & kLaneBit) * kGather) >> 56) | (unsigned(((hi & kLaneBit) * kGather) >> 56) << 8);
#endif
}

// The first lane set in lanes of all ones or zero (lane 0 in the low byte), 16 when none.
int FirstLane(Bytes16 lanes) {
    const unsigned bits = LaneBits(lanes);
    return bits != 0 ? __builtin_ctz(bits) : 16;
}

Bytes16 Splat(int value) {
    Bytes16 v;
    std::memset(&v, value, sizeof v);
    return v;
}

// Sixteen lanes from sixteen bits (LaneBits undone): all ones where the bit is set.
Bytes16 BitLanes(unsigned bits) {
    // Each half's byte copied to its eight lanes in a register (no store and
    // reload through memory), then each lane keeps its own bit.
    using Words2 = uint64_t __attribute__((vector_size(16)));
    constexpr uint64_t kEveryByte = 0x0101010101010101ull;
    const Words2 spread = {uint64_t(bits & 0xFF) * kEveryByte, uint64_t((bits >> 8) & 0xFF) * kEveryByte};
    const Bytes16 bitOfLane = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    return reinterpret_cast<Bytes16>((reinterpret_cast<Bytes16>(spread) & bitOfLane) == bitOfLane);
}

// Number of set bits among sixteen.
int LaneCount(unsigned bits) {
    bits = bits - ((bits >> 1) & 0x5555u);
    bits = (bits & 0x3333u) + ((bits >> 2) & 0x3333u);
    bits = (bits + (bits >> 4)) & 0x0F0Fu;
    return int((bits + (bits >> 8)) & 0x1Fu);
}

// Sum of sixteen byte lanes.
int LaneSum(Bytes16 lanes) {
    constexpr uint64_t kLowBytes = 0x00FF00FF00FF00FFull;
    uint64_t lo, hi;
    std::memcpy(&lo, &lanes, 8);
    std::memcpy(&hi, reinterpret_cast<const uint8_t*>(&lanes) + 8, 8);
    // Four 16-bit sums of four bytes each (at most 1,020), then their total.
    const uint64_t pairs = (lo & kLowBytes) + ((lo >> 8) & kLowBytes) + (hi & kLowBytes) + ((hi >> 8) & kLowBytes);
    return int((pairs * 0x0001000100010001ull) >> 48);
}

// The first column in [x, end) of the row whose pixel a pass acts on: visit(p)
// for a pixel, visit16(above, here, below) for sixteen at once (the rows before
// and after in storage order, lanes of 0 or all ones). Both say the same; the
// pixel test decides.
template <class Visit16, class Visit>
int NextPixelToVisit(const uint8_t* row, ptrdiff_t stride, int x, int end, Visit16 visit16, Visit visit) {
    if (x < end && visit(row + x)) return x;
    for (; x + 16 <= end; x += 16) {
        Bytes16 above, here, below;
        std::memcpy(&above, row + x - stride, 16);
        std::memcpy(&here, row + x, 16);
        std::memcpy(&below, row + x + stride, 16);
        if (const int lane = FirstLane(visit16(above, here, below)); lane < 16) {
            x += lane;  // the pixel test below starts at the first lane hit
            break;
        }
    }
    for (; x < end; ++x)
        if (visit(row + x)) return x;
    return end;
}

}  // namespace

void SetRegionScansPixelByPixel(bool on) { gPixelByPixel = on; }

void ClearRowExtents(RowExtent* table, int height, int width) {
    if (!table) return;
    for (int y = 0; y < height; ++y) table[y] = RowExtent{int16_t(width), -1};
}

// ---------------------------------------------------------------------------
// Border closing
// ---------------------------------------------------------------------------

namespace {

struct LineWalk {
    int x0, y0, dx, dy, length;  // start pixel, step, number of pixels
    int traceDir;                // arrival direction that keeps the border outside
};

LineWalk BorderLineWalk(const MapView& m, int line) {
    switch (line) {
        case kBorderBottomRow:
            return {kFrame, kFrame, 1, 0, m.width - 2 * kFrame, kDirNextColumn};
        case kBorderRightColumn:
            return {m.width - 1 - kFrame, kFrame, 0, 1, m.height - 2 * kFrame, kDirNextRow};
        case kBorderTopRow:
            return {kFrame, m.height - 1 - kFrame, 1, 0, m.width - 2 * kFrame, kDirPrevColumn};
        default:
            return {kFrame, kFrame, 0, 1, m.height - 2 * kFrame, kDirPrevRow};
    }
}

}  // namespace

int TraceBorderContact(const MapView& m, int line, int contactX, int contactY, LabelLevels lv) {
    if (!UsableMap(m, lv) || line < 0 || line > 3) return 0;
    if (contactX < kFrame || contactX > m.width - 1 - kFrame || contactY < kFrame ||
        contactY > m.height - 1 - kFrame)
        return 0;
    if (m.Row(contactY)[contactX] > lv.ink) return 0;
    const LineWalk w = BorderLineWalk(m, line);
    const int contour = lv.ink + 1, outside = lv.paper - 1;
    int farthest = 0;
    TraceOuter(m, contactX, contactY, lv, contour, [&](int x, int y, uint8_t) {
        if (w.dx != 0 && y == w.y0) farthest = std::max(farthest, x - contactX);
        if (w.dy != 0 && x == w.x0) farthest = std::max(farthest, y - contactY);
    });
    // Second trace: restore the contour to ink and the outside marks to paper.
    const int ink = lv.ink, paper = lv.paper;
    TraceContour(
        m, contactX, contactY, w.traceDir, [ink, contour](uint8_t v) { return v <= ink || v == contour; },
        [ink](int, int, uint8_t& v) { v = uint8_t(ink); },
        [paper, outside](uint8_t& v) {
            if (v == outside) v = uint8_t(paper);
        });
    return farthest;
}

void CloseBorderRegions(const MapView& m, LabelLevels lv) {
    if (!UsableMap(m, lv)) return;
    GuardFrame(m, lv.paper);
    for (int line = 0; line < 4; ++line) {
        const LineWalk w = BorderLineWalk(m, line);
        bool afterPaper = true;
        int i = 0;
        while (i < w.length) {
            int x = w.x0 + i * w.dx, y = w.y0 + i * w.dy;
            uint8_t& v = m.Row(y)[x];
            if (v >= lv.paper) {
                afterPaper = true;
                ++i;
                continue;
            }
            if (!afterPaper) {
                ++i;
                continue;
            }
            // A contact: follow the region with the border kept on the outside.
            const int contour = lv.ink + 1, outside = lv.paper - 1;
            int farthest = 0;
            const int ink = lv.ink, paper = lv.paper;
            auto inside = [ink, contour](uint8_t p) { return p <= ink || p == contour; };
            TraceContour(
                m, x, y, w.traceDir, inside,
                [&](int cx, int cy, uint8_t& p) {
                    if (w.dx != 0 && cy == y) farthest = std::max(farthest, cx - x);
                    if (w.dy != 0 && cx == x) farthest = std::max(farthest, cy - y);
                    p = uint8_t(contour);
                },
                [paper, outside](uint8_t& p) {
                    if (p >= paper) p = uint8_t(outside);
                });
            TraceContour(
                m, x, y, w.traceDir, inside, [ink](int, int, uint8_t& p) { p = uint8_t(ink); },
                [paper, outside](uint8_t& p) {
                    if (p == outside) p = uint8_t(paper);
                });
            if (farthest > 0) {
                for (int k = 1; k < farthest && i + k < w.length; ++k)
                    m.Row(y + k * w.dy)[x + k * w.dx] = uint8_t(lv.ink);
                i += farthest;
            } else {
                ++i;
            }
            afterPaper = false;
        }
    }
}

// ---------------------------------------------------------------------------
// Hole filling
// ---------------------------------------------------------------------------

namespace {

// Grows the fill value over the paper-class pixels of one hole, bounded by the
// hole's row extents, until no pixel changes. Every paper-class pixel next to
// a filled one belongs to the hole, so the result is exactly the hole.
void FloodHole(const MapView& m, const RowExtent* ext, int firstRow, int lastRow, int paper, uint8_t fill) {
    const ptrdiff_t s = m.stride;
    bool changed = true;
    while (changed) {
        changed = false;
        for (int y = firstRow; y <= lastRow; ++y) {
            uint8_t* row = m.Row(y);
            for (int x = ext[y].first; x <= ext[y].last; ++x) {
                uint8_t* p = row + x;
                if (*p >= paper && (p[-1] == fill || p[1] == fill || p[-s] == fill || p[s] == fill)) {
                    *p = fill;
                    changed = true;
                }
            }
        }
        for (int y = lastRow; y >= firstRow; --y) {
            uint8_t* row = m.Row(y);
            for (int x = ext[y].last; x >= ext[y].first; --x) {
                uint8_t* p = row + x;
                if (*p >= paper && (p[-1] == fill || p[1] == fill || p[-s] == fill || p[s] == fill)) {
                    *p = fill;
                    changed = true;
                }
            }
        }
    }
}

}  // namespace

int FillRegionHoles(const MapView& m, LabelLevels& lv, RowExtent* extents, int sizeClass) {
    if (!UsableMap(m, lv) || !extents) return 1;
    GuardFrame(m, lv.paper);
    const int W = m.width, H = m.height;
    int maxRows, maxCols;
    if (sizeClass == kSizeClassSmall) {
        maxRows = 19 * H / 20;
        maxCols = 3 * W / 4;
    } else {
        maxRows = H < 1604 ? 400 : H / 4;
        maxCols = W < 1604 ? 400 : W / 4;
    }
    const int ink = lv.ink, paper = lv.paper;
    const int contour = ink + 1, holeMark = ink + 2, filled = ink + 3;
    // An unfilled hole's boundary: kept apart from the outside mark while the
    // pass runs (so the region above it is not taken for a new region) and
    // turned into it at the end.
    const int openHole = paper - 2;
    bool anyOpen = false;
    ExtentRecorder rec{extents};
    const int end = W - kFrame;
    const ptrdiff_t ms = m.stride;
    const Bytes16 inkV = Splat(ink), contourV = Splat(contour), outsideV = Splat(paper - 1), paperV = Splat(paper);
    auto startOrHole = [&](const uint8_t* p) {
        return IsRegionStart(p, ms, lv) || (*p <= contour && p[ms] >= paper);
    };
    auto startOrHole16 = [&](Bytes16 above, Bytes16 here, Bytes16 below) {
        return reinterpret_cast<Bytes16>((here <= inkV) & (above >= outsideV)) |
               reinterpret_cast<Bytes16>((here <= contourV) & (below >= paperV));
    };
    for (int y = kFrame; y < H - kFrame; ++y) {
        uint8_t* row = m.Row(y);
        // Only a region's first pixel and a pixel above a hole are acted on.
        for (int x = NextPixelToVisit(row, m.stride, kFrame, end, startOrHole16, startOrHole); x < end;
             x = NextPixelToVisit(row, m.stride, x + 1, end, startOrHole16, startOrHole)) {
            uint8_t* p = row + x;
            if (IsRegionStart(p, m.stride, lv)) TraceOuter(m, x, y, lv, contour, [](int, int, uint8_t) {});
            if (*p <= contour && p[m.stride] >= paper) {
                TraceContour(
                    m, x, y + 1, kDirNextColumn,
                    [paper, holeMark](uint8_t v) { return v >= paper || v == holeMark; },
                    [&](int cx, int cy, uint8_t& v) {
                        v = uint8_t(holeMark);
                        rec.Add(cx, cy);
                    },
                    [](uint8_t&) {});
                if (rec.lastRow - rec.firstRow <= maxRows && rec.maxCol - rec.minCol <= maxCols) {
                    for (int r = rec.firstRow; r <= rec.lastRow; ++r) {
                        uint8_t* hr = m.Row(r);
                        for (int c = extents[r].first; c <= extents[r].last; ++c)
                            if (hr[c] == holeMark) hr[c] = uint8_t(filled);
                    }
                    FloodHole(m, extents, rec.firstRow, rec.lastRow, paper, uint8_t(filled));
                } else {
                    for (int r = rec.firstRow; r <= rec.lastRow; ++r) {
                        uint8_t* hr = m.Row(r);
                        for (int c = extents[r].first; c <= extents[r].last; ++c)
                            if (hr[c] == holeMark) hr[c] = uint8_t(openHole);
                    }
                    anyOpen = true;
                }
                rec.Clear(W);
            }
        }
    }
    if (anyOpen) {
        // Every open-hole mark becomes the outside mark, sixteen pixels at a
        // time (each pixel is rewritten, with its own value where it is no mark).
        const Bytes16 openV = Splat(openHole), outsideV = Splat(paper - 1);
        for (int y = 0; y < H; ++y) {
            uint8_t* row = m.Row(y);
            int x = 0;
            for (; x + 16 <= W; x += 16) {
                Bytes16 v;
                std::memcpy(&v, row + x, 16);
                const Bytes16 open = reinterpret_cast<Bytes16>(v == openV);
                v = (open & outsideV) | (~open & v);
                std::memcpy(row + x, &v, 16);
            }
            for (; x < W; ++x)
                if (row[x] == openHole) row[x] = uint8_t(paper - 1);
        }
    }
    lv.ink += 3;
    lv.paper -= 1;
    return 1;
}

// ---------------------------------------------------------------------------
// Otsu splits
// ---------------------------------------------------------------------------

int OtsuSplit(const int32_t hist[256], int64_t count, int* lowerMean, int* upperMean, int* lowerInnerMean,
              int* upperInnerMean) {
    if (!hist || count <= 0) return 127;
    // Only the bins from the first to the last positive one are summed and
    // tried: below them the running sums are 0, above them the totals, and
    // the bins outside hold nothing the split looks at.
    int lo = 0, hi = 255;
    while (lo < 256 && hist[lo] <= 0) ++lo;
    if (lo == 256) return 127;
    while (hist[hi] <= 0) --hi;
    int64_t K[256], V[256];
    int64_t k = 0, v = 0;
    for (int i = lo; i <= hi; ++i) {
        k += std::max<int32_t>(hist[i], 0);
        v += int64_t(std::max<int32_t>(hist[i], 0)) * i;
        K[i] = k;
        V[i] = v;
    }
    const int64_t N = K[hi];  // the histogram's own total
    const int64_t T = V[hi];
    // Every index read below (theta and the class means) lies in lo .. hi.
    const int64_t kMax32 = INT_MAX;
    int best = -1;
    int64_t bestValue = 0;
    bool bestScaled = false;
    // Counts and sums within 32 bits are divided in 32 bits: the same
    // quotients, at a fraction of a 64-bit division's time.
    const bool narrow = N <= int64_t(UINT32_MAX) && T <= int64_t(UINT32_MAX);
    auto divide = [narrow](int64_t a, int64_t b) {
        return narrow ? int64_t(uint32_t(a) / uint32_t(b)) : a / b;
    };
    for (int i = lo; i <= hi; ++i) {
        if (hist[i] <= 0) continue;
        const int64_t n0 = K[i], n1 = N - n0;
        const int64_t m0 = n0 ? divide(V[i], n0) : 0;
        const int64_t m1 = n1 ? divide(T - V[i], n1) : 0;
        const int64_t a0 = n0 * m0, a1 = n1 * m1;
        // a > kMax32 / m (a 32-bit product would overflow) is a x m > kMax32
        // for whole a >= 0 and m > 0, and false for m = 0 as a is then 0; the
        // products stay far inside 64 bits (a <= 255 N, m <= 255).
        const bool over0 = a0 * m0 > kMax32, over1 = a1 * m1 > kMax32;
        const bool scaled = over0 || over1;
        int64_t value;
        if (!scaled) {
            value = a0 * m0 + a1 * m1;
        } else {
            // Both terms in units of 256, as the 32-bit criterion keeps them.
            int64_t t0 = over0 ? (a0 / 256) * m0 : (a0 * m0) / 256;
            int64_t t1 = over1 ? (a1 / 256) * m1 : (a1 * m1) / 256;
            value = t0 + t1;
        }
        bool better;
        if (best < 0)
            better = true;
        else if (scaled == bestScaled)
            better = value > bestValue;
        else if (scaled)
            better = value > bestValue / 256;
        else
            better = value / 256 > bestValue;
        if (better) {
            best = i;
            bestValue = value;
            bestScaled = scaled;
        }
    }
    const int theta = best < 0 ? 0 : best;
    int L = theta, U = theta;
    if (K[theta] > 0 && N - K[theta] > 0) {
        L = int(V[theta] / K[theta]);
        U = int((T - V[theta]) / (N - K[theta]));
    }
    const int iL = K[theta] != K[L] ? int((V[theta] - V[L]) / (K[theta] - K[L])) : theta;
    const int iU = K[U] != K[theta] ? int((V[U] - V[theta]) / (K[U] - K[theta])) : theta;
    if (lowerMean) *lowerMean = L;
    if (upperMean) *upperMean = U;
    if (lowerInnerMean) *lowerInnerMean = iL;
    if (upperInnerMean) *upperInnerMean = iU;
    return theta;
}

int OtsuMidThreshold(const int32_t hist[256], int64_t count) {
    if (!hist || count <= 0) return 127;
    int64_t K[256], V[256];
    int64_t k = 0, v = 0;
    for (int i = 0; i < 256; ++i) {
        k += std::max<int32_t>(hist[i], 0);
        v += int64_t(std::max<int32_t>(hist[i], 0)) * i;
        K[i] = k;
        V[i] = v;
    }
    const int64_t N = K[255], T = V[255];
    if (N <= 0) return 127;
    constexpr int64_t kScale = 100000;
    int best = -1;
    __int128 bestScore = -1;
    for (int j = 0; j < 256 && K[j] < N; ++j) {
        if (hist[j] <= 0) continue;
        const __int128 f = __int128(T) * K[j] - __int128(N) * V[j];
        const __int128 e = __int128(K[j]) * (N - K[j]);
        const __int128 f2 = f * f;
        const __int128 score = (f2 / e) * kScale + ((f2 % e) * kScale) / e;
        if (score > bestScore) {
            bestScore = score;
            best = j;
        }
    }
    if (best < 0) {
        // One non-empty bin only: it is the threshold's lower neighbour.
        for (int j = 0; j < 256; ++j)
            if (hist[j] > 0) return (j + 256) / 2;
        return 127;
    }
    int next = 256;
    for (int j = best + 1; j < 256; ++j)
        if (hist[j] > 0) {
            next = j;
            break;
        }
    return (best + next) / 2;
}

// ---------------------------------------------------------------------------
// Per-region thresholds
// ---------------------------------------------------------------------------

namespace {

// Windows at least this many rows high use the tall-window band rule.
constexpr int kTallPenWindowRows = 400;

// The pen band of a region on a pen-camera still: rows first .. last (stored,
// counted from the bottom). textSide: the band is the region's part above the
// lower third of the window, where the text is and the pen's edge is not.
struct PenBandRows {
    bool banded = false;
    int first = 0, last = -1;
    bool textSide = false;
};

// Pen band of a region that crosses the middle column and is wider than a
// quarter of the image. In a window under 400 rows the pen's dark edge lies in
// the lower third, and a word whose descender comes near it shares its
// activity region; such a region is banded whenever it reaches across the
// lower third's top row, however few rows it spans, so its text is judged on
// the rows above the pen's edge only.
PenBandRows PenBand(int H, int W, const ExtentRecorder& r) {
    PenBandRows band;
    if (!(4 * (r.maxCol - r.minCol) > W && 2 * r.minCol < W && 2 * r.maxCol > W)) return band;
    if (H >= kTallPenWindowRows) {
        if (!(10 * (r.lastRow - r.firstRow) > H && 8 * r.firstRow < H && 8 * r.lastRow > H)) return band;
        band.first = std::max(r.firstRow, H / 10);
        band.last = std::min(H / 3, r.lastRow);
    } else {
        if (!(3 * r.firstRow < H && 3 * r.lastRow > H)) return band;
        band.first = std::max(r.firstRow, H / 3);
        band.last = r.lastRow;
        band.textSide = true;
    }
    band.banded = true;
    return band;
}

// Counts of one region's walk.
struct RegionWalkCounts {
    int64_t region = 0, boundary = 0, band = 0;
    bool parts = false;  // the region histogram's three other parts hold counts
};

// Three more region histograms for runs of sixteen taken pixels: lane k counts
// in part k % 4 (part 0 the region histogram itself), so a run of one grey
// does not make each count wait for the one before; summed after the walk.
struct RegionHistParts {
    int32_t part[3][256];
};

// The hole above a region pixel: its boundary becomes background and the
// region pixels around it take the region's mark. Kept out of line so that
// the row walk below holds its values in registers.
__attribute__((noinline)) void MarkRegionHole(const MapView& m, int c, int r, int ink, int region, int background) {
    TraceContour(
        m, c, r + 1, kDirNextColumn, [background](uint8_t h) { return h >= background; },
        [background](int, int, uint8_t& h) { h = uint8_t(background); },
        [ink, region](uint8_t& h) {
            if (h <= ink) h = uint8_t(region);
        });
}

// One row of a region's walk: contour pixels carry the mark, inner pixels
// take it from their left neighbour; holes are traced as they are met. The
// histograms take each pixel's grey; boundary: marked pixels also go to the
// boundary histogram; band: every pixel also goes to the band histogram.
//
// Sixteen columns are looked at together: the marked lanes, the ink-class
// lanes, and from them the lanes the mark reaches from the left (each run of
// ink-class pixels right after a marked pixel, the one before the sixteen
// included). Where none of those lies below a paper-class pixel no hole is
// traced among them, so nothing else in the map changes while they are
// taken; otherwise the sixteen go one by one as the pixel rule says.
template <bool kBoundary, bool kBand>
void WalkRegionRow(const MapView& m, int r, const uint8_t* grow, int first, int last, int ink, int region, int paper,
                   int background, int32_t* regionHist, int32_t* boundaryHist, int32_t* bandHist,
                   RegionHistParts& parts, RegionWalkCounts& counts) {
    uint8_t* mrow = m.Row(r);
    const ptrdiff_t ms = m.stride;
    int64_t regionCount = 0, boundaryCount = 0;
    auto take = [&](int c, bool marked) {
        const uint8_t g = grow[c];
        ++regionHist[g];
        ++regionCount;
        if (kBoundary && marked) {
            ++boundaryHist[g];
            ++boundaryCount;
        }
        if (kBand) ++bandHist[g];
    };
    auto single = [&](int c) {
        uint8_t& v = mrow[c];
        bool marked;
        if (v == region) {
            marked = true;
        } else if (v <= ink && mrow[c - 1] == region) {
            v = uint8_t(region);
            marked = false;
        } else {
            return;
        }
        take(c, marked);
        if (mrow[c + ms] >= paper) MarkRegionHole(m, c, r, ink, region, background);
    };
    int c = first;
    if (!gPixelByPixel && ink >= 0 && region <= 255 && paper >= 1 && paper <= 255) {
        const Bytes16 regionV = Splat(region), inkV = Splat(ink), abovePaperV = Splat(paper - 1);
        for (; c + 16 <= last + 1; c += 16) {
            Bytes16 v, above;
            std::memcpy(&v, mrow + c, 16);
            const unsigned marked = LaneBits(reinterpret_cast<Bytes16>(v == regionV));
            const unsigned inkClass = LaneBits(reinterpret_cast<Bytes16>(v <= inkV));
            if ((marked | inkClass) == 0) continue;
            const unsigned carry = mrow[c - 1] == region ? 1u : 0u;
            const unsigned seeds = ((marked << 1) | carry) & inkClass;  // a run's first pixel after a mark
            const unsigned reached = inkClass & ((inkClass + seeds) ^ inkClass);
            const unsigned taken = marked | reached;
            if (taken == 0) continue;
            std::memcpy(&above, mrow + c + ms, 16);
            if (LaneBits(reinterpret_cast<Bytes16>(above > abovePaperV)) & taken) {
                for (int k = c; k < c + 16; ++k) single(k);
                continue;
            }
            if (reached != 0) {
                const Bytes16 now = BitLanes(reached);
                v = (now & regionV) | (~now & v);
                std::memcpy(mrow + c, &v, 16);
            }
            // The histograms, each over its own lanes; the counts by lanes.
            const uint8_t* g = grow + c;
            if (taken == 0xFFFFu) {
                if (!counts.parts) {
                    std::memset(&parts, 0, sizeof parts);
                    counts.parts = true;
                }
                for (int k = 0; k < 16; k += 4) {
                    ++regionHist[g[k]];
                    ++parts.part[0][g[k + 1]];
                    ++parts.part[1][g[k + 2]];
                    ++parts.part[2][g[k + 3]];
                }
            } else {
                for (unsigned bits = taken; bits != 0; bits &= bits - 1) ++regionHist[g[__builtin_ctz(bits)]];
            }
            regionCount += LaneCount(taken);
            if (kBoundary) {
                for (unsigned bits = marked; bits != 0; bits &= bits - 1) ++boundaryHist[g[__builtin_ctz(bits)]];
                boundaryCount += LaneCount(marked);
            }
            if (kBand)
                for (unsigned bits = taken; bits != 0; bits &= bits - 1) ++bandHist[g[__builtin_ctz(bits)]];
        }
    }
    for (; c <= last; ++c) single(c);
    counts.region += regionCount;
    counts.boundary += boundaryCount;
    if (kBand) counts.band += regionCount;
}

// The lanes (all ones, or zero) of sixteen grey pixels from p on whose Laplacian passes
// the tolerance table at their grey, as a region's decision tests the pixels
// between its class means: for dark text the Laplacian two pixels out
// reaches Q[g], for light text the one a pixel out stays within it. Only the
// lanes of want take Q; the Laplacians are made in 16-bit lanes (-1,020 ..
// 1,020), so Q comes clamped to -2,048 .. 2,047 (laneQ, 16-bit patterns),
// which changes no comparison. A half with no lane wanted is not computed.
template <bool kInverse>
Bytes16 LaplacianPasses(const uint8_t* p, ptrdiff_t gs, unsigned want, const uint16_t* laneQ) {
    using Short8 = int16_t __attribute__((vector_size(16)));
    using Bytes8 = uint8_t __attribute__((vector_size(8)));
    constexpr int d = kInverse ? 1 : 2;
    auto load8 = [](const uint8_t* q) {
        Bytes8 b;
        std::memcpy(&b, q, 8);
        return __builtin_convertvector(b, Short8);
    };
    // The tolerances gathered four lanes to a 64-bit word, in registers.
    using Words2 = uint64_t __attribute__((vector_size(16)));
    uint64_t words[4] = {};
    for (unsigned bits = want; bits != 0; bits &= bits - 1) {
        const int lane = __builtin_ctz(bits);
        const uint64_t q = laneQ[p[lane]];
        words[lane >> 2] |= q << (16 * (lane & 3));
    }
    Short8 ok[2] = {};
    for (int half = 0; half < 2; ++half) {
        if (((want >> (8 * half)) & 0xFFu) == 0) continue;
        const uint8_t* h = p + 8 * half;
        const Short8 lap = load8(h - d) + load8(h + d) + load8(h - d * gs) + load8(h + d * gs) - 4 * load8(h);
        const Words2 pair = {words[2 * half], words[2 * half + 1]};
        const Short8 q = reinterpret_cast<Short8>(pair);
        ok[half] = kInverse ? lap <= q : lap >= q;
    }
#if LEXISCOPE_REGION_SSE2
    // Both halves' lanes (0 or -1) packed to sixteen bytes of 0 or all ones.
    return reinterpret_cast<Bytes16>(
        _mm_packs_epi16(reinterpret_cast<__m128i>(ok[0]), reinterpret_cast<__m128i>(ok[1])));
#else
    using Signed8 = int8_t __attribute__((vector_size(8)));
    unsigned passed = 0;
    for (int half = 0; half < 2; ++half) {
        const Signed8 bytes = __builtin_convertvector(ok[half], Signed8);
        uint64_t lanes;
        std::memcpy(&lanes, &bytes, 8);
        passed |= unsigned(((lanes & 0x8040201008040201ull) * 0x0101010101010101ull) >> 56) << (8 * half);
    }
    return BitLanes(passed);
#endif
}

// One row of a region's decision: every region pixel becomes text ink or
// background. kPlain: the plain split (ink on the dark side, or the light
// side when inverse); otherwise pixels between the class means are judged
// by the Laplacian against Q (two pixels out for dark text, one for light).
// Each pixel is decided on the grey alone, so sixteen are taken together;
// only those between the class means go one by one.
template <bool kPlain, bool kInverse>
void DecideRegionRow(uint8_t* mrow, const uint8_t* grow, ptrdiff_t gs, int first, int last, int region, int textInk,
                     int background, int theta, int L, int U, const int* Q, const uint16_t* laneQ,
                     int64_t& contrastSum,
                     int64_t& inkCount) {
    int64_t sum = 0, count = 0;
    auto isInk = [&](int c) {
        const int g = grow[c];
        if (kPlain) return kInverse ? g > theta : g <= theta;
        if (!kInverse) {
            if (g > U) return false;
            if (g <= L) return true;
            const int lap2 = grow[c - 2] + grow[c + 2] + grow[c - 2 * gs] + grow[c + 2 * gs] - 4 * g;
            return lap2 >= Q[g];
        }
        if (g <= L) return false;
        if (g > U) return true;
        const int lap1 = grow[c - 1] + grow[c + 1] + grow[c - gs] + grow[c + gs] - 4 * g;
        return lap1 <= Q[g];
    };
    auto decide = [&](int c, bool ink) {
        if (ink) {
            const int g = grow[c];
            mrow[c] = uint8_t(textInk);
            sum += kInverse ? g - L : U - g;
            ++count;
        } else {
            mrow[c] = uint8_t(background);
        }
    };
    int c = first;
    const bool byteLevels = !gPixelByPixel && theta >= 0 && theta <= 255 && L >= 0 && L <= U && U <= 255 && region >= 0 &&
                            region <= 255 && (kPlain ? (kInverse ? theta >= L : theta < U) : true);
    if (byteLevels) {
        const Bytes16 regionV = Splat(region), thetaV = Splat(theta), lowV = Splat(L), highV = Splat(U);
        const Bytes16 textInkV = Splat(textInk), backgroundV = Splat(background);
        for (; c + 16 <= last + 1; c += 16) {
            Bytes16 v, g;
            std::memcpy(&v, mrow + c, 16);
            // Lanes of all ones or zero throughout; bits only where counted.
            const Bytes16 regionLanes = reinterpret_cast<Bytes16>(v == regionV);
            if (LaneBits(regionLanes) == 0) continue;
            std::memcpy(&g, grow + c, 16);
            Bytes16 inkLanes;
            if (kPlain) {
                inkLanes = reinterpret_cast<Bytes16>(kInverse ? g > thetaV : g <= thetaV) & regionLanes;
            } else {
                const Bytes16 above = reinterpret_cast<Bytes16>(g > highV);
                const Bytes16 below = reinterpret_cast<Bytes16>(g <= lowV);
                inkLanes = (kInverse ? above & ~below : below) & regionLanes;
                const Bytes16 betweenLanes = regionLanes & ~above & ~below;
                if (const unsigned between = LaneBits(betweenLanes); between != 0)
                    inkLanes |= betweenLanes & LaplacianPasses<kInverse>(grow + c, gs, between, laneQ);
            }
            const unsigned ink = LaneBits(inkLanes);
            // Region lanes become text ink or background; the ink lanes' grey
            // distances to the far class mean (never negative: ink lies on the
            // near side of it) go to the contrast sum.
            const Bytes16 decided = (inkLanes & textInkV) | (~inkLanes & backgroundV);
            v = (regionLanes & decided) | (~regionLanes & v);
            std::memcpy(mrow + c, &v, 16);
            if (ink != 0) {
                sum += LaneSum(inkLanes & (kInverse ? Bytes16(g - lowV) : Bytes16(highV - g)));
                count += LaneCount(ink);
            }
        }
    }
    for (; c <= last; ++c)
        if (mrow[c] == region) decide(c, isInk(c));
    contrastSum += sum;
    inkCount += count;
}

}  // namespace

namespace {

// Number of grey pixels first .. last of a row at or below level, sixteen
// compared at a time (pixel by pixel when the passes are told to).
int64_t CountAtOrBelow(const uint8_t* grow, int first, int last, int level) {
    int64_t n = 0;
    int c = first;
    if (!gPixelByPixel && level >= 0 && level <= 255) {
        const Bytes16 levelV = Splat(level);
        for (; c + 16 <= last + 1; c += 16) {
            Bytes16 g;
            std::memcpy(&g, grow + c, 16);
            n += LaneCount(LaneBits(reinterpret_cast<Bytes16>(g <= levelV)));
        }
    }
    for (; c <= last; ++c) n += grow[c] <= level ? 1 : 0;
    return n;
}

}  // namespace

int ThresholdRegions(const GreyView& grey, const MapView& m, int method, LabelLevels& lv, bool polarity,
                     RowExtent* extents, int pathBits) {
    if (!UsableMap(m, lv) || !extents || !grey.rows || grey.width != m.width || grey.height != m.height) return 0;
    GuardFrame(m, lv.paper);
    const int W = m.width, H = m.height;
    const int64_t A = int64_t(W) * H;
    const int ink = lv.ink, paper = lv.paper;
    const int region = ink + 1, textInk = ink + 2, background = paper - 1;
    const bool penPath = (pathBits & base::kPathPointMask) == base::kPathPenCamera;
    const ptrdiff_t ms = m.stride, gs = grey.stride;
    int32_t regionHist[256], boundaryHist[256], bandHist[256];
    RegionHistParts parts;
    int Q[256];
    uint16_t laneQ[256];
    int64_t contrastSum = 0, inkCount = 0;
    ExtentRecorder rec{extents};

    const int end = W - kFrame;
    const Bytes16 inkV = Splat(ink), outsideV = Splat(paper - 1);
    auto isStart = [&](const uint8_t* p) { return IsRegionStart(p, ms, lv); };
    auto start16 = [&](Bytes16 above, Bytes16 here, Bytes16) {
        return reinterpret_cast<Bytes16>((here <= inkV) & (above >= outsideV));
    };
    for (int y = kFrame; y < H - kFrame; ++y) {
        // Only a region's first pixel is acted on.
        for (int x = NextPixelToVisit(m.Row(y), ms, kFrame, end, start16, isStart); x < end;
             x = NextPixelToVisit(m.Row(y), ms, x + 1, end, start16, isStart)) {
            uint8_t* start = m.Row(y) + x;
            if (!IsRegionStart(start, ms, lv)) continue;
            std::memset(regionHist, 0, sizeof regionHist);
            std::memset(boundaryHist, 0, sizeof boundaryHist);
            std::memset(bandHist, 0, sizeof bandHist);
            TraceOuter(m, x, y, lv, region, [&](int cx, int cy, uint8_t) { rec.Add(cx, cy); });
            const PenBandRows band = penPath ? PenBand(H, W, rec) : PenBandRows{};
            const bool banded = band.banded;

            // Walk the region row by row (see WalkRegionRow).
            RegionWalkCounts counts;
            for (int r = rec.firstRow; r <= rec.lastRow; ++r) {
                const uint8_t* grow = grey.Row(r);
                const bool inBand = banded && r >= band.first && r <= band.last;
                const bool boundaryRow = polarity && (!banded || inBand);
                const int c0 = extents[r].first, c1 = extents[r].last;
                if (boundaryRow && inBand)
                    WalkRegionRow<true, true>(m, r, grow, c0, c1, ink, region, paper, background, regionHist,
                                              boundaryHist, bandHist, parts, counts);
                else if (boundaryRow)
                    WalkRegionRow<true, false>(m, r, grow, c0, c1, ink, region, paper, background, regionHist,
                                               boundaryHist, bandHist, parts, counts);
                else if (inBand)
                    WalkRegionRow<false, true>(m, r, grow, c0, c1, ink, region, paper, background, regionHist,
                                               boundaryHist, bandHist, parts, counts);
                else
                    WalkRegionRow<false, false>(m, r, grow, c0, c1, ink, region, paper, background, regionHist,
                                                boundaryHist, bandHist, parts, counts);
            }
            if (counts.parts)
                for (int i = 0; i < 256; ++i) regionHist[i] += parts.part[0][i] + parts.part[1][i] + parts.part[2][i];
            const int64_t regionCount = counts.region, boundaryCount = counts.boundary, bandCount = counts.band;

            // A band on the text side also gives the region its split: the
            // pen edge's near-black rows below it would pull the split of the
            // whole region down and thin (or outline) the text above them.
            const bool splitFromBand = band.textSide && bandCount > 0;
            int b = 0;
            if (banded && !splitFromBand) b = OtsuSplit(bandHist, bandCount, nullptr, nullptr, nullptr, nullptr);
            int L = 0, U = 0, iL = 0, iU = 0;
            const int theta = splitFromBand ? OtsuSplit(bandHist, bandCount, &L, &U, &iL, &iU)
                                            : OtsuSplit(regionHist, regionCount, &L, &U, &iL, &iU);
            if (splitFromBand) b = theta;
            if (regionCount == 0) L = U = iL = iU = theta;

            bool inverse = false;
            if (polarity) {
                if (regionCount > A / 3) {
                    int64_t dark = 0, light = 0;
                    for (int r = rec.firstRow; r <= rec.lastRow; ++r) {
                        const int c0 = extents[r].first, c1 = extents[r].last;
                        if (c1 < c0) continue;
                        const int64_t d = CountAtOrBelow(grey.Row(r), c0, c1, theta);
                        dark += d;
                        light += (c1 - c0 + 1) - d;
                    }
                    inverse = dark > light;
                } else {
                    const int n = banded ? b : theta;
                    int64_t s = 0;
                    for (int g = 0; g <= n && g < 256; ++g) s += boundaryHist[g];
                    inverse = s > (boundaryCount - s) * 8 / 10;
                }
            }

            if (method < 4) {
                std::fill(Q, Q + 256, 0);
                const int64_t upSpan = int64_t(U - theta) * (U - theta) + 1;
                const int64_t lowSpan = int64_t(theta - L) * (theta - L) + 1;
                // Levels of one byte keep every product and span within 32
                // bits (255 x 255 x 255 at most): the quotients are divided
                // there, truncated toward zero as in 64 bits.
                const bool narrow = std::min({L, theta, U, iL, iU}) >= 0 && std::max({L, theta, U, iL, iU}) <= 255;
                auto divide = [narrow](int64_t a, int64_t b) { return narrow ? int64_t(int32_t(a) / int32_t(b)) : a / b; };
                for (int g = theta + 1; g <= U && g < 256; ++g)
                    Q[g] = int(divide(int64_t(g - theta) * (g - theta) * (iU - iL), upSpan));
                for (int g = std::max(L, 0); g < theta; ++g)
                    Q[g] = int(divide(int64_t(theta - g) * (theta - g) * (iL - iU), lowSpan));
                if (inverse) {
                    for (int g = theta; g < iU && g < 256; ++g) Q[g] = Q[std::clamp(iU, 0, 255)];
                } else {
                    for (int g = std::max(iL + 1, 0); g < theta; ++g) Q[g] = Q[std::clamp(iL, 0, 255)];
                }
                for (int g = 0; g < 256; ++g) laneQ[g] = uint16_t(int16_t(std::clamp(Q[g], -2048, 2047)));
            }

            // Decide every region pixel (see DecideRegionRow).
            for (int r = rec.firstRow; r <= rec.lastRow; ++r) {
                uint8_t* mrow = m.Row(r);
                const uint8_t* grow = grey.Row(r);
                const int c0 = extents[r].first, c1 = extents[r].last;
                if (method >= 4) {
                    if (inverse)
                        DecideRegionRow<true, true>(mrow, grow, gs, c0, c1, region, textInk, background, theta, L, U,
                                                    Q, laneQ, contrastSum, inkCount);
                    else
                        DecideRegionRow<true, false>(mrow, grow, gs, c0, c1, region, textInk, background, theta, L, U,
                                                     Q, laneQ, contrastSum, inkCount);
                } else if (inverse) {
                    DecideRegionRow<false, true>(mrow, grow, gs, c0, c1, region, textInk, background, theta, L, U, Q,
                                                 laneQ, contrastSum, inkCount);
                } else {
                    DecideRegionRow<false, false>(mrow, grow, gs, c0, c1, region, textInk, background, theta, L, U, Q,
                                                  laneQ, contrastSum, inkCount);
                }
            }
            rec.Clear(W);
        }
    }
    lv.ink += 2;
    lv.paper -= 1;
    return int(contrastSum / std::max<int64_t>(inkCount, 1));
}

// ---------------------------------------------------------------------------
// Text height
// ---------------------------------------------------------------------------

int MeasureTextHeight(const MapView& m, LabelLevels& lv, RowExtent* /*extents*/, int sizeClass) {
    if (!UsableMap(m, lv)) return kMinTextHeight;
    GuardFrame(m, lv.paper);
    const int W = m.width, H = m.height;
    const int M = std::max(W, H);
    const int ink = lv.ink, paper = lv.paper;
    const int contour = ink + 1, holeSide = ink + 2, outside = paper - 1;
    const int minCounted = sizeClass == kSizeClassLargeEnlarged ? 20 : 15;
    const int minPreferred = sizeClass == kSizeClassLargeEnlarged ? 35 : 20;
    int64_t countedSum = 0, countedN = 0, preferredSum = 0, preferredN = 0;
    const ptrdiff_t s = m.stride;
    const int end = W - kFrame;
    const Bytes16 inkV = Splat(ink), holeSideV = Splat(holeSide), outsideV = Splat(paper - 1), paperV = Splat(paper);
    auto startOrHole = [&](const uint8_t* p) {
        return IsRegionStart(p, s, lv) || (*p <= holeSide && p[s] >= paper);
    };
    auto startOrHole16 = [&](Bytes16 above, Bytes16 here, Bytes16 below) {
        return reinterpret_cast<Bytes16>((here <= inkV) & (above >= outsideV)) |
               reinterpret_cast<Bytes16>((here <= holeSideV) & (below >= paperV));
    };
    for (int y = kFrame; y < H - kFrame; ++y) {
        uint8_t* row = m.Row(y);
        // Only a component's first pixel and a pixel above a hole are acted on.
        for (int x = NextPixelToVisit(row, s, kFrame, end, startOrHole16, startOrHole); x < end;
             x = NextPixelToVisit(row, s, x + 1, end, startOrHole16, startOrHole)) {
            uint8_t* p = row + x;
            if (IsRegionStart(p, s, lv)) {
                int lo = INT_MAX, hi = -1;
                TraceOuter(m, x, y, lv, contour, [&](int, int cy, uint8_t) {
                    lo = std::min(lo, cy);
                    hi = std::max(hi, cy);
                });
                const int h = hi - lo + 1;
                if (h >= minCounted && h < 3 * M / 4) {
                    countedSum += h;
                    ++countedN;
                    if (h >= minPreferred && h < M / 10) {
                        preferredSum += h;
                        ++preferredN;
                    }
                }
            }
            if (*p <= holeSide && p[s] >= paper) {
                // A hole: its boundary is marked so that the component above
                // it is not taken for a new one.
                TraceContour(
                    m, x, y + 1, kDirNextColumn, [outside](uint8_t v) { return v >= outside; },
                    [outside](int, int, uint8_t& v) { v = uint8_t(outside); },
                    [ink, holeSide](uint8_t& v) {
                        if (v <= ink) v = uint8_t(holeSide);
                    });
            }
        }
    }
    int R;
    if (preferredN > 9)
        R = int(preferredSum / preferredN);
    else
        R = int(countedSum / std::max<int64_t>(countedN, 1));
    lv.ink += 3;
    lv.paper -= 1;
    return std::max(kMinTextHeight, R);
}

// ---------------------------------------------------------------------------
// Component filter
// ---------------------------------------------------------------------------

namespace {

// What the component filter judges a new component by.
struct ComponentRules {
    const MapView* grey;
    const MapView* map;
    LabelLevels levels;
    int kept, erased;
    int point;
    bool contrastTest;
    int contrastThreshold, textHeight, sizeClass, maxWidth, maxHeight;
};

// Measures the contour of the component met at (x, y), marks it kept, and
// erases it again when it fails the contrast or size tests. sizeTests is
// turned off for good on pen-camera stills.
__attribute__((noinline)) void JudgeComponent(const ComponentRules& rules, int x, int y, bool& sizeTests) {
    const MapView& m = *rules.map;
    const MapView& grey = *rules.grey;
    const LabelLevels lv = rules.levels;
    const int ink = lv.ink, kept = rules.kept, erased = rules.erased;
    const ptrdiff_t gs = grey.stride;
    const int t = rules.contrastThreshold, R = rules.textHeight;
    int64_t gradSum = 0, contourLen = 0;
    int minX = INT_MAX, maxX = -1, minY = INT_MAX, maxY = -1;
    const bool contrastTest = rules.contrastTest;
    TraceOuter(m, x, y, lv, kept, [&](int cx, int cy, uint8_t v) {
        if (contrastTest && v <= ink) {
            const uint8_t* g = grey.rows + ptrdiff_t(cy) * gs + cx;
            gradSum += std::abs(int(g[gs]) - int(g[-gs])) + std::abs(int(g[1]) - int(g[-1]));
            ++contourLen;
        }
        minX = std::min(minX, cx);
        maxX = std::max(maxX, cx);
        minY = std::min(minY, cy);
        maxY = std::max(maxY, cy);
    });
    const int w = maxX - minX + 1, h = maxY - minY + 1;
    const int point = rules.point;
    bool keep;
    if (point == base::kPathPenCamera) {
        keep = true;
        sizeTests = false;
    } else {
        const bool lowContrast = point == base::kPathScreenshot ? false : gradSum < int64_t(t) * contourLen;
        if (lowContrast) {
            keep = false;
        } else if (sizeTests) {
            const bool big = rules.sizeClass == kSizeClassLargeEnlarged;
            const int minSum = big ? (R < 45 ? 8 : R / 5) : (R < 25 ? 4 : R / 5);
            const int minSide = big ? 3 : 2;
            keep = w + h >= minSum && w >= minSide && h >= minSide && (w - 1 < 3 * R || w - 1 < 14 * h) &&
                   (h - 1 < 3 * R || h - 1 < 14 * w) && w - 1 < rules.maxWidth && h - 1 < rules.maxHeight;
        } else {
            keep = true;
        }
    }
    if (!keep) {
        TraceContour(
            m, x, y, kDirNextColumn, [ink, kept, erased](uint8_t v) { return v <= ink || v == kept || v == erased; },
            [erased](int, int, uint8_t& v) { v = uint8_t(erased); }, [](uint8_t&) {});
    }
}

// A hole of a component, met above (x, y): its boundary takes the component's label.
__attribute__((noinline)) void LabelComponentHole(const MapView& m, int x, int y, int ink, int outside, uint8_t label) {
    TraceContour(
        m, x, y + 1, kDirNextColumn, [outside](uint8_t v) { return v >= outside; },
        [outside](int, int, uint8_t& v) { v = uint8_t(outside); },
        [ink, label](uint8_t& v) {
            if (v <= ink) v = label;
        });
}

}  // namespace

int FilterComponents(const MapView& grey, const MapView& m, LabelLevels& lv, int t, int R, bool smoothing,
                     bool sizeTest, void* scratch, int sizeClass, int pathBits) {
    if (!UsableMap(m, lv) || !grey.rows || grey.width != m.width || grey.height != m.height) return 1;
    if (smoothing && scratch) LocalMeanFilter(grey.rows, grey.width, grey.height, int(grey.stride), 3, scratch);
    GuardFrame(m, lv.paper);
    const int W = m.width, H = m.height;
    R = std::max(R, 1);
    int mW, mH;
    if (sizeClass == kSizeClassSmall) {
        mW = std::min(std::max(3 * W / 4, 3 * R), 10 * R);
        mH = std::min(std::max(19 * H / 20, 3 * R), 10 * R);
    } else {
        mW = std::min(std::max(W / 3, 10 * R), 20 * R);
        mH = std::min(std::max(H / 3, 5 * R), 10 * R);
    }
    const int point = pathBits & base::kPathPointMask;
    const int ink = lv.ink, paper = lv.paper;
    const int kept = ink + 1, erased = paper - 2, outside = paper - 1;
    // Pen stills keep every component and screenshots erase none for low
    // contrast: only the other paths need the contour gradients.
    const ComponentRules rules{&grey, &m, lv, kept, erased, point,
                               point != base::kPathPenCamera && point != base::kPathScreenshot,
                               t, R, sizeClass, mW, mH};
    const ptrdiff_t s = m.stride;
    bool sizeTests = sizeTest;
    const int end = W - kFrame;
    // What is done at one pixel: an ink-class pixel takes its left
    // neighbour's label, unless it starts a new component; a labelled pixel
    // below a hole labels the hole's boundary. Every other pixel is left as
    // it is.
    auto visit = [&](uint8_t* p, int x, int y) {
        if (*p <= ink) {
            const bool labelFromLeft = (p[-1] == kept || p[-1] == erased) && !(p[-s] >= outside);
            if (labelFromLeft)
                *p = p[-1];
            else
                JudgeComponent(rules, x, y, sizeTests);  // a new component
        }
        const uint8_t label = *p;
        if ((label == kept || label == erased) && p[s] >= paper) LabelComponentHole(m, x, y, ink, outside, label);
    };
    // Sixteen pixels at a time: where none of them starts a component (each
    // run of ink-class pixels follows a labelled pixel and none lies on an
    // outside mark) and no labelled one lies below paper, the visits only
    // give each run its left neighbour's label; otherwise the sixteen are
    // visited one by one. (The pixel before the sixteen is never ink-class:
    // every visit leaves its pixel labelled.)
    const bool byteLevels =
        !gPixelByPixel && ink >= 0 && kept <= 255 && erased >= 0 && erased <= 255 && paper >= 1 && paper <= 255;
    const Bytes16 inkV = Splat(std::clamp(ink, 0, 255)), keptV = Splat(std::clamp(kept, 0, 255)),
                  erasedV = Splat(std::clamp(erased, 0, 255)), belowOutsideV = Splat(std::clamp(outside - 1, 0, 255)),
                  belowPaperV = Splat(std::clamp(paper - 1, 0, 255));
    for (int y = kFrame; y < H - kFrame; ++y) {
        uint8_t* row = m.Row(y);
        int x = kFrame;
        if (byteLevels) {
            for (; x + 16 <= end; x += 16) {
                Bytes16 v;
                std::memcpy(&v, row + x, 16);
                const unsigned inkClass = LaneBits(reinterpret_cast<Bytes16>(v <= inkV));
                const unsigned labelled =
                    LaneBits(reinterpret_cast<Bytes16>(v == keptV) | reinterpret_cast<Bytes16>(v == erasedV));
                if ((inkClass | labelled) == 0) continue;
                Bytes16 below, above;
                std::memcpy(&below, row + x - s, 16);
                std::memcpy(&above, row + x + s, 16);
                const unsigned runStarts = inkClass & ~(inkClass << 1);
                const bool leftLabelled = row[x - 1] == kept || row[x - 1] == erased;
                const unsigned labelledLeft = (labelled << 1) | (leftLabelled ? 1u : 0u);
                const unsigned onOutside = LaneBits(reinterpret_cast<Bytes16>(below > belowOutsideV));
                const unsigned belowPaper = LaneBits(reinterpret_cast<Bytes16>(above > belowPaperV));
                if ((runStarts & ~labelledLeft) != 0 || (inkClass & onOutside) != 0 ||
                    ((inkClass | labelled) & belowPaper) != 0) {
                    for (int k = x; k < x + 16; ++k) visit(row + k, k, y);
                    continue;
                }
                for (unsigned starts = runStarts; starts != 0; starts &= starts - 1) {
                    const int lane = __builtin_ctz(starts);
                    const int length = __builtin_ctz(~(inkClass >> lane));
                    std::memset(row + x + lane, row[x + lane - 1], size_t(length));
                }
            }
        }
        for (; x < end; ++x) visit(row + x, x, y);
    }
    lv.ink += 1;
    lv.paper -= 2;
    return 1;
}

void KeepEveryComponent(LabelLevels& lv) {
    lv.ink += 3 + 1;
    lv.paper -= 1 + 2;
}

// ---------------------------------------------------------------------------
// Output
// ---------------------------------------------------------------------------

int PackLabelMap(const MapView& m, uint8_t* out, ptrdiff_t outStride, int inkLevel) {
    if (!m.rows || !out) return 1;
    for (int y = 0; y < m.height; ++y) {
        const uint8_t* row = m.Row(y);
        uint8_t* o = out + ptrdiff_t(y) * outStride;
        // Eight pixels make one byte's ink mask; the byte is written once.
        // Sixteen pixels are compared at once: each lane's all-ones or zero
        // keeps its own bit of 0x80 >> lane, and one multiply gathers the eight
        // bits of a half into its top byte (distinct bits, so no carries).
        const int whole = m.width & ~7;
        int x = 0;
        if (inkLevel >= 0) {
            Bytes16 level;
            std::memset(&level, std::min(inkLevel, 255), sizeof level);
            for (; x + 16 <= whole; x += 16) {
                Bytes16 v;
                std::memcpy(&v, row + x, 16);
                const Bytes16 ink = reinterpret_cast<Bytes16>(v <= level);
#if LEXISCOPE_REGION_SSE2
                // Lane k at bit k, each byte turned round: the leftmost pixel in the top bit.
                const unsigned lanes = LaneBits(ink);
                if (lanes == 0) continue;
                const unsigned first = kBitReversed[lanes & 0xFF];
                const unsigned second = kBitReversed[lanes >> 8];
#else
                constexpr uint64_t kLaneBits = 0x0102040810204080ull, kGather = 0x0101010101010101ull;
                uint64_t lo, hi;
                std::memcpy(&lo, &ink, 8);
                std::memcpy(&hi, reinterpret_cast<const uint8_t*>(&ink) + 8, 8);
                const unsigned first = unsigned(((lo & kLaneBits) * kGather) >> 56);
                const unsigned second = unsigned(((hi & kLaneBits) * kGather) >> 56);
#endif
                if (first != 0) o[x >> 3] &= uint8_t(~first);
                if (second != 0) o[(x >> 3) + 1] &= uint8_t(~second);
            }
        }
        for (; x < whole; x += 8) {
            unsigned inkBits = 0;
            for (int k = 0; k < 8; ++k) inkBits |= unsigned(row[x + k] <= inkLevel) << (7 - k);
            if (inkBits != 0) o[x >> 3] &= uint8_t(~inkBits);
        }
        for (int x = whole; x < m.width; ++x)
            if (row[x] <= inkLevel) o[x >> 3] &= uint8_t(~(0x80u >> (x & 7)));
    }
    return 1;
}

void GlobalOtsuClassify(const GreyView& grey, const MapView& m, int firstBandRow, int lastBandRow,
                        LabelLevels& lv) {
    if (!UsableMap(m, lv) || !grey.rows || grey.width != m.width || grey.height != m.height) return;
    const int W = m.width, H = m.height;
    int32_t hist[256] = {0};
    int64_t count = 0;
    const int first = std::max(firstBandRow, 0), last = std::min(lastBandRow, H - 1);
    const int m12 = W / 12;
    for (int y = first; y <= last; ++y) {
        const uint8_t* mrow = m.Row(y);
        const uint8_t* grow = grey.Row(y);
        for (int x = m12; x <= std::min(W - m12, W - 1); ++x)
            if (mrow[x] <= lv.ink) {
                ++hist[grow[x]];
                ++count;
            }
    }
    const int threshold = OtsuMidThreshold(hist, count);
    for (int y = 0; y < H; ++y) {
        uint8_t* mrow = m.Row(y);
        const uint8_t* grow = grey.Row(y);
        for (int x = 0; x < W; ++x) {
            if (y < kFrame || y >= H - kFrame || x < kFrame || x >= W - kFrame) {
                mrow[x] = 255;
            } else if (mrow[x] <= lv.ink && grow[x] <= threshold) {
                mrow[x] = uint8_t(lv.ink + 1);
            } else {
                mrow[x] = uint8_t(lv.paper - 1);
            }
        }
    }
    lv.ink += 1;
    lv.paper -= 1;
}

}  // namespace lexiscope::image
