// Whole-tree helpers of the camera-pen image tools, built on the tree's typed
// inserts, frees and copies so that every failure leaves the tree as it was.
#include "engine/layout/tree_tools.h"

#include <algorithm>

#include "engine/layout/node_utils.h"
#include "engine/layout/rect_geometry.h"

namespace lexiscope::layout {

namespace {

// Bounding box of the children of a node with at least one child.
base::Rect16 ChildrenBox(const LayoutNode* node) {
    // Starting from a real child instead of an empty box keeps the origin out of the result. Rows
    // run y-up, so bottom takes the minimum and top the maximum.
    base::Rect16 box = node->firstChild->box;
    for (const LayoutNode* c = node->firstChild->next; c; c = c->next) {
        box.left = std::min(box.left, c->box.left);
        box.bottom = std::min(box.bottom, c->box.bottom);
        box.right = std::max(box.right, c->box.right);
        box.top = std::max(box.top, c->box.top);
    }
    return box;
}

// Codes and scores share the cand array at two slot offsets. The count is carried over as it
// stands, while the loop is clamped so that a count above kMaxCandidates cannot index past either
// run.
void CopyCandidates(LayoutNode* dst, const LayoutNode* src) {
    dst->candCount = src->candCount;
    const int n = std::min<int>(src->candCount, kMaxCandidates);
    for (int i = 0; i < n; ++i) {
        dst->cand[kCandCodeSlot + i] = src->cand[kCandCodeSlot + i];
        dst->cand[kCandScoreSlot + i] = src->cand[kCandScoreSlot + i];
    }
}

// Walks the sibling chain to its end; an empty tree gives null, which the caller passes on as "no
// previous block".
LayoutNode* LastBlock(const LayoutTree* tree) {
    LayoutNode* b = tree->firstBlock;
    while (b && b->next) b = b->next;
    return b;
}

}  // namespace

LayoutNode* LayoutTreeDuplicateFirstBlock(LayoutTree* tree) {
    if (!tree || !tree->firstBlock) return nullptr;
    LayoutNode* source = tree->firstBlock;
    // Null as previous and the source as next put the copy at the head of the list.
    LayoutNode* copy = LayoutTreeAddBlock(tree, nullptr, source, source->box, source->boxValue);
    if (!copy) return nullptr;
    // The copy is already linked into the tree while its lines are filled in, so a failure has to
    // free it again.
    if (!LayoutTreeCopyBlock(tree, copy, source)) {
        LayoutTreeFreeBlock(tree, copy);
        return nullptr;
    }
    return copy;
}

LayoutNode* LayoutTreeGatherCharacters(const LayoutTree* src, LayoutTree* dst) {
    // With src == dst the loop below would reach the block being built and keep appending copies
    // of its own characters.
    if (!src || !dst || src == dst) return nullptr;
    LayoutNode* block = LayoutTreeAddBlock(dst, LastBlock(dst), nullptr, base::Rect16{}, 0);
    if (!block) return nullptr;
    LayoutNode* line = LayoutTreeAddLine(dst, block, nullptr, nullptr, base::Rect16{}, 0);
    if (!line) {
        LayoutTreeFreeBlock(dst, block);
        return nullptr;
    }
    line->mark = kMarkGatheredLine;
    LayoutNode* last = nullptr;
    for (const LayoutNode* b = src->firstBlock; b; b = b->next) {
        for (const LayoutNode* l = b->firstChild; l; l = l->next) {
            for (const LayoutNode* c = l->firstChild; c; c = c->next) {
                // Passing the last added character as previous keeps src's reading order; it is
                // null for the first one.
                LayoutNode* ch = LayoutTreeAddChar(dst, line, last, nullptr, c->box, c->boxValue);
                if (!ch) {
                    LayoutTreeFreeBlock(dst, block);
                    return nullptr;
                }
                CopyCandidates(ch, c);
                ch->flag = kFlagGatheredChar;
                last = ch;
            }
        }
    }
    // That src holds no characters shows only after the walk. This exit must precede ChildrenBox,
    // which reads firstChild unchecked.
    if (!line->firstChild) {
        LayoutTreeFreeBlock(dst, block);
        return nullptr;
    }
    line->box = ChildrenBox(line);
    block->box = line->box;
    return block;
}

int LayoutTreeMergeOverlappingChars(LayoutTree* tree) {
    if (!tree) return 0;
    int freed = 0;
    for (LayoutNode* block = tree->firstBlock; block; block = block->next) {
        block->lineType = kLineTypeHorizontal;
        for (LayoutNode* line = block->firstChild; line; line = line->next) {
            for (LayoutNode* c = line->firstChild; c; c = c->next) {
                // c's box grows with each join, so scan the rest again after one.
                bool joined = true;
                // Example with shared rows: c spans columns 0..10, then come 20..30 and 8..22. The
                // first pass skips 20..30 and joins 8..22, so c becomes 0..22 and only the rescan
                // finds 20..30.
                while (joined) {
                    joined = false;
                    for (LayoutNode* d = c->next; d; d = d->next) {
                        if (!Rect16Intersects(c->box, d->box)) continue;
                        // The union must be taken before d is freed, and the break keeps the loop
                        // from reading d->next afterwards.
                        Rect16Union(c->box, d->box, &c->box);
                        LayoutTreeFreeChar(tree, d);
                        ++freed;
                        joined = true;
                        break;
                    }
                }
            }
        }
    }
    return freed;
}

LayoutNode* LayoutTreeExtractCharsInRect(LayoutTree* tree, base::Rect16 rect) {
    if (!tree || !tree->firstBlock || !tree->firstBlock->firstChild) return nullptr;
    LayoutNode* first = tree->firstBlock;
    LayoutNode* source = first->firstChild;
    auto inside = [&rect](const LayoutNode* c) {
        // Integer division drops the half: edges 10 and 15 give centre 12, which a rectangle
        // starting at 12 still takes in.
        const int cx = (c->box.left + c->box.right) / 2;
        const int cy = (c->box.top + c->box.bottom) / 2;
        return cx >= rect.left && cx <= rect.right && cy >= rect.bottom && cy <= rect.top;
    };
    bool any = false;
    // Testing before anything is allocated leaves the tree untouched when nothing matches, and
    // guarantees ChildrenBox a child later.
    for (const LayoutNode* c = source->firstChild; c && !any; c = c->next) any = inside(c);
    if (!any) return nullptr;
    LayoutNode* block = LayoutTreeAddBlock(tree, first, first->next, rect, 0);
    if (!block) return nullptr;
    LayoutNode* line = LayoutTreeAddLine(tree, block, nullptr, nullptr, rect, 0);
    if (!line) {
        LayoutTreeFreeBlock(tree, block);
        return nullptr;
    }
    LayoutNode* last = nullptr;
    for (LayoutNode* c = source->firstChild; c;) {
        // The successor is saved first because the move relinks c into the new line.
        LayoutNode* following = c->next;
        if (inside(c)) {
            LayoutNodeMoveBetween(c, line, last, nullptr);
            last = c;
        }
        c = following;
    }
    // The new line and block carried the search rectangle until now; the moved characters may
    // stick out of it or fill only part.
    line->box = ChildrenBox(line);
    block->box = line->box;
    LayoutNodeGrowToChildren(source, 1);
    return block;
}

}  // namespace lexiscope::layout
