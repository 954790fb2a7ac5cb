// Context rules of the alphabetic recogniser: every glyph is revisited with
// its neighbours and the line metrics to re-decide look-alike characters, join
// multi-part glyphs and repair web and e-mail address runs (classes -> words).
//
//   ApplyContextRules      context pass (context_pass.cpp; helpers in context_pass.h)
//   FixUrlAndEmailRuns     address repair (url_repair.cpp)
#pragma once

#include <cstdint>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/instances.h"
#include "engine/base/bitmap.h"

namespace lexiscope::alphabetic {

struct AlphabeticLineContext;

// One round of the instance's context rules over the line: every glyph gets its
// confirmed byte set and its candidates re-ordered by its neighbours' types;
// '(' ')' pairs (and the rule set's pairs) may be joined into one record.
//   charTypes      the instance's CharTypeTable (one byte per class)
//   typicalHeight, typicalWidth   the line's glyph size (width at least 2/3 height)
//   italic         the line's italic verdict
//   finalStage     0 for the first round after the merge pass, 1 for the closing
//                  rounds (the English rules do not depend on it)
// Instances without a context pass on the common frame are left unchanged.
void ApplyContextRules(AlphabeticLineContext& context, GlyphList& list, GlyphRecord* line, const uint8_t* charTypes,
                       uint16_t typicalHeight, uint16_t typicalWidth, uint8_t italic, uint8_t finalStage);

// The same with the line's class mask and 1-bpp image (lineImage may be null:
// rules that read the image then do nothing), which the newer instances'
// rule sets use. Returns 1, or 0 when a rule set failed and the line has to
// fail (the Western European o-umlaut recovery could not recognise its cut).
int ApplyContextRules(AlphabeticLineContext& context, GlyphList& list, GlyphRecord* line, const uint8_t* charTypes,
                      uint16_t typicalHeight, uint16_t typicalWidth, uint8_t italic, uint8_t finalStage,
                      const ClassMask& mask, const base::BITMAPPTR* lineImage);

// Rewrites separators and look-alike readings around a "www" run or a narrow
// at sign; other lines are left alone.
void FixUrlAndEmailRuns(InstanceId instance, GlyphRecord* line, GlyphList& list, uint16_t typicalWidth);

}  // namespace lexiscope::alphabetic
