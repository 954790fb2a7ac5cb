// Glyph classification: shape categories, the subsets they select, the
// separator placeholder, failures, the Greek pi order, the second set of the
// letters-and-digits instance, the code conversion, and English lines read
// end to end through the reference pipeline with the trained models.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/driver_memory.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/glyph_classification.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/line_result.h"
#include "engine/api/engine_reset.h"
#include "engine/base/dib.h"
#include "engine/image/binarize.h"
#include "tests/alphabetic/english_engine_fixture.h"
#include "tests/alphabetic/synthetic_line.h"
#include "tools/render/render.h"

using namespace lexiscope::base;

namespace lexiscope::alphabetic {
namespace {

using testing::RenderAndBinarise;
using testing::Cls;
using testing::GlyphSpec;
using testing::InstallScriptedModels;
using testing::ScopedContext;
using testing::SyntheticLine;

constexpr InstanceId kEng = InstanceId::kEng;
constexpr ClassMask kAllEnglish{7, nullptr, 0};

class Classification : public ::testing::Test {
  protected:
    void SetUp() override { api::ResetEngineStateForTests(); }
    void TearDown() override { api::ResetEngineStateForTests(); }
};

// An all-ink bitmap of a box.
std::vector<uint8_t> Solid(const Rect16& box) {
    return std::vector<uint8_t>(size_t(box.right - box.left + 1) * size_t(box.top - box.bottom + 1), 0);
}

Rect16 BoxOf(int w, int h) { return Rect16{10, static_cast<int16_t>(h - 1), static_cast<int16_t>(10 + w - 1), 0}; }

std::string Codes(InstanceId id, const CandidateList& l) {
    std::string s;
    for (int i = 0; i < l.count; ++i) s += static_cast<char>(ClassCode(id, l.classes[i]));
    return s;
}

TEST(ShapeCategory, FourCategoriesAtTwentyByThirty) {
    struct Case {
        int w, h;
        uint16_t shape, arabic;
    } cases[] = {
        {6, 25, kShapeNarrow, kArabicNarrow},        // 12 < 20 and 18 < 25
        {6, 14, kShapeSmallMark, kArabicSmallMark},  // 28 <= 30, 12 <= 20
        {12, 5, kShapeFlatMark, kArabicFlatMark},    // 10 <= 30, 24 > 20
        {10, 25, 0, 0},                              // 20 is not below 20
        {10, 16, 0, 0},                              // 32 > 30: no mark
        {8, 25, kShapeNarrow, kArabicNarrow},        // 16 < 20 and 24 < 25
        {9, 27, 0, 0},                               // 27 is not below 27
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShapeCategoryOfBox(c.w, c.h, 20, 30), c.shape) << c.w << "x" << c.h;
        EXPECT_EQ(ShapeCategoryOfBox(c.w, c.h, 20, 30, true), c.arabic) << c.w << "x" << c.h;
    }
}

TEST(AsciiTests, LettersDigitsAndSymbols) {
    struct Case {
        uint16_t code;
        bool letter, digit, symbol;
    } cases[] = {{'a', true, false, false}, {'Z', true, false, false}, {'0', false, true, false},
                 {'9', false, true, false}, {' ', false, false, true},  {'~', false, false, true},
                 {127, false, false, true}, {31, false, false, false},  {128, false, false, false},
                 {'@', false, false, true}, {'[', false, false, true},  {0xE9, false, false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(IsAsciiLetter(c.code), c.letter) << c.code;
        EXPECT_EQ(IsAsciiDigit(c.code), c.digit) << c.code;
        EXPECT_EQ(IsAsciiSymbol(c.code), c.symbol) << c.code;
    }
}

TEST_F(Classification, CategorySelectsTheSubsetItIsMatchedAgainst) {
    // Every class at the same distance: the list is the head of the subset.
    InstallScriptedModels(kEng, [](int) { return 100; });
    ScopedContext scoped(kEng);
    struct Case {
        int w, h;
        ClassMask mask;
        std::string expected;
    } cases[] = {
        {6, 14, kAllEnglish, "`^*-'\",.\x99"},  // small-mark list
        {12, 5, kAllEnglish, "`^*-'\",_=~"},    // flat-mark list, first ten
        {6, 25, ClassMask{1, nullptr, 0}, "fijlrtIJ"},  // narrow letters, J appended
        {6, 25, ClassMask{2, nullptr, 0}, "1"},
        {10, 25, kAllEnglish, "abcdefghij"},
    };
    for (const Case& c : cases) {
        const Rect16 box = BoxOf(c.w, c.h);
        const std::vector<uint8_t> bitmap = Solid(box);
        CandidateList out{};
        ASSERT_EQ(ClassifyTrialGlyph(scoped.context, bitmap.data(), box, out, 20, 30, c.mask), 1) << c.expected;
        EXPECT_EQ(Codes(kEng, out), c.expected);
        EXPECT_EQ(out.marker, 1);
        EXPECT_EQ(out.distances[0], 1000);
    }
}

TEST_F(Classification, SeparatorKeepsTheSpaceThroughTheConversion) {
    InstallScriptedModels(kEng, [](int c) { return c == 7 ? 50 : 100; });  // h nearest
    ScopedContext scoped(kEng);
    SyntheticLine line({GlyphSpec{0, 29, 9, 0}, GlyphSpec{12, 29, 20, 0, {}, {}, true}});
    std::vector<uint8_t> ink = Solid(line.at(0)->Box());
    line.at(0)->bitmap = static_cast<uint8_t*>(std::malloc(ink.size()));
    std::copy(ink.begin(), ink.end(), line.at(0)->bitmap);
    EXPECT_EQ(ClassifyGlyphRecord(scoped.context, *line.at(1), 20, 30, kAllEnglish), 0);
    EXPECT_EQ(ClassifyLineGlyphs(scoped.context, line.line(), line.list(), 20, 30, kAllEnglish), 1);
    const CandidateList& space = line.at(1)->candidates;
    EXPECT_EQ(space.count, 1);
    EXPECT_EQ(space.classes[0], kSeparatorCode);
    EXPECT_EQ(space.distances[0], kSeparatorPlaceholderDistance);
    EXPECT_EQ(line.at(0)->candidates.classes[0], Cls(kEng, 'h'));
    ConvertClassesToCodes(kEng, line.line());
    EXPECT_EQ(line.at(1)->candidates.classes[0], 0x20);  // not class 32's code 'G'
    EXPECT_EQ(line.at(0)->candidates.classes[0], 'h');
}

TEST_F(Classification, FailedGlyphBecomesASeparator) {
    InstallScriptedModels(kEng, [](int) { return 100; });
    ScopedContext scoped(kEng);
    // A small mark under a letters-only mask: no class is admitted.
    SyntheticLine line({GlyphSpec{0, 13, 5, 0}, GlyphSpec{10, 29, 19, 0}});
    for (int i = 0; i < 2; ++i) {
        std::vector<uint8_t> ink = Solid(line.at(i)->Box());
        line.at(i)->bitmap = static_cast<uint8_t*>(std::malloc(ink.size()));
        std::copy(ink.begin(), ink.end(), line.at(i)->bitmap);
    }
    EXPECT_EQ(ClassifyGlyphRecord(scoped.context, *line.at(0), 20, 30, ClassMask{1, nullptr, 0}), -1);
    EXPECT_TRUE(line.at(0)->separator);
    EXPECT_EQ(line.at(0)->candidates.count, 1);
    EXPECT_EQ(line.at(0)->candidates.classes[0], kSeparatorCode);
    EXPECT_NE(line.at(0)->bitmap, nullptr);  // keeps its bitmap
    // A trial that cannot be classified leaves the caller's list as it was.
    CandidateList kept{};
    kept.count = 3;
    EXPECT_EQ(ClassifyTrialGlyph(scoped.context, line.at(0)->bitmap, line.at(0)->Box(), kept, 20, 30,
                                 ClassMask{1, nullptr, 0}),
              0);
    EXPECT_EQ(kept.count, 3);
    // Without a loaded model every glyph fails.
    api::ResetEngineStateForTests();
    ScopedContext unloaded(kEng);
    EXPECT_EQ(ClassifyGlyphRecord(unloaded.context, *line.at(1), 20, 30, kAllEnglish), -1);
    EXPECT_TRUE(line.at(1)->separator);
}

TEST_F(Classification, MergedRecordsAreNotClassifiedAgain) {
    InstallScriptedModels(kEng, [](int) { return 100; });
    ScopedContext scoped(kEng);
    SyntheticLine line({GlyphSpec{0, 29, 9, 0, {Cls(kEng, 'm')}, {700}}});
    line.at(0)->preClassified = 1;  // no bitmap: classifying it would fail
    ClassifyLineGlyphs(scoped.context, line.line(), line.list(), 20, 30, kAllEnglish);
    EXPECT_FALSE(line.at(0)->separator);
    EXPECT_EQ(line.at(0)->candidates.classes[0], Cls(kEng, 'm'));
}

TEST_F(Classification, GreekSmallPiFollowsCapitalPi) {
    const InstanceId gr = InstanceId::kGr;
    const int capitalPi = Cls(gr, 0xD0), omicron = Cls(gr, 0xEF), pi = Cls(gr, 0xF0);
    struct Case {
        int omicronLevel;
        std::vector<uint16_t> expected;
    } cases[] = {
        {32, {0xD0, 0xF0, 0xEF}},  // Π 300, ο 320, π 350 -> Π, π, ο
        {36, {0xD0, 0xF0, 0xEF}},  // π already second
    };
    for (const Case& c : cases) {
        InstallScriptedModels(gr, [&](int k) {
            if (k == capitalPi) return 30;
            if (k == omicron) return c.omicronLevel;
            if (k == pi) return 35;
            return 200;
        });
        ScopedContext scoped(gr);
        const ClassMask mask{0, StaticLanguageMask(gr, 0), 1};
        const Rect16 box = BoxOf(14, 25);
        const std::vector<uint8_t> bitmap = Solid(box);
        CandidateList out{};
        ASSERT_EQ(ClassifyTrialGlyph(scoped.context, bitmap.data(), box, out, 20, 30, mask), 1);
        for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(ClassCode(gr, out.classes[i]), c.expected[i]) << i;
        EXPECT_EQ(out.distances[0], 300);
        EXPECT_EQ(out.distances[1], 350);
    }
}

TEST_F(Classification, LettersAndDigitsSecondSetStandsForDigitsAndAToD) {
    const InstanceId alnum = InstanceId::kAlnum;
    InstallScriptedModels(alnum, [](int) { return 100; }, [](int k) { return k == 12 ? 40 : (k == 3 ? 45 : 100); });
    ScopedContext scoped(alnum);
    const Rect16 box = BoxOf(14, 25);
    const std::vector<uint8_t> bitmap = Solid(box);
    CandidateList out{};
    ASSERT_EQ(ClassifyTrialGlyph(scoped.context, bitmap.data(), box, out, 20, 30, ClassMask{0x17, nullptr, 0}), 1);
    EXPECT_EQ(out.classes[0], 28);  // second-set class 12 is C
    EXPECT_EQ(out.distances[0], 400);
    EXPECT_EQ(out.classes[1], 55);  // class 3 is the digit 3
    EXPECT_EQ(out.count, 10);
    for (int i = 0; i < out.count; ++i) {
        const uint16_t c = out.classes[i];
        EXPECT_TRUE((c >= 52 && c <= 61) || (c >= 26 && c <= 29)) << c;
    }
    // Without the bit the primary set is used.
    ASSERT_EQ(ClassifyTrialGlyph(scoped.context, bitmap.data(), box, out, 20, 30, ClassMask{7, nullptr, 0}), 1);
    EXPECT_EQ(out.classes[0], 0);
}

TEST_F(Classification, ThaiSubsetAllocationFailureFailsTheGlyph) {
    const InstanceId th = InstanceId::kTh;
    InstallScriptedModels(th, [](int) { return 100; }, [](int) { return 100; });
    ScopedContext scoped(th);
    const Rect16 box = BoxOf(14, 25);
    const std::vector<uint8_t> bitmap = Solid(box);
    const ClassMask mask{0, StaticLanguageMask(th, 0), 1};
    CandidateList out{};
    FailDriverAllocationForTests(0);
    EXPECT_EQ(ClassifyTrialGlyph(scoped.context, bitmap.data(), box, out, 20, 30, mask), 0);
    FailDriverAllocationForTests(-1);
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(ClassifyTrialGlyph(scoped.context, bitmap.data(), box, out, 20, 30, mask), 1);
    EXPECT_EQ(out.count, 10);
}

TEST_F(Classification, ListFormConversionRemovesRecordsWithoutCandidates) {
    const InstanceId eeu = InstanceId::kEeu;
    const std::vector<GlyphSpec> specs = {GlyphSpec{0, 29, 9, 0, {Cls(eeu, 'a')}, {900}}, GlyphSpec{12, 29, 20, 0},
                                          GlyphSpec{24, 29, 30, 0, {}, {}, true},
                                          GlyphSpec{34, 29, 40, 0, {Cls(eeu, 0x8A)}, {900}}};
    SyntheticLine listForm(specs);
    ConvertClassesToCodes(eeu, listForm.list());
    ASSERT_EQ(listForm.size(), 3);
    EXPECT_EQ(listForm.at(0)->candidates.classes[0], 'a');
    EXPECT_TRUE(listForm.at(1)->separator);
    EXPECT_EQ(listForm.at(2)->candidates.classes[0], 0x8A);  // Š in Windows-1250
    SyntheticLine lineForm(specs);
    ConvertClassesToCodes(kEng, lineForm.line());
    EXPECT_EQ(lineForm.size(), 4);
}

// ---------------------------------------------------------------------------
// End to end with the trained English models
// ---------------------------------------------------------------------------

// Edit distance between two strings.
int EditDistance(const std::string& a, const std::string& b) {
    std::vector<int> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            const int up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

std::string WithoutSpaces(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

// Lines are read as the command line reads them: with the English word list
// of the bundled data folder mapped by EngineInit.
class EnglishLines : public testing::EnglishEngineTest<testing::EnglishWordList::kBundled> {};

// Reads the pangram in both fonts at 20, 28 and 40 px; returns the errors
// (edit distance, spaces left out) of each line and the characters expected.
struct LineScore {
    std::string setting;
    std::string read;
    int errors = 0;
};
std::vector<LineScore> ReadPangrams(int* characters) {
    const std::string text = "The quick brown fox jumps over the lazy dog 0123456789";
    const std::string expected = WithoutSpaces(text);
    std::vector<LineScore> scores;
    *characters = 0;
    for (const char* fontName : {"DejaVuSans.ttf", "LiberationSerif-Regular.ttf"}) {
        const std::string font = testsupport::FindFont(fontName);
        EXPECT_FALSE(font.empty()) << fontName << " is not installed";
        if (font.empty()) continue;
        for (int px : {20, 28, 40}) {
            LineScore score;
            score.setting = std::string(fontName) + " " + std::to_string(px) + " px";
            base::DibImage line;
            EXPECT_TRUE(RenderAndBinarise(text, font, px, line)) << score.setting;
            LineResultBuffer buffer{};
            EXPECT_EQ(EngineRecognize(kEng, &buffer, 7, 1, line.Record()), 1) << score.setting;
            for (int i = 0; i < LineResultCount(buffer); ++i) {
                score.read += static_cast<char>(ReadByteCodeEntry(buffer, i).code);
            }
            score.errors = EditDistance(WithoutSpaces(score.read), expected);
            *characters += static_cast<int>(expected.size());
            scores.push_back(score);
        }
    }
    return scores;
}

// The finished reference pipeline (split, merge, context and word passes,
// with the bundled English word list) reads at least 97 % of the characters
// right, on every line as well as overall (measured: 268 of 270; both 20 px
// lines lose the dot of the j, which the speck pass drops, and read "J").
TEST_F(EnglishLines, PangramsReadAtLeastNinetySevenPercentRight) {
    int characters = 0;
    const std::vector<LineScore> scores = ReadPangrams(&characters);
    int errors = 0;
    for (const LineScore& s : scores) {
        errors += s.errors;
        EXPECT_LE(100 * s.errors, 3 * characters / 6) << s.setting << " read as \"" << s.read << "\"";
    }
    EXPECT_LE(100 * errors, 3 * characters) << errors << " errors in " << characters << " characters";
}

// A lower-case word starting a line is read lower-case, its first letter one
// whose capital differs only in size (c o s v w x z) or not: standing first
// never makes it a capital. Six faces at two sizes.
TEST_F(EnglishLines, LowerCaseWordsStartingALineStayLowerCase) {
    const char* lines[] = {"other words came later", "convey the whole of it", "of course she was", "in winter we stayed",
                           "warranty is not given", "so we went home", "very old streets", "xylophones were loud",
                           "zoos were closed"};
    const char* faces[] = {"DejaVuSans.ttf", "LiberationSerif-Regular.ttf", "NotoSans-Regular.ttf",
                           "Carlito-Regular.ttf", "URWGothic-Book.otf", "Lato-Regular.ttf"};
    for (const char* face : faces) {
        const std::string font = testsupport::FindFont(face);
        if (font.empty()) GTEST_SKIP() << face << " is not installed";
        for (const char* text : lines) {
            for (int px : {24, 40}) {
                SCOPED_TRACE(std::string(face) + " " + std::to_string(px) + " px: " + text);
                base::DibImage line;
                ASSERT_TRUE(RenderAndBinarise(text, font, px, line));
                LineResultBuffer buffer{};
                ASSERT_EQ(EngineRecognize(kEng, &buffer, 7, 1, line.Record()), 1);
                std::string read;
                for (int i = 0; i < LineResultCount(buffer); ++i) read += static_cast<char>(ReadByteCodeEntry(buffer, i).code);
                const std::string firstWord = read.substr(0, read.find(' '));
                ASSERT_FALSE(firstWord.empty());
                EXPECT_TRUE(std::none_of(firstWord.begin(), firstWord.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
                    << "read \"" << read << "\"";
            }
        }
    }
}

}  // namespace
}  // namespace lexiscope::alphabetic
