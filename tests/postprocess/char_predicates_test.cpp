// Character class predicates: range edges of every code page, the combined
// class of a language and the Japanese class numbering.

#include "engine/postprocess/char_predicates.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <string>

#include "engine/base/languages.h"

using namespace lexiscope::base;

namespace lexiscope::postprocess {
namespace {

// Engine code of a double-byte code written lead byte first.
constexpr uint16_t Engine(uint16_t written) { return WrittenOrder(written); }

struct ClassCase {
    const char* what;
    uint16_t code;  // engine code
    CharClassFlags singleByte, big5, gb2312, shiftJis, ksc;
};

// One row per edge: each code page's answer for the same code.
const ClassCase kClassCases[] = {
    {"space", 0x20, 0, 0, 0, 0, 0},
    {"DEL", 0x7F, 0, 0, 0, 0, 0},
    {"NUL", 0x00, 0, 0, 0, 0, 0},
    {"high single byte", 0xE9, 0, 0, 0, 0, 0},
    {"!", '!', 16, 16, 16, 16, 16},
    {"/", '/', 16, 16, 16, 16, 16},
    {"underscore", '_', 16, 16, 16, 16, 16},
    {"backquote", '`', 16, 16, 16, 16, 16},
    {"tilde", '~', 16, 16, 16, 16, 16},
    {"@", '@', 16, 16, 16, 16, 16},
    {"A", 'A', 2, 2, 2, 2, 2},
    {"Z", 'Z', 2, 2, 2, 2, 2},
    {"a", 'a', 4, 4, 4, 4, 4},
    {"z", 'z', 4, 4, 4, 4, 4},
    {"0", '0', 8, 8, 8, 8, 8},
    {"9", '9', 8, 8, 8, 8, 8},
    // Big5: lead A1-A3, C7, C8 symbols; A4-C6, C9-F9 ideographs; trail 40-7E or A1-FE.
    {"Big5 A440 (one)", 0x40A4, 0, 1, 0, 1, 0},
    {"Big5 A1A1", 0xA1A1, 0, 32, 32, 1, 32},
    {"Big5 lead C6", Engine(0xC640), 0, 1, 0, 1, 1},
    {"Big5 lead C7", Engine(0xC740), 0, 32, 0, 1, 1},
    {"Big5 lead C8", Engine(0xC8A1), 0, 32, 1, 1, 1},
    {"Big5 lead C9", Engine(0xC97E), 0, 1, 0, 1, 1},
    {"Big5 lead F9", Engine(0xF9FE), 0, 1, 0, 1, 1},
    {"Big5 lead FA", Engine(0xFA40), 0, 0, 0, 1, 1},
    {"Big5 trail 3F", Engine(0xA43F), 0, 0, 0, 1, 0},
    {"Big5 trail 7F", Engine(0xA47F), 0, 0, 0, 1, 0},
    {"Big5 trail A0", Engine(0xA4A0), 0, 0, 0, 1, 0},
    {"Big5 trail FF", Engine(0xA4FF), 0, 0, 0, 1, 0},
    // GB2312: lead A1-AF symbols, B0-F7 hanzi, trail A1-FE.
    {"GB lead AF", Engine(0xAFA1), 0, 1, 32, 1, 0},
    {"GB lead B0", Engine(0xB0A1), 0, 1, 1, 1, 1},
    {"GB lead F7", Engine(0xF7FE), 0, 1, 1, 1, 1},
    {"GB lead F8", Engine(0xF8A1), 0, 1, 0, 1, 1},
    {"GB trail 7E", Engine(0xB07E), 0, 1, 0, 1, 0},
    // Shift-JIS: 813F-829E symbols, 829F-839F class 0 (kana, Greek alpha), 83A0 up native.
    {"SJIS 813E", Engine(0x813E), 0, 0, 0, 0, 0},
    {"SJIS 813F", Engine(0x813F), 0, 0, 0, 32, 0},
    {"SJIS 829E", Engine(0x829E), 0, 0, 0, 32, 0},
    {"SJIS 829F", Engine(0x829F), 0, 0, 0, 0, 0},
    {"SJIS 839F", Engine(0x839F), 0, 0, 0, 0, 0},
    {"SJIS 83A0", Engine(0x83A0), 0, 0, 0, 1, 0},
    {"SJIS 889F", Engine(0x889F), 0, 0, 0, 1, 0},
    // KSC5601: A1A1-A3AF symbols, A3B0 (full-width 0) class 0, B0A1 up native.
    {"KSC A1A0", Engine(0xA1A0), 0, 0, 0, 1, 0},
    {"KSC A3AF", Engine(0xA3AF), 0, 32, 32, 1, 32},
    {"KSC A3B0", Engine(0xA3B0), 0, 32, 32, 1, 0},
    {"KSC B0A0", Engine(0xB0A0), 0, 0, 0, 1, 0},
    {"KSC B0A1", Engine(0xB0A1), 0, 1, 1, 1, 1},
};

TEST(CharClassTest, PerCodePageClassifiersAtRangeEdges) {
    for (const ClassCase& c : kClassCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CharClassOfSingleByte(c.code), c.singleByte);
        EXPECT_EQ(CharClassOfBig5(c.code), c.big5);
        EXPECT_EQ(CharClassOfGb2312(c.code), c.gb2312);
        EXPECT_EQ(CharClassOfShiftJis(c.code), c.shiftJis);
        EXPECT_EQ(CharClassOfKsc5601(c.code), c.ksc);
    }
}

TEST(CharClassTest, LanguageClassCombinesTheLanguageTables) {
    for (const ClassCase& c : kClassCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CharClassForLanguageCode(c.code, kLanguageTraditionalChinese), c.singleByte | c.big5 | c.gb2312);
        EXPECT_EQ(CharClassForLanguageCode(c.code, kLanguageSimplifiedChinese), c.singleByte | c.big5 | c.gb2312);
        EXPECT_EQ(CharClassForLanguageCode(c.code, kLanguageJapanese), c.singleByte | c.shiftJis);
        EXPECT_EQ(CharClassForLanguageCode(c.code, kLanguageKorean), c.singleByte | c.ksc);
        EXPECT_EQ(CharClassForLanguageCode(c.code, 5), c.singleByte);
    }
    // A code in a Big5 symbol row and a GB2312 hanzi row carries both answers.
    EXPECT_EQ(CharClassForLanguageCode(Engine(0xC8A1), kLanguageSimplifiedChinese), 33u);
}

TEST(CharClassTest, ClassPredicatesStoreOnlyOnMatch) {
    CharClassFlags flags = 0x1234;
    EXPECT_FALSE(ClassifyAsciiLetter('1', flags));
    EXPECT_FALSE(ClassifyAsciiDigit('a', flags));
    EXPECT_FALSE(ClassifyAsciiPunctuation(' ', flags));
    EXPECT_FALSE(ClassifyBig5Ideograph(0xA1A1, flags));
    EXPECT_FALSE(ClassifyGb2312Symbol(0x40A4, flags));
    EXPECT_EQ(flags, 0x1234u);
    EXPECT_TRUE(ClassifyAsciiLetter('q', flags));
    EXPECT_EQ(flags, kClassLower);
    EXPECT_TRUE(ClassifyBig5Symbol(0xA1A1, flags));
    EXPECT_EQ(flags, kClassSymbol);
}

TEST(CharClassTest, SingleByteTests) {
    struct Case {
        uint16_t code;
        bool letter, digit, nonAlnum;
    };
    const Case cases[] = {
        {'@', false, false, true}, {'A', true, false, false}, {'Z', true, false, false},
        {'[', false, false, true}, {'`', false, false, true}, {'a', true, false, false},
        {'{', false, false, true}, {'/', false, false, true}, {'0', false, true, false},
        {'9', false, true, false}, {':', false, false, true}, {0, false, false, true},
        {' ', false, false, true}, {0xFF, false, false, true}, {0x100, false, false, false},
        {0x4130, false, false, false},  // 'A' in the low byte of a double-byte code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code));
        EXPECT_EQ(IsAsciiLetter(c.code), c.letter);
        EXPECT_EQ(IsAsciiDigit(c.code), c.digit);
        EXPECT_EQ(IsSingleByteNonAlnum(c.code), c.nonAlnum);
    }
}

TEST(CharClassTest, ShiftJisKanaOrKanjiRanges) {
    struct Case {
        uint16_t written;
        bool expected;
    };
    const Case cases[] = {
        {0x829E, false}, {0x829F, true}, {0x82F1, true}, {0x82F2, false}, {0x833F, false},
        {0x8340, true},  {0x8396, true}, {0x8397, false}, {0x889E, false}, {0x889F, true},
        {0xEEEC, true},  {0xEEED, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.written));
        EXPECT_EQ(IsShiftJisKanaOrKanji(Engine(c.written)), c.expected);
    }
}

TEST(ShiftJisClassIndexTest, KanaTableIsSortedLargeKana) {
    EXPECT_TRUE(std::is_sorted(kShiftJisKanaTable, kShiftJisKanaTable + kShiftJisKanaCount));
    EXPECT_EQ(std::adjacent_find(kShiftJisKanaTable, kShiftJisKanaTable + kShiftJisKanaCount),
              kShiftJisKanaTable + kShiftJisKanaCount);
    const auto hiragana = std::count_if(kShiftJisKanaTable, kShiftJisKanaTable + kShiftJisKanaCount,
                                        [](uint16_t w) { return w < 0x8300; });
    EXPECT_EQ(hiragana, 73);
}

// Unicode value of a written Shift-JIS code through the C library's converter
// (0 when it has none).
char32_t ShiftJisToUnicode(uint16_t written) {
    iconv_t cd = iconv_open("UTF-32LE", "SHIFT_JIS");
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    char in[2] = {static_cast<char>(written >> 8), static_cast<char>(written & 0xFF)};
    unsigned char out[4] = {};
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t inLeft = 2, outLeft = 4;
    const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1) || outLeft != 0) return 0;
    return out[0] | out[1] << 8 | out[2] << 16 | char32_t(out[3]) << 24;
}

TEST(ShiftJisClassIndexTest, KanaTableHoldsExactlyTheLargeKana) {
    if (ShiftJisToUnicode(0x82A0) != U'あ') GTEST_SKIP() << "no Shift-JIS converter";
    const std::u32string leftOut = U"ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶヘベペ";
    int inTable = 0;
    for (uint16_t written = 0x829F; written <= 0x8396; ++written) {
        const char32_t u = ShiftJisToUnicode(written);
        const bool kana = (u >= U'ぁ' && u <= U'ん') || (u >= U'ァ' && u <= U'ヶ');
        const bool expected = kana && leftOut.find(u) == std::u32string::npos;
        const bool found = std::binary_search(kShiftJisKanaTable, kShiftJisKanaTable + kShiftJisKanaCount, written);
        EXPECT_EQ(found, expected) << std::hex << written;
        inTable += found;
    }
    EXPECT_EQ(inTable, kShiftJisKanaCount);
}

TEST(ShiftJisClassIndexTest, ClassNumbers) {
    struct Case {
        uint16_t written;
        int expected;
    };
    const Case cases[] = {
        {0x8157, 0},     // 仝
        {0x8158, 1},     // 々
        {0x81A7, 2},     // 〒
        {0x8140, -1},    // ideographic space: lead 0x81 but no class
        {0x829F, -1},    // small ぁ
        {0x82A0, 3},     // あ
        {0x82C1, -1},    // small っ
        {0x82F1, 75},    // ん
        {0x8340, -1},    // small ァ
        {0x8341, 76},    // ア
        {0x8376, 124},   // フ
        {0x8377, -1},    // ヘ
        {0x8379, -1},    // ペ
        {0x837A, 125},   // ホ
        {0x8394, 146},   // ヴ
        {0x8395, -1},    // small ヵ
        {0x824F, -1},    // full-width 0
        {0x889E, -1},    // before the first kanji
        {0x889F, 147},   // 亜
        {0x88FC, 240},
        {0x8940, 241},   // next lead byte: one grid cell after 0x88FC
        {0x897F, 303},   // unassigned trail: numbered by its grid cell (shares 0x897E's)
        {0x9872, 3111},
        {0x9873, -1},    // unassigned stretch between the two kanji levels
        {0x989E, -1},
        {0x989F, 3112},
        {0x9FFC, 4521},
        {0xA040, -1},    // half-width katakana lead bytes are skipped
        {0xE03F, -1},
        {0xE040, 4522},
        {0xEAA4, 6501},
        {0xEAA5, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.written));
        EXPECT_EQ(ShiftJisClassIndex(Engine(c.written)), c.expected);
    }
    // Single-byte codes have no class.
    EXPECT_EQ(ShiftJisClassIndex('A'), -1);
    EXPECT_EQ(ShiftJisClassIndex(0), -1);
}

TEST(ShiftJisClassIndexTest, KanjiClassesAreDenseAndIncreasing) {
    // Walking every valid cell of the three kanji ranges gives 147, 148, ...
    // without gaps up to 6501.
    int expected = 147;
    for (int lead = 0x88; lead <= 0xEA; ++lead) {
        if (lead >= 0xA0 && lead <= 0xDF) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            const uint16_t written = static_cast<uint16_t>(lead << 8 | trail);
            const int index = ShiftJisClassIndex(Engine(written));
            if (index < 0) continue;
            ASSERT_EQ(index, expected) << std::hex << written;
            ++expected;
        }
    }
    EXPECT_EQ(expected, 6502);
}

}  // namespace
}  // namespace lexiscope::postprocess
