// Glyph split and merge passes of the alphabetic recogniser: touching glyphs
// are cut at profile minima and broken pieces joined, each change judged by
// re-classification and the word list (glyphs -> classes).
//
//   SplitTouchingGlyphs, SplitLowConfidenceGlyphs                  split passes
//   MergeBrokenGlyphs, MergeNarrowPairsByDictionary,
//   MergeOverlappingGlyphs                                          merge passes
//
// Placeholder: keeps every glyph as it is until the split and merge passes are
// built.
#pragma once

#include <cstdint>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/glyph_pool.h"
#include "engine/base/bitmap.h"

namespace lexiscope::alphabetic {

struct AlphabeticLineContext;

// Cuts over-wide or poorly recognised glyphs of every line into classified
// pieces; measures the typical glyph size itself.
void SplitTouchingGlyphs(AlphabeticLineContext& context, GlyphList& list, uint8_t italic, const ClassMask& mask,
                         const base::BITMAPPTR& image, bool wide, int16_t mode);

// Splits poorly recognised glyphs at their best column; true when any glyph
// was split (the pipeline then measures the baseline again).
bool SplitLowConfidenceGlyphs(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list,
                              uint16_t typicalWidth, uint16_t typicalHeight, uint8_t italic, const ClassMask& mask,
                              const uint8_t* charTypes, int16_t mode);

// Joins adjacent pieces into one glyph when re-classification and the word
// list accept the union. The result is not used by the pipelines.
bool MergeBrokenGlyphs(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list, uint16_t typicalWidth,
                       uint16_t typicalHeight, uint8_t italic, const base::BITMAPPTR& image, const ClassMask& mask,
                       int16_t mode);

// Joins two narrow neighbours of a word missing from the word list when the
// word then passes.
bool MergeNarrowPairsByDictionary(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list,
                                  uint16_t typicalWidth, uint16_t typicalHeight, uint8_t italic,
                                  const base::BITMAPPTR& image, const ClassMask& mask, int16_t mode);

// Joins pieces whose columns overlap widely when the word then passes.
bool MergeOverlappingGlyphs(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list,
                            uint16_t typicalWidth, uint16_t typicalHeight, uint8_t italic,
                            const base::BITMAPPTR& image, const ClassMask& mask, int16_t mode);

}  // namespace lexiscope::alphabetic
