// Split passes in every instance form: the cut search and the profiles, the
// cut decisions, the word built around a glyph and its word limits, the
// look-alike refusals of the single-column split and the low-confidence
// limits, each as one table with a row per instance form.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/glyph_profiles.h"
#include "engine/alphabetic/glyph_split.h"
#include "engine/alphabetic/instance_profile.h"
#include "engine/alphabetic/instances/western_european_split.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/position_flags.h"
#include "engine/alphabetic/split_merge.h"
#include "engine/alphabetic/word_services.h"
#include "engine/api/engine_reset.h"
#include "tests/alphabetic/synthetic_line.h"

namespace lexiscope::alphabetic {
namespace {

using testing::ArtBitmap;
using testing::Cls;
using testing::GlyphSpec;
using testing::SyntheticLine;

constexpr InstanceId kGr = InstanceId::kGr;
constexpr InstanceId kRu = InstanceId::kRu;
constexpr InstanceId kTr = InstanceId::kTr;
constexpr InstanceId kAlnum = InstanceId::kAlnum;
constexpr InstanceId kWeu = InstanceId::kWeu;
constexpr InstanceId kEng = InstanceId::kEng;
constexpr InstanceId kEeu = InstanceId::kEeu;

class SplitForms : public ::testing::Test {
  protected:
    void SetUp() override {
        api::ResetEngineStateForTests();
        for (InstanceId id : {kGr, kRu, kTr, kAlnum, kWeu, kEng, kEeu}) InitClassTables(id);
    }
    void TearDown() override { api::ResetEngineStateForTests(); }

    // One glyph per byte of text, 10 columns apart, each read at distance d.
    static std::vector<GlyphSpec> Line(InstanceId id, const std::string& text, uint16_t d = 1000) {
        std::vector<GlyphSpec> specs;
        int x = 0;
        for (char ch : text) {
            GlyphSpec s{static_cast<int16_t>(x), 20, static_cast<int16_t>(x + 8), 0};
            s.classes = {Cls(id, static_cast<uint8_t>(ch))};
            s.distances = {d};
            specs.push_back(s);
            x += 10;
        }
        return specs;
    }
};

// --------------------------------------------------------------- profiles and cut search

TEST_F(SplitForms, ProfilesAndCutSearchInEveryForm) {
    // Profiles: a 12-row column inked in rows 3..9, an empty column.
    std::vector<std::string> art(12, "#.");
    for (int r = 0; r < 12; ++r) art[r][0] = (r >= 2 && r <= 8) ? '#' : '.';  // top-first rows 2..8 = stored 3..9
    const ArtBitmap a(art);
    int16_t top[2], bottom[2];
    uint16_t counts[2] = {0, 0}, extents[2];
    ColumnBottomGaps(a.bytes.data(), 2, 12, top);
    ColumnTopGaps(a.bytes.data(), 2, 12, bottom);
    ColumnInkCounts(a.bytes.data(), 2, 12, counts);
    ColumnInkCounts(a.bytes.data(), 2, 12, counts);
    ColumnInkExtents(a.bytes.data(), 2, 12, extents);
    EXPECT_EQ(top[0], 2);      // gap at the visual top: 12 - 1 - 9
    EXPECT_EQ(bottom[0], 3);   // gap at the visual bottom: the lowest ink row
    EXPECT_EQ(top[1], 12);
    EXPECT_EQ(bottom[1], 12);
    EXPECT_EQ(counts[0], 14);  // counted twice without clearing
    EXPECT_EQ(extents[0], 7);
    EXPECT_EQ(extents[1], 0);

    // Cut search by form: the first form narrows its margin on wide lines.
    struct Row {
        InstanceId id;
        const char* form;
        bool wideMargin;
    };
    const Row rows[] = {{kEng, "first", true},    {kAlnum, "first", true}, {kGr, "second", false},
                        {kWeu, "second", false}, {kRu, "second", false}, {kEeu, "third", false},
                        {kTr, "third", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.form);
        const SplitTraits* traits = ProfileOf(r.id).split;
        ASSERT_NE(traits, nullptr);
        EXPECT_EQ(traits->wideLineMargin, r.wideMargin);
        // A glyph no wider than 2 x (tw >> 1) has no column to mark.
        GlyphRecord g{};
        g.left = 0;
        g.right = 15;
        g.bottom = 0;
        g.top = 19;
        std::vector<uint16_t> ink(16, 20), ext(16, 20);
        ink[8] = 1;
        ext[8] = 1;
        uint16_t cuts[kMaxCutColumns];
        EXPECT_EQ(FindCutColumns(cuts, g, 16, ink.data(), ext.data(), false), 0);
        // Wider: the weak column is found.
        g.right = 39;
        ink.assign(40, 20);
        ext.assign(40, 20);
        ink[20] = 1;
        ext[20] = 1;
        ASSERT_EQ(FindCutColumns(cuts, g, 16, ink.data(), ext.data(), traits->wideLineMargin), 1);
        EXPECT_EQ(cuts[0], 20);
        // Two weak columns 3 apart with tw 16: the one with less ink stays, the left one on a tie.
        ink[20] = 2;
        ink[23] = 1;
        ext[23] = 1;
        ext[20] = 1;
        ASSERT_EQ(FindCutColumns(cuts, g, 16, ink.data(), ext.data(), false), 1);
        EXPECT_EQ(cuts[0], 23);
        ink[20] = 1;
        ASSERT_EQ(FindCutColumns(cuts, g, 16, ink.data(), ext.data(), false), 1);
        EXPECT_EQ(cuts[0], 20);
    }
}

// --------------------------------------------------------------- cut decisions and word forms

TEST_F(SplitForms, CutDecisionsAndWordsInEveryForm) {
    // One cut: a left piece exactly 10 % better than the whole is considered,
    // one point worse is refused; two pieces reading v are refused.
    auto scorer = [](int left, int right, uint16_t leftCode = 'o', uint16_t rightCode = 'o') {
        return [=](int a, int) {
            PieceReading p;
            p.ok = true;
            p.score = static_cast<uint16_t>(a == 0 ? left : right);
            p.code = a == 0 ? leftCode : rightCode;
            return p;
        };
    };
    EXPECT_EQ(DecideOneCut(scorer(1000, 1000), 10, 30, 1100, false), 1);
    EXPECT_EQ(DecideOneCut(scorer(1001, 1000), 10, 30, 1100, false), 0);
    EXPECT_EQ(DecideOneCut(scorer(1000, 1000, 'v', 'V'), 10, 30, 1100, false), 0);
    // A glyph wider than twice the typical height: its own score caps the pieces.
    EXPECT_EQ(DecideOneCut(scorer(1000, 2000), 10, 30, 1900, true), 0);
    EXPECT_EQ(DecideOneCut(scorer(1000, 1800), 10, 30, 1900, true), 1);
    char digits[] = "a1b22";
    EXPECT_EQ(CountDigitsOutsideSpan(digits, 1, 2), 2);

    // The word around a glyph: "tame" with the m doubled, and each form's word limit.
    struct Row {
        InstanceId id;
        int limit;
    };
    for (const Row& r : {Row{kGr, 21}, Row{kTr, 21}, Row{kRu, 22}, Row{kAlnum, 15}, Row{kWeu, 31}}) {
        SCOPED_TRACE(ProfileOf(r.id).name);
        ASSERT_NE(ProfileOf(r.id).split, nullptr);
        EXPECT_EQ(ProfileOf(r.id).split->wordLetters, r.limit);
        SyntheticLine line(Line(r.id, "tame"));
        char word[64] = {};
        int index = 0, length = 0;
        if (r.id == kWeu) {
            weu::BuildWordWithRepeatedGlyph(*line.at(2), word, &index, &length, 2);
        } else {
            BuildWordWithRepeatedGlyph(r.id, *line.at(2), word, &index, &length, 2, r.limit);
        }
        EXPECT_STREQ(word, "tamme");
        EXPECT_EQ(index, 2);
        EXPECT_EQ(length, 4);
        // A glyph past the limit keeps the index the caller set.
        SyntheticLine longLine(Line(r.id, std::string(static_cast<size_t>(r.limit), 'a') + "bc"));
        index = 0;
        if (r.id == kWeu) {
            weu::BuildWordWithRepeatedGlyph(*longLine.at(r.limit + 1), word, &index, &length, 2);
        } else {
            BuildWordWithRepeatedGlyph(r.id, *longLine.at(r.limit + 1), word, &index, &length, 2, r.limit);
        }
        EXPECT_EQ(index, 0);
        EXPECT_EQ(length, r.limit);
    }
    // The Western European form lowers the Windows-1252 capitals too.
    SyntheticLine accented(Line(kWeu, "\xC9T\xC9"));
    char word[64] = {};
    int index = 0, length = 0;
    weu::BuildWordWithRepeatedGlyph(*accented.at(1), word, &index, &length, 2);
    EXPECT_STREQ(word, "\xE9tt\xE9");
    // A glyph read as a symbol starts and ends its own word: nothing is
    // collected, so a division of it is never confirmed by the word list
    // (a touching "gr" read as '@' in "le @oupe").
    SyntheticLine symbol(Line(kWeu, "le@oupe"));
    std::memset(word, 'x', sizeof word);
    index = 0;
    length = -1;
    weu::BuildWordWithRepeatedGlyph(*symbol.at(2), word, &index, &length, 2);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(index, 0);
    EXPECT_STREQ(word, "");
    // The letter after it starts the next word.
    weu::BuildWordWithRepeatedGlyph(*symbol.at(3), word, &index, &length, 2);
    EXPECT_STREQ(word, "ooupe");
    EXPECT_EQ(index, 0);
    EXPECT_EQ(length, 4);
    // A digit piece is refused before the word test.
    uint16_t distances[2] = {1200, 1200};
    const uint16_t classes[2] = {Cls(kWeu, '1'), Cls(kWeu, 'a')};
    char piece[] = "abcd";
    EXPECT_FALSE(weu::CheckPieceWord(distances, classes, 2, piece, 1, 2));
    EXPECT_EQ(distances[0], 1200);
}

// --------------------------------------------------------------- single-column refusals

TEST_F(SplitForms, LookAlikeRefusalsOfEveryForm) {
    struct Row {
        uint8_t glyph, left, right;
        uint16_t d0;
        bool greek, cyrillic, turkish, alnum;
    };
    const Row rows[] = {
        {'w', 'v', 'v', 1500, true, true, true, true},
        {'W', 'V', 'v', 1500, true, true, true, true},
        {'m', 'r', 'n', 1500, true, true, true, true},
        {'d', 'c', 'l', 1500, true, true, true, false},
        {'M', 'n', 'n', 2099, true, true, true, false},
        {'M', 'n', 'n', 2100, false, false, false, false},
        {'h', 'l', 0xFD, 2000, true, true, true, false},
        {'h', 'l', 0xFD, 2100, false, false, false, false},
        {'m', 0xF4, 'n', 1500, true, false, false, false},
        {'n', 'r', 0xFD, 1500, false, false, true, false},
        {0xFC, 'i', 'i', 1500, false, false, true, false},
        {'a', 'c', 'l', 1500, false, false, false, false},
    };
    int checked = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << int{r.glyph} << " -> " << int{r.left} << " " << int{r.right});
        const std::pair<InstanceId, bool> forms[] = {
            {kGr, r.greek}, {kRu, r.cyrillic}, {kTr, r.turkish}, {kAlnum, r.alnum}};
        for (const auto& [id, refused] : forms) {
            const int cls = ClassOfCode(id, r.glyph);
            if (cls < 0) continue;  // the instance has no such letter
            ++checked;
            GlyphRecord g{};
            g.candidates.count = 1;
            g.candidates.classes[0] = static_cast<uint16_t>(cls);
            g.candidates.distances[0] = r.d0;
            EXPECT_EQ(RefusesPieceReadings(id, g, r.left, r.right), refused) << ProfileOf(id).name;
        }
    }
    // Every row but the Turkish u-umlaut one runs in all four forms.
    EXPECT_GE(checked, 45);
}

// --------------------------------------------------------------- low-confidence limits

TEST_F(SplitForms, LowConfidenceLimitsOfEveryForm) {
    // Greek limits come from its own rule; the other forms use the shared ones.
    const SplitTraits* greek = ProfileOf(kGr).split;
    ASSERT_NE(greek, nullptr);
    ASSERT_NE(greek->lowConfidenceLimit, nullptr);
    for (InstanceId id : {kRu, kTr, kAlnum}) EXPECT_EQ(ProfileOf(id).split->lowConfidenceLimit, nullptr);
    struct Row {
        uint8_t code;
        int width, height;
        bool marked;
        int limit;
    };
    const int th = 20;
    const Row rows[] = {
        {'h', 14, 20, false, 1700},  {'M', 14, 20, false, 1700}, {'w', 14, 20, true, 1700},
        {0xF0, 27, 20, false, 1600}, {0xF0, 26, 20, false, 1800}, {0xF3, 27, 20, false, 1400},
        {0xF3, 26, 20, true, 1900},  {'a', 14, 20, true, 1900},  {'a', 14, 20, false, 1800},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(int{r.code});
        GlyphRecord g{};
        g.left = 0;
        g.right = static_cast<int16_t>(r.width - 1);
        g.bottom = 0;
        g.top = static_cast<int16_t>(r.height - 1);
        g.contextMark = r.marked ? 1 : 0;
        g.candidates.count = 1;
        g.candidates.classes[0] = static_cast<uint16_t>(ClassOfCode(kGr, r.code));
        g.candidates.distances[0] = 2000;
        EXPECT_EQ(greek->lowConfidenceLimit(g, r.code, th), r.limit);
    }
    // Greek small eta with tonos: tried when very poor or its second reading is within 20 %.
    GlyphRecord eta{};
    eta.candidates.count = 2;
    eta.candidates.classes[0] = static_cast<uint16_t>(ClassOfCode(kGr, 0xDE));
    eta.candidates.distances[0] = 2000;
    eta.candidates.distances[1] = 2300;
    EXPECT_EQ(greek->lowConfidenceClassRule(eta, 0xDE, 2000), 1);
    eta.candidates.distances[1] = 2500;
    EXPECT_EQ(greek->lowConfidenceClassRule(eta, 0xDE, 2000), 0);
    EXPECT_EQ(greek->lowConfidenceClassRule(eta, 0xDE, 2501), 1);
    EXPECT_EQ(greek->lowConfidenceClassRule(eta, 'a', 2501), -1);

    // Switches of the touching pass by form.
    EXPECT_TRUE(ProfileOf(kAlnum).split->wideMwException);
    EXPECT_FALSE(ProfileOf(kAlnum).split->greedyVwLookahead);
    for (InstanceId id : {kGr, kRu, kTr, kWeu}) {
        EXPECT_FALSE(ProfileOf(id).split->wideMwException);
        EXPECT_TRUE(ProfileOf(id).split->greedyVwLookahead);
    }
    EXPECT_NE(ProfileOf(kWeu).split->touchingPass, nullptr);
    EXPECT_NE(ProfileOf(kWeu).split->lowConfidencePass, nullptr);
}

// --------------------------------------------------------------- touching pass by form

// A glyph of two bars joined by a bridge, as wide as asked, between 10 x 20
// letters; every piece reads at distance 500 (scripted models).
ArtBitmap Bars(int width) {
    const int bar = (width - 4) / 2;
    std::vector<std::string> art(20, std::string(static_cast<size_t>(width), '.'));
    for (int r = 0; r < 20; ++r) {
        for (int x = 0; x < bar; ++x) art[r][x] = art[r][width - 1 - x] = '#';
    }
    for (int x = bar; x < width - bar; ++x) art[10][x] = art[11][x] = '#';
    return ArtBitmap(art);
}

TEST_F(SplitForms, TouchingPassWidthRulesOfEveryForm) {
    struct Row {
        int width;
        uint8_t reads;
        uint16_t distance;
        bool greek, cyrillic, turkish, alnum, weu;
    };
    const Row rows[] = {
        {50, 'o', 1000, false, false, false, false, false},  // 2 x 50 = 5 x 20: not wide enough
        {51, 'o', 1000, true, true, true, true, true},       // one pixel wider
        {35, 'M', 1650, true, true, true, false, true},      // the letters-and-digits M exception
    };
    for (const Row& r : rows) {
        const std::pair<InstanceId, bool> forms[] = {
            {kGr, r.greek}, {kRu, r.cyrillic}, {kTr, r.turkish}, {kAlnum, r.alnum}, {kWeu, r.weu}};
        for (const auto& [id, cut] : forms) {
            SCOPED_TRACE(::testing::Message() << ProfileOf(id).name << " " << r.width << " px " << r.reads);
            api::ResetEngineStateForTests();
            InitClassTables(id);
            testing::InstallScriptedModels(id, [](int) { return 50; });
            testing::ScopedContext scoped(id);
            std::vector<GlyphSpec> specs;
            int x = 0;
            for (int i = 0; i < 5; ++i) {
                const int w = i == 2 ? r.width : 10;
                specs.push_back(GlyphSpec{static_cast<int16_t>(x), 19, static_cast<int16_t>(x + w - 1), 0,
                                          {Cls(id, i == 2 ? r.reads : 'x')},
                                          {static_cast<uint16_t>(i == 2 ? r.distance : 1000)}});
                x += w + 3;
            }
            SyntheticLine line(specs);
            const ArtBitmap letter(std::vector<std::string>(20, "##########"));
            for (int i = 0; i < line.size(); ++i) {
                GlyphRecord* g = line.at(i);
                const ArtBitmap& art = i == 2 ? Bars(r.width) : letter;
                g->bitmap = static_cast<uint8_t*>(std::malloc(art.bytes.size()));
                std::memcpy(g->bitmap, art.bytes.data(), art.bytes.size());
            }
            const ClassMask mask = id == kAlnum ? ClassMask{7, nullptr, 0}
                                                : ClassMask{0, StaticLanguageMask(id, 0), 0xFFFF};
            if (id == kWeu) {
                weu::SplitTouchingGlyphs(scoped.context, line.list(), 0, mask, base::BITMAPPTR{}, 1, true);
            } else {
                SplitTouchingGlyphs(scoped.context, line.list(), 0, mask, base::BITMAPPTR{}, false, 1);
            }
            EXPECT_EQ(line.size() > 5, cut);
        }
    }
}

}  // namespace
}  // namespace lexiscope::alphabetic
