// The point request: everything a caller asks of the phrase-at-point road
// (the point, the second x, the angle, the mode word and where the answer
// goes) in one record, handed down the road from the entry that builds it to
// the phrase pickers (entry -> window -> binarise -> lines -> picker).
//
//   PointRequest           the record
//   kNearPointX2           the second x that asks for the word near the point
//   CheckPhraseOutput      the one argument check of the answer's buffer
//   StartPointRequest      what every entry of the road does first
#pragma once

#include <cstdint>

#include "engine/base/engine_state.h"
#include "engine/base/mode_mask.h"
#include "engine/base/phrase_buffer.h"

namespace lexiscope::api {

// Second x coordinate that asks for the word near the point: every line box
// is grown by the line's height before the point is tested against it.
constexpr int kNearPointX2 = -2;

// One request of the phrase-at-point road. The caller owns the buffer and the
// first-word record; the engine only writes into them during the call.
//
// Coordinates are pixels with the origin at the top left, of the image the
// function taking the record is given: the caller's image at the entries, the
// window cut around the point (and doubled when it is binarised at double
// size) further down the road.
struct PointRequest {
    // Degrees the image is turned before the search: 0, 90, 180 or 270 (the
    // live roads pass 0). Read only by the roads that cut a window.
    int angle = 0;
    // The point.
    int x = 0;
    int y = 0;
    // Second x coordinate: kNearPointX2 (-2) searches the line near the point;
    // below x (0, -1, ...) the line and word at the point itself; x or beyond
    // reads the letters of the span x..x2 on the line found at the point.
    int x2 = kNearPointX2;
    // The mode word (mode_mask.h): language (bits 0-6), text direction (bits
    // 12-13, bit 13 vertical), the point path (bits 20-21: 1 camera pen, 2
    // screenshot, 0 any other image), left hand (bit 22) and the class flags.
    base::ModeMask mode = 0;
    // The PhraseBuffer the answer is written into: `capacity` 16-bit units,
    // never written past; unit 0 holds 0xFFFE when nothing was found.
    uint16_t* buffer = nullptr;
    int32_t capacity = 0;
    // Receives the first record's box (same coordinates as the buffer's
    // boxes), or null when the caller does not want it.
    base::FirstWordRect* firstWord = nullptr;
};

// kStatusOk when the request names a buffer of at least one unit, else
// kStatusInvalid (a null buffer or a capacity of 0 or less).
inline base::EngineStatus CheckPhraseOutput(const PointRequest& request) {
    return request.buffer == nullptr || request.capacity <= 0 ? base::kStatusInvalid : base::kStatusOk;
}

// What every entry of the road does first: clears the recorded cause of the
// previous request, sets the analysis scale back to 1 and checks the output
// (CheckPhraseOutput's answer).
inline base::EngineStatus StartPointRequest(const PointRequest& request) {
    base::ClearStatusCause();
    base::SetAnalysisScale(1);
    return CheckPhraseOutput(request);
}

}  // namespace lexiscope::api
