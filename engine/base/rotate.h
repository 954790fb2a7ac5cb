// Quarter-turn rotation of engine images.
// The API roads turn vertical crops, rectangle clips and camera-pen pictures
// before binarisation and line finding.
//
//   Rotation        RotateDib, RotateBitmap, RotateDibInPlace, RotatePackedDibInPlace,
//                   CopyPixelsToDibOriented, DuplicatePackedDibOriented
//
// Angles are clockwise degrees: 90 a quarter turn clockwise, 270 a quarter
// turn counter-clockwise, 180 upside down; any other value makes a plain copy.
#pragma once

#include <cstdint>

#include "engine/base/bitmap.h"
#include "engine/base/dib.h"

namespace lexiscope::base {

// Orientation codes of the camera-pen pipeline: upright, then turned by 90,
// 180 and 270 degrees.
enum Orientation : int {
    kOrientationUpright = 1,
    kOrientation90 = 2,
    kOrientation180 = 3,
    kOrientation270 = 4,
};

// Turns a 1, 8, 24 or 32-bit image by angle into a new malloc block owned by
// the caller (release with FreeDib). When the source's colours-used field is 0
// it is set to the depth's palette size. Returns true; false when memory runs
// out, the source is unusable or its depth is not supported (dest is then
// cleared and holds nothing to free).
bool RotateDib(BITMAPPTR* source, BITMAPPTR* dest, int16_t angle);

// As RotateDib (1 or 0), with the new block cleared to zero; 32-bit pixels keep
// their first three bytes and get 0 in the fourth (except for a plain copy).
int RotateBitmap(BITMAPPTR* source, BITMAPPTR* dest, int16_t angle);

// Turns the image of dib by angle: on success the old block is freed and dib
// points into the new one; on failure dib keeps its image. Returns the
// RotateBitmap result.
int RotateDibInPlace(BITMAPPTR* dib, int16_t angle);

// The same for a packed image: on success the old block is freed and *packed
// receives the new block (released with free).
int RotatePackedDibInPlace(PackedDib** packed, int16_t angle);

// For orientation codes 1-4, copies source into a new image in *dib
// (CopyPixelsToDib) and turns it by 0, 90, 180 or 270 degrees. Returns the
// copy's result; 0 for any other code.
int CopyPixelsToDibOriented(BITMAPPTR* dib, int orientation, const BITMAPPTR* source);

// For orientation codes 1-4, duplicates source into *out and turns the
// duplicate by 0, 90, 180 or 270 degrees. Returns the duplicate's result; 0
// for a null source or any other code, *out untouched.
int DuplicatePackedDibOriented(PackedDib** out, int orientation, const PackedDib* source);

}  // namespace lexiscope::base
