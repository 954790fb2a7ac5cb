// The entries whose recognisers are not built yet: each writes the empty form
// of its output and answers that the resources cannot be loaded.
#include "engine/api/page_entries.h"

#include "engine/base/engine_state.h"
#include "engine/base/phrase_buffer.h"

namespace lexiscope::api {
namespace {

void EmptyPhraseBuffer(uint16_t* buffer, int32_t capacity) {
    if (buffer != nullptr && capacity >= 1) buffer[0] = base::kPhraseBufferEnd;
}

// Room for one record in a capacity of 16-bit units.
constexpr int32_t kSinglePhraseRecordUnits = 5;

void EmptySinglePhraseList(SinglePhraseRecord* records, int32_t capacity) {
    if (records != nullptr && capacity >= kSinglePhraseRecordUnits) records[0] = SinglePhraseRecord{};
}

}  // namespace

int RecognizePhraseBetweenPoints(int32_t, int32_t, int, const uint8_t*, int, int, int, int, int, base::ModeMask,
                                 uint16_t* buffer, int32_t capacity) {
    EmptyPhraseBuffer(buffer, capacity);
    return base::kStatusNoResources;
}

int RecognizeLinesInRect(int32_t, int32_t, int, const uint8_t*, int64_t, int64_t, int, base::ModeMask, uint16_t* buffer,
                         int32_t capacity) {
    EmptyPhraseBuffer(buffer, capacity);
    return base::kStatusNoResources;
}

int RecognizeLinesFromImageFile(const char*, int, int, int, int, int, int, base::ModeMask, LineRecord* records,
                                int32_t capacity) {
    if (records != nullptr && capacity >= 1) {
        records[0] = LineRecord{};
        records[0].count = kLineRecordStreamEnd;
    }
    return base::kStatusNoResources;
}

int RecognizeContextFromPixels(const uint8_t*, int32_t, int32_t, int, base::ModeMask, uint16_t* buffer, int32_t capacity,
                               ProgressCallback, const char*) {
    if (buffer != nullptr && capacity >= 1) buffer[0] = 0;
    return base::kStatusNoResources;
}

int RecognizeSinglePhrase(int32_t, int32_t, int, const uint8_t*, base::ModeMask, int, int, SinglePhraseRecord* records,
                          int32_t capacity, uint16_t*, uint8_t*) {
    EmptySinglePhraseList(records, capacity);
    return base::kStatusNoResources;
}

int ExtractLineRects(int32_t, int32_t, int, const uint8_t*, base::ModeMask, int, int, const void*,
                     SinglePhraseRecord* records, int32_t capacity) {
    EmptySinglePhraseList(records, capacity);
    return base::kStatusNoResources;
}

}  // namespace lexiscope::api
