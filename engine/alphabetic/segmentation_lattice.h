// Segmentation lattice of the English instance: re-reads one over-segmented
// glyph as a word. Every run of one to four consecutive pieces between the
// glyph's cut columns is classified, the cheapest groupings of the pieces
// into characters are found by dynamic programming, their readings are
// searched in the English word list (pruned by the list's prefix answer) and
// by token rules (numbers, prices, times), and the glyph is replaced by one
// glyph per character of the best reading (glyphs -> words). Not connected to
// a line pipeline yet.
//
//   SegmentationLattice      the whole search and its application
//   LatticeLookupWord        word-list answer with the first differing letter
//   LatticeStripSuffixes     the English inflection rules over LatticeLookupWord
//
// Notes
//  1. At most 80 pieces (79 cuts); more cuts are refused (false, nothing changed).
//  2. One zeroed work area per call holds the nodes, the programme's cells,
//     the paths and the results; it is released before the call returns.
#pragma once

#include <cstdint>

#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/line_context.h"

namespace lexiscope::alphabetic {

// Pieces of one glyph the lattice takes.
constexpr int kLatticeMaxPieces = 80;
// Characters a piece run may form (spans 1..4).
constexpr int kLatticeMaxSpan = 4;

// Re-reads `glyph` of `line` (in list) cut at cutCount offsets (columns from
// glyph.left, increasing, each inside the glyph). mode 1 reads the English
// attributes and tries inflections. reserved is not read. True when a result
// was found and applied; false when the cuts are unusable (more than 79, not
// increasing, outside the glyph), the glyph has no bitmap, memory runs out or
// nothing was found.
bool SegmentationLattice(AlphabeticLineContext& context, const void* reserved, GlyphList& list, GlyphRecord* line,
                         GlyphRecord* glyph, int cutCount, const int16_t* cuts, uint16_t typicalWidth,
                         uint16_t typicalHeight, uint8_t italic, int16_t mode);

// 0 when the word is accepted (one-letter words always); for a word not in
// the list the 1-based position of the first letter in which its nearest
// list neighbours differ from it (1 at least); the word's length when it is
// listed but its mask shares no bit with mask (mode 1); -2 when no list is
// mapped, the length is outside 2..25 or its bucket is empty. *attribute
// receives the found word's mask byte (0 otherwise).
int LatticeLookupWord(int16_t mode, const char* word, uint16_t mask, uint8_t* attribute);

// 0 when a stem found by the English inflection rules is accepted; else the
// largest value the stem lookups returned (-2 when none was looked up).
int LatticeStripSuffixes(int16_t mode, const char* word, uint8_t* attribute);

}  // namespace lexiscope::alphabetic
