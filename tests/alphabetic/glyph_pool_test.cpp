// Tests of the glyph record pool: exhaustion and reuse, record start values,
// tree linking and unlinking, moves, sorting by left edge and line boxes.
#include "engine/alphabetic/glyph_pool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace lexiscope::base;

namespace lexiscope::alphabetic {
namespace {

// Builds small trees of roots, lines and glyphs in a fixed pool of records, changes them, and
// compares links, boxes and counters with worked values. A tree is made from the top down, since
// each insert takes the parent and the neighbours the new record goes between, null meaning no
// neighbour on that side. LineFixture supplies a list with one root and one line, and ChildLefts
// reads a child chain back. Record pointers stay readable after removal because they point into
// the list's own pool, and several tests use that to inspect a released record.
Rect16 BoxAt(int16_t left, int16_t right, int16_t bottom = 0, int16_t top = 10) {
    // Rect16 takes left, top, right, bottom, unlike this helper's arguments: BoxAt(10, 20, 5, 30)
    // gives Rect16{10, 30, 20, 5}.
    return Rect16{left, top, right, bottom};
}

// Lefts of a parent's children in chain order, checking the back links.
template <class Record>
std::vector<int> ChildLefts(const Record* parent) {
    std::vector<int> lefts;
    const Record* prev = nullptr;
    for (const Record* r = parent->firstChild; r != nullptr; r = r->next) {
        // prev starts as null, so the first child must have no left neighbour. A mismatch is only
        // recorded and the walk goes on, so the caller still gets the complete list.
        EXPECT_EQ(r->prev, prev);
        EXPECT_EQ(r->parent, parent);
        lefts.push_back(r->left);
        prev = r;
    }
    return lefts;
}

struct LineFixture {
    GlyphList list;
    GlyphRecord* root = nullptr;
    GlyphRecord* line = nullptr;

    LineFixture() {
        // EXPECT rather than ASSERT, because ASSERT macros return from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(InitGlyphList(list, kPipelineInitialRecords, kPipelineGrowthStep));
        root = InsertRootRecord<GlyphRecord>(list, nullptr, nullptr, BoxAt(0, 0), 0);
        line = InsertLineRecord(list, root, nullptr, nullptr, BoxAt(0, 0), 0);
    }
    // Appends a glyph at the end of the line.
    GlyphRecord* Add(int16_t left, int16_t right, int16_t bottom = 0, int16_t top = 10) {
        // Stays null on an empty line, which makes the new glyph the first child. Glyphs are
        // chained in call order, not by left edge, and the sorting test depends on that.
        GlyphRecord* last = line->firstChild;
        while (last != nullptr && last->next != nullptr) last = last->next;
        return InsertGlyphRecord(list, line, last, nullptr, BoxAt(left, right, bottom, top), 0);
    }
};

// Pins sizes and two offsets in bytes, so adding, resizing or moving a field can fail here even
// when all other behaviour is unchanged.
TEST(GlyphPool, RecordLayoutIsFixed) {
    EXPECT_EQ(sizeof(GlyphRecord), 144u);
    EXPECT_EQ(sizeof(ArabicGlyphRecord), 240u);
    EXPECT_EQ(offsetof(GlyphRecord, level), 16u);
    EXPECT_EQ(offsetof(GlyphRecord, inkCount), 88u);
}

TEST(GlyphPool, ExhaustionReturnsNullAndReuseStartsClean) {
    GlyphList list;
    ASSERT_TRUE(InitGlyphList(list, kPipelineInitialRecords, kPipelineGrowthStep));
    GlyphRecord* root = InsertRootRecord<GlyphRecord>(list, nullptr, nullptr, BoxAt(0, 0), 0);
    GlyphRecord* line = InsertLineRecord(list, root, nullptr, nullptr, BoxAt(0, 0), 0);
    ASSERT_NE(line, nullptr);
    std::vector<GlyphRecord*> glyphs;
    GlyphRecord* prev = nullptr;
    // The root and the line already hold two of the 1024 records, which leaves 1022 for glyphs.
    for (int i = 0; i < kGlyphPoolCapacity - 2; ++i) {
        prev = InsertGlyphRecord(list, line, prev, nullptr, BoxAt(int16_t(i), int16_t(i)), 0);
        ASSERT_NE(prev, nullptr) << i;
        glyphs.push_back(prev);
    }
    EXPECT_EQ(list.inUse, 1024);
    EXPECT_EQ(list.opened, 1024);
    // The 1025th request fails and changes nothing.
    EXPECT_EQ(InsertGlyphRecord(list, line, prev, nullptr, BoxAt(0, 0), 0), nullptr);
    // The allocator is also asked directly, without a tree position, to show that the refusal does
    // not depend on where the record would go.
    EXPECT_EQ(AllocGlyphListRecord<GlyphRecord>(list, BoxAt(0, 0), 0, kLevelGlyph, nullptr, nullptr, nullptr,
                                                nullptr),
              nullptr);
    // The refused insert must neither count a glyph nor hang anything on the last one.
    EXPECT_EQ(list.glyphCount, 1022);
    EXPECT_EQ(prev->next, nullptr);

    // A classified glyph with a bitmap goes back; the next request reuses it.
    GlyphRecord* victim = glyphs[500];
    victim->bitmap = static_cast<uint8_t*>(std::malloc(16));
    // The values set from here on differ from the start values checked after reuse, so anything
    // left over would show: label 5 must return to 0, and contextMark 0 must return to 1.
    victim->candidates.count = 3;
    victim->candidates.classes[0] = 42;
    victim->candidates.distances[0] = 120;
    victim->inkCount = 77;
    victim->label = 5;
    victim->separator = 1;
    victim->preClassified = 1;
    victim->grouped = 1;
    victim->contextMark = 0;
    victim->positionFlags = 0x44;
    victim->candidates.marker = 1;
    RemoveGlyphRecord(list, victim);
    EXPECT_EQ(victim->bitmap, nullptr);  // freed at once
    // The neighbours on both sides are joined across the gap.
    EXPECT_EQ(glyphs[499]->next, glyphs[501]);
    EXPECT_EQ(glyphs[501]->prev, glyphs[499]);

    GlyphRecord* again = InsertGlyphRecord(list, line, prev, nullptr, BoxAt(7, 9), 3);
    // The pool was full, so the record just released is the only one that can be handed out.
    ASSERT_EQ(again, victim);
    EXPECT_EQ(again->bitmap, nullptr);
    EXPECT_EQ(again->candidates.count, 0);
    EXPECT_EQ(again->candidates.classes[0], 0);
    EXPECT_EQ(again->candidates.distances[0], 10000);
    EXPECT_EQ(again->inkCount, 0);
    EXPECT_EQ(again->label, 0);
    EXPECT_EQ(again->separator, 0);
    EXPECT_EQ(again->preClassified, 0);
    EXPECT_EQ(again->grouped, 0);
    EXPECT_EQ(again->contextMark, 1);
    // The last argument of the insert call, 3, arrives here.
    EXPECT_EQ(again->auxValue, 3);
    EXPECT_EQ(again->level, kLevelGlyph);
    // Left as they were.
    EXPECT_EQ(again->positionFlags, 0x44);
    EXPECT_EQ(again->candidates.marker, 1);
    EXPECT_EQ(list.inUse, 1024);
}

TEST(GlyphPool, LazyChainingOpensGrowthStepRecords) {
    GlyphList list;
    ASSERT_TRUE(InitGlyphList(list, 3, 2));
    std::vector<GlyphRecord*> got;
    for (int i = 0; i < 6; ++i) {
        got.push_back(AllocGlyphListRecord<GlyphRecord>(list, BoxAt(0, 0), 0, kLevelGlyph, nullptr, nullptr,
                                                        nullptr, nullptr));
        ASSERT_NE(got.back(), nullptr);
    }
    // Three records are opened at the start and two more whenever they run out: the fourth request
    // raises the count to 5 and the sixth to 7, leaving one spare.
    EXPECT_EQ(list.opened, 7);
    // Records come out in pool order.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], list.pool + i);
    // These records were never linked into a tree, so they are released one by one instead of
    // through a root.
    for (GlyphRecord* r : got) ReleaseGlyphRecord(list, r);
    EXPECT_EQ(list.inUse, 0);
}

TEST(GlyphPool, ArabicRecordStartValuesAndArraysReleased) {
    ArabicGlyphList list;
    ASSERT_TRUE(InitGlyphList(list, kPipelineInitialRecords, kPipelineGrowthStep));
    ArabicGlyphRecord* root = InsertRootRecord<ArabicGlyphRecord>(list, nullptr, nullptr, BoxAt(0, 0), 0);
    ArabicGlyphRecord* line = InsertLineRecord(list, root, nullptr, nullptr, BoxAt(0, 0), 0);
    ArabicGlyphRecord* g = InsertGlyphRecord(list, line, nullptr, nullptr, Rect16{3, 20, 9, 4}, 17);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->piece.outputKind, 0);
    EXPECT_EQ(g->piece.pieceCount, 1);
    EXPECT_EQ(g->piece.open, 1);
    // boxCopy keeps the order of Rect16: left 3, top 20, right 9, bottom 4.
    EXPECT_EQ(g->piece.boxCopy[0], 3);
    EXPECT_EQ(g->piece.boxCopy[1], 20);
    EXPECT_EQ(g->piece.boxCopy[2], 9);
    EXPECT_EQ(g->piece.boxCopy[3], 4);
    EXPECT_EQ(g->piece.auxCopy, 17);
    EXPECT_EQ(g->candidates.distances[0], 10000);
    // Arrays and bitmap are released with the record (ASan reports a leak otherwise).
    g->piece.ownedArrays[1] = std::malloc(32);
    g->bitmap = static_cast<uint8_t*>(std::malloc(8));
    // Removing the root also releases the line and the glyph below it, including what the glyph
    // owns.
    RemoveRootRecord(list, root);
    EXPECT_EQ(g->piece.ownedArrays[1], nullptr);
    EXPECT_TRUE(GlyphListIsEmpty(list));
    EXPECT_EQ(list.inUse, 0);
    EXPECT_EQ(list.rootCount + list.lineCount + list.glyphCount, 0);
}

TEST(GlyphPool, RemovingFirstAndOnlyGlyphs) {
    LineFixture f;
    GlyphRecord* a = f.Add(1, 2);
    GlyphRecord* b = f.Add(3, 4);
    RemoveGlyphRecord(f.list, a);
    EXPECT_EQ(f.line->firstChild, b);
    EXPECT_EQ(b->prev, nullptr);
    RemoveGlyphRecord(f.list, b);
    // The line outlives its last glyph and simply has no children.
    EXPECT_EQ(f.line->firstChild, nullptr);
    EXPECT_TRUE(GlyphRecordHasNoChildren(*f.line));
    EXPECT_EQ(GlyphListGlyphCount(f.list), 0);
}

TEST(GlyphPool, InsertBetweenAndAtFront) {
    LineFixture f;
    GlyphRecord* a = f.Add(10, 12);
    GlyphRecord* c = f.Add(30, 32);
    GlyphRecord* b = InsertGlyphRecord(f.list, f.line, a, c, BoxAt(20, 22), 0);
    // With no previous neighbour the glyph goes before a, so the line's firstChild has to move to
    // it.
    GlyphRecord* front = InsertGlyphRecord(f.list, f.line, nullptr, a, BoxAt(0, 2), 0);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(ChildLefts(f.line), (std::vector<int>{0, 10, 20, 30}));
    // The line's box is not changed by inserting glyphs.
    EXPECT_EQ(f.line->right, 0);
    // A second root in front of the first becomes the first root.
    GlyphRecord* root0 = InsertRootRecord<GlyphRecord>(f.list, nullptr, f.root, BoxAt(0, 0), 0);
    EXPECT_EQ(GetGlyphListRoot(f.list), root0);
    EXPECT_EQ(f.root->prev, root0);
    EXPECT_EQ(GlyphListRootCount(f.list), 2);
    RemoveRootRecord(f.list, root0);
    EXPECT_EQ(GetGlyphListRoot(f.list), f.root);
    EXPECT_EQ(f.root->prev, nullptr);
}

struct SortCase {
    std::vector<int> lefts;
    bool ascending;
    std::vector<int> expectedLefts;
    std::vector<int> expectedOrder;  // indices into lefts, final chain order
};

TEST(GlyphPool, SortChildRecordsByLeftTable) {
    // Equal lefts keep their order in both directions, so descending is not just the ascending
    // result reversed. In {7, 3, 7, 1, 3} the two 3s come out as indices 1, 4 and the two 7s as 0,
    // 2.
    const SortCase cases[] = {
        {{30, 10, 20}, true, {10, 20, 30}, {1, 2, 0}},
        {{30, 10, 20}, false, {30, 20, 10}, {0, 2, 1}},
        {{5, 5, 5}, true, {5, 5, 5}, {0, 1, 2}},               // equal lefts keep their order
        {{5, 5, 5}, false, {5, 5, 5}, {0, 1, 2}},
        {{7, 3, 7, 1, 3}, true, {1, 3, 3, 7, 7}, {3, 1, 4, 0, 2}},
        {{1, 2, 3, 4}, false, {4, 3, 2, 1}, {3, 2, 1, 0}},     // descending reverses distinct lefts
    };
    for (const SortCase& c : cases) {
        LineFixture f;
        std::vector<GlyphRecord*> records;
        for (int left : c.lefts) records.push_back(f.Add(int16_t(left), int16_t(left + 2)));
        SortChildRecordsByLeft(f.line, c.ascending);
        EXPECT_EQ(ChildLefts(f.line), c.expectedLefts);
        std::vector<int> order;
        for (GlyphRecord* r = f.line->firstChild; r != nullptr; r = r->next) {
            // Records are matched by address, because equal lefts alone could not reveal that two
            // of them had changed places.
            for (size_t i = 0; i < records.size(); ++i)
                if (records[i] == r) order.push_back(int(i));
        }
        EXPECT_EQ(order, c.expectedOrder);
    }
}

TEST(GlyphPool, MoveRecordToFrontWidensDestination) {
    LineFixture f;
    GlyphRecord* line2 = InsertLineRecord(f.list, f.root, f.line, nullptr, Rect16{0, 0, 0, 0}, 0);
    GlyphRecord* a = f.Add(10, 20, 5, 30);
    GlyphRecord* b = f.Add(-1, 40, -1, 50);
    // Into a parent without children: exactly the record's box.
    MoveRecordToFront(f.line, a, line2);
    EXPECT_EQ(f.line->firstChild, b);
    EXPECT_EQ(line2->firstChild, a);
    // The empty line's old box of zeros is replaced, not widened; otherwise left and bottom would
    // be 0 instead of 10 and 5.
    EXPECT_EQ(line2->Box(), (Rect16{10, 30, 20, 5}));
    // Left and bottom of -1 are sides not yet set: they do not lower the box.
    MoveRecordToFront(f.line, b, line2);
    // Top grows from 30 to 50 and right from 20 to 40, while left 10 and bottom 5 stay.
    EXPECT_EQ(line2->Box(), (Rect16{10, 50, 40, 5}));
    EXPECT_EQ(ChildLefts(line2), (std::vector<int>{-1, 10}));
    EXPECT_TRUE(GlyphRecordHasNoChildren(*f.line));
    // A null source parent: the record is unlinked from its siblings only.
    GlyphRecord* c = f.Add(60, 70, 0, 10);
    GlyphRecord* d = f.Add(80, 90, 0, 10);
    // The type is spelled out because it cannot be deduced from nullptr. d is not the first child,
    // so the old line's firstChild needs no change.
    MoveRecordToFront<GlyphRecord>(nullptr, d, line2);
    EXPECT_EQ(c->next, nullptr);
    EXPECT_EQ(d->parent, line2);
    EXPECT_EQ(ChildLefts(line2), (std::vector<int>{80, -1, 10}));
    // A bottom of 0 counts as a set side, unlike -1, and lowers the box from 5 to 0. Right grows
    // to 90, and top stays 50 because d only reaches 10.
    EXPECT_EQ(line2->Box(), (Rect16{10, 50, 90, 0}));
}

TEST(GlyphPool, RecomputeLineBoxesDropsEmptyLines) {
    LineFixture f;
    GlyphRecord* empty = InsertLineRecord(f.list, f.root, f.line, nullptr, BoxAt(0, 0), 0);
    ASSERT_NE(empty, nullptr);
    f.Add(12, 20, 3, 30);
    GlyphRecord* g = f.Add(5, 9, 7, 40);
    // A wrong level, to show that the recomputation writes the glyph level back.
    g->level = 0;
    RecomputeLineBoxes(f.list, f.root);
    EXPECT_EQ(GlyphListLineCount(f.list), 1);
    EXPECT_EQ(f.line->next, nullptr);
    // Taken from the two glyphs alone: left min(12, 5), top max(30, 40), right max(20, 9), bottom
    // min(3, 7). The line's earlier zeros for left and bottom play no part.
    EXPECT_EQ(f.line->Box(), (Rect16{5, 40, 20, 3}));
    EXPECT_EQ(f.line->level, kLevelLine);
    EXPECT_EQ(g->level, kLevelGlyph);
}

TEST(GlyphPool, ReinitReleasesOldTreeAndFreeEmptiesPool) {
    LineFixture f;
    GlyphRecord* g = f.Add(1, 2);
    g->bitmap = static_cast<uint8_t*>(std::malloc(4));  // released by the re-init (no leak under ASan)
    // From here on the fixture's root and line no longer belong to the tree; only the list itself
    // is used.
    ASSERT_TRUE(InitGlyphList(f.list, 1, 1));
    EXPECT_TRUE(GlyphListIsEmpty(f.list));
    EXPECT_EQ(f.list.inUse, 0);
    EXPECT_EQ(f.list.opened, 1);
    FreeGlyphListPool(f.list);
    EXPECT_EQ(f.list.pool, nullptr);
    // No pool: requests fail instead of touching freed memory.
    EXPECT_EQ(InsertRootRecord<GlyphRecord>(f.list, nullptr, nullptr, BoxAt(0, 0), 0), nullptr);
}

}  // namespace
}  // namespace lexiscope::alphabetic
