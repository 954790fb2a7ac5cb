// Character class predicates: the questions every line repair, the word
// grouping and the CJK recognisers ask of one 16-bit engine character code
// (ASCII letter, digit, punctuation, native ideograph or double-byte symbol).
//
//   IsAsciiLetter, IsAsciiDigit, IsSingleByteNonAlnum    plain single-byte tests
//   ClassifyAscii*, ClassifyBig5*, ClassifyGb2312*,
//   ClassifyShiftJis*, ClassifyKsc*                      one class bit through an out value
//   CharClassOfSingleByte .. CharClassOfKsc5601          per-code-page classifiers
//   CharClassForLanguageCode                             the combined class of a language
//   IsShiftJisKanaOrKanji, ShiftJisClassIndex            the Japanese recogniser's tests
//
// Notes:
//  1. Double-byte engine codes hold the lead byte in the low 8 bits and the
//     trail byte in the high 8 bits (Big5 A4 40 is the value 0x40A4). The
//     "written" form used by the Shift-JIS and KSC tests is the code with its
//     two bytes swapped (lead byte first, as 0x889F).
//  2. Everything here is a pure function of the code; nothing keeps state.
#pragma once

#include <cstdint>

namespace lexiscope::postprocess {

// A set of class bits; each predicate sets exactly one, the per-code-page
// classifiers return the one class they found (or 0).
using CharClassFlags = uint32_t;

constexpr CharClassFlags kClassNative = 1;       // ideograph or syllable of the double-byte code page
constexpr CharClassFlags kClassUpper = 2;        // ASCII A-Z
constexpr CharClassFlags kClassLower = 4;        // ASCII a-z
constexpr CharClassFlags kClassDigit = 8;        // ASCII 0-9
constexpr CharClassFlags kClassPunctuation = 16; // ASCII punctuation
constexpr CharClassFlags kClassSymbol = 32;      // double-byte symbol of the code page

// The code with its two bytes swapped: lead byte first, as double-byte codes
// are usually written.
constexpr uint16_t WrittenOrder(uint16_t code) {
    return static_cast<uint16_t>((code >> 8) | (code << 8));
}

// True for A-Z and a-z (0x41-0x5A, 0x61-0x7A).
bool IsAsciiLetter(uint16_t code);
// True for 0-9.
bool IsAsciiDigit(uint16_t code);
// True for a code below 256 that is neither an ASCII letter nor a digit
// (0, space, punctuation and 0x80-0xFF included).
bool IsSingleByteNonAlnum(uint16_t code);

// Class predicates: each returns true after storing its bit into 'flags' when
// the code belongs to its class; otherwise it returns false and leaves 'flags'
// alone.

// kClassUpper for A-Z, kClassLower for a-z.
bool ClassifyAsciiLetter(uint16_t code, CharClassFlags& flags);
// kClassDigit for 0-9.
bool ClassifyAsciiDigit(uint16_t code, CharClassFlags& flags);
// kClassPunctuation for 0x21-0x2F, 0x3A-0x40, 0x5B-0x60, 0x7B-0x7E.
bool ClassifyAsciiPunctuation(uint16_t code, CharClassFlags& flags);
// kClassNative: Big5 lead byte 0xA4-0xC6 or 0xC9-0xF9 with trail 0x40-0x7E or 0xA1-0xFE.
bool ClassifyBig5Ideograph(uint16_t code, CharClassFlags& flags);
// kClassSymbol: Big5 lead byte 0xA1-0xA3, 0xC7 or 0xC8 with the same trail rule.
bool ClassifyBig5Symbol(uint16_t code, CharClassFlags& flags);
// kClassNative: GB2312 lead byte 0xB0-0xF7 with trail 0xA1-0xFE.
bool ClassifyGb2312Hanzi(uint16_t code, CharClassFlags& flags);
// kClassSymbol: GB2312 lead byte 0xA1-0xAF with trail 0xA1-0xFE.
bool ClassifyGb2312Symbol(uint16_t code, CharClassFlags& flags);
// kClassNative: Shift-JIS written code 0x83A0 and above. Meant for
// double-byte codes (CharClassOfShiftJis only asks it from 256 on).
bool ClassifyShiftJisKanji(uint16_t code, CharClassFlags& flags);
// kClassSymbol: Shift-JIS written code 0x813F-0x829E (symbols, full-width
// digits and Latin letters).
bool ClassifyShiftJisSymbol(uint16_t code, CharClassFlags& flags);
// kClassNative: KSC5601 written code 0xB0A1 and above (Hangul and Hanja).
// Meant for double-byte codes, like ClassifyShiftJisKanji.
bool ClassifyKscSyllable(uint16_t code, CharClassFlags& flags);
// kClassSymbol: KSC5601 written code 0xA1A1-0xA3AF.
bool ClassifyKscSymbol(uint16_t code, CharClassFlags& flags);

// Per-code-page classifiers: the one class found, or 0.
// Single byte: punctuation, then letter, then digit.
CharClassFlags CharClassOfSingleByte(uint16_t code);
// From 256: Big5 symbol, then ideograph; below 256 as CharClassOfSingleByte.
CharClassFlags CharClassOfBig5(uint16_t code);
// From 256: GB2312 symbol, then hanzi; below 256 as CharClassOfSingleByte.
CharClassFlags CharClassOfGb2312(uint16_t code);
// From 256: Shift-JIS symbol, then kanji; below 256 as CharClassOfSingleByte.
CharClassFlags CharClassOfShiftJis(uint16_t code);
// From 256: KSC symbol, then syllable; below 256 as CharClassOfSingleByte.
CharClassFlags CharClassOfKsc5601(uint16_t code);

// The class of a code in a language: CharClassOfSingleByte or'ed with the
// language's classifier (Shift-JIS for 3, KSC5601 for 4, both Big5 and GB2312
// for 1 and 2, so a code in both tables carries both answers).
CharClassFlags CharClassForLanguageCode(uint16_t code, int language);

// True when the written code is a hiragana 0x829F-0x82F1, a katakana
// 0x8340-0x8396 or a kanji 0x889F-0xEEEC.
bool IsShiftJisKanaOrKanji(uint16_t code);

// Number of entries of the kana part of the Japanese class numbering.
constexpr int kShiftJisKanaCount = 144;
// The 144 large hiragana and katakana (written order, ascending) that hold
// classes 3-146 of the Japanese classifier.
extern const uint16_t kShiftJisKanaTable[kShiftJisKanaCount];

// Class index of the Japanese classifier (0-6501) of an engine code, or -1
// when the code has no class. Inside the kanji ranges the trail byte is not
// validated: an unassigned cell still gets the number of its grid position.
int ShiftJisClassIndex(uint16_t code);

}  // namespace lexiscope::postprocess
