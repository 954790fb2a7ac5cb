// Layout node utilities: setters, relinking, merging and sorting child lists,
// turning between frames, moving and splitting lines between blocks, profile
// measurement and typical heights, and the 1-bit palette normalisation.
#include "engine/layout/node_utils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/layout/rect_geometry.h"
#include "tests/layout/tree_check.h"
#include "tools/render/render.h"

using namespace lexiscope::base;

namespace lexiscope::layout {

// GoogleTest picks up a PrintTo overload found through argument-dependent lookup, so a failed box
// comparison shows the four edges in the order that Box takes them.
void PrintTo(const Rect16& r, std::ostream* os) {
    *os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

namespace {

using testing::TreeIsWhole;

// Edges are inclusive and rows grow upwards, so top is normally the larger number: Box(0, 99, 99,
// 0) is 100 rows high. The casts are needed because braces reject narrowing from int, and values
// must fit into 16 bits.
Rect16 Box(int l, int t, int r, int b) {
    return Rect16{static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r),
                  static_cast<int16_t>(b)};
}

// Collecting a key in sibling order lets one vector comparison check the order of a child list,
// its length and its contents together.
std::vector<int> Lefts(const LayoutNode* n) {
    std::vector<int> out;
    for (const LayoutNode* c = n->firstChild; c; c = c->next) out.push_back(c->box.left);
    return out;
}
std::vector<int> Tops(const LayoutNode* n) {
    std::vector<int> out;
    for (const LayoutNode* c = n->firstChild; c; c = c->next) out.push_back(c->box.top);
    return out;
}
std::vector<const LayoutNode*> Kids(const LayoutNode* n) {
    std::vector<const LayoutNode*> out;
    for (const LayoutNode* c = n->firstChild; c; c = c->next) out.push_back(c);
    return out;
}

// A main tree over a line-finder buffer with small builders.
struct Page {
    // Must be declared before t: members are initialised in declaration order, and t is bound to a
    // tree inside this buffer.
    std::unique_ptr<LineFinderBuffer> buffer = std::make_unique<LineFinderBuffer>();
    LayoutTree& t = buffer->tree;
    Page() { LayoutTreeInit(buffer->pool, &t, kLineFinderPoolNodes, kLineFinderPoolNodes, 100); }
    LayoutNode* LastBlock() {
        // Gives null for a tree without blocks. AddBlock passes that on as the previous block, so
        // the first block and later ones are appended through the same call.
        LayoutNode* b = t.firstBlock;
        while (b && b->next) b = b->next;
        return b;
    }
    LayoutNode* AddBlock(Rect16 box) { return LayoutTreeAddBlock(&t, LastBlock(), nullptr, box, 0); }
    LayoutNode* AddLine(LayoutNode* block, Rect16 box) {
        LayoutNode* last = block->firstChild;
        while (last && last->next) last = last->next;
        return LayoutTreeAddLine(&t, block, last, nullptr, box, 0);
    }
    // A line whose box is the union of its characters' boxes.
    LayoutNode* AddLineOf(LayoutNode* block, std::vector<Rect16> chars) {
        // The line starts with the first character's box, or a zero box when there are none.
        // Growing with 1 at the end replaces it by the union, so tests that want a different line
        // box have to set it after this call.
        LayoutNode* line = AddLine(block, chars.empty() ? Rect16{} : chars[0]);
        LayoutNode* prev = nullptr;
        for (const Rect16& c : chars) prev = LayoutTreeAddChar(&t, line, prev, nullptr, c, 0);
        LayoutNodeGrowToChildren(line, 1);
        return line;
    }
};

// An image header only: the turning operations read its width and height.
struct ImageSize {
    // The image points at this member of the same object, so the ImageSize must outlive each use
    // of its image, and a copy would still point at the original's header.
    base::DibHeader header{};
    base::BITMAPPTR image{};
    ImageSize(int w, int h) {
        header.width = w;
        header.height = h;
        image.header = &header;
    }
};

TEST(NodeUtils, DirectionWordSetters) {
    // The word carries two 16-bit fields, and writing one must leave the other alone. First the
    // low half becomes AAAA beside 1234, then the high half becomes 0001 beside AAAA.
    uint32_t w = 0x12345678;
    SetLowHalf(w, 0xAAAA);
    EXPECT_EQ(w, 0x1234AAAAu);
    SetHighHalf(w, 1);
    EXPECT_EQ(w, 0x0001AAAAu);
    LayoutNode n{};
    // Starting from all ones shows which bits each setter clears: the direction empties the high
    // half, giving 0x0000FFFF, and the size then replaces the low half, leaving 33. The null calls
    // below only have to return.
    n.direction = 0xFFFFFFFF;
    LayoutNodeSetDirection(&n, 0);
    LayoutNodeSetSize(&n, 33);
    EXPECT_EQ(n.direction, 33u);
    LayoutNodeSetDirection(nullptr, 1);
    LayoutNodeSetSize(nullptr, 1);
}

TEST(NodeUtils, SetMetricsWithoutRecomputeMarksGapsUnmeasured) {
    Page p;
    LayoutNode* block = p.AddBlock(Box(0, 99, 99, 0));
    p.AddLineOf(block, {Box(50, 80, 59, 70)});
    p.AddLineOf(block, {Box(10, 40, 19, 30)});
    // Line type and size get non-zero values first, so the zeros expected below prove that the
    // call resets them.
    block->lineType = 1002;
    block->direction = 0x00000015;
    // The last argument 0 skips sorting and measuring. The gap slots are therefore marked as not
    // measured, and the direction word becomes 0x10000: vertical in the high half, with the old
    // size 0x15 cleared.
    LayoutNodeSetMetrics(block, kDirectionVertical, 77, 5, 0);
    EXPECT_EQ(Lefts(block), (std::vector<int>{50, 10})) << "children order untouched";
    EXPECT_EQ(block->cand[kCandRowGapSlot], kGapNotMeasured);
    EXPECT_EQ(block->cand[kCandColumnGapSlot], kGapNotMeasured);
    EXPECT_EQ(block->lineType, 0u);
    EXPECT_EQ(block->direction, 0x10000u);
    EXPECT_EQ(block->metricValue, 77u);
    EXPECT_EQ(block->candCount, 5);
    LayoutNodeSetMetrics(nullptr, 0, 0, 0, 1);
}

TEST(NodeUtils, SetMetricsWithRecomputeSortsAndMeasures) {
    Page p;
    LayoutNode* block = p.AddBlock(Box(0, 99, 99, 0));
    // Rows 70-80 and 30-40; character gaps of 2 and 5 columns.
    p.AddLineOf(block, {Box(50, 80, 59, 70), Box(62, 80, 71, 70), Box(74, 80, 90, 70)});
    p.AddLineOf(block, {Box(10, 40, 19, 30), Box(25, 40, 34, 30), Box(40, 40, 60, 30)});
    // With the last argument 1 the call also reorders the lines and fills the slots, so the line
    // at left 10, added second, comes out first.
    LayoutNodeSetMetrics(block, kDirectionHorizontal, 0, 0, 1);
    EXPECT_EQ(Lefts(block), (std::vector<int>{10, 50}));
    EXPECT_EQ(block->cand[kCandRowGapSlot], 29) << "rows 41-69 between the lines";
    EXPECT_EQ(SizeHalf(block->direction), 11) << "each line 11 rows high";
    // The first line has gaps of 2 (columns 60-61 and 72-73), the second gaps of 5 (20-24 and
    // 35-39). The expected value combines them with integer division: 7 / 2 = 3.
    EXPECT_EQ(block->cand[kCandColumnGapSlot], (5 + 2) / 2);
    EXPECT_TRUE(TreeIsWhole(p.t));
}

TEST(NodeUtils, RelinkingKeepsListsWhole) {
    Page p;
    LayoutNode* b1 = p.AddBlock(Box(0, 9, 9, 0));
    LayoutNode* b2 = p.AddBlock(Box(0, 19, 9, 10));
    LayoutNode* b3 = p.AddBlock(Box(0, 29, 9, 20));
    LayoutNode* l1 = p.AddLineOf(b1, {Box(1, 1, 1, 0), Box(2, 1, 2, 0), Box(3, 1, 3, 0)});
    LayoutNode* l2 = p.AddLineOf(b2, {Box(7, 1, 7, 0)});
    // Taken before any move, so the entries keep naming the same characters while their positions
    // and parents change. The vector holds const pointers, hence the casts at the calls.
    auto c = Kids(l1);
    // The arguments are the node, its new parent and the new neighbours before and after it. The
    // third character goes between the first two, so 1, 2, 3 becomes 1, 3, 2.
    LayoutNodeMoveBetween(const_cast<LayoutNode*>(c[2]), l1, const_cast<LayoutNode*>(c[0]),
                          const_cast<LayoutNode*>(c[1]));
    EXPECT_EQ(Lefts(l1), (std::vector<int>{1, 3, 2}));
    // To another line's front; the old first child moves up.
    LayoutNodeRelink(const_cast<LayoutNode*>(c[0]), l2, nullptr, l2->firstChild);
    EXPECT_EQ(Lefts(l1), (std::vector<int>{3, 2}));
    EXPECT_EQ(Lefts(l2), (std::vector<int>{1, 7}));
    EXPECT_EQ(c[0]->parent, l2);
    EXPECT_TRUE(TreeIsWhole(p.t));
    // Blocks: the page's head follows.
    LayoutTreeMoveBlock(b3, &p.t, nullptr, p.t.firstBlock);
    EXPECT_EQ(p.t.firstBlock, b3);
    LayoutTreeMoveBlock(b3, &p.t, b1, b2);
    EXPECT_EQ(p.t.firstBlock, b1);
    EXPECT_EQ(b1->next, b3);
    EXPECT_EQ(b3->next, b2);
    EXPECT_TRUE(TreeIsWhole(p.t));
    // A node is never linked next to itself; missing nodes do nothing.
    LayoutNodeMoveBetween(l1, b1, l1, nullptr);
    LayoutNodeMoveBetween(nullptr, b1, nullptr, nullptr);
    LayoutNodeMoveBetween(l1, nullptr, nullptr, nullptr);
    LayoutTreeMoveBlock(b1, &p.t, b1, nullptr);
    EXPECT_TRUE(TreeIsWhole(p.t));
    // Line l1 still has the two characters left after the earlier relink, so the refused calls
    // above detached nothing. Counting accepts a null node and gives 0.
    EXPECT_EQ(LayoutNodeCountChildren(l1), 2);
    EXPECT_EQ(LayoutNodeCountChildren(b3), 0);
    EXPECT_EQ(LayoutNodeCountChildren(nullptr), 0);
}

TEST(NodeUtils, GrowAndRefitBoxes) {
    Page p;
    LayoutNode* block = p.AddBlock(Box(0, 100, 100, 0));
    LayoutNode* line = p.AddLineOf(block, {Box(10, 20, 30, 5), Box(40, 50, 60, 30)});
    // The box is made larger than its characters to tell the two modes apart: with 0 the box can
    // only widen, while with 1 it is rebuilt from the children and may shrink.
    line->box = Box(0, 100, 100, 0);
    LayoutNodeGrowToChildren(line, 0);
    EXPECT_EQ(line->box, Box(0, 100, 100, 0)) << "children inside: unchanged";
    LayoutNodeGrowToChildren(line, 1);
    EXPECT_EQ(line->box, Box(10, 50, 60, 5));
    LayoutNode* empty = p.AddLine(block, Box(70, 90, 80, 85));
    // The block shrinks from 0-100 to the union of its lines' boxes. The empty line counts with
    // its stored box and supplies the right edge 80 and the top 90, while the first line supplies
    // left 10 and bottom 5.
    LayoutBlockRefit(block);
    EXPECT_EQ(block->box, Box(10, 90, 80, 5)) << "an empty line keeps its own box";
    EXPECT_EQ(empty->box, Box(70, 90, 80, 85));
}

TEST(NodeUtils, MergeOrderedChildLists) {
    Page p;
    LayoutNode* block = p.AddBlock(Box(0, 99, 99, 0));
    LayoutNode* target = p.AddLineOf(block, {Box(10, 5, 11, 0), Box(30, 5, 31, 0), Box(50, 5, 51, 0)});
    LayoutNode* source = p.AddLineOf(block, {Box(5, 6, 6, 0), Box(30, 6, 31, 0), Box(40, 6, 41, 0),
                                             Box(70, 6, 71, 0)});
    // Both lists contain a child with left 30, so equal numbers could not show which came first.
    // Keeping this pointer lets the test check the tie by identity.
    const LayoutNode* source30 = source->firstChild->next;
    // The source comes first, the target second. Both lists must already be ascending: 5 goes
    // before 10, the source's 30 before the target's 30, 40 before 50, and 70 is appended. The
    // source ends up empty.
    LayoutNodeMergeChildrenByLeft(source, target);
    EXPECT_EQ(Lefts(target), (std::vector<int>{5, 10, 30, 30, 40, 50, 70}));
    EXPECT_EQ(target->firstChild->next->next, source30) << "in front of the equal target key";
    EXPECT_EQ(source->firstChild, nullptr);
    // Into an empty list the children move over in order.
    LayoutNodeMergeChildrenByLeft(target, source);
    EXPECT_EQ(Lefts(source), (std::vector<int>{5, 10, 30, 30, 40, 50, 70}));
    EXPECT_TRUE(TreeIsWhole(p.t));

    LayoutNode* byTop = p.AddLineOf(block, {Box(0, 10, 1, 0), Box(0, 30, 1, 0), Box(0, 50, 1, 0)});
    LayoutNode* more = p.AddLineOf(block, {Box(0, 20, 1, 0), Box(0, 60, 1, 0)});
    LayoutNode* none = p.AddLine(block, Box(0, 0, 0, 0));
    // This merge works on ascending tops, so 20 lands between 10 and 30, and 60 goes to the end.
    // Note that LayoutNodeSortChildrenByTop below produces the reverse order, so its result is not
    // suitable input here.
    LayoutNodeMergeChildrenByTop(more, byTop);
    EXPECT_EQ(Tops(byTop), (std::vector<int>{10, 20, 30, 50, 60}));
    // Unlike the merge by left, this one needs a target with at least one child; a caller cannot
    // use it to fill an empty line.
    LayoutNodeMergeChildrenByTop(byTop, none);
    EXPECT_EQ(none->firstChild, nullptr) << "nothing moves into an empty list by top";
    EXPECT_TRUE(TreeIsWhole(p.t));
}

TEST(NodeUtils, MergeLinesTurnsLinesOfTheOtherDirection) {
    ImageSize img(100, 60);
    Page p;
    LayoutNode* target = p.AddBlock(Box(0, 59, 99, 0));
    p.AddLineOf(target, {Box(20, 10, 30, 5)});
    p.AddLineOf(target, {Box(20, 30, 30, 25)});
    p.AddLineOf(target, {Box(20, 50, 30, 45)});
    // A vertical block whose one line covers page rows 15-25 of columns 0-9.
    const Rect16 pageLine = Box(0, 25, 9, 15);
    const Rect16 pageChar = Box(0, 25, 9, 20);
    // Boxes of vertical nodes are stored in the turned frame. The test describes the line in page
    // coordinates and turns it with the 100 by 60 image size, so the merge has to undo exactly
    // this turn.
    LayoutNode* source = p.AddBlock(RotatedRect16(pageLine, kTurnFromPage, 100, 60));
    LayoutNode* vline = p.AddLineOf(source, {RotatedRect16(pageChar, kTurnFromPage, 100, 60)});
    // The builder shrank the line to its one character, rows 20-25. Setting the box again restores
    // the taller rows 15-25, so the later check shows that the line's own box is turned and not
    // rebuilt from its child.
    vline->box = RotatedRect16(pageLine, kTurnFromPage, 100, 60);
    // Block, line and character each carry a direction word, so all three levels have to be marked
    // vertical for the tree to be consistent.
    source->direction = 0x10000;
    vline->direction = 0x10000;
    vline->firstChild->direction = 0x10000;
    LayoutBlockMergeLines(source, target, img.image);
    // The line is placed by its top after turning back to the page: 25 falls between 10 and 30.
    // Its turned coordinates would not be comparable with those of the target's lines.
    EXPECT_EQ(Tops(target), (std::vector<int>{10, 25, 30, 50}));
    EXPECT_EQ(vline->parent, target);
    EXPECT_EQ(vline->box, pageLine);
    EXPECT_EQ(DirectionHalf(vline->direction), kDirectionHorizontal);
    EXPECT_EQ(vline->firstChild->box, pageChar);
    EXPECT_EQ(source->firstChild, nullptr);
    EXPECT_TRUE(TreeIsWhole(p.t));
}

TEST(NodeUtils, SortsMoveThePickInFrontOfTheCursor) {
    Page p;
    LayoutNode* block = p.AddBlock(Box(0, 99, 99, 0));
    LayoutNode* line = p.AddLineOf(block, {Box(5, 1, 6, 0), Box(3, 1, 4, 0), Box(5, 2, 6, 0), Box(1, 1, 2, 0)});
    const LayoutNode* firstFive = line->firstChild;
    LayoutNodeSortChildrenByLeftAscending(line);
    EXPECT_EQ(Lefts(line), (std::vector<int>{1, 3, 5, 5}));
    // Two children share left 5. The one that came first in the list must stay ahead, which only
    // the saved pointer can show.
    EXPECT_EQ(line->firstChild->next->next, firstFive) << "equal keys keep their order";

    struct Case {
        const char* name;
        std::vector<int> tops, expected;
    } cases[] = {
        {"descending", {5, 9, 9, 2}, {9, 9, 5, 2}},
        {"all below zero stay", {-3, -1, -2}, {-3, -1, -2}},
        {"mixed", {-3, 4, -1, 0}, {4, 0, -3, -1}},
    };
    // Tops of zero or more are picked largest first and moved in front of the cursor; negative
    // tops are never picked. For -3, 4, -1, 0 the sort moves 4 to the front, then 0 behind it, and
    // leaves -3 and -1 in their old order.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Rect16> boxes;
        for (size_t i = 0; i < c.tops.size(); ++i) {
            // The index serves as left and right edge, so the boxes are distinct, and a bottom one
            // below the top keeps each box two rows high even for negative tops.
            boxes.push_back(Box(static_cast<int>(i), c.tops[i], static_cast<int>(i), c.tops[i] - 1));
        }
        LayoutNode* l = p.AddLineOf(block, boxes);
        LayoutNodeSortChildrenByTop(l);
        EXPECT_EQ(Tops(l), c.expected);
    }
    // The first of equal tops stays first.
    LayoutNode* ties = p.AddLineOf(block, {Box(1, 9, 1, 0), Box(2, 9, 2, 0)});
    LayoutNodeSortChildrenByTop(ties);
    EXPECT_EQ(Lefts(ties), (std::vector<int>{1, 2}));
    EXPECT_TRUE(TreeIsWhole(p.t));
}

TEST(NodeUtils, PageFrameSortsTurnVerticalBoxesBack) {
    const int W = 120, H = 80;
    ImageSize img(W, H);
    Page p;
    LayoutNode* low = p.AddBlock(Box(0, 20, 50, 10));
    LayoutNode* vertical = p.AddBlock(RotatedRect16(Box(60, 50, 70, 5), kTurnFromPage, W, H));
    vertical->direction = 0x10000;
    LayoutNode* mid = p.AddBlock(Box(0, 40, 50, 30));
    // Tops are compared in the page frame, highest first. The vertical block counts with its page
    // top of 50 and so precedes 40 and 20, although its stored box is in turned coordinates.
    LayoutTreeSortBlocksByTop(&p.t, img.image);
    EXPECT_EQ(p.t.firstBlock, vertical);
    EXPECT_EQ(vertical->next, mid);
    EXPECT_EQ(mid->next, low);
    EXPECT_TRUE(TreeIsWhole(p.t));

    // By lower edge in the page frame; equal edges keep their order.
    LayoutNode* line = p.AddLine(low, Box(0, 60, 99, 0));
    LayoutNode* a = LayoutTreeAddChar(&p.t, line, nullptr, nullptr, Box(0, 30, 5, 10), 0);
    LayoutNode* b = LayoutTreeAddChar(&p.t, line, a, nullptr, RotatedRect16(Box(20, 30, 25, 4), kTurnFromPage, W, H), 0);
    b->direction = 0x10000;
    LayoutNode* c = LayoutTreeAddChar(&p.t, line, b, nullptr, Box(40, 30, 45, 10), 0);
    // The order is ascending by page bottom: b turns back to bottom 4 and moves ahead of a and c,
    // which both have 10. Width and height are needed for that turn.
    SortChildrenByLowerEdge(line, W, H);
    EXPECT_EQ(Kids(line), (std::vector<const LayoutNode*>{b, a, c}));
    // Now all three have bottom 10 on the page, so a stable sort must keep b, a, c. Comparing
    // stored coordinates instead could disturb this order.
    b->box = RotatedRect16(Box(20, 30, 25, 10), kTurnFromPage, W, H);
    SortChildrenByLowerEdge(line, W, H);
    EXPECT_EQ(Kids(line), (std::vector<const LayoutNode*>{b, a, c})) << "all equal: unchanged";
    EXPECT_TRUE(TreeIsWhole(p.t));
}

TEST(NodeUtils, ToggleDirectionTwiceRestoresBoxesAndDirections) {
    ImageSize img(100, 200);
    Page p;
    LayoutNode* block = p.AddBlock(Box(10, 150, 60, 100));
    LayoutNode* line = p.AddLineOf(block, {Box(10, 150, 30, 120), Box(35, 149, 60, 121)});
    line->direction = 25;  // horizontal, size 25
    const Rect16 lineBox = line->box;
    const Rect16 charBox = line->firstChild->box;
    // The turn flips the high half of the direction word, keeps the size 25 in the low half, and
    // carries the characters along. The second call must pick the opposite turn from the current
    // direction for the boxes to return exactly.
    LayoutNodeToggleDirection(line, img.image);
    EXPECT_TRUE(IsVertical(*line));
    EXPECT_EQ(SizeHalf(line->direction), 25);
    EXPECT_EQ(line->box, RotatedRect16(lineBox, kTurnFromPage, 100, 200));
    EXPECT_TRUE(IsVertical(*line->firstChild));
    EXPECT_EQ(line->firstChild->box, RotatedRect16(charBox, kTurnFromPage, 100, 200));
    LayoutNodeToggleDirection(line, img.image);
    EXPECT_EQ(line->box, lineBox);
    EXPECT_EQ(line->direction, 25u);
    EXPECT_EQ(line->firstChild->box, charBox);
    EXPECT_FALSE(IsVertical(*line->firstChild));

    // A block turns with its lines and characters and is measured again.
    const Rect16 blockBox = block->box;
    LayoutBlockToggleDirection(block, img.image);
    EXPECT_TRUE(IsVertical(*block));
    EXPECT_TRUE(IsVertical(*line));
    EXPECT_TRUE(IsVertical(*line->firstChild));
    // A measured gap of 0 differs from kGapNotMeasured, so this also shows that the block turn ran
    // the measurement.
    EXPECT_EQ(block->cand[kCandRowGapSlot], 0) << "one line: measured, gap 0";
    LayoutBlockToggleDirection(block, img.image);
    EXPECT_EQ(block->box, blockBox);
    EXPECT_EQ(line->firstChild->box, charBox);
}

TEST(NodeUtils, MoveLineToBlock) {
    Page p;
    LayoutNode* own = p.AddBlock(Box(0, 99, 99, 0));
    LayoutNode* tail = p.AddBlock(Box(0, 199, 99, 100));
    LayoutNode* l1 = p.AddLineOf(own, {Box(0, 90, 40, 80)});
    LayoutNode* l2 = p.AddLineOf(own, {Box(0, 50, 60, 40)});
    l2->direction = 0x10000;
    // The slot is both input and output: a null slot asks for a new block, which is stored back
    // into it, while a filled slot names the block to move into.
    LayoutNode* slot = nullptr;
    EXPECT_EQ(LayoutLineMoveToBlock(&p.t, &slot, l2), kLayoutOk);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(own->next, slot) << "made right after the line's block";
    EXPECT_EQ(slot->next, tail);
    EXPECT_EQ(slot->firstChild, l2);
    EXPECT_EQ(slot->box, l2->box);
    EXPECT_EQ(DirectionHalf(slot->direction), kDirectionVertical);
    EXPECT_EQ(slot->cand[kCandRowGapSlot], kGapNotMeasured);
    EXPECT_EQ(Kids(own), (std::vector<const LayoutNode*>{l1}));
    // Its own block: nothing happens.
    EXPECT_EQ(LayoutLineMoveToBlock(&p.t, &slot, l2), kLayoutOk);
    EXPECT_EQ(slot->firstChild, l2);
    // Another block: moved to the front and the block refitted.
    LayoutNode* ownSlot = own;
    // Line l2 goes to the front of the list without regard to its position on the page. The refit
    // then takes the union of both lines, shrinking the block from 0-99 to top 90, right 60,
    // bottom 40.
    EXPECT_EQ(LayoutLineMoveToBlock(&p.t, &ownSlot, l2), kLayoutOk);
    EXPECT_EQ(Kids(own), (std::vector<const LayoutNode*>{l2, l1}));
    EXPECT_EQ(own->box, Box(0, 90, 60, 40));
    EXPECT_TRUE(TreeIsWhole(p.t));
    // A missing line gives the same code as a line that was left alone, so callers cannot tell the
    // two apart by the result.
    EXPECT_EQ(LayoutLineMoveToBlock(&p.t, &slot, nullptr), kLineLeftInPlace);
}

TEST(NodeUtils, SplitHorizontalLineAtACut) {
    Page p;
    LayoutNode* block = p.AddBlock(Box(0, 99, 99, 0));
    LayoutNode* line = p.AddLineOf(block, {Box(10, 20, 20, 10), Box(25, 21, 45, 10), Box(55, 20, 70, 10),
                                           Box(75, 22, 90, 9)});
    LayoutNode* a = nullptr;
    LayoutNode* b = nullptr;
    // Column 50 falls in the empty space between the characters ending at 45 and starting at 55.
    // The original line node keeps the first two and goes to slot A; a new line takes the other
    // two to slot B.
    EXPECT_EQ(LayoutLineSplitBetweenBlocks(&p.t, &a, &b, line, 50, 0), kLayoutOk);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->firstChild, line);
    EXPECT_EQ(Lefts(line), (std::vector<int>{10, 25}));
    // Both parts get boxes rebuilt from their own characters. The first part's top drops to 21,
    // because the 22 came from a character that left.
    EXPECT_EQ(line->box, Box(10, 21, 45, 10));
    ASSERT_NE(b->firstChild, nullptr);
    const LayoutNode* part = b->firstChild;
    EXPECT_EQ(part->box, Box(55, 22, 90, 9));
    EXPECT_EQ(LayoutNodeCountChildren(part), 2);
    // The old block remains in the list without lines, so a caller must expect empty blocks after
    // a split.
    EXPECT_EQ(block->firstChild, nullptr);
    EXPECT_EQ(block->next, b) << "each new block goes right after the line's block of the moment";
    EXPECT_EQ(b->next, a);
    EXPECT_TRUE(TreeIsWhole(p.t));
}

TEST(NodeUtils, SplitOutcomesTable) {
    struct Case {
        const char* name;
        // For direction 0 the cut is a column and A takes the left part; for 1 it is a row and A
        // takes the upper part. An edge exactly on the cut still belongs to A: right edge 50 or
        // bottom 50 stays, while left 51 or top 49 goes to B.
        int direction, cut;
        std::vector<Rect16> chars;
        int result;
        int inA, inB;       // characters that end up in slot A's and slot B's blocks
        Rect16 lineBox{};   // all zero: the characters' union
    } cases[] = {
        {"wholly before the cut", 0, 50, {Box(10, 9, 20, 0), Box(30, 9, 50, 0)}, kLayoutOk, 2, 0},
        {"wholly after the cut", 0, 50, {Box(51, 9, 60, 0), Box(70, 9, 80, 0)}, kLayoutOk, 0, 2},
        {"straddling char goes to B", 0, 50, {Box(10, 9, 20, 0), Box(40, 9, 60, 0)}, kLayoutOk, 1, 1},
        {"nothing beyond in a wide line", 0, 50, {Box(10, 9, 20, 0), Box(30, 9, 40, 0)}, kLineLeftInPlace, 0, 0,
         Box(10, 9, 60, 0)},
        {"all chars beyond", 0, 50, {Box(45, 9, 55, 0), Box(48, 9, 70, 0)}, kLineLeftInPlace, 0, 0},
        {"vertical straddling split", 1, 50, {Box(0, 90, 9, 60), Box(0, 55, 9, 30)}, kLayoutOk, 1, 1},
        {"vertical above the cut", 1, 50, {Box(0, 90, 9, 60), Box(0, 59, 9, 50)}, kLayoutOk, 2, 0},
        {"vertical below the cut", 1, 50, {Box(0, 49, 9, 30), Box(0, 29, 9, 0)}, kLayoutOk, 0, 2},
    };
    // A character crossing the cut goes to B: 40-60 does so at 50, and so does the vertical one
    // covering rows 30-55. If the line's box crosses the cut but its characters would all fall on
    // one side, there is nothing to divide and the line stays in place.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Page p;
        LayoutNode* block = p.AddBlock(Box(0, 99, 99, 0));
        LayoutNode* line = p.AddLineOf(block, c.chars);
        // Stretching the box to column 60 makes the line cross the cut although its last character
        // ends at 40. With the plain union it would count as wholly before the cut and move to A.
        if (!(c.lineBox == Rect16{})) line->box = c.lineBox;
        const std::vector<const LayoutNode*> before = Kids(line);
        LayoutNode* a = nullptr;
        LayoutNode* b = nullptr;
        EXPECT_EQ(LayoutLineSplitBetweenBlocks(&p.t, &a, &b, line, c.cut, c.direction), c.result);
        // A null slot counts as 0 characters, so the same check covers a slot that was never
        // filled. Summing over the lines leaves open how many lines hold the characters.
        auto charsIn = [](const LayoutNode* blk) {
            int n = 0;
            for (const LayoutNode* l = blk ? blk->firstChild : nullptr; l; l = l->next) {
                n += LayoutNodeCountChildren(l);
            }
            return n;
        };
        EXPECT_EQ(charsIn(a), c.inA);
        EXPECT_EQ(charsIn(b), c.inB);
        if (c.result == kLineLeftInPlace) {
            EXPECT_EQ(line->parent, block);
            EXPECT_EQ(Kids(line), before) << "characters back in their order";
            // The line count must be back at one, so a refused split leaves no extra line behind.
            EXPECT_EQ(p.t.lineCount, 1u);
        }
        EXPECT_TRUE(TreeIsWhole(p.t));
    }
}

TEST(NodeUtils, SplitFailsCleanlyWhenThePoolIsExhausted) {
    LayoutNode nodes[4] = {};
    LayoutTree t{};
    // Four nodes are exactly enough for the block, the line and the two characters, so the next
    // node requested cannot be supplied.
    LayoutTreeInit(nodes, &t, 4, 4, 1);
    LayoutNode* block = LayoutTreeAddBlock(&t, nullptr, nullptr, Box(0, 99, 99, 0), 0);
    LayoutNode* line = LayoutTreeAddLine(&t, block, nullptr, nullptr, Box(10, 9, 90, 0), 0);
    LayoutNode* c1 = LayoutTreeAddChar(&t, line, nullptr, nullptr, Box(10, 9, 20, 0), 0);
    LayoutTreeAddChar(&t, line, c1, nullptr, Box(60, 9, 90, 0), 0);
    LayoutNode* a = nullptr;
    LayoutNode* b = nullptr;
    // The cut at 50 separates the characters and would need new nodes. On failure both characters
    // must still hang on the line, or text would be lost from the tree.
    EXPECT_EQ(LayoutLineSplitBetweenBlocks(&t, &a, &b, line, 50, 0), kLayoutNoMemory);
    EXPECT_EQ(LayoutNodeCountChildren(line), 2);
    EXPECT_EQ(LayoutLineMoveToBlock(&t, &a, line), kLayoutNoMemory);
    EXPECT_EQ(a, nullptr);
    EXPECT_TRUE(TreeIsWhole(t));
    // The missing line is noticed before any node is requested, so the result is not the
    // out-of-memory code even with a full pool.
    EXPECT_EQ(LayoutLineSplitBetweenBlocks(&t, &a, &b, nullptr, 50, 0), kLineLeftInPlace);
}

TEST(NodeUtils, MeasureRunsOfAProfile) {
    struct Case {
        const char* name;
        std::vector<int32_t> cells;
        int minRun, widestAsLength;
        // The meaning of widestRun depends on widestAsLength: with 0 it is the last cell of the
        // widest run, with 1 its length. The first two cases differ only in this, 15 against 7 for
        // cells 9-15. widestGapPos is likewise the gap's last cell: 8 for cells 4-8.
        int meanRun, widestRun, meanGap, widestGapPos, widestGap;
    } cases[] = {
        // Thin one-cell run bridged into the gap around it.
        {"bridged thin run", {0, 2, 2, 2, 0, 0, 1, 0, 0, 3, 3, 3, 3, 3, 3, 3, 0}, 0, 0, 5, 15, 3, 8, 5},
        {"widest as length", {0, 2, 2, 2, 0, 0, 1, 0, 0, 3, 3, 3, 3, 3, 3, 3, 0}, 0, 1, 5, 7, 3, 8, 5},
        // Margins before the first counted run are not gaps.
        {"margin", {0, 0, 0, 2, 2, 0, 0, 2, 2, 0}, 0, 0, 2, 4, 2, 6, 2},
        // Runs no longer than the minimum are not counted.
        {"minimum run", {2, 2, 0, 2, 2, 2, 2, 0, 2, 2, 2, 2, 0}, 2, 0, 4, 6, 1, 7, 1},
        // A run more than twice the mean is left out of the mean.
        {"outlier run", {2, 2, 2, 0, 2, 2, 2, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0},
         0, 1, 3, 20, 1, 3, 1},
        {"empty", {0, 0, 0}, 0, 0, 0, 0, 0, 0, 0},
    };
    // In the bridged case the runs of 3 and 7 give the mean 5, and the single cell at 6 joins its
    // neighbours into one gap of 5. In the outlier case the runs 3, 3 and 20 average 8; since 20
    // exceeds 16 it is dropped, and the mean becomes 3.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> cells = c.cells;
        // The outputs start at -1, so the zeros expected for an empty profile prove that they were
        // written.
        int meanRun = -1, widestRun = -1, meanGap = -1, gapPos = -1, gap = -1;
        ASSERT_EQ(ProfileMeasureRuns(cells.data(), static_cast<int>(cells.size()), c.minRun, &meanRun,
                                     &widestRun, c.widestAsLength, &meanGap, &gapPos, &gap),
                  1);
        EXPECT_EQ(meanRun, c.meanRun);
        EXPECT_EQ(widestRun, c.widestRun);
        EXPECT_EQ(meanGap, c.meanGap);
        EXPECT_EQ(gapPos, c.widestGapPos);
        EXPECT_EQ(gap, c.widestGap);
    }
    std::vector<int32_t> cells{0, 1, 0};
    // Each output pointer may be null. A null profile gives 0, whereas a length of zero is still a
    // success and sets the mean to 0.
    EXPECT_EQ(ProfileMeasureRuns(cells.data(), 3, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(ProfileMeasureRuns(nullptr, 3, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
    int mean = -1;
    EXPECT_EQ(ProfileMeasureRuns(cells.data(), 0, 0, &mean, nullptr, 0, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(mean, 0);
}

TEST(NodeUtils, LongestRunOfAProfile) {
    std::vector<int32_t> cells{0, 3, 1, 0, 2, 2, 2, 0};
    int start = -9, end = -9, length = -9;
    // The longest run covers cells 4-6. The function overwrites the profile with running counts,
    // so each cell tells how far into its run it lies: 3 at cell 6 gives the start 6 - 3 + 1 = 4.
    // Callers that still need the profile must copy it first.
    EXPECT_EQ(ProfileLongestRun(cells.data(), 8, &start, &end, &length), 3);
    EXPECT_EQ(start, 4);
    EXPECT_EQ(end, 6);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(cells, (std::vector<int32_t>{0, 1, 2, 0, 1, 2, 3, 0}));
    EXPECT_EQ(ProfileLongestRun(nullptr, 8, &start, &end, &length), 0);
    EXPECT_EQ(length, 0);
}

TEST(NodeUtils, TypicalLineHeight) {
    struct Case {
        const char* name;
        std::vector<int> heights;
        int lineHeight;  // 0: the characters' union
        int expected;
    } cases[] = {
        {"one tall of three", {10, 10, 30}, 0, 10},
        {"even heights", {20, 21, 22}, 0, 21},
        {"no characters", {}, 12, 0},
        {"one tall of four", {10, 10, 10, 40}, 0, 40},
        {"tallest dropped from ten", {10, 10, 10, 10, 10, 10, 10, 10, 10, 100}, 0, 10},
        {"plain mean", {10, 10, 10, 13}, 0, 10},
        {"short line box lowers the middle", {20, 22, 24}, 2, 22},
        {"fifteen tall win", std::vector<int>(15, 30), 0, 30},
    };
    // Results are whole numbers: 10, 10, 10 and 13 sum to 43, and 43 / 4 gives 10. With nine
    // heights of 10 and one of 100 the mean would be 19, but leaving out the tallest brings it
    // back to 10.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Page p;
        LayoutNode* block = p.AddBlock(Box(0, 999, 999, 0));
        std::vector<Rect16> chars;
        for (size_t i = 0; i < c.heights.size(); ++i) {
            const int l = static_cast<int>(i) * 20;
            // Inclusive edges make top = height - 1 over a bottom of 0. The step of 20 columns
            // with characters 11 wide keeps them from overlapping.
            chars.push_back(Box(l, c.heights[i] - 1, l + 10, 0));
        }
        LayoutNode* line = p.AddLineOf(block, chars);
        // Replaces the line's own box while its characters stay as they are, so the case tests how
        // the two heights interact.
        if (c.lineHeight > 0) line->box = Box(0, c.lineHeight - 1, 999, 0);
        EXPECT_EQ(LayoutLineTypicalHeight(line), c.expected);
    }
    // Fifteen tall characters among many short ones still decide.
    Page p;
    LayoutNode* block = p.AddBlock(Box(0, 999, 999, 0));
    std::vector<Rect16> chars;
    // The first 15 characters are 30 rows high and the other 25 are 10. A plain mean would be 700
    // / 40 = 17, so the expected 30 shows that enough tall characters outweigh a larger number of
    // short ones.
    for (int i = 0; i < 40; ++i) chars.push_back(Box(i * 20, i < 15 ? 29 : 9, i * 20 + 10, 0));
    EXPECT_EQ(LayoutLineTypicalHeight(p.AddLineOf(block, chars)), 30);
    EXPECT_EQ(LayoutLineTypicalHeight(nullptr), 0);
}

TEST(NodeUtils, MeasureRowsOfABlock) {
    Page p;
    LayoutNode* one = p.AddBlock(Box(0, 29, 99, 0));
    p.AddLineOf(one, {Box(0, 20, 10, 5)});
    EXPECT_EQ(LayoutNodeMeasureRows(one), 1);
    EXPECT_EQ(one->cand[kCandRowGapSlot], 0);
    // The size comes from the block, rows 0-29, and not from the line, which covers only the 16
    // rows 5-20.
    EXPECT_EQ(SizeHalf(one->direction), 30) << "one line: the block's height";

    // Two overlapping lines of 10-pixel characters fill all 40 rows.
    LayoutNode* band = p.AddBlock(Box(0, 39, 99, 0));
    // The first line's box spans rows 0-24 and the second's 15-39, so there is no empty row
    // between them and the gap is 0. One run of 40 rows says nothing about a line's height, so the
    // size comes from the characters, each 10 rows high.
    p.AddLineOf(band, {Box(0, 9, 5, 0), Box(10, 24, 15, 15), Box(20, 12, 25, 3)});
    p.AddLineOf(band, {Box(0, 39, 5, 30), Box(10, 24, 15, 15), Box(20, 36, 25, 27)});
    EXPECT_EQ(LayoutNodeMeasureRows(band), 1);
    EXPECT_EQ(band->cand[kCandRowGapSlot], 0);
    EXPECT_EQ(SizeHalf(band->direction), 10);

    LayoutNode* empty = p.AddBlock(Box(0, 9, 9, 0));
    // A result of 0 means there was nothing to measure, for a block without lines as well as for a
    // null node.
    EXPECT_EQ(LayoutNodeMeasureRows(empty), 0);
    EXPECT_EQ(LayoutNodeMeasureColumns(empty), 0);
    EXPECT_EQ(LayoutNodeMeasureRows(nullptr), 0);
}

TEST(NodeUtils, ProfilesOfChildren) {
    LayoutNode node{};
    node.box = Box(5, 20, 15, 11);
    Profile profile;
    int cells = 0;
    // The profile has one cell more than the box: rows 11-20 are 10 and give 11 cells, and columns
    // 5-15 are 11 and give 12. Flag 0 selects rows, 1 columns.
    ASSERT_EQ(LayoutNodeAllocProfile(&node, 0, &profile, &cells), 0);
    EXPECT_EQ(cells, 11);
    ASSERT_EQ(LayoutNodeAllocProfile(&node, 1, &profile, &cells), 0);
    EXPECT_EQ(cells, 12);
    for (int i = 0; i < cells; ++i) EXPECT_EQ(profile[i], 0);
    EXPECT_EQ(LayoutNodeAllocProfile(&node, 0, nullptr, &cells), kLayoutNoMemory);
    EXPECT_EQ(LayoutNodeAllocProfile(nullptr, 0, &profile, &cells), kLayoutNoMemory);
    LayoutNode inverted{};
    // The top lies below the bottom, so the row count would not be positive. This is reported with
    // the same code as a failed allocation.
    inverted.box = Box(5, 0, 15, 9);
    EXPECT_EQ(LayoutNodeAllocProfile(&inverted, 0, &profile, &cells), kLayoutNoMemory);

    // Children that reach past either end of a 5-cell profile.
    Page p;
    LayoutNode* block = p.AddBlock(Box(0, 4, 99, 0));
    LayoutNode* line = p.AddLineOf(block, {Box(0, 10, 1, 3), Box(0, 1, 1, -2), Box(0, 2, 1, 1)});
    std::vector<int32_t> rows(5, 0);
    // Cell 0 is the block's bottom row. The child on rows 3-10 is cut off at the last cell and
    // fills 3 and 4, and the one on rows 1-2 fills 1 and 2. The child starting at row -2 adds
    // nothing, not even to cells 0 and 1.
    LayoutNodeProjectChildren(line, block->box, 0, rows.data(), 5);
    EXPECT_EQ(rows, (std::vector<int32_t>{0, 1, 1, 1, 1}));

    LayoutNode* two = p.AddBlock(Box(10, 50, 30, 0));
    p.AddLineOf(two, {Box(10, 9, 12, 0), Box(20, 9, 21, 0)});
    p.AddLineOf(two, {Box(11, 29, 13, 20)});
    std::vector<int32_t> columns(22, 0);
    // Characters are counted, not line boxes, from the block's left edge 10. Columns 10-12 fill
    // cells 0-2, 20-21 fill 10-11 and 11-13 fill 1-3, so cell 1 holds 2. The 22 cells are the 21
    // columns plus the extra one.
    LayoutNodeProjectGrandchildren(two, 1, columns.data(), 22);
    EXPECT_EQ(columns[0], 1);
    EXPECT_EQ(columns[1], 2);
    EXPECT_EQ(columns[3], 1);
    EXPECT_EQ(columns[10], 1);
    EXPECT_EQ(columns[12], 0);
}

TEST(NodeUtils, NormalizePaletteInvertsWhiteFirstImages) {
    const std::string font = testsupport::FindFont("DejaVuSans.ttf");
    if (font.empty()) GTEST_SKIP() << "DejaVuSans.ttf not installed";
    const testsupport::GreyImage grey =
        testsupport::RenderTextImage("Layout", font, 20, 90, 30, 4, 4);
    base::BITMAPPTR reference = testsupport::GreyToDib1(grey);
    base::BITMAPPTR flipped = testsupport::GreyToDib1(grey);
    ASSERT_TRUE(reference.header && flipped.header);
    const size_t bytes = static_cast<size_t>(base::DibRowStride(grey.width, 1)) * grey.height;
    // The same picture with the palette's order reversed: white first, set bits ink.
    std::swap(flipped.palette[0], flipped.palette[1]);
    // Swapping the palette and inverting each bit cancel out, so the picture looks the same while
    // its stored form differs.
    for (size_t i = 0; i < bytes; ++i) flipped.bits[i] = static_cast<uint8_t>(~flipped.bits[i]);

    NormalizeBinaryPalette(flipped);
    // Whole rows including their padding are compared, so the call has to invert the complete
    // stride and not just the visible pixels.
    EXPECT_EQ(std::memcmp(flipped.bits, reference.bits, bytes), 0);
    EXPECT_EQ(flipped.palette[0].red, 0);
    EXPECT_EQ(flipped.palette[1].blue, 255);
    // Black first already, or not strictly darker in every channel: untouched.
    NormalizeBinaryPalette(flipped);
    EXPECT_EQ(std::memcmp(flipped.bits, reference.bits, bytes), 0);
    flipped.palette[0] = base::RgbQuad{200, 200, 200, 0};
    // The second entry is darker in two channels but equal in the middle one, so it does not count
    // as darker and both palette and bits must stay.
    flipped.palette[1] = base::RgbQuad{100, 200, 100, 0};
    NormalizeBinaryPalette(flipped);
    EXPECT_EQ(std::memcmp(flipped.bits, reference.bits, bytes), 0);
    EXPECT_EQ(flipped.palette[1].blue, 100);
    std::free(reference.header);
    std::free(flipped.header);

    // Other depths and missing parts are left alone.
    base::BITMAPPTR grey8 = testsupport::GreyToDib8(grey);
    // The 8-bit image is checked against a copy of its bytes, because there is no second rendering
    // to compare with here.
    const std::vector<uint8_t> before(grey8.bits, grey8.bits + base::DibRowStride(grey.width, 8) * grey.height);
    NormalizeBinaryPalette(grey8);
    EXPECT_EQ(std::memcmp(grey8.bits, before.data(), before.size()), 0);
    std::free(grey8.header);
    // This image has no header, so the call has to return before reading a depth or size from it.
    base::BITMAPPTR none{};
    NormalizeBinaryPalette(none);
}

}  // namespace
}  // namespace lexiscope::layout
