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
//   LetterGapValleys the same valleys marked on the binariser's own doubled
//                    grey as it goes by (EnlargedGreyTap), then cleared from
//                    its 1-bit result: the doubled grey is made once
//
//   ThinDoubledInk   clears the lighter ink of a doubled 1-bit image (the
//   ThinInk          grey rims of strokes), or of one at its own size, for a
//                    second reading of a word no list knows
//
//   ThickenDoubledInk, ThickenInk
//                    the other way: makes ink of the darker grey the region
//                    thresholds left out, for a third reading
//
// Notes
//  1. Only horizontal valleys are looked at: the gaps between letters of a
//     horizontal line. Every other pixel of the 1-bit image is left as it is.
//  2. KeepLetterGaps makes the doubled grey image again from the caller's rows
//     by the binariser's own conversion and enlargement, so the valleys are
//     those of the image that was thresholded, before any smoothing;
//     LetterGapValleys takes that very image from the binariser.
//  3. The valleys are found sixteen pixels at a time into a 1-bit mask laid
//     out as the doubled 1-bit image; clearing is one OR of the two.
#pragma once

#include <cstdint>

#include "engine/base/bitmap.h"
#include "engine/base/malloc_block.h"
#include "engine/image/binarize.h"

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

// Share of the way from the band's ink grey to its paper grey (in tenths)
// above which ThinDoubledInk clears ink.
constexpr int kThinInkTenths = 6;
// The same for a picture read at its own size (ThinInk).
constexpr int kThinStillInkTenths = 7;
// Share of the way (tenths) at or below which ThickenDoubledInk makes ink,
// and ThickenInk at a picture's own size.
constexpr int kThickInkTenths = 6;
constexpr int kThickStillInkTenths = 8;

// A thinner reading of small text: rows and doubled as for KeepLetterGaps.
// The doubled grey image is made again; its paper grey is the commonest level
// of the lighter half, its ink grey the level below which a tenth of the
// pixels clearly darker than paper lie, and every ink pixel of doubled lighter
// than kThinInkTenths of the way from ink to paper is cleared (the
// anti-aliased rims that the region thresholds keep, which close counters and
// join letters at 10-14 px). Returns the number of ink pixels cleared, or -1
// when the arguments do not fit together, most of the band is dark, it shows
// no text darker than its paper or memory is short (the image is then
// unchanged).
int ThinDoubledInk(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows, base::BITMAPPTR* doubled);

// The other way: ink is made wherever the doubled grey lies at or below
// kThickInkTenths of the way from ink to paper (strokes whose thin parts the
// region thresholds broke or left out). The same answers as ThinDoubledInk
// (the number of pixels made ink).
int ThickenDoubledInk(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows, base::BITMAPPTR* doubled);

// The same at the image's own size, with kThinStillInkTenths of the way (a
// camera-pen still: blurred strokes on grey paper): rows as for
// KeepLetterGaps, image their 1-bit binarisation (width x height).
int ThinInk(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows, base::BITMAPPTR* image);
// ThickenDoubledInk at the image's own size, with kThickStillInkTenths.
int ThickenInk(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows, base::BITMAPPTR* image);

// The valleys of one doubled grey image, to be cleared from its binarisation.
class LetterGapValleys {
public:
    // Room for a doubled image of width x height pixels; false when the size
    // is refused or memory is short.
    bool Reserve(int32_t width, int32_t height);
    // A tap for BinarizeImageBufferWithTap that marks the valleys of the
    // enlarged grey image (of the reserved size; another size marks nothing).
    EnlargedGreyTap Tap();
    // Marks the valleys of an 8-bit grey image of the reserved size.
    void Mark(const base::BITMAPPTR& grey);
    // Clears the marked valleys' ink from a 1-bit image of the reserved size:
    // the number of ink pixels cleared, or -1 when nothing was marked or the
    // image does not fit (it is then unchanged).
    int Clear(base::BITMAPPTR* doubled) const;

private:
    base::MallocPtr<uint8_t> mask_;  // 1-bit rows, a set bit on a valley
    int32_t width_ = 0, height_ = 0;
    bool marked_ = false;
};

}  // namespace lexiscope::image
