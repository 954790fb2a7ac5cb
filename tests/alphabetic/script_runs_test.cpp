// Greek and Cyrillic script runs: the four word maps, the look-alike
// predicates, and the run pass on synthetic lines (an e-mail address in a
// Greek line, the digit rule and the joins of the Cyrillic pass).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/instances/script_runs.h"
#include "tests/alphabetic/synthetic_line.h"
#include "tools/wordlists/word_list_builder.h"

namespace lexiscope::alphabetic {
namespace {

using testing::GlyphSpec;
using testing::SyntheticLine;

std::string Map(int (*map)(const char*, char*), const std::string& word) {
    std::string out(word.size() + 1, '\x7f');
    EXPECT_EQ(map(word.c_str(), out.data()), 0);
    EXPECT_EQ(out.back(), '\0');
    out.pop_back();
    return out;
}

struct MapCase {
    int (*map)(const char*, char*);
    std::string in;  // code-page bytes
    std::string out;
};

TEST(ScriptMaps, TableOfWords) {
    const MapCase cases[] = {
        {gr::MapGreekToLatin, "\xc1\xc3\xc5", "ATE"},   // ΑΓΕ: r between capitals becomes T
        {gr::MapGreekToLatin, "\xe1\xd4", "ar"},        // αΤ: T after a small letter becomes r
        {gr::MapGreekToLatin, "\xe1\xc9", "al"},        // αΙ
        {gr::MapGreekToLatin, "\xca\xc1\xc9", "KAI"},   // ΚΑΙ
        {gr::MapGreekToLatin, "\xee\xf8", "\xee\xf8"},  // ξψ have no twin
        {gr::MapLatinToGreek, "to", "\xe9\xef"},        // ιο
        {gr::MapLatinToGreek, "0", "\xcf"},             // digit 0 -> Ο
        {ru::MapLatinToCyrillic, "m", "\xd2"},          // Т
        {ru::MapLatinToCyrillic, "6", "\xe1"},          // б
        {ru::MapCyrillicToLatin, "\xe1", "6"},          // б -> 6
        {ru::MapCyrillicToLatin, "\xc7", "3"},          // З -> 3
        {ru::MapCyrillicToLatin, "\xcf\xf0\xe8", "npu"},  // При
    };
    for (const MapCase& c : cases) EXPECT_EQ(Map(c.map, c.in), c.out) << c.in;
    EXPECT_EQ(gr::MapGreekToLatinCode(0xC3), 'r');  // no context rule for one code
    EXPECT_EQ(ru::MapLatinToCyrillicCode('q'), 'q');
}

TEST(ScriptMaps, ClassFormsFollowTheCodes) {
    ASSERT_EQ(InitClassTables(InstanceId::kGr), 1);
    ASSERT_EQ(InitClassTables(InstanceId::kRu), 1);
    const auto grClass = [](uint8_t code) { return static_cast<uint16_t>(ClassOfCode(InstanceId::kGr, code)); };
    const auto ruClass = [](uint8_t code) { return static_cast<uint16_t>(ClassOfCode(InstanceId::kRu, code)); };
    EXPECT_EQ(gr::MapLatinToGreekClass(grClass('A')), grClass(0xC1));
    EXPECT_EQ(gr::MapGreekToLatinClass(grClass(0xEF)), grClass('o'));
    EXPECT_EQ(gr::MapGreekToLatinClass(grClass(0xEE)), grClass(0xEE));  // ξ stays
    EXPECT_EQ(ru::MapCyrillicToLatinClass(ruClass(0xE1)), ruClass('6'));
    EXPECT_EQ(ru::MapLatinToCyrillicClass(ruClass('y')), ruClass(0xF3));
}

TEST(ScriptLookalikes, GreekShapesAndCyrillicSets) {
    // code, flags, distance, height, typical height, expected
    struct Case {
        uint8_t code;
        uint16_t flags;
        int d, h, typical, expected;
    };
    const Case cases[] = {
        {0xC1, 0, 3000, 20, 20, 1},     // Α always
        {'v', 0, 100, 20, 20, 1},
        {0xC3, 0x04, 1399, 24, 20, 0},  // Γ tall and sure
        {0xC3, 0x04, 1400, 24, 20, 1},
        {0xC3, 0x00, 1000, 24, 20, 1},
        {0xE8, 0, 1000, 24, 20, 0},     // θ tall and sure
        {0xE8, 0, 1000, 23, 20, 1},
        {0xE3, 0x00, 1000, 20, 20, 1},  // γ without descender
        {0xE3, 0x08, 1000, 20, 20, 0},
        {0xE7, 0x08, 1000, 24, 20, 0},  // η
        {0xE7, 0x00, 1000, 24, 20, 1},
        {0xEA, 0x02, 1000, 20, 20, 0},  // κ in the small band, sure
        {'r', 0x00, 1000, 20, 20, 1},
        {0xEE, 0, 1000, 20, 20, 0},     // ξ
        {'2', 0, 1000, 20, 20, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gr::IsScriptLookalike(static_cast<int8_t>(c.code), c.flags, c.d, c.h, c.typical), c.expected)
            << int(c.code) << " d " << c.d;
    EXPECT_EQ(ru::IsScriptLookalikeCode('0'), 1);
    EXPECT_EQ(ru::IsScriptLookalikeCode('6'), 1);
    EXPECT_EQ(ru::IsScriptLookalikeCode(0xE1), 1);  // б
    EXPECT_EQ(ru::IsScriptLookalikeCode(0xC6), 0);  // Ж
    EXPECT_EQ(ru::IsScriptLookalikeCode('w'), 0);
    EXPECT_EQ(ru::IsScriptLookalikeCode('1'), 0);
}

// A line of glyphs from codes (' ' a word space), 10 pixels apart; each glyph
// gets its extra candidates after its own class.
struct Glyph {
    uint8_t code;
    std::vector<uint8_t> more = {};
    uint16_t distance = 1000;
};

std::vector<GlyphSpec> Specs(InstanceId id, const std::vector<Glyph>& glyphs) {
    std::vector<GlyphSpec> specs;
    int16_t x = 0;
    for (const Glyph& g : glyphs) {
        GlyphSpec s{x, 30, static_cast<int16_t>(x + 8), 10};
        if (g.code == ' ') {
            s.separator = true;
            s.classes = {0};
        } else {
            s.classes.push_back(static_cast<uint16_t>(ClassOfCode(id, g.code)));
            s.distances.push_back(g.distance);
            for (uint8_t m : g.more) {
                s.classes.push_back(static_cast<uint16_t>(ClassOfCode(id, m)));
                s.distances.push_back(static_cast<uint16_t>(g.distance + 100));
            }
        }
        specs.push_back(s);
        x = static_cast<int16_t>(x + 10);
    }
    return specs;
}

std::string Codes(InstanceId id, SyntheticLine& line) {
    std::string out;
    for (GlyphRecord* g = line.line()->firstChild; g != nullptr; g = g->next)
        out += g->separator ? ' ' : static_cast<char>(ClassCode(id, g->candidates.classes[0]));
    return out;
}

class ScriptRunsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(InitClassTables(InstanceId::kGr), 1);
        ASSERT_EQ(InitClassTables(InstanceId::kRu), 1);
    }
    void TearDown() override {
        StateOf(InstanceId::kGr).wordList = {};
        StateOf(InstanceId::kRu).wordList = {};
    }
    // Maps a written list into the instance's slot (no file involved).
    void UseList(InstanceId id, std::vector<std::string> words) {
        tools::SortWords(words);
        bytes_ = tools::SerializePlain(words);
        StateOf(id).wordList = {reinterpret_cast<const uint8_t*>(bytes_.data()), static_cast<int32_t>(bytes_.size())};
    }
    std::string bytes_;
};

TEST_F(ScriptRunsTest, EmailAddressInAGreekLineComesOutLatin) {
    // ψα κα@ιο.ορ : the Greek word stays Greek, the address reads ka@lo.op.
    SyntheticLine line(Specs(InstanceId::kGr, {{0xF8}, {0xE1}, {' '}, {0xEA}, {0xE1}, {'@'}, {0xE9}, {0xEF}, {'.'},
                                                {0xEF}, {0xF1}}));
    AlphabeticLineContext context;
    context.instance = InstanceId::kGr;
    gr::ResolveMixedScriptRuns(context, line.line(), line.list(), 20, 10, 0, nullptr);
    EXPECT_EQ(Codes(InstanceId::kGr, line), "\xf8\xe1 ka@lo.op");
    // The Latin class went to the head, the Greek one stays listed behind it.
    EXPECT_EQ(line.at(3)->candidates.count, 2);
    EXPECT_EQ(ClassCode(InstanceId::kGr, line.at(3)->candidates.classes[1]), 0xEA);
}

TEST_F(ScriptRunsTest, GreekDigitRunsKeepTheirDigits) {
    SyntheticLine line(Specs(InstanceId::kGr, {{0xF8}, {0xE1}, {' '}, {'2'}, {'0'}, {'1'}, {'6'}}));
    AlphabeticLineContext context;
    gr::ResolveMixedScriptRuns(context, line.line(), line.list(), 20, 10, 0, nullptr);
    EXPECT_EQ(Codes(InstanceId::kGr, line), "\xf8\xe1 2016");
}

TEST_F(ScriptRunsTest, GreekListDecidesARun) {
    UseList(InstanceId::kGr, {"\xea\xe1\xe9"});  // και
    // KAI read as Latin capitals: the script reading ΚΑΙ is listed.
    SyntheticLine line(Specs(InstanceId::kGr, {{'K'}, {'A'}, {'I'}}));
    AlphabeticLineContext context;
    gr::ResolveMixedScriptRuns(context, line.line(), line.list(), 20, 10, 0, nullptr);
    EXPECT_EQ(Codes(InstanceId::kGr, line), "\xca\xc1\xc9");
}

TEST_F(ScriptRunsTest, GreekRunSplitsAwIntoTwoRecutHalves) {
    UseList(InstanceId::kGr, {"\xe7\xf9\xef"});  // ηωο
    // nwo read as Latin: the script reading is listed, so the run is Greek and
    // its w is cut at half its width into two records, each classified anew
    // (the scripted models read v best) and given the Greek partner ν.
    testing::InstallScriptedModels(InstanceId::kGr, [](int c) {
        return c == ClassOfCode(InstanceId::kGr, 'v') ? 50 / testing::kScriptedStep : 2000 / testing::kScriptedStep;
    });
    testing::ScopedContext scoped(InstanceId::kGr);
    scoped.context.typicalHeight = 21;
    scoped.context.typicalWidth = 9;
    std::vector<GlyphSpec> specs = Specs(InstanceId::kGr, {{'n'}, {'w'}, {'o'}});
    specs[1].left = 10;
    specs[1].right = 26;  // 17 columns
    specs[1].top = 30;
    specs[1].bottom = 10;  // 21 rows
    SyntheticLine line(specs);
    std::vector<std::string> art(21, "#.......#.......#");
    art[20] = ".##...##.##...##.";
    const testing::ArtBitmap w(art);
    GlyphRecord* glyph = line.at(1);
    glyph->bitmap = static_cast<uint8_t*>(std::malloc(w.bytes.size()));
    std::memcpy(glyph->bitmap, w.bytes.data(), w.bytes.size());
    gr::ResolveMixedScriptRuns(scoped.context, line.line(), line.list(), 21, 9, 0, nullptr);
    ASSERT_EQ(line.size(), 4);
    EXPECT_EQ(Codes(InstanceId::kGr, line), "\xe7\xed\xed\xef");
    GlyphRecord* left = line.at(1);
    GlyphRecord* right = line.at(2);
    EXPECT_EQ(right, glyph);
    // Columns 0..8 and 9..16 of the glyph.
    EXPECT_EQ(LineBoxes(line), "0..8 10..18 19..26 20..28 ");
    EXPECT_EQ(left->inkCount, 2 * 20 + 4);   // two strokes and four pixels of the top
    EXPECT_EQ(right->inkCount, 20 + 4);      // one stroke and four pixels of the top
    for (GlyphRecord* half : {left, right}) {
        // Each half has position flags of its own box, marked as set by a cut.
        EXPECT_EQ(half->flagsSource, half->positionFlags != 0 ? 64 : 0);
        EXPECT_NE(half->positionFlags, 0);
    }
}

TEST_F(ScriptRunsTest, CyrillicDigitsFollowTheirNeighbours) {
    // ж36ж  w6 : in runs decided Cyrillic (ж is confident) 3 and 6 beside
    // Cyrillic letters become З and б; a 6 beside a Latin w stays a digit.
    SyntheticLine line(Specs(InstanceId::kRu, {{0xE6}, {'3'}, {'6'}, {0xE6}, {' '}, {0xE6}, {'w'}, {'6'}, {' '},
                                                {0xE6}, {'0'}, {0xEB}}));
    ru::ResolveMixedScriptRuns(base::BITMAPPTR{}, line.line(), line.list(), 0);
    EXPECT_EQ(Codes(InstanceId::kRu, line), "\xe6\xc7\xe1\xe6 \xe6w6 \xe6\xce\xeb");
}

TEST_F(ScriptRunsTest, CyrillicNumbersStayNumbers) {
    SyntheticLine line(Specs(InstanceId::kRu, {{'2'}, {'0'}, {'1'}, {'6'}, {' '}, {'O'}}));
    ru::ResolveMixedScriptRuns(base::BITMAPPTR{}, line.line(), line.list(), 0);
    // A run of digit-like characters takes the script reading with the digit
    // rule: the number stays, a lone O becomes the Cyrillic О.
    EXPECT_EQ(Codes(InstanceId::kRu, line), "2016 \xce");
}

TEST_F(ScriptRunsTest, CyrillicListedLatinReadingAndTheTeRule) {
    UseList(InstanceId::kRu, {"tax"});
    // ТАХ whose Latin reading TAX is listed: the run is Latin, and the Т
    // whose second candidate is M becomes M, not T.
    SyntheticLine line(Specs(InstanceId::kRu, {{0xD2, {'M'}}, {0xC0}, {0xD5}}));
    ru::ResolveMixedScriptRuns(base::BITMAPPTR{}, line.line(), line.list(), 0);
    EXPECT_EQ(Codes(InstanceId::kRu, line), "MAX");
}

TEST_F(ScriptRunsTest, CyrillicJoins) {
    // J l -> Л (л second), << -> «, ь l between small Cyrillic letters -> ы.
    SyntheticLine line(Specs(InstanceId::kRu, {{'J'}, {'l'}, {0xE8}, {0xE6}, {' '}, {'<'}, {'<'}, {' '}, {0xE1},
                                                {0xFC}, {'l'}, {0xEA}}));
    const int16_t jLeft = line.at(0)->left;
    ru::ResolveMixedScriptRuns(base::BITMAPPTR{}, line.line(), line.list(), 0);
    EXPECT_EQ(Codes(InstanceId::kRu, line), "\xcb\xe8\xe6 \xab \xe1\xfb\xea");
    EXPECT_EQ(line.at(0)->left, jLeft);
    EXPECT_EQ(ClassCode(InstanceId::kRu, line.at(0)->candidates.classes[1]), 0xEB);
}

TEST_F(ScriptRunsTest, AJoinedLetterHoldsTheInkOfBothPieces) {
    // The sign and the stroke of ы joined into one glyph take both pieces'
    // box and ink; the stroke's own bitmap under the wider box was read past
    // its end by every later pass that measures the glyph.
    SyntheticLine line(Specs(InstanceId::kRu, {{0xE1}, {0xFC}, {'l'}, {0xEA}}));
    testing::GiveInkBitmap(*line.at(1));
    testing::GiveInkBitmap(*line.at(2));
    const int16_t signLeft = line.at(1)->left, strokeRight = line.at(2)->right;
    ru::ResolveMixedScriptRuns(base::BITMAPPTR{}, line.line(), line.list(), 0);
    ASSERT_EQ(Codes(InstanceId::kRu, line), "\xe1\xfb\xea");
    const GlyphRecord& yeru = *line.at(1);
    EXPECT_EQ(yeru.left, signLeft);
    EXPECT_EQ(yeru.right, strokeRight);
    ASSERT_NE(yeru.bitmap, nullptr);
    const int width = yeru.right - yeru.left + 1, height = yeru.top - yeru.bottom + 1;
    int ink = 0;
    for (int k = 0; k < width * height; ++k) ink += yeru.bitmap[k] == 0;
    EXPECT_EQ(ink, 2 * 9 * 21);  // both pieces whole, the blank column between them not
    EXPECT_EQ(yeru.inkCount, ink);
}

TEST_F(ScriptRunsTest, CyrillicYeruNeedsACyrillicNeighbour) {
    UseList(InstanceId::kRu, {"able"});  // the run reads Latin: no Cyrillic neighbour
    SyntheticLine line(Specs(InstanceId::kRu, {{'a'}, {'b'}, {'l'}, {'e'}}));
    ru::ResolveMixedScriptRuns(base::BITMAPPTR{}, line.line(), line.list(), 0);
    EXPECT_EQ(line.size(), 4);
    EXPECT_EQ(Codes(InstanceId::kRu, line), "able");
}

TEST_F(ScriptRunsTest, CyrillicYeruFromASignAndADottedI) {
    // The stroke of ы read as a dotted i: "обьiчньiй" is "обычный", beside
    // Cyrillic letters only ("bit" stays a Latin word). After a Cyrillic sign
    // the i is a look-alike, so a run of look-alikes ending in it ("базы" read
    // "бaзьi") stays Cyrillic; after a Latin b it stays a confident Latin
    // letter ("bin").
    UseList(InstanceId::kRu, {"bit"});
    const struct {
        std::vector<uint8_t> read;
        const char* expected;
    } rows[] = {
        {{0xEE, 0xE1, 0xFC, 'i', 0xF7, 0xED, 0xFC, 'i', 0xE9}, "\xee\xe1\xfb\xf7\xed\xfb\xe9"},
        {{'b', 'i', 't'}, "bit"},
        {{0xE1, 0xE0, 0xE7, 0xFC, 'i'}, "\xe1\xe0\xe7\xfb"},
        {{'b', 'i', 'n'}, "bin"},
    };
    for (const auto& row : rows) {
        std::vector<Glyph> glyphs;
        for (const uint8_t c : row.read) glyphs.push_back({c});
        SyntheticLine line(Specs(InstanceId::kRu, glyphs));
        ru::ResolveMixedScriptRuns(base::BITMAPPTR{}, line.line(), line.list(), 0);
        EXPECT_EQ(Codes(InstanceId::kRu, line), row.expected);
    }
}

TEST_F(ScriptRunsTest, LineWithoutRunsIsLeftAlone) {
    SyntheticLine line(Specs(InstanceId::kGr, {{'.'}, {' '}, {','}}));
    AlphabeticLineContext context;
    gr::ResolveMixedScriptRuns(context, line.line(), line.list(), 20, 10, 0, nullptr);
    EXPECT_EQ(Codes(InstanceId::kGr, line), ". ,");
}

}  // namespace
}  // namespace lexiscope::alphabetic
