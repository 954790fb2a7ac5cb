// Pen-mark removal: on pen-camera stills, right after binarisation and before
// line finding (image -> binarise -> [pen mark] -> lines), cuts the characters
// that stand on the pen's dark edge away from it and erases the edge, the pen
// body below it and components that cannot be text.
//
//   Driver        RemovePenMark
//   Components    LabelPenComponents, AddRunToComponents
//   Necks         CutTextFromPenMark, BuildRunList, FindPenEdgeRun, FloodPenEdge,
//                 IsNeckCandidate, TraceRunChain, RefineNeckCuts
//   Output        RenderLabelWindow, ClearPenBody
//
// Notes
//  1. Pass one works in a window around the usual pen point (columns 350-950,
//     rows 450-650 from the top): it finds the pen edge among the window's
//     components and clears the narrowest run of each character neck that
//     stands on it. Pass two works on the frame below row 550: it reports the
//     pen edge as a PenMarkRect and erases it with what lies below it.
//  2. Components are 8-connected black runs merged row by row into layout
//     nodes of a 2,048-node pool; the label map keeps each pixel's component
//     number so a component can be rewritten by label.
//  3. When a pass runs out of nodes or of 16-bit labels it is abandoned and
//     leaves the frame as it found it (unlabelled ink would otherwise be
//     rendered white).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/base/bitmap.h"
#include "engine/base/mode_mask.h"
#include "engine/base/rect16.h"
#include "engine/layout/layout_tree.h"

namespace lexiscope::image {

// The pen-edge bar found in a still: columns left..right, rows top and
// bottom counted from the bottom of the frame (top >= bottom). left -1: none.
struct PenMarkRect {
    int16_t left;
    int16_t top;
    int16_t right;
    int16_t bottom;
};
static_assert(sizeof(PenMarkRect) == 8, "PenMarkRect is four i16");

// One run of a component's pixels along a row or column.
struct RunRecord {
    int16_t line;   // row or column index
    int16_t first;  // first position along the line
    int16_t last;   // last position
    int16_t length; // last - first + 1
    int16_t flag;   // kRunPlain, kRunCut, kRunRejected or kRunPenEdge
};
static_assert(sizeof(RunRecord) == 10, "RunRecord is five i16");

constexpr int16_t kRunPlain = 0;
constexpr int16_t kRunCut = 1;       // a neck run to clear
constexpr int16_t kRunRejected = 10; // a cut that was rejected or moved up
constexpr int16_t kRunPenEdge = 100; // part of the pen edge

// Runs of one label of a label map along rows (direction 0) or columns (1):
// a count per line and (n + 1) / 2 slots per line, n the line length.
struct RunList {
    int lines = 0;
    int slotsPerLine = 0;
    int16_t* counts = nullptr;
    RunRecord* runs = nullptr;
    uint8_t* scratch = nullptr;  // two lines of marks for chain traces
    RunRecord* Line(int i) const { return runs + ptrdiff_t(i) * slotsPerLine; }
    int Count(int i) const { return counts[i]; }
};
// Releases a RunList made by BuildRunList (null is ignored).
void FreeRunList(RunList* list);

constexpr int kRunsByRow = 0;
constexpr int kRunsByColumn = 1;

// Nodes in each pass's pool and the pool's growth step.
constexpr uint32_t kPenPoolNodes = 2048;
constexpr uint32_t kPenPoolGrowth = 100;
// Largest component number a 16-bit label map holds.
constexpr int kMaxPenLabel = 32767;

// Results of LabelPenComponents.
constexpr int kLabelNone = 0;     // no black pixel
constexpr int kLabelFound = 1;    // at least one component
constexpr int kLabelFailed = -1;  // out of nodes or labels: nothing usable

// A run of black pixels of the current row while labelling.
struct PenRun {
    int16_t first;
    int16_t last;
    layout::LayoutNode* component;
};

// The labelling state shared by LabelPenComponents and AddRunToComponents.
struct PenLabelling {
    layout::LayoutTree* tree = nullptr;
    layout::LayoutNode* line = nullptr;
    layout::LayoutNode* lastChar = nullptr;
    int16_t* labelMap = nullptr;
    int width = 0;
    int nextLabel = 1;
    PenRun* prev = nullptr;
    int prevCount = 0;
    PenRun* cur = nullptr;
    int curCount = 0;
    // First previous-row run that can still touch this row's next run (the
    // runs of a row come left to right, so it only moves right).
    int prevStart = 0;
};

// The component number a node carries.
int16_t PenComponentLabel(const layout::LayoutNode& node);
// Pixel count of a component node.
uint32_t PenComponentPixels(const layout::LayoutNode& node);

// Removes the pen mark from a 1-bit frame (black-first palette, clear bit =
// ink) in place and fills rect (left -1 when no bar was found). Does nothing
// for language 28 or 33 and for frames 350 pixels wide or less. Returns 1
// when the passes ran, 0 when skipped, abandoned or out of memory.
int RemovePenMark(base::BITMAPPTR* frame, base::ModeMask mask, PenMarkRect* rect);

// Labels the 8-connected black components of a 1-bit window image into a
// block and a line of the tree (one character node per component: box with
// the last row in the top field and the first row in the bottom field, rows
// from the window's top) and into labelMap (width x height i16, rows top-down;
// every entry is written, 0 for paper, so the caller need not clear it; after
// kLabelFailed the rows from the failing one on are left as they were).
// kLabelFound, kLabelNone or kLabelFailed.
int LabelPenComponents(layout::LayoutTree* tree, int16_t* labelMap, const base::BITMAPPTR& window);

// Attaches a black run of window row `row` to the components of the previous
// row's runs it touches, merging components it joins, or starts a component.
// The runs of a row are handed over left to right, with state.prevStart 0 at
// the row's first run. False when no node or label can be had.
bool AddRunToComponents(PenRun& run, int row, PenLabelling& state);

// Pass one inside a window of wn x hn pixels: finds the pen edge under the
// widest components and clears the neck runs of characters standing on it.
void CutTextFromPenMark(int16_t* labelMap, int wn, int hn, layout::LayoutTree* tree);

// The runs of one label, by rows or columns. Null when out of memory.
RunList* BuildRunList(const int16_t* labelMap, int wn, int hn, int direction, int label);

// Seed of the pen edge: a long row run under the thin horizontal structure
// found in window columns 200-400. Writes its row and index; false when none.
bool FindPenEdgeRun(const RunList& rows, const RunList& columns, int wn, int hn, int* seedRow, int* seedIndex);

// Flags the pen edge (kRunPenEdge) from the seed run.
void FloodPenEdge(RunList& rows, int wn, int hn, int seedRow, int seedIndex);

// Extent of a chain of touching runs.
struct ChainExtent {
    int minFirst;
    int maxLast;
    int farRow;
};
constexpr int kChainUp = 0;
constexpr int kChainDown = 1;
constexpr int kChainDownToPenEdge = 11;

// True when run `index` of row `row` carries a character standing on the pen edge.
bool IsNeckCandidate(const RunList& rows, int row, int index, int hn);

// Follows runs touching from row to row from one run (up or down); see the
// modes above. Returns 1, or 2 (mode 11: the chain ends before the pen edge;
// mode 1: the pen edge was touched).
int TraceRunChain(const RunList& rows, int row, int index, int hn, int mode, ChainExtent* extent);

// A recorded cut: row and run index.
struct NeckCut {
    int row;
    int index;
};
// Rejects cuts that do not stand on the pen edge and moves the others up to
// the narrowest run of their neck.
void RefineNeckCuts(RunList& rows, int wn, int hn, const NeckCut* cuts, int count);

// Rewrites the frame's pixels inside the y-up window rectangle from the label
// map: positive labels black, everything else white. Returns 1.
int RenderLabelWindow(base::BITMAPPTR* frame, base::Rect16 window, const int16_t* labelMap);

// Pass two: finds the pen-edge bar below row 550, fills rect, and erases the
// bar, what starts below it and shapes that cannot be text. 1, or 0 when out
// of memory, abandoned or nothing was found.
int ClearPenBody(base::BITMAPPTR* frame, PenMarkRect* rect);

}  // namespace lexiscope::image
