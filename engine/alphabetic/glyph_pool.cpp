// Glyph record pool: one block of 1024 records per line recognition, a free
// list threaded through the records' next links, and the tree operations the
// labelling and every later pass use to insert, remove and reorder glyphs.
#include "engine/alphabetic/glyph_pool.h"

#include <algorithm>
#include <cstdlib>
#include <type_traits>

namespace lexiscope::alphabetic {
namespace {

// Start values of the Arabic piece data (the common record has none).
void ResetPieceData(NoPieceData&, const base::Rect16&, int16_t) {}
// AllocGlyphListRecord runs this on every Arabic record it hands out, after ResetGlyphRecord. The
// copies of the box and aux value hold the state at allocation; a later SetBox or a sort does not
// touch them.
void ResetPieceData(ArabicPieceData& piece, const base::Rect16& box, int16_t auxValue) {
    piece.outputKind = 0;
    // Plain overwriting is enough here: a record comes either from the zeroed block or from
    // ReturnToPool, which has already freed and nulled these pointers.
    piece.ownedArrays[0] = piece.ownedArrays[1] = piece.ownedArrays[2] = nullptr;
    piece.joiningForm = 0;
    piece.pieceCount = 1;
    piece.pieceKey = 0;
    piece.pieceOffset = 0;
    piece.markKind = 0;
    piece.markCount = 0;
    piece.linkIndex = 0;
    piece.settled = 0;
    piece.open = 1;
    piece.pieceSlot = 0;
    piece.pieceValue = 0;
    piece.boxCopy[0] = box.left;
    piece.boxCopy[1] = box.top;
    piece.boxCopy[2] = box.right;
    piece.boxCopy[3] = box.bottom;
    piece.auxCopy = auxValue;
    piece.extraValue = 0;
    piece.extraKey = 0;
}

void ReleasePieceData(NoPieceData&) {}
void ReleasePieceData(ArabicPieceData& piece) {
    // The loop variable is a reference to the pointer, so that the null is stored in the record
    // itself. A later sweep by ReleaseOwnedData then frees null, which does nothing.
    for (void*& array : piece.ownedArrays) {
        std::free(array);
        array = nullptr;
    }
}

// Frees what a record owns (bitmap, piece arrays) and pushes it on the free list.
template <class Record>
void ReturnToPool(BasicGlyphList<Record>& list, RecordPtr<Record> record) {
    // The bitmap must be nulled after the free, because ReleaseOwnedData walks the opened records
    // by index, free ones included, and would otherwise free it a second time.
    std::free(record->bitmap);
    record->bitmap = nullptr;
    ReleasePieceData(record->piece);
    // The sibling link doubles as the free-list link, so a caller that walks a chain must read
    // next before it releases a record. The list works as a stack: the record returned last is
    // handed out first.
    record->next = list.freeList;
    list.freeList = record;
    list.inUse -= 1;
}

// Unlinks record from its siblings; the parent's first child (or the list's
// first root when firstLink points at it) moves on when record was first.
template <class Record>
void UnlinkRecord(RecordPtr<Record> record, Record** firstLink) {
    // The record's own links stay as they were; only the neighbours and the first link change.
    // Without a prev and with a null firstLink, no owner is updated.
    if (record->next != nullptr) record->next->prev = record->prev;
    if (record->prev != nullptr) {
        record->prev->next = record->next;
    } else if (firstLink != nullptr) {
        *firstLink = record->next;
    }
}

// Frees what every opened record still owns (free-list records own nothing).
template <class Record>
void ReleaseOwnedData(BasicGlyphList<Record>& list) {
    // Going through the pool by index rather than through the tree also reaches records that were
    // allocated but never linked, or were unlinked and not yet released. Records past opened were
    // never handed out.
    if (list.pool == nullptr) return;
    for (int32_t i = 0; i < list.opened; ++i) {
        std::free(list.pool[i].bitmap);
        list.pool[i].bitmap = nullptr;
        ReleasePieceData(list.pool[i].piece);
    }
}

// Links a freshly allocated record between its prev and next.
template <class Record>
void LinkNewRecord(RecordPtr<Record> record, Record** firstLink) {
    // The record already carries prev and next from its allocation, and this makes the neighbours
    // agree. The two must be adjacent in the chain: with a null prev, next has to be the current
    // first record, or the old chain drops out of the tree.
    if (record->next != nullptr) record->next->prev = record;
    if (record->prev != nullptr) {
        record->prev->next = record;
    } else {
        *firstLink = record;
    }
}

}  // namespace

template <class Record>
BasicGlyphList<Record>::~BasicGlyphList() {
    // The owned pointers are stored inside the block, so they have to be freed before it. After
    // FreeGlyphListPool the pool is null and both steps do nothing.
    ReleaseOwnedData(*this);
    std::free(pool);
}

template <class Record>
void ChainFreeGlyphRecords(Record* first, int32_t count) {
    // With count 3 the links become 0 -> 1 -> 2 -> null; with count 0 nothing is written. Bitmaps
    // are nulled without being freed, so this may only run on records that own none.
    for (int32_t i = 0; i < count; ++i) {
        first[i].next = (i + 1 < count) ? &first[i + 1] : nullptr;
        first[i].bitmap = nullptr;
    }
}

template <class Record>
bool InitGlyphList(BasicGlyphList<Record>& list, int32_t initialRecords, int32_t growthStep) {
    // Opening a list again invalidates every record pointer taken from the old block.
    if (list.pool != nullptr) {
        // An old tree still owns bitmaps: release them with the block.
        ReleaseOwnedData(list);
        std::free(list.pool);
        list.pool = nullptr;
    }
    // Zeroed so that records never handed out hold no stray pointers.
    list.pool = static_cast<Record*>(std::calloc(kGlyphPoolCapacity, sizeof(Record)));
    // These resets come before the allocation check, so that a failed call leaves an empty list
    // with capacity 0, on which AllocGlyphListRecord returns null.
    list.freeList = nullptr;
    list.firstRoot = nullptr;
    list.inUse = list.rootCount = list.lineCount = list.glyphCount = 0;
    list.opened = 0;
    list.capacity = 0;
    if (list.pool == nullptr) return false;
    // A request of 0 opens 1 record and a request of 5000 opens 1024, so the free list is never
    // empty after a successful call.
    const int32_t n = std::clamp(initialRecords, int32_t{1}, kGlyphPoolCapacity);
    list.capacity = kGlyphPoolCapacity;
    list.growthStep = std::max(growthStep, int32_t{1});
    list.opened = n;
    ChainFreeGlyphRecords(list.pool, n);
    list.freeList = list.pool;
    return true;
}

template <class Record>
void FreeGlyphListPool(BasicGlyphList<Record>& list) {
    // With the pool nulled, a second call frees null, later allocations return null and the list
    // can be opened again with InitGlyphList.
    std::free(list.pool);
    list.pool = nullptr;
    list.freeList = nullptr;
    list.firstRoot = nullptr;
    list.opened = 0;
    list.inUse = list.rootCount = list.lineCount = list.glyphCount = 0;
}

template <class Record>
void ResetGlyphRecord(Record& record, const base::Rect16& box, int16_t auxValue, int32_t level, RecordPtr<Record> prev,
                      RecordPtr<Record> next, RecordPtr<Record> parent, RecordPtr<Record> firstChild) {
    record.SetBox(box);
    record.auxValue = auxValue;
    record.level = level;
    record.prev = prev;
    record.next = next;
    record.parent = parent;
    record.firstChild = firstChild;
    // The list is marked empty, but slot 0 still gets class 0 and the unclassified distance, so
    // reading the first candidate without checking the count gives a defined value. The other
    // slots and the marker keep what the record's previous use left there.
    record.candidates.count = 0;
    record.candidates.classes[0] = 0;
    record.candidates.distances[0] = kUnclassifiedDistance;
    record.inkCount = 0;
    record.label = 0;
    record.grouped = 0;
    record.spare = 0;
    record.separator = 0;
    record.preClassified = 0;
    // The pointer is dropped, not freed; the record must not own a bitmap when it is reset.
    record.bitmap = nullptr;
    record.contextMark = 1;
}

template <class Record>
Record* AllocGlyphListRecord(BasicGlyphList<Record>& list, const base::Rect16& box, int16_t auxValue, int32_t level,
                             RecordPtr<Record> prev, RecordPtr<Record> next, RecordPtr<Record> parent, RecordPtr<Record> firstChild) {
    if (list.pool == nullptr) return nullptr;
    // The next part of the block is chained only when the free list runs empty. With 100 initial
    // records and a step of 50, opened goes 100, 150, ... 1000, and the last step is cut to 24 to
    // end exactly at 1024.
    if (list.freeList == nullptr) {
        if (list.opened >= kGlyphPoolCapacity) return nullptr;
        const int32_t k = std::min(list.growthStep, kGlyphPoolCapacity - list.opened);
        ChainFreeGlyphRecords(list.pool + list.opened, k);
        list.freeList = list.pool + list.opened;
        // opened grows last, because the two lines above use its old value as the index of the
        // first new record.
        list.opened += k;
    }
    Record* record = list.freeList;
    // The free-list head must move on before ResetGlyphRecord runs, since that replaces next with
    // the sibling link.
    list.freeList = record->next;
    list.inUse += 1;
    ResetGlyphRecord(*record, box, auxValue, level, prev, next, parent, firstChild);
    ResetPieceData(record->piece, box, auxValue);
    return record;
}

template <class Record>
Record* InsertRootRecord(BasicGlyphList<Record>& list, RecordPtr<Record> prev, RecordPtr<Record> next, const base::Rect16& box,
                         int16_t auxValue) {
    Record* record = AllocGlyphListRecord<Record>(list, box, auxValue, kLevelRoot, prev, next, nullptr, nullptr);
    // Failure is detected before any linking, so the neighbours, the first root and the count are
    // untouched.
    if (record == nullptr) return nullptr;
    LinkNewRecord(record, &list.firstRoot);
    list.rootCount += 1;
    return record;
}

// A record of `level` under `parent` (a line under a root, a glyph under a
// line), counted in `count`; null without a parent or a free record.
template <class Record, class Count>
Record* InsertChildRecord(BasicGlyphList<Record>& list, RecordPtr<Record> parent, RecordPtr<Record> prev,
                          RecordPtr<Record> next, const base::Rect16& box, int16_t auxValue, int32_t level,
                          Count& count) {
    if (parent == nullptr) return nullptr;
    Record* record = AllocGlyphListRecord<Record>(list, box, auxValue, level, prev, next, parent, nullptr);
    if (record == nullptr) return nullptr;
    // Passing the parent's firstChild lets a record without a prev become the new first child.
    LinkNewRecord(record, &parent->firstChild);
    count += 1;
    return record;
}

template <class Record>
Record* InsertLineRecord(BasicGlyphList<Record>& list, RecordPtr<Record> root, RecordPtr<Record> prev, RecordPtr<Record> next,
                         const base::Rect16& box, int16_t auxValue) {
    // Lines and glyphs share one insertion routine; the level and the counter passed by reference
    // are all that differ.
    return InsertChildRecord(list, root, prev, next, box, auxValue, kLevelLine, list.lineCount);
}

template <class Record>
Record* InsertGlyphRecord(BasicGlyphList<Record>& list, RecordPtr<Record> line, RecordPtr<Record> prev, RecordPtr<Record> next,
                          const base::Rect16& box, int16_t auxValue) {
    return InsertChildRecord(list, line, prev, next, box, auxValue, kLevelGlyph, list.glyphCount);
}

template <class Record>
void ReleaseGlyphRecord(BasicGlyphList<Record>& list, RecordPtr<Record> record) {
    // Neither the siblings' links nor the tree counters are corrected here, and children are not
    // released. The Remove functions do that work around this call.
    if (record == nullptr) return;
    ReturnToPool(list, record);
}

template <class Record>
void RemoveGlyphRecord(BasicGlyphList<Record>& list, RecordPtr<Record> glyph) {
    if (glyph == nullptr) return;
    // Unlinking has to come first, because the release overwrites next with the free-list link.
    // The parent link must be right, or removing a first child would leave its line pointing at a
    // pooled record.
    UnlinkRecord(glyph, glyph->parent != nullptr ? &glyph->parent->firstChild : nullptr);
    ReleaseGlyphRecord(list, glyph);
    list.glyphCount -= 1;
}

template <class Record>
void RemoveLineRecord(BasicGlyphList<Record>& list, RecordPtr<Record> line) {
    if (line == nullptr) return;
    // The loop below ends because each removal moves firstChild on to the next glyph. This relies
    // on the glyphs' parent links naming this line and on the first glyph having a null prev.
    UnlinkRecord(line, line->parent != nullptr ? &line->parent->firstChild : nullptr);
    while (line->firstChild != nullptr) RemoveGlyphRecord(list, line->firstChild);
    ReleaseGlyphRecord(list, line);
    list.lineCount -= 1;
}

template <class Record>
void RemoveRootRecord(BasicGlyphList<Record>& list, RecordPtr<Record> root) {
    if (root == nullptr) return;
    // Lines are removed through RemoveLineRecord, so lineCount and glyphCount fall along with the
    // records; the root itself is released last.
    UnlinkRecord(root, &list.firstRoot);
    while (root->firstChild != nullptr) RemoveLineRecord(list, root->firstChild);
    ReleaseGlyphRecord(list, root);
    list.rootCount -= 1;
}

template <class Record>
void MoveRecordToFront(RecordPtr<Record> sourceParent, Record* record, RecordPtr<Record> destParent) {
    if (record == nullptr || destParent == nullptr) return;
    Record* const oldFirst = destParent->firstChild;
    // Unlink from the siblings.
    if (record->next != nullptr) record->next->prev = record->prev;
    // The source parent is changed only if it really points at this record, so a record that is
    // not linked under it leaves it alone. The source's box is not shrunk after the move.
    if (record->prev != nullptr) {
        record->prev->next = record->next;
    } else if (sourceParent != nullptr && sourceParent->firstChild == record) {
        sourceParent->firstChild = record->next;
    }
    // Link in front of the destination's current first child (which may have
    // changed when source and destination are the same parent).
    Record* const front = destParent->firstChild;
    record->next = front;
    if (front != nullptr) front->prev = record;
    record->prev = nullptr;
    record->parent = destParent;
    destParent->firstChild = record;

    // A record of level 0, which is none of the GlyphLevel values, is moved without affecting the
    // destination's box.
    if (record->level == 0) return;
    // A destination that had no children before the move takes over the record's box as it is,
    // since its own old box describes nothing; an edge of -1 is copied too.
    if (oldFirst == nullptr) {
        destParent->left = record->left;
        destParent->top = record->top;
        destParent->right = record->right;
        destParent->bottom = record->bottom;
        return;
    }
    // Taking the minimum with an unset -1 would drag the edge down to -1. With a destination left
    // of 40, a record left of 25 gives 25, while -1 leaves 40.
    if (record->left != -1) destParent->left = std::min(destParent->left, record->left);
    if (record->bottom != -1) destParent->bottom = std::min(destParent->bottom, record->bottom);
    destParent->right = std::max(destParent->right, record->right);
    destParent->top = std::max(destParent->top, record->top);
}

template <class Record>
void SortChildRecordsByLeft(Record* parent, bool ascending) {
    if (parent == nullptr) return;
    Record* scan = parent->firstChild;
    // A selection sort that builds the sorted part in front of scan. Ascending, it repeatedly
    // moves the largest remaining left to the front: 30 10 20 stays as it is for 30, becomes 20 30
    // 10, then 10 20 30. Because the last of equal lefts moves first, the earlier ones end up in
    // front of it and keep their order.
    while (scan != nullptr) {
        Record* found = scan;
        for (Record* r = scan->next; r != nullptr; r = r->next) {
            // Of equal keys the last one in the chain wins.
            if (ascending ? r->left >= found->left : r->left <= found->left) found = r;
        }
        // The successor is read before the move, which rewrites scan's next when scan itself is
        // the record found.
        Record* const afterScan = scan->next;
        MoveRecordToFront(parent, found, parent);
        // If another record was moved, scan still heads the unsorted rest and is searched again;
        // it advances only once it has been placed itself.
        if (found == scan) scan = afterScan;
    }
}

template <class Record>
void RecomputeLineBoxes(BasicGlyphList<Record>& list, RecordPtr<Record> root) {
    if (root == nullptr) return;
    Record* line = root->firstChild;
    while (line != nullptr) {
        // Saved first, because removing an empty line puts its record on the free list and
        // overwrites next.
        Record* const nextLine = line->next;
        if (line->firstChild == nullptr) {
            RemoveLineRecord(list, line);
        } else {
            // The start values suit edges from 0 to 9999, where the first glyph replaces them. The
            // box is built afresh, so unlike in MoveRecordToFront it can also shrink. The root's
            // box is left alone.
            int16_t left = 9999, right = 0, top = 0, bottom = 9999;
            for (Record* g = line->firstChild; g != nullptr; g = g->next) {
                left = std::min(left, g->left);
                bottom = std::min(bottom, g->bottom);
                right = std::max(right, g->right);
                top = std::max(top, g->top);
                // Level and parent are set again for glyphs that were relinked by hand;
                // RemoveGlyphRecord needs the right parent to move the line's first child on.
                g->level = kLevelGlyph;
                g->parent = line;
            }
            line->left = left;
            line->right = right;
            line->top = top;
            line->bottom = bottom;
            line->level = kLevelLine;
        }
        line = nextLine;
    }
}

// The two record forms in use.
#define LEXISCOPE_INSTANTIATE_GLYPH_POOL(R)                                                              \
    template struct BasicGlyphList<R>;                                                                   \
    template bool InitGlyphList<R>(BasicGlyphList<R>&, int32_t, int32_t);                                \
    template void FreeGlyphListPool<R>(BasicGlyphList<R>&);                                              \
    template void ChainFreeGlyphRecords<R>(R*, int32_t);                                                 \
    template void ResetGlyphRecord<R>(R&, const base::Rect16&, int16_t, int32_t, R*, R*, R*, R*);              \
    template R* AllocGlyphListRecord<R>(BasicGlyphList<R>&, const base::Rect16&, int16_t, int32_t, R*, R*, R*, \
                                        R*);                                                             \
    template R* InsertRootRecord<R>(BasicGlyphList<R>&, R*, R*, const base::Rect16&, int16_t);                 \
    template R* InsertLineRecord<R>(BasicGlyphList<R>&, R*, R*, R*, const base::Rect16&, int16_t);             \
    template R* InsertGlyphRecord<R>(BasicGlyphList<R>&, R*, R*, R*, const base::Rect16&, int16_t);            \
    template void RemoveGlyphRecord<R>(BasicGlyphList<R>&, R*);                                          \
    template void RemoveLineRecord<R>(BasicGlyphList<R>&, R*);                                           \
    template void RemoveRootRecord<R>(BasicGlyphList<R>&, R*);                                           \
    template void ReleaseGlyphRecord<R>(BasicGlyphList<R>&, R*);                                         \
    template void MoveRecordToFront<R>(R*, R*, R*);                                                      \
    template void SortChildRecordsByLeft<R>(R*, bool);                                                   \
    template void RecomputeLineBoxes<R>(BasicGlyphList<R>&, R*);

// The template bodies live in this source file, so other sources can link only against the forms
// instantiated here; a further record type needs its own line. InsertChildRecord is absent from
// the list because only the functions above call it.
LEXISCOPE_INSTANTIATE_GLYPH_POOL(GlyphRecord)
LEXISCOPE_INSTANTIATE_GLYPH_POOL(ArabicGlyphRecord)
#undef LEXISCOPE_INSTANTIATE_GLYPH_POOL

}  // namespace lexiscope::alphabetic
