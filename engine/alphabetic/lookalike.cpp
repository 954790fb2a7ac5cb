// Look-alike resolution by bitmap measures (see lookalike.h). Each rule is
// keyed to one best character: it first checks that its partner is listed
// within a distance ratio of the best (cheap), then measures the stroke that
// tells the pair apart on the 64 x 64 grid or on the glyph's own bitmap.
#include "engine/alphabetic/lookalike.h"

#include <algorithm>
#include <cstdlib>

#include "engine/alphabetic/driver_memory.h"
#include "engine/alphabetic/glyph_features.h"
#include "engine/alphabetic/glyph_profiles.h"
#include "engine/alphabetic/instance_profile.h"

namespace lexiscope::alphabetic {

namespace {

// Partner ratio factors: the partner's distance must be within factor/10 of the best.
constexpr int kFactor = 13;
constexpr int kStrictFactor = 11;
constexpr int kAToHFactor = 12;
// c/C -> e: columns with two ink runs in the upper half.
constexpr int kTwoRunFirstColumn = 5;
constexpr int kTwoRunLastColumn = 58;
constexpr int kTwoRunRows = 32;       // row pairs (k, k + 1), k = 0..31
constexpr int kNewRunMinGap = 3;      // a rise this far after the last drop starts a new run
constexpr int kTwoRunMinColumns = 10; // more than this many columns
// A -> H: open columns at the top of an H.
constexpr int kOpenFirstColumn = 8;
constexpr int kOpenLastColumn = 55;
constexpr int kOpenTopRows = 16;
constexpr int kOpenMinColumns = 13;
// H -> R thresholds.
constexpr int kHToRMinBest = 1900;
constexpr int kHToRMaxPartner = 3000;
// F -> E: the partner's largest distance.
constexpr int kFToEMaxPartner = 2100;
// Q -> O notch steps.
constexpr int kNotchStep = 3;
// Greek output codes (Windows-1253).
constexpr uint16_t kGreekUpsilonDialytika = 0xFB;       // ϋ
constexpr uint16_t kGreekUpsilonTonos = 0xFD;           // ύ
constexpr uint16_t kGreekIotaDialytika = 0xFA;          // ϊ
constexpr uint16_t kGreekIotaDialytikaTonos = 0xC0;     // ΐ
constexpr uint16_t kGreekOmicronTonos = 0xFC;           // ό
constexpr uint16_t kGreekAlphaTonos = 0xDC;             // ά
// Thai code points of the replacements.
constexpr uint16_t kThaiKhoKhuat = 0x0E03, kThaiKhoKhai = 0x0E02;
constexpr uint16_t kThaiKhoKhon = 0x0E05, kThaiToTao = 0x0E15;
constexpr uint16_t kThaiYoYing = 0x0E0D, kThaiSaraUu = 0x0E39;
constexpr uint16_t kThaiRoRua = 0x0E23, kThaiThanthakhat = 0x0E4C, kThaiMaiEk = 0x0E48;
constexpr uint16_t kThaiSaraO = 0x0E42;

// Position of the first occurrence of cls in the list, count when absent.
int PositionOf(const CandidateList& list, int n, int cls) {
    for (int i = 0; i < n; ++i) {
        if (list.classes[i] == cls) return i;
    }
    return n;
}

// Partner listed and its distance within factor/10 of the best.
bool Within(const CandidateList& list, int n, int position, int factor) {
    return position < n && int{list.distances[0]} * factor >= int{list.distances[position]} * 10;
}

inline bool GridInk(const uint8_t* grid, int row, int column) { return grid[row * kGridSize + column] != 0; }

inline bool BitmapInk(const GlyphQuery& q, int row, int column) {
    return q.bitmap[static_cast<size_t>(row) * q.width + static_cast<size_t>(column)] == 0;
}

// c/C -> e: more than 10 columns of the upper half hold two separate ink runs.
bool HasBarAndTopStroke(const uint8_t* grid) {
    int counted = 0;
    for (int x = kTwoRunFirstColumn; x <= kTwoRunLastColumn; ++x) {
        int runs = GridInk(grid, 0, x) ? 1 : 0;
        int lastDrop = 0;
        for (int k = 0; k < kTwoRunRows; ++k) {
            const bool above = GridInk(grid, k, x);
            const bool below = GridInk(grid, k + 1, x);
            if (above && !below) {
                lastDrop = k;
            } else if (!above && below && (lastDrop == 0 || k - lastDrop >= kNewRunMinGap)) {
                if (++runs >= 2) {
                    ++counted;
                    break;
                }
            }
        }
    }
    return counted > kTwoRunMinColumns;
}

// G -> C: in the right half, slightly more ink below the middle than above.
bool RightHalfLikeC(const uint8_t* grid, bool looseTest) {
    int upper = 0;
    int lower = 0;
    for (int row = 0; row < kGridSize; ++row) {
        for (int x = kGridSize / 2; x < kGridSize; ++x) {
            if (!GridInk(grid, row, x)) continue;
            if (row < kGridSize / 2) {
                ++upper;
            } else {
                ++lower;
            }
        }
    }
    const int excess = lower - upper;
    if (excess <= 0) return false;
    return looseTest ? excess * 9 < upper * 2 : excess * 51 < upper * 10;
}

// A -> H: at least 13 columns open over the top 16 rows.
bool OpenAtTop(const uint8_t* grid) {
    int open = 0;
    for (int x = kOpenFirstColumn; x <= kOpenLastColumn; ++x) {
        bool empty = true;
        for (int row = 0; row < kOpenTopRows && empty; ++row) empty = !GridInk(grid, row, x);
        open += empty ? 1 : 0;
    }
    return open >= kOpenMinColumns;
}

// Result of the A -> R measure.
enum class AMeasure { kEnd, kPromoteR, kNoRow };

AMeasure MeasureAToR(const GlyphQuery& q, bool atLeast) {
    const int w = q.width;
    const int h = q.height;
    auto ext = AllocDriverBlock<uint16_t>(static_cast<size_t>(h));
    if (ext == nullptr) return AMeasure::kEnd;
    RowInkExtents(q.bitmap, w, h, ext.get());
    int changes = 0;
    int previous = 1;
    for (int i = 0; i + 2 < h; ++i) {
        const int a = ext.get()[i];
        const int b = ext.get()[i + 1];
        int direction = previous;
        if (b > a || (b == a && i == 0)) {
            direction = 1;
        } else if (b < a) {
            direction = 0;
        }
        if (i >= 1 && direction != previous) ++changes;
        previous = direction;
    }
    ext.reset();
    if (changes < 2) return AMeasure::kEnd;

    auto counts = AllocDriverBlock<uint16_t>(static_cast<size_t>(h));
    if (counts == nullptr) return AMeasure::kEnd;
    std::fill_n(counts.get(), h, uint16_t{0});
    RowInkCounts(q.bitmap, w, h, counts.get());
    const int limit = 4 * w / 5;
    for (int j = h - 1; j > 5 * h / 6; --j) {
        const int c = counts.get()[j];
        if (atLeast ? c >= limit : c > limit) return AMeasure::kPromoteR;
    }
    return AMeasure::kNoRow;
}

// H -> R: the top half between the stems is mostly closed.
bool ClosedAtTop(const GlyphQuery& q) {
    const int w = q.width;
    const int h = q.height;
    int sum = 0;
    for (int x = w / 8; x <= w - w / 8 - 1; ++x) {
        for (int row = h - 1; row >= h / 2 + 1; --row) {
            if (BitmapInk(q, row, x)) break;
            ++sum;
        }
    }
    return sum < 2 * w;
}

// A profile with a drop of at least 3 followed by a rise of at least 3.
bool HasNotch(const uint16_t* p, int n) {
    int k = 0;
    for (; k + 1 < n; ++k) {
        if (int{p[k + 1]} - int{p[k]} <= -kNotchStep && p[k + 1] >= kNotchStep) break;
    }
    if (k + 1 >= n) return false;
    for (; k + 1 < n; ++k) {
        if (int{p[k + 1]} - int{p[k]} >= kNotchStep && p[k] >= kNotchStep) return true;
    }
    return false;
}

// Q -> O: balanced ink left/right and top/bottom and a smooth outline.
bool SmoothEllipse(const GlyphQuery& q) {
    const int w = q.width;
    const int h = q.height;
    auto columns = AllocDriverBlock<uint16_t>(static_cast<size_t>(w));
    auto rows = AllocDriverBlock<uint16_t>(static_cast<size_t>(h));
    if (columns == nullptr || rows == nullptr) return false;
    std::fill_n(columns.get(), w, uint16_t{0});
    std::fill_n(rows.get(), h, uint16_t{0});

    ColumnInkCounts(q.bitmap, w, h, columns.get());
    int left = 0;
    int right = 0;
    for (int x = 0; x < w / 2; ++x) left += columns.get()[x];
    for (int x = (w % 2 == 0) ? w / 2 : w / 2 + 1; x < w; ++x) right += columns.get()[x];
    if (std::abs(right - left) > left / (w / 2)) return false;

    RowInkCounts(q.bitmap, w, h, rows.get());
    int bottom = 0;
    int top = 0;
    for (int r = 0; r < h / 2; ++r) bottom += rows.get()[r];
    for (int r = (h % 2 == 0) ? h / 2 : h / 2 + 1; r < h; ++r) top += rows.get()[r];
    if (std::abs(bottom - top) > top / (h / 3)) return false;

    ColumnInkExtents(q.bitmap, w, h, columns.get());
    RowInkExtents(q.bitmap, w, h, rows.get());
    return !HasNotch(columns.get(), w) && !HasNotch(rows.get(), h);
}

// F -> E: a bottom bar across most of the glyph's width.
bool HasBottomBar(const GlyphQuery& q) {
    const int w = q.width;
    const int h = q.height;
    auto gaps = AllocDriverBlock<int16_t>(static_cast<size_t>(w));
    if (gaps == nullptr) return false;
    ColumnTopGaps(q.bitmap, w, h, gaps.get());
    const int n = 2 * w / 3;
    int sum = 0;
    for (int x = 0; x < n; ++x) sum += gaps.get()[x];
    return sum / n < h / 6;
}

// Ink runs of a stored row (0 for a glyph narrower than 2 columns).
int RowRuns(const GlyphQuery& q, int row) {
    if (q.width < 2) return 0;
    int runs = 0;
    for (int x = 0; x < q.width; ++x) {
        if (BitmapInk(q, row, x) && (x == 0 || !BitmapInk(q, row, x - 1))) ++runs;
    }
    return runs;
}

// Greek dialytika rules: the topmost empty row in the band above 2h/3, or -1.
int TopmostEmptyBandRow(const GlyphQuery& q, const uint16_t* counts) {
    for (int row = q.height - 1; row >= 2 * q.height / 3 + 1; --row) {
        if (counts[row] == 0) return row;
    }
    return -1;
}

// Greek ό -> ά: the tail of an alpha leaves the widest row to the right.
bool AlphaTail(const GlyphQuery& q) {
    const int w = q.width;
    const int h = q.height;
    auto ext = AllocDriverBlock<uint16_t>(static_cast<size_t>(h));
    if (ext == nullptr) return false;
    RowInkExtents(q.bitmap, w, h, ext.get());
    int topWide = -1;
    int widest = -1;
    for (int k = h - 2; k >= 1; --k) {
        if (topWide < 0 && 2 * ext.get()[k] >= w) topWide = k;
        if (widest < 0 || ext.get()[k] > ext.get()[widest]) widest = k;
    }
    if (topWide < 0 || widest < 0) return false;
    auto firstColumn = [&](int row) {
        for (int x = 0; x <= w - 2; ++x) {
            if (BitmapInk(q, row, x)) return x;
        }
        return w - 1;
    };
    auto lastColumn = [&](int row) {
        for (int x = w - 1; x >= 1; --x) {
            if (BitmapInk(q, row, x)) return x;
        }
        return 0;
    };
    return 2 * (lastColumn(widest) - lastColumn(topWide)) <= firstColumn(topWide) - firstColumn(widest);
}

void GreekRules(InstanceId id, uint16_t key, const GlyphQuery& q, CandidateList& list, int n) {
    uint16_t partnerCode = 0;
    if (key == kGreekUpsilonDialytika) partnerCode = kGreekUpsilonTonos;
    if (key == kGreekIotaDialytika) partnerCode = kGreekIotaDialytikaTonos;
    if (key == kGreekOmicronTonos) partnerCode = kGreekAlphaTonos;
    if (partnerCode == 0) return;
    const int p = PositionOf(list, n, ClassOfCode(id, partnerCode));
    if (!Within(list, n, p, kFactor)) return;
    if (key == kGreekOmicronTonos) {
        if (AlphaTail(q)) PromoteListCandidate(list, p);
        return;
    }
    auto counts = AllocDriverBlock<uint16_t>(static_cast<size_t>(q.height));
    if (counts == nullptr) return;
    std::fill_n(counts.get(), q.height, uint16_t{0});
    RowInkCounts(q.bitmap, q.width, q.height, counts.get());
    const int empty = TopmostEmptyBandRow(q, counts.get());
    if (empty < 0) return;
    if (key == kGreekUpsilonDialytika) {
        bool oneRunAbove = true;
        for (int row = empty + 1; row < q.height && oneRunAbove; ++row) oneRunAbove = RowRuns(q, row) <= 1;
        if (empty == q.height - 1 || oneRunAbove) PromoteListCandidate(list, p);
    } else {
        bool threeRuns = false;
        for (int row = empty + 1; row < q.height && !threeRuns; ++row) threeRuns = RowRuns(q, row) >= 3;
        if (empty < q.height - 1 && threeRuns) PromoteListCandidate(list, p);
    }
}

void ThaiRules(InstanceId id, int best, const GlyphQuery& q, CandidateList& list, int n) {
    if (best == ClassOfCode(id, 'T')) {
        if (2 * q.width < q.height && n >= 2 && list.classes[1] == ThaiClassOfCodePoint(kThaiSaraO)) {
            std::swap(list.classes[0], list.classes[1]);
            std::swap(list.distances[0], list.distances[1]);
        }
        return;
    }
    int16_t count = 0;
    const uint16_t* points = ThaiCodePointsOfClass(best, &count);
    if (points == nullptr || count < 1 || count > 4) return;
    uint16_t replacement[4] = {};
    int replacementCount = count;
    std::copy_n(points, count, replacement);
    if (points[0] == kThaiKhoKhuat) {
        replacement[0] = kThaiKhoKhai;
    } else if (points[0] == kThaiKhoKhon) {
        replacement[0] = kThaiToTao;
    } else if (count >= 2 && points[0] == kThaiYoYing && points[1] == kThaiSaraUu) {
        replacementCount = count - 1;
        for (int i = 1; i < replacementCount; ++i) replacement[i] = points[i + 1];
    } else if (count == 3 && points[0] == kThaiRoRua && points[1] == kThaiThanthakhat && points[2] == kThaiMaiEk) {
        replacementCount = 2;
    } else {
        return;
    }
    const int cls = ThaiClassOfCluster(replacement, replacementCount);
    if (cls < 0) return;
    const int p = PositionOf(list, n, cls);
    if (p < n) PromoteListCandidate(list, p);
}

}  // namespace

void ResolveLookalikeCandidates(InstanceId id, const uint8_t* grid, const GlyphQuery& query, CandidateList& list,
                                bool strict) {
    const LookalikeRules& rules = ProfileOf(id).lookalike;
    const int n = std::min<int>(list.count, kMaxCandidates);
    if (!rules.enabled || n <= 0 || grid == nullptr || query.bitmap == nullptr) return;
    const int best = list.classes[0];
    const uint16_t key = ClassCode(id, best);
    const int w = query.width;
    const int h = query.height;

    if (key == 'c' || key == 'C') {
        const int factor = (strict && rules.strictFlag) ? kStrictFactor : kFactor;
        const int p = PositionOf(list, n, ClassOfCode(id, 'e'));
        if (Within(list, n, p, factor) && HasBarAndTopStroke(grid)) PromoteListCandidate(list, p);
        return;
    }
    if (key == 'G') {
        const int capital = PositionOf(list, n, ClassOfCode(id, 'C'));
        const int small = PositionOf(list, n, ClassOfCode(id, 'c'));
        if (std::min(capital, small) != 1 || !Within(list, n, 1, kFactor)) return;
        if (capital < n && RightHalfLikeC(grid, rules.looseGTest)) {
            PromoteListCandidate(list, capital);
            if (list.distances[1] > 0) list.distances[0] = static_cast<uint16_t>(list.distances[1] - 1);
        }
        return;
    }
    if (key == 'A') {
        const int r = PositionOf(list, n, ClassOfCode(id, 'R'));
        if (!Within(list, n, r, kFactor) || h < 3) return;
        const AMeasure m = MeasureAToR(query, rules.rowCountAtLeast);
        if (m == AMeasure::kPromoteR) PromoteListCandidate(list, r);
        if (m != AMeasure::kNoRow || !rules.aToH) return;
        const int hp = PositionOf(list, n, ClassOfCode(id, 'H'));
        if (Within(list, n, hp, kAToHFactor) && OpenAtTop(grid)) PromoteListCandidate(list, hp);
        return;
    }
    if (key == 'H') {
        if (!rules.hToR) return;
        const int r = PositionOf(list, n, ClassOfCode(id, 'R'));
        if (!Within(list, n, r, kFactor) || list.distances[0] < kHToRMinBest || list.distances[r] > kHToRMaxPartner) {
            return;
        }
        if (ClosedAtTop(query)) PromoteListCandidate(list, r);
        return;
    }
    if (key == 'Q') {
        const int o = PositionOf(list, n, ClassOfCode(id, 'O'));
        if (!Within(list, n, o, kFactor) || w < 2 || h < 3) return;
        if (SmoothEllipse(query)) PromoteListCandidate(list, o);
        return;
    }
    if (key == 'F') {
        const int e = PositionOf(list, n, ClassOfCode(id, 'E'));
        if ((e != 1 && e != 2) || list.distances[e] > kFToEMaxPartner || !Within(list, n, e, kFactor) || w < 2) {
            return;
        }
        if (HasBottomBar(query)) PromoteListCandidate(list, e);
        return;
    }
    if (rules.greek) GreekRules(id, key, query, list, n);
    if (rules.thai) ThaiRules(id, best, query, list, n);
}

}  // namespace lexiscope::alphabetic
