// Whole-tree helpers of the camera-pen image tools: duplicating the first
// block, gathering every character of a tree into one line, merging
// overlapping characters, and lifting the characters inside a rectangle into
// a block of their own. They sit beside the tree operations and use them.
//
//   LayoutTreeDuplicateFirstBlock    a copy of the first block as the new first block
//   LayoutTreeGatherCharacters       one block, one line, every character of a tree
//   LayoutTreeMergeOverlappingChars  overlapping characters of each line become one
//   LayoutTreeExtractCharsInRect     characters centred in a rectangle to a new block
//
// Copying a whole tree or one line into another is LayoutTreeCopyPage and
// LayoutTreeCopyLine (layout_tree.h).
#pragma once

#include "engine/base/rect16.h"
#include "engine/layout/layout_tree.h"

namespace lexiscope::layout {

// Mark of the line that LayoutTreeGatherCharacters builds, and the flag of
// each character in it.
constexpr int16_t kMarkGatheredLine = 128;
constexpr uint8_t kFlagGatheredChar = 1;

// Adds a copy of the first block (lines, characters, candidates) in front of
// it. Returns the new first block, or null (tree unchanged) when the tree has
// no block or the pool runs out.
LayoutNode* LayoutTreeDuplicateFirstBlock(LayoutTree* tree);

// Appends to dst one block holding one line (mark kMarkGatheredLine) with a
// copy of every character of src in tree order (flag kFlagGatheredChar);
// line and block boxes fit the characters. Returns the block, or null (dst
// unchanged) when src has no character or the pool runs out; src == dst is refused.
LayoutNode* LayoutTreeGatherCharacters(const LayoutTree* src, LayoutTree* dst);

// Within every line of every block, joins characters whose boxes intersect:
// the earlier one takes the union of both boxes and the later one is freed,
// until no two characters of a line intersect. Every block's lineType
// becomes kLineTypeHorizontal. Returns the number of characters freed.
int LayoutTreeMergeOverlappingChars(LayoutTree* tree);

// Moves the characters of the first line of the first block whose centres
// ((left + right) / 2, (top + bottom) / 2) lie inside `rect` (y-up, edges
// inclusive) into one new line of a new block placed after the first block;
// the new boxes fit the moved characters and the source line is refitted to
// what remains. Returns the new block, or null (tree unchanged) when no
// character lies inside or the pool runs out.
LayoutNode* LayoutTreeExtractCharsInRect(LayoutTree* tree, base::Rect16 rect);

}  // namespace lexiscope::layout
