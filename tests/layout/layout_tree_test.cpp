// Layout tree: pool exhaustion and reuse, lazy threading, the variants'
// allocation differences, typed inserts and frees, moves, sorts and copies,
// with a checker that walks every link both ways after each change.
#include "engine/layout/layout_tree.h"
#include "tests/layout/tree_check.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace lexiscope::base;

namespace lexiscope::layout {
namespace {

using testing::TreeIsWhole;

// Arguments run left, top, right, bottom, with top the larger y: a union takes the smallest left
// and bottom and the largest top and right. The casts narrow without a range check, so pass values
// that fit 16 bits.
Rect16 Box(int l, int t, int r, int b) {
    return Rect16{static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r),
                  static_cast<int16_t>(b)};
}

// Follows next links alone, so it tells the order but not whether the back links agree;
// TreeIsWhole is called for that. The result is a snapshot: after a free or a copy into the same
// line its pointers may name reused nodes.
std::vector<const LayoutNode*> Children(const LayoutNode* n) {
    std::vector<const LayoutNode*> out;
    for (const LayoutNode* c = n->firstChild; c; c = c->next) out.push_back(c);
    return out;
}

// A main tree over a line-finder buffer, as the line finder makes it.
struct LineFinderTree {
    // The buffer must stay declared ahead of tree, because members are initialised in declaration
    // order and the reference binds to a field inside the buffer.
    std::unique_ptr<LineFinderBuffer> buffer = std::make_unique<LineFinderBuffer>();
    LayoutTree& tree = buffer->tree;
    LineFinderTree() {
        // Passing the pool size as both capacity and threaded count puts the whole pool on the
        // free list at once, so the growth step has nothing left to add. The lazy path is covered
        // by the created pool and the random test.
        EXPECT_EQ(LayoutTreeInit(buffer->pool, &tree, kLineFinderPoolNodes, kLineFinderPoolNodes,
                                 kLineFinderGrowth),
                  1);
    }
};

TEST(LayoutTree, DirectionWordPredicate) {
    // Bit 16 separates the cases. 0x30000 has it and is vertical, 0x20000 and 0x40000 lack it and
    // are not, and the low half changes nothing: 0xFFFF is not vertical while 0x1FFFF is.
    struct Case {
        uint32_t word;
        bool vertical;
    } cases[] = {{0, false},       {0xFFFF, false},  {0x10000, true}, {0x10020, true},
                 {0x1FFFF, true},  {0x20000, false}, {0x30000, true},  {0x40000, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(IsVerticalDirection(c.word), c.vertical) << std::hex << c.word;
    }
}

TEST(LayoutTree, LineFinderPoolHandsOutEveryNodeOnceThenNull) {
    LineFinderTree f;
    LayoutTree& t = f.tree;
    LayoutNode* block = LayoutTreeAddBlock(&t, nullptr, nullptr, Box(0, 99, 99, 0), 0);
    LayoutNode* line = LayoutTreeAddLine(&t, block, nullptr, nullptr, Box(0, 20, 99, 0), 0);
    ASSERT_TRUE(block && line);
    std::set<LayoutNode*> handed{block, line};
    LayoutNode* last = nullptr;
    std::vector<LayoutNode*> chars;
    // Each new character is added after the previous one, so chars holds them in sibling order.
    // The loop ends at the first null, which is how a spent pool shows itself.
    while (LayoutNode* c = LayoutTreeAddChar(&t, line, last, nullptr, Box(1, 2, 3, 0), 7)) {
        // No repeats here, the range checks below and the final count together prove that each
        // pool node was handed out exactly once.
        ASSERT_TRUE(handed.insert(c).second) << "node handed out twice";
        ASSERT_GE(c, f.buffer->pool);
        ASSERT_LT(c, f.buffer->pool + kLineFinderPoolNodes);
        chars.push_back(c);
        last = c;
    }
    EXPECT_EQ(handed.size(), kLineFinderPoolNodes);
    EXPECT_EQ(t.inUse, kLineFinderPoolNodes);
    // Every insert fails and changes nothing.
    EXPECT_EQ(LayoutTreeAddBlock(&t, block, nullptr, Box(0, 0, 0, 0), 0), nullptr);
    // The three failing inserts ask for different positions: after the last block, after the last
    // line and before the first character. A failed insert must not touch the neighbours it was
    // given, nor raise a count.
    EXPECT_EQ(LayoutTreeAddLine(&t, block, line, nullptr, Box(0, 0, 0, 0), 0), nullptr);
    EXPECT_EQ(LayoutTreeAddChar(&t, line, nullptr, line->firstChild, Box(0, 0, 0, 0), 0), nullptr);
    EXPECT_EQ(t.blockCount, 1u);
    EXPECT_EQ(t.lineCount, 1u);
    EXPECT_TRUE(TreeIsWhole(t));

    // Free two; the one freed last comes back first.
    LayoutNode* a = chars[100];
    // Both nodes come from the middle of the sibling chain, so freeing them also has to join their
    // neighbours.
    LayoutNode* b = chars[5000];
    LayoutTreeFreeChar(&t, a);
    LayoutTreeFreeChar(&t, b);
    // The free list works as a stack: b was freed last and is handed out first, then a. The third
    // request fails because just two nodes were given back.
    EXPECT_EQ(LayoutTreeAddChar(&t, line, nullptr, line->firstChild, Box(0, 0, 0, 0), 0), b);
    EXPECT_EQ(LayoutTreeAddChar(&t, line, nullptr, line->firstChild, Box(0, 0, 0, 0), 0), a);
    EXPECT_EQ(LayoutTreeAddChar(&t, line, nullptr, line->firstChild, Box(0, 0, 0, 0), 0), nullptr);
    EXPECT_TRUE(TreeIsWhole(t));
}

TEST(LayoutTree, CreatedPoolThreadsLazilyUpToItsCapacity) {
    LayoutTree t{};
    // The two numbers are the nodes threaded at the start and the growth step, not the size:
    // capacity is kImageToolsPoolNodes whatever is passed.
    ASSERT_TRUE(LayoutTreeCreatePool(&t, 1000, 500));
    EXPECT_EQ(t.capacity, kImageToolsPoolNodes);
    EXPECT_EQ(t.threaded, 1000u);
    for (int i = 0; i < 1000; ++i) ASSERT_NE(LayoutTreeAllocNode(&t, {}, 0, 0, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(t.threaded, 1000u);
    // The first 1000 requests use up what was threaded without adding to it. Request 1001 finds
    // the free list empty and threads another 500, giving 1500.
    ASSERT_NE(LayoutTreeAllocNode(&t, {}, 0, 0, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(t.threaded, 1500u);
    // Starts at 1001 for the 1000 nodes from the loop and the one that caused the growth, so the
    // final value can be compared with the whole capacity.
    uint32_t handed = 1001;
    while (LayoutTreeAllocNode(&t, {}, 0, 0, 0, 0, 0, 0)) ++handed;
    EXPECT_EQ(handed, kImageToolsPoolNodes);
    // Growth has to stop at the capacity, even where a full step of 500 would go past it.
    EXPECT_EQ(t.threaded, kImageToolsPoolNodes);
    EXPECT_EQ(t.inUse, kImageToolsPoolNodes);
    // The nodes still in use are not freed one by one; they go with the pool. Both pointers must
    // be cleared, since the second destroy and the later allocation depend on finding them null.
    LayoutTreeDestroyPool(&t);
    EXPECT_EQ(t.pool, nullptr);
    EXPECT_EQ(t.freeList, nullptr);
    LayoutTreeDestroyPool(&t);  // a second call finds no pool
    EXPECT_EQ(LayoutTreeAllocNode(&t, {}, 0, 0, 0, 0, 0, 0), nullptr);
}

// Initialisation arguments that would hand out a node twice or run past the
// pool: a small pool guarded by canary nodes on both sides.
TEST(LayoutTree, InitArgumentsNeverLeadPastThePool) {
    struct Case {
        const char* name;
        uint32_t capacity, threaded, growth;
    } cases[] = {{"threaded above capacity", 4, 100, 1},
                 {"nothing threaded yet", 4, 0, 2},
                 {"growth of zero", 4, 1, 0},
                 {"one node", 1, 1, 100},
                 {"empty pool", 0, 1, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The pool starts at nodes[1] and the largest capacity is 4, so it covers at most nodes[1]
        // to nodes[4], with nodes[0] and nodes[5] left outside as guards.
        LayoutNode nodes[6] = {};
        LayoutTree t{};
        ASSERT_EQ(LayoutTreeInit(&nodes[1], &t, c.capacity, c.threaded, c.growth), 1);
        std::set<LayoutNode*> handed;
        while (LayoutNode* n = LayoutTreeAllocNode(&t, {}, 0, kKindUnset, 0, 0, 0, 0)) {
            ASSERT_TRUE(handed.insert(n).second) << "handed out twice";
            ASSERT_GE(n, &nodes[1]);
            ASSERT_LT(n, &nodes[1] + c.capacity);
        }
        // Odd arguments may not cost nodes either. With capacity 4, one node threaded and a growth
        // of zero, four nodes must still come out; with capacity 0 the first request must return
        // null.
        EXPECT_EQ(handed.size(), c.capacity);
        EXPECT_LE(t.threaded, t.capacity);
    }
    LayoutTree t{};
    // A null pool is refused with 0, and the tree must stay usable in the sense that a later
    // insert returns null and does not follow a missing pool.
    EXPECT_EQ(LayoutTreeInit(nullptr, &t, 16, 16, 1), 0);
    EXPECT_EQ(t.pool, nullptr);
    EXPECT_EQ(LayoutTreeAddBlock(&t, nullptr, nullptr, {}, 0), nullptr);
}

// A reused node: which fields allocation clears in each variant.
template <class Policy>
void CheckReuse(bool keepsFlagMarkDirection) {
    using Ops = LayoutTreeOps<Policy>;
    LayoutNode nodes[4] = {};
    LayoutTree t{};
    ASSERT_EQ(LayoutTreeInit(nodes, &t, 4, 4, 1), 1);
    LayoutNode* block = Ops::AddBlock(&t, nullptr, nullptr, Box(0, 9, 9, 0), 1);
    LayoutNode* line = Ops::AddLine(&t, block, nullptr, nullptr, Box(0, 9, 9, 0), 2);
    ASSERT_TRUE(block && line);
    // The fields get nonzero values while the line is in use, so that after reuse a kept field can
    // be told from a cleared one.
    line->flag = 3;
    line->spare = 4;
    line->mark = 64;
    line->direction = 0x10012;
    line->extra = 5;
    line->lineType = 1001;
    line->candCount = 6;
    line->cand[kCandAuxSlot] = 77;
    line->metricValue = 88;
    Ops::FreeLine(&t, line);
    // This insert must get the node just freed, as the free list gives back the latest one first.
    // The checks on old contents mean nothing on another node, hence the assert that follows.
    LayoutNode* again = Ops::AddLine(&t, block, nullptr, nullptr, Box(1, 8, 8, 1), 9);
    ASSERT_EQ(again, line);
    EXPECT_EQ(again->box, Box(1, 8, 8, 1));
    EXPECT_EQ(again->boxValue, 9);
    EXPECT_EQ(again->extra, 0);
    EXPECT_EQ(again->lineType, 0u);
    EXPECT_EQ(again->candCount, 0);
    // Candidate slots, metricValue and spare survive a free and a new allocation in each variant.
    // Since candCount is reset to 0, code must go by the count and not read meaning into slots
    // beyond it.
    EXPECT_EQ(again->cand[kCandAuxSlot], 77);
    EXPECT_EQ(again->metricValue, 88u);
    EXPECT_EQ(again->spare, 4);
    // Here the variants part: with the CJK policy the new line still carries flag 3, mark 64 and
    // direction 0x10012 from its former use, so callers of that variant have to set these fields
    // themselves.
    EXPECT_EQ(again->flag, keepsFlagMarkDirection ? 3 : 0);
    EXPECT_EQ(again->mark, keepsFlagMarkDirection ? 64 : 0);
    EXPECT_EQ(again->direction, keepsFlagMarkDirection ? 0x10012u : 0u);

    // Initialising a node in place follows the same rule.
    LayoutNode loose{};
    loose.flag = 1;
    loose.mark = 2;
    loose.direction = 3;
    loose.extra = 4;
    Ops::NodeInit(&loose, Box(0, 1, 1, 0), 5, kKindChar, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(loose.kind, kKindChar);
    EXPECT_EQ(loose.extra, 0);
    EXPECT_EQ(loose.flag, keepsFlagMarkDirection ? 1 : 0);
    EXPECT_EQ(loose.direction, keepsFlagMarkDirection ? 3u : 0u);
}

TEST(LayoutTree, VariantsDifferOnlyInWhatAllocationClears) {
    {
        SCOPED_TRACE("main");
        CheckReuse<MainTreePolicy>(false);
    }
    {
        SCOPED_TRACE("image tools");
        CheckReuse<ImageToolsTreePolicy>(false);
    }
    {
        SCOPED_TRACE("cjk");
        // True means that flag, mark and direction are kept. Setting them to zero in this variant
        // as well would fail here.
        CheckReuse<CjkTreePolicy>(true);
    }
}

TEST(LayoutTree, CjkPoolIsClearedAndBoundedLikeTheImageToolsPool) {
    LayoutTree t{};
    ASSERT_TRUE(CjkTreeOps::CreatePool(&t, 10, 10));
    LayoutNode* block = CjkTreeOps::AddBlock(&t, nullptr, nullptr, Box(0, 5, 5, 0), 0);
    ASSERT_NE(block, nullptr);
    // A node handed out for the first time holds zeros where allocation does not write.
    EXPECT_EQ(block->flag, 0);
    EXPECT_EQ(block->direction, 0u);
    EXPECT_EQ(block->cand[kCandScoreSlot], 0);
    // The arguments 10 and 10 set the first threading and the growth step; the bound is the same
    // constant as for the image tools pool.
    EXPECT_EQ(t.capacity, kImageToolsPoolNodes);
    CjkTreeOps::DestroyPool(&t);
    EXPECT_EQ(t.pool, nullptr);
}

TEST(LayoutTree, FreeingABlockFreesItsLinesAndCharacters) {
    LineFinderTree f;
    LayoutTree& t = f.tree;
    LayoutNode* keep = LayoutTreeAddBlock(&t, nullptr, nullptr, Box(0, 99, 99, 50), 0);
    LayoutNode* block = LayoutTreeAddBlock(&t, keep, nullptr, Box(0, 49, 99, 0), 0);
    LayoutNode* prevLine = nullptr;
    for (int l = 0; l < 3; ++l) {
        // Line l spans rows 10l to 10l + 9, so the three lines are stacked upwards without
        // overlap.
        prevLine = LayoutTreeAddLine(&t, block, prevLine, nullptr, Box(0, 10 * l + 9, 99, 10 * l), 0);
        LayoutNode* prevChar = nullptr;
        for (int c = 0; c < 4; ++c) {
            prevChar = LayoutTreeAddChar(&t, prevLine, prevChar, nullptr, Box(c, 1, c, 0), 0);
        }
    }
    ASSERT_TRUE(TreeIsWhole(t));
    const uint32_t inUse = t.inUse;
    LayoutTreeFreeBlock(&t, block);
    // One block, three lines and 3 x 4 characters make 16 nodes. A smaller difference would mean
    // that descendants were left out of the free list.
    EXPECT_EQ(inUse - t.inUse, 16u);
    EXPECT_EQ(t.blockCount, 1u);
    EXPECT_EQ(t.lineCount, 0u);
    EXPECT_EQ(t.charCount, 0);
    EXPECT_EQ(keep->next, nullptr);
    EXPECT_TRUE(TreeIsWhole(t));
    // Freeing the first block moves the page's head.
    LayoutTreeFreeBlock(&t, keep);
    EXPECT_EQ(t.firstBlock, nullptr);
    EXPECT_TRUE(LayoutTreeIsEmpty(&t));
    // Freeing null must do nothing. The random test relies on this, as it passes on whatever it
    // picked, null included.
    LayoutTreeFreeBlock(&t, nullptr);
    LayoutTreeFreeLine(&t, nullptr);
    LayoutTreeFreeChar(&t, nullptr);
    EXPECT_TRUE(TreeIsWhole(t));
}

TEST(LayoutTree, InsertWithoutPrevBecomesFirstChild) {
    LineFinderTree f;
    LayoutTree& t = f.tree;
    LayoutNode* block = LayoutTreeAddBlock(&t, nullptr, nullptr, {}, 0);
    LayoutNode* line = LayoutTreeAddLine(&t, block, nullptr, nullptr, {}, 0);
    LayoutNode* a = LayoutTreeAddChar(&t, line, nullptr, nullptr, Box(5, 1, 5, 0), 0);
    // With no prev and a as next, b goes in front of a; c is then given both neighbours and lands
    // between them. The caller names both sides of the gap, so the two must really be adjacent.
    LayoutNode* b = LayoutTreeAddChar(&t, line, nullptr, a, Box(1, 1, 1, 0), 0);
    LayoutNode* c = LayoutTreeAddChar(&t, line, b, a, Box(3, 1, 3, 0), 0);
    EXPECT_EQ(Children(line), (std::vector<const LayoutNode*>{b, c, a}));
    EXPECT_TRUE(TreeIsWhole(t));
    // A missing parent is refused before any node is taken.
    const uint32_t inUse = t.inUse;
    EXPECT_EQ(LayoutTreeAddChar(&t, nullptr, nullptr, nullptr, {}, 0), nullptr);
    EXPECT_EQ(LayoutTreeAddLine(&t, nullptr, nullptr, nullptr, {}, 0), nullptr);
    // An unchanged count shows that the parent is checked first. Taking a node and then failing
    // would lose it, since nothing would link to it.
    EXPECT_EQ(t.inUse, inUse);
}

// A parent whose children have the given (left, right, top, bottom) boxes.
struct Family {
    LayoutNode parent{};
    LayoutNode kids[8]{};
    // Links the children by hand, with no tree or pool, for functions that take nodes alone. At
    // most eight boxes fit, and this is not checked. The links point into the object itself, so a
    // copied Family would still refer to the original.
    explicit Family(const std::vector<Rect16>& boxes) {
        LayoutNode* prev = nullptr;
        int i = 0;
        for (const Rect16& b : boxes) {
            LayoutNode& k = kids[i++];
            k.kind = kKindChar;
            k.box = b;
            k.parent = &parent;
            k.prev = prev;
            if (prev) prev->next = &k; else parent.firstChild = &k;
            prev = &k;
        }
        parent.kind = kKindLine;
        // Wide enough to cover the boxes used in the sort cases, so a sort that refits the parent
        // by growing it has no reason to change it. Tests that need growth set a smaller box.
        parent.box = Box(-100, 1000, 1000, -100);
    }
    // Gives the children as indexes into kids, so an expected order can be written as plain
    // numbers, and checks prev and parent on the way, since a sort has to rebuild the links in
    // both directions.
    std::vector<int> Order() const {
        std::vector<int> out;
        const LayoutNode* prev = nullptr;
        for (const LayoutNode* c = parent.firstChild; c; prev = c, c = c->next) {
            EXPECT_EQ(c->prev, prev);
            EXPECT_EQ(c->parent, &parent);
            out.push_back(static_cast<int>(c - kids));
        }
        return out;
    }
};

TEST(LayoutTree, SortsOrderByTheirKeysAndTieRules) {
    using Sort = void (*)(LayoutNode*, int);
    struct Case {
        const char* name;
        Sort sort;
        // 1 sorts ascending and 0 descending. LayoutTreeSortChildren also takes other values, such
        // as 2, which turn the present order round without looking at the boxes.
        int order;
        std::vector<Rect16> boxes;
        // Original indexes in their new order. For "left asc" the lefts are 5, 3, 5: child 1 comes
        // first, then the tied pair 0 and 2 reversed, giving 1, 2, 0. For "width asc" the widths
        // are 9, 0, 2, which also gives 1, 2, 0.
        std::vector<int> expected;
    } cases[] = {
        // Left then right; equal keys come out reversed.
        {"left asc", LayoutTreeSortChildren, 1, {Box(5, 1, 9, 0), Box(3, 1, 9, 0), Box(5, 1, 9, 0)}, {1, 2, 0}},
        {"left desc", LayoutTreeSortChildren, 0, {Box(3, 1, 9, 0), Box(5, 1, 9, 0), Box(3, 1, 9, 0)}, {1, 2, 0}},
        {"left then right", LayoutTreeSortChildren, 1, {Box(5, 1, 9, 0), Box(5, 1, 7, 0), Box(1, 1, 2, 0)}, {2, 1, 0}},
        {"other order reverses", LayoutTreeSortChildren, 2, {Box(1, 1, 1, 0), Box(9, 1, 9, 0), Box(4, 1, 4, 0)}, {2, 1, 0}},
        {"top then bottom asc", LayoutTreeSortChildrenByTop, 1, {Box(0, 9, 1, 5), Box(0, 3, 1, 0), Box(0, 9, 1, 2)}, {1, 2, 0}},
        {"top desc", LayoutTreeSortChildrenByTop, 0, {Box(0, 3, 1, 0), Box(0, 9, 1, 5), Box(0, 7, 1, 0)}, {1, 2, 0}},
        // One key; equal keys keep their order.
        {"left only asc", LayoutNodeSortChildrenByLeft, 1, {Box(5, 1, 9, 0), Box(3, 1, 4, 0), Box(5, 1, 6, 0)}, {1, 0, 2}},
        {"left only desc", LayoutNodeSortChildrenByLeft, 0, {Box(3, 1, 9, 0), Box(5, 1, 6, 0), Box(3, 1, 4, 0)}, {1, 0, 2}},
        {"right asc", LayoutNodeSortChildrenByRight, 1, {Box(0, 1, 8, 0), Box(0, 1, 2, 0), Box(1, 1, 8, 0)}, {1, 0, 2}},
        {"width desc", LayoutNodeSortChildrenByWidth, 0, {Box(0, 1, 1, 0), Box(0, 1, 9, 0), Box(5, 1, 6, 0)}, {1, 0, 2}},
        {"width asc", LayoutNodeSortChildrenByWidth, 1, {Box(0, 1, 9, 0), Box(0, 1, 0, 0), Box(2, 1, 4, 0)}, {1, 2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Family f(c.boxes);
        const Rect16 before = f.parent.box;
        c.sort(&f.parent, c.order);
        EXPECT_EQ(f.Order(), c.expected);
        EXPECT_EQ(f.parent.box, before) << "a covering parent keeps its box";
    }
    LayoutTreeSortChildren(nullptr, 1);  // nothing to do
}

TEST(LayoutTree, MoveChildGrowsTheNewParent) {
    struct Case {
        const char* name;
        bool plain;
        int32_t kind;
        Rect16 child;
        // In "grows" the union of (10, 20, 30, 5) and (2, 40, 12, 3) is (2, 40, 30, 3). A child of
        // unset kind is moved without growing the box. A side of -1 is skipped by the normal move,
        // while top 21 and right 31 still count; the plain move takes -1 as a coordinate.
        Rect16 expected;  // parent (10, 20, 30, 5) with one other child
    } cases[] = {
        {"grows", false, kKindChar, Box(2, 40, 12, 3), Box(2, 40, 30, 3)},
        {"unset kind", false, kKindUnset, Box(2, 40, 50, 3), Box(10, 20, 30, 5)},
        {"left -1 kept out", false, kKindChar, Box(-1, 21, 31, -1), Box(10, 21, 31, 5)},
        {"plain takes -1", true, kKindChar, Box(-1, 21, 31, -1), Box(-1, 21, 31, -1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Family from(std::vector<Rect16>{c.child});
        from.kids[0].kind = c.kind;
        Family to(std::vector<Rect16>{Box(12, 18, 28, 6)});
        // Replaces the wide default box, which already covers the moved children and would hide
        // any growth.
        to.parent.box = Box(10, 20, 30, 5);
        LayoutNode* node = &from.kids[0];
        (c.plain ? LayoutNodeMoveChildPlain : LayoutNodeMoveChild)(&from.parent, node, &to.parent);
        EXPECT_EQ(to.parent.box, c.expected);
        EXPECT_EQ(from.parent.firstChild, nullptr);
        EXPECT_EQ(to.parent.firstChild, node);
        // A moved node goes to the front of its new parent's children, not to the place its box
        // would suggest. Callers that need reading order must sort afterwards.
        EXPECT_EQ(node->next, &to.kids[0]);
        EXPECT_EQ(to.kids[0].prev, node);
        EXPECT_EQ(node->parent, &to.parent);
    }
    // A parent without children takes the node's box.
    Family from(std::vector<Rect16>{Box(1, 2, 3, 0)});
    LayoutNode empty{};
    empty.box = Box(50, 60, 70, 40);
    LayoutNodeMoveChild(&from.parent, &from.kids[0], &empty);
    // The old box is replaced, not merged: a union with (50, 60, 70, 40) would have given (1, 60,
    // 70, 0).
    EXPECT_EQ(empty.box, Box(1, 2, 3, 0));
    LayoutNodeMoveChild(&from.parent, nullptr, &empty);
    LayoutNodeMoveChild(&from.parent, &from.kids[0], nullptr);
}

// Source line of three characters with two candidates each.
struct CopyFixture {
    // The member initialisers below run in declaration order and each uses earlier members, so
    // these lines cannot be reordered. Block, source line and destination line exist before the
    // constructor body fills in the characters.
    LineFinderTree f;
    LayoutTree& t = f.tree;
    LayoutNode* block = LayoutTreeAddBlock(&t, nullptr, nullptr, Box(0, 99, 99, 0), 0);
    LayoutNode* src = LayoutTreeAddLine(&t, block, nullptr, nullptr, Box(0, 20, 60, 0), 11);
    LayoutNode* dst = LayoutTreeAddLine(&t, block, src, nullptr, Box(0, 50, 90, 30), 12);
    CopyFixture() {
        src->flag = 1;
        src->mark = 128;
        src->lineType = kLineTypeHorizontal;
        src->direction = 0x10017;
        LayoutNode* prev = nullptr;
        for (int i = 0; i < 3; ++i) {
            prev = LayoutTreeAddChar(&t, src, prev, nullptr, Box(i * 20, 20, i * 20 + 15, 0), 100 + i);
            prev->candCount = 2;
            prev->cand[0] = static_cast<uint16_t>(0x41 + i);
            prev->cand[1] = static_cast<uint16_t>(0x61 + i);
            prev->cand[kCandScoreSlot] = static_cast<uint16_t>(10 + i);
            prev->cand[kCandScoreSlot + 1] = static_cast<uint16_t>(20 + i);
            // Differs from the 555 that the copy test puts into the destination, so an auxiliary
            // slot copied by mistake would show up as 999.
            prev->cand[kCandAuxSlot] = 999;
            prev->flag = 2;
            prev->mark = 3;
            prev->direction = 4;
        }
    }
};

TEST(LayoutTree, CopyLineCopiesCandidatesButNotAuxiliarySlots) {
    CopyFixture fx;
    // Give the destination nodes that will be reused: their aux slots hold 555.
    for (int i = 0; i < 3; ++i) {
        LayoutNode* c = LayoutTreeAddChar(&fx.t, fx.dst, nullptr, fx.dst->firstChild, {}, 0);
        c->cand[kCandAuxSlot] = 555;
        c->cand[kCandAuxSlot + 9] = 555;
    }
    // The copy first frees the three old characters of dst and then needs three nodes, so it gets
    // those same nodes back in some order. As each holds 555, the order does not matter to the
    // check on the auxiliary slot.
    ASSERT_EQ(LayoutTreeCopyLine(&fx.t, fx.dst, fx.src), 1);
    EXPECT_EQ(fx.dst->box, fx.src->box);
    EXPECT_EQ(fx.dst->boxValue, 11);
    EXPECT_EQ(fx.dst->mark, 128);
    EXPECT_EQ(fx.dst->direction, 0x10017u);
    auto s = Children(fx.src);
    auto d = Children(fx.dst);
    ASSERT_EQ(d.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(d[i]->box, s[i]->box);
        EXPECT_EQ(d[i]->boxValue, s[i]->boxValue);
        EXPECT_EQ(d[i]->candCount, 2);
        EXPECT_EQ(d[i]->cand[0], s[i]->cand[0]);
        EXPECT_EQ(d[i]->cand[1], s[i]->cand[1]);
        EXPECT_EQ(d[i]->cand[20], s[i]->cand[20]);
        EXPECT_EQ(d[i]->cand[21], s[i]->cand[21]);
        EXPECT_EQ(d[i]->cand[kCandAuxSlot], 555) << "aux slots keep what the node held";
        // Allocation in the main tree clears flag and direction, so these values can be here only
        // if the copy wrote them after taking the node.
        EXPECT_EQ(d[i]->flag, 2);
        EXPECT_EQ(d[i]->direction, 4u);
    }
    EXPECT_TRUE(TreeIsWhole(fx.t));
}

TEST(LayoutTree, CopyLineFailureLeavesTheDestinationEmptyAndTheTreeWhole) {
    CopyFixture fx;
    LayoutNode* dstChar = LayoutTreeAddChar(&fx.t, fx.dst, nullptr, nullptr, {}, 0);
    ASSERT_NE(dstChar, nullptr);
    // Use up the pool but for two nodes: the copy needs three.
    while (fx.t.inUse + 1 < kLineFinderPoolNodes) {
        ASSERT_NE(LayoutTreeAddBlock(&fx.t, nullptr, fx.t.firstBlock, {}, 0), nullptr);
    }
    EXPECT_EQ(LayoutTreeCopyLine(&fx.t, fx.dst, fx.src), 0);
    // The two characters already copied must be freed again, so a caller sees either the full set
    // or none.
    EXPECT_EQ(fx.dst->firstChild, nullptr);
    EXPECT_EQ(fx.dst->box, fx.src->box) << "geometry copied before the failure stays";
    EXPECT_TRUE(TreeIsWhole(fx.t));
}

TEST(LayoutTree, CopyLineCopiesOnlyRealCandidateSlots) {
    CopyFixture fx;
    LayoutNode* first = fx.src->firstChild;
    first->candCount = 0xFFFF;  // a stage's state word, not a count
    // Each slot holds its own index plus one, so a copied value tells which slot it came from, and
    // 0 means that the slot was not written.
    for (int i = 0; i < kCandidateSlots; ++i) first->cand[i] = static_cast<uint16_t>(i + 1);
    ASSERT_EQ(LayoutTreeCopyLine(&fx.t, fx.dst, fx.src), 1);
    const LayoutNode* copy = fx.dst->firstChild;
    // The count is copied as it stands, although the number of slots copied is limited to
    // kMaxCandidates. Readers of the copy must therefore apply the same limit before looping by
    // candCount.
    EXPECT_EQ(copy->candCount, 0xFFFF);
    EXPECT_EQ(copy->cand[kMaxCandidates - 1], kMaxCandidates);
    EXPECT_EQ(copy->cand[kCandScoreSlot + kMaxCandidates - 1], kCandScoreSlot + kMaxCandidates);
    EXPECT_EQ(copy->cand[kCandidateSlots - 1], 0) << "spare slot not copied";
}

TEST(LayoutTree, CopyOntoItselfAndMissingLinesChangeNothing) {
    CopyFixture fx;
    const auto before = Children(fx.src);
    // The same line as source and destination has to be noticed before the destination is emptied,
    // or the characters would be freed before they could be copied.
    EXPECT_EQ(LayoutTreeCopyLine(&fx.t, fx.src, fx.src), 1);
    EXPECT_EQ(Children(fx.src), before);
    EXPECT_EQ(LayoutTreeCopyBlock(&fx.t, fx.block, fx.block), 1);
    EXPECT_EQ(Children(fx.src), before);
    EXPECT_EQ(LayoutTreeCopyLine(&fx.t, nullptr, fx.src), 0);
    EXPECT_EQ(LayoutTreeCopyLine(&fx.t, fx.dst, nullptr), 0);
    EXPECT_EQ(LayoutTreeCopyBlock(&fx.t, fx.block, nullptr), 0);
    // Unlike a line or a block, a page copied onto itself is refused with 0. A page copy appends
    // to the destination, so it would be extending the very list it reads.
    EXPECT_EQ(LayoutTreeCopyPage(&fx.t, &fx.t), 0);
    EXPECT_TRUE(TreeIsWhole(fx.t));
}

TEST(LayoutTree, CopyPageAppendsAFaithfulCopy) {
    CopyFixture fx;
    LineFinderTree other;
    LayoutNode* existing = LayoutTreeAddBlock(&other.tree, nullptr, nullptr, Box(1, 1, 1, 1), 5);
    ASSERT_EQ(LayoutTreeCopyPage(&fx.t, &other.tree), 1);
    EXPECT_TRUE(TreeIsWhole(other.tree));
    EXPECT_EQ(other.tree.firstBlock, existing);
    const LayoutNode* copy = existing->next;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->box, fx.block->box);
    auto srcLines = Children(fx.block);
    auto dstLines = Children(copy);
    ASSERT_EQ(dstLines.size(), srcLines.size());
    for (size_t i = 0; i < srcLines.size(); ++i) {
        EXPECT_EQ(dstLines[i]->box, srcLines[i]->box);
        EXPECT_EQ(Children(dstLines[i]).size(), Children(srcLines[i]).size());
    }
    // The other tree had a block but no characters before the copy, so the totals must match:
    // three in each.
    EXPECT_EQ(other.tree.charCount, fx.t.charCount);

    // A destination too small for the copy ends with no blocks at all.
    LayoutNode small[5] = {};
    LayoutTree tiny{};
    // The page needs six nodes: one block, two lines and three characters. Five is one short, so
    // the copy fails after most of the work is done and has to undo it.
    LayoutTreeInit(small, &tiny, 5, 5, 1);
    EXPECT_EQ(LayoutTreeCopyPage(&fx.t, &tiny), 0);
    EXPECT_EQ(tiny.firstBlock, nullptr);
    EXPECT_EQ(tiny.inUse, 0u);
    EXPECT_TRUE(TreeIsWhole(tiny));
}

TEST(LayoutTree, BlockFitLinesFreesEmptyLinesAndFitsTheOthers) {
    LineFinderTree f;
    LayoutTree& t = f.tree;
    LayoutNode* block = LayoutTreeAddBlock(&t, nullptr, nullptr, Box(0, 99, 99, 0), 0);
    LayoutNode* l1 = LayoutTreeAddLine(&t, block, nullptr, nullptr, Box(0, 0, 0, 0), 0);
    LayoutNode* l2 = LayoutTreeAddLine(&t, block, l1, nullptr, Box(0, 0, 0, 0), 0);
    LayoutNode* l3 = LayoutTreeAddLine(&t, block, l2, nullptr, Box(0, 0, 0, 0), 0);
    LayoutNode* a = LayoutTreeAddChar(&t, l1, nullptr, nullptr, Box(5, 30, 9, 20), 0);
    LayoutTreeAddChar(&t, l1, a, nullptr, Box(12, 28, 20, 18), 0);
    LayoutNode* c = LayoutTreeAddChar(&t, l3, nullptr, nullptr, Box(40, 70, 50, 60), 0);
    c->kind = kKindUnset;
    l3->kind = kKindUnset;
    // Three lines cover three outcomes: l1 is fitted to two characters, l2 has none and is freed,
    // and l3 has one character, with both their kinds unset. The fit must include that character
    // and restore both kinds, where LayoutNodeMoveChild would leave an unset child out of the box.
    LayoutBlockFitLines(&t, block);
    EXPECT_EQ(Children(block), (std::vector<const LayoutNode*>{l1, l3}));
    // Left 5 and top 30 come from the first character, right 20 and bottom 18 from the second.
    EXPECT_EQ(l1->box, Box(5, 30, 20, 18));
    EXPECT_EQ(l3->box, Box(40, 70, 50, 60));
    EXPECT_EQ(l3->kind, kKindLine);
    EXPECT_EQ(c->kind, kKindChar);
    EXPECT_TRUE(TreeIsWhole(t));
}

TEST(LayoutTree, FitToChildrenAndReaders) {
    Family f(std::vector<Rect16>{Box(4, 9, 8, 2), Box(1, 5, 3, 0)});
    // Breaks one parent link on purpose: fitting also has to set the parent of each child it
    // visits.
    f.kids[1].parent = nullptr;
    LayoutNodeFitToChildren(&f.parent);
    // The former box was far larger, so this shows that fitting starts afresh from the children
    // and can shrink a parent, unlike a move.
    EXPECT_EQ(f.parent.box, Box(1, 9, 8, 0));
    EXPECT_EQ(f.kids[1].parent, &f.parent);
    EXPECT_FALSE(LayoutNodeHasNoChildren(&f.parent));
    EXPECT_TRUE(LayoutNodeHasNoChildren(&f.kids[0]));
    LineFinderTree tree;
    LayoutNode* b = LayoutTreeAddBlock(&tree.tree, nullptr, nullptr, {}, 0);
    LayoutTreeAddLine(&tree.tree, b, nullptr, nullptr, {}, 0);
    EXPECT_EQ(LayoutTreeFirstBlock(&tree.tree), b);
    EXPECT_EQ(LayoutTreeBlockCount(&tree.tree), 1u);
    EXPECT_EQ(LayoutTreeLineCount(&tree.tree), 1u);
    EXPECT_EQ(LayoutTreeCharCount(&tree.tree), 0);
}

// Random add / free / move / sort / copy sequences keep every link whole.
TEST(LayoutTree, RandomOperationSequencesKeepTheTreeWhole) {
    LayoutNode pool[300] = {};
    LayoutTree t{};
    // Starts with 20 threaded nodes and adds 7 at a time, so the full 300 take 40 growth steps.
    // This mixes lazy threading with frees and reuse.
    LayoutTreeInit(pool, &t, 300, 20, 7);
    // The fixed seed makes a failing step repeatable with the same standard library; the
    // distributions may give other numbers with another one.
    std::mt19937 rng(12345);
    // Null for an empty list comes first because size() - 1 would wrap. Callers either test for
    // null or pass it to a function that accepts it.
    auto pickFrom = [&](std::vector<LayoutNode*> v) -> LayoutNode* {
        if (v.empty()) return nullptr;
        return v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng)];
    };
    // The three lists are gathered anew from the tree at each call, so a pick never refers to a
    // node freed in an earlier step.
    auto blocks = [&] {
        std::vector<LayoutNode*> v;
        for (LayoutNode* b = t.firstBlock; b; b = b->next) v.push_back(b);
        return v;
    };
    auto lines = [&] {
        std::vector<LayoutNode*> v;
        for (LayoutNode* b : blocks()) for (LayoutNode* l = b->firstChild; l; l = l->next) v.push_back(l);
        return v;
    };
    auto chars = [&] {
        std::vector<LayoutNode*> v;
        for (LayoutNode* l : lines()) for (LayoutNode* c = l->firstChild; c; c = c->next) v.push_back(c);
        return v;
    };
    auto randomBox = [&] {
        int l = std::uniform_int_distribution<int>(0, 200)(rng);
        int b = std::uniform_int_distribution<int>(0, 200)(rng);
        return Box(l, b + 10, l + 10, b);
    };
    for (int step = 0; step < 4000; ++step) {
        const int op = std::uniform_int_distribution<int>(0, 9)(rng);
        switch (op) {
            case 0: {
                LayoutNode* prev = pickFrom(blocks());
                LayoutTreeAddBlock(&t, prev, prev ? prev->next : t.firstBlock, randomBox(), 0);
                break;
            }
            case 1: case 2: {
                if (LayoutNode* b = pickFrom(blocks())) {
                    LayoutTreeAddLine(&t, b, nullptr, b->firstChild, randomBox(), 0);
                }
                break;
            }
            case 3: case 4: {
                if (LayoutNode* l = pickFrom(lines())) {
                    // The choice is between nothing and the first child, so a new character
                    // becomes the second one, or the first in an empty line.
                    LayoutNode* prev = pickFrom(Children(l).empty() ? std::vector<LayoutNode*>{}
                                                                    : std::vector<LayoutNode*>{l->firstChild});
                    LayoutTreeAddChar(&t, l, prev, prev ? prev->next : l->firstChild, randomBox(), 0);
                }
                break;
            }
            case 5: LayoutTreeFreeChar(&t, pickFrom(chars())); break;
            case 6:
                // Lines go on steps divisible by 3, blocks on those divisible by 7 but not by 3.
                // These frees take whole subtrees, so they are kept rarer than single inserts to
                // let the tree build up.
                if (step % 3 == 0) LayoutTreeFreeLine(&t, pickFrom(lines()));
                else if (step % 7 == 0) LayoutTreeFreeBlock(&t, pickFrom(blocks()));
                break;
            case 7: {
                LayoutNode* c = pickFrom(chars());
                LayoutNode* to = pickFrom(lines());
                // The target may be the line the character is already in, so a move within one
                // parent is covered as well.
                if (c && to) LayoutNodeMoveChild(c->parent, c, to);
                break;
            }
            case 8: {
                LayoutNode* l = pickFrom(lines());
                if (l) {
                    const int kind = std::uniform_int_distribution<int>(0, 3)(rng);
                    // Taking the step modulo 3 also reaches order 2, which reverses the children;
                    // the other sorts get just 0 and 1.
                    if (kind == 0) LayoutTreeSortChildren(l, step % 3);
                    if (kind == 1) LayoutNodeSortChildrenByLeft(l, step % 2);
                    if (kind == 2) LayoutNodeSortChildrenByWidth(l, step % 2);
                    if (kind == 3) LayoutTreeSortChildrenByTop(l, step % 2);
                }
                break;
            }
            case 9: {
                LayoutNode* a = pickFrom(lines());
                LayoutNode* b = pickFrom(lines());
                // Both picks may be the same line, and the pool may run out midway. The result is
                // ignored because the tree has to be whole after success, refusal or failure
                // alike.
                if (a && b) LayoutTreeCopyLine(&t, a, b);
                if (step % 5 == 0) {
                    // Blocks are picked again here because the line copy above may have changed
                    // the tree.
                    LayoutNode* x = pickFrom(blocks());
                    LayoutNode* y = pickFrom(blocks());
                    if (x && y) LayoutTreeCopyBlock(&t, x, y);
                }
                break;
            }
        }
        // Checking after each step stops the run at the operation that broke a link, before later
        // steps can blur the cause.
        ASSERT_TRUE(TreeIsWhole(t)) << "after step " << step << " op " << op;
    }
}

}  // namespace
}  // namespace lexiscope::layout
