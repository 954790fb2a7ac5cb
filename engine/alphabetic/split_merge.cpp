// Glyph split and merge passes (see split_merge.h).
// Placeholder: keeps every glyph until the split and merge passes are built.
#include "engine/alphabetic/split_merge.h"

namespace lexiscope::alphabetic {

// None of the five passes reads its parameters, so they stay unnamed; list and context come back
// untouched, and the order of calls cannot matter.
void SplitTouchingGlyphs(AlphabeticLineContext&, GlyphList&, uint8_t, const ClassMask&, const api::BITMAPPTR&, bool,
                         int16_t) {}

bool SplitLowConfidenceGlyphs(AlphabeticLineContext&, GlyphRecord*, GlyphList&, uint16_t, uint16_t, uint8_t,
                              const ClassMask&, const uint8_t*, int16_t) {
    // False matches the unchanged line; true would tell the pipeline to measure the baseline
    // again.
    return false;
}

bool MergeBrokenGlyphs(AlphabeticLineContext&, GlyphRecord*, GlyphList&, uint16_t, uint16_t, uint8_t,
                       const api::BITMAPPTR&, const ClassMask&, int16_t) {
    return false;
}

bool MergeNarrowPairsByDictionary(AlphabeticLineContext&, GlyphRecord*, GlyphList&, uint16_t, uint16_t, uint8_t,
                                  const api::BITMAPPTR&, const ClassMask&, int16_t) {
    // No word is looked up, so narrow neighbours stay separate records.
    return false;
}

bool MergeOverlappingGlyphs(AlphabeticLineContext&, GlyphRecord*, GlyphList&, uint16_t, uint16_t, uint8_t,
                            const api::BITMAPPTR&, const ClassMask&, int16_t) {
    // False holds even for pieces whose columns overlap fully.
    return false;
}

}  // namespace lexiscope::alphabetic
