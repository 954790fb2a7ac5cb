// Whole-tree helpers: duplicating the first block, gathering characters into
// one line, merging overlapping characters and lifting characters out by a
// rectangle, each with the tree checked whole afterwards and on pool exhaustion.
#include "engine/layout/tree_tools.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/layout/tree_check.h"

using namespace lexiscope::base;

namespace lexiscope::layout {
namespace {

using testing::TreeIsWhole;

// Builds small layout trees by hand and runs the whole-tree helpers on them. Box narrows plain
// ints to a 16-bit rectangle in left, top, right, bottom order, with the top as the larger y.
// SmallTree owns the node pool and appends lines of characters to its one block, and Lefts reads
// back the order of a node's children. Calls that lack nodes or find nothing to work on are
// expected to return nullptr, and the node count or TreeIsWhole then shows that the tree was left
// alone.
Rect16 Box(int l, int t, int r, int b) {
    return Rect16{static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r),
                  static_cast<int16_t>(b)};
}

// Walks the direct children in sibling order, so a single comparison checks their number, their
// order and which boxes they are.
std::vector<int> Lefts(const LayoutNode* n) {
    std::vector<int> out;
    for (const LayoutNode* c = n->firstChild; c; c = c->next) out.push_back(c->box.left);
    return out;
}

// A tree over a pool of the given size with one block and lines of characters.
struct SmallTree {
    // Sized once in the constructor and not resized after that: the tree is built over
    // nodes.data(), so a reallocation would leave its links dangling.
    std::vector<LayoutNode> nodes;
    LayoutTree t{};
    LayoutNode* block = nullptr;
    explicit SmallTree(uint32_t capacity) : nodes(capacity) {
        LayoutTreeInit(nodes.data(), &t, capacity, capacity, 1);
        block = LayoutTreeAddBlock(&t, nullptr, nullptr, Box(0, 99, 199, 0), 3);
    }
    // Appends a line after the block's last one. The pool must have room for the line and its
    // characters, because the returned nodes are used at once without a check.
    LayoutNode* Line(std::vector<Rect16> chars) {
        LayoutNode* last = block->firstChild;
        while (last && last->next) last = last->next;
        LayoutNode* line = LayoutTreeAddLine(&t, block, last, nullptr, Box(0, 99, 199, 0), 0);
        // A null predecessor starts the line; from then on a character goes after the one before
        // it. Siblings thus keep the order of the argument, even where the boxes do not run left
        // to right.
        LayoutNode* prev = nullptr;
        for (const Rect16& c : chars) {
            prev = LayoutTreeAddChar(&t, line, prev, nullptr, c, 0);
            prev->candCount = 1;
            // The first candidate repeats the left edge, so a test can tell that the candidates
            // moved along with their box.
            prev->cand[0] = static_cast<uint16_t>(c.left);
            prev->cand[kCandScoreSlot] = 9;
        }
        return line;
    }
};

TEST(TreeTools, DuplicateFirstBlock) {
    SmallTree s(32);
    s.Line({Box(0, 9, 4, 0), Box(6, 9, 9, 0)});
    s.Line({Box(0, 29, 4, 20)});
    LayoutNode* copy = LayoutTreeDuplicateFirstBlock(&s.t);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(s.t.firstBlock, copy);
    EXPECT_EQ(copy->next, s.block);
    EXPECT_EQ(copy->box, s.block->box);
    EXPECT_EQ(copy->boxValue, 3);
    // Two lines and three characters, doubled by the copy: 4 and 6.
    EXPECT_EQ(s.t.lineCount, 4u);
    EXPECT_EQ(s.t.charCount, 6);
    EXPECT_EQ(Lefts(copy->firstChild), (std::vector<int>{0, 6}));
    EXPECT_EQ(copy->firstChild->firstChild->next->cand[0], 6);
    EXPECT_TRUE(TreeIsWhole(s.t));

    // Not enough nodes for a second copy: the tree stays as it was.
    SmallTree tight(7);
    // Block, line and two characters take 4 of the 7 nodes. A copy needs 4 more and only 3 are
    // free.
    tight.Line({Box(0, 9, 4, 0), Box(6, 9, 9, 0)});
    const uint32_t inUse = tight.t.inUse;
    EXPECT_EQ(LayoutTreeDuplicateFirstBlock(&tight.t), nullptr);
    EXPECT_EQ(tight.t.inUse, inUse);
    EXPECT_EQ(tight.t.firstBlock, tight.block);
    EXPECT_TRUE(TreeIsWhole(tight.t));
    LayoutTree empty{};
    EXPECT_EQ(LayoutTreeDuplicateFirstBlock(&empty), nullptr);
}

TEST(TreeTools, GatherEveryCharacterIntoOneLine) {
    SmallTree src(32);
    src.Line({Box(10, 9, 14, 0), Box(20, 9, 24, 0)});
    src.Line({Box(5, 39, 9, 30)});
    SmallTree dst(32);
    LayoutNode* block = LayoutTreeGatherCharacters(&src.t, &dst.t);
    ASSERT_NE(block, nullptr);
    // The destination already has a block, so the gathered one is linked behind it.
    EXPECT_EQ(dst.block->next, block);
    const LayoutNode* line = block->firstChild;
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->next, nullptr);
    EXPECT_EQ(line->mark, kMarkGatheredLine);
    // Characters follow the order of the source lines, not x: 10 and 20 from the first line, then
    // 5 from the second.
    EXPECT_EQ(Lefts(line), (std::vector<int>{10, 20, 5}));
    for (const LayoutNode* c = line->firstChild; c; c = c->next) {
        EXPECT_EQ(c->flag, kFlagGatheredChar);
        EXPECT_EQ(c->cand[0], c->box.left);
        EXPECT_EQ(c->cand[kCandScoreSlot], 9);
    }
    // The union of the three boxes: left 5 and top 39 come from the second line, right 24 and
    // bottom 0 from the first.
    EXPECT_EQ(line->box, Box(5, 39, 24, 0));
    EXPECT_EQ(block->box, line->box);
    EXPECT_TRUE(TreeIsWhole(dst.t));

    // One of 4 nodes holds the block. Gathering needs a block, a line and three characters, 5 in
    // all, so it fails and the count must be back at 1.
    SmallTree tiny(4);
    EXPECT_EQ(LayoutTreeGatherCharacters(&src.t, &tiny.t), nullptr);
    EXPECT_EQ(tiny.t.inUse, 1u);
    EXPECT_TRUE(TreeIsWhole(tiny.t));
    // A tree cannot be gathered into itself, and a source whose block has no characters gives no
    // block either.
    EXPECT_EQ(LayoutTreeGatherCharacters(&dst.t, &dst.t), nullptr);
    SmallTree none(8);
    EXPECT_EQ(LayoutTreeGatherCharacters(&none.t, &dst.t), nullptr);
    EXPECT_TRUE(TreeIsWhole(dst.t));
}

TEST(TreeTools, MergeOverlappingCharacters) {
    SmallTree s(32);
    // 0-4 and 4-8 share a column; the union 0-8 then reaches 8-12; 20-24 stays.
    LayoutNode* line = s.Line({Box(4, 9, 8, 0), Box(20, 9, 24, 0), Box(0, 9, 4, 0), Box(8, 9, 12, 5)});
    LayoutNode* other = s.Line({Box(0, 9, 4, 0), Box(5, 9, 9, 0)});
    // Set to another value first, so the later check proves that merging writes the line type.
    s.block->lineType = 1001;
    EXPECT_EQ(LayoutTreeMergeOverlappingChars(&s.t), 2);
    EXPECT_EQ(Lefts(line), (std::vector<int>{0, 20}));
    EXPECT_EQ(line->firstChild->box, Box(0, 9, 12, 0));
    EXPECT_EQ(Lefts(other), (std::vector<int>{0, 5})) << "adjacent boxes do not merge";
    EXPECT_EQ(s.block->lineType, kLineTypeHorizontal);
    EXPECT_TRUE(TreeIsWhole(s.t));
}

TEST(TreeTools, ExtractCharactersCentredInARectangle) {
    SmallTree s(32);
    LayoutNode* line = s.Line({Box(0, 9, 4, 0), Box(10, 9, 14, 0), Box(20, 9, 30, 0), Box(40, 9, 44, 0)});
    // A second block shows that the extracted one goes between the two and not at the end of the
    // list.
    LayoutNode* next = LayoutTreeAddBlock(&s.t, s.block, nullptr, Box(0, 5, 5, 0), 0);
    // Centres at x 2, 12, 25, 42; the rectangle takes 12 and 25.
    LayoutNode* block = LayoutTreeExtractCharsInRect(&s.t, Box(11, 20, 26, 0));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(s.block->next, block);
    EXPECT_EQ(block->next, next);
    EXPECT_EQ(Lefts(block->firstChild), (std::vector<int>{10, 20}));
    // The new block is fitted to the whole characters, 10 to 30, and not cut to the search
    // rectangle, 11 to 26.
    EXPECT_EQ(block->box, Box(10, 9, 30, 0));
    EXPECT_EQ(Lefts(line), (std::vector<int>{0, 40}));
    EXPECT_EQ(line->box, Box(0, 9, 44, 0));
    EXPECT_TRUE(TreeIsWhole(s.t));

    const uint32_t inUse = s.t.inUse;
    // No centre lies in this rectangle, so no node may be taken for a block that would stay empty.
    EXPECT_EQ(LayoutTreeExtractCharsInRect(&s.t, Box(100, 200, 120, 150)), nullptr);
    EXPECT_EQ(s.t.inUse, inUse);
    LayoutTree empty{};
    EXPECT_EQ(LayoutTreeExtractCharsInRect(&empty, Box(0, 9, 9, 0)), nullptr);
}

}  // namespace
}  // namespace lexiscope::layout
