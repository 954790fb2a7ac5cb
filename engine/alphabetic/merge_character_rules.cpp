// Character rules of the broken-glyph pass, per form (see
// merge_character_rules.h): Greek accents that stand apart from their
// capital, Cyrillic quote strokes and the two parts of ы, a raised trade-mark
// pair of the letters-and-digits instance, and the Western European mark
// pairs; then the vetoes and rescues of a two-piece merge.
//
//   GateSideRule    Greek, Cyrillic, letters-and-digits, Western European
//   VetoOrRescue    the shared vetoes and rescues and each form's own
//
// Characters are code-page bytes: Windows-1253 (Greek), 1251 (Cyrillic),
// 1252 (Western European), ASCII (Turkish letters tested here, and the
// letters-and-digits instance). A rule that needs a character the instance
// has no class for never holds there.
#include "engine/alphabetic/merge_character_rules.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/alphabetic/class_tables.h"

namespace lexiscope::alphabetic {
namespace {

// Windows-1253 letters the Greek rules name.
constexpr uint8_t kGrCapGamma = 0xC3, kGrCapEpsilon = 0xC5, kGrCapEta = 0xC7, kGrCapIota = 0xC9,
                  kGrCapKappa = 0xCA, kGrCapOmicron = 0xCF, kGrCapPi = 0xD0, kGrCapTau = 0xD4,
                  kGrCapIotaDialytika = 0xDA, kGrIotaTonos = 0xDF, kGrEpsilon = 0xE5, kGrEta = 0xE7,
                  kGrIota = 0xE9, kGrKappa = 0xEA, kGrLambda = 0xEB, kGrNu = 0xED, kGrOmicron = 0xEF, kGrPi = 0xF0,
                  kGrTau = 0xF4, kGrIotaDialytika = 0xFA, kGrCapEpsilonTonos = 0xB8, kGrCapEtaTonos = 0xB9,
                  kGrCapIotaTonos = 0xBA, kGrCapOmicronTonos = 0xBC, kGrLeftGuillemet = 0xAB,
                  kGrRightGuillemet = 0xBB;
// Windows-1251 letters the Cyrillic rules name.
constexpr uint8_t kRuCapHardSign = 0xDA, kRuCapYeru = 0xDB, kRuCapSoftSign = 0xDC, kRuHardSign = 0xFA,
                  kRuYeru = 0xFB, kRuSoftSign = 0xFC;
// Position flag bits and exact flag words read by the rules.
constexpr uint16_t kFlagXHeight = 0x02;
constexpr uint16_t kFlagTop = 0x04;
constexpr uint16_t kFlagDescender = 0x08;
constexpr uint16_t kFlagSmallMark = 0x10;
constexpr uint16_t kFlagRaised = 0x80;
constexpr uint16_t kFlagsRaisedQuote = 0x90;
constexpr uint16_t kFlagsHighComma = 0x880;

bool Is(uint8_t c, uint8_t a) { return c != 0 && c == a; }
bool IsOneOf(uint8_t c, const char* set) { return c != 0 && std::strchr(set, c) != nullptr; }
bool IsOneOf(uint8_t c, std::initializer_list<uint8_t> set) {
    return c != 0 && std::find(set.begin(), set.end(), c) != set.end();
}

uint8_t CharOf(InstanceId id, const GlyphRecord& g) {
    return g.candidates.count > 0 ? static_cast<uint8_t>(ClassCode(id, g.candidates.classes[0]) & 0xFF) : 0;
}
// The distance of a glyph's best candidate, as classified (no position test).
int FirstDistance(const GlyphRecord& g) {
    return g.candidates.count > 0 ? g.candidates.distances[0] : kUnclassifiedDistance;
}

bool IsGreek(const MergePairFacts& f) { return f.form->form == MergeForm::kGreek; }
bool IsCyrillic(const MergePairFacts& f) { return f.form->form == MergeForm::kCyrillic; }
bool IsWesternEuropean(const MergePairFacts& f) { return f.form->form == MergeForm::kWesternEuropean; }
// The Greek, Cyrillic and Turkish forms share some rules the others lack.
bool IsGreekCyrillicTurkish(const MergePairFacts& f) {
    return f.form->form == MergeForm::kGreek || f.form->form == MergeForm::kCyrillic ||
           f.form->form == MergeForm::kTurkish;
}

// Strokes: 1 I l |, and in Greek the capital and small iota.
bool IsStroke(const MergePairFacts& f, uint8_t c) {
    return IsOneOf(c, "1Il|") || (IsGreek(f) && IsOneOf(c, {kGrCapIota, kGrIota}));
}
// 'v' and 'V', in Greek also nu.
bool IsVee(const MergePairFacts& f, uint8_t c) { return IsOneOf(c, "Vv") || (IsGreek(f) && Is(c, kGrNu)); }
// 'r', in Greek also capital gamma.
bool IsArr(const MergePairFacts& f, uint8_t c) { return Is(c, 'r') || (IsGreek(f) && Is(c, kGrCapGamma)); }

// Greek accent mark: an apostrophe, or a comma or full stop placed high.
bool IsGreekAccent(uint8_t c, const GlyphRecord& g) {
    return Is(c, '\'') || (IsOneOf(c, ",.") && (g.positionFlags & kFlagRaised) != 0);
}
// Cyrillic quote piece: an apostrophe, a raised comma or full stop (flags
// exactly 0x90), or a short l or I.
bool IsCyrillicQuotePiece(uint8_t c, const GlyphRecord& g, int typicalHeight) {
    const int h = g.top - g.bottom + 1;
    return Is(c, '\'') || (IsOneOf(c, ",.") && g.positionFlags == kFlagsRaisedQuote) ||
           (IsOneOf(c, "lI") && 10 * h <= 6 * typicalHeight);
}
// First piece of a split ы.
bool IsSoftSignShape(uint8_t c) { return Is(c, 'b') || IsOneOf(c, {kRuCapHardSign, kRuCapSoftSign, kRuHardSign, kRuSoftSign}); }

// The small-mark pair of the Western European form: ' . ` , or I among any
// candidates of each glyph, neither taller than 3/4 of the typical height.
bool IsSmallMarkPairOf(const MergePairFacts& f) {
    const InstanceId id = f.form->instance;
    auto hasMark = [id](const GlyphRecord& g) {
        for (int i = 0; i < g.candidates.count && i < kMaxCandidates; ++i) {
            if (IsOneOf(static_cast<uint8_t>(ClassCode(id, g.candidates.classes[i]) & 0xFF), "'.`,I")) return true;
        }
        return false;
    };
    const int limit = 3 * f.typicalHeight / 4;
    return hasMark(*f.first) && hasMark(*f.second) && f.firstHeight <= limit && f.secondHeight <= limit;
}
bool BothRaised(const MergePairFacts& f) {
    return (f.first->positionFlags & kFlagRaised) != 0 && (f.second->positionFlags & kFlagRaised) != 0;
}

// Letters-and-digits trade-mark test against a reference glyph x (r's
// predecessor or s): a tall glyph on the line whose middle is nearer r's
// bottom than its own bottom is.
bool RaisedAgainst(const MergePairFacts& f, const GlyphRecord* x) {
    if (x == nullptr) return false;
    const int hx = x->top - x->bottom + 1;
    if (!(3 * hx > 2 * f.typicalHeight)) return false;
    const uint16_t fl = x->positionFlags;
    if (!(fl == kFlagXHeight || fl == kFlagTop || (fl == kFlagDescender && 10 * f.firstHeight < 7 * hx))) return false;
    const int mid = (x->top + x->bottom) / 2;
    return std::abs(f.first->bottom - mid) < std::abs(f.first->bottom - x->bottom);
}

GateRule GreekGateRule(const MergePairFacts& f) {
    if (f.gatePassed) return GateRule::kNone;
    const uint8_t cr = f.firstChar, cs = f.secondChar;
    const GlyphRecord& r = *f.first;
    const GlyphRecord& s = *f.second;
    const int G = f.sameRowGap;
    if (IsGreekAccent(cr, r)) {
        const bool round = IsOneOf(cs, "0EHOo") || IsOneOf(cs, {kGrCapEpsilon, kGrCapEta, kGrCapOmicron, kGrOmicron}) ||
                           (Is(cs, kGrEpsilon) && (s.positionFlags & kFlagTop) != 0);
        if (round && 4 * G < f.secondWidth && r.top - s.top < 4) return GateRule::kUnion;
        if ((Is(cs, '[') || Is(cs, kGrIotaTonos)) && 2 * (s.left - r.right) < f.secondWidth && r.top - s.top < 4) {
            return GateRule::kUnion;
        }
    }
    if ((IsOneOf(cr, "(<") && IsOneOf(cs, "(<")) || (IsOneOf(cr, ")>") && IsOneOf(cs, ")>"))) return GateRule::kUnion;
    if (Is(cr, ',') && Is(cs, ',') && BothRaised(f)) return GateRule::kUnion;
    // Two poorly read small marks: their own first distances, not the fitting scores.
    if ((r.positionFlags & kFlagSmallMark) != 0 && (s.positionFlags & kFlagSmallMark) != 0 &&
        FirstDistance(r) > 2300 && FirstDistance(s) > 2300 && 10 * f.firstHeight > 13 * f.firstWidth &&
        10 * f.secondHeight > 13 * f.secondWidth &&
        std::abs(r.top - s.top) <= 3 && std::abs(r.bottom - s.bottom) <= 3 && 3 * G < f.firstHeight &&
        s.right - r.left < f.typicalWidth) {
        return GateRule::kUnion;
    }
    return GateRule::kNone;
}

GateRule CyrillicGateRule(const MergePairFacts& f) {
    if (IsCyrillicQuotePiece(f.firstChar, *f.first, f.typicalHeight) &&
        IsCyrillicQuotePiece(f.secondChar, *f.second, f.typicalHeight)) {
        return GateRule::kForced;
    }
    if (!f.gateOneToFivePassed && IsSoftSignShape(f.firstChar) && IsOneOf(f.secondChar, "Ift|")) {
        return GateRule::kUnion;
    }
    return GateRule::kNone;
}

GateRule LettersDigitsGateRule(const MergePairFacts& f) {
    if (f.gatePassed) return GateRule::kNone;
    if (!(Is(f.firstChar, 'T') && Is(f.secondChar, 'M') && f.rowGap <= 3 && 10 * f.firstHeight < 9 * f.typicalHeight &&
          10 * f.secondHeight < 9 * f.typicalHeight)) {
        return GateRule::kNone;
    }
    return RaisedAgainst(f, f.first->prev) || RaisedAgainst(f, f.second) ? GateRule::kUnion : GateRule::kNone;
}

GateRule WesternEuropeanGateRule(const MergePairFacts& f) {
    const uint8_t cr = f.firstChar, cs = f.secondChar;
    if (BothRaised(f) && IsSmallMarkPairOf(f)) return GateRule::kForcedQuote;
    if (IsOneOf(cr, ",.") && IsOneOf(cs, ",.")) return GateRule::kForced;
    if (IsOneOf(cr, "`\\") && IsOneOf(cs, "',.")) return GateRule::kForced;
    if (IsOneOf(cr, "(L") && Is(cs, ')')) return GateRule::kForced;
    return GateRule::kNone;
}

// True when a or an earlier non-separator glyph of the line reads '('.
bool OpenBracketAtOrBefore(InstanceId id, const GlyphRecord* a) {
    for (const GlyphRecord* g = a; g != nullptr; g = g->prev) {
        if (g->separator == 0 && CharOf(id, *g) == '(') return true;
    }
    return false;
}

// x exists, is no separator record and reads w or W.
bool ReadsDoubleU(InstanceId id, const GlyphRecord* x) {
    return x != nullptr && x->separator == 0 && IsOneOf(CharOf(id, *x), "wW");
}

// Vetoes shared by the Greek, Cyrillic, Turkish and letters-and-digits forms.
bool SharedVeto(const MergePairFacts& f) {
    const uint8_t m = f.mergedChar, cr = f.firstChar, cs = f.secondChar;
    const InstanceId id = f.form->instance;
    if (Is(m, 'J') && Is(cr, '.') && Is(cs, ')') && OpenBracketAtOrBefore(id, f.first)) return true;
    if (Is(m, 'L') && IsStroke(f, cr) && IsOneOf(cs, ",._") && f.firstScore <= 1599 && f.secondScore <= 1599 &&
        f.sameRowGap >= 2) {
        return true;
    }
    if (Is(m, 'a') && (Is(cr, 'o') || (IsGreek(f) && Is(cr, kGrOmicron))) && Is(cs, '.')) return true;
    if (Is(m, 'm') && IsArr(f, cr) && Is(cs, 'n') && f.rowGap >= 1 &&
        20 * f.pairScore > 10 * (f.firstScore + f.secondScore)) {
        return true;
    }
    if (IsGreek(f)) {
        if (Is(m, 'M') && Is(cr, kGrLambda) && Is(cs, kGrLambda)) return true;
        if (IsOneOf(m, "Ww") && IsVee(f, cr) && IsArr(f, cs) && f.pairScore >= 1801 && f.sameRowGap <= 0) return true;
        if (Is(m, '"') && IsStroke(f, cr) && IsStroke(f, cs) && 2 * f.mergedHeight > f.typicalHeight) return true;
    }
    return false;
}

// Rescues shared by the Greek, Cyrillic, Turkish and letters-and-digits forms.
bool SharedRescue(const MergePairFacts& f) {
    const uint8_t m = f.mergedChar, cr = f.firstChar, cs = f.secondChar;
    const InstanceId id = f.form->instance;
    const GlyphRecord& r = *f.first;
    const GlyphRecord& s = *f.second;
    const int P = f.pairScore, Z = f.firstScore, Y = f.secondScore, G = f.sameRowGap;
    // 1
    if (r.right >= s.left && P <= 2099 && 14 * P < 10 * (Z + Y) &&
        ((IsOneOf(m, "Ww") && IsVee(f, cr) && IsVee(f, cs)) || (Is(m, 'm') && IsArr(f, cr) && Is(cs, 'n')))) {
        return true;
    }
    // 2
    if (IsCyrillic(f) && Is(m, '"') && IsCyrillicQuotePiece(cr, r, f.typicalHeight) &&
        IsCyrillicQuotePiece(cs, s, f.typicalHeight)) {
        return true;
    }
    // 3
    if (IsGreekCyrillicTurkish(f) && P <= 2099 && IsOneOf(m, "Ww") && IsVee(f, cr) && IsVee(f, cs)) {
        if (ReadsDoubleU(id, r.prev)) return true;
        if (ReadsDoubleU(id, f.third)) return true;
    }
    // 4
    if (IsCyrillic(f) && P < 2700 && IsOneOf(m, {kRuYeru, kRuCapYeru}) && IsSoftSignShape(cr) && IsOneOf(cs, "ft")) {
        return true;
    }
    // 5, 6
    if (IsGreekCyrillicTurkish(f)) {
        const bool kappa = IsOneOf(m, "Kk") || (IsGreek(f) && IsOneOf(m, {kGrCapKappa, kGrKappa}));
        if (10 * P < 11 * Y && kappa && IsStroke(f, cr) && Is(cs, '<')) return true;
        if (P <= 1399 && G <= 1 && Is(m, 'L') && IsStroke(f, cr) && IsOneOf(cs, "-_")) return true;
    }
    if (IsGreek(f)) {
        const bool tee = Is(cr, 'T') || IsOneOf(cr, {kGrCapTau, kGrTau});
        const bool accent = IsGreekAccent(cr, r);
        // 7
        if (P <= 1399 && G <= 1 && IsOneOf(m, {kGrCapPi, kGrPi}) && tee && IsArr(f, cs)) return true;
        // 8
        if (P <= 1599 && G <= 0 && std::abs(r.top - s.top) <= 2 && r.bottom - s.bottom >= 4 &&
            10 * f.unionWidth < 12 * f.typicalWidth && 13 * f.unionWidth < 10 * f.unionHeight && Is(m, kGrEta) &&
            (tee || IsArr(f, cr)) && IsStroke(f, cs)) {
            return true;
        }
        // 9
        if (accent && P <= 1599 && 4 * G < f.secondWidth && r.top - s.top <= 3) {
            const bool epsilon = Is(cs, 'E') || Is(cs, kGrCapEpsilon) ||
                                 (Is(cs, kGrEpsilon) && (s.positionFlags & kFlagTop) != 0);
            if (Is(m, kGrCapEpsilonTonos) && epsilon) return true;
            if (Is(m, kGrCapEtaTonos) && (Is(cs, 'H') || Is(cs, kGrCapEta))) return true;
            if (Is(m, kGrCapOmicronTonos) && (IsOneOf(cs, "0Oo") || IsOneOf(cs, {kGrCapOmicron, kGrOmicron}))) {
                return true;
            }
        }
        // 10
        if (accent && P <= 1599 && 5 * G < f.secondHeight && r.top - s.top <= 3 &&
            std::max(r.top, s.top) - std::min(r.bottom, s.bottom) >= 2 * (s.right - r.left) + 2 &&
            Is(m, kGrCapIotaTonos) && IsStroke(f, cs)) {
            return true;
        }
        // 11
        if (P <= 1599 && Is(m, '"') && Is(cr, ',') && Is(cs, ',') && BothRaised(f)) return true;
        // 12
        if (P <= 1899 && IsOneOf(m, {kGrLeftGuillemet, kGrRightGuillemet})) return true;
        // 13
        if (accent && P <= 1899 && std::abs(r.top - s.top) <= 2 && 2 * (s.right - r.left) + 2 < f.unionHeight &&
            IsOneOf(m, {kGrCapIotaDialytika, kGrIotaDialytika}) && (Is(cs, '[') || Is(cs, kGrIotaTonos))) {
            return true;
        }
    }
    // 14: the union reads as one of the pieces, clearly better.
    auto fold = [](uint8_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c; };
    if (f.boxGap <= 1 && f.rowGap <= 1 && P <= 2299 &&
        ((fold(m) == fold(cs) && P < Y && Y >= 1901) || (fold(m) == fold(cr) && P < Z && Z >= 1901))) {
        return true;
    }
    // 15
    return Is(m, cr) && f.secondPlacedLow && P < Z && G < 3;
}

bool WesternEuropeanVeto(const MergePairFacts& f) {
    const uint8_t m = f.mergedChar, cr = f.firstChar, cs = f.secondChar;
    const InstanceId id = f.form->instance;
    const int P = f.pairScore, Z = f.firstScore, Y = f.secondScore;
    if (Is(m, 'a') && Is(cr, 'o') && Is(cs, '.')) return true;
    if (Is(m, '7') && Is(cr, '"') && IsOneOf(cs, "1l")) return true;
    if (f.rowGap >= 1 && 20 * P > 10 * (Z + Y) && Is(cr, 'r') &&
        ((Is(m, 'n') && Is(cs, 't')) || (Is(m, 'm') && Is(cs, 'n')))) {
        return true;
    }
    if (Is(m, 'J') && Is(cr, '.') && Is(cs, ')') && OpenBracketAtOrBefore(id, f.first)) return true;
    if (Is(m, 'L') && IsStroke(f, cr) && IsOneOf(cs, ",._") && Z <= 1599 && Y <= 1599 && f.sameRowGap >= 2) {
        return true;
    }
    // A full stop after three w stays apart (a web address).
    if (IsOneOf(cr, "wW") && IsOneOf(cs, ",.")) {
        const GlyphRecord* p1 = f.first->prev;
        const GlyphRecord* p2 = p1 != nullptr ? p1->prev : nullptr;
        const GlyphRecord* x = f.third;
        if (ReadsDoubleU(id, p1) && ReadsDoubleU(id, p2) && x != nullptr &&
            (x->separator != 0 || !IsOneOf(CharOf(id, *x), ",."))) {
            return true;
        }
    }
    return false;
}

bool WesternEuropeanRescue(const MergePairFacts& f, bool* readAsQuote) {
    const uint8_t m = f.mergedChar, cr = f.firstChar, cs = f.secondChar;
    const InstanceId id = f.form->instance;
    const GlyphRecord& r = *f.first;
    const GlyphRecord& s = *f.second;
    const int P = f.pairScore, Z = f.firstScore, Y = f.secondScore, G = f.sameRowGap;
    // 1
    if (r.right >= s.left && 14 * P < 10 * (Z + Y) &&
        ((IsOneOf(m, "Ww") && IsOneOf(cr, "Vv") && IsOneOf(cs, "Vv")) || (Is(m, 'm') && Is(cr, 'r') && Is(cs, 'n')))) {
        return true;
    }
    // 2
    if (BothRaised(f) && IsSmallMarkPairOf(f) && f.boxGap <= 3 * f.firstWidth) {
        *readAsQuote = true;
        return true;
    }
    // 3
    auto quoteFlags = [](const GlyphRecord& g) {
        return g.positionFlags == kFlagsRaisedQuote || g.positionFlags == kFlagsHighComma;
    };
    if (Is(m, '"') && IsOneOf(cr, ",.") && IsOneOf(cs, ",.") && quoteFlags(r) && quoteFlags(s)) return true;
    // 4
    if (P <= 2099 && IsOneOf(m, "Ww") && IsOneOf(cr, "Vv") && IsOneOf(cs, "Vv") &&
        (ReadsDoubleU(id, r.prev) || ReadsDoubleU(id, f.third))) {
        return true;
    }
    // 5
    if (10 * P < 11 * Y && IsOneOf(m, "Kk") && IsStroke(f, cr) && Is(cs, '<')) return true;
    // 6
    if (P <= 1399 && G <= 1 && Is(m, 'L') && IsStroke(f, cr) && IsOneOf(cs, "-_")) return true;
    // 7
    if (f.rowGap <= 1 && f.boxGap <= 1 && 9 * P < 5 * (Z + Y) && Is(m, 'm') && Is(cr, 'n') && Is(cs, '7')) {
        return true;
    }
    // 8: letters compared without case, Windows-1252 capitals included.
    auto fold = [&f](uint8_t c) { return FoldMergeLetter(*f.form, c); };
    if (f.boxGap <= 1 && f.rowGap <= 1 && P <= 2299 &&
        ((fold(m) == fold(cs) && P < Y && Y >= 1901) || (fold(m) == fold(cr) && P < Z && Z >= 1901))) {
        return true;
    }
    // 9
    return Is(m, cr) && f.secondPlacedLow && P < Z && G < 3;
}

}  // namespace

GateRule GateSideRule(const MergePairFacts& f) {
    switch (f.form->form) {
        case MergeForm::kGreek: return GreekGateRule(f);
        case MergeForm::kCyrillic: return CyrillicGateRule(f);
        case MergeForm::kLettersDigits: return LettersDigitsGateRule(f);
        case MergeForm::kWesternEuropean: return WesternEuropeanGateRule(f);
        case MergeForm::kTurkish: break;
    }
    return GateRule::kNone;
}

bool VetoOrRescue(const MergePairFacts& f, bool baseAccept, bool* readAsQuote) {
    bool quote = false;
    bool accept = baseAccept;
    if (IsWesternEuropean(f)) {
        // On an italic line two strokes 1 or l are left to the rescues.
        if (accept && f.italic && IsOneOf(f.firstChar, "1l") && IsOneOf(f.secondChar, "1l")) accept = false;
        if (accept) {
            accept = !WesternEuropeanVeto(f);
        } else {
            accept = WesternEuropeanRescue(f, &quote);
        }
    } else if (accept) {
        accept = !SharedVeto(f);
    } else {
        accept = SharedRescue(f);
    }
    if (readAsQuote != nullptr) *readAsQuote = accept && quote;
    return accept;
}

}  // namespace lexiscope::alphabetic
