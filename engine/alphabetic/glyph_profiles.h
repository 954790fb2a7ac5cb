// Glyph ink profiles: six one-value-per-column or per-row measures of a glyph
// byte bitmap. The look-alike resolution of the classifier, the context rules
// and the split passes read them to tell look-alike shapes apart and to find
// cut columns (glyphs -> classes).
//
//   ColumnBottomGaps, ColumnTopGaps      background above / below each column's ink (note 4)
//   RowInkCounts, ColumnInkCounts        ink pixels per row / column (added)
//   RowInkExtents, ColumnInkExtents      first-to-last ink span per row / column
//
// Notes:
//  1. Bitmaps are width x height bytes, rows stored one after another, 0 ink
//     and any other value background; stored row 0 is the glyph's bottom row.
//  2. The two count operations add to the caller's array (cleared by the
//     caller); the other four overwrite every entry.
//  3. No allocation, no state; a width or height below 1 (or a null pointer)
//     writes nothing.
//  4. The gap names follow the bottom-up storage order, not the picture:
//     ColumnTopGaps is the gap at the glyph's visual bottom and
//     ColumnBottomGaps the gap at its visual top.
#pragma once

#include <cstdint>

namespace lexiscope::alphabetic {

// Per column: background pixels from the top stored row (height - 1) down to
// the first ink pixel; the height for a column without ink. out[width].
void ColumnBottomGaps(const uint8_t* bitmap, int width, int height, int16_t* out);

// Per column: background pixels from stored row 0 (the bottom) up to the
// first ink pixel, i.e. the lowest ink row; the height for a column without
// ink. out[width].
void ColumnTopGaps(const uint8_t* bitmap, int width, int height, int16_t* out);

// Adds each stored row's ink count to out[height].
void RowInkCounts(const uint8_t* bitmap, int width, int height, uint16_t* out);

// Adds each column's ink count to out[width].
void ColumnInkCounts(const uint8_t* bitmap, int width, int height, uint16_t* out);

// Per stored row: last ink column - first ink column + 1, 0 without ink. out[height].
void RowInkExtents(const uint8_t* bitmap, int width, int height, uint16_t* out);

// Per column: highest ink row - lowest ink row + 1, 0 without ink. out[width].
void ColumnInkExtents(const uint8_t* bitmap, int width, int height, uint16_t* out);

}  // namespace lexiscope::alphabetic
