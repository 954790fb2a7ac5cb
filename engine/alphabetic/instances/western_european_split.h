// Split passes of the Western European instance (glyphs -> classes): touching
// letters cut with the help of the stroke width measured on the line image,
// poorly read glyphs split at one column with the sub-language's word test,
// and a second cut of the wider piece when a glyph held three letters.
//
//   SplitTouchingGlyphs        wide or doubtful glyphs, three runs per line
//   CutWideGlyph               cut search, cut evaluation, single-column fallback
//   SplitLowConfidenceGlyphs   poorly read glyphs, with shape tests for n U H d
//   SplitGlyphAtColumn         one cut chosen by scores and the word test (two rule sets)
//   BuildWordWithRepeatedGlyph, CheckPieceWord   the word around a glyph and its pieces
//
// Notes:
//  1. The cut search, the cut evaluation, the greedy walk, the deskew and the
//     piece insertion are the shared ones (glyph_split.h).
//  2. A stroke width of 0 (the touching test found no ink to measure) is no
//     evidence: it admits no glyph through the shape tests, never accepts a
//     cut by its thin neck and never lifts a look-alike refusal; a cut glyph
//     measures its own stroke width when the last one measured was 0.
#pragma once

#include <cstdint>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/line_context.h"
#include "engine/base/bitmap.h"

namespace lexiscope::alphabetic::weu {

// The two rule sets of the single-column split: the one the low-confidence
// pass asks for, and the one CutWideGlyph falls back on.
enum class ColumnSplitRules : uint8_t { kLowConfidence, kWideFallback };

// What SplitGlyphAtColumn is asked.
struct ColumnSplitRequest {
    ColumnSplitRules rules = ColumnSplitRules::kLowConfidence;
    uint16_t reference = 0;   // K: the distance a piece must beat
    uint8_t splitMode = 0;    // 0 fallback; 1 'h'/'b' in an unknown word, 2 '&', 3 known word, 4 unknown word
    ClassMask mask{};
    int16_t wordMode = 0;     // sub-language of the word test
    uint8_t italic = 0;       // the line is italic (low-confidence rules)
    int32_t strokeWidth = 0;  // measured stroke width (fallback rules)
};

// Cuts wide and doubtful glyphs of every line of the list. deskew: italic
// glyphs are sheared upright before the cut (the first run on a line only).
void SplitTouchingGlyphs(AlphabeticLineContext& context, GlyphList& list, uint8_t italic, const ClassMask& mask,
                         const base::BITMAPPTR& image, int16_t mode, bool deskew);

// Cuts one glyph: profiles, FindCutColumns, EvaluateGlyphCut for one or two
// columns, the greedy walk for more, else SplitGlyphAtColumn with the
// fallback rules and, when exactly two columns were found, a second cut of
// the wider piece. False when its profiles cannot be allocated or no cut was
// made by the fallback.
bool CutWideGlyph(AlphabeticLineContext& context, GlyphList& list, GlyphRecord& glyph, uint16_t tw, uint16_t th,
                  const ClassMask& mask, int16_t mode, const base::BITMAPPTR& image, int32_t strokeWidth);

// Splits poorly read glyphs of the line at their best column; true when any
// glyph was split. False at once when a profile cannot be allocated.
bool SplitLowConfidenceGlyphs(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list, uint16_t tw,
                              uint16_t th, uint8_t italic, const base::BITMAPPTR& image, const ClassMask& mask,
                              const uint8_t* charTypes, int16_t mode);

// Tries every column of little ink (inkCounts: the glyph's column ink
// counts); the best pair of pieces replaces the glyph: the left piece as a
// new record before it, the glyph as the right piece. True when split.
bool SplitGlyphAtColumn(AlphabeticLineContext& context, GlyphList& list, GlyphRecord& glyph, uint16_t tw,
                        uint16_t th, const uint16_t* inkCounts, const ColumnSplitRequest& request);

// Look-alike refusals of a division at column `cut` into pieces reading
// leftCode and rightCode (the glyph's column ink counts for the neck test of
// the fallback rules): true refuses it.
bool RefusesDivision(const GlyphRecord& glyph, uint16_t leftCode, uint16_t rightCode, const uint16_t* inkCounts,
                     int cut, const ColumnSplitRequest& request);

// The glyph's word (records up to a separator or symbol, at most 31, codes
// lower-cased in Windows-1252) with the glyph's letter written n times at
// *index; *length receives the letters collected. word needs 31 + n bytes.
void BuildWordWithRepeatedGlyph(const GlyphRecord& glyph, char* word, int* index, int* length, int n);

// Writes the n pieces' lower-cased letters into word at index and asks the
// sub-language's word test; when it accepts, the n distances become 5/6 and
// the answer is true. A digit or symbol piece answers false.
bool CheckPieceWord(uint16_t* distances, const uint16_t* classes, int n, char* word, int index, int16_t mode);

}  // namespace lexiscope::alphabetic::weu
