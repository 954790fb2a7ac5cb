// Single-glyph path of the Greek, Cyrillic and Turkish instances
// (EngineRecognizeGlyph): label a small 1-bit image, drop specks, join the
// rest into one glyph and classify it (glyph image -> one character).
//
//   RecognizeSingleGlyph   one glyph image -> candidate codes
#pragma once

#include <cstdint>

#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/line_context.h"
#include "engine/base/bitmap.h"

namespace lexiscope::alphabetic {

// Recognises glyphImage (1 bit per pixel) as one character.
//   context     the instance's context with its classifier parameters
//   glyphList   an empty list (null pool); the caller frees it with
//               FreeGlyphList whatever the result
//   flags, mode the class flags and sub-language, as for a line (the flags
//               are widened and the language mask built the same way)
// Pieces of at most 7 ink pixels are dropped, the others joined into the
// leftmost one. Returns 1 when a glyph was classified: the first record of
// the list's line then holds the candidates as output codes, best first (an
// empty list when nothing matched); 0 when the image is unusable, holds no
// piece above a speck, or memory runs out.
int RecognizeSingleGlyph(AlphabeticLineContext& context, const base::BITMAPPTR& glyphImage, GlyphList& glyphList,
                         uint16_t flags, int16_t mode);

}  // namespace lexiscope::alphabetic
