// Test support: writes Lingoes ".ld2" files (see ld2_writer.h).
#include "tests/support/ld2_writer.h"

#include <zlib.h>

#include <stdexcept>

namespace lexiscope::testsupport {

namespace {

// Appends the value low byte first. Going through uint32_t keeps the bit pattern of negative
// values while shifting.
void PutI32(std::string& out, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

}  // namespace

// Reads back what PutI32 and SetI32 write, starting from the highest byte. The cast to uint8_t
// stops bytes from 0x80 up being sign-extended, and at() throws if the field runs past the end.
int32_t GetI32(const std::string& bytes, size_t offset) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes.at(offset + i));
    return static_cast<int32_t>(v);
}

// Overwrites four existing bytes and never grows the string, so the file must be resized to cover
// a field before it is set.
void SetI32(std::string& bytes, size_t offset, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Builds the three areas side by side. Each index record is 10 bytes: the offset into the words,
// the offset into the definitions, a zero byte and the number of references. That number has one
// byte, so an entry can carry at most 255.
Ld2Areas BuildLd2Areas(const std::vector<Ld2TestEntry>& entries) {
    Ld2Areas areas;
    for (const Ld2TestEntry& entry : entries) {
        // Offsets are taken before the entry is appended and so mark its start. An entry "ab" with
        // one reference fills 6 bytes of the words area, so the next record says 6.
        PutI32(areas.wordIndex, static_cast<int32_t>(areas.words.size()));
        PutI32(areas.wordIndex, static_cast<int32_t>(areas.definitions.size()));
        areas.wordIndex.push_back(0);
        areas.wordIndex.push_back(static_cast<char>(entry.references.size()));
        // The references stand directly in front of the word, inside the span that the word
        // offsets delimit.
        for (int32_t r : entry.references) PutI32(areas.words, r);
        areas.words += entry.word;
        areas.definitions += entry.definition;
    }
    // The closing record ends the last entry's word and definition.
    PutI32(areas.wordIndex, static_cast<int32_t>(areas.words.size()));
    PutI32(areas.wordIndex, static_cast<int32_t>(areas.definitions.size()));
    areas.wordIndex.push_back(0);
    areas.wordIndex.push_back(0);
    return areas;
}

// Makes each block a separate zlib stream: 10 bytes with a block size of 4 are split into 4, 4 and
// 2. Empty data gives no blocks. blockSize must be above zero, or the loop would not advance.
std::vector<std::string> CompressInBlocks(std::string_view data, size_t blockSize) {
    std::vector<std::string> blocks;
    for (size_t at = 0; at < data.size(); at += blockSize) {
        const size_t length = std::min(blockSize, data.size() - at);
        uLongf compressedSize = compressBound(static_cast<uLong>(length));
        std::string block(compressedSize, '\0');
        if (compress2(reinterpret_cast<Bytef*>(block.data()), &compressedSize,
                      reinterpret_cast<const Bytef*>(data.data() + at), static_cast<uLong>(length),
                      Z_BEST_COMPRESSION) != Z_OK) {
            throw std::runtime_error("zlib compress2 failed");
        }
        // compress2 takes the buffer's capacity in compressedSize and replaces it with the real
        // length, so the unused tail is cut off here.
        block.resize(compressedSize);
        blocks.push_back(std::move(block));
    }
    return blocks;
}

// Lays out the file from front to back and fills in the one length that depends on the total at
// the end. The lengths in the spec are written as given and not compared with the blocks, so a
// test can describe a file that contradicts itself.
std::string AssembleLd2(const Ld2FileSpec& spec, Ld2FileLayout* layout) {
    Ld2FileLayout at;
    std::string file(96, '\0');
    file.replace(0, 4, "?LD2");
    file[24] = 2;  // the two u16 values the converter reads and ignores
    file[26] = 1;
    for (size_t i = 0; i < spec.info.size(); ++i) file[28 + i] = static_cast<char>(spec.info[i]);
    SetI32(file, 92, spec.sectionPointer);
    at.sectionStart = 96 + static_cast<size_t>(spec.sectionPointer);
    file.resize(at.sectionStart, '\0');

    const bool direct = spec.sectionType == 3;
    // For type 3 the base is the section start itself; other types put 12 bytes and the gap in
    // front. With a section pointer and gap of 0 the base is 96 for type 3 and 108 otherwise.
    at.base = direct ? at.sectionStart : at.sectionStart + static_cast<size_t>(spec.sectionGap) + 12;
    // B + 0 .. B + 28, then Z = 0 so the block table follows at once.
    file.resize(at.base + 28, '\0');
    SetI32(file, at.sectionStart, spec.sectionType);
    // Skipped for type 3 because there the same four bytes are base + 4, which receives Y further
    // down.
    if (!direct) SetI32(file, at.sectionStart + 4, spec.sectionGap);
    SetI32(file, at.base + 8, 0);
    SetI32(file, at.base + 12, spec.wordIndexLength);
    SetI32(file, at.base + 16, spec.wordsLength);
    SetI32(file, at.base + 20, spec.definitionsLength);
    at.blockTableStart = at.base + 28;

    // Block table: two unused values, Q0 = 0, then every block's end.
    PutI32(file, 0);
    PutI32(file, 0);
    PutI32(file, 0);
    int32_t end = 0;
    for (const std::string& block : spec.blocks) {
        // The table stores running ends, not sizes: blocks of 100 and 50 bytes are listed as 100
        // and 150, counted from the start of the data.
        end += static_cast<int32_t>(block.size());
        PutI32(file, end);
    }
    at.dataStart = file.size();
    for (const std::string& block : spec.blocks) file += block;
    at.compressedEnd = file.size();
    // Y: E = B + 8 + Y. For type 3 this is also the section's X.
    SetI32(file, at.base + 4, static_cast<int32_t>(at.compressedEnd - at.base - 8));
    if (layout) *layout = at;
    return file;
}

// Chains the steps above into a consistent file. The three lengths describe the areas before
// compression, while the blocks are cut from the joined areas without regard to where one ends.
std::string BuildLd2File(const std::vector<Ld2TestEntry>& entries, int32_t sectionType, size_t blockSize,
                         Ld2FileLayout* layout) {
    const Ld2Areas areas = BuildLd2Areas(entries);
    Ld2FileSpec spec;
    spec.sectionType = sectionType;
    for (size_t i = 0; i < spec.info.size(); ++i) spec.info[i] = static_cast<uint8_t>(0xA0 + i);
    spec.wordIndexLength = static_cast<int32_t>(areas.wordIndex.size());
    spec.wordsLength = static_cast<int32_t>(areas.words.size());
    spec.definitionsLength = static_cast<int32_t>(areas.definitions.size());
    spec.blocks = CompressInBlocks(areas.Joined(), blockSize);
    return AssembleLd2(spec, layout);
}

// Decodes UTF-8 one character at a time and writes 16-bit units, low byte first, with no byte
// order mark. The input is expected to be valid UTF-8.
std::string Utf16Le(std::string_view utf8) {
    std::string out;
    auto unit = [&out](uint32_t u) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>((u >> 8) & 0xFF));
    };
    for (size_t i = 0; i < utf8.size();) {
        const uint8_t lead = static_cast<uint8_t>(utf8[i]);
        uint32_t code = lead;
        size_t n = 1;
        // The lead byte gives the sequence length and the top bits of the code. The tests go from
        // the highest range down because each lower bound also matches the longer forms.
        if (lead >= 0xF0) code = lead & 0x07, n = 4;
        else if (lead >= 0xE0) code = lead & 0x0F, n = 3;
        else if (lead >= 0xC0) code = lead & 0x1F, n = 2;
        // Every continuation byte adds six bits: C3 A9 gives 3 * 64 + 41 = 0xE9. The second
        // condition keeps a sequence cut off at the end from reading past the input.
        for (size_t k = 1; k < n && i + k < utf8.size(); ++k) code = (code << 6) | (utf8[i + k] & 0x3F);
        i += n;
        if (code >= 0x10000) {
            // Codes beyond 16 bits become a surrogate pair. For 0x1F600 the remainder is 0xF600,
            // which splits into D83D and DE00.
            code -= 0x10000;
            unit(0xD800 + (code >> 10));
            unit(0xDC00 + (code & 0x3FF));
        } else {
            unit(code);
        }
    }
    return out;
}

}  // namespace lexiscope::testsupport
