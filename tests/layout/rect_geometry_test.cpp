// Rectangle geometry: the quarter-turn mapping against the pixel mapping it
// stands for, the y-up and y-down predicate families as case tables, and the
// node versions that bring vertical nodes back to page coordinates.
#include "engine/layout/rect_geometry.h"

#include <gtest/gtest.h>

#include <random>

using namespace lexiscope::base;

namespace lexiscope::layout {

// Readable boxes in failure messages (found by argument-dependent lookup).
void PrintTo(const Rect16& r, std::ostream* os) {
    *os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

namespace {

Rect16 Box(int l, int t, int r, int b) {
    return Rect16{static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r),
                  static_cast<int16_t>(b)};
}

TEST(RectGeometry, PackedFormKeepsEdgeOrder) {
    const Rect16 r = Box(-2, 300, 40, -5);
    EXPECT_EQ(r.Packed() & 0xFFFF, 0xFFFEu);
    EXPECT_EQ((r.Packed() >> 16) & 0xFFFF, 300u);
    EXPECT_EQ(Rect16::FromPacked(r.Packed()), r);
}

TEST(RectGeometry, RotateTable) {
    struct Case {
        int16_t type, a, b;
        Rect16 in, out;
    } cases[] = {
        {3, 0, 100, Box(10, 50, 20, 40), Box(49, 20, 59, 10)},
        {1, 100, 0, Box(49, 20, 59, 10), Box(10, 50, 20, 40)},
        {2, 100, 50, Box(10, 30, 20, 20), Box(79, 29, 89, 19)},
        {0, 9, 9, Box(20, 10, 5, 40), Box(5, 40, 20, 10)},  // only put in order
        {7, 9, 9, Box(20, 10, 5, 40), Box(5, 40, 20, 10)},
        {-1, 9, 9, Box(1, 4, 3, 2), Box(1, 4, 3, 2)},
    };
    for (const auto& c : cases) {
        Rect16 r = c.in;
        EXPECT_EQ(RotateRect16(r, c.type, c.a, c.b), 1);
        EXPECT_EQ(r, c.out) << "type " << c.type;
        EXPECT_EQ(RotatedRect16(c.in, c.type, c.a, c.b), c.out);
        Rect16 extentsFirst = c.in;
        EXPECT_EQ(RotateRect16(c.a, c.b, extentsFirst, c.type), 1);
        EXPECT_EQ(extentsFirst, c.out);
    }
    // Type 1 within a 100-wide image, extents first.
    Rect16 r = Box(10, 20, 30, 5);
    RotateRect16(100, 0, r, 1);
    EXPECT_EQ(r, Box(5, 89, 20, 69));
}

// Type 3 within (W, H) is the pixel map (x, y) -> (H - 1 - y, x) and type 1
// within (H, W) its inverse, for every box of the page.
TEST(RectGeometry, QuarterTurnsFollowThePixelMapAndInvertEachOther) {
    const int W = 37, H = 23;
    std::mt19937 rng(7);
    for (int i = 0; i < 500; ++i) {
        const int l = std::uniform_int_distribution<int>(0, W - 1)(rng);
        const int r = std::uniform_int_distribution<int>(l, W - 1)(rng);
        const int b = std::uniform_int_distribution<int>(0, H - 1)(rng);
        const int t = std::uniform_int_distribution<int>(b, H - 1)(rng);
        const Rect16 page = Box(l, t, r, b);
        const Rect16 turned = RotatedRect16(page, kTurnFromPage, W, H);
        // Corners map to corners.
        EXPECT_EQ(turned.left, H - 1 - t);
        EXPECT_EQ(turned.right, H - 1 - b);
        EXPECT_EQ(turned.bottom, l);
        EXPECT_EQ(turned.top, r);
        EXPECT_EQ(RotatedRect16(turned, kTurnToPage, H, W), page);
        // A half turn twice is the identity.
        EXPECT_EQ(RotatedRect16(RotatedRect16(page, kTurnHalf, W, H), kTurnHalf, W, H), page);
    }
}

TEST(RectGeometry, NodeRotateKeepsTheBoxValue) {
    LayoutNode n{};
    n.box = Box(10, 50, 20, 40);
    n.boxValue = 321;
    LayoutNodeRotate(&n, kTurnFromPage, 0, 100);
    EXPECT_EQ(n.box, Box(49, 20, 59, 10));
    EXPECT_EQ(n.boxValue, 321);
    LayoutNodeRotate(nullptr, 1, 1, 1);
}

TEST(RectGeometry, CoverTable) {
    struct Case {
        const char* name;
        Rect16 a, b;
        int pct, x, y;
    } cases[] = {
        {"touching, no shared column", Box(0, 9, 4, 0), Box(5, 9, 9, 0), 1, 2, 0},
        {"one column apart", Box(0, 9, 4, 0), Box(6, 9, 9, 0), 50, 1, 0},
        {"half covered at 50", Box(0, 9, 4, 0), Box(0, 9, 9, 0), 50, 0, 0},
        {"half covered at 51", Box(0, 9, 4, 0), Box(0, 9, 9, 0), 51, 2, 0},
        {"y apart", Box(0, 9, 9, 5), Box(0, 3, 9, 0), 10, 0, 1},
        {"y 3 of 4 rows at 75", Box(0, 9, 9, 1), Box(0, 3, 9, 0), 75, 0, 0},
        {"y 3 of 4 rows at 76", Box(0, 9, 9, 1), Box(0, 3, 9, 0), 76, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Rect16CoverX(c.a, c.b, c.pct), c.x);
        EXPECT_EQ(Rect16CoverY(c.a, c.b, c.pct), c.y);
    }
}

TEST(RectGeometry, OverlapTable) {
    const Rect16 b = Box(10, 19, 19, 10);  // 10 x 10
    struct Case {
        const char* name;
        Rect16 a;
        int pct, lenient, expected;
    } cases[] = {
        {"8 x 10 at default 78", Box(12, 30, 30, 0), 0, 0, 0},
        {"7 x 10 at default 78", Box(13, 30, 30, 0), 0, 0, 2},
        {"7 x 10 lenient: full height", Box(13, 30, 30, 0), 0, 1, 0},
        {"7 x 7 lenient", Box(13, 16, 30, 0), 0, 1, 2},
        {"7 x 10 at 70", Box(13, 30, 30, 0), 70, 0, 0},
        {"apart in x", Box(21, 30, 30, 0), 0, 1, 1},
        {"apart in y", Box(0, 8, 30, 0), 0, 1, 1},
        {"touching edge", Box(20, 30, 30, 0), 0, 0, 2},
        {"touching edge lenient: full height", Box(20, 30, 30, 0), 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Rect16Overlap(c.a, b, c.pct, c.lenient), c.expected);
    }
    // b inside a answers 0 whatever the percentage; a small a inside a large b
    // is judged by the share of b it covers.
    EXPECT_EQ(Rect16Overlap(Box(0, 100, 100, 0), b, 100, 0), 0);
    EXPECT_EQ(Rect16Overlap(b, Box(0, 100, 100, 0), 1, 0), 2);
    EXPECT_EQ(Rect16Overlap(b, Box(0, 19, 100, 10), 9, 0), 0);
    EXPECT_EQ(Rect16Overlap(b, Box(0, 19, 100, 10), 10, 0), 2);
    // Page-sized boxes do not overflow the products.
    EXPECT_EQ(Rect16Overlap(Box(0, 30000, 30000, 0), Box(1, 32000, 32000, 1), 99, 0), 2);
}

TEST(RectGeometry, GapTable) {
    struct Case {
        const char* name;
        Rect16 a, b;
        int gap0, gap1, gapX, gapY;
    } cases[] = {
        {"same row, columns 0-4 and 8-9", Box(0, 9, 4, 0), Box(8, 9, 9, 0), 4, 999, 4, -9},
        {"shared corner pixel", Box(0, 9, 4, 0), Box(4, 20, 9, 9), -1, -1, 0, 0},
        {"same column, rows apart", Box(0, 9, 4, 0), Box(2, 30, 3, 12), 999, 3, -1, 3},
        {"adjacent columns", Box(0, 9, 4, 0), Box(5, 9, 9, 0), 1, 999, 1, -9},
        {"diagonal apart", Box(0, 9, 4, 0), Box(10, 40, 20, 30), 999, 999, 6, 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Rect16Gap(c.a, c.b, 0), c.gap0);
        EXPECT_EQ(Rect16Gap(c.a, c.b, 1), c.gap1);
        EXPECT_EQ(Rect16GapX(c.a, c.b), c.gapX);
        EXPECT_EQ(Rect16GapY(c.a, c.b), c.gapY);
    }
}

TEST(RectGeometry, UnionIntersectionAndPlainTests) {
    Rect16 out = Box(1, 1, 1, 1);
    Rect16Union(Rect16{}, Box(500, 900, 700, 800), &out);
    EXPECT_EQ(out, Box(500, 900, 700, 800)) << "an all-zero first box gives the second";
    Rect16Union(Box(0, 5, 3, 1), Box(2, 9, 8, 4), &out);
    EXPECT_EQ(out, Box(0, 9, 8, 1));

    EXPECT_TRUE(Rect16Intersection(Box(0, 9, 5, 0), Box(5, 20, 9, 9), &out));
    EXPECT_EQ(out, Box(5, 9, 5, 9));
    out = Box(7, 7, 7, 7);
    EXPECT_FALSE(Rect16Intersection(Box(0, 9, 5, 0), Box(6, 20, 9, 0), &out));
    EXPECT_EQ(out, Box(7, 7, 7, 7)) << "untouched";

    EXPECT_TRUE(Rect16Intersects(Box(0, 9, 5, 0), Box(5, 20, 9, 9)));
    EXPECT_FALSE(Rect16Intersects(Box(0, 9, 5, 0), Box(5, 20, 9, 10)));
    EXPECT_TRUE(Rect16Contains(Box(0, 9, 5, 0), Box(0, 9, 5, 0)));
    EXPECT_FALSE(Rect16Contains(Box(0, 9, 5, 0), Box(0, 10, 5, 0)));
    EXPECT_TRUE(Rect16OverlapX(Box(0, 9, 5, 0), Box(5, 90, 9, 80)));
    EXPECT_FALSE(Rect16OverlapY(Box(0, 9, 5, 0), Box(5, 90, 9, 80)));
    EXPECT_EQ(Rect16OverlapLength(Box(0, 9, 5, 0), Box(3, 20, 9, 7), 0), 3);
    EXPECT_EQ(Rect16OverlapLength(Box(0, 9, 5, 0), Box(3, 20, 9, 7), 1), 3);
    EXPECT_EQ(Rect16OverlapLength(Box(0, 9, 5, 0), Box(8, 20, 9, 7), 0), -2);
    EXPECT_TRUE(Rect16Equal(Box(1, 2, 3, 0), Box(1, 2, 3, 0)));
}

TEST(RectGeometry, DownPredicatesUseRowsCountedFromTheTop) {
    // y-down: top <= bottom.
    const Rect16 a = Box(0, 0, 9, 9);
    const Rect16 below = Box(0, 12, 9, 20);
    EXPECT_FALSE(RectDownIntersects(a, below));
    EXPECT_TRUE(RectDownIntersects(a, Box(9, 9, 20, 20)));
    EXPECT_TRUE(RectDownOverlapX(a, below));
    EXPECT_FALSE(RectDownOverlapY(a, below));
    EXPECT_TRUE(RectDownContains(a, Box(2, 2, 9, 9)));
    EXPECT_FALSE(RectDownContains(a, Box(2, 2, 9, 10)));
    EXPECT_EQ(RectDownRowGap(a, below), 3);
    EXPECT_EQ(RectDownOverlapLength(a, Box(0, 5, 9, 20), 1), 5);

    int kind = -9;
    EXPECT_EQ(RectDownGapKind(a, below, 1, &kind), 3);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(RectDownGapKind(a, below, 0, &kind), -9);  // gap along x whatever the kind
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(RectDownGapKind(a, Box(5, 5, 20, 20), 0, &kind), -1);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(RectDownGapKind(a, below, 1, nullptr), 3);
    EXPECT_EQ(RectDownGap(a, below, 1), 3);
    EXPECT_EQ(RectDownGap(a, below, 0), kGapNotFacing);

    // Centres (0+9)/2 = 4 and (12+20)/2 = 16; negative halves round down.
    EXPECT_EQ(RectDownCentreGap(a, below, 1, &kind), 12);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(RectDownCentreGap(Box(-3, 0, 0, 0), Box(0, 0, 0, 0), 0, nullptr), 2);

    struct Case {
        const char* name;
        Rect16 a, b;
        int pct;
        int coverY, coverYBoth, coverX, coverXBoth, overlap;
    } cases[] = {
        // b rows 5-14 (10 rows), a rows 0-9: 5 shared rows.
        {"half the rows", Box(0, 0, 9, 9), Box(0, 5, 9, 14), 50, 0, 0, 0, 0, 0},
        {"half the rows at 60", Box(0, 0, 9, 9), Box(0, 5, 9, 14), 60, 2, 2, 0, 0, 2},
        // a taller than b: b fully covered but a only by 5 of 20 rows.
        {"both heights", Box(0, 0, 9, 19), Box(0, 15, 9, 24), 50, 0, 2, 0, 0, 0},
        {"wide a", Box(0, 0, 39, 9), Box(30, 0, 39, 9), 50, 0, 0, 0, 2, 0},
        {"apart", Box(0, 0, 9, 9), Box(0, 11, 9, 14), 50, 1, 1, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RectDownCoverY(c.a, c.b, c.pct), c.coverY);
        EXPECT_EQ(RectDownCoverYBoth(c.a, c.b, c.pct), c.coverYBoth);
        EXPECT_EQ(RectDownCoverX(c.a, c.b, c.pct), c.coverX);
        EXPECT_EQ(RectDownCoverXBoth(c.a, c.b, c.pct), c.coverXBoth);
        EXPECT_EQ(RectDownOverlap(c.a, c.b, c.pct, 0), c.overlap);
    }
}

// A vertical node holds its box turned; the node tests compare page boxes.
struct NodePair {
    static constexpr int W = 200, H = 100;
    LayoutNode vertical{}, horizontal{};
    NodePair(Rect16 verticalPage, Rect16 horizontalPage) {
        vertical.box = RotatedRect16(verticalPage, kTurnFromPage, W, H);
        vertical.direction = 0x10000 | 30;
        horizontal.box = horizontalPage;
    }
};

TEST(RectGeometry, NodeTestsCompareVerticalNodesInPageCoordinates) {
    // Page boxes: a column at x 10-19, rows 10-89; a word to its right on rows 40-49.
    NodePair p(Box(10, 89, 19, 10), Box(25, 49, 60, 40));
    const int W = NodePair::W, H = NodePair::H;
    EXPECT_EQ(LayoutNodeGapX(&p.vertical, &p.horizontal, W, H), 6);
    EXPECT_EQ(LayoutNodeGap(&p.vertical, &p.horizontal, 0, W, H), 6);
    EXPECT_EQ(LayoutNodeGap(&p.vertical, &p.horizontal, 1, W, H), kGapNotFacing);
    EXPECT_TRUE(LayoutNodeOverlapY(&p.vertical, &p.horizontal, W, H));
    EXPECT_FALSE(LayoutNodeOverlapX(&p.vertical, &p.horizontal, W, H));
    EXPECT_FALSE(LayoutNodeIntersects(&p.vertical, &p.horizontal, W, H));
    EXPECT_EQ(LayoutNodeOverlap(&p.vertical, &p.horizontal, 0, 0, W, H), 1);
    EXPECT_EQ(LayoutNodeCoverY(&p.vertical, &p.horizontal, 100, W, H), 0);
    EXPECT_EQ(LayoutNodeCover(&p.vertical, &p.horizontal, 100, 0, W, H), 1);
    EXPECT_EQ(LayoutNodeOverlapLength(&p.vertical, &p.horizontal, 1, W, H), 10);
    EXPECT_EQ(LayoutNodeBottomGap(&p.vertical, Box(0, 5, 0, 4), W, H), 6);
    EXPECT_EQ(LayoutNodeBottomGapReversed(&p.vertical, Box(0, 5, 0, 4), W, H), -6);
    // In its stored (turned) frame the vertical box would sit elsewhere.
    EXPECT_NE(Rect16GapX(p.vertical.box, p.horizontal.box), 6);

    // The word moved over the column intersects it.
    NodePair q(Box(10, 89, 19, 10), Box(15, 49, 60, 40));
    EXPECT_TRUE(LayoutNodeIntersects(&q.vertical, &q.horizontal, W, H));
    EXPECT_TRUE(LayoutNodeContains(&q.vertical, &q.vertical, W, H));

    // Two vertical nodes compare in their shared turned frame.
    LayoutNode other = q.vertical;
    other.box.left = static_cast<int16_t>(other.box.right + 2);
    other.box.right = static_cast<int16_t>(other.box.right + 5);
    EXPECT_FALSE(LayoutNodeIntersects(&q.vertical, &other, W, H));

    // Missing nodes answer as boxes far apart.
    EXPECT_FALSE(LayoutNodeIntersects(nullptr, &p.horizontal, W, H));
    EXPECT_EQ(LayoutNodeGap(&p.vertical, nullptr, 0, W, H), kGapNotFacing);
    EXPECT_EQ(LayoutNodeOverlap(nullptr, nullptr, 0, 0, W, H), 1);
}

TEST(RectGeometry, NodeUnionTakesTheSecondBoxIntoTheFirstFrame) {
    const int W = NodePair::W, H = NodePair::H;
    NodePair p(Box(10, 89, 19, 10), Box(25, 49, 60, 40));
    Rect16 out{};
    // Into the vertical node's turned frame: the word turned with type 3.
    ASSERT_TRUE(LayoutNodeUnion(&p.vertical, &p.horizontal, &out, W, H));
    const Rect16 wordTurned = RotatedRect16(p.horizontal.box, kTurnFromPage, W, H);
    EXPECT_EQ(out, Box(std::min(p.vertical.box.left, wordTurned.left),
                       std::max(p.vertical.box.top, wordTurned.top),
                       std::max(p.vertical.box.right, wordTurned.right),
                       std::min(p.vertical.box.bottom, wordTurned.bottom)));
    // Into the page frame of the horizontal node: the column turned back.
    ASSERT_TRUE(LayoutNodeUnion(&p.horizontal, &p.vertical, &out, W, H));
    EXPECT_EQ(out, Box(10, 89, 60, 10));
    // The all-zero rule of Rect16Union does not apply to nodes.
    LayoutNode zero{};
    LayoutNode far{};
    far.box = Box(50, 60, 70, 40);
    ASSERT_TRUE(LayoutNodeUnion(&zero, &far, &out, W, H));
    EXPECT_EQ(out, Box(0, 60, 70, 0));
    EXPECT_FALSE(LayoutNodeUnion(nullptr, &far, &out, W, H));

    EXPECT_TRUE(LayoutNodeIntersection(&far, Box(60, 100, 100, 50), &out));
    EXPECT_EQ(out, Box(60, 60, 70, 50));
    EXPECT_FALSE(LayoutNodeIntersection(&far, &zero, &out));
}

}  // namespace
}  // namespace lexiscope::layout
