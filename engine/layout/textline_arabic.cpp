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

// kWideComponent and kFirstWideComponent are widths used to pick main's wide components in
// JudgeLinePair, while kTinyComponent is a height there. The first-wide limit must not exceed the
// other: since every component 16 wide also passes 15, firstWide is found at or before lastWide.
constexpr int kWideComponent = 16;
constexpr int kFirstWideComponent = 15;
constexpr int kTinyComponent = 15;
constexpr int kSmallLineComponents = 5;
// The two metric limits meet without overlapping: a small line has a sum of at most 22, a host at
// least 23, so no line can be both. Move them together.
constexpr int kSmallLineMetric = 23;
constexpr int kHostLineMetric = 22;
constexpr int kWideMarkLine = 21;

// The detailed pair judge. Main line: when b has at most kFewComponents
// components, a is main when it has as many and is at least 6/5 as wide;
// otherwise when it has kComponentSurplus more or the larger box.
constexpr int kFewComponents = 25;
constexpr int kComponentSurplus = 5;
constexpr int kWiderMainFifths = 6;
constexpr int kSumOverHeight = 10;          // a metric sum counts at most this far above its line's height
constexpr int kPivotRowSlack = 3;           // rows the pair may reach either side of the pivot row
constexpr int kTallSum = 100;               // above this the smaller sum must reach half the larger
constexpr int kCentreShift = 5;             // rows the two lines' centres may differ by
constexpr int kEdgeShift = 5;               // rows the tops or the bottoms may differ by
constexpr int kStackedMinSum = 15;          // stacked lines: a smaller sum above this
constexpr int kStackedMinComponents = 2;    // ... or more components than this
constexpr int kShortOtherHeight = 6;        // other lines shorter than this
constexpr int kShortOtherRows = 2;          // ... must share more rows than this
// Ratios of the smaller to the larger metric sum (or line height), in tenths.
constexpr int kTouchingSmallerTenths = 16;  // touching lines: 16 smaller >= 10 larger
constexpr int kTouchingLargerTenths = 7;    // ... and 7 larger >= 10 smaller
constexpr int kNarrowOverlapTenths = 13;    // level lines sharing narrow columns: 13 smaller >= 10 larger
constexpr int kLevelSumTenths = 15;         // level lines sharing columns: 15 smaller >= 10 larger
constexpr int kLayeredHeightTenths = 17;    // layered lines sharing columns: 17 smaller >= 10 larger

int Height(const LineSkewComponent* c) { return RectHeight(c->rect); }
int Width(const LineSkewComponent* c) { return RectWidth(c->rect); }
int Height(const LineSkewLine* l) { return RectHeight(l->rect); }
int Width(const LineSkewLine* l) { return RectWidth(l->rect); }
// Comes from the line's own metrics and not from its box, so it can differ from Height(l); the
// ratio tests below weigh both.
int MetricSum(const LineSkewLine* l) { return l->body + l->ascender + l->descender; }
// One side is widened before multiplying, because a box of 50000 by 50000 would overflow a 32-bit
// int.
int64_t Area(const LineSkewLine* l) { return int64_t(Width(l)) * Height(l); }
// Shared rows minus one (negative when apart).
int SharedRowsMinusOne(const base::Rect16& a, const base::Rect16& b) {
    // Rows 10-20 and 15-30 give 5; rows 10-20 and 26-30 give -6. Callers that need a count clamp
    // the result at 0.
    return std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
}
int CentreX(const LineSkewLine* l) { return l->rect.left + Width(l) / 2; }

// Walks the whole chain, and gives null for a line with no components.
LineSkewComponent* LastOf(const LineSkewLine* l) {
    LineSkewComponent* c = l->first;
    while (c && c->nextInLine) c = c->nextInLine;
    return c;
}

// kNeither holds only for the current pass: once a join has changed one of the lines, the pair may
// be compared again. kUndecided hands the pair to JudgeLinePair.
enum class PairVerdict { kNeither, kJoin, kUndecided };

// Meant for lines that share rows but no columns. It picks the two components that face each other
// across the gap, s at the right end of the left line and f at the left end of the right line, and
// weighs their shared rows against the gap. Both lines need at least one component, and their
// components must run left to right.
PairVerdict CompareLinePair(int ch, const LineSkewLine* a, const LineSkewLine* b, int sA, int sB) {
    const LineSkewLine* lt = a->rect.left < b->rect.left ? a : b;
    const LineSkewLine* rt = lt == a ? b : a;
    const int sLt = lt == a ? sA : sB;
    const int sRt = lt == a ? sB : sA;
    const int hs = std::min(Height(a), Height(b)), hl = std::max(Height(a), Height(b));
    const int smin = std::min(sA, sB), smax = std::max(sA, sB);

    const LineSkewComponent* s = nullptr;
    // Walks leftward from the end and skips pieces under half the line's metric sum, so that a
    // trailing dot does not stand for the line. With a sum of 40, a height of 20 passes and 19
    // does not. If nothing passes, the end component is taken.
    for (const LineSkewComponent* c = LastOf(lt); c; c = c->prevInLine) {
        if (Height(c) * 2 >= sLt) {
            s = c;
            break;
        }
    }
    if (!s) s = LastOf(lt);
    const LineSkewComponent* f = nullptr;
    for (const LineSkewComponent* c = rt->first; c; c = c->nextInLine) {
        // f must also share rows with s, so s has to be settled first.
        if (Height(c) * 2 >= sRt && RectDownOverlapY(c->rect, s->rect)) {
            f = c;
            break;
        }
    }
    if (!f) f = rt->first;
    const int o = SharedRowsMinusOne(f->rect, s->rect);
    // True when the boxes share at most half the shorter height, or no rows: for a height of 20,
    // 10 is shallow and 11 is not.
    const bool shallow = hs >= 2 * SharedRowsMinusOne(a->rect, b->rect);
    const int hgap = rt->rect.left - std::min(a->rect.right, b->rect.right);

    // Sums less than a fifth apart, such as 30 and 35 (350 < 360), may join at once, if the facing
    // components are near and share more than half the shorter one's height. When that fails, the
    // pair goes on to the row test below and skips the height test of the next branch.
    if (smax * 10 < smin * 12) {
        if (smin > 20 && 2 * smax >= f->rect.left - s->rect.right && std::min(Height(s), Height(f)) < 2 * o &&
            !shallow) {
            return PairVerdict::kJoin;
        }
    } else if (hl * 5 < hs * 6) {
        // Sums differ but heights are alike, so the gap alone decides, at 1.4 times the taller
        // height. For a height of 30, a gap of 42 stays undecided and 43 is refused.
        return hl * 14 < hgap * 10 ? PairVerdict::kNeither : PairVerdict::kUndecided;
    }
    auto isThin = [](const LineSkewComponent* c, const LineSkewLine* l) {
        return Height(c) > 5 * Width(c) || (l->count == 1 && Width(l) <= 8 && Height(c) > 4 * Width(c));
    };
    const bool thin = isThin(s, lt) || isThin(f, rt);
    // Needed shared rows, in tenths of a row: 30% of the shorter component, less one row to match
    // SharedRowsMinusOne. Heights 30 and 40 give 80, that is 8.
    const int P = 3 * std::min(Height(s), Height(f)) - 10;
    int q = o;
    // When the facing pair shares too few rows, a neighbour may stand in: first components left of
    // s against f, then those right of f against s. The first one above the limit ends both
    // searches.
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
        // The gap may be as wide as both sums together, but no more than two character heights:
        // sums 25 and 28 with ch 30 allow 53.
        if (std::min(smax + smin, 2 * ch) >= hgap) return PairVerdict::kUndecided;
        // For thin strokes of nearly equal height the limit is 1.5 times the larger sum, itself
        // capped at ch. This reaches further than the test above only when the smaller sum is
        // under half the larger: sums 10 and 28 with ch 30 allow 38 above and 42 here.
        if (thin && 3 * std::min(smax, ch) >= 2 * hgap && Width(s) >= 5 && Width(f) >= 5 &&
            11 * Height(s) >= 10 * Height(f) && 11 * Height(f) >= 10 * Height(s)) {
            return PairVerdict::kUndecided;
        }
    }
    return PairVerdict::kNeither;
}

// Runs through a chain of rules in which the first to fire decides, so their order matters: early
// refusals shield the later, looser joins. Most rules are symmetric in size; main and other matter
// where single components are examined.
bool JudgeLinePair(const LineSkewContext* ctx, const LineSkewLine* a, const LineSkewLine* b, int sA, int sB, int nA,
                   int nB) {
    const int charHeight = ctx->charHeight;
    // Anything that does not make a main makes b main, so list order counts for near-equal lines.
    // With 8 components each and b 100 wide, a needs a width of 120; at 119 b is main.
    const bool mainIsA =
        (nB <= kFewComponents && nA >= nB && Width(a) * 5 >= Width(b) * kWiderMainFifths) ||
        (nB > kFewComponents && (nA >= nB + kComponentSurplus || Area(b) < Area(a)));
    const LineSkewLine* main = mainIsA ? a : b;
    const LineSkewLine* other = mainIsA ? b : a;
    const int sOther = mainIsA ? sB : sA;

    // Rows and columns the boxes share, minus one (0 when apart).
    const int rowOverlap = std::max(0, SharedRowsMinusOne(a->rect, b->rect));
    const int colOverlap = std::max(0, std::min(a->rect.right, b->rect.right) - std::max(a->rect.left, b->rect.left));
    if (rowOverlap == 0 && colOverlap == 0) return false;
    const int shorterHeight = std::min(Height(a), Height(b));
    const int tallerHeight = std::max(Height(a), Height(b));
    // The larger and the smaller metric sum, each at most kSumOverHeight above the matching height.
    const int largerSum = std::min(std::max(sA, sB), tallerHeight + kSumOverHeight);
    // Sums and heights are paired by rank, not by line. Heights 20 and 30 with sums 45 and 28 give
    // 40 and 28. Both caps grow with rank, so smallerSum never exceeds largerSum.
    const int smallerSum = std::min(std::min(sA, sB), shorterHeight + kSumOverHeight);
    const int fewerComponents = std::min(nA, nB);
    const int narrowerWidth = std::min(Width(a), Width(b));
    const int topmost = std::min(a->rect.top, b->rect.top);
    const int bottommost = std::max(a->rect.bottom, b->rect.bottom);
    // Boxes that merely meet on one edge column also count as apart.
    const bool apart = colOverlap == 0;

    // The shorter line lies within the taller one's rows.
    if (rowOverlap == shorterHeight) {
        const int shorterWidth = Height(a) <= Height(b) ? Width(a) : Width(b);
        // Sums less than a fifth apart, such as 30 and 35, are kept out of both rules here and
        // left to the later ones.
        const bool sumsAlike = 5 * largerSum < 6 * smallerSum;
        if (colOverlap == shorterWidth && 3 * smallerSum >= 2 * largerSum && !sumsAlike) {
            // The upper of the two bottom edges moved down by half the taller height.
            const int pivotRow = std::min(a->rect.bottom, b->rect.bottom) + tallerHeight / 2;
            if ((pivotRow - kPivotRowSlack < topmost && bottommost < pivotRow + kPivotRowSlack) ||
                (topmost < pivotRow && largerSum < 2 * rowOverlap)) {
                return true;
            }
        }
        if (!apart && colOverlap < shorterWidth && 3 * smallerSum >= largerSum && !sumsAlike &&
            narrowerWidth >= 2 * rowOverlap && largerSum < 2 * charHeight && 3 * charHeight >= 2 * smallerSum) {
            return true;
        }
    }
    if (largerSum > kTallSum && 2 * smallerSum < largerSum) return false;
    // Refuses a pair whose joint height would exceed 1.5 times the taller line: with a height of
    // 40, an extent of 60 goes on and 61 is refused.
    if (3 * tallerHeight < 2 * (bottommost - topmost)) return false;

    // Offset test on main's wide components: lastWide the last one (the final
    // component not counted), firstWide the first.
    const LineSkewComponent* last = LastOf(main);
    const LineSkewComponent* lastWide = nullptr;
    for (const LineSkewComponent* c = last ? last->prevInLine : nullptr; c; c = c->prevInLine) {
        if (Width(c) >= kWideComponent) {
            lastWide = c;
            break;
        }
    }
    // The fallback to main->first is never read: firstWide is used only when lastWide exists, and
    // then a wide component has been found.
    const LineSkewComponent* firstWide = main->first;
    for (const LineSkewComponent* c = main->first; c; c = c->nextInLine) {
        if (Width(c) >= kFirstWideComponent) {
            firstWide = c;
            break;
        }
    }
    bool touching = false, loose = true;
    int layered = 0;
    // Without a lastWide, as for a main of one component, the test is skipped and main counts as
    // not layered.
    if (lastWide) {
        // Rows of each wide component outside the rows they share.
        const int sharedRows = SharedRowsMinusOne(lastWide->rect, firstWide->rect);
        const int firstOutside = Height(firstWide) - sharedRows, lastOutside = Height(lastWide) - sharedRows;
        const int smallerPartHeight = firstOutside <= lastOutside ? Height(firstWide) : Height(lastWide);
        // Differ means unequal outside rows, or outside rows above two thirds of the shorter
        // component. Two components 30 high that share 10 leave 20 each and pass as alike; sharing
        // 9 leaves 21, and 60 < 63 marks them as different.
        const bool differ = 10 * firstOutside >= 12 * lastOutside || 10 * lastOutside >= 12 * firstOutside ||
                            2 * smallerPartHeight < 3 * std::max(firstOutside, lastOutside);
        if (differ) {
            // 2 means firstWide ends above lastWide's middle, 1 that lastWide ends above
            // firstWide's middle, 0 that each reaches the other's middle. Rows 10-40 and 20-50
            // give 0. Later rules only ask whether it is 0.
            layered = 2;
            bool decided = false;
            if (firstWide->rect.bottom >= lastWide->rect.top + Height(lastWide) / 2) {
                if (lastWide->rect.bottom >= firstWide->rect.top + Height(firstWide) / 2) {
                    layered = 0;
                    decided = true;
                } else {
                    layered = 1;
                }
            }
            if (!decided) {
                // A layered main has no single row band, so other is compared with the component
                // nearest main's centre; on a tie the earlier one stays.
                const int mainCentre = CentreX(main);
                const LineSkewComponent* centreComponent = main->first;
                for (const LineSkewComponent* c = main->first; c; c = c->nextInLine) {
                    if (std::abs(c->centreX - mainCentre) < std::abs(centreComponent->centreX - mainCentre)) {
                        centreComponent = c;
                    }
                }
                bool colsAndRows = false, colsOnly = false;
                for (const LineSkewComponent* c = other->first; c; c = c->nextInLine) {
                    if (RectDownOverlapX(c->rect, centreComponent->rect)) {
                        // One component sharing both columns and rows outweighs any number that
                        // share columns only.
                        if (RectDownOverlapY(c->rect, centreComponent->rect)) colsAndRows = true; else colsOnly = true;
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
                    // Other lies clear of the centre component, so it is measured against the wide
                    // component on its own side of main.
                    const LineSkewComponent* facing = CentreX(other) < mainCentre ? firstWide : lastWide;
                    touching = RectDownOverlapY(other->rect, facing->rect);
                }
            }
        }
    }

    // untouched: other does not touch main, or the offset test could not tell;
    // level: main is not layered, or other touches it.
    const bool untouched = !touching || loose;
    // loose is cleared exactly when layered stays nonzero. An unlayered main is thus always
    // untouched and level, and the rules that ask for touching apply to layered mains only.
    const bool level = layered == 0 || !untouched;
    // For a shorter height of 20, 15 is low and 16 is not.
    const bool low = 10 * rowOverlap < 8 * shorterHeight;
    const bool close = 9 * smallerSum >= 5 * largerSum;
    const bool small = 9 * shorterHeight < 5 * tallerHeight;
    const int colGap = std::max(a->rect.left, b->rect.left) - std::min(a->rect.right, b->rect.right);
    const int centreOffset = (a->rect.top + Height(a) / 2) - (b->rect.top + Height(b) / 2);
    // Side by side with centres at most 5 rows apart: enough when the sums are close, or when the
    // heights are and the smaller sum reaches half the shorter height.
    if (level && !low && apart && centreOffset >= -kCentreShift && centreOffset <= kCentreShift &&
        (close || (!small && 2 * smallerSum >= shorterHeight))) {
        return true;
    }

    bool muchShorter = 3 * shorterHeight < tallerHeight;
    bool voteRan = false;
    if (apart && level) {
        if (2 * smallerSum >= largerSum &&
            (std::abs(a->rect.top - b->rect.top) <= kEdgeShift ||
             std::abs(a->rect.bottom - b->rect.bottom) <= kEdgeShift) &&
            colGap < shorterHeight) {
            // With an edge aligned and a small gap, heights within two thirds suffice. A shorter
            // line must otherwise be less than half as wide as the taller one, like a small tail
            // beside a long line.
            if (3 * shorterHeight >= 2 * tallerHeight) return true;
            if (Height(a) > Height(b) && 2 * Width(b) < Width(a)) return true;
            if (Height(b) > Height(a) && 2 * Width(a) < Width(b)) return true;
        }
        if (layered == 0 && 3 * shorterHeight >= tallerHeight && colGap <= shorterHeight) {
            int counted = 0, baseVotes = 0, sizeVotes = 0;
            for (const LineSkewComponent* c = main->first; c; c = c->nextInLine) {
                // Only main's components at least half the larger sum high may vote, which keeps
                // dots and marks out. A strict majority is needed, so zero voters never join.
                if (Height(c) * 2 < largerSum) continue;
                ++counted;
                if (std::abs(c->rect.bottom - other->rect.bottom) <= main->descender) ++baseVotes;
                // For an sOther of 30, heights 25 to 36 get a vote.
                if (Height(c) * 6 >= 5 * sOther && Height(c) * 5 <= 6 * sOther) ++sizeVotes;
            }
            if (2 * baseVotes > counted || 2 * sizeVotes > counted) return true;
            muchShorter = false;
            voteRan = true;
        }
    }
    if (apart && touching && !loose && (close || (!small && 2 * smallerSum >= shorterHeight)) &&
        2 * shorterHeight >= 3 * colGap) {
        return true;
    }

    // Base-line trend: other's mean step against main's mean offset.
    if (apart && (colGap <= shorterHeight || voteRan) && !muchShorter && !(layered != 0 && untouched)) {
        int otherSteps = 0, otherStepCount = 0;
        const LineSkewComponent* prev = nullptr;
        for (const LineSkewComponent* c = other->first; c; c = c->nextInLine) {
            if (Height(c) * 2 < smallerSum) continue;
            if (prev) {
                const int step = c->bottomEst - prev->bottomEst;
                // A step against the direction so far is dropped and prev stays put, so one stray
                // component does not turn the trend. Bottoms 50, 53, 49, 56 give steps 3 and 3:
                // the 49 is passed over and 56 is measured from 53.
                if ((otherSteps > 0 && step < 0) || (otherSteps < 0 && step > 0)) continue;
                otherSteps += step;
                ++otherStepCount;
            }
            prev = c;
        }
        const int otherMeanStep = otherStepCount > 0 ? otherSteps / otherStepCount : 0;
        int mainOffsets = 0, mainOffsetCount = 0;
        const LineSkewComponent* base = nullptr;
        for (const LineSkewComponent* c = main->first; c; c = c->nextInLine) {
            if (Height(c) * 2 < largerSum) continue;
            if (!base) {
                base = c;
                continue;
            }
            // Offsets are taken from main's first tall component, not from the neighbour as for
            // other.
            const int off = c->bottomEst - base->bottomEst;
            if (otherMeanStep == 0 || (off > 0 && otherMeanStep > 0) || (off < 0 && otherMeanStep < 0)) {
                mainOffsets += off;
                ++mainOffsetCount;
            }
        }
        // The count test also guards the division. With a mean step of 3, main bottoms 50, 54, 58
        // give offsets 4 and 8, mean 6, and 6 >= 6 joins. A mean step of 0 needs a mean offset
        // that truncates to 0.
        if (mainOffsetCount >= 1 && 2 * std::abs(otherMeanStep) >= std::abs(mainOffsets / mainOffsetCount)) {
            return true;
        }
    }

    const bool half = 10 * rowOverlap < 5 * shorterHeight;
    const bool narrow = 2 * colOverlap < narrowerWidth;
    // From here on each joining rule needs shared columns, so lines that are apart can no longer
    // join.
    bool cols = !apart;
    bool skipStackRule = false;
    // Each ratio may be met by sums or by heights. On sums alone, a smaller sum of 30 needs a
    // larger one from 43 to 48.
    if (!untouched && !half &&
        (kTouchingSmallerTenths * smallerSum >= 10 * largerSum ||
         kTouchingSmallerTenths * shorterHeight >= 10 * tallerHeight) &&
        (kTouchingLargerTenths * largerSum >= 10 * smallerSum ||
         kTouchingLargerTenths * tallerHeight >= 10 * shorterHeight) &&
        cols) {
        return true;
    }
    if (level) {
        if (!half &&
            (kNarrowOverlapTenths * smallerSum >= 10 * largerSum ||
             kNarrowOverlapTenths * shorterHeight >= 10 * tallerHeight) &&
            cols && narrow) {
            return true;
        }
        if (layered == 0 && !low) {
            if (kLevelSumTenths * smallerSum >= 10 * largerSum) {
                if (cols) return true;
            } else {
                // Clearing cols closes the last rule as skipStackRule closes the stacked one, so
                // this pair ends up refused.
                cols = false;
                skipStackRule = true;
            }
        } else if (kLayeredHeightTenths * shorterHeight >= 10 * tallerHeight && cols) {
            // Reached for a layered main that other touches, or for a low row overlap. Heights
            // decide here: 20 against at most 34.
            return true;
        }
    }
    // Stacked lines sharing narrow columns.
    if (!skipStackRule && smallerSum < 2 * rowOverlap && !apart &&
        (smallerSum > kStackedMinSum || fewerComponents > kStackedMinComponents) && narrow) {
        if (charHeight >= smallerSum) return layered == 0;
        if (3 * smallerSum >= 2 * largerSum && layered == 0) return true;
    }
    // Rows other must share: a third of its height, or a fixed few for a short line.
    const int rowsNeeded = Height(other) < kShortOtherHeight ? kShortOtherRows : Height(other) / 3;
    if (layered == 0 && cols && rowOverlap > rowsNeeded && 3 * smallerSum >= largerSum &&
        (narrow || Height(other) < 2 * rowOverlap) && (fewerComponents > 1 || 3 * largerSum < 5 * smallerSum)) {
        if (3 * smallerSum < 2 * charHeight) return true;
        // mc only moves forward while other's components are walked, which needs both chains in
        // left-to-right order. After a column match it stays in place, so one wide component of
        // main can be counted for several components of other.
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
        // No component of main taller than kTinyComponent shares columns with other, so nothing of
        // size stands in its way.
        if (count == 0) return true;
        const int upperBottom = upper->rect.bottom, lowerTop = lower->rect.top;
        // The matched components must average under two thirds of a character height: with
        // charHeight 30, heights 16 and 22 pass, as 114 < 120.
        if (3 * sumH < 2 * charHeight * count && noted && lowerTop < upperBottom && lowerTop > 0 && upperBottom > 0) {
            return true;
        }
    }
    return false;
}

// Returns the leftmost component of r that q sits closely on or under, or null. h is the largest
// gap allowed, exclusive. The loop stops at the first component starting right of q, which relies
// on left-to-right order.
const LineSkewComponent* FindMarkHost(const LineSkewLine* q, const LineSkewLine* r, int h) {
    for (const LineSkewComponent* k = r->first; k && k->rect.left <= q->rect.right; k = k->nextInLine) {
        if (!RectDownOverlapX(k->rect, q->rect)) continue;
        const int lo = std::min(q->rect.top, k->rect.top);
        const int hi = std::max(r->rect.bottom, k->rect.bottom);
        const int span = hi - lo + 1;
        // A mark that sticks out of the line's box could belong to a neighbouring line, so its
        // reach shrinks to a quarter: 40 becomes 10.
        if (lo < r->rect.top || hi > r->rect.bottom) h /= 4;
        if (10 * span <= 16 * Height(r)) {
            // The mark may dip up to 3 rows past the component's edge. With h 10 and a component
            // top of 50, a mark bottom from 41 to 53 is on top.
            const bool onTop = q->rect.bottom <= k->rect.top + 3 && k->rect.top - q->rect.bottom < h;
            const bool under = k->rect.bottom <= q->rect.top + 3 && q->rect.top - k->rect.bottom < h;
            if (onTop || under) return k;
        }
    }
    return nullptr;
}

}  // namespace

// Repeats until a full pass joins nothing, because a line that has grown may now match one it was
// refused with before.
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
                // Pairs that share columns keep this value and go straight to JudgeLinePair;
                // CompareLinePair is only for pairs side by side.
                PairVerdict verdict = PairVerdict::kUndecided;
                if (!RectDownOverlapX(a->rect, b->rect)) {
                    const int gap = std::max(a->rect.left, b->rect.left) - std::min(a->rect.right, b->rect.right);
                    // Far-apart lines are dropped cheaply: with ch 20 and smaller sums, gaps above
                    // 288 are skipped.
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
                    // Sorting must follow the merge, since the component walks of the next
                    // comparison rely on the order. b is not used again; nextB was read
                    // beforehand.
                    LineSkewSortLineComponents(a);
                    joined = true;
                }
                b = nextB;
            }
        }
    }
}

// Makes one pass and returns whether any line was attached. For each line q it first scans all
// lines for the nearest host candidates, then confirms one and merges q into it.
bool LineSkewJoinSmallLinesRtl(LineSkewContext* ctx) {
    bool joinedAny = false;
    for (LineSkewLine* q = ctx->lines; q;) {
        LineSkewLine* next = q->next;
        const int sum = MetricSum(q);
        // Marks are looked for within twice their own size: height 6 and sum 8 give a reach of 12.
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
                        // A component ending at or below q's bottom counts as below, one ending
                        // higher as above, so the two searches never take the same component.
                        if (!RectDownOverlapX(k->rect, q->rect) || k->rect.bottom < q->rect.bottom) continue;
                        const int dist = k->rect.top - q->rect.bottom;
                        if (dist < belowReach && !wide) {
                            // The reach shrinks to the best distance so far, leaving the nearest
                            // line as candidate. Wide lines never take a host below them.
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
            // Stands outside the small test, so a larger line too can be absorbed by a box that
            // holds it and has over ten times its area. This ends the search and outranks both
            // neighbours.
            if (Area(r) > 10 * Area(q) && RectDownContains(r->rect, q->rect)) {
                container = r;
                break;
            }
        }
        LineSkewLine* host = container;
        // The line below is tried before the one above. FindMarkHost gets the full h, not the
        // reach narrowed during the search.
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
