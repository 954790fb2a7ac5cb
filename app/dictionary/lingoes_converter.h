// Lingoes dictionary converter: turns one Lingoes ".ld2" file into the four
// files the Lingoes engine answers lookups from ("dict.inflated",
// "dict.idxheader", "dict.idx", "dict.crossref"). Road: .ld2 -> header and
// block table -> inflated data -> encodings -> entries -> sorted index files.
//
//   ConvertLd2File            the whole conversion, all-or-nothing
//   ReadLd2Header             header fields and the block table, checked
//   InflateLd2Blocks          inflates every block into "dict.inflated"
//   DetectLd2Encodings        word and definition encodings from the first entries
//   DetectTextEncoding        classifies one text sample as UTF-8 or UTF-16
//   DecodeLingoesText         a stored text as UTF-8
//   ReadLd2Entries            every word entry with its definition and references
//   CompareLingoesWords       the index order (byte length, then ASCII-folded bytes)
//   WriteLingoesIndexFiles    writes "dict.idxheader", "dict.idx", "dict.crossref"
//   LingoesEncodingName       "UTF_8" / "UTF_16" for the console line
//   StripHtmlTags, LowerLatin1  small text helpers kept beside the converter
//
// Notes:
//  1. Every value read from the .ld2 file or the inflated data (offsets, block
//     ends, area lengths, word and definition positions, reference counts and
//     entry numbers) is checked against the bytes it points into before use;
//     a value that does not fit refuses the whole file with a message.
//  2. Sizes are computed in 64 bits. The inflated data may not exceed
//     kLd2MaxInflatedBytes (and so fits the 32-bit offsets of the index files),
//     nor the lengths the header declares by more than one block buffer; each
//     block must inflate within kLd2BlockBufferSize bytes. Together these bound
//     what a small hostile file can make the converter write. The word index
//     may hold at most kLd2MaxEntries entries, which bounds the memory.
//  3. ConvertLd2File writes every output under a temporary name beside its
//     final one and renames them only when all four are complete, so a failed
//     conversion leaves none of them behind.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lexiscope::dictionary {

// Text encodings of words and definitions (the file's own numbering; 3 is read as 2).
enum LingoesEncoding : int32_t {
    kLingoesEncodingUndecided = 0,
    kLingoesEncodingUtf8 = 1,
    kLingoesEncodingUtf16 = 2,
};

// Every block of compressed data inflates into one buffer of this size.
constexpr int64_t kLd2BlockBufferSize = 65536;
// Largest inflated data accepted (1 GiB: far above any real dictionary, and
// inside the signed 32-bit offsets of "dict.idx" and "dict.crossref").
constexpr int64_t kLd2MaxInflatedBytes = int64_t{1} << 30;
// Most word entries accepted: all entries are held in memory for the sort, so
// a word index of empty entries (which compresses to almost nothing) could
// otherwise ask for gigabytes. Real dictionaries hold well under a million.
constexpr int64_t kLd2MaxEntries = int64_t{1} << 23;
// Entries sampled by the encoding detection.
constexpr int kLd2EncodingSampleEntries = 20;
// Size of one word-index record in the inflated data.
constexpr int64_t kLd2WordIndexRecordSize = 10;

// The 16 bytes at offset 28 of a Lingoes file, handed back by a conversion.
using Ld2Info = std::array<uint8_t, 16>;

// What ReadLd2Header takes from a Lingoes file. Positions are byte offsets in
// the file; the three lengths are those of the inflated areas.
struct Ld2Header {
    int64_t fileSize = 0;
    uint16_t unused24 = 0;  // u16 at offset 24, read and not used
    uint16_t unused26 = 0;  // u16 at offset 26, read and not used
    Ld2Info info{};         // bytes 28..43
    int64_t sectionStart = 0;      // D = int32 at 92, plus 96
    int32_t sectionType = 0;       // int32 at D
    int64_t base = 0;              // B: D for section type 3, else D + X + 12
    int64_t compressedEnd = 0;     // E = B + 8 + Y
    int64_t blockTableStart = 0;   // T = B + 28 + Z
    int64_t wordIndexLength = 0;   // inflated word index, 10 bytes a record
    int64_t wordsLength = 0;       // inflated words
    int64_t definitionsLength = 0; // inflated definitions
    int64_t dataStart = 0;         // first byte of the first compressed block
    std::vector<int32_t> blockEnds;  // Q1, Q2, ...: block ends relative to dataStart
};

// One word entry as the converter keeps it until the index files are written.
struct LingoesEntry {
    std::string word;               // UTF-8
    int64_t definitionOffset = 0;   // from the start of "dict.inflated"
    int64_t definitionLength = 0;
    uint8_t referenceCount = 0;
    struct Reference {
        int64_t definitionOffset = 0;
        int64_t definitionLength = 0;
    };
    std::vector<Reference> references;  // the referenced entries' definitions
};

// Runs the whole conversion of the Lingoes file `ld2Path` into the four output
// paths. Returns a copy of the file's 16 bytes at offset 28 on success; on any
// failure returns nothing, leaves none of the four outputs (and no temporary
// file) behind, and, when `message` is given, writes one line saying why.
// An existing file at an output path is replaced only on success.
std::optional<Ld2Info> ConvertLd2File(const std::string& ld2Path, const std::string& inflatedPath,
                                      const std::string& idxHeaderPath, const std::string& idxPath,
                                      const std::string& crossRefPath, std::string* message = nullptr);

// Reads the header and the block table of the open Lingoes file `ld2` into
// `header` and leaves the file positioned at the first compressed block.
// Returns false with `message` set when a field points outside the file or a
// length is out of range; an unsupported layout also prints
// "Not Supported Dictionary" on the console (standard error).
bool ReadLd2Header(Ld2Header& header, std::FILE* ld2, std::string& message);

// Inflates each block of `header.blockEnds` from `ld2` (positioned at the data
// start) and appends the bytes to `inflated`. Returns false with `message` when
// a block cannot be read, does not inflate, inflates beyond
// kLd2BlockBufferSize, or the total leaves the range of note 2.
bool InflateLd2Blocks(const Ld2Header& header, std::FILE* ld2, std::FILE* inflated,
                      std::string& message);

// Classifies `length` bytes at `bytes`: 0 undecided (empty, or plain ASCII of
// even length), 1 UTF-8, 2 UTF-16.
int DetectTextEncoding(const uint8_t* bytes, int64_t length);

// Decodes a stored text into UTF-8: for UTF-8 the bytes up to the first 0 byte,
// for UTF-16 little-endian (2, and 3 read as 2) the units up to the first 0
// unit; anything else gives "". Malformed sequences (invalid UTF-8, unpaired
// surrogates) become U+FFFD, so the result is always valid UTF-8.
std::string DecodeLingoesText(const uint8_t* bytes, int64_t length, int encoding);

// Sets `wordEncoding` and `definitionEncoding` from the first entries of the
// inflated data (`inflated`, areas described by `header`), then makes an
// encoding still undecided UTF-8 and prints
// "wordCharSet:%s, xmlCharSet:%s\n" on the console. Returns false with
// `message` when a sampled entry points outside the inflated data.
bool DetectLd2Encodings(const Ld2Header& header, std::span<const uint8_t> inflated,
                        int& wordEncoding, int& definitionEncoding, std::string& message);

// Appends one LingoesEntry per word-index entry of `inflated` to `entries`,
// words decoded with `wordEncoding`. Returns false with `message` (and leaves
// `entries` as it was) when any record, word, reference or definition lies
// outside its area.
bool ReadLd2Entries(const Ld2Header& header, std::span<const uint8_t> inflated, int wordEncoding,
                    std::vector<LingoesEntry>& entries, std::string& message);

// The index order: fewer UTF-8 bytes first; equal lengths byte by byte with
// 'A'..'Z' folded to 'a'..'z', each byte taken as signed 8-bit; the first
// differing pair decides by its difference. Returns negative, 0 or positive.
int CompareLingoesWords(std::string_view a, std::string_view b);
int CompareLingoesWords(const LingoesEntry& a, const LingoesEntry& b);

// Writes the sorted `entries` into "dict.idx" and "dict.crossref", then the
// run table with `definitionEncoding` into "dict.idxheader". Returns false
// with `message` when a write fails or an offset leaves the 32-bit range.
bool WriteLingoesIndexFiles(std::FILE* idxHeader, std::FILE* idx, std::FILE* crossRef,
                            const std::vector<LingoesEntry>& entries, int definitionEncoding,
                            std::string& message);

// "UTF_8" for 1, "UTF_16" for 2 and 3, "" otherwise.
const char* LingoesEncodingName(int encoding);

// Deletes every match of "<.+?>" (a tag of at least one character) from `text`.
std::string StripHtmlTags(std::string_view text);

// Lower case for Latin-1 codes: adds 32 to 65..90 and 192..222, maps 181 to
// 956; every other code comes back unchanged.
char32_t LowerLatin1(char32_t code);

}  // namespace lexiscope::dictionary
