// Tests of the text-line builder's helpers outside its road: joining the
// intersecting pieces of one character, the four-direction neighbour search,
// the line-size histogram and the "just below" test, on small hand-made
// contexts and on a drawn page traced by the builder.
#include "engine/layout/text_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "engine/layout/rect_geometry.h"
#include "tools/render/render.h"

using namespace lexiscope::base;

namespace lexiscope::layout {
namespace {

using testsupport::GreyImage;

// Both corners belong to the box: the traced ring further down is 25 pixels wide and comes back as
// 8 to 32. The casts are needed because brace initialisation refuses to narrow an int to int16_t,
// so every coordinate given here must fit 16 bits.
Rect16 R(int l, int t, int r, int b) {
    return Rect16{int16_t(l), int16_t(t), int16_t(r), int16_t(b)};
}

std::string Str(const Rect16& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// A context with a component work area and hand-placed components and lines.
struct HandContext {
    LineSkewContext ctx;
    HandContext(int width, int height, int capacity = 64) {
        ctx.width = int16_t(width);
        ctx.height = int16_t(height);
        // Room for the component records must be in place before any component is added. The
        // capacity counts records, not bytes, and must match the size allocated here.
        ctx.work = static_cast<LineSkewComponent*>(std::malloc(sizeof(LineSkewComponent) * capacity));
        ctx.workCapacity = capacity;
    }
    // Boxes must come in list order (by top edge).
    void AddAll(const std::vector<Rect16>& boxes) {
        // A failed ASSERT leaves only this function, so the calling test runs on with a shorter
        // list; lookups by index after that may give null.
        for (const Rect16& b : boxes) ASSERT_NE(LineSkewAddComponent(&ctx, b), nullptr);
    }
    // Finds a component by its present place in the list. The index is not a lasting handle: once
    // a join has removed a record, the ones behind it move up.
    LineSkewComponent* At(int i) {
        // An index past the end yields null, but a negative one skips the loop and yields the
        // first component, so callers must handle -1 themselves.
        LineSkewComponent* c = ctx.components;
        while (c && i-- > 0) c = c->next;
        return c;
    }
    // A line record owned by the context (freed by it).
    LineSkewLine* AddLine(int body, int ascender, int descender, LineSkewComponent* first) {
        // The line points to its first component, but the component's own line pointer is left as
        // it was. A null first makes an emptied line with count 0.
        auto* L = new LineSkewLine;
        L->body = int16_t(body);
        L->ascender = int16_t(ascender);
        L->descender = int16_t(descender);
        L->first = first;
        L->count = first ? 1 : 0;
        L->prev = ctx.lineTail;
        // Appending at the tail keeps the lines in the order they were added; the first line also
        // becomes the head.
        if (ctx.lineTail) ctx.lineTail->next = L; else ctx.lines = L;
        ctx.lineTail = L;
        return L;
    }
};

// The component list's boxes, checking the back links and the tail on the way.
std::vector<Rect16> ListBoxes(const LineSkewContext& ctx) {
    std::vector<Rect16> out;
    const LineSkewComponent* prev = nullptr;
    for (const LineSkewComponent* c = ctx.components; c; c = c->next) {
        // A broken link is reported without stopping the walk, so the caller still gets the boxes
        // to compare.
        EXPECT_EQ(c->prev, prev) << "broken back link at " << Str(c->rect);
        out.push_back(c->rect);
        prev = c;
    }
    // After the walk prev is the last node, or null for an empty list, so an empty list must have
    // a null tail too.
    EXPECT_EQ(ctx.componentTail, prev);
    return out;
}

// ---------------------------------------------------------------------------
// Joining the pieces of one character.

struct JoinCase {
    const char* name;
    std::vector<Rect16> boxes;     // in list order
    std::vector<Rect16> expected;  // list after the pass
};

// Builds a frame of 20 * dots + 10 columns with a row of separate 4 x 4 dots inside it. With 10
// dots the frame spans columns 0 to 209 and the dots start at 5, 25 and so on up to 185. The frame
// comes first because its top edge, 0, lies above the dots' 10.
std::vector<Rect16> DotsInFrame(int dots) {
    std::vector<Rect16> boxes{R(0, 0, 20 * dots + 9, 29)};
    for (int i = 0; i < dots; ++i) boxes.push_back(R(5 + 20 * i, 10, 8 + 20 * i, 13));
    return boxes;
}

TEST(TextLineHelpersTest, JoinCharacterPartsTable) {
    // A joined box is the union of its pieces: strokes (10,10)-(12,30) and (5,20)-(20,22) give
    // (5,10)-(20,30). Intersecting is not enough by itself: the thin rule shares columns 38 and 39
    // with both letters and still stays apart. The last two cases pin the limit on pieces inside
    // one frame, where 10 are joined and 11 leave the whole list unchanged.
    const std::vector<JoinCase> cases = {
        {"empty list", {}, {}},
        {"crossing strokes of one sign", {R(10, 10, 12, 30), R(5, 20, 20, 22)}, {R(5, 10, 20, 30)}},
        {"dot inside a ring", {R(10, 10, 30, 30), R(18, 18, 21, 21)}, {R(10, 10, 30, 30)}},
        {"dot inside a ring at the page corner", {R(0, 0, 20, 20), R(8, 8, 11, 11)}, {R(0, 0, 20, 20)}},
        {"letters side by side stay apart", {R(5, 5, 14, 20), R(16, 5, 25, 20)}, {R(5, 5, 14, 20), R(16, 5, 25, 20)}},
        {"a long thin rule touching two letters is no part of them",
         {R(38, 0, 40, 119), R(0, 10, 39, 49), R(0, 60, 39, 99)},
         {R(38, 0, 40, 119), R(0, 10, 39, 49), R(0, 60, 39, 99)}},
        {"a lone piece above a letter joins it; the letter takes its place",
         {R(20, 5, 23, 12), R(10, 10, 40, 40), R(50, 20, 60, 30)},
         {R(10, 5, 40, 40), R(50, 20, 60, 30)}},
        {"ten pieces inside a frame are joined", DotsInFrame(10), {R(0, 0, 209, 29)}},
        {"eleven pieces inside a frame are left alone", DotsInFrame(11), DotsInFrame(11)},
    };
    for (const JoinCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        HandContext h(400, 200);
        h.AddAll(tc.boxes);
        const bool joined = LineSkewJoinCharacterParts(&h.ctx);
        // Each join takes a record off the list, so a differing size is the sign that something
        // was joined. The empty list has equal sizes and must report false.
        EXPECT_EQ(joined, tc.expected.size() != tc.boxes.size());
        const std::vector<Rect16> got = ListBoxes(h.ctx);
        // This must be fatal, since the loop below indexes the expected boxes by the positions of
        // the found ones.
        ASSERT_EQ(got.size(), tc.expected.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], tc.expected[i]) << i << ": " << Str(got[i]);
        // The joined record's estimates and centre describe its new box.
        for (const LineSkewComponent* c = h.ctx.components; c; c = c->next) {
            EXPECT_EQ(c->topEst, c->rect.top);
            EXPECT_EQ(c->bottomEst, c->rect.bottom);
            // For the joined box (10,5)-(40,40) the centre is 10 + 15 = 25. Components that took
            // no part in a join must satisfy this as well.
            EXPECT_EQ(c->centreX, c->rect.left + RectWidth(c->rect) / 2);
        }
    }
}

// Uses the same ring and dot that the table joins, so the only thing that can stop the join is the
// line pointer. It is set on the inner piece first and then on the outer one, because either alone
// must be enough.
TEST(TextLineHelpersTest, JoinLeavesComponentsOfLinesAlone) {
    HandContext h(100, 100);
    h.AddAll({R(10, 10, 30, 30), R(18, 18, 21, 21)});
    // A stack object must stay off the context's list, as the context frees the lines it owns.
    LineSkewLine line;  // not on the context's list
    h.At(1)->line = &line;
    EXPECT_FALSE(LineSkewJoinCharacterParts(&h.ctx));
    EXPECT_EQ(ListBoxes(h.ctx).size(), 2u);
    // Cleared so that the second half tests the outer piece's line pointer alone.
    h.At(1)->line = nullptr;
    h.At(0)->line = &line;
    EXPECT_FALSE(LineSkewJoinCharacterParts(&h.ctx));
    EXPECT_EQ(ListBoxes(h.ctx).size(), 2u);
    EXPECT_FALSE(LineSkewJoinCharacterParts(nullptr));
}

// Draws a ring with a dot in its hole and a plain square beside it, traces
// the page as the builder does and joins: the dot goes into the ring, the
// square stays.
TEST(TextLineHelpersTest, TracedRingAbsorbsItsDot) {
    GreyImage img(80, 40, 255);
    const int cx = 20, cy = 20;
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            // Squared distances avoid a root. On the row through the centre the ring inks columns
            // 8 to 11 and 29 to 32; the dot covers 18 to 22, so six white columns on each side
            // keep the two apart as separate components.
            if (d2 <= 12 * 12 && d2 >= 9 * 9) img.at(x, y) = 0;                       // ring 25 x 25
            if (std::abs(x - cx) <= 2 && std::abs(y - cy) <= 2) img.at(x, y) = 0;     // dot 5 x 5
            if (x >= 50 && x <= 69 && y >= 10 && y <= 29) img.at(x, y) = 0;           // square
        }
    }
    base::BITMAPPTR dib = testsupport::GreyToDib1(img);
    LineSkewContext ctx;
    LineSkewContextInit(&ctx, dib);
    ASSERT_NE(LineSkewBuildPageMap(&ctx, dib), nullptr);
    // The work area has to exist before the search, which stores what it finds there. Sixteen
    // records are ample for three shapes.
    ctx.work = static_cast<LineSkewComponent*>(std::malloc(sizeof(LineSkewComponent) * 16));
    ctx.workCapacity = 16;
    // The 1 is a result code, not a number of components: three boxes are found below.
    ASSERT_EQ(LineSkewFindComponents(&ctx), 1);
    // The bitmap is needed only up to here; the join and the checks after it run without it.
    std::free(dib.header);

    std::vector<Rect16> before = ListBoxes(ctx);
    ASSERT_EQ(before.size(), 3u);
    // The list is ordered by top edge, 8, 10 and 18, so the square stands between the ring and its
    // dot. The join therefore has to pair components that are not next to each other in the list.
    EXPECT_EQ(before[0], R(8, 8, 32, 32));
    EXPECT_EQ(before[1], R(50, 10, 69, 29));
    EXPECT_EQ(before[2], R(18, 18, 22, 22));

    EXPECT_TRUE(LineSkewJoinCharacterParts(&ctx));
    const std::vector<Rect16> after = ListBoxes(ctx);
    ASSERT_EQ(after.size(), 2u);
    // The dot lies wholly inside the ring, so the union leaves the ring's box as it was.
    EXPECT_EQ(after[0], R(8, 8, 32, 32));
    EXPECT_EQ(after[1], R(50, 10, 69, 29));

    // Writes a picture for inspection only when the environment variable names a directory; the
    // checks above don't depend on it.
    if (const char* dir = std::getenv("LEXISCOPE_WRITE_PNG")) {
        GreyImage out = img;
        for (const Rect16& r : after) {
            // The edges are inclusive, so the loops run up to and including right and bottom.
            for (int x = r.left; x <= r.right; ++x) out.at(x, r.top) = out.at(x, r.bottom) = 128;
            for (int y = r.top; y <= r.bottom; ++y) out.at(r.left, y) = out.at(r.right, y) = 128;
        }
        testsupport::WritePng(std::string(dir) + "/ring_and_dot_joined.png", out);
    }
}

// ---------------------------------------------------------------------------
// Neighbours in four directions.

struct NeighbourCase {
    const char* name;
    std::vector<Rect16> boxes;  // in list order
    int centre;                 // index of the component asked about
    int below, above, left, right;  // indices, -1 for none
    // A gap is the difference between the facing edges, not the number of blank pixels between
    // them: bottom 29 and top 35 give 6, and touching boxes give 1. A side without a neighbour
    // holds kNoNeighbourGap.
    int gapBelow, gapAbove, gapLeft, gapRight;
};

TEST(TextLineHelpersTest, FindNeighboursTable) {
    constexpr int kNone = kNoNeighbourGap;
    // A neighbour must share a row or column with the centre without intersecting it. The smallest
    // gap wins, then the longest shared edge, then the first in the list. In the third case both
    // left boxes have gap 20 - 12 = 8, but one shares 1 row and the other 8, so index 2 wins. On
    // the right, 7 shared rows beat 2, and there the winner comes earlier in the list.
    const std::vector<NeighbourCase> cases = {
        {"one on every side, the nearer below wins",
         {R(20, 5, 29, 12), R(20, 20, 29, 29), R(5, 22, 12, 27), R(33, 24, 40, 26), R(22, 35, 27, 40),
          R(18, 50, 31, 55)},
         1, 4, 0, 2, 3, 6, 8, 8, 4},
        {"diagonal and intersecting components are no neighbours",
         {R(5, 5, 12, 12), R(20, 20, 29, 29), R(25, 25, 35, 35), R(35, 35, 40, 40)},
         1, -1, -1, -1, -1, kNone, kNone, kNone, kNone},
        {"equal gaps: the longer shared edge wins, whatever the list order",
         {R(20, 20, 29, 29), R(5, 20, 12, 20), R(5, 20, 12, 27), R(38, 21, 45, 27), R(38, 28, 45, 35)},
         0, -1, -1, 2, 3, kNone, kNone, 8, 9},
        {"equal gaps and equal shared edges: the first found stays",
         {R(20, 20, 29, 29), R(5, 22, 12, 25), R(5, 24, 12, 27)},
         0, -1, -1, 1, -1, kNone, kNone, 8, kNone},
        {"equal gaps below: the later, wider one wins",
         {R(20, 20, 29, 29), R(20, 35, 21, 40), R(20, 35, 29, 40), R(10, 90, 40, 95)},
         0, 2, -1, -1, -1, 6, kNone, kNone, kNone},
        {"adjacent neighbours at the page border have gap 1",
         {R(0, 0, 9, 9), R(10, 0, 19, 9), R(0, 10, 9, 19)},
         0, 2, -1, -1, 1, 1, kNone, kNone, 1},
        {"alone on the page", {R(0, 0, 9, 9)}, 0, -1, -1, -1, -1, kNone, kNone, kNone, kNone},
    };
    for (const NeighbourCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        HandContext h(100, 100);
        h.AddAll(tc.boxes);
        LineSkewNeighbours n;
        n.gapBelow = -7;  // overwritten
        LineSkewFindNeighbours(&h.ctx, h.At(tc.centre), &n);
        // Turns -1 into null here, because At would answer a negative index with the first
        // component.
        auto at = [&](int i) { return i < 0 ? nullptr : h.At(i); };
        EXPECT_EQ(n.below, at(tc.below));
        EXPECT_EQ(n.above, at(tc.above));
        EXPECT_EQ(n.left, at(tc.left));
        EXPECT_EQ(n.right, at(tc.right));
        EXPECT_EQ(n.gapBelow, tc.gapBelow);
        EXPECT_EQ(n.gapAbove, tc.gapAbove);
        EXPECT_EQ(n.gapLeft, tc.gapLeft);
        EXPECT_EQ(n.gapRight, tc.gapRight);
    }
}

TEST(TextLineHelpersTest, FindNeighboursOfNothingIsEmpty) {
    HandContext h(50, 50);
    // The second box lies 11 below the first, so a search with both arguments present would have
    // something to find. The empty answers thus come from the null argument.
    h.AddAll({R(0, 0, 9, 9), R(0, 20, 9, 29)});
    LineSkewNeighbours n;
    LineSkewFindNeighbours(&h.ctx, nullptr, &n);
    EXPECT_EQ(n.below, nullptr);
    EXPECT_EQ(n.gapBelow, kNoNeighbourGap);
    LineSkewFindNeighbours(nullptr, h.At(0), &n);
    EXPECT_EQ(n.below, nullptr);
}

// ---------------------------------------------------------------------------
// Line-size histogram.

struct LineSpec {
    int body, ascender, descender;
    // False gives the line no first component and a count of 0, as for a line whose components
    // have all been taken away.
    bool hasComponents;
};

struct HistogramCase {
    const char* name;
    std::vector<LineSpec> lines;
    int counted;
    std::vector<std::pair<int, int>> bins;  // (bin, count); every other bin is 0
};

TEST(TextLineHelpersTest, LineSizeHistogramTable) {
    // The size is body + ascender + descender, and its bin is the size divided by 3, rounded down:
    // 21 goes to bin 7, 20 to bin 6 and 299 to bin 99. An unmeasured line adds up to -3, which
    // would land in bin -1, before the array, if it were counted.
    const std::vector<HistogramCase> cases = {
        {"no lines", {}, 0, {}},
        {"sizes 0 and 2 share bin 0, 3 opens bin 1", {{0, 0, 0, true}, {1, 1, 0, true}, {1, 1, 1, true}}, 3,
         {{0, 2}, {1, 1}}},
        {"a typical line: 12 + 5 + 4 = 21 in bin 7", {{12, 5, 4, true}, {12, 4, 4, true}}, 2, {{7, 1}, {6, 1}}},
        {"299 is the last size counted, 300 is not", {{200, 90, 9, true}, {200, 90, 10, true}}, 1, {{99, 1}}},
        {"unmeasured lines (all -1) and emptied lines are not counted",
         {{-1, -1, -1, true}, {12, 5, 4, false}, {30, 6, 6, true}}, 1, {{14, 1}}},
    };
    for (const HistogramCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        HandContext h(100, 100);
        h.AddAll({R(0, 0, 9, 9)});
        // All lines can share one component, since these cases only need a line to have one or
        // not.
        for (const LineSpec& s : tc.lines) h.AddLine(s.body, s.ascender, s.descender, s.hasComponents ? h.At(0) : nullptr);
        std::vector<int32_t> bins(kLineSizeHistogramBins, 77);  // cleared by the call
        EXPECT_EQ(LineSkewLineSizeHistogram(&h.ctx, bins.data()), tc.counted);
        std::vector<int32_t> expected(kLineSizeHistogramBins, 0);
        for (auto [bin, count] : tc.bins) expected[bin] = count;
        // Comparing the whole array also catches counts in bins that the case doesn't list.
        EXPECT_EQ(bins, expected);
    }
}

TEST(TextLineHelpersTest, LineSizeHistogramFitsTheStatisticsArray) {
    // The histogram is laid out as the statistics array's height histograms.
    HandContext h(100, 100);
    h.AddAll({R(0, 0, 9, 9)});
    h.AddLine(20, 4, 4, h.At(0));
    constexpr int kHeightCounts = 302;
    // The bins must end exactly where the statistics array ends; a change to either size that
    // breaks this stops the build instead of letting the call write past the array.
    static_assert(kHeightCounts + kLineSizeHistogramBins == kStatisticsSize);
    // A marker in the slot just before the bins, to show that clearing them does not reach
    // backwards.
    h.ctx.statistics[kHeightCounts - 1] = 5;
    EXPECT_EQ(LineSkewLineSizeHistogram(&h.ctx, h.ctx.statistics + kHeightCounts), 1);
    // 20 + 4 + 4 = 28, which falls in bin 9.
    EXPECT_EQ(h.ctx.statistics[kHeightCounts + 9], 1);
    EXPECT_EQ(h.ctx.statistics[kHeightCounts - 1], 5) << "nothing before the bins is touched";
    // Without a context the bins are still cleared: bin 9 held 1 from the call before and must
    // drop to 0. Without bins the call just returns 0.
    EXPECT_EQ(LineSkewLineSizeHistogram(nullptr, h.ctx.statistics + kHeightCounts), 0);
    EXPECT_EQ(h.ctx.statistics[kHeightCounts + 9], 0);
    EXPECT_EQ(LineSkewLineSizeHistogram(&h.ctx, nullptr), 0);
}

// ---------------------------------------------------------------------------
// One component just below another.

struct BelowCase {
    const char* name;
    Rect16 lower;
    Rect16 area;
    int distance;
    bool expected;
};

TEST(TextLineHelpersTest, LiesJustBelowTable) {
    const Rect16 kPage = R(0, 0, 99, 99);
    // The upper box covers columns and rows 10 to 19. The distance is the lower top minus 19 and
    // may equal the limit: top 24 gives 5, which passes with 5 and fails with 4. The boxes must
    // also share a column, where column 19 alone is enough, and the lower box must meet the area,
    // where the single pixel (19,30) is enough.
    const std::vector<BelowCase> cases = {
        {"adjacent row, distance 1", R(10, 20, 19, 25), kPage, 1, true},
        {"adjacent row, distance 0", R(10, 20, 19, 25), kPage, 0, false},
        {"five rows down, distance 5", R(10, 24, 19, 30), kPage, 5, true},
        {"five rows down, distance 4", R(10, 24, 19, 30), kPage, 4, false},
        {"sharing a row is not below", R(10, 19, 19, 25), kPage, 10, false},
        {"above is not below", R(10, 0, 19, 5), kPage, 10, false},
        {"one shared column is enough", R(19, 22, 25, 30), kPage, 5, true},
        {"no shared column", R(20, 22, 25, 30), kPage, 5, false},
        {"outside the area", R(10, 22, 19, 30), R(0, 40, 99, 60), 5, false},
        {"touching the area in one pixel", R(10, 22, 19, 30), R(19, 30, 40, 60), 5, true},
        {"negative distance", R(10, 20, 19, 25), kPage, -1, false},
        {"at the last page row", R(10, 99, 19, 99), kPage, 80, true},
    };
    LineSkewComponent upper;
    // Only the boxes are filled in; the two records are on no list and belong to no context.
    upper.rect = R(10, 10, 19, 19);
    for (const BelowCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        LineSkewComponent lower;
        lower.rect = tc.lower;
        EXPECT_EQ(LineSkewLiesJustBelow(&upper, &lower, tc.area, tc.distance), tc.expected);
        // The relation is not symmetric: upper never lies below what lies below it.
        if (tc.expected) {
            EXPECT_FALSE(LineSkewLiesJustBelow(&lower, &upper, tc.area, tc.distance));
        }
    }
    EXPECT_FALSE(LineSkewLiesJustBelow(nullptr, &upper, kPage, 5));
    EXPECT_FALSE(LineSkewLiesJustBelow(&upper, nullptr, kPage, 5));
}

}  // namespace
}  // namespace lexiscope::layout
