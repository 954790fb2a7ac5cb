// Character class predicates over 16-bit engine character codes: ASCII
// tests, the Big5, GB2312, Shift-JIS and KSC5601 range tests, the combined
// class of a language, and the Japanese classifier's class numbering.

#include "engine/postprocess/char_predicates.h"
#include "engine/base/languages.h"

#include <algorithm>

namespace lexiscope::postprocess {
namespace {

// Sorts 16-bit character codes into class bits by testing lead and trail bytes against fixed
// ranges, and turns Japanese codes into dense class numbers. The Classify predicates write one bit
// through an out parameter, DoubleByteClass chains a symbol and a native predicate per code page,
// and CharClassForLanguageCode merges the results for a language. ShiftJisClassIndex works apart
// from the bits: it combines three fixed marks, a sorted kana table and arithmetic over kanji
// ranges. The tables are constant, so calls may come in any order.
constexpr uint16_t kSingleByteLimit = 256;

// A code below 256 is its own lead byte and has trail 0, so the Big5 and GB2312 trail tests reject
// it.
constexpr uint8_t LeadByte(uint16_t code) { return static_cast<uint8_t>(code & 0xFF); }
constexpr uint8_t TrailByte(uint16_t code) { return static_cast<uint8_t>(code >> 8); }

// Big5 trail bytes: 0x40-0x7E or 0xA1-0xFE (the whole code in 0x4000-0x7EFF
// or 0xA100-0xFEFF).
constexpr bool IsBig5Trail(uint16_t code) {
    // The trail is the high byte, so comparing the whole code tests it alone; the low byte may
    // hold any lead without affecting the result.
    return (code >= 0x4000 && code <= 0x7EFF) || (code >= 0xA100 && code <= 0xFEFF);
}
// GB2312 trail bytes: 0xA1-0xFE.
constexpr bool IsGbTrail(uint16_t code) { return code >= 0xA100 && code <= 0xFEFF; }

// Returning true lets this end an && chain: short-circuiting means flags is written only after
// every range test before it has passed.
bool Store(CharClassFlags bit, CharClassFlags& flags) {
    // Assigns rather than ors, so bits already in flags are lost; callers that combine classes
    // must merge separate results.
    flags = bit;
    return true;
}

// Shift-JIS class numbering: the three symbols of lead byte 0x81 come first.
constexpr uint16_t kSjisRepeatMark = 0x8157;  // 仝
constexpr uint16_t kSjisIterationMark = 0x8158;  // 々
constexpr uint16_t kSjisPostalMark = 0x81A7;  // 〒
constexpr int kSjisKanaFirstClass = 3;
// Kanji are numbered along the double-byte grid: 188 cells per lead byte.
constexpr int kSjisCellsPerLead = 188;
// Trail bytes run 0x40-0xFC without 0x7F. Shifting the lower part up gives 0x7E the value 127,
// next to 128 for 0x80, so the 188 cells of a lead are contiguous.
constexpr uint16_t kSjisTrailGap = 0x7F;  // trail bytes below it are shifted up by one cell

// Both bounds are inclusive and in written order, lead byte first.
struct KanjiRange {
    uint16_t firstWritten;
    uint16_t lastWritten;
    // Chosen so that numbering continues from the preceding block: 0x889F gives 136 x 188 + 159 =
    // 25727, and 25727 - 25580 = 147, the class after the last kana.
    int offset;  // added to lead x 188 + trail (+1 below 0x7F), modulo 65536
};
// The ranges do not overlap, so at most one matches. Codes between them, such as 0x9873, have no
// class.
constexpr KanjiRange kSjisKanjiRanges[] = {
    {0x889F, 0x9872, -25580},  // first-level kanji: classes 147-3111
    {0x989F, 0x9FFC, -25623},  // second-level kanji: classes 3112-4521
    {0xE040, 0xEAA4, 27881},   // extension rows: classes 4522-6501
};

}  // namespace

// Must stay strictly ascending for the binary search. Position also fixes the class number, so
// inserting or removing an entry renumbers those after it: 0x82A0 is class 3, 0x8341 at index 73
// is class 76.
const uint16_t kShiftJisKanaTable[kShiftJisKanaCount] = {
    // Large hiragana あ .. ん (small ぁぃぅぇぉっゃゅょゎ left out).
    0x82A0, 0x82A2, 0x82A4, 0x82A6, 0x82A8, 0x82A9, 0x82AA, 0x82AB, 0x82AC, 0x82AD, 0x82AE, 0x82AF,
    0x82B0, 0x82B1, 0x82B2, 0x82B3, 0x82B4, 0x82B5, 0x82B6, 0x82B7, 0x82B8, 0x82B9, 0x82BA, 0x82BB,
    0x82BC, 0x82BD, 0x82BE, 0x82BF, 0x82C0, 0x82C2, 0x82C3, 0x82C4, 0x82C5, 0x82C6, 0x82C7, 0x82C8,
    0x82C9, 0x82CA, 0x82CB, 0x82CC, 0x82CD, 0x82CE, 0x82CF, 0x82D0, 0x82D1, 0x82D2, 0x82D3, 0x82D4,
    0x82D5, 0x82D6, 0x82D7, 0x82D8, 0x82D9, 0x82DA, 0x82DB, 0x82DC, 0x82DD, 0x82DE, 0x82DF, 0x82E0,
    0x82E2, 0x82E4, 0x82E6, 0x82E7, 0x82E8, 0x82E9, 0x82EA, 0x82EB, 0x82ED, 0x82EE, 0x82EF, 0x82F0,
    0x82F1,
    // Large katakana ア .. ヴ (small forms and ヘベペ, which look like hiragana, left out).
    0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A, 0x834B, 0x834C, 0x834D, 0x834E, 0x834F, 0x8350,
    0x8351, 0x8352, 0x8353, 0x8354, 0x8355, 0x8356, 0x8357, 0x8358, 0x8359, 0x835A, 0x835B, 0x835C,
    0x835D, 0x835E, 0x835F, 0x8360, 0x8361, 0x8363, 0x8364, 0x8365, 0x8366, 0x8367, 0x8368, 0x8369,
    0x836A, 0x836B, 0x836C, 0x836D, 0x836E, 0x836F, 0x8370, 0x8371, 0x8372, 0x8373, 0x8374, 0x8375,
    0x8376, 0x837A, 0x837B, 0x837C, 0x837D, 0x837E, 0x8380, 0x8381, 0x8382, 0x8384, 0x8386, 0x8388,
    0x8389, 0x838A, 0x838B, 0x838C, 0x838D, 0x838F, 0x8390, 0x8391, 0x8392, 0x8393, 0x8394,
};

bool IsAsciiLetter(uint16_t code) {
    return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
}

bool IsAsciiDigit(uint16_t code) { return code >= '0' && code <= '9'; }

// Wider than ClassifyAsciiPunctuation: space, control codes and 0x80-0xFF pass here but have no
// class bit.
bool IsSingleByteNonAlnum(uint16_t code) {
    return code < kSingleByteLimit && !IsAsciiLetter(code) && !IsAsciiDigit(code);
}

bool ClassifyAsciiLetter(uint16_t code, CharClassFlags& flags) {
    if (code >= 'A' && code <= 'Z') return Store(kClassUpper, flags);
    if (code >= 'a' && code <= 'z') return Store(kClassLower, flags);
    return false;
}

bool ClassifyAsciiDigit(uint16_t code, CharClassFlags& flags) {
    return IsAsciiDigit(code) && Store(kClassDigit, flags);
}

bool ClassifyAsciiPunctuation(uint16_t code, CharClassFlags& flags) {
    // The four runs are the printable ASCII gaps around digits and letters; space (0x20) and 0x7F
    // fall outside.
    const bool punct = (code >= 0x21 && code <= 0x2F) || (code >= 0x3A && code <= 0x40) ||
                       (code >= 0x5B && code <= 0x60) || (code >= 0x7B && code <= 0x7E);
    return punct && Store(kClassPunctuation, flags);
}

bool ClassifyBig5Ideograph(uint16_t code, CharClassFlags& flags) {
    const uint8_t lead = LeadByte(code);
    // The hole at 0xC7-0xC8 belongs to ClassifyBig5Symbol, which keeps the two lead sets disjoint.
    const bool leadOk = (lead >= 0xA4 && lead <= 0xC6) || (lead >= 0xC9 && lead <= 0xF9);
    return leadOk && IsBig5Trail(code) && Store(kClassNative, flags);
}

bool ClassifyBig5Symbol(uint16_t code, CharClassFlags& flags) {
    const uint8_t lead = LeadByte(code);
    const bool leadOk = (lead >= 0xA1 && lead <= 0xA3) || lead == 0xC7 || lead == 0xC8;
    return leadOk && IsBig5Trail(code) && Store(kClassSymbol, flags);
}

bool ClassifyGb2312Hanzi(uint16_t code, CharClassFlags& flags) {
    const uint8_t lead = LeadByte(code);
    return lead >= 0xB0 && lead <= 0xF7 && IsGbTrail(code) && Store(kClassNative, flags);
}

bool ClassifyGb2312Symbol(uint16_t code, CharClassFlags& flags) {
    const uint8_t lead = LeadByte(code);
    return lead >= 0xA1 && lead <= 0xAF && IsGbTrail(code) && Store(kClassSymbol, flags);
}

bool ClassifyShiftJisKanji(uint16_t code, CharClassFlags& flags) {
    // Swapping puts the lead in the high byte, so one numeric comparison orders codes by lead,
    // then trail.
    return WrittenOrder(code) >= 0x83A0 && Store(kClassNative, flags);
}

bool ClassifyShiftJisSymbol(uint16_t code, CharClassFlags& flags) {
    const uint16_t written = WrittenOrder(code);
    // Written codes 0x829F-0x839F lie between this range and the kanji test, so hiragana and
    // katakana get no class bit from either.
    return written >= 0x813F && written <= 0x829E && Store(kClassSymbol, flags);
}

bool ClassifyKscSyllable(uint16_t code, CharClassFlags& flags) {
    return WrittenOrder(code) >= 0xB0A1 && Store(kClassNative, flags);
}

bool ClassifyKscSymbol(uint16_t code, CharClassFlags& flags) {
    const uint16_t written = WrittenOrder(code);
    return written >= 0xA1A1 && written <= 0xA3AF && Store(kClassSymbol, flags);
}

CharClassFlags CharClassOfSingleByte(uint16_t code) {
    CharClassFlags flags = 0;
    // The three classes are disjoint, so the order of the tests does not change the result.
    if (ClassifyAsciiPunctuation(code, flags) || ClassifyAsciiLetter(code, flags) ||
        ClassifyAsciiDigit(code, flags)) {
        return flags;
    }
    return 0;
}

namespace {

// The shape shared by the four double-byte classifiers: symbol test, then
// native test from 256 on; the single-byte classes below.
template <bool (*SymbolTest)(uint16_t, CharClassFlags&), bool (*NativeTest)(uint16_t, CharClassFlags&)>
CharClassFlags DoubleByteClass(uint16_t code) {
    // Needed because the written-order tests have no single-byte check: 0xB1 swaps to 0xB100 and
    // would pass both the Shift-JIS kanji and KSC syllable tests.
    if (code < kSingleByteLimit) return CharClassOfSingleByte(code);
    CharClassFlags flags = 0;
    if (SymbolTest(code, flags) || NativeTest(code, flags)) return flags;
    return 0;
}

}  // namespace

CharClassFlags CharClassOfBig5(uint16_t code) {
    return DoubleByteClass<ClassifyBig5Symbol, ClassifyBig5Ideograph>(code);
}

CharClassFlags CharClassOfGb2312(uint16_t code) {
    return DoubleByteClass<ClassifyGb2312Symbol, ClassifyGb2312Hanzi>(code);
}

CharClassFlags CharClassOfShiftJis(uint16_t code) {
    return DoubleByteClass<ClassifyShiftJisSymbol, ClassifyShiftJisKanji>(code);
}

CharClassFlags CharClassOfKsc5601(uint16_t code) {
    return DoubleByteClass<ClassifyKscSymbol, ClassifyKscSyllable>(code);
}

CharClassFlags CharClassForLanguageCode(uint16_t code, int language) {
    // Adds nothing for codes from 256 on; below that the language classifiers return the same
    // bits, so or-ing them in is harmless.
    CharClassFlags flags = CharClassOfSingleByte(code);
    switch (language) {
        case base::kLanguageTraditionalChinese:
        case base::kLanguageSimplifiedChinese:
            // The two tables can disagree, so more than one bit may be set: lead 0xA4 with trail
            // 0xA1 is a Big5 ideograph (1) and a GB2312 symbol (32), giving 33.
            flags |= CharClassOfBig5(code) | CharClassOfGb2312(code);
            break;
        case base::kLanguageJapanese:
            flags |= CharClassOfShiftJis(code);
            break;
        case base::kLanguageKorean:
            flags |= CharClassOfKsc5601(code);
            break;
        default:
            break;
    }
    return flags;
}

// Broader than the numbered set, so true does not guarantee a class: small hiragana 0x829F passes
// here, yet ShiftJisClassIndex returns -1 for it.
bool IsShiftJisKanaOrKanji(uint16_t code) {
    const uint16_t written = WrittenOrder(code);
    return (written >= 0x829F && written <= 0x82F1) || (written >= 0x8340 && written <= 0x8396) ||
           (written >= 0x889F && written <= 0xEEEC);
}

int ShiftJisClassIndex(uint16_t code) {
    const uint8_t lead = LeadByte(code);
    const uint8_t trail = TrailByte(code);
    const uint16_t written = WrittenOrder(code);

    if (lead == 0x81) {
        if (written == kSjisRepeatMark) return 0;
        if (written == kSjisIterationMark) return 1;
        if (written == kSjisPostalMark) return 2;
        return -1;
    }
    // Also takes leads below 0x81, including ASCII codes; their written values sort before the
    // first table entry and end as -1.
    if (lead <= 0x87) {
        const uint16_t* end = kShiftJisKanaTable + kShiftJisKanaCount;
        const uint16_t* hit = std::lower_bound(kShiftJisKanaTable, end, written);
        // The end check must come first: 0x8396 sorts after the last entry, 0x8394, and would
        // otherwise read past the table.
        if (hit == end || *hit != written) return -1;
        return static_cast<int>(hit - kShiftJisKanaTable) + kSjisKanaFirstClass;
    }
    for (const KanjiRange& range : kSjisKanjiRanges) {
        if (written < range.firstWritten || written > range.lastWritten) continue;
        // The grid position and the range offset wrap in 16 bits.
        const int cell = lead * kSjisCellsPerLead + trail + (trail < kSjisTrailGap ? 1 : 0);
        // The cast performs the wrap the last range relies on: 0xE040 gives 224 x 188 + 64 + 1 =
        // 42177, plus 27881 is 70058, which wraps to 4522.
        return static_cast<uint16_t>(cell + range.offset);
    }
    // Reached by codes in the gaps between ranges and by those above 0xEAA4.
    return -1;
}

}  // namespace lexiscope::postprocess
