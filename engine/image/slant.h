// Slanted (italic) text stood upright, for a further reading of a word no
// list knows.
//
// Small italic screen text read at double size joins its letters: each
// letter's box reaches over its neighbours' and the strokes of one letter
// touch the next one's along the slant. Shearing the line upright gives the
// letters back their own columns.
//
//   MeasureSlant   the shear that stands a line's strokes upright: the one,
//                  of kSlantSteps steps, under which the line's columns of
//                  ink are the most concentrated (the sum of the squared
//                  column counts is largest)
//   ShearUpright   shears a 1-bit image by that amount about one row: each
//                  row moves left by its height above that row times the
//                  shear (right below it), so the row itself stays in place
//
// Notes
//  1. Shears are per 1,000 (the tangent of the slant angle); rows move by
//     whole pixels, rounded to nearest.
//  2. Pixels moved past an edge are lost; the columns left open are paper.
#pragma once

#include <cstdint>

#include "engine/base/bitmap.h"
#include "engine/base/dib.h"

namespace lexiscope::image {

// Shears tried by MeasureSlant: 0, kSlantStep, ..., kSlantStep x
// (kSlantSteps - 1) per 1,000.
constexpr int kSlantStep = 35;
constexpr int kSlantSteps = 12;

// The shear per 1,000 that stands upright the ink of a 1-bit image (rows
// bottom-up) inside band (top-down, inclusive; clipped to the image), each
// row taken about pivotRow (top-down): 0 when the band holds no ink, the
// image is not 1-bit or memory is short.
int MeasureSlant(const base::BITMAPPTR& image, base::ImageRect band, int pivotRow);

// Shears a 1-bit image upright by shear per 1,000 about pivotRow (top-down):
// a row r moves left by (pivotRow - r) x shear / 1000 pixels. False (the
// image unchanged) when it is not 1-bit or memory is short.
bool ShearUpright(base::BITMAPPTR* image, int pivotRow, int shear);

}  // namespace lexiscope::image
