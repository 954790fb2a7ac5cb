// Context pass of the alphabetic recogniser (declared in context_rules.h).
// Placeholder: leaves every glyph as it is until the context pass is built.
#include "engine/alphabetic/context_rules.h"

namespace lexiscope::alphabetic {

void ApplyContextRules(AlphabeticLineContext&, GlyphList&, GlyphRecord*, const uint8_t*, uint16_t, uint16_t, uint8_t,
                       uint8_t) {}

}  // namespace lexiscope::alphabetic
