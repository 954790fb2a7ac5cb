// Lookups in the open sorted StarDict index: open and check the index and the
// definition text, find a word by binary search inside the run of its length,
// gather equal neighbours, and copy a definition out of the mapped text.
// One dictionary is open at a time; every call runs under the bridge's lock.
#include <cstdint>
#include <cstring>

#include "engine/base/file_map.h"
#include "engine/stardict/sorted_index.h"

namespace lexiscope::stardict {

namespace {

StarDictMapping gMapping{};

int32_t LittleEndian32(const uint8_t* bytes) {
    return static_cast<int32_t>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                                uint32_t(bytes[3]) << 24);
}

uint16_t UnitAt(const uint8_t* record, int i) { return uint16_t(record[2 * i] | record[2 * i + 1] << 8); }

int FoldAscii(uint16_t unit) { return unit >= 'A' && unit <= 'Z' ? unit + ('a' - 'A') : unit; }

// A mapping released when it goes out of scope unless it was handed on.
struct Mapped {
    const uint8_t* base = nullptr;
    int32_t size = 0;
    ~Mapped() {
        if (base) lexiscope::base::UnmapFile(base, nullptr, size);
    }
    bool Map(const char* path, const char* name) {
        base = static_cast<const uint8_t*>(lexiscope::base::MapFileReadOnly(path, name, nullptr, &size));
        return base != nullptr;
    }
    const uint8_t* Release() {
        const uint8_t* b = base;
        base = nullptr;
        return b;
    }
};

// End of the run of words of `length` units, counted from the end of the header.
int64_t BucketEnd(const uint8_t* index, int length) {
    return length == 0 ? 0 : LittleEndian32(index + 8 + 4 * (length - 1));
}

// The whole index checked against its own size and the text's: the header, the
// bucket ends (non-decreasing, each run a whole number of records, the last end
// inside the file) and every record's definition range, all in 64 bits.
bool IndexIsSound(const uint8_t* index, int64_t indexSize, int64_t textSize) {
    if (indexSize < kIndexHeaderSize) return false;
    if (std::memcmp(index, kIndexMagic, sizeof kIndexMagic) != 0) return false;
    if (LittleEndian32(index + 4) != kIndexHeaderSize) return false;
    for (int length = 1; length <= kMaxWordUnits; ++length) {
        const int64_t start = BucketEnd(index, length - 1);
        const int64_t end = BucketEnd(index, length);
        if (end < start || (end - start) % IndexRecordBytes(length) != 0) return false;
    }
    if (kIndexHeaderSize + BucketEnd(index, kMaxWordUnits) > indexSize) return false;
    // Every record of the index is read here, so the loop keeps to one pass
    // without a branch per record. Read as unsigned, a negative offset or size
    // is 2^31 or more, past any text (its size is a 32-bit signed value), so
    // a range is sound exactly when its unsigned end is within the text.
    uint64_t furthestEnd = 0;
    for (int length = 1; length <= kMaxWordUnits; ++length) {
        const int64_t recordBytes = IndexRecordBytes(length);
        const uint8_t* record = index + kIndexHeaderSize + BucketEnd(index, length - 1) + 2 * length;
        const uint8_t* end = index + kIndexHeaderSize + BucketEnd(index, length);
        for (; record < end; record += recordBytes) {
            const uint64_t rangeEnd = uint64_t(uint32_t(LittleEndian32(record))) + uint32_t(LittleEndian32(record + 4));
            furthestEnd = rangeEnd > furthestEnd ? rangeEnd : furthestEnd;
        }
    }
    return textSize >= 0 && furthestEnd <= uint64_t(textSize);
}

// The run of records of one word length in the open index.
struct Bucket {
    const uint8_t* first;
    int64_t count;
    int32_t recordBytes;
    const uint8_t* Record(int64_t i) const { return first + i * recordBytes; }
};

Bucket BucketOf(int length) {
    const int64_t start = BucketEnd(gMapping.index, length - 1);
    const int64_t end = BucketEnd(gMapping.index, length);
    const int32_t recordBytes = IndexRecordBytes(length);
    return {gMapping.index + kIndexHeaderSize + start, (end - start) / recordBytes, recordBytes};
}

// The first differing folded units' difference between the query and a record
// of the same length; 0 when they match.
int CompareWithRecord(const uint16_t* query, const uint8_t* record, int length) {
    for (int i = 0; i < length; ++i) {
        const int difference = FoldAscii(query[i]) - FoldAscii(UnitAt(record, i));
        if (difference != 0) return difference;
    }
    return 0;
}

int64_t FloorHalf(int64_t value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }

// What both lookups share: the checks, the normalised query, its bucket and
// the binary search. On kLookupFound, *hit is the matching record's position.
struct Search {
    uint16_t query[kMaxWordUnits];
    int length = 0;
    Bucket bucket{};
    int64_t hit = -1;
};

int RunSearch(const uint16_t* query, Search* search) {
    if (!gMapping.index) return kLookupNotOpen;
    if (!query) return kLookupBadLength;
    int length = 0;
    while (length <= kMaxWordUnits && query[length] != 0) ++length;
    if (length < 1 || length > kMaxWordUnits) return kLookupBadLength;
    search->length = length;
    for (int i = 0; i < length; ++i) search->query[i] = LowerStarDictQueryUnit(query[i]);
    search->bucket = BucketOf(length);
    if (search->bucket.count == 0) return kLookupEmptyBucket;

    int64_t low = 0;
    int64_t high = search->bucket.count - 1;
    int64_t probe = FloorHalf(low + high);
    for (;;) {
        const int order = CompareWithRecord(search->query, search->bucket.Record(probe), length);
        if (order == 0) {
            search->hit = probe;
            return kLookupFound;
        }
        if (order < 0) {
            high = probe - 1;
        } else {
            low = probe + 1;
        }
        const int64_t next = FloorHalf(low + high);
        if (next == probe) return kLookupAbsentRight;
        if (high < low) return kLookupAbsentLeft;
        probe = next;
    }
}

void FillEntry(const Search& search, int64_t position, StarDictEntry* entry) {
    const uint8_t* record = search.bucket.Record(position);
    for (int i = 0; i < search.length; ++i) entry->word[i] = UnitAt(record, i);
    entry->word[search.length] = 0;
    entry->offset = LittleEndian32(record + 2 * search.length);
    entry->size = LittleEndian32(record + 2 * search.length + 4);
    entry->length = search.length;
}

bool Matches(const Search& search, int64_t position) {
    return position >= 0 && position < search.bucket.count &&
           CompareWithRecord(search.query, search.bucket.Record(position), search.length) == 0;
}

}  // namespace

int OpenStarDictMapping(const char* indexPath, const char* textPath) {
    CloseStarDictMapping();
    if (!indexPath || !textPath) return 0;
    Mapped index;
    if (!index.Map(indexPath, "stardict index")) return 0;
    if (index.size < static_cast<int32_t>(sizeof kIndexMagic) ||
        std::memcmp(index.base, kIndexMagic, sizeof kIndexMagic) != 0) {
        return 0;
    }
    Mapped text;
    if (!text.Map(textPath, "stardict text")) return 0;
    if (!IndexIsSound(index.base, index.size, text.size)) return 0;
    gMapping.indexSize = index.size;
    gMapping.textSize = text.size;
    gMapping.index = index.Release();
    gMapping.text = text.Release();
    return 1;
}

void CloseStarDictMapping() {
    if (gMapping.index) lexiscope::base::UnmapFile(gMapping.index, nullptr, gMapping.indexSize);
    if (gMapping.text) lexiscope::base::UnmapFile(gMapping.text, nullptr, gMapping.textSize);
    gMapping = StarDictMapping{};
}

const StarDictMapping& CurrentStarDictMapping() { return gMapping; }

uint16_t LowerStarDictQueryUnit(uint16_t unit) {
    constexpr uint16_t kLatin1CapitalFirst = 0xC1;  // U+00C0 is left as it is
    constexpr uint16_t kLatin1CapitalLast = 0xDB;
    constexpr uint16_t kMultiplicationSign = 0xD7;
    if (unit == 0x8A || unit == 0x8C) return unit + 0x10;
    if (unit >= kLatin1CapitalFirst && unit <= kLatin1CapitalLast && unit != kMultiplicationSign) {
        return unit + 0x20;
    }
    return unit;
}

int LookupStarDict(const uint16_t* query, StarDictEntry* entry) {
    Search search;
    const int status = RunSearch(query, &search);
    if (status != kLookupFound) return status;
    if (entry) {
        const uint8_t* record = search.bucket.Record(search.hit);
        entry->offset = LittleEndian32(record + 2 * search.length);
        entry->size = LittleEndian32(record + 2 * search.length + 4);
    }
    return kLookupFound;
}

int LookupStarDictList(const uint16_t* query, StarDictEntry entries[kMaxListEntries]) {
    Search search;
    const int status = RunSearch(query, &search);
    if (status == kLookupAbsentLeft) return 0;
    if (status != kLookupFound) return status;
    if (!entries) return kLookupBadLength;
    // Up to two matching records before the hit, the hit, then those after it.
    int64_t first = search.hit;
    while (first > search.hit - (kMaxListEntries - 1) && Matches(search, first - 1)) --first;
    int written = 0;
    for (int64_t position = first; written < kMaxListEntries; ++position) {
        if (position > search.hit && !Matches(search, position)) break;
        FillEntry(search, position, &entries[written++]);
    }
    return written;
}

int ReadStarDictDefinition(int32_t offset, int32_t size, char* buffer) {
    if (!gMapping.text) return kLookupNotOpen;
    if (!buffer) return -1;
    if (offset < 0 || size < 0 || int64_t(offset) + size > gMapping.textSize) {
        if (size >= 0) buffer[0] = 0;
        return -1;
    }
    std::memcpy(buffer, gMapping.text + offset, static_cast<size_t>(size));
    buffer[size] = 0;
    for (int32_t i = 0; i < size; ++i) {
        if (buffer[i] == 0) buffer[i] = '\n';
    }
    return 0;
}

}  // namespace lexiscope::stardict
