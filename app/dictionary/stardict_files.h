// Readers of the files inside a StarDict archive, each checked against the
// bytes it was given: the ".ifo" text (display name, declared word count and
// index size), the ".idx" word index, and the ".dict.dz" definition text
// (gzip, or dictzip with its chunk table) inflated into a file.
//
//   StarDictNameFromIfo        the display name: lower-cased "bookname" value
//   ParseStarDictIfo           the declared word count, index size, offset bits
//   CheckStarDictIndex         every entry of the ".idx" against the .ifo and the text size
//   InflateDictZip             ".dict.dz" bytes -> definition text, through a sink
//   InflateDictZipFile         the same from a file into a file (atomic write)
//
// Notes:
//  1. A dictzip file names its chunks in the gzip header's "RA" extra field:
//     version 1, chunk length, chunk count, then each chunk's compressed size.
//     The sizes must add up to the compressed data exactly; each chunk is
//     inflated on its own and must give the chunk length (the last one at
//     most that), and the whole must match the trailer's CRC-32 and size.
//  2. Plain gzip is inflated as one member; bytes after it are refused.
//  3. Inflated output is capped: a small file cannot write more than the
//     caller's limit, which stops decompression bombs.
//  4. Headwords must be valid UTF-8 (with no 0 byte inside, as the format
//     ends them at one); a dictionary with an invalid headword is refused
//     rather than converted, so no dictionary is stored with words that can
//     never be looked up.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lexiscope::dictionary {

// The display name of a ".ifo" text: the whole text lower-cased and cut into
// tokens at every "=" and line feed; the token after the first token equal to
// "bookname". None, with the message of the failure, otherwise.
std::optional<std::string> StarDictNameFromIfo(std::string_view ifoText, std::string* message);

// What a ".ifo" declares about its index.
struct StarDictIfoFacts {
    int64_t wordCount = -1;     // "wordcount", -1 when absent
    int64_t idxFileSize = -1;   // "idxfilesize", -1 when absent
    int idxOffsetBits = 32;     // "idxoffsetbits" (32 when absent)
};
// Reads the facts; false with a message when a value is not a plain decimal number.
bool ParseStarDictIfo(std::string_view ifoText, StarDictIfoFacts* facts, std::string* message);

// Checks a ".idx" against its ".ifo" and the size of the inflated text: the
// declared index size and word count must match, only 32-bit offsets are
// accepted, every entry must be whole, its headword valid UTF-8 of 1 to 255
// bytes, and its definition inside the text. False with a message naming the
// first fault.
bool CheckStarDictIndex(std::string_view ifoText, std::string_view idx, int64_t dictSize, std::string* message);

// Receives inflated bytes; returns false to stop (a write failure).
using InflateSink = std::function<bool(const uint8_t* bytes, size_t size)>;

// Inflates gzip or dictzip bytes through `sink`, refusing output beyond
// `maxOutput` bytes. False with a message when the data is damaged.
bool InflateDictZip(std::string_view compressed, int64_t maxOutput, const InflateSink& sink, std::string* message);

// Reads the file at `source` (at most `maxInput` bytes), inflates it and writes
// the text to `target` atomically. False with a message otherwise; `target`
// is then not created.
bool InflateDictZipFile(const std::string& source, const std::string& target, int64_t maxInput, int64_t maxOutput,
                        std::string* message);

}  // namespace lexiscope::dictionary
