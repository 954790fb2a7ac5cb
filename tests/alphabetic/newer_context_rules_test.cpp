// Context rules of the newer instances: the context pass frame of the
// Central European, Cyrillic, Turkish, Greek and Western European instances,
// the Greek and Western European rule sets, their re-cuts, joins and wide
// cut, the o-umlaut recovery on a rendered o with its two dots, and the
// Italian accent promotion. Each behaviour is one table with a row per
// instance form.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/context_pass.h"
#include "engine/alphabetic/context_recut.h"
#include "engine/alphabetic/context_rules.h"
#include "engine/alphabetic/driver_memory.h"
#include "engine/alphabetic/embedded_models.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/glyph_classification.h"
#include "engine/alphabetic/glyph_merge.h"
#include "engine/alphabetic/instance_profile.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/line_pipeline.h"
#include "engine/alphabetic/newer_context_rules.h"
#include "engine/alphabetic/position_flags.h"
#include "engine/api/engine_reset.h"
#include "engine/base/engine_state.h"
#include "tests/alphabetic/line_fixtures.h"
#include "tests/alphabetic/synthetic_line.h"
#include "tools/render/render.h"

namespace lexiscope::alphabetic {
namespace {

using testing::ArtBitmap;
using testing::GlyphSpec;
using testing::InstallScriptedModels;
using testing::ScopedContext;
using testing::SyntheticLine;

constexpr InstanceId kEeu = InstanceId::kEeu;
constexpr InstanceId kRu = InstanceId::kRu;
constexpr InstanceId kTr = InstanceId::kTr;
constexpr InstanceId kGr = InstanceId::kGr;
constexpr InstanceId kWeu = InstanceId::kWeu;
constexpr uint16_t kTh = 20;  // typical glyph height of the hand-made lines
constexpr uint16_t kTw = 14;

// Class of a code-page byte in an instance.
uint16_t Cls(InstanceId id, uint8_t code) { return static_cast<uint16_t>(ClassOfCode(id, code)); }

// One glyph of a hand-made line: candidate codes (first best) and distances
// (1000, 1100, ... by default), box size, position flags; x/bottom place it
// (default: 3 px after the previous glyph, on row 0).
struct G {
    std::string codes;
    std::vector<uint16_t> d = {};
    int w = 10;
    int h = 20;
    uint16_t flags = 0;
    bool sep = false;
    int x = -1;
    int bottom = 0;
};
G Sep() { return G{"", {}, 6, 20, 0, true}; }

class Line {
  public:
    Line(InstanceId id, const std::vector<G>& glyphs) : id_(id) {
        std::vector<GlyphSpec> specs;
        int x = 0;
        for (const G& g : glyphs) {
            const int left = g.x >= 0 ? g.x : x;
            GlyphSpec s{static_cast<int16_t>(left), static_cast<int16_t>(g.bottom + g.h - 1),
                        static_cast<int16_t>(left + g.w - 1), static_cast<int16_t>(g.bottom)};
            s.separator = g.sep;
            if (g.sep) {
                s.classes = {kSeparatorCode};
                s.distances = {kSeparatorPlaceholderDistance};
            }
            for (size_t i = 0; i < g.codes.size(); ++i) {
                s.classes.push_back(Cls(id, static_cast<uint8_t>(g.codes[i])));
                s.distances.push_back(i < g.d.size() ? g.d[i] : static_cast<uint16_t>(1000 + 100 * i));
            }
            specs.push_back(s);
            x = left + g.w + 3;
        }
        line_ = std::make_unique<SyntheticLine>(specs);
        int i = 0;
        for (const G& g : glyphs) {
            GlyphRecord* r = line_->at(i++);
            r->positionFlags = g.flags;
            Solid(r);
        }
    }
    SyntheticLine& operator*() { return *line_; }
    GlyphRecord* at(int i) { return line_->at(i); }
    // Best code of each record (' ' for a separator).
    std::string Best() {
        std::string s;
        for (GlyphRecord* g = line_->line()->firstChild; g != nullptr; g = g->next) {
            s += g->separator ? ' ' : g->candidates.count == 0 ? '?' : static_cast<char>(ClassCode(id_, g->candidates.classes[0]));
        }
        return s;
    }
    // Gives a record solid ink over its box (or the art when given).
    static void Solid(GlyphRecord* g, const ArtBitmap* art = nullptr) {
        const size_t w = size_t(g->right - g->left + 1);
        const size_t h = size_t(g->top - g->bottom + 1);
        std::free(g->bitmap);
        g->bitmap = static_cast<uint8_t*>(std::malloc(w * h));
        if (art != nullptr && size_t(art->width) == w && size_t(art->height) == h) {
            std::memcpy(g->bitmap, art->bytes.data(), w * h);
        } else {
            std::memset(g->bitmap, 0, w * h);
        }
        g->inkCount = static_cast<int32_t>(std::count(g->bitmap, g->bitmap + w * h, 0));
    }

  private:
    InstanceId id_;
    std::unique_ptr<SyntheticLine> line_;
};

std::string Chars(InstanceId id, const CandidateList& l) {
    std::string s;
    for (int i = 0; i < l.count; ++i) s += static_cast<char>(ClassCode(id, l.classes[i]));
    return s;
}

// The rule-set calls a frame test records, and what the recording rule set does.
std::vector<uint16_t> gCalls;
int gWiden = 0;       // widen the glyph by one column on each call while this is > 0 ... (forever when -1)
bool gFail = false;   // report a failure

bool RecordingRules(const ContextRuleCall& call) {
    gCalls.push_back(ClassCode(call.context.instance, call.candidates.classes[0]));
    if (gWiden != 0) {
        if (gWiden > 0) --gWiden;
        call.glyph->right = static_cast<int16_t>(call.glyph->right + 1);
    }
    return !gFail;
}

class NewerContext : public ::testing::Test {
  protected:
    void SetUp() override {
        api::ResetEngineStateForTests();
        for (InstanceId id : {kEeu, kRu, kTr, kGr, kWeu}) InitClassTables(id);
        gCalls.clear();
        gWiden = 0;
        gFail = false;
    }
    void TearDown() override { api::ResetEngineStateForTests(); }

    // The instance's frame with the recording rule set in place of its own.
    static ContextTraits Recording(InstanceId id) {
        ContextTraits t = *ProfileOf(id).context;
        t.extendedRuleSet = RecordingRules;
        return t;
    }
    int Run(InstanceId id, Line& line, const ContextTraits& traits, uint8_t italic = 0, uint8_t finalStage = 0) {
        AlphabeticLineContext ctx{};
        ctx.instance = id;
        ctx.typicalHeight = kTh;
        ctx.typicalWidth = kTw;
        return RunContextPass(traits, ctx, (*line).list(), (*line).line(), StateOf(id).charTypes.data(), kTh, kTw,
                              italic, finalStage);
    }
};

// ---------------------------------------------------------------------------
// The look-alike rule sets of the Central European, Cyrillic and Turkish
// instances, reached through their own context traits.

struct LookalikeRow {
    InstanceId id;
    const char* name;
    ContextRuleSet ruleSet;  // what the instance's traits hand each glyph
};

const LookalikeRow kLookalikeRows[] = {
    {kEeu, "Central European", CentralEuropeanGlyphRules},
    {kRu, "Cyrillic", CyrillicGlyphRules},
    {kTr, "Turkish", TurkishGlyphRules},
};

TEST_F(NewerContext, LookalikeRulesRunInTheContextPass) {
    for (const LookalikeRow& row : kLookalikeRows) {
        SCOPED_TRACE(row.name);
        const ContextTraits& traits = *ProfileOf(row.id).context;
        EXPECT_EQ(traits.extendedRuleSet, row.ruleSet);
        // A bar between digits with no 1 among its readings becomes 1 in
        // place at twice its distance; the list keeps its length.
        Line digits(row.id, {G{"5"}, G{"|l", {1000, 1600}}, G{"7"}});
        EXPECT_EQ(Run(row.id, digits, traits), 1);
        EXPECT_EQ(digits.Best(), "517");
        EXPECT_EQ(digits.at(1)->candidates.count, 2);
        EXPECT_EQ(digits.at(1)->candidates.distances[0], 2000);
        // Between small letters the same bar takes its listed l.
        Line letters(row.id, {G{"a"}, G{"|l", {1000, 1600}}, G{"a"}});
        EXPECT_EQ(Run(row.id, letters, traits), 1);
        EXPECT_EQ(letters.Best(), "ala");
    }
}

// ---------------------------------------------------------------------------
// The frame of the pass, one row per instance form.

struct FrameRow {
    InstanceId id;
    const char* name;
    const char* tallPeriod;   // best reading of a '.' of h = 2.5w, 0.95 Th tall, with ',' listed
    bool questionToRules;     // a '?' is handed to the rule set
    const char* teSlash;      // best reading of the '/' of "Te/" on a roman line
};

const FrameRow kFrameRows[] = {
    {kEeu, "Central European", ",", false, "/"},
    {kRu, "Cyrillic", ",", true, "/"},
    {kTr, "Turkish", ",", true, "/"},
    {kGr, "Greek", ".", true, "/"},  // the tall-period test (iota) runs first; iota is not listed
    {kWeu, "Western European", ",", false, "l"},
};

TEST_F(NewerContext, FramePunctuationRulesPerInstance) {
    for (const FrameRow& row : kFrameRows) {
        SCOPED_TRACE(row.name);
        const ContextTraits traits = Recording(row.id);
        {  // square period stays; h = 2w becomes ',' only within ratio 15; h = 2.5w whenever listed
            Line line(row.id, {G{".,", {1000, 1700}, 8, 8}, G{".,", {1000, 1400}, 8, 16}, G{".,", {1000, 1700}, 8, 16},
                               G{".,", {1000, 3000}, 8, 20}});
            Run(row.id, line, traits);
            EXPECT_EQ(line.Best().substr(0, 3), ".,.");
            EXPECT_EQ(line.Best().substr(3), row.tallPeriod);
        }
        {  // a raised comma that is not dense becomes an apostrophe, list length kept
            Line line(row.id, {G{",.", {}, 6, 12, kPosRaised}});
            line.at(0)->inkCount = 10;
            Run(row.id, line, traits);
            EXPECT_EQ(Chars(row.id, line.at(0)->candidates), "',");
        }
        {  // a square hyphen is a period, except on an address line
            Line plain(row.id, {G{"a"}, G{"-", {}, 10, 10}, G{"b"}});
            Run(row.id, plain, traits);
            EXPECT_EQ(plain.Best(), "a.b");
            Line web(row.id, {G{"w"}, G{"w"}, G{"w"}, G{"-", {}, 10, 10}});
            Run(row.id, web, traits);
            EXPECT_EQ(web.Best(), "www-");
        }
        {  // ';' whose two dots are alike becomes ':'; one with a long tail stays
            ArtBitmap colonLike({"###", "###", "...", "...", "###", "###"});
            ArtBitmap semicolon({"###", "###", "...", "...", "###", "###", ".##", ".#.", "#..", "#.."});
            Line line(row.id, {G{";:", {1000, 1200}, 3, 6}, G{";:", {1000, 1200}, 3, 10}});
            Line::Solid(line.at(0), &colonLike);
            Line::Solid(line.at(1), &semicolon);
            Run(row.id, line, traits);
            EXPECT_EQ(line.Best(), ":;");
        }
        {  // "Te(" with no ')' later: the '(' is an l, forced when not listed
            Line line(row.id, {G{"T"}, G{"e"}, G{"(", {}, 6, 20}});
            Run(row.id, line, traits);
            EXPECT_EQ(line.Best(), "Tel");
            EXPECT_EQ(line.at(2)->candidates.count, 1);
        }
        {  // a '/' on a roman line: only the Western European pass judges it after "Te"
            Line line(row.id, {G{"T"}, G{"e"}, G{"/l", {1000, 2000}, 6, 20}});
            Run(row.id, line, traits);
            EXPECT_EQ(line.Best().substr(2), row.teSlash);
            EXPECT_EQ(std::count(gCalls.begin(), gCalls.end(), '/'), 0);
        }
        {  // the question mark
            gCalls.clear();
            Line line(row.id, {G{"?"}});
            Run(row.id, line, traits);
            EXPECT_EQ(std::count(gCalls.begin(), gCalls.end(), '?'), row.questionToRules ? 1 : 0);
        }
        {  // a capital between small letters that finds no small reading loses its confirmed mark
            Line line(row.id, {G{"a"}, G{"Kk", {1000, 1500}}, G{"b"}});
            Run(row.id, line, traits);
            EXPECT_EQ(line.Best(), "aKb");
            EXPECT_EQ(line.at(1)->contextMark, 0);
            EXPECT_EQ(line.at(0)->contextMark, 1);
        }
    }
}

TEST_F(NewerContext, FrameJoinsParenthesesAndLeavesEmptyLinesAlone) {
    for (const FrameRow& row : kFrameRows) {
        SCOPED_TRACE(row.name);
        const ContextTraits traits = Recording(row.id);
        // No line, and a line without records: nothing happens, the pass succeeds.
        AlphabeticLineContext ctx{};
        ctx.instance = row.id;
        GlyphList list;
        EXPECT_EQ(RunContextPass(traits, ctx, list, nullptr, StateOf(row.id).charTypes.data(), kTh, kTw, 0), 1);
        Line empty(row.id, {});
        EXPECT_EQ(Run(row.id, empty, traits), 1);
        // '(' and ')' 1 px apart are offered to the merge (forced), which joins
        // them into one glyph read as the scripted O; the joined glyph is handled again.
        InstallScriptedModels(row.id, [&](int c) { return c == Cls(row.id, 'O') ? 90 : 250; });
        ScopedContext scoped(row.id);
        scoped.context.typicalHeight = kTh;
        scoped.context.typicalWidth = kTw;
        Line line(row.id, {G{"(", {}, 5, 20}, G{")", {}, 5, 20, 0, false, 6}});
        gCalls.clear();
        EXPECT_EQ(RunContextPass(traits, scoped.context, (*line).list(), (*line).line(), StateOf(row.id).charTypes.data(),
                                 kTh, kTw, 0),
                  1);
        EXPECT_EQ((*line).size(), 1);
        EXPECT_EQ(line.Best(), "O");
        EXPECT_EQ(gCalls.size(), 1u);  // the joined glyph went to the rule set once
        // 5 px apart (a quarter of the typical height): left alone.
        Line apart(row.id, {G{"(", {}, 5, 20}, G{")", {}, 5, 20, 0, false, 10}});
        RunContextPass(traits, scoped.context, (*apart).list(), (*apart).line(), StateOf(row.id).charTypes.data(), kTh,
                       kTw, 0);
        EXPECT_EQ((*apart).size(), 2);
        api::ResetEngineStateForTests();
        InitClassTables(row.id);
    }
}

TEST_F(NewerContext, FrameRedoesAreCappedAndAFailingRuleSetStopsTheWalk) {
    for (const FrameRow& row : kFrameRows) {
        SCOPED_TRACE(row.name);
        const ContextTraits traits = Recording(row.id);
        {  // a rule set that widens its glyph on every call: redone at most the cap, then the walk goes on
            gCalls.clear();
            gWiden = -1;
            Line line(row.id, {G{"a"}, G{"b"}});
            EXPECT_EQ(Run(row.id, line, traits), 1);
            EXPECT_EQ(std::count(gCalls.begin(), gCalls.end(), 'a'), kMaxContextRedoes + 1);
            EXPECT_EQ(std::count(gCalls.begin(), gCalls.end(), 'b'), kMaxContextRedoes + 1);
            gWiden = 0;
        }
        {  // a width change of two calls: the glyph is handled three times
            gCalls.clear();
            gWiden = 2;
            Line line(row.id, {G{"a"}});
            Run(row.id, line, traits);
            EXPECT_EQ(gCalls.size(), 3u);
        }
        {  // a failure ends the walk at once with 0
            gCalls.clear();
            gFail = true;
            Line line(row.id, {G{"a"}, G{"b"}});
            EXPECT_EQ(Run(row.id, line, traits), 0);
            EXPECT_EQ(gCalls.size(), 1u);
            gFail = false;
        }
    }
}

TEST_F(NewerContext, FrameSlashCandidateAndQuoteMargin) {
    struct Row {
        InstanceId id;
        const char* name;
        const char* sevenOverSlash;  // "1/7" between digits with '/' at 1000 x 1.05 and 7 just behind
        const char* quoteBetweenLetterAndDigit;
    } rows[] = {
        {kEeu, "Central European", "/", "\""},
        {kRu, "Cyrillic", "/", "\""},
        {kTr, "Turkish", "/", "\""},
        {kGr, "Greek", "/", "\""},
        {kWeu, "Western European", "7", "\""},
    };
    // A slanted stroke: a '/' candidate qualifies only with slant >= 100.
    ArtBitmap slanted({"......##", ".....##.", "....##..", "...##...", "..##....", ".##.....", "##......",
                       "#......."});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const ContextTraits traits = Recording(row.id);
        {
            // 'x' between two digits: '/' is the first candidate of another type; a 7 behind it is close.
            Line line(row.id, {G{"4"}, G{"x/7", {1000, 1040, 1050}, 8, 8}, G{"2"}});
            Line::Solid(line.at(1), &slanted);
            Run(row.id, line, traits);
            EXPECT_EQ(line.Best().substr(1, 1), row.sevenOverSlash);
        }
        {
            // A straight stroke never takes a '/' candidate by context in the newer frame.
            Line line(row.id, {G{"4"}, G{"x/", {1000, 1040}, 8, 8}, G{"2"}});
            Run(row.id, line, traits);
            EXPECT_EQ(line.Best().substr(1, 1), "x");
        }
    }
    // Double quote: between two letters the base margin is 110, beside a
    // digit 100 (Western European only; the others have no quote margin).
    {
        const ContextTraits traits = Recording(kWeu);
        Line letters(kWeu, {G{"\xE9"}, G{"\"l", {1000, 1140}}, G{"b"}});
        Run(kWeu, letters, traits);
        EXPECT_EQ(letters.Best(), "\xE9l" "b");
        Line digit(kWeu, {G{"\xE9"}, G{"\"l", {1000, 1140}}, G{"b"}, G{"3"}});
        digit.at(2)->candidates.classes[0] = Cls(kWeu, '4');
        Run(kWeu, digit, traits);
        EXPECT_EQ(digit.Best(), "\xE9\"43");
    }
}

// ---------------------------------------------------------------------------
// Rule sets called on one glyph (the Greek rules and the Western European
// rules that share them).

struct RuleCase {
    const char* name;
    std::vector<G> glyphs;
    int glyph;            // index of the glyph handed to the rule set
    uint8_t kind, left, right;
    uint8_t skippedLeft;
    const char* greek;    // expected candidate codes after the Greek rules (null: row not for this form)
    const char* weu;      // ... after the Western European rules
};

class RuleSetTest : public NewerContext {
  protected:
    std::string Apply(InstanceId id, const RuleCase& c, uint8_t finalStage = 0) {
        Line line(id, c.glyphs);
        AlphabeticLineContext ctx{};
        ctx.instance = id;
        ctx.typicalHeight = kTh;
        ctx.typicalWidth = kTw;
        GlyphRecord* g = line.at(c.glyph);
        const ClassMask mask{7, nullptr, 0};
        const ContextRuleCall call{ctx,        (*line).list(), g,   g->candidates, c.kind, g->positionFlags,
                                   c.left,     c.right,        kTh, kTw,           0,      c.skippedLeft,
                                   mask,       nullptr,        finalStage};
        const bool ok = id == kGr ? GreekGlyphRules(call) : WesternEuropeanGlyphRules(call);
        EXPECT_TRUE(ok);
        distances_.assign(g->candidates.distances, g->candidates.distances + g->candidates.count);
        return Chars(id, g->candidates);
    }
    std::vector<uint16_t> distances_;
};

TEST_F(RuleSetTest, LookalikeRulesOfTheGreekAndWesternEuropeanForms) {
    const RuleCase cases[] = {
        {"0 beside a full stop becomes O", {G{"."}, G{"0O"}}, 1, 0, 0, 0, 0, "O0", "O0"},
        {"O between ( and ) becomes 0", {G{"("}, G{"O0"}, G{")"}}, 1, 0, 0, 0, 0, "0O", "O0"},
        {"O after a digit becomes 0", {G{"4"}, G{"O0"}}, 1, 8, 8, 0, 0, "0O", "O0"},
        {"[ narrow between letters: t within 7.8 x d0", {G{"a"}, G{"[t", {1000, 7850}, 4, 20, kPosNarrow}, G{"b"}},
         1, 1, 3, 3, 0, "t[", nullptr},
        {"[ narrow: t at 7.85 x d0 with d0 1000 (no bonus)", {G{"a"}, G{"[t", {1000, 7850}, 4, 20, kPosNarrow}, G{"b"}},
         1, 1, 3, 3, 0, nullptr, "[t"},
        {"[ narrow: t at 7.75 x d0", {G{"a"}, G{"[t", {1000, 7750}, 4, 20, kPosNarrow}, G{"b"}}, 1, 1, 3, 3, 0, "t[",
         "t["},
        {"l at a word start before a consonant: I within 1.2 x d0 (d0 < 1400)",
         {Sep(), G{"lI", {1000, 1150}}, G{"b"}}, 1, 1, 0, 3, 0, "Il", "lI"},
        {"l at a word start: I within 1.1 x d0", {Sep(), G{"lI", {1000, 1090}}, G{"b"}}, 1, 1, 0, 3, 0, "Il", "Il"},
        {"l at a word start before a vowel stays", {Sep(), G{"lI", {1000, 1050}}, G{"a"}}, 1, 1, 0, 3, 0, "lI", "lI"},
        {"^ that is no small mark", {G{"^A\xCB", {1000, 1900, 1900}}}, 0, 0, 0, 0, 0, "\xCB^A", "A^\xCB"},
        {"^ that is a small mark stays", {G{"^A\xCB", {1000, 1500, 1500}, 10, 20, kPosSmallMark}}, 0, 0, 0, 0, 0,
         "^A\xCB", "^A\xCB"},
        {"] after a [ on the line never changes", {G{"["}, G{"a"}, G{"]l1", {1000, 1010, 1010}}}, 2, 1, 3, 0, 0,
         "]l1", "]l1"},
        {"] reaching below the baseline never changes", {G{"a"}, G{"]l1", {1000, 1010, 1010}, 4, 20, kPosDescender}},
         1, 8, 8, 8, 0, "]l1", "]l1"},
        {"] between digits becomes 1", {G{"4"}, G{"]1", {1000, 1800}}, G{"5"}}, 1, 8, 8, 8, 0, "1]", "1]"},
        {"| between digits becomes 1, written over it when not listed", {G{"4"}, G{"|l", {1000, 1100}}, G{"5"}}, 1, 8,
         8, 8, 0, "1l", "1l"},
        {"I between small letters becomes l within 3 x d0", {G{"a"}, G{"Il", {1000, 2900}}, G{"b"}}, 1, 1, 3, 3, 0,
         "lI", "lI"},
        {"1 after a lone f becomes l", {Sep(), G{"f"}, G{"1l", {1000, 3000}}, Sep()}, 2, 0, 0, 0, 0, "l1", "l1"},
        {"j above the baseline: i within 1.1 x d0 only with the bonus", {G{"a"}, G{"ji", {1000, 1100}}}, 1, 1, 3, 0, 0,
         "ij", "ji"},
        {"j above the baseline: i within 1.1 x d0", {G{"a"}, G{"ji", {1000, 1090}}}, 1, 1, 3, 0, 0, "ij", "ij"},
        {"= taller than wide becomes :", {G{"=:", {1000, 1900}, 6, 12}}, 0, 0, 0, 0, 0, ":=", ":="},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.greek != nullptr) {
            EXPECT_EQ(Apply(kGr, c), c.greek) << "Greek";
        }
        if (c.weu != nullptr) {
            EXPECT_EQ(Apply(kWeu, c), c.weu) << "Western European";
        }
    }
}

TEST_F(RuleSetTest, RulesOfOneFormOnly) {
    struct Case {
        InstanceId id;
        RuleCase c;
        std::vector<uint16_t> distances;  // expected distances when not empty
    } cases[] = {
        // Greek: i over a descender with a p beside it becomes j within 3 x d0, its head distance the smaller.
        {kGr, {"i before p", {G{"ij", {1000, 2500}, 4, 26, kPosDescender, false, -1, 0}, G{"p", {}, 10, 20, 0, false, -1, 1}},
               0, 1, 0, 3, 0, "ji", nullptr}, {1000, 1000}},
        {kGr, {"beta between digits becomes 6", {G{"4"}, G{"\xE2" "6", {1000, 1500}}, G{"5"}}, 1, 8, 8, 8, 0, "6\xE2",
               nullptr}, {}},
        {kGr, {"omicron-tonos after a digit at a word end becomes 6", {G{"4"}, G{"\xFC" "6", {1000, 1500}}, Sep()}, 1,
               8, 8, 0, 0, "6\xFC", nullptr}, {}},
        {kGr, {"l with no typed neighbour becomes 1 within the digit ratio", {G{"lI1", {1000, 1300, 1050}}}, 0, 0, 0,
               0, 0, "1lI", nullptr}, {}},
        {kWeu, {"l with no typed neighbour stays (no such step)", {G{"l1", {1000, 1050}}}, 0, 0, 0, 0, 0, nullptr,
               "l1"}, {}},
        // Western European: ê inside a word; at a word edge it stays.
        {kWeu, {"e-circumflex inside a word", {G{"a"}, G{"\xEA\xE9", {1000, 1190}}, G{"b"}}, 1, 1, 3, 3, 0, nullptr,
                "\xE9\xEA"}, {}},
        {kWeu, {"e-circumflex at a word start", {G{"\xEA\xE9", {1000, 1190}}, G{"b"}}, 0, 1, 0, 3, 0, nullptr,
                "\xEA\xE9"}, {}},
        {kWeu, {"9 between letters with g close", {G{"a"}, G{"9g", {1000, 1400}}, G{"b"}}, 1, 1, 3, 3, 0, nullptr,
                "g9"}, {}},
        {kWeu, {"o-acute between digits, ink on every row", {G{"4"}, G{"\xF3" "6", {1000, 1250}}, G{"5"}}, 1, 8, 8, 8, 0,
                nullptr, "6\xF3"}, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.c.name);
        EXPECT_EQ(Apply(k.id, k.c), k.id == kGr ? k.c.greek : k.c.weu);
        if (!k.distances.empty()) {
            ASSERT_GE(distances_.size(), k.distances.size());
            for (size_t i = 0; i < k.distances.size(); ++i) EXPECT_EQ(distances_[i], k.distances[i]) << i;
        }
    }
    // An o-acute whose accent stands apart (an empty row) stays.
    ArtBitmap detached({"..#..", ".....", ".###.", "#...#", "#...#", ".###."});
    Line line(kWeu, {G{"4"}, G{"\xF3" "6", {1000, 1250}, 5, 6}, G{"5"}});
    Line::Solid(line.at(1), &detached);
    AlphabeticLineContext ctx{};
    ctx.instance = kWeu;
    const ClassMask mask{7, nullptr, 0};
    GlyphRecord* g = line.at(1);
    const ContextRuleCall call{ctx, (*line).list(), g, g->candidates, 8, 0, 8, 8, kTh, kTw, 0, 0, mask, nullptr, 0};
    EXPECT_TRUE(WesternEuropeanGlyphRules(call));
    EXPECT_EQ(Chars(kWeu, g->candidates), "\xF3" "6");
}

// The top-bar and five-three measures on drawn digits.
TEST(NewerShapeMeasures, TopBarAndFiveThree) {
    ArtBitmap seven({"########", "########", ".....##.", "....##..", "....##..", "...##...", "...##...", "..##....",
                     "..##....", "..##...."});
    ArtBitmap one({"...##...", "..###...", ".####...", "...##...", "...##...", "...##...", "...##...", "...##...",
                   "...##...", "...##..."});
    EXPECT_FALSE(TopBarSaysOne(seven.bytes.data(), seven.width, seven.height, false));
    EXPECT_TRUE(TopBarSaysOne(one.bytes.data(), one.width, one.height, false));
    EXPECT_FALSE(TopBarSaysSeven(one.bytes.data(), one.width, one.height, false));
    // A 3 and a 5, 24 rows by 12 columns, strokes 2 px.
    std::vector<std::string> three, five;
    for (int r = 0; r < 24; ++r) {
        const bool bar = r < 2 || (r >= 11 && r < 13) || r >= 22;
        three.push_back(bar ? std::string(12, '#') : std::string(10, '.') + "##");
        five.push_back(bar ? std::string(12, '#') : r < 11 ? "##" + std::string(10, '.') : std::string(10, '.') + "##");
    }
    const ArtBitmap threeArt(three), fiveArt(five);
    EXPECT_TRUE(FiveLooksLikeThree(threeArt.bytes.data(), threeArt.width, threeArt.height));
    EXPECT_FALSE(FiveLooksLikeThree(fiveArt.bytes.data(), fiveArt.width, fiveArt.height));
}

// ---------------------------------------------------------------------------
// Re-cuts, joins and the wide cut (scripted classifier: every glyph reads the
// classes at the distances the test gives).

class RecutTest : public NewerContext {
  protected:
    void Script(InstanceId id, const std::string& codes, const std::vector<int>& distances, int others = 2500) {
        InstallScriptedModels(id, [&](int c) {
            for (size_t i = 0; i < codes.size(); ++i) {
                if (c == Cls(id, static_cast<uint8_t>(codes[i]))) return distances[i] / testing::kScriptedStep;
            }
            return others / testing::kScriptedStep;
        });
        scoped_ = std::make_unique<ScopedContext>(id);
        scoped_->context.typicalHeight = kTh;
        scoped_->context.typicalWidth = kTw;
    }
    AlphabeticLineContext& Ctx() { return scoped_->context; }
    ContextRuleCall Call(Line& line, int i, uint8_t finalStage, const base::BITMAPPTR* image = nullptr) {
        GlyphRecord* g = line.at(i);
        return ContextRuleCall{Ctx(), (*line).list(), g, g->candidates, 0, g->positionFlags, 0, 0, kTh, kTw, 0, 0,
                               mask_, image, finalStage};
    }
    // Every record's bitmap has its box's size and ink count.
    static void ExpectConsistent(Line& line) {
        for (GlyphRecord* g = (*line).line()->firstChild; g != nullptr; g = g->next) {
            const int w = g->right - g->left + 1, h = g->top - g->bottom + 1;
            ASSERT_NE(g->bitmap, nullptr);
            ASSERT_GT(w, 0);
            ASSERT_GT(h, 0);
            EXPECT_EQ(g->inkCount, std::count(g->bitmap, g->bitmap + w * h, 0));
        }
    }
    const ClassMask mask_{7, nullptr, 0};
    std::unique_ptr<ScopedContext> scoped_;
};

TEST_F(RecutTest, GreekJoinsAndRecuts) {
    Script(kGr, "%\xBA", {900, 950});
    {  // o / o with the first o high and the last low: one glyph
        Line line(kGr, {G{"O", {}, 8, 8, 0, false, 0, 12}, G{"/", {}, 6, 20, 0, false, 9, 0},
                        G{"o", {}, 8, 8, 0, false, 16, 0}});
        EXPECT_TRUE(GreekGlyphRules(Call(line, 0, 0)));
        EXPECT_EQ((*line).size(), 1);
        EXPECT_EQ(line.Best(), "%");
        EXPECT_EQ(line.at(0)->flagsSource == 128 || line.at(0)->positionFlags == 0, true);
        EXPECT_EQ(line.at(0)->preClassified, 1);
        ExpectConsistent(line);
    }
    {  // the same three at one level: left alone
        Line line(kGr, {G{"O", {}, 8, 8}, G{"/", {}, 6, 20}, G{"o", {}, 8, 8}});
        EXPECT_TRUE(GreekGlyphRules(Call(line, 0, 0)));
        EXPECT_EQ((*line).size(), 3);
    }
    Script(kGr, "\xBA", {900});
    {  // r overlapping a sigma is re-cut; a piece read as capital iota-tonos takes small iota at its head
        Line line(kGr, {G{"\xF3", {}, 12, 12}, G{"r", {}, 10, 12, 0, false, 8}});
        EXPECT_TRUE(GreekGlyphRules(Call(line, 1, 0)));
        EXPECT_EQ((*line).size(), 2);
        EXPECT_EQ(ClassCode(kGr, line.at(1)->candidates.classes[0]), 0xE9);
        ExpectConsistent(line);
        EXPECT_EQ(line.at(0)->left, 0);
        EXPECT_EQ(line.at(1)->right, 17);
        EXPECT_EQ(line.at(0)->right + 1, line.at(1)->left);
    }
    {  // T overlapping an r: one glyph when narrower than 1.3 x its height, whatever it reads
        Line line(kGr, {G{"T", {}, 10, 20}, G{"r", {}, 10, 14, 0, false, 6}});
        EXPECT_TRUE(GreekGlyphRules(Call(line, 0, 0)));
        EXPECT_EQ((*line).size(), 1);
        EXPECT_EQ(line.at(0)->right, 15);
        EXPECT_EQ(line.at(0)->flagsSource == kCutFlagsSource || line.at(0)->positionFlags == 0, true);
        ExpectConsistent(line);
        Line wide(kGr, {G{"T", {}, 10, 10}, G{"r", {}, 10, 10, 0, false, 6}});
        EXPECT_TRUE(GreekGlyphRules(Call(wide, 0, 0)));
        EXPECT_EQ((*wide).size(), 2);
    }
}

TEST_F(RecutTest, ThreeTouchingStrokesBecomeTwoGlyphs) {
    Script(kGr, "rn", {900, 950});
    // Three strokes over 9 columns (#...#...#), the middle row showing three
    // runs; each record holds its own three columns.
    Line line(kGr, {G{"r", {}, 3, 5, 0, false, 0}, G{"r", {}, 3, 5, 0, false, 3}, G{"r", {}, 4, 5, 0, false, 5}});
    ArtBitmap a({"#..", "#..", "#..", "#..", "#.."}), b({".#.", ".#.", ".#.", ".#.", ".#."}),
        c({"...#", "...#", "...#", "...#", "...#"});
    Line::Solid(line.at(0), &a);
    Line::Solid(line.at(1), &b);
    Line::Solid(line.at(2), &c);
    EXPECT_TRUE(GreekGlyphRules(Call(line, 0, 0)));
    EXPECT_EQ((*line).size(), 2);
    ExpectConsistent(line);
    // The same three strokes after a sigma they do not touch: still two glyphs.
    Line afterSigma(kGr, {G{"\xF3", {}, 3, 5, 0, false, 0}, G{"r", {}, 3, 5, 0, false, 10},
                          G{"r", {}, 3, 5, 0, false, 13}, G{"r", {}, 4, 5, 0, false, 15}});
    Line::Solid(afterSigma.at(1), &a);
    Line::Solid(afterSigma.at(2), &b);
    Line::Solid(afterSigma.at(3), &c);
    EXPECT_TRUE(GreekGlyphRules(Call(afterSigma, 1, 0)));
    EXPECT_EQ((*afterSigma).size(), 3);
    ExpectConsistent(afterSigma);
    // Two touching r are never re-cut.
    Line two(kGr, {G{"r", {}, 3, 5, 0, false, 0}, G{"r", {}, 3, 5, 0, false, 3}, G{"a", {}, 3, 5, 0, false, 6}});
    EXPECT_TRUE(GreekGlyphRules(Call(two, 0, 0)));
    EXPECT_EQ((*two).size(), 3);
    EXPECT_EQ(two.at(0)->right, 2);
}

TEST_F(RecutTest, RecutGlyphPairAndPromoteOrInsert) {
    Script(kGr, "a", {900});
    {  // c = 0: a one-column first piece
        Line line(kGr, {G{"a", {}, 6, 10}, G{"b", {}, 6, 10, 0, false, 6}});
        base::Rect16 box{};
        DriverBlock<uint8_t> u = UnionWithNextGlyph(&box, *line.at(0));
        ASSERT_NE(u, nullptr);
        EXPECT_TRUE(RecutGlyphPair(Ctx(), kTh, kTw, mask_, (*line).list(), line.at(0), u.get(), box, 0));
        EXPECT_EQ(line.at(0)->right - line.at(0)->left + 1, 1);
        EXPECT_EQ(line.at(1)->left, 1);
        EXPECT_EQ(line.at(1)->right, 11);
        ExpectConsistent(line);
    }
    {  // the second crop cannot be allocated: both records stay as they were
        Line line(kGr, {G{"a", {}, 6, 10}, G{"b", {}, 6, 10, 0, false, 6}});
        base::Rect16 box{};
        DriverBlock<uint8_t> u = UnionWithNextGlyph(&box, *line.at(0));
        ASSERT_NE(u, nullptr);
        uint8_t* before0 = line.at(0)->bitmap;
        uint8_t* before1 = line.at(1)->bitmap;
        FailDriverAllocationForTests(1);
        EXPECT_FALSE(RecutGlyphPair(Ctx(), kTh, kTw, mask_, (*line).list(), line.at(0), u.get(), box, 4));
        FailDriverAllocationForTests(-1);
        EXPECT_EQ(line.at(0)->bitmap, before0);
        EXPECT_EQ(line.at(1)->bitmap, before1);
        EXPECT_EQ(line.at(0)->right, 5);
        EXPECT_EQ(line.at(1)->left, 6);
        EXPECT_EQ(line.Best(), "ab");
        // A cut column outside the union changes nothing either.
        EXPECT_FALSE(RecutGlyphPair(Ctx(), kTh, kTw, mask_, (*line).list(), line.at(0), u.get(), box, 11));
    }
    {  // a full list of ten that lacks the class drops its tenth; the count stays 10
        CandidateList l{};
        l.count = 10;
        for (int i = 0; i < 10; ++i) {
            l.classes[i] = static_cast<uint16_t>(i);
            l.distances[i] = static_cast<uint16_t>(1000 + 10 * i);
        }
        EXPECT_EQ(PromoteOrInsertClass(l, 50), 1);
        EXPECT_EQ(l.count, 10);
        EXPECT_EQ(l.classes[0], 50);
        EXPECT_EQ(l.distances[0], 1000);
        EXPECT_EQ(l.classes[9], 8);
        EXPECT_EQ(PromoteOrInsertClass(l, 5), 1);
        EXPECT_EQ(l.classes[0], 5);
        EXPECT_EQ(l.count, 10);
    }
}

// Two solid blocks joined by a one-pixel bridge in column 14: one cut there
// (29 x 18: wider than 3/2 of its height).
ArtBitmap TwoBlocks() {
    std::vector<std::string> rows;
    for (int r = 0; r < 18; ++r) {
        std::string s = std::string(14, '#') + (r == 9 ? "#" : ".") + std::string(14, '#');
        rows.push_back(s);
    }
    return ArtBitmap(rows);
}

TEST_F(RecutTest, WideCutPerForm) {
    struct Row {
        InstanceId id;
        const char* name;
        int distance;          // what each piece reads 'U' at
        int piecesFinalStage;  // records after the run with the final-stage flag 1
    } rows[] = {
        {kGr, "Greek", 2400, 2},
        {kWeu, "Western European: U and U scored over 2300 refuse the cut", 2400, 1},
        {kWeu, "Western European: pieces scored 2000 are cut", 2000, 2},
    };
    const ArtBitmap blocks = TwoBlocks();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Script(row.id, "U", {row.distance}, 2550);
        for (uint8_t finalStage : {0, 1}) {
            Line line(row.id, {G{"WU", {3300, 3400}, 29, 18}});
            Line::Solid(line.at(0), &blocks);
            const ContextRuleCall call = Call(line, 0, finalStage);
            EXPECT_TRUE(row.id == kGr ? GreekGlyphRules(call) : WesternEuropeanGlyphRules(call));
            EXPECT_EQ((*line).size(), finalStage == 1 ? row.piecesFinalStage : 1);
            ExpectConsistent(line);
            if ((*line).size() == 2) {
                EXPECT_EQ(line.at(0)->left, 0);
                EXPECT_EQ(line.at(0)->right, 14);  // pieces share the cut column
                EXPECT_EQ(line.at(1)->left, 14);
                EXPECT_EQ(line.at(1)->right, 28);
            }
        }
    }
    // A glyph at most twice 2Tw/5 wide is never cut, whatever its shape;
    // nor is a wider one without any bend in its profiles.
    Script(kGr, "U", {2000}, 2550);
    for (int w : {10, 11, 29}) {
        Line plain(kGr, {G{"W", {3300}, w, 6}});
        EXPECT_EQ(CutWideGlyph(Ctx(), (*plain).list(), plain.at(0), kTh, kTw, mask_, WideCutForm::kGreek), 0) << w;
        EXPECT_EQ((*plain).size(), 1);
    }
    ArtBitmap bridged({"####.####", "#########", "####.####"});
    Line small(kGr, {G{"W", {3300}, 9, 3}});
    Line::Solid(small.at(0), &bridged);
    EXPECT_EQ(CutWideGlyph(Ctx(), (*small).list(), small.at(0), kTh, kTw, mask_, WideCutForm::kGreek), 0);
    // The pool has no record for the first piece: nothing changes.
    Line line(kGr, {G{"W", {3300}, 29, 18}});
    Line::Solid(line.at(0), &blocks);
    GlyphList& list = (*line).list();
    std::vector<GlyphRecord*> taken;
    while (GlyphRecord* r = AllocGlyphListRecord(list, Rect16{0, 0, 0, 0}, 0, kLevelGlyph, nullptr, nullptr, nullptr,
                                                 nullptr)) {
        taken.push_back(r);
    }
    EXPECT_EQ(CutWideGlyph(Ctx(), list, line.at(0), kTh, kTw, mask_, WideCutForm::kGreek), 0);
    EXPECT_EQ((*line).size(), 1);
    EXPECT_EQ(line.at(0)->right, 28);
    for (GlyphRecord* r : taken) ReleaseGlyphRecord(list, r);
}

TEST_F(RecutTest, WesternEuropeanStrokeBeforeAColonJoinsOnlyIntoF) {
    struct Row {
        const char* name;
        const char* script;  // the class the union reads best
        int records;
    } rows[] = {{"the union reads F", "F", 1}, {"the union reads E", "E", 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Script(kWeu, row.script, {900}, 2550);
        Line line(kWeu, {G{"I", {}, 3, 20}, G{":", {}, 4, 14, 0, false, 4, 6}});
        EXPECT_TRUE(WesternEuropeanGlyphRules(Call(line, 0, 0)));
        EXPECT_EQ((*line).size(), row.records);
        ExpectConsistent(line);
    }
}

TEST_F(RecutTest, PercentJoinGivesThePlaceholderWhenTheUnionCannotBeRead) {
    // No model loaded for the instance: the join happens, the record reads the placeholder.
    api::ResetEngineStateForTests();
    InitClassTables(kGr);
    AlphabeticLineContext ctx{};
    ctx.instance = kGr;
    ctx.typicalHeight = kTh;
    ctx.typicalWidth = kTw;
    Line line(kGr, {G{"o", {}, 8, 8, 0, false, 0, 12}, G{"/", {}, 6, 20, 0, false, 9, 0},
                    G{"o", {}, 8, 8, 0, false, 16, 0}});
    EXPECT_TRUE(JoinPercentSign(ctx, (*line).list(), line.at(0), kTh, kTw, 0, mask_));
    EXPECT_EQ((*line).size(), 1);
    EXPECT_EQ(line.at(0)->candidates.count, 1);
    EXPECT_EQ(line.at(0)->candidates.classes[0], kSeparatorCode);
    EXPECT_EQ(line.at(0)->candidates.distances[0], kSeparatorPlaceholderDistance);
    EXPECT_EQ(line.at(0)->separator, 1);
    ExpectConsistent(line);
}

// ---------------------------------------------------------------------------
// The Italian accent promotion, one row per sub-language form.

TEST_F(NewerContext, AccentedVowelsOnItalianLinesOnly) {
    struct Row {
        int16_t sub;
        const char* name;
        const char* expected;
    } rows[] = {
        {5, "Italian", "\xE0\xF2o" "a"},
        {2, "French", "aoo" "a"},
        {3, "German", "aoo" "a"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Line line(kWeu, {G{"ab", {}, 10, 10, kPosRaised | kPosSmallMark}, G{"ob", {}, 10, 10, kPosRaised | kPosFlatMark},
                         G{"ob", {}, 10, 10, kPosSmallMark}, G{"ab", {}, 10, 10, kPosRaised}});
        AlphabeticLineContext ctx{};
        ctx.instance = kWeu;
        ctx.subLanguage = row.sub;
        PromoteAccentedVowelClasses(ctx, (*line).line());
        EXPECT_EQ(line.Best(), row.expected);
        EXPECT_EQ(line.at(0)->candidates.count, 2);  // the list keeps its length
    }
}

// ---------------------------------------------------------------------------
// The o-umlaut recovery on a rendered o with its two dots, with the
// instance's trained models.

class OUmlautTest : public ::testing::Test {
  protected:
    void SetUp() override {
        api::ResetEngineStateForTests();
        if (EmbeddedModelSet(kWeu, false).size == 0) GTEST_SKIP() << "the weu model set is not in this build";
        ASSERT_EQ(EngineInit(kWeu, 3), 1);
        ASSERT_EQ(LoadEmbeddedModelSets(kWeu), ModelError::kOk);
    }
    void TearDown() override {
        EngineRelease(kWeu);
        api::ResetEngineStateForTests();
    }
};

// Connected ink components of a 1-bit image: their boxes (y up) and byte bitmaps.
struct Component {
    base::Rect16 box{};
    std::vector<uint8_t> bytes;
};

std::vector<Component> Components(const base::DibImage& dib) {
    const int w = dib.Width(), h = dib.Height();
    std::vector<int> label(static_cast<size_t>(w * h), -1);
    std::vector<Component> out;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!testing::Ink(dib, x, y) || label[static_cast<size_t>(y * w + x)] >= 0) continue;
            const int id = static_cast<int>(out.size());
            std::vector<std::pair<int, int>> stack{{x, y}}, pixels;
            label[static_cast<size_t>(y * w + x)] = id;
            while (!stack.empty()) {
                auto [px, py] = stack.back();
                stack.pop_back();
                pixels.push_back({px, py});
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = px + dx, ny = py + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h || !testing::Ink(dib, nx, ny)) continue;
                        int& l = label[static_cast<size_t>(ny * w + nx)];
                        if (l >= 0) continue;
                        l = id;
                        stack.push_back({nx, ny});
                    }
                }
            }
            Component c;
            int l = w, r = -1, b = h, t = -1;
            for (auto [px, py] : pixels) {
                l = std::min(l, px), r = std::max(r, px), b = std::min(b, py), t = std::max(t, py);
            }
            c.box = base::Rect16{static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r),
                                 static_cast<int16_t>(b)};
            c.bytes.assign(static_cast<size_t>((r - l + 1) * (t - b + 1)), 0xFF);
            for (auto [px, py] : pixels) c.bytes[static_cast<size_t>((py - b) * (r - l + 1) + (px - l))] = 0;
            out.push_back(std::move(c));
        }
    }
    std::sort(out.begin(), out.end(), [](const Component& a, const Component& b) {
        return a.box.bottom != b.box.bottom ? a.box.bottom < b.box.bottom : a.box.left < b.box.left;
    });
    return out;
}

TEST_F(OUmlautTest, AnOWithTwoDotsAboveBecomesOneOUmlautWhoseBitmapMatchesItsBox) {
    const std::string font = testsupport::FindFont("LiberationSerif-Regular.ttf");
    if (font.empty()) GTEST_SKIP() << "Liberation Serif is not installed";
    struct Row {
        const char* utf8;
        const char* own;      // the glyph's own reading
        uint16_t expected;    // the code it ends as
    } rows[] = {
        {"\xC3\xB6", "o", 0xF6},   // ö
        {"\xC3\x96", "O", 0xD6},   // Ö
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.own);
        base::DibImage dib;
        testsupport::GreyImage grey;
        ASSERT_TRUE(testing::RenderAndBinarise(row.utf8, font, 48, dib, &grey));
        if (const char* out = std::getenv("LEXISCOPE_TEST_PNG_DIR"); out != nullptr) {
            testsupport::WritePng(std::string(out) + "/o_umlaut_" + row.own + ".png", grey);
        }
        std::vector<Component> parts = Components(dib);
        ASSERT_EQ(parts.size(), 3u);  // the body lowest, then the two dots left to right
        std::vector<GlyphSpec> specs;
        const char* codes[] = {row.own, ".", "."};
        for (int i = 0; i < 3; ++i) {
            const base::Rect16 b = parts[static_cast<size_t>(i)].box;
            GlyphSpec s{b.left, b.top, b.right, b.bottom};
            s.classes = {Cls(kWeu, static_cast<uint8_t>(codes[i][0]))};
            s.distances = {1200};
            specs.push_back(s);
        }
        SyntheticLine line(specs);
        for (int i = 0; i < 3; ++i) {
            GlyphRecord* g = line.at(i);
            const auto& bytes = parts[static_cast<size_t>(i)].bytes;
            g->bitmap = static_cast<uint8_t*>(std::malloc(bytes.size()));
            std::memcpy(g->bitmap, bytes.data(), bytes.size());
        }
        ScopedContext scoped(kWeu);
        scoped.context.subLanguage = 3;
        const ClassMask mask = LineClassMask(kWeu, 7, 3);
        GlyphRecord* g = line.at(0);
        const ContextRuleCall call{scoped.context, line.list(), g, g->candidates, 0, 0, 0, 0, 40, 28, 0, 0,
                                   mask, dib.Mutable(), 0};
        ASSERT_TRUE(WesternEuropeanGlyphRules(call));
        ASSERT_EQ(line.size(), 1);
        EXPECT_EQ(ClassCode(kWeu, g->candidates.classes[0]), row.expected);
        EXPECT_EQ(g->bottom, parts[0].box.bottom);
        EXPECT_EQ(g->top, std::max(parts[1].box.top, parts[2].box.top));
        EXPECT_EQ(g->left, parts[0].box.left);
        EXPECT_EQ(g->right, parts[0].box.right);
        const int w = g->right - g->left + 1, h = g->top - g->bottom + 1;
        int ink = 0;
        for (const Component& c : parts) ink += static_cast<int>(std::count(c.bytes.begin(), c.bytes.end(), 0));
        EXPECT_EQ(g->inkCount, ink);
        EXPECT_EQ(std::count(g->bitmap, g->bitmap + w * h, 0), ink);
        // Every ink pixel of the bitmap is ink of the line image at its place.
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                EXPECT_EQ(g->bitmap[y * w + x] == 0, testing::Ink(dib, g->left + x, g->bottom + y)) << x << "," << y;
            }
        }
    }
}

TEST_F(OUmlautTest, MarksBesideTheGlyphOrACutPastTheImageLeaveItAlone) {
    base::DibImage dib = testing::BlankDib(40, 30);
    for (int x = 5; x < 15; ++x) {
        for (int y = 2; y < 12; ++y) testing::SetInk(dib, x, y);
    }
    struct Row {
        const char* name;
        int markLeft;   // the marks' left edge
        int markTop;    // their top
    } rows[] = {
        {"marks sticking out to the right", 12, 18},
        {"marks reaching past the top of the image", 6, 40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SyntheticLine line({GlyphSpec{5, 11, 14, 2, {Cls(kWeu, 'O')}, {1200}},
                            GlyphSpec{static_cast<int16_t>(row.markLeft), static_cast<int16_t>(row.markTop),
                                      static_cast<int16_t>(row.markLeft + 2), 14, {Cls(kWeu, '.')}, {1200}},
                            GlyphSpec{static_cast<int16_t>(row.markLeft + 3), static_cast<int16_t>(row.markTop),
                                      static_cast<int16_t>(row.markLeft + 5), 14, {Cls(kWeu, '.')}, {1200}}});
        for (int i = 0; i < 3; ++i) Line::Solid(line.at(i));
        ScopedContext scoped(kWeu);
        const ClassMask mask{7, nullptr, 0};
        GlyphRecord* g = line.at(0);
        const ContextRuleCall call{scoped.context, line.list(), g, g->candidates, 0, 0, 0, 0, 20, 14, 0, 0,
                                   mask, dib.Mutable(), 0};
        EXPECT_TRUE(WesternEuropeanGlyphRules(call));  // a cut clipped at the image is read; no crash, no failure
        EXPECT_EQ(line.size(), 3);
        EXPECT_EQ(g->top, 11);
    }
}

}  // namespace
}  // namespace lexiscope::alphabetic
