// Test support: writes Lingoes ".ld2" files from a list of entries, so the
// converter's tests and benchmarks make their own fixtures. The file is laid
// out as the converter reads it: a 96-byte header whose int32 at 92 points to
// the dictionary section, the section (type 3, or another type with a skipped
// gap), the area lengths, the block table and one zlib stream per block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lexiscope::testsupport {

// One word entry as stored: the word's and the definition's bytes already in
// their encoding, and the entry numbers it refers to.
struct Ld2TestEntry {
    std::string word;
    std::string definition;
    std::vector<int32_t> references;
};

// The three inflated areas built from entries: word index (N + 1 records of 10
// bytes), words (reference numbers then text per entry), definitions.
struct Ld2Areas {
    std::string wordIndex;
    std::string words;
    std::string definitions;
    std::string Joined() const { return wordIndex + words + definitions; }
};
Ld2Areas BuildLd2Areas(const std::vector<Ld2TestEntry>& entries);

// What AssembleLd2 puts into a file.
struct Ld2FileSpec {
    int32_t sectionType = 3;
    int32_t sectionGap = 20;        // X: bytes skipped after the section for types other than 3
    int32_t sectionPointer = 8;     // the int32 at 92 (the section starts 96 bytes later)
    std::array<uint8_t, 16> info{};  // bytes 28..43
    int32_t wordIndexLength = 0;    // declared inflated lengths
    int32_t wordsLength = 0;
    int32_t definitionsLength = 0;
    std::vector<std::string> blocks;  // compressed blocks, in order
};

// Where AssembleLd2 put things (byte offsets in the file), for tests that damage a file.
struct Ld2FileLayout {
    size_t sectionStart = 0;     // D
    size_t base = 0;             // B
    size_t blockTableStart = 0;  // T
    size_t dataStart = 0;        // first compressed block
    size_t compressedEnd = 0;    // E
};

std::string AssembleLd2(const Ld2FileSpec& spec, Ld2FileLayout* layout = nullptr);

// `data` compressed with zlib in blocks of at most `blockSize` inflated bytes.
std::vector<std::string> CompressInBlocks(std::string_view data, size_t blockSize);

// A whole .ld2 file for `entries` (type 3 unless `sectionType` says otherwise),
// the inflated data cut into blocks of `blockSize` bytes.
std::string BuildLd2File(const std::vector<Ld2TestEntry>& entries, int32_t sectionType = 3,
                         size_t blockSize = 4096, Ld2FileLayout* layout = nullptr);

// UTF-8 text as UTF-16 little-endian bytes.
std::string Utf16Le(std::string_view utf8);

// Little-endian int32 read from / written into a byte string at `offset`.
int32_t GetI32(const std::string& bytes, size_t offset);
void SetI32(std::string& bytes, size_t offset, int32_t value);

}  // namespace lexiscope::testsupport
