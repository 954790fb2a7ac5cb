// Split traits of the Greek, Cyrillic, Turkish and letters-and-digits
// instances: the shared split passes (glyph_split.cpp, glyph_split_words.cpp)
// with each instance's switches, look-alike refusals of the single-column
// split and, for Greek, its own distance limits (glyphs -> classes).
//
//   kGreekSplitTraits, kCyrillicSplitTraits, kTurkishSplitTraits   second generation
//   kLettersDigitsSplitTraits                                      first generation, no '&' class
//
// Notes:
//  1. Codes are the instances' own 8-bit codes: Windows-1253 (Greek), 1251
//     (Cyrillic) and 1254 (Turkish); 0xFD is the Greek small upsilon with
//     tonos, the Cyrillic small e and the Turkish dotless i.
#include "engine/alphabetic/glyph_split.h"
#include "engine/alphabetic/glyph_split_internal.h"
#include "engine/alphabetic/position_flags.h"

namespace lexiscope::alphabetic {

using namespace split_detail;

namespace {

constexpr uint8_t kCodeFD = 0xFD;          // upsilon with tonos / small e / dotless i
constexpr uint8_t kGreekCapitalTau = 0xD4;
constexpr uint8_t kGreekSmallTau = 0xF4;
constexpr uint8_t kGreekCapitalPi = 0xD0;
constexpr uint8_t kGreekSmallPi = 0xF0;
constexpr uint8_t kGreekSmallSigma = 0xF3;
constexpr uint8_t kGreekSmallEtaTonos = 0xDE;
constexpr uint8_t kSmallUDiaeresis = 0xFC;
constexpr uint8_t kCapitalUDiaeresis = 0xDC;

// Refusals below this first distance of the glyph.
constexpr int kRefuseBelow = 2100;

// Low-confidence limits.
constexpr int kLimitStrokeLetters = 1700;
constexpr int kLimitWidePi = 1600;
constexpr int kLimitWideSigma = 1400;
constexpr int kLimitMarked = 1900;
constexpr int kLimitUnmarked = 1800;
constexpr int kVeryPoor = 2500;

int FirstDistance(const GlyphRecord& g) { return g.candidates.count > 0 ? g.candidates.distances[0] : 0xFFFF; }

// Rows every form refuses: W or w into two v, m into r and n.
bool SharedRefusals(uint16_t g, uint16_t l, uint16_t r) {
    return (IsCodeIn(g, "Ww") && IsCodeIn(l, "vV") && IsCodeIn(r, "vV")) || (g == 'm' && l == 'r' && r == 'n');
}

// Rows of the Greek, Cyrillic and Turkish forms.
bool SecondGenerationRefusals(const GlyphRecord& glyph, uint16_t g, uint16_t l, uint16_t r) {
    if (SharedRefusals(g, l, r)) return true;
    if (g == 'd' && l == 'c' && r == 'l') return true;
    if (g == 'M' && l == 'n' && r == 'n' && FirstDistance(glyph) < kRefuseBelow) return true;
    return g == 'h' && IsCodeIn(l, "1Il") && r == kCodeFD && FirstDistance(glyph) < kRefuseBelow;
}

bool GreekRefuses(const GlyphRecord& glyph, uint16_t g, uint16_t l, uint16_t r) {
    return SecondGenerationRefusals(glyph, g, l, r) ||
           (g == 'm' && (l == kGreekCapitalTau || l == kGreekSmallTau) && r == 'n');
}

bool CyrillicRefuses(const GlyphRecord& glyph, uint16_t g, uint16_t l, uint16_t r) {
    return SecondGenerationRefusals(glyph, g, l, r);
}

bool TurkishRefuses(const GlyphRecord& glyph, uint16_t g, uint16_t l, uint16_t r) {
    return SecondGenerationRefusals(glyph, g, l, r) || (g == 'n' && l == 'r' && r == kCodeFD) ||
           ((g == kSmallUDiaeresis || g == kCapitalUDiaeresis) && l == 'i' && r == 'i');
}

bool LettersDigitsRefuses(const GlyphRecord&, uint16_t g, uint16_t l, uint16_t r) { return SharedRefusals(g, l, r); }

// Greek limits: stroke letters, wide pi and sigma, and flat wide glyphs.
int GreekLimit(const GlyphRecord& glyph, uint16_t code, int th) {
    const int gw = Width(glyph);
    const int gh = Height(glyph);
    if (IsCodeIn(code, "hMmwW")) return kLimitStrokeLetters;
    if ((code == kGreekCapitalPi || code == kGreekSmallPi) && 10 * gw > 13 * th) return kLimitWidePi;
    if (code == kGreekSmallSigma && 10 * gw > 13 * th) return kLimitWideSigma;
    const uint16_t expected =
        glyph.candidates.count > 0 ? ClassPositionWord(InstanceId::kGr, glyph.candidates.classes[0]) : 0;
    if (10 * gw > 15 * gh && (expected & kPosFlatMark) == 0) return kLimitStrokeLetters;
    return glyph.contextMark ? kLimitMarked : kLimitUnmarked;
}

// Greek small eta with tonos: tried when very poor, or when its second
// reading is within 20 %.
int GreekClassRule(const GlyphRecord& glyph, uint16_t code, int t) {
    if (code != kGreekSmallEtaTonos) return -1;
    const int d0 = glyph.candidates.distances[0];
    const int d1 = SecondDistance(glyph.candidates);
    return t > kVeryPoor || (glyph.candidates.count >= 2 && 10 * d1 < 12 * d0) ? 1 : 0;
}

}  // namespace

constexpr SplitTraits kGreekSplitTraits{
    .wideLineMargin = false,
    .greedyLeftEdgeClause = false,
    .greedyVwLookahead = true,
    .wideMwException = false,
    .trademarkAndQuoteRules = false,
    .pieceClassChecks = true,
    .rerankBeforeRefusals = true,
    .clearWordPerWord = true,
    .wordLetters = 21,
    .touchingPairCut = true,
    .lowPairCut = true,
    .touchingOnly = true,
    .mShapedPairs = "rn",
    .refusesPieces = GreekRefuses,
    .lowConfidenceLimit = GreekLimit,
    .lowConfidenceClassRule = GreekClassRule,
    .anyCandidatePieces = true,
};

constexpr SplitTraits kCyrillicSplitTraits{
    .wideLineMargin = false,
    .greedyLeftEdgeClause = false,
    .greedyVwLookahead = true,
    .wideMwException = false,
    .trademarkAndQuoteRules = false,
    .pieceClassChecks = true,
    .rerankBeforeRefusals = true,
    .clearWordPerWord = true,
    .wordLetters = 22,
    .touchingPairCut = true,
    .lowPairCut = true,
    .touchingOnly = true,
    .mShapedPairs = "rn",
    .refusesPieces = CyrillicRefuses,
    .anyCandidatePieces = true,
};

constexpr SplitTraits kTurkishSplitTraits{
    .wideLineMargin = false,
    .greedyLeftEdgeClause = false,
    .greedyVwLookahead = true,
    .wideMwException = false,
    .trademarkAndQuoteRules = false,
    .pieceClassChecks = true,
    .rerankBeforeRefusals = true,
    .clearWordPerWord = true,
    .wordLetters = 21,
    .touchingPairCut = true,
    .lowPairCut = true,
    // rn, and ın and nı (0xFD: dotless i).
    .mShapedPairs = "rn\xFDnn\xFD",
    // rı.
    .nShapedPairs = "r\xFD",
    .mShapedStemLetter = 0xFD,
    .refusesPieces = TurkishRefuses,
    .anyCandidatePieces = true,
};

constexpr SplitTraits kLettersDigitsSplitTraits{
    .wideLineMargin = true,
    .greedyLeftEdgeClause = true,
    .greedyVwLookahead = false,
    .wideMwException = true,
    .trademarkAndQuoteRules = false,
    .pieceClassChecks = false,
    .rerankBeforeRefusals = true,
    .clearWordPerWord = true,
    .wordLetters = 15,
    .refusesPieces = LettersDigitsRefuses,
};

}  // namespace lexiscope::alphabetic
