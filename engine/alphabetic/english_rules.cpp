// English look-alike rules of the alphabetic recogniser (see english_rules.h).
#include "engine/alphabetic/english_rules.h"

#include "engine/alphabetic/line_context.h"

namespace lexiscope::alphabetic {

void ConfusableGlyphRules(AlphabeticLineContext&, GlyphList&, GlyphRecord*, CandidateList&, uint8_t, uint16_t,
                          uint8_t, uint8_t, uint16_t, uint16_t, uint8_t, uint8_t) {}

}  // namespace lexiscope::alphabetic
