// Glyph record pool: the record tree (root -> line -> glyphs) of one alphabetic
// line recognition. All records come from one block of 1024 that the labelling
// fills and every later pass (classifier, split, merge, context, words) edits.
//
//   InitGlyphList, FreeGlyphListPool               open and close the pool block
//   AllocGlyphListRecord, ChainFreeGlyphRecords,
//   ResetGlyphRecord, ReleaseGlyphRecord           take records from / give them back to the pool
//   InsertRootRecord, InsertLineRecord,
//   InsertGlyphRecord                              link new records into the tree
//   RemoveGlyphRecord, RemoveLineRecord,
//   RemoveRootRecord                               unlink records (and their children)
//   MoveRecordToFront, SortChildRecordsByLeft,
//   RecomputeLineBoxes                             reorder children and refresh line boxes
//   GetGlyphListRoot, GlyphListIsEmpty, GlyphRecordHasNoChildren,
//   GlyphListRootCount/LineCount/GlyphCount        queries
//
// Notes:
//  1. One design for every recogniser instance: the Arabic instance's record
//     carries extra piece data in front of the common fields; that is the only
//     difference, expressed by the PieceData parameter of BasicGlyphRecord.
//  2. Glyph bitmaps and the Arabic piece arrays are allocated with std::malloc
//     by whoever makes them and belong to the record; returning the record to
//     the pool frees them with std::free.
//  3. The pool block is opened lazily: InitGlyphList chains only the first n
//     records, further records are chained growthStep at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "engine/base/rect16.h"

namespace lexiscope::alphabetic {

using base::Rect16;

// Record pointer parameters that do not take part in template deduction, so
// that callers may pass nullptr for a link.
template <class Record>
using RecordPtr = std::type_identity_t<Record>*;

// Records in one pool block (roots, lines and glyphs together).
constexpr int32_t kGlyphPoolCapacity = 1024;
// Candidates kept per glyph.
constexpr int kMaxCandidates = 10;
// First distance of a record that was never classified.
constexpr uint16_t kUnclassifiedDistance = 10000;
// Records opened at once and growth step used by the line pipelines.
constexpr int32_t kPipelineInitialRecords = 100;
constexpr int32_t kPipelineGrowthStep = 50;

// Tree levels of a record.
enum GlyphLevel : int32_t {
    kLevelGlyph = 1,
    kLevelLine = 4,
    kLevelRoot = 8,
};

// Where a record's positionFlags came from.
enum FlagsSource : uint8_t {
    kFlagsNotSet = 0,
    kFlagsMeasured = 0x80,
    kFlagsFromClass = 0xFF,
};

// The candidate list of a glyph (or of a trial piece), laid out as inside the
// glyph record: count, classes best first (output codes after the conversion),
// ten words classification does not write, distances, and the marker that
// every classification sets to 1.
struct CandidateList {
    uint16_t count;
    uint16_t classes[kMaxCandidates];
    uint16_t reserved[kMaxCandidates];
    uint16_t distances[kMaxCandidates];
    int32_t marker;
};
static_assert(sizeof(CandidateList) == 68, "candidate list layout");

// The common record of every instance but the Arabic one has no extra data.
struct NoPieceData {};

// Arabic piece data in front of the Arabic instance's record. The Arabic
// stages own the meaning of these fields; the pool only sets their start values
// and frees the three owned arrays.
struct ArabicPieceData {
    uint8_t outputKind;       // 0 mark, 1 main body, 2 vowel-sign piece (written out when 1 or 2)
    void* ownedArrays[3];     // malloc'ed arrays of the Arabic stages, freed with the record
    uint8_t joiningForm;      // 0 isolated, 1 initial, 2 medial, 3 final
    int32_t pieceCount;       // starts at 1
    uint64_t pieceKey;
    int16_t pieceOffset;
    uint8_t markKind;
    int32_t markCount;
    int32_t linkIndex;
    uint8_t settled;
    uint8_t open;             // 1 when taken from the pool
    int16_t pieceSlot;
    int32_t pieceValue;
    int16_t boxCopy[4];       // left, top, right, bottom at allocation
    int16_t auxCopy;
    int32_t extraValue;
    uint64_t extraKey;
};
static_assert(sizeof(ArabicPieceData) == 96, "Arabic piece data layout");

// The spare byte of a ligature-cut piece whose letter a later candidate gave,
// for a word the list knows.
constexpr uint8_t kSpareWordLetter = 1;

// One record of the tree. Rows are counted upwards (top >= bottom).
template <class PieceData>
struct BasicGlyphRecord {
    [[no_unique_address]] PieceData piece;
    uint16_t positionFlags;   // placement flags; allocation leaves them as they were
    uint8_t flagsSource;      // FlagsSource; allocation leaves it as it was
    uint8_t contextMark;      // 1 at allocation
    int16_t left, top, right, bottom;  // inclusive box in line-image pixels
    int16_t auxValue;
    int32_t level;            // GlyphLevel
    CandidateList candidates;
    int32_t inkCount;
    int32_t label;
    uint8_t grouped;
    uint8_t spare;            // kSpareWordLetter on a cut piece whose letter the word list chose; 0 at allocation
    uint8_t separator;        // word space, or a glyph the classifier could not classify
    uint8_t preClassified;    // classified by a pass itself; the line classifier skips it
    uint8_t* bitmap;          // width x height bytes, 0 ink, rows bottom-up; owned, malloc'ed
    BasicGlyphRecord* prev;
    BasicGlyphRecord* next;
    BasicGlyphRecord* parent;
    BasicGlyphRecord* firstChild;

    base::Rect16 Box() const { return base::Rect16{left, top, right, bottom}; }
    // Takes the four edges of `box`.
    void SetBox(const base::Rect16& box) {
        left = box.left;
        top = box.top;
        right = box.right;
        bottom = box.bottom;
    }
};

using GlyphRecord = BasicGlyphRecord<NoPieceData>;
using ArabicGlyphRecord = BasicGlyphRecord<ArabicPieceData>;
static_assert(sizeof(GlyphRecord) == 144, "glyph record layout");
static_assert(offsetof(GlyphRecord, candidates) == 20, "candidate list offset");
static_assert(offsetof(GlyphRecord, bitmap) == 104, "bitmap offset");
static_assert(sizeof(ArabicGlyphRecord) == 240, "Arabic glyph record layout");

// The pool and tree of one line recognition. The destructor releases the
// block and every bitmap and piece array still held by a record.
template <class Record>
struct BasicGlyphList {
    Record* pool = nullptr;
    Record* freeList = nullptr;
    Record* firstRoot = nullptr;
    int32_t capacity = 0;
    int32_t growthStep = 0;
    int32_t opened = 0;
    int32_t inUse = 0;
    int32_t rootCount = 0;
    int32_t lineCount = 0;
    int32_t glyphCount = 0;

    BasicGlyphList() = default;
    BasicGlyphList(const BasicGlyphList&) = delete;
    BasicGlyphList& operator=(const BasicGlyphList&) = delete;
    ~BasicGlyphList();
};

using GlyphList = BasicGlyphList<GlyphRecord>;
using ArabicGlyphList = BasicGlyphList<ArabicGlyphRecord>;

// Frees an old block (with the bitmaps its records still own), allocates a new
// block of 1024 records and chains the first initialRecords (at least 1,
// clamped to 1024) into the free list. growthStep (at least 1) records are
// chained each time the free list runs empty. False when the block cannot be
// allocated; pool is then null.
template <class Record>
bool InitGlyphList(BasicGlyphList<Record>& list, int32_t initialRecords, int32_t growthStep);

// Frees the pool block and sets pool to null. Bitmaps are not freed here (the
// line pipeline frees them first); use the list destructor to release all.
template <class Record>
void FreeGlyphListPool(BasicGlyphList<Record>& list);

// Chains pool records [first, first + count) into a free chain (next links,
// null bitmaps); the last one gets a null next.
template <class Record>
void ChainFreeGlyphRecords(Record* first, int32_t count);

// Stores box, aux value, level and links and resets the per-glyph values
// (see AllocGlyphListRecord).
template <class Record>
void ResetGlyphRecord(Record& record, const base::Rect16& box, int16_t auxValue, int32_t level, RecordPtr<Record> prev,
                      RecordPtr<Record> next, RecordPtr<Record> parent, RecordPtr<Record> firstChild);

// Takes one record from the pool and initialises it; null when all 1024 are
// in use or the list has no pool. The record is not linked into the tree.
template <class Record>
Record* AllocGlyphListRecord(BasicGlyphList<Record>& list, const base::Rect16& box, int16_t auxValue, int32_t level,
                             RecordPtr<Record> prev, RecordPtr<Record> next, RecordPtr<Record> parent, RecordPtr<Record> firstChild);

// New root linked between prev and next in the root chain (first root when
// prev is null). Null when the pool is exhausted; nothing changes then.
template <class Record>
Record* InsertRootRecord(BasicGlyphList<Record>& list, RecordPtr<Record> prev, RecordPtr<Record> next, const base::Rect16& box,
                         int16_t auxValue);
// New line under root, linked between prev and next (first child when prev is null).
template <class Record>
Record* InsertLineRecord(BasicGlyphList<Record>& list, RecordPtr<Record> root, RecordPtr<Record> prev, RecordPtr<Record> next,
                         const base::Rect16& box, int16_t auxValue);
// New glyph under line, linked between prev and next (first child when prev is
// null). The line's box is not changed.
template <class Record>
Record* InsertGlyphRecord(BasicGlyphList<Record>& list, RecordPtr<Record> line, RecordPtr<Record> prev, RecordPtr<Record> next,
                          const base::Rect16& box, int16_t auxValue);

// Unlinks a glyph from its siblings and returns it to the pool (its bitmap is freed).
template <class Record>
void RemoveGlyphRecord(BasicGlyphList<Record>& list, RecordPtr<Record> glyph);
// Frees the bitmap of a glyph whose box an edit changed without drawing it
// anew: a bitmap always has its box's size, and a glyph without one is
// measured by its box alone.
template <class Record>
void DropGlyphBitmap(Record& glyph) {
    std::free(glyph.bitmap);
    glyph.bitmap = nullptr;
}
// Unlinks a line, removes all its glyphs and returns it to the pool.
template <class Record>
void RemoveLineRecord(BasicGlyphList<Record>& list, RecordPtr<Record> line);
// Unlinks a root, removes all its lines and returns it to the pool.
template <class Record>
void RemoveRootRecord(BasicGlyphList<Record>& list, RecordPtr<Record> root);
// Returns an already unlinked record to the pool; only inUse changes.
template <class Record>
void ReleaseGlyphRecord(BasicGlyphList<Record>& list, RecordPtr<Record> record);

// Unlinks record from its siblings (under sourceParent, which may be null) and
// makes it the first child of destParent, widening destParent's box to cover
// it (a left or bottom of -1 counts as not set).
template <class Record>
void MoveRecordToFront(RecordPtr<Record> sourceParent, Record* record, RecordPtr<Record> destParent);
// Orders parent's children by left edge: ascending when ascending is true,
// descending otherwise; equal lefts keep their order. The parent's box grows
// to cover all children.
template <class Record>
void SortChildRecordsByLeft(Record* parent, bool ascending);
// Removes root's lines without glyphs and sets every other line's box to the
// union of its glyphs.
template <class Record>
void RecomputeLineBoxes(BasicGlyphList<Record>& list, RecordPtr<Record> root);

template <class Record>
Record* GetGlyphListRoot(const BasicGlyphList<Record>& list) {
    return list.firstRoot;
}
template <class Record>
bool GlyphListIsEmpty(const BasicGlyphList<Record>& list) {
    return list.firstRoot == nullptr;
}
template <class Record>
bool GlyphRecordHasNoChildren(const Record& record) {
    return record.firstChild == nullptr;
}
template <class Record>
int32_t GlyphListRootCount(const BasicGlyphList<Record>& list) {
    return list.rootCount;
}
template <class Record>
int32_t GlyphListLineCount(const BasicGlyphList<Record>& list) {
    return list.lineCount;
}
template <class Record>
int32_t GlyphListGlyphCount(const BasicGlyphList<Record>& list) {
    return list.glyphCount;
}

}  // namespace lexiscope::alphabetic
