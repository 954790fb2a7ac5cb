// Arabic line passes of the text-line builder: Arabic words have long
// connected bodies with dots and marks above and below, and the line search
// often leaves their pieces as separate, overlapping lines. The pair pass joins
// lines that belong together; the mark pass attaches small lines of dots and
// marks to the line they sit on or under.
//
//   LineSkewJoinLinePairsRtl    repeated passes over line pairs
//   CompareLinePair             quick decision from facing components
//   JudgeLinePair               detailed judge of undecided pairs
//   LineSkewJoinSmallLinesRtl   marks onto their host line
//   FindMarkHost                the host component a mark line sits on
#include <algorithm>
#include <cstdlib>

#include "engine/layout/rect_geometry.h"
#include "engine/layout/text_lines.h"

namespace lexiscope::layout {

namespace {

constexpr int kWideComponent = 16;
constexpr int kFirstWideComponent = 15;
constexpr int kTinyComponent = 15;
constexpr int kSmallLineComponents = 5;
constexpr int kSmallLineMetric = 23;
constexpr int kHostLineMetric = 22;
constexpr int kWideMarkLine = 21;

int Height(const LineSkewComponent* c) { return RectHeight(c->rect); }
int Width(const LineSkewComponent* c) { return RectWidth(c->rect); }
int Height(const LineSkewLine* l) { return RectHeight(l->rect); }
int Width(const LineSkewLine* l) { return RectWidth(l->rect); }
int MetricSum(const LineSkewLine* l) { return l->body + l->ascender + l->descender; }
int64_t Area(const LineSkewLine* l) { return int64_t(Width(l)) * Height(l); }
// Shared rows minus one (negative when apart).
int SharedRowsMinusOne(const base::Rect16& a, const base::Rect16& b) {
    return std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
}
int CentreX(const LineSkewLine* l) { return l->rect.left + Width(l) / 2; }

LineSkewComponent* LastOf(const LineSkewLine* l) {
    LineSkewComponent* c = l->first;
    while (c && c->nextInLine) c = c->nextInLine;
    return c;
}

enum class PairVerdict { kNeither, kJoin, kUndecided };

PairVerdict CompareLinePair(int ch, const LineSkewLine* a, const LineSkewLine* b, int sA, int sB) {
    const LineSkewLine* lt = a->rect.left < b->rect.left ? a : b;
    const LineSkewLine* rt = lt == a ? b : a;
    const int sLt = lt == a ? sA : sB;
    const int sRt = lt == a ? sB : sA;
    const int hs = std::min(Height(a), Height(b)), hl = std::max(Height(a), Height(b));
    const int smin = std::min(sA, sB), smax = std::max(sA, sB);

    const LineSkewComponent* s = nullptr;
    for (const LineSkewComponent* c = LastOf(lt); c; c = c->prevInLine) {
        if (Height(c) * 2 >= sLt) {
            s = c;
            break;
        }
    }
    if (!s) s = LastOf(lt);
    const LineSkewComponent* f = nullptr;
    for (const LineSkewComponent* c = rt->first; c; c = c->nextInLine) {
        if (Height(c) * 2 >= sRt && RectDownOverlapY(c->rect, s->rect)) {
            f = c;
            break;
        }
    }
    if (!f) f = rt->first;
    const int o = SharedRowsMinusOne(f->rect, s->rect);
    const bool shallow = hs >= 2 * SharedRowsMinusOne(a->rect, b->rect);
    const int hgap = rt->rect.left - std::min(a->rect.right, b->rect.right);

    if (smax * 10 < smin * 12) {
        if (smin > 20 && 2 * smax >= f->rect.left - s->rect.right && std::min(Height(s), Height(f)) < 2 * o &&
            !shallow) {
            return PairVerdict::kJoin;
        }
    } else if (hl * 5 < hs * 6) {
        return hl * 14 < hgap * 10 ? PairVerdict::kNeither : PairVerdict::kUndecided;
    }
    auto isThin = [](const LineSkewComponent* c, const LineSkewLine* l) {
        return Height(c) > 5 * Width(c) || (l->count == 1 && Width(l) <= 8 && Height(c) > 4 * Width(c));
    };
    const bool thin = isThin(s, lt) || isThin(f, rt);
    const int P = 3 * std::min(Height(s), Height(f)) - 10;
    int q = o;
    if (o * 10 < P) {
        bool found = false;
        for (const LineSkewComponent* c = s->prevInLine; c && !found; c = c->prevInLine) {
            const int shared = SharedRowsMinusOne(c->rect, f->rect);
            if (shared * 10 > P) {
                q = shared;
                found = true;
            }
        }
        for (const LineSkewComponent* c = f->nextInLine; c && !found; c = c->nextInLine) {
            const int shared = SharedRowsMinusOne(c->rect, s->rect);
            if (shared * 10 > P) {
                q = shared;
                found = true;
            }
        }
    }
    if (q * 10 >= P && !shallow) {
        if (std::min(smax + smin, 2 * ch) >= hgap) return PairVerdict::kUndecided;
        if (thin && 3 * std::min(smax, ch) >= 2 * hgap && Width(s) >= 5 && Width(f) >= 5 &&
            11 * Height(s) >= 10 * Height(f) && 11 * Height(f) >= 10 * Height(s)) {
            return PairVerdict::kUndecided;
        }
    }
    return PairVerdict::kNeither;
}

bool JudgeLinePair(const LineSkewContext* ctx, const LineSkewLine* a, const LineSkewLine* b, int sA, int sB, int nA,
                   int nB) {
    const int ch = ctx->charHeight;
    const bool mainIsA = (nB <= 25 && nA >= nB && Width(a) * 5 >= Width(b) * 6) ||
                         (nB > 25 && (nA >= nB + 5 || Area(b) < Area(a)));
    const LineSkewLine* main = mainIsA ? a : b;
    const LineSkewLine* other = mainIsA ? b : a;
    const int sOther = mainIsA ? sB : sA;

    const int v = std::max(0, SharedRowsMinusOne(a->rect, b->rect));
    const int w = std::max(0, std::min(a->rect.right, b->rect.right) - std::max(a->rect.left, b->rect.left));
    if (v == 0 && w == 0) return false;
    const int F = std::min(Height(a), Height(b)), G = std::max(Height(a), Height(b));
    const int H = std::min(std::max(sA, sB), G + 10);
    const int J = std::min(std::min(sA, sB), F + 10);
    const int nmin = std::min(nA, nB);
    const int wmin = std::min(Width(a), Width(b));
    const int top0 = std::min(a->rect.top, b->rect.top);
    const int bot1 = std::max(a->rect.bottom, b->rect.bottom);
    const bool apart = w == 0;

    if (v == F) {
        const int N = Height(a) <= Height(b) ? Width(a) : Width(b);
        const bool near = 5 * H < 6 * J;
        if (w == N && 3 * J >= 2 * H && !near) {
            const int P = std::min(a->rect.bottom, b->rect.bottom) + G / 2;
            if ((P - 3 < top0 && bot1 < P + 3) || (top0 < P && H < 2 * v)) return true;
        }
        if (!apart && w < N && 3 * J >= H && !near && wmin >= 2 * v && H < 2 * ch && 3 * ch >= 2 * J) return true;
    }
    if (H > 100 && 2 * J < H) return false;
    if (3 * G < 2 * (bot1 - top0)) return false;

    // Offset test on main's wide components.
    const LineSkewComponent* last = LastOf(main);
    const LineSkewComponent* r = nullptr;
    for (const LineSkewComponent* c = last ? last->prevInLine : nullptr; c; c = c->prevInLine) {
        if (Width(c) >= kWideComponent) {
            r = c;
            break;
        }
    }
    const LineSkewComponent* p = main->first;
    for (const LineSkewComponent* c = main->first; c; c = c->nextInLine) {
        if (Width(c) >= kFirstWideComponent) {
            p = c;
            break;
        }
    }
    bool touching = false, loose = true;
    int layered = 0;
    if (r) {
        const int R = SharedRowsMinusOne(r->rect, p->rect);
        const int Sp = Height(p) - R, Sr = Height(r) - R;
        const int smallerPartHeight = Sp <= Sr ? Height(p) : Height(r);
        const bool differ = 10 * Sp >= 12 * Sr || 10 * Sr >= 12 * Sp || 2 * smallerPartHeight < 3 * std::max(Sp, Sr);
        if (differ) {
            layered = 2;
            bool decided = false;
            if (p->rect.bottom >= r->rect.top + Height(r) / 2) {
                if (r->rect.bottom >= p->rect.top + Height(p) / 2) {
                    layered = 0;
                    decided = true;
                } else {
                    layered = 1;
                }
            }
            if (!decided) {
                const int mc = CentreX(main);
                const LineSkewComponent* z = main->first;
                for (const LineSkewComponent* c = main->first; c; c = c->nextInLine) {
                    if (std::abs(c->centreX - mc) < std::abs(z->centreX - mc)) z = c;
                }
                bool colsAndRows = false, colsOnly = false;
                for (const LineSkewComponent* c = other->first; c; c = c->nextInLine) {
                    if (RectDownOverlapX(c->rect, z->rect)) {
                        if (RectDownOverlapY(c->rect, z->rect)) colsAndRows = true; else colsOnly = true;
                    }
                }
                if (colsAndRows) {
                    touching = true;
                    loose = false;
                } else if (colsOnly) {
                    touching = false;
                    loose = false;
                } else {
                    loose = false;
                    const LineSkewComponent* facing = CentreX(other) < mc ? p : r;
                    touching = RectDownOverlapY(other->rect, facing->rect);
                }
            }
        }
    }

    const bool X = !touching || loose;
    const bool Y = layered == 0 || !X;
    const bool low = 10 * v < 8 * F;
    const bool close = 9 * J >= 5 * H;
    const bool small = 9 * F < 5 * G;
    const int cgap = std::max(a->rect.left, b->rect.left) - std::min(a->rect.right, b->rect.right);
    const int dv = (a->rect.top + Height(a) / 2) - (b->rect.top + Height(b) / 2);
    if (Y && !low && apart && dv >= -5 && dv <= 5 && (close || (!small && 2 * J >= F))) return true;

    bool tallF = 3 * F < G;
    bool voteRan = false;
    if (apart && Y) {
        if (2 * J >= H &&
            (std::abs(a->rect.top - b->rect.top) <= 5 || std::abs(a->rect.bottom - b->rect.bottom) <= 5) &&
            cgap < F) {
            if (3 * F >= 2 * G) return true;
            if (Height(a) > Height(b) && 2 * Width(b) < Width(a)) return true;
            if (Height(b) > Height(a) && 2 * Width(a) < Width(b)) return true;
        }
        if (layered == 0 && 3 * F >= G && cgap <= F) {
            int counted = 0, baseVotes = 0, sizeVotes = 0;
            for (const LineSkewComponent* c = main->first; c; c = c->nextInLine) {
                if (Height(c) * 2 < H) continue;
                ++counted;
                if (std::abs(c->rect.bottom - other->rect.bottom) <= main->descender) ++baseVotes;
                if (Height(c) * 6 >= 5 * sOther && Height(c) * 5 <= 6 * sOther) ++sizeVotes;
            }
            if (2 * baseVotes > counted || 2 * sizeVotes > counted) return true;
            tallF = false;
            voteRan = true;
        }
    }
    if (apart && touching && !loose && (close || (!small && 2 * J >= F)) && 2 * F >= 3 * cgap) return true;

    if (apart && (cgap <= F || voteRan) && !tallF && !(layered != 0 && X)) {
        int sumO = 0, stepsO = 0;
        const LineSkewComponent* prev = nullptr;
        for (const LineSkewComponent* c = other->first; c; c = c->nextInLine) {
            if (Height(c) * 2 < J) continue;
            if (prev) {
                const int step = c->bottomEst - prev->bottomEst;
                if ((sumO > 0 && step < 0) || (sumO < 0 && step > 0)) continue;
                sumO += step;
                ++stepsO;
            }
            prev = c;
        }
        const int meanO = stepsO > 0 ? sumO / stepsO : 0;
        int sumM = 0, countM = 0;
        const LineSkewComponent* base = nullptr;
        for (const LineSkewComponent* c = main->first; c; c = c->nextInLine) {
            if (Height(c) * 2 < H) continue;
            if (!base) {
                base = c;
                continue;
            }
            const int off = c->bottomEst - base->bottomEst;
            if (meanO == 0 || (off > 0 && meanO > 0) || (off < 0 && meanO < 0)) {
                sumM += off;
                ++countM;
            }
        }
        if (countM >= 1 && 2 * std::abs(meanO) >= std::abs(sumM / countM)) return true;
    }

    const bool half = 10 * v < 5 * F;
    const bool narrow = 2 * w < wmin;
    bool cols = !apart;
    bool skipTo12 = false;
    if (!X && !half && (16 * J >= 10 * H || 16 * F >= 10 * G) && (7 * H >= 10 * J || 7 * G >= 10 * F) && cols) {
        return true;
    }
    if (Y) {
        if (!half && (13 * J >= 10 * H || 13 * F >= 10 * G) && cols && narrow) return true;
        if (layered == 0 && !low) {
            if (15 * J >= 10 * H) {
                if (cols) return true;
            } else {
                cols = false;
                skipTo12 = true;
            }
        } else if (17 * F >= 10 * G && cols) {
            return true;
        }
    }
    if (!skipTo12 && J < 2 * v && !apart && (J > 15 || nmin > 2) && narrow) {
        if (ch >= J) return layered == 0;
        if (3 * J >= 2 * H && layered == 0) return true;
    }
    const int vNeed = Height(other) < 6 ? 2 : Height(other) / 3;
    if (layered == 0 && cols && v > vNeed && 3 * J >= H && (narrow || Height(other) < 2 * v) &&
        (nmin > 1 || 3 * H < 5 * J)) {
        if (3 * J < 2 * ch) return true;
        const LineSkewComponent* mc = main->first;
        while (mc && mc->rect.right < other->first->rect.left) mc = mc->nextInLine;
        const LineSkewLine* upper = a->rect.top <= b->rect.top ? a : b;
        const LineSkewLine* lower = upper == a ? b : a;
        int count = 0, sumH = 0;
        bool noted = false;
        for (const LineSkewComponent* o = other->first; o; o = o->nextInLine) {
            while (mc) {
                if (Height(mc) <= kTinyComponent) {
                    mc = mc->nextInLine;
                    continue;
                }
                if (RectDownOverlapY(mc->rect, o->rect)) noted = true;
                if (RectDownOverlapX(mc->rect, o->rect)) {
                    ++count;
                    sumH += Height(mc);
                    break;
                }
                if (mc->rect.left >= o->rect.left) break;
                mc = mc->nextInLine;
            }
        }
        if (count == 0) return true;
        const int upperBottom = upper->rect.bottom, lowerTop = lower->rect.top;
        if (3 * sumH < 2 * ch * count && noted && lowerTop < upperBottom && lowerTop > 0 && upperBottom > 0) {
            return true;
        }
    }
    return false;
}

const LineSkewComponent* FindMarkHost(const LineSkewLine* q, const LineSkewLine* r, int h) {
    for (const LineSkewComponent* k = r->first; k && k->rect.left <= q->rect.right; k = k->nextInLine) {
        if (!RectDownOverlapX(k->rect, q->rect)) continue;
        const int lo = std::min(q->rect.top, k->rect.top);
        const int hi = std::max(r->rect.bottom, k->rect.bottom);
        const int span = hi - lo + 1;
        if (lo < r->rect.top || hi > r->rect.bottom) h /= 4;
        if (10 * span <= 16 * Height(r)) {
            const bool onTop = q->rect.bottom <= k->rect.top + 3 && k->rect.top - q->rect.bottom < h;
            const bool under = k->rect.bottom <= q->rect.top + 3 && q->rect.top - k->rect.bottom < h;
            if (onTop || under) return k;
        }
    }
    return nullptr;
}

}  // namespace

void LineSkewJoinLinePairsRtl(LineSkewContext* ctx) {
    const int ch = ctx->charHeight;
    bool joined = true;
    while (joined) {
        joined = false;
        for (LineSkewLine* a = ctx->lines; a; a = a->next) {
            for (LineSkewLine* b = a->next; b;) {
                LineSkewLine* nextB = b->next;
                if (!RectDownOverlapY(a->rect, b->rect)) {
                    b = nextB;
                    continue;
                }
                const int sA = MetricSum(a), sB = MetricSum(b);
                PairVerdict verdict = PairVerdict::kUndecided;
                if (!RectDownOverlapX(a->rect, b->rect)) {
                    const int gap = std::max(a->rect.left, b->rect.left) - std::min(a->rect.right, b->rect.right);
                    if (10 * gap > 12 * std::max({12 * ch, sA, sB})) {
                        b = nextB;
                        continue;
                    }
                    verdict = CompareLinePair(ch, a, b, sA, sB);
                }
                bool join = verdict == PairVerdict::kJoin;
                if (verdict == PairVerdict::kUndecided) join = JudgeLinePair(ctx, a, b, sA, sB, a->count, b->count);
                if (join) {
                    LineSkewMergeLines(ctx, a, b);
                    LineSkewSortLineComponents(a);
                    joined = true;
                }
                b = nextB;
            }
        }
    }
}

bool LineSkewJoinSmallLinesRtl(LineSkewContext* ctx) {
    bool joinedAny = false;
    for (LineSkewLine* q = ctx->lines; q;) {
        LineSkewLine* next = q->next;
        const int sum = MetricSum(q);
        const int h = 2 * std::min(Height(q), sum);
        const bool wide = Width(q) > kWideMarkLine && Width(q) > Height(q);
        const bool small = q->count < kSmallLineComponents && sum < kSmallLineMetric;
        int belowReach = h, aboveReach = h;
        LineSkewLine* below = nullptr;
        LineSkewLine* above = nullptr;
        LineSkewLine* container = nullptr;
        for (LineSkewLine* r = ctx->lines; r; r = r->next) {
            if (r == q || r->count <= 1 || MetricSum(r) <= kHostLineMetric) continue;
            if (small) {
                const bool rows = RectDownOverlapY(r->rect, q->rect);
                if (rows || (r->rect.top > q->rect.bottom && r->rect.top - q->rect.bottom < belowReach)) {
                    for (const LineSkewComponent* k = r->first; k; k = k->nextInLine) {
                        if (!RectDownOverlapX(k->rect, q->rect) || k->rect.bottom < q->rect.bottom) continue;
                        const int dist = k->rect.top - q->rect.bottom;
                        if (dist < belowReach && !wide) {
                            belowReach = dist;
                            below = r;
                        }
                    }
                }
                if (rows || (r->rect.bottom < q->rect.top && q->rect.top - r->rect.bottom < aboveReach)) {
                    for (const LineSkewComponent* k = r->first; k; k = k->nextInLine) {
                        if (!RectDownOverlapX(k->rect, q->rect) || k->rect.bottom >= q->rect.bottom) continue;
                        const int dist = q->rect.top - k->rect.bottom;
                        if (dist <= aboveReach) {
                            if (dist < aboveReach) above = r;
                            aboveReach = dist;
                        }
                    }
                }
            }
            if (Area(r) > 10 * Area(q) && RectDownContains(r->rect, q->rect)) {
                container = r;
                break;
            }
        }
        LineSkewLine* host = container;
        if (!host && below && FindMarkHost(q, below, h)) host = below;
        if (!host && above && above != below && FindMarkHost(q, above, h)) host = above;
        if (host) {
            LineSkewMergeLines(ctx, host, q);
            LineSkewSortLineComponents(host);
            joinedAny = true;
        }
        q = next;
    }
    return joinedAny;
}

}  // namespace lexiscope::layout
