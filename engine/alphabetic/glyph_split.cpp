// Split passes of the alphabetic recogniser (declared in split_merge.h).
// Placeholder: keeps every glyph whole until the split passes are built.
#include "engine/alphabetic/split_merge.h"

namespace lexiscope::alphabetic {

void SplitTouchingGlyphs(AlphabeticLineContext&, GlyphList&, uint8_t, const ClassMask&, const api::BITMAPPTR&, bool,
                         int16_t) {}

bool SplitLowConfidenceGlyphs(AlphabeticLineContext&, GlyphRecord*, GlyphList&, uint16_t, uint16_t, uint8_t,
                              const ClassMask&, const uint8_t*, int16_t) {
    return false;
}

}  // namespace lexiscope::alphabetic
