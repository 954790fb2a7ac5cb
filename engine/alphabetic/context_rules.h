// Context rules of the alphabetic recogniser: every glyph is revisited with
// its neighbours and the line metrics to re-decide look-alike characters, join
// multi-part glyphs and repair web and e-mail address runs (classes -> words).
//
//   ApplyContextRules, FixUrlAndEmailRuns
//
// Placeholder: changes no glyph until the context rules are built.
#pragma once

#include <cstdint>

#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/instances.h"

namespace lexiscope::alphabetic {

struct AlphabeticLineContext;

// One round of the instance's context rules over the line; finalStage is 0 for
// the first round after the merge pass and 1 for the closing rounds.
void ApplyContextRules(AlphabeticLineContext& context, GlyphList& list, GlyphRecord* line, const uint8_t* charTypes,
                       uint16_t typicalHeight, uint16_t typicalWidth, uint8_t italic, uint8_t finalStage);

// Rewrites separators and look-alike readings around a "www" run or a narrow
// at sign; other lines are left alone.
void FixUrlAndEmailRuns(InstanceId instance, GlyphRecord* line, GlyphList& list, uint16_t typicalWidth);

}  // namespace lexiscope::alphabetic
