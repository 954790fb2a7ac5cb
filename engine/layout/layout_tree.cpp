// The layout tree's pool, free list, typed inserts and frees, moves, sorts and
// copies. Layout analysis builds the page tree with these; the recognisers and
// post-processing extend and read it.
//
// Notes:
//  1. Allocation takes the free-list head; when the list is empty it threads up
//     to `growth` untouched pool nodes, never at or past `capacity`. Freeing
//     pushes on the front, so the node freed last is handed out next.
//  2. Sorts are selection sorts by relinking: the extreme remaining child is
//     moved to the front with LayoutNodeMoveChild, so picking the greatest key
//     each time gives ascending order.
#include "engine/layout/layout_tree.h"

#include <algorithm>
#include <cstdlib>

#include "engine/base/file_map.h"

namespace lexiscope::layout {

namespace {

// Left and bottom edges of this value are not taken by LayoutNodeMoveChild.
constexpr int16_t kUnsetEdge = -1;
// Start values of LayoutBlockFitLines' bounding box.
constexpr int16_t kFitStartLow = 9999;
// Start values of LayoutNodeFitToChildren's bounding box.
constexpr int16_t kFitChildrenStartLow = 32767;

// Unlinks a node from its sibling list. `firstSlot` is the list's head (the
// parent's first child or the tree's first block); it is fixed when the node
// was first. A null slot is skipped.
void UnlinkSibling(LayoutNode* node, LayoutNode** firstSlot) {
    // Only the neighbours and the head change. The node keeps its own prev and next, which
    // MoveChildImpl then overwrites and PushFree partly reuses.
    if (node->next) node->next->prev = node->prev;
    if (node->prev) {
        node->prev->next = node->next;
    } else if (firstSlot) {
        *firstSlot = node->next;
    }
}

// Links the first `count` nodes of `pool` in pool order; returns the head.
LayoutNode* LinkPoolNodes(LayoutNode* pool, uint32_t count) {
    // An empty range has no last node to terminate, so it yields an empty list before pool[count -
    // 1] is touched.
    if (!pool || count == 0) return nullptr;
    for (uint32_t i = 0; i + 1 < count; ++i) pool[i].next = &pool[i + 1];
    pool[count - 1].next = nullptr;
    return pool;
}

// Reuses `next` as the free-list link, so a caller walking siblings must save the following node
// first. The node must be in use and already out of its sibling list; pushed twice, it would also
// be handed out twice. Its other fields stay as they are until NodeInit sets them again.
void PushFree(LayoutTree* tree, LayoutNode* node) {
    node->next = tree->freeList;
    tree->freeList = node;
    --tree->inUse;
}

// Box growth of a move: the parent covers the node.
void GrowParentBox(LayoutNode* parent, const LayoutNode* node, bool hadChildren,
                   bool skipUnsetEdges) {
    // A node without a kind yet has no say in the parent's box.
    if (node->kind == kKindUnset) return;
    // The first child replaces the parent's box outright, so an old, larger box does not survive;
    // its edges are taken even when they are -1.
    if (!hadChildren) {
        parent->box = node->box;
        return;
    }
    base::Rect16& p = parent->box;
    const base::Rect16& n = node->box;
    // Left and bottom are minima, so an edge of -1 would beat any real coordinate: with a parent
    // left of 40 and a node left of -1, the parent keeps 40 when unset edges are skipped and drops
    // to -1 when they are not. Right and top are maxima, where -1 cannot win over a real edge, so
    // they need no test.
    if (!(skipUnsetEdges && n.left == kUnsetEdge)) p.left = std::min(p.left, n.left);
    if (!(skipUnsetEdges && n.bottom == kUnsetEdge)) p.bottom = std::min(p.bottom, n.bottom);
    p.right = std::max(p.right, n.right);
    p.top = std::max(p.top, n.top);
}

// Moves a node to the front of newParent's children. The two parents may be the same node, which
// is how the sorts use it. The old parent's box is not shrunk. With a null oldParent the siblings
// are still joined up, but no list head is corrected, so that suits a node that is not first in a
// list.
void MoveChildImpl(LayoutNode* oldParent, LayoutNode* node, LayoutNode* newParent,
                   bool skipUnsetEdges) {
    if (!node || !newParent) return;
    // Whether the new parent had children is judged before the node leaves
    // its old list, so sorting a single child keeps the parent's box.
    const bool hadChildren = newParent->firstChild != nullptr;
    UnlinkSibling(node, oldParent ? &oldParent->firstChild : nullptr);
    node->prev = nullptr;
    // Read after the unlinking: if the node was the first child of this same parent, the head has
    // already moved on and the node is not linked to itself.
    node->next = newParent->firstChild;
    if (node->next) node->next->prev = node;
    newParent->firstChild = node;
    node->parent = newParent;
    GrowParentBox(newParent, node, hadChildren, skipUnsetEdges);
}

// Selection sort to the front. `Better(candidate, best)` says whether the
// candidate replaces the best so far (scanning from the cursor). Order values
// other than 0 and 1 pick the cursor every time, reversing the list.
template <class Better>
void SortToFront(LayoutNode* node, int order, bool plainMove, Better better) {
    // Nodes ahead of the cursor are done; the scan covers the cursor and what follows it. For keys
    // 30, 10, 20 and order 1, 30 is picked and stays in front, then 20 moves ahead of it, then 10,
    // giving 10, 20, 30. Each move also runs the parent's box growth, so a sort can widen the
    // parent's box but not shrink it.
    if (!node) return;
    LayoutNode* cursor = node->firstChild;
    while (cursor) {
        LayoutNode* pick = cursor;
        if (order == 0 || order == 1) {
            for (LayoutNode* c = cursor->next; c; c = c->next) {
                if (better(c, pick, order)) pick = c;
            }
        }
        // Saved before the move, which rewrites the picked node's `next`.
        LayoutNode* following = cursor->next;
        if (plainMove) {
            LayoutNodeMoveChildPlain(node, pick, node);
        } else {
            LayoutNodeMoveChild(node, pick, node);
        }
        // When another node was picked, the cursor has not been placed yet and must be compared
        // again, now with one node fewer behind it.
        if (pick == cursor) cursor = following;
    }
}

// Two-key comparison: order 1 picks the greatest (first met among complete
// ties), order 0 the least.
bool PicksByTwoKeys(int k1, int k2, int best1, int best2, int order) {
    // Strict comparisons keep the first of fully equal nodes as the pick. It goes to the front
    // first and its equals then pass it, so complete ties end up in reverse order.
    if (order == 1) return k1 > best1 || (k1 == best1 && k2 > best2);
    return k1 < best1 || (k1 == best1 && k2 < best2);
}

// One-key comparison where equal keys keep their order: the last one met
// among equals is picked.
bool PicksByOneKeyLast(int k, int best, int order) {
    // Picking the last of equal nodes first puts it behind the others in the finished list: for
    // equal A, B the first pass gives B, A and the second A, B.
    return order == 1 ? k >= best : k <= best;
}

// Both edges count, so left 10 and right 19 give 10. The result wraps to 16 bits: a box with left
// 20 and right 10 gives 65527 and sorts among the widest.
int WidthU16(const LayoutNode* n) {
    return static_cast<uint16_t>(n->box.right - n->box.left + 1);
}

// Completes a character made by LayoutTreeAddChar, which has already set the box, box value, kind
// and links. `extra` is not carried over and keeps the 0 from NodeInit.
void CopyCharacterFields(LayoutNode* dst, const LayoutNode* src) {
    dst->candCount = src->candCount;
    // candCount doubles as a state word in some stages; only real candidate
    // slots are copied.
    const int n = std::min<int>(src->candCount, kMaxCandidates);
    // Codes and scores sit in two separate ranges of `cand`, and index i in both belongs to the
    // same candidate.
    for (int i = 0; i < n; ++i) {
        dst->cand[kCandCodeSlot + i] = src->cand[kCandCodeSlot + i];
        dst->cand[kCandScoreSlot + i] = src->cand[kCandScoreSlot + i];
    }
    dst->lineType = src->lineType;
    dst->flag = src->flag;
    dst->mark = src->mark;
    dst->direction = src->direction;
}

// Leaves the destination's kind, links, candidates and `extra` alone, so it can be applied to a
// node that is already in a tree.
void CopyGeometryFields(LayoutNode* dst, const LayoutNode* src) {
    dst->box = src->box;
    dst->boxValue = src->boxValue;
    dst->lineType = src->lineType;
    dst->flag = src->flag;
    dst->mark = src->mark;
    dst->direction = src->direction;
}

}  // namespace

// ---------------------------------------------------------------------------
// Policy-dependent operations.

template <class Policy>
void LayoutTreeOps<Policy>::NodeInit(LayoutNode* node, base::Rect16 box, uint16_t boxValue,
                                     int32_t kind, LayoutNode* prev, LayoutNode* next,
                                     LayoutNode* parent, LayoutNode* firstChild) {
    // Sets the node's own fields only; neighbours and parent are linked by the Add functions.
    // Candidate slots are not cleared: the count of 0 is what marks them as empty.
    if (!node) return;
    node->box = box;
    node->boxValue = boxValue;
    node->kind = kind;
    node->prev = prev;
    node->next = next;
    node->parent = parent;
    node->firstChild = firstChild;
    node->extra = 0;
    node->lineType = 0;
    node->candCount = 0;
    // Under a policy without this flag a recycled node keeps the three values from its earlier
    // use, so code using such a tree must set them before reading them.
    if constexpr (Policy::kClearsFlagMarkDirection) {
        node->flag = 0;
        node->mark = 0;
        node->direction = 0;
    }
}

// Hands out an initialised node but does not hook it into any list, and does not count it as a
// character, line or block. Returns null when there is no pool or when the free list is empty and
// the whole pool has been threaded.
template <class Policy>
LayoutNode* LayoutTreeOps<Policy>::AllocNode(LayoutTree* tree, base::Rect16 box, uint16_t boxValue,
                                             int32_t kind, LayoutNode* prev, LayoutNode* next,
                                             LayoutNode* parent, LayoutNode* firstChild) {
    if (!tree || !tree->pool) return nullptr;
    if (!tree->freeList) {
        // This test also keeps the unsigned subtraction below from wrapping.
        if (tree->threaded >= tree->capacity) return nullptr;
        // A growth of 0 would never make progress; thread at least one node.
        const uint32_t step = std::min(tree->capacity - tree->threaded, std::max(tree->growth, 1u));
        // With capacity 100, 96 nodes threaded and a growth of 10, the step is 4, so the last
        // batch ends exactly at the pool's end.
        tree->freeList = LinkPoolNodes(tree->pool + tree->threaded, step);
        tree->threaded += step;
    }
    LayoutNode* node = tree->freeList;
    // The head must advance before NodeInit, which overwrites the `next` that still holds the free
    // link.
    tree->freeList = node->next;
    ++tree->inUse;
    NodeInit(node, box, boxValue, kind, prev, next, parent, firstChild);
    return node;
}

// Inserts between prev and next, which must be neighbours in this line's list, or null at its
// ends. Passing null for both on a line that has characters would replace its list with the new
// one alone. Nothing is linked or counted unless the allocation succeeds, and the line's box is
// not grown.
template <class Policy>
LayoutNode* LayoutTreeOps<Policy>::AddChar(LayoutTree* tree, LayoutNode* line, LayoutNode* prev,
                                           LayoutNode* next, base::Rect16 box, uint16_t boxValue) {
    if (!line) return nullptr;
    LayoutNode* ch = AllocNode(tree, box, boxValue, kKindChar, prev, next, line, nullptr);
    if (!ch) return nullptr;
    if (next) next->prev = ch;
    if (prev) {
        prev->next = ch;
    } else {
        line->firstChild = ch;
    }
    ++tree->charCount;
    return ch;
}

// Follows the same neighbour rules as AddChar, with the block as parent. The line starts without
// characters, and BlockFitLines would free it if it were still empty then.
template <class Policy>
LayoutNode* LayoutTreeOps<Policy>::AddLine(LayoutTree* tree, LayoutNode* block, LayoutNode* prev,
                                           LayoutNode* next, base::Rect16 box, uint16_t boxValue) {
    if (!block) return nullptr;
    LayoutNode* line = AllocNode(tree, box, boxValue, kKindLine, prev, next, block, nullptr);
    if (!line) return nullptr;
    if constexpr (Policy::kClearsFlagMarkDirection) line->mark = 0;
    if (next) next->prev = line;
    if (prev) {
        prev->next = line;
    } else {
        block->firstChild = line;
    }
    ++tree->lineCount;
    return line;
}

// Blocks have no parent node; their list hangs from tree->firstBlock, so that is the head to set
// when prev is null. A null tree is caught by AllocNode, before the tree is used here.
template <class Policy>
LayoutNode* LayoutTreeOps<Policy>::AddBlock(LayoutTree* tree, LayoutNode* prev, LayoutNode* next,
                                            base::Rect16 box, uint16_t boxValue) {
    LayoutNode* block = AllocNode(tree, box, boxValue, kKindBlock, prev, next, nullptr, nullptr);
    if (!block) return nullptr;
    if (next) next->prev = block;
    if (prev) {
        prev->next = block;
    } else {
        tree->firstBlock = block;
    }
    ++tree->blockCount;
    return block;
}

// The parent link is what finds the list head. If it is null, only the siblings are joined up.
template <class Policy>
void LayoutTreeOps<Policy>::FreeChar(LayoutTree* tree, LayoutNode* ch) {
    if (!tree || !ch) return;
    UnlinkSibling(ch, ch->parent ? &ch->parent->firstChild : nullptr);
    PushFree(tree, ch);
    --tree->charCount;
}

// Frees the line together with its characters: a line of three characters lowers inUse by 4,
// charCount by 3 and lineCount by 1.
template <class Policy>
void LayoutTreeOps<Policy>::FreeLine(LayoutTree* tree, LayoutNode* line) {
    if (!tree || !line) return;
    UnlinkSibling(line, line->parent ? &line->parent->firstChild : nullptr);
    for (LayoutNode* ch = line->firstChild; ch;) {
        // FreeChar turns `next` into a free-list link, so the walk must read it beforehand.
        LayoutNode* following = ch->next;
        FreeChar(tree, ch);
        ch = following;
    }
    // Pushed after its characters, so the line's node is the first to be handed out again.
    PushFree(tree, line);
    --tree->lineCount;
}

// Frees the block with all its lines and their characters. The head passed for unlinking is the
// tree's own, since a block has no parent to hold it.
template <class Policy>
void LayoutTreeOps<Policy>::FreeBlock(LayoutTree* tree, LayoutNode* block) {
    if (!tree || !block) return;
    UnlinkSibling(block, &tree->firstBlock);
    for (LayoutNode* line = block->firstChild; line;) {
        LayoutNode* following = line->next;
        FreeLine(tree, line);
        line = following;
    }
    PushFree(tree, block);
    --tree->blockCount;
}

// Returns a bare node to the free list. It is not unlinked, its children are not freed and, apart
// from inUse, no count changes, so the caller must have dealt with all of these.
template <class Policy>
void LayoutTreeOps<Policy>::FreeNode(LayoutTree* tree, LayoutNode* node) {
    if (!tree || !node) return;
    PushFree(tree, node);
}

// Drops lines without characters and refits the others to their characters. The block's own box is
// left as it was, even when lines disappear.
template <class Policy>
void LayoutTreeOps<Policy>::BlockFitLines(LayoutTree* tree, LayoutNode* block) {
    if (!block) return;
    for (LayoutNode* line = block->firstChild; line;) {
        LayoutNode* following = line->next;
        if (!line->firstChild) {
            FreeLine(tree, line);
        } else {
            // The low edges start high and the high edges at 0, so the first character normally
            // sets all four. Characters spanning 12 to 20 and 25 to 31 give left 12 and right 31.
            base::Rect16 fit{kFitStartLow, 0, 0, kFitStartLow};
            for (LayoutNode* ch = line->firstChild; ch; ch = ch->next) {
                // Kind and parent are restored along the way, so characters linked in by other
                // means can later be freed through their line.
                ch->kind = kKindChar;
                ch->parent = line;
                fit.left = std::min(fit.left, ch->box.left);
                fit.bottom = std::min(fit.bottom, ch->box.bottom);
                fit.right = std::max(fit.right, ch->box.right);
                fit.top = std::max(fit.top, ch->box.top);
            }
            line->box = fit;
            line->kind = kKindLine;
        }
        line = following;
    }
}

// Starts the free list afresh from the pool's first node and forgets the old one, so nodes still
// in use would be handed out again; call it only on a tree with none. A count of 0 is fine: the
// first AllocNode then threads a batch. The counters are not reset.
template <class Policy>
void LayoutTreeOps<Policy>::ThreadPool(LayoutTree* tree, uint32_t count) {
    if (!tree || !tree->pool) return;
    const uint32_t n = std::min(count, tree->capacity);
    tree->freeList = LinkPoolNodes(tree->pool, n);
    tree->threaded = n;
}

// Gives the tree a pool of its own with a fixed number of nodes; only the part threaded at once
// and the growth are chosen by the caller. The tree is reset first, so a pool it already owns must
// be destroyed beforehand or its pointer is lost.
template <class Policy>
bool LayoutTreeOps<Policy>::CreatePool(LayoutTree* tree, uint32_t threadedNow, uint32_t growth) {
    if (!tree) return false;
    *tree = LayoutTree{};
    // The pool is always cleared: nodes handed out for the first time then
    // hold zeros rather than whatever the allocator left there.
    tree->pool = static_cast<LayoutNode*>(
        base::AllocZeroed(1, static_cast<int32_t>(sizeof(LayoutNode) * kImageToolsPoolNodes)));
    // The tree is left with a null pool, so later allocations from it return null.
    if (!tree->pool) return false;
    tree->capacity = kImageToolsPoolNodes;
    tree->growth = growth;
    ThreadPool(tree, threadedNow);
    return true;
}

// Invalidates every node pointer taken from the tree. The null pool makes a second call do nothing
// and AllocNode return null; the counters keep their last values.
template <class Policy>
void LayoutTreeOps<Policy>::DestroyPool(LayoutTree* tree) {
    if (!tree || !tree->pool) return;
    std::free(tree->pool);
    tree->pool = nullptr;
    tree->freeList = nullptr;
    tree->firstBlock = nullptr;
}

// The member bodies live in this source file, so other files can link only against the policies
// instantiated here. A new policy needs its own line.
template struct LayoutTreeOps<MainTreePolicy>;
template struct LayoutTreeOps<ImageToolsTreePolicy>;
template struct LayoutTreeOps<CjkTreePolicy>;

// ---------------------------------------------------------------------------
// Main tree entry points.

int LayoutTreeInit(LayoutNode* pool, LayoutTree* tree, uint32_t capacity, uint32_t threadedNow,
                   uint32_t growth) {
    // Puts the tree on a pool supplied by the caller, which must hold at least `capacity` nodes
    // and outlive the tree. The pool is not cleared here.
    if (!tree) return 0;
    *tree = LayoutTree{};
    tree->pool = pool;
    if (!pool) return 0;
    tree->capacity = capacity;
    tree->growth = growth;
    MainTreeOps::ThreadPool(tree, threadedNow);
    return 1;
}

// Nothing to free: the pool given to LayoutTreeInit stays with its owner. A pool made by
// LayoutTreeCreatePool goes through LayoutTreeDestroyPool instead.
void LayoutTreeRelease(LayoutTree* /*tree*/) {}

LayoutNode* LayoutTreeAllocNode(LayoutTree* tree, base::Rect16 box, uint16_t boxValue, int32_t kind,
                                LayoutNode* prev, LayoutNode* next, LayoutNode* parent,
                                LayoutNode* firstChild) {
    // The main-tree entry points from here on bind the shared code to MainTreePolicy; null checks
    // and return values are those of the template members.
    return MainTreeOps::AllocNode(tree, box, boxValue, kind, prev, next, parent, firstChild);
}

void LayoutNodeInit(LayoutNode* node, base::Rect16 box, uint16_t boxValue, int32_t kind,
                    LayoutNode* prev, LayoutNode* next, LayoutNode* parent,
                    LayoutNode* firstChild) {
    MainTreeOps::NodeInit(node, box, boxValue, kind, prev, next, parent, firstChild);
}

LayoutNode* LayoutTreeAddChar(LayoutTree* tree, LayoutNode* line, LayoutNode* prev,
                              LayoutNode* next, base::Rect16 box, uint16_t boxValue) {
    return MainTreeOps::AddChar(tree, line, prev, next, box, boxValue);
}

LayoutNode* LayoutTreeAddLine(LayoutTree* tree, LayoutNode* block, LayoutNode* prev,
                              LayoutNode* next, base::Rect16 box, uint16_t boxValue) {
    return MainTreeOps::AddLine(tree, block, prev, next, box, boxValue);
}

LayoutNode* LayoutTreeAddBlock(LayoutTree* tree, LayoutNode* prev, LayoutNode* next, base::Rect16 box,
                               uint16_t boxValue) {
    return MainTreeOps::AddBlock(tree, prev, next, box, boxValue);
}

void LayoutTreeFreeChar(LayoutTree* tree, LayoutNode* ch) { MainTreeOps::FreeChar(tree, ch); }
void LayoutTreeFreeLine(LayoutTree* tree, LayoutNode* line) { MainTreeOps::FreeLine(tree, line); }
void LayoutTreeFreeBlock(LayoutTree* tree, LayoutNode* block) {
    MainTreeOps::FreeBlock(tree, block);
}
void LayoutTreeFreeNode(LayoutTree* tree, LayoutNode* node) { MainTreeOps::FreeNode(tree, node); }
void LayoutBlockFitLines(LayoutTree* tree, LayoutNode* block) {
    MainTreeOps::BlockFitLines(tree, block);
}

namespace {

// Frees every character of a line (walking the saved next links, so a
// damaged parent link cannot stall the loop) and leaves it childless.
void FreeCharacters(LayoutTree* tree, LayoutNode* line) {
    for (LayoutNode* ch = line->firstChild; ch;) {
        LayoutNode* following = ch->next;
        LayoutTreeFreeChar(tree, ch);
        ch = following;
    }
    // Each free corrects the head through the character's parent link. Should that link name
    // another node, this line would still point at a freed character without this reset.
    line->firstChild = nullptr;
}

// The same for the lines of a block.
void FreeLines(LayoutTree* tree, LayoutNode* block) {
    for (LayoutNode* line = block->firstChild; line;) {
        LayoutNode* following = line->next;
        LayoutTreeFreeLine(tree, line);
        line = following;
    }
    block->firstChild = nullptr;
}

}  // namespace

// Makes dstLine a deep copy of srcLine, replacing its characters. The source may belong to another
// tree, since it is only read; new nodes come from `tree`, which must be the one that owns
// dstLine.
int LayoutTreeCopyLine(LayoutTree* tree, LayoutNode* dstLine, const LayoutNode* srcLine) {
    if (!tree || !dstLine || !srcLine) return 0;
    // Without this exit a line copied onto itself would lose its characters before they were read.
    if (dstLine == srcLine) return 1;
    FreeCharacters(tree, dstLine);
    CopyGeometryFields(dstLine, srcLine);
    LayoutNode* last = nullptr;
    for (const LayoutNode* src = srcLine->firstChild; src; src = src->next) {
        // Passing the last copy as prev appends each character, so the source order is kept
        // without walking the list again.
        LayoutNode* ch = LayoutTreeAddChar(tree, dstLine, last, nullptr, src->box, src->boxValue);
        if (!ch) {
            // When the pool runs out the line is left childless rather than half copied, though
            // its geometry is already that of the source.
            FreeCharacters(tree, dstLine);
            return 0;
        }
        CopyCharacterFields(ch, src);
        last = ch;
    }
    return 1;
}

// Does for a block what LayoutTreeCopyLine does for a line. The existing lines are freed first, so
// their nodes are available for the copy.
int LayoutTreeCopyBlock(LayoutTree* tree, LayoutNode* dstBlock, const LayoutNode* srcBlock) {
    if (!tree || !dstBlock || !srcBlock) return 0;
    if (dstBlock == srcBlock) return 1;
    FreeLines(tree, dstBlock);
    CopyGeometryFields(dstBlock, srcBlock);
    LayoutNode* last = nullptr;
    for (const LayoutNode* src = srcBlock->firstChild; src; src = src->next) {
        LayoutNode* line = LayoutTreeAddLine(tree, dstBlock, last, nullptr, src->box, src->boxValue);
        if (!line) return 0;
        // The new line has only its box and box value so far; this call adds its remaining fields
        // and its characters.
        if (!LayoutTreeCopyLine(tree, line, src)) {
            FreeLines(tree, dstBlock);
            return 0;
        }
        last = line;
    }
    return 1;
}

int LayoutTreeCopyPage(const LayoutTree* src, LayoutTree* dst) {
    // A tree copied into itself would keep meeting its own new blocks at the end of the list until
    // the pool ran out.
    if (!src || !dst || src == dst) return 0;
    // Finds the tail, so the copied blocks follow any that dst already holds.
    LayoutNode* last = dst->firstBlock;
    while (last && last->next) last = last->next;
    for (const LayoutNode* block = src->firstBlock; block; block = block->next) {
        LayoutNode* copy = LayoutTreeAddBlock(dst, last, nullptr, block->box, block->boxValue);
        if (!copy) return 0;
        if (!LayoutTreeCopyBlock(dst, copy, block)) {
            for (LayoutNode* b = dst->firstBlock; b;) {
                LayoutNode* following = b->next;
                LayoutTreeFreeBlock(dst, b);
                b = following;
            }
            dst->firstBlock = nullptr;
            return 0;
        }
        last = copy;
    }
    return 1;
}

// These three pool functions do not depend on the policy in their bodies, so a tree created here
// also works with the main-tree inserts and frees.
bool LayoutTreeCreatePool(LayoutTree* tree, uint32_t threadedNow, uint32_t growth) {
    return ImageToolsTreeOps::CreatePool(tree, threadedNow, growth);
}
void LayoutTreeDestroyPool(LayoutTree* tree) { ImageToolsTreeOps::DestroyPool(tree); }
void LayoutTreeThreadPool(LayoutTree* tree, uint32_t count) {
    ImageToolsTreeOps::ThreadPool(tree, count);
}

LayoutNode* LayoutTreeFirstBlock(const LayoutTree* tree) {
    return tree ? tree->firstBlock : nullptr;
}
bool LayoutTreeIsEmpty(const LayoutTree* tree) { return !tree || !tree->firstBlock; }
// The counts are kept up to date by the Add and Free functions, not found by walking the tree.
// Moves leave them unchanged, and so does LayoutTreeFreeNode.
uint32_t LayoutTreeBlockCount(const LayoutTree* tree) { return tree ? tree->blockCount : 0; }
uint32_t LayoutTreeLineCount(const LayoutTree* tree) { return tree ? tree->lineCount : 0; }
int32_t LayoutTreeCharCount(const LayoutTree* tree) { return tree ? tree->charCount : 0; }

// ---------------------------------------------------------------------------
// Node operations.

bool LayoutNodeHasNoChildren(const LayoutNode* node) { return !node || !node->firstChild; }

void LayoutNodeMoveChild(LayoutNode* oldParent, LayoutNode* node, LayoutNode* newParent) {
    MoveChildImpl(oldParent, node, newParent, /*skipUnsetEdges=*/true);
}

void LayoutNodeMoveChildPlain(LayoutNode* oldParent, LayoutNode* node, LayoutNode* newParent) {
    MoveChildImpl(oldParent, node, newParent, /*skipUnsetEdges=*/false);
}

// Unlike the growth on a move, this computes the box anew and so can shrink it. Unset edges of -1
// are not skipped. A node without children gets left and bottom 32767 and right and top 0, an
// inverted box that callers must expect.
void LayoutNodeFitToChildren(LayoutNode* node) {
    if (!node) return;
    base::Rect16 fit{kFitChildrenStartLow, 0, 0, kFitChildrenStartLow};
    for (LayoutNode* c = node->firstChild; c; c = c->next) {
        fit.left = std::min(fit.left, c->box.left);
        fit.bottom = std::min(fit.bottom, c->box.bottom);
        fit.right = std::max(fit.right, c->box.right);
        fit.top = std::max(fit.top, c->box.top);
        c->parent = node;
    }
    node->box = fit;
}

// Order 1 gives ascending left edges, with the right edge deciding between equals, and order 0
// descending ones. Lefts and rights (10, 50), (10, 40), (5, 90) become (5, 90), (10, 40), (10, 50)
// under order 1.
void LayoutTreeSortChildren(LayoutNode* node, int order) {
    SortToFront(node, order, false, [](const LayoutNode* c, const LayoutNode* best, int o) {
        return PicksByTwoKeys(c->box.left, c->box.right, best->box.left, best->box.right, o);
    });
}

// Top is the larger vertical edge of a box; order 1 puts the smallest top first and settles equal
// tops by the smaller bottom.
void LayoutTreeSortChildrenByTop(LayoutNode* node, int order) {
    SortToFront(node, order, false, [](const LayoutNode* c, const LayoutNode* best, int o) {
        return PicksByTwoKeys(c->box.top, c->box.bottom, best->box.top, best->box.bottom, o);
    });
}

// Nodes with equal left edges keep their order. The plain move is used, so a child's left or
// bottom edge of -1 does reach the parent's box.
void LayoutNodeSortChildrenByLeft(LayoutNode* node, int order) {
    SortToFront(node, order, true, [](const LayoutNode* c, const LayoutNode* best, int o) {
        return PicksByOneKeyLast(c->box.left, best->box.left, o);
    });
}

// Stable like the sort by left, but it moves nodes with unset edges skipped, so an edge of -1 does
// not pull the parent's box down.
void LayoutNodeSortChildrenByRight(LayoutNode* node, int order) {
    SortToFront(node, order, false, [](const LayoutNode* c, const LayoutNode* best, int o) {
        return PicksByOneKeyLast(c->box.right, best->box.right, o);
    });
}

// Compares the wrapped 16-bit widths, so an inverted box counts by its wrapped value; order 1 puts
// the narrowest child first.
void LayoutNodeSortChildrenByWidth(LayoutNode* node, int order) {
    SortToFront(node, order, true, [](const LayoutNode* c, const LayoutNode* best, int o) {
        return PicksByOneKeyLast(WidthU16(c), WidthU16(best), o);
    });
}

}  // namespace lexiscope::layout
