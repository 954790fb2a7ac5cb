// Glyph cutting of the alphabetic recogniser: cut search, cut evaluation and
// the two split passes (touching glyphs right after the first classification,
// poorly read glyphs after the merge and context passes).
// Work in progress: every glyph stays whole until the passes are filled in.
#include "engine/alphabetic/glyph_split.h"

#include "engine/alphabetic/split_merge.h"

namespace lexiscope::alphabetic {

namespace {
constexpr SplitTraits kEnglishSplitTraits{true, true, false, true, true, false, false, false, kEnglishSplitWordLetters};
constexpr SplitTraits kCentralEuropeanSplitTraits{false, false, true, false, false, true, true, true,
                                                  kCentralEuropeanSplitWordLetters};
}  // namespace

const SplitTraits& SplitTraitsOf(InstanceId id) {
    return id == InstanceId::kEeu ? kCentralEuropeanSplitTraits : kEnglishSplitTraits;
}

bool ScoreGlyphPiece(AlphabeticLineContext&, const GlyphRecord&, int, int, uint16_t, uint16_t, const ClassMask&,
                     CutPiece&) {
    return false;
}
uint16_t GlyphScore(InstanceId, const GlyphRecord&) { return kNoPieceScore; }
int FindCutColumns(uint16_t*, const GlyphRecord&, uint16_t, const uint16_t*, const uint16_t*, bool) { return 0; }
int DecideOneCut(const PieceScorer&, int, int, uint16_t, bool, const std::function<bool(int, int)>&) { return 0; }
int DecideTwoCuts(const PieceScorer&, uint16_t*, int, uint16_t, bool) { return 0; }
int EvaluateGlyphCut(AlphabeticLineContext&, uint16_t*, int, const GlyphRecord&, uint16_t, uint16_t,
                     const ClassMask&) {
    return 0;
}
GlyphRecord* InsertSplitPieces(GlyphList&, GlyphRecord&, CutPiece&, uint8_t) { return nullptr; }
bool CutWideGlyph(AlphabeticLineContext&, GlyphList&, GlyphRecord&, uint16_t, uint16_t, const ClassMask&, bool,
                  int16_t) {
    return false;
}
int DeskewItalicGlyph(GlyphRecord&) { return 0; }
bool SplitGlyphAtColumn(AlphabeticLineContext&, GlyphList&, GlyphRecord&, uint16_t, uint16_t, const uint16_t*,
                        const SplitRequest&) {
    return false;
}
int BuildWordWithRepeatedGlyph(InstanceId, const GlyphRecord&, char*, int*, int* len, int, int) {
    if (len != nullptr) *len = 0;
    return 0;
}
bool CheckPieceWord(InstanceId, uint16_t*, const uint16_t*, int, char*, int, int16_t) { return false; }

void SplitTouchingGlyphs(AlphabeticLineContext&, GlyphList&, uint8_t, const ClassMask&, const api::BITMAPPTR&, bool,
                         int16_t) {}

bool SplitLowConfidenceGlyphs(AlphabeticLineContext&, GlyphRecord*, GlyphList&, uint16_t, uint16_t, uint8_t,
                              const ClassMask&, const uint8_t*, int16_t) {
    return false;
}

}  // namespace lexiscope::alphabetic
