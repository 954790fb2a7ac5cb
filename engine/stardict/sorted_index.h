// The sorted StarDict index: an imported dictionary's StarDict word index
// (".idx") turned into an index of our own ("DE10"), sorted and bucketed by
// word length, and the exact lookups over it with the definition text, both
// mapped read-only. One dictionary is open at a time, process-wide; the
// application reaches these calls through the OCR bridge under its lock, and
// the base-form, prediction and CJK phrase code read the same open mapping.
//
//   conversion     ConvertStarDictIndex, CompareStarDictWords, WriteStarDictRecords,
//                  CountStarDictEntriesByLength
//   mapping        OpenStarDictMapping, CloseStarDictMapping, CurrentStarDictMapping
//   lookups        LookupStarDict, LookupStarDictList, LowerStarDictQueryUnit,
//                  ReadStarDictDefinition
//
// Index file layout (integers little-endian, 32-bit signed):
//   0    "DE10"
//   4    header size, 168
//   8    bucket ends E[1] .. E[40], bytes counted from the end of the header;
//        E[L] = E[L-1] + n(L) x (2L + 8), E[0] = 0
//   168  records: L UTF-16LE units of the word (no terminator), definition
//        offset, definition size; the run of words of L units lies between
//        168 + E[L-1] and 168 + E[L], sorted by CompareStarDictWords.
//
// Notes:
//  1. Words are compared after folding A..Z onto a..z on both sides; equal
//     folded words are ordered by their exact units. The lookups compare folded
//     units only, so every word that folds equal to the query matches.
//  2. Before a lookup the query (not the stored words) has the Latin-1 capitals
//     U+00C1..U+00DB lowered (the multiplication sign U+00D7 is left alone) and
//     U+008A, U+008C moved to U+009A, U+009C; the stored order stays the
//     ASCII-folded one that every other reader of the index bisects on, so a
//     stored word holding one of those capitals is not found by itself.
//  3. An index is checked whole when it is opened (header, bucket ends, every
//     record's definition range against the text, in 64-bit arithmetic); an
//     index that fails the check is not mapped at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace lexiscope::stardict {

constexpr char kIndexMagic[4] = {'D', 'E', '1', '0'};
constexpr int32_t kIndexHeaderSize = 168;  // magic, header size, 40 bucket ends
constexpr int kMaxWordUnits = 40;          // longer words keep their first 40 units
constexpr int kBucketCount = kIndexHeaderSize / 4 - 2;
static_assert(kBucketCount == kMaxWordUnits);
constexpr int kMaxListEntries = 3;  // entries LookupStarDictList writes at most

// Bytes of one index record of a word of `units` UTF-16 units.
constexpr int32_t IndexRecordBytes(int units) { return 2 * units + 8; }

// One word of the converter's table and of the list lookup's answer. The OCR
// bridge reads offset at byte 84 and size at byte 88 of the 96-byte record.
struct StarDictEntry {
    uint16_t word[kMaxWordUnits + 2];  // up to 40 units and a 0 unit
    int32_t offset;                    // definition offset in the text
    int32_t size;                      // definition size in bytes
    int32_t length;                    // word length in units, 1..40
};
static_assert(sizeof(StarDictEntry) == 96);
static_assert(offsetof(StarDictEntry, offset) == 84);
static_assert(offsetof(StarDictEntry, size) == 88);

// The process-wide open dictionary: both bases null while closed.
struct StarDictMapping {
    const uint8_t* index;  // the mapped "DE10" index
    int32_t indexSize;
    const uint8_t* text;   // the mapped definition text
    int32_t textSize;
};

// ConvertStarDictIndex() results.
enum ConvertStatus : int {
    kConvertOk = 0,
    kConvertSourceUnreadable = -1,  // the source cannot be opened or read as a file
    kConvertTargetUnwritable = -2,  // the target cannot be created or written
    kConvertNoTable = -3,           // no memory for the entry table, or a source too
                                    // large for 32-bit index offsets
};

// LookupStarDict() / LookupStarDictList() results.
enum LookupStatus : int {
    kLookupFound = 0,
    kLookupAbsentRight = -1,  // absent: the search ran past its last probe to the right
    kLookupNotOpen = -2,      // no dictionary open
    kLookupBadLength = -3,    // query length not in 1..40 (or no query)
    kLookupEmptyBucket = -4,  // no word of the query's length
    kLookupAbsentLeft = -5,   // absent: the search ran past its last probe to the left
};

// Reads the StarDict ".idx" at sourcePath (entries of a UTF-8 word, a 0 byte, a
// big-endian 32-bit offset and size), sorts its words and writes the "DE10"
// index to targetPath. A source entry without its 8 trailing bytes is dropped;
// a word longer than 8,191 bytes keeps its first 8,191. The target is written
// through a temporary file beside it and renamed into place, so it is never
// left half written, and it is touched only after the source was read whole.
// Returns a ConvertStatus.
int ConvertStarDictIndex(const char* sourcePath, const char* targetPath);

// Sort order of the index: fewer units first; then the first differing unit
// after folding A..Z onto a..z on both sides (the difference of the folded
// units); then the exact units (-1, 0, 1).
int CompareStarDictWords(const StarDictEntry* a, const StarDictEntry* b);

// Writes `count` entries to `target` as index records (units, offset, size),
// each as long as its entry's length. Returns 0, or -1 when a write fails or an
// entry's length is outside 1..40.
int WriteStarDictRecords(FILE* target, const StarDictEntry* entries, int32_t count);

// Adds one to table[row][length - 1] for each entry (lengths outside 1..40 are
// skipped). The caller's table holds rows of 40 counters.
void CountStarDictEntriesByLength(const StarDictEntry* entries, int32_t count,
                                  int32_t (*table)[kBucketCount], int row);

// Maps the index at indexPath and the definition text at textPath read-only
// and makes them the open dictionary (a dictionary already open is closed
// first). Returns 1 when both are mapped and the index passes its check;
// 0 otherwise, with nothing left mapped.
int OpenStarDictMapping(const char* indexPath, const char* textPath);

// Unmaps whatever is open; may be called when nothing is.
void CloseStarDictMapping();

// The open dictionary (all null and 0 while closed). A non-null index has
// passed the open check: its header and bucket ends may be read as they are.
const StarDictMapping& CurrentStarDictMapping();

// The query normalisation of the lookups, one unit: U+008A, U+008C gain 0x10,
// U+00C1..U+00DB gain 0x20 except U+00D7 (the multiplication sign, not a
// letter); any other unit, ASCII letters included, is returned unchanged.
uint16_t LowerStarDictQueryUnit(uint16_t unit);

// Exact lookup of the 0-terminated query in the open index. On a match writes
// the record's definition offset and size into entry->offset and entry->size
// (entry may be null) and returns 0; otherwise returns a LookupStatus and
// leaves *entry untouched.
int LookupStarDict(const uint16_t* query, StarDictEntry* entry);

// As LookupStarDict, but gathers up to three records that match the query:
// at most two before the search's hit, the hit, then those after it, in index
// order, each with its word, offset, size and length. Returns the number of
// entries written (1..3); 0 or -1 when the word is absent; -2, -3, -4 as
// LookupStarDict (-3 also for a null entries array). entries must hold
// kMaxListEntries records.
int LookupStarDictList(const uint16_t* query, StarDictEntry entries[kMaxListEntries]);

// Copies `size` bytes of the open definition text from `offset` into buffer,
// puts a 0 byte after them and turns every 0 byte among them into a line feed.
// buffer must hold size + 1 bytes. Returns 0; -2 when nothing is open; -1 when
// buffer is null or the range is not inside the text (then buffer[0] is set
// to 0 when size is at least 0).
int ReadStarDictDefinition(int32_t offset, int32_t size, char* buffer);

}  // namespace lexiscope::stardict
