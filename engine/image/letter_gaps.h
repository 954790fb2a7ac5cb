// Letter gaps of small text read at double size.
//
// Screen text of 10-14 px is binarised at double size. Neighbouring letters
// are often only one pixel apart there, and that pixel is a light grey
// rather than paper (anti-aliasing, or a serif reaching across). Doubled, the
// gap becomes a narrow light valley between two strokes, and the thresholds
// of the region passes, chosen for the strokes' anti-aliased edges, turn it
// into ink: the letters touch ("rn" read as "m", "tu" as one glyph).
//
//   KeepLetterGaps   clears the ink of a doubled 1-bit image where the
//                    doubled grey image has such a valley: a pixel at least
//                    as light as both horizontal neighbours and lighter by
//                    kLetterGapDepth than both pixels two columns away
//
// Notes
//  1. Only horizontal valleys are looked at: the gaps between letters of a
//     horizontal line. Every other pixel of the 1-bit image is left as it is.
//  2. The doubled grey image is made again from the caller's rows by the
//     binariser's own conversion and enlargement, so the valleys are those of
//     the image that was thresholded, before any smoothing.
#pragma once

#include <cstdint>

#include "engine/base/bitmap.h"

namespace lexiscope::image {

// Grey levels by which a valley pixel must be lighter than both pixels two
// columns away (on the 0..255 grey scale of the doubled image).
constexpr int kLetterGapDepth = 64;

// rows: the raw rows that were binarised at double size, bottom-up (width,
// height > 0, 8, 16, 24 or 32 bits per pixel, 4-byte aligned stride);
// doubled: their 1-bit binarisation at double size (2 width x 2 height).
// Returns the number of ink pixels cleared, or -1 when the arguments do not
// fit together or memory is short (the image is then unchanged).
int KeepLetterGaps(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows, base::BITMAPPTR* doubled);

}  // namespace lexiscope::image
