// Italic detection and line clean-up passes (see line_cleanup.h).
// Placeholder: reports no italic and leaves every glyph until the clean-up
// passes are built.
#include "engine/alphabetic/line_cleanup.h"

namespace lexiscope::alphabetic {

bool DetectItalicLine(InstanceId, const GlyphRecord*) { return false; }

bool ReclassifyAmbiguousGlyphs(AlphabeticLineContext&, GlyphRecord*, GlyphList&, uint16_t, uint16_t, uint8_t,
                               const ClassMask&, int16_t) {
    return false;
}

void TrimLineNoise(InstanceId, GlyphList&, GlyphRecord*, uint16_t, uint16_t) {}

}  // namespace lexiscope::alphabetic
