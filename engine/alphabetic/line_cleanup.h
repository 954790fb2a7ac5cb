// Italic detection and line clean-up passes of the alphabetic recogniser: the
// italic flag every later pass receives, the re-classification of glyphs whose
// two best candidates are too close, and the trimming of unreliable glyphs at
// the line's ends (classes -> words).
//
//   DetectItalicLine, ReclassifyAmbiguousGlyphs, TrimLineNoise
//
// Placeholder: no line is italic and nothing is re-classified or trimmed until
// the clean-up passes are built.
#pragma once

#include <cstdint>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/instances.h"

namespace lexiscope::alphabetic {

struct AlphabeticLineContext;

// True when the line's reliable glyphs lean to the right.
bool DetectItalicLine(InstanceId instance, const GlyphRecord* line);

// Re-matches glyphs whose two best candidates are too close with the second
// model set. The reference pipeline ignores the result.
bool ReclassifyAmbiguousGlyphs(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list,
                               uint16_t typicalWidth, uint16_t typicalHeight, uint8_t italic, const ClassMask& mask,
                               int16_t mode);

// Removes unreliable glyphs at both ends of the line and separators inside
// runs of digits or symbols.
void TrimLineNoise(InstanceId instance, GlyphList& list, GlyphRecord* line, uint16_t typicalWidth,
                   uint16_t typicalHeight);

}  // namespace lexiscope::alphabetic
