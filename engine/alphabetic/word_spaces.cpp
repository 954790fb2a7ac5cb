// Word-space insertion (see word_spaces.h): column coverage -> gap statistics
// -> space width and separator gap -> separator records between the glyphs.
#include "engine/alphabetic/word_spaces.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/driver_memory.h"
#include "engine/alphabetic/instance_profile.h"

namespace lexiscope::alphabetic {

namespace {

// A stroke before a doubtful glyph counts when that glyph's distance reaches this.
constexpr uint16_t kDoubtfulAfterStroke = 1901;
// A stroke after a doubtful glyph counts when that glyph's distance reaches this.
constexpr uint16_t kDoubtfulBeforeStroke = 2101;
// Lines with a typical width below this take every gap above the space width.
constexpr int kWideGlyphWidth = 40;
// Small doubled text: a line with at least this many gaps holds several
// words, so its word gaps may outnumber its letter gaps where letters touch.
constexpr int kManyGaps = 20;
// Western European form: the last glyph of a line stands apart when 5 x its
// gap reaches this many times the mean gap.
constexpr int kLastGapFifths = 14;
// CharTypeTable value of an upper-case letter.
constexpr uint8_t kUpperCaseLetter = kCharLetter | kCharUpper;

int Width(const GlyphRecord& g) { return g.right - g.left + 1; }
int Height(const GlyphRecord& g) { return g.top - g.bottom + 1; }
int BestClass(const GlyphRecord& g) { return g.candidates.classes[0]; }

// Gap statistics of one line.
struct GapStats {
    int32_t gaps[kMaxRecordedGaps];
    int32_t count = 0;
    int64_t sum = 0;
    int32_t largest = 0;
};

struct LineClasses {
    InstanceId instance;
    int classCount;
    int sevenClass;
    int jClass;
    const std::vector<uint8_t>* charTypes;

    int DigitLike(int cls) const { return DigitLikeClass(instance, cls); }
    bool IsUpper(int cls) const {
        return cls >= 0 && static_cast<size_t>(cls) < charTypes->size() && (*charTypes)[cls] == kUpperCaseLetter;
    }
};

// A narrow, tall glyph read as a vertical stroke, a 7 or (italic) a J.
bool IsStrokeGlyph(const GlyphRecord& g, const LineClasses& lc, int w, bool italic) {
    const int width = Width(g);
    const int height = Height(g);
    if (!(width < w && height > w)) return false;
    const int cls = BestClass(g);
    if (lc.DigitLike(cls) == 2) return true;
    if (cls == lc.sevenClass && 3 * width < height) return true;
    return italic && cls == lc.jClass && 3 * width < height;
}

// A line's gaps fall into letter gaps and word gaps: the two groups of the
// gaps up to `cap` split where the variance between them is largest.
struct GapGroups {
    int lowerMax = 0;  // widest letter gap
    int upperMin = 0;  // narrowest word gap
    int lowerCount = 0, upperCount = 0;
    int64_t lowerSum = 0, upperSum = 0;
};

template <class Gap>
GapGroups SplitGapsInTwo(const Gap* gaps, int count, int cap) {
    std::array<int, 257> histogram{};
    int top = 0;
    for (int i = 0; i < count; ++i) {
        const int k = gaps[i];
        if (k > cap || k > 256) continue;
        ++histogram[static_cast<size_t>(k)];
        top = std::max(top, k);
    }
    int totalCount = 0;
    int64_t totalSum = 0;
    for (int k = 0; k <= top; ++k) {
        totalCount += histogram[static_cast<size_t>(k)];
        totalSum += int64_t{k} * histogram[static_cast<size_t>(k)];
    }
    GapGroups best;
    int64_t bestScore = -1;
    int n0 = 0;
    int64_t s0 = 0;
    for (int t = 0; t < top; ++t) {
        n0 += histogram[static_cast<size_t>(t)];
        s0 += int64_t{t} * histogram[static_cast<size_t>(t)];
        const int n1 = totalCount - n0;
        const int64_t s1 = totalSum - s0;
        if (n0 == 0 || n1 == 0 || histogram[static_cast<size_t>(t)] == 0) continue;
        const int64_t d = int64_t{n1} * s0 - int64_t{n0} * s1;
        const int64_t score = d * d / (int64_t{n0} * n1);
        if (score > bestScore) {
            bestScore = score;
            best.lowerMax = t;
            best.lowerCount = n0;
            best.lowerSum = s0;
            best.upperCount = n1;
            best.upperSum = s1;
        }
    }
    if (bestScore < 0) return GapGroups{};
    best.upperMin = best.lowerMax + 1;
    while (best.upperMin < top && histogram[static_cast<size_t>(best.upperMin)] == 0) ++best.upperMin;
    return best;
}

// Small text read at double size: letters sit one or two columns apart and
// word spaces only three or four times that, so the mean-gap widths can
// swallow the narrowest word spaces. When the line's gaps (count of them,
// those up to cap grouped) form two clear groups (word gaps at least twice
// as wide on average, and no more of them than letter gaps) and the space
// width reaches into the upper one, the widths are taken from the groups
// instead: space becomes the widest letter gap, separator at most one below
// the narrowest word gap. Touching letters leave no gap, so on a line of
// many gaps the word gaps may be up to twice as many as the letter gaps; a
// short run may be one widely set word, whose wider letter gaps are no word
// gaps. The callers group the gaps up to three mean gaps or the typical
// glyph width, whichever is wider: on a tightly set line three mean gaps
// fall short of the word gaps, and the letter gaps alone would be split.
template <class Gap>
void TakeWidthsFromGapGroups(const Gap* gaps, int count, int cap, int& space, int& separator) {
    const GapGroups groups = SplitGapsInTwo(gaps, count, cap);
    const int lettersWeight = count >= kManyGaps ? 2 : 1;
    if (groups.upperCount < 2 || lettersWeight * groups.lowerCount < groups.upperCount ||
        groups.upperSum * groups.lowerCount < 2 * groups.lowerSum * groups.upperCount || space < groups.upperMin)
        return;
    space = groups.lowerMax;
    separator = std::max(space, std::min(separator, groups.upperMin - 1));
}

// Italic text: slanted letters overhang their neighbours' boxes (the
// descender of f, p, j or g reaches left under the word before), so the box
// gap of a word space can shrink to a letter gap. The gap between the ink of
// the two glyphs on the rows where both have ink is measured instead; -1
// when they share no such row or a bitmap is missing. Same convention as
// the box gap: right neighbour's first ink column minus left's last.
int InkGapOnSharedRows(const GlyphRecord& V, const GlyphRecord& X) {
    if (V.bitmap == nullptr || X.bitmap == nullptr || V.separator || X.separator) return -1;
    const int low = std::max(V.bottom, X.bottom);
    const int high = std::min(V.top, X.top);
    const int vw = Width(V), xw = Width(X);
    int best = -1;
    for (int row = low; row <= high; ++row) {
        const uint8_t* v = V.bitmap + static_cast<size_t>(row - V.bottom) * static_cast<size_t>(vw);
        const uint8_t* x = X.bitmap + static_cast<size_t>(row - X.bottom) * static_cast<size_t>(xw);
        int last = vw - 1;
        while (last >= 0 && v[last] != 0) --last;
        if (last < 0) continue;
        int first = 0;
        while (first < xw && x[first] != 0) ++first;
        if (first >= xw) continue;
        const int gap = (X.left + first) - (V.left + last);
        if (best < 0 || gap < best) best = gap;
    }
    return best;
}

// The gap before X: from the rightmost box edge R of the glyphs before it, or,
// with inkGaps and V the glyph reaching R, the ink gap when that is wider.
int PairGap(const GlyphRecord& V, const GlyphRecord& X, int R, bool inkGaps) {
    const int gap = std::max(0, X.left - R);
    if (!inkGaps || R != V.right) return gap;
    const GlyphRecord* before = V.prev != nullptr && !V.prev->separator ? V.prev : nullptr;
    // A piece of a mark standing over the glyph before it (the second
    // stroke of ő cut apart from its letter): no more than half as tall as
    // that glyph, above the lower halves of both, it is measured by that
    // glyph; the slanted ascender of a d after it leans away from the mark
    // and would open a word space inside the word.
    if (before != nullptr && V.left <= before->right && 2 * Height(V) <= Height(*before) &&
        V.bottom > before->bottom + Height(*before) / 2 && V.bottom > X.bottom + Height(X) / 2)
        return std::max(gap, InkGapOnSharedRows(*before, X));
    int ink = InkGapOnSharedRows(V, X);
    // A mark beside X's rows only (the caron of ť above an x-height letter)
    // does not close the gap: measure from the glyph before it.
    if (ink < 0 && before != nullptr) ink = InkGapOnSharedRows(*before, X);
    return std::max(gap, ink);
}

// Upright text: the tail of a j reaches left under the letter before it, so
// the box gap of a word space before a j ("souborje", "nieje") can shrink
// to a letter gap. The gap between the ink on the rows both glyphs share is
// taken instead when that alone passes `sure`, the width above which a gap
// is always a word space (a j inside a word stands a letter gap from its
// neighbour there too). Other tails (y, g) stand under their own letter.
int GapBeforeTail(const GlyphRecord& V, const GlyphRecord& X, int R, int gap, int sure, int jClass) {
    if (X.candidates.count == 0 || X.candidates.classes[0] != jClass) return gap;
    const int ink = PairGap(V, X, R, true);
    return ink > sure ? ink : gap;
}

// The positive gaps of an italic line between the ink of neighbouring glyphs,
// in line order, at most `room` of them, into gaps; sum and largest (when
// given) receive their sum and the largest. Returns the count.
template <class Gap>
int CollectInkGaps(const GlyphRecord* line, Gap* gaps, int room, int64_t& sum, int32_t* largest) {
    int count = 0;
    sum = 0;
    int R = INT32_MIN;
    for (const GlyphRecord* X = line->firstChild; X != nullptr && count < room; X = X->next) {
        if (X->prev == nullptr) continue;
        R = std::max<int>(R, X->prev->right);
        const int k = PairGap(*X->prev, *X, R, true);
        if (k <= 0) continue;
        gaps[count++] = static_cast<Gap>(std::min<int>(k, std::numeric_limits<Gap>::max()));
        sum += k;
        if (largest != nullptr) *largest = std::max(*largest, k);
    }
    return count;
}

// The box of a word space between V and X. A space under an overhang (ink
// gap only) starts at X, as wide as the gap (within X), so the records keep
// their order and the space its width.
base::Rect16 SeparatorBox(const GlyphRecord& V, const GlyphRecord& X, int gap) {
    base::Rect16 box{static_cast<int16_t>(V.right + 1), X.top, static_cast<int16_t>(X.left - 1), X.bottom};
    if (box.right < box.left) {
        box.left = X.left;
        box.right = static_cast<int16_t>(std::min<int>(X.right, X.left + std::max(0, gap - 2)));
    }
    return box;
}

}  // namespace

int DigitLikeClass(InstanceId instance, int classIndex) {
    if (classIndex < 0 || classIndex >= kSharedClassCount || classIndex >= TraitsOf(instance).classCount) return 0;
    const uint16_t code = ClassCode(instance, classIndex);
    if (code > 127) return 0;
    if (code == 'l' || code == 'I' || code == '1' || code == '|') return 2;
    if (code == 'o' || code == 'O' || code == '0' || (code >= '2' && code <= '9')) return 1;
    return classIndex >= kFirstSymbolClass ? 1 : 0;
}

bool MakeBlankSeparator(GlyphRecord& record) {
    record.separator = 1;
    const int64_t bytes = int64_t{std::max(0, Width(record))} * std::max(0, Height(record));
    auto* bitmap = static_cast<uint8_t*>(DriverMalloc(static_cast<size_t>(bytes)));
    if (bitmap == nullptr) return false;
    std::memset(bitmap, 0, static_cast<size_t>(bytes));
    DriverFree(record.bitmap);
    record.bitmap = bitmap;
    return true;
}

namespace {

// Notes the glyph after `separator`, about to be removed, as joined to the
// word before it.
void NoteLoneGlyphJoin(LoneGlyphJoins* joins, const GlyphRecord& separator) {
    if (joins == nullptr || joins->count >= LoneGlyphJoins::kCapacity || separator.next == nullptr) return;
    joins->glyph[joins->count] = separator.next;
    joins->box[joins->count] = separator.Box();
    joins->label[joins->count] = separator.auxValue;
    ++joins->count;
}

// Notes a single glyph at a word's start whose word space before `next` was
// held back (LoneGlyphJoins).
void NoteHeldSpace(LoneGlyphJoins* joins, GlyphRecord& glyph, const GlyphRecord& next, int gap) {
    if (joins == nullptr || joins->heldCount >= LoneGlyphJoins::kCapacity) return;
    joins->held[joins->heldCount] = &glyph;
    joins->heldBox[joins->heldCount] = SeparatorBox(glyph, next, gap);
    joins->heldLabel[joins->heldCount] = next.auxValue;
    ++joins->heldCount;
}

}  // namespace

bool MakeSeparatorRecord(GlyphRecord& record) {
    for (int i = 0; i < kMaxCandidates; ++i) {
        record.candidates.classes[i] = 0;
        record.candidates.distances[i] = kSeparatorDistance;
    }
    record.positionFlags = 0;
    return MakeBlankSeparator(record);
}

bool MakeWordSpaceRecord(InstanceId instance, GlyphRecord& record) {
    return ProfileOf(instance).wordGaps.westernEuropeanForm ? MakeBlankSeparator(record) : MakeSeparatorRecord(record);
}

bool InsertWordSpaces(InstanceId instance, GlyphRecord* line, GlyphList& list, uint16_t typicalWidth, bool italic,
                      bool keepWidth, LoneGlyphJoins* joins) {
    if (line == nullptr) return false;
    const int w = typicalWidth;
    const int lineWidth = line->right - line->left + 1;
    const bool westernEuropean = ProfileOf(instance).wordGaps.westernEuropeanForm;

    // 1. Column coverage: a glyph covers its columns but the last.
    GapStats stats;
    int glyphCount = 0;
    {
        auto coverage = AllocDriverBlock<int16_t>(static_cast<size_t>(std::max(lineWidth, 1)));
        if (coverage == nullptr) return false;
        std::fill_n(coverage.get(), std::max(lineWidth, 1), int16_t{0});
        for (const GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
            ++glyphCount;
            if (g->left < line->left || g->right > line->right) continue;
            for (int x = g->left; x < g->right; ++x) ++coverage.get()[x - line->left];
        }
        // 2. Gaps between covered columns; a trailing blank run is no gap.
        const int16_t* cov = coverage.get();
        int x = 0;
        while (x < lineWidth && cov[x] == 0) ++x;
        while (x < lineWidth && stats.count < kMaxRecordedGaps) {
            while (x < lineWidth && cov[x] != 0) ++x;
            int k = 0;
            while (x < lineWidth && cov[x] == 0) {
                ++x;
                ++k;
            }
            if (x >= lineWidth) break;
            stats.gaps[stats.count++] = k;
            stats.sum += k;
            stats.largest = std::max(stats.largest, k);
        }
    }

    // Italic lines: the gaps are measured between the ink of neighbouring
    // glyphs, for the statistics as for the separators.
    const bool inkGaps = ProfileOf(instance).wordGaps.italicInkGaps && italic;
    const bool tailGaps = ProfileOf(instance).wordGaps.italicInkGaps && !italic;
    const int tailClass = ClassOfCode(instance, 'j');
    if (inkGaps) {
        stats = GapStats{};
        stats.count = CollectInkGaps(line, stats.gaps, kMaxRecordedGaps, stats.sum, &stats.largest);
    }

    // 3. Space width S and separator gap G.
    const int n = stats.count;
    const int c = n == 0 ? 0 : static_cast<int>(stats.sum / n);
    int G = (5 * c + 1) / 3;
    if (4 * G < w) G = w / 4;
    int S = 0;
    if (glyphCount >= 2 * n && italic) {
        int u = G / 2;
        if (5 * u < w) u = (w + 2) / 5;
        S = u;
        G = 9 * u / 8;
        if (G == u) G += 1;
    } else if (n == 0) {
        S = G;
    } else {
        int64_t smallSum = 0, mediumSum = 0;
        int smallCount = 0, mediumCount = 0;
        for (int i = 0; i < n; ++i) {
            const int k = stats.gaps[i];
            if (k <= G) {
                smallSum += k;
                ++smallCount;
            } else if (k <= 3 * G) {
                mediumSum += k;
                ++mediumCount;
            }
        }
        const int m1 = smallCount == 0 ? 0 : static_cast<int>(smallSum / smallCount) + 1;
        const int m2 = mediumCount == 0 ? 0 : static_cast<int>(mediumSum / mediumCount);
        if (m1 == 0 || m2 == 0) {
            S = G;
        } else {
            const int a = (m1 + m2) / 2;
            S = a > 3 * m1 ? 3 * m1 : std::max({a, m1 + 3, 3 * m1 / 2});
            const int E = mediumCount < 2 ? 3 * m1 : (m1 + 2 * m2) / 3 + 1;
            const bool halfWidth =
                westernEuropean ? 2 * E < w : 2 * E < w && w < 12 * c && glyphCount < 2 * n && 5 * stats.largest < 12 * c;
            if (halfWidth) G = w / 2;
            else G = E < 2 * m1 ? 2 * m1 : std::min(E, 4 * m1);
        }
    }

    // Small text read at double size: widths from the two groups of gaps.
    if (ProfileOf(instance).wordGaps.smallTextGapGroups && w < kWideGlyphWidth && n > 0)
        TakeWidthsFromGapGroups(stats.gaps, n, std::max(3 * std::max((5 * c + 1) / 3, w / 4), w), S, G);
    // 4. Separators.
    const LineClasses lc{instance, TraitsOf(instance).classCount, ClassOfCode(instance, '7'),
                         ClassOfCode(instance, 'J'), &StateOf(instance).charTypes};
    int R = 0;
    int wordGlyphs = 0;
    int wordDigits = 0;
    GlyphRecord* lastSeparator = nullptr;
    int lastSeparatorGap = 0;  // the gap that made lastSeparator
    for (GlyphRecord* X = line->firstChild; X != nullptr; X = X->next) {
        GlyphRecord* V = X->prev;
        int gap = 0;
        if (V != nullptr) {
            R = std::max<int>(R, V->right);
            gap = PairGap(*V, *X, R, inkGaps);
            if (tailGaps) gap = GapBeforeTail(*V, *X, R, gap, G, tailClass);
        }
        ++wordGlyphs;
        if (lc.DigitLike(BestClass(*X)) != 0) ++wordDigits;
        if (V == nullptr || gap <= S) continue;

        const bool mostlyDigits = wordDigits >= wordGlyphs / 2;
        const bool strokeBefore =
            IsStrokeGlyph(*V, lc, w, italic) &&
            (lc.DigitLike(BestClass(*X)) != 0 || (X->candidates.distances[0] >= kDoubtfulAfterStroke && mostlyDigits));
        const bool strokeAfter =
            IsStrokeGlyph(*X, lc, w, italic) &&
            (lc.DigitLike(BestClass(*V)) != 0 || (V->candidates.distances[0] >= kDoubtfulBeforeStroke && mostlyDigits));

        bool insert = gap > G;
        const bool wordSoFar = wordGlyphs >= 2 || (lastSeparator != nullptr && gap > Width(*lastSeparator));
        bool spaceAfterWord = false;  // the gap makes a space after a word of two glyphs
        if (!insert && westernEuropean) {
            // No upper-case or wide-glyph exceptions; the last glyph of the
            // line may stand apart when its gap is wide against the mean.
            spaceAfterWord = !strokeBefore && !strokeAfter && (X->next != nullptr || 5 * gap >= kLastGapFifths * c);
        } else if (!insert) {
            spaceAfterWord = X->next != nullptr &&
                             (!strokeBefore || (lc.IsUpper(BestClass(*X)) && 2 * gap > S + G)) &&
                             (!strokeAfter || (lc.IsUpper(BestClass(*V)) && 2 * gap > S + G)) &&
                             (w < kWideGlyphWidth || (12 * gap >= 7 * G && (V->prev != nullptr || gap >= w / 2)));
        }
        if (!insert) insert = wordSoFar && spaceAfterWord;
        if (!insert) {
            if (spaceAfterWord && lastSeparator != nullptr && wordGlyphs < 2) NoteHeldSpace(joins, *V, *X, gap);
            continue;
        }

        GlyphRecord* separator = InsertGlyphRecord(list, line, V, X, SeparatorBox(*V, *X, gap), X->auxValue);
        if (separator == nullptr) break;  // pool exhausted: the line keeps what it has
        if (!MakeWordSpaceRecord(instance, *separator)) return false;
        // A single glyph between two separators joins the word before it when
        // the earlier separator was the doubtful kind (its gap not above G).
        // Its gap is compared, not its box: the box is one column narrower
        // than the gap measured from R, and would take a sure space of G + 1
        // ("for a steady") for a doubtful one.
        if (wordGlyphs < 2 && lastSeparator != nullptr && lastSeparatorGap <= G) {
            NoteLoneGlyphJoin(joins, *lastSeparator);
            RemoveGlyphRecord(list, lastSeparator);
        }
        wordGlyphs = 0;
        wordDigits = 0;
        lastSeparator = separator;
        lastSeparatorGap = gap;
    }

    // 5. The instance keeps the space width for its word passes.
    if (keepWidth) StateOf(instance).wordSpaceWidth = static_cast<uint16_t>(S);
    return true;
}

namespace {

// A stroke or round glyph before a gap holds the word together when what
// follows is this doubtful.
constexpr uint16_t kDoubtfulAfterNewer = 1900;
constexpr uint16_t kDoubtfulBeforeNewer = 2100;
// Tall upright lines: narrow gaps inside words are not word spaces.
constexpr int kTallLineHeight = 50;
constexpr int kNarrowInnerGap = 14;
// Records beyond which a line with few gaps averages over its records.
constexpr int kManyRecords = 7;

// Word-gap kind of a class in the newer generation: the shared kinds, then
// the instance's own strokes and round letters.
int NewerGapKind(InstanceId instance, int cls) {
    if (cls < kSharedClassCount) return DigitLikeClass(instance, cls);
    const WordGapRules& rules = ProfileOf(instance).wordGaps;
    if (cls >= TraitsOf(instance).classCount) return 0;
    const uint16_t code = ClassCode(instance, cls);
    if (code == 0 || code > 0xFF) return 0;
    if (rules.strokeCodes != nullptr && std::strchr(rules.strokeCodes, static_cast<char>(code)) != nullptr) return 2;
    if (rules.roundCodes != nullptr && std::strchr(rules.roundCodes, static_cast<char>(code)) != nullptr) return 1;
    return 0;
}

}  // namespace

WordGapThresholds NewerWordGapThresholds(const uint16_t* gaps, int gapCount, int64_t gapSum, int recordCount,
                                         int lineWidth, int lineHeight, uint16_t typicalWidth, bool italic) {
    const int a = typicalWidth;
    const int j = gapCount;
    const int k = recordCount;
    int i = j;
    if (j > 0 && j < k && k > kManyRecords && lineHeight > 0 && 3 * j < lineWidth / lineHeight) i = k - 1;
    const int g = j == 0 ? 0 : static_cast<int>(((gapSum / i) * 5 + 1) / 3);
    const int T0 = std::max(g, a / 4);
    WordGapThresholds t{static_cast<uint16_t>(T0), static_cast<uint16_t>(T0), static_cast<uint16_t>(T0)};
    if (k >= 2 * j && italic) {
        const int half = T0 / 2;
        const int T1 = 5 * half < a ? (a + 2) / 5 : half;
        int T2 = 9 * T1 / 8;
        if (T2 == T1) T2 += 1;
        t.gate = static_cast<uint16_t>(T1);
        t.always = static_cast<uint16_t>(T2);
        return t;
    }
    if (j == 0) return t;
    int64_t smallSum = 0, mediumSum = 0;
    int smallCount = 0, mediumCount = 0;
    for (int n = 0; n < j; ++n) {
        const int gap = gaps[n];
        if (gap <= T0) {
            smallSum += gap;
            ++smallCount;
        } else if (gap <= 3 * T0) {
            mediumSum += gap;
            ++mediumCount;
        }
    }
    const int sm = smallCount == 0 ? 0 : static_cast<int>(smallSum / smallCount) + 1;
    const int md = mediumCount == 0 ? 0 : static_cast<int>(mediumSum / mediumCount);
    if (sm == 0 || md == 0) return t;
    const int A = (sm + md) / 2;
    const int T1 = 3 * sm < A ? 3 * sm : std::max({A, sm + 3, 3 * sm / 2});
    const int B = mediumCount >= 2 ? (sm + 2 * md) / 3 + 1 : 3 * sm;
    const int T2 = 2 * B < a ? a / 2 : std::clamp(B, 2 * sm, 4 * sm);
    t.gate = static_cast<uint16_t>(T1);
    t.always = static_cast<uint16_t>(T2);
    return t;
}

bool InsertWordSpacesNewer(InstanceId instance, GlyphRecord* line, GlyphList& list, uint16_t typicalWidth, bool italic,
                           LoneGlyphJoins* joins) {
    if (line == nullptr) return false;
    const WordGapRules& rules = ProfileOf(instance).wordGaps;
    const int a = typicalWidth;
    const int lineWidth = std::max(1, line->right - line->left + 1);
    const int lineHeight = Height(*line);

    // Gap statistics over the columns the records cover (all but their last).
    uint16_t gaps[kMaxRecordedGaps] = {};
    int gapCount = 0;
    int64_t gapSum = 0;
    int recordCount = 0;
    {
        auto coverage = AllocDriverBlock<int16_t>(static_cast<size_t>(lineWidth));
        if (coverage == nullptr) return false;
        int16_t* cov = coverage.get();
        std::fill_n(cov, lineWidth, int16_t{0});
        for (const GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
            ++recordCount;
            const int from = std::max<int>(g->left, line->left);
            const int to = std::min<int>(g->right, line->right + 1);
            for (int x = from; x < to; ++x) ++cov[x - line->left];
        }
        int x = 0;
        while (x < lineWidth && cov[x] == 0) ++x;
        while (x < lineWidth && gapCount < kMaxRecordedGaps) {
            while (x < lineWidth && cov[x] != 0) ++x;
            const int start = x;
            while (x < lineWidth && cov[x] == 0) ++x;
            if (x >= lineWidth) break;  // a trailing blank run is no gap
            gaps[gapCount++] = static_cast<uint16_t>(x - start);
            gapSum += x - start;
        }
    }
    // Italic lines: gaps between the ink of neighbouring glyphs.
    const bool inkGaps = rules.italicInkGaps && italic;
    const bool tailGaps = rules.italicInkGaps && !italic;
    const int tailClass = ClassOfCode(instance, 'j');
    if (inkGaps) gapCount = CollectInkGaps(line, gaps, kMaxRecordedGaps, gapSum, nullptr);
    const WordGapThresholds t =
        NewerWordGapThresholds(gaps, gapCount, gapSum, recordCount, lineWidth, lineHeight, typicalWidth, italic);
    int T1 = t.gate;
    int T2 = t.always;
    // Small text read at double size: widths from the two groups of gaps.
    if (rules.smallTextGapGroups && a < kWideGlyphWidth && gapCount > 0)
        TakeWidthsFromGapGroups(gaps, gapCount, std::max(3 * int{t.base}, a), T1, T2);

    const int sevenClass = ClassOfCode(instance, '7');
    const int jClass = ClassOfCode(instance, 'J');
    auto isStrokeLike = [&](const GlyphRecord& g, int kind) {
        const int cls = BestClass(g);
        return kind == 2 || ((cls == sevenClass || (italic && cls == jClass)) && 3 * Width(g) < Height(g));
    };
    int R = 0;
    int n = 0;
    int z = 0;
    GlyphRecord* r = nullptr;
    int rGap = 0;  // the gap that made r
    bool done = false;
    for (GlyphRecord* q = line->firstChild; q != nullptr && !done; q = q->next) {
        GlyphRecord* p = q->prev;
        int gap = 0;
        if (p != nullptr) {
            R = std::max<int>(R, p->right);
            gap = PairGap(*p, *q, R, inkGaps);
            if (tailGaps) gap = GapBeforeTail(*p, *q, R, gap, T2, tailClass);
        }
        const int sq = NewerGapKind(instance, BestClass(*q));
        if (sq != 0) ++z;
        int nNext = n + 1;
        if (p != nullptr) {
            int gate = T1;
            if (rules.tallLineGate && !italic && lineHeight >= kTallLineHeight && gap <= kNarrowInnerGap &&
                3 * gap < Width(*p) && gap < T2)
                gate = gap;
            if (gap > gate) {
                const int sp = NewerGapKind(instance, BestClass(*p));
                bool hold = false;
                if (Width(*p) < a && Height(*p) > a && isStrokeLike(*p, sp))
                    hold = sq != 0 || (q->candidates.distances[0] > kDoubtfulAfterNewer && z >= nNext / 2);
                bool holdQ = false;
                if (Width(*q) < a && Height(*q) > a && isStrokeLike(*q, sq))
                    holdQ = sp != 0 || (z >= nNext / 2 && p->candidates.distances[0] > kDoubtfulBeforeNewer);
                const bool inside = n != 0;
                const bool spaceAfterWord = !hold && !holdQ && q->next != nullptr;
                const bool insert = gap > T2 || ((inside || (r != nullptr && Width(*r) < gap)) && spaceAfterWord);
                if (!insert && spaceAfterWord && !inside && r != nullptr) NoteHeldSpace(joins, *p, *q, gap);
                if (insert) {
                    GlyphRecord* separator =
                        InsertGlyphRecord(list, line, p, q, SeparatorBox(*p, *q, gap), q->auxValue);
                    if (separator == nullptr) {
                        done = true;  // pool exhausted: the line keeps what it has
                        break;
                    }
                    if (!MakeSeparatorRecord(*separator)) return false;
                    // A single record after r joins the word before when r's gap
                    // (not its box, a column narrower) did not pass T2.
                    if (!inside && r != nullptr && rGap <= T2) {
                        NoteLoneGlyphJoin(joins, *r);
                        RemoveGlyphRecord(list, r);
                    }
                    z = 0;
                    r = separator;
                    rGap = gap;
                    nNext = 0;
                }
            }
        }
        n = nNext;
    }
    if (rules.keepsGate) StateOf(instance).wordSpaceWidth = static_cast<uint16_t>(T1);
    return true;
}

uint16_t WordSpaceWidth(InstanceId instance) { return StateOf(instance).wordSpaceWidth; }

void ResetWordSpaceWidthsForTests() {
    for (int i = 0; i < kInstanceCount; ++i) StateOf(static_cast<InstanceId>(i)).wordSpaceWidth = 0;
}

void SetWordSpaceWidthForTests(InstanceId instance, uint16_t width) { StateOf(instance).wordSpaceWidth = width; }

}  // namespace lexiscope::alphabetic
