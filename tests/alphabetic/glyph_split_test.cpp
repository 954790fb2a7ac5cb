// Glyph cutting: the cut search on hand-drawn bitmaps, the one- and two-cut
// decisions on scripted piece scores, the italic deskew, the word built around
// a glyph, the record surgery of a split (pieces to the left, flags, ink,
// source byte, list links and counts, a full pool), refusal of bad input, and
// touching letters of rendered lines cut by the English pipeline.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/baseline.h"
#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/glyph_profiles.h"
#include "engine/alphabetic/glyph_split.h"
#include "engine/alphabetic/instance_profile.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/line_pipeline.h"
#include "engine/alphabetic/split_merge.h"
#include "engine/api/engine_reset.h"
#include "engine/base/dib.h"
#include "engine/image/binarize.h"
#include "tests/alphabetic/english_engine_fixture.h"
#include "tests/alphabetic/english_list_fixture.h"
#include "tests/alphabetic/synthetic_line.h"
#include "tools/render/render.h"

using namespace lexiscope::base;

namespace lexiscope::alphabetic {
namespace {

using testing::RenderAndBinarise;
using testing::ArtBitmap;
using testing::Cls;
using testing::GlyphSpec;
using testing::InstallScriptedModels;
using testing::ScopedContext;
using testing::SyntheticLine;

constexpr InstanceId kEng = InstanceId::kEng;
constexpr ClassMask kAllEnglish{7, nullptr, 0};

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

// A malloc'ed copy of an art bitmap, for a glyph record to own.
uint8_t* OwnedCopy(const ArtBitmap& art) {
    auto* p = static_cast<uint8_t*>(std::malloc(art.bytes.size()));
    std::memcpy(p, art.bytes.data(), art.bytes.size());
    return p;
}

// Gives the record the art as bitmap and a box of its size at (left, bottom).
void SetArt(GlyphRecord& g, const ArtBitmap& art, int left, int bottom) {
    std::free(g.bitmap);
    g.bitmap = OwnedCopy(art);
    g.left = static_cast<int16_t>(left);
    g.right = static_cast<int16_t>(left + art.width - 1);
    g.bottom = static_cast<int16_t>(bottom);
    g.top = static_cast<int16_t>(bottom + art.height - 1);
    g.inkCount = static_cast<int32_t>(std::count(art.bytes.begin(), art.bytes.end(), 0));
}

int W(const GlyphRecord& g) { return g.right - g.left + 1; }
int H(const GlyphRecord& g) { return g.top - g.bottom + 1; }

// Ink pixels of a record's bitmap, read over exactly its box (ASan sees any
// bitmap smaller than the box).
int CountInkOfBox(const GlyphRecord& g) {
    int n = 0;
    for (int i = 0; i < W(g) * H(g); ++i) n += g.bitmap[i] == 0 ? 1 : 0;
    return n;
}

// Every glyph record of every line: parent, links, first child, bitmap of the
// box's size with the counted ink, and the list's glyph count.
void ExpectConsistent(GlyphList& list) {
    int glyphs = 0;
    for (GlyphRecord* root = GetGlyphListRoot(list); root != nullptr; root = root->next) {
        for (GlyphRecord* line = root->firstChild; line != nullptr; line = line->next) {
            EXPECT_EQ(line->parent, root);
            GlyphRecord* previous = nullptr;
            for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
                ++glyphs;
                EXPECT_EQ(g->parent, line);
                EXPECT_EQ(g->prev, previous);
                EXPECT_EQ(g->level, kLevelGlyph);
                EXPECT_GE(g->top, g->bottom);
                EXPECT_GE(g->right, g->left);
                if (previous != nullptr) {
                    EXPECT_LE(previous->left, g->left);
                }
                if (g->bitmap != nullptr && !g->separator) {
                    EXPECT_EQ(CountInkOfBox(*g), g->inkCount);
                }
                previous = g;
            }
        }
    }
    EXPECT_EQ(glyphs, GlyphListGlyphCount(list));
}

struct Snapshot {
    Rect16 box;
    uint8_t* bitmap;
    uint16_t firstClass;
    bool operator==(const Snapshot& o) const {
        return box.left == o.box.left && box.right == o.box.right && box.top == o.box.top &&
               box.bottom == o.box.bottom && bitmap == o.bitmap && firstClass == o.firstClass;
    }
};
std::vector<Snapshot> Take(GlyphRecord* line) {
    std::vector<Snapshot> out;
    for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
        out.push_back({g->Box(), g->bitmap, g->candidates.count ? g->candidates.classes[0] : uint16_t(0xFFFF)});
    }
    return out;
}

// Two solid bars `bar` columns wide and h rows high joined by a two-row
// bridge `bridge` columns long at mid height.
ArtBitmap TwoBars(int bar, int bridge, int h) {
    std::vector<std::string> art(h, std::string(2 * bar + bridge, '.'));
    for (int r = 0; r < h; ++r) {
        for (int x = 0; x < bar; ++x) art[r][x] = art[r][bar + bridge + x] = '#';
    }
    for (int x = bar; x < bar + bridge; ++x) art[h / 2][x] = art[h / 2 + 1][x] = '#';
    return ArtBitmap(art);
}

// Cut columns of an art bitmap as a glyph at (10, 0).
std::vector<int> CutsOf(const ArtBitmap& art, uint16_t tw, bool wideLine = false) {
    GlyphRecord g{};
    g.left = 10;
    g.right = static_cast<int16_t>(10 + art.width - 1);
    g.bottom = 0;
    g.top = static_cast<int16_t>(art.height - 1);
    std::vector<uint16_t> ink(art.width, 0), ext(art.width, 0);
    ColumnInkCounts(art.bytes.data(), art.width, art.height, ink.data());
    ColumnInkExtents(art.bytes.data(), art.width, art.height, ext.data());
    uint16_t cuts[kMaxCutColumns];
    const int n = FindCutColumns(cuts, g, tw, ink.data(), ext.data(), wideLine);
    return std::vector<int>(cuts, cuts + n);
}

// ---------------------------------------------------------------------------
// Cut search
// ---------------------------------------------------------------------------

TEST(CutSearch, TwoTouchingBarsAreCutAtTheJoin) {
    // Bars of 6 columns, bridge over columns 6..8: the run of weak columns has
    // equal ink, and the tie leans towards the middle (column 7 of 15).
    EXPECT_EQ(CutsOf(TwoBars(6, 3, 20), 8), std::vector<int>({7}));
    // A longer bridge (columns 8..13): the run's minimum leans to the middle
    // (10) and the ink jump onto the right bar stays a cut (13); none on a bar.
    EXPECT_EQ(CutsOf(TwoBars(8, 6, 24), 8), std::vector<int>({10, 13}));
    // A join closer to the edge than half the typical width is searched only
    // on a wide line (margin tw / 4).
    EXPECT_TRUE(CutsOf(TwoBars(6, 3, 20), 16, false).empty());
    EXPECT_EQ(CutsOf(TwoBars(6, 3, 20), 16, true), std::vector<int>({7}));
}

TEST(CutSearch, GlyphsWithoutAWeakColumnAreNotCut) {
    struct Case {
        const char* name;
        std::vector<std::string> art;
    };
    const std::vector<Case> cases = {
        {"solid block", std::vector<std::string>(20, std::string(16, '#'))},
        {"ring",
         {"..######..", ".########.", "###....###", "##......##", "##......##", "##......##", "##......##",
          "##......##", "##......##", "###....###", ".########.", "..######.."}},
        {"one column wide", std::vector<std::string>(20, "#")},
        {"one row high", {std::string(30, '#')}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(CutsOf(ArtBitmap(c.art), 8).empty()) << c.name;
    }
}

// Hand-made profiles: a box of `width` columns and 40 rows whose weak run
// holds the given ink counts from column `start`.
std::vector<int> CutsOfProfile(int width, int start, const std::vector<uint16_t>& runInk, uint16_t tw) {
    const int h = 40;
    std::vector<uint16_t> ink(width, h), ext(width, h);
    for (size_t i = 0; i < runInk.size(); ++i) {
        ink[start + i] = runInk[i];
        ext[start + i] = runInk[i];  // solid short runs at mid height
    }
    GlyphRecord g{};
    g.left = 0;
    g.right = static_cast<int16_t>(width - 1);
    g.bottom = 0;
    g.top = h - 1;
    uint16_t cuts[kMaxCutColumns];
    const int n = FindCutColumns(cuts, g, tw, ink.data(), ext.data(), false);
    return std::vector<int>(cuts, cuts + n);
}

TEST(CutSearch, RunMinimumTiesLeanTowardsTheMiddle) {
    // The ink jump at the run's ends marks the lighter neighbour of each pair;
    // columns inside a run stay weak until the run picks its minimum.
    struct Case {
        int start;
        std::vector<uint16_t> runInk;
        int expected;
    };
    const std::vector<Case> cases = {
        {8, {5, 3, 4, 3, 5}, 11},    // left half of 40 columns: the later 3
        {24, {5, 3, 4, 3, 5}, 25},   // right half: the earlier 3
    };
    for (const Case& c : cases) {
        const std::vector<int> cuts = CutsOfProfile(40, c.start, c.runInk, 4);
        EXPECT_NE(std::find(cuts.begin(), cuts.end(), c.expected), cuts.end()) << "run at " << c.start;
        for (int cut : cuts) {
            EXPECT_TRUE(cut >= c.start - 1 && cut <= c.start + int(c.runInk.size())) << cut;
        }
    }
}

TEST(CutSearch, CloseCutsKeepTheOneWithLessInk) {
    // Two separate one-column runs 3 columns apart; 4 x 3 < 16 keeps only one.
    struct Case {
        uint16_t leftInk, rightInk;
        int expected;
    };
    for (const Case& c : std::vector<Case>{{2, 1, 13}, {1, 2, 10}, {2, 2, 10}}) {
        const int h = 40;
        std::vector<uint16_t> ink(30, h), ext(30, h);
        ink[10] = c.leftInk;
        ext[10] = c.leftInk;
        ink[13] = c.rightInk;
        ext[13] = c.rightInk;
        GlyphRecord g{};
        g.right = 29;
        g.top = h - 1;
        uint16_t cuts[kMaxCutColumns];
        const int n = FindCutColumns(cuts, g, 16, ink.data(), ext.data(), false);
        ASSERT_EQ(n, 1) << c.leftInk << "/" << c.rightInk;
        EXPECT_EQ(cuts[0], c.expected);
    }
}

// ---------------------------------------------------------------------------
// Cut decisions on scripted scores
// ---------------------------------------------------------------------------

// A scorer answering from a table of ranges; unknown ranges cannot be classified.
PieceScorer Table(std::map<std::pair<int, int>, PieceReading> t) {
    return [t](int a, int b) {
        auto it = t.find({a, b});
        return it == t.end() ? PieceReading{} : it->second;
    };
}
PieceReading R(uint16_t s, char code = 'x') { return PieceReading{true, s, static_cast<uint16_t>(code)}; }

TEST(CutDecision, OneCut) {
    // Glyph 40 columns, cut at 20, whole score d.
    struct Case {
        const char* name;
        uint16_t d;
        PieceReading left, right;
        bool wide;
        int expected;
    };
    const std::vector<Case> cases = {
        {"both pieces clearly better", 2000, R(1000), R(1200), false, 1},
        {"right piece equal to the whole passes, left at 0.9 d", 1000, R(900), R(1000), false, 1},
        {"left piece only 1.1 d better fails the sum", 1000, R(909), R(1000), false, 0},
        {"left piece not 10 % better", 1000, R(950), R(500), false, 0},
        {"right piece worse than the whole", 1000, R(500), R(1001), false, 0},
        {"both pieces above 2100", 3000, R(2200), R(2200), false, 0},
        {"pair above twice the pair limit", 2400, R(2000), R(1900), false, 0},
        {"wide glyph: pair limit 2500", 2400, R(2000), R(1900), true, 1},
        {"V and v make a W", 2000, R(1000, 'V'), R(1000, 'v'), false, 0},
        {"left piece unclassified", 2000, PieceReading{}, R(1000), false, 0},
        {"right piece unclassified", 2000, R(1000), PieceReading{}, false, 0},
    };
    for (const Case& c : cases) {
        const PieceScorer score = Table({{{0, 20}, c.left}, {{20, 39}, c.right}});
        EXPECT_EQ(DecideOneCut(score, 20, 40, c.d, c.wide), c.expected) << c.name;
    }
    // A cut outside the glyph is refused without scoring.
    const PieceScorer never = [](int, int) -> PieceReading {
        ADD_FAILURE() << "scored";
        return {};
    };
    for (int c : {0, -3, 40, 41}) EXPECT_EQ(DecideOneCut(never, c, 40, 2000, false), 0) << c;
}

TEST(CutDecision, TwoCuts) {
    // Glyph 60 columns, cuts at 20 and 40.
    struct Case {
        const char* name;
        uint16_t d;
        uint16_t L1, R1, L2, R2, M;
        int expected;
        int firstCut;
    };
    const std::vector<Case> cases = {
        {"three letters", 2000, 1000, 2500, 2400, 1000, 1000, 2, 20},
        // A two-piece split at the first cut would pass here.
        {"three-piece mean no worse, middle not 10 % better", 2000, 1000, 2400, 2400, 1000, 1900, 0, 20},
        {"left piece worse than the whole: the second cut alone", 2000, 2100, 2500, 1000, 1000, 1000, 1, 40},
        {"two-piece split at the first cut", 2000, 1000, 1900, 3000, 1500, 2100, 1, 20},
        {"two-piece split at the second cut", 2000, 1500, 2500, 1000, 1100, 2100, 1, 40},
        {"nothing better", 2000, 2100, 2500, 2500, 2100, 2100, 0, 20},
    };
    for (const Case& c : cases) {
        const PieceScorer score = Table({{{0, 20}, R(c.L1)},
                                         {{20, 59}, R(c.R1)},
                                         {{0, 40}, R(c.L2)},
                                         {{40, 59}, R(c.R2)},
                                         {{20, 40}, R(c.M)}});
        uint16_t cuts[2] = {20, 40};
        EXPECT_EQ(DecideTwoCuts(score, cuts, 60, c.d, false), c.expected) << c.name;
        if (c.expected > 0) {
            EXPECT_EQ(cuts[0], c.firstCut) << c.name;
        }
    }
}

TEST(CutDecision, GreedyScanOverThreeCuts) {
    // Glyph 40 columns, whole score 3000, typical width 16, cuts 10, 20, 30.
    struct Case {
        const char* name;
        std::map<std::pair<int, int>, std::pair<uint16_t, char>> pieces;  // score and reading per range
        std::vector<bool> poolAnswers;   // InsertGlyphRecord successes in order (then true)
        std::vector<std::pair<int, int>> inserted;
        int keep;                        // first column the glyph keeps
        std::pair<int, int> glyphBecomes;
        uint16_t whole = 3000;           // the whole glyph's score
    };
    const std::vector<Case> cases = {
        {"plain pieces", {{{0, 10}, {1000, 'x'}}, {{10, 20}, {1000, 'x'}}, {{20, 30}, {1000, 'x'}}},
         {}, {{0, 10}, {10, 20}, {20, 30}}, 30, {-1, -1}},
        {"an l looks ahead and the longer piece wins, skipping the next cut",
         {{{0, 10}, {1200, 'l'}}, {{0, 20}, {1000, 'd'}}, {{20, 30}, {1000, 'x'}}},
         {}, {{0, 20}, {20, 30}}, 30, {-1, -1}},
        {"an l looks ahead, the two short pieces read better",
         {{{0, 10}, {1200, 'l'}}, {{0, 20}, {1300, 'd'}}, {{10, 20}, {1300, 'x'}}, {{20, 30}, {1000, 'x'}}},
         {}, {{0, 10}, {10, 20}, {20, 30}}, 30, {-1, -1}},
        {"poor pieces grow until they are wide",
         {{{0, 10}, {2600, 'x'}}, {{0, 20}, {2600, 'x'}}, {{0, 30}, {2600, 'x'}}},
         {}, {{0, 30}}, 30, {-1, -1}},
        {"unclassified pieces grow", {{{0, 20}, {1000, 'x'}}, {{20, 30}, {1000, 'x'}}},
         {}, {{0, 20}, {20, 30}}, 30, {-1, -1}},
        {"full pool: the scan goes on from the same column",
         {{{0, 10}, {1000, 'x'}}, {{0, 20}, {1000, 'x'}}, {{20, 30}, {1000, 'x'}}},
         {false}, {{0, 20}, {20, 30}}, 30, {-1, -1}},
        {"the last doubtful piece reaches the end: the glyph becomes it",
         {{{0, 10}, {1000, 'x'}}, {{10, 20}, {1000, 'x'}}, {{20, 30}, {1500, 'x'}}, {{20, 39}, {1400, 'x'}}},
         {}, {{0, 10}, {10, 20}}, 0, {20, 39}},
        {"a wide piece reading worse than a fair glyph is not taken",
         {{{0, 10}, {2600, 'x'}}, {{0, 20}, {2600, 'x'}}, {{0, 30}, {2600, 'x'}}},
         {}, {}, 0, {-1, -1}, 1699},
        {"a wide piece reading worse than a poor glyph is taken",
         {{{0, 10}, {2600, 'x'}}, {{0, 20}, {2600, 'x'}}, {{0, 30}, {2600, 'x'}}},
         {}, {{0, 30}}, 30, {-1, -1}, 1700},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int, int>> inserted;
        std::pair<int, int> became{-1, -1};
        size_t poolCalls = 0;
        GreedyScanSteps steps;
        steps.score = [&](int a, int b, CutPiece& p) {
            auto it = c.pieces.find({a, b});
            if (it == c.pieces.end()) return false;
            p.box = Rect16{static_cast<int16_t>(a), 10, static_cast<int16_t>(b), 0};
            p.score = it->second.first;
            p.candidates.count = 1;
            p.candidates.classes[0] = Cls(kEng, static_cast<uint8_t>(it->second.second));
            p.candidates.distances[0] = p.score;
            return true;
        };
        steps.insert = [&](CutPiece& p) {
            const bool ok = poolCalls < c.poolAnswers.size() ? c.poolAnswers[poolCalls] : true;
            ++poolCalls;
            if (ok) inserted.push_back({p.box.left, p.box.right});
            return ok;
        };
        steps.becomePiece = [&](CutPiece& p) { became = {p.box.left, p.box.right}; };
        const uint16_t cuts[3] = {10, 20, 30};
        InitClassTables(kEng);
        EXPECT_EQ(ScanCutsGreedily(kEng, steps, cuts, 3, 40, c.whole, 16), c.keep) << c.name;
        EXPECT_EQ(inserted, c.inserted) << c.name;
        EXPECT_EQ(became, c.glyphBecomes) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Italic deskew
// ---------------------------------------------------------------------------

TEST(Deskew, ElevenRowsShearTwoColumnsAndTrim) {
    struct Case {
        const char* name;
        std::vector<std::string> art;
        int width;                       // after the deskew
        std::vector<std::string> expected;  // top row first
    };
    // A left bar of 4 x 11: the top row keeps its columns, the bottom row moves
    // right by floor(10 x 17560 / 65536) = 2, rows 6..3 by one; the sheared
    // ink spans 4 columns.
    std::vector<std::string> bar(11, "#...");
    std::vector<std::string> block(11, "####");
    const std::vector<Case> cases = {
        {"left bar", bar, 4,
         {"##..", "##..", "##..", "##..", ".##.", ".##.", ".##.", ".##.", "..##", "..##", "..##"}},
        // A full block reaches both sides of the sheared box: nothing to trim,
        // the box grows by 2 (the bottom row's rightmost pixel falls off).
        {"full block", block, 6,
         {"#####.", "#####.", "#####.", "#####.", ".#####", ".#####", ".#####", ".#####", "..####", "..####",
          "..####"}},
    };
    for (const Case& c : cases) {
        GlyphRecord g{};
        const ArtBitmap art(c.art);
        SetArt(g, art, 30, 5);
        g.candidates.count = 1;
        g.candidates.classes[0] = 11;
        g.positionFlags = 0x04;
        ASSERT_EQ(DeskewItalicGlyph(g), 1) << c.name;
        EXPECT_EQ(g.left, 30) << c.name;
        EXPECT_EQ(W(g), c.width) << c.name;
        EXPECT_EQ(g.bottom, 5);
        EXPECT_EQ(g.top, 15);
        EXPECT_EQ(g.candidates.classes[0], 11);
        EXPECT_EQ(g.positionFlags, 0x04);
        std::vector<std::string> got;
        for (int r = H(g) - 1; r >= 0; --r) {
            std::string row;
            for (int x = 0; x < W(g); ++x) row += g.bitmap[r * W(g) + x] == 0 ? '#' : '.';
            got.push_back(row);
        }
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_EQ(g.inkCount, CountInkOfBox(g)) << c.name;
        std::free(g.bitmap);
    }
}

TEST(Deskew, FailsCleanlyWithoutMemoryOrBitmap) {
    GlyphRecord g{};
    const ArtBitmap art(std::vector<std::string>(11, "#..."));
    SetArt(g, art, 0, 0);
    uint8_t* before = g.bitmap;
    FailDriverAllocationForTests(0);
    EXPECT_EQ(DeskewItalicGlyph(g), 0);
    FailDriverAllocationForTests(-1);
    EXPECT_EQ(g.bitmap, before);
    EXPECT_EQ(W(g), 4);
    std::free(g.bitmap);
    g.bitmap = nullptr;
    EXPECT_EQ(DeskewItalicGlyph(g), 0);
    g.bitmap = OwnedCopy(art);
    g.top = -3;  // top below bottom
    EXPECT_EQ(DeskewItalicGlyph(g), 0);
    std::free(g.bitmap);
}

// ---------------------------------------------------------------------------
// The word around a glyph
// ---------------------------------------------------------------------------

class SplitWords : public ::testing::Test {
  protected:
    void SetUp() override {
        api::ResetEngineStateForTests();
        InitClassTables(kEng);
    }
    void TearDown() override { api::ResetEngineStateForTests(); }

    // A line of one glyph per character ('_' a separator), 10 columns each.
    static std::vector<GlyphSpec> Line(const std::string& text) {
        std::vector<GlyphSpec> specs;
        int x = 0;
        for (char ch : text) {
            GlyphSpec s{static_cast<int16_t>(x), 20, static_cast<int16_t>(x + 9), 0};
            if (ch == '_') {
                s.separator = true;
            } else {
                s.classes = {Cls(kEng, static_cast<uint8_t>(ch))};
                s.distances = {1000};
            }
            specs.push_back(s);
            x += 11;
        }
        return specs;
    }
};

TEST_F(SplitWords, WordWithTheGlyphWrittenTwice) {
    struct Case {
        std::string line;
        int glyph;
        std::string word;
        int pos, len;
    };
    const std::string thirty = "abcdefghijklmnopqrstuvwxyzabcd";
    const std::vector<Case> cases = {
        {"cat", 1, "caat", 1, 3},
        {"x_Cat_y", 3, "caat", 1, 3},            // capitals lowered, separators end the word
        {"no1se", 2, "no11se", 2, 5},           // digits belong to the word
        {"ab!cd", 4, "cdd", 1, 2},               // a symbol ends the word
        {thirty, 0, "a" + thirty.substr(0, 25), 0, 25},  // cut to 25 letters
    };
    for (const Case& c : cases) {
        SyntheticLine line(Line(c.line));
        char word[kSplitWordCapacity];
        int pos = -1, len = -1;
        BuildWordWithRepeatedGlyph(kEng, *line.at(c.glyph), word, &pos, &len, 2, kEnglishSplitWordLetters);
        EXPECT_EQ(std::string(word), c.word) << c.line;
        EXPECT_EQ(pos, c.pos) << c.line;
        EXPECT_EQ(len, c.len) << c.line;
    }
    // A glyph beyond the 25th letter is not copied: pos stays, no repetition.
    SyntheticLine line(Line(thirty));
    char word[kSplitWordCapacity];
    int pos = -1, len = 0;
    BuildWordWithRepeatedGlyph(kEng, *line.at(27), word, &pos, &len, 2, kEnglishSplitWordLetters);
    EXPECT_EQ(pos, -1);
    EXPECT_EQ(std::string(word), thirty.substr(0, 25));
    // A symbol glyph is in no word.
    SyntheticLine symbol(Line("a!b"));
    BuildWordWithRepeatedGlyph(kEng, *symbol.at(1), word, &pos, &len, 2, kEnglishSplitWordLetters);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(word[0], '\0');
}

TEST_F(SplitWords, PieceWordFailsOnDigitsAndSymbolsBeforeLookingUp) {
    struct Case {
        char left, right;
        std::string rewritten;
    };
    for (const Case& c : std::vector<Case>{{'1', 'a', "xxxx"}, {'a', '7', "xaxx"}, {'a', '%', "xaxx"}}) {
        char word[kSplitWordCapacity] = "xxxx";
        uint16_t distances[2] = {1200, 1500};
        const uint16_t classes[2] = {Cls(kEng, uint8_t(c.left)), Cls(kEng, uint8_t(c.right))};
        EXPECT_FALSE(CheckPieceWord(kEng, distances, classes, 2, word, 1, 1));
        EXPECT_EQ(distances[0], 1200);
        EXPECT_EQ(distances[1], 1500);
        EXPECT_EQ(std::string(word), c.rewritten);
    }
    // Pieces that would not fit the word are refused.
    char shortWord[kSplitWordCapacity] = "ab";
    uint16_t distances[2] = {1, 1};
    const uint16_t classes[2] = {Cls(kEng, 'a'), Cls(kEng, 'b')};
    EXPECT_FALSE(CheckPieceWord(kEng, distances, classes, 2, shortWord, 1, 1));
    EXPECT_EQ(std::string(shortWord), "ab");
}

TEST_F(SplitWords, ClassRulesOfTheSingleCut) {
    InitClassTables(InstanceId::kEeu);
    const InstanceId kEeu = InstanceId::kEeu;
    struct Refusal {
        InstanceId id;
        char glyph, left, right;
        uint16_t d1;
        bool refused;
    };
    const std::vector<Refusal> refusals = {
        {kEng, 'W', 'V', 'v', 2000, true},  {kEng, 'w', 'v', 'v', 2000, true},  {kEng, 'W', 'V', 'l', 2000, false},
        {kEng, 'm', 'r', 'n', 2000, true},  {kEng, 'm', 'n', 'r', 2000, false}, {kEng, 'M', 'n', 'n', 2000, false},
        {kEeu, 'M', 'n', 'n', 2099, true},  {kEeu, 'M', 'n', 'n', 2100, false}, {kEeu, 'm', 'r', 'n', 3000, true},
    };
    for (const Refusal& r : refusals) {
        GlyphRecord g{};
        g.candidates.count = 1;
        g.candidates.classes[0] = Cls(r.id, uint8_t(r.glyph));
        g.candidates.distances[0] = r.d1;
        EXPECT_EQ(RefusesPieceReadings(r.id, g, uint8_t(r.left), uint8_t(r.right)), r.refused)
            << int(r.id) << " " << r.glyph << " -> " << r.left << r.right << " at " << r.d1;
    }

    // Central European: a piece reading the glyph's own class beside a full
    // stop or a small hyphen is not a cut.
    struct Pair {
        InstanceId id;
        char left, right;
        int rightWidth, rightHeight;
        bool skipped;
    };
    const std::vector<Pair> pairs = {
        {kEeu, 'e', '.', 3, 3, true},  {kEeu, 'e', '-', 4, 3, true},  {kEeu, 'e', '-', 5, 3, false},
        {kEeu, 'c', '.', 3, 3, false}, {kEng, 'e', '.', 3, 3, false},
    };
    for (const Pair& p : pairs) {
        GlyphRecord g{};
        g.candidates.count = 1;
        g.candidates.classes[0] = Cls(p.id, 'e');
        CutPiece left, right;
        left.box = Rect16{0, 20, 9, 0};
        left.candidates.count = 1;
        left.candidates.classes[0] = Cls(p.id, uint8_t(p.left));
        right.box = Rect16{9, static_cast<int16_t>(p.rightHeight - 1), static_cast<int16_t>(9 + p.rightWidth - 1), 0};
        right.candidates.count = 1;
        right.candidates.classes[0] = Cls(p.id, uint8_t(p.right));
        EXPECT_EQ(SkipsPieceBesideSameClass(p.id, g, left, right), p.skipped) << p.left << p.right << p.rightWidth;
        EXPECT_EQ(SkipsPieceBesideSameClass(p.id, g, right, left), p.skipped) << "mirrored";
    }
}

TEST(SplitTraits, CentralEuropeanDiffersWhereItsCopyDoes) {
    const SplitTraits& eng = *ProfileOf(kEng).split;
    const SplitTraits& eeu = *ProfileOf(InstanceId::kEeu).split;
    EXPECT_EQ(eng.wordLetters, 25);
    EXPECT_EQ(eeu.wordLetters, 31);
    EXPECT_TRUE(eng.wideMwException);
    EXPECT_FALSE(eeu.wideMwException);
    EXPECT_TRUE(eng.wideLineMargin);
    EXPECT_FALSE(eeu.wideLineMargin);
    EXPECT_TRUE(eeu.rerankBeforeRefusals);
}

// ---------------------------------------------------------------------------
// Record surgery with scripted models (every glyph reads the same class)
// ---------------------------------------------------------------------------

class ScriptedSplit : public ::testing::Test {
  protected:
    void SetUp() override {
        api::ResetEngineStateForTests();
        InitClassTables(kEng);
        // Every piece reads at distance 500.
        InstallScriptedModels(kEng, [](int) { return 50; });
    }
    void TearDown() override {
        FailDriverAllocationForTests(-1);
        api::ResetEngineStateForTests();
    }

    // Five 10 x 20 glyphs reading 'x' at 1000 with a 40 x 20 glyph of two bars
    // in the middle reading '%' at 3000.
    static std::vector<GlyphSpec> WideInMiddle() {
        std::vector<GlyphSpec> specs;
        int x = 0;
        for (int i = 0; i < 5; ++i) {
            const int w = i == 2 ? 40 : 10;
            specs.push_back(GlyphSpec{static_cast<int16_t>(x), 19, static_cast<int16_t>(x + w - 1), 0,
                                      {Cls(kEng, i == 2 ? '%' : 'x')}, {static_cast<uint16_t>(i == 2 ? 3000 : 1000)}});
            x += w + 3;
        }
        return specs;
    }
    // WideInMiddle with the middle glyph 30 columns wide and every glyph from
    // it on `step` columns after the previous one's last column.
    static std::vector<GlyphSpec> ThirtyWideInMiddle(int step) {
        std::vector<GlyphSpec> specs = WideInMiddle();
        int x = specs[2].left;
        for (size_t i = 2; i < specs.size(); ++i) {
            const int w = i == 2 ? 30 : 10;
            specs[i].left = static_cast<int16_t>(x);
            specs[i].right = static_cast<int16_t>(x + w - 1);
            x += w - 1 + step;
        }
        return specs;
    }
    static void GiveBitmaps(SyntheticLine& line, const ArtBitmap& wide) {
        const ArtBitmap letter(std::vector<std::string>(20, "##########"));
        for (int i = 0; i < line.size(); ++i) {
            GlyphRecord* g = line.at(i);
            SetArt(*g, i == 2 ? wide : letter, g->left, g->bottom);
        }
    }
};

TEST_F(ScriptedSplit, InsertedPieceStandsLeftOfTheGlyph) {
    ScopedContext scoped(kEng);
    SyntheticLine line(WideInMiddle());
    GiveBitmaps(line, TwoBars(16, 8, 20));
    GlyphRecord* glyph = line.at(2);
    const int before = GlyphListGlyphCount(line.list());
    for (uint16_t flags : {uint16_t(0x04), uint16_t(0)}) {
        CutPiece piece;
        ASSERT_TRUE(ScoreGlyphPiece(scoped.context, *glyph, 0, 19, 10, 20, kAllEnglish, piece));
        EXPECT_EQ(piece.box.left, glyph->left);
        EXPECT_EQ(piece.box.right, glyph->left + 19);
        piece.flags = flags;
        GlyphRecord* oldLeft = glyph->prev;
        GlyphRecord* rec = InsertSplitPieces(line.list(), *glyph, piece, kFlagsFromCut);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(piece.bitmap, nullptr);  // the record took it
        EXPECT_EQ(rec->next, glyph);
        EXPECT_EQ(glyph->prev, rec);
        EXPECT_EQ(rec->prev, oldLeft);
        EXPECT_EQ(rec->flagsSource, flags ? kFlagsFromCut : 0);
        EXPECT_EQ(rec->inkCount, CountInkOfBox(*rec));
        EXPECT_EQ(rec->candidates.distances[0], 500);
    }
    EXPECT_EQ(GlyphListGlyphCount(line.list()), before + 2);
}

TEST_F(ScriptedSplit, DirectSplitLeavesTheGlyphAsTheRightmostPiece) {
    ScopedContext scoped(kEng);
    SyntheticLine line(WideInMiddle());
    // One cut, at column 17 of the bridge 16..18.
    GiveBitmaps(line, TwoBars(16, 3, 20));
    GlyphRecord* glyph = line.at(2);
    GlyphRecord* left = glyph->prev;
    GlyphRecord* right = glyph->next;
    const int16_t glyphLeft = glyph->left, glyphRight = glyph->right;
    const int inkBefore = glyph->inkCount;

    EXPECT_TRUE(CutWideGlyph(scoped.context, line.list(), *glyph, 10, 20, kAllEnglish, false, 1));
    ASSERT_EQ(line.size(), 6);
    GlyphRecord* piece = line.at(2);
    EXPECT_EQ(piece->prev, left);
    EXPECT_EQ(piece->next, glyph);
    EXPECT_EQ(glyph->next, right);
    EXPECT_EQ(piece->left, glyphLeft);
    EXPECT_EQ(glyph->right, glyphRight);
    EXPECT_EQ(piece->right, glyph->left);  // the cut column belongs to both pieces
    EXPECT_EQ(glyph->left, glyphLeft + 17);
    for (GlyphRecord* g : {piece, glyph}) {
        EXPECT_EQ(g->candidates.distances[0], 500);
        EXPECT_EQ(g->flagsSource, g->positionFlags ? kFlagsFromCut : 0);
    }
    // The shared cut column is counted in both pieces.
    EXPECT_GE(piece->inkCount + glyph->inkCount, inkBefore);
    ExpectConsistent(line.list());
}

// Any one allocation of the direct split failing leaves the line consistent:
// the pieces made stand left of the glyph, and the glyph keeps exactly the
// columns from the last cut made (never columns a piece already holds).
TEST_F(ScriptedSplit, FailedAllocationsNeverLeaveTheGlyphOverlappingItsPieces) {
    for (int failing = 0; failing < 12; ++failing) {
        SCOPED_TRACE(failing);
        ScopedContext scoped(kEng);
        SyntheticLine line(WideInMiddle());
        GiveBitmaps(line, TwoBars(16, 3, 20));
        GlyphRecord* glyph = line.at(2);
        const int16_t glyphLeft = glyph->left;
        FailDriverAllocationForTests(failing);
        CutWideGlyph(scoped.context, line.list(), *glyph, 10, 20, kAllEnglish, false, 1);
        FailDriverAllocationForTests(-1);
        ExpectConsistent(line.list());
        if (line.size() == 6) {
            EXPECT_EQ(line.at(2)->left, glyphLeft);
            EXPECT_EQ(line.at(2)->right, glyph->left);  // the shared cut column
        } else {
            EXPECT_EQ(glyph->left, glyphLeft);  // no piece: the glyph is whole
        }
        EXPECT_EQ(glyph->inkCount, CountInkOfBox(*glyph));
    }
}

TEST_F(ScriptedSplit, FullPoolChangesNothing) {
    ScopedContext scoped(kEng);
    SyntheticLine line(WideInMiddle());
    GiveBitmaps(line, TwoBars(16, 8, 20));
    // Fill the pool with records of a second line.
    GlyphRecord* root = GetGlyphListRoot(line.list());
    GlyphRecord* filler = InsertLineRecord(line.list(), root, line.line(), nullptr, Rect16{0, 100, 10, 80}, 0);
    ASSERT_NE(filler, nullptr);
    GlyphRecord* last = nullptr;
    while (GlyphRecord* r = InsertGlyphRecord(line.list(), filler, last, nullptr, Rect16{0, 100, 1, 99}, 0)) last = r;
    const std::vector<Snapshot> before = Take(line.line());
    const int count = GlyphListGlyphCount(line.list());

    GlyphRecord* glyph = line.at(2);
    CutWideGlyph(scoped.context, line.list(), *glyph, 10, 20, kAllEnglish, false, 1);
    std::vector<uint16_t> ink(W(*glyph), 0);
    ColumnInkCounts(glyph->bitmap, W(*glyph), H(*glyph), ink.data());
    SplitRequest request;
    request.cap = 3000;
    request.group = 3;
    request.mask = kAllEnglish;
    EXPECT_FALSE(SplitGlyphAtColumn(scoped.context, line.list(), *glyph, 10, 20, ink.data(), request));
    SplitTouchingGlyphs(scoped.context, line.list(), 0, kAllEnglish, base::BITMAPPTR{}, false, 1);

    EXPECT_TRUE(Take(line.line()) == before);
    EXPECT_EQ(GlyphListGlyphCount(line.list()), count);
}

TEST_F(ScriptedSplit, WorkArraysThatCannotBeAllocatedLeaveTheGlyph) {
    ScopedContext scoped(kEng);
    SyntheticLine line(WideInMiddle());
    GiveBitmaps(line, TwoBars(16, 8, 20));
    const std::vector<Snapshot> before = Take(line.line());
    FailDriverAllocationForTests(0);
    EXPECT_FALSE(CutWideGlyph(scoped.context, line.list(), *line.at(2), 10, 20, kAllEnglish, false, 1));
    FailDriverAllocationForTests(-1);
    EXPECT_TRUE(Take(line.line()) == before);
}

TEST_F(ScriptedSplit, BadInputIsRefused) {
    ScopedContext scoped(kEng);
    SyntheticLine line(WideInMiddle());
    GiveBitmaps(line, TwoBars(16, 8, 20));
    GlyphRecord* glyph = line.at(2);
    CutPiece piece;
    // Column ranges outside the glyph or reversed.
    for (auto [a, b] : std::vector<std::pair<int, int>>{{-1, 5}, {0, 40}, {20, 19}, {40, 40}, {-5, -1}}) {
        EXPECT_FALSE(ScoreGlyphPiece(scoped.context, *glyph, a, b, 10, 20, kAllEnglish, piece)) << a << ".." << b;
        EXPECT_EQ(piece.bitmap, nullptr);
    }
    uint16_t outside[2] = {45, 50};
    EXPECT_EQ(EvaluateGlyphCut(scoped.context, outside, 1, *glyph, 10, 20, kAllEnglish), 0);
    EXPECT_EQ(EvaluateGlyphCut(scoped.context, outside, 2, *glyph, 10, 20, kAllEnglish), 0);
    uint16_t reversed[2] = {30, 10};
    EXPECT_EQ(EvaluateGlyphCut(scoped.context, reversed, 2, *glyph, 10, 20, kAllEnglish), 0);
    EXPECT_EQ(EvaluateGlyphCut(scoped.context, reversed, 3, *glyph, 10, 20, kAllEnglish), 0);

    // A glyph without a bitmap, or with top below bottom, is never cut.
    const std::vector<Snapshot> before = Take(line.line());
    uint8_t* bitmap = glyph->bitmap;
    glyph->bitmap = nullptr;
    EXPECT_FALSE(CutWideGlyph(scoped.context, line.list(), *glyph, 10, 20, kAllEnglish, false, 1));
    EXPECT_FALSE(ScoreGlyphPiece(scoped.context, *glyph, 0, 5, 10, 20, kAllEnglish, piece));
    glyph->bitmap = bitmap;
    std::swap(glyph->top, glyph->bottom);
    EXPECT_FALSE(CutWideGlyph(scoped.context, line.list(), *glyph, 10, 20, kAllEnglish, false, 1));
    std::vector<uint16_t> ink(40, 0);
    SplitRequest request;
    request.cap = 3000;
    EXPECT_FALSE(SplitGlyphAtColumn(scoped.context, line.list(), *glyph, 10, 20, ink.data(), request));
    EXPECT_FALSE(SplitGlyphAtColumn(scoped.context, line.list(), *glyph, 10, 20, nullptr, request));
    std::swap(glyph->top, glyph->bottom);
    EXPECT_TRUE(Take(line.line()) == before);
    uint16_t cuts[kMaxCutColumns];
    EXPECT_EQ(FindCutColumns(cuts, *glyph, 10, nullptr, ink.data(), false), 0);
}

TEST_F(ScriptedSplit, OnlyWideOrPoorGlyphsAreCut) {
    // Typical height 20: glyphs narrower than 10/9 of it are never cut, a glyph
    // 2.5 heights wide always is.
    struct Case {
        int width;
        uint16_t distance;
        bool cut;
    };
    for (const Case& c : std::vector<Case>{{21, 3000, false}, {17, 5000, false}, {51, 1000, true}, {40, 3000, true}}) {
        ScopedContext scoped(kEng);
        std::vector<GlyphSpec> specs = WideInMiddle();
        // Widths after the middle one shift right.
        int x = specs[2].left;
        for (size_t i = 2; i < specs.size(); ++i) {
            const int w = i == 2 ? c.width : 10;
            specs[i].left = static_cast<int16_t>(x);
            specs[i].right = static_cast<int16_t>(x + w - 1);
            x += w + 3;
        }
        specs[2].distances = {c.distance};
        SyntheticLine line(specs);
        const int bar = (c.width - 4) / 2;
        GiveBitmaps(line, TwoBars(bar, c.width - 2 * bar, 20));
        SplitTouchingGlyphs(scoped.context, line.list(), 0, kAllEnglish, base::BITMAPPTR{}, false, 1);
        EXPECT_EQ(line.size() > 5, c.cut) << c.width << " px at " << c.distance;
        ExpectConsistent(line.list());
    }
}

TEST_F(ScriptedSplit, TouchingPassClassRulesOfGlyphsThatAreNotWide) {
    // Typical height 20: a glyph 30 columns wide is not wide (3 x 30 < 5 x 20)
    // but wide enough to be tried (90 x 30 >= 100 x 20) when its distance is at
    // least 1900 and its neighbours are close (6 x 3 < 20); & and m or M then
    // also need a poor reading or a close second.
    struct Case {
        char reads;
        uint16_t d1;
        uint16_t d2;  // 0: a single candidate
        bool cut;
    };
    const std::vector<Case> cases = {
        {'x', 1900, 0, true},      {'x', 1899, 0, false},      // the distance floor
        {'&', 2300, 2500, true},   {'&', 2300, 2600, false},   // 10 x d2 < 11 x d1
        {'&', 2100, 2150, false},  {'&', 2101, 2150, true},    // above 2100 only
        {'&', 2501, 0, true},      {'&', 2500, 0, false},      // poor enough alone
        {'m', 2000, 2399, true},   {'m', 2000, 2400, false},   // 10 x d2 < 12 x d1
        {'M', 2501, 0, true},      {'M', 2400, 0, false},
    };
    for (const Case& c : cases) {
        ScopedContext scoped(kEng);
        std::vector<GlyphSpec> specs = ThirtyWideInMiddle(3);  // gap 3: 6 x 3 < 20
        specs[2].classes = {Cls(kEng, uint8_t(c.reads))};
        specs[2].distances = {c.d1};
        if (c.d2 != 0) {
            specs[2].classes.push_back(Cls(kEng, 'o'));
            specs[2].distances.push_back(c.d2);
        }
        SyntheticLine line(specs);
        GiveBitmaps(line, TwoBars(13, 4, 20));
        SplitTouchingGlyphs(scoped.context, line.list(), 0, kAllEnglish, base::BITMAPPTR{}, false, 1);
        EXPECT_EQ(line.size() > 5, c.cut) << c.reads << " at " << c.d1 << ", second " << c.d2;
        ExpectConsistent(line.list());
    }
}

TEST_F(ScriptedSplit, LowConfidencePassPicksPoorlyReadGlyphs) {
    // The middle glyph of a line without a word list entry (distances are not
    // lowered); its pieces read at 500, so every glyph handed on is split.
    struct Case {
        const char* name;
        int width;           // 40 is wide (2 x 40 > 5 x 20 does not hold; 3 x 40 > 5 x 20 with u > 1600 does)
        char reads;
        uint16_t d1;
        uint8_t merged, confirmed, source;
        uint16_t flags;
        bool twoCandidates;
        bool split;
    };
    const std::vector<Case> cases = {
        {"merged at 2000", 60, 'x', 2000, 1, 1, 0, 0, true, false},
        {"merged at 2301", 60, 'x', 2301, 1, 1, 0, 0, true, true},
        {"unmerged at 1001, wide", 60, 'x', 1001, 0, 1, 0, 0, true, true},
        {"unmerged at 1000", 60, 'x', 1000, 0, 1, 0, 0, true, false},
        {"e at 1850 unconfirmed (limit 1800)", 30, 'e', 1850, 0, 0, 0, 0, true, true},
        {"e at 1850 confirmed (limit 1900)", 30, 'e', 1850, 0, 1, 0, 0, true, false},
        {"misplaced best: 1600 weighs 1920", 30, 'e', 1600, 0, 1, kFlagsRejectBest, 0, true, true},
        {"h below its limit 1700", 30, 'h', 1650, 0, 0, 0, 0, true, false},
        {"narrow flag", 30, 'e', 2300, 0, 0, 0, kPosNarrow, true, false},
        {"single candidate", 30, 'e', 2300, 0, 0, 0, 0, false, false},
        {"double quote, even wide", 60, '"', 3000, 0, 0, 0, 0, true, false},
    };
    for (const Case& c : cases) {
        ScopedContext scoped(kEng);
        std::vector<GlyphSpec> specs = WideInMiddle();
        int x = specs[2].left;
        for (size_t i = 2; i < specs.size(); ++i) {
            const int w = i == 2 ? c.width : 10;
            specs[i].left = static_cast<int16_t>(x);
            specs[i].right = static_cast<int16_t>(x + w - 1);
            x += w + 3;
        }
        specs[2].classes = {Cls(kEng, uint8_t(c.reads))};
        specs[2].distances = {c.d1};
        if (c.twoCandidates) {
            specs[2].classes.push_back(Cls(kEng, 'o'));
            specs[2].distances.push_back(static_cast<uint16_t>(c.d1 + 100));
        }
        SyntheticLine line(specs);
        const int bar = (c.width - 4) / 2;
        GiveBitmaps(line, TwoBars(bar, c.width - 2 * bar, 20));
        GlyphRecord* g = line.at(2);
        g->preClassified = c.merged;
        g->contextMark = c.confirmed;
        g->flagsSource = c.source;
        g->positionFlags = c.flags;
        const bool result = SplitLowConfidenceGlyphs(scoped.context, line.line(), line.list(), 10, 20, 0, kAllEnglish,
                                                     StateOf(kEng).charTypes.data(), 1);
        EXPECT_EQ(result, c.split) << c.name;
        EXPECT_EQ(line.size(), c.split ? 6 : 5) << c.name;
        ExpectConsistent(line.list());
    }
}

TEST_F(ScriptedSplit, LowConfidencePassClassRules) {
    // A confirmed glyph 30 columns wide (not wide at typical height 20) in a
    // word the word list does not know: past its limit, &, h and b still need
    // a close second reading, the trade mark sign a placement without 0x800.
    struct Case {
        uint8_t reads;
        uint16_t d1, d2;
        uint16_t flags;
        bool split;
    };
    const std::vector<Case> cases = {
        {'&', 2300, 2500, 0, true},   {'&', 2300, 2600, 0, false},  // 10 x d2 < 11 x d1 above 2100
        {'&', 2501, 3000, 0, true},   {'&', 2100, 2200, 0, false},  // poor enough alone; 2100 is not above
        {'h', 1800, 2159, 0, true},   {'h', 1800, 2160, 0, false},  // word unknown: 10 x d2 < 12 x d1
        {'b', 2000, 2199, 0, true},   {'b', 2000, 2400, 0, false},
        {0x99, 1500, 1600, 0, true},  {0x99, 1500, 1600, kPosShort, false},  // trade mark sign, limit 1400
        {0x99, 1399, 1400, 0, false},
    };
    for (const Case& c : cases) {
        ScopedContext scoped(kEng);
        std::vector<GlyphSpec> specs = ThirtyWideInMiddle(4);
        specs[2].classes = {Cls(kEng, c.reads), Cls(kEng, 'o')};
        specs[2].distances = {c.d1, c.d2};
        SyntheticLine line(specs);
        GiveBitmaps(line, TwoBars(13, 4, 20));
        GlyphRecord* g = line.at(2);
        g->contextMark = 1;
        g->positionFlags = c.flags;
        const bool result = SplitLowConfidenceGlyphs(scoped.context, line.line(), line.list(), 10, 20, 0, kAllEnglish,
                                                     StateOf(kEng).charTypes.data(), 1);
        EXPECT_EQ(result, c.split) << int(c.reads) << " at " << c.d1 << ", second " << c.d2;
        EXPECT_EQ(line.size(), c.split ? 6 : 5) << int(c.reads) << " at " << c.d1;
        ExpectConsistent(line.list());
    }
}

TEST_F(ScriptedSplit, WordGuidedSplitRefusesAWCutIntoTwoVs) {
    // Every piece reads v: a glyph reading W stays whole, one reading x is cut.
    InstallScriptedModels(kEng, [](int c) { return c == Cls(kEng, 'v') ? 50 : 200; });
    for (char reads : {'W', 'x'}) {
        ScopedContext scoped(kEng);
        SyntheticLine line(WideInMiddle());
        GiveBitmaps(line, TwoBars(16, 8, 20));
        GlyphRecord* g = line.at(2);
        g->candidates.classes[0] = Cls(kEng, uint8_t(reads));
        std::vector<uint16_t> ink(W(*g), 0);
        ColumnInkCounts(g->bitmap, W(*g), H(*g), ink.data());
        SplitRequest request;
        request.cap = 3000;
        request.group = 3;
        request.mask = kAllEnglish;
        request.mode = 1;
        const bool split = SplitGlyphAtColumn(scoped.context, line.list(), *g, 10, 20, ink.data(), request);
        EXPECT_EQ(split, reads != 'W') << reads;
        if (split) {
            // The left piece stands before the glyph; the cut column is shared.
            EXPECT_EQ(line.at(2)->next, g);
            EXPECT_EQ(line.at(2)->right, g->left);
            EXPECT_EQ(g->candidates.classes[0], Cls(kEng, 'v'));
            // Cut flags, then the re-ranking marks a best class that does not fit.
            ASSERT_NE(g->positionFlags, 0);
            EXPECT_TRUE(g->flagsSource == kFlagsFromCut || g->flagsSource == kFlagsRejectBest) << int(g->flagsSource);
        }
        ExpectConsistent(line.list());
    }
}

TEST_F(ScriptedSplit, ItalicLinesDeskewTheGlyphBeforeCutting) {
    // A right-leaning stroke pair: deskewed on an italic line, untouched on an
    // upright one (scores here refuse every cut).
    InstallScriptedModels(kEng, [](int) { return 300; });
    std::vector<std::string> art(20, std::string(40, '.'));
    for (int r = 0; r < 20; ++r) {
        const int x = (19 - r) * 5 / 19;  // top rows further right
        for (int k = 0; k < 4; ++k) art[r][x + k] = art[r][x + 30 + k - 0] = '#';
    }
    const ArtBitmap slanted(art);
    for (uint8_t italic : {uint8_t(0), uint8_t(1)}) {
        ScopedContext scoped(kEng);
        std::vector<GlyphSpec> specs = WideInMiddle();
        specs[2].distances = {2000};  // wide and poor: selected
        SyntheticLine line(specs);
        GiveBitmaps(line, slanted);
        GlyphRecord expected{};
        SetArt(expected, slanted, line.at(2)->left, 0);
        std::unique_ptr<uint8_t*, void (*)(uint8_t**)> release(&expected.bitmap, [](uint8_t** p) { std::free(*p); });
        ASSERT_EQ(DeskewItalicGlyph(expected), 1);

        const int16_t left = line.at(2)->left;
        const int16_t right = line.at(2)->right;
        SplitTouchingGlyphs(scoped.context, line.list(), italic, kAllEnglish, base::BITMAPPTR{}, false, 1);
        // The pieces (the glyph is the rightmost) span the deskewed box on the
        // italic line and the original box on the upright one.
        ASSERT_GE(line.size(), 5);
        EXPECT_EQ(line.at(2)->left, left);
        EXPECT_EQ(line.at(line.size() - 3)->right, italic ? expected.right : right);
        EXPECT_LT(expected.right, right);
        ExpectConsistent(line.list());
    }
}

// ---------------------------------------------------------------------------
// Rendered lines through the English pipeline and the trained models
// ---------------------------------------------------------------------------

// What the line's glyphs read just before and just after SplitTouchingGlyphs.
struct SplitView {
    std::string before, after;
    std::vector<Rect16> boxesAfter;
    bool consistent = true;
};

// Writes the binarised line with the glyph boxes after the split drawn in grey.
void WriteBoxesPng(const std::string& name, const base::BITMAPPTR& dib, const std::vector<Rect16>& boxes) {
    testsupport::GreyImage img = testsupport::DibToGrey(dib);
    auto plot = [&](int x, int yUp) {
        const int y = img.height - 1 - yUp;
        if (x >= 0 && x < img.width && y >= 0 && y < img.height && img.at(x, y) != 0) img.at(x, y) = 150;
    };
    for (const Rect16& r : boxes) {
        for (int x = r.left; x <= r.right; ++x) plot(x, r.top), plot(x, r.bottom);
        for (int y = r.bottom; y <= r.top; ++y) plot(r.left, y), plot(r.right, y);
    }
    // Three times the size, to look at.
    testsupport::GreyImage big(img.width * 3, img.height * 3, 255);
    for (int y = 0; y < big.height; ++y) {
        for (int x = 0; x < big.width; ++x) big.at(x, y) = img.at(x / 3, y / 3);
    }
    testsupport::WritePng(::testing::TempDir() + name, big);
}

// Runs the English pipeline on a rendered line; `italic` forces the italic flag.
SplitView ReadAroundSplit(const std::string& text, const std::string& font, int px, int italic = -1,
                          const std::string& png = "") {
    SplitView view;
    base::DibImage dib;
    EXPECT_TRUE(RenderAndBinarise(text, font, px, dib));
    GlyphList* current = nullptr;
    auto read = [&](std::string& out, std::vector<Rect16>* boxes) {
        out.clear();
        GlyphRecord* root = GetGlyphListRoot(*current);
        if (root == nullptr || root->firstChild == nullptr) return;
        for (GlyphRecord* g = root->firstChild->firstChild; g != nullptr; g = g->next) {
            out += g->separator ? ' ' : static_cast<char>(ClassCode(kEng, g->candidates.classes[0]));
            if (boxes != nullptr) boxes->push_back(g->Box());
        }
    };
    bool splitSeen = false;
    LineTestHooks hooks;
    hooks.onStage = [&](PipelineStage stage, int result) {
        if (stage == PipelineStage::kDetectItalic && italic >= 0) return italic;
        if (stage == PipelineStage::kAnalyzeBaseline && !splitSeen) read(view.before, nullptr);
        if (stage == PipelineStage::kSplitTouchingGlyphs) {
            splitSeen = true;
            read(view.after, &view.boxesAfter);
            const int failures = ::testing::Test::HasFailure() ? 1 : 0;
            ExpectConsistent(*current);
            view.consistent = failures == (::testing::Test::HasFailure() ? 1 : 0);
        }
        return result;
    };
    testing::RunLinePipelineWithHooks(hooks, current, dib.Record());
    if (!png.empty()) WriteBoxesPng("boxes_" + png, dib.Record(), view.boxesAfter);
    return view;
}

class EnglishSplitLines : public testing::EnglishEngineTest<> {};

TEST_F(EnglishSplitLines, TouchingThInLiberationSerifIsCutIntoTAndH) {
    const std::string font = testsupport::FindFont("LiberationSerif-Regular.ttf");
    ASSERT_FALSE(font.empty());
    const SplitView view = ReadAroundSplit("The quick brown fox", font, 28, -1, "split_th.png");
    EXPECT_EQ(view.before.find("Th"), std::string::npos) << "\"Th\" no longer touches: " << view.before;
    EXPECT_EQ(view.after.rfind("The", 0), 0u) << view.before << " -> " << view.after;
    EXPECT_TRUE(view.consistent);
}

// A small English word list of the test's own.
using PieceWords = testing::EnglishListTest;

TEST_F(PieceWords, KnownPieceWordLowersBothDistances) {
    ASSERT_EQ(UseList({{"cast", 1}, {"cost", 1}}), 1);
    struct Case {
        char left, right;
        bool known;
    };
    for (const Case& c : std::vector<Case>{{'a', 's', true}, {'o', 's', true}, {'q', 'z', false}}) {
        char word[kSplitWordCapacity] = "cxxt";
        uint16_t distances[2] = {1200, 1500};
        const uint16_t classes[2] = {Cls(kEng, uint8_t(c.left)), Cls(kEng, uint8_t(c.right))};
        EXPECT_EQ(CheckPieceWord(kEng, distances, classes, 2, word, 1, 1), c.known) << word;
        EXPECT_EQ(word, std::string("c") + c.left + c.right + "t");
        EXPECT_EQ(distances[0], c.known ? 1000 : 1200) << word;
        EXPECT_EQ(distances[1], c.known ? 1250 : 1500) << word;
    }
}

}  // namespace
}  // namespace lexiscope::alphabetic
