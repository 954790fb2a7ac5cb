// Text-line builder helpers outside the main road: a pass that joins the
// intersecting pieces of one character, the nearest neighbours of a component
// in four directions, a histogram of line sizes and a "just below" test.
//
//   LineSkewJoinCharacterParts   joins a component with up to ten intersecting parts
//   LineSkewFindNeighbours       nearest component below, above, left and right
//   LineSkewLineSizeHistogram    line sizes in 3-pixel bins
//   LineSkewLiesJustBelow        one component just below another, in an area
//
// Notes:
//  1. Boxes are y-down (row 0 at the top); the component list is ordered by
//     top edge, so scans stop at the first component starting below the rows
//     they look at.
//  2. The joining pass works on components that belong to no line, as the
//     Arabic diacritic join does before the line search; joined pieces go
//     through LineSkewJoinComponents, which keeps the list order.
#include <algorithm>
#include <cstdint>

#include "engine/layout/rect_geometry.h"
#include "engine/layout/text_lines.h"

namespace lexiscope::layout {

static_assert(kNoNeighbourGap == kGapNotFacing, "a missing neighbour reports the geometry's no-gap value");

namespace {

// A piece this much thinner (or thicker) than the component still has a
// similar stroke thickness when the ratio stays at or below this value.
constexpr int kMaxThicknessRatio = 4;
// A piece sharing at least this share of its area with the component overlaps it.
constexpr int kPartOverlapPercent = 50;
// Line sizes at or above this many pixels are not counted (the statistics' size limit).
constexpr int kLineSizeLimit = kLineSizeHistogramBins * kLineSizeHistogramBinWidth;

int MinExtent(const base::Rect16& r) { return std::min(RectWidth(r), RectHeight(r)); }
int MaxExtent(const base::Rect16& r) { return std::max(RectWidth(r), RectHeight(r)); }

// Whether piece p belongs to the character of component n: similar stroke
// thickness, or p inside n or sharing half its area with n, or p the only
// piece left and smaller than n's larger side.
bool IsPartOf(const LineSkewComponent* n, const LineSkewComponent* p, bool onlyPiece) {
    const int u = MinExtent(p->rect);
    const int small = MinExtent(n->rect);
    if (kMaxThicknessRatio * std::min(u, small) >= std::max(u, small)) return true;
    if (RectDownOverlap(n->rect, p->rect, kPartOverlapPercent, 0) == 0) return true;
    return onlyPiece && MaxExtent(p->rect) < MaxExtent(n->rect);
}

// Collects the free components intersecting n (n excluded). Returns the
// count, or -1 when there are more than kMaxCharacterParts.
int CollectParts(const LineSkewContext* ctx, const LineSkewComponent* n, LineSkewComponent** parts) {
    int count = 0;
    for (LineSkewComponent* c = ctx->components; c; c = c->next) {
        if (c->rect.top > n->rect.bottom) break;
        if (c == n || c->line || !RectDownIntersects(c->rect, n->rect)) continue;
        if (count == kMaxCharacterParts) return -1;
        parts[count++] = c;
    }
    return count;
}

// Joins into n every listed piece that is part of its character, checking
// the remaining pieces again after each join. True when any was joined.
bool AbsorbParts(LineSkewContext* ctx, LineSkewComponent* n, LineSkewComponent** parts, int count) {
    bool joined = false;
    int left = count;
    for (bool again = true; again;) {
        again = false;
        for (int i = 0; i < count; ++i) {
            LineSkewComponent* p = parts[i];
            if (!p || !IsPartOf(n, p, left == 1)) continue;
            LineSkewJoinComponents(ctx, n, p);
            parts[i] = nullptr;
            --left;
            joined = again = true;
            break;
        }
    }
    return joined;
}

// Offers r as a neighbour of c on the side it faces; a nearer one, or an
// equally near one with a longer shared edge, replaces the current choice.
void OfferNeighbour(const LineSkewComponent* c, LineSkewComponent* r, LineSkewNeighbours* out) {
    const bool sharesColumns = RectDownOverlapX(c->rect, r->rect);
    const bool sharesRows = RectDownOverlapY(c->rect, r->rect);
    if (sharesColumns == sharesRows) return;  // intersecting or diagonal
    LineSkewComponent** slot = nullptr;
    int* gapSlot = nullptr;
    int gap = 0;
    if (sharesColumns && r->rect.top > c->rect.bottom) {
        slot = &out->below;
        gapSlot = &out->gapBelow;
        gap = r->rect.top - c->rect.bottom;
    } else if (sharesColumns) {
        slot = &out->above;
        gapSlot = &out->gapAbove;
        gap = c->rect.top - r->rect.bottom;
    } else if (r->rect.right < c->rect.left) {
        slot = &out->left;
        gapSlot = &out->gapLeft;
        gap = c->rect.left - r->rect.right;
    } else {
        slot = &out->right;
        gapSlot = &out->gapRight;
        gap = r->rect.left - c->rect.right;
    }
    if (*slot) {
        if (gap > *gapSlot) return;
        const int axis = sharesColumns ? 0 : 1;  // 0 compares shared columns, 1 shared rows
        if (gap == *gapSlot &&
            RectDownOverlapLength(c->rect, r->rect, axis) <= RectDownOverlapLength(c->rect, (*slot)->rect, axis)) {
            return;
        }
    }
    *slot = r;
    *gapSlot = gap;
}

}  // namespace

bool LineSkewJoinCharacterParts(LineSkewContext* ctx) {
    if (!ctx) return false;
    bool joined = false;
    LineSkewComponent* parts[kMaxCharacterParts];
    for (LineSkewComponent* n = ctx->components; n;) {
        if (n->line) {
            n = n->next;
            continue;
        }
        const int count = CollectParts(ctx, n, parts);
        if (count > 0 && AbsorbParts(ctx, n, parts, count)) {
            joined = true;
            continue;  // n grew: look at its intersecting pieces again
        }
        n = n->next;
    }
    return joined;
}

void LineSkewFindNeighbours(const LineSkewContext* ctx, const LineSkewComponent* c, LineSkewNeighbours* out) {
    *out = LineSkewNeighbours{};
    if (!ctx || !c) return;
    for (LineSkewComponent* r = ctx->components; r; r = r->next) {
        // Past c's rows only components below remain; stop once none can be nearer.
        if (r->rect.top > c->rect.bottom && r->rect.top - c->rect.bottom > out->gapBelow) break;
        if (r != c) OfferNeighbour(c, r, out);
    }
}

int LineSkewLineSizeHistogram(const LineSkewContext* ctx, int32_t* bins) {
    if (!bins) return 0;
    std::fill(bins, bins + kLineSizeHistogramBins, 0);
    if (!ctx) return 0;
    int counted = 0;
    for (const LineSkewLine* line = ctx->lines; line; line = line->next) {
        if (!line->first) continue;  // emptied by a join, about to be freed
        const int size = line->body + line->ascender + line->descender;
        if (size < 0 || size >= kLineSizeLimit) continue;
        ++bins[size / kLineSizeHistogramBinWidth];
        ++counted;
    }
    return counted;
}

bool LineSkewLiesJustBelow(const LineSkewComponent* upper, const LineSkewComponent* lower, const base::Rect16& area,
                           int distance) {
    if (!upper || !lower || distance < 0) return false;
    if (!RectDownOverlapX(upper->rect, lower->rect)) return false;
    const int gap = RectDownRowGap(upper->rect, lower->rect);
    return gap >= 1 && gap <= distance && RectDownIntersects(lower->rect, area);
}

}  // namespace lexiscope::layout
