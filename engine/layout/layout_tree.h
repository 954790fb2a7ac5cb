// The layout tree: page -> block -> line -> character, every node taken from
// one fixed pool that the tree threads into a free list. Layout analysis builds
// it, the recognisers fill the character nodes, post-processing reads it back.
//
//   LayoutNode, LayoutTree, LineFinderBuffer     the shared byte layouts
//   IsVerticalDirection, DirectionHalf, SizeHalf the direction word
//   LayoutTreeOps<Policy>                        allocation, typed insert/free,
//                                                pool creation, per tree variant
//   LayoutTreeInit ... LayoutTreeCopyPage        the main tree's entry points
//   LayoutNodeMoveChild, sorts, counters         policy-free node operations
//
// Notes:
//  1. The tree owns only links. The pool belongs to whoever provided it: the
//     caller's buffer for the main tree, LayoutTreeCreatePool otherwise.
//  2. Three variants share every operation: the main tree, the image-tools
//     tree (pool of 65,535 nodes made by LayoutTreeCreatePool) and the CJK
//     recognisers' tree, whose allocation keeps a reused node's flag, mark and
//     direction. They differ only in their policy type.
//  3. No operation recurses and none allocates per node.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/base/rect16.h"

namespace lexiscope::layout {

// Node kinds.
constexpr int32_t kKindUnset = 0;  // not yet set: does not widen a parent when moved
constexpr int32_t kKindChar = 1;
constexpr int32_t kKindLine = 4;
constexpr int32_t kKindBlock = 8;

// Line types of blocks and lines.
constexpr uint32_t kLineTypeVertical = 1001;
constexpr uint32_t kLineTypeHorizontal = 1002;

// Direction halves (high 16 bits of the direction word).
constexpr uint16_t kDirectionHorizontal = 0;
constexpr uint16_t kDirectionVertical = 1;
constexpr uint16_t kDirectionUndecided = 4;  // only during the CJK direction votes

// Line mark that keeps a line out of the CJK post-processing.
constexpr int16_t kMarkSkipCjkPostprocess = 64;

// Candidate slots: codes, auxiliary values, scores (lower is better).
constexpr int kCandidateSlots = 31;
constexpr int kMaxCandidates = 10;
constexpr int kCandCodeSlot = 0;
constexpr int kCandAuxSlot = 10;
constexpr int kCandScoreSlot = 20;
// Blocks and lines keep their mean row gap and mean column gap in slots 0, 1.
constexpr int kCandRowGapSlot = 0;
constexpr int kCandColumnGapSlot = 1;
constexpr uint16_t kGapNotMeasured = 999;

// One pooled node; the same record for blocks, lines and characters.
struct LayoutNode {
    uint8_t flag;           // general flag
    uint8_t spare;          // untouched by the tree operations
    int16_t mark;           // mark bits of a line (kMarkSkipCjkPostprocess, ...)
    base::Rect16 box;             // y-up, inclusive; turned when the direction is vertical
    uint16_t boxValue;      // travels with the box
    uint16_t padBox;        // alignment
    int32_t kind;           // kKindChar, kKindLine, kKindBlock or kKindUnset
    uint16_t extra;         // cleared by allocation
    uint16_t candCount;     // number of candidates of a character (also a state word)
    uint16_t cand[kCandidateSlots];  // codes 0-9, auxiliary 10-19, scores 20-29
    uint16_t padCand;       // alignment
    uint32_t metricValue;   // plain value set by LayoutNodeSetMetrics
    uint32_t lineType;      // kLineTypeVertical / kLineTypeHorizontal, or scratch
    uint32_t direction;     // high half direction, low half a size value
    uint32_t padLinks;      // alignment
    LayoutNode* prev;       // previous sibling
    LayoutNode* next;       // next sibling; the free-list link while free
    LayoutNode* parent;     // block of a line, line of a character; null for blocks
    LayoutNode* firstChild; // first line of a block, first character of a line
    uint64_t reserved;      // keeps the record at its fixed size
};
static_assert(sizeof(LayoutNode) == 144, "LayoutNode is 144 bytes");
static_assert(offsetof(LayoutNode, box) == 4 && offsetof(LayoutNode, kind) == 16 &&
                  offsetof(LayoutNode, cand) == 24 && offsetof(LayoutNode, direction) == 96 &&
                  offsetof(LayoutNode, prev) == 104,
              "LayoutNode field offsets");

// The tree header: the page is the header, its blocks hang off firstBlock.
struct LayoutTree {
    LayoutNode* pool;        // first pool node; null marks a failed initialisation
    LayoutNode* freeList;    // head of the free list (linked through next)
    LayoutNode* firstBlock;  // first block of the page; null for an empty page
    uint32_t capacity;       // nodes in the pool
    uint32_t growth;         // nodes threaded at a time when the free list runs empty
    uint32_t threaded;       // pool nodes (from the start) ever threaded
    uint32_t inUse;          // nodes allocated now
    uint32_t blockCount;
    uint32_t lineCount;
    int32_t charCount;
};
static_assert(sizeof(LayoutTree) == 56, "LayoutTree header is 56 bytes");

// The buffer of the line finder: header, pool, scratch area and a cursor into
// the scratch area in the last 8 bytes.
constexpr uint32_t kLineFinderPoolNodes = 16384;
constexpr uint32_t kLineFinderGrowth = 100;
constexpr size_t kLineFinderScratchBytes = 6144;
constexpr size_t kLineFinderBufferBytes = 2365504;

struct LineFinderBuffer {
    LayoutTree tree;
    LayoutNode pool[kLineFinderPoolNodes];
    uint8_t scratch[kLineFinderScratchBytes];
    uint8_t* scratchCursor;
};
static_assert(sizeof(LineFinderBuffer) == kLineFinderBufferBytes, "line-finder buffer size");
static_assert(offsetof(LineFinderBuffer, pool) == sizeof(LayoutTree), "pool follows the header");
static_assert(offsetof(LineFinderBuffer, scratchCursor) == kLineFinderBufferBytes - 8,
              "cursor in the last 8 bytes");

// Fixed pool of the image-tools and CJK trees.
constexpr uint32_t kImageToolsPoolNodes = 65535;

// The direction word: high half the direction, low half a size value.
constexpr uint16_t DirectionHalf(uint32_t directionWord) {
    return static_cast<uint16_t>(directionWord >> 16);
}
constexpr uint16_t SizeHalf(uint32_t directionWord) {
    return static_cast<uint16_t>(directionWord & 0xFFFF);
}
// The one test for a vertical direction word: the high half is 1 (0x10000 ...
// 0x1FFFF), or 3 as the CJK recognisers' lines may carry; 0 and 2 are
// horizontal, kDirectionUndecided is not vertical. Every stage that asks
// whether a node's box is held turned uses this.
constexpr bool IsVerticalDirection(uint32_t directionWord) {
    return (DirectionHalf(directionWord) & kDirectionVertical) != 0;
}
inline bool IsVertical(const LayoutNode& node) { return IsVerticalDirection(node.direction); }

// ---------------------------------------------------------------------------
// Tree variants. A policy says which fields allocation clears.

// Main tree (line finder, page analysis, CJK page segmentation, pen marks).
struct MainTreePolicy {
    static constexpr bool kClearsFlagMarkDirection = true;
};
// Image-tools tree of the camera-pen pipeline: same allocation as the main tree.
struct ImageToolsTreePolicy {
    static constexpr bool kClearsFlagMarkDirection = true;
};
// Tree of the Chinese, Japanese and Korean line recognisers: a reused node
// keeps its former flag, mark and direction, and new lines keep their mark.
struct CjkTreePolicy {
    static constexpr bool kClearsFlagMarkDirection = false;
};

template <class Policy>
struct LayoutTreeOps {
    // Sets a node's fields as allocation does, without taking it from a pool.
    static void NodeInit(LayoutNode* node, base::Rect16 box, uint16_t boxValue, int32_t kind,
                         LayoutNode* prev, LayoutNode* next, LayoutNode* parent,
                         LayoutNode* firstChild);
    // Takes a node from the free list (threading up to `growth` further pool
    // nodes, never past `capacity`), fills box, value, kind and links as given.
    // Links nothing. Returns null when the pool is exhausted or tree is null.
    static LayoutNode* AllocNode(LayoutTree* tree, base::Rect16 box, uint16_t boxValue, int32_t kind,
                                 LayoutNode* prev, LayoutNode* next, LayoutNode* parent,
                                 LayoutNode* firstChild);
    // Typed inserts: a node between prev and next (adjacent siblings or null);
    // without prev it becomes the first child (first block). Null on failure,
    // with the tree unchanged; null for a missing line / block.
    static LayoutNode* AddChar(LayoutTree* tree, LayoutNode* line, LayoutNode* prev,
                               LayoutNode* next, base::Rect16 box, uint16_t boxValue);
    static LayoutNode* AddLine(LayoutTree* tree, LayoutNode* block, LayoutNode* prev,
                               LayoutNode* next, base::Rect16 box, uint16_t boxValue);
    static LayoutNode* AddBlock(LayoutTree* tree, LayoutNode* prev, LayoutNode* next, base::Rect16 box,
                                uint16_t boxValue);
    // Typed frees: unlink, free the children (lines and characters), push on
    // the free list, lower the counters. Null does nothing.
    static void FreeChar(LayoutTree* tree, LayoutNode* ch);
    static void FreeLine(LayoutTree* tree, LayoutNode* line);
    static void FreeBlock(LayoutTree* tree, LayoutNode* block);
    // Pushes a node on the free list without unlinking it or touching the
    // typed counters.
    static void FreeNode(LayoutTree* tree, LayoutNode* node);
    // Frees the lines of a block that have no characters and fits every other
    // line's box to its characters (kinds and parent links set on the way).
    static void BlockFitLines(LayoutTree* tree, LayoutNode* block);
    // Links the first `count` nodes of the tree's pool (at most its capacity)
    // into a fresh free list and makes it the tree's free list.
    static void ThreadPool(LayoutTree* tree, uint32_t count);
    // Allocates a pool of kImageToolsPoolNodes nodes (cleared) owned by the
    // tree, threads `threadedNow` of them and clears the page and counters.
    // Returns false (pool null) when the memory cannot be had.
    static bool CreatePool(LayoutTree* tree, uint32_t threadedNow, uint32_t growth);
    // Frees a pool made by CreatePool and clears the pool and list pointers.
    static void DestroyPool(LayoutTree* tree);
};

using MainTreeOps = LayoutTreeOps<MainTreePolicy>;
using ImageToolsTreeOps = LayoutTreeOps<ImageToolsTreePolicy>;
using CjkTreeOps = LayoutTreeOps<CjkTreePolicy>;
extern template struct LayoutTreeOps<MainTreePolicy>;
extern template struct LayoutTreeOps<ImageToolsTreePolicy>;
extern template struct LayoutTreeOps<CjkTreePolicy>;

// ---------------------------------------------------------------------------
// Main tree entry points.

// Makes an empty tree over a caller's pool of `capacity` nodes, `threadedNow`
// of them threaded now (at most capacity), `growth` more whenever the list
// runs empty. Returns 1, or 0 (tree->pool null) for a null pool.
int LayoutTreeInit(LayoutNode* pool, LayoutTree* tree, uint32_t capacity, uint32_t threadedNow,
                   uint32_t growth);
// Nothing to do: the owner of the buffer frees it.
void LayoutTreeRelease(LayoutTree* tree);

LayoutNode* LayoutTreeAllocNode(LayoutTree* tree, base::Rect16 box, uint16_t boxValue, int32_t kind,
                                LayoutNode* prev, LayoutNode* next, LayoutNode* parent,
                                LayoutNode* firstChild);
void LayoutNodeInit(LayoutNode* node, base::Rect16 box, uint16_t boxValue, int32_t kind,
                    LayoutNode* prev, LayoutNode* next, LayoutNode* parent,
                    LayoutNode* firstChild);
LayoutNode* LayoutTreeAddChar(LayoutTree* tree, LayoutNode* line, LayoutNode* prev,
                              LayoutNode* next, base::Rect16 box, uint16_t boxValue);
LayoutNode* LayoutTreeAddLine(LayoutTree* tree, LayoutNode* block, LayoutNode* prev,
                              LayoutNode* next, base::Rect16 box, uint16_t boxValue);
LayoutNode* LayoutTreeAddBlock(LayoutTree* tree, LayoutNode* prev, LayoutNode* next, base::Rect16 box,
                               uint16_t boxValue);
void LayoutTreeFreeChar(LayoutTree* tree, LayoutNode* ch);
void LayoutTreeFreeLine(LayoutTree* tree, LayoutNode* line);
void LayoutTreeFreeBlock(LayoutTree* tree, LayoutNode* block);
void LayoutTreeFreeNode(LayoutTree* tree, LayoutNode* node);
void LayoutBlockFitLines(LayoutTree* tree, LayoutNode* block);

// Copies a source line's geometry, flag, mark, line type and direction onto
// the destination and replaces the destination's characters by copies of the
// source's (box, value, candidate count, codes, scores; not the auxiliary
// slots). Returns 1, or 0 when a line is missing or a node cannot be had (the
// destination then has no characters). Copying a line onto itself changes nothing.
int LayoutTreeCopyLine(LayoutTree* tree, LayoutNode* dstLine, const LayoutNode* srcLine);
// The same for a block and its lines. Returns 1, or 0 on failure.
int LayoutTreeCopyBlock(LayoutTree* tree, LayoutNode* dstBlock, const LayoutNode* srcBlock);
// Appends a copy of every block of src to dst. Returns 1, or 0 on failure
// (a failed block copy frees every block of dst). src == dst is refused (0).
int LayoutTreeCopyPage(const LayoutTree* src, LayoutTree* dst);

// Image-tools tree: pool of kImageToolsPoolNodes cleared nodes owned by the tree.
bool LayoutTreeCreatePool(LayoutTree* tree, uint32_t threadedNow, uint32_t growth);
void LayoutTreeDestroyPool(LayoutTree* tree);
void LayoutTreeThreadPool(LayoutTree* tree, uint32_t count);

// Readers of the header.
LayoutNode* LayoutTreeFirstBlock(const LayoutTree* tree);
bool LayoutTreeIsEmpty(const LayoutTree* tree);
uint32_t LayoutTreeBlockCount(const LayoutTree* tree);
uint32_t LayoutTreeLineCount(const LayoutTree* tree);
int32_t LayoutTreeCharCount(const LayoutTree* tree);

// ---------------------------------------------------------------------------
// Node operations that do not depend on the tree variant.

// True when the node has no first child (a null node has none).
bool LayoutNodeHasNoChildren(const LayoutNode* node);

// Unlinks `node` from oldParent's children and makes it newParent's first
// child. When its kind is set, newParent's box grows to cover it (edges of -1
// on left and bottom are not taken); a parent without children takes its box.
void LayoutNodeMoveChild(LayoutNode* oldParent, LayoutNode* node, LayoutNode* newParent);
// The same without the -1 exceptions.
void LayoutNodeMoveChildPlain(LayoutNode* oldParent, LayoutNode* node, LayoutNode* newParent);

// Box = bounding box of the children; each child's parent set to the node.
void LayoutNodeFitToChildren(LayoutNode* node);

// Sorting children by relinking (selection sort, each pick moved to the front).
// order 1 ascending, 0 descending; any other value reverses the list.
// Left edge, ties by right edge; equal keys come out reversed.
void LayoutTreeSortChildren(LayoutNode* node, int order);
// Top edge, ties by bottom edge; equal keys come out reversed.
void LayoutTreeSortChildrenByTop(LayoutNode* node, int order);
// Left edge only / right edge only / width; equal keys keep their order.
void LayoutNodeSortChildrenByLeft(LayoutNode* node, int order);
void LayoutNodeSortChildrenByRight(LayoutNode* node, int order);
void LayoutNodeSortChildrenByWidth(LayoutNode* node, int order);

}  // namespace lexiscope::layout
