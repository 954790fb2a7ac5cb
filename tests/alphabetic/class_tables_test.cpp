// Tests of the class tables of the ten alphabetic instances: counts, code
// round trips, Thai clusters, code-point maps, character types, language
// masks, flag tables, look-alike partners and the candidate class subsets.
#include "engine/alphabetic/class_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/alphabetic/instance_profile.h"
#include "engine/api/engine_reset.h"

namespace lexiscope::alphabetic {
namespace {

constexpr InstanceId kAll[] = {InstanceId::kEng, InstanceId::kAr,    InstanceId::kEeu, InstanceId::kGr,
                               InstanceId::kWeu, InstanceId::kAlnum, InstanceId::kRu,  InstanceId::kTh,
                               InstanceId::kTr,  InstanceId::kVi};

// Class of a character of an instance (byte instances through their code page).
int Cls(InstanceId id, uint16_t code) { return ClassOfCode(id, code); }

std::vector<int> Subset(InstanceId id, uint16_t shape, const ClassMask& mask, uint16_t w = 10, uint16_t h = 10) {
    std::vector<uint16_t> out(TraitsOf(id).classCount + 4);
    const GlyphQuery q{w, h, shape, nullptr};
    const int n = SelectCandidateClasses(id, q, out.data(), mask);
    return std::vector<int>(out.begin(), out.begin() + n);
}

std::vector<int> Codes(InstanceId id, const std::vector<int>& classes) {
    std::vector<int> codes;
    for (int c : classes) codes.push_back(ClassCode(id, c));
    return codes;
}

ClassMask ByteMask(uint8_t m) {
    ClassMask mask;
    mask.maskByte = m;
    return mask;
}

ClassMask WordMask(InstanceId id, int subLanguage, uint16_t m) {
    ClassMask mask;
    mask.requestTable = StaticLanguageMask(id, subLanguage);
    mask.maskWord = m;
    return mask;
}

std::vector<int> Partners(InstanceId id, int cls) {
    const InstanceState& s = StateOf(id);
    std::vector<int> p;
    for (int i = 0; i < s.confusion.partnerCounts[cls]; ++i) p.push_back(s.confusion.partners[cls][i]);
    return p;
}

class ClassTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        api::ResetEngineStateForTests();
        for (InstanceId id : kAll) ASSERT_EQ(InitClassTables(id), 1);
    }
    void TearDown() override { api::ResetEngineStateForTests(); }
};

TEST_F(ClassTablesTest, InstanceCounts) {
    const struct {
        InstanceId id;
        int classes, partnerClasses, groups, codeTable;
    } cases[] = {
        {InstanceId::kEng, 98, 98, 11, 176},   {InstanceId::kAr, 241, 241, 11, 0},
        {InstanceId::kEeu, 176, 176, 25, 256}, {InstanceId::kGr, 165, 165, 28, 256},
        {InstanceId::kWeu, 156, 156, 29, 256}, {InstanceId::kAlnum, 62, 62, 11, 128},
        {InstanceId::kRu, 163, 163, 35, 256},  {InstanceId::kTh, 1109, 169, 23, 0},
        {InstanceId::kTr, 106, 106, 15, 256},  {InstanceId::kVi, 230, 230, 39, 0},
    };
    for (const auto& c : cases) {
        const InstanceTraits& t = TraitsOf(c.id);
        const ClassTableData& d = ClassTables(c.id);
        SCOPED_TRACE(ProfileOf(c.id).name);
        EXPECT_EQ(ProfileOf(c.id).id, c.id);
        EXPECT_EQ(t.classCount, c.classes);
        EXPECT_EQ(t.primary.classCount, c.classes);
        EXPECT_EQ(d.classCount, c.classes);
        EXPECT_EQ(d.partnerClassCount, c.partnerClasses);
        EXPECT_EQ(d.lookalike.groupCount, c.groups);
        EXPECT_EQ(d.codeClassCount, c.codeTable);
        EXPECT_EQ(StateOf(c.id).charTypes.size(), size_t(c.classes));
        EXPECT_EQ(StateOf(c.id).confusion.partnerCounts.size(), size_t(c.partnerClasses));
        EXPECT_EQ(d.classCodeCount, c.id == InstanceId::kTh ? 169 : c.classes);
    }
    EXPECT_EQ(TraitsOf(InstanceId::kAr).second.classCount, 70);
    EXPECT_EQ(TraitsOf(InstanceId::kAlnum).primary.projectionShift, 6);
    EXPECT_EQ(TraitsOf(InstanceId::kTh).second.projectionShift, 6);
    EXPECT_EQ(TraitsOf(InstanceId::kGr).second.classCount, 0);
}

TEST_F(ClassTablesTest, CodeClassRoundTrips) {
    for (InstanceId id : kAll) {
        const ClassTableData& d = ClassTables(id);
        SCOPED_TRACE(ProfileOf(id).name);
        // Class -> code -> class for every single class.
        for (int c = 0; c < d.classCodeCount; ++c) {
            EXPECT_EQ(ClassOfCode(id, ClassCode(id, c)), c) << c;
        }
        // Code -> class -> code for every code with a class.
        for (int code = 0; code < d.codeClassCount; ++code) {
            const int c = d.codeClasses[code];
            if (c != kNoClass) {
                EXPECT_EQ(ClassCode(id, c), code) << code;
            }
        }
        // The shared classes carry their ASCII codes.
        for (int c = 0; c < std::min(94, d.classCount); ++c) EXPECT_LT(ClassCode(id, c), 128);
        EXPECT_EQ(ClassCode(id, 0), 'a');
        EXPECT_EQ(ClassCode(id, 26), 'A');
        EXPECT_EQ(ClassCode(id, 52), '0');
    }
    // Byte-coded own classes and code-table bounds.
    EXPECT_EQ(Codes(InstanceId::kEng, {94, 95, 96, 97}), (std::vector<int>{0x99, 0xA9, 0xAE, 0xA5}));
    EXPECT_EQ(Codes(InstanceId::kEng, {62, 65, 87, 89, 91, 93}), (std::vector<int>{'`', '@', ',', '.', '/', '|'}));
    EXPECT_EQ(Cls(InstanceId::kEng, 200), kNoClass);  // beyond Eng's 176 codes
    EXPECT_EQ(Cls(InstanceId::kAlnum, '!'), kNoClass);
    EXPECT_EQ(Codes(InstanceId::kEeu, {94, 175}), (std::vector<int>{0x8A, 0xFE}));
    EXPECT_EQ(Codes(InstanceId::kGr, {94, 101, 162, 163, 164}), (std::vector<int>{0xA2, 0xC0, 0xFE, 0xAB, 0xBB}));
    EXPECT_EQ(Codes(InstanceId::kWeu, {94, 155}), (std::vector<int>{0xC0, 0xFF}));
    EXPECT_EQ(Codes(InstanceId::kRu, {94, 95, 96, 159, 160, 161, 162}),
              (std::vector<int>{0xA8, 0xB8, 0xC0, 0xFF, 0xAB, 0xBB, 0xB9}));
    EXPECT_EQ(Codes(InstanceId::kTr, {94, 98, 104, 105}), (std::vector<int>{0xC7, 0xDD, 0xFD, 0xFE}));
    EXPECT_EQ(Codes(InstanceId::kVi, {94, 96, 111, 112, 128, 139, 140, 229}),
              (std::vector<int>{0xAB, 0xC0, 0xDD, 0xE0, 0x102, 0x1B0, 0x1EA0, 0x1EF9}));
}

TEST_F(ClassTablesTest, CodePointMaps) {
    const struct {
        int (*map)(uint16_t);
        uint16_t code;
        int expected;
    } cases[] = {
        {ArabicClassOfCodePoint, 0x060C, 237}, {ArabicClassOfCodePoint, 0x061B, 238},
        {ArabicClassOfCodePoint, 0x061F, 239}, {ArabicClassOfCodePoint, 0x066A, 240},
        {ArabicClassOfCodePoint, 0x0660, 221}, {ArabicClassOfCodePoint, 0x0669, 230},
        {ArabicClassOfCodePoint, 0xFE70, 231}, {ArabicClassOfCodePoint, 0xFE7E, 236},
        {ArabicClassOfCodePoint, 0xFE80, 96},  {ArabicClassOfCodePoint, 0xFEFC, 220},
        {ArabicClassOfCodePoint, 0x00AB, 94},  {ArabicClassOfCodePoint, 0x0041, 26},
        {ArabicClassOfCodePoint, 0x0628, 0},   {ArabicClassOfCodePoint, 0x0020, kNoClass},
        {ThaiClassOfCodePoint, 'a', 0},        {ThaiClassOfCodePoint, 0x0E31, 0},
        {ThaiClassOfCodePoint, 0x0E48, 0},     {ThaiClassOfCodePoint, 0x0020, 255},
        {ThaiClassOfCodePoint, 0x0E01, 98},    {ThaiClassOfCodePoint, 0x0E30, 145},
        {ThaiClassOfCodePoint, 0x0E32, 146},   {ThaiClassOfCodePoint, 0x0E3F, 148},
        {ThaiClassOfCodePoint, 0x0E5B, 168},   {ThaiClassOfCodePoint, 0x300A, 94},
        {VietnameseClassOfCodePoint, 0x00C0, 96},  {VietnameseClassOfCodePoint, 0x00DD, 111},
        {VietnameseClassOfCodePoint, 0x00E0, 112}, {VietnameseClassOfCodePoint, 0x0103, 129},
        {VietnameseClassOfCodePoint, 0x1EA0, 140}, {VietnameseClassOfCodePoint, 0x1EF9, 229},
        {VietnameseClassOfCodePoint, 0x00BB, 95},  {VietnameseClassOfCodePoint, 0x00C4, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.map(c.code), c.expected) << std::hex << c.code;
    // U+1EA0..U+1EF9 are the code point minus 7700.
    for (uint16_t cp = 0x1EA0; cp <= 0x1EF9; ++cp) EXPECT_EQ(VietnameseClassOfCodePoint(cp), cp - 7700);
}

TEST_F(ClassTablesTest, ThaiClusters) {
    const struct {
        std::vector<uint16_t> units;
        int expected;
    } cases[] = {
        {{0x0E01, 0x0E31}, 169},         {{0x0E01, 0x0E31, 0x0E48}, 617}, {{0x0E2E, 0x0E39, 0x0E49}, 1108},
        {{0x0E24, 0x0E34}, -1},          {{0x0E01, 0x0E48, 0x0E31}, -1},  {{0x0E2E, 0x0E4C}, 616},
        {{0x0E01}, 98},                  {{0x0E01, 0x0E31, 0x0E48, 0x0E01}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ThaiClassOfCluster(c.units.data(), int(c.units.size())), c.expected);
    int16_t count = -1;
    const uint16_t* p = ThaiCodePointsOfClass(617, &count);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(std::vector<uint16_t>(p, p + 3), (std::vector<uint16_t>{0x0E01, 0x0E31, 0x0E48}));
    p = ThaiCodePointsOfClass(146, &count);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(p[0], 0x0E32);
    count = 7;
    EXPECT_EQ(ThaiCodePointsOfClass(1109, &count), nullptr);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(ThaiCodePointsOfClass(-1, &count), nullptr);
    // Every class maps back to itself through its code points.
    for (int k = 0; k < 1109; ++k) {
        int16_t n = 0;
        const uint16_t* units = ThaiCodePointsOfClass(k, &n);
        ASSERT_NE(units, nullptr);
        EXPECT_EQ(ThaiClassOfCluster(units, n), k) << k;
        if (k >= 169) {
            EXPECT_EQ(n, k < 169 + 448 ? 2 : 3) << k;
        }
    }
}

TEST_F(ClassTablesTest, CharacterTypes) {
    const struct {
        InstanceId id;
        int cls, type;
    } cases[] = {
        {InstanceId::kEng, 0, 3},     {InstanceId::kEng, 30, 5},   {InstanceId::kEng, 55, 8},
        {InstanceId::kEng, 97, 16},   {InstanceId::kAr, 200, 16},  {InstanceId::kGr, 101, 3},
        {InstanceId::kGr, 100, 5},    {InstanceId::kGr, 163, 16},  {InstanceId::kEeu, 112, 5},
        {InstanceId::kEeu, 113, 3},   {InstanceId::kRu, 94, 5},    {InstanceId::kRu, 95, 3},
        {InstanceId::kRu, 162, 16},   {InstanceId::kTh, 157, 8},   {InstanceId::kTh, 156, 1},
        {InstanceId::kTh, 167, 1},    {InstanceId::kTh, 1108, 1},  {InstanceId::kTh, 95, 16},
        {InstanceId::kTr, 99, 5},     {InstanceId::kTr, 100, 3},   {InstanceId::kVi, 128, 5},
        {InstanceId::kVi, 129, 3},    {InstanceId::kVi, 229, 3},   {InstanceId::kVi, 95, 16},
        {InstanceId::kAlnum, 61, 8},  {InstanceId::kWeu, 124, 5},  {InstanceId::kWeu, 125, 3},
    };
    for (const auto& c : cases) EXPECT_EQ(StateOf(c.id).charTypes[c.cls], c.type) << ProfileOf(c.id).name << c.cls;
    // Letter-case bytes of Th and Vi follow the character types.
    EXPECT_EQ(ClassTables(InstanceId::kVi).letterCase[140], 1);
    EXPECT_EQ(ClassTables(InstanceId::kVi).letterCase[141], 0);
    EXPECT_EQ(ClassTables(InstanceId::kTh).letterCase[98], 2);
}

TEST_F(ClassTablesTest, LanguageMasks) {
    const ClassTableData& alnum = ClassTables(InstanceId::kAlnum);
    EXPECT_EQ(alnum.languageMaskBytes[Cls(InstanceId::kAlnum, 'a')], 5);
    EXPECT_EQ(alnum.languageMaskBytes[Cls(InstanceId::kAlnum, 'F')], 5);
    EXPECT_EQ(alnum.languageMaskBytes[Cls(InstanceId::kAlnum, 'g')], 1);
    EXPECT_EQ(alnum.languageMaskBytes[Cls(InstanceId::kAlnum, '7')], 6);
    EXPECT_EQ(ClassTables(InstanceId::kAr).languageMaskBytes[96], 1);
    EXPECT_EQ(ClassTables(InstanceId::kAr).languageMaskBytes[95], 4);
    const uint8_t aGrave = 0xE0, sharpS = 0xDF;
    EXPECT_EQ(StaticLanguageMask(InstanceId::kWeu, 0)[Cls(InstanceId::kWeu, aGrave)], 0);
    EXPECT_EQ(StaticLanguageMask(InstanceId::kWeu, 5)[Cls(InstanceId::kWeu, aGrave)], 0x40);
    EXPECT_EQ(StaticLanguageMask(InstanceId::kWeu, 3)[Cls(InstanceId::kWeu, sharpS)], 0x10);
    EXPECT_EQ(StaticLanguageMask(InstanceId::kWeu, 12)[Cls(InstanceId::kWeu, 0xFF)], 0x2000);
    EXPECT_EQ(StaticLanguageMask(InstanceId::kWeu, 5)['z' - 'a'], 1);
    EXPECT_EQ(StaticLanguageMask(InstanceId::kEeu, 9)[175], 0x400);
    EXPECT_EQ(StaticLanguageMask(InstanceId::kEeu, 2)[Cls(InstanceId::kEeu, 0xA3)], 0x8);  // Ł
    EXPECT_EQ(StaticLanguageMask(InstanceId::kTr, 1)[94], 0);
    EXPECT_EQ(StaticLanguageMask(InstanceId::kTr, 2)[94], 1);
    EXPECT_EQ(StaticLanguageMask(InstanceId::kRu, 0)[162], 8);
    EXPECT_EQ(StaticLanguageMask(InstanceId::kRu, 1)[162], 0);
    EXPECT_EQ(StaticLanguageMask(InstanceId::kGr, 2)[130], 1);
    EXPECT_EQ(StaticLanguageMask(InstanceId::kGr, 1)[130], 0);
    EXPECT_EQ(StaticLanguageMask(InstanceId::kTh, 0)[94], 4);
    EXPECT_EQ(StaticLanguageMask(InstanceId::kTh, 0)[1000], 1);
    EXPECT_EQ(StaticLanguageMask(InstanceId::kEng, 0), nullptr);
}

TEST_F(ClassTablesTest, FlagTablesAndPositionWords) {
    using F = FlagTable;
    const struct {
        InstanceId id;
        F table;
        uint16_t code;
        bool member;
    } cases[] = {
        {InstanceId::kEng, F::kItalicMeasure, 'o', false}, {InstanceId::kEeu, F::kItalicMeasure, 'O', true},
        {InstanceId::kEng, F::kItalicMeasure, '|', true},  {InstanceId::kRu, F::kBaselineReference, 'b', false},
        {InstanceId::kRu, F::kBaselineReference, 0xC0, true}, {InstanceId::kEng, F::kBaselineReference, 'b', true},
        {InstanceId::kAlnum, F::kMergeLeftPiece, 'L', true}, {InstanceId::kAlnum, F::kMergeLeftPiece, 'n', false},
        {InstanceId::kAlnum, F::kMergeAccept, 'c', false},  {InstanceId::kGr, F::kMergeLeftPiece, 'T', true},
        {InstanceId::kEng, F::kNeighbourReference, 'J', false}, {InstanceId::kEng, F::kNeighbourReference, '&', true},
        {InstanceId::kTh, F::kBaselineReference, 0x0E32, false}, {InstanceId::kTh, F::kBaselineReference, 0x0E01, true},
        {InstanceId::kTh, F::kPositionLookalike, 0x0E50, true}, {InstanceId::kAr, F::kMergeAccept, 'c', false},
        {InstanceId::kVi, F::kRecheckReplaceable, 'c', false}, {InstanceId::kTr, F::kRecheckReplaceable, 'c', true},
        {InstanceId::kWeu, F::kWordSeparator, '@', true},   {InstanceId::kAlnum, F::kWordSeparator, '@', false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassInFlagTable(c.id, c.table, Cls(c.id, c.code)), c.member)
            << ProfileOf(c.id).name << " table " << int(c.table) << " code " << c.code;
    }
    // Members counted where the set is stated whole.
    for (InstanceId id : {InstanceId::kEng, InstanceId::kWeu, InstanceId::kGr}) {
        int accept = 0, separators = 0;
        for (int c = 0; c < TraitsOf(id).classCount; ++c) {
            accept += ClassInFlagTable(id, F::kMergeAccept, c);
            separators += ClassInFlagTable(id, F::kWordSeparator, c);
        }
        EXPECT_EQ(accept, 41);
        EXPECT_EQ(separators, 12);
    }
    const uint16_t* eng = ClassTables(InstanceId::kEng).classProperties;
    EXPECT_EQ(eng[Cls(InstanceId::kEng, 't')], 0x46);
    EXPECT_EQ(eng[Cls(InstanceId::kEng, '-')], 0x232);
    EXPECT_EQ(eng[94], 0x90);  // ™
    EXPECT_EQ(eng[Cls(InstanceId::kEng, '\'')], 0x90);
    EXPECT_EQ(ClassTables(InstanceId::kWeu).classProperties[Cls(InstanceId::kWeu, '\'')], 0xD0);
    EXPECT_EQ(ClassTables(InstanceId::kVi).classProperties[Cls(InstanceId::kVi, '\'')], 0xD0);
    // Every class of the English instance has a position word.
    for (int c = 0; c < 98; ++c) EXPECT_NE(eng[c], 0) << c;
}

TEST_F(ClassTablesTest, LookalikePartners) {
    const InstanceId th = InstanceId::kTh;
    const int apostrophe = Cls(th, '\''), comma = Cls(th, ','), slash = Cls(th, '/');
    // The Thai apostrophe keeps the partners of its later group ...
    EXPECT_EQ(Partners(th, apostrophe), (std::vector<int>{comma, slash}));
    // ... while the members of the earlier group still list it.
    for (uint16_t code : {uint16_t('l'), uint16_t('I'), uint16_t('1'), uint16_t('|'), uint16_t(0x0E40)}) {
        const std::vector<int> p = Partners(th, Cls(th, code));
        EXPECT_NE(std::find(p.begin(), p.end(), apostrophe), p.end()) << code;
        EXPECT_EQ(p.size(), 5u) << code;
    }
    EXPECT_EQ(Partners(th, Cls(th, 0x0E40)),
              (std::vector<int>{Cls(th, 'l'), Cls(th, 'I'), Cls(th, '1'), apostrophe, Cls(th, '|')}));
    // Western European u grave / u acute and their capitals.
    const InstanceId weu = InstanceId::kWeu;
    EXPECT_EQ(Partners(weu, Cls(weu, 0xF9)), (std::vector<int>{Cls(weu, 0xFA)}));
    EXPECT_EQ(Partners(weu, Cls(weu, 0xFA)), (std::vector<int>{Cls(weu, 0xF9)}));
    EXPECT_EQ(Partners(weu, Cls(weu, 0xD9)), (std::vector<int>{Cls(weu, 0xDA)}));
    // Vietnamese: one partner each, none for a.
    const InstanceId vi = InstanceId::kVi;
    EXPECT_EQ(Partners(vi, Cls(vi, 0xD5)), (std::vector<int>{Cls(vi, 0xF5)}));
    EXPECT_EQ(Partners(vi, Cls(vi, 0xF5)), (std::vector<int>{Cls(vi, 0xD5)}));
    EXPECT_EQ(Partners(vi, Cls(vi, 0xD9)), (std::vector<int>{Cls(vi, 0xF9)}));
    EXPECT_EQ(Partners(vi, Cls(vi, 0xF9)), (std::vector<int>{Cls(vi, 0xD9)}));
    EXPECT_TRUE(Partners(vi, Cls(vi, 'a')).empty());
    // English o O 0 group; Greek's largest group.
    EXPECT_EQ(Partners(InstanceId::kEng, Cls(InstanceId::kEng, 'O')),
              (std::vector<int>{Cls(InstanceId::kEng, 'o'), Cls(InstanceId::kEng, '0')}));
    EXPECT_EQ(Partners(InstanceId::kGr, Cls(InstanceId::kGr, 'l')).size(), 6u);
}

TEST_F(ClassTablesTest, EnglishSubsets) {
    const InstanceId eng = InstanceId::kEng;
    auto chars = [&](const std::vector<int>& classes) {
        std::string s;
        for (int code : Codes(eng, classes)) s += char(code);
        return s;
    };
    EXPECT_EQ(chars(Subset(eng, kShapeNarrow, ByteMask(1))), "fijlrtIJ");
    EXPECT_EQ(chars(Subset(eng, kShapeNarrow, ByteMask(2))), "1");
    EXPECT_EQ(chars(Subset(eng, kShapeNarrow, ByteMask(3))), "fijlrtI1J");
    EXPECT_EQ(chars(Subset(eng, kShapeNarrow, ByteMask(4))), "`!^()[{]};:,./\\|");
    // No letter is a small mark: letters only gives an empty subset.
    EXPECT_TRUE(Subset(eng, kShapeSmallMark, ByteMask(1)).empty());
    EXPECT_EQ(Subset(eng, kShapeSmallMark, ByteMask(4)).size(), 9u);
    EXPECT_EQ(Subset(eng, kShapeFlatMark, ByteMask(4)).size(), 11u);
    EXPECT_EQ(Subset(eng, 0, ByteMask(7)).size(), 98u);
    EXPECT_EQ(Subset(eng, 0, ByteMask(2)).size(), 10u);
    EXPECT_TRUE(Subset(eng, 0, ByteMask(0)).empty());
}

TEST_F(ClassTablesTest, PerRequestInstancesSubsets) {
    // Eeu: a sub-language bit in the mask (9 = 1 | 8) never adds J.
    const InstanceId eeu = InstanceId::kEeu;
    std::vector<int> narrow = Subset(eeu, kShapeNarrow, WordMask(eeu, 2, 9));
    EXPECT_EQ(std::count(narrow.begin(), narrow.end(), Cls(eeu, 'J')), 0);
    EXPECT_NE(std::find(narrow.begin(), narrow.end(), Cls(eeu, 0xB3)), narrow.end());  // ł (Polish, narrow)
    narrow = Subset(eeu, kShapeNarrow, WordMask(eeu, 2, 1));
    EXPECT_EQ(narrow.back(), Cls(eeu, 'J'));
    EXPECT_EQ(std::find(narrow.begin(), narrow.end(), Cls(eeu, 0xB3)), narrow.end());
    // Gr: eight small marks and « ».
    EXPECT_EQ(Subset(InstanceId::kGr, kShapeSmallMark, WordMask(InstanceId::kGr, 0, 4)).size(), 10u);
    EXPECT_EQ(Subset(InstanceId::kGr, kShapeFlatMark, WordMask(InstanceId::kGr, 0, 4)).size(), 12u);

    // Weu Italian (sub-language 5, mask 1 | 4 | 0x40).
    const InstanceId weu = InstanceId::kWeu;
    const ClassMask italian = WordMask(weu, 5, 0x45);
    std::vector<int> small = Subset(weu, kShapeSmallMark, italian);
    ASSERT_EQ(small.size(), 10u);
    EXPECT_EQ(small[8], Cls(weu, 'o'));
    EXPECT_EQ(small[9], Cls(weu, 'a'));
    EXPECT_EQ(Subset(weu, kShapeSmallMark, WordMask(weu, 2, 0x0D)).size(), 8u);
    // A flat mark twice as wide as high gets no o and a; a taller one does.
    EXPECT_EQ(Subset(weu, kShapeFlatMark, italian, 20, 10).size(), 10u);
    const std::vector<int> tall = Subset(weu, kShapeFlatMark, italian, 10, 8);
    ASSERT_EQ(tall.size(), 12u);
    EXPECT_EQ(tall[10], Cls(weu, 'o'));

    // Th: J through its code-point map; clusters are never narrow.
    const std::vector<int> thNarrow = Subset(InstanceId::kTh, kShapeNarrow, WordMask(InstanceId::kTh, 0, 1));
    EXPECT_EQ(thNarrow.back(), 35);
    EXPECT_EQ(thNarrow.size(), 8u);
    EXPECT_EQ(Subset(InstanceId::kTh, 0, WordMask(InstanceId::kTh, 0, 1)).size(), 52u + 71u + 940u);
}

TEST_F(ClassTablesTest, AlnumAndArabicSubsets) {
    // Alnum with mask bit 0x10: the 14 classes of the second set, whatever the shape.
    const std::vector<int> second = Subset(InstanceId::kAlnum, kShapeSmallMark, ByteMask(0x10));
    ASSERT_EQ(second.size(), 14u);
    for (int i = 0; i < 14; ++i) EXPECT_EQ(second[i], i);
    EXPECT_EQ(Subset(InstanceId::kAlnum, kShapeSmallMark, ByteMask(2)).size(), 10u);  // no mark lists
    const std::vector<int> hexNarrow = Subset(InstanceId::kAlnum, kShapeNarrow, ByteMask(5));
    EXPECT_EQ(hexNarrow.back(), Cls(InstanceId::kAlnum, 'J'));  // bit 1 set, mask above 3 still adds J

    // Ar harakat: the six classes even when the mask admits nothing.
    EXPECT_EQ(Subset(InstanceId::kAr, kArabicHarakat, ByteMask(0)), (std::vector<int>{231, 232, 233, 234, 235, 236}));
    const struct {
        uint16_t shape;
        uint8_t mask;
        size_t size;
    } cases[] = {
        {0x1, 7, 116}, {0x2, 7, 18},  {0x4, 7, 22},  {0x8, 7, 25},     {0x10, 7, 37},    {0x20, 7, 14},
        {0x40, 7, 14}, {0x80, 7, 26}, {0x1000, 7, 16}, {0x4000, 7, 13}, {0x4000, 1, 3},   {0, 7, 241},
        {0x3, 7, 116},  // the first matching category wins
    };
    for (const auto& c : cases) EXPECT_EQ(Subset(InstanceId::kAr, c.shape, ByteMask(c.mask)).size(), c.size) << c.shape;
    const std::vector<int> arNarrow = Subset(InstanceId::kAr, kArabicNarrow, ByteMask(1));
    EXPECT_EQ(arNarrow.back(), 35);
    EXPECT_NE(std::find(arNarrow.begin(), arNarrow.end(), ArabicClassOfCodePoint(0xFE83)), arNarrow.end());
}

TEST(ClassTablesList, PromoteListCandidate) {
    CandidateList list{};
    list.count = 4;
    const uint16_t classes[] = {5, 7, 9, 11}, distances[] = {100, 120, 130, 150};
    std::copy(classes, classes + 4, list.classes);
    std::copy(distances, distances + 4, list.distances);
    PromoteListCandidate(list, 3);
    EXPECT_EQ(std::vector<int>(list.classes, list.classes + 4), (std::vector<int>{11, 5, 7, 9}));
    EXPECT_EQ(std::vector<int>(list.distances, list.distances + 4), (std::vector<int>{150, 100, 120, 130}));
    PromoteListCandidate(list, 0);
    EXPECT_EQ(list.classes[0], 11);
    PromoteListCandidate(list, 10);  // out of range: unchanged
    EXPECT_EQ(list.classes[0], 11);
}

// An id outside the ten reads nothing: no classes, no codes, no subset, no
// state, and never another instance's row.
TEST(ClassTablesBadId, AnIdOutsideTheTenReadsNothing) {
    api::ResetEngineStateForTests();
    const InstanceId bad = kNoInstanceId;
    EXPECT_FALSE(IsInstance(bad));
    EXPECT_EQ(InitClassTables(bad), 0);
    EXPECT_STREQ(ProfileOf(bad).name, "none");
    EXPECT_EQ(TraitsOf(bad).classCount, 0);
    EXPECT_EQ(TraitsOf(bad).primary.classCount, 0);
    EXPECT_NE(&TraitsOf(bad), &TraitsOf(InstanceId::kEng));
    EXPECT_EQ(ClassTables(bad).classCount, 0);
    EXPECT_EQ(ClassTables(bad).classCodes, nullptr);
    EXPECT_EQ(ClassCode(bad, 0), 0);
    EXPECT_EQ(ClassOfCode(bad, 'a'), kNoClass);
    EXPECT_EQ(StaticLanguageMask(bad, 0), nullptr);
    EXPECT_FALSE(ClassInFlagTable(bad, FlagTable::kWordSeparator, 0));
    uint16_t out[8] = {};
    const GlyphQuery narrow{4, 10, kShapeNarrow, nullptr};
    EXPECT_EQ(SelectCandidateClasses(bad, narrow, out, ByteMask(0xFF)), 0);
    // Its state keeps nothing between calls.
    StateOf(bad).tablesReady = true;
    StateOf(bad).charTypes.assign(3, 1);
    EXPECT_FALSE(StateOf(bad).tablesReady);
    EXPECT_TRUE(StateOf(bad).charTypes.empty());
    EXPECT_FALSE(StateOf(InstanceId::kEng).tablesReady);
}

}  // namespace
}  // namespace lexiscope::alphabetic
