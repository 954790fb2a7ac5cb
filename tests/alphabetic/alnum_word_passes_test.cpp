// Word passes of the letters-and-digits instance on synthetic glyph lines with
// a small written plain list: an unknown word takes the letter of a doubtful
// glyph (a digit read for l or o among them) that the list knows, within the
// distance limit and the position filter with its case look-alike bound;
// words of 15 letters and more, words with two digits and lines without a
// list stay as read; known words get one case through the a..z / A..Z pairs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/instance_profile.h"
#include "engine/alphabetic/instances/letters_digits_words.h"
#include "engine/alphabetic/line_stages.h"
#include "engine/alphabetic/position_flags.h"
#include "engine/alphabetic/word_check.h"
#include "engine/api/engine_reset.h"
#include "tests/alphabetic/synthetic_line.h"
#include "tools/wordlists/word_list_builder.h"

namespace lexiscope::alphabetic {
namespace {

using testing::GlyphSpec;
using testing::SyntheticLine;

constexpr InstanceId kAlnum = InstanceId::kAlnum;

uint16_t C(char c) { return testing::Cls(kAlnum, static_cast<uint8_t>(c)); }

// A glyph reading: candidate characters, best first, and their distances
// (1000, 1100, 1200, ... where none are given); " " a separator.
using Glyph = testing::GlyphReadings;

std::vector<Glyph> Plain(const std::string& text) {
    std::vector<Glyph> glyphs;
    for (char c : text) glyphs.push_back(Glyph{std::string(1, c), {1000}});
    return glyphs;
}

std::vector<Glyph> operator+(std::vector<Glyph> a, const std::vector<Glyph>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<GlyphSpec> Specs(const std::vector<Glyph>& glyphs) { return testing::ReadingsLine(kAlnum, glyphs); }

std::string Reading(SyntheticLine& line) {
    std::string s;
    for (GlyphRecord* g = line.line()->firstChild; g != nullptr; g = g->next)
        s += g->separator ? ' ' : static_cast<char>(ClassCode(kAlnum, g->candidates.classes[0]) & 0xFF);
    return s;
}

int32_t ReadI32(const std::string& bytes, int i) {
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + 4 * i, 4);
    return v;
}

class AlnumWordPasses : public ::testing::Test {
protected:
    void SetUp() override {
        api::ResetEngineStateForTests();
        InitClassTables(kAlnum);
        UseList({"book", "cat", "cot", "hello", "paris", "word", "abcdefghijklmn", "abcdefghijklmno"});
    }
    void TearDown() override {
        Unmap();
        api::ResetEngineStateForTests();
    }
    // Maps a plain list as the engine's load does: the slot, its bucket ends
    // and its word area.
    void UseList(std::vector<std::string> words) {
        tools::SortWords(words);
        bytes_ = tools::SerializePlain(words);
        InstanceState& s = StateOf(kAlnum);
        s.wordList = {reinterpret_cast<const uint8_t*>(bytes_.data()), static_cast<int32_t>(bytes_.size())};
        for (int i = 0; i < kAlnumBucketCount; ++i) s.bucketTable[i] = ReadI32(bytes_, 2 + i);
        s.wordArea = s.wordList.base + ReadI32(bytes_, 1);
    }
    void Unmap() {
        InstanceState& s = StateOf(kAlnum);
        s.wordList = {};
        s.wordArea = nullptr;
        std::fill(std::begin(s.bucketTable), std::end(s.bucketTable), 0);
    }
    std::string Corrected(const std::vector<Glyph>& glyphs) {
        SyntheticLine line(Specs(glyphs));
        AlphabeticLineContext context;
        CorrectWordsByDictionary(kAlnum, line.line(), line.list(), context, 0, 0);
        return Reading(line);
    }
    std::string Unified(const std::vector<Glyph>& glyphs) {
        SyntheticLine line(Specs(glyphs));
        UnifyWordCase(kAlnum, line.line(), line.list(), 0, 0);
        return Reading(line);
    }

private:
    std::string bytes_;
};

// A glyph read as 1 whose l makes "hello", one read as 0 whose o makes
// "book": the third candidate (x) is the distinct alternative that makes the
// glyph doubtful.
TEST_F(AlnumWordPasses, UnknownWordsTakeTheLetterTheListKnows) {
    const Glyph oneForL{"1lx", {1000, 1050, 1100}};
    const Glyph zeroForO{"0ox", {1000, 1050, 1100}};
    const Glyph zeroForCapitalO{"0Ox", {1000, 1050, 1100}};
    const Glyph oForA{"oax", {1000, 1050, 1100}};
    struct Case {
        const char* name;
        bool list;
        std::vector<Glyph> glyphs;
        std::string expected;
    };
    const Case cases[] = {
        {"1 read for l", true, Plain("he") + std::vector<Glyph>{oneForL} + Plain("lo"), "hello"},
        {"0 read for o", true, Plain("b") + std::vector<Glyph>{zeroForO} + Plain("ok"), "book"},
        {"0 read for O in capitals", true, Plain("B") + std::vector<Glyph>{zeroForCapitalO} + Plain("OK"), "BOOK"},
        {"two words", true, Plain("he") + std::vector<Glyph>{oneForL} + Plain("lo w") + std::vector<Glyph>{zeroForO} +
                                Plain("rd"), "hello word"},
        // The list has no 5-letter word the candidates make.
        {"nothing known", true, Plain("he") + std::vector<Glyph>{oneForL} + Plain("lx"), "he1lx"},
        // Two digits: not corrected.
        {"two digits", true, Plain("he") + std::vector<Glyph>{oneForL} + Plain("l0"), "he1l0"},
        // No list: the lookup answers -2 and the word is left alone.
        {"no list", false, Plain("he") + std::vector<Glyph>{oneForL} + Plain("lo"), "he1lo"},
        // 14 letters are corrected, 15 are not (and 16 are cut to 15).
        {"14 letters", true, std::vector<Glyph>{oForA} + Plain("bcdefghijklmn"), "abcdefghijklmn"},
        {"15 letters", true, std::vector<Glyph>{oForA} + Plain("bcdefghijklmno"), "obcdefghijklmno"},
        {"16 letters", true, std::vector<Glyph>{oForA} + Plain("bcdefghijklmnop"), "obcdefghijklmnop"},
    };
    for (const Case& c : cases) {
        if (c.list) {
            UseList({"book", "hello", "word", "abcdefghijklmn", "abcdefghijklmno"});
        } else {
            Unmap();
        }
        EXPECT_EQ(Corrected(c.glyphs), c.expected) << c.name;
    }
}

// No symbol joins two words here: the instance has no symbol classes and
// none may stand for a letter.
TEST_F(AlnumWordPasses, TablesOfTheInstance) {
    const WordCheckTables* t = ProfileOf(kAlnum).wordCheck;
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->joiners, "");
    EXPECT_EQ(t->maxCorrectedLength, 14);
    EXPECT_EQ(t->maxJoinedLength, 13);
    EXPECT_EQ(t->caseAlikeBestLimit, 2700);
    EXPECT_EQ(t->sizeCaseCapitals, nullptr);
    EXPECT_FALSE(t->turkishSizeCase);
    EXPECT_EQ(ProfileOf(kAlnum).words.maxLetters, 15);
    // The word passes in their order at the end of the reading stages.
    const std::vector<LineStage> tail = {TrimNoise, CorrectWordsAgainstDictionary, UnifyCase, FixAddresses,
                                         ConvertToCodes, CorrectSpelling};
    const auto stages = ProfileOf(kAlnum).readingStages;
    ASSERT_GE(stages.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), stages.end() - static_cast<std::ptrdiff_t>(tail.size())));
}

// The limit d x (length x e + 128) / 128: e = 9 for a loose shape (0 is one,
// 1 is not), else 7; the first two candidates of one letter in both cases
// take the smaller distance.
TEST_F(AlnumWordPasses, DistanceLimitOfAnAlternative) {
    struct Case {
        const char* word;
        int position;
        Glyph glyph;
        int promoted;
    };
    const Case cases[] = {
        {"he1lo", 2, {"1l", {1000, 1272}}, 1},  // 1000 x 163 / 128 = 1273
        {"he1lo", 2, {"1l", {1000, 1273}}, 0},
        {"b0ok", 1, {"0o", {1000, 1280}}, 1},   // 1000 x 164 / 128 = 1281
        {"b0ok", 1, {"0o", {1000, 1281}}, 0},
        // X then x: d is the x's 1100, so 1100 x 155 / 128 = 1332 for the a
        // behind them (with the X's 1200 it would be 1453).
        {"cxt", 1, {"Xxa", {1200, 1100, 1331}}, 1},
        {"cxt", 1, {"Xxa", {1200, 1100, 1332}}, 0},
        // A digit is never written: only letters are tried.
        {"hel1o", 3, {"l1", {1000, 1001}}, 0},
    };
    UseList({"book", "cat", "hello"});
    for (const Case& c : cases) {
        SyntheticLine line(Specs({c.glyph}));
        EXPECT_EQ(TryGlyphAlternatives(kAlnum, *line.at(0), c.word, c.position, 0, 0), c.promoted)
            << c.word << " " << c.glyph.chars << " " << c.glyph.distances.back();
    }
}

// Established flags that an o does not fit (a capital's height): the o is
// refused when within a tenth of the best, and, being a case look-alike,
// while the best is at most 2700; an a is no case look-alike.
TEST_F(AlnumWordPasses, PositionFilterAndTheCaseLookalikeBound) {
    ASSERT_EQ(ClassFitsGlyphFlags(kAlnum, C('o'), kPosTop), 0);
    ASSERT_EQ(ClassFitsGlyphFlags(kAlnum, C('a'), kPosTop), 0);
    struct Case {
        const char* name;
        const char* word;
        Glyph glyph;
        uint8_t source;
        int promoted;
    };
    const Case cases[] = {
        {"look-alike, best at the bound", "cxt", {"Oo", {2700, 2400}}, 2, 0},
        {"look-alike, best above the bound", "cxt", {"Oo", {2701, 2430}}, 2, 1},
        {"look-alike within a tenth", "cxt", {"Oo", {2701, 2431}}, 2, 0},
        {"no look-alike, best at the bound", "cxt", {"Oa", {2700, 2400}}, 2, 1},
        {"no look-alike within a tenth", "cxt", {"Oa", {2700, 2430}}, 2, 0},
        {"flags not established", "cxt", {"Oo", {2700, 2400}}, 1, 1},
    };
    UseList({"cat", "cot"});
    for (const Case& c : cases) {
        SyntheticLine line(Specs({c.glyph}));
        GlyphRecord& g = *line.at(0);
        g.positionFlags = kPosTop;
        g.flagsSource = c.source;
        EXPECT_EQ(TryGlyphAlternatives(kAlnum, g, c.word, 1, 0, 0), c.promoted) << c.name;
    }
}

TEST_F(AlnumWordPasses, KnownWordsTakeTheMajorityCase) {
    struct Case {
        const char* line;
        const char* expected;
    };
    const Case cases[] = {
        {"bOok", "book"},    // one capital against two small letters after the first
        {"BOoK", "BOOK"},    // the other way
        {"hELLo", "HELLO"},  // three capitals against one
        {"hELLO", "HELLO"},  // the first letter is raised too
        {"PAris", "Paris"},  // a word-initial capital stays
        {"Paris", "Paris"},
        {"hElLo", "hElLo"},  // as many of each
        {"cAt", "cAt"},      // three letters: never changed
        {"wOrx", "wOrx"},    // not a word
        {"b0Ok", "b0Ok"},    // read with a digit: not a word
        {"hello bOOk", "hello BOOK"},
    };
    for (const Case& c : cases) EXPECT_EQ(Unified(Plain(c.line)), c.expected) << c.line;
    // Without a list no word is known.
    Unmap();
    EXPECT_EQ(Unified(Plain("bOok")), "bOok");
}

// The other case is promoted where it is a candidate; else the last
// candidate is written over with it at distance 1, a single one included.
TEST_F(AlnumWordPasses, OtherCaseIsPromotedOrWrittenOverTheLastCandidate) {
    SyntheticLine written(Specs({{"B"}, {"O"}, {"oxy", {1000, 1100, 1200}}, {"K"}}));
    UnifyWordCase(kAlnum, written.line(), written.list(), 0, 0);
    EXPECT_EQ(Reading(written), "BOOK");
    EXPECT_EQ(written.at(2)->candidates.count, 3);
    EXPECT_EQ(written.at(2)->candidates.distances[0], 1);
    EXPECT_EQ(written.at(2)->candidates.classes[1], C('o'));
    EXPECT_EQ(written.at(2)->candidates.classes[2], C('x'));

    SyntheticLine promoted(Specs({{"b"}, {"Oo", {1000, 1300}}, {"o"}, {"k"}}));
    UnifyWordCase(kAlnum, promoted.line(), promoted.list(), 0, 0);
    EXPECT_EQ(Reading(promoted), "book");
    EXPECT_EQ(promoted.at(1)->candidates.distances[0], 1300);
    EXPECT_EQ(promoted.at(1)->candidates.classes[1], C('O'));

    SyntheticLine single(Specs({{"b"}, {"O"}, {"o"}, {"k"}}));
    UnifyWordCase(kAlnum, single.line(), single.list(), 0, 0);
    EXPECT_EQ(Reading(single), "book");
    EXPECT_EQ(single.at(1)->candidates.count, 1);
    EXPECT_EQ(single.at(1)->candidates.distances[0], 1);
}

}  // namespace
}  // namespace lexiscope::alphabetic
