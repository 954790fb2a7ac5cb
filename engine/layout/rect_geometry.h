// Rectangle geometry shared by every layout stage: quarter turns between a
// page and its turned copy, and the touch / overlap / gap / union tests on
// Rect16 boxes in both row conventions and on layout nodes.
//
//   RotatedRect16, RotateRect16, LayoutNodeRotate   the quarter-turn mapping
//   Rect16*        y-up predicates (the layout tree's convention)
//   LayoutNode*    the same on nodes, vertical nodes taken to page coordinates
//   RectDown*      y-down predicates (the text-line builder's convention)
//
// Notes:
//  1. Edges are inclusive: width = right - left + 1.
//  2. Percentages are whole numbers; a test compares overlap x 100 with
//     percentage x extent, so nothing is rounded. A percentage of 0 passed to
//     the Overlap tests means kDefaultOverlapPercent.
//  3. Overlaps are signed 16-bit values (negative when the boxes are apart).
//  4. Node versions take the image width and height; a vertical node's box is
//     turned back (type 1, extent A = height) before it is compared.
#pragma once

#include <cstdint>

#include "engine/base/rect16.h"
#include "engine/layout/layout_tree.h"

namespace lexiscope::layout {

// Percentage the Overlap tests use when the caller passes 0.
constexpr int kDefaultOverlapPercent = 78;
// Gap reported when two boxes do not face each other across the asked axis.
constexpr int kGapNotFacing = 999;

// Quarter-turn types of RotateRect16.
constexpr int16_t kTurnNone = 0;
constexpr int16_t kTurnToPage = 1;     // turned frame back to the page (extent A = height)
constexpr int16_t kTurnHalf = 2;
constexpr int16_t kTurnFromPage = 3;   // page into the turned frame (extent B = height)

// The one quarter-turn mapping. Returns `rect` turned by `type` within the
// extents A and B, normalised so that left <= right and bottom <= top (y-up).
// Types other than 0-3 only normalise.
base::Rect16 RotatedRect16(base::Rect16 rect, int16_t type, int16_t extentA, int16_t extentB);
// Turns `rect` in place; returns 1.
int RotateRect16(base::Rect16& rect, int16_t type, int16_t extentA, int16_t extentB);
// The same turn with the extents first, as the CJK recognisers pass them.
int RotateRect16(int16_t extentA, int16_t extentB, base::Rect16& rect, int16_t type);
// Turns a node's box in place (its boxValue stays). Null node: nothing.
void LayoutNodeRotate(LayoutNode* node, int16_t type, int16_t extentA, int16_t extentB);

// Signed 16-bit overlaps of two y-up boxes (negative when apart).
int16_t Rect16OverlapXLength(base::Rect16 a, base::Rect16 b);
int16_t Rect16OverlapYLength(base::Rect16 a, base::Rect16 b);

// y-up predicates; a is the first box, b the second.
bool Rect16Intersects(base::Rect16 a, base::Rect16 b);   // shared edge pixels count
bool Rect16OverlapX(base::Rect16 a, base::Rect16 b);
bool Rect16OverlapY(base::Rect16 a, base::Rect16 b);
bool Rect16Contains(base::Rect16 a, base::Rect16 b);     // b inside a
// 1 apart in x, 2 when the x overlap is below pct % of b's width, else 0.
int Rect16CoverX(base::Rect16 a, base::Rect16 b, int pct);
int Rect16CoverY(base::Rect16 a, base::Rect16 b, int pct);
// 0 when b is inside a or covered by pct % (area; with lenient also by width
// or by height alone); 1 when apart; 2 otherwise.
int Rect16Overlap(base::Rect16 a, base::Rect16 b, int pct, int lenient);
// The x overlap (vertical 0) or the y overlap.
int Rect16OverlapLength(base::Rect16 a, base::Rect16 b, int vertical);
int Rect16GapX(base::Rect16 a, base::Rect16 b);   // 1 = adjacent, <= 0 overlapping
int Rect16GapY(base::Rect16 a, base::Rect16 b);
// -1 when intersecting; the gap along the axis when the boxes face each
// other across it, else kGapNotFacing.
int Rect16Gap(base::Rect16 a, base::Rect16 b, int vertical);
// out = bounding box of a and b; an all-zero a gives b.
void Rect16Union(base::Rect16 a, base::Rect16 b, base::Rect16* out);
// out = the shared part and true; false (out untouched) when there is none.
bool Rect16Intersection(base::Rect16 a, base::Rect16 b, base::Rect16* out);
bool Rect16Equal(base::Rect16 a, base::Rect16 b);

// Node versions (page coordinates unless stated). A missing node answers as
// boxes far apart would: false, 1 from cover/overlap tests, kGapNotFacing.
bool LayoutNodeIntersects(const LayoutNode* a, const LayoutNode* b, int width, int height);
bool LayoutNodeContains(const LayoutNode* a, const LayoutNode* b, int width, int height);
int LayoutNodeOverlap(const LayoutNode* a, const LayoutNode* b, int pct, int lenient, int width,
                      int height);
int LayoutNodeCover(const LayoutNode* a, const LayoutNode* b, int pct, int vertical, int width,
                    int height);
int LayoutNodeCoverX(const LayoutNode* a, const LayoutNode* b, int pct, int width, int height);
int LayoutNodeCoverY(const LayoutNode* a, const LayoutNode* b, int pct, int width, int height);
bool LayoutNodeOverlapX(const LayoutNode* a, const LayoutNode* b, int width, int height);
bool LayoutNodeOverlapY(const LayoutNode* a, const LayoutNode* b, int width, int height);
int LayoutNodeOverlapLength(const LayoutNode* a, const LayoutNode* b, int vertical, int width,
                            int height);
int LayoutNodeGapX(const LayoutNode* a, const LayoutNode* b, int width, int height);
int LayoutNodeGapY(const LayoutNode* a, const LayoutNode* b, int width, int height);
int LayoutNodeGap(const LayoutNode* a, const LayoutNode* b, int vertical, int width, int height);
// Bounding box of a's box and b's box taken into a's frame. Returns false
// (out untouched) for a missing node.
bool LayoutNodeUnion(const LayoutNode* a, const LayoutNode* b, base::Rect16* out, int width, int height);
// Intersection of the boxes as stored (no turning).
bool LayoutNodeIntersection(const LayoutNode* a, const LayoutNode* b, base::Rect16* out);
bool LayoutNodeIntersection(const LayoutNode* a, base::Rect16 b, base::Rect16* out);
// Node's bottom (page coordinates) minus rect's bottom, and the reverse.
int LayoutNodeBottomGap(const LayoutNode* node, base::Rect16 rect, int width, int height);
int LayoutNodeBottomGapReversed(const LayoutNode* node, base::Rect16 rect, int width, int height);

// y-down predicates (top <= bottom).
int16_t RectDownOverlapYLength(base::Rect16 a, base::Rect16 b);
bool RectDownIntersects(base::Rect16 a, base::Rect16 b);
bool RectDownOverlapX(base::Rect16 a, base::Rect16 b);
bool RectDownOverlapY(base::Rect16 a, base::Rect16 b);
bool RectDownContains(base::Rect16 a, base::Rect16 b);
int RectDownCoverX(base::Rect16 a, base::Rect16 b, int pct);
int RectDownCoverXBoth(base::Rect16 a, base::Rect16 b, int pct);
int RectDownCoverY(base::Rect16 a, base::Rect16 b, int pct);
int RectDownCoverYBoth(base::Rect16 a, base::Rect16 b, int pct);
int RectDownOverlap(base::Rect16 a, base::Rect16 b, int pct, int lenient);
int RectDownOverlapLength(base::Rect16 a, base::Rect16 b, int vertical);
// Gap along the axis; *kind (may be null) 0 intersecting (result -1), 2 when
// the boxes face each other across the axis, 1 otherwise.
int RectDownGapKind(base::Rect16 a, base::Rect16 b, int vertical, int* kind);
// As RectDownGapKind, but kGapNotFacing when they do not face each other.
int RectDownGap(base::Rect16 a, base::Rect16 b, int vertical);
// Distance between the centres along the axis; kind as in RectDownGapKind.
int RectDownCentreGap(base::Rect16 a, base::Rect16 b, int vertical, int* kind);
int RectDownRowGap(base::Rect16 a, base::Rect16 b);   // b.top - a.bottom

}  // namespace lexiscope::layout
