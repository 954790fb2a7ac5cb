// Ink profiles and line statistics: small measures over 1-bit images and over
// the children of a layout node. Line post-processing cuts characters into
// ink runs with them; layout, the camera-pen grouping and the CJK recogniser
// trim character boxes and measure the gaps and sizes of a line.
//
//   ComputeInkProfile, TrimRectToInk, IsColumnEmpty, IsRowEmpty   1-bit image measures
//   AverageChildGap, AverageCharSize, MeanSmallGap                 one node's children
//   MeanCharWidth, MeanCharHeight, MeanCharGap, TallestAndWidest,
//   SortLinesForReading, CreateEmptyMonoImage                      whole-tree statistics
//
// Notes:
//  1. Images are 1-bit BITMAPPTRs: rows bottom-up (row 0 is the bottom row),
//     the leftmost pixel in the most significant bit, a clear bit is ink.
//     Rectangles are y-up Rect16s with inclusive edges.
//  2. Pixels outside the image count as background, so a rectangle that
//     reaches past the image never reads outside its rows.
//  3. Two-part results come back in one 64-bit value (StatPair): the first
//     part (mean, or width) in the low 32 bits, the second (remainder, or
//     height) in the high 32 bits.
//  4. Nothing keeps state; only AverageChildGap allocates (its column
//     counters, released before it returns).
#pragma once

#include <cstdint>

#include "engine/base/bitmap.h"
#include "engine/base/rect16.h"
#include "engine/layout/layout_tree.h"

namespace lexiscope::postprocess {

// Kind of a character node that stands for a space.
constexpr int32_t kKindSpace = 2;

// Two 32-bit results packed in one 64-bit value.
constexpr uint64_t StatPair(int32_t low, int32_t high) {
    return static_cast<uint64_t>(static_cast<uint32_t>(low)) |
           (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32);
}
constexpr int32_t StatLow(uint64_t pair) { return static_cast<int32_t>(pair & 0xFFFFFFFFu); }
constexpr int32_t StatHigh(uint64_t pair) { return static_cast<int32_t>(pair >> 32); }

// Mean of the statistics functions when nothing was counted.
constexpr int32_t kNothingCounted = -1;
// Result of MeanSmallGap when no mean can be given.
constexpr int kNoSmallGap = 999;

// A corner of ComputeInkProfile: column in the low 32 bits, row in the high 32.
constexpr uint64_t ProfileCorner(int32_t column, int32_t row) { return StatPair(column, row); }

// Profile direction of ComputeInkProfile.
constexpr int kColumnProfile = 0;
constexpr int kRowProfile = 1;

// Adds the ink pixels of the area between two corners (inclusive) into
// counts: one count per row (kRowProfile, counts[row - first row]) or per
// column (kColumnProfile, counts[column - first column]).
//   width, height  the image size in pixels; rows are (width + 31) / 32 x 4 bytes
//   bits           the image rows, bottom row first
//   counts         (last - first + 1) counts, cleared by the caller; only added to
// Nothing is done when the last row is below the first. Pixels outside the
// image are not counted.
void ComputeInkProfile(int32_t width, int32_t height, const uint8_t* bits, uint64_t firstCorner,
                       uint64_t lastCorner, uint16_t* counts, int profile);

// True when no pixel of the column between the rectangle's bottom and top
// rows is ink (also when top < bottom).
bool IsColumnEmpty(const base::BITMAPPTR& image, base::Rect16 rect, int column);
// True when no pixel of the row between the rectangle's left and right
// columns is ink.
bool IsRowEmpty(const base::BITMAPPTR& image, base::Rect16 rect, int row);

// Shrinks rect until its outermost columns and rows hold ink. Each edge moves
// inward over empty lines of the given rectangle's extent; a rectangle without
// ink comes back with its edges exchanged (left = old right, bottom = old top).
void TrimRectToInk(const base::BITMAPPTR& image, base::Rect16* rect);

// Whether space nodes (kind 2) cover columns in AverageChildGap.
enum class SpaceNodes { kSkip, kCover };

// Mean length of the uncovered column runs between the children of node
// within columns first..last: every child lying inside those columns covers
// its columns left .. right - 1; each uncovered run after a covered run (and
// one before the first child) counts, the last one even when empty.
// Returns StatPair(mean, remainder); (0, 0) when the counters cannot be had
// or last < first. The Chinese recogniser's form lets space nodes cover too.
uint64_t AverageChildGap(const layout::LayoutNode* node, int firstColumn, int lastColumn,
                         SpaceNodes spaces = SpaceNodes::kSkip);

// How AverageCharSize measures a box.
enum class BoxSpan {
    kInclusive,  // right - left + 1, top - bottom + 1
    kAbsolute,   // |right - left|, |top - bottom| (the Chinese recogniser's form)
};

// StatPair(mean of min(character width, line height), mean character height)
// over the line's characters (integer means); (1, 1) without characters.
uint64_t AverageCharSize(const layout::LayoutNode* line, BoxSpan span = BoxSpan::kInclusive);

// Mean of the gaps (next left - right) between consecutive children whose gap,
// taken as 0 when negative, is below limit; kNoSmallGap when the node has
// fewer than two children, no pair qualifies or the mean is not below limit / 2.
int MeanSmallGap(const layout::LayoutNode* node, int limit);

// Whole-tree statistics over every character of every line of every block
// (the code of a character is its first candidate). Each returns
// StatPair(mean, remainder), or StatPair(kNothingCounted, 0).
// Mean width, skipping narrow marks and letters ( !"'*,.1:;[]`fijl{|}).
uint64_t MeanCharWidth(const layout::LayoutTree* tree);
// Mean height, skipping small marks ( "'*+,-.:;=^_`~).
uint64_t MeanCharHeight(const layout::LayoutTree* tree);
// Mean gap between consecutive characters of a line when neither is a small
// mark (the marks above and i j l): next left - right, or with vertical set
// next top - bottom; negative gaps count as pairs but add nothing.
uint64_t MeanCharGap(const layout::LayoutTree* tree, int vertical);

// Over the characters of node whose horizontal centre lies in first..last
// columns: StatPair(widest width capped at the node's height, tallest height);
// (0, 0) when there are none.
uint64_t TallestAndWidest(const layout::LayoutNode* node, int firstColumn, int lastColumn);

// Orders every line's characters by left edge: descending for horizontal
// lines (line type 1002) when the order code is 2 or 3 and for vertical lines
// (1001) when it is 1 or 2, ascending otherwise.
void SortLinesForReading(layout::LayoutTree* tree, int orderCode);

// A new white 1-bit image of the given size with a black-then-white palette,
// owned by the caller (free with FreeDib). False when it cannot be made.
bool CreateEmptyMonoImage(base::BITMAPPTR* image, int32_t width, int32_t height);

}  // namespace lexiscope::postprocess
