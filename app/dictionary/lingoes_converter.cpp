// Lingoes dictionary converter: .ld2 header and block table -> inflated data
// -> encodings -> entries -> sorted "dict.idx", "dict.crossref" and
// "dict.idxheader". See lingoes_converter.h for the function list and notes.
#include "app/dictionary/lingoes_converter.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <regex>

namespace lexiscope::dictionary {

namespace {

// Fixed positions of the .ld2 header.
constexpr int64_t kLd2Unused24Offset = 24;
// Like the field before it, a 16-bit little-endian value that is copied into the header record and
// takes no part in locating the data.
constexpr int64_t kLd2Unused26Offset = 26;
constexpr int64_t kLd2InfoOffset = 28;
constexpr int64_t kLd2SectionPointerOffset = 92;
constexpr int64_t kLd2SectionPointerBias = 96;  // D = int32 at 92 + 96
constexpr int64_t kLd2FixedHeaderSize = 96;
constexpr int32_t kLd2SectionTypeDirect = 3;     // data base right at the section start
constexpr int64_t kLd2SectionSkipExtra = 12;     // other types: B = D + X + 12
constexpr int64_t kLd2UnsupportedSlack = 28;     // other types need a file longer than B - 28
// Fields relative to the data base B.
constexpr int64_t kLd2CompressedEndField = 4;   // Y; E = B + 8 + Y
constexpr int64_t kLd2CompressedEndBias = 8;
constexpr int64_t kLd2BlockTableField = 8;      // Z; T = B + 28 + Z
constexpr int64_t kLd2BlockTableBias = 28;
constexpr int64_t kLd2WordIndexLengthField = 12;
constexpr int64_t kLd2WordsLengthField = 16;
constexpr int64_t kLd2DefinitionsLengthField = 20;
constexpr int64_t kLd2BaseFieldsEnd = 24;       // bytes from B that must exist
// Block table relative to T.
constexpr int64_t kLd2FirstBlockValue = 8;      // Q0
constexpr int64_t kLd2BlockEndsStart = 12;      // Q1, Q2, ...
// Word-index record layout.
constexpr int64_t kRecordWordPosition = 0;
// The word and definition positions are 4-byte values at 0 and 4; byte 8 of the record is not
// read.
constexpr int64_t kRecordDefinitionPosition = 4;
// A single unsigned byte, so an entry has at most 255 references, which take 255 * 4 = 1020 bytes.
constexpr int64_t kRecordReferenceCount = 9;
constexpr int64_t kReferenceNumberSize = 4;
// Input is fed to zlib in pieces of this size.
constexpr size_t kInflateInputChunk = 65536;
// "dict.idx" record: word, then definition offset, length, reference count, crossref offset.
constexpr int64_t kIndexRecordFixedBytes = 13;
// A 4-byte definition offset followed by a 4-byte definition length.
constexpr int64_t kCrossRefPairBytes = 8;
// Three 4-byte values: word length, first byte and last byte of the run.
constexpr int64_t kRunRecordBytes = 12;
constexpr char32_t kReplacementCharacter = 0xFFFD;

// Assembles the value byte by byte, lowest first, so neither the host's byte order nor the
// alignment of p matters. The bytes are widened to unsigned before shifting, which keeps the shift
// by 24 out of the sign bit. FF FF FF FF reads as -1, so callers must expect negative values.
int32_t ReadI32(const uint8_t* p) {
    const uint32_t v = uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
                       (uint32_t{p[3]} << 24);
    return static_cast<int32_t>(v);
}

// Appends the low 32 bits, lowest byte first, and drops the rest without notice. Range checks
// therefore belong before the call, as in WriteLingoesIndexFiles.
void PutI32(std::string& out, int64_t value) {
    const uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(value));
    const char bytes[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
    out.append(bytes, 4);
}

// Reads `length` bytes at `offset` of `file`; false when they are not all there.
bool ReadAt(std::FILE* file, int64_t offset, void* into, size_t length) {
    // Moves the file's position, so code that reads on sequentially afterwards has to seek first.
    if (offset < 0 || fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return std::fread(into, 1, length, file) == length;
}

// Reads an int32 at `offset` when the 4 bytes lie inside the file of `fileSize` bytes.
bool ReadI32At(std::FILE* file, int64_t fileSize, int64_t offset, int32_t& value) {
    // Written as a subtraction so that a huge offset cannot overflow; for a file under 4 bytes the
    // bound is negative and each offset is refused.
    if (offset < 0 || offset > fileSize - 4) return false;
    uint8_t bytes[4];
    if (!ReadAt(file, offset, bytes, sizeof bytes)) return false;
    value = ReadI32(bytes);
    return true;
}

// Encodes without checking the code point; callers must keep out lone surrogates and values above
// 0x10FFFF, as DecodeLingoesText does. U+00E9 takes the second branch and becomes C3 A9.
void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Length of the well-formed UTF-8 sequence at `p` (at most `left` bytes), 0 when malformed.
int Utf8SequenceLength(const uint8_t* p, int64_t left) {
    // Read before left is looked at, so the caller must offer at least one byte.
    const uint8_t lead = p[0];
    if (lead < 0x80) return 1;
    int length = 0;
    char32_t code = 0;
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        // smallest is the lowest code point that needs this length. C0 AF decodes to 0x2F, which
        // is below 0x80, so this overlong form is refused at the end.
        length = 2, code = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, smallest = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as malformed, and the bytes beyond it are
    // not touched.
    if (left < length) return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    // Besides overlong forms this refuses values above the Unicode range and encoded surrogates,
    // neither of which is valid UTF-8.
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// The three areas of the inflated data, each checked to lie inside it.
struct InflatedAreas {
    // The spans are views into the caller's inflated bytes and own nothing, so they must not
    // outlive that buffer or mapping.
    std::span<const uint8_t> wordIndex;
    std::span<const uint8_t> words;
    std::span<const uint8_t> definitions;
    int64_t definitionsStart = 0;  // offset of the definitions area in "dict.inflated"
    int64_t entryCount = 0;        // N: the word index holds N + 1 records
};

// Cuts the inflated data into word index, words and definitions, which lie back to back from
// offset 0 in that order. Bytes after the third area are tolerated and ignored. A false result
// leaves the reason in message.
bool MakeAreas(const Ld2Header& header, std::span<const uint8_t> inflated, InflatedAreas& areas,
               std::string& message) {
    const int64_t lengths[3] = {header.wordIndexLength, header.wordsLength, header.definitionsLength};
    int64_t total = 0;
    for (int64_t length : lengths) {
        // Each length is bounded before it is added, so the total cannot overflow and the
        // conversions to size_t below keep their value.
        if (length < 0 || length > kLd2MaxInflatedBytes) {
            message = "ld2: an inflated area length is out of range";
            return false;
        }
        total += length;
    }
    // Must come before the cuts, because subspan does not check its bounds.
    if (total > static_cast<int64_t>(inflated.size())) {
        message = "ld2: the inflated data is shorter than its word index, words and definitions";
        return false;
    }
    areas.wordIndex = inflated.subspan(0, static_cast<size_t>(header.wordIndexLength));
    areas.words = inflated.subspan(static_cast<size_t>(header.wordIndexLength),
                                   static_cast<size_t>(header.wordsLength));
    areas.definitionsStart = header.wordIndexLength + header.wordsLength;
    areas.definitions = inflated.subspan(static_cast<size_t>(areas.definitionsStart),
                                         static_cast<size_t>(header.definitionsLength));
    const int64_t records = header.wordIndexLength / kLd2WordIndexRecordSize;
    // An entry ends where the next record begins, so the last record merely closes the one before
    // it: 5 records make 4 entries, and 0 or 1 record makes none. Leftover bytes too few for a
    // record fall away in the division.
    areas.entryCount = records >= 2 ? records - 1 : 0;
    if (areas.entryCount > kLd2MaxEntries) {
        message = "ld2: the word index holds more than " + std::to_string(kLd2MaxEntries) + " entries";
        return false;
    }
    return true;
}

// One decoded word-index record. The positions are widened to 64 bits so that sums and differences
// of them cannot overflow; they are still unchecked and may be negative.
struct RecordFields {
    int64_t wordPosition;
    int64_t definitionPosition;
    uint8_t referenceCount;
};

// Record k (0..N) of the word index; the caller keeps k within the record count.
RecordFields RecordAt(const InflatedAreas& areas, int64_t k) {
    const uint8_t* record = areas.wordIndex.data() + k * kLd2WordIndexRecordSize;
    return {ReadI32(record + kRecordWordPosition), ReadI32(record + kRecordDefinitionPosition),
            record[kRecordReferenceCount]};
}

// Entry r's definition as (offset in the definitions area, length), checked.
bool DefinitionSpan(const InflatedAreas& areas, int64_t r, int64_t& position, int64_t& length) {
    // r must be below entryCount, since record r + 1 is read as well. Definition positions 120 and
    // 150 in the two records give position 120 and length 30.
    const int64_t from = RecordAt(areas, r).definitionPosition;
    const int64_t to = RecordAt(areas, r + 1).definitionPosition;
    const int64_t size = static_cast<int64_t>(areas.definitions.size());
    // Equal positions are accepted and mean an empty definition. The outputs are left alone when
    // the check fails.
    if (from < 0 || from > to || to > size) return false;
    position = from;
    length = to - from;
    return true;
}

// Entry k's pieces, every one checked against its area.
struct EntryView {
    // Counted from the start of the definitions area; definitionsStart has to be added to get an
    // offset in "dict.inflated".
    int64_t definitionPosition = 0;
    int64_t definitionLength = 0;
    uint8_t referenceCount = 0;
    std::span<const uint8_t> referenceNumbers;  // referenceCount int32 values
    std::span<const uint8_t> wordText;          // the word's bytes after the reference numbers
};

// Takes entry k apart using its own record and the next one. The word area starts with the
// reference numbers and the word follows: with word positions 100 and 115 and a count of 2, the
// numbers fill 100 to 107 and the word is the 7 bytes from 108. k must be below entryCount.
bool ViewEntry(const InflatedAreas& areas, int64_t k, EntryView& entry, std::string& message) {
    const RecordFields here = RecordAt(areas, k);
    const RecordFields next = RecordAt(areas, k + 1);
    const int64_t wordsSize = static_cast<int64_t>(areas.words.size());
    // These three comparisons together put both ends inside the words area; equal positions are
    // allowed and leave an empty word.
    if (here.wordPosition < 0 || here.wordPosition > next.wordPosition ||
        next.wordPosition > wordsSize) {
        message = "ld2: entry " + std::to_string(k) + " has a word outside the words area";
        return false;
    }
    if (!DefinitionSpan(areas, k, entry.definitionPosition, entry.definitionLength)) {
        message = "ld2: entry " + std::to_string(k) + " has a definition outside the definitions area";
        return false;
    }
    const int64_t wordArea = next.wordPosition - here.wordPosition;
    const int64_t referenceBytes = int64_t{here.referenceCount} * kReferenceNumberSize;
    // Without this test the text length wordArea - referenceBytes could go negative and turn into
    // a huge size_t.
    if (referenceBytes > wordArea) {
        message = "ld2: entry " + std::to_string(k) + " has more references than its word area holds";
        return false;
    }
    entry.referenceCount = here.referenceCount;
    entry.referenceNumbers = areas.words.subspan(static_cast<size_t>(here.wordPosition),
                                                 static_cast<size_t>(referenceBytes));
    entry.wordText = areas.words.subspan(static_cast<size_t>(here.wordPosition + referenceBytes),
                                         static_cast<size_t>(wordArea - referenceBytes));
    return true;
}

// The i-th reference of `entry` as its definition span, checked against the entry count.
bool ViewReference(const InflatedAreas& areas, const EntryView& entry, int i, int64_t k,
                   int64_t& position, int64_t& length, std::string& message) {
    // The stored number is an entry index, not an offset. The caller keeps i below referenceCount,
    // as the position in the span is not checked here.
    const int64_t r = ReadI32(entry.referenceNumbers.data() + i * kReferenceNumberSize);
    // The upper bound excludes the closing record, because DefinitionSpan also needs the record
    // after r.
    if (r < 0 || r >= areas.entryCount) {
        message = "ld2: entry " + std::to_string(k) + " refers to entry " + std::to_string(r) +
                  " of " + std::to_string(areas.entryCount);
        return false;
    }
    if (!DefinitionSpan(areas, r, position, length)) {
        message = "ld2: entry " + std::to_string(k) + " refers to a definition outside the definitions area";
        return false;
    }
    return true;
}

// A read-only mapping of a whole file, released on destruction.
class MappedFile {
public:
    MappedFile() = default;
    // Copying is ruled out because two objects holding the same base_ would unmap it twice.
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile() {
        if (base_) ::munmap(base_, size_);
    }
    // Maps the file at path and closes the descriptor on success and failure alike; a mapping
    // stays valid after that. Meant to be called once per object, since base_ holds a single
    // mapping.
    bool Map(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat status {};
        bool ok = ::fstat(fd, &status) == 0 && status.st_size >= 0;
        // mmap refuses a length of 0, so an empty file counts as success with base_ left null and
        // Bytes() empty.
        if (ok && status.st_size > 0) {
            void* base = ::mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (base == MAP_FAILED) {
                ok = false;
            } else {
                base_ = base;
                size_ = static_cast<size_t>(status.st_size);
            }
        }
        ::close(fd);
        return ok;
    }
    // The span ends with the object: anything that keeps it, such as InflatedAreas, must be gone
    // before the MappedFile is destroyed.
    std::span<const uint8_t> Bytes() const { return {static_cast<const uint8_t*>(base_), size_}; }

private:
    void* base_ = nullptr;
    size_t size_ = 0;
};

// An output file written under a temporary name beside its final path; removed
// on destruction unless it was renamed into place.
class PendingFile {
public:
    PendingFile() = default;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile() {
        if (file_) std::fclose(file_);
        if (!tempPath_.empty() && !placed_) ::unlink(tempPath_.c_str());
    }
    // First step of the order Create, write through File(), Close, Place. The temporary file sits
    // in the same folder as the target, so the later rename stays within one file system and
    // readers of the final path do not meet a half-written file.
    bool Create(const std::string& finalPath, std::string& message) {
        finalPath_ = finalPath;
        std::string pattern = finalPath + ".partial-XXXXXX";
        // mkstemp replaces the X characters in pattern itself and opens a newly created file, so
        // two conversions running at once do not share a temporary name.
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            message = "cannot create " + finalPath;
            return false;
        }
        // Set after the file exists and before fdopen can fail: the destructor then removes what
        // was created, and nothing when mkstemp failed.
        tempPath_ = pattern;
        // On success the stream owns the descriptor and fclose closes it; on failure the
        // descriptor is still ours to close.
        file_ = ::fdopen(fd, "wb");
        if (!file_) {
            ::close(fd);
            message = "cannot create " + finalPath;
            return false;
        }
        return true;
    }
    std::FILE* File() const { return file_; }
    const std::string& TempPath() const { return tempPath_; }
    const std::string& FinalPath() const { return finalPath_; }
    // Flushes the data to disk and closes the file; false when any of it failed.
    bool Close(std::string& message) {
        // fflush hands stdio's buffer to the system and fsync then brings it to disk; in the other
        // order fsync would miss the buffered bytes.
        bool ok = std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
        // fclose stands before the && so that it runs even when the flush has failed.
        ok = (std::fclose(file_) == 0) && ok;
        // Keeps the destructor from closing the stream a second time.
        file_ = nullptr;
        if (!ok) message = "cannot write " + finalPath_;
        return ok;
    }
    // Call after Close succeeded. The rename replaces a file already at the final path, and
    // placed_ then tells the destructor that the temporary name is gone.
    bool Place() {
        if (::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) return false;
        placed_ = true;
        return true;
    }
    // Does nothing for a file that was not placed, so it can be called on all outputs after a
    // partial success. It deletes the new file; a file that the rename replaced does not come
    // back.
    void RemovePlaced() {
        if (placed_) ::unlink(finalPath_.c_str());
    }

private:
    std::FILE* file_ = nullptr;
    std::string finalPath_;
    std::string tempPath_;
    bool placed_ = false;
};

// Closes a stdio file when the conversion returns, whatever the path.
struct FileCloser {
    // Set this to null after closing the file early, or the destructor closes it again.
    std::FILE* file;
    ~FileCloser() {
        if (file) std::fclose(file);
    }
};

// Releases a zlib inflate stream.
struct InflateStream {
    z_stream stream{};
    // Set once inflateInit has succeeded, so inflateEnd is not called on a stream that was never
    // set up.
    bool ready = false;
    ~InflateStream() {
        if (ready) inflateEnd(&stream);
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Header and block table

bool ReadLd2Header(Ld2Header& header, std::FILE* ld2, std::string& message) {
    // Starts from a blank record, because the block table below is appended to blockEnds and would
    // otherwise follow entries of an earlier read.
    header = Ld2Header{};
    struct stat status {};
    if (!ld2 || ::fstat(::fileno(ld2), &status) != 0) {
        message = "ld2: cannot read the file";
        return false;
    }
    const int64_t size = static_cast<int64_t>(status.st_size);
    header.fileSize = size;
    uint8_t fixed[kLd2FixedHeaderSize];
    if (size < kLd2FixedHeaderSize || !ReadAt(ld2, 0, fixed, sizeof fixed)) {
        message = "ld2: the file is shorter than its header";
        return false;
    }
    header.unused24 = static_cast<uint16_t>(fixed[kLd2Unused24Offset] | (fixed[kLd2Unused24Offset + 1] << 8));
    header.unused26 = static_cast<uint16_t>(fixed[kLd2Unused26Offset] | (fixed[kLd2Unused26Offset + 1] << 8));
    // The info bytes are copied as they are; ConvertLd2File hands them back as the result of a
    // successful conversion.
    std::memcpy(header.info.data(), fixed + kLd2InfoOffset, header.info.size());
    // Widened before adding, so a pointer near the int32 limit cannot overflow. A pointer of 0
    // puts the section at 96, right behind the fixed header; a negative start is refused by
    // ReadI32At below.
    header.sectionStart = int64_t{ReadI32(fixed + kLd2SectionPointerOffset)} + kLd2SectionPointerBias;

    int32_t sectionType = 0;
    int32_t skip = 0;  // X
    if (!ReadI32At(ld2, size, header.sectionStart, sectionType) ||
        !ReadI32At(ld2, size, header.sectionStart + 4, skip)) {
        message = "ld2: the dictionary section lies outside the file";
        return false;
    }
    header.sectionType = sectionType;
    if (sectionType == kLd2SectionTypeDirect) {
        header.base = header.sectionStart;
    } else {
        // With D = 96 and X = 1000 the base is 96 + 1000 + 12 = 1108, and the test below then asks
        // for a file longer than 1080 bytes.
        header.base = header.sectionStart + skip + kLd2SectionSkipExtra;
        if (size <= header.base - kLd2UnsupportedSlack) {
            std::fputs("Not Supported Dictionary\n", stderr);
            message = "ld2: Not Supported Dictionary";
            return false;
        }
    }
    const int64_t b = header.base;
    // Guarantees that the 24 bytes from the base exist, which covers the five fields read next; X
    // may be negative, hence the lower bound.
    if (b < 0 || b > size - kLd2BaseFieldsEnd) {
        message = "ld2: the dictionary data lies outside the file";
        return false;
    }
    int32_t y = 0, z = 0, wordIndexLength = 0, wordsLength = 0, definitionsLength = 0;
    if (!ReadI32At(ld2, size, b + kLd2CompressedEndField, y) ||
        !ReadI32At(ld2, size, b + kLd2BlockTableField, z) ||
        !ReadI32At(ld2, size, b + kLd2WordIndexLengthField, wordIndexLength) ||
        !ReadI32At(ld2, size, b + kLd2WordsLengthField, wordsLength) ||
        !ReadI32At(ld2, size, b + kLd2DefinitionsLengthField, definitionsLength)) {
        message = "ld2: the file is truncated inside the dictionary header";
        return false;
    }
    header.compressedEnd = b + kLd2CompressedEndBias + y;
    header.blockTableStart = b + kLd2BlockTableBias + z;
    header.wordIndexLength = wordIndexLength;
    header.wordsLength = wordsLength;
    header.definitionsLength = definitionsLength;
    // Has to precede the sum below, where a negative length could cancel out an oversized one.
    if (wordIndexLength < 0 || wordsLength < 0 || definitionsLength < 0) {
        message = "ld2: a declared inflated length is negative";
        return false;
    }
    // The closing record is not an entry, hence the - 1; an empty word index gives -1 and passes.
    if (header.wordIndexLength / kLd2WordIndexRecordSize - 1 > kLd2MaxEntries) {
        message = "ld2: the word index holds more than " + std::to_string(kLd2MaxEntries) + " entries";
        return false;
    }
    if (header.wordIndexLength + header.wordsLength + header.definitionsLength > kLd2MaxInflatedBytes) {
        message = "ld2: the declared inflated size is larger than " + std::to_string(kLd2MaxInflatedBytes) + " bytes";
        return false;
    }

    // Block table: Q0 decides whether Q1 is read; each later value is read while
    // (position after the previous value) + (previous value) lies below E, and
    // never past the end of the file.
    const int64_t t = header.blockTableStart;
    int32_t previous = 0;
    if (!ReadI32At(ld2, size, t + kLd2FirstBlockValue, previous)) {
        message = "ld2: the block table lies outside the file";
        return false;
    }
    int64_t position = t + kLd2BlockEndsStart;
    // The table has no count of its own; it ends where the compressed data must begin. With T =
    // 1000, Q0 = 0 and E = 1320, 1012 + 0 is below E, so Q1 = 200 is read; 1016 + 200 is below E,
    // so Q2 = 300 is read; 1020 + 300 equals E and the loop stops. blockEnds is then {200, 300}
    // and the data starts at 1020.
    while (position + previous < header.compressedEnd && position <= size - 4) {
        int32_t value = 0;
        if (!ReadI32At(ld2, size, position, value)) {
            message = "ld2: cannot read the block table";
            return false;
        }
        // Q0 is not stored: it just steers the first test of the loop.
        header.blockEnds.push_back(value);
        position += 4;
        previous = value;
    }
    header.dataStart = position;

    // Every block must hold at least one byte and end inside the file.
    int64_t blockStart = 0;
    for (size_t k = 0; k < header.blockEnds.size(); ++k) {
        const int64_t end = header.blockEnds[k];
        // Ends are counted from dataStart and must rise strictly, so InflateLd2Blocks can take
        // differences of neighbours as block sizes of at least 1.
        if (end <= blockStart || header.dataStart + end > size) {
            message = "ld2: block " + std::to_string(k) + " ends outside the compressed data";
            return false;
        }
        blockStart = end;
    }
    // The field reads above moved the file position. InflateLd2Blocks reads on from wherever the
    // file stands, so the two functions must run in this order on the same stream.
    if (fseeko(ld2, static_cast<off_t>(header.dataStart), SEEK_SET) != 0) {
        message = "ld2: cannot seek to the compressed data";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Inflation

bool InflateLd2Blocks(const Ld2Header& header, std::FILE* ld2, std::FILE* inflated,
                      std::string& message) {
    const int64_t declared = header.wordIndexLength + header.wordsLength + header.definitionsLength;
    // Real files inflate to exactly the declared areas; one block buffer of
    // slack is allowed, never more than the overall cap.
    const int64_t allowed = std::min(declared + kLd2BlockBufferSize, kLd2MaxInflatedBytes);
    // Both buffers are allocated once and reused for each block, which keeps memory use
    // independent of the file's size.
    std::vector<uint8_t> input(kInflateInputChunk);
    // One byte beyond the block buffer tells a block that does not fit from one that fills it.
    std::vector<uint8_t> output(static_cast<size_t>(kLd2BlockBufferSize) + 1);
    InflateStream z;
    if (inflateInit(&z.stream) != Z_OK) {
        message = "ld2: cannot start zlib";
        return false;
    }
    z.ready = true;
    int64_t total = 0;
    int64_t blockStart = 0;
    for (size_t k = 0; k < header.blockEnds.size(); ++k) {
        const std::string where = "ld2: block " + std::to_string(k);
        // Compressed bytes of this block not yet read. Ends 200 and 300 give the second block 100
        // bytes.
        int64_t remaining = header.blockEnds[k] - blockStart;
        blockStart = header.blockEnds[k];
        // Each block is a zlib stream of its own; resetting starts afresh while keeping the memory
        // zlib has allocated.
        if (inflateReset(&z.stream) != Z_OK) {
            message = where + " cannot be inflated";
            return false;
        }
        z.stream.next_out = output.data();
        z.stream.avail_out = static_cast<uInt>(output.size());
        z.stream.avail_in = 0;
        int status = Z_OK;
        while (status != Z_STREAM_END) {
            if (z.stream.avail_in == 0) {
                // Reading on here would take bytes of the next block, so a stream that is
                // unfinished at the block's end is an error.
                if (remaining == 0) {
                    message = where + " ends before its zlib stream does";
                    return false;
                }
                // A block of 150000 bytes is read as 65536, 65536 and 18928, so no read crosses
                // into the next block.
                const size_t want = static_cast<size_t>(std::min<int64_t>(remaining, kInflateInputChunk));
                if (std::fread(input.data(), 1, want, ld2) != want) {
                    message = where + " cannot be read";
                    return false;
                }
                remaining -= static_cast<int64_t>(want);
                z.stream.next_in = input.data();
                z.stream.avail_in = static_cast<uInt>(want);
            }
            status = inflate(&z.stream, Z_NO_FLUSH);
            // No room left means the spare byte has been used too, so the block is over the limit
            // whether or not more would follow.
            if (status != Z_STREAM_END && z.stream.avail_out == 0) {
                message = where + " inflates to more than " + std::to_string(kLd2BlockBufferSize) + " bytes";
                return false;
            }
            if (status == Z_BUF_ERROR && z.stream.avail_in == 0) continue;  // needs more input
            if (status != Z_OK && status != Z_STREAM_END) {
                message = where + " does not inflate (zlib: " + (z.stream.msg ? z.stream.msg : "error") + ")";
                return false;
            }
        }
        // A stream that ends with the spare byte used also overflowed the block buffer.
        const int64_t produced = static_cast<int64_t>(output.size() - z.stream.avail_out);
        if (produced > kLd2BlockBufferSize) {
            message = where + " inflates to more than " + std::to_string(kLd2BlockBufferSize) + " bytes";
            return false;
        }
        // Skip what is left of the block after its stream ended.
        if (remaining > 0 && fseeko(ld2, static_cast<off_t>(remaining), SEEK_CUR) != 0) {
            message = where + " cannot be read";
            return false;
        }
        total += produced;
        // Tested before writing, so the output file does not grow past the allowed size, however
        // many blocks the table lists.
        if (total > allowed) {
            message = "ld2: the blocks inflate to more than the declared " + std::to_string(declared) + " bytes";
            return false;
        }
        if (produced > 0 && std::fwrite(output.data(), 1, static_cast<size_t>(produced), inflated) !=
                                static_cast<size_t>(produced)) {
            message = "ld2: cannot write the inflated data";
            return false;
        }
    }
    // Too little data would leave one of the three areas incomplete. A surplus within the slack
    // passes, and MakeAreas ignores it.
    if (total < declared) {
        message = "ld2: the blocks inflate to " + std::to_string(total) + " bytes, fewer than the declared " +
                  std::to_string(declared);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Encodings and text

int DetectTextEncoding(const uint8_t* bytes, int64_t length) {
    // Walks the bytes as if they were UTF-8 and answers UTF-16 at the first one that does not fit.
    // Undecided means that this sample proves nothing and the caller should try another.
    if (!bytes || length <= 0) return kLingoesEncodingUndecided;
    // UTF-16 text consists of 2-byte units, so an odd length rules it out.
    if (length % 2 == 1) return kLingoesEncodingUtf8;
    bool allAscii = true;
    int continuations = 0;
    for (int64_t i = 0; i < length; ++i) {
        const uint8_t byte = bytes[i];
        if (byte >= 0x80) allAscii = false;
        if (continuations > 0) {
            if (byte < 0x80 || byte > 0xBF) return kLingoesEncodingUtf16;
            --continuations;
            continue;
        }
        if (byte >= 0x80) {
            // The number of leading one bits is the sequence length: E4 is 1110 0100, so 3 ones
            // and 2 continuation bytes to come. A count of 1 is a continuation byte without a
            // lead, and 7 or 8 starts no sequence.
            int ones = 0;
            while (ones < 8 && (byte & (0x80 >> ones))) ++ones;
            if (ones < 2 || ones > 6) return kLingoesEncodingUtf16;
            continuations = ones - 1;
        } else if (byte != '\n' && byte != '\r' && byte < 0x20) {
            // Catches ordinary Latin text in UTF-16: "a" is stored as 61 00, and the 00 lands
            // here. Line feed and carriage return are the exceptions; a tab also counts as UTF-16.
            return kLingoesEncodingUtf16;
        }
    }
    // An even run of plain ASCII could also be UTF-16 units, for example 61 62 as the single unit
    // 0x6261, so no choice is made.
    if (allAscii) return kLingoesEncodingUndecided;
    // The sample ended in the middle of a multi-byte sequence, which whole UTF-8 text does not do.
    if (continuations > 0) return kLingoesEncodingUtf16;
    return kLingoesEncodingUtf8;
}

// Turns stored text into UTF-8, ending at the first zero character or at length. Malformed input
// does not fail but yields U+FFFD in its place. An encoding that is neither UTF-8, UTF-16 nor 3
// gives an empty string.
std::string DecodeLingoesText(const uint8_t* bytes, int64_t length, int encoding) {
    std::string out;
    if (!bytes || length <= 0) return out;
    if (encoding == kLingoesEncodingUtf8) {
        const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(bytes, 0, static_cast<size_t>(length)));
        const int64_t end = zero ? zero - bytes : length;
        out.reserve(static_cast<size_t>(end));
        for (int64_t i = 0; i < end;) {
            const int n = Utf8SequenceLength(bytes + i, end - i);
            if (n == 0) {
                AppendUtf8(out, kReplacementCharacter);
                // Advances by a single byte, so a valid sequence right after the bad byte is still
                // recognised.
                ++i;
            } else {
                out.append(reinterpret_cast<const char*>(bytes + i), static_cast<size_t>(n));
                i += n;
            }
        }
    } else if (encoding == kLingoesEncodingUtf16 || encoding == 3) {
        // An odd last byte is left out, as it cannot form a unit.
        const int64_t units = length / 2;
        for (int64_t i = 0; i < units; ++i) {
            const char32_t unit = char32_t{bytes[2 * i]} | (char32_t{bytes[2 * i + 1]} << 8);
            if (unit == 0) break;
            // Bounds i + 1 before the second unit is read; a high surrogate in last place falls
            // through to the replacement below.
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
                const char32_t low = char32_t{bytes[2 * i + 2]} | (char32_t{bytes[2 * i + 3]} << 8);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // The units D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
                    AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                    // Skips the low surrogate, which has just been used; the loop's own step skips
                    // the high one.
                    ++i;
                    continue;
                }
            }
            AppendUtf8(out, (unit >= 0xD800 && unit <= 0xDFFF) ? kReplacementCharacter : unit);
        }
    }
    return out;
}

// Treats 3 like UTF-16, in line with DecodeLingoesText; the two must change together. The result
// is a string literal and must not be freed.
const char* LingoesEncodingName(int encoding) {
    if (encoding == kLingoesEncodingUtf8) return "UTF_8";
    if (encoding == kLingoesEncodingUtf16 || encoding == 3) return "UTF_16";
    return "";
}

// Both encodings are passed in and out: 0 means still open, and a value the caller has already set
// is kept. Leading entries are sampled until both are decided or the sample is used up.
bool DetectLd2Encodings(const Ld2Header& header, std::span<const uint8_t> inflated,
                        int& wordEncoding, int& definitionEncoding, std::string& message) {
    InflatedAreas areas;
    if (!MakeAreas(header, inflated, areas, message)) return false;
    const int64_t sampled = std::min<int64_t>(areas.entryCount, kLd2EncodingSampleEntries);
    for (int64_t k = 0; k < sampled && (wordEncoding == 0 || definitionEncoding == 0); ++k) {
        EntryView entry;
        // A damaged entry among the samples ends the conversion instead of being skipped.
        if (!ViewEntry(areas, k, entry, message)) return false;
        if (entry.definitionLength > 0 && definitionEncoding == 0) {
            definitionEncoding = DetectTextEncoding(areas.definitions.data() + entry.definitionPosition,
                                                    entry.definitionLength);
        }
        // Referenced definitions give further samples when the entry's own is empty or plain
        // ASCII. Each reference is still checked after the encoding is known.
        for (int i = 0; i < entry.referenceCount; ++i) {
            int64_t position = 0, length = 0;
            if (!ViewReference(areas, entry, i, k, position, length, message)) return false;
            if (length > 0 && definitionEncoding == 0) {
                definitionEncoding = DetectTextEncoding(areas.definitions.data() + position, length);
            }
        }
        if (!entry.wordText.empty() && wordEncoding == 0) {
            wordEncoding = DetectTextEncoding(entry.wordText.data(), static_cast<int64_t>(entry.wordText.size()));
        }
    }
    // When no sample decided, UTF-8 is taken, which reads plain ASCII samples unchanged.
    if (wordEncoding == 0) wordEncoding = kLingoesEncodingUtf8;
    if (definitionEncoding == 0) definitionEncoding = kLingoesEncodingUtf8;
    std::fprintf(stderr, "wordCharSet:%s, xmlCharSet:%s\n", LingoesEncodingName(wordEncoding),
                 LingoesEncodingName(definitionEncoding));
    return true;
}

// ---------------------------------------------------------------------------
// Entries, order and index files

bool ReadLd2Entries(const Ld2Header& header, std::span<const uint8_t> inflated, int wordEncoding,
                    std::vector<LingoesEntry>& entries, std::string& message) {
    InflatedAreas areas;
    if (!MakeAreas(header, inflated, areas, message)) return false;
    // Entries are gathered here first, so a failure halfway leaves the caller's vector as it was.
    std::vector<LingoesEntry> read;
    read.reserve(static_cast<size_t>(areas.entryCount));
    for (int64_t k = 0; k < areas.entryCount; ++k) {
        EntryView view;
        if (!ViewEntry(areas, k, view, message)) return false;
        LingoesEntry entry;
        // Shifts the position from the definitions area to "dict.inflated": with a word index of
        // 500 bytes and 300 bytes of words, position 20 becomes 820. The references below are
        // shifted the same way.
        entry.definitionOffset = areas.definitionsStart + view.definitionPosition;
        entry.definitionLength = view.definitionLength;
        entry.referenceCount = view.referenceCount;
        entry.references.reserve(view.referenceCount);
        for (int i = 0; i < view.referenceCount; ++i) {
            int64_t position = 0, length = 0;
            if (!ViewReference(areas, view, i, k, position, length, message)) return false;
            entry.references.push_back({areas.definitionsStart + position, length});
        }
        entry.word = DecodeLingoesText(view.wordText.data(), static_cast<int64_t>(view.wordText.size()),
                                       wordEncoding);
        read.push_back(std::move(entry));
    }
    // Appends after entries already present and moves the strings rather than copying them.
    entries.insert(entries.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    return true;
}

// Orders by byte length first and by content second, so "Zoo" comes before "able".
// WriteLingoesIndexFiles depends on this, as it needs words of equal length side by side. A search
// in the finished index has to use the same order.
int CompareLingoesWords(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (size_t i = 0; i < a.size(); ++i) {
        char ca = a[i], cb = b[i];
        // Folds ASCII letters alone, so "Word" and "word" compare equal while accented letters
        // keep their case.
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca + ('a' - 'A'));
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb + ('a' - 'A'));
        // The cast fixes the sign of the bytes on platforms where plain char is unsigned: C3
        // counts as -61 and sorts before "a" at 97.
        const int difference = static_cast<int>(static_cast<signed char>(ca)) - static_cast<signed char>(cb);
        if (difference != 0) return difference;
    }
    return 0;
}

// Looks at the words alone. Entries with the same word compare equal, and std::sort promises no
// particular order among them.
int CompareLingoesWords(const LingoesEntry& a, const LingoesEntry& b) {
    return CompareLingoesWords(a.word, b.word);
}

bool WriteLingoesIndexFiles(std::FILE* idxHeader, std::FILE* idx, std::FILE* crossRef,
                            const std::vector<LingoesEntry>& entries, int definitionEncoding,
                            std::string& message) {
    // A stretch of index records whose words have the same byte length, and so the same record
    // size. length is that word length; start and end are byte offsets in the index file, end
    // being the last byte included.
    struct Run {
        int64_t length, start, end;
    };
    std::vector<Run> runs;
    int64_t idxSize = 0;
    int64_t crossRefSize = 0;
    std::string record;
    std::string pairs;
    for (const LingoesEntry& entry : entries) {
        const int64_t length = static_cast<int64_t>(entry.word.size());
        // Relies on the entries being sorted by length. The words "a", "b" and "cd" make records
        // of 14, 14 and 15 bytes, hence the runs (1, 0, 27) and (2, 28, 42). Unsorted input would
        // give several runs for one length.
        if (runs.empty() || runs.back().length != length) {
            if (!runs.empty()) runs.back().end = idxSize - 1;
            runs.push_back({length, idxSize, idxSize});
        }
        const int64_t pairBytes = static_cast<int64_t>(entry.references.size()) * kCrossRefPairBytes;
        // Done before anything of this entry is written, since PutI32 would cut larger values
        // silently. The count comparison makes sure that the single count byte below agrees with
        // the number of pairs.
        if (idxSize + length + kIndexRecordFixedBytes > INT32_MAX || crossRefSize + pairBytes > INT32_MAX ||
            entry.definitionOffset + entry.definitionLength > INT32_MAX ||
            entry.references.size() != entry.referenceCount) {
            message = "ld2: the index files would leave the range of their 32-bit offsets";
            return false;
        }
        record.assign(entry.word);
        PutI32(record, entry.definitionOffset);
        PutI32(record, entry.definitionLength);
        record.push_back(static_cast<char>(entry.referenceCount));
        // The size before this entry's pairs are added, and so the offset of its first pair. An
        // entry without references stores the current end of the file.
        PutI32(record, crossRefSize);
        pairs.clear();
        for (const LingoesEntry::Reference& reference : entry.references) {
            PutI32(pairs, reference.definitionOffset);
            PutI32(pairs, reference.definitionLength);
        }
        if (std::fwrite(record.data(), 1, record.size(), idx) != record.size() ||
            (!pairs.empty() && std::fwrite(pairs.data(), 1, pairs.size(), crossRef) != pairs.size())) {
            message = "ld2: cannot write the index files";
            return false;
        }
        idxSize += static_cast<int64_t>(record.size());
        crossRefSize += pairBytes;
    }
    // The last run has no successor to close it in the loop.
    if (!runs.empty()) runs.back().end = idxSize - 1;
    std::string table;
    // The 8 bytes are the definition encoding and the number of runs. Without entries the header
    // consists of just these, with a run count of 0.
    table.reserve(8 + runs.size() * kRunRecordBytes);
    PutI32(table, definitionEncoding);
    PutI32(table, static_cast<int64_t>(runs.size()));
    for (const Run& run : runs) {
        PutI32(table, run.length);
        PutI32(table, run.start);
        PutI32(table, run.end);
    }
    if (std::fwrite(table.data(), 1, table.size(), idxHeader) != table.size()) {
        message = "ld2: cannot write the index header";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The conversion

std::optional<Ld2Info> ConvertLd2File(const std::string& ld2Path, const std::string& inflatedPath,
                                      const std::string& idxHeaderPath, const std::string& idxPath,
                                      const std::string& crossRefPath, std::string* message) {
    std::string reason;
    // message may be null when the caller does not want the reason. Each early return also runs
    // the destructors below, which remove the temporary files.
    auto fail = [&](const std::string& why) -> std::optional<Ld2Info> {
        if (message) *message = why;
        return std::nullopt;
    };
    int wordEncoding = kLingoesEncodingUndecided;
    int definitionEncoding = kLingoesEncodingUndecided;

    FileCloser ld2{std::fopen(ld2Path.c_str(), "rb")};
    if (!ld2.file) return fail("cannot open " + ld2Path);
    // Declared before the mapping, so that on return the mapping is released first and the file is
    // cleaned up after it.
    PendingFile inflated;
    if (!inflated.Create(inflatedPath, reason)) return fail(reason);

    Ld2Header header;
    if (!ReadLd2Header(header, ld2.file, reason)) return fail(reason);
    if (!InflateLd2Blocks(header, ld2.file, inflated.File(), reason)) return fail(reason);
    std::fclose(ld2.file);
    // Tells FileCloser that the input is already closed.
    ld2.file = nullptr;
    // The data must have left stdio's buffer before the file is mapped, or the mapping could lack
    // its tail.
    if (!inflated.Close(reason)) return fail(reason);

    MappedFile data;
    // Maps the temporary name because the final one is not in place yet. The later rename does not
    // disturb the mapping.
    if (!data.Map(inflated.TempPath())) return fail("cannot read back " + inflatedPath);
    PendingFile idxHeader, idx, crossRef;
    if (!idxHeader.Create(idxHeaderPath, reason) || !idx.Create(idxPath, reason) ||
        !crossRef.Create(crossRefPath, reason)) {
        return fail(reason);
    }

    if (!DetectLd2Encodings(header, data.Bytes(), wordEncoding, definitionEncoding, reason)) return fail(reason);
    std::vector<LingoesEntry> entries;
    if (!ReadLd2Entries(header, data.Bytes(), wordEncoding, entries, reason)) return fail(reason);
    // Must come before writing: the runs in the index header are formed from neighbouring entries
    // of equal word length.
    std::sort(entries.begin(), entries.end(),
              [](const LingoesEntry& a, const LingoesEntry& b) { return CompareLingoesWords(a, b) < 0; });
    if (!WriteLingoesIndexFiles(idxHeader.File(), idx.File(), crossRef.File(), entries, definitionEncoding,
                                reason)) {
        return fail(reason);
    }
    // Each file is flushed and closed before the first rename, so a full disk shows up while the
    // final paths are still untouched.
    if (!idxHeader.Close(reason) || !idx.Close(reason) || !crossRef.Close(reason)) return fail(reason);

    // All four are complete: put them in place; if one cannot be, take back the ones placed.
    PendingFile* outputs[] = {&inflated, &idxHeader, &idx, &crossRef};
    for (PendingFile* output : outputs) {
        if (!output->Place()) {
            for (PendingFile* placed : outputs) placed->RemovePlaced();
            return fail("cannot rename into " + output->FinalPath());
        }
    }
    return header.info;
}

// ---------------------------------------------------------------------------
// Small text helpers

std::string StripHtmlTags(std::string_view text) {
    // Compiled on the first call and reused. The lazy match stops at the nearest ">", so
    // "<b>word</b>" becomes "word" and not an empty string. The dot does not match a line break,
    // so a tag spread over two lines stays in the text.
    static const std::regex kTag("<.+?>");
    return std::regex_replace(std::string(text), kTag, "");
}

char32_t LowerLatin1(char32_t code) {
    // In both ranges the lower-case letter lies 32 higher: 65 becomes 97 and 201 becomes 233.
    if ((code >= 65 && code <= 90) || (code >= 192 && code <= 222)) return code + 32;
    // The micro sign maps to the Greek small mu, which lies outside Latin-1, so the result may not
    // fit in one byte.
    if (code == 181) return 956;
    return code;
}

}  // namespace lexiscope::dictionary
