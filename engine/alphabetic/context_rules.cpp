// Context rules (see context_rules.h).
// Placeholder: leaves every glyph as it is until the context rules are built.
#include "engine/alphabetic/context_rules.h"

namespace lexiscope::alphabetic {

void ApplyContextRules(AlphabeticLineContext&, GlyphList&, GlyphRecord*, const uint8_t*, uint16_t, uint16_t,
                       uint8_t) {}

void FixUrlAndEmailRuns(InstanceId, GlyphRecord*, GlyphList&, uint16_t) {}

}  // namespace lexiscope::alphabetic
