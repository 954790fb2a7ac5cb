// The binarisation call of the OCR bridge: a clip of raw pixels into a 1-bit
// image record, through the engine's binariser (engine/image).
//
//   GetBinarizationBitmap
#pragma once

#include <cstdint>

#include "engine/base/bitmap.h"

namespace lexiscope::api {

// Binarises the clip (left, top) .. (right, bottom), both corners inclusive,
// y counting from the top, of `width` x `height` pixels of `bitsPerPixel`
// (rows bottom-up, 4-byte aligned).
//   output         null to ask for the work size; else a record whose block
//                  holds the 1-bit result (clip size, doubled with interpolation)
//   work           null with the size query; else that many bytes
//   interpolation  non-zero doubles the output in both directions
//   rows           only read; the output and work area stay the caller's
// Returns the work size (> 0) for the query, 0 after binarising, or a
// negative EngineStatus: kStatusInvalid or kStatusNoResources for bad input
// or no memory, kStatusCancelled when cancelled.
int GetBinarizationBitmap(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows,
                          base::BITMAPPTR* output, uint8_t* work, int32_t left, int32_t top, int32_t right,
                          int32_t bottom, int interpolation);

}  // namespace lexiscope::api
