// Result buffers of the engine read into result models: the PhraseBuffer's
// first record (the live roads) and all its records, LineRecord streams as
// line models, the ContextBuffer as a page model, SinglePhraseRecord lists as
// phrases. Every reader stays inside the capacity it is given, whatever the
// buffer holds.
//
//   Utf16UnitsToUtf8                           engine text -> UTF-8
//   Utf8ToEngineUnits                          UTF-8 -> 0-terminated engine text
//   FirstPhraseRecord                          the live roads' first record
//   PhraseInfosFromPhraseBuffer                every record as a KDPhraseInfo
//   LineModelsFromLineRecords                  LineRecord stream -> lines of one-character words
//   ContextModelFromContextBuffer              ContextBuffer -> blocks, lines, characters
//   PhraseInfosFromSinglePhraseRecords         pen-scan records -> phrases (turned for 1033)
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ocr/ocr_models.h"
#include "engine/api/dispatch.h"
#include "engine/api/page_entries.h"

namespace lexiscope::ocr {

// Marker units of a PhraseBuffer as the bridge reads it.
inline constexpr uint16_t kPhraseUnitSeparator = 0xFFFF;
inline constexpr uint16_t kPhraseUnitListEnd = 0xFFFE;
// The pen-scan orientation whose boxes are turned back into the image.
inline constexpr int kOrientationTurnedPenScan = 1033;

// UTF-16 units as UTF-8. A surrogate pair is accepted in either order (the
// engine writes some with the low unit first); a lone surrogate becomes U+FFFD.
std::string Utf16UnitsToUtf8(const uint16_t* units, size_t count);

// UTF-8 text as the UTF-16 units the engine takes (machine byte order, no
// byte-order mark) with a 0 unit after them; none for text that is not valid
// UTF-8 or holds a NUL (the engine would stop reading there).
std::optional<std::vector<uint16_t>> Utf8ToEngineUnits(std::string_view text);

// The first record of a PhraseBuffer: the box (left, top, right, bottom,
// inclusive) and the text. Units are scanned from the start, at most
// `capacity` of them: 0xFFFF is skipped, 0xFFFE (or the end of the buffer)
// means nothing was found; the text runs to the first 0 directly followed by
// 0xFFFF, never past the end of the buffer.
struct PhraseRecord {
    int left = 0, top = 0, right = 0, bottom = 0;
    std::string text;
};
std::optional<PhraseRecord> FirstPhraseRecord(const uint16_t* units, int32_t capacity);

// Every record in order, with the rectangle {left, top, right - left, bottom - top};
// the walk stops at 0xFFFE or a record cut off by the capacity.
std::vector<KDPhraseInfo> PhraseInfosFromPhraseBuffer(const uint16_t* units, int32_t capacity);

// Lines of a LineRecord stream: character records (count 0 or more) become
// words (first candidate as text, frame {l, t, r - l, b - t}); a record with
// a negative marker closes the line with its box; -2 ends the walk, which
// never passes `capacity` records. An unclosed last line is not returned.
std::vector<LineModelRef> LineModelsFromLineRecords(const api::LineRecord* records, int32_t capacity);

// The page of a ContextBuffer: unit 0 the block count (read as signed), then
// 5-unit block, line and character records. Lines wider than high are
// horizontal, others vertical. Reading stops at the capacity; a record cut
// off there is not used.
ContextModelRef ContextModelFromContextBuffer(const uint16_t* units, int32_t capacity, KDSize imageSize);

// One phrase per record until code 0 or `maxRecords`; for orientation 1033
// the rectangle becomes {top, H - right, bottom - top, right - left} with H
// the image height. `text` turns a code into its text (the bridge's
// surrogate conversion); a code without text gives a phrase without text.
std::vector<KDPhraseInfo> PhraseInfosFromSinglePhraseRecords(
    const api::SinglePhraseRecord* records, int32_t maxRecords, int orientation, int imageHeight,
    const std::function<std::optional<std::string>(uint16_t)>& text);

}  // namespace lexiscope::ocr
