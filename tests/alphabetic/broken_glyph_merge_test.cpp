// Second-generation merge passes: the word texts and the word test of a
// merge, the broken-glyph pass with its character rules and the narrow-pair
// pass, each as a table with a row per instance form (Greek, Cyrillic,
// Turkish, letters-and-digits, Western European) on hand-made glyph lines
// whose unions are read by a script; then broken letters of a rendered
// German line read through the Western European pipeline.
#include "engine/alphabetic/broken_glyph_merge.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/embedded_models.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/glyph_merge.h"
#include "engine/alphabetic/instances/western_european_words.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/line_pipeline.h"
#include "engine/alphabetic/line_result.h"
#include "engine/alphabetic/word_services.h"
#include "engine/api/engine_reset.h"
#include "engine/base/engine_state.h"
#include "tests/alphabetic/line_fixtures.h"
#include "tests/alphabetic/synthetic_line.h"
#include "tests/alphabetic/weu_line_fixture.h"
#include "tools/render/render.h"
#include "tools/wordlists/word_list_builder.h"

namespace lexiscope::alphabetic {
namespace {

using testing::GlyphSpec;
using testing::SyntheticLine;

constexpr ClassMask kAllClasses{7, nullptr, 0};
// Typical glyph size of the hand-made lines.
constexpr int kTw = 20;
constexpr int kTh = 30;

const MergeFormTraits* const kForms[] = {&kGreekMergeForm, &kCyrillicMergeForm, &kTurkishMergeForm,
                                         &kLettersDigitsMergeForm, &kWesternEuropeanMergeForm};

const char* FormName(const MergeFormTraits& f) {
    switch (f.form) {
        case MergeForm::kGreek: return "Greek";
        case MergeForm::kCyrillic: return "Cyrillic";
        case MergeForm::kTurkish: return "Turkish";
        case MergeForm::kLettersDigits: return "letters-and-digits";
        case MergeForm::kWesternEuropean: return "Western European";
    }
    return "?";
}

// The words the scripted word test accepts.
std::set<std::string>& Words() {
    static std::set<std::string> words;
    return words;
}
int ScriptedWordTest(InstanceId, int16_t, const char* word) { return Words().count(word) != 0 ? 1 : -1; }

// True when the instance has a class for every character of text.
bool HasClasses(InstanceId id, const std::string& text) {
    for (char c : text) {
        const int cls = ClassOfCode(id, static_cast<uint8_t>(c));
        if (cls < 0 || cls >= ClassTables(id).classCount) return false;
    }
    return true;
}

// One piece of a hand-made line: box (y upward), reading, distance, flags.
struct Piece {
    int left, top, right, bottom;
    char ch;  // '_' for a word-space record
    int dist = 1000;
    uint16_t flags = 0;
};

// A union whose box spans columns left..right reads ch at dist; a box read
// several times takes the readings in turn (the last one repeats).
struct UnionReading {
    int left, right;
    char ch;
    int dist;
};

// Pieces of equal height side by side, touching: one per character of text,
// each width wide, from x = 10, rows 10..30.
std::vector<Piece> Row(const std::string& text, int dist = 500, int width = 5) {
    std::vector<Piece> pieces;
    int x = 10;
    for (char c : text) {
        pieces.push_back(Piece{x, 30, x + width - 1, 10, c, dist});
        x += width;
    }
    return pieces;
}

struct LineRun {
    std::string reading;  // best characters, '_' for a separator
    bool result = false;
    std::vector<int> inkErrors;  // positions whose ink count disagrees with the bitmap
    std::vector<int> distances;  // first distances
};

// Runs a pass of the form over the pieces with the union readings and the
// word list; failTrials makes every trial fail (out of memory).
LineRun RunPass(const MergeFormTraits& form, const std::vector<Piece>& pieces,
                const std::vector<UnionReading>& readings, const std::set<std::string>& words, bool narrow = false,
                uint8_t italic = 0, bool failTrials = false, MergeWordTest test = ScriptedWordTest,
                int16_t mode = 1) {
    const InstanceId id = form.instance;
    InitClassTables(id);
    Words() = words;
    std::vector<GlyphSpec> specs;
    for (const Piece& p : pieces) {
        GlyphSpec s{static_cast<int16_t>(p.left), static_cast<int16_t>(p.top), static_cast<int16_t>(p.right),
                    static_cast<int16_t>(p.bottom)};
        if (p.ch == '_') {
            s.separator = true;
            s.classes = {32};
            s.distances = {1};
        } else {
            s.classes = {static_cast<uint16_t>(ClassOfCode(id, static_cast<uint8_t>(p.ch)))};
            s.distances = {static_cast<uint16_t>(p.dist)};
        }
        specs.push_back(s);
    }
    SyntheticLine line(specs);
    int i = 0;
    for (GlyphRecord* g = line.line()->firstChild; g != nullptr; g = g->next, ++i) {
        const size_t n = size_t(g->right - g->left + 1) * size_t(g->top - g->bottom + 1);
        g->bitmap = static_cast<uint8_t*>(std::malloc(n));
        std::memset(g->bitmap, 0, n);
        g->inkCount = static_cast<int32_t>(n);
        g->positionFlags = pieces[i].flags;
        g->candidates.marker = 1;
    }
    std::map<std::pair<int, int>, int> seen;
    MergeFormTestHooks hooks;
    hooks.classifyTrial = [&](const base::Rect16& box, const uint8_t*, CandidateList& out) {
        if (failTrials) return false;
        const int k = seen[{box.left, box.right}]++;
        const UnionReading* found = nullptr;
        int j = 0;
        for (const UnionReading& r : readings) {
            if (r.left != box.left || r.right != box.right) continue;
            found = &r;
            if (j++ == k) break;
        }
        out.count = 1;
        out.marker = 1;
        out.classes[0] = static_cast<uint16_t>(ClassOfCode(id, found != nullptr ? static_cast<uint8_t>(found->ch) : 'x'));
        out.distances[0] = static_cast<uint16_t>(found != nullptr ? found->dist : 9000);
        return true;
    };
    hooks.trialFlags = [](const base::Rect16&) -> uint16_t { return 0; };
    SetMergeFormTestHooks(&hooks);
    AlphabeticLineContext context;
    context.instance = id;
    context.typicalWidth = kTw;
    context.typicalHeight = kTh;
    LineRun run;
    run.result = narrow ? MergeNarrowPairsForm(form, context, line.line(), line.list(), kTw, kTh, italic, kAllClasses,
                                               mode, test)
                        : MergeBrokenGlyphsForm(form, context, line.line(), line.list(), kTw, kTh, italic,
                                                kAllClasses, mode, test);
    SetMergeFormTestHooks(nullptr);
    i = 0;
    for (GlyphRecord* g = line.line()->firstChild; g != nullptr; g = g->next, ++i) {
        run.reading += g->separator ? '_' : static_cast<char>(ClassCode(id, g->candidates.classes[0]) & 0xFF);
        run.distances.push_back(g->candidates.distances[0]);
        const int64_t size = int64_t(g->right - g->left + 1) * (g->top - g->bottom + 1);
        if (g->bitmap != nullptr && g->inkCount != std::count(g->bitmap, g->bitmap + size, 0)) {
            run.inkErrors.push_back(i);
        }
    }
    return run;
}

// A word of n letters 'o' (read confidently) with the pair "cl" at letters
// 3 and 4 (at 2000 each), as pieces and as the word with 'd' for the pair.
std::vector<Piece> WordWithBrokenD(int letters, std::string* merged, std::string* unmerged) {
    std::string text(static_cast<size_t>(letters), 'o');
    text[2] = 'c';
    text[3] = 'l';
    std::vector<Piece> pieces = Row(text);
    pieces[2].dist = pieces[3].dist = 2000;
    *unmerged = text;
    *merged = text.substr(0, 2) + "d" + text.substr(4);
    return pieces;
}

// ---------------------------------------------------------------------------
// Merge primitives: word texts and the word test
// ---------------------------------------------------------------------------

TEST(MergeFormPrimitives, WordTextLeavesOutThePieceAndFoldsOnlyItsCapitals) {
    struct Case {
        const char* name;
        std::string text;  // the pieces' readings
        int glyph;         // the glyph whose word is taken
        std::string expectedText[5];  // per form, in kForms order
        int expectedIndex;
    };
    const Case cases[] = {
        // Six glyphs, the third and fourth two strokes: the successor's
        // letter lands at index 2, the text has 5 letters.
        {"six-glyph word", "abIlcd", 2, {"ablcd", "ablcd", "ablcd", "ablcd", "ablcd"}, 2},
        // A separator class ends the word (none in letters-and-digits).
        {"word ends at !", "ab!cd", 0, {"b", "b", "b", "", "b"}, 0},
        // Greek capital alpha (0xC1) and Cyrillic capital A (0xC0) stay; the
        // Western European form folds 0xC0..0xDE.
        {"code-page capital", "A\xC1z", 2, {"a\xC1", "a\xC1", "", "", "a\xE1"}, 2},
    };
    for (const Case& c : cases) {
        for (size_t f = 0; f < std::size(kForms); ++f) {
            const MergeFormTraits& form = *kForms[f];
            InitClassTables(form.instance);
            if (!HasClasses(form.instance, c.text)) continue;  // the instance lacks a character
            std::vector<GlyphSpec> specs;
            for (size_t i = 0; i < c.text.size(); ++i) {
                GlyphSpec s{static_cast<int16_t>(10 * i), 30, static_cast<int16_t>(10 * i + 5), 10};
                s.classes = {static_cast<uint16_t>(ClassOfCode(form.instance, static_cast<uint8_t>(c.text[i])))};
                s.distances = {1000};
                specs.push_back(s);
            }
            SyntheticLine line(specs);
            char text[kMergeFormTextCapacity];
            int index = -9, length = -9;
            FormWordTextAroundGlyph(form, line.at(c.glyph), text, &index, &length);
            const std::string& expected = c.expectedText[f];
            EXPECT_EQ(std::string(text), expected) << c.name << " / " << FormName(form);
            EXPECT_EQ(length, static_cast<int>(expected.size())) << c.name << " / " << FormName(form);
            EXPECT_EQ(index, c.expectedIndex) << c.name << " / " << FormName(form);
        }
    }
}

TEST(MergeFormPrimitives, ExtractMergeWordSkipsWordEndsAndKeepsTheFormsLength) {
    for (const MergeFormTraits* form : kForms) {
        InitClassTables(form->instance);
        // 40 letters: the text keeps the form's letters, the walk reaches the end.
        std::vector<GlyphSpec> specs;
        for (int i = 0; i < 40; ++i) {
            GlyphSpec s{static_cast<int16_t>(10 * i), 30, static_cast<int16_t>(10 * i + 5), 10};
            s.classes = {static_cast<uint16_t>(ClassOfCode(form->instance, 'B'))};
            specs.push_back(s);
        }
        specs.push_back(GlyphSpec{500, 30, 505, 10, {32}, {1}, true});
        specs.push_back(GlyphSpec{510, 30, 515, 10, {static_cast<uint16_t>(ClassOfCode(form->instance, 'c'))}});
        SyntheticLine line(specs);
        char text[kMergeFormTextCapacity];
        GlyphRecord* first = nullptr;
        GlyphRecord* after = nullptr;
        EXPECT_EQ(FormExtractMergeWord(*form, line.at(0), &first, &after, text), 1);
        EXPECT_EQ(std::string(text), std::string(static_cast<size_t>(form->wordLetters), 'b')) << FormName(*form);
        EXPECT_EQ(first, line.at(0));
        EXPECT_EQ(after, line.at(41)) << FormName(*form);  // the record after the separator
        EXPECT_EQ(FormExtractMergeWord(*form, line.at(41), &first, &after, text), 1);
        EXPECT_EQ(std::string(text), "c");
        EXPECT_EQ(after, nullptr);
    }
}

TEST(MergeFormPrimitives, AcceptMergeByDictionaryTable) {
    struct Case {
        const char* name;
        std::string text;   // the pieces' readings; the pair is at `pair`, `pair` + 1
        int pair;
        char merged;
        int mergedDist;
        int pieceDist[2];
        int sameRowGap;
        int limit;
        std::string word;   // the one word of the list
        bool accepted;
    };
    const Case cases[] = {
        {"listed word", "abIlcd", 2, 'l', 1500, {2000, 2000}, 0, 2100, "ablcd", true},
        {"word not listed", "abIlcd", 2, 'l', 1500, {2000, 2000}, 0, 2100, "other", false},
        {"two letters after merging", "aIl", 1, 'l', 1500, {2000, 2000}, 0, 2100, "al", false},
        {"11 letters: below limit + 300", "abcdefghIlkl", 8, 'l', 2350, {2500, 2500}, 0, 2100, "abcdefghlkl", true},
        {"10 letters: not below limit", "abcdefgIlkl", 7, 'l', 2150, {2500, 2500}, 0, 2100, "abcdefglkl", false},
        {"10 letters: below limit", "abcdefgIlkl", 7, 'l', 2050, {2500, 2500}, 0, 2100, "abcdefglkl", true},
        {"a piece reads o, merged 1.3 times worse", "abocd", 2, 'o', 1300, {1000, 2000}, 0, 2100, "abod", false},
        {"a piece reads o, merged 1.2 times worse", "abocd", 2, 'o', 1200, {1000, 2000}, 0, 2100, "abod", true},
        {"a piece reads o, worse and rows apart", "abocd", 2, 'o', 1200, {1000, 2000}, 2, 2100, "abod", false},
        {"symbol piece, same-row gap 4", "ab(lcd", 2, 'l', 1500, {2000, 2000}, 4, 2100, "ablcd", false},
        {"symbol piece, same-row gap 3", "ab(lcd", 2, 'l', 1500, {2000, 2000}, 3, 2100, "ablcd", true},
    };
    for (const Case& c : cases) {
        for (const MergeFormTraits* form : kForms) {
            const InstanceId id = form->instance;
            InitClassTables(id);
            if (!HasClasses(id, c.text)) continue;  // letters-and-digits has no '('
            std::vector<GlyphSpec> specs;
            for (size_t i = 0; i < c.text.size(); ++i) {
                GlyphSpec s{static_cast<int16_t>(10 * i), 30, static_cast<int16_t>(10 * i + 5), 10};
                s.classes = {static_cast<uint16_t>(ClassOfCode(id, static_cast<uint8_t>(c.text[i])))};
                const int k = static_cast<int>(i) - c.pair;
                s.distances = {static_cast<uint16_t>(k == 0 || k == 1 ? c.pieceDist[k] : 800)};
                specs.push_back(s);
            }
            SyntheticLine line(specs);
            CandidateList merged{};
            merged.count = 1;
            merged.classes[0] = static_cast<uint16_t>(ClassOfCode(id, static_cast<uint8_t>(c.merged)));
            merged.distances[0] = static_cast<uint16_t>(c.mergedDist);
            Words() = {c.word};
            EXPECT_EQ(FormAcceptMergeByDictionary(*form, line.at(c.pair), line.at(c.pair + 1), c.sameRowGap, c.limit,
                                                  merged, 1, ScriptedWordTest),
                      c.accepted)
                << c.name << " / " << FormName(*form);
        }
    }
}

// ---------------------------------------------------------------------------
// The broken-glyph pass
// ---------------------------------------------------------------------------

TEST(MergeBrokenGlyphsForm, EdgeCasesPerForm) {
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        std::vector<UnionReading> readings;
        std::set<std::string> words;
        std::string expected;
    };
    std::string d15, c15, d14, c14, d31, c31, d30, c30;
    const std::vector<Piece> fifteen = WordWithBrokenD(15, &d15, &c15);
    const std::vector<Piece> fourteen = WordWithBrokenD(14, &d14, &c14);
    const std::vector<Piece> thirtyOne = WordWithBrokenD(31, &d31, &c31);
    const std::vector<Piece> thirty = WordWithBrokenD(30, &d30, &c30);
    auto doubtful = [](std::vector<Piece> p) {
        for (Piece& x : p) x.dist = 2000;
        return p;
    };
    for (const MergeFormTraits* form : kForms) {
        const bool weu = form->form == MergeForm::kWesternEuropean;
        const std::vector<Case> cases = {
            {"word in the list: unchanged", doubtful(Row("cl")), {{10, 19, 'd', 900}}, {"cl"}, "cl"},
            {"word not in the list: joined", doubtful(Row("cl")), {{10, 19, 'd', 900}}, {}, "d"},
            // One letter above the other: the union is narrower than 5/3 of
            // the wider piece (an i from its dot and stroke) ...
            {"dot over stroke", {{10, 32, 14, 28, 'l', 2000}, {10, 22, 14, 10, 'l', 2000}}, {{10, 14, 'i', 900}}, {},
             "i"},
            // ... or not: the small piece lies beside the larger one's top.
            {"mark beside, above", {{10, 32, 14, 29, 'l', 2000}, {16, 28, 18, 9, 'l', 2000}},
             {{10, 18, 'i', 900}}, {}, "ll"},
            // A union 1.8 th wide (54 columns) never passes the gate; 53 does.
            {"union 1.8 th wide", {{10, 30, 36, 10, 'c', 2000}, {37, 30, 63, 10, 'l', 2000}}, {{10, 63, 'd', 900}},
             {}, "cl"},
            {"union just narrower", {{10, 30, 36, 10, 'c', 2000}, {37, 30, 62, 10, 'l', 2000}},
             {{10, 62, 'd', 900}}, {}, "d"},
            // The second piece fits better with the third: (a, c) is left,
            // then c joins l.
            {"second fits the third", {{10, 30, 14, 10, 'a', 1700}, {15, 30, 19, 10, 'c', 2000},
                                        {20, 30, 24, 10, 'l', 2000}},
             {{10, 19, 'o', 1500}, {15, 24, 'd', 800}}, {}, "ad"},
            // A two-piece merge is tested again at once with the next glyph.
            {"merged glyph tested again", doubtful(Row("III")),
             {{10, 19, 'n', 900}, {10, 24, 'x', 9000}, {10, 24, 'm', 800}}, {}, "m"},
            // Three pieces read best together.
            {"three pieces", doubtful(Row("III")), {{10, 19, 'n', 1500}, {15, 24, 'n', 1400}, {10, 24, 'm', 900}},
             {}, "m"},
            // 't' 't' never passes the gate; the word test may still join them.
            {"t t by the word test", {{10, 30, 14, 10, 'o', 500}, {15, 30, 19, 10, 't', 2000},
                                      {20, 30, 24, 10, 't', 2000}, {25, 30, 29, 10, 'o', 500}},
             {{15, 24, 'n', 1500}}, {"ono"}, "ono"},
            {"t t not listed", {{10, 30, 14, 10, 'o', 500}, {15, 30, 19, 10, 't', 2000},
                                {20, 30, 24, 10, 't', 2000}, {25, 30, 29, 10, 'o', 500}},
             {{15, 24, 'n', 900}}, {}, "otto"},
            // Longer than the form looks up: counts as not found, so examined.
            {"15-letter word listed", fifteen, {{20, 29, 'd', 900}}, {c15}, weu ? c15 : d15},
            {"14-letter word listed", fourteen, {{20, 29, 'd', 900}}, {c14}, c14},
            {"31-letter word listed", thirtyOne, {{20, 29, 'd', 900}}, {c31}, d31},
            {"30-letter word listed", thirty, {{20, 29, 'd', 900}}, {c30}, weu ? c30 : d30},
        };
        for (const Case& c : cases) {
            const LineRun run = RunPass(*form, c.pieces, c.readings, c.words);
            EXPECT_TRUE(run.result) << c.name << " / " << FormName(*form);
            EXPECT_EQ(run.reading, c.expected) << c.name << " / " << FormName(*form);
            EXPECT_TRUE(run.inkErrors.empty()) << c.name << " / " << FormName(*form);
        }
    }
}

TEST(MergeBrokenGlyphsForm, FailedTrialEndsThePassWithoutHalfMergedRecords) {
    for (const MergeFormTraits* form : kForms) {
        std::vector<Piece> pieces = Row("cl", 2000);
        const LineRun run = RunPass(*form, pieces, {{10, 19, 'd', 900}}, {}, false, 0, /*failTrials*/ true);
        EXPECT_FALSE(run.result) << FormName(*form);
        EXPECT_EQ(run.reading, "cl") << FormName(*form);
        EXPECT_TRUE(run.inkErrors.empty()) << FormName(*form);
        const LineRun narrow = RunPass(*form, Row("ocl", 2000), {}, {"odd"}, true, 0, true);
        EXPECT_FALSE(narrow.result) << FormName(*form);
        EXPECT_EQ(narrow.reading, "ocl") << FormName(*form);
    }
}

// ---------------------------------------------------------------------------
// Character rules of the broken-glyph pass
// ---------------------------------------------------------------------------

TEST(MergeCharacterRules, RulesPerForm) {
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        std::vector<UnionReading> readings;
        // Expected reading per form in kForms order; "" where the instance
        // has no class for a character of the case (the rule cannot hold).
        std::string expected[5];
    };
    // Windows-1253 Greek: E tonos, guillemet; Windows-1251: yeru, soft sign.
    const char kEpsilonTonos = '\xB8', kGuillemet = '\xAB', kYeru = '\xFB', kSoftSign = '\xFC';
    const std::vector<Case> cases = {
        // An apostrophe 2 px left of E with its top 2 rows above E's: sent to
        // the union although both pieces read confidently; read as E tonos.
        {"accent before E", {{10, 32, 11, 27, '\'', 900}, {14, 30, 23, 10, 'E', 500}},
         {{10, 23, kEpsilonTonos, 1200}},
         {std::string(1, kEpsilonTonos), "", "", "", ""}},
        {"accent 5 rows above E", {{10, 35, 11, 30, '\'', 900}, {14, 30, 23, 10, 'E', 500}},
         {{10, 23, kEpsilonTonos, 1200}}, {"'E", "", "", "", ""}},
        {"< < read as guillemet", {{10, 25, 14, 15, '<', 900}, {15, 25, 19, 15, '<', 900}},
         {{10, 19, kGuillemet, 1800}}, {std::string(1, kGuillemet), "", "", "", ""}},
        {"< < guillemet too far", {{10, 25, 14, 15, '<', 900}, {15, 25, 19, 15, '<', 900}},
         {{10, 19, kGuillemet, 1950}}, {"<<", "", "", "", ""}},
        // Soft sign and a stroke 4 columns apart (gate condition 3 fails).
        {"soft sign + I", {{10, 30, 17, 10, kSoftSign, 900}, {22, 30, 25, 10, 'I', 900}},
         {{10, 25, kYeru, 2500}}, {"", std::string(1, kSoftSign) + "I", "", "", ""}},
        {"soft sign + t", {{10, 30, 17, 10, kSoftSign, 900}, {22, 30, 25, 10, 't', 900}},
         {{10, 25, kYeru, 2500}}, {"", std::string(1, kYeru), "", "", ""}},
        // Two apostrophes: Cyrillic judges them as a pair although the second
        // fits the x after it better; Turkish leaves the pair.
        {"two apostrophes", {{10, 30, 11, 24, '\'', 2000}, {13, 30, 14, 24, '\'', 2000}, {15, 30, 19, 10, 'x', 2000}},
         {{10, 14, '"', 1500}, {13, 19, 'k', 700}},
         {"'k", "\"x", "'k", "", "'k"}},
        // r n one column apart with the union worse than the pieces' mean: no m.
        {"r n apart, union worse", {{10, 30, 14, 10, 'r', 2000}, {16, 30, 20, 10, 'n', 2600}},
         {{10, 20, 'm', 2400}}, {"rn", "rn", "rn", "rn", "rn"}},
        // Touching with a low union score: m.
        {"r n touching", {{10, 30, 14, 10, 'r', 1700}, {14, 30, 19, 10, 'n', 1700}}, {{10, 19, 'm', 2000}},
         {"m", "m", "m", "m", "m"}},
        // A raised T M beside a tall letter is judged by the base verdict.
        {"raised T M", {{0, 39, 8, 10, 'H', 500, 0x04}, {10, 30, 15, 22, 'T', 500}, {16, 30, 21, 22, 'M', 500}},
         {{10, 21, 'Z', 400}}, {"HTM", "HTM", "HTM", "HZ", "HTM"}},
        // L from I and a full stop both well read: vetoed with a same-row gap
        // of 2, not with 1.
        {"I . same-row gap 2", {{10, 30, 13, 10, 'I', 1500}, {16, 13, 19, 10, '.', 1500}}, {{10, 19, 'L', 1000}},
         {"I.", "I.", "I.", "", "I."}},
        {"I . same-row gap 1", {{10, 30, 13, 10, 'I', 1500}, {15, 13, 18, 10, '.', 1500}}, {{10, 18, 'L', 1000}},
         {"L", "L", "L", "", "L"}},
        // Greek: M from two lambdas is refused (0xEB is a Cyrillic el there).
        {"lambda lambda", {{10, 30, 14, 10, '\xEB', 2000}, {15, 30, 19, 10, '\xEB', 2000}}, {{10, 19, 'M', 900}},
         {"\xEB\xEB", "M", "", "", ""}},
        // Greek: W from V and r scoring 1801 or worse with no same-row gap.
        {"V r", {{10, 30, 14, 10, 'V', 2500}, {15, 30, 19, 10, 'r', 2500}}, {{10, 19, 'W', 1900}},
         {"Vr", "W", "W", "W", "W"}},
        // Greek: two tall strokes are not a double quote.
        {"tall strokes", {{10, 30, 13, 10, 'l', 2000}, {14, 30, 17, 10, 'l', 2000}}, {{10, 17, '"', 900}},
         {"ll", "\"", "\"", "", "\""}},
        // Greek: pi from T and r, eta from r and a longer stroke.
        {"T r", {{10, 30, 14, 10, 'T', 1000}, {15, 30, 19, 10, 'r', 1000}}, {{10, 19, '\xD0', 1300}},
         {"\xD0", "Tr", "Tr", "", "Tr"}},
        {"r and a longer stroke", {{10, 30, 14, 15, 'r', 1000}, {15, 30, 17, 5, 'l', 1000}}, {{10, 17, '\xE7', 1500}},
         {"\xE7", "rl", "rl", "", "rl"}},
        // Raised commas: a Greek double quote (and the Western European mark
        // pair); not Cyrillic, whose quote pieces have flags 0x90 exactly.
        {"raised commas", {{10, 30, 12, 24, ',', 500, 0x80}, {14, 30, 16, 24, ',', 500, 0x80}},
         {{10, 16, '"', 1500}}, {"\"", ",,", ",,", "", "\""}},
        // Two short strokes side by side, read poorly: the Greek small-mark
        // pair, and Cyrillic quote pieces.
        {"short strokes", {{10, 16, 11, 10, 'l', 2400, 0x10}, {14, 16, 15, 10, 'l', 2400, 0x10}},
         {{10, 15, '"', 1000}}, {"\"", "\"", "ll", "", "ll"}},
        // The same strokes read well but placed as small marks: their fitting
        // scores are poor, their own distances are not, so the Greek pair stays.
        {"short strokes read well", {{10, 16, 11, 10, 'l', 1500, 0x10}, {14, 16, 15, 10, 'l', 1500, 0x10}},
         {{10, 15, '"', 1000}}, {"ll", "\"", "ll", "", "ll"}},
        // Cyrillic: two apostrophes read well are still joined into '"'.
        {"apostrophes read well", {{10, 30, 11, 24, '\'', 500}, {13, 30, 14, 24, '\'', 500}}, {{10, 14, '"', 1500}},
         {"''", "\"", "''", "", "''"}},
        // v v apart after a w: W.
        {"w v v", {{0, 30, 8, 10, 'w', 500}, {10, 30, 14, 10, 'v', 1900}, {16, 30, 20, 10, 'v', 1900}},
         {{10, 20, 'W', 2090}}, {"wW", "wW", "wW", "wvv", "wW"}},
        // K from a stroke and '<'; L from a stroke and '-'.
        {"l <", {{10, 30, 13, 10, 'l', 1000}, {14, 25, 19, 15, '<', 1000}}, {{10, 19, 'K', 1090}},
         {"K", "K", "K", "", "K"}},
        {"I -", {{10, 30, 13, 10, 'I', 1000}, {14, 12, 22, 10, '-', 1000}}, {{10, 22, 'L', 1300}},
         {"L", "L", "L", "", "L"}},
        // J from '.' and ')' after an opening bracket is refused.
        {"( . )", {{0, 30, 4, 10, '(', 500}, {10, 13, 13, 10, '.', 2000}, {14, 30, 18, 10, ')', 2000}},
         {{10, 18, 'J', 900}}, {"(.)", "(.)", "(.)", "", "(.)"}},
        {"a . )", {{0, 30, 4, 10, 'a', 500}, {10, 13, 13, 10, '.', 2000}, {14, 30, 18, 10, ')', 2000}},
         {{10, 18, 'J', 900}}, {"aJ", "aJ", "aJ", "", "aJ"}},
        // Western European: 7 from '"' and 1 is refused.
        {"\" 1", {{0, 30, 8, 10, 'a', 500}, {10, 30, 14, 25, '"', 2000}, {15, 30, 19, 10, '1', 2000}},
         {{10, 19, '7', 900}}, {"a7", "a7", "a7", "", "a\"1"}},
    };
    for (const Case& c : cases) {
        for (size_t f = 0; f < std::size(kForms); ++f) {
            const MergeFormTraits& form = *kForms[f];
            const std::string& expected = c.expected[f];
            if (expected.empty()) continue;
            InitClassTables(form.instance);
            std::string chars;
            for (const Piece& p : c.pieces) chars += p.ch;
            for (const UnionReading& u : c.readings) chars += u.ch;
            ASSERT_TRUE(HasClasses(form.instance, chars)) << c.name << " / " << FormName(form);
            const LineRun run = RunPass(form, c.pieces, c.readings, {});
            EXPECT_EQ(run.reading, expected) << c.name << " / " << FormName(form);
        }
    }
}

// ---------------------------------------------------------------------------
// The narrow-pair pass
// ---------------------------------------------------------------------------

TEST(MergeNarrowPairsForm, EdgeCasesPerForm) {
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        std::vector<UnionReading> readings;
        std::set<std::string> words;
        std::string expected;
        int mergedDistance;  // first distance of the merged glyph (-1: not checked)
    };
    // "oocl": the pair c l (columns 10 .. 9 + pairWidth) of a word whose
    // merged form "ood" has three letters.
    auto ocl = [](int pairWidth, int dist = 2000) {
        std::vector<Piece> p = {{0, 30, 4, 10, 'o', 500}, {5, 30, 9, 10, 'o', 500},
                                {10, 30, 10 + pairWidth / 2 - 1, 10, 'c', dist},
                                {10 + pairWidth / 2, 30, 9 + pairWidth, 10, 'l', dist}};
        return p;
    };
    std::string d15, c15, d31, c31, d14, c14;
    const std::vector<Piece> fifteen = WordWithBrokenD(15, &d15, &c15);
    const std::vector<Piece> fourteen = WordWithBrokenD(14, &d14, &c14);
    const std::vector<Piece> thirtyOne = WordWithBrokenD(31, &d31, &c31);
    std::string d12, c12;
    const std::vector<Piece> twelve = WordWithBrokenD(12, &d12, &c12);
    for (const MergeFormTraits* form : kForms) {
        const bool weu = form->form == MergeForm::kWesternEuropean;
        const std::vector<Case> cases = {
            {"all words listed", ocl(10), {{10, 19, 'd', 900}}, {"oocl", "ood"}, "oocl", -1},
            {"union th - 1 wide", ocl(29), {{10, 38, 'd', 900}}, {"ood"}, "ood", 900},
            {"union th wide", ocl(30), {{10, 39, 'd', 900}}, {"ood"}, "oocl", -1},
            {"two letters", {{5, 30, 9, 10, 'c', 2000}, {10, 30, 14, 10, 'l', 2000}}, {{5, 14, 'd', 900}}, {"d"},
             "cl", -1},
            {"two digits", {{0, 30, 4, 10, '1', 500}, {5, 30, 9, 10, '2', 500}, {10, 30, 14, 10, 'c', 2000},
                            {15, 30, 19, 10, 'l', 2000}},
             {{10, 19, 'd', 900}}, {"12d"}, "12cl", -1},
            {"merged 2200 kept", ocl(10, 2500), {{10, 19, 'd', 2200}}, {"ood"}, "ood", 2200},
            {"merged 2500 stored as 2300", ocl(10, 2600), {{10, 19, 'd', 2500}}, {"ood"}, "ood", 2300},
            {"merged 2700 in 3 letters", ocl(10, 2800), {{10, 19, 'd', 2700}}, {"ood"}, "oocl", -1},
            {"merged 2700 in 11 letters", twelve, {{20, 29, 'd', 2700}}, {d12}, d12, 2300},
            // The merged letter is a piece's letter, read 1.3 times worse.
            {"merged reads a piece's letter", {{0, 30, 4, 10, 'o', 500}, {5, 30, 9, 10, 'o', 500},
                                               {10, 30, 14, 10, 'o', 1000}, {15, 30, 19, 10, 'l', 2000}},
             {{10, 19, 'o', 1300}}, {"ooo"}, "oool", -1},
            {"merged reads a piece's letter, close", {{0, 30, 4, 10, 'o', 500}, {5, 30, 9, 10, 'o', 500},
                                                      {10, 30, 14, 10, 'o', 1000}, {15, 30, 19, 10, 'l', 2000}},
             {{10, 19, 'o', 1200}}, {"ooo"}, "ooo", -1},
            {"15 letters", fifteen, {{20, 29, 'd', 900}}, {d15}, weu ? d15 : c15, -1},
            {"14 letters", fourteen, {{20, 29, 'd', 900}}, {d14}, d14, -1},
            {"31 letters", thirtyOne, {{20, 29, 'd', 900}}, {d31}, c31, -1},
        };
        for (const Case& c : cases) {
            const LineRun run = RunPass(*form, c.pieces, c.readings, c.words, /*narrow*/ true);
            EXPECT_TRUE(run.result) << c.name << " / " << FormName(*form);
            EXPECT_EQ(run.reading, c.expected) << c.name << " / " << FormName(*form);
            if (c.mergedDistance >= 0 && run.reading == c.expected) {
                EXPECT_EQ(run.distances[2], c.mergedDistance) << c.name << " / " << FormName(*form);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Western European merge passes
// ---------------------------------------------------------------------------

TEST(WesternEuropeanMergeForm, RulesOfItsOwn) {
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        std::vector<UnionReading> readings;
        std::set<std::string> words;
        uint8_t italic;
        std::string expected;     // Western European
        std::string otherForms;   // Greek, Cyrillic, Turkish where they differ ("" not run)
    };
    std::string d20, c20, d12, c12;
    std::vector<Piece> twenty = WordWithBrokenD(20, &d20, &c20);
    std::vector<Piece> twelve = WordWithBrokenD(12, &d12, &c12);
    const std::vector<Case> cases = {
        // Only the word bonus lets 2200 pass: in a 20-letter word (limit
        // 2100 + 300) the Western European form has it, the others look up 14
        // letters at most.
        {"word bonus in 20 letters", twenty, {{20, 29, 'd', 2200}}, {d20}, 0, d20, c20},
        {"word bonus in 12 letters", twelve, {{20, 29, 'd', 2200}}, {d12}, 0, d12, d12},
        // Two full stops one above the other, raised and small: '"' although
        // the gate fails (both read confidently).
        {"stacked full stops", {{10, 33, 13, 30, '.', 500, 0x80}, {10, 27, 13, 24, '.', 500, 0x80}},
         {{10, 13, ':', 1500}}, {}, 0, "\"", ".."},
        // Commas with the quote flags are joined into '"'; 0x90 and 0x10 are not.
        {"commas 0x90 0x880", {{10, 30, 12, 25, ',', 500, 0x90}, {14, 30, 16, 25, ',', 500, 0x880}},
         {{10, 16, '"', 1500}}, {}, 0, "\"", ""},
        {"commas 0x90 0x10", {{10, 30, 12, 25, ',', 500, 0x90}, {14, 30, 16, 25, ',', 500, 0x10}},
         {{10, 16, '"', 1500}}, {}, 0, ",,", ""},
        // A full stop after three w and before a word space stays apart ...
        {"www. before a space", {{10, 30, 19, 10, 'w', 500}, {20, 30, 29, 10, 'w', 500}, {30, 30, 39, 10, 'w', 2000},
                                 {40, 13, 42, 10, '.', 500}, {50, 30, 55, 10, '_', 1}, {60, 30, 65, 10, 'a', 500}},
         {{30, 42, 'w', 1000}}, {}, 0, "www._a", "www_a"},
        // ... but not at the end of the line.
        {"www. at the line end", {{10, 30, 19, 10, 'w', 500}, {20, 30, 29, 10, 'w', 500}, {30, 30, 39, 10, 'w', 2000},
                                  {40, 13, 42, 10, '.', 500}},
         {{30, 42, 'w', 1000}}, {}, 0, "www", "www"},
        // A '"' that begins a word never passes the gate.
        {"quote begins a word", {{10, 30, 14, 20, '"', 2000}, {15, 30, 19, 10, 'I', 2000}}, {{10, 19, 'H', 900}}, {},
         0, "\"I", "H"},
        {"quote after a letter", {{0, 30, 8, 10, 'a', 500}, {10, 30, 14, 20, '"', 2000}, {15, 30, 19, 10, 'I', 2000}},
         {{10, 19, 'H', 900}}, {}, 0, "aH", "aH"},
        // 't' then 'i' side by side never passes the gate.
        {"t i", {{10, 30, 14, 10, 't', 2000}, {15, 30, 19, 10, 'i', 2000}}, {{10, 19, 'n', 900}}, {}, 0, "ti", "n"},
        // On an italic line two strokes are left to the rescues.
        {"italic l l", {{10, 30, 13, 10, 'l', 2000}, {14, 30, 17, 10, 'l', 2000}}, {{10, 17, 'H', 900}}, {}, 1, "ll",
         "H"},
        {"upright l l", {{10, 30, 13, 10, 'l', 2000}, {14, 30, 17, 10, 'l', 2000}}, {{10, 17, 'H', 900}}, {}, 0, "H",
         "H"},
        // m from n and 7 close together and scoring well.
        {"n 7", {{10, 30, 14, 10, 'n', 2000}, {15, 30, 19, 10, '7', 2000}}, {{10, 19, 'm', 2200}}, {}, 0, "m", "n7"},
    };
    for (const Case& c : cases) {
        const LineRun run = RunPass(kWesternEuropeanMergeForm, c.pieces, c.readings, c.words, false, c.italic);
        EXPECT_EQ(run.reading, c.expected) << c.name;
        EXPECT_TRUE(run.inkErrors.empty()) << c.name;
        if (c.otherForms.empty()) continue;
        for (const MergeFormTraits* form : {&kGreekMergeForm, &kCyrillicMergeForm, &kTurkishMergeForm}) {
            const LineRun other = RunPass(*form, c.pieces, c.readings, c.words, false, c.italic);
            EXPECT_EQ(other.reading, c.otherForms) << c.name << " / " << FormName(*form);
        }
    }
}

// ---------------------------------------------------------------------------
// Broken letters of a rendered line through the Western European pipeline
// ---------------------------------------------------------------------------

class WeuBrokenLetters : public testing::WeuLineFixture {
  protected:
    void TearDown() override {
        SetMergeFormTestHooks(nullptr);
        WeuLineFixture::TearDown();
    }

    void LoadGerman(const std::vector<std::string>& words) {
        WriteList("dict_ger.dat", words);
        WriteList("rootword_ger.dat", {"haus"});
        ASSERT_EQ(EngineInit(kWeu, weu::kGerman), 1);
        ASSERT_EQ(LoadEmbeddedModelSets(kWeu), ModelError::kOk);
    }

    static std::string Read(const base::BITMAPPTR& dib) { return ReadLine(dib, weu::kGerman); }
};

// "Bürger" in a serif face with a one-pixel white column through the u of
// the ü and through the g: both letters reach the recogniser in two pieces
// and the merge pass joins them again.
TEST_F(WeuBrokenLetters, BuergerWithWhiteColumnsReadsExactly) {
    struct Case {
        const char* font;
        int px;
        bool needsMerge;  // false: the split and context passes already mend it
    };
    const Case cases[] = {{"DejaVuSerif.ttf", 32, true}, {"LiberationSerif-Regular.ttf", 32, false}};
    LoadGerman({"B\xFCrger"});
    for (const Case& c : cases) {
        const std::string font = testsupport::FindFont(c.font);
        ASSERT_FALSE(font.empty()) << c.font;
        const testsupport::TextCoverage cov = testsupport::RenderTextCoverage("Bürger", font, c.px);
        ASSERT_EQ(cov.glyphBoxes.size(), 6u);
        const int margin = 12;
        testsupport::GreyImage grey(cov.coverage.width + 2 * margin, cov.coverage.height + 2 * margin, 255);
        testsupport::DrawCoverage(grey, cov, margin, margin, 0, 255);
        for (int letter : {1, 4}) {  // ü and g
            const testsupport::Box b = cov.glyphBoxes[static_cast<size_t>(letter)];
            const int cut = margin + (b.left + b.right) / 2;
            for (int y = 0; y < grey.height; ++y) grey.at(cut, y) = 255;
        }
        testsupport::WritePng(::testing::TempDir() + "weu_broken_buerger_" + std::string(c.font) + ".png", grey);
        base::DibImage dib(testsupport::GreyToDib1(grey));

        // With every merge trial failing the pieces stay apart (in DejaVu).
        MergeFormTestHooks off;
        off.classifyTrial = [](const base::Rect16&, const uint8_t*, CandidateList&) { return false; };
        SetMergeFormTestHooks(&off);
        const std::string without = Read(dib.Record());
        SetMergeFormTestHooks(nullptr);
        const std::string with = Read(dib.Record());
        std::cout << c.font << ": without the merge passes \"" << without << "\", with them \"" << with << "\"\n";
        if (c.needsMerge) {
            EXPECT_NE(without, "B\xFCrger") << c.font;
        }
        EXPECT_EQ(with, "B\xFCrger") << c.font;
    }
}

// The instance's own word test: a Dutch word that only the suffix rules
// accept ("maakt" from the listed "maken") is skipped like a listed word.
TEST_F(WeuBrokenLetters, WordAcceptedBySuffixRulesIsSkipped) {
    std::vector<std::string> words = {"maken"};
    const std::string bytes = tools::SerializePlain(words);
    std::ofstream(dir + "dict_dut.dat", std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_EQ(EngineInit(kWeu, weu::kDutch), 1);
    ASSERT_EQ(IsDictionaryWord(kWeu, weu::kDutch, "maakt"), 1);
    std::vector<Piece> pieces = Row("maakt");
    pieces[2].dist = pieces[3].dist = 2000;
    for (bool narrow : {false, true}) {
        EXPECT_EQ(RunPass(kWesternEuropeanMergeForm, pieces, {{20, 29, 'x', 900}}, {}, narrow, 0, false, nullptr,
                          weu::kDutch)
                      .reading,
                  "maakt");
        // The same letters as a word neither listed nor accepted by a rule.
        std::vector<Piece> other = Row("maakx");
        other[2].dist = other[3].dist = 2000;
        EXPECT_EQ(RunPass(kWesternEuropeanMergeForm, other, {{20, 29, 'x', 900}}, {}, narrow, 0, false, nullptr,
                          weu::kDutch)
                      .reading,
                  narrow ? "maakx" : "maxx");
    }
}

using testing::ToCp1252;
using testing::WordsOf;

// The per-language lines of the instance (each language's list holds the
// line's words), read with every merge trial failing and with the merge
// passes: a line read exactly without them is read exactly with them, and
// no line loses a word. Prints the word counts of both readings.
TEST_F(WeuBrokenLetters, PerLanguageLinesWithAndWithoutTheMergePasses) {
    struct Line {
        int16_t sub;
        const char* list;
        const char* utf8;
        const char* font;
        int px;
    };
    const Line lines[] = {
        {weu::kSpanish, "dict_sp.dat", "El niño comió más piñas", "LiberationSerif-Regular.ttf", 32},
        {weu::kPortuguese, "dict_pt.dat", "Ação não é só lição", "LiberationSerif-Regular.ttf", 32},
        {weu::kItalian, "dict_it.dat", "Perché è così", "LiberationSerif-Regular.ttf", 32},
        {weu::kDutch, "dict_dut.dat", "één café", "LiberationSerif-Regular.ttf", 32},
        {weu::kSwedish, "dict_swe.dat", "Hämta åtta små öar", "LiberationSerif-Regular.ttf", 32},
        {weu::kNorwegian, "dict_no.dat", "blåbær og rødgrøt", "LiberationSerif-Regular.ttf", 32},
        {weu::kGerman, "dict_ger.dat", "Über die Brücke gehen wir", "DejaVuSerif.ttf", 28},
        {weu::kFrench, "dict_fr.dat", "L'élève à Genève", "LiberationSerif-Regular.ttf", 32},
        {weu::kDanish, "dict_dk.dat", "Søen og æblet på øen", "LiberationSerif-Regular.ttf", 32},
        {weu::kFrench, "dict_fr.dat", "café crème", "LiberationSerif-Regular.ttf", 32},
    };
    for (const Line& l : lines) {
        // Only the instances and their word lists: the data folder set in SetUp stays.
        ResetEnginesForTests();
        const std::string expected = ToCp1252(l.utf8);
        std::vector<std::string> words;
        for (std::string w : WordsOf(expected)) {
            if (w.size() < 2) continue;
            for (char& c : w) c = static_cast<char>(weu::ToLowerCp1252(static_cast<uint8_t>(c)));
            words.push_back(w);
        }
        tools::SortWords(words);
        const std::string bytes = tools::SerializePlain(words);
        std::ofstream(dir + l.list, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        const std::string root = tools::SerializePlain({"haus"});
        for (const char* rootList : {"rootword_ger.dat", "rootword_swe.dat"}) {
            std::ofstream(dir + rootList, std::ios::binary)
                .write(root.data(), static_cast<std::streamsize>(root.size()));
        }
        ASSERT_EQ(EngineInit(kWeu, l.sub), 1);
        ASSERT_EQ(LoadEmbeddedModelSets(kWeu), ModelError::kOk);
        const std::string font = testsupport::FindFont(l.font);
        ASSERT_FALSE(font.empty()) << l.font;
        base::DibImage dib;
        ASSERT_TRUE(testing::RenderAndBinarise(l.utf8, font, l.px, dib)) << l.utf8;
        auto read = [&]() {
            LineResultBuffer buffer{};
            if (EngineRecognize(kWeu, &buffer, 7, l.sub, dib.Record()) != 1) return std::string("<not read>");
            std::string s;
            for (int i = 0; i < LineResultCount(buffer); ++i) s += static_cast<char>(ReadByteCodeEntry(buffer, i).code);
            return s;
        };
        MergeFormTestHooks off;
        off.classifyTrial = [](const base::Rect16&, const uint8_t*, CandidateList&) { return false; };
        SetMergeFormTestHooks(&off);
        const std::string without = read();
        SetMergeFormTestHooks(nullptr);
        const std::string with = read();
        auto rightWords = [&](const std::string& got) {
            const std::vector<std::string> want = WordsOf(expected), have = WordsOf(got);
            int n = 0;
            for (size_t i = 0; i < want.size() && i < have.size(); ++i) n += want[i] == have[i] ? 1 : 0;
            return n;
        };
        const int total = static_cast<int>(WordsOf(expected).size());
        std::cout << "sub-language " << l.sub << " \"" << expected << "\": without " << rightWords(without) << "/"
                  << total << " \"" << without << "\", with " << rightWords(with) << "/" << total << " \"" << with
                  << "\"\n";
        if (without == expected) {
            EXPECT_EQ(with, expected) << l.utf8;
        }
        EXPECT_GE(rightWords(with), rightWords(without)) << l.utf8 << ": \"" << with << "\"";
        EngineRelease(kWeu);
    }
}

}  // namespace
}  // namespace lexiscope::alphabetic
