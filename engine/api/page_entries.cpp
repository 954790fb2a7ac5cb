// The entries whose recognisers are not built yet: each writes the empty form
// of its output and answers that the resources cannot be loaded.
#include "engine/api/page_entries.h"

#include "engine/base/engine_state.h"
#include "engine/base/phrase_buffer.h"

namespace lexiscope::api {
namespace {

// Touches unit 0 alone, so a capacity of 1 is enough and later units keep what the caller had in
// them. The entries below have already turned away null and capacities under 1; the test here
// guards any further caller.
void EmptyPhraseBuffer(uint16_t* buffer, int32_t capacity) {
    if (buffer != nullptr && capacity >= 1) buffer[0] = base::kPhraseBufferEnd;
}

// Room for one record in a capacity of 16-bit units.
constexpr int32_t kSinglePhraseRecordUnits = 5;

// Capacity counts 16-bit units, not records, and a record fills five of them: 5 gets the
// terminator, while 4 passes the entries' own check yet leaves the output untouched.
void EmptySinglePhraseList(SinglePhraseRecord* records, int32_t capacity) {
    if (records != nullptr && capacity >= kSinglePhraseRecordUnits) records[0] = SinglePhraseRecord{};
}

}  // namespace

int RecognizePhraseBetweenPoints(int32_t, int32_t, int, const uint8_t* rows, int, int, int, int, int, base::ModeMask,
                                 uint16_t* buffer, int32_t capacity) {
    if (buffer == nullptr || capacity <= 0 || rows == nullptr) return base::kStatusInvalid;
    EmptyPhraseBuffer(buffer, capacity);
    return base::kStatusNoResources;
}

base::EngineStatus RecognizeLinesInRect(int32_t, int32_t, int, const uint8_t* rows, int64_t, int64_t, int,
                                        base::ModeMask, uint16_t* buffer, int32_t capacity) {
    // The clip corners are not looked at, so an empty or inverted clip gets the same answer as a
    // good one.
    if (buffer == nullptr || capacity <= 0 || rows == nullptr) return base::kStatusInvalid;
    EmptyPhraseBuffer(buffer, capacity);
    return base::kStatusNoResources;
}

base::EngineStatus RecognizeLinesFromImageFile(const char* path, int, int, int, int, int, int, base::ModeMask,
                                               LineRecord* records, int32_t capacity) {
    // The path is left out of this test because a null path must still leave a terminated stream
    // behind.
    if (records == nullptr || capacity <= 0) return base::kStatusInvalid;
    // The stream-end marker goes in before anything else is looked at.
    records[0] = LineRecord{};
    // Set after the whole record is reset, which would otherwise wipe the marker. Capacity counts
    // records here, so 1 is enough.
    records[0].count = kLineRecordStreamEnd;
    if (path == nullptr) return base::kStatusInvalid;
    return base::kStatusNoResources;
}

int RecognizeContextFromPixels(const uint8_t* rows, int32_t, int32_t, int, base::ModeMask, uint16_t* buffer,
                               int32_t capacity, ProgressCallback, const char*) {
    if (buffer == nullptr || capacity <= 0 || rows == nullptr) return base::kStatusInvalid;
    // Unit 0 holds the block count, so 0 reads as a page without blocks. The progress callback is
    // not called.
    buffer[0] = 0;
    return base::kStatusNoResources;
}

int RecognizeSinglePhrase(int32_t, int32_t, int, const uint8_t* rows, base::ModeMask, int, int,
                          SinglePhraseRecord* records, int32_t capacity, uint16_t*, uint8_t*) {
    // The size and pixel outputs are neither checked nor written on any path.
    if (records == nullptr || capacity <= 0 || rows == nullptr) return base::kStatusInvalid;
    EmptySinglePhraseList(records, capacity);
    return base::kStatusNoResources;
}

int ExtractLineRects(int32_t, int32_t, int, const uint8_t* rows, base::ModeMask, int, int, const void*,
                     SinglePhraseRecord* records, int32_t capacity) {
    // The word boxes take no part in the check; null there changes nothing.
    if (records == nullptr || capacity <= 0 || rows == nullptr) return base::kStatusInvalid;
    EmptySinglePhraseList(records, capacity);
    return base::kStatusNoResources;
}

}  // namespace lexiscope::api
