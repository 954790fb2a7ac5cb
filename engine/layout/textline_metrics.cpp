// Line metrics and refinement of the text-line builder: measures each line's
// body (base line to mean line), ascender and descender, re-estimates the
// page's character height, orders the lines, runs the joining passes in the
// script's order and removes lines that do not look like text.
//
//   LineSkewRefineLines       the refinement order
//   LineSkewMeasureLine       body, ascender and descender of one line
//   LineSkewAdjustEstimates   re-fits one component's estimates along its line
//   LineSkewFilterLines       final filter by typical line height
//   LineSkewEstimateAngles    base-line and mean-line angles of two positions
//
// Notes:
//  1. Body heights are counted in 3-pixel bins; the refinement reuses the
//     context's statistics array for its line-height histograms.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/base/languages.h"
#include "engine/layout/rect_geometry.h"
#include "engine/layout/text_lines.h"

namespace lexiscope::layout {

namespace {

// Takes the component chains linked by the line search and gives each line a body height that
// later steps can compare. A histogram of the components' estimated bodies picks one bin per line,
// and the estimates are then refitted outward from a reference component. The line bodies feed a
// second, page-wide histogram that may replace the context's charHeight. The final filter reads
// charHeight, so measuring has to come first. A line's flag changes meaning on the way: 1 on entry
// marks a seed left alone, and the filter later stores a typical height there.
constexpr int kBins = 100;
constexpr int kBinWidth = 3;
// Largest body that still has a bin: 299 / 3 = 99, the last index of a 100-bin histogram.
constexpr int kMaxBody = 299;
constexpr int kLineHeightHist = 302;  // statistics elements of the refinement's histogram
// The filter uses elements 202 to 301 and the refinement 302 to 401, so the two histograms do not
// overlap; changing kBins or either offset must keep it so.
constexpr int kFilterHist = 202;      // statistics elements of the final filter's histogram
constexpr int kMinCountedComponents = 5;
constexpr int kTallComponent = 100;
constexpr double kPi = 3.14159265;

int Height(const LineSkewComponent* c) { return RectHeight(c->rect); }

// Looks for the fullest bin from 10 pixels above the current height upward, and searches downward
// only if nothing is there. Equal counts go to the bin met last: the taller one going up, the
// smaller one going down. With h = 24 the upward scan starts at bin 34 / 3 = 11, and a win for bin
// 12 sets charHeight to 39.
void ReestimateCharHeight(LineSkewContext* ctx, const int32_t* hist, int n) {
    const int h = ctx->charHeight;
    int taken = -1;
    if (h + 10 <= kMaxBody) {
        for (int b = (h + 10) / kBinWidth; b < kBins; ++b) {
            if (hist[b] > 0 && (taken < 0 || hist[b] >= hist[taken])) taken = b;
        }
    }
    if (taken < 0) {
        // Below 30 pixels the downward search stops at bin 10. For h under 20 it starts below that
        // bin, so it tests nothing and the height stays.
        const int lower = h < 30 ? 10 : h / kBinWidth;
        for (int b = std::min((h + 10) / kBinWidth, kBins - 1); b >= lower && b >= 0; --b) {
            if (hist[b] > 0 && (taken < 0 || hist[b] >= hist[taken])) taken = b;
        }
    }
    // The bin needs a fifth of the counted lines, but ten are enough on a large page: 30 lines ask
    // for 6.
    if (taken > 0 && hist[taken] >= std::min(10, n / 5)) {
        ctx->charHeight = static_cast<int16_t>(kBinWidth * taken + 3);
    }
}

// Starts from s, the first bin near or above the current height that holds two lines, or the last
// bin if there is none. A clearly dominant smaller bin wins outright; otherwise the scan drifts
// from s towards taller bins of similar count.
void ReestimateCharHeightRtl(LineSkewContext* ctx, const int32_t* hist, int n) {
    const int h = ctx->charHeight;
    int s = kBins - 1;
    if (h <= kMaxBody) {
        for (int b = std::max(0, h / kBinWidth - 1); b <= kBins - 2; ++b) {
            if (hist[b] >= 2) {
                s = b;
                break;
            }
        }
    }
    const int g = hist[s];
    int result = -1;
    if (s >= 7) {
        // A smaller bin must hold six times the lines of s and a third of all counted lines; the
        // first one from bin 6 up that does is taken.
        const int need = std::max(6 * g, n / 3);
        for (int b = 6; b <= s - 1; ++b) {
            if (hist[b] >= need) {
                result = b;
                break;
            }
        }
    }
    if (result < 0) {
        int k = -1;
        int t;
        // Bin s + 2 is tried before s + 1, so the taller neighbour is preferred when both hold at
        // least four lines and more than a tenth of g.
        for (int b : {s + 2, s + 1}) {
            if (b > kBins - 1) continue;
            if (hist[b] >= 4 && hist[b] * 10 > g) {
                k = b;
                break;
            }
        }
        if (k >= 0) {
            t = hist[k] - 2;
        } else if (g >= 4) {
            t = g - 2;
        } else if (g <= 1) {
            t = g + 1;
        } else {
            t = 2;
        }
        int p = -1, m = -1;
        for (int b = k >= 0 ? k : s; b < kBins; ++b) {
            // A later bin replaces p even when it holds up to three fewer lines, provided it
            // reaches t. With g = 20 and no k, t is 18, so counts 20, 19, 18 move p to the third
            // bin.
            if (hist[b] >= t && hist[b] > 0 && (p < 0 || hist[b] >= hist[p] - 3)) p = b;
            if (m < 0 || hist[b] > hist[m]) m = b;
        }
        // Undoes a drift that went too far: a p ten or more bins above the fullest bin m, with
        // fewer lines, falls back to m.
        if (p >= 0 && m >= 0 && p >= m + 10 && hist[p] < hist[m]) {
            p = m;
            t = hist[m];
        }
        if (t <= 3 && p >= 0 && s >= 6) {
            for (int b = s; b >= 6; --b) {
                if (hist[b] >= 10 * hist[p]) {
                    p = b;
                    break;
                }
            }
        }
        result = p;
    }
    if (result > 0) ctx->charHeight = static_cast<int16_t>(kBinWidth * result + 3);
}

}  // namespace

void LineSkewEstimateAngles(int x1, int top1, int bottom1, int x2, int top2, int bottom2, int* topAngle,
                            int* bottomAngle) {
    // The distance is unsigned, so swapping the two positions changes only the sign of the row
    // differences.
    const int dx = std::abs(x2 - x1);
    *topAngle = SlopeDegrees(top1 - top2, dx);
    *bottomAngle = SlopeDegrees(bottom1 - bottom2, dx);
}

void LineSkewEstimateComponentAngles(const LineSkewComponent* a, const LineSkewComponent* b, int* topAngle,
                                     int* bottomAngle) {
    LineSkewEstimateAngles(a->centreX, a->topEst, a->bottomEst, b->centreX, b->topEst, b->bottomEst, topAngle,
                           bottomAngle);
}

// Fits q to its neighbour r. A body d within lo..hi is kept and at most shifted as a whole;
// otherwise the line that agrees with r is held and the other is set u rows away. If neither
// agrees, q copies both estimates from r.
void LineSkewAdjustEstimates(LineSkewComponent* q, const LineSkewComponent* r, int u, int dx, int lastRow, int hi,
                             int lo, int aT, int aB) {
    const int d = q->bottomEst - q->topEst;
    const bool bodyRight = lo <= d && d <= hi;
    if (std::abs(aB) >= kAlignedDegrees && bodyRight) {
        // The body is right but the base line is off: move it towards the
        // neighbour's base line until the slope is about 5 degrees.
        const int move = static_cast<int>(dx * std::tan((std::abs(aB) - 5) * kPi / 180.0) + 0.5);
        // The shift stops at the neighbour's base line. With dx = 40 and an angle of 20 degrees,
        // move is 40 * tan(15) + 0.5, cut to 11 rows. The top then follows at distance d, unless
        // row 0 stops it.
        int bottom = q->bottomEst;
        if (r->bottomEst < q->bottomEst) {
            bottom = std::max(r->bottomEst + 0, bottom - move);
        } else {
            bottom = std::min(r->bottomEst + 0, bottom + move);
        }
        bottom = std::clamp(bottom, 0, lastRow);
        q->bottomEst = static_cast<int16_t>(bottom);
        q->topEst = static_cast<int16_t>(std::max(0, bottom - d));
        return;
    }
    if (bodyRight) return;
    if (Aligned(aT) && !Aligned(aB)) {
        q->bottomEst = static_cast<int16_t>(std::min(lastRow, q->topEst + u));
    } else if (Aligned(aB)) {
        q->topEst = static_cast<int16_t>(std::max(0, q->bottomEst - u));
    } else {
        q->topEst = r->topEst;
        q->bottomEst = r->bottomEst;
    }
}

// Returns 1 when ascender and descender come from the components' own extents, and 2 when a
// fallback sets them. With refit false the neighbours' estimates are left alone, but the reference
// component may still be snapped to its box.
int LineSkewMeasureLine(LineSkewLine* L, int lastRow, bool refit) {
    L->body = L->ascender = L->descender = 0;
    int hist[kBins] = {};
    int top = 0, big = 0;
    for (LineSkewComponent* c = L->first; c; c = c->nextInLine) {
        const int d = c->bottomEst - c->topEst;
        // Differences of -1 and -2 divide to 0, so slightly crossed estimates land in bin 0 and no
        // index is negative.
        if (d >= -2 && d <= kMaxBody) hist[d / kBinWidth] += 1;
        top = std::max(top, Height(c) - 1);
        if (Height(c) > kTallComponent) ++big;
    }
    const int lineH = RectHeight(L->rect);
    const int lim = std::min(lineH, kBins - 1);
    int peak = 0, runner = -1;
    for (int b = 1; b <= lim; ++b) {
        // Equal counts move the peak to the taller bin. An empty histogram therefore carries the
        // peak up to lim, which is handled below as a line without a usable body. The runner is
        // the last filled bin that lost or was displaced, not necessarily the second fullest.
        if (hist[b] >= hist[peak]) {
            if (hist[peak] != 0) runner = peak;
            peak = b;
        } else if (hist[b] != 0) {
            runner = b;
        }
    }
    const int closeness = L->count < 20 ? 3 : L->count / 5;
    if (runner >= 0 && hist[peak] - hist[runner] < closeness && runner > peak + 5) {
        // Tests the runner against the midpoint between the peak's body and the line height, and
        // switches if that midpoint is at least 1.2 times, or under about 0.83 times, the runner's
        // body. With peak 10, runner 20 and lineH 50, mid is 40 and 480 < 600, so the runner wins.
        const int mid = kBinWidth * peak + (lineH - kBinWidth * peak) / 2;
        if (mid * 10 >= 36 * runner || mid * 12 < 30 * runner) peak = runner;
    }

    int result = 1;
    // Shared exit that keeps the body below the line's own height; a line shorter than its body
    // gets lineH - 2 and margins of 2.
    auto finish = [&]() {
        if (lineH < L->body) {
            L->body = static_cast<int16_t>(lineH - 2);
            L->ascender = L->descender = 2;
        }
        return result;
    };
    if (peak == lim || big >= hist[peak]) {
        L->body = static_cast<int16_t>(lineH - 1);
        L->ascender = L->descender = 2;
        return 2;
    }
    const int u = kBinWidth * peak + 3;
    // The tallest component exceeds twice the body, so the estimates are not refitted and the
    // margins become a fifth of the body.
    if (6 * peak + 6 < top && u > 30) {
        L->flag = -1;
        L->body = static_cast<int16_t>(u);
        L->ascender = L->descender = static_cast<int16_t>(u / 5);
        result = 2;
        return finish();
    }
    LineSkewComponent* first = L->first;
    LineSkewComponent* ref = nullptr;
    // The reference must match the chosen body closely (heights 33 to 35 for peak 10) and stand
    // clear of the first component, because the whole line is fitted to it.
    for (LineSkewComponent* c = first ? first->nextInLine : nullptr; c; c = c->nextInLine) {
        const int H = Height(c);
        if (!RectDownOverlapX(c->rect, first->rect) && kBinWidth * peak + 2 < H && H <= kBinWidth * peak + 5) {
            ref = c;
            break;
        }
    }
    if (!ref) {
        L->body = static_cast<int16_t>(u);
        L->ascender = L->descender = static_cast<int16_t>(u / 5);
        result = 2;
        return finish();
    }
    if (Height(ref) <= kBinWidth * peak + 4) {
        ref->topEst = ref->rect.top;
        ref->bottomEst = ref->rect.bottom;
    }
    int ascHist[kBins] = {};
    int descHist[kBins] = {};
    const int hi = kBinWidth * peak + 4;
    const int lo = kBinWidth * peak + 2;
    // Fits c to a neighbour handled just before it, then counts how far its box reaches above the
    // mean line and below the base line. The refit must precede the counting, since it moves both
    // estimates.
    auto visit = [&](LineSkewComponent* c, const LineSkewComponent* nb, bool leftward) {
        if (refit) {
            const int dx = std::abs(c->centreX - nb->centreX);
            int aT, aB;
            if (leftward) {
                aT = SlopeDegrees(c->topEst - nb->topEst, dx);
                aB = SlopeDegrees(c->bottomEst - nb->bottomEst, dx);
            } else {
                aT = SlopeDegrees(nb->topEst - c->topEst, dx);
                aB = SlopeDegrees(nb->bottomEst - c->bottomEst, dx);
            }
            LineSkewAdjustEstimates(c, nb, u, dx, lastRow, hi, lo, aT, aB);
        }
        const int a = c->topEst - c->rect.top;
        if (a >= 0 && a < kBins) ascHist[a] += 1;
        const int dd = c->rect.bottom - c->bottomEst;
        if (dd >= 0 && dd < kBins) descHist[dd] += 1;
    };
    // Walking outward from the reference passes its fit along the chain in both directions. When
    // the reference is the second component, the first is fitted to it and the walk then runs
    // rightward from there.
    if (ref != first->nextInLine) {
        const LineSkewComponent* nb = ref;
        for (LineSkewComponent* c = ref->prevInLine; c; c = c->prevInLine) {
            visit(c, nb, true);
            nb = c;
        }
        nb = ref;
        for (LineSkewComponent* c = ref->nextInLine; c; c = c->nextInLine) {
            visit(c, nb, false);
            nb = c;
        }
    } else {
        visit(first, ref, false);
        const LineSkewComponent* nb = first;
        for (LineSkewComponent* c = first->nextInLine; c; c = c->nextInLine) {
            visit(c, nb, false);
            nb = c;
        }
    }
    // Scans downward from the body height, so A and D become the largest extents that do not
    // exceed the body; zero extents are ignored.
    const int start = std::min({kBinWidth * peak + 3, lineH, kBins - 1});
    const int span = std::min({u, lineH, kBins - 1});
    int A = 0, D = 0;
    for (int e = start, k = 0; e >= 0 && k < span; --e, ++k) {
        if (A == 0 && e > 0 && ascHist[e] > 0) A = e;
        if (D == 0 && e > 0 && descHist[e] > 0) D = e;
        if (A > 0 && D > 0) break;
    }
    if (A < 1) {
        A = D >= 1 ? D : u / 4;
    } else if (D >= 1 && std::min(A, D) * 2 < std::max(A, D)) {
        A = D = (A + D) / 2;
    }
    if (D < 1) D = A >= 1 ? A : u / 4;
    L->body = static_cast<int16_t>(u);
    L->ascender = static_cast<int16_t>(A);
    L->descender = static_cast<int16_t>(D);
    // Shrinks the margins until body plus margins fit in 1.5 times the line height. With u = 33,
    // lineH = 33 and A = D = 10, 53 exceeds 49.5; e = 33 >> 2 = 8 gives 49 and is kept.
    if (lineH * 15 < (u + A + D) * 10 && u * 10 < lineH * 15) {
        int e = u;
        for (int k = 2; k < 31; ++k) {
            e = u >> k;
            if ((u + 2 * e) * 10 <= lineH * 15) break;
        }
        L->ascender = L->descender = static_cast<int16_t>(e);
    }
    result = 1;
    return finish();
}

// Finds a typical height T from the wider lines and frees lines that stray from it or have an
// unlikely shape. A page with fewer than two lines is left untouched, as there is nothing to
// compare.
void LineSkewFilterLines(LineSkewContext* ctx, int lastRow) {
    int lines = 0;
    for (LineSkewLine* l = ctx->lines; l; l = l->next) ++lines;
    if (lines < 2) return;
    const int ch = ctx->charHeight;
    int32_t* hist = ctx->statistics + kFilterHist;
    std::memset(hist, 0, sizeof(int32_t) * kBins);

    const LineSkewLine* widest = nullptr;
    int widestW = 0, greatestCount = 0;
    for (const LineSkewLine* l = ctx->lines; l; l = l->next) {
        // A candidate must match or beat the previous one in both width and component count, so a
        // wide line of few pieces cannot displace a fuller one.
        if (l->body >= ch / 2 && l->body <= 10 * ch && l->count > 1 && RectWidth(l->rect) >= widestW &&
            l->count >= greatestCount) {
            widest = l;
            widestW = RectWidth(l->rect);
            greatestCount = l->count;
        }
    }
    const int e = widest ? widestW / 4 : std::min(ctx->width / 2, std::max(16 * ch, ctx->width / 8));

    for (LineSkewLine* l = ctx->lines; l; l = l->next) {
        const int smallLimit = std::min<int>(l->body, ch);
        int sum = 0, n = 0;
        for (const LineSkewComponent* c = l->first; c; c = c->nextInLine) {
            // Components under 80 percent of the smaller of body and charHeight, such as dots,
            // stay out of the average.
            if (Height(c) * 10 >= 8 * smallLimit) {
                sum += Height(c);
                ++n;
            }
        }
        const int m = n > 0 ? sum / n : l->body;
        l->flag = m;
        int bin;
        // The measured body is used only when it exceeds 10 and lies within a factor of four of
        // the average height; otherwise the average stands in for it.
        if (l->body > 10 && m / 4 < l->body && l->body < 4 * m) {
            l->flag = l->body;
            bin = l->body / kBinWidth;
        } else {
            bin = m / kBinWidth;
            if (l->count == 1) l->body = static_cast<int16_t>(m);
        }
        if (RectWidth(l->rect) >= e && bin >= 0 && bin < kBins) hist[bin] += 1;
    }

    int peak = -1, runner = -1;
    for (int b = 3; b < kBins; ++b) {
        const int peakCount = peak >= 0 ? hist[peak] : 0;
        const int runnerCount = runner >= 0 ? hist[runner] : 0;
        if (hist[b] >= peakCount && hist[b] > 1) {
            runner = peak;
            peak = b;
        } else if (hist[b] >= runnerCount && hist[b] > 0) {
            runner = b;
        }
    }
    int taken = peak;
    if (peak >= 0 && runner >= 0) {
        const int closeness = lines < 20 ? 3 : lines / 5;
        // Prefers a taller runner-up with nearly as many lines. On a page of under 20 lines, peak
        // bin 8 with 6 lines yields to bin 15 with 4: the difference 2 is below 3, 15 >= 14 and 8
        // > 6.
        if (hist[peak] - hist[runner] < closeness && runner >= peak + 6 && 2 * hist[runner] > hist[peak] &&
            hist[runner] > 1) {
            taken = runner;
        }
    }
    int T;
    if (taken < 0 || hist[taken] == 0) {
        T = ch / 2;
    } else {
        T = kBinWidth * taken;
        // A typical height above charHeight is halved, which loosens the limits below: bin 15
        // gives 45, and with ch = 30 T becomes 22.
        if (T > ch) T /= 2;
    }

    for (LineSkewLine* l = ctx->lines; l;) {
        // The successor is read first because the line may be freed in this step.
        LineSkewLine* next = l->next;
        const int height = RectHeight(l->rect);
        const int f = l->flag;
        const bool touches = l->rect.top <= 0 || l->rect.bottom >= lastRow;
        // Lines touching the top or bottom edge need 0.4 T instead of a third of T. With T = 45
        // that is 18 against 15.
        const bool keep = height > 12 && (!touches || f * 10 >= 4 * T) && f >= T / 3 && l->count > 1 &&
                          l->body >= f / 4 && l->body <= 4 * f && height * 10 <= RectWidth(l->rect) * 12;
        if (!keep) LineSkewFreeLine(ctx, l);
        l = next;
    }
}

void LineSkewRefineLines(LineSkewContext* ctx, int language) {
    const int lastRow = ctx->height - 1;
    const bool arabic = language == base::kLanguageArabic;
    int32_t* hist = ctx->statistics + kLineHeightHist;
    std::memset(hist, 0, sizeof(int32_t) * kBins);
    int counted = 0;
    for (LineSkewLine* l = ctx->lines; l; l = l->next) {
        l->body = l->ascender = l->descender = -1;
        // The grower sets this flag on a seed dwarfed by its neighbours; its box height serves as
        // the body and it does not vote on the character height.
        if (l->flag == 1) {
            l->body = static_cast<int16_t>(Height(l->first));
            l->ascender = l->descender = 0;
        } else {
            LineSkewMeasureLine(l, lastRow, true);
            if (l->body <= kMaxBody && l->count >= kMinCountedComponents && l->body >= 0) {
                hist[l->body / kBinWidth] += 1;
                ++counted;
            }
        }
    }
    if (counted > 0) {
        if (arabic) {
            ReestimateCharHeightRtl(ctx, hist, counted);
        } else {
            ReestimateCharHeight(ctx, hist, counted);
        }
    }
    LineSkewSortLines(ctx);
    if (!arabic) {
        LineSkewJoinShortLines(ctx, lastRow);
        LineSkewMergeOverlappingLines(ctx, language);
    }
    // Repeats until a pass reports nothing more to do, so the pass must eventually return false.
    while (LineSkewMergeNeighbourLines(ctx, language)) {
    }
    if (arabic) {
        LineSkewMergeOverlappingLines(ctx, language);
        LineSkewJoinLinePairsRtl(ctx);
        while (LineSkewJoinSmallLinesRtl(ctx)) {
        }
    }
    // Runs last because it overwrites each line's flag and frees lines, and because it relies on
    // the re-estimated charHeight.
    LineSkewFilterLines(ctx, lastRow);
}

}  // namespace lexiscope::layout
