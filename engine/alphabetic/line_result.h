// The line result of the alphabetic recogniser: the record the line
// dispatcher hands to an instance's EngineRecognize and reads back (the last
// step of image -> lines -> glyphs -> classes for one line).
//
//   LineResultBuffer                        the 6,146-byte record
//   ByteCodeEntry, WideCodeEntry            decoded entries of the two forms
//   WriteByteCodeEntry, WriteWideCodeEntry  store one entry (little-endian)
//   ReadByteCodeEntry, ReadWideCodeEntry    read one entry back
//   LineResultCount, SetLineResultCount     the entry count
//
// Notes:
//  1. Entries are packed little-endian after the 16-bit count: 10 bytes in the
//     byte-code instances (uint8 code, uint8 confidence, int16 left, right,
//     top, bottom), 12 bytes in the UTF-16 instances (uint16 code, uint16
//     confidence, then the same box).
//  2. Boxes are in pixels of the line image with rows counted from the top.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lexiscope::alphabetic {

// Most entries a line result holds (the Arabic instance stops at 256).
constexpr int kLineResultMaxEntries = 512;
constexpr int kByteCodeEntrySize = 10;
constexpr int kWideCodeEntrySize = 12;
// Bytes of the entry area: room for 512 entries of the wider form.
constexpr int kLineResultEntryBytes = kLineResultMaxEntries * kWideCodeEntrySize;

// The caller's buffer; the dispatcher allocates and frees it.
struct LineResultBuffer {
    int16_t count;                           // entries written
    uint8_t entries[kLineResultEntryBytes];  // packed entries
};
static_assert(sizeof(LineResultBuffer) == 6146, "line result layout");
static_assert(offsetof(LineResultBuffer, entries) == 2, "entries follow the count");

// One entry of the byte-code form.
struct ByteCodeEntry {
    uint8_t code;
    uint8_t confidence;
    int16_t left, right, top, bottom;
};

// One entry of the UTF-16 form.
struct WideCodeEntry {
    uint16_t code;
    uint16_t confidence;
    int16_t left, right, top, bottom;
};

namespace line_result_detail {
inline void Store16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void StoreBox(uint8_t* p, int16_t left, int16_t right, int16_t top, int16_t bottom) {
    Store16(p, static_cast<uint16_t>(left));
    Store16(p + 2, static_cast<uint16_t>(right));
    Store16(p + 4, static_cast<uint16_t>(top));
    Store16(p + 6, static_cast<uint16_t>(bottom));
}
}  // namespace line_result_detail

// Writes entry `index` (0 .. 511) of the byte-code form.
inline void WriteByteCodeEntry(LineResultBuffer& buffer, int index, const ByteCodeEntry& e) {
    uint8_t* p = buffer.entries + static_cast<size_t>(index) * kByteCodeEntrySize;
    p[0] = e.code;
    p[1] = e.confidence;
    line_result_detail::StoreBox(p + 2, e.left, e.right, e.top, e.bottom);
}

// Writes entry `index` (0 .. 511) of the UTF-16 form.
inline void WriteWideCodeEntry(LineResultBuffer& buffer, int index, const WideCodeEntry& e) {
    uint8_t* p = buffer.entries + static_cast<size_t>(index) * kWideCodeEntrySize;
    line_result_detail::Store16(p, e.code);
    line_result_detail::Store16(p + 2, e.confidence);
    line_result_detail::StoreBox(p + 4, e.left, e.right, e.top, e.bottom);
}

inline ByteCodeEntry ReadByteCodeEntry(const LineResultBuffer& buffer, int index) {
    const uint8_t* p = buffer.entries + static_cast<size_t>(index) * kByteCodeEntrySize;
    using line_result_detail::Load16;
    return ByteCodeEntry{p[0], p[1], static_cast<int16_t>(Load16(p + 2)), static_cast<int16_t>(Load16(p + 4)),
                         static_cast<int16_t>(Load16(p + 6)), static_cast<int16_t>(Load16(p + 8))};
}

inline WideCodeEntry ReadWideCodeEntry(const LineResultBuffer& buffer, int index) {
    const uint8_t* p = buffer.entries + static_cast<size_t>(index) * kWideCodeEntrySize;
    using line_result_detail::Load16;
    return WideCodeEntry{Load16(p), Load16(p + 2), static_cast<int16_t>(Load16(p + 4)),
                         static_cast<int16_t>(Load16(p + 6)), static_cast<int16_t>(Load16(p + 8)),
                         static_cast<int16_t>(Load16(p + 10))};
}

// The count field, read and written little-endian.
inline int16_t LineResultCount(const LineResultBuffer& buffer) {
    return static_cast<int16_t>(line_result_detail::Load16(reinterpret_cast<const uint8_t*>(&buffer.count)));
}
inline void SetLineResultCount(LineResultBuffer& buffer, int16_t count) {
    line_result_detail::Store16(reinterpret_cast<uint8_t*>(&buffer.count), static_cast<uint16_t>(count));
}

}  // namespace lexiscope::alphabetic
