// Pen-mark removal on pen-camera stills: component labelling by run merging,
// the pen-edge search and neck cuts of pass one, and the bar and body erasure
// of pass two. See pen_mark.h.
#include "engine/image/pen_mark.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "engine/base/dib.h"
#include "engine/base/dib_image.h"
#include "engine/base/languages.h"
#include "engine/base/malloc_block.h"
#include "engine/image/bit_reversal.h"

#if defined(__SSE2__) && defined(__GNUC__)
#include <immintrin.h>
#define LEXISCOPE_PEN_SIMD 1
#else
#define LEXISCOPE_PEN_SIMD 0
#endif

namespace lexiscope::image {

using base::BITMAPPTR;
using layout::LayoutNode;
using layout::LayoutTree;
using base::Rect16;

namespace {

// Window of pass one (columns, rows from the top) and the first row of pass two.
constexpr int kWindowLeft = 350;
constexpr int kWindowRight = 950;
constexpr int kWindowTop = 450;
constexpr int kWindowBottom = 650;
constexpr int kBodyTop = 550;
// Largest frame side (16-bit rectangles) and area the passes accept.
constexpr int kMaxFrameSide = 32767;
constexpr int64_t kMaxPassPixels = int64_t(1) << 26;

// Pen-edge search inside the window.
constexpr int kEdgeColumnFirst = 200;
constexpr int kEdgeColumnLast = 400;
constexpr int kEdgeMinRun = 3;
constexpr int kEdgeMaxThickness = 20;
constexpr int kEdgeMinLastRow = 150;
constexpr int kEdgeMinLength = 51;
constexpr int kMaxCuts = 100;
// Rows around the pen-edge runs' mean rows searched for the seed.
constexpr int kSeedSearchMargin = 10;
// The flood of step four stops this many rows above the window's bottom.
constexpr int kFloodBottomMargin = 10;
// Columns a neck run must reach into, and the top rows where none is sought.
constexpr int kNeckColumnFirst = 100;
constexpr int kNeckColumnLast = 500;
constexpr int kNeckTopRows = 9;
// Structure above a neck: short below 6 rows (or flat up to 9), tall from 11.
constexpr int kShortStructure = 6;
constexpr int kFlatStructure = 9;
constexpr int kTallStructure = 11;
// Components at least this much taller than one row (last - first) take part.
constexpr int kMinComponentSpan = 14;
// Neck search rows above and below the seed row, and the run below a neck.
constexpr int kNeckRowsAbove = 15;
constexpr int kNeckRowsBelow = 20;
constexpr int kMinFootLength = 10;
// Columns of the crop where the bar's first row is read.
constexpr int kBarProbeFirst = 500;
constexpr int kBarProbeLast = 800;

using base::MallocPtr;

// A 2,048-node pool with its tree.
struct PenTree {
    MallocPtr<LayoutNode> pool;
    LayoutTree tree{};
    bool Init() {
        pool.reset(static_cast<LayoutNode*>(std::calloc(kPenPoolNodes, sizeof(LayoutNode))));
        if (!pool) return false;
        // Threaded as it grows: untouched nodes stay zero pages of the calloc.
        return layout::LayoutTreeInit(pool.get(), &tree, kPenPoolNodes, kPenPoolGrowth, kPenPoolGrowth) == 1;
    }
};

bool Touch(int f0, int l0, int f1, int l1) { return std::min(l0, l1) - std::max(f0, f1) >= -1; }
bool Touch(const RunRecord& a, const RunRecord& b) { return Touch(a.first, a.last, b.first, b.last); }

// Component geometry read from a node: columns, first and last row.
struct CompBox {
    int left, right, firstRow, lastRow;
    int Width() const { return right - left + 1; }
    int Height() const { return lastRow - firstRow + 1; }
};
CompBox BoxOf(const LayoutNode& n) { return {n.box.left, n.box.right, n.box.bottom, n.box.top}; }

LayoutNode* FirstLine(const LayoutTree& tree) {
    LayoutNode* block = layout::LayoutTreeFirstBlock(&tree);
    return block ? block->firstChild : nullptr;
}

// Copies a y-up region of the frame into a new 1-bit image and labels it.
// Returns the labelling result; the label map and tree are the caller's.
struct LabelledArea {
    base::DibImage image;
    MallocPtr<int16_t> labels;
    PenTree tree;
    int width = 0, height = 0;
    int status = kLabelFailed;
};

void LabelArea(const base::BITMAPPTR& frame, base::Rect16 region, LabelledArea& out) {
    out.width = region.right - region.left + 1;
    out.height = region.top - region.bottom + 1;
    if (out.width < 1 || out.height < 1) return;
    if (int64_t(out.width) * out.height > kMaxPassPixels) return;
    if (!base::CropDibConvert(&frame, out.image.Mutable(), region, 0, 1)) return;
    out.labels.reset(static_cast<int16_t*>(std::malloc(size_t(out.width) * size_t(out.height) * sizeof(int16_t))));
    if (!out.labels || !out.tree.Init()) return;
    out.status = LabelPenComponents(&out.tree.tree, out.labels.get(), out.image.Record());
}

}  // namespace

int16_t PenComponentLabel(const LayoutNode& node) { return int16_t(node.lineType & 0xFFFF); }
uint32_t PenComponentPixels(const LayoutNode& node) { return node.metricValue; }

void FreeRunList(RunList* list) {
    if (!list) return;
    std::free(list);
}

// ---------------------------------------------------------------------------
// Labelling
// ---------------------------------------------------------------------------

namespace {

void Redirect(PenRun* runs, int count, LayoutNode* from, LayoutNode* to) {
    for (int i = 0; i < count; ++i)
        if (runs[i].component == from) runs[i].component = to;
}

// Joins two components: the one that starts higher survives (on equal first
// rows the older one); the other's pixels and runs take the survivor's label.
LayoutNode* Merge(LayoutNode* a, LayoutNode* b, PenLabelling& st) {
    const int la = PenComponentLabel(*a), lb = PenComponentLabel(*b);
    const bool aFirst = a->box.bottom < b->box.bottom || (a->box.bottom == b->box.bottom && la < lb);
    LayoutNode* keep = aFirst ? a : b;
    LayoutNode* gone = aFirst ? b : a;
    const int16_t keepLabel = PenComponentLabel(*keep), goneLabel = PenComponentLabel(*gone);
    for (int y = gone->box.bottom; y <= gone->box.top; ++y) {
        int16_t* row = st.labelMap + ptrdiff_t(y) * st.width;
        for (int x = gone->box.left; x <= gone->box.right; ++x)
            if (row[x] == goneLabel) row[x] = keepLabel;
    }
    keep->box.left = std::min(keep->box.left, gone->box.left);
    keep->box.right = std::max(keep->box.right, gone->box.right);
    keep->box.bottom = std::min(keep->box.bottom, gone->box.bottom);
    keep->box.top = std::max(keep->box.top, gone->box.top);
    keep->metricValue += gone->metricValue;
    Redirect(st.prev, st.prevCount, gone, keep);
    Redirect(st.cur, st.curCount, gone, keep);
    if (st.lastChar == gone) st.lastChar = gone->prev;
    layout::LayoutTreeFreeChar(st.tree, gone);
    return keep;
}

}  // namespace

bool AddRunToComponents(PenRun& run, int row, PenLabelling& st) {
    LayoutNode* comp = nullptr;
    // The previous row's runs are disjoint and in column order: those that
    // touch this run are the ones from the first ending at run.first - 1 or
    // later up to the last starting at run.last + 1 or earlier, visited in the
    // same order as a walk over all of them would.
    int i = st.prevStart;
    while (i < st.prevCount && st.prev[i].last < run.first - 1) ++i;
    st.prevStart = i;
    for (; i < st.prevCount && st.prev[i].first <= run.last + 1; ++i) {
        const PenRun& p = st.prev[i];
        if (!Touch(p.first, p.last, run.first, run.last)) continue;
        if (!comp)
            comp = p.component;
        else if (p.component != comp)
            comp = Merge(comp, p.component, st);
    }
    if (!comp) {
        if (st.nextLabel > kMaxPenLabel) return false;
        const base::Rect16 box{run.first, int16_t(row), run.last, int16_t(row)};
        comp = layout::LayoutTreeAddChar(st.tree, st.line, st.lastChar, nullptr, box, 0);
        if (!comp) return false;
        comp->lineType = uint32_t(uint16_t(st.nextLabel++));
        comp->metricValue = 0;
        st.lastChar = comp;
    }
    const int16_t label = PenComponentLabel(*comp);
    int16_t* row16 = st.labelMap + ptrdiff_t(row) * st.width;
    // The run's ends read once: the label map's stores cannot move them.
    const int first = run.first, last = run.last;
    std::fill(row16 + first, row16 + last + 1, label);
    comp->box.left = std::min<int16_t>(comp->box.left, run.first);
    comp->box.right = std::max<int16_t>(comp->box.right, run.last);
    comp->box.top = std::max<int16_t>(comp->box.top, int16_t(row));
    comp->metricValue += uint32_t(run.last - run.first + 1);
    run.component = comp;
    return true;
}

namespace {

// The ink runs of one row, left to right, into runs (first and last column,
// no component yet); returns their count. Ink is a clear bit; rows store the
// leftmost pixel of a byte in its top bit. Sixty-four pixels are looked at a
// time: a run opens or closes wherever a pixel differs from the one before
// it, so only those places are visited.
int CollectInkRuns(const uint8_t* bits, int rowBytes, int W, PenRun* runs) {
    static_assert(std::endian::native == std::endian::little, "the first byte is loaded lowest");
    int count = 0;
    int start = -1;  // first column of the run still open, -1 when none is
    for (int byte = 0; byte < rowBytes; byte += 8) {
        const int n = std::min(8, rowBytes - byte);
        uint64_t word = 0;
        if (n == 8) {
            std::memcpy(&word, bits + byte, 8);
            word = __builtin_bswap64(word);
        } else {
            for (int k = 0; k < n; ++k) word = (word << 8) | bits[byte + k];
            word <<= 8 * (8 - n);
        }
        const int x0 = byte << 3;
        // Pixel x0 + i is bit 63 - i; pixels from W on count as paper.
        uint64_t ink = ~word;
        const int valid = std::min(64, W - x0);
        if (valid < 64) ink &= ~(~uint64_t(0) >> valid);
        uint64_t changes = ink ^ ((ink >> 1) | (start >= 0 ? uint64_t(1) << 63 : 0));
        while (changes != 0) {
            const int i = __builtin_clzll(changes);
            changes &= ~(uint64_t(1) << (63 - i));
            if (start < 0) {
                start = x0 + i;
            } else {
                runs[count++] = PenRun{int16_t(start), int16_t(x0 + i - 1), nullptr};
                start = -1;
            }
        }
    }
    if (start >= 0) runs[count++] = PenRun{int16_t(start), int16_t(W - 1), nullptr};
    return count;
}

}  // namespace

int LabelPenComponents(LayoutTree* tree, int16_t* labelMap, const base::BITMAPPTR& window) {
    if (!tree || !labelMap || !window.header || !window.bits || window.header->bitsPerPixel != 1)
        return kLabelFailed;
    const int W = window.header->width, H = window.header->height;
    if (W < 1 || H < 1 || W > kMaxFrameSide || H > kMaxFrameSide) return kLabelFailed;
    LayoutNode* block = layout::LayoutTreeAddBlock(tree, nullptr, nullptr, base::Rect16{}, 0);
    if (!block) return kLabelFailed;
    LayoutNode* line = layout::LayoutTreeAddLine(tree, block, nullptr, nullptr, base::Rect16{}, 0);
    const size_t slots = size_t(W + 1) / 2 + 1;
    MallocPtr<PenRun> a(static_cast<PenRun*>(std::malloc(slots * sizeof(PenRun))));
    MallocPtr<PenRun> b(static_cast<PenRun*>(std::malloc(slots * sizeof(PenRun))));
    if (!line || !a || !b) {
        layout::LayoutTreeFreeBlock(tree, block);
        return kLabelFailed;
    }
    PenLabelling st;
    st.tree = tree;
    st.line = line;
    st.labelMap = labelMap;
    st.width = W;
    st.prev = a.get();
    st.cur = b.get();
    const int64_t stride = base::DibRowStride(W, 1);
    const int rowBytes = (W + 7) / 8;
    for (int y = 0; y < H; ++y) {
        const uint8_t* bits = window.bits + (H - 1 - y) * stride;
        // Each row is cleared as it is reached (labels only ever go to rows up to
        // this one), so the map needs no clearing pass of its own.
        std::memset(labelMap + ptrdiff_t(y) * W, 0, size_t(W) * sizeof(int16_t));
        st.prevStart = 0;
        // The row's runs are found first, then taken one by one; a run joins
        // the row's count as it is taken (merges redirect only those so far).
        const int runs = CollectInkRuns(bits, rowBytes, W, st.cur);
        for (st.curCount = 0; st.curCount < runs;) {
            PenRun& run = st.cur[st.curCount++];
            if (!AddRunToComponents(run, y, st)) {
                layout::LayoutTreeFreeBlock(tree, block);
                return kLabelFailed;
            }
        }
        std::swap(st.prev, st.cur);
        st.prevCount = st.curCount;
    }
    if (layout::LayoutNodeHasNoChildren(line)) {
        layout::LayoutTreeFreeBlock(tree, block);
        return kLabelNone;
    }
    block->metricValue = uint32_t(st.nextLabel);
    return kLabelFound;
}

// ---------------------------------------------------------------------------
// Run lists and the pen edge
// ---------------------------------------------------------------------------

RunList* BuildRunList(const int16_t* labelMap, int wn, int hn, int direction, int label) {
    if (!labelMap || wn < 1 || hn < 1) return nullptr;
    const int lines = direction == kRunsByRow ? hn : wn;
    const int n = direction == kRunsByRow ? wn : hn;
    const int slots = (n + 1) / 2;
    const size_t header = (sizeof(RunList) + 7) & ~size_t(7);
    const size_t countBytes = (size_t(lines) * sizeof(int16_t) + 7) & ~size_t(7);
    const size_t runBytes = size_t(lines) * size_t(slots) * sizeof(RunRecord);
    const size_t scratchBytes = 2 * size_t(slots);
    auto* block = static_cast<uint8_t*>(std::malloc(header + countBytes + runBytes + scratchBytes));
    if (!block) return nullptr;
    auto* list = new (block) RunList;
    list->lines = lines;
    list->slotsPerLine = slots;
    list->counts = reinterpret_cast<int16_t*>(block + header);
    list->runs = reinterpret_cast<RunRecord*>(block + header + countBytes);
    list->scratch = block + header + countBytes + runBytes;
    for (int i = 0; i < lines; ++i) {
        int count = 0;
        RunRecord* out = list->Line(i);
        int p = 0;
        auto at = [&](int pos) {
            return direction == kRunsByRow ? labelMap[ptrdiff_t(i) * wn + pos] : labelMap[ptrdiff_t(pos) * wn + i];
        };
        while (p < n) {
            while (p < n && at(p) != label) ++p;
            if (p >= n) break;
            const int start = p;
            while (p < n && at(p) == label) ++p;
            out[count++] = RunRecord{int16_t(i), int16_t(start), int16_t(p - 1), int16_t(p - start), kRunPlain};
        }
        list->counts[i] = int16_t(count);
    }
    return list;
}

bool FindPenEdgeRun(const RunList& rows, const RunList& columns, int wn, int hn, int* seedRow, int* seedIndex) {
    int64_t sumFirst = 0, sumLast = 0, taken = 0;
    for (int c = kEdgeColumnFirst; c <= std::min(kEdgeColumnLast, wn - 1); ++c) {
        if (c >= columns.lines) break;
        const RunRecord* runs = columns.Line(c);
        for (int i = columns.Count(c) - 1; i >= 0; --i) {
            if (runs[i].length < kEdgeMinRun) continue;
            if (runs[i].length <= kEdgeMaxThickness && runs[i].last >= kEdgeMinLastRow) {
                sumFirst += runs[i].first;
                sumLast += runs[i].last;
                ++taken;
            }
            break;
        }
    }
    if (taken == 0) return false;
    const int meanFirst = int(sumFirst / taken), meanLast = int(sumLast / taken);
    int best = -1, bestRow = -1, bestLength = 0;
    for (int r = std::min(meanLast + kSeedSearchMargin, hn - 1); r >= std::max(meanFirst - kSeedSearchMargin, 0);
         --r) {
        const RunRecord* runs = rows.Line(r);
        for (int i = 0; i < rows.Count(r); ++i) {
            const RunRecord& q = runs[i];
            if (q.length < kEdgeMinLength) continue;
            if (std::min<int>(q.last, kEdgeColumnLast) < std::max<int>(q.first, kEdgeColumnFirst)) continue;
            if (q.length > bestLength) {
                bestLength = q.length;
                best = i;
                bestRow = r;
            }
        }
    }
    if (best < 0) return false;
    *seedRow = bestRow;
    *seedIndex = best;
    return true;
}

namespace {

// Steps one to three of the flood from one seed run.
void FloodFromSeed(RunList& rows, int hn, int seedRow, int seedIndex) {
    RunRecord* seedLine = rows.Line(seedRow);
    const int L0 = seedLine[seedIndex].length;
    seedLine[seedIndex].flag = kRunPenEdge;
    for (int i = 0; i < rows.Count(seedRow); ++i)
        if (seedLine[i].length >= kEdgeMinLength && 2 * seedLine[i].length > L0) seedLine[i].flag = kRunPenEdge;
    for (int r = seedRow + 1; r < hn; ++r) {
        const RunRecord* above = rows.Line(r - 1);
        RunRecord* line = rows.Line(r);
        for (int i = 0; i < rows.Count(r); ++i)
            for (int j = 0; j < rows.Count(r - 1); ++j)
                if (above[j].flag == kRunPenEdge && Touch(above[j], line[i])) {
                    line[i].flag = kRunPenEdge;
                    break;
                }
    }
    for (int r = seedRow - 1; r >= 0; --r) {
        const RunRecord* below = rows.Line(r + 1);
        RunRecord* line = rows.Line(r);
        for (int i = 0; i < rows.Count(r); ++i) {
            if (line[i].length < kEdgeMinLength) continue;
            for (int j = 0; j < rows.Count(r + 1); ++j)
                if (below[j].flag == kRunPenEdge && Touch(below[j], line[i])) {
                    line[i].flag = kRunPenEdge;
                    break;
                }
        }
    }
}

bool IsCentral(const RunRecord& q) {
    return std::min<int>(q.last, kEdgeColumnLast) - std::max<int>(q.first, kEdgeColumnFirst) > 0;
}

}  // namespace

void FloodPenEdge(RunList& rows, int /*wn*/, int hn, int seedRow, int seedIndex) {
    if (seedRow < 0 || seedRow >= rows.lines || seedIndex < 0 || seedIndex >= rows.Count(seedRow)) return;
    const int L0 = rows.Line(seedRow)[seedIndex].length;
    FloodFromSeed(rows, hn, seedRow, seedIndex);
    // Further wide central runs below the seed start floods of their own; the
    // walk goes down while some central run of the row is still unflagged.
    for (int r = seedRow; r < hn - kFloodBottomMargin && r < rows.lines; ++r) {
        RunRecord* line = rows.Line(r);
        bool anyCentral = false, unflagged = false;
        for (int i = 0; i < rows.Count(r); ++i) {
            if (!IsCentral(line[i])) continue;
            anyCentral = true;
            if (line[i].flag == kRunPenEdge) continue;
            if (line[i].length >= kEdgeMinLength && 10 * line[i].length > 8 * L0) {
                FloodFromSeed(rows, hn, r, i);
            } else {
                unflagged = true;
            }
        }
        if (!anyCentral || !unflagged) break;
    }
}

int TraceRunChain(const RunList& rows, int row, int index, int hn, int mode, ChainExtent* extent) {
    const int lines = std::min(rows.lines, hn);
    const RunRecord& start = rows.Line(row)[index];
    ChainExtent ext{start.first, start.last, row};
    const int dir = mode == kChainUp ? -1 : 1;
    uint8_t* carry = rows.scratch;  // marks of the previous row: 1 carries, 2 visited only
    uint8_t* next = rows.scratch + rows.slotsPerLine;
    std::memset(carry, 0, size_t(rows.slotsPerLine));
    carry[index] = 1;
    bool touchedEdge = false;
    int r = row;
    int result = 1;
    for (;;) {
        const int nr = r + dir;
        if (nr < 0 || nr >= lines) break;  // the window's end
        std::memset(next, 0, size_t(rows.slotsPerLine));
        const RunRecord* from = rows.Line(r);
        const RunRecord* to = rows.Line(nr);
        bool any = false, stop = false;
        for (int j = 0; j < rows.Count(nr) && !stop; ++j) {
            bool touches = false;
            for (int i = 0; i < rows.Count(r); ++i)
                if (carry[i] == 1 && Touch(from[i], to[j])) {
                    touches = true;
                    break;
                }
            if (!touches) continue;
            any = true;
            if (to[j].flag == kRunPenEdge) {
                if (mode == kChainUp) {
                    ext = ChainExtent{start.first, start.last, row};  // reported one row high
                    stop = true;
                    break;
                }
                if (mode == kChainDownToPenEdge) {
                    stop = true;
                    break;
                }
                touchedEdge = true;
            }
            ext.minFirst = std::min<int>(ext.minFirst, to[j].first);
            ext.maxLast = std::max<int>(ext.maxLast, to[j].last);
            ext.farRow = nr;
            next[j] = (mode == kChainDownToPenEdge && to[j].flag == kRunCut) ? 2 : 1;
        }
        if (stop) break;
        if (!any) {
            if (mode == kChainDownToPenEdge) result = 2;
            break;
        }
        std::swap(carry, next);
        r = nr;
    }
    if (mode == kChainDown) result = touchedEdge ? 2 : 1;
    if (extent) *extent = ext;
    return result;
}

bool IsNeckCandidate(const RunList& rows, int row, int index, int hn) {
    const RunRecord& s = rows.Line(row)[index];
    if (row <= kNeckTopRows || s.flag == kRunPenEdge) return false;
    if (std::min<int>(s.last, kNeckColumnLast) < std::max<int>(s.first, kNeckColumnFirst)) return false;
    const RunRecord* above = rows.Line(row - 1);
    bool anyTouch = false, anyShort = false, anyTall = false;
    for (int i = 0; i < rows.Count(row - 1); ++i) {
        if (!Touch(above[i], s)) continue;
        if (above[i].flag == kRunPenEdge) return false;
        anyTouch = true;
    }
    if (!anyTouch) return false;
    for (int i = 0; i < rows.Count(row - 1); ++i) {
        if (!Touch(above[i], s)) continue;
        ChainExtent e;
        TraceRunChain(rows, row - 1, i, hn, kChainUp, &e);
        const int V = row - 1 - e.farRow + 1, Wd = e.maxLast - e.minFirst + 1;
        if (V < kShortStructure || (V <= kFlatStructure && (Wd > 4 * V || Wd >= kEdgeMinLength))) anyShort = true;
        if (V >= kTallStructure) anyTall = true;
    }
    return anyTall || !anyShort;
}

void RefineNeckCuts(RunList& rows, int /*wn*/, int hn, const NeckCut* cuts, int count) {
    for (int c = 0; c < count; ++c) {
        int k = cuts[c].row, idx = cuts[c].index;
        RunRecord* s = &rows.Line(k)[idx];
        if (k < 1 || rows.Count(k - 1) == 0) {
            s->flag = kRunRejected;
            continue;
        }
        const RunRecord* above = rows.Line(k - 1);
        bool allCutAndShorter = true;
        for (int i = 0; i < rows.Count(k - 1); ++i)
            if (Touch(above[i], *s) && !(above[i].flag == kRunCut && above[i].length < s->length))
                allCutAndShorter = false;
        if (allCutAndShorter) {
            s->flag = kRunRejected;
            continue;
        }
        if (TraceRunChain(rows, k, idx, hn, kChainDownToPenEdge, nullptr) == 2) {
            s->flag = kRunRejected;
            continue;
        }
        // Move up to the narrowest run of the neck.
        while (k >= 1) {
            RunRecord* up = rows.Line(k - 1);
            int touching = 0, which = -1;
            for (int i = 0; i < rows.Count(k - 1); ++i)
                if (Touch(up[i], *s)) {
                    ++touching;
                    which = i;
                }
            if (touching != 1 || up[which].length >= s->length) break;
            s->flag = kRunRejected;
            up[which].flag = kRunCut;
            s = &up[which];
            --k;
        }
    }
}

void CutTextFromPenMark(int16_t* labelMap, int wn, int hn, LayoutTree* tree) {
    LayoutNode* line = tree ? FirstLine(*tree) : nullptr;
    if (!labelMap || !line) return;
    auto crossesMiddle = [wn](const CompBox& b) { return 2 * b.left < wn && wn < 2 * b.right; };
    auto widthTerm = [](const CompBox& b) { return 10 * (b.right - b.left) + 10; };
    // The widest tall component crossing the middle column.
    const LayoutNode* candidate = nullptr;
    for (LayoutNode* n = line->firstChild; n; n = n->next) {
        const CompBox b = BoxOf(*n);
        if (!crossesMiddle(b) || b.lastRow - b.firstRow < kMinComponentSpan || widthTerm(b) < 4 * wn) continue;
        if (!candidate || b.Width() > BoxOf(*candidate).Width()) candidate = n;
    }
    if (!candidate) return;
    const CompBox cb = BoxOf(*candidate);
    int64_t hSum = 0, hCount = 0;
    for (LayoutNode* n = line->firstChild; n; n = n->next) {
        if (n == candidate) continue;
        const CompBox b = BoxOf(*n);
        if (b.lastRow - b.firstRow < kMinComponentSpan) continue;
        const int overlap = std::min(b.lastRow, cb.lastRow) - std::max(b.firstRow, cb.firstRow);
        if (2 * overlap > b.Height()) {
            hSum += b.Height();
            ++hCount;
        }
    }
    const int hbar = hCount ? int(hSum / hCount) : 0;

    for (LayoutNode* n = line->firstChild; n; n = n->next) {
        const CompBox b = BoxOf(*n);
        if (!crossesMiddle(b) || b.lastRow - b.firstRow < kMinComponentSpan) continue;
        const bool wide = widthTerm(b) >= 6 * wn;
        const bool wideForText = hbar > 0 && widthTerm(b) >= 4 * wn && b.right - b.left >= 3 * hbar;
        if (!wide && !wideForText) continue;
        const int label = PenComponentLabel(*n);
        MallocPtr<RunList> rows(BuildRunList(labelMap, wn, hn, kRunsByRow, label));
        MallocPtr<RunList> cols(BuildRunList(labelMap, wn, hn, kRunsByColumn, label));
        if (!rows || !cols) continue;
        int seedRow, seedIndex;
        if (!FindPenEdgeRun(*rows, *cols, wn, hn, &seedRow, &seedIndex)) continue;
        FloodPenEdge(*rows, wn, hn, seedRow, seedIndex);
        const int F = seedRow;
        NeckCut cuts[kMaxCuts];
        int cutCount = 0;
        for (int k = std::max(F - kNeckRowsAbove, 0); k <= std::min(F + kNeckRowsBelow, hn - 2) && cutCount < kMaxCuts;
             ++k) {
            RunRecord* line0 = rows->Line(k);
            const RunRecord* line1 = rows->Line(k + 1);
            for (int i = 0; i < rows->Count(k) && cutCount < kMaxCuts; ++i) {
                for (int j = 0; j < rows->Count(k + 1); ++j) {
                    const RunRecord& J = line1[j];
                    if (!Touch(line0[i], J) || J.length < kMinFootLength || 10 * J.length < 18 * line0[i].length) continue;
                    if (!IsNeckCandidate(*rows, k, i, hn)) continue;
                    cuts[cutCount++] = NeckCut{k, i};
                    line0[i].flag = kRunCut;
                    break;
                }
            }
        }
        RefineNeckCuts(*rows, wn, hn, cuts, cutCount);
        for (int r = 0; r < rows->lines; ++r) {
            const RunRecord* runs = rows->Line(r);
            for (int i = 0; i < rows->Count(r); ++i)
                if (runs[i].flag == kRunCut)
                    for (int x = runs[i].first; x <= runs[i].last; ++x) labelMap[ptrdiff_t(r) * wn + x] = 0;
        }
    }
}

// ---------------------------------------------------------------------------
// Output and the passes
// ---------------------------------------------------------------------------

int RenderLabelWindow(base::BITMAPPTR* frame, base::Rect16 window, const int16_t* labelMap) {
    if (!frame || !frame->header || !frame->bits || !labelMap) return 1;
    const int wn = window.right - window.left + 1, hn = window.top - window.bottom + 1;
    const int64_t stride = base::DibRowStride(frame->header->width, 1);
    for (int i = 0; i < hn; ++i) {
        uint8_t* row = frame->bits + int64_t(window.top - i) * stride;
        const int16_t* labels = labelMap + ptrdiff_t(i) * wn;
        auto renderPixel = [&](int j) {
            const int x = window.left + j;
            const uint8_t bit = uint8_t(0x80 >> (x & 7));
            if (labels[j] > 0)
                row[x >> 3] &= uint8_t(~bit);
            else
                row[x >> 3] |= bit;
        };
        // Pixels up to the first whole byte one by one, then whole bytes
        // written at once (every bit of such a byte is rewritten), then the rest.
        int j = 0;
        for (; j < wn && ((window.left + j) & 7) != 0; ++j) renderPixel(j);
#if LEXISCOPE_PEN_SIMD
        // Sixteen labels a time: each lane's sign after "label > 0" becomes a
        // bit of the mask (pixel k at bit k), reversed into the byte's order.
        const __m128i zero = _mm_setzero_si128();
        for (; j + 16 <= wn; j += 16) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(labels + j));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(labels + j + 8));
            const __m128i ink = _mm_packs_epi16(_mm_cmpgt_epi16(low, zero), _mm_cmpgt_epi16(high, zero));
            const unsigned paper = ~unsigned(_mm_movemask_epi8(ink));
            uint8_t* out = row + ((window.left + j) >> 3);
            out[0] = kBitReversed[paper & 0xFF];
            out[1] = kBitReversed[(paper >> 8) & 0xFF];
        }
#endif
        for (; j + 8 <= wn; j += 8) {
            unsigned paper = 0;
            for (int k = 0; k < 8; ++k) paper |= unsigned(labels[j + k] <= 0) << (7 - k);
            row[(window.left + j) >> 3] = uint8_t(paper);
        }
        for (; j < wn; ++j) renderPixel(j);
    }
    return 1;
}

int ClearPenBody(base::BITMAPPTR* frame, PenMarkRect* rect) {
    if (!frame || !frame->header || !frame->bits || !rect) return 0;
    const int W = frame->header->width, H = frame->header->height;
    const int top = H > kBodyTop ? kBodyTop : 0;  // rows from the top
    const base::Rect16 region{0, int16_t(H - 1 - top), int16_t(W - 1), 0};
    LabelledArea area;
    LabelArea(*frame, region, area);
    if (area.status != kLabelFound) return 0;
    const int cw = area.width, ch = area.height;
    LayoutNode* line = FirstLine(area.tree.tree);
    auto barShaped = [](const CompBox& b) {
        const int w = b.Width(), h = b.Height();
        return (w >= 300 && w > 3 * h) || (w >= 180 && w > 5 * h);
    };
    const LayoutNode* bar = nullptr;
    int64_t eSum = 0, eCount = 0;
    for (LayoutNode* n = line->firstChild; n; n = n->next) {
        const CompBox b = BoxOf(*n);
        if (barShaped(b) && 2 * b.left < cw && cw < 2 * b.right && 2 * b.firstRow > ch)
            if (!bar || b.Width() > BoxOf(*bar).Width()) bar = n;
        const int w = b.Width(), h = b.Height();
        if (w >= 15 && h >= 15 && std::max(w, h) < 2 * std::min(w, h)) {
            eSum += h;
            ++eCount;
        }
    }
    const int e = eCount ? int(eSum / eCount) : 0;

    int barFirst = 0;
    if (bar) {
        const CompBox b = BoxOf(*bar);
        barFirst = b.firstRow;
        const int16_t label = PenComponentLabel(*bar);
        bool found = false;
        for (int y = 0; y < ch && !found; ++y)
            for (int x = kBarProbeFirst; x <= std::min(kBarProbeLast, cw - 1); ++x)
                if (area.labels.get()[ptrdiff_t(y) * cw + x] == label) {
                    barFirst = y;
                    found = true;
                    break;
                }
        rect->left = int16_t(b.left);
        rect->right = int16_t(b.right);
        rect->top = int16_t(ch - 1 - barFirst);
        rect->bottom = int16_t(ch - 1 - b.lastRow);
    }
    int16_t* labels = area.labels.get();
    for (LayoutNode* n = line->firstChild; n; n = n->next) {
        const CompBox b = BoxOf(*n);
        const int w = b.Width(), h = b.Height();
        bool erase = barShaped(b) || (w <= 2 && h < 3) || (10 * h > 8 * ch && e > 20 && h > 3 * e);
        if (!erase && bar && n != bar && b.firstRow > barFirst) {
            const bool outerQuarters = 4 * b.left <= cw || 4 * b.right >= 3 * cw;
            erase = !(outerQuarters && h > 9 && w <= 3 * h);
        }
        if (!erase) continue;
        const int16_t label = PenComponentLabel(*n);
        for (int y = b.firstRow; y <= b.lastRow; ++y)
            for (int x = b.left; x <= b.right; ++x)
                if (labels[ptrdiff_t(y) * cw + x] == label) labels[ptrdiff_t(y) * cw + x] = 0;
    }
    RenderLabelWindow(frame, region, labels);
    return 1;
}

int RemovePenMark(base::BITMAPPTR* frame, base::ModeMask mask, PenMarkRect* rect) {
    if (rect) rect->left = -1;
    const int language = base::ModeLanguage(mask);
    if (base::IsRightToLeftReading(language)) return 0;
    if (!frame || !frame->header || !frame->bits || !rect || frame->header->bitsPerPixel != 1) return 0;
    const int W = frame->header->width, H = frame->header->height;
    if (W < 1 || H < 1 || W > kMaxFrameSide || H > kMaxFrameSide) return 0;
    const int left = kWindowLeft, right = std::min(kWindowRight, W - 1);
    if (right < left) return 0;
    const int topRow = H > kWindowTop ? kWindowTop : 0;
    const int bottomRow = H > kWindowBottom ? kWindowBottom : H - 1;
    const base::Rect16 window{int16_t(left), int16_t(H - 1 - topRow), int16_t(right), int16_t(H - 1 - bottomRow)};
    {
        LabelledArea area;
        LabelArea(*frame, window, area);
        if (area.status != kLabelFound) return 0;
        CutTextFromPenMark(area.labels.get(), area.width, area.height, &area.tree.tree);
        RenderLabelWindow(frame, window, area.labels.get());
    }
    ClearPenBody(frame, rect);
    return 1;
}

}  // namespace lexiscope::image
