// Small operations on layout nodes shared by the grouping, page layout, CJK
// line building and text-line builder stages: the direction word, relinking
// between siblings, merging and sorting child lists, fitting boxes, turning
// nodes between horizontal and vertical frames, moving and splitting lines
// between blocks, and measuring rows and gaps from projection profiles.
//
//   SetLowHalf, SetHighHalf, LayoutNodeSetDirection/Size/Metrics   setters
//   LayoutNodeMoveBetween, LayoutNodeRelink, LayoutTreeMoveBlock     relinking
//   LayoutNodeGrowToChildren, LayoutBlockRefit                        boxes
//   LayoutNodeMergeChildrenByLeft/ByTop, LayoutBlockMergeLines        merging
//   LayoutNodeSortChildrenByLeftAscending/ByTop, LayoutTreeSortBlocksByTop,
//   SortChildrenByLowerEdge                                           sorting
//   LayoutNodeToggleDirection, LayoutBlockToggleDirection             turning
//   LayoutLineMoveToBlock, LayoutLineSplitBetweenBlocks               moving lines
//   LayoutNodeAllocProfile ... LayoutLineTypicalHeight                measuring
//   NormalizeBinaryPalette                                            1-bit palette
//
// Notes:
//  1. A profile has one int32 cell per row (axis 0) or column (axis 1) of a
//     node's extent plus one spare cell, so the last covered run is always
//     followed by an empty cell.
//  2. "Size" of a node is the low half of its direction word.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/bitmap.h"
#include "engine/layout/layout_tree.h"

namespace lexiscope::layout {

// Return codes of the line-moving operations.
constexpr int kLayoutOk = 0;
constexpr int kLineLeftInPlace = 2;
constexpr int kLayoutNoMemory = -2;

// ---- Direction word and setters -------------------------------------------

void SetLowHalf(uint32_t& word, uint16_t value);
void SetHighHalf(uint32_t& word, uint16_t value);
// Direction (high half) / size (low half) of the node's direction word.
void LayoutNodeSetDirection(LayoutNode* node, uint16_t direction);
void LayoutNodeSetSize(LayoutNode* node, uint16_t size);
// Sets the direction half, metricValue and candCount. With recompute set the
// children are sorted by left edge and rows and columns measured again;
// otherwise both gap slots become kGapNotMeasured, lineType and size 0.
void LayoutNodeSetMetrics(LayoutNode* node, uint16_t direction, uint32_t metricValue,
                          uint16_t countValue, int recompute);

// ---- Relinking --------------------------------------------------------------

// Unlinks `node` from its siblings and links it under `parent` between prev
// and next (adjacent children of parent, or null; no prev: first child).
// For lines and characters; boxes do not change. Null node or parent: nothing.
void LayoutNodeMoveBetween(LayoutNode* node, LayoutNode* parent, LayoutNode* prev,
                           LayoutNode* next);
void LayoutNodeRelink(LayoutNode* node, LayoutNode* parent, LayoutNode* prev, LayoutNode* next);
// The same for a block in the page's block list.
void LayoutTreeMoveBlock(LayoutNode* block, LayoutTree* tree, LayoutNode* prev, LayoutNode* next);
// Number of children (0 for a null node).
int LayoutNodeCountChildren(const LayoutNode* node);

// ---- Boxes ------------------------------------------------------------------

// Grows the box over the children; with fromFirst set it starts from the
// first child's box. No node or no children: nothing.
void LayoutNodeGrowToChildren(LayoutNode* node, int fromFirst);
// Refits every line to its characters and the block to its lines.
void LayoutBlockRefit(LayoutNode* block);

// ---- Merging ordered child lists -------------------------------------------

// Moves every child of source into target's ordered child list, each in front
// of the first target child whose left (top) edge is not smaller than its own.
void LayoutNodeMergeChildrenByLeft(LayoutNode* source, LayoutNode* target);
void LayoutNodeMergeChildrenByTop(LayoutNode* source, LayoutNode* target);
// Lines of source merged into target by top; lines of the other direction
// are compared in target's frame and turned into it as they move.
void LayoutBlockMergeLines(LayoutNode* source, LayoutNode* target, const base::BITMAPPTR& image);

// ---- Sorting ----------------------------------------------------------------

// Ascending left edge; equal keys keep their order.
void LayoutNodeSortChildrenByLeftAscending(LayoutNode* node);
// Descending top edge; equal keys keep their order; tops below 0 never move.
void LayoutNodeSortChildrenByTop(LayoutNode* node);
// The page's blocks by descending top in page coordinates.
void LayoutTreeSortBlocksByTop(LayoutTree* tree, const base::BITMAPPTR& image);
// Ascending bottom edge in the page frame (W, H the image size).
void SortChildrenByLowerEdge(LayoutNode* node, int width, int height);

// ---- Turning between horizontal and vertical frames --------------------------

// Turns the node's box and its children's into the other frame and flips
// their direction halves.
void LayoutNodeToggleDirection(LayoutNode* node, const base::BITMAPPTR& image);
// Turns a block with its lines and their characters, then measures it again.
void LayoutBlockToggleDirection(LayoutNode* block, const base::BITMAPPTR& image);

// ---- Moving lines between blocks ----------------------------------------------

// Moves `line` to the front of *blockSlot's block (made after the line's own
// block when the slot is empty). Returns kLayoutOk, or kLayoutNoMemory.
int LayoutLineMoveToBlock(LayoutTree* tree, LayoutNode** blockSlot, LayoutNode* line);
// Gives the line to slot A or B by the cut (column for direction 0, row for
// 1), splitting it when it straddles the cut. Returns kLayoutOk when it moved
// the line or both parts, kLineLeftInPlace, or kLayoutNoMemory.
int LayoutLineSplitBetweenBlocks(LayoutTree* tree, LayoutNode** slotA, LayoutNode** slotB,
                                 LayoutNode* line, int cut, int direction);

// ---- Measuring ----------------------------------------------------------------

using Profile = std::unique_ptr<int32_t[]>;

// A cleared profile over the node's rows (axis 0: top - bottom + 2 cells) or
// columns (right - left + 2). Returns 0, or kLayoutNoMemory when allocation
// fails, an out pointer is null or the box is inverted.
int LayoutNodeAllocProfile(const LayoutNode* node, int axis, Profile* profile, int* cellCount);
// Adds 1 to every cell each child covers, relative to origin's bottom (axis
// 0) or left (axis 1); a child stops at the first cell outside the array.
void LayoutNodeProjectChildren(const LayoutNode* node, base::Rect16 origin, int axis, int32_t* profile,
                               int cellCount);
// The characters of every line of a block, relative to the block's box.
void LayoutNodeProjectGrandchildren(const LayoutNode* node, int axis, int32_t* profile,
                                    int cellCount);
// Turns the profile into run and gap lengths in place and measures them.
// Every out may be null. Returns 1, or 0 for a null profile.
int ProfileMeasureRuns(int32_t* profile, int cellCount, int minRun, int* meanRun, int* widestRun,
                       int widestAsLength, int* meanGap, int* widestGapPos, int* widestGap);
// Longest run of covered cells; the profile becomes run lengths (each
// covered cell the length of its run so far, empty cells 0). Returns the
// length, 0 for none.
int ProfileLongestRun(int32_t* profile, int cellCount, int* start, int* end, int* length);
// Typical row size (size half) and row gap (slot 0). Returns 1, or 0.
int LayoutNodeMeasureRows(LayoutNode* node);
// Mean column gap of the children's children into slot 1. Returns 1, or 0.
int LayoutNodeMeasureColumns(LayoutNode* node);
// Typical character height of a line from its characters' heights.
int LayoutLineTypicalHeight(const LayoutNode* line);

// ---- Image ----------------------------------------------------------------------

// Makes a 1-bit image's palette black-then-white, inverting the bits when it
// was white-then-black. Images of other depths are left alone.
void NormalizeBinaryPalette(base::BITMAPPTR& image);

}  // namespace lexiscope::layout
