// Text-line finding for alphabetic scripts: a 1-bit crop or page becomes a
// list of possibly skewed text lines (with dots, accents and punctuation joined
// to them), written into the caller's layout tree and an array of rectangles.
//
// Road: image -> binarise -> [lines] -> glyphs -> classes -> words -> phrase.
//
//   GetLine_Skew            entry of every request: size query, line finding, reading order
//   WriteLineRects          reading order within the rows of the first block, rectangles out
//   LineSkewBuild           the text-line builder (every language but Chinese, Japanese, Korean)
//
// The builder's stages, one file each:
//   textline_context.cpp    context, page map, component tracing, size, emitting the tree
//   textline_search.cpp     seeding and growing lines along the base line, the sorts
//   textline_metrics.cpp    line metrics, refinement order and final filter
//   textline_join.cpp       joining short, overlapping and neighbouring lines
//   textline_arabic.cpp     Arabic line-pair and mark-line passes
//
// Coordinates inside the builder are y-down (row 0 at the top of the image);
// the layout tree receives y-up boxes.
#pragma once

#include <cstdint>

#include "engine/base/bitmap.h"
#include "engine/base/rect16.h"

namespace lexiscope::layout {

struct LayoutTree;

// One output rectangle: y-down pixel coordinates of the image, edges inclusive.
struct LineRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
static_assert(sizeof(LineRect) == 16, "line rectangle is four int32 values");

// Status returned when the layout tree's node pool ran out while lines were
// written: the rectangles and the nodes written so far are valid, but the tree
// does not hold every line that was found.
constexpr int kStatusNodePoolExhausted = -5;

// Largest image side the builder accepts: every coordinate must fit in 16 bits.
constexpr int kMaxLineImageSide = 32767;

// Finds the text lines of a 1-bit image.
//   image     the crop or page (rows bottom-up); the palette may be normalised in place
//   tree      caller buffer of LineFinderBufferBytes() bytes, or null for the size query
//   direction text-direction code for Chinese and Japanese (0 auto, 16 horizontal, 32 vertical)
//   count     out: rectangles written
//   rects     caller array of max rectangles (y-down)
//   language  language number
// Returns the buffer size for a null tree, 0 on success, -6 when cancelled,
// otherwise the negative status of the line finder. The tree lives in the
// caller's buffer; nothing is kept between calls.
int GetLine_Skew(const base::BITMAPPTR& image, LayoutTree* tree, int direction, int* count, LineRect* rects,
                 int max, uint16_t language);

// A caller's block the line finder may write its byte map into (one byte per
// pixel of the image) instead of allocating one, when it holds at least
// LineMapBytes(image) bytes: a block the caller has already written (a
// binarisation's work area, say) then costs no new pages. Its contents are
// overwritten; it is not kept after the call.
struct LineMapScratch {
    void* block = nullptr;
    size_t bytes = 0;
};
size_t LineMapBytes(const base::BITMAPPTR& image);

// As GetLine_Skew, the byte map written into scratch when it is large enough.
int GetLine_Skew(const base::BITMAPPTR& image, LayoutTree* tree, int direction, int* count, LineRect* rects,
                 int max, uint16_t language, LineMapScratch scratch);

// Puts the lines of the tree's first block into reading order within each row
// (right to left when notArabic is 0) and rewrites the first count rectangles
// in that order. Vertical lines, and every line when cjkPath is set and the
// direction is 32 (vertical), are turned back to page coordinates. Returns -1
// for a null tree or a tree without blocks, else 0.
int WriteLineRects(LayoutTree* tree, int directionOrLanguage, int count, LineRect* rects, int imageHeight,
                   int imageWidth, int notArabic, bool cjkPath = false);

// The text-line builder. Same arguments and results as GetLine_Skew (without
// the cancel poll); -12 for an image that is not 1 bit per pixel, -2 when an
// image side is 0 or 32,768 or more, or when memory runs out,
// kStatusNodePoolExhausted when the tree could not hold every line.
int LineSkewBuild(const base::BITMAPPTR& image, LayoutTree* tree, int language, int* lineCount, LineRect* rects,
                  int maxRects, LineMapScratch scratch = LineMapScratch{});

// ---------------------------------------------------------------------------
// The builder's records and stages (shared between its source files and tests).

struct LineSkewLine;

// One ink component (y-down box).
struct LineSkewComponent {
    base::Rect16 rect;
    int16_t state = 0;       // 4 taken, 2 removed by the component limit, 0 during the line search
    int16_t centreX = 0;     // left + width / 2
    int16_t bottomEst = 0;   // estimated base line
    int16_t topEst = 0;      // estimated mean line
    LineSkewLine* line = nullptr;
    LineSkewComponent* prevInLine = nullptr;
    LineSkewComponent* nextInLine = nullptr;
    LineSkewComponent* prev = nullptr;
    LineSkewComponent* next = nullptr;
};

// One text line: a chain of components ordered by left edge (y-down box).
struct LineSkewLine {
    base::Rect16 rect;
    int16_t orientation = 0;  // 0 horizontal: the builder makes horizontal lines only
    int16_t count = 0;        // components in the chain
    LineSkewComponent* first = nullptr;
    int32_t flag = 0;         // 1 dwarfed seed, -1 over-tall component; final filter: mean height
    int16_t body = 0;         // body height (base line to mean line)
    int16_t ascender = 0;
    int16_t descender = 0;
    LineSkewLine* prev = nullptr;
    LineSkewLine* next = nullptr;
};

// Page-map values: ink not yet labelled, ink of a rejected component (too
// small or too thin to be a component), paper, paper a border trace touched.
// Accepted ink becomes 0.
constexpr uint8_t kMapInk = 1;
constexpr uint8_t kMapRejected = 2;
constexpr uint8_t kMapBackground = 3;
constexpr uint8_t kMapTouched = 4;

// Capacity of the component work area and the component limit of the line search.
constexpr int kMaxComponents = 30000;
constexpr int kComponentLimit = 12000;
constexpr int kStatisticsSize = 402;

// Per-call state of the builder; owns the page map, the component array and
// every line record, and releases them on destruction.
struct LineSkewContext {
    int16_t charWidth = 0;
    int16_t charHeight = 0;
    LineSkewComponent* components = nullptr;  // list head
    LineSkewComponent* componentTail = nullptr;
    LineSkewLine* lines = nullptr;            // list head
    LineSkewLine* lineTail = nullptr;
    int16_t width = 0;
    int16_t height = 0;
    uint8_t* map = nullptr;
    bool mapOwned = false;          // map allocated here (else the caller's scratch)
    LineMapScratch mapScratch;      // the caller's block for the map, if any
    LineSkewComponent* work = nullptr;
    int32_t workCapacity = 0;
    int32_t componentCount = 0;
    int32_t statistics[kStatisticsSize] = {};

    LineSkewContext() = default;
    LineSkewContext(const LineSkewContext&) = delete;
    LineSkewContext& operator=(const LineSkewContext&) = delete;
    ~LineSkewContext();
};

// Box helpers for y-down rectangles.
inline int RectWidth(const base::Rect16& r) { return r.right - r.left + 1; }
inline int RectHeight(const base::Rect16& r) { return r.bottom - r.top + 1; }
// Bounding box of two y-down rectangles.
void RectDownUnion(const base::Rect16& a, const base::Rect16& b, base::Rect16* out);

// Whole degrees of the slope dy over dx (dx >= 0), truncated towards zero.
int SlopeDegrees(int dy, int dx);
constexpr int kAlignedDegrees = 10;
inline bool Aligned(int degrees) { return degrees >= -kAlignedDegrees && degrees <= kAlignedDegrees; }

// Context, page map and components. The context owns everything these make.
// Resets the context and takes the page size from the image header.
void LineSkewContextInit(LineSkewContext* ctx, const base::BITMAPPTR& image);
// Frees every line record, the page map and the component array.
void LineSkewContextFree(LineSkewContext* ctx);
// One byte per pixel, rows top-down (1 ink, 3 paper); null when out of memory.
uint8_t* LineSkewBuildPageMap(LineSkewContext* ctx, const base::BITMAPPTR& image);
// Traces every ink component into the list; 0 when the work area filled up, else 1.
int LineSkewFindComponents(LineSkewContext* ctx);
// The component scan passes over sixteen columns at a time where none is acted
// on; with on, every column is tested one by one, as the scan rule is written:
// the results are the same, which the tests compare. Process-wide; not for use
// while another thread finds lines.
void SetLineScanColumnByColumn(bool on);
// Takes a record from the work area (state 4, no links); null when it is full.
LineSkewComponent* LineSkewAllocComponent(LineSkewContext* ctx);
// Appends a component with the given y-down box to the list; null when full.
LineSkewComponent* LineSkewAddComponent(LineSkewContext* ctx, const base::Rect16& box);
// Keeps at most 12,000 components, dropping small ones; 0, or -2 without memory.
int LineSkewLimitComponents(LineSkewContext* ctx);
// Marks removed every component smaller than threshold both ways; returns the others' count.
int LineSkewDropSmallComponents(LineSkewContext* ctx, int threshold);
// Dominant character width and height from 3-pixel histograms; 0 when a histogram is empty.
int LineSkewMeasureCharSize(LineSkewContext* ctx);
// Initialises the tree in the caller's buffer and writes one block, the lines
// and their components, and the rectangles. 0, 1 when the node pool ran out,
// -1 without an image header or when the tree cannot be set up.
int LineSkewEmitLines(LineSkewContext* ctx, const base::BITMAPPTR& image, LayoutTree* tree, int* lineCount,
                      LineRect* rects, int maxRects);
// Unlinks a line record from the list and frees it (its components stay).
void LineSkewFreeLine(LineSkewContext* ctx, LineSkewLine* line);
// Orders a line's chain by left edge.
void LineSkewSortLineComponents(LineSkewLine* line);

// Line search.
// Seeds a line at every free component and grows it rightwards (Arabic: both
// ways on the first step); 0, or -2 when a line record cannot be allocated.
int LineSkewSeedLines(LineSkewContext* ctx, int windowFactor);
int LineSkewSeedLinesRtl(LineSkewContext* ctx, int windowFactor);
// Arabic: joins dots and marks to their letter bodies; true when it joined any.
bool LineSkewJoinDiacritics(LineSkewContext* ctx);
// `into` takes the union box and fresh estimates; `from` leaves the list.
void LineSkewJoinComponents(LineSkewContext* ctx, LineSkewComponent* into, LineSkewComponent* from);
// Orders the line list by top edge.
void LineSkewSortLines(LineSkewContext* ctx);
// Quicksort of component pointers by left edge (mean-of-ends pivot); recursion
// only on the smaller part, so the stack stays shallow.
void LineSkewSortCandidates(LineSkewComponent** items, int first, int last);

// Metrics, refinement and filter.
// Measures, orders, joins and filters the lines in the script's order.
void LineSkewRefineLines(LineSkewContext* ctx, int language);
// Body, ascender and descender of a line (re-fitting the components'
// estimates when refit is set); 1 measured, 2 a fallback was used.
int LineSkewMeasureLine(LineSkewLine* line, int lastRow, bool refit);
// Re-fits q's estimates against its neighbour r along the line.
void LineSkewAdjustEstimates(LineSkewComponent* q, const LineSkewComponent* r, int u, int dx, int lastRow, int hi,
                             int lo, int aT, int aB);
// Frees lines that do not look like text (with at least two lines).
void LineSkewFilterLines(LineSkewContext* ctx, int lastRow);
// Angles (whole degrees) between two mean lines and two base lines over |x2 - x1|;
// the vertical differences are top1 - top2 and bottom1 - bottom2.
void LineSkewEstimateAngles(int x1, int top1, int bottom1, int x2, int top2, int bottom2, int* topAngle,
                            int* bottomAngle);
// The same for two components' estimates over the distance of their centres.
void LineSkewEstimateComponentAngles(const LineSkewComponent* a, const LineSkewComponent* b, int* topAngle,
                                     int* bottomAngle);

// Joining passes.
// Moves from's components into `into`, re-measures and frees `from`; 1 when
// merged, 0 when from is null, equal to into or empty.
int LineSkewMergeLines(LineSkewContext* ctx, LineSkewLine* into, LineSkewLine* from);
// Joins short lines (dots, accents, punctuation) into a neighbouring line.
void LineSkewJoinShortLines(LineSkewContext* ctx, int lastRow);
// Joins smaller lines that intersect a line into it.
void LineSkewMergeOverlappingLines(LineSkewContext* ctx, int language);
// Merges lines that share rows when size, gap and angles agree; 1 when the
// pass should run again.
int LineSkewMergeNeighbourLines(LineSkewContext* ctx, int language);

// Widens each line over the rejected specks just beyond its ends that lie
// within its rows: a full stop or a trailing 1-pixel stroke too small to be a
// component still belongs to the text of the line.
void LineSkewKeepEndSpecks(LineSkewContext* ctx);

// Clips a component that joins letters of two touching lines to the rows of
// its own line, where its outer part reaches into another line's body, and
// rebuilds that line's rectangle from its components.
void LineSkewClipTouchingComponents(LineSkewContext* ctx);

// Arabic passes.
// Joins pairs of lines that belong together, in passes until none joins.
void LineSkewJoinLinePairsRtl(LineSkewContext* ctx);
// Attaches small lines of marks to their host line; true when it joined any.
bool LineSkewJoinSmallLinesRtl(LineSkewContext* ctx);

// ---------------------------------------------------------------------------
// Helpers outside the builder's road (textline_helpers.cpp).

// Most pieces one component may join in LineSkewJoinCharacterParts; a
// component intersecting more is left alone.
constexpr int kMaxCharacterParts = 10;
// The line-size histogram: 100 bins of 3 pixels, as in the statistics array.
constexpr int kLineSizeHistogramBins = 100;
constexpr int kLineSizeHistogramBinWidth = 3;

// Joins every free component (one without a line) with the free components
// intersecting it, at most ten, when they are pieces of one character: a
// similar stroke thickness (within 4 times), the piece inside the component
// or sharing half its area with it, or a lone piece smaller than the
// component's larger side. A component intersecting more than ten is left
// alone. Joined pieces leave the list (LineSkewJoinComponents). Returns true
// when anything was joined.
bool LineSkewJoinCharacterParts(LineSkewContext* ctx);

// Nearest components of c on the list, by side: a component counts on a side
// when it shares columns (below, above) or rows (left, right) with c but not
// both. Gaps are edge differences (1 for adjacent rows or columns); the nearer
// wins, then the longer shared edge. A side without one is null with gap
// kNoNeighbourGap (the geometry's kGapNotFacing).
constexpr int kNoNeighbourGap = 999;
struct LineSkewNeighbours {
    LineSkewComponent* below = nullptr;
    LineSkewComponent* above = nullptr;
    LineSkewComponent* left = nullptr;
    LineSkewComponent* right = nullptr;
    int gapBelow = kNoNeighbourGap;
    int gapAbove = kNoNeighbourGap;
    int gapLeft = kNoNeighbourGap;
    int gapRight = kNoNeighbourGap;
};
// Fills *out with c's neighbours (all sides empty for a null context or c).
void LineSkewFindNeighbours(const LineSkewContext* ctx, const LineSkewComponent* c, LineSkewNeighbours* out);

// Counts every line that has components in bins[size / 3], size = body height
// + ascender + descender (the size the layout tree receives); sizes below 0
// or of 300 and more are not counted. bins holds kLineSizeHistogramBins
// entries (the caller's, e.g. a histogram of the statistics array) and is
// cleared first. Returns the number of lines counted.
int LineSkewLineSizeHistogram(const LineSkewContext* ctx, int32_t* bins);

// True when lower lies just below upper: they share columns, lower's top is
// 1 to `distance` rows below upper's bottom (an edge difference, as the
// builder's y gaps), and lower's box intersects `area`. False for null
// components or a negative distance.
bool LineSkewLiesJustBelow(const LineSkewComponent* upper, const LineSkewComponent* lower, const base::Rect16& area,
                           int distance);

}  // namespace lexiscope::layout
