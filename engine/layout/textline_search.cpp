// Line search of the text-line builder: every component not yet in a line
// seeds one, which then grows to the right one search window at a time. A
// candidate joins when the base lines (or mean lines) of the reference
// component and the candidate differ by at most 10 degrees; a candidate that
// already belongs to a line brings its whole line along.
//
//   LineSkewSeedLines, LineSkewSeedLinesRtl   seeding (left-to-right, Arabic)
//   GrowLine                                  one grower, configured per script
//   MeetEstimates                             fits two components' estimates
//   LineSkewJoinDiacritics, JoinComponents    Arabic dots and marks onto letters
//   LineSkewSortCandidates, chain and line sorts
//
// Notes:
//  1. Every component carries a base-line (bottom) and mean-line (top)
//     estimate; the search moves them so that one line agrees on them.
//  2. The sorts are quicksorts with the mean of the end keys as pivot and a
//     Hoare partition; they recurse only into the smaller part.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/layout/rect_geometry.h"
#include "engine/layout/text_lines.h"

namespace lexiscope::layout {

namespace {

constexpr int kMaxCandidates = 30;
constexpr int kStatusRejected = -1;
constexpr int kStatusOpen = 0;
constexpr int kStatusAccepted = 1;
constexpr int kSeedAscenderFactor = 6;
constexpr int kArabicAlignedDegrees = 10;

// Generic quicksort over an array of entries by an integer key. mayExchange
// decides whether two entries met by the partition are exchanged. Key and
// exchange are function objects, so that they are inlined into the partition.
template <class Item, class KeyFn, class ExchangeFn>
void QuickSortPointers(Item* items, int first, int last, KeyFn key, ExchangeFn mayExchange) {
    while (first < last) {
        const int pivot = (key(items[first]) + key(items[last])) / 2;
        int i = first, j = last;
        while (i <= j) {
            while (i < last && key(items[i]) < pivot) ++i;
            while (j > first && key(items[j]) > pivot) --j;
            if (i <= j) {
                if (mayExchange(items[i], items[j])) std::swap(items[i], items[j]);
                ++i;
                --j;
            }
        }
        // Recurse into the smaller part, loop on the larger one.
        if (j - first < last - i) {
            if (first < j) QuickSortPointers(items, first, j, key, mayExchange);
            first = i;
        } else {
            if (i < last) QuickSortPointers(items, i, last, key, mayExchange);
            last = j;
        }
    }
}

int LeftKey(const LineSkewComponent* c) { return c->rect.left; }

struct LeftKeyOf {
    int operator()(const LineSkewComponent* c) const { return c->rect.left; }
};
struct AlwaysExchange {
    template <class A, class B>
    bool operator()(const A&, const B&) const { return true; }
};

// A chain entry with its left edge beside it: the sort reads the key from
// the array, not through the pointer, and exchanges entry and key together,
// so it makes the same comparisons and exchanges as over the pointers alone.
struct KeyedComponent {
    int left;
    LineSkewComponent* component;
};
struct KeyedLeft {
    int operator()(const KeyedComponent& e) const { return e.left; }
};

int Height(const LineSkewComponent* c) { return RectHeight(c->rect); }
int Width(const LineSkewComponent* c) { return RectWidth(c->rect); }

LineSkewComponent* LastInChain(LineSkewLine* line) {
    LineSkewComponent* c = line->first;
    while (c && c->nextInLine) c = c->nextInLine;
    return c;
}

// The differences between the left-to-right grower and the Arabic one.
struct GrowerConfig {
    bool rtl;
};

// Per-step working set of a grower.
struct GrowStep {
    LineSkewComponent* cand[kMaxCandidates];
    int status[kMaxCandidates];
    int n = 0;
    bool merge = false;
    bool markAll = false;  // Arabic marks every candidate of a line, not only later ones

    // Marks accepted the candidates of `line` (after index i, or all).
    void AcceptLine(int i, LineSkewLine* line) {
        if (!line || line->count <= 0) return;
        merge = true;
        for (int j = markAll ? 0 : i + 1; j < n; ++j) {
            if (cand[j]->line == line) status[j] = kStatusAccepted;
        }
    }
    void RejectLine(LineSkewLine* line) {
        if (!line) return;
        for (int j = 0; j < n; ++j) {
            if (cand[j]->line == line) status[j] = kStatusRejected;
        }
    }
};

// Accepts candidate i and makes the mean line t of a and base line d of b meet.
void MeetEstimates(GrowStep& g, int i, LineSkewComponent* a, int t, LineSkewComponent* b, int d) {
    g.status[i] = kStatusAccepted;
    g.AcceptLine(i, g.cand[i]->line);
    if (a->bottomEst < t) {
        if (t < a->rect.bottom) {
            a->bottomEst = a->rect.bottom;
            d = a->rect.bottom;
        } else {
            t = a->bottomEst - 1;
        }
    }
    if (d < b->topEst) {
        if (b->rect.top < d) {
            b->topEst = b->rect.top;
            t = b->rect.top;
        } else {
            d = b->rect.top - 1;
        }
    }
    a->topEst = static_cast<int16_t>(t);
    b->bottomEst = static_cast<int16_t>(d);
}

// Accepting a candidate whose mean line agrees but base line does not: fit
// the base line of the lower-bodied one. `smallCandidate` is the Arabic
// grower's size test, the left-to-right grower's own otherwise.
void AcceptOnMeanLine(GrowStep& g, int i, LineSkewComponent* s, LineSkewComponent* r, bool rtlSmall, bool rtl) {
    g.status[i] = kStatusAccepted;
    const int rBody = r->bottomEst - r->topEst;
    if (s->line && s->line->count > 0) {
        g.AcceptLine(i, s->line);
        if ((RectDownCoverY(s->rect, r->rect, 80) == 2 || Height(r) < Height(s)) && s->rect.left > r->rect.right) {
            s->bottomEst = static_cast<int16_t>(s->topEst + rBody);
        }
    } else {
        const bool small = rtl ? rtlSmall : Height(s) * 10 < 8 * Height(r);
        if (RectDownCoverY(s->rect, r->rect, 40) == 2 || Height(r) < Height(s)) {
            s->bottomEst = static_cast<int16_t>(s->topEst + rBody);
        } else if (small) {
            r->bottomEst = static_cast<int16_t>(r->topEst + (s->bottomEst - s->topEst));
        }
    }
}

// Angles between two components for the Arabic grower: over the gap between
// the left one's right edge and the right one's left edge, left minus right.
void PairAngles(const LineSkewComponent* a, const LineSkewComponent* b, int* topAngle, int* bottomAngle) {
    const LineSkewComponent* left = a;
    const LineSkewComponent* right = b;
    if (b->rect.left < a->rect.left) std::swap(left, right);
    const int dist = std::abs(right->rect.left - left->rect.right);
    *topAngle = SlopeDegrees(left->topEst - right->topEst, dist);
    *bottomAngle = SlopeDegrees(left->bottomEst - right->bottomEst, dist);
}

bool Steep(int a) { return (a >= 60 && a <= 79) || (a >= -79 && a <= -60); }
bool Level20(int a) { return a >= -20 && a <= 20; }

// Judges open candidate i against reference r (left-to-right rules).
// Returns false to stop judging.
bool JudgeLtr(GrowStep& g, int i, LineSkewComponent*& r, int firstH, int minimum) {
    LineSkewComponent* s = g.cand[i];
    if (s->rect.left - r->rect.right > firstH) return false;
    if (Height(s) * 10 <= minimum) {
        g.status[i] = kStatusRejected;
        return true;
    }
    const int dx = std::abs(s->centreX - r->centreX);
    const int aB = SlopeDegrees(r->bottomEst - s->bottomEst, dx);
    const int aT = SlopeDegrees(r->topEst - s->topEst, dx);
    if (Aligned(aB)) {
        if (s->line && s->line->count > 0) g.AcceptLine(i, s->line);
        bool accept = false;
        if (Aligned(aT)) {
            accept = true;
        } else if (aT > kAlignedDegrees && Height(r) * 10 > minimum) {
            s->topEst = static_cast<int16_t>(s->bottomEst - (r->bottomEst - r->topEst));
            accept = true;
        } else if (aT < -kAlignedDegrees) {
            r->topEst = static_cast<int16_t>(r->bottomEst - (s->bottomEst - s->topEst));
            accept = true;
        } else if (Height(s) >= 4 * Height(r)) {
            r->topEst = static_cast<int16_t>(r->bottomEst - (s->bottomEst - s->topEst));
            accept = true;
        }
        if (accept) {
            g.status[i] = kStatusAccepted;
            r = s;
        }
    } else if (Aligned(aT)) {
        if (r->bottomEst > s->bottomEst && i == 0 && 8 * Height(r) <= 10 * Height(s) &&
            10 * Height(s) <= 12 * Height(r)) {
            MeetEstimates(g, i, s, r->topEst, r, s->bottomEst);
        } else {
            AcceptOnMeanLine(g, i, s, r, false, false);
        }
        r = s;
    } else {
        if (RectDownCoverYBoth(r->rect, s->rect, 50) != 0) {
            g.RejectLine(s->line);
        } else {
            if (r->bottomEst < s->bottomEst) {
                MeetEstimates(g, i, r, s->topEst, s, r->bottomEst);
            } else {
                MeetEstimates(g, i, s, r->topEst, r, s->bottomEst);
            }
            r = s;
        }
    }
    return true;
}

// Judges open candidate i against reference r (Arabic rules).
bool JudgeRtl(GrowStep& g, int i, bool firstInScan, LineSkewComponent*& r, int firstH, int minimum) {
    LineSkewComponent* s = g.cand[i];
    const int hgap = std::max(s->rect.left, r->rect.left) - std::min(s->rect.right, r->rect.right);
    if (hgap > firstH) return false;
    if (Height(s) * 10 <= minimum) {
        g.status[i] = kStatusRejected;
        return true;
    }
    if (s->line && RectDownCoverX(r->rect, s->rect, 100) == 0 && !RectDownOverlapY(r->rect, s->rect) &&
        RectHeight(s->line->rect) * 10 >= Height(r) * 7) {
        return false;
    }
    const bool small = Height(s) * 10 < Height(r) * 8;
    if (s->line && small) {
        base::Rect16 u;
        RectDownUnion(s->line->rect, r->rect, &u);
        if (2 * RectHeight(u) > 3 * RectHeight(s->line->rect)) return true;
    }
    int aT = 0, aB = 0;
    PairAngles(r, s, &aT, &aB);
    if (Aligned(aB)) {
        g.AcceptLine(i, s->line);
        g.status[i] = kStatusAccepted;
        r = s;
    } else if (Aligned(aT)) {
        if (!firstInScan || small || Height(s) * 10 > 12 * Height(r)) {
            AcceptOnMeanLine(g, i, s, r, small, true);
        } else if (s->bottomEst < r->bottomEst) {
            MeetEstimates(g, i, s, r->topEst, r, s->bottomEst);
        } else {
            AcceptOnMeanLine(g, i, s, r, small, true);
        }
        r = s;
    } else {
        const bool near = hgap >= 0 && hgap <= 5;
        const bool steepPair = (Steep(aT) && Level20(aB)) || (Steep(aB) && Level20(aT));
        if (RectDownCoverYBoth(r->rect, s->rect, 30) == 0 ||
            (near && steepPair && (Height(r) > 10 || RectDownOverlapY(r->rect, s->rect)))) {
            if (r->bottomEst < s->bottomEst) {
                MeetEstimates(g, i, r, s->topEst, s, r->bottomEst);
            } else {
                MeetEstimates(g, i, s, r->topEst, r, s->bottomEst);
            }
            r = s;
        } else {
            g.RejectLine(s->line);
        }
    }
    return true;
}

void SortChainByLeft(LineSkewLine* line);

// Where the candidate scans of one seeding pass start. A component whose top
// row is more than the tallest component's height above a window's top ends
// above the window, so the scan passes it over; the components and their boxes
// stay as they are for the whole pass, so the start only moves on while the
// windows move down, and goes back to the list's head when one moves up.
struct CandidateStart {
    LineSkewComponent* first = nullptr;
    int belowRow = INT_MIN;  // every component before first has its top above this row
    int tallest = 0;
};

LineSkewComponent* FirstCandidate(LineSkewContext* ctx, const base::Rect16& window, CandidateStart& start) {
    const int row = std::min<int>(window.top, window.bottom) - start.tallest;
    if (row < start.belowRow) {
        start.first = ctx->components;
        start.belowRow = INT_MIN;
    }
    while (start.first && start.first->rect.top < row) start.first = start.first->next;
    start.belowRow = row;
    return start.first;
}

// Grows line L from component p through successive windows.
void GrowLine(LineSkewContext* ctx, base::Rect16 window, LineSkewLine* L, LineSkewComponent* p, bool big, int step, int f,
              const GrowerConfig& cfg, CandidateStart& start) {
    const int lastCol = ctx->width - 1;
    const int lastRow = ctx->height - 1;
    for (;;) {
        const int firstH = Height(L->first);
        const int body = L->body;
        const int minimum = cfg.rtl ? 3 * body : L->ascender;

        GrowStep g;
        g.markAll = cfg.rtl;
        for (LineSkewComponent* c = FirstCandidate(ctx, window, start); c; c = c->next) {
            if (c->rect.top > window.bottom) break;
            if (c->line == L) continue;
            const int s = (cfg.rtl || Height(c) >= f) ? Height(c) : std::max(Width(c), Height(c));
            if (big && s < body / 2) continue;
            if (!big && s > 2 * body) continue;
            if (!RectDownIntersects(c->rect, window)) continue;
            g.cand[g.n] = c;
            g.status[g.n] = kStatusOpen;
            if (++g.n == kMaxCandidates) break;
        }
        if (g.n == 0) return;
        LineSkewSortCandidates(g.cand, 0, g.n - 1);

        // Reference: a seed dwarfed by most of its neighbours stays alone.
        int taller = 0;
        for (int i = 0; i < g.n; ++i) {
            const bool isTaller = cfg.rtl ? Height(g.cand[i]) > 3 * Height(p) : Height(g.cand[i]) / 2 > Height(p);
            if (isTaller) ++taller;
        }
        LineSkewComponent* r = p;
        if (taller > (g.n - 1) / 2) {
            if (L->count == 1) {
                L->flag = 1;
                return;
            }
            bool overlapBefore = false;
            for (LineSkewComponent* c = L->first; c && c != p; c = c->nextInLine) {
                if (RectDownOverlapX(c->rect, p->rect)) overlapBefore = true;
            }
            if (overlapBefore) {
                r = p->prevInLine ? p->prevInLine : p;
            } else {
                r = p->nextInLine ? p->nextInLine : (p->prevInLine ? p->prevInLine : p);
            }
        }

        // Scan order: Arabic looks both ways from its first component.
        int order[kMaxCandidates];
        int orderCount = 0;
        int turnAt = -1;
        if (cfg.rtl && p == L->first) {
            int st = 0;
            while (st < g.n && g.cand[st]->rect.left <= p->rect.left) ++st;
            if (st == g.n) st = 0;
            for (int i = st; i < g.n; ++i) order[orderCount++] = i;
            turnAt = orderCount;
            for (int i = st - 1; i >= 0; --i) order[orderCount++] = i;
        } else {
            for (int i = 0; i < g.n; ++i) order[orderCount++] = i;
        }
        LineSkewComponent* const r0 = r;
        for (int k = 0; k < orderCount; ++k) {
            if (k == turnAt) r = r0;
            const int i = order[k];
            LineSkewComponent* s = g.cand[i];
            if (g.status[i] == kStatusRejected) continue;
            if (g.status[i] == kStatusAccepted) {
                if (s->rect.left > r->rect.right) {
                    if (r->bottomEst - r->topEst <= s->bottomEst - s->topEst) r = s;
                }
                continue;
            }
            const bool goOn = cfg.rtl ? JudgeRtl(g, i, k == 0, r, firstH, minimum) : JudgeLtr(g, i, r, firstH, minimum);
            if (!goOn) {
                if (turnAt >= 0 && k < turnAt) {
                    k = turnAt - 1;  // the Arabic scan goes on with its leftward part
                    continue;
                }
                break;
            }
        }

        // Absorb whole lines, then single components.
        bool added = false;
        LineSkewComponent* last = LastInChain(L);
        if (g.merge) {
            for (int i = 0; i < g.n; ++i) {
                LineSkewLine* M = g.cand[i]->line;
                if (g.status[i] != kStatusAccepted || !M || M == L || M->count == 0) continue;
                L->body = std::max(L->body, M->body);
                RectDownUnion(L->rect, M->rect, &L->rect);
                L->count = static_cast<int16_t>(L->count + M->count);
                last->nextInLine = M->first;
                M->first->prevInLine = last;
                for (LineSkewComponent* c = M->first; c; c = c->nextInLine) {
                    c->line = L;
                    last = c;
                }
                M->first = nullptr;
                M->count = 0;
                M->rect = base::Rect16{};
                added = true;
            }
        }
        for (int i = 0; i < g.n; ++i) {
            LineSkewComponent* c = g.cand[i];
            if (g.status[i] != kStatusAccepted || c->line) continue;
            last->nextInLine = c;
            c->prevInLine = last;
            c->nextInLine = nullptr;
            c->line = L;
            last = c;
            RectDownUnion(L->rect, c->rect, &L->rect);
            L->count = static_cast<int16_t>(L->count + 1);
            L->body = static_cast<int16_t>(std::max<int>(L->body, Height(c)));
            added = true;
        }
        if (!added) return;
        SortChainByLeft(L);
        p = LastInChain(L);
        window.left = static_cast<int16_t>(std::min(p->rect.right + 1, lastCol + 1));
        window.right = static_cast<int16_t>(std::min(lastCol, p->rect.right + 1 + step));
        window.top = static_cast<int16_t>(std::max(0, p->topEst - f / 2));
        window.bottom = static_cast<int16_t>(std::min(lastRow, p->bottomEst + f / 2));
    }
}

LineSkewLine* NewLine(LineSkewContext* ctx, LineSkewComponent* p) {
    auto* L = new (std::nothrow) LineSkewLine;
    if (!L) return nullptr;
    L->rect = p->rect;
    L->orientation = p->state;
    L->count = 1;
    L->first = p;
    L->flag = 0;
    L->body = static_cast<int16_t>(Height(p));
    // Kept within 16 bits: it is the lower bound of candidate heights (x 10).
    L->ascender = static_cast<int16_t>(std::min(kSeedAscenderFactor * Height(p), int(INT16_MAX)));
    L->descender = 0;
    L->prev = ctx->lineTail;
    L->next = nullptr;
    if (ctx->lineTail) ctx->lineTail->next = L; else ctx->lines = L;
    ctx->lineTail = L;
    p->line = L;
    p->prevInLine = p->nextInLine = nullptr;
    return L;
}

int SeedLines(LineSkewContext* ctx, int windowFactor, const GrowerConfig& cfg) {
    const int ch = ctx->charHeight;
    const int lastCol = ctx->width - 1;
    const int lastRow = ctx->height - 1;
    int result = 0;
    CandidateStart start;
    start.first = ctx->components;
    for (const LineSkewComponent* c = ctx->components; c; c = c->next) start.tallest = std::max(start.tallest, Height(c));
    for (LineSkewComponent* p = ctx->components; p; p = p->next) {
        if (p->line) continue;
        LineSkewLine* L = NewLine(ctx, p);
        if (!L) {
            result = -2;
            break;
        }
        const int f = std::max(ch, Height(p));
        const bool big = static_cast<int16_t>(f * 10) > ch * 14;
        const int g = big ? f * 6 : f * windowFactor;
        const int step = (g / 10) * 2;
        base::Rect16 window;
        // Edges are clamped to the page so that they stay within 16 bits.
        window.left = static_cast<int16_t>(cfg.rtl ? std::max(0, p->rect.left - step) : std::min(p->rect.right + 1, lastCol + 1));
        window.right = static_cast<int16_t>(std::min(p->rect.right + step + 1, lastCol));
        window.top = static_cast<int16_t>(std::max(0, p->rect.top - f / 2));
        window.bottom = static_cast<int16_t>(std::min(lastRow, p->rect.bottom + f / 2));
        GrowLine(ctx, window, L, p, big, step, f, cfg, start);
    }
    for (LineSkewLine* L = ctx->lines; L;) {
        LineSkewLine* next = L->next;
        if (!L->first) LineSkewFreeLine(ctx, L);
        L = next;
    }
    return result;
}

// Relinks a line's chain in left-edge order.
void SortChainByLeft(LineSkewLine* line) {
    if (!line->first || !line->first->nextInLine) return;
    // A chain whose left edges already rise strictly keeps its order: the
    // sort never exchanges two items of distinct keys that are in order, so
    // it would give back the same chain. (Equal keys go through the sort,
    // whose order for them is its own.) Lines mostly grow to the right, so
    // this is the common case; only the backward links are made again.
    bool rising = true;
    for (const LineSkewComponent* c = line->first; c->nextInLine && rising; c = c->nextInLine)
        rising = LeftKey(c) < LeftKey(c->nextInLine);
    if (rising) {
        line->first->prevInLine = nullptr;
        for (LineSkewComponent* c = line->first; c->nextInLine; c = c->nextInLine) c->nextInLine->prevInLine = c;
        return;
    }
    std::vector<KeyedComponent> items;
    for (LineSkewComponent* c = line->first; c; c = c->nextInLine) items.push_back({LeftKey(c), c});
    QuickSortPointers(items.data(), 0, static_cast<int>(items.size()) - 1, KeyedLeft{}, AlwaysExchange{});
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].component->prevInLine = i > 0 ? items[i - 1].component : nullptr;
        items[i].component->nextInLine = i + 1 < items.size() ? items[i + 1].component : nullptr;
    }
    line->first = items.front().component;
}

}  // namespace

void LineSkewSortCandidates(LineSkewComponent** items, int first, int last) {
    QuickSortPointers(items, first, last, LeftKeyOf{}, AlwaysExchange{});
}

void LineSkewSortLineComponents(LineSkewLine* line) { SortChainByLeft(line); }

void LineSkewSortLines(LineSkewContext* ctx) {
    std::vector<LineSkewLine*> items;
    for (LineSkewLine* l = ctx->lines; l; l = l->next) items.push_back(l);
    if (items.size() < 2) return;
    QuickSortPointers(
        items.data(), 0, static_cast<int>(items.size()) - 1, [](const LineSkewLine* l) { return int(l->rect.top); },
        [](const LineSkewLine* a, const LineSkewLine* b) {
            return a->rect.top != b->rect.top || a->rect.left >= b->rect.left;
        });
    for (size_t i = 0; i < items.size(); ++i) {
        items[i]->prev = i > 0 ? items[i - 1] : nullptr;
        items[i]->next = i + 1 < items.size() ? items[i + 1] : nullptr;
    }
    ctx->lines = items.front();
    ctx->lineTail = items.back();
}

int LineSkewSeedLines(LineSkewContext* ctx, int windowFactor) {
    return SeedLines(ctx, windowFactor, GrowerConfig{false});
}

int LineSkewSeedLinesRtl(LineSkewContext* ctx, int windowFactor) {
    return SeedLines(ctx, windowFactor, GrowerConfig{true});
}

void LineSkewJoinComponents(LineSkewContext* ctx, LineSkewComponent* into, LineSkewComponent* from) {
    const bool intoLower = into->rect.top > from->rect.top ||
                           (into->rect.top == from->rect.top && into->rect.left >= from->rect.left);
    RectDownUnion(into->rect, from->rect, &into->rect);
    into->centreX = static_cast<int16_t>(into->rect.left + RectWidth(into->rect) / 2);
    into->topEst = into->rect.top;
    into->bottomEst = into->rect.bottom;
    auto unlink = [ctx](LineSkewComponent* c) {
        if (c->prev) c->prev->next = c->next; else ctx->components = c->next;
        if (c->next) c->next->prev = c->prev; else ctx->componentTail = c->prev;
    };
    if (intoLower) {
        // The target takes the absorbed record's place so the list stays ordered by top.
        unlink(into);
        into->prev = from->prev;
        into->next = from->next;
        if (from->prev) from->prev->next = into; else ctx->components = into;
        if (from->next) from->next->prev = into; else ctx->componentTail = into;
    } else {
        unlink(from);
    }
    from->prev = from->next = nullptr;
    from->state = 2;
}

bool LineSkewJoinDiacritics(LineSkewContext* ctx) {
    constexpr int kMinSide = 4;
    constexpr int kMaxMarkGap = 4;    // rows between a mark and its letter
    constexpr int kMaxStrokeGap = 5;  // rows between a round mark and a stroke below it
    bool joined = false;
    auto bigEnough = [](const LineSkewComponent* c) { return Width(c) > kMinSide || Height(c) > kMinSide; };
    for (LineSkewComponent* X = ctx->components; X; X = X->next) {
        if (!bigEnough(X)) continue;
        for (LineSkewComponent* Y = X->next; Y;) {
            LineSkewComponent* nextY = Y->next;
            if (!bigEnough(Y)) {
                Y = nextY;
                continue;
            }
            // The list is ordered by top: once a component starts more than
            // the largest allowed gap below X, no later one can pair with it.
            if (Y->rect.top - X->rect.bottom > kMaxMarkGap) break;
            if (Y->rect.left > X->rect.right) {
                Y = nextY;
                continue;
            }
            const int wx = Width(X), wy = Width(Y), hx = Height(X), hy = Height(Y);
            const int smallerW = std::min(wx, wy), largerW = std::max(wx, wy);
            LineSkewComponent* body;
            if (smallerW <= 10 || largerW * 5 < smallerW * 6) {
                body = hx > hy ? X : Y;
            } else {
                body = wx >= wy ? X : Y;
            }
            LineSkewComponent* mark = body == X ? Y : X;
            const int maxLeft = std::max(X->rect.left, Y->rect.left);
            const int minRight = std::min(X->rect.right, Y->rect.right);
            const int vgap = std::max(X->rect.top, Y->rect.top) - std::min(X->rect.bottom, Y->rect.bottom);
            bool ok = maxLeft < minRight && vgap <= kMaxMarkGap && std::min(hx, hy) <= 14 && Height(mark) < 2 * Width(mark);
            if (ok && (Width(body) < 5 * Width(mark) || Height(body) < 4 * Height(mark))) {
                ok = Width(body) * 10 >= Width(mark) * 8 && Height(body) >= 3 * Height(mark);
            }
            if (ok && smallerW >= 10) ok = (minRight - maxLeft) * 2 >= smallerW;
            if (!ok) {
                Y = nextY;
                continue;
            }
            LineSkewComponent* Z = nullptr;
            const int mw = Width(mark), mh = Height(mark);
            if (2 * mh < 3 * mw && 2 * mw < 3 * mh) {
                for (LineSkewComponent* z = Y->next; z; z = z->next) {
                    const int below = z->rect.top - mark->rect.bottom;
                    if (below > kMaxStrokeGap) break;
                    if (z->rect.left > Y->rect.right) continue;
                    if (RectDownOverlapX(z->rect, mark->rect) && below >= 0 &&
                        Height(z) >= 4 * Width(z)) {
                        Z = z;
                        break;
                    }
                }
            }
            if (Z) {
                LineSkewJoinComponents(ctx, mark, Z);
                Y = Y->state == 2 ? nextY : Y->next;
            } else {
                LineSkewJoinComponents(ctx, X, Y);
                Y = nextY;
            }
            joined = true;
        }
    }
    return joined;
}

}  // namespace lexiscope::layout
