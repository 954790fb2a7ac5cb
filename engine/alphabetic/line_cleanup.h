// Italic detection and line clean-up passes of the alphabetic recogniser: the
// italic flag every later pass receives, the re-match of glyphs whose best
// candidates are too close on the second model set, the removal of unreliable
// glyphs at the line's ends and of spurious word spaces, and the column crop
// the split passes build their pieces with (classes -> words).
//
//   DetectItalicLine             1 when the line's glyphs lean to the right
//   DistinctAlternativeRatio     how far the best non-look-alike lies behind the best
//   ReclassifyAmbiguousGlyphs    re-match close calls on the second model set
//   TrimLineNoise                unreliable ends, stray apostrophes, spurious spaces
//   DropSpuriousSeparators       the word-space rules alone (second form)
//   CropGlyphColumns             a column range of a glyph bitmap, trimmed to its inked rows
//
// Notes:
//  1. One implementation for every instance; what differs (distance limits,
//     thresholds, the separator rule form, the letters-and-digits variants,
//     the Thai cluster classes) comes from a per-instance policy table.
//  2. Glyph bitmaps are width x height bytes, 0 ink, any other value
//     background, stored bottom row first.
#pragma once

#include <cstdint>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/instances.h"

namespace lexiscope::alphabetic {

struct AlphabeticLineContext;

// Result of DistinctAlternativeRatio when no candidate outside the best
// class's look-alikes exists (or the best distance is 0).
constexpr uint16_t kNoDistinctAlternative = 255;

// Decides whether the glyphs of `line` (each must still carry its bitmap) lean
// to the right. A best class at or beyond the instance's class count is set to
// the last class, in the record too. Returns 1 for italic, 0 for upright (also
// for a null line or one with no countable ink).
int DetectItalicLine(InstanceId instance, GlyphRecord* line);

// Distance of the first candidate that is not a look-alike partner of the best
// class, as a percentage of the best distance (saturated to 65535);
// kNoDistinctAlternative with fewer than two candidates, when every other
// candidate is a partner, or when the best distance is 0. Thai stacked
// clusters take the second candidate whatever its class.
uint16_t DistinctAlternativeRatio(InstanceId instance, const CandidateList& candidates,
                                  const ConfusionGroups& groups);

// Re-matches every glyph of `line` whose DistinctAlternativeRatio is below the
// word-status threshold against the second model set of context.instance and
// takes the new reading under the instance's class rules; records left without
// candidates are removed from `list`. English form: returns 1, or 0 when a
// match fails for lack of memory. Thai form: runs on italic lines only and
// returns 1 when any glyph's list was merged with a new reading. `mask` is the
// call's class mask, `mode` the word-list mode of IsDictionaryWord.
int ReclassifyAmbiguousGlyphs(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list, uint8_t italic,
                              const ClassMask& mask, int16_t mode);

// Removes unreliable glyphs at both ends of `line`, stray apostrophes and word
// spaces that split numbers or stand before punctuation (records go back to
// `list`). typicalHeight is the line's typical glyph height.
void TrimLineNoise(InstanceId instance, GlyphList& list, GlyphRecord* line, uint16_t typicalHeight);

// The word-space rules of TrimLineNoise alone, in their second form (a space
// between two symbols goes only before an opening parenthesis).
void DropSpuriousSeparators(InstanceId instance, GlyphList& list, GlyphRecord* line, uint16_t typicalHeight);

// Copies columns firstColumn..lastColumn (inclusive) of a rowLength x rowCount
// glyph bitmap, keeping only the rows from the lowest to the highest with ink
// in those columns; piece.bottom and piece.top (on entry the bitmap box's) are
// moved to those rows. Columns without ink keep the box and copy its full
// height (rows beyond the bitmap come out as background). piece.left and
// piece.right are not touched. Returns a bitmap from DriverMalloc (plain
// malloc) that the caller owns: a glyph record may take it, std::free releases
// it. Null when the columns lie outside the bitmap, the bitmap is null or
// memory runs out (bottom and top are then already written).
uint8_t* CropGlyphColumns(const uint8_t* bitmap, base::Rect16& piece, int32_t rowLength, int32_t rowCount,
                          int32_t firstColumn, int32_t lastColumn);

}  // namespace lexiscope::alphabetic
