// Loose marks of the English instance: on small text read at double size the
// dot of an i or the hook of an f may come apart from its stem (the grouping
// and the broken-glyph merge, bound by their limits, leave it alone). The
// classifier reads such a piece as a mark (" ' = - *), and a mark inside a
// word cuts it in two for the word at the point ("o1"lcloth", "lit"ted"). This
// pass joins the mark to the letter below it when the joined glyph reads a
// letter that makes the word one the word list knows (glyphs -> classes,
// after the first context pass).
//
//   IsLooseMarkOver   whether a glyph is a small mark over a neighbour's columns
//   JoinLooseMarks    the pass over one line
//
// Notes:
//  1. A loose mark is at most a third of the typical height tall and at most
//     the typical width wide, its bottom lies above the middle of the letter
//     it shares columns with, and that letter is at least half the typical
//     height tall; the mark reads as neither a letter nor a digit.
//  2. The joined glyph is classified and placed by the merge passes' own
//     primitives (MakeMergeTrial, ApplyTwoPieceMerge). It is kept only when it
//     reads a lower-case letter within the merge passes' word limit (2100)
//     and the word through the mark, with the joined letter in place of the
//     two pieces, is one the word list knows, while the word read without the
//     mark is not.
//  3. Integer arithmetic throughout; scores are raw classifier distances
//     (lower is better).
#pragma once

#include <cstdint>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/glyph_pool.h"

namespace lexiscope::alphabetic {

struct AlphabeticLineContext;

// True when `mark` is a loose mark over `letter` (note 1): th and tw are the
// line's typical height and width.
bool IsLooseMarkOver(InstanceId id, const GlyphRecord& mark, const GlyphRecord& letter, uint16_t tw, uint16_t th);

// The pass: each loose mark of the line is tried joined with the letter
// before it, then with the letter after it, and the first join that note 2
// accepts replaces the two records by one. `mode` is the word-list mode of
// IsDictionaryWord. Returns true when a mark was joined; false also when the
// line is null or a trial cannot be classified (joins made stay).
bool JoinLooseMarks(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list, uint16_t tw, uint16_t th,
                    uint8_t italic, const ClassMask& mask, int16_t mode);

}  // namespace lexiscope::alphabetic
