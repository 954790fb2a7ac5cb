// Context pass: candidate promotions, neighbour character types, the context
// kind, the slant measure, the glyph-pair merge trial, each rule of the pass
// on small hand-made lines, malformed lines, and rendered English lines read
// through the reference pipeline.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/context_pass.h"
#include "engine/alphabetic/context_rules.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/glyph_classification.h"
#include "engine/alphabetic/instance_profile.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/line_pipeline.h"
#include "engine/alphabetic/position_flags.h"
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
        api::ResetEngineStateForTests();
        InitClassTables(kEng);
        traits_ = *ProfileOf(kEng).context;
        traits_.ruleSet = RecordingRuleSet;  // the pass's own rules, apart from the look-alike rule set
        gRuleCalls = &calls_;
        context_.instance = kEng;
    }
    void TearDown() override {
        gRuleCalls = nullptr;
        api::ResetEngineStateForTests();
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
            EXPECT_FALSE(c.table(InstanceId::kVi, cls)) << c.name;  // its own pass, not this frame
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

// ---------------------------------------------------------------------------
// Punctuation rules.

TEST_F(ContextPassTest, FullStopAndCommaByShapeAndInk) {
    struct Case {
        const char* name;
        G glyph;
        uint16_t flags;
        int inkCount;  // -1: solid
        std::string expected;
    } cases[] = {
        {"tall dot", G{".,", {900, 5000}, 4, 10}, 0, -1, ",."},        // 2h >= 5w: listed is enough
        {"taller dot, close comma", G{".,", {1000, 1590}, 4, 7}, 0, -1, ",."},  // 3h > 5w: ratio 15 (+1)
        {"taller dot, far comma", G{".,", {1000, 1600}, 4, 7}, 0, -1, ".,"},
        {"round dot", G{".,", {1000, 1100}, 4, 6}, 0, -1, ".,"},       // 18 is not above 20
        {"flat dense comma", G{",.", {1000, 1500}, 6, 5}, 0, 20, ".,"},   // density 66
        {"flat thin comma", G{",.", {1000, 1500}, 6, 5}, 0, 19, ",."},    // density 63
        {"tall dense comma", G{",.", {1000, 1500}, 6, 9}, 0, -1, ".,"},   // 27 <= 30, density 100
        {"raised comma", G{",.-", {1000, 3000, 3100}, 4, 8}, kPosRaised, 10, "',."},
        {"low comma", G{",.-", {1000, 3000, 3100}, 4, 8}, kPosLowered, 10, ",.-"},
    };
    for (const Case& c : cases) {
        SyntheticLine line(Layout({G{"a"}, c.glyph, Sep()}));
        GlyphRecord* g = line.at(1);
        GiveBitmap(g);
        if (c.inkCount >= 0) g->inkCount = c.inkCount;
        g->positionFlags = c.flags;
        Run(line);
        EXPECT_EQ(Chars(g->candidates), c.expected) << c.name;
    }
    EXPECT_EQ(calls_.size(), std::size(cases));  // only the 'a's reach the rule set
    for (const RuleCall& call : calls_) EXPECT_EQ(call.best, 'a');
}

TEST_F(ContextPassTest, SquareDashIsADotUnlessTheLineHoldsAnAddress) {
    struct Case {
        std::string before;  // glyphs before the dash (one candidate each)
        int w, h;
        std::string expected;
    } cases[] = {
        {"ab", 10, 9, ".-~"},       // 100 / 9 = 11
        {"ab", 11, 9, "-~_"},       // 110 / 9 = 12: a real dash
        {"www", 10, 9, "-~_"},
        {"wWw", 10, 9, "-~_"},
        {"w w", 10, 9, ".-~"},      // a separator breaks the run
        {"ww", 10, 9, ".-~"},
        {"a@", 10, 9, "-~_"},
    };
    for (const Case& c : cases) {
        std::vector<G> glyphs = Plain(c.before);
        glyphs.push_back(G{"-~_", {900, 1200, 1300}, c.w, c.h});
        glyphs.push_back(G{"-~_", {900, 1200, 1300}, c.w, c.h});  // a second dash: the flag holds for the call
        SyntheticLine line(Layout(glyphs));
        Run(line);
        const int n = line.size();
        EXPECT_EQ(Chars(line.at(n - 2)->candidates), c.expected) << c.before << " " << c.w;
        EXPECT_EQ(Chars(line.at(n - 1)->candidates), c.expected) << c.before << " " << c.w;
    }
}

TEST_F(ContextPassTest, AddressAfterTheDashStillCounts) {
    SyntheticLine line(Layout({G{"-~", {900, 1200}, 10, 9}, Sep(), G{"W"}, G{"W"}, G{"w"}}));
    Run(line);
    EXPECT_EQ(Chars(line.at(0)->candidates), "-~");
}

// A thin upright stroke, 3 x 20 (no slant).
ArtBitmap Stroke(int h, bool dotted) {
    std::vector<std::string> rows;
    for (int r = 0; r < h; ++r) rows.push_back(dotted && r >= 4 && r < 6 ? "..." : "###");
    return ArtBitmap(rows);
}

TEST_F(ContextPassTest, ItalicSlashBecomesTheStrokeItsNeighboursCallFor) {
    struct Case {
        std::string left, right;  // neighbours (one glyph each, "" none, " " a separator)
        uint8_t italic;
        std::string cands;
        std::string expected;
    } cases[] = {
        {"A", "B", 1, "/lI1", "I/l1"},
        {"", "B", 1, "/lI1", "I/l1"},
        {"A", "", 1, "/lI1", "I/l1"},
        {"2", "3", 1, "/lI1", "1/lI"},
        {"", "3", 1, "/lI1", "1/lI"},
        {"a", "b", 1, "/lI1", "l/I1"},
        {"A", "b", 1, "/lI1", "l/I1"},
        {"", "", 1, "/lI1", "l/I1"},
        {"A", "B", 1, "/l1", "/l1"},     // I not listed: nothing happens
        {"A", "B", 0, "/lI1", "/lI1"},   // upright line: a slash stays
        {"%", "b", 1, "/lI1", "l/I1"},   // after a symbol, but upright enough to be a stroke
    };
    const ArtBitmap stroke = Stroke(20, false);
    for (const Case& c : cases) {
        std::vector<G> glyphs;
        if (!c.left.empty()) glyphs.push_back(c.left == " " ? Sep() : G{c.left});
        glyphs.push_back(G{c.cands, {}, 3, 20});
        if (!c.right.empty()) glyphs.push_back(c.right == " " ? Sep() : G{c.right});
        SyntheticLine line(Layout(glyphs));
        GlyphRecord* g = line.at(c.left.empty() ? 0 : 1);
        GiveBitmap(g, &stroke);
        Run(line, c.italic);
        EXPECT_EQ(Chars(g->candidates), c.expected) << "'" << c.left << "' '" << c.right << "' " << int(c.italic);
    }
}

TEST_F(ContextPassTest, ItalicSlashWithADotOverItsStemIsAnI) {
    // Rows (top first): 4 ink, 2 empty, 14 ink: the dot run is longer than a tenth of 20.
    const ArtBitmap dotted = Stroke(20, true);
    SyntheticLine line(Layout({G{"A"}, G{"/lIi", {}, 3, 20}, G{"B"}}));
    GiveBitmap(line.at(1), &dotted);
    Run(line, 1);
    EXPECT_EQ(Chars(line.at(1)->candidates), "i/lI");
    // A single empty row between dot and stem is no dot.
    std::vector<std::string> rows(20, "###");
    rows[4] = "...";
    const ArtBitmap nicked(rows);
    SyntheticLine line2(Layout({G{"A"}, G{"/lIi", {}, 3, 20}, G{"B"}}));
    GiveBitmap(line2.at(1), &nicked);
    Run(line2, 1);
    EXPECT_EQ(Chars(line2.at(1)->candidates), "I/li");
}

TEST_F(ContextPassTest, WideOrLeaningSlashStays) {
    const ArtBitmap lean({"......##", ".....##.", "....##..", "...##...", "..##....", ".##.....", "##......"});
    struct Case {
        int w, h;
        const ArtBitmap* art;
    } cases[] = {{10, 19, nullptr}, {8, 7, &lean}};  // 10 x 19 <= 19 x 10: too wide; the lean slant is 1000
    for (const Case& c : cases) {
        SyntheticLine line(Layout({G{"A"}, G{"/lI1", {}, c.w, c.h}, G{"B"}}));
        GiveBitmap(line.at(1), c.art);
        Run(line, 1);
        EXPECT_EQ(Chars(line.at(1)->candidates), "/lI1") << c.w;
    }
}

TEST_F(ContextPassTest, ParenthesisAfterTeIsAnL) {
    struct Case {
        std::vector<G> glyphs;
        int paren;
        std::string expected;
    } cases[] = {
        {{G{"T"}, G{"e"}, G{"(lI", {}, 5, 20}}, 2, "l(I"},
        {{G{"t"}, G{"e"}, G{"(I", {}, 5, 20}}, 2, "l("},          // l not listed: replaces the last
        {{G{"T"}, G{"e"}, G{"(", {}, 5, 20}}, 2, "l"},
        {{G{"T"}, G{"e"}, G{"(lI", {}, 5, 20}, Sep(), G{"x"}, G{")", {}, 5, 20}}, 2, "(lI"},  // a ')' later
        {{G{"T"}, G{"a"}, G{"(lI", {}, 5, 20}}, 2, "(lI"},
        {{G{"e"}, G{"(lI", {}, 5, 20}}, 1, "(lI"},
        {{G{"T"}, Sep(), G{"e"}, G{"(lI", {}, 5, 20}}, 3, "(lI"},
    };
    for (const Case& c : cases) {
        SyntheticLine line(Layout(c.glyphs));
        Run(line);
        EXPECT_EQ(Chars(line.at(c.paren)->candidates), c.expected) << c.expected;
    }
}

TEST_F(ContextPassTest, MarksWithoutARuleStayAndSkipTheRuleSet) {
    SyntheticLine line(Layout({G{":;", {1000, 1010}}, G{"a"}, G{"?7", {1000, 1010}}, G{")l", {1000, 1010}},
                               G{"+t", {1000, 1010}}, G{"'`", {1000, 1010}}}));
    for (GlyphRecord* g = line.line()->firstChild; g != nullptr; g = g->next) g->contextMark = 0;
    Run(line);
    EXPECT_EQ(BestChars(line), ":a?)+'");
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].best, 'a');
    for (GlyphRecord* g = line.line()->firstChild; g != nullptr; g = g->next) EXPECT_EQ(g->contextMark, 1);
}

// ---------------------------------------------------------------------------
// The general path.

TEST_F(ContextPassTest, LetterDigitAgreementWithNeighbours) {
    struct Case {
        const char* name;
        std::vector<G> glyphs;
        int glyph;
        std::string expected;
    } cases[] = {
        // A '1' between letters: look-alike margin 100 + 4 x 10 = 140.
        {"1 between letters", {G{"a"}, G{"1l", {1000, 1390}}, G{"c"}}, 1, "l1"},
        {"1 between letters, far l", {G{"a"}, G{"1l", {1000, 1400}}, G{"c"}}, 1, "1l"},
        // One side typed: 100 + 3 x 10 = 130.
        {"1 before a word", {Sep(), G{"1l", {1000, 1290}}, G{"c"}}, 1, "l1"},
        {"1 before a word, far l", {Sep(), G{"1l", {1000, 1300}}, G{"c"}}, 1, "1l"},
        // O before digits (the 1 is passed over): 130.
        {"O in a digit run", {Sep(), G{"O0o", {1000, 1290, 1300}}, G{"1"}, G{"2"}}, 1, "0Oo"},
        {"O in a digit run, far 0", {Sep(), G{"O0o", {1000, 1300, 1300}}, G{"1"}, G{"2"}}, 1, "O0o"},
        // Between digits: (110 + 5) -> 100 + 4 x 15 = 160.
        {"O between digits", {G{"3"}, G{"O0", {1000, 1590}}, G{"4"}}, 1, "0O"},
        {"O between digits, far 0", {G{"3"}, G{"O0", {1000, 1600}}, G{"4"}}, 1, "O0"},
        // Not a look-alike: 110 + 5 (two digits) + 5 (best under 1400) = 120.
        {"g between digits", {G{"3"}, G{"g9", {1000, 1190}}, G{"4"}}, 1, "9g"},
        {"g between digits, far 9", {G{"3"}, G{"g9", {1000, 1200}}, G{"4"}}, 1, "g9"},
        // Best 1500 with one typed side: no step of 5 -> 110.
        {"poor q before a digit", {Sep(), G{"q9", {1500, 1640}}, G{"4"}}, 1, "9q"},
        {"poor q before a digit, far 9", {Sep(), G{"q9", {1500, 1650}}, G{"4"}}, 1, "q9"},
        // A symbol candidate in punctuation is acceptable in a letter context.
        {"= between letters", {G{"a"}, G{"=-a", {1000, 1100, 1120}}, G{"b"}}, 1, "-=a"},
        // A letter whose type agrees is left to the case rules.
        {"letter between letters", {G{"a"}, G{"c0", {1000, 1010}}, G{"b"}}, 1, "c0"},
        // Mixed context: no kind, no promotion.
        {"1 between a letter and a digit", {G{"a"}, G{"1l", {1000, 1010}}, G{"2"}}, 1, "1l"},
    };
    for (const Case& c : cases) {
        SyntheticLine line(Layout(c.glyphs));
        Run(line);
        EXPECT_EQ(Chars(line.at(c.glyph)->candidates), c.expected) << c.name;
    }
}

TEST_F(ContextPassTest, FallbackSearchUsesMargin105) {
    // Neighbours only beyond ambiguous glyphs up to a separator: the fallback
    // finds the l's type; margin 105, look-alike one side: 100 + 3 x 5 = 115.
    struct Case {
        uint16_t d1;
        std::string expected;
    } cases[] = {{1140, "l1"}, {1150, "1l"}};
    for (const Case& c : cases) {
        SyntheticLine line(Layout({Sep(), G{"1l", {1000, c.d1}}, G{"l"}, Sep()}));
        Run(line);
        EXPECT_EQ(Chars(line.at(1)->candidates), c.expected) << c.d1;
    }
}

TEST_F(ContextPassTest, SecondSearchWhenNoCandidateFitsThePlace) {
    // A small mark's place: letters and digits do not fit it, '^' does.
    ASSERT_EQ(ClassFitsGlyphFlags(kEng, Cls(kEng, '^'), kPosSmallMark), 1);
    ASSERT_EQ(ClassFitsGlyphFlags(kEng, Cls(kEng, 'x'), kPosSmallMark), 0);
    ASSERT_EQ(ClassFitsGlyphFlags(kEng, Cls(kEng, '1'), kPosSmallMark), 0);
    struct Case {
        const char* name;
        std::vector<G> glyphs;
        std::string expected;
    } cases[] = {
        // Best fits, letter context: the second search takes margin 100.
        {"^ between letters", {G{"a"}, G{"^xl", {1000, 990, 995}}, G{"b"}}, "x^l"},
        {"^ between letters, far x", {G{"a"}, G{"^xl", {1000, 1000, 1005}}, G{"b"}}, "^xl"},
        // Best fits, digit context: the margin stays 110 + 5 + 5 = 120.
        {"^ between digits", {G{"3"}, G{"^x7", {1000, 1010, 1190}}, G{"4"}}, "7^x"},
        {"^ between digits, far 7", {G{"3"}, G{"^x7", {1000, 1010, 1200}}, G{"4"}}, "^x7"},
        // Best misplaced: 100 + 4 x 10 + 5 = 145.
        {"misplaced 1 between letters", {G{"a"}, G{"1lI", {1000, 1440, 1445}}, G{"b"}}, "l1I"},
        {"misplaced 1 between letters, far l", {G{"a"}, G{"1lI", {1000, 1450, 1455}}, G{"b"}}, "1lI"},
    };
    for (const Case& c : cases) {
        SyntheticLine line(Layout(c.glyphs));
        line.at(1)->positionFlags = kPosSmallMark;
        Run(line);
        EXPECT_EQ(Chars(line.at(1)->candidates), c.expected) << c.name;
    }
}

TEST_F(ContextPassTest, CaseFollowsTheNeighbours) {
    struct Case {
        const char* name;
        std::vector<G> glyphs;
        int glyph;
        std::string expected;
        uint8_t confirmed;
    } cases[] = {
        // Small letter between capitals: ratio 12 (13 for a look-alike partner).
        {"x between capitals", {G{"A"}, G{"xX", {1000, 1190}}, G{"B"}}, 1, "Xx", 1},
        {"x between capitals, far X", {G{"A"}, G{"xX", {1000, 1310}}, G{"B"}}, 1, "xX", 1},
        {"n between capitals", {G{"A"}, G{"nN", {1000, 1190}}, G{"B"}}, 1, "Nn", 1},
        {"n between capitals, far N", {G{"A"}, G{"nN", {1000, 1200}}, G{"B"}}, 1, "nN", 1},
        // At a word start the ratio is 11.
        {"n before a capital", {Sep(), G{"nN", {1000, 1090}}, G{"B"}}, 1, "Nn", 1},
        {"n before a capital, far N", {Sep(), G{"nN", {1000, 1100}}, G{"B"}}, 1, "nN", 1},
        // Capital between small letters: ratio 12, or 11 at a word end.
        {"N between small letters", {G{"a"}, G{"Nn", {1000, 1190}}, G{"b"}}, 1, "nN", 1},
        {"N between small letters, far n", {G{"a"}, G{"Nn", {1000, 1200}}, G{"b"}}, 1, "Nn", 0},
        {"N at a word end", {G{"a"}, G{"Nn", {1000, 1090}}, Sep()}, 1, "nN", 1},
        {"N at a word end, far n", {G{"a"}, G{"Nn", {1000, 1100}}, Sep()}, 1, "Nn", 0},
        {"N without a small candidate", {G{"a"}, G{"NM", {1000, 1010}}, G{"b"}}, 1, "NM", 0},
        {"I inside a small word", {G{"a"}, G{"Il", {1000, 1190}}, G{"b"}}, 1, "lI", 1},
        // A capital at a word start keeps its confirmed byte.
        {"N at a word start", {Sep(), G{"Nn", {1000, 1500}}, G{"b"}}, 1, "Nn", 1},
    };
    for (const Case& c : cases) {
        SyntheticLine line(Layout(c.glyphs));
        Run(line);
        EXPECT_EQ(Chars(line.at(c.glyph)->candidates), c.expected) << c.name;
        EXPECT_EQ(line.at(c.glyph)->contextMark, c.confirmed) << c.name;
    }
}

TEST_F(ContextPassTest, SlashCandidateOfACapitalCountsOnlyWhenItLeans) {
    const ArtBitmap lean({"......##", ".....##.", "....##..", "...##...", "..##....", ".##.....", "##......"});
    const ArtBitmap upright(std::vector<std::string>(7, "..####.."));
    struct Case {
        const ArtBitmap* art;
        std::string expected;
    } cases[] = {{&lean, "/Xl"}, {&upright, "lX/"}};
    for (const Case& c : cases) {
        SyntheticLine line(Layout({G{"a"}, G{"X/l", {1000, 1050, 1100}, 8, 7}, G{"b"}}));
        GiveBitmap(line.at(1), c.art);
        Run(line);
        EXPECT_EQ(Chars(line.at(1)->candidates), c.expected);
    }
}

TEST_F(ContextPassTest, RuleSetSeesKindTypesAndSkippedFlag) {
    SyntheticLine line(Layout({G{"a"}, G{"l"}, G{"x"}, Sep(), G{"7"}, Sep(), G{"A"}, G{"9"}}));
    Run(line);
    ASSERT_EQ(calls_.size(), 6u);
    struct Expect {
        char best;
        uint8_t kind, left, right, skippedLeft;
    } expected[] = {
        {'a', 1, 0, 3, 0},   // right: passes over the l to the x
        {'l', 1, 3, 3, 0},
        {'x', 1, 3, 0, 1},   // left: passes over the l
        {'7', 0, 0, 0, 0},   // alone between separators: kind 0
        {'A', 8, 0, 8, 0},   // at a word start before a digit: digit context
        {'9', 1, 5, 0, 0},
    };
    for (size_t i = 0; i < calls_.size(); ++i) {
        EXPECT_EQ(calls_[i].best, expected[i].best) << i;
        EXPECT_EQ(calls_[i].kind, expected[i].kind) << i;
        EXPECT_EQ(calls_[i].left, expected[i].left) << i;
        EXPECT_EQ(calls_[i].right, expected[i].right) << i;
        EXPECT_EQ(calls_[i].skippedLeft, expected[i].skippedLeft) << i;
    }
}

TEST_F(ContextPassTest, MalformedLinesAreWalkedSafely) {
    // Only separators; a glyph without candidates; a one-candidate dash; an
    // italic slash and a parenthesis pair without bitmaps; an inverted box.
    SyntheticLine seps(Layout({Sep(), Sep(), Sep()}));
    Run(seps, 1);
    EXPECT_EQ(BestChars(seps), "   ");
    EXPECT_TRUE(calls_.empty());

    SyntheticLine odd(Layout({G{"a"}, G{"-", {900}, 10, 9}, G{"/lI", {}, 3, 20}, G{"(", {}, 5, 20},
                              G{")", {}, 5, 20}, G{","}, G{"b"}}));
    odd.at(0)->candidates.count = 0;
    odd.at(5)->right = static_cast<int16_t>(odd.at(5)->left - 3);  // inverted box
    Run(odd, 1);
    EXPECT_EQ(odd.size(), 7);  // the pair has no bitmaps: nothing joined
    EXPECT_EQ(Chars(odd.at(1)->candidates), ".");
    EXPECT_EQ(odd.at(0)->contextMark, 1);

    SyntheticLine empty(Layout({}));
    Run(empty);
    RunContextPass(traits_, context_, empty.list(), nullptr, Types(), kTh, kTw, 0);
    EXPECT_EQ(empty.size(), 0);
}

TEST_F(ContextPassTest, InstancesWithoutTheFrameAreLeftAlone) {
    SyntheticLine line(Layout({G{"a"}, G{"1l", {1000, 1010}}, G{"c"}}));
    AlphabeticLineContext vi{};
    vi.instance = InstanceId::kVi;
    ApplyContextRules(vi, line.list(), line.line(), Types(), kTh, kTw, 0, 0);
    EXPECT_EQ(Chars(line.at(1)->candidates), "1l");
    EXPECT_EQ(ProfileOf(InstanceId::kVi).context, nullptr);
    ASSERT_NE(ProfileOf(InstanceId::kAlnum).context, nullptr);
}

// ---------------------------------------------------------------------------
// The merge trial and the joined parentheses (scripted classifier: every
// glyph lies at a distance the test gives each class).

class MergeTrialTest : public ContextPassTest {
  protected:
    // Models where the listed characters lie at the given distances and every
    // other class at `others` (multiples of 10 up to 2550).
    void Script(const std::string& chars, const std::vector<int>& distances, int others) {
        InstallScriptedModels(kEng, [&](int c) {
            for (size_t i = 0; i < chars.size(); ++i) {
                if (c == Cls(kEng, static_cast<uint8_t>(chars[i]))) return distances[i] / testing::kScriptedStep;
            }
            return others / testing::kScriptedStep;
        });
        scoped_ = std::make_unique<ScopedContext>(kEng);
        scoped_->context.typicalHeight = kTh;
        scoped_->context.typicalWidth = kTw;
    }
    AlphabeticLineContext& Ctx() { return scoped_->context; }
    void RunScripted(SyntheticLine& line) {
        RunContextPass(traits_, Ctx(), line.list(), line.line(), Types(), kTh, kTw, 0);
    }
    std::unique_ptr<ScopedContext> scoped_;
};

// Two halves of a ring, `gap` columns apart (b.left - a.right).
std::unique_ptr<SyntheticLine> Parens(int gap, const std::string& before = "", const std::string& after = "") {
    std::vector<G> glyphs = Plain(before);
    glyphs.push_back(G{"(", {}, 5, 20});
    glyphs.push_back(G{")", {}, 5, 20});
    for (const G& g : Plain(after)) glyphs.push_back(g);
    std::vector<GlyphSpec> specs = Layout(glyphs);
    const size_t open = before.size();
    const int shift = (specs[open + 1].left - specs[open].right) - gap;
    for (size_t i = open + 1; i < specs.size(); ++i) {
        specs[i].left = static_cast<int16_t>(specs[i].left - shift);
        specs[i].right = static_cast<int16_t>(specs[i].right - shift);
    }
    auto line = std::make_unique<SyntheticLine>(specs);
    const ArtBitmap left({"..###", ".#...", "#....", "#....", "#....", "#....", "#....", "#....", "#....", "#....",
                          "#....", "#....", "#....", "#....", "#....", "#....", "#....", "#....", ".#...", "..###"});
    const ArtBitmap right({"###..", "...#.", "....#", "....#", "....#", "....#", "....#", "....#", "....#", "....#",
                           "....#", "....#", "....#", "....#", "....#", "....#", "....#", "....#", "...#.", "###.."});
    GiveBitmap(line->at(static_cast<int>(open)), &left);
    GiveBitmap(line->at(static_cast<int>(open) + 1), &right);
    for (GlyphRecord* g = line->line()->firstChild; g != nullptr; g = g->next) {
        if (g->bitmap == nullptr && !g->separator) GiveBitmap(g);
    }
    return line;
}

TEST_F(MergeTrialTest, ParenthesesThatReadAsORingBecomeOneGlyph) {
    Script("o", {500}, 1500);
    auto line = Parens(2, "a", "b");
    const int16_t right = line->at(2)->right;
    Run(*line);  // unscripted context: no classifier, the pair stays
    EXPECT_EQ(BestChars(*line), "a()b");
    RunScripted(*line);
    ASSERT_EQ(BestChars(*line), "aob");
    const GlyphRecord* o = line->at(1);
    EXPECT_EQ(o->right, right);
    EXPECT_EQ(o->preClassified, 1);
    EXPECT_EQ(o->inkCount, 48);  // 24 ink pixels in each half
    EXPECT_EQ(o->contextMark, 1);
    // The joined glyph was visited again as a whole: the rule set saw an 'o'.
    const bool sawO = std::any_of(calls_.begin(), calls_.end(), [&](const RuleCall& c) { return c.glyph == o && c.best == 'o'; });
    EXPECT_TRUE(sawO);
}

TEST_F(MergeTrialTest, ClosePairIsForcedFarPairNeedsAGoodReading) {
    struct Case {
        int gap;
        int distance;  // of every class
        bool joined;
    } cases[] = {
        {1, 2500, true},    // forced below 2 columns
        {2, 2500, false},   // neither forced, nor good, nor near with a best of 1899 or less
        {2, 1800, true},    // fits below 2100
        {4, 2000, true},
        {5, 1000, false},   // not closer than a quarter of the typical height
    };
    for (const Case& c : cases) {
        Script("", {}, c.distance);
        auto line = Parens(c.gap);
        RunScripted(*line);
        EXPECT_EQ(line->size(), c.joined ? 1 : 2) << c.gap << " " << c.distance;
    }
}

TEST_F(MergeTrialTest, ExpectedClassesMoveUpByATenth) {
    // c 1000, o 1500, x 1600: o becomes 1350 and stays second, x third.
    Script("cox", {1000, 1500, 1600}, 2500);
    auto line = Parens(2);
    static constexpr uint16_t kRound[] = {52, 40, 14};  // 0 O o
    ASSERT_EQ(Cls(kEng, '0'), kRound[0]);
    ASSERT_EQ(Cls(kEng, 'O'), kRound[1]);
    ASSERT_EQ(Cls(kEng, 'o'), kRound[2]);
    ASSERT_TRUE(TryMergeGlyphPair(Ctx(), line->list(), line->at(0), line->at(1), kTh, kTw, kRound, 3, false, false));
    const CandidateList& l = line->at(0)->candidates;
    EXPECT_EQ(Chars(l).substr(0, 3), "cox");
    EXPECT_EQ(l.distances[1], 1350);
    EXPECT_EQ(l.distances[2], 1600);
    EXPECT_EQ(l.distances[3], 2500);  // 0 and O are not among the ten: nothing else moved
    EXPECT_EQ(line->size(), 1);
}

TEST_F(MergeTrialTest, ExpectedClassAheadOfABetterOneTakesTheHead) {
    // c 1000, o 1050: o becomes 945 and moves in front of c.
    Script("co", {1000, 1050}, 2500);
    auto line = Parens(2);
    static constexpr uint16_t kRound[] = {52, 40, 14};
    ASSERT_TRUE(TryMergeGlyphPair(Ctx(), line->list(), line->at(0), line->at(1), kTh, kTw, kRound, 3, false, false));
    EXPECT_EQ(Chars(line->at(0)->candidates).substr(0, 2), "oc");
    EXPECT_EQ(line->at(0)->candidates.distances[0], 945);
}

TEST_F(MergeTrialTest, RefusedTrialsLeaveBothRecords) {
    struct Case {
        const char* name;
        bool scripted;
        bool onlyF;
        bool dropBitmap;
    } cases[] = {
        {"no classifier", false, false, false},
        {"only F, reads o", true, true, false},
        {"no bitmap", true, false, true},
    };
    for (const Case& c : cases) {
        if (c.scripted) {
            Script("o", {500}, 1500);
        } else {
            api::ResetEngineStateForTests();
            InitClassTables(kEng);
            scoped_ = std::make_unique<ScopedContext>(kEng);
        }
        auto line = Parens(2);
        if (c.dropBitmap) {
            std::free(line->at(1)->bitmap);
            line->at(1)->bitmap = nullptr;
        }
        const Rect16 before = line->at(0)->Box();
        EXPECT_FALSE(TryMergeGlyphPair(Ctx(), line->list(), line->at(0), line->at(1), kTh, kTw, nullptr, 0, true, c.onlyF))
            << c.name;
        EXPECT_EQ(line->size(), 2) << c.name;
        EXPECT_EQ(line->at(0)->right, before.right) << c.name;
        EXPECT_EQ(Chars(line->at(0)->candidates), "(") << c.name;
    }
    // Not neighbours: refused.
    Script("o", {500}, 1500);
    auto line = Parens(2, "", "x");
    EXPECT_FALSE(TryMergeGlyphPair(Ctx(), line->list(), line->at(0), line->at(2), kTh, kTw, nullptr, 0, true, false));
    EXPECT_FALSE(TryMergeGlyphPair(Ctx(), line->list(), line->at(1), line->at(0), kTh, kTw, nullptr, 0, true, false));
    EXPECT_EQ(line->size(), 3);
}

TEST_F(MergeTrialTest, NearPairWithAGoodBestReadingIsJoined) {
    // The union reads a (1800), which does not fit a glyph reaching the top
    // line; the first fitting candidate lies at 2200. A pair 2 columns apart
    // is joined all the same, one 3 columns apart is not.
    Script("a", {1800}, 2200);
    Ctx().baseline = BaselineModel{19, 10, 0, -6};
    struct Case {
        int gap;
        bool joined;
    } cases[] = {{2, true}, {3, false}};
    for (const Case& c : cases) {
        auto line = Parens(c.gap);
        const Rect16 box{line->at(0)->left, 19, line->at(1)->right, 0};
        const uint16_t flags = ComputeGlyphPositionFlags(kEng, box, nullptr, nullptr, Ctx().baseline, kTw, kTh, 0);
        ASSERT_EQ(ClassFitsGlyphFlags(kEng, Cls(kEng, 'a'), flags), 0) << flags;
        ASSERT_EQ(ClassFitsGlyphFlags(kEng, Cls(kEng, 'b'), flags), 1) << flags;
        EXPECT_EQ(TryMergeGlyphPair(Ctx(), line->list(), line->at(0), line->at(1), kTh, kTw, nullptr, 0, false, false),
                  c.joined)
            << c.gap;
        EXPECT_EQ(line->size(), c.joined ? 1 : 2) << c.gap;
    }
}

TEST_F(MergeTrialTest, OnlyFAcceptsAnF) {
    Script("F", {600}, 1500);
    auto line = Parens(2);
    EXPECT_TRUE(TryMergeGlyphPair(Ctx(), line->list(), line->at(0), line->at(1), kTh, kTw, nullptr, 0, false, true));
    EXPECT_EQ(Chars(line->at(0)->candidates).substr(0, 1), "F");
}

// ---------------------------------------------------------------------------
// Rendered English lines through the reference pipeline with the trained
// models: what the line reads just before and just after each context round.

// The line's best characters by class (' ' for a separator).
std::string ReadList(const GlyphList& list) {
    std::string s;
    const GlyphRecord* root = GetGlyphListRoot(list);
    const GlyphRecord* line = root != nullptr ? root->firstChild : nullptr;
    for (const GlyphRecord* g = line != nullptr ? line->firstChild : nullptr; g != nullptr; g = g->next) {
        if (g->separator) {
            s += ' ';
        } else if (g->candidates.count > 0) {
            s += static_cast<char>(ClassCode(kEng, g->candidates.classes[0]));
        }
    }
    return s;
}

// Readings of a line around the context rounds: before[i] just before round
// i, after[i] just after it.
struct ContextRounds {
    std::vector<std::string> before, after;
    std::string ownBefore, own;
};

class RenderedLines : public testing::EnglishEngineTest<> {
  protected:
    ContextRounds Read(const std::string& text, const char* fontName, int px) {
        ContextRounds rounds;
        const std::string font = testsupport::FindFont(fontName);
        EXPECT_FALSE(font.empty()) << fontName;
        base::DibImage image;
        if (font.empty() || !RenderAndBinarise(text, font, px, image)) {
            ADD_FAILURE() << "cannot render " << text;
            return rounds;
        }
        ScopedContext scoped(kEng);
        GlyphList list;
        std::string last;
        LineTestHooks hooks;
        bool merged = false;
        hooks.onStage = [&](PipelineStage stage, int result) {
            if (stage == PipelineStage::kMergeBrokenGlyphs) merged = true;
            if (stage == PipelineStage::kAnalyzeBaseline && merged && rounds.own.empty() && result != 0) {
                // The pass's own rules alone, without the look-alike rule set.
                ContextTraits own = *ProfileOf(kEng).context;
                own.ruleSet = nullptr;
                GlyphRecord* line = GetGlyphListRoot(list)->firstChild;
                uint16_t w = scoped.context.typicalWidth, h = scoped.context.typicalHeight;
                EstimateGlyphSize(kEng, line, w, h);
                if (w < 2 * h / 3) w = static_cast<uint16_t>(2 * h / 3);
                rounds.ownBefore = ReadList(list);
                RunContextPass(own, scoped.context, list, line, StateOf(kEng).charTypes.data(), h, w, 0);
                rounds.own = ReadList(list);
            }
            if (stage == PipelineStage::kContextRules) {
                rounds.before.push_back(last);
                rounds.after.push_back(ReadList(list));
            }
            if (stage < PipelineStage::kConvertClassesToCodes) last = ReadList(list);
            return result;
        };
        SetLineTestHooks(&hooks);
        EXPECT_TRUE(RecognizeLineGlyphs(scoped.context, image.Record(), list, 7, 1));
        SetLineTestHooks(nullptr);
        return rounds;
    }
};

const char* const kPangram = "The quick brown fox jumps over the lazy dog 0123456789";

// The digit run at the end of the pangram: an O or o that the classifier
// prefers for a zero before the digits is read 0 (digit context, the O
// look-alike margin 130).
TEST_F(RenderedLines, DigitRunReadsZeroNotO) {
    struct Case {
        const char* font;
        int px;
    } cases[] = {{"DejaVuSans.ttf", 40}, {"LiberationSerif-Regular.ttf", 28}, {"LiberationSans-Regular.ttf", 28},
                 {"DejaVuSans.ttf", 28}, {"DejaVuSans.ttf", 36}, {"DejaVuSerif.ttf", 32}};
    int fixed = 0;
    for (const Case& c : cases) {
        const ContextRounds r = Read(kPangram, c.font, c.px);
        ASSERT_GE(r.own.size(), 10u) << c.font << " " << c.px;
        const std::string before = r.ownBefore.substr(r.ownBefore.size() - 10);
        EXPECT_EQ(r.own.substr(r.own.size() - 10), "0123456789") << c.font << " " << c.px << ": " << before;
        if (before.find_first_of("Oo") != std::string::npos) ++fixed;
        ASSERT_EQ(r.after.size(), 3u);  // three rounds in the pipeline
        EXPECT_EQ(r.after[0].substr(r.after[0].size() - 10), "0123456789") << c.font << " " << c.px;
    }
    EXPECT_GE(fixed, 2);  // the fixture shows the rule at work
}

// Capital I and digit 1 read for an l between small letters become l (a
// capital between small letters, a digit between letters). Every such
// reading of an l of the lines below is checked, with reliable small letters on both
// sides (h, l and o are passed over by the neighbour search); the fixture
// must show at least a few.
TEST_F(RenderedLines, SmallLInsideLowerCaseWords) {
    const char* const texts[] = {"Tel (o) a.b e-mail", "call 0800 100 2000 now", "million Ill fill 1101",
                                 "silly bills tell sellers all truly", "pulls slick quilts"};
    int seen = 0;
    for (const char* font : {"DejaVuSans.ttf", "LiberationSerif-Regular.ttf", "LiberationSans-Regular.ttf"}) {
        for (int px : {20, 24, 28, 32, 40}) {
            for (const char* text : texts) {
                const ContextRounds r = Read(text, font, px);
                const std::string& b = r.ownBefore;
                // A join or a split: positions differ from the text's.
                if (b.size() != r.own.size() || b.size() != std::strlen(text)) continue;
                for (size_t i = 1; i < b.size(); ++i) {
                    const auto reliableSmall = [](char c) { return c >= 'a' && c <= 'z' && c != 'h' && c != 'l' && c != 'o'; };
                    if (!reliableSmall(b[i - 1]) || (b[i] != 'I' && b[i] != '1')) continue;
                    size_t end = i;
                    while (end < b.size() && (b[end] == 'I' || b[end] == '1')) ++end;
                    if (end == b.size() || !reliableSmall(b[end])) continue;
                    // Only bars drawn as l: an i whose dot stands apart reads I too.
                    if (std::string_view(text).substr(i, end - i) != std::string(end - i, 'l')) {
                        i = end;
                        continue;
                    }
                    ++seen;
                    EXPECT_EQ(r.own.substr(i, end - i), std::string(end - i, 'l'))
                        << font << " " << px << ": " << b << " -> " << r.own;
                    i = end;
                }
            }
        }
    }
    // 11 when written. The present models read these l's right at 20, 28 and
    // 40 px, so 24 and 32 px are read too: 24 such readings.
    EXPECT_GE(seen, 4);
}

}  // namespace
}  // namespace lexiscope::alphabetic
