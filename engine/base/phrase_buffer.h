// The phrase result stream of the engine API: records of a box, UTF-16 text,
// a 0 unit and a 0xFFFF unit, the whole ended by 0xFFFE, in a caller-owned
// array of 16-bit units with a capacity. The phrase pickers write it through
// PhraseBufferWriter; the OCR bridge and tests read it with PhraseBufferReader.
//
//   PhraseBox, FirstWordRect     the record box (u16) and the first word's box (i32)
//   PhraseBufferWriter           appends records, never writing past the capacity
//   PhraseBufferReader           walks the records of a written buffer
#pragma once

#include <cstdint>

namespace lexiscope::base {

// Marker units of the stream.
constexpr uint16_t kPhraseTextEnd = 0x0000;    // ends a record's text
constexpr uint16_t kPhraseRecordEnd = 0xFFFF;  // ends a record
constexpr uint16_t kPhraseBufferEnd = 0xFFFE;  // ends the stream

// Box of a record: inclusive edges in pixels of the caller's image, origin at
// the top left, rows counted downward.
struct PhraseBox {
    uint16_t left;
    uint16_t top;
    uint16_t right;
    uint16_t bottom;
};
static_assert(sizeof(PhraseBox) == 8, "a record box is four 16-bit units");

constexpr int kPhraseBoxUnits = 4;
// Units a record needs beyond its text to be written with its box: the box,
// the text end and the record end, plus the stream end and one spare unit.
constexpr int kPhraseRecordMinimumRoom = 8;

// The first record's box handed back beside the stream, as 32-bit values.
struct FirstWordRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
static_assert(sizeof(FirstWordRect) == 16, "FirstWordRect is four i32");

// Appends records to a caller-owned array. Construction writes the stream end
// into unit 0 (when the capacity is at least 1), so the buffer always holds a
// valid, possibly empty, stream. The writer does not own the array.
class PhraseBufferWriter {
public:
    // `units` may be null only with a capacity of 0 or less (nothing is written).
    PhraseBufferWriter(uint16_t* units, int32_t capacity);

    // Appends one record in place of the stream end. Room tests, with p the
    // units used so far:
    //   the box is written when p + 8 <= capacity;
    //   the text when (p after the box) + length < capacity - 3;
    //   a 0 after the text when the box was written;
    //   then 0xFFFF and 0xFFFE when both fit.
    // A record whose text does not fit thus keeps its box and markers; one
    // without room for its box keeps only its markers; when not even those fit,
    // the buffer is left as it was. Returns true when the text was written.
    bool Append(const PhraseBox& box, const uint16_t* text, int32_t length);

    // Units used before the stream end (the stream end's position).
    int32_t used() const { return used_; }

private:
    uint16_t* units_;
    int64_t capacity_;
    int32_t used_ = 0;
};

// One record as read back: its box and its text (not zero-terminated; points
// into the buffer).
struct PhraseRecordView {
    PhraseBox box;
    const uint16_t* text;
    int32_t length;
};

// Walks the records of a stream. Markers 0xFFFF between records are skipped,
// 0xFFFE ends the stream, and a record's text ends at the first 0 that is
// followed by 0xFFFF. Nothing is read at or past the capacity; a record cut off
// by the capacity ends the walk.
class PhraseBufferReader {
public:
    PhraseBufferReader(const uint16_t* units, int32_t capacity);

    // Fills *record with the next record and returns true, or returns false at
    // the end of the stream.
    bool Next(PhraseRecordView* record);

private:
    const uint16_t* units_;
    int32_t capacity_;
    int32_t pos_ = 0;
};

}  // namespace lexiscope::base
