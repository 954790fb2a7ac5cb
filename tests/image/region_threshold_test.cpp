// Region passes of the binariser on small hand-made label maps: Otsu splits,
// border closing, hole filling limits, per-region polarity, text height, the
// component filter's path rules and packing.
#include "engine/image/region_threshold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/base/bitmap.h"
#include "engine/base/mode_mask.h"

using namespace lexiscope;
using namespace lexiscope::image;

namespace {

// An 8-bit map with its own rows (stored bottom-up; y is the stored row).
struct Map8 {
    int width, height, stride;
    std::vector<uint8_t> rows;
    Map8(int w, int h, uint8_t fill) : width(w), height(h), stride(int(base::DibRowStride(w, 8))) {
        rows.assign(size_t(stride) * h, fill);
    }
    uint8_t& at(int x, int y) { return rows[size_t(y) * stride + x]; }
    MapView view() { return MapView{rows.data(), width, height, stride}; }
    GreyView grey() { return GreyView{rows.data(), width, height, stride}; }
    void Fill(int x0, int y0, int x1, int y1, uint8_t v) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) at(x, y) = v;
    }
    // A rectangular frame of ink `thick` pixels wide around (x0, y0)-(x1, y1).
    void Frame(int x0, int y0, int x1, int y1, int thick, uint8_t v) {
        Fill(x0, y0, x1, y0 + thick - 1, v);
        Fill(x0, y1 - thick + 1, x1, y1, v);
        Fill(x0, y0, x0 + thick - 1, y1, v);
        Fill(x1 - thick + 1, y0, x1, y1, v);
    }
};

struct Extents {
    std::vector<RowExtent> table;
    Extents(int h, int w) : table(size_t(h)) { ClearRowExtents(table.data(), h, w); }
};

}  // namespace

// ---------------------------------------------------------------------------
// Otsu splits
// ---------------------------------------------------------------------------

TEST(OtsuSplit, EmptyHistogramIs127AndLeavesTheOutputs) {
    int32_t hist[256] = {0};
    int L = -7, U = -7, iL = -7, iU = -7;
    EXPECT_EQ(OtsuSplit(hist, 0, &L, &U, &iL, &iU), 127);
    EXPECT_EQ(L, -7);
    EXPECT_EQ(U, -7);
    EXPECT_EQ(iL, -7);
    EXPECT_EQ(iU, -7);
    EXPECT_EQ(OtsuMidThreshold(hist, 0), 127);
}

TEST(OtsuSplit, SplitsOfSimpleHistograms) {
    struct Case {
        std::vector<std::pair<int, int32_t>> bins;  // value, count
        int theta, L, U, iL, iU;
    } cases[] = {
        {{{77, 5}}, 77, 77, 77, 77, 77},
        {{{0, 1000}}, 0, 0, 0, 0, 0},
        {{{40, 100}, {200, 100}}, 40, 40, 200, 40, 200},
        // Counts large enough for the criterion to be taken in units of 256.
        {{{40, 1000000}, {200, 1000000}}, 40, 40, 200, 40, 200},
        // Three clusters: the split falls between the dark one and the others;
        // the inner means lie between each class mean and the threshold.
        {{{20, 300}, {30, 300}, {180, 200}, {190, 200}, {120, 10}}, 30, 25, 183, 30, 177},
    };
    for (const Case& c : cases) {
        int32_t hist[256] = {0};
        int64_t n = 0;
        for (auto [v, k] : c.bins) {
            hist[v] += k;
            n += k;
        }
        int L = -1, U = -1, iL = -1, iU = -1;
        EXPECT_EQ(OtsuSplit(hist, n, &L, &U, &iL, &iU), c.theta);
        EXPECT_EQ(L, c.L);
        EXPECT_EQ(U, c.U);
        EXPECT_EQ(iL, c.iL);
        EXPECT_EQ(iU, c.iU);
    }
}

namespace {

// The split as a plain walk over all 256 bins, every bin summed and tried.
struct PlainSplit {
    int theta = 127, L = -1, U = -1, iL = -1, iU = -1;
};
PlainSplit PlainOtsuSplit(const int32_t hist[256]) {
    PlainSplit out;
    int64_t K[256], V[256], k = 0, v = 0;
    for (int i = 0; i < 256; ++i) {
        k += std::max<int32_t>(hist[i], 0);
        v += int64_t(std::max<int32_t>(hist[i], 0)) * i;
        K[i] = k;
        V[i] = v;
    }
    const int64_t N = K[255], T = V[255];
    if (N <= 0) return out;
    int best = -1;
    int64_t bestValue = 0;
    bool bestScaled = false;
    for (int i = 0; i < 256; ++i) {
        if (hist[i] <= 0) continue;
        const int64_t n0 = K[i], n1 = N - n0;
        const int64_t m0 = n0 ? V[i] / n0 : 0, m1 = n1 ? (T - V[i]) / n1 : 0;
        const int64_t a0 = n0 * m0, a1 = n1 * m1;
        const bool over0 = a0 * m0 > INT32_MAX, over1 = a1 * m1 > INT32_MAX;
        const bool scaled = over0 || over1;
        const int64_t value = !scaled ? a0 * m0 + a1 * m1
                                      : (over0 ? (a0 / 256) * m0 : (a0 * m0) / 256) +
                                            (over1 ? (a1 / 256) * m1 : (a1 * m1) / 256);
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
    const int theta = best;
    int L = theta, U = theta;
    if (K[theta] > 0 && N - K[theta] > 0) {
        L = int(V[theta] / K[theta]);
        U = int((T - V[theta]) / (N - K[theta]));
    }
    out.theta = theta;
    out.L = L;
    out.U = U;
    out.iL = K[theta] != K[L] ? int((V[theta] - V[L]) / (K[theta] - K[L])) : theta;
    out.iU = K[U] != K[theta] ? int((V[U] - V[theta]) / (K[U] - K[theta])) : theta;
    return out;
}

}  // namespace

// The split sums and tries only the bins between the first and the last
// occupied one; on histograms of every shape it answers what the walk over
// all 256 bins answers.
TEST(OtsuSplit, OccupiedRangeGivesThePlainSplit) {
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) & 0xFFFF);
    };
    int compared = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        int32_t hist[256] = {0};
        // Ranges from one bin to all of them, at both ends and inside.
        int lo = next() % 256, hi = next() % 256;
        if (trial % 7 == 0) lo = 0;
        if (trial % 11 == 0) hi = 255;
        if (lo > hi) std::swap(lo, hi);
        const int occupied = 1 + next() % 12;
        const int32_t scale = trial % 5 == 0 ? 400000 : trial % 3 == 0 ? 3 : 60;
        for (int j = 0; j < occupied; ++j) hist[lo + next() % (hi - lo + 1)] += 1 + next() % scale;
        hist[lo] += 1;
        hist[hi] += 1;
        // Non-positive bins count as empty, inside the range and outside it.
        if (trial % 4 == 0) hist[next() % 256] = -(1 + next() % 50);
        int64_t n = 0;
        for (int32_t k : hist) n += std::max<int32_t>(k, 0);
        const PlainSplit want = PlainOtsuSplit(hist);
        int L = -1, U = -1, iL = -1, iU = -1;
        const int theta = OtsuSplit(hist, n, &L, &U, &iL, &iU);
        if (want.L < 0) {
            EXPECT_EQ(theta, 127) << "trial " << trial;
            continue;
        }
        ASSERT_EQ(theta, want.theta) << "trial " << trial;
        ASSERT_EQ(L, want.L) << "trial " << trial;
        ASSERT_EQ(U, want.U) << "trial " << trial;
        ASSERT_EQ(iL, want.iL) << "trial " << trial;
        ASSERT_EQ(iU, want.iU) << "trial " << trial;
        ++compared;
    }
    EXPECT_GT(compared, 2900);
}

TEST(OtsuMidThreshold, HalfwayToTheNextOccupiedBin) {
    int32_t hist[256] = {0};
    hist[40] = 100;
    hist[200] = 100;
    EXPECT_EQ(OtsuMidThreshold(hist, 200), 120);
    hist[60] = 50;
    EXPECT_EQ(OtsuMidThreshold(hist, 250), 130);
}

// ---------------------------------------------------------------------------
// Border closing and holes
// ---------------------------------------------------------------------------

// A gate standing on the bottom border line: its two legs touch row 2, the
// stretch between them becomes ink and the space under the gate a hole.
TEST(CloseBorderRegions, GateOnTheBorderEnclosesItsBackground) {
    Map8 m(60, 60, 255);
    m.Fill(10, 30, 49, 33, 0);  // top bar
    m.Fill(10, 2, 13, 33, 0);   // legs down to row 2
    m.Fill(46, 2, 49, 33, 0);
    m.Fill(25, 45, 30, 57, 0);  // a region touching nothing
    Map8 before = m;
    EXPECT_EQ(TraceBorderContact(m.view(), kBorderBottomRow, 10, 2, kStartLevels), 39);
    EXPECT_EQ(m.rows, before.rows);  // the trace restores the map
    CloseBorderRegions(m.view(), kStartLevels);
    for (int x = 10; x <= 49; ++x) EXPECT_EQ(m.at(x, 2), 0) << x;
    for (int y = 3; y < 60; ++y)
        for (int x = 0; x < 60; ++x) ASSERT_EQ(m.at(x, y), before.at(x, y)) << x << "," << y;
    // The enclosed background is now a hole and is filled.
    LabelLevels lv = kStartLevels;
    Extents ext(60, 60);
    FillRegionHoles(m.view(), lv, ext.table.data(), kSizeClassSmall);
    EXPECT_LE(m.at(30, 15), lv.ink);
    EXPECT_GE(m.at(30, 40), lv.paper);
    EXPECT_GE(m.at(5, 15), lv.paper);
}

// On a 1,500-row map (size class 1) a hole spanning 400 rows is filled, one
// spanning 401 stays open; the extents table is empty again afterwards.
TEST(FillRegionHoles, RowLimitOfTheLargeClass) {
    for (int span : {400, 401}) {
        SCOPED_TRACE(span);
        Map8 m(40, 1500, 255);
        const int first = 100, last = first + span;  // hole rows
        m.Frame(10, first - 3, 30, last + 3, 3, 0);
        LabelLevels lv = kStartLevels;
        Extents ext(1500, 40);
        FillRegionHoles(m.view(), lv, ext.table.data(), kSizeClassLarge);
        EXPECT_EQ(lv.ink, 3);
        EXPECT_EQ(lv.paper, 254);
        int ink = 0, paper = 0;
        for (int y = first; y <= last; ++y)
            for (int x = 13; x <= 27; ++x) {
                ink += m.at(x, y) <= lv.ink;
                paper += m.at(x, y) >= lv.paper;
            }
        if (span == 400) {
            EXPECT_EQ(paper, 0);
        } else {
            EXPECT_EQ(ink, 0);
        }
        for (const RowExtent& e : ext.table) {
            ASSERT_EQ(e.first, 40);
            ASSERT_EQ(e.last, -1);
        }
        for (uint8_t v : m.rows) ASSERT_TRUE(v <= lv.ink || v >= lv.paper) << int(v);
    }
}

// A hole with an island inside is filled whole, around the island.
TEST(FillRegionHoles, HoleWithAnIslandIsFilledWhole) {
    Map8 m(50, 50, 255);
    m.Frame(5, 5, 44, 44, 2, 0);
    m.Fill(20, 20, 28, 28, 0);  // island
    m.Fill(30, 8, 41, 12, 0);   // another island touching nothing
    LabelLevels lv = kStartLevels;
    Extents ext(50, 50);
    FillRegionHoles(m.view(), lv, ext.table.data(), kSizeClassSmall);
    for (int y = 7; y <= 42; ++y)
        for (int x = 7; x <= 42; ++x) ASSERT_LE(m.at(x, y), lv.ink) << x << "," << y;
    EXPECT_GE(m.at(2, 2), lv.paper);
    EXPECT_GE(m.at(47, 25), lv.paper);
}

// ---------------------------------------------------------------------------
// Per-region thresholds
// ---------------------------------------------------------------------------

// A region whose contour lies on dark ground with a light stroke is inverse:
// the stroke becomes ink and the ground background; the same region on light
// ground with a dark stroke is normal.
TEST(ThresholdRegions, PolarityFollowsTheRegionContour) {
    struct Case {
        uint8_t ground, stroke;
    } cases[] = {{40, 210}, {210, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.ground));
        Map8 grey(40, 30, 128);
        grey.Fill(5, 10, 34, 19, c.ground);
        grey.Fill(8, 14, 30, 15, c.stroke);
        Map8 map(40, 30, 255);
        map.Fill(5, 10, 34, 19, 0);  // the active region: exactly the bar
        LabelLevels lv = kStartLevels;
        Extents ext(30, 40);
        FillRegionHoles(map.view(), lv, ext.table.data(), kSizeClassSmall);
        const int contrast = ThresholdRegions(grey.grey(), map.view(), 0, lv, true, ext.table.data(), 0);
        EXPECT_EQ(lv.ink, 5);
        EXPECT_EQ(lv.paper, 253);
        EXPECT_EQ(contrast, 170);
        for (int y = 10; y <= 19; ++y)
            for (int x = 5; x <= 34; ++x) {
                const bool stroke = y >= 14 && y <= 15 && x >= 8 && x <= 30;
                if (stroke)
                    ASSERT_LE(map.at(x, y), lv.ink) << x << "," << y;
                else
                    ASSERT_GE(map.at(x, y), lv.paper) << x << "," << y;
            }
    }
}

// ---------------------------------------------------------------------------
// Text height and the component filter
// ---------------------------------------------------------------------------

TEST(MeasureTextHeight, MeanOfTextSizedComponents) {
    struct Case {
        int count, height, expected;
    } cases[] = {
        {0, 0, 15},    // empty map
        {12, 30, 30},  // preferred heights
        {4, 18, 18},   // too few preferred: all counted heights
        {6, 8, 15},    // nothing counted: the floor
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Map8 m(400, 100, 255);
        for (int i = 0; i < c.count; ++i) {
            m.Fill(10 + 30 * i, 20, 20 + 30 * i, 20 + c.height - 1, 0);
            m.Fill(13 + 30 * i, 24, 16 + 30 * i, 26, 255);  // a hole in each
        }
        LabelLevels lv = kStartLevels;
        Extents ext(100, 400);
        EXPECT_EQ(MeasureTextHeight(m.view(), lv, ext.table.data(), kSizeClassSmall), c.expected);
        EXPECT_EQ(lv.ink, 3);
        EXPECT_EQ(lv.paper, 254);
    }
}

// On flat grey every contour has zero gradient: path 0 erases all components
// for low contrast when the threshold is positive, the screenshot path only by
// size, the pen path none. A ring's decision covers its whole body.
TEST(FilterComponents, PathRulesForSizeAndContrast) {
    struct Case {
        int path, threshold;
        bool dotKept, blockKept;
    } cases[] = {
        {0, 0, false, true},
        {0, 5, false, false},
        {base::kPathScreenshot, 5, false, true},
        {base::kPathPenCamera, 5, true, true},
        {base::kPathLeftHand, 5, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path * 100 + c.threshold);
        Map8 grey(80, 60, 128);
        Map8 m(80, 60, 255);
        m.at(10, 10) = 0;               // a one-pixel dot
        m.Frame(30, 15, 45, 35, 3, 0);  // a ring 16 x 21 with a hole
        m.Fill(60, 20, 63, 30, 0);      // a bar inside nothing
        LabelLevels lv = kStartLevels;
        FilterComponents(grey.view(), m.view(), lv, c.threshold, 20, false, true, nullptr, kSizeClassSmall, c.path);
        EXPECT_EQ(lv.ink, 1);
        EXPECT_EQ(lv.paper, 253);
        EXPECT_EQ(m.at(10, 10) <= lv.ink, c.dotKept);
        for (int y = 15; y <= 35; ++y)
            for (int x = 30; x <= 45; ++x) {
                const bool ring = x < 33 || x > 42 || y < 18 || y > 32;
                if (ring)
                    ASSERT_EQ(m.at(x, y) <= lv.ink, c.blockKept) << x << "," << y;
                else
                    ASSERT_GE(m.at(x, y), lv.paper) << x << "," << y;
            }
        EXPECT_EQ(m.at(61, 25) <= lv.ink, c.blockKept);
    }
}

// ---------------------------------------------------------------------------
// The whole sequence and packing
// ---------------------------------------------------------------------------

TEST(RegionPasses, EmptyActivityMapGivesAWhiteImageAndFinalLevels) {
    Map8 grey(64, 48, 100);
    Map8 m(64, 48, 255);
    LabelLevels lv = kStartLevels;
    Extents ext(48, 64);
    CloseBorderRegions(m.view(), lv);
    FillRegionHoles(m.view(), lv, ext.table.data(), kSizeClassLarge);
    ThresholdRegions(grey.grey(), m.view(), 0, lv, true, ext.table.data(), 0);
    EXPECT_EQ(MeasureTextHeight(m.view(), lv, ext.table.data(), kSizeClassLarge), 15);
    FilterComponents(grey.view(), m.view(), lv, 3, 15, false, true, nullptr, kSizeClassLarge, 0);
    EXPECT_EQ(lv.ink, 9);
    EXPECT_EQ(lv.paper, 250);
    const int stride1 = int(base::DibRowStride(64, 1));
    std::vector<uint8_t> bits(size_t(stride1) * 48, 0xFF);
    PackLabelMap(m.view(), bits.data(), stride1, lv.ink);
    for (uint8_t b : bits) ASSERT_EQ(b, 0xFF);
}

TEST(PackLabelMap, LabelsAtOrBelowTheInkLevelClearTheirBits) {
    Map8 m(20, 3, 255);
    m.at(0, 0) = 9;
    m.at(7, 0) = 10;
    m.at(8, 1) = 0;
    m.at(19, 2) = 3;
    const int stride1 = int(base::DibRowStride(20, 1));
    std::vector<uint8_t> bits(size_t(stride1) * 3, 0xFF);
    PackLabelMap(m.view(), bits.data(), stride1, 9);
    EXPECT_EQ(bits[0], 0x7F);
    EXPECT_EQ(bits[size_t(stride1) + 1], 0x7F);
    EXPECT_EQ(bits[size_t(2 * stride1) + 2], 0xEF);
    int cleared = 0;
    for (uint8_t b : bits) cleared += 8 - __builtin_popcount(b);
    EXPECT_EQ(cleared, 3);
}

// Sixteen labels are packed at a time: every bit equals the plain rule (a
// label at or below the ink level clears its pixel's bit, others leave it) on
// every width's remainder, every ink level's neighbours and rows that already
// hold cleared bits.
TEST(PackLabelMap, SixteenAtATimeMatchesThePixelRule) {
    uint32_t seed = 7;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0xFF;
    };
    int64_t cleared = 0;
    for (const int width : {1, 7, 8, 15, 16, 17, 31, 33, 64, 101}) {
        for (const int level : {0, 9, 128, 254, 255}) {
            SCOPED_TRACE(testing::Message() << width << " wide, level " << level);
            Map8 m(width, 5, 255);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < width; ++x) {
                    const unsigned r = next();
                    // Mostly the level's neighbours, some anything.
                    m.at(x, y) = uint8_t(r < 192 ? std::clamp(level - 1 + int(r % 3), 0, 255) : next());
                }
            const int stride1 = int(base::DibRowStride(width, 1));
            std::vector<uint8_t> bits(size_t(stride1) * 5);
            for (uint8_t& b : bits) b = uint8_t(next() | 0x5A);
            std::vector<uint8_t> expected = bits;
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < width; ++x)
                    if (m.at(x, y) <= level) expected[size_t(y) * stride1 + x / 8] &= uint8_t(~(0x80 >> (x % 8)));
            PackLabelMap(m.view(), bits.data(), stride1, level);
            EXPECT_EQ(bits, expected);
            for (size_t i = 0; i < bits.size(); ++i) cleared += __builtin_popcount(unsigned(bits[i] ^ 0xFF));
        }
    }
    EXPECT_GT(cleared, 1000);
}

// Maps whose frame holds ink (not made by the activity map) are handled
// inside the image: the passes make the frame paper first.
TEST(RegionPasses, InkOnTheFrameStaysInsideTheImage) {
    Map8 grey(16, 12, 90);
    Map8 m(16, 12, 0);  // all ink, frame included
    LabelLevels lv = kStartLevels;
    Extents ext(12, 16);
    CloseBorderRegions(m.view(), lv);
    FillRegionHoles(m.view(), lv, ext.table.data(), kSizeClassSmall);
    ThresholdRegions(grey.grey(), m.view(), 0, lv, true, ext.table.data(), base::kPathPenCamera);
    MeasureTextHeight(m.view(), lv, ext.table.data(), kSizeClassSmall);
    FilterComponents(grey.view(), m.view(), lv, 0, 15, false, true, nullptr, kSizeClassSmall, 0);
    for (int x = 0; x < 16; ++x) {
        EXPECT_GE(m.at(x, 0), lv.paper);
        EXPECT_GE(m.at(x, 11), lv.paper);
    }
}

// One global threshold over the band's ink-class pixels: dark ones stay ink,
// light ones and everything outside become paper; the frame is paper.
TEST(GlobalOtsuClassify, DarkInkClassPixelsStay) {
    Map8 grey(48, 40, 200);
    grey.Fill(10, 10, 20, 30, 30);
    Map8 m(48, 40, 255);
    m.Fill(8, 8, 40, 32, 0);  // ink-class over dark and light grey
    LabelLevels lv = kStartLevels;
    GlobalOtsuClassify(grey.grey(), m.view(), 5, 35, lv);
    EXPECT_EQ(lv.ink, 1);
    EXPECT_EQ(lv.paper, 254);
    EXPECT_LE(m.at(15, 20), lv.ink);
    EXPECT_GE(m.at(30, 20), lv.paper);
    EXPECT_GE(m.at(2, 2), lv.paper);
    EXPECT_EQ(m.at(0, 0), 255);
}
