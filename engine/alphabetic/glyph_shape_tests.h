// Shape tests of a doubtful glyph for the split passes that judge touching
// letters by stroke width (glyphs -> classes): the glyph's box cut out of the
// packed line image again, its mean stroke width and a thin junction between
// heavier strokes; and four tests on the glyph's own bitmap.
//
//   TouchingStrokeTest     re-extracted box: stroke width and a thin junction
//   LineImageStrokeWidth   re-extracted box: stroke width alone
//   GlyphStrokeWidth       stroke width of the glyph's own bitmap
//   RightSideGap           a 'd' whose right side is open
//   ThinMiddleColumn       a column thinner than half a stroke
//   UpperRunAroundCut      the upper half inked across a cut ('w' vs "vv")
//   RepeatedHalves         a glyph whose image repeats itself ("nn" read as 'h')
//
// Notes:
//  1. The re-extracted window starts at the glyph's left edge rounded down to
//     a byte of the line image and ends at its right edge rounded up (an edge
//     already on a byte boundary is not rounded, so that column falls out);
//     its rows are bottom .. top - 1. Every ink pixel of the line image in the
//     window counts, neighbours' pixels included.
//  2. Stroke width: the mean horizontal run length through every ink pixel,
//     runs looked at up to 7 pixels each way; longer runs are left out.
//  3. Nothing here changes a glyph record or the line image.
#pragma once

#include <cstdint>

#include "engine/alphabetic/glyph_pool.h"
#include "engine/base/bitmap.h"

namespace lexiscope::alphabetic {

// Cuts the glyph's box out of the 1-bit line image (sheared upright by tan 15
// degrees when deskew is set), writes its mean stroke width to *strokeWidth
// and answers true when a column of the middle half holds less than half a
// stroke of vertical ink, or exactly half a stroke with heavier strokes on
// both sides. False for strokes of width 3 or less, an empty window (stroke
// width 0 written), or when memory runs out (stroke width unchanged when the
// window could not be made).
bool TouchingStrokeTest(const GlyphRecord& glyph, int32_t* strokeWidth, bool deskew, const base::BITMAPPTR& image);

// The stroke width of the re-extracted box alone; false only when the window
// cannot be allocated.
bool LineImageStrokeWidth(const GlyphRecord& glyph, int32_t* strokeWidth, bool deskew, const base::BITMAPPTR& image);

// Stroke width measured on the glyph's own bitmap; *strokeWidth is left as it
// was when the glyph has no ink. Returns the value written or kept.
int32_t GlyphStrokeWidth(const GlyphRecord& glyph, int32_t* strokeWidth);

// True when a row between a quarter and seven eighths of the height has less
// ink in the glyph's right quarter than a third of the fullest such row.
bool RightSideGap(const GlyphRecord& glyph);

// True when a column of the middle half has fewer than (strokeWidth + 1) / 2
// ink pixels in the lower two thirds of the glyph.
bool ThinMiddleColumn(const GlyphRecord& glyph, int32_t strokeWidth);

// True when the inked columns of the upper half, walked from the cut column
// both ways (within the middle half), span more than a quarter of the width.
bool UpperRunAroundCut(const GlyphRecord& glyph, int cut);

// True when the upper half of the glyph repeats itself after *shift columns
// (at least 84 % of the compared pixels equal); the shift is chosen from the
// lower two thirds' column ink counts.
bool RepeatedHalves(const GlyphRecord& glyph, int* shift);

}  // namespace lexiscope::alphabetic
