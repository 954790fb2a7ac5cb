// Web and e-mail address repair (declared in context_rules.h).
// Placeholder: changes no line until the repair is built.
#include "engine/alphabetic/context_rules.h"

namespace lexiscope::alphabetic {

void FixUrlAndEmailRuns(InstanceId, GlyphRecord*, GlyphList&, uint16_t) {}

}  // namespace lexiscope::alphabetic
