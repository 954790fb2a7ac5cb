// Word-space insertion of the alphabetic recogniser: a classified line is
// divided into words by separator records put into the blank column runs
// between glyphs (classes -> words). Two widths are derived from the gap
// statistics: below the space width a gap is never a word space, above the
// separator gap it always is; between them the shapes and classes on both
// sides decide, since thin strokes (l, I, 1, |) leave wide gaps inside words.
//
//   InsertWordSpaces                 divide a line into words
//   MakeSeparatorRecord, MakeBlankSeparator, MakeWordSpaceRecord
//                                    turn a record into a word-space record
//   DigitLikeClass                   0 letter, 1 digit or symbol, 2 vertical stroke
//   WordSpaceWidth, ResetWordSpaceWidthsForTests   the instance's last space width
//
// Notes:
//  1. Gap statistics keep every gap at its full width (a gap of 256 columns or
//     more is not folded modulo 256).
//  2. The space width of the last line that completed is kept per instance;
//     the word passes that split run-together words read it.
//  3. Lines of small glyphs (typical width below 40, as small screen text
//     read at double size) whose gaps fall into two groups, letter gaps and
//     word gaps at least twice as wide on average, take their widths from the
//     groups when the mean-gap space width reaches into the word gaps.
//  4. On italic lines, small or large, the gaps (for the statistics and for
//     the separators) are measured between the ink of neighbouring glyphs on
//     the rows both have ink, when that is wider than the box gap: the tail
//     of an italic f, p, j or g reaches left under the word before it and
//     leaves no box gap at a word space ("camefrom", "souborje" on a pen
//     still as on a screenshot). A space under such an overhang starts at
//     the glyph after it.
//  5. On upright lines the tail of a j reaches left under the letter before
//     it and shrinks the box gap of a word space before it ("souborje",
//     "nieje"): the gap before a j is measured between the ink on the rows
//     both glyphs share when that alone is above the width that always
//     makes a word space.
//  6. Notes 3 to 5 hold in both insertions for the instances whose profile
//     asks for them: all that read running text (English, Western and
//     Central European, Greek, Cyrillic, Turkish), not letters-and-digits.
#pragma once

#include <cstdint>

#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/instances.h"

namespace lexiscope::alphabetic {

// Distances a word-space record carries in all ten candidate slots.
constexpr uint16_t kSeparatorDistance = 4112;
// Gaps recorded per line at most.
constexpr int kMaxRecordedGaps = 256;

// The word-gap kind of a class: 2 for the vertical strokes l, I, 1 and |; 1
// for o, O, the digits 0 and 2-9 and the ASCII symbols; 0 for other letters
// and for classes outside the shared ASCII range.
int DigitLikeClass(InstanceId instance, int classIndex);

// Makes `record` a word-space record: separator 1, ten candidates 0 at
// distance 4112, position flags 0, and a bitmap of its box size with every
// byte 0 (owned by the record). False when the bitmap cannot be allocated
// (the record then has none).
bool MakeSeparatorRecord(GlyphRecord& record);
// The same with only the separator flag and the blank bitmap: candidates and
// position flags stay as they are (the Western European form's separators).
bool MakeBlankSeparator(GlyphRecord& record);
// The word-space record the instance's insertion makes: the blank form
// where its profile asks for the Western European form, else the full one.
bool MakeWordSpaceRecord(InstanceId instance, GlyphRecord& record);

// The single glyphs a word-space insertion joined to the word before them
// (the separator before such a glyph removed, its gap doubtful), each with
// the removed separator's box and label, in line order; the pointers hold
// until the line's records change.
// Beside them the single glyphs that start a word and whose gap to the next
// glyph would have made a word space after a word of two glyphs (one glyph
// is no word yet: a lone o or a before a word), each with the box and label
// a separator there would take.
struct LoneGlyphJoins {
    static constexpr int kCapacity = 64;
    int count = 0;
    GlyphRecord* glyph[kCapacity] = {};
    base::Rect16 box[kCapacity] = {};
    int16_t label[kCapacity] = {};
    int heldCount = 0;
    GlyphRecord* held[kCapacity] = {};
    base::Rect16 heldBox[kCapacity] = {};
    int16_t heldLabel[kCapacity] = {};
};

// Inserts separator records between the classified glyphs of `line`.
// typicalWidth is the line's typical glyph width; italic the line's flag.
// An instance whose profile asks for the Western European form takes half
// the typical width as separator gap whenever the medium-gap estimate is
// below it, puts a separator in every gap between the two widths after two
// glyphs of a word unless a stroke holds the word together (before the last
// glyph only when 5 x the gap reaches 14 x the mean gap), and makes its
// separators with MakeBlankSeparator.
// True when the line was processed (also when the record pool ran out
// part-way); false when the column coverage or a separator bitmap cannot be
// allocated (separators inserted before stay). On success the instance's
// WordSpaceWidth becomes the line's space width unless keepWidth is false.
// `joins`, when given, receives the single glyphs joined to the word before.
bool InsertWordSpaces(InstanceId instance, GlyphRecord* line, GlyphList& list, uint16_t typicalWidth, bool italic,
                      bool keepWidth = true, LoneGlyphJoins* joins = nullptr);

// The two gap thresholds of the newer word-space insertion.
struct WordGapThresholds {
    uint16_t base;    // mean-gap threshold, at least a quarter of the typical width
    uint16_t gate;    // a gap must exceed this before a word space is considered
    uint16_t always;  // a gap above this is always a word space
};

// Thresholds of the newer generation from a line's gaps (gapCount lengths
// in line order, their sum), its record count, box width and height, the
// typical glyph width and the italic flag. Pure.
WordGapThresholds NewerWordGapThresholds(const uint16_t* gaps, int gapCount, int64_t gapSum, int recordCount,
                                         int lineWidth, int lineHeight, uint16_t typicalWidth, bool italic);

// Word-space insertion of the newer generation (Central European, Greek,
// Cyrillic, Turkish): the gap list keeps up to 256 gaps at their full width;
// a narrow upright glyph (l, I, 1, |, a slim 7) beside a digit-like or
// doubtful neighbour holds its word together; an instance whose profile asks
// for it holds narrow gaps on tall upright lines, takes the widths of small
// text from its gap groups (note 3) or measures italic gaps between the ink
// (note 4), and one that keeps the gate stores it as its WordSpaceWidth. True, or false when a buffer cannot be
// allocated (separators inserted before stay); an exhausted pool ends the
// walk with true. `joins`, when given, receives the single glyphs joined to
// the word before.
bool InsertWordSpacesNewer(InstanceId instance, GlyphRecord* line, GlyphList& list, uint16_t typicalWidth, bool italic,
                           LoneGlyphJoins* joins = nullptr);

// Space width of the last line of the instance that completed (0 at start;
// 0 for an id outside the ten, which keeps none).
uint16_t WordSpaceWidth(InstanceId instance);
// Every instance's space width back to 0 (tests only).
void ResetWordSpaceWidthsForTests();
// One instance's space width as if a line had just set it (tests only).
void SetWordSpaceWidthForTests(InstanceId instance, uint16_t width);

}  // namespace lexiscope::alphabetic
