// Connected-component labelling of one 1-bit text line: the first stage of
// every alphabetic line recognition (line image -> glyph records). Each
// 8-connected ink component becomes a glyph record of the line's GlyphList
// with its box, ink count and label, and a LabelMap holds the label of every
// pixel. Beside it sit the small converters between packed bits and byte maps
// that the gap filling and the single-glyph entry use.
//
//   LabelConnectedComponents, MergeRunIntoComponent   runs -> components -> records
//   IsLineTooNoisy                                    keep, refill or give up a line
//   FillBitmapGaps                                    close one-pixel gaps in a byte map
//   MarkLabelledPixels                                labelled pixels -> byte map
//   PackByteMaskToBits, UnpackBitsToByteMask          byte map <-> packed 1-bit image
//
// Notes:
//  1. Coordinates: x the column, y the row in memory order (row 0 is the
//     bottom row of the picture), so every box has top >= bottom. A clear bit
//     is ink; the leftmost pixel of a byte is its most significant bit; rows
//     are padded to ((width + 31) / 32) x 4 bytes and padding is never read.
//  2. One pass over the packed bits with runs: whole 0x00 and 0xFF bytes are
//     taken at once, each run is compared with the previous row's runs from a
//     moving scan position, and relabelling after a merge touches only the
//     absorbed component's box.
//  3. Labels are 16-bit in the map: at most 32767 are handed out. A line that
//     needs more fails (the counter never wraps into labels already in use).
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/alphabetic/glyph_pool.h"
#include "engine/base/bitmap.h"

namespace lexiscope::alphabetic {

// Highest label the 16-bit map can hold.
constexpr int32_t kMaxComponentLabel = 32767;

// The label image of one line: width x height labels, row length exactly the
// width, 0 background. The caller owns `labels`.
struct LabelMap {
    int16_t* labels = nullptr;
    uint32_t highestLabel = 0;
};

// Joins component `piece` into `keep`: the piece's pixels in the label map
// (row length `rowLength`) take keep's label, keep's box grows over the
// piece's box and takes its ink, and the piece's record is removed.
template <class Record>
void JoinComponent(LabelMap& map, int32_t rowLength, BasicGlyphList<Record>& list, Record* keep, Record* piece) {
    const int16_t from = static_cast<int16_t>(piece->label);
    const int16_t to = static_cast<int16_t>(keep->label);
    for (int32_t y = piece->bottom; y <= piece->top; ++y) {
        int16_t* row = map.labels + static_cast<int64_t>(y) * rowLength;
        for (int32_t x = piece->left; x <= piece->right; ++x) {
            if (row[x] == from) row[x] = to;
        }
    }
    keep->left = std::min(keep->left, piece->left);
    keep->right = std::max(keep->right, piece->right);
    keep->top = std::max(keep->top, piece->top);
    keep->bottom = std::min(keep->bottom, piece->bottom);
    keep->inkCount += piece->inkCount;
    RemoveGlyphRecord(list, piece);
}

// One ink run of a row: first and last column (inclusive) and its component.
template <class Record>
struct InkRun {
    uint16_t first;
    uint16_t last;
    Record* component;
};

// Labels the ink of `image` (1 bit per pixel) into `list` (opened with
// InitGlyphList, empty) and `map` (width x height labels cleared to 0).
// True when at least one component was found: the list then holds one root,
// one line and a glyph record per component in the order they were met
// (lowest row first, then left to right). False when the run arrays cannot be
// allocated, the root or line record cannot be had, the image has no ink (the
// root is removed again), the image is not a usable 1-bit record, or the line
// needs more than kMaxComponentLabel labels. When the record pool runs out,
// runs that would start new components stay unlabelled and the call goes on.
// The Thai instance's copy also leaves the next unused label (highest label
// + 1) in the root record's inkCount (storeNextLabelInRoot).
template <class Record>
bool LabelConnectedComponents(BasicGlyphList<Record>& list, LabelMap& map, const base::BITMAPPTR& image,
                              bool storeNextLabelInRoot = false);

// One run [first, end) of row `y`: joins it to the components of the
// previous row's runs it touches (merging them when it touches several),
// or starts a new component record after `lastCreated`. Writes its label into
// the map and appends it to the current row's runs. False when a new
// component needs a record and the pool is exhausted, or when no label is
// left (nextLabel then exceeds kMaxComponentLabel); nothing is written then.
template <class Record>
bool MergeRunIntoComponent(int32_t first, int32_t end, int32_t y, InkRun<Record>* previousRuns,
                           InkRun<Record>* currentRuns, int32_t previousCount, int32_t& scanPosition,
                           int32_t& currentCount, BasicGlyphList<Record>& list, Record* line, Record*& lastCreated,
                           LabelMap& map, int32_t rowLength, int32_t& nextLabel);

// Whether a labelled line is too fragmented: 0 keep the labelling, 1 fill
// gaps and label again, 2 give the line up. n is the number of glyphs under
// `line` and W its box width (16-bit). Reference form: 2 when n > 1024, 1
// when 48n > 5W. Strict form: 2 also when 14n >= 15W; 1 only when n > 10.
enum class NoiseTestForm : uint8_t { kReference, kStrict };
template <class Record>
int IsLineTooNoisy(const Record& line, NoiseTestForm form = NoiseTestForm::kReference);

// Byte map (1 background, 0 ink, rows of `stride` bytes): every interior
// background pixel with at least five ink neighbours (of eight, judged on an
// unchanged copy) becomes ink. Without memory for the copy the map stays.
void FillBitmapGaps(uint8_t* byteMap, int32_t width, int32_t height, int32_t stride);

// Writes 0 into the byte map (rows of `stride` bytes) wherever the label map
// (rows of `width` labels) holds a label.
void MarkLabelledPixels(const LabelMap& map, uint8_t* byteMap, int32_t width, int32_t height, int32_t stride);

// Writes every pixel of the byte map into the image bits: a non-zero byte sets
// the bit (background), a zero byte clears it (ink). Padding bits stay.
void PackByteMaskToBits(const base::BITMAPPTR& image, const uint8_t* byteMap, int32_t width, int32_t height,
                        int32_t imageStride, int32_t byteMapStride);

// Writes 0 into `out` (width x height bytes, filled with 0xFF by the caller,
// rows in the image's order) for every ink pixel of a 1-bit glyph image.
// Returns 1.
int UnpackBitsToByteMask(const base::BITMAPPTR& image, uint8_t* out);

}  // namespace lexiscope::alphabetic
