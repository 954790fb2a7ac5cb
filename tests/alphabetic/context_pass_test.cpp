// Context pass: candidate promotions, neighbour character types, the context
// kind, the slant measure, the glyph-pair merge trial, each rule of the pass
// on small hand-made lines, malformed lines, and rendered English lines read
// through the reference pipeline.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/context_pass.h"
#include "engine/alphabetic/context_rules.h"
#include "engine/alphabetic/glyph_classification.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/position_flags.h"
#include "tests/alphabetic/synthetic_line.h"

namespace lexiscope::alphabetic {
namespace {

using testing::ArtBitmap;
using testing::Cls;
using testing::GlyphSpec;
using testing::InstallScriptedModels;
using testing::ScopedContext;
using testing::SyntheticLine;

constexpr InstanceId kEng = InstanceId::kEng;
constexpr uint16_t kTh = 20;  // typical glyph height of the hand-made lines
constexpr uint16_t kTw = 14;

// A candidate list from characters and distances (1000, 1100, ... by default).
CandidateList Candidates(const std::string& chars, std::vector<uint16_t> d = {}) {
    CandidateList l{};
    l.count = static_cast<uint16_t>(chars.size());
    for (size_t i = 0; i < chars.size(); ++i) {
        l.classes[i] = Cls(kEng, static_cast<uint8_t>(chars[i]));
        l.distances[i] = i < d.size() ? d[i] : static_cast<uint16_t>(1000 + 100 * i);
    }
    l.marker = 1;
    return l;
}

std::string Chars(const CandidateList& l) {
    std::string s;
    for (int i = 0; i < l.count; ++i) s += static_cast<char>(ClassCode(kEng, l.classes[i]));
    return s;
}

// One glyph of a hand-made line: its candidates (first character best) and
// distances, its size; an empty candidate string with sep makes a separator.
struct G {
    std::string chars;
    std::vector<uint16_t> d = {};
    int w = 10;
    int h = 20;
    bool sep = false;
};
G Sep() { return G{"", {}, 6, 20, true}; }

// Places the glyphs left to right, 3 px apart, on the bottom row.
std::vector<GlyphSpec> Layout(const std::vector<G>& glyphs) {
    std::vector<GlyphSpec> specs;
    int x = 0;
    for (const G& g : glyphs) {
        GlyphSpec s{static_cast<int16_t>(x), static_cast<int16_t>(g.h - 1), static_cast<int16_t>(x + g.w - 1), 0};
        s.separator = g.sep;
        if (!g.sep) {
            const CandidateList l = Candidates(g.chars, g.d);
            s.classes.assign(l.classes, l.classes + l.count);
            s.distances.assign(l.distances, l.distances + l.count);
        } else {
            s.classes = {kSeparatorCode};
            s.distances = {kSeparatorPlaceholderDistance};
        }
        specs.push_back(s);
        x += g.w + 3;
    }
    return specs;
}

// A line of one-candidate glyphs from a string (' ' a separator).
std::vector<G> Plain(const std::string& text) {
    std::vector<G> glyphs;
    for (char c : text) glyphs.push_back(c == ' ' ? Sep() : G{std::string(1, c)});
    return glyphs;
}

// The best characters of a line (' ' for a separator).
std::string BestChars(SyntheticLine& line) {
    std::string s;
    for (GlyphRecord* g = line.line()->firstChild; g != nullptr; g = g->next) {
        s += g->separator ? ' ' : g->candidates.count == 0 ? '?' : static_cast<char>(ClassCode(kEng, g->candidates.classes[0]));
    }
    return s;
}

// Gives a record a bitmap of its box's size: the art when given, else solid ink.
void GiveBitmap(GlyphRecord* g, const ArtBitmap* art = nullptr) {
    const size_t w = size_t(g->right - g->left + 1);
    const size_t h = size_t(g->top - g->bottom + 1);
    std::free(g->bitmap);
    g->bitmap = static_cast<uint8_t*>(std::malloc(w * h));
    if (art != nullptr) {
        ASSERT_EQ(size_t(art->width), w);
        ASSERT_EQ(size_t(art->height), h);
        std::memcpy(g->bitmap, art->bytes.data(), w * h);
    } else {
        std::memset(g->bitmap, 0, w * h);
    }
    g->inkCount = static_cast<int32_t>(std::count(g->bitmap, g->bitmap + w * h, uint8_t{0}));
}

// What the pass handed the rule set.
struct RuleCall {
    const GlyphRecord* glyph;
    char best;
    uint8_t kind, left, right, skippedLeft;
};
std::vector<RuleCall>* gRuleCalls = nullptr;

void RecordingRuleSet(AlphabeticLineContext&, GlyphList&, GlyphRecord* glyph, CandidateList& candidates,
                      uint8_t kind, uint16_t, uint8_t left, uint8_t right, uint16_t, uint16_t, uint8_t,
                      uint8_t skippedLeft) {
    if (gRuleCalls != nullptr) {
        gRuleCalls->push_back(
            RuleCall{glyph, static_cast<char>(ClassCode(kEng, candidates.classes[0])), kind, left, right, skippedLeft});
    }
}

class ContextPassTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetInstanceStatesForTests();
        InitClassTables(kEng);
        traits_ = *ContextTraitsOf(kEng);
        traits_.ruleSet = RecordingRuleSet;  // the pass's own rules, apart from the look-alike rule set
        gRuleCalls = &calls_;
        context_.instance = kEng;
    }
    void TearDown() override {
        gRuleCalls = nullptr;
        ResetInstanceStatesForTests();
    }
    const uint8_t* Types() const { return StateOf(kEng).charTypes.data(); }
    void Run(SyntheticLine& line, uint8_t italic = 0) {
        RunContextPass(traits_, context_, line.list(), line.line(), Types(), kTh, kTw, italic);
    }

    ContextTraits traits_{};
    AlphabeticLineContext context_{};
    std::vector<RuleCall> calls_;
};

// ---------------------------------------------------------------------------
// Candidate-list edits.

TEST(PromoteClassIfClose, RatioFifteenWithTheBonusBelow1400) {
    struct Case {
        uint16_t d0, di;
        InstanceId instance;
        bool moved;
    } cases[] = {
        {1000, 1590, kEng, true},  {1000, 1600, kEng, false},             // 10 x di < 16 x d0
        {1399, 2238, kEng, true},  {1399, 2239, kEng, false},             // still 16 at 1399
        {1500, 2240, kEng, true},  {1500, 2250, kEng, false},             // 15 from 1400 on
        {1400, 2099, kEng, true},  {1400, 2100, kEng, false},
        {1000, 1490, InstanceId::kWeu, true}, {1000, 1500, InstanceId::kWeu, false},  // no bonus
        {1000, 1590, InstanceId::kAlnum, true},
    };
    for (const Case& c : cases) {
        CandidateList l = Candidates("oOc0", {c.d0, 1200, c.di, 3000});
        const int moved = PromoteClassIfClose(c.instance, l, Cls(kEng, 'c'), 15);
        EXPECT_EQ(moved, c.moved ? 1 : 0) << c.d0 << " " << c.di;
        EXPECT_EQ(Chars(l), c.moved ? "coO0" : "oOc0") << c.d0 << " " << c.di;
    }
}

TEST(PromoteClassIfClose, HeadAbsentAndShortListsNeverChange) {
    CandidateList one = Candidates("c", {1000});
    EXPECT_EQ(PromoteClassIfClose(kEng, one, Cls(kEng, 'c'), 15), 0);
    EXPECT_EQ(PromoteClassIfClose(kEng, one, Cls(kEng, 'o'), 15), 0);
    EXPECT_EQ(Chars(one), "c");
    CandidateList none{};
    EXPECT_EQ(PromoteClassIfClose(kEng, none, Cls(kEng, 'c'), 15), 0);
    EXPECT_EQ(none.count, 0);
    CandidateList l = Candidates("co", {1000, 1000});
    EXPECT_EQ(PromoteClassIfClose(kEng, l, Cls(kEng, 'c'), 15), 0);  // the head is never considered
    EXPECT_EQ(PromoteClassIfClose(kEng, l, Cls(kEng, 'x'), 15), 0);
    EXPECT_EQ(Chars(l), "co");
    CandidateList corrupt = Candidates("co", {1000, 1000});
    corrupt.count = 40;  // a count beyond the ten slots is read as ten
    EXPECT_EQ(PromoteClassIfClose(kEng, corrupt, Cls(kEng, 'o'), 15), 1);
}

TEST(PromoteClassIfListed, MovesWhateverTheDistanceAndKeepsTheOthersInOrder) {
    CandidateList l = Candidates("abcde", {100, 200, 300, 9000, 9500});
    EXPECT_EQ(PromoteClassIfListed(l, Cls(kEng, 'd')), 1);
    EXPECT_EQ(Chars(l), "dabce");
    EXPECT_EQ(l.distances[0], 9000);
    EXPECT_EQ(l.distances[1], 100);
    EXPECT_EQ(PromoteClassIfListed(l, Cls(kEng, 'd')), 0);  // already at the head
    EXPECT_EQ(PromoteClassIfListed(l, Cls(kEng, 'z')), 0);
    EXPECT_EQ(Chars(l), "dabce");
}

TEST(ReplaceLastCandidate, LastEntryBecomesTheHeadAtDistanceOne) {
    CandidateList l = Candidates("-~_", {900, 1200, 1300});
    ReplaceLastCandidate(l, Cls(kEng, '.'));
    EXPECT_EQ(Chars(l), ".-~");
    EXPECT_EQ(l.distances[0], 1);
    EXPECT_EQ(l.distances[1], 900);
    CandidateList one = Candidates("-", {900});
    ReplaceLastCandidate(one, Cls(kEng, '.'));
    EXPECT_EQ(Chars(one), ".");
    CandidateList none{};
    ReplaceLastCandidate(none, Cls(kEng, '.'));
    EXPECT_EQ(Chars(none), ".");
    EXPECT_EQ(none.distances[0], 1);
}

TEST(ContextTables, EnglishAndLettersAndDigitsMembers) {
    struct Case {
        bool (*table)(InstanceId, int);
        const char* name;
        const char* english;
        const char* alnum;
    } cases[] = {
        {IsPunctuationClass, "punctuation", "@#&()-_+:',.?/", ""},
        {IsLetterDigitLookalikeClass, "look-alike", "bhjloBIJOSZ015|", "bhjloBIJOSZ015"},
        {IsNeutralSymbolClass, "neutral", "!@#$%^&*()-_=+[{]};:\"<,>.?/\\", ""},
        {IsAmbiguousClass, "ambiguous", "hloIOZ01`~'|", "hloIOZ01"},
        {IsNonVowelAlnumClass, "non-vowel", "bcdfghjklmnpqrstvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
         "bcdfghjklmnpqrstvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"},
    };
    for (const Case& c : cases) {
        std::string english, alnum;
        for (int cls = -1; cls < 100; ++cls) {
            if (c.table(kEng, cls)) english += static_cast<char>(ClassCode(kEng, cls));
            if (c.table(InstanceId::kAlnum, cls)) alnum += static_cast<char>(ClassCode(InstanceId::kAlnum, cls));
            EXPECT_FALSE(c.table(InstanceId::kRu, cls)) << c.name;  // no frame yet
        }
        std::string sortedEnglish = c.english, sortedAlnum = c.alnum;
        for (std::string* s : {&english, &alnum, &sortedEnglish, &sortedAlnum}) std::sort(s->begin(), s->end());
        EXPECT_EQ(english, sortedEnglish) << c.name;
        EXPECT_EQ(alnum, sortedAlnum) << c.name;
    }
    // The four own English signs are in none of the tables.
    for (int cls = 94; cls < 98; ++cls) {
        EXPECT_FALSE(IsPunctuationClass(kEng, cls) || IsNeutralSymbolClass(kEng, cls) || IsAmbiguousClass(kEng, cls) ||
                     IsLetterDigitLookalikeClass(kEng, cls) || IsNonVowelAlnumClass(kEng, cls));
    }
}

TEST(IsConfusableLI1Oo0, SixCodes) {
    std::string found;
    for (uint16_t code = 0; code < 256; ++code) {
        if (IsConfusableLI1Oo0(code)) found += static_cast<char>(code);
    }
    EXPECT_EQ(found, "01IOlo");
    EXPECT_FALSE(IsConfusableLI1Oo0(0x100 + 'l'));
}

// ---------------------------------------------------------------------------
// Neighbour types and the context kind.

TEST_F(ContextPassTest, NeighbourTypesAcrossSeparatorsMarksAndAmbiguousGlyphs) {
    struct Case {
        std::string text;  // one glyph per character, ' ' a separator
        int glyph;         // index of the glyph asked about
        uint8_t left, right, fallback, skippedLeft, skippedRight;
    } cases[] = {
        {"aXb", 1, 3, 3, 0, 0, 0},
        {"ab", 0, 0, 3, 0, 0, 0},           // glyph at the line start
        {"9a", 1, 8, 0, 0, 0, 0},           // glyph at the line end
        {"Bl1x", 3, 5, 0, 0, 1, 0},         // passes over 1 and l to the capital
        {"a.c", 2, 0, 0, 1, 0, 0},          // a neutral mark gives no type, nor does the fallback
        {" c1l ", 1, 0, 8, 1, 0, 1},        // separators end both walks; the fallback remembers the 1
        {"A l", 2, 0, 0, 1, 0, 0},          // no neighbour beyond the separator
        {"$c", 1, 0, 0, 1, 0, 0},
        {".lc", 2, 3, 0, 1, 1, 0},          // fallback: the l's type, as the mark beyond it is neutral
        {"`5x", 2, 8, 0, 0, 0, 0},
        {"x`", 0, 0, 0, 1, 0, 1},           // back quote: ambiguous symbol, never remembered
        {"8hh", 0, 0, 3, 1, 0, 1},          // the fallback takes the type of the first h
    };
    for (const Case& c : cases) {
        SyntheticLine line(Layout(Plain(c.text)));
        GlyphRecord* g = line.at(c.glyph);
        uint8_t l = 99, r = 99, fb = 0, sl = 0, sr = 0;
        GetNeighbourCharTypes(kEng, *g, g->prev, g->next, l, r, Types(), fb, sl, sr);
        EXPECT_EQ(l, c.left) << "\"" << c.text << "\"";
        EXPECT_EQ(r, c.right) << "\"" << c.text << "\"";
        EXPECT_EQ(fb, c.fallback) << "\"" << c.text << "\"";
        EXPECT_EQ(sl, c.skippedLeft) << "\"" << c.text << "\"";
        EXPECT_EQ(sr, c.skippedRight) << "\"" << c.text << "\"";
    }
}

TEST_F(ContextPassTest, DoubtfulNeighboursArePassedOver) {
    struct Case {
        uint16_t best, second, flags;
        uint8_t source;
        uint8_t left, skipped;
    } cases[] = {
        {1800, 2000, kPosTop, 0, 5, 1},       // poor, nearly tied and tall
        {1700, 1800, kPosTop, 0, 3, 0},       // 1700 is not above 1700
        {1800, 2160, kPosTop, 0, 3, 0},       // 21600 is not below 12 x 1800
        {1800, 2000, kPosXHeight, 0, 3, 0},   // not tall
        {900, 3000, 0, kFlagsRejectBest, 5, 1},  // best class misplaced
    };
    for (const Case& c : cases) {
        SyntheticLine line(Layout({G{"A"}, G{"bd", {c.best, c.second}}, G{"x"}}));
        line.at(1)->positionFlags = c.flags;
        line.at(1)->flagsSource = c.source;
        GlyphRecord* g = line.at(2);
        uint8_t l = 0, r = 0, fb = 0, sl = 0, sr = 0;
        GetNeighbourCharTypes(kEng, *g, g->prev, g->next, l, r, Types(), fb, sl, sr);
        EXPECT_EQ(l, c.left) << c.best << " " << c.second;
        EXPECT_EQ(sl, c.skipped) << c.best << " " << c.second;
    }
}

TEST_F(ContextPassTest, EmptyNeighboursAndMissingTypeTable) {
    SyntheticLine line(Layout({G{"a"}, G{"x"}, G{"b"}}));
    line.at(0)->candidates.count = 0;  // a glyph that never got a candidate
    GlyphRecord* g = line.at(1);
    uint8_t l = 9, r = 9, fb = 0, sl = 0, sr = 0;
    GetNeighbourCharTypes(kEng, *g, g->prev, g->next, l, r, Types(), fb, sl, sr);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(r, 3);
    GetNeighbourCharTypes(kEng, *g, g->prev, g->next, l, r, nullptr, fb, sl, sr);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(fb, 1);
}

TEST(ContextKind, LetterDigitOrNone) {
    struct Case {
        uint8_t l, r, kind;
    } cases[] = {{0, 0, 0}, {3, 0, 1}, {0, 5, 1}, {3, 5, 1}, {8, 0, 8}, {8, 8, 8},
                 {3, 8, 0}, {16, 0, 0}, {16, 3, 0}, {8, 16, 0}};
    for (const Case& c : cases) EXPECT_EQ(ContextKindOf(c.l, c.r), c.kind) << int(c.l) << " " << int(c.r);
}

// ---------------------------------------------------------------------------
// Slant.

TEST(MeasureGlyphSlant, SignFollowsTheLean) {
    const ArtBitmap forward({"....##", "...##.", "..##..", ".##...", "##...."});
    const ArtBitmap backward({"##....", ".##...", "..##..", "...##.", "....##"});
    const ArtBitmap upright({".##.", ".##.", ".##.", ".##.", ".##."});
    struct Case {
        const ArtBitmap* art;
        int32_t slant, upRight;
    } cases[] = {
        {&forward, 1000, 6},   // every interior pixel continues up-right
        {&backward, -1000, 0},
        {&upright, 0, 3},      // per row one pixel with ink up-right and down-right, one with neither
    };
    for (const Case& c : cases) {
        int32_t slant = 0, up = 0;
        MeasureGlyphSlant(c.art->bytes.data(), c.art->width, c.art->height, slant, up);
        EXPECT_EQ(slant, c.slant);
        EXPECT_EQ(up, c.upRight);
    }
}

TEST(MeasureGlyphSlant, NoInteriorLeavesTheSlant) {
    const ArtBitmap twoRows({"####", "####"});
    const ArtBitmap twoColumns({"##", "##", "##", "##"});
    const ArtBitmap hollow({"....", "....", "...."});
    for (const ArtBitmap* art : {&twoRows, &twoColumns, &hollow}) {
        int32_t slant = 7, up = 0;
        MeasureGlyphSlant(art->bytes.data(), art->width, art->height, slant, up);
        EXPECT_EQ(slant, 7);
        EXPECT_EQ(up, 0);
    }
    int32_t slant = 7, up = 0;
    MeasureGlyphSlant(nullptr, 5, 5, slant, up);
    EXPECT_EQ(slant, 7);
}

}  // namespace
}  // namespace lexiscope::alphabetic
