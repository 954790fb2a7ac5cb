// Segmentation lattice: the list answers with the first differing letter, the
// inflection stems, and whole searches on a glyph of bars read by scripted
// models (every piece and piece run reads the same classes at fixed
// distances, so the list and the token rules decide the reading).
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/english_words.h"
#include "engine/alphabetic/segmentation_lattice.h"
#include "engine/api/engine_reset.h"
#include "tests/alphabetic/synthetic_line.h"
#include "tools/wordlists/word_list_builder.h"

namespace lexiscope::alphabetic {
namespace {

using testing::ArtBitmap;
using testing::Cls;
using testing::GlyphSpec;
using testing::InstallScriptedModels;
using testing::ScopedContext;
using testing::SyntheticLine;

constexpr InstanceId kEng = InstanceId::kEng;

class LatticeTest : public ::testing::Test {
protected:
    void SetUp() override {
        api::ResetEngineStateForTests();
        InitClassTables(kEng);
    }
    void TearDown() override {
        StateOf(kEng).wordList = {};
        api::ResetEngineStateForTests();
    }
    // An attributed English list (every word listed, masks as given).
    void UseList(std::vector<std::pair<std::string, uint16_t>> entries) {
        bytes_ = tools::SerializeAttributedPairs(entries, false);
        StateOf(kEng).wordList = {reinterpret_cast<const uint8_t*>(bytes_.data()), static_cast<int32_t>(bytes_.size())};
    }
    // c, a and t read closest, in that order; every other class far behind.
    static void ScriptCat() {
        InstallScriptedModels(kEng, [](int cls) {
            if (cls == Cls(kEng, 'c')) return 30;
            if (cls == Cls(kEng, 'a')) return 31;
            if (cls == Cls(kEng, 't')) return 32;
            return 200;
        });
    }
    // A line of one glyph of `width` x 10 solid ink: with pieces 10 wide, a run
    // of two or more pieces reaches twice the height and cannot be a character.
    static std::vector<GlyphSpec> OneGlyph(int width) {
        return {GlyphSpec{0, 9, static_cast<int16_t>(width - 1), 0, {Cls(kEng, 'x')}, {3000}}};
    }
    static void GiveInk(GlyphRecord& g) {
        const int w = g.right - g.left + 1, h = g.top - g.bottom + 1;
        std::free(g.bitmap);
        g.bitmap = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(w * h), 1));  // all ink
    }
    static std::string Codes(SyntheticLine& line) {
        std::string out;
        for (GlyphRecord* g = line.line()->firstChild; g != nullptr; g = g->next)
            out += static_cast<char>(ClassCode(kEng, g->candidates.classes[0]));
        return out;
    }
    std::string bytes_;
};

TEST_F(LatticeTest, LookupAnswersTheFirstDifferingLetter) {
    UseList({{"cat", 8}, {"cot", 8}, {"dog", 8}, {"run", 4 | 8}});
    uint8_t attribute = 0xFF;
    struct Case {
        const char* word;
        int16_t mode;
        uint16_t mask;
        int expected;
    };
    const Case cases[] = {
        {"cat", 1, kAttrAnyWord, 0}, {"CAT", 1, kAttrAnyWord, 0}, {"cab", 1, kAttrAnyWord, 3},
        {"cxx", 1, kAttrAnyWord, 2}, {"zzz", 1, kAttrAnyWord, 1}, {"cat", 1, kAttrCompared, 3},
        {"cat", 2, kAttrCompared, 0},  // masks are read in mode 1 only
        {"q", 1, kAttrAnyWord, 0},     {"ab", 1, kAttrAnyWord, -2},  // empty bucket
    };
    for (const Case& c : cases) EXPECT_EQ(LatticeLookupWord(c.mode, c.word, c.mask, &attribute), c.expected) << c.word;
    EXPECT_EQ(LatticeLookupWord(1, std::string(26, 'a').c_str(), kAttrAnyWord, &attribute), -2);
    EXPECT_EQ(LatticeLookupWord(1, "run", kAttrInflected, &attribute), 0);
    EXPECT_EQ(attribute, 4 | 8);
    EXPECT_EQ(LatticeStripSuffixes(1, "runs", &attribute), 0);
    EXPECT_EQ(LatticeStripSuffixes(1, "cats", &attribute), 3);  // cat is listed without the -s attribute: its length
    StateOf(kEng).wordList = {};
    EXPECT_EQ(LatticeLookupWord(1, "cat", kAttrAnyWord, &attribute), -2);
}

TEST_F(LatticeTest, ThreePiecesReadAsAListedWord) {
    // Every piece reads c, a, t in that order: the list picks c-a-t over the
    // cheaper c-c-c of the token rules.
    ScriptCat();
    UseList({{"cat", 8}});
    ScopedContext scoped(kEng);
    SyntheticLine line(OneGlyph(30));
    GiveInk(*line.at(0));
    const int16_t cuts[] = {10, 20};
    ASSERT_TRUE(SegmentationLattice(scoped.context, nullptr, line.list(), line.line(), line.at(0), 2, cuts, 10, 10, 0, 1));
    EXPECT_EQ(Codes(line), "cat");
    EXPECT_EQ(line.at(0)->left, 0);
    EXPECT_EQ(line.at(0)->right, 9);
    EXPECT_EQ(line.at(2)->left, 20);
    EXPECT_EQ(line.at(2)->right, 29);
}

TEST_F(LatticeTest, WithoutAListTheTokenRulesStillRead) {
    ScriptCat();
    ScopedContext scoped(kEng);
    SyntheticLine line(OneGlyph(30));
    GiveInk(*line.at(0));
    const int16_t cuts[] = {10, 20};
    ASSERT_TRUE(SegmentationLattice(scoped.context, nullptr, line.list(), line.line(), line.at(0), 2, cuts, 10, 10, 0, 1));
    EXPECT_EQ(Codes(line), "ccc");  // the best path read with its first candidates
}

TEST_F(LatticeTest, AGlyphWithoutCutsIsOnlyReclassified) {
    ScriptCat();
    UseList({{"cat", 8}});
    ScopedContext scoped(kEng);
    SyntheticLine line(OneGlyph(12));
    GiveInk(*line.at(0));
    ASSERT_TRUE(SegmentationLattice(scoped.context, nullptr, line.list(), line.line(), line.at(0), 0, nullptr, 10, 10, 0, 1));
    EXPECT_EQ(line.size(), 1);
    EXPECT_EQ(Codes(line), "c");
    EXPECT_EQ(line.at(0)->right, 11);
}

TEST_F(LatticeTest, EightyCutsAreRefusedSeventyNineTaken) {
    ScriptCat();
    ScopedContext scoped(kEng);
    std::vector<int16_t> cuts;
    for (int i = 1; i <= 80; ++i) cuts.push_back(static_cast<int16_t>(10 * i));
    SyntheticLine line(OneGlyph(10 * 81));
    GiveInk(*line.at(0));
    EXPECT_FALSE(SegmentationLattice(scoped.context, nullptr, line.list(), line.line(), line.at(0), 80, cuts.data(), 10,
                                      10, 0, 1));
    EXPECT_EQ(line.size(), 1);
    EXPECT_EQ(line.at(0)->right, 10 * 81 - 1);
    SyntheticLine taken(OneGlyph(10 * 80));
    GiveInk(*taken.at(0));
    EXPECT_TRUE(SegmentationLattice(scoped.context, nullptr, taken.list(), taken.line(), taken.at(0), 79, cuts.data(),
                                    10, 10, 0, 1));
    EXPECT_EQ(taken.size(), 80);  // one glyph per piece
}

TEST_F(LatticeTest, BadCutsAreRefused) {
    ScriptCat();
    ScopedContext scoped(kEng);
    SyntheticLine line(OneGlyph(30));
    GiveInk(*line.at(0));
    const int16_t backwards[] = {20, 10};
    const int16_t outside[] = {10, 30};
    EXPECT_FALSE(SegmentationLattice(scoped.context, nullptr, line.list(), line.line(), line.at(0), 2, backwards, 10, 10,
                                     0, 1));
    EXPECT_FALSE(SegmentationLattice(scoped.context, nullptr, line.list(), line.line(), line.at(0), 2, outside, 10, 10,
                                     0, 1));
    EXPECT_FALSE(SegmentationLattice(scoped.context, nullptr, line.list(), line.line(), line.at(0), -1, nullptr, 10, 10,
                                     0, 1));
    EXPECT_EQ(line.size(), 1);
}

}  // namespace
}  // namespace lexiscope::alphabetic
