// Text-line builder driver: turns a 1-bit image into a byte page map, traces
// the border of every ink component, measures the dominant character size,
// runs the line search and refinement, and writes the lines into the layout
// tree and the caller's rectangles.
//
//   LineSkewBuild                       the driver
//   LineSkewContextInit/Free            per-call context
//   LineSkewBuildPageMap                1-bit rows -> one byte per pixel, top-down
//   LineSkewFindComponents, TraceBorder raster scan with border following
//   LineSkewLimitComponents             keeps at most 12,000 components
//   LineSkewMeasureCharSize             dominant character width and height
//   LineSkewEmitLines                   layout tree and rectangles out
//
// Notes:
//  1. Page-map values: 1 unlabelled ink, 3 background, 0 ink of an accepted
//     component, 2 ink of a rejected one, 4 background touched by a trace.
//     Values below 2 are ink of accepted components for every later stage.
//  2. Components are found in the order of their topmost row; the line search
//     relies on this order to stop scanning below its window.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/base/languages.h"
#include "engine/layout/layout_tree.h"
#include "engine/layout/node_utils.h"
#include "engine/layout/rect_geometry.h"
#include "engine/layout/text_lines.h"

#if defined(__SSE2__) && defined(__GNUC__)
#include <emmintrin.h>
#define LEXISCOPE_SCAN_SSE2 1
#else
#define LEXISCOPE_SCAN_SSE2 0
#endif

namespace lexiscope::layout {

namespace {

constexpr int kSmallComponentDivisor = 450;
constexpr double kLargeComponentDivisor = 3.5;
constexpr int kMinBorderSteps = 10;
constexpr int kMaxAspect = 10;
constexpr int kLargeRejectMinPageWidth = 1000;
constexpr int kSizeLimit = 300;
constexpr int kSizeBins = 100;
constexpr int kSizeBinWidth = 3;
// Search window width of a seed, in tenths of its size.
constexpr int kSeedWindowFactor = 15;

// Statistics array layout: element 1 the size limit, then four 100-bin histograms.
constexpr int kStatSizeLimit = 1;
constexpr int kStatWidthCounts = 2;
constexpr int kStatWidthSums = 102;
constexpr int kStatHeightCounts = 202;
constexpr int kStatHeightSums = 302;

constexpr int kDirDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kDirDy[8] = {0, -1, -1, -1, 0, 1, 1, 1};
// First probe direction after arriving at a pixel with direction d.
constexpr int kFirstProbe[8] = {7, 7, 1, 1, 3, 3, 5, 5};
constexpr int kProbesPerPixel = 7;

constexpr int kOuterStartDirection = 7;
constexpr int kHoleStartDirection = 3;

struct TraceResult {
    int steps = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

// Follows the border through (x, y), writing label into every border pixel
// and 4 into every background pixel probed.
TraceResult TraceBorder(LineSkewContext* ctx, int startX, int startY, int startDir, uint8_t label) {
    const int w = ctx->width;
    const int h = ctx->height;
    uint8_t* map = ctx->map;
    TraceResult res;
    uint8_t* const start = map + static_cast<size_t>(startY) * w + startX;
    *start = label;
    res.steps = 1;
    res.left = res.right = startX;
    res.top = res.bottom = startY;

    // Probing at a pixel starts from its first probe direction; at the start
    // pixel it goes on from the probes used there on earlier visits (at most
    // seven over all of them), just after the pixel the border came from.
    int x = startX, y = startY;
    uint8_t* here = start;
    bool atStart = true;
    int probes = 0;                   // probes used at this pixel
    int dir = kFirstProbe[startDir];  // the next direction to probe
    int startProbes = 0;              // probes used at the start pixel over all visits
    // A border is closed long before this many steps; the bound only guards the loop.
    const int64_t maxSteps = 8 * static_cast<int64_t>(w) * h + 8;
    // Map offsets of the eight directions: away from the image's edges every
    // neighbour is inside, so only pixels on the edges test each probe.
    const ptrdiff_t offset[8] = {1, 1 - ptrdiff_t(w), -ptrdiff_t(w), -1 - ptrdiff_t(w), -1, ptrdiff_t(w) - 1,
                                 ptrdiff_t(w), ptrdiff_t(w) + 1};
    const unsigned innerColumns = unsigned(w - 2), innerRows = unsigned(h - 2);
    for (;;) {
        int stepDir = -1;
        if (unsigned(x - 1) < innerColumns && unsigned(y - 1) < innerRows) {
            while (probes < kProbesPerPixel) {
                const int pd = dir;
                ++probes;
                dir = (dir + 1) & 7;
                uint8_t& v = here[offset[pd]];
                if (v >= kMapBackground) {
                    v = kMapTouched;
                    continue;
                }
                stepDir = pd;
                break;
            }
        } else {
            while (probes < kProbesPerPixel) {
                const int pd = dir;
                ++probes;
                dir = (dir + 1) & 7;
                const int nx = x + kDirDx[pd], ny = y + kDirDy[pd];
                if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                uint8_t& v = here[offset[pd]];
                if (v >= kMapBackground) {
                    v = kMapTouched;
                    continue;
                }
                stepDir = pd;
                break;
            }
        }
        if (atStart) startProbes = probes;
        if (stepDir < 0) break;
        x += kDirDx[stepDir];
        y += kDirDy[stepDir];
        here += offset[stepDir];
        *here = label;
        ++res.steps;
        res.left = std::min(res.left, x);
        res.right = std::max(res.right, x);
        res.top = std::min(res.top, y);
        res.bottom = std::max(res.bottom, y);
        atStart = here == start;
        if (atStart) {
            probes = startProbes;
            dir = (((stepDir + 4) & 7) + 1) & 7;
        } else {
            probes = 0;
            dir = kFirstProbe[stepDir];
        }
        if (res.steps > maxSteps) break;
    }
    return res;
}

// True when the scan below acts on column x of a row (x >= 1 for the third
// test): an outer border starts, a hole border starts, or a label spreads.
inline bool ScanActs(const uint8_t* row, int x) {
    const uint8_t cur = row[x], next = row[x + 1];
    return (cur >= kMapBackground && next == kMapInk) || (cur <= kMapRejected && next == kMapBackground) ||
           (x > 0 && cur == kMapInk && row[x - 1] <= kMapRejected);
}

// The first column in [x, last] the scan acts on, last + 1 when none. The
// others are passed over unchanged by the scan, so skipping them (sixteen at
// a time where none of sixteen is acted on) changes nothing; the map is only
// changed by an action, after which the search starts again past it.
bool gScanColumnByColumn = false;

int NextScanAction(const uint8_t* row, int x, int last) {
    using Bytes16 = uint8_t __attribute__((vector_size(16)));
    if (x <= last && ScanActs(row, x)) return x;
    if (x == 0) ++x;  // column 0 has no left neighbour
    if (gScanColumnByColumn) {
        for (; x <= last; ++x)
            if (ScanActs(row, x)) return x;
        return last + 1;
    }
    Bytes16 ink, rejected, background;
    std::memset(&ink, kMapInk, 16);
    std::memset(&rejected, kMapRejected, 16);
    std::memset(&background, kMapBackground, 16);
    for (; x + 15 <= last; x += 16) {
        Bytes16 before, cur, next;
        std::memcpy(&cur, row + x, 16);
        std::memcpy(&next, row + x + 1, 16);
#if LEXISCOPE_SCAN_SSE2
        // Paper beside paper (both at least the background value) is acted on
        // by none of the three tests: most of a page's columns pass here.
        {
            const __m128i low = _mm_min_epu8(reinterpret_cast<__m128i>(cur), reinterpret_cast<__m128i>(next));
            const __m128i paper = _mm_cmpeq_epi8(_mm_max_epu8(low, reinterpret_cast<__m128i>(background)), low);
            if (_mm_movemask_epi8(paper) == 0xFFFF) continue;
        }
#endif
        std::memcpy(&before, row + x - 1, 16);
        const auto acts = ((cur >= background) & (next == ink)) | ((cur <= rejected) & (next == background)) |
                          ((cur == ink) & (before <= rejected));
        // The column test below starts at the first acting lane (lanes are
        // all ones or zero, the first in the low bytes).
#if LEXISCOPE_SCAN_SSE2
        // A lane's top bit says it acts: the byte sign mask, one instruction.
        if (const unsigned lanes = unsigned(_mm_movemask_epi8(reinterpret_cast<__m128i>(acts))); lanes != 0) {
            x += __builtin_ctz(lanes);
            break;
        }
#else
        uint64_t lo, hi;
        std::memcpy(&lo, &acts, 8);
        std::memcpy(&hi, reinterpret_cast<const uint8_t*>(&acts) + 8, 8);
        if (lo != 0) {
            x += __builtin_ctzll(lo) / 8;
            break;
        }
        if (hi != 0) {
            x += 8 + __builtin_ctzll(hi) / 8;
            break;
        }
#endif
    }
    for (; x <= last; ++x)
        if (ScanActs(row, x)) return x;
    return last + 1;
}

}  // namespace

void SetLineScanColumnByColumn(bool on) { gScanColumnByColumn = on; }

LineSkewContext::~LineSkewContext() { LineSkewContextFree(this); }

void RectDownUnion(const base::Rect16& a, const base::Rect16& b, base::Rect16* out) {
    out->left = std::min(a.left, b.left);
    out->top = std::min(a.top, b.top);
    out->right = std::max(a.right, b.right);
    out->bottom = std::max(a.bottom, b.bottom);
}

int SlopeDegrees(int dy, int dx) {
    if (dx < 0) dx = -dx;
    return static_cast<int>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * 180.0 / 3.14159265);
}

void LineSkewContextInit(LineSkewContext* ctx, const base::BITMAPPTR& image) {
    LineSkewContextFree(ctx);
    ctx->charWidth = 0;
    ctx->charHeight = 0;
    ctx->components = ctx->componentTail = nullptr;
    ctx->lines = ctx->lineTail = nullptr;
    ctx->map = nullptr;
    ctx->mapOwned = false;
    ctx->work = nullptr;
    ctx->workCapacity = 0;
    ctx->componentCount = 0;
    std::memset(ctx->statistics, 0, sizeof(ctx->statistics));
    ctx->width = static_cast<int16_t>(image.header->width);
    ctx->height = static_cast<int16_t>(image.header->height);
}

void LineSkewContextFree(LineSkewContext* ctx) {
    while (ctx->lines) LineSkewFreeLine(ctx, ctx->lines);
    ctx->lineTail = nullptr;
    if (ctx->mapOwned) std::free(ctx->map);
    ctx->map = nullptr;
    ctx->mapOwned = false;
    std::free(ctx->work);
    ctx->work = nullptr;
    ctx->workCapacity = 0;
    ctx->components = ctx->componentTail = nullptr;
    ctx->componentCount = 0;
}

void LineSkewFreeLine(LineSkewContext* ctx, LineSkewLine* line) {
    if (!line) return;
    if (line->prev) line->prev->next = line->next; else ctx->lines = line->next;
    if (line->next) line->next->prev = line->prev; else ctx->lineTail = line->prev;
    delete line;
}

uint8_t* LineSkewBuildPageMap(LineSkewContext* ctx, const base::BITMAPPTR& image) {
    const int w = ctx->width;
    const int h = ctx->height;
    // Every byte of the map is written below: a caller's scratch block large
    // enough serves as well as a new one.
    const size_t bytes = static_cast<size_t>(w) * h;
    const bool scratch = ctx->mapScratch.block != nullptr && ctx->mapScratch.bytes >= bytes;
    auto* map = static_cast<uint8_t*>(scratch ? ctx->mapScratch.block : std::malloc(bytes));
    if (!map) return nullptr;
    // Eight map bytes for every source byte, most significant bit first.
    uint8_t expand[256][8];
    for (int v = 0; v < 256; ++v)
        for (int b = 0; b < 8; ++b) expand[v][b] = (v & (0x80 >> b)) ? kMapBackground : kMapInk;
    const int64_t stride = base::DibRowStride(w, 1);
    const int wholeBytes = w / 8;
    for (int r = 0; r < h; ++r) {
        const uint8_t* src = image.bits + stride * r;
        uint8_t* dst = map + static_cast<size_t>(h - 1 - r) * w;
        for (int i = 0; i < wholeBytes; ++i) std::memcpy(dst + 8 * i, expand[src[i]], 8);
        for (int x = wholeBytes * 8; x < w; ++x) dst[x] = expand[src[x >> 3]][x & 7];
    }
    if (ctx->mapOwned) std::free(ctx->map);
    ctx->map = map;
    ctx->mapOwned = !scratch;
    return map;
}

LineSkewComponent* LineSkewAllocComponent(LineSkewContext* ctx) {
    if (!ctx->work || ctx->componentCount >= ctx->workCapacity) return nullptr;
    LineSkewComponent* c = &ctx->work[ctx->componentCount++];
    *c = LineSkewComponent{};
    c->state = 4;
    return c;
}

LineSkewComponent* LineSkewAddComponent(LineSkewContext* ctx, const base::Rect16& box) {
    LineSkewComponent* c = LineSkewAllocComponent(ctx);
    if (!c) return nullptr;
    c->rect = box;
    c->centreX = static_cast<int16_t>(box.left + RectWidth(box) / 2);
    c->bottomEst = box.bottom;
    c->topEst = box.top;
    c->prev = ctx->componentTail;
    if (ctx->componentTail) ctx->componentTail->next = c; else ctx->components = c;
    ctx->componentTail = c;
    return c;
}

int LineSkewFindComponents(LineSkewContext* ctx) {
    const int w = ctx->width;
    const int h = ctx->height;
    uint8_t* map = ctx->map;
    if (h < 3) return 1;
    for (int y = 0; y < h - 1; ++y) map[static_cast<size_t>(y) * w] = kMapBackground;

    const int smallW = w / kSmallComponentDivisor;
    const int smallH = h / kSmallComponentDivisor;
    const int largeW = static_cast<int>(w / kLargeComponentDivisor);
    const int largeH = static_cast<int>(h / kLargeComponentDivisor);

    for (int y = 1; y <= h - 2; ++y) {
        uint8_t* row = map + static_cast<size_t>(y) * w;
        for (int x = NextScanAction(row, 0, w - 2); x <= w - 2; x = NextScanAction(row, x + 1, w - 2)) {
            const uint8_t cur = row[x];
            const uint8_t next = row[x + 1];
            if (cur >= kMapBackground && next == kMapInk) {
                TraceResult t = TraceBorder(ctx, x + 1, y, kOuterStartDirection, 0);
                const int cw = t.Width();
                const int ch = t.Height();
                const bool accepted = t.steps >= kMinBorderSteps && (cw >= smallW || ch >= smallH) &&
                                      std::max(cw, ch) <= kMaxAspect * std::min(cw, ch) &&
                                      !(cw > largeW && ch > largeH && w >= kLargeRejectMinPageWidth);
                if (accepted) {
                    base::Rect16 box{static_cast<int16_t>(t.left), static_cast<int16_t>(t.top),
                               static_cast<int16_t>(t.right), static_cast<int16_t>(t.bottom)};
                    if (!LineSkewAddComponent(ctx, box)) return 0;
                } else {
                    TraceBorder(ctx, x + 1, y, kOuterStartDirection, kMapRejected);
                }
            } else if (cur <= kMapRejected && next == kMapBackground) {
                const bool rejected = cur == kMapRejected || (x > 0 && row[x - 1] == kMapRejected);
                TraceBorder(ctx, x, y, kHoleStartDirection, rejected ? kMapRejected : 0);
            } else if (x > 0 && cur == kMapInk && row[x - 1] <= kMapRejected) {
                row[x] = row[x - 1];
                // The run's next pixels take the label the same way while
                // neither of the other tests applies to them (unlabelled ink
                // whose right neighbour is not untouched paper).
                while (x + 1 <= w - 2 && row[x + 1] == kMapInk && row[x + 2] != kMapBackground) {
                    row[x + 1] = row[x];
                    ++x;
                }
            }
        }
    }
    return 1;
}

int LineSkewDropSmallComponents(LineSkewContext* ctx, int threshold) {
    int kept = 0;
    for (LineSkewComponent* c = ctx->components; c; c = c->next) {
        if (c->state == 2) continue;
        if (RectWidth(c->rect) < threshold && RectHeight(c->rect) < threshold) {
            c->state = 2;
        } else {
            ++kept;
        }
    }
    return kept;
}

int LineSkewLimitComponents(LineSkewContext* ctx) {
    if (ctx->componentCount <= kComponentLimit) return 0;
    int base = std::max(ctx->width / kSmallComponentDivisor, ctx->height / kSmallComponentDivisor);
    if (base & 1) base -= 1;
    // On pages under 900 pixels the base is 0; start from 2 so the doubling ends.
    int threshold = std::max(2 * base, 2);
    while (LineSkewDropSmallComponents(ctx, threshold) > kComponentLimit) threshold *= 2;

    // Compact the survivors, in list order, to the front of the array.
    int n = 0;
    for (LineSkewComponent* c = ctx->components; c;) {
        LineSkewComponent* next = c->next;
        if (c->state != 2) {
            if (&ctx->work[n] != c) ctx->work[n] = *c;
            ++n;
        }
        c = next;
    }
    // Shrink the work area to the survivors and relink them in array order.
    LineSkewComponent* shrunk = nullptr;
    if (n > 0) {
        shrunk = static_cast<LineSkewComponent*>(std::malloc(sizeof(LineSkewComponent) * n));
        if (!shrunk) return -2;
        std::memcpy(static_cast<void*>(shrunk), ctx->work, sizeof(LineSkewComponent) * n);
    }
    std::free(ctx->work);
    ctx->work = shrunk;
    ctx->workCapacity = n;
    ctx->componentCount = n;
    for (int i = 0; i < n; ++i) {
        shrunk[i].prev = i > 0 ? &shrunk[i - 1] : nullptr;
        shrunk[i].next = i + 1 < n ? &shrunk[i + 1] : nullptr;
    }
    ctx->components = n > 0 ? &shrunk[0] : nullptr;
    ctx->componentTail = n > 0 ? &shrunk[n - 1] : nullptr;
    return 0;
}

int LineSkewMeasureCharSize(LineSkewContext* ctx) {
    int32_t* st = ctx->statistics;
    st[kStatSizeLimit] = kSizeLimit;
    for (int i = 0; i < kSizeBins; ++i) {
        st[kStatWidthCounts + i] = st[kStatWidthSums + i] = 0;
        st[kStatHeightCounts + i] = st[kStatHeightSums + i] = 0;
    }
    int counted = 0, total = 0;
    const LineSkewComponent* only = nullptr;
    for (const LineSkewComponent* c = ctx->components; c; c = c->next) {
        ++total;
        only = c;
        const int w = RectWidth(c->rect);
        const int h = RectHeight(c->rect);
        if (w * kSmallComponentDivisor < ctx->width || h * kSmallComponentDivisor < ctx->height) continue;
        if (w < kSizeLimit || h < kSizeLimit) ++counted;
        if (w < kSizeLimit) {
            st[kStatWidthCounts + w / kSizeBinWidth] += 1;
            st[kStatWidthSums + w / kSizeBinWidth] += w;
        }
        if (h < kSizeLimit) {
            st[kStatHeightCounts + h / kSizeBinWidth] += 1;
            st[kStatHeightSums + h / kSizeBinWidth] += h;
        }
    }
    if (total == 1) {
        ctx->charWidth = static_cast<int16_t>(RectWidth(only->rect));
        ctx->charHeight = static_cast<int16_t>(RectHeight(only->rect));
        return 1;
    }
    if (counted == 0) {
        ctx->charWidth = static_cast<int16_t>(ctx->width / kSmallComponentDivisor);
        ctx->charHeight = static_cast<int16_t>(ctx->height / kSmallComponentDivisor);
        return 1;
    }
    auto dominant = [&](int countsBase) {
        int best = -1;
        for (int b = kSizeBins - 1; b >= 0; --b) {
            if (best < 0 || st[countsBase + b] > st[countsBase + best]) best = b;
        }
        return best;
    };
    const int wb = dominant(kStatWidthCounts);
    const int hb = dominant(kStatHeightCounts);
    if (st[kStatWidthCounts + wb] == 0 || st[kStatHeightCounts + hb] == 0) return 0;
    ctx->charWidth = static_cast<int16_t>(st[kStatWidthSums + wb] / st[kStatWidthCounts + wb]);
    ctx->charHeight = static_cast<int16_t>(st[kStatHeightSums + hb] / st[kStatHeightCounts + hb]);
    return 1;
}

namespace {

base::Rect16 ToYUp(const base::Rect16& r, int height) {
    return base::Rect16{r.left, static_cast<int16_t>(height - 1 - r.top), r.right,
                  static_cast<int16_t>(height - 1 - r.bottom)};
}

}  // namespace

int LineSkewEmitLines(LineSkewContext* ctx, const base::BITMAPPTR& image, LayoutTree* tree, int* lineCount,
                      LineRect* rects, int maxRects) {
    *lineCount = 0;
    if (rects) {
        for (int i = 0; i < maxRects; ++i) rects[i] = LineRect{0, 0, 0, 0};
    }
    if (!image.header) return -1;
    auto* pool = reinterpret_cast<LayoutNode*>(reinterpret_cast<uint8_t*>(tree) + sizeof(LayoutTree));
    // Nodes are threaded as the tree grows: a page of a few lines touches only
    // the start of the 2.3 MB pool (free-list order is the same either way).
    if (!LayoutTreeInit(pool, tree, kLineFinderPoolNodes, kLineFinderGrowth, kLineFinderGrowth)) return -1;
    if (!ctx->lines) return 0;

    LayoutNode* block = LayoutTreeAddBlock(tree, nullptr, nullptr, base::Rect16{}, 0);
    if (!block) return -1;

    const int h = ctx->height;
    int result = 0;
    bool blockBoxSet = false;
    base::Rect16 blockBox{};
    LayoutNode* prevLine = nullptr;
    int i = 0;
    for (LineSkewLine* line = ctx->lines; line; line = line->next, ++i) {
        const base::Rect16 upBox = ToYUp(line->rect, h);
        LayoutNode* node = LayoutTreeAddLine(tree, block, prevLine, nullptr, upBox, 0);
        if (!node) {
            result = 1;
            break;
        }
        prevLine = node;
        if (i < maxRects && rects) {
            rects[i] = LineRect{line->rect.left, line->rect.top, line->rect.right, line->rect.bottom};
            *lineCount = i + 1;
        }
        if (maxRects > 0 && i + 1 >= maxRects) break;  // the last line written keeps no characters
        LayoutNodeSetDirection(node, 0);
        LayoutNodeSetSize(node, static_cast<uint16_t>(line->body + line->ascender + line->descender));
        LayoutNode* prevChar = nullptr;
        bool charsComplete = true;
        for (LineSkewComponent* c = line->first; c; c = c->nextInLine) {
            LayoutNode* ch = LayoutTreeAddChar(tree, node, prevChar, nullptr, ToYUp(c->rect, h), 0);
            if (!ch) {
                charsComplete = false;
                break;
            }
            prevChar = ch;
        }
        if (!charsComplete) {
            result = 1;
            break;
        }
        if (!blockBoxSet) {
            blockBox = upBox;
            blockBoxSet = true;
        } else {
            blockBox.left = std::min(blockBox.left, upBox.left);
            blockBox.top = std::max(blockBox.top, upBox.top);
            blockBox.right = std::max(blockBox.right, upBox.right);
            blockBox.bottom = std::min(blockBox.bottom, upBox.bottom);
        }
    }
    if (!blockBoxSet) blockBox = ToYUp(ctx->lines->rect, h);
    block->box = blockBox;
    LayoutNodeSetDirection(block, 0);
    return result;
}

int LineSkewBuild(const base::BITMAPPTR& image, LayoutTree* tree, int language, int* lineCount, LineRect* rects,
                  int maxRects, LineMapScratch scratch) {
    if (!tree) return static_cast<int>(kLineFinderBufferBytes);
    if (!image.header || !lineCount) return -1;
    if (image.header->bitsPerPixel != 1) return -12;
    *lineCount = 0;
    const int64_t w = image.header->width;
    const int64_t h = image.header->height;
    // Every coordinate of the builder is a signed 16-bit value.
    if (w <= 0 || h <= 0 || w > kMaxLineImageSide || h > kMaxLineImageSide) return -2;
    if (!image.bits || !image.palette || (maxRects > 0 && !rects)) return -1;

    base::BITMAPPTR normalised = image;
    NormalizeBinaryPalette(normalised);
    LineSkewContext ctx;
    LineSkewContextInit(&ctx, image);
    ctx.mapScratch = scratch;
    int status = -2;
    do {
        if (!LineSkewBuildPageMap(&ctx, image)) break;
        ctx.work = static_cast<LineSkewComponent*>(std::malloc(sizeof(LineSkewComponent) * kMaxComponents));
        if (!ctx.work) break;
        ctx.workCapacity = kMaxComponents;
        LineSkewFindComponents(&ctx);
        if (!ctx.components) {
            status = 0;
            break;
        }
        if (LineSkewLimitComponents(&ctx) == -2) break;
        if (!LineSkewMeasureCharSize(&ctx)) break;
        status = 0;
        ctx.charHeight = static_cast<int16_t>(ctx.charHeight * 3 / 2);
        if (language == base::kLanguageArabic) {
            // A letter that absorbed one of its dots can only meet a dot that
            // follows it on the list; repeat until every mark has found its letter.
            while (LineSkewJoinDiacritics(&ctx)) {
            }
        }
        for (LineSkewComponent* c = ctx.components; c; c = c->next) c->state = 0;
        if (language == base::kLanguageArabic) {
            LineSkewSeedLinesRtl(&ctx, kSeedWindowFactor);
        } else {
            LineSkewSeedLines(&ctx, kSeedWindowFactor);
        }
        if (ctx.lines) {
            LineSkewRefineLines(&ctx, language);
            LineSkewClipTouchingComponents(&ctx);
            LineSkewKeepEndSpecks(&ctx);
        }
    } while (false);

    const int emitted = LineSkewEmitLines(&ctx, image, tree, lineCount, rects, maxRects);
    LineSkewContextFree(&ctx);
    if (emitted < 0) return -1;
    if (emitted == 1 && status == 0) return kStatusNodePoolExhausted;
    return status;
}

}  // namespace lexiscope::layout
