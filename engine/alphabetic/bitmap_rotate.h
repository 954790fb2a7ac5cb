// Cutting and turning of regions of a packed 1-bit line image: the context
// rules of the Western European and Vietnamese instances cut a glyph with the
// marks above it out of the line image into an image of its own and have it
// recognised as one character (line image -> glyph image -> classes).
//
//   CutAndRotateBox          copy a box into a new image, then orient it
//   RotatePackedBitmap       quarter turns of an image, in place
//   MirrorPackedBitmap       top-to-bottom or left-to-right mirror, in place
//   RotateBoxByOrientation,
//   RotateRecordBoxByOrientation   a box mapped into a turned image's frame
//
// Notes:
//  1. Images are 1-bit BITMAPPTRs (header, two palette entries, bits in one
//     block); rows bottom-up, padded to ((width + 31) / 32) x 4 bytes; a clear
//     bit is ink. Boxes are y-up (top >= bottom), inclusive.
//  2. Orientation codes: 0 unchanged; 1 (x, y) -> (y, W - 1 - x); 2 a half
//     turn; 3 (x, y) -> (H - 1 - y, x); 4 mirrored top to bottom, then as 3
//     (x and y exchanged); 5 mirrored left to right, then as 3.
//  3. The quarter turns are the engine's image rotation (api/rotate.h).
#pragma once

#include <cstdint>

#include "engine/alphabetic/glyph_pool.h"
#include "engine/base/bitmap.h"

namespace lexiscope::alphabetic {

// Orientation codes.
enum BoxOrientation : int16_t {
    kOrientUnchanged = 0,
    kOrientQuarterTurn = 1,
    kOrientHalfTurn = 2,
    kOrientThreeQuarterTurn = 3,
    kOrientMirrorRowsTransposed = 4,
    kOrientMirrorColumnsTurned = 5,
};

// Copies the box (packed as a Rect16: left bits 0-15, top 16-31, right 32-47,
// bottom 48-63) of the 1-bit `source` into a new image in `out` and orients it
// by `code` (other codes keep the copy as it is). A box reaching past the
// source is clipped to it. Returns 1; 0 with three null pointers in `out`
// when the source is unusable, the clipped box is empty or memory runs out.
// The caller frees the image with one free of out->header.
int CutAndRotateBox(uint64_t packedBox, int16_t code, base::BITMAPPTR* out, const base::BITMAPPTR& source);

// Turns the image by 0, 90, 180 or 270 degrees (clockwise with y upwards):
// its pointers then point into a new block and the old one is freed. Returns
// 1; -1 for any other angle, an unusable image or no memory (the image is then
// unchanged).
int RotatePackedBitmap(base::BITMAPPTR* image, int16_t angle);

// Code 4 mirrors the rows top to bottom, code 5 the columns left to right, in
// place. Returns the image; null for any other code or an unusable image.
base::BITMAPPTR* MirrorPackedBitmap(int16_t code, base::BITMAPPTR* image);

// The box as it lies in an image of width x height turned by code 1, 2 or 3
// (4 and 5 count as 3); edges ordered again (top >= bottom). Other codes
// return the box unchanged.
base::Rect16 RotateBoxByOrientation(const base::Rect16& box, int32_t width, int32_t height, int16_t code);

// The same applied to a record's box in place.
void RotateRecordBoxByOrientation(GlyphRecord& record, int32_t width, int32_t height, int16_t code);

}  // namespace lexiscope::alphabetic
