// Line joining passes of the text-line builder: the line search leaves dots,
// accents and punctuation as short lines, and pieces of one line apart. These
// passes join short lines into the line they belong to, smaller lines that
// intersect a line into it, and neighbouring lines whose sizes, gap and base
// lines agree.
//
//   LineSkewMergeLines               one join: chain, metrics, list place
//   LineSkewJoinShortLines           dots, commas and accents
//   LineSkewMergeOverlappingLines    small lines inside or over a bigger one
//   LineSkewMergeNeighbourLines      lines that share rows
//
// Notes:
//  1. The line list stays ordered by top edge: a merged line takes the place
//     of the higher of the two.
//  2. A joined short line's components take the estimates of the component
//     they were joined to, so the line keeps one base line.
#include <algorithm>
#include <cstdlib>

#include "engine/base/languages.h"
#include "engine/layout/rect_geometry.h"
#include "engine/layout/text_lines.h"

namespace lexiscope::layout {

namespace {

// FindJoinTargets stores the first four intersecting lines in list order. Later ones are passed
// over without an error, and its search for a nearest line goes on.
constexpr int kMaxIntersecting = 4;
// Floor for the height above which a line takes no part as host in LineSkewMergeOverlappingLines.
// With characters 15 pixels high and no wider, ten times the size gives 150, so 200 applies; with
// 30 it is 300.
constexpr int kMinOverlapLineLimit = 200;
constexpr int kArabicAngleLimit = 15;
constexpr int kMaxDisagreeAngle = 30;

int Height(const LineSkewComponent* c) { return RectHeight(c->rect); }
int Width(const LineSkewComponent* c) { return RectWidth(c->rect); }
int Height(const LineSkewLine* l) { return RectHeight(l->rect); }
int Width(const LineSkewLine* l) { return RectWidth(l->rect); }

int GapX(const base::Rect16& a, const base::Rect16& b) { return RectDownGapKind(a, b, 0, nullptr); }
int GapY(const base::Rect16& a, const base::Rect16& b) { return RectDownGapKind(a, b, 1, nullptr); }

// Returns null for a line without components. LineSkewMergeLines relies on that to fill an empty
// line, while the other callers use the result unchecked and so need a line that has components.
LineSkewComponent* LastOf(const LineSkewLine* l) {
    LineSkewComponent* c = l->first;
    while (c && c->nextInLine) c = c->nextInLine;
    return c;
}

// The component with the greatest right edge (the first on a tie).
LineSkewComponent* Rightmost(const LineSkewLine* l) {
    LineSkewComponent* best = l->first;
    for (LineSkewComponent* c = l->first; c; c = c->nextInLine) {
        if (c->rect.right > best->rect.right) best = c;
    }
    return best;
}

// Has to run before the merge: LineSkewMergeLines hands the chain of s to the target and frees s,
// after which the joined components can no longer be told apart from the target's own.
void TakeEstimates(LineSkewLine* s, int top, int bottom) {
    for (LineSkewComponent* c = s->first; c; c = c->nextInLine) {
        c->topEst = static_cast<int16_t>(top);
        c->bottomEst = static_cast<int16_t>(bottom);
    }
}

// Used for a wide k, whose own estimates are averaged with those of the next component in the
// line. With tops 100 and 104 and bottoms 120 and 124, s gets 102 and 122. The last component has
// no successor and counts twice, which yields its own values.
void TakeMeanEstimates(LineSkewLine* s, const LineSkewComponent* k) {
    const LineSkewComponent* n = k->nextInLine ? k->nextInLine : k;
    TakeEstimates(s, (k->topEst + n->topEst) / 2, (k->bottomEst + n->bottomEst) / 2);
}

base::Rect16 MakeRect(int left, int top, int right, int bottom) {
    return base::Rect16{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
                  static_cast<int16_t>(bottom)};
}

// Rows of k's box, counted from its top (or bottom) edge inwards, that hold
// no ink in the columns k shares with s.
int BlankRows(const LineSkewContext* ctx, const LineSkewLine* s, const LineSkewComponent* k, bool fromBottom) {
    // If k and s share no column, the whole width of k is examined instead. The count stops at the
    // first row with ink, and a box without ink in these columns gives its full height.
    int left = std::max(s->rect.left, k->rect.left);
    int right = std::min(s->rect.right, k->rect.right);
    if (left > right) {
        left = k->rect.left;
        right = k->rect.right;
    }
    const int h = Height(k);
    int blank = 0;
    for (int i = 0; i < h; ++i) {
        const int y = fromBottom ? k->rect.bottom - i : k->rect.top + i;
        const uint8_t* row = ctx->map + static_cast<size_t>(y) * ctx->width;
        bool ink = false;
        // Map values 0 and 1 count as ink here; 2 and above count as blank.
        for (int x = left; x <= right && !ink; ++x) ink = row[x] < 2;
        if (ink) break;
        ++blank;
    }
    return blank;
}

// Nearest components of target line t to short line s: the closest one above
// or below (vertical choice) and the closest one beside (side choice).
void NearestComponents(const LineSkewContext* ctx, const LineSkewLine* s, const LineSkewLine* t,
                       LineSkewComponent** vChoice, LineSkewComponent** sChoice, int lastRow, int* dv, int* ds) {
    // The distances *dv and *ds are both input and output. The caller sets them to its reach, and
    // accepted candidates tighten them, so calls for several target lines with the same variables
    // keep the best choice over those lines. Line s must have at least one component.
    const LineSkewComponent* sFirst = s->first;
    const LineSkewComponent* sLast = LastOf(s);
    // The early stop counts on the chain running from left to right: once a component starts more
    // than *ds columns beyond the right edge of s, later ones are too far as well. The stop
    // tightens as *ds shrinks.
    for (LineSkewComponent* k = t->first; k && s->rect.right + *ds >= k->rect.left; k = k->nextInLine) {
        if (RectDownOverlapX(k->rect, s->rect)) {
            const int plain = GapY(k->rect, sFirst->rect);
            int g = plain;
            // The box of a component more than twice as wide as the line's body says little about
            // where its ink lies above or below s. The blank rows on the side facing s are
            // therefore added to the box gap. A box 3 rows away with 6 blank rows counts as 9.
            if (t->body * 2 < Width(k)) g += BlankRows(ctx, s, k, k->rect.bottom < s->rect.top);
            // Components reaching down to the top row of s or beyond compete by distance. One that
            // ends above s is taken when its gap is at most half the descender, 4 rows for a
            // descender of 8, and *dv then stays as it was.
            if (k->rect.bottom >= s->rect.top) {
                if (g < *dv) {
                    *vChoice = k;
                    *dv = g;
                } else if (g - plain < *dv) {
                    *vChoice = k;
                    *dv = g - plain;
                }
            } else if (g <= t->descender / 2) {
                *vChoice = k;
            }
        } else {
            const int x = GapX(k->rect, s->rect);
            if (x < *ds) {
                // A component beside s qualifies when the rows its text is expected to fill, from
                // ascender to descender around the estimates and clamped to the page, meet the
                // component at the end of s that faces it. Its own box may be too low or too small
                // to show this.
                const base::Rect16 band = MakeRect(k->rect.left, std::max(0, k->topEst - t->ascender), k->rect.right,
                                             std::min(lastRow, k->bottomEst + t->descender));
                const LineSkewComponent* ref = k->rect.right >= s->rect.right ? sLast : sFirst;
                if (RectDownOverlapY(band, ref->rect)) {
                    *sChoice = k;
                    *ds = x;
                }
            }
        }
    }
    // Drops a choice that is clearly smaller than some component of s, since a mark should not
    // outgrow the character it is attached to. A choice 10 high in a line of body 20 tolerates
    // components up to 15 high; a choice 20 high in that line tolerates up to 20.
    auto dropIfDwarfed = [s](LineSkewComponent** choice) {
        if (!*choice) return;
        const LineSkewComponent* c = *choice;
        const int factor = (c->line && Height(c) < c->line->body) ? 15 : 10;
        for (const LineSkewComponent* m = s->first; m; m = m->nextInLine) {
            if (Height(m) * 10 > Height(c) * factor) {
                *choice = nullptr;
                return;
            }
        }
    };
    dropIfDwarfed(vChoice);
    dropIfDwarfed(sChoice);
}

// True means s was merged into the line of k and has been freed, so the caller must not use s
// again. The tests run from the plain text band to wider allowances, and each merge is preceded by
// new estimates for s.
bool JoinVertically(LineSkewContext* ctx, LineSkewLine* s, LineSkewComponent* k, int lastRow, int d) {
    LineSkewLine* t = k->line;
    const int ch = ctx->charHeight;
    if (Height(s) * 10 < Height(t)) return false;
    if (RectDownContains(t->rect, s->rect) && 3 * Height(s) >= 2 * ch && 3 * Height(s) < Height(t)) return false;
    const int l = std::max(0, k->topEst - t->ascender);
    base::Rect16 band = MakeRect(std::min(s->rect.left, t->rect.left), l, std::max(s->rect.right, t->rect.right),
                           k->bottomEst);
    if (RectDownIntersects(s->rect, band)) {
        TakeEstimates(s, k->topEst, k->bottomEst);
        return LineSkewMergeLines(ctx, t, s) != 0;
    }
    // For a wide k the estimates alone may miss marks above it, so the band is raised by one more
    // ascender, measured from the higher of the box top and the old band top. If that fails too,
    // no later test is tried.
    if (t->body * 2 < Width(k)) {
        band.top = static_cast<int16_t>(std::max(0, std::min<int>(k->rect.top, l) - t->ascender));
        if (RectDownIntersects(s->rect, band)) {
            TakeMeanEstimates(s, k);
            return LineSkewMergeLines(ctx, t, s) != 0;
        }
        return false;
    }
    if (GapY(k->rect, s->rect) > d) return false;
    // Below k the band reaches d rows under the estimated base, where d is half the descender as
    // passed by JoinAtNearest. This admits commas and low dots but not the tops of the next line.
    if (s->rect.top > k->rect.bottom) {
        band.bottom = static_cast<int16_t>(std::min(lastRow, k->bottomEst + d));
        if (RectDownIntersects(s->rect, band)) {
            TakeEstimates(s, k->topEst, k->bottomEst);
            return LineSkewMergeLines(ctx, t, s) != 0;
        }
        return false;
    }
    // Above k, a mark outside the band is accepted only if k itself is nearly full height. With
    // body 20 and ascender 5, k must be at least 20 high; over a lower component the mark could
    // belong to the line above.
    if (s->rect.bottom < k->rect.top && Height(k) * 10 >= (t->body + t->ascender) * 8) {
        TakeEstimates(s, k->topEst, k->bottomEst);
        return LineSkewMergeLines(ctx, t, s) != 0;
    }
    return false;
}

bool JoinBeside(LineSkewContext* ctx, LineSkewLine* s, LineSkewComponent* k) {
    LineSkewLine* t = k->line;
    const int top = std::max(0, k->topEst - t->ascender);
    // The band covers the columns from just outside k to the far edge of s, and the rows from the
    // ascender to the estimated base. A piece lying wholly under the base is therefore not joined
    // from the side, even though NearestComponents admits descender rows.
    base::Rect16 band = k->rect.left < s->rect.left ? MakeRect(k->rect.right + 1, top, s->rect.right, k->bottomEst)
                                              : MakeRect(s->rect.left, top, k->rect.left - 1, k->bottomEst);
    if (RectDownIntersects(s->rect, band)) {
        TakeEstimates(s, k->topEst, k->bottomEst);
        return LineSkewMergeLines(ctx, t, s) != 0;
    }
    if (t->body * 2 < Width(k)) {
        band.top = static_cast<int16_t>(std::max(0, std::min<int>(k->rect.top, top) - t->ascender));
        if (RectDownIntersects(s->rect, band)) {
            TakeMeanEstimates(s, k);
            return LineSkewMergeLines(ctx, t, s) != 0;
        }
    }
    return false;
}

// Tries the nearer choice first and the other if that fails; on equal distances the vertical one
// goes first. Returns the line that absorbed s, which is then freed, or null with s still in the
// list.
LineSkewLine* JoinAtNearest(LineSkewContext* ctx, LineSkewLine* s, LineSkewComponent* v, LineSkewComponent* side,
                            int lastRow, int dv, int ds) {
    const int d = v ? v->line->descender / 2 : 0;
    LineSkewLine* vt = v ? v->line : nullptr;
    LineSkewLine* st = side ? side->line : nullptr;
    if (ds >= dv) {
        if (v && JoinVertically(ctx, s, v, lastRow, d)) return vt;
        if (side && JoinBeside(ctx, s, side)) return st;
    } else {
        if (side && JoinBeside(ctx, s, side)) return st;
        if (v && JoinVertically(ctx, s, v, lastRow, d)) return vt;
    }
    return nullptr;
}

void FindJoinTargets(const LineSkewContext* ctx, const LineSkewLine* s, LineSkewLine** inter, int* interCount,
                     LineSkewLine** nearest, int r) {
    const int ch = ctx->charHeight;
    *interCount = 0;
    *nearest = nullptr;
    int best = r;
    // The list is ordered by top edge, so the scan ends at the first line starting more than r
    // rows below s. A host must have flag 0, be at least as wide as s and have at least 60 percent
    // of its height.
    for (LineSkewLine* n = ctx->lines; n && n->rect.top - s->rect.bottom <= r; n = n->next) {
        if (n == s || n->flag != 0 || Width(n) < Width(s) || Height(n) * 10 < Height(s) * 6) continue;
        if (RectDownIntersects(n->rect, s->rect)) {
            if (*interCount < kMaxIntersecting) inter[(*interCount)++] = n;
            continue;
        }
        // A line that merely lies near s must also have more components and a larger body, so two
        // stray marks do not join each other. Intersecting lines were recorded above without this
        // test.
        if (!(s->count < n->count && s->body < n->body)) continue;
        const int tall = Height(n), h = Height(s);
        const bool thin = s->count <= 2 && Width(s) * 10 < Height(s) * 13;
        const bool qualifies =
            (3 * h >= tall || 2 * ch >= tall || thin) && (5 * h >= tall || !thin || 2 * ch >= tall);
        if (!qualifies) continue;
        if (RectDownOverlapY(n->rect, s->rect)) {
            const int x = GapX(n->rect, s->rect);
            if (x < best) {
                *nearest = n;
                best = x;
            }
        } else if (RectDownOverlapX(n->rect, s->rect) && GapY(n->rect, s->rect) <= r) {
            // The gap is measured to the components standing over or under s, not to the line's
            // box. One tall letter elsewhere in the line can bring the box close although nothing
            // is near s.
            for (const LineSkewComponent* k = n->first; k; k = k->nextInLine) {
                if (RectDownOverlapX(k->rect, s->rect) && GapY(k->rect, s->rect) < best) {
                    *nearest = n;
                    best = GapY(k->rect, s->rect);
                }
            }
        }
    }
}

// Returns the line that took s, or null if s stays. After a non-null result s has been freed.
// Lines intersecting s are searched together and compete with the nearest separate line; without
// an intersecting line, that nearest one is tested alone.
LineSkewLine* JoinShortLine(LineSkewContext* ctx, LineSkewLine* s, int lastRow, int r) {
    LineSkewLine* inter[kMaxIntersecting];
    int interCount = 0;
    LineSkewLine* t = nullptr;
    FindJoinTargets(ctx, s, inter, &interCount, &t, r);
    if (interCount == 0 && !t) return nullptr;
    if (interCount == 0) {
        if (RectDownOverlapY(t->rect, s->rect)) {
            const bool sLeft = s->rect.left < t->rect.left;
            // The end component of t that faces s supplies the estimates, because base lines may
            // slope and the far end would predict the wrong rows. The band then lies outside t,
            // from its edge to the far edge of s.
            const LineSkewComponent* q = sLeft ? t->first : LastOf(t);
            const base::Rect16 band = sLeft ? MakeRect(s->rect.left, std::max(0, q->topEst - t->ascender), t->rect.left - 1,
                                                 std::min(lastRow, q->bottomEst + t->descender))
                                      : MakeRect(t->rect.right + 1, std::max(0, q->topEst - t->ascender),
                                                 s->rect.right, std::min(lastRow, q->bottomEst + t->descender));
            if (RectDownIntersects(s->rect, band)) {
                TakeEstimates(s, q->topEst, q->bottomEst);
                LineSkewMergeLines(ctx, t, s);
                return t;
            }
            return nullptr;
        }
        if (RectDownOverlapX(t->rect, s->rect)) {
            LineSkewComponent* slot = nullptr;
            int dv = r, ds = r;
            // Both choices share one slot, so whichever candidate was accepted last is kept, and
            // JoinAtNearest treats it as a vertical choice.
            NearestComponents(ctx, s, t, &slot, &slot, lastRow, &dv, &ds);
            return JoinAtNearest(ctx, s, slot, nullptr, lastRow, dv, ds);
        }
        return nullptr;
    }
    LineSkewComponent* v = nullptr;
    LineSkewComponent* side = nullptr;
    int dv = r, ds = r;
    // One pair of distances runs through all recorded lines, so v and side end up as the nearest
    // components among them, possibly from different lines.
    for (int i = 0; i < interCount; ++i) NearestComponents(ctx, s, inter[i], &v, &side, lastRow, &dv, &ds);
    if (t) {
        LineSkewComponent* tv = nullptr;
        LineSkewComponent* ts = nullptr;
        int tdv = r, tds = r;
        if (RectDownOverlapY(t->rect, s->rect)) {
            ts = s->rect.right >= t->rect.left ? LastOf(t) : t->first;
            tds = GapX(t->rect, s->rect);
        } else if (RectDownOverlapX(t->rect, s->rect)) {
            NearestComponents(ctx, s, t, &tv, &ts, lastRow, &tdv, &tds);
        }
        // The separate line replaces an intersecting one only when strictly nearer; on a tie the
        // intersecting line keeps its place.
        if (tv && tdv < dv) {
            v = tv;
            dv = tdv;
        }
        if (ts && tds < ds) {
            side = ts;
            ds = tds;
        }
    }
    return JoinAtNearest(ctx, s, v, side, lastRow, dv, ds);
}

// Row agreement test for Arabic pairs; true lets TryMergeLines go on. Strong row cover in either
// direction is enough, and lines without shared columns need only the 50 percent test in one
// direction.
bool CompareLines(const LineSkewLine* a, const LineSkewLine* b) {
    if (RectDownCoverY(a->rect, b->rect, 80) == 0 || RectDownCoverY(b->rect, a->rect, 80) == 0) return true;
    if (!RectDownOverlapX(a->rect, b->rect)) {
        return !(RectDownCoverY(a->rect, b->rect, 50) != 0 && RectDownCoverY(b->rect, a->rect, 50) != 0);
    }
    const int left = std::max(a->rect.left, b->rect.left);
    const int right = std::min(a->rect.right, b->rect.right);
    // For lines that overlap in columns, only the components touching the shared columns count, so
    // a sloping or uneven rest of the line does not blur the comparison.
    auto boxOf = [left, right](const LineSkewLine* l, base::Rect16* box) {
        bool any = false;
        for (const LineSkewComponent* c = l->first; c; c = c->nextInLine) {
            if (c->rect.right < left || c->rect.left > right) continue;
            if (!any) *box = c->rect; else RectDownUnion(*box, c->rect, box);
            any = true;
        }
        return any;
    };
    base::Rect16 ba, bb;
    if (!boxOf(a, &ba) || !boxOf(b, &bb) || RectDownOverlapY(ba, bb)) return true;
    // Here the two parts lie one above the other. They still pass if both are small against the
    // larger body, as dots and marks are. With body 20 the bound is 16: both heights, or else both
    // widths, must not exceed it.
    const int t = 8 * std::max(a->body, b->body);
    if (t >= 10 * std::max(RectHeight(ba), RectHeight(bb))) return true;
    return t >= 10 * std::max(RectWidth(ba), RectWidth(bb));
}

// True as soon as one way of measuring gives top and bottom angles both within the limit. On
// failure *best receives the smaller angle of the last measurement tried, with 0 meaning not yet
// set. The refusal for wide, tall end components leaves *best untouched.
bool CheckJoinAngles(const LineSkewLine* L, const LineSkewLine* R, const LineSkewComponent* e, int m, int twoCh,
                     int* best, bool arabic) {
    if (!e) e = Rightmost(L);
    const LineSkewComponent* f = R->first;
    if (Width(e) > 2 * m && Height(e) * 10 > R->body * 8 && L->body > twoCh && R->body > twoCh) return false;
    const int limit = arabic ? kArabicAngleLimit : kAlignedDegrees;
    // Arabic pairs are measured between the facing edges, others between the centres, and the
    // Arabic limit is the separate constant.
    const int xe = arabic ? e->rect.right : e->centreX;
    const int xf = arabic ? f->rect.left : f->centreX;
    int aT = 0, aB = 0;
    auto within = [&](int x1, int t1, int b1, int x2, int t2, int b2) {
        LineSkewEstimateAngles(x1, t1, b1, x2, t2, b2, &aT, &aB);
        return std::abs(aT) <= limit && std::abs(aB) <= limit;
    };
    // The first two attempts build boxes of body height from the estimated bottoms and then from
    // the estimated tops, so letters with ascenders or descenders do not tilt the result. The real
    // boxes are tried after that.
    if (within(xe, e->bottomEst - L->body, e->bottomEst, xf, f->bottomEst - R->body, f->bottomEst)) return true;
    if (within(xe, e->topEst, e->topEst + L->body, xf, f->topEst, f->topEst + R->body)) return true;
    if (within(xe, e->rect.top, e->rect.bottom, xf, f->rect.top, f->rect.bottom)) return true;
    if (arabic && within(e->centreX, e->rect.top, e->rect.bottom, f->centreX, f->rect.top, f->rect.bottom)) {
        return true;
    }
    const int mn = std::min(std::abs(aT), std::abs(aB));
    if (*best == 0 || *best > mn) *best = mn;
    return false;
}

// On success b is merged into a and freed, and *rightmost is refreshed since a has grown. Line a
// keeps its address. m is the largest gap allowed, and up to gap k the angle check may be skipped.
bool TryMergeLines(LineSkewContext* ctx, LineSkewLine* a, LineSkewLine* b, LineSkewComponent** rightmost, int m,
                   int k, int halfBody, int body15, int language) {
    const int ch = ctx->charHeight;
    const bool arabic = language == base::kLanguageArabic;
    LineSkewLine* wide = Width(a) >= Width(b) ? a : b;
    LineSkewLine* narrow = wide == a ? b : a;

    if (!RectDownOverlapY(a->rect, b->rect)) return false;
    if (RectDownCoverY(a->rect, b->rect, 15) == 2 && RectDownCoverY(b->rect, a->rect, 15) == 2) return false;
    // Refuses a low line beside one over three times its height, unless the low line starts with a
    // dash-like component. With character height 10, heights 10 and 31 are refused unless that
    // component is wider than three times its own height.
    auto towerFails = [ch](const LineSkewLine* x, const LineSkewLine* y) {
        return 3 * Height(x) < Height(y) && 2 * ch < Height(y) && !(Width(x->first) > 3 * Height(x->first));
    };
    if (towerFails(a, b) || towerFails(b, a)) return false;
    const int u = GapX(a->rect, b->rect);
    if (u > m) return false;

    bool many;
    if (arabic) {
        if (Width(narrow) < 3 * Height(narrow) && 3 * ch < Height(narrow) && 2 * Height(wide) < Height(narrow)) {
            return false;
        }
        // Bodies too different for one line: with character height 20, a body of 36 against one of
        // 14 is refused.
        auto lopsided = [ch](const LineSkewLine* x, const LineSkewLine* y) {
            return 10 * x->body >= 13 * y->body && 10 * x->body >= 18 * ch && 10 * y->body <= 7 * ch;
        };
        if (lopsided(a, b) || lopsided(b, a)) return false;
        if (!CompareLines(a, b)) return false;
        many = narrow->count > 2 || ch < 2 * narrow->body || 2 * wide->body < 3 * narrow->body ||
               3 * Height(narrow) < 2 * Width(narrow);
    } else {
        many = narrow->count > 2 || (narrow->count == 1 && 3 * Height(narrow) < Width(narrow));
    }
    // Neighbours follow each other along the row. A narrow line with real content that shares
    // columns with the wide one is more likely stacked on it; one or two small components are let
    // through as possible marks.
    if (many && RectDownCoverX(wide->rect, narrow->rect, 10) == 0) return false;
    if (wide->body >= Width(wide)) return false;

    bool suspicious;
    // Lines of similar width are doubtful when a body reaches 1.5 times the character height, 30
    // for a height of 20; Arabic pairs also need one above twice the height. Otherwise the doubt
    // is a narrow line much larger than the wide one. A single component of up to twice the wide
    // line's body is excused.
    if (Width(narrow) * 10 >= Width(wide) * 7) {
        suspicious = (narrow->body * 2 >= 3 * ch || wide->body * 2 >= 3 * ch) &&
                     (!arabic || std::max(narrow->body, wide->body) > 2 * ch);
    } else {
        suspicious = wide->body * 10 < narrow->body * 8 && Height(wide) * 10 < Height(narrow) * 8;
    }
    if (suspicious && !(narrow->count == 1 && 2 * wide->body >= narrow->body)) return false;

    bool checkAngles = true;
    if (u <= k) {
        bool overlapCond;
        if (arabic) {
            overlapCond = (RectDownCoverY(a->rect, b->rect, 80) != 0 || (5 * b->body >= 4 * ch && 5 * b->body < 2 * a->body)) &&
                          (RectDownCoverY(b->rect, a->rect, 80) != 0 || (5 * a->body >= 4 * ch && 5 * a->body < 2 * b->body));
        } else {
            overlapCond = RectDownCoverY(a->rect, b->rect, 80) != 0 && RectDownCoverY(b->rect, a->rect, 80) != 0;
        }
        // A close pair goes to the angle check only if rows and sizes both disagree. For sizes,
        // height and body of a must each be below 0.8 or above 1.2 times those of b: against a
        // body of 20, below 16 or above 24.
        const bool sizeCond = (10 * Height(a) < 8 * Height(b) || 12 * Height(b) < 10 * Height(a)) &&
                              (10 * a->body < 8 * b->body || 12 * b->body < 10 * a->body) &&
                              (Height(narrow) > 19 || Height(narrow) >= Height(wide) ||
                               RectDownCoverY(wide->rect, narrow->rect, 75) != 0);
        checkAngles = overlapCond && sizeCond;
    }
    if (checkAngles) {
        const LineSkewLine* left;
        const LineSkewLine* right;
        const LineSkewComponent* end;
        const bool bFirstLeft = arabic ? !(b->rect.left >= a->rect.right)
                                       : b->first->centreX < (*rightmost)->centreX;
        // When b is the left line, a null end makes CheckJoinAngles look up b's rightmost
        // component. Otherwise the cached one of a is used, which is why it must be refreshed
        // after each merge.
        if (bFirstLeft) {
            left = b;
            right = a;
            end = nullptr;
        } else {
            left = a;
            right = b;
            end = *rightmost;
        }
        int best = 0;
        if (CheckJoinAngles(left, right, end, m, 2 * ch, &best, arabic)) {
            // Even with matching angles, b's body must lie between half and 1.5 times the body P
            // had when its pass began, 10 to 30 for a body of 20. The limits are fixed for the
            // pass, so a chain of merges cannot drift away from them.
            if (b->body < halfBody || body15 < 10 * b->body) return false;
        } else {
            // Disagreeing angles can be excused for lines of comparable height with good row cover
            // and a small gap. The gap may reach the midpoint of k and m: with k 10 and m 40, up
            // to 25.
            if (10 * Height(wide) < 8 * Height(narrow) || 2 * Height(narrow) < Height(wide) ||
                best > kMaxDisagreeAngle) {
                return false;
            }
            if (RectDownCoverY(wide->rect, narrow->rect, 30) != 0) return false;
            if (k + m < 2 * u) return false;
        }
    }
    LineSkewMergeLines(ctx, a, b);
    *rightmost = Rightmost(a);
    return true;
}

// Decides whether the smaller n may be offered to p. The body of p must be at least 10/7 of n's,
// so 14 needs 20, and n may hang below p by no more than a third of its own height.
bool OverlapJoinCandidate(const LineSkewContext* ctx, const LineSkewLine* n, const LineSkewLine* p) {
    const int ch = ctx->charHeight;
    if (!RectDownIntersects(n->rect, p->rect)) return false;
    if (!(7 * p->body >= 10 * n->body) || Width(n) > Width(p) || n->flag == -1) return false;
    if (!(p->rect.bottom >= n->rect.bottom - Height(n) / 3) || !(5 * Height(n) >= Height(p))) return false;
    // Inside p, middle-sized lines are left out: n must be either lower than two thirds of the
    // character height or at least a third of p's height.
    if (RectDownContains(p->rect, n->rect) && !(3 * Height(n) < 2 * ch || 3 * Height(n) >= Height(p))) return false;
    return Height(n) <= Height(p) && (3 * Height(n) >= Height(p) || ch >= 2 * n->body);
}

}  // namespace

// Moves the components of b into a and frees b; callers must drop their pointers to b. Returns 0
// with nothing changed when b is null, is a itself or has no components, otherwise 1.
int LineSkewMergeLines(LineSkewContext* ctx, LineSkewLine* a, LineSkewLine* b) {
    if (!b || b == a || !b->first) return 0;
    LineSkewComponent* last = LastOf(a);
    if (last) {
        last->nextInLine = b->first;
        b->first->prevInLine = last;
    } else {
        a->first = b->first;
    }
    for (LineSkewComponent* c = b->first; c; c = c->nextInLine) c->line = a;
    a->count = static_cast<int16_t>(a->count + b->count);
    b->first = nullptr;
    b->count = 0;
    // The appended chain may lie left of or between a's own components, and the scans over
    // nextInLine need them in order, so sorting comes before measuring.
    LineSkewSortLineComponents(a);

    const int bA = a->body, bB = b->body;
    const int m = std::max(bA, bB);
    // When one body is under half the other, the smaller line is taken as marks and the larger
    // metrics stand without measuring again. Bodies 6 and 20 keep 20.
    if (std::min(bA, bB) * 2 < m) {
        a->body = static_cast<int16_t>(m);
        a->ascender = std::max(a->ascender, b->ascender);
        a->descender = std::max(a->descender, b->descender);
    } else {
        const int16_t oldAsc = a->ascender, oldDesc = a->descender;
        LineSkewMeasureLine(a, ctx->height, false);
        const int h = a->body;
        // A new measurement differing by more than a third from the larger old body is distrusted,
        // and the larger value wins. An old 30 against a measured 18 keeps 30, as 54 is below 60.
        // Ascender and descender then take the largest values seen.
        if (std::min(h, m) * 3 < std::max(h, m) * 2) {
            a->body = static_cast<int16_t>(std::max(h, m));
            a->ascender = std::max({a->ascender, oldAsc, b->ascender});
            a->descender = std::max({a->descender, oldDesc, b->descender});
        }
    }

    // Copied because b is freed before the union below needs its box.
    const base::Rect16 bRect = b->rect;
    // Adjacent lines need no move: once b is gone, a already stands in the right place.
    const bool moveUp = bRect.top < a->rect.top && a != b->prev && a != b->next;
    if (moveUp) {
        // a takes b's place so that the list stays ordered by top.
        if (a->prev) a->prev->next = a->next; else ctx->lines = a->next;
        if (a->next) a->next->prev = a->prev; else ctx->lineTail = a->prev;
        a->prev = b->prev;
        a->next = b->next;
        if (b->prev) b->prev->next = a; else ctx->lines = a;
        if (b->next) b->next->prev = a; else ctx->lineTail = a;
        delete b;
    } else {
        LineSkewFreeLine(ctx, b);
    }
    RectDownUnion(a->rect, bRect, &a->rect);
    // Keeps the sizes consistent with the box: for a height of 12 and a body of 15, the body
    // becomes 10 and the parts add up to 12 again.
    if (Height(a) < a->body) {
        a->body = static_cast<int16_t>(Height(a) - 2);
        a->ascender = a->descender = 1;
    }
    return 1;
}

void LineSkewJoinShortLines(LineSkewContext* ctx, int lastRow) {
    const int h = ctx->charHeight;
    LineSkewLine* waiting = nullptr;
    for (LineSkewLine* L = ctx->lines; L;) {
        // Read ahead because L may be freed by the join.
        LineSkewLine* next = L->next;
        if (L->count > 9 || L->flag == -1) {
            L = next;
            continue;
        }
        if (L->flag == 0 && !(L->count <= 4 && L->body < h)) {
            L = next;
            continue;
        }
        const int e = L->body;
        // With character height 20 the body must be at most 17. Lines of five to nine components
        // get this far only with a nonzero flag, and need a body of at most 10.
        const bool isShort = (L->count <= 4 || h >= 2 * e) && e * 10 < h * 9;
        if (!isShort) {
            L = next;
            continue;
        }
        const int reach = std::max(h, Height(L));
        LineSkewLine* joined = JoinShortLine(ctx, L, lastRow, reach);
        if (!joined) {
            // Remembers the latest short line that found no host. When a later one is joined close
            // to it, the host has grown and the remembered line gets a second try.
            waiting = L;
        } else if (waiting && waiting != joined) {
            const bool near = (GapX(waiting->rect, joined->rect) <= reach &&
                               RectDownOverlapY(waiting->rect, joined->rect)) ||
                              (GapY(waiting->rect, joined->rect) <= reach &&
                               RectDownOverlapX(waiting->rect, joined->rect));
            if (near) {
                // The second try may free the waiting line, so the loop must step past it first.
                if (next == waiting) next = waiting->next;
                if (JoinShortLine(ctx, waiting, lastRow, reach)) waiting = nullptr;
            }
        }
        L = next;
    }
}

void LineSkewMergeOverlappingLines(LineSkewContext* ctx, int /*language*/) {
    const int lastRow = ctx->height - 1;
    const int limit = std::max(kMinOverlapLineLimit, 10 * std::max<int>(ctx->charWidth, ctx->charHeight));
    for (LineSkewLine* P = ctx->lines; P;) {
        if (P->flag == -1 || Height(P) > limit) {
            P = P->next;
            continue;
        }
        for (;;) {
            // Recomputed in each round, since P grows with its joins and may then reach lines it
            // missed before. The rounds end when a sweep in both directions joins nothing.
            const int reach = 2 * std::max<int>(ctx->charHeight, Height(P));
            bool joined = false;
            auto tryJoin = [&](LineSkewLine* n) {
                if (!OverlapJoinCandidate(ctx, n, P)) return;
                LineSkewComponent* v = nullptr;
                LineSkewComponent* s = nullptr;
                int dv = reach, ds = reach;
                NearestComponents(ctx, n, P, &v, &s, lastRow, &dv, &ds);
                if (JoinAtNearest(ctx, n, v, s, lastRow, dv, ds)) joined = true;
            };
            for (LineSkewLine* n = P->next; n && n->rect.top <= P->rect.bottom;) {
                LineSkewLine* nn = n->next;
                tryJoin(n);
                n = nn;
            }
            for (LineSkewLine* n = P->prev; n && n->rect.bottom >= P->rect.top;) {
                LineSkewLine* pn = n->prev;
                tryJoin(n);
                n = pn;
            }
            if (!joined) break;
        }
        P = P->next;
    }
}

// Merges lines sharing rows into P, first those after it in the list and then, if that changed P,
// those before it. The result is 1 only if a backward merge took place; forward merges alone leave
// it 0.
int LineSkewMergeNeighbourLines(LineSkewContext* ctx, int language) {
    const int v = 5 * std::max<int>(ctx->charWidth, ctx->charHeight);
    const int ch = ctx->charHeight;
    int result = 0;
    for (LineSkewLine* P = ctx->lines; P;) {
        if (P->flag < 0 || !P->next) {
            P = P->next;
            continue;
        }
        const int e = P->body;
        // The allowed gap is the full line size, held between the character height and five times
        // the larger character dimension. With characters 15 by 20, a size of 140 is cut to 100,
        // and k becomes 25.
        const int m = std::max(ch, std::min(P->body + P->ascender + P->descender, v));
        const int k = std::max(m / 4, 5);
        LineSkewComponent* rightmost = Rightmost(P);
        bool forward = false;
        for (LineSkewLine* q = P->next; q && q->rect.top <= P->rect.bottom;) {
            if (TryMergeLines(ctx, P, q, &rightmost, m, k, e / 2, e * 15, language)) {
                forward = true;
                // Starts over behind P: q has been freed, and the larger P may now accept lines
                // refused a moment ago.
                q = P->next;
            } else {
                q = q->next;
            }
        }
        bool backward = false;
        if (forward) {
            for (LineSkewLine* n = P->prev; n && n->rect.bottom >= P->rect.top;) {
                if (TryMergeLines(ctx, P, n, &rightmost, m, k, e / 2, e * 15, language)) {
                    backward = true;
                    n = P->prev;
                } else {
                    n = n->prev;
                }
            }
        }
        if (backward) {
            // P is processed again with fresh limits, as its new box and body may match further
            // lines. This ends because each repeat follows a merge that removed a line.
            result = 1;
            continue;  // P again
        }
        P = P->next;
    }
    return result;
}

}  // namespace lexiscope::layout
