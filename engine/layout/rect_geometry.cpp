// Rectangle geometry: the quarter-turn mapping between a page and its turned
// copy, and the touch / overlap / gap tests every layout stage uses on boxes
// (y-up in the layout tree, y-down in the text-line builder) and on nodes.
//
// Notes:
//  1. All overlaps and gaps are computed in int and stored as signed 16-bit
//     values where the tests define them that way; products of the
//     percentage tests are taken in 64 bits so no size can overflow them.
#include "engine/layout/rect_geometry.h"

#include <algorithm>
#include <cstdlib>

namespace lexiscope::layout {

namespace {

// Tests multiply by 100 instead of dividing, so borderline cases stay exact: 7 of 9 columns at 78
// % compares 700 with 702 and fails.
constexpr int kPercentScale = 100;

int WidthOf(base::Rect16 r) { return r.right - r.left + 1; }
// Valid only for boxes with top >= bottom. Rows 0 to 9 give 10 here, while HeightDown on the same
// y-up box would give -8.
int HeightUp(base::Rect16 r) { return r.top - r.bottom + 1; }
int HeightDown(base::Rect16 r) { return r.bottom - r.top + 1; }

// A y-down box as the y-up tests read it (top and bottom swapped): every
// y-down test is its y-up twin on flipped boxes.
base::Rect16 FlippedY(base::Rect16 r) { return base::Rect16{r.left, r.bottom, r.right, r.top}; }

// Only OverlapTest substitutes the default. The cover tests use the percentage as given, so 0
// there accepts every overlap that is not negative.
int EffectivePercent(int pct) { return pct == 0 ? kDefaultOverlapPercent : pct; }

// 1 when overlap < 0, 2 when it covers less than pct % of each given extent.
int CoverTest(int overlap, int pct, int extent) {
    // An overlap of 0 means the boxes are adjacent with no shared pixel. That is not "apart", so
    // it goes on to the percentage test.
    if (overlap < 0) return 1;
    // The comparison is strict, so covering exactly pct % passes. The operands are widened before
    // multiplying, because widening the product afterwards would be too late.
    if (int64_t{overlap} * kPercentScale < int64_t{pct} * extent) return 2;
    return 0;
}

int CoverTestBoth(int overlap, int pct, int extentA, int extentB) {
    if (overlap < 0) return 1;
    // Both extents must be covered, so the larger one decides. An overlap of 10 on widths 10 and
    // 40 at 50 % compares 1000 with 2000 and returns 2, although the narrow box is fully covered.
    if (int64_t{overlap} * kPercentScale < int64_t{pct} * extentB ||
        int64_t{overlap} * kPercentScale < int64_t{pct} * extentA) {
        return 2;
    }
    return 0;
}

// The shared body of Rect16Overlap and RectDownOverlap.
int OverlapTest(bool contains, int ox, int oy, int widthB, int heightB, int pct, int lenient) {
    // Containment wins before any arithmetic, so a contained box gives 0 even when pct is above
    // 100.
    if (contains) return 0;
    // Must come before the area product: with both overlaps negative, say -5 and -5, the product
    // would be a positive 25 and look like real cover.
    if (ox < 0 || oy < 0) return 1;
    const int64_t p = EffectivePercent(pct);
    // Area test against b alone. For a 10 x 10 b at 78 %, a 9 x 9 overlap gives 8100 >= 7800 and
    // passes, while 8 x 9 gives 7200 and does not.
    if (int64_t{ox} * oy * kPercentScale >= p * widthB * heightB) return 0;
    // With lenient set, one well covered side is enough. The 8 x 9 overlap that fails by area
    // passes here, since 800 >= 780.
    if (lenient != 0 &&
        (int64_t{ox} * kPercentScale >= p * widthB || int64_t{oy} * kPercentScale >= p * heightB)) {
        return 0;
    }
    return 2;
}

// A node's box in page coordinates: a vertical node's box turned back.
base::Rect16 PageBox(const LayoutNode* node, int width, int height) {
    if (!IsVertical(*node)) return node->box;
    // The turned frame's x axis runs along the page height, so the height goes in as extent A, the
    // one type 1 mirrors with.
    return RotatedRect16(node->box, kTurnToPage, static_cast<int16_t>(height),
                         static_cast<int16_t>(width));
}

// Rounds down for negative sums too, where plain division would round towards zero: 3 gives 1 and
// -3 gives -2. Centres therefore round the same way on both sides of zero.
int FloorHalf(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

}  // namespace

// ---------------------------------------------------------------------------
// Quarter turns.

base::Rect16 RotatedRect16(base::Rect16 rect, int16_t type, int16_t extentA, int16_t extentB) {
    // The edges are copied into ints first, so each new edge is computed from the old box and the
    // subtractions cannot wrap at 16 bits.
    const int l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    const int a = extentA, e = extentB;
    int nl = l, nt = t, nr = r, nb = b;
    switch (type) {
        case 1:
            // Old y becomes x, and old x is mirrored within A to become y. With A = 100, left 10,
            // top 30, right 19, bottom 20 becomes left 20, top 80, right 30, bottom 89, and the
            // swap below then makes top 89 and bottom 80.
            nl = b; nt = a - 1 - r; nr = t; nb = a - 1 - l;
            break;
        case 2:
            // Both axes are mirrored, x within A and y within B, so both pairs of edges come out
            // reversed and rely on the swaps below.
            nl = a - 1 - l; nt = e - 1 - t; nr = a - 1 - r; nb = e - 1 - b;
            break;
        case 3:
            // Undoes type 1 when B here equals the A used there. Left 20, top 89, right 30, bottom
            // 80 with B = 100 comes back as left 10, top 30, right 19, bottom 20 after the swap.
            nl = e - 1 - b; nt = r; nr = e - 1 - t; nb = l;
            break;
        default:
            break;
    }
    base::Rect16 out{static_cast<int16_t>(nl), static_cast<int16_t>(nt), static_cast<int16_t>(nr),
               static_cast<int16_t>(nb)};
    // Mirroring exchanges opposite edges, and the length and touch tests depend on ordered ones.
    if (out.left > out.right) std::swap(out.left, out.right);
    // The order restored is y-up. A y-down box passed through here comes back with top and bottom
    // exchanged, even for a type that does not turn.
    if (out.bottom > out.top) std::swap(out.bottom, out.top);
    return out;
}

int RotateRect16(base::Rect16& rect, int16_t type, int16_t extentA, int16_t extentB) {
    rect = RotatedRect16(rect, type, extentA, extentB);
    return 1;
}

int RotateRect16(int16_t extentA, int16_t extentB, base::Rect16& rect, int16_t type) {
    rect = RotatedRect16(rect, type, extentA, extentB);
    return 1;
}

void LayoutNodeRotate(LayoutNode* node, int16_t type, int16_t extentA, int16_t extentB) {
    if (!node) return;
    node->box = RotatedRect16(node->box, type, extentA, extentB);
}

// ---------------------------------------------------------------------------
// y-up predicates.

int16_t Rect16OverlapXLength(base::Rect16 a, base::Rect16 b) {
    // The + 1 counts inclusive edges. For columns 0 to 9, a box starting at 5 and reaching past 9
    // gives 5, one starting at 10 gives 0, and one starting at 12 gives -2, for the two free
    // columns between.
    return static_cast<int16_t>(std::min(a.right, b.right) - std::max(a.left, b.left) + 1);
}

int16_t Rect16OverlapYLength(base::Rect16 a, base::Rect16 b) {
    return static_cast<int16_t>(std::min(a.top, b.top) - std::max(a.bottom, b.bottom) + 1);
}

bool Rect16Intersects(base::Rect16 a, base::Rect16 b) {
    // The boxes are apart as soon as one lies wholly beyond the other on either axis. Adjacent
    // boxes share no pixel and do not intersect.
    return !(a.right < b.left || b.right < a.left || a.top < b.bottom || b.top < a.bottom);
}

// Needs at least one shared column, so adjacent boxes fail here although Rect16CoverX does not
// report them as apart.
bool Rect16OverlapX(base::Rect16 a, base::Rect16 b) { return a.right >= b.left && b.right >= a.left; }
bool Rect16OverlapY(base::Rect16 a, base::Rect16 b) { return a.top >= b.bottom && b.top >= a.bottom; }

bool Rect16Contains(base::Rect16 a, base::Rect16 b) {
    // Edges may coincide, so equal boxes contain each other.
    return b.left >= a.left && a.right >= b.right && a.top >= b.top && b.bottom >= a.bottom;
}

// The percentage refers to b, so swapping the arguments can change the answer. For columns 0 to 99
// and 90 to 109 the overlap of 10 is 50 % of the second box but 10 % of the first.
int Rect16CoverX(base::Rect16 a, base::Rect16 b, int pct) {
    return CoverTest(Rect16OverlapXLength(a, b), pct, WidthOf(b));
}

int Rect16CoverY(base::Rect16 a, base::Rect16 b, int pct) {
    return CoverTest(Rect16OverlapYLength(a, b), pct, HeightUp(b));
}

int Rect16Overlap(base::Rect16 a, base::Rect16 b, int pct, int lenient) {
    return OverlapTest(Rect16Contains(a, b), Rect16OverlapXLength(a, b),
                       Rect16OverlapYLength(a, b), WidthOf(b), HeightUp(b), pct, lenient);
}

int Rect16OverlapLength(base::Rect16 a, base::Rect16 b, int vertical) {
    return vertical == 0 ? Rect16OverlapXLength(a, b) : Rect16OverlapYLength(a, b);
}

int Rect16GapX(base::Rect16 a, base::Rect16 b) {
    // An edge difference, one more than the number of free columns: right edge 9 and left edge 12
    // give 3. The order of a and b does not matter.
    return std::max(a.left, b.left) - std::min(a.right, b.right);
}

int Rect16GapY(base::Rect16 a, base::Rect16 b) {
    return std::max(a.bottom, b.bottom) - std::min(a.top, b.top);
}

int Rect16Gap(base::Rect16 a, base::Rect16 b, int vertical) {
    // Intersecting boxes leave first, so a facing pair below has a gap of at least 1 and cannot be
    // confused with the -1.
    if (Rect16Intersects(a, b)) return -1;
    if (vertical != 0) return Rect16OverlapX(a, b) ? Rect16GapY(a, b) : kGapNotFacing;
    return Rect16OverlapY(a, b) ? Rect16GapX(a, b) : kGapNotFacing;
}

void Rect16Union(base::Rect16 a, base::Rect16 b, base::Rect16* out) {
    if (!out) return;
    // Lets a caller start from a zero box and accumulate into it. Only the first argument is
    // treated this way, so the accumulator must be a; an all-zero b counts as a pixel at the
    // origin.
    if (a == base::Rect16{}) {
        *out = b;
        return;
    }
    *out = base::Rect16{std::min(a.left, b.left), std::max(a.top, b.top), std::max(a.right, b.right),
                  std::min(a.bottom, b.bottom)};
}

bool Rect16Intersection(base::Rect16 a, base::Rect16 b, base::Rect16* out) {
    // The boxes arrive by value, so out may point at either of the caller's inputs.
    const int16_t l = std::max(a.left, b.left);
    const int16_t r = std::min(a.right, b.right);
    const int16_t t = std::min(a.top, b.top);
    const int16_t bm = std::max(a.bottom, b.bottom);
    // A difference of 0 still means one shared column or row, because the edges are inclusive.
    if (static_cast<int16_t>(r - l) < 0 || static_cast<int16_t>(t - bm) < 0) return false;
    // A null out turns the call into a plain test.
    if (out) *out = base::Rect16{l, t, r, bm};
    return true;
}

bool Rect16Equal(base::Rect16 a, base::Rect16 b) { return a == b; }

// ---------------------------------------------------------------------------
// Node versions.

bool LayoutNodeIntersects(const LayoutNode* a, const LayoutNode* b, int width, int height) {
    if (!a || !b) return false;
    // Nodes of the same orientation already share a frame, and a quarter turn of both would not
    // change whether they intersect. Only a mixed pair needs page coordinates.
    if (IsVertical(*a) == IsVertical(*b)) return Rect16Intersects(a->box, b->box);
    return Rect16Intersects(PageBox(a, width, height), PageBox(b, width, height));
}

bool LayoutNodeContains(const LayoutNode* a, const LayoutNode* b, int width, int height) {
    if (!a || !b) return false;
    if (IsVertical(*a) == IsVertical(*b)) return Rect16Contains(a->box, b->box);
    return Rect16Contains(PageBox(a, width, height), PageBox(b, width, height));
}

int LayoutNodeOverlap(const LayoutNode* a, const LayoutNode* b, int pct, int lenient, int width,
                      int height) {
    if (!a || !b) return 1;
    return Rect16Overlap(PageBox(a, width, height), PageBox(b, width, height), pct, lenient);
}

// The axis is meant in page coordinates, not along each node's own text direction. The
// missing-node check is left to the two functions called.
int LayoutNodeCover(const LayoutNode* a, const LayoutNode* b, int pct, int vertical, int width,
                    int height) {
    return vertical != 0 ? LayoutNodeCoverY(a, b, pct, width, height)
                         : LayoutNodeCoverX(a, b, pct, width, height);
}

int LayoutNodeCoverX(const LayoutNode* a, const LayoutNode* b, int pct, int width, int height) {
    if (!a || !b) return 1;
    return Rect16CoverX(PageBox(a, width, height), PageBox(b, width, height), pct);
}

int LayoutNodeCoverY(const LayoutNode* a, const LayoutNode* b, int pct, int width, int height) {
    if (!a || !b) return 1;
    return Rect16CoverY(PageBox(a, width, height), PageBox(b, width, height), pct);
}

bool LayoutNodeOverlapX(const LayoutNode* a, const LayoutNode* b, int width, int height) {
    if (!a || !b) return false;
    return Rect16OverlapX(PageBox(a, width, height), PageBox(b, width, height));
}

bool LayoutNodeOverlapY(const LayoutNode* a, const LayoutNode* b, int width, int height) {
    if (!a || !b) return false;
    return Rect16OverlapY(PageBox(a, width, height), PageBox(b, width, height));
}

int LayoutNodeOverlapLength(const LayoutNode* a, const LayoutNode* b, int vertical, int width,
                            int height) {
    // A negative length reads as "apart", in line with the other answers for a missing node.
    if (!a || !b) return -1;
    return Rect16OverlapLength(PageBox(a, width, height), PageBox(b, width, height), vertical);
}

// Measures without asking whether the nodes face each other or intersect, so the result can be 0
// or negative. LayoutNodeGap makes both checks.
int LayoutNodeGapX(const LayoutNode* a, const LayoutNode* b, int width, int height) {
    if (!a || !b) return kGapNotFacing;
    return Rect16GapX(PageBox(a, width, height), PageBox(b, width, height));
}

int LayoutNodeGapY(const LayoutNode* a, const LayoutNode* b, int width, int height) {
    if (!a || !b) return kGapNotFacing;
    return Rect16GapY(PageBox(a, width, height), PageBox(b, width, height));
}

int LayoutNodeGap(const LayoutNode* a, const LayoutNode* b, int vertical, int width, int height) {
    if (!a || !b) return kGapNotFacing;
    return Rect16Gap(PageBox(a, width, height), PageBox(b, width, height), vertical);
}

bool LayoutNodeUnion(const LayoutNode* a, const LayoutNode* b, base::Rect16* out, int width,
                     int height) {
    if (!a || !b || !out) return false;
    base::Rect16 bb = b->box;
    if (IsVertical(*a) != IsVertical(*b)) {
        // Only b is turned, and into a's frame, so the result is in page coordinates only when a
        // is not vertical. The extents change places between the calls because type 1 mirrors with
        // A and type 3 with B, and both need the height.
        bb = IsVertical(*b) ? RotatedRect16(bb, kTurnToPage, static_cast<int16_t>(height),
                                            static_cast<int16_t>(width))
                            : RotatedRect16(bb, kTurnFromPage, static_cast<int16_t>(width),
                                            static_cast<int16_t>(height));
    }
    // Unlike Rect16Union, an all-zero box is not skipped here and stretches the result to the
    // origin.
    const base::Rect16 ab = a->box;
    *out = base::Rect16{std::min(ab.left, bb.left), std::max(ab.top, bb.top),
                  std::max(ab.right, bb.right), std::min(ab.bottom, bb.bottom)};
    return true;
}

// The result is meaningful only when both boxes are in the same frame, so a mixed pair has to be
// turned by the caller first.
bool LayoutNodeIntersection(const LayoutNode* a, const LayoutNode* b, base::Rect16* out) {
    if (!a || !b) return false;
    return Rect16Intersection(a->box, b->box, out);
}

bool LayoutNodeIntersection(const LayoutNode* a, base::Rect16 b, base::Rect16* out) {
    if (!a) return false;
    return Rect16Intersection(a->box, b, out);
}

int LayoutNodeBottomGap(const LayoutNode* node, base::Rect16 rect, int width, int height) {
    if (!node) return kGapNotFacing;
    // Rows grow upwards, so a positive result means the node's bottom edge lies above rect's: 40
    // against 30 gives 10.
    return PageBox(node, width, height).bottom - rect.bottom;
}

int LayoutNodeBottomGapReversed(const LayoutNode* node, base::Rect16 rect, int width, int height) {
    if (!node) return kGapNotFacing;
    return rect.bottom - PageBox(node, width, height).bottom;
}

// ---------------------------------------------------------------------------
// y-down predicates.

int16_t RectDownOverlapYLength(base::Rect16 a, base::Rect16 b) {
    return Rect16OverlapYLength(FlippedY(a), FlippedY(b));
}

bool RectDownIntersects(base::Rect16 a, base::Rect16 b) { return Rect16Intersects(FlippedY(a), FlippedY(b)); }

// Flipping leaves left and right alone, so the x tests take the boxes as they are.
bool RectDownOverlapX(base::Rect16 a, base::Rect16 b) { return Rect16OverlapX(a, b); }
bool RectDownOverlapY(base::Rect16 a, base::Rect16 b) { return Rect16OverlapY(FlippedY(a), FlippedY(b)); }

bool RectDownContains(base::Rect16 a, base::Rect16 b) { return Rect16Contains(FlippedY(a), FlippedY(b)); }

int RectDownCoverX(base::Rect16 a, base::Rect16 b, int pct) { return Rect16CoverX(a, b, pct); }

int RectDownCoverXBoth(base::Rect16 a, base::Rect16 b, int pct) {
    return CoverTestBoth(Rect16OverlapXLength(a, b), pct, WidthOf(a), WidthOf(b));
}

int RectDownCoverY(base::Rect16 a, base::Rect16 b, int pct) { return Rect16CoverY(FlippedY(a), FlippedY(b), pct); }

int RectDownCoverYBoth(base::Rect16 a, base::Rect16 b, int pct) {
    // The overlap call flips the boxes itself, while the heights are taken from the unflipped ones
    // and therefore need HeightDown.
    return CoverTestBoth(RectDownOverlapYLength(a, b), pct, HeightDown(a), HeightDown(b));
}

int RectDownOverlap(base::Rect16 a, base::Rect16 b, int pct, int lenient) {
    return Rect16Overlap(FlippedY(a), FlippedY(b), pct, lenient);
}

int RectDownOverlapLength(base::Rect16 a, base::Rect16 b, int vertical) {
    return Rect16OverlapLength(FlippedY(a), FlippedY(b), vertical);
}

namespace {

int GapKindOf(base::Rect16 a, base::Rect16 b, int vertical) {
    // Tested first because intersecting boxes also share rows and columns and would otherwise
    // count as facing.
    if (RectDownIntersects(a, b)) return 0;
    const bool facing = vertical != 0 ? RectDownOverlapX(a, b) : RectDownOverlapY(a, b);
    return facing ? 2 : 1;
}

int DownGapAlong(base::Rect16 a, base::Rect16 b, int vertical) {
    // The gap runs from the upper box's bottom to the lower box's top, whichever argument comes
    // first. Adjacent rows, bottom 9 and top 10, give 1.
    if (vertical != 0) return std::max(a.top, b.top) - std::min(a.bottom, b.bottom);
    return std::max(a.left, b.left) - std::min(a.right, b.right);
}

}  // namespace

// For kind 1 the distance is still measured and may be 0 or negative. Rows 0 to 9 and 8 to 17
// without a shared column give -1, the same value as intersecting boxes, so kind has to be read to
// tell the cases apart.
int RectDownGapKind(base::Rect16 a, base::Rect16 b, int vertical, int* kind) {
    const int k = GapKindOf(a, b, vertical);
    if (kind) *kind = k;
    if (k == 0) return -1;
    return DownGapAlong(a, b, vertical);
}

int RectDownGap(base::Rect16 a, base::Rect16 b, int vertical) {
    const int k = GapKindOf(a, b, vertical);
    if (k == 0) return -1;
    if (k == 1) return kGapNotFacing;
    return DownGapAlong(a, b, vertical);
}

// The distance is returned for every kind, intersecting boxes included, and kind is only extra
// information.
int RectDownCentreGap(base::Rect16 a, base::Rect16 b, int vertical, int* kind) {
    if (kind) *kind = GapKindOf(a, b, vertical);
    // Each centre is rounded down before subtracting: rows 0 to 9 have centre 4 and rows 10 to 20
    // have centre 15, so the distance is 11.
    if (vertical != 0) return std::abs(FloorHalf(a.top + a.bottom) - FloorHalf(b.top + b.bottom));
    return std::abs(FloorHalf(a.left + a.right) - FloorHalf(b.left + b.right));
}

// Signed and dependent on the order: 1 when b starts on the row after a ends, 0 or less when it
// starts at or above a's last row. Columns are not looked at.
int RectDownRowGap(base::Rect16 a, base::Rect16 b) { return b.top - a.bottom; }

}  // namespace lexiscope::layout
