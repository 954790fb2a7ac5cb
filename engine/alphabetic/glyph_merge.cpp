// Merge passes of the alphabetic recogniser (declared in split_merge.h).
// Placeholder: joins nothing until the merge passes are built.
#include "engine/alphabetic/split_merge.h"

namespace lexiscope::alphabetic {

bool MergeBrokenGlyphs(AlphabeticLineContext&, GlyphRecord*, GlyphList&, uint16_t, uint16_t, uint8_t,
                       const api::BITMAPPTR&, const ClassMask&, int16_t) {
    return false;
}

bool MergeNarrowPairsByDictionary(AlphabeticLineContext&, GlyphRecord*, GlyphList&, uint16_t, uint16_t, uint8_t,
                                  const api::BITMAPPTR&, const ClassMask&, int16_t) {
    return false;
}

bool MergeOverlappingGlyphs(AlphabeticLineContext&, GlyphRecord*, GlyphList&, uint16_t, uint16_t, uint8_t,
                            const api::BITMAPPTR&, const ClassMask&, int16_t) {
    return false;
}

}  // namespace lexiscope::alphabetic
