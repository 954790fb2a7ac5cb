// Entries of the engine API beyond the phrase at a point: the phrase between
// two points, the lines of a rectangle or of an image file, the whole page
// with progress events, and the two camera-pen roads (the characters of a
// pen-scan still, and line boxes from word boxes recognised elsewhere).
//
//   RecognizePhraseBetweenPoints                 PhraseBuffer of the marked passage
//   RecognizeLinesInRect, RecognizeLinesFromImageFile   every line of a clip / a file
//   RecognizeContextFromPixels                   ContextBuffer of the page, ProgressEvent records
//   RecognizeSinglePhrase, ExtractLineRects      SinglePhraseRecord lists of the pen roads
//
// Notes
//  1. The recognisers behind these entries are not built yet. Until they
//     are, each entry writes the empty form of its output (a lone 0xFFFE, a
//     first LineRecord marked -2, a block count of 0, a code-0 record) and
//     answers base::kStatusNoResources, as the engine does for a language whose
//     resources cannot be loaded.
//  2. Arguments are checked first, the same way in every entry: a null output,
//     a capacity of 0 or less, null pixel rows or a null path answer
//     base::kStatusInvalid (nothing is written then, except the stream-end
//     marker RecognizeLinesFromImageFile writes before it looks at the path).
//  3. Raw images are `width` x `height` pixels of `bitsPerPixel` (1, 8, 16, 24
//     or 32; the bridge passes 32-bit RGBA), rows bottom-up and padded to 4
//     bytes, only read; points and clips are top-down pixels of that image.
//     The caller owns every output; `capacity` counts the output's units.
#pragma once

#include <cstdint>

#include "engine/api/dispatch.h"
#include "engine/base/engine_state.h"
#include "engine/base/mode_mask.h"

namespace lexiscope::api {

// Marker counts of a LineRecord stream: end of a line, end of the stream.
constexpr int16_t kLineRecordLineEnd = -1;
constexpr int16_t kLineRecordStreamEnd = -2;

// One record of the camera-pen roads: the first candidate and its box
// (pixels of the caller's image, origin top left, inclusive); code 0 ends a list.
struct SinglePhraseRecord {
    uint16_t code;
    uint16_t left;
    uint16_t top;
    uint16_t right;
    uint16_t bottom;
};
static_assert(sizeof(SinglePhraseRecord) == 10, "SinglePhraseRecord is 10 bytes");

// A progress report of the page road: type 1 after layout, 2 at a block's
// start, 3 after a line; the rectangle in pixels of the whole image, inclusive.
struct ProgressEvent {
    int16_t type;
    int16_t left;
    int16_t top;
    int16_t right;
    int16_t bottom;
};
static_assert(sizeof(ProgressEvent) == 10, "ProgressEvent is 10 bytes");

constexpr int16_t kProgressLayoutDone = 1;
constexpr int16_t kProgressBlockStart = 2;
constexpr int16_t kProgressLineDone = 3;

// Called synchronously with the caller's tag and the payload; its answer is ignored.
using ProgressCallback = int (*)(const char* clientTag, const void* payload);

// A clip corner packed as x in the low and y in the high 32 bits.
constexpr int64_t PackCorner(int32_t x, int32_t y) {
    return int64_t(uint64_t(uint32_t(x)) | (uint64_t(uint32_t(y)) << 32));
}

// The text between (x1, y1) and (x2, y2) of raw bottom-up rows as phrase
// records in `buffer` (capacity 16-bit units); reserved is the interpolation
// flag the bridge passes. 0 or more on success, else a negative EngineStatus.
int RecognizePhraseBetweenPoints(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows, int x1, int y1,
                                 int x2, int y2, int reserved, base::ModeMask mode, uint16_t* buffer, int32_t capacity);

// One phrase record per text line inside the clip (corners packed with
// PackCorner, inclusive) in `buffer` (capacity 16-bit units); reserved is the
// interpolation flag. kStatusOk on success, else a negative EngineStatus.
base::EngineStatus RecognizeLinesInRect(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows,
                                        int64_t topLeft, int64_t bottomRight, int reserved, base::ModeMask mode,
                                        uint16_t* buffer, int32_t capacity);

// Every character of every line of an image file (zero-terminated path, read
// as RecognizePhraseFromImageFile reads it) as LineRecords (capacity
// records), each line closed by a -1 record, the last by -2; x1 = -1 reads
// the whole image, else the clip (x1, y1) .. (x2, y2), top-down, inclusive;
// angle 0, 90, 180 or 270 turns the image first; reserved is not read.
// kStatusOk, kStatusNoLine no lines, kStatusNothingRecognised nothing
// recognised, or another negative EngineStatus.
base::EngineStatus RecognizeLinesFromImageFile(const char* path, int angle, int x1, int y1, int x2, int y2,
                                               int reserved, base::ModeMask mode, LineRecord* records,
                                               int32_t capacity);

// The whole page into a ContextBuffer of capacity units (unit 0 the block
// count); progress (may be null) is called with clientTag and a ProgressEvent
// after each stage. The block count (0 or more) or a negative EngineStatus.
int RecognizeContextFromPixels(const uint8_t* rows, int32_t width, int32_t height, int bitsPerPixel, base::ModeMask mode,
                               uint16_t* buffer, int32_t capacity, ProgressCallback progress, const char* clientTag);

// The characters of a camera-pen still as SinglePhraseRecords ending with a
// code-0 record; capacity in 16-bit units (5 per record). outSize and
// outPixels (may be null) receive the size and pixels of the cut the records
// were read from. 0 or more on success, else a negative EngineStatus.
int RecognizeSinglePhrase(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows, base::ModeMask mode,
                          int orientation, int turnFlag, SinglePhraseRecord* records, int32_t capacity,
                          uint16_t* outSize, uint8_t* outPixels);

// Line boxes grouped from word boxes recognised elsewhere (wordBoxes, only
// read) as SinglePhraseRecords; capacity in 16-bit units (5 per record).
// 0 or more on success, else a negative EngineStatus.
int ExtractLineRects(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows, base::ModeMask mode,
                     int orientation, int turnFlag, const void* wordBoxes, SinglePhraseRecord* records,
                     int32_t capacity);

}  // namespace lexiscope::api
