// Layout node utilities: direction word setters, relinking, merging and
// sorting of child lists, box fitting, turning between frames, moving and
// splitting lines between blocks, and row and gap measurement from
// projection profiles. Every layout stage after line finding uses them.
//
// Notes:
//  1. Sorts here are selection sorts by relinking that move the pick in
//     front of the cursor, so the first of equal keys wins and equal keys
//     keep their order (unlike the tree's own sorts, which move to the front).
//  2. ProfileMeasureRuns rewrites the profile in place: covered cells become
//     0 and empty cells the length of the gap so far. Thin short runs (at
//     most kThinRunMaxCells cells, one child deep) are bridged into the gap.
#include "engine/layout/node_utils.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "engine/layout/rect_geometry.h"

namespace lexiscope::layout {

namespace {

// Start values of a box that grows over its children.
constexpr int16_t kRefitStartLow = 32767;
// Runs of at most this many cells, one child deep, count as noise in a gap.
constexpr int kThinRunMaxCells = 6;
// Extra cell past a node's extent at the end of every profile.
constexpr int kProfileSpareCells = 1;

// Y grows upwards here, so top takes the larger value and bottom the smaller. The box can grow but
// not shrink, which is why refits start from a child's box or from an inverted one.
void AddToBox(base::Rect16& box, const base::Rect16& r) {
    box.top = std::max(box.top, r.top);
    box.bottom = std::min(box.bottom, r.bottom);
    box.left = std::min(box.left, r.left);
    box.right = std::max(box.right, r.right);
}

// Unlinks `node` from the list whose head is *oldHead (null: no head to fix)
// and links it between prev and next of the list whose head is *newHead.
void RelinkInList(LayoutNode* node, LayoutNode** oldHead, LayoutNode** newHead, LayoutNode* prev,
                  LayoutNode* next) {
    if (node == prev || node == next) return;  // would link the node to itself
    // Unlinking comes before linking, so one routine serves both moves within a list and moves
    // between lists. prev and next must be neighbours once the node is out.
    if (node->next) node->next->prev = node->prev;
    if (node->prev) {
        node->prev->next = node->next;
    } else if (oldHead && *oldHead == node) {
        *oldHead = node->next;
    }
    node->prev = prev;
    node->next = next;
    if (prev) {
        prev->next = node;
    } else {
        *newHead = node;
    }
    if (next) next->prev = node;
}

// Moves a child of `parent` in front of `before` (both children of parent).
void MoveInFront(LayoutNode* parent, LayoutNode* child, LayoutNode* before) {
    // before->prev is read before anything is unlinked. If the child already stands there,
    // RelinkInList sees node == prev and leaves the list alone.
    RelinkInList(child, &parent->firstChild, &parent->firstChild, before->prev, before);
}

// Selection sort in front of the cursor over a list. `pick(from)` returns the
// chosen node of the remaining list starting at `from`, or null for none.
// `moveInFront(node, before)` relinks.
template <class Pick, class Move>
void SortInFront(LayoutNode* first, Pick pick, Move moveInFront) {
    // After a move the cursor stays put, since the pick now lies behind it and the remaining list
    // still starts at the cursor. Lefts 30, 10, 20: 10 goes in front of 30, then 20 does, then 30
    // picks itself and the cursor moves on. The loop ends because each pass takes one node out of
    // the remaining list.
    LayoutNode* cursor = first;
    while (cursor) {
        LayoutNode* best = pick(cursor);
        if (best && best != cursor) {
            moveInFront(best, cursor);
        } else {
            // With no pick, the cursor node keeps its place and the search goes on behind it.
            cursor = cursor->next;
        }
    }
}

// A node's box in page coordinates (vertical boxes turned back).
base::Rect16 PageFrameBox(const LayoutNode* node, int width, int height) {
    // Height and width are passed in swapped order because a turned page is as wide as the image
    // is high.
    if (!IsVertical(*node)) return node->box;
    return RotatedRect16(node->box, kTurnToPage, static_cast<int16_t>(height),
                         static_cast<int16_t>(width));
}

int ImageWidth(const base::BITMAPPTR& image) { return image.header ? image.header->width : 0; }
int ImageHeight(const base::BITMAPPTR& image) { return image.header ? image.header->height : 0; }

// The turn that takes a box of the given direction word into the other
// frame: page -> turned for horizontal, turned -> page for vertical.
base::Rect16 ToggledBox(base::Rect16 box, uint32_t directionWord, int width, int height) {
    if (IsVerticalDirection(directionWord)) {
        return RotatedRect16(box, kTurnToPage, static_cast<int16_t>(height),
                             static_cast<int16_t>(width));
    }
    return RotatedRect16(box, kTurnFromPage, static_cast<int16_t>(width),
                         static_cast<int16_t>(height));
}

// Any word that is not vertical counts as horizontal, so its toggle gives vertical.
uint16_t ToggledHalf(uint32_t directionWord) {
    return IsVerticalDirection(directionWord) ? kDirectionHorizontal : kDirectionVertical;
}

// Turns one node into the frame of `turnFrom` (a direction word) and gives it
// the direction half `newHalf`.
void TurnNode(LayoutNode* node, uint32_t turnFrom, uint16_t newHalf, int width, int height) {
    // The turn follows turnFrom, not the node's own word, so a parent can turn its children by the
    // direction it had before its own flip. The size half of the word is kept.
    node->box = ToggledBox(node->box, turnFrom, width, height);
    SetHighHalf(node->direction, newHalf);
}

// Merge of two ordered child lists: each source child goes in front of the
// first target child whose key is not smaller than its own, else after the
// last one. `sourceKey` gives a source child's key in the target's frame;
// `prepare` runs on each child just before it moves.
template <class TargetKey, class SourceKey, class Prepare>
void MergeOrdered(LayoutNode* source, LayoutNode* target, TargetKey targetKey,
                  SourceKey sourceKey, Prepare prepare) {
    // The cursor does not go back for a later source child, so the result is ordered only if both
    // lists ascend by key. Target 10, 30 and source 5, 20, 40: 5 goes before 10, 20 before 30, and
    // 40 after the tail 30. An empty target works too: cursor and tail are null and the first
    // source child becomes the head.
    LayoutNode* cursor = target->firstChild;
    LayoutNode* tail = nullptr;
    for (LayoutNode* s = source->firstChild; s;) {
        // The move overwrites s->next, so the next source child is saved first.
        LayoutNode* following = s->next;
        // The key is taken before prepare runs, because prepare may turn the box and the key would
        // then be computed from a box already in the target's frame.
        const int key = sourceKey(s);
        while (cursor && targetKey(cursor) < key) {
            tail = cursor;
            cursor = cursor->next;
        }
        prepare(s);
        if (cursor) {
            // cursor->prev may be a source child placed a moment ago, so source children with
            // equal keys keep their order.
            LayoutNodeMoveBetween(s, target, cursor->prev, cursor);
        } else {
            LayoutNodeMoveBetween(s, target, tail, nullptr);
            tail = s;
        }
        s = following;
    }
}

// Edges are inclusive: top 19 and bottom 10 give 10 rows, and equal edges give 1.
int Height(const base::Rect16& r) { return r.top - r.bottom + 1; }

}  // namespace

// ---------------------------------------------------------------------------
// Direction word and setters.

void SetLowHalf(uint32_t& word, uint16_t value) { word = (word & 0xFFFF0000u) | value; }

void SetHighHalf(uint32_t& word, uint16_t value) {
    word = (word & 0x0000FFFFu) | (static_cast<uint32_t>(value) << 16);
}

void LayoutNodeSetDirection(LayoutNode* node, uint16_t direction) {
    if (node) SetHighHalf(node->direction, direction);
}

void LayoutNodeSetSize(LayoutNode* node, uint16_t size) {
    if (node) SetLowHalf(node->direction, size);
}

void LayoutNodeSetMetrics(LayoutNode* node, uint16_t direction, uint32_t metricValue,
                          uint16_t countValue, int recompute) {
    // A node without children keeps its old gap slots and size even with recompute set, since both
    // measuring calls return early. The recompute path does not touch lineType.
    if (!node) return;
    SetHighHalf(node->direction, direction);
    node->metricValue = metricValue;
    node->candCount = countValue;
    if (recompute != 0) {
        LayoutNodeSortChildrenByLeftAscending(node);
        LayoutNodeMeasureRows(node);
        LayoutNodeMeasureColumns(node);
    } else {
        node->cand[kCandRowGapSlot] = kGapNotMeasured;
        node->cand[kCandColumnGapSlot] = kGapNotMeasured;
        node->lineType = 0;
        SetLowHalf(node->direction, 0);
    }
}

// ---------------------------------------------------------------------------
// Relinking and counting.

void LayoutNodeMoveBetween(LayoutNode* node, LayoutNode* parent, LayoutNode* prev,
                           LayoutNode* next) {
    if (!node || !parent) return;
    LayoutNode* oldParent = node->parent;
    // A node without a parent has no head to fix, so only its sibling links are undone.
    RelinkInList(node, oldParent ? &oldParent->firstChild : nullptr, &parent->firstChild, prev,
                 next);
    // Repeats the test in RelinkInList, so the parent changes only when the links did.
    if (node != prev && node != next) node->parent = parent;
}

void LayoutNodeRelink(LayoutNode* node, LayoutNode* parent, LayoutNode* prev, LayoutNode* next) {
    LayoutNodeMoveBetween(node, parent, prev, next);
}

void LayoutTreeMoveBlock(LayoutNode* block, LayoutTree* tree, LayoutNode* prev, LayoutNode* next) {
    if (!block || !tree) return;
    // Both heads are this tree's, so a linked block must already belong to it; blocks do not pass
    // between trees here.
    RelinkInList(block, &tree->firstBlock, &tree->firstBlock, prev, next);
    // Blocks hang from the tree and not from a node, so their parent is null.
    if (block != prev && block != next) block->parent = nullptr;
}

int LayoutNodeCountChildren(const LayoutNode* node) {
    if (!node) return 0;
    int n = 0;
    for (const LayoutNode* c = node->firstChild; c; c = c->next) ++n;
    return n;
}

// ---------------------------------------------------------------------------
// Boxes.

void LayoutNodeGrowToChildren(LayoutNode* node, int fromFirst) {
    if (!node || !node->firstChild) return;
    const LayoutNode* c = node->firstChild;
    // Without fromFirst the old box takes part, so the result can be larger than the children
    // need. With it, the box becomes an exact fit.
    if (fromFirst != 0) {
        node->box = c->box;
        c = c->next;
    }
    for (; c; c = c->next) AddToBox(node->box, c->box);
}

void LayoutBlockRefit(LayoutNode* block) {
    if (!block || !block->firstChild) return;
    // The box starts inverted, low edges at 32767 and high edges at 0, so the first line sets the
    // low edges. Top and right cannot end below 0.
    block->box = base::Rect16{kRefitStartLow, 0, 0, kRefitStartLow};
    for (LayoutNode* line = block->firstChild; line; line = line->next) {
        // Each line is refitted before it is added, so the block follows the characters. A line
        // without characters keeps its box and still counts.
        LayoutNodeGrowToChildren(line, 1);
        AddToBox(block->box, line->box);
    }
}


// ---------------------------------------------------------------------------
// Merging ordered child lists.

void LayoutNodeMergeChildrenByLeft(LayoutNode* source, LayoutNode* target) {
    // Unlike the merges by top, this one accepts an empty target and then simply moves all the
    // children over. Neither node's box is refitted.
    if (!source || !target || !source->firstChild) return;
    MergeOrdered(
        source, target, [](const LayoutNode* t) { return int{t->box.left}; },
        [](const LayoutNode* s) { return int{s->box.left}; }, [](LayoutNode*) {});
}

void LayoutNodeMergeChildrenByTop(LayoutNode* source, LayoutNode* target) {
    // With an empty target nothing moves and the children stay with the source.
    if (!source || !target || !source->firstChild || !target->firstChild) return;
    MergeOrdered(
        source, target, [](const LayoutNode* t) { return int{t->box.top}; },
        [](const LayoutNode* s) { return int{s->box.top}; }, [](LayoutNode*) {});
}

void LayoutBlockMergeLines(LayoutNode* source, LayoutNode* target, const base::BITMAPPTR& image) {
    if (!source || !target || !source->firstChild || !target->firstChild) return;
    // Blocks of one direction share a frame, so their tops can be compared directly and no line
    // needs turning.
    const bool turn = DirectionHalf(source->direction) != DirectionHalf(target->direction);
    if (!turn) {
        LayoutNodeMergeChildrenByTop(source, target);
        return;
    }
    const int w = ImageWidth(image);
    const int h = ImageHeight(image);
    const uint32_t sourceDirection = source->direction;
    // The key turns a line's box by the source block's direction, while the move turns it by the
    // line's own word. Lines must therefore carry their block's direction for the two to agree.
    MergeOrdered(
        source, target, [](const LayoutNode* t) { return int{t->box.top}; },
        [&](const LayoutNode* s) { return int{ToggledBox(s->box, sourceDirection, w, h).top}; },
        [&](LayoutNode* s) { LayoutNodeToggleDirection(s, image); });
}

// ---------------------------------------------------------------------------
// Sorting.

void LayoutNodeSortChildrenByLeftAscending(LayoutNode* node) {
    if (!node) return;
    SortInFront(
        node->firstChild,
        [](LayoutNode* from) {
            LayoutNode* best = from;
            for (LayoutNode* c = from->next; c; c = c->next) {
                // The strict comparison lets the first of equal lefts win, which keeps the sort
                // stable.
                if (c->box.left < best->box.left) best = c;
            }
            return best;
        },
        [node](LayoutNode* pick, LayoutNode* before) { MoveInFront(node, pick, before); });
}

namespace {

// Greatest top among the remaining list, starting below every real edge so
// that lists whose tops are all negative never move.
LayoutNode* PickGreatestTop(LayoutNode* from, int width, int height, bool pageFrame) {
    LayoutNode* best = nullptr;
    int bestTop = -1;
    for (LayoutNode* c = from; c; c = c->next) {
        const int top = pageFrame ? PageFrameBox(c, width, height).top : c->box.top;
        // Tops of 0 and above qualify; if only negative ones remain the result is null and they
        // stay in their current order. Tops -5, 12, 7 become 12, 7, -5.
        if (top > bestTop) {
            best = c;
            bestTop = top;
        }
    }
    return best;
}

}  // namespace

void LayoutNodeSortChildrenByTop(LayoutNode* node) {
    if (!node) return;
    // The sizes are 0 because tops are compared in the children's own frame and no box is turned.
    SortInFront(
        node->firstChild, [](LayoutNode* from) { return PickGreatestTop(from, 0, 0, false); },
        [node](LayoutNode* pick, LayoutNode* before) { MoveInFront(node, pick, before); });
}

void LayoutTreeSortBlocksByTop(LayoutTree* tree, const base::BITMAPPTR& image) {
    if (!tree) return;
    const int w = ImageWidth(image);
    const int h = ImageHeight(image);
    // Blocks of both directions may share the page, so their tops are comparable only after
    // vertical boxes are turned back. The stored boxes stay as they are.
    SortInFront(
        tree->firstBlock, [&](LayoutNode* from) { return PickGreatestTop(from, w, h, true); },
        [tree](LayoutNode* pick, LayoutNode* before) {
            LayoutTreeMoveBlock(pick, tree, before->prev, before);
        });
}

void SortChildrenByLowerEdge(LayoutNode* node, int width, int height) {
    if (!node) return;
    SortInFront(
        node->firstChild,
        [&](LayoutNode* from) {
            LayoutNode* best = from;
            // Starting from a real child rather than a fixed value means negative bottoms are
            // sorted as well, unlike in the sorts by top.
            int bestBottom = PageFrameBox(from, width, height).bottom;
            for (LayoutNode* c = from->next; c; c = c->next) {
                const int bottom = PageFrameBox(c, width, height).bottom;
                if (bottom < bestBottom) {
                    best = c;
                    bestBottom = bottom;
                }
            }
            return best;
        },
        [node](LayoutNode* pick, LayoutNode* before) { MoveInFront(node, pick, before); });
}

// ---------------------------------------------------------------------------
// Turning between frames.

void LayoutNodeToggleDirection(LayoutNode* node, const base::BITMAPPTR& image) {
    if (!node) return;
    const int w = ImageWidth(image);
    const int h = ImageHeight(image);
    // The old word is copied before the node is turned; reading it afterwards would send the
    // children the wrong way.
    const uint32_t from = node->direction;
    const uint16_t newHalf = ToggledHalf(from);
    TurnNode(node, from, newHalf, w, h);
    // Goes one level deep. For a block this would leave the characters unturned, which is why
    // LayoutBlockToggleDirection works line by line.
    for (LayoutNode* c = node->firstChild; c; c = c->next) TurnNode(c, from, newHalf, w, h);
}

void LayoutBlockToggleDirection(LayoutNode* block, const base::BITMAPPTR& image) {
    if (!block) return;
    const uint32_t from = block->direction;
    const uint16_t newHalf = ToggledHalf(from);
    // Turns the block's own box alone. Calling LayoutNodeToggleDirection on the block would also
    // turn its lines, and the loop below would then turn them back.
    TurnNode(block, from, newHalf, ImageWidth(image), ImageHeight(image));
    for (LayoutNode* line = block->firstChild; line; line = line->next) {
        LayoutNodeToggleDirection(line, image);
    }
    // Rows and columns have changed places, so old measurements no longer hold. This sorts the
    // lines by left edge in the new frame, measures again and clears metricValue and candCount.
    LayoutNodeSetMetrics(block, newHalf, 0, 0, 1);
}

// ---------------------------------------------------------------------------
// Moving lines between blocks.

int LayoutLineMoveToBlock(LayoutTree* tree, LayoutNode** blockSlot, LayoutNode* line) {
    if (!line) return kLineLeftInPlace;
    if (!tree || !blockSlot) return kLayoutNoMemory;
    LayoutNode* own = line->parent;
    if (!*blockSlot) {
        // A new block right after the line's own; a line outside any block
        // has no place in the page's list.
        if (!own) return kLayoutNoMemory;
        LayoutNode* block = LayoutTreeAddBlock(tree, own, own->next, line->box, line->boxValue);
        if (!block) return kLayoutNoMemory;
        *blockSlot = block;
        // The new block takes the line's direction and is marked as not measured, since its
        // content is still to come. The filled slot makes later lines join the same block.
        LayoutNodeSetMetrics(block, DirectionHalf(line->direction), 0, 0, 0);
    }
    LayoutNode* target = *blockSlot;
    // A line already in the target block is not moved to its front.
    if (target == own) return kLayoutOk;
    // Front insertion reverses the order of successive calls: moving L1 and then L2 leaves L2
    // ahead of L1.
    LayoutNodeMoveBetween(line, target, nullptr, target->firstChild);
    // The receiving block alone is refitted; the block the line left keeps its box.
    LayoutBlockRefit(target);
    return kLayoutOk;
}

namespace {

// Moves every character of `from` matching `pred` to the front of `to`.
template <class Pred>
void MoveCharsToFront(LayoutNode* from, LayoutNode* to, Pred pred) {
    for (LayoutNode* c = from->firstChild; c;) {
        LayoutNode* following = c->next;
        // Front insertion reverses the moved characters: c, d arrive as d, c. Moving them all back
        // the same way restores the first order.
        if (pred(c)) LayoutNodeMoveBetween(c, to, nullptr, to->firstChild);
        c = following;
    }
}

}  // namespace

int LayoutLineSplitBetweenBlocks(LayoutTree* tree, LayoutNode** slotA, LayoutNode** slotB,
                                 LayoutNode* line, int cut, int direction) {
    if (!line) return kLineLeftInPlace;
    if (!tree || !slotA || !slotB) return kLayoutNoMemory;
    const bool vertical = direction != 0;
    const base::Rect16 box = line->box;
    // Slot A takes what ends at or before the cut column, slot B what starts after it. With cut
    // 30, a line over 10..30 goes to A, one over 31..50 to B, and one over 10..50 is split.
    if (!vertical) {
        if (box.right <= cut) return LayoutLineMoveToBlock(tree, slotA, line);
        if (box.left > cut) return LayoutLineMoveToBlock(tree, slotB, line);
    } else {
        // Rows count upwards, so for direction 1 slot A gets the part at or above the cut row and
        // slot B the part below it.
        if (box.bottom >= cut) return LayoutLineMoveToBlock(tree, slotA, line);
        if (box.top < cut) return LayoutLineMoveToBlock(tree, slotB, line);
    }
    if (!line->parent) return kLayoutNoMemory;
    // The second half begins as an empty line right behind the first, in the same block. Its box
    // is a placeholder until it has characters to fit.
    LayoutNode* part =
        LayoutTreeAddLine(tree, line->parent, line, line->next, base::Rect16{}, line->boxValue);
    if (!part) return kLayoutNoMemory;
    // A character that straddles the cut goes with the part for slot B: with cut 30, one over
    // 25..35 moves and one over 20..30 stays.
    MoveCharsToFront(line, part, [&](const LayoutNode* c) {
        return vertical ? c->box.bottom < cut : c->box.right > cut;
    });
    LayoutNodeGrowToChildren(line, 1);

    if (line->firstChild && part->firstChild) {
        // Direction and box must be set before the move, because a block created for slot B copies
        // both from this part.
        SetHighHalf(part->direction, DirectionHalf(line->direction));
        LayoutNodeGrowToChildren(part, 1);
        // If both slots are empty, each new block is made right after the original one, so B's
        // block ends up between the original and A's. A failure here does not join the two parts
        // again.
        if (LayoutLineMoveToBlock(tree, slotA, line) < 0) return kLayoutNoMemory;
        if (LayoutLineMoveToBlock(tree, slotB, part) < 0) return kLayoutNoMemory;
        return kLayoutOk;
    }
    // Happens when, for example, the line's one character straddles the cut and so went to the new
    // part.
    if (line->firstChild == nullptr) {
        // Everything lay beyond the cut: the characters go back in order.
        MoveCharsToFront(part, line, [](const LayoutNode*) { return true; });
        LayoutNodeGrowToChildren(line, 1);
    }
    // Also reached when no character lay beyond the cut although the line's box did. The line
    // stays in its block, in neither slot, but its box now fits its characters. The part is empty
    // when it is freed.
    LayoutTreeFreeLine(tree, part);
    return kLineLeftInPlace;
}

// ---------------------------------------------------------------------------
// Measuring.

int LayoutNodeAllocProfile(const LayoutNode* node, int axis, Profile* profile, int* cellCount) {
    if (!node || !profile || !cellCount) return kLayoutNoMemory;
    const base::Rect16& b = node->box;
    // Top 19 and bottom 10 give 11 cells: ten rows and the spare one. The trailing parentheses in
    // the allocation below zero the cells, which the counting relies on.
    const int cells = axis == 0 ? b.top - b.bottom + 1 + kProfileSpareCells
                                : b.right - b.left + 1 + kProfileSpareCells;
    if (cells < 1) return kLayoutNoMemory;  // inverted box
    int32_t* cellsMemory = new (std::nothrow) int32_t[static_cast<size_t>(cells)]();
    if (!cellsMemory) return kLayoutNoMemory;
    profile->reset(cellsMemory);
    *cellCount = cells;
    return 0;
}

void LayoutNodeProjectChildren(const LayoutNode* node, base::Rect16 origin, int axis, int32_t* profile,
                               int cellCount) {
    if (!node || !profile) return;
    for (const LayoutNode* c = node->firstChild; c; c = c->next) {
        const int from = axis == 0 ? c->box.bottom - origin.bottom : c->box.left - origin.left;
        const int to = axis == 0 ? c->box.top - origin.bottom : c->box.right - origin.left;
        for (int k = from; k <= to; ++k) {
            // A child that begins before the origin is skipped whole, since its first cell is
            // already outside: with origin left 100, a child over 98..105 adds nothing. One that
            // runs past the far end still counts up to the last cell.
            if (k < 0 || k >= cellCount) break;
            ++profile[k];
        }
    }
}

void LayoutNodeProjectGrandchildren(const LayoutNode* node, int axis, int32_t* profile,
                                    int cellCount) {
    if (!node) return;
    for (const LayoutNode* c = node->firstChild; c; c = c->next) {
        // All lines are placed relative to the block's box, so they add up in one profile, which
        // must be sized from that same block.
        LayoutNodeProjectChildren(c, node->box, axis, profile, cellCount);
    }
}

int ProfileMeasureRuns(int32_t* profile, int cellCount, int minRun, int* meanRun, int* widestRun,
                       int widestAsLength, int* meanGap, int* widestGapPos, int* widestGap) {
    if (!profile) return 0;
    if (meanRun) *meanRun = 0;
    if (widestRun) *widestRun = 0;
    if (meanGap) *meanGap = 0;
    if (widestGapPos) *widestGapPos = 0;
    if (widestGap) *widestGap = 0;
    // Measuring no cells succeeds with all results 0.
    if (cellCount <= 0) return 1;

    int64_t runSum = 0, gapSum = 0;
    int runCount = 0, gapCount = 0;
    int widestRunLength = 0, widestGapLength = 0;
    bool bridged = false;
    int runLength = 0, runPeak = 0, runStart = 0;

    // The first cell has no predecessor, so it is converted by hand. From here on a rewritten cell
    // of 0 means covered, and any other value is the gap length up to that cell.
    if (profile[0] == 0) {
        profile[0] = 1;
    } else {
        runLength = 1;
        runPeak = profile[0];
        profile[0] = 0;
    }
    // With minRun 0, cells 2 2 0 0 0 2 0 become 0 0 1 2 3 0 1. The runs are 2 and 1, with mean 1
    // after integer division; the gap is 3 and its position is cell 4.
    for (int k = 1; k < cellCount; ++k) {
        const int32_t previous = profile[k - 1];
        if (profile[k] == 0) {
            profile[k] = previous + 1;
            // A run is judged at the first empty cell after it, so a run reaching the last cell
            // would not be counted. The spare cell in each allocated profile prevents that.
            if (previous != 0) continue;
            // The covered run ending at k - 1 is over.
            if (runLength > kThinRunMaxCells || runPeak > 1) {
                // A run that is thick enough but not longer than minRun is neither counted nor
                // bridged; it just separates two gaps.
                if (runLength > minRun) {
                    runSum += runLength;
                    ++runCount;
                    if (runLength > widestRunLength) {
                        widestRunLength = runLength;
                        if (widestRun) *widestRun = widestAsLength != 0 ? runLength : k - 1;
                    }
                }
            } else {
                // The gap carries on as if the thin run were empty: a gap of 4, a thin run of 3
                // and this cell give 3 + 1 + 4 = 8.
                profile[k] = runStart == 0 ? k : runLength + 1 + profile[runStart - 1];
                bridged = true;
            }
            runLength = 0;
            runPeak = 0;
        } else {
            // The depth must be read before the next statement clears the cell.
            runPeak = std::max(runPeak, static_cast<int>(profile[k]));
            profile[k] = 0;
            if (runLength == 0) runStart = k;
            ++runLength;
            // A covered cell after an empty one closes a gap. Space before the first counted run
            // is margin and is left out unless a thin run was bridged, and space after the last
            // run is not closed at all.
            if (previous != 0 && (bridged || runCount > 0)) {
                gapSum += previous;
                ++gapCount;
                bridged = false;
                if (previous > widestGapLength) {
                    widestGapLength = previous;
                    if (widestGapPos) *widestGapPos = k - 1;
                    if (widestGap) *widestGap = previous;
                }
            }
        }
    }
    // Drops the widest run from the mean when it is more than twice the mean. Runs 10, 10, 10, 50:
    // 160 < 200, so the mean becomes 30 / 3 = 10. This needs at least three runs, so the count
    // cannot reach 0. The reported widest run is unaffected.
    if (runCount > 0 && runSum * 2 < int64_t{widestRunLength} * runCount) {
        runSum -= widestRunLength;
        --runCount;
    }
    if (meanRun) *meanRun = runCount > 0 ? static_cast<int>(runSum / runCount) : 0;
    if (meanGap) *meanGap = gapCount > 0 ? static_cast<int>(gapSum / gapCount) : 0;
    return 1;
}

int ProfileLongestRun(int32_t* profile, int cellCount, int* start, int* end, int* length) {
    int best = 0, bestEnd = -1;
    if (profile) {
        int run = 0;
        for (int k = 0; k < cellCount; ++k) {
            run = profile[k] != 0 ? run + 1 : 0;
            profile[k] = run;
            // The first of equally long runs wins. Cells 1 1 0 3 3 3 become 1 2 0 1 2 3, giving
            // start 3, end 5 and length 3; with no covered cell start and end are -1.
            if (run > best) {
                best = run;
                bestEnd = k;
            }
        }
    }
    if (start) *start = best > 0 ? bestEnd - best + 1 : -1;
    if (end) *end = bestEnd;
    if (length) *length = best;
    return best;
}

int LayoutNodeMeasureRows(LayoutNode* node) {
    if (!node || !node->firstChild) return 0;
    const int height = Height(node->box);
    const int children = LayoutNodeCountChildren(node);
    // A single child has no row gap, and the node's own height serves as its row size.
    if (children == 1) {
        node->cand[kCandRowGapSlot] = 0;
        SetLowHalf(node->direction, static_cast<uint16_t>(height));
        return 1;
    }
    Profile profile;
    int cells = 0;
    // On failure the slot and the size keep their earlier values.
    if (LayoutNodeAllocProfile(node, 0, &profile, &cells) != 0) return 0;
    LayoutNodeProjectChildren(node, node->box, 0, profile.get(), cells);
    int run = 0, gap = 0;
    ProfileMeasureRuns(profile.get(), cells, 0, &run, nullptr, 0, &gap, nullptr, nullptr);
    // With no gap and a run as high as the box, the rows overlap and the profile cannot tell them
    // apart.
    if (gap == 0 && run == height) {
        // One unbroken band: judge by the children's typical heights.
        int64_t sum = 0;
        int smallest = 0;
        bool first = true;
        for (const LayoutNode* c = node->firstChild; c; c = c->next) {
            const int typical = LayoutLineTypicalHeight(c);
            sum += typical;
            smallest = first ? typical : std::min(smallest, typical);
            first = false;
        }
        const int64_t mean = sum / children;
        // The mean replaces the band height only if the children plausibly stack and are similar
        // in height. Height 50 with typical heights 30 and 28: mean 29, 150 >= 116 and 29 < 56, so
        // the size is 29. Two children of 30 side by side in height 30 fail with 90 < 120 and keep
        // 30.
        if (int64_t{3} * height >= int64_t{2} * children * mean &&
            mean < int64_t{2} * std::min(run, smallest)) {
            run = static_cast<int>(mean);
        }
    }
    node->cand[kCandRowGapSlot] = static_cast<uint16_t>(gap);
    SetLowHalf(node->direction, static_cast<uint16_t>(run));
    return 1;
}

int LayoutNodeMeasureColumns(LayoutNode* node) {
    if (!node || !node->firstChild) return 0;
    int64_t sum = 0;
    int count = 0;
    for (const LayoutNode* c = node->firstChild; c; c = c->next) {
        Profile profile;
        int cells = 0;
        // One failed child abandons the whole measurement and leaves the slot as it was.
        if (LayoutNodeAllocProfile(c, 1, &profile, &cells) != 0) return 0;
        LayoutNodeProjectChildren(c, c->box, 1, profile.get(), cells);
        int gap = 0;
        // Characters of at most six columns that overlap no other are bridged, so they widen the
        // gap instead of ending it.
        ProfileMeasureRuns(profile.get(), cells, 0, nullptr, nullptr, 0, &gap, nullptr, nullptr);
        // A child without characters adds a gap of 0 and still counts: gaps 4, 6 and 0 average 3.
        sum += gap;
        ++count;
    }
    node->cand[kCandColumnGapSlot] = static_cast<uint16_t>(count > 0 ? sum / count : 0);
    return 1;
}

int LayoutLineTypicalHeight(const LayoutNode* line) {
    if (!line) return 0;
    // The smallest height starts from the line's own box, so it cannot exceed that, while the
    // largest comes from the characters alone.
    int n = 0, lo = Height(line->box), hi = 0;
    int64_t all = 0;
    for (const LayoutNode* c = line->firstChild; c; c = c->next) {
        const int h = Height(c->box);
        lo = std::min(lo, h);
        hi = n == 0 ? h : std::max(hi, h);
        all += h;
        ++n;
    }
    const int mid = (lo + hi) / 2;
    int tall = 0;
    int64_t tallSum = 0;
    for (const LayoutNode* c = line->firstChild; c; c = c->next) {
        const int h = Height(c->box);
        if (h >= mid) {
            ++tall;
            tallSum += h;
        }
    }
    // When tall characters are plentiful or at least half, their mean is the answer: heights 20,
    // 20, 20, 8 have midpoint 14 and give 20. A line without characters returns 0 here, so the
    // divisions below have n of at least 3.
    if (tall >= 15 || 2 * tall >= n) return tall > 0 ? static_cast<int>(tallSum / tall) : 0;
    const int64_t restHalf = (all - hi) / 2;
    // One outlier among three is ignored: 30, 10, 12 gives 11, the mean of the other two.
    if (n == 3 && tall == 1 && int64_t{2} * hi >= 3 * restHalf) return static_cast<int>(restHalf);
    // The tallest stands well above the mean. In a short line it is taken as the height: 30, 10,
    // 10, 10, 12 gives 30. From ten characters on it is treated as an outlier: one 30 and nine of
    // 10 give 10.
    if (3 * (all / n) <= int64_t{2} * hi) {
        if (n < 10) return hi;
        return static_cast<int>((all - hi) / (n - 1));
    }
    return static_cast<int>(all / n);
}

// ---------------------------------------------------------------------------
// Image.

void NormalizeBinaryPalette(base::BITMAPPTR& image) {
    if (!image.header || !image.palette || !image.bits) return;
    if (image.header->bitsPerPixel != 1) return;
    const base::RgbQuad& p0 = image.palette[0];
    const base::RgbQuad& p1 = image.palette[1];
    // Entry 1 must be darker in all three channels; otherwise the image is left alone. A second
    // call therefore changes nothing.
    if (!(p1.blue < p0.blue && p1.green < p0.green && p1.red < p0.red)) return;
    const int64_t width = image.header->width;
    // The height may be negative for top-down bitmaps. Widening first keeps the absolute value
    // from overflowing.
    const int64_t rows = std::abs(int64_t{image.header->height});
    // Rows are padded to 32 bits: a width of 33 takes 8 bytes. The padding bits are inverted along
    // with the pixels.
    const int64_t bytes = width > 0 ? (width + 31) / 32 * 4 * rows : 0;
    for (int64_t i = 0; i < bytes; ++i) image.bits[i] = static_cast<uint8_t>(~image.bits[i]);
    // Bits and palette change together, so each pixel stays dark or light as before, now as pure
    // black or white.
    image.palette[0].blue = image.palette[0].green = image.palette[0].red = 0;
    image.palette[1].blue = image.palette[1].green = image.palette[1].red = 255;
}

}  // namespace lexiscope::layout
