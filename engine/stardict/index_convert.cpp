// Conversion of a StarDict ".idx" into the sorted "DE10" index: read the
// source's entries in 4,096-byte blocks, decode each word to UTF-16 (at most
// 40 units kept), sort once, count the words of each length and write the
// header and the records. Runs at import time, before any lookup.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/base/code_tables.h"
#include "engine/base/malloc_block.h"
#include "engine/base/strings.h"
#include "engine/stardict/sorted_index.h"

namespace lexiscope::stardict {

namespace {

constexpr size_t kReadBlockBytes = 4096;
constexpr size_t kWordBufferBytes = 8192;       // a word keeps at most 8,191 bytes
constexpr int kSourceTailBytes = 8;             // big-endian offset and size after the 0 byte
constexpr int64_t kMinSourceEntryBytes = 10;    // one byte, its 0 and the 8 tail bytes
// Every offset of the index must fit its signed 32-bit slot, and the mapping
// of the whole file its 32-bit size.
constexpr int64_t kMaxSourceBytes = INT32_MAX;
constexpr int64_t kMaxRecordBytes = INT32_MAX - kIndexHeaderSize;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

using EntryTable = base::MallocPtr<StarDictEntry[]>;

int FoldAscii(uint16_t unit) { return unit >= 'A' && unit <= 'Z' ? unit + ('a' - 'A') : unit; }

uint32_t BigEndian32(const uint8_t bytes[4]) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

void PutLittleEndian32(uint8_t* out, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    out[0] = uint8_t(v);
    out[1] = uint8_t(v >> 8);
    out[2] = uint8_t(v >> 16);
    out[3] = uint8_t(v >> 24);
}

// Collects the source's entries into the table. The 8 tail bytes and the word
// may each straddle a block boundary; the state carries over between blocks.
// Returns false when the source cannot be read.
class SourceReader {
public:
    SourceReader(StarDictEntry* table, int64_t capacity) : table_(table), capacity_(capacity) {}

    bool ReadAll(FILE* source) {
        uint8_t block[kReadBlockBytes];
        for (;;) {
            const size_t got = std::fread(block, 1, sizeof block, source);
            for (size_t i = 0; i < got; ++i) Take(block[i]);
            if (got < sizeof block) break;  // the last block has been used
        }
        // A word left without its tail bytes at the end is a truncated entry: dropped.
        return std::ferror(source) == 0;
    }

    int64_t count() const { return count_; }

private:
    void Take(uint8_t byte) {
        if (inTail_) {
            tail_[tailBytes_++] = byte;
            if (tailBytes_ == kSourceTailBytes) StoreEntry();
            return;
        }
        if (byte == 0) {
            // A 0 byte with no word collected makes no entry.
            if (wordBytes_ > 0) {
                inTail_ = true;
                tailBytes_ = 0;
            }
            return;
        }
        if (wordBytes_ < kWordBufferBytes - 1) word_[wordBytes_++] = byte;
    }

    void StoreEntry() {
        inTail_ = false;
        const int32_t bytes = static_cast<int32_t>(wordBytes_);
        wordBytes_ = 0;
        // Each byte gives at most one unit, so bytes + 1 units hold the word and its 0.
        lexiscope::base::DecodeUtf8ToUtf16(units_, word_, bytes);
        const int units = lexiscope::base::Utf16Length(units_);
        if (units == 0 || count_ >= capacity_) return;
        StarDictEntry& entry = table_[count_++];
        const int kept = std::min(units, kMaxWordUnits);
        std::memcpy(entry.word, units_, sizeof(uint16_t) * kept);
        entry.word[kept] = 0;
        entry.length = kept;
        entry.offset = static_cast<int32_t>(BigEndian32(tail_));
        entry.size = static_cast<int32_t>(BigEndian32(tail_ + 4));
    }

    StarDictEntry* table_;
    int64_t capacity_;
    int64_t count_ = 0;
    uint8_t word_[kWordBufferBytes];
    size_t wordBytes_ = 0;
    uint16_t units_[kWordBufferBytes];
    uint8_t tail_[kSourceTailBytes];
    int tailBytes_ = 0;
    bool inTail_ = false;
};

// Writes the header and records to a new file beside targetPath and renames it
// over targetPath. Returns false (leaving no file behind) on any failure.
bool WriteIndexFile(const char* targetPath, const int32_t ends[kBucketCount],
                    const StarDictEntry* entries, int32_t count) {
    std::string temporary = std::string(targetPath) + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    FilePtr file(::fdopen(fd, "wb"));
    if (!file) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    uint8_t header[kIndexHeaderSize];
    std::memcpy(header, kIndexMagic, sizeof kIndexMagic);
    PutLittleEndian32(header + 4, kIndexHeaderSize);
    for (int i = 0; i < kBucketCount; ++i) PutLittleEndian32(header + 8 + 4 * i, ends[i]);
    bool ok = std::fwrite(header, 1, sizeof header, file.get()) == sizeof header &&
              WriteStarDictRecords(file.get(), entries, count) == 0 &&
              std::fflush(file.get()) == 0 && ::fsync(::fileno(file.get())) == 0;
    ok = std::fclose(file.release()) == 0 && ok;
    if (ok) ok = std::rename(temporary.c_str(), targetPath) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

}  // namespace

int CompareStarDictWords(const StarDictEntry* a, const StarDictEntry* b) {
    if (a->length != b->length) return a->length < b->length ? -1 : 1;
    const int length = std::clamp(a->length, 0, kMaxWordUnits);
    for (int i = 0; i < length; ++i) {
        const int difference = FoldAscii(a->word[i]) - FoldAscii(b->word[i]);
        if (difference != 0) return difference;
    }
    for (int i = 0; i < length; ++i) {
        if (a->word[i] != b->word[i]) return a->word[i] < b->word[i] ? -1 : 1;
    }
    return 0;
}

int WriteStarDictRecords(FILE* target, const StarDictEntry* entries, int32_t count) {
    if (!target || (count > 0 && !entries)) return -1;
    uint8_t record[IndexRecordBytes(kMaxWordUnits)];
    for (int32_t i = 0; i < count; ++i) {
        const StarDictEntry& entry = entries[i];
        if (entry.length < 1 || entry.length > kMaxWordUnits) return -1;
        for (int u = 0; u < entry.length; ++u) {
            record[2 * u] = uint8_t(entry.word[u]);
            record[2 * u + 1] = uint8_t(entry.word[u] >> 8);
        }
        PutLittleEndian32(record + 2 * entry.length, entry.offset);
        PutLittleEndian32(record + 2 * entry.length + 4, entry.size);
        const size_t bytes = static_cast<size_t>(IndexRecordBytes(entry.length));
        if (std::fwrite(record, 1, bytes, target) != bytes) return -1;
    }
    return 0;
}

void CountStarDictEntriesByLength(const StarDictEntry* entries, int32_t count,
                                  int32_t (*table)[kBucketCount], int row) {
    if (!entries || !table || row < 0) return;
    for (int32_t i = 0; i < count; ++i) {
        const int length = entries[i].length;
        if (length >= 1 && length <= kMaxWordUnits) ++table[row][length - 1];
    }
}

int ConvertStarDictIndex(const char* sourcePath, const char* targetPath) {
    if (!sourcePath) return kConvertSourceUnreadable;
    FilePtr source(std::fopen(sourcePath, "rb"));
    if (!source) return kConvertSourceUnreadable;
    struct stat status {};
    if (::fstat(::fileno(source.get()), &status) != 0 || !S_ISREG(status.st_mode)) {
        return kConvertSourceUnreadable;
    }
    const int64_t sourceBytes = static_cast<int64_t>(status.st_size);
    if (sourceBytes > kMaxSourceBytes) return kConvertNoTable;

    // No source entry is shorter than 10 bytes, so S / 10 entries always suffice.
    const int64_t capacity = sourceBytes / kMinSourceEntryBytes;
    EntryTable table(static_cast<StarDictEntry*>(
        std::calloc(static_cast<size_t>(std::max<int64_t>(capacity, 1)), sizeof(StarDictEntry))));
    if (!table) return kConvertNoTable;
    auto reader = std::make_unique<SourceReader>(table.get(), capacity);
    if (!reader->ReadAll(source.get())) return kConvertSourceUnreadable;
    source.reset();
    const int64_t count = reader->count();
    reader.reset();

    // Equal words keep their source order, so the same source gives the same bytes.
    std::stable_sort(table.get(), table.get() + count, [](const StarDictEntry& a, const StarDictEntry& b) {
        return CompareStarDictWords(&a, &b) < 0;
    });

    int32_t counts[1][kBucketCount] = {};
    CountStarDictEntriesByLength(table.get(), static_cast<int32_t>(count), counts, 0);
    int32_t ends[kBucketCount];
    int64_t end = 0;
    for (int length = 1; length <= kMaxWordUnits; ++length) {
        end += int64_t(counts[0][length - 1]) * IndexRecordBytes(length);
        if (end > kMaxRecordBytes) return kConvertNoTable;
        ends[length - 1] = static_cast<int32_t>(end);
    }

    if (!targetPath || !WriteIndexFile(targetPath, ends, table.get(), static_cast<int32_t>(count))) {
        return kConvertTargetUnwritable;
    }
    return kConvertOk;
}

}  // namespace lexiscope::stardict
