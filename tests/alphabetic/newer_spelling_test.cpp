// Spelling search, its line pass and the word splits of the Central
// European, Greek, Cyrillic and letters-and-digits instances, on synthetic
// glyph lines with small written word lists: the confusion patterns' order
// and classes, the search's bounds and costs, the answers of each instance,
// the glyph edits (merge, split in two and in three), the mixed-script forms,
// the letters-and-digits stem and ending steps, Turkish without a search, and
// the Central European and Cyrillic split rules.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/instance_profile.h"
#include "engine/alphabetic/instances/central_european_words.h"
#include "engine/alphabetic/word_check.h"
#include "engine/alphabetic/word_spaces.h"
#include "tests/alphabetic/synthetic_line.h"
#include "tools/wordlists/word_list_builder.h"

namespace lexiscope::alphabetic {
namespace {

using testing::GlyphSpec;
using testing::SyntheticLine;

constexpr InstanceId kEeu = InstanceId::kEeu;
constexpr InstanceId kGr = InstanceId::kGr;
constexpr InstanceId kRu = InstanceId::kRu;
constexpr InstanceId kAlnum = InstanceId::kAlnum;
constexpr InstanceId kTr = InstanceId::kTr;
constexpr int16_t kPolish = eeu::kPolish;
constexpr int16_t kCzech = eeu::kCzech;

std::string Edits(const SpellingCandidate& c) {
    std::string s;
    for (int i = 0; i < c.editCount; ++i)
        s += "(" + std::to_string(c.edits[i].position) + "," + std::to_string(c.edits[i].type) + ")";
    return s;
}

class NewerSpelling : public ::testing::Test {
protected:
    std::map<int, std::string> lists;
    std::string attributed;

    void SetUp() override {
        for (InstanceId id : {kEeu, kGr, kRu, kAlnum, kTr}) InitClassTables(id);
    }
    void TearDown() override {
        eeu::SetListLookupForTests(nullptr);
        for (InstanceId id : {kEeu, kGr, kRu, kAlnum, kTr}) {
            StateOf(id).wordList = {};
            StateOf(id).secondList = {};
        }
        ResetWordSpaceWidthsForTests();
    }
    // Puts a list of the words into the instance's slot.
    void UseList(InstanceId id, std::vector<std::string> words) {
        tools::SortWords(words);
        std::string& bytes = lists[static_cast<int>(id)];
        bytes = tools::SerializePlain(words);
        StateOf(id).wordList = {reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size())};
    }
    // The letters-and-digits attributed list of (word, mask).
    void UseAttributed(std::vector<std::pair<std::string, uint16_t>> entries) {
        attributed = tools::SerializeAttributedPairs(entries, true);
        StateOf(kAlnum).secondList = {reinterpret_cast<const uint8_t*>(attributed.data()),
                                            static_cast<int32_t>(attributed.size())};
    }
    // A line of glyphs 10 apart and 8 wide (classes or codes), ' ' a separator.
    static std::vector<GlyphSpec> Line(InstanceId id, const std::string& text, bool classes) {
        std::vector<GlyphSpec> specs;
        int16_t x = 0;
        for (char c : text) {
            GlyphSpec s{x, 20, static_cast<int16_t>(x + 8), 0};
            if (c == ' ') s.separator = true;
            else
                s.classes = {classes ? testing::Cls(id, static_cast<uint8_t>(c)) : static_cast<uint16_t>(static_cast<uint8_t>(c))},
                s.distances = {1234};
            specs.push_back(s);
            x = static_cast<int16_t>(x + 10);
        }
        return specs;
    }
    static std::string Reading(InstanceId id, SyntheticLine& line, bool classes) {
        std::string s;
        for (GlyphRecord* g = line.line()->firstChild; g != nullptr; g = g->next)
            s += g->separator ? ' '
                              : static_cast<char>(classes ? ClassCode(id, g->candidates.classes[0]) & 0xFF
                                                          : g->candidates.classes[0]);
        return s;
    }
};

// Every letter a class-reading instance's patterns write has a class there.
TEST_F(NewerSpelling, PatternLettersHaveClasses) {
    for (InstanceId id : {kEeu, kGr, kRu}) {
        const SpellingTables* t = SpellingOf(id);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->rules.readsClasses);
        std::vector<const ConfusionGroup*> groups;
        for (int i = 0; i < t->multiGlyphGroupCount; ++i) groups.push_back(&t->multiGlyphGroups[i]);
        groups.push_back(t->substitutions);
        for (const ConfusionGroup* g : groups)
            for (int i = 0; i < g->count; ++i)
                for (const char* p = g->patterns[i].listed; *p != 0; ++p)
                    EXPECT_NE(ClassOfCode(id, static_cast<uint8_t>(*p)), kNoClass)
                        << static_cast<int>(id) << " writes " << std::hex << (static_cast<uint8_t>(*p) + 0);
    }
    // The counts by type and the scan order.
    const auto types = [](InstanceId id) {
        std::string s;
        const SpellingTables* t = SpellingOf(id);
        for (int i = 0; i < t->multiGlyphGroupCount; ++i)
            s += std::to_string(t->multiGlyphGroups[i].type) + ":" + std::to_string(t->multiGlyphGroups[i].count) + " ";
        return s + "11:" + std::to_string(t->substitutions->count);
    };
    EXPECT_EQ(types(kEeu), "21:41 12:20 13:1 22:16 23:1 11:72");
    EXPECT_EQ(types(kGr), "21:35 12:15 13:1 22:12 23:1 11:40");
    EXPECT_EQ(types(kRu), "21:48 12:29 13:1 31:1 22:13 23:1 11:65");
    EXPECT_EQ(types(kAlnum), "21:16 12:10 13:1 22:6 11:21");
    EXPECT_EQ(SpellingOf(kTr), nullptr);
}

// Central European: r n at the r's position gives m (type 12); m is tried
// as in, ln, ni, nn, re, rn, ro, ru, rz in that order (type 21).
TEST_F(NewerSpelling, CentralEuropeanPatternOrder) {
    std::vector<std::string> asked;
    const eeu::ListLookup record = [&](const char* w) {
        asked.emplace_back(w);
        return -1;
    };
    eeu::SetListLookupForTests(&record);
    SpellingCandidate list[kMaxSpellingCandidates];
    int count = 0;
    EXPECT_EQ(SearchSpellingCandidates(kEeu, kCzech, "xm", list, &count), 0);
    std::vector<std::string> groups(asked.begin(), asked.begin() + 9);
    EXPECT_EQ(groups, (std::vector<std::string>{"xin", "xln", "xni", "xnn", "xre", "xrn", "xro", "xru", "xrz"}));
    asked.clear();
    SearchSpellingCandidates(kEeu, kCzech, "xrn", list, &count);
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked[0], "xm");  // no type-21 entry for r or n; type 12 at the r
    // ld is tried as ki, kl, kt (every entry of the same glyphs, in order).
    asked.clear();
    SearchSpellingCandidates(kEeu, kCzech, "ld", list, &count);
    std::vector<std::string> ld;
    for (const std::string& w : asked)
        if (w == "ki" || w == "kl" || w == "kt") ld.push_back(w);
    EXPECT_EQ(ld, (std::vector<std::string>{"ki", "kl", "kt"}));
}

// The suggestion answers and candidates of each instance.
TEST_F(NewerSpelling, Suggestions) {
    UseList(kEeu, {"map", "skkskkskkkkk", "skkskkskkkk", "domek"});
    UseList(kGr, {"map", "skkskkskkkkk"});
    UseList(kRu, {"map", "skkskkskkkkk"});
    UseAttributed({{"map", 5}, {"skkskkskkkkk", 5}, {"watch", 5}, {"run", 4}});
    struct Case {
        InstanceId id;
        const char* word;
        int answer;
        const char* best;  // first candidate, "" for none
        int cost;
        const char* edits;
    };
    const std::string long37(37, 'k'), long31(31, 'k'), long30(30, 'k');
    const Case cases[] = {
        {kEeu, "map", 0, "map", 0, ""},
        {kEeu, "rnap", 1, "map", 0, "(0,12)"},
        {kEeu, "m", -3, "", 0, ""},
        {kEeu, long37.c_str(), -2, "", 0, ""},
        {kEeu, "5kk5kk5kkkkk", 2, "skkskkskkkkk", 9, "(0,11)(3,11)(6,11)"},  // twelve letters: three substitutions
        {kEeu, "5kk5kk5kkkk", -3, "", 0, ""},                                // eleven: two at most
        {kEeu, "5kk5kkskkkk", 2, "skkskkskkkk", 6, "(0,11)(3,11)"},
        {kEeu, "dornek", 1, "domek", 0, "(2,12)"},
        {kGr, "rnap", 1, "map", 0, "(0,12)"},
        {kGr, "m", -1, "", 0, ""},
        {kGr, long37.c_str(), -1, "", 0, ""},
        {kGr, "5kk5kk5kkkkk", 2, "skkskkskkkkk", 9, "(0,11)(3,11)(6,11)"},
        {kRu, "rnap", 1, "map", 0, "(0,12)"},
        {kRu, long31.c_str(), -1, "", 0, ""},
        {kRu, "5kk5kk5kkkkk", 2, "skkskkskkkkk", 9, "(0,11)(3,11)(6,11)"},
        {kRu, "\xEE\xE3", 1, "or", 0, "(1,11)"},           // Cyrillic o g read for "or"
        {kRu, "\xE0l\xFF", 1, "\xE0/\xFF", 0, "(1,11)"},
        {kAlnum, "rnap", 1, "map", 0, "(0,12)"},
        {kAlnum, "maps", 0, "maps", 0, ""},                // its stem is listed
        {kAlnum, "rnaps", 1, "maps", 0, "(0,12)"},         // the stem's candidate takes the stem's suffix
        {kAlnum, "5kk5kk5kkkkk", -1, "", 0, ""},           // two substitutions at most
        {kAlnum, "watchcs", 2, "watches", 3, "(5,11)"},    // a misread ending
        {kAlnum, "runnmg", 2, "running", 3, "(4,21)"},
        {kAlnum, long30.c_str(), -1, "", 0, ""},
        {kTr, "rnap", -1, "", 0, ""},
    };
    for (const Case& c : cases) {
        SpellingCandidate list[kMaxSpellingCandidates];
        int count = 0;
        EXPECT_EQ(SuggestWordCorrections(c.id, kCzech, c.word, list, &count), c.answer) << c.word;
        if (c.best[0] == 0) {
            EXPECT_EQ(count, 0) << c.word;
            continue;
        }
        ASSERT_GT(count, 0) << c.word;
        EXPECT_STREQ(list[0].text, c.best) << c.word;
        EXPECT_EQ(list[0].cost, c.cost) << c.word;
        EXPECT_EQ(Edits(list[0]), c.edits) << c.word;
    }
    // Without a list every instance answers -1.
    StateOf(kEeu).wordList = {};
    StateOf(kAlnum).secondList = {};
    SpellingCandidate list[kMaxSpellingCandidates];
    int count = 0;
    EXPECT_EQ(SuggestWordCorrections(kEeu, kCzech, "rnap", list, &count), -1);
    EXPECT_EQ(SuggestWordCorrections(kAlnum, 0, "rnap", list, &count), -1);
    // The offered whole-word corrections of the Central European instance.
    EXPECT_EQ(eeu::FixedWordCorrection("NS", list, &count), 1);
    EXPECT_STREQ(list[0].text, "A/S");
    EXPECT_EQ(Edits(list[0]), "(0,21)");
    count = 0;
    EXPECT_EQ(eeu::FixedWordCorrection("AIS", list, &count), 1);
    EXPECT_EQ(Edits(list[0]), "(1,11)");
    EXPECT_EQ(eeu::FixedWordCorrection("NSA", list, &count), 0);
}

// The line pass on class readings (Central European, Greek, Cyrillic) and
// codes (letters and digits).
TEST_F(NewerSpelling, LinePass) {
    UseList(kEeu, {"xhx", "map", "xwwx", "xh", "domek"});
    UseList(kRu, {"ffix", "xa"});
    UseAttributed({{"xex", 5}, {"xe", 5}, {"run", 4}, {"map", 5}});
    struct Case {
        InstanceId id;
        const char* line;
        const char* expected;
        const char* boxes;  // "" when not checked
    };
    const Case cases[] = {
        {kEeu, "xbx", "xhx", "0..8 10..18 20..28 "},         // one substitution, nothing else changes
        {kEeu, "rnap ok", "map ok", "0..18 20..28 30..38 40..48 50..58 60..68 "},
        {kEeu, "ok xvwvx", "ok xwwx", "0..8 10..18 20..28 30..38 40..54 54..58 70..78 "},  // type 23: w keeps its right edge
        {kEeu, "ok xb", "ok xh", ""},                         // the line's last word of two letters
        {kEeu, "rnap-", "map-", ""},                          // a final hyphen ends the word as any break
        {kEeu, "ok 5kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk", "ok 5kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk", ""},  // 37 letters
        {kEeu, "dornek", "domek", ""},
        {kRu, "ok xo", "ok xa", ""},
        {kRu, "mx", "ffix", "0..3 3..6 6..8 10..18 "},  // type 31: one glyph in three
        {kAlnum, "ok xc", "ok xe", ""},
        {kAlnum, "xcx", "xex", ""},
        {kAlnum, "runnmg", "running", "0..8 10..18 20..28 30..38 40..44 44..48 50..58 "},
        {kTr, "rnap", "rnap", ""},
    };
    for (const Case& c : cases) {
        const bool classes = c.id != kAlnum;
        SyntheticLine line(Line(c.id, c.line, classes));
        CorrectWordSpelling(c.id, line.line(), line.list(), kCzech);
        EXPECT_EQ(Reading(c.id, line, classes), c.expected) << c.line;
        if (c.boxes[0] != 0) {
            EXPECT_EQ(testing::LineBoxes(line), c.boxes) << c.line;
        }
    }
}

// A glyph the correction merges or splits keeps no bitmap of its old box
// (later passes measure the ink of what bitmaps they find); the glyphs it
// only relabels keep theirs.
TEST_F(NewerSpelling, GlyphsWhoseBoxesChangeKeepNoBitmap) {
    UseList(kEeu, {"map", "ok", "clx"});
    for (const char* read : {"rnap", "dx"}) {
        SyntheticLine line(Line(kEeu, read, true));
        for (int i = 0; i < line.size(); ++i) testing::GiveInkBitmap(*line.at(i));
        CorrectWordSpelling(kEeu, line.line(), line.list(), kCzech);
        ASSERT_NE(Reading(kEeu, line, true), read);
        EXPECT_EQ(line.at(0)->bitmap, nullptr) << read;  // rn merged into m; d cut into c and l
        EXPECT_NE(line.at(line.size() - 1)->bitmap, nullptr) << read;
    }
}

// A split glyph's new piece: the split glyph's distance and one candidate,
// or (letters and digits) the pool's defaults.
TEST_F(NewerSpelling, InsertedGlyph) {
    UseList(kEeu, {"clx"});
    SyntheticLine eeuLine(Line(kEeu, "dx", true));
    eeuLine.at(0)->left = 10;
    eeuLine.at(0)->right = 21;
    CorrectWordSpelling(kEeu, eeuLine.line(), eeuLine.list(), kCzech);
    ASSERT_EQ(Reading(kEeu, eeuLine, true), "clx");
    EXPECT_EQ(eeuLine.at(0)->right, 15);
    EXPECT_EQ(eeuLine.at(1)->left, 15);
    EXPECT_EQ(eeuLine.at(1)->right, 21);
    EXPECT_EQ(eeuLine.at(1)->candidates.count, 1);
    EXPECT_EQ(eeuLine.at(1)->candidates.distances[0], 1234);

    UseAttributed({{"ctx", 5}});
    SyntheticLine alnumLine(Line(kAlnum, "ax", false));
    CorrectWordSpelling(kAlnum, alnumLine.line(), alnumLine.list(), 0);
    ASSERT_EQ(Reading(kAlnum, alnumLine, false), "ctx");
    EXPECT_EQ(alnumLine.at(1)->candidates.count, 0);
    EXPECT_EQ(alnumLine.at(1)->candidates.distances[0], 10000);
}

// Greek: the Greek form first, then the Latin form; Cyrillic: a word known
// in either form stays.
TEST_F(NewerSpelling, MixedScriptForms) {
    // k o: its Greek form (kappa omicron) is listed, so the Latin form's
    // candidate "ka" is written.
    UseList(kGr, {"\xEA\xEF", "ka"});
    SyntheticLine greek(Line(kGr, "ko", true));
    CorrectWordSpelling(kGr, greek.line(), greek.list(), 0);
    EXPECT_EQ(Reading(kGr, greek, true), "ka");
    // Cyrillic: "ko" is listed as read; its Cyrillic form gets candidates but the word stays.
    UseList(kRu, {"ko", "\xEA\xE0"});
    SyntheticLine russian(Line(kRu, "ko", true));
    CorrectWordSpelling(kRu, russian.line(), russian.list(), 0);
    EXPECT_EQ(Reading(kRu, russian, true), "ko");
}

// Central European splits; floor 10: an upright case-change split needs
// 10 x gap >= 85.
TEST_F(NewerSpelling, CentralEuropeanSplits) {
    std::set<std::string> words;
    const eeu::ListLookup known = [&](const char* w) {
        std::string s(w);
        for (char& c : s) c = static_cast<char>(eeu::ToLowerCp1250(static_cast<uint8_t>(c)));
        return words.count(s) != 0 ? 0 : -1;
    };
    eeu::SetListLookupForTests(&known);
    SetWordSpaceWidthForTests(kEeu, 10);
    struct Case {
        int16_t sub;
        std::vector<std::string> words;
        std::vector<std::pair<char, int>> glyphs;  // character, gap before it
        bool runTogether;
        uint8_t italic;
        const char* expected;
    };
    const auto G = [](const std::string& s, int gap, int at = -1, int wide = 0) {
        std::vector<std::pair<char, int>> v;
        for (size_t i = 0; i < s.size(); ++i) v.emplace_back(s[i], static_cast<int>(i) == at ? wide : gap);
        return v;
    };
    // Gaps of 1, and of 2 before the glyphs at `wide`.
    const auto Wide = [](const std::string& s, std::vector<int> wide) {
        std::vector<std::pair<char, int>> v;
        for (size_t i = 0; i < s.size(); ++i)
            v.emplace_back(s[i], std::find(wide.begin(), wide.end(), static_cast<int>(i)) != wide.end() ? 2 : 1);
        return v;
    };
    const Case cases[] = {
        {kCzech, {}, G("redBook", 1, 3, 9), false, 0, "red Book"},
        {kCzech, {}, G("redBook", 1, 3, 8), false, 0, "redBook"},
        {kCzech, {}, G("redBook", 1, 3, 7), false, 1, "red Book"},
        {kCzech, {}, G("redBook", 1, 3, 6), false, 1, "redBook"},
        {kCzech, {}, G("a,Bc", 1, 2, 9), false, 0, "a,Bc"},   // the comma is taken into the word
        {kCzech, {}, G("redB", 1, 3, 9), false, 0, "redB"},   // never before the line's last record
        {kCzech, {}, G("redB.", 1, 3, 9), false, 0, "red B."},  // the final full stop belongs to the word
        {kCzech, {"dom"}, G("ifdom", 1, 2, 2), true, 0, "if dom"},
        {kCzech, {"dom"}, G("ifdom", 1, 2, 1), true, 0, "ifdom"},
        {kPolish, {"kot"}, G("ikot", 1, 1, 2), true, 0, "i kot"},
        {kCzech, {"kot"}, G("ikot", 1, 1, 2), true, 0, "ikot"},
        {kCzech, {"kocka", "domek"}, G("kockadomek ok", 1, 5, 9), true, 0, "kocka domek ok"},
        {kCzech, {"kocka", "domek"}, G("kockadomek ok", 1, 5, 8), true, 0, "kockadomek ok"},  // within 4/5 of the floor
        {kCzech, {"kocka", "domek"}, G("kockadomek", 1, 5, 9), true, 0, "kockadomek"},       // ends the line
        {kCzech, {"kocka", "domek"}, G("kockadomek-", 1, 5, 9), true, 0, "kockadomek-"},     // ends at a hyphen
        {kCzech, {"kocka", "domek"}, G("kockadomek.", 1, 5, 9), true, 0, "kockadomek."},     // the final stop is its own
        {kCzech, {"pes", "kos"}, G("peskos ok", 1, 3, 9), true, 0, "peskos ok"},            // first word: 3 and 3
        {kCzech, {"pes", "kosy"}, G("peskosy ok", 1, 3, 9), true, 0, "pes kosy ok"},
        {kCzech, {"pes", "kos"}, G("ok peskos ok", 1, 6, 9), true, 0, "ok pes kos ok"},
        // A long word the list does not know stays whole, though known pieces
        // of it start at gaps above its mean gap (no two known halves at the
        // widest gap).
        {kCzech, {"kocka", "pes", "domek"}, Wide("ok kockapesdomek ok", {8, 11}), true, 0, "ok kockapesdomek ok"},
        {eeu::kHungarian, {"csoport", "tag", "sagainak"}, Wide("ok csoporttagsagainak ok", {10, 13}), true, 0,
         "ok csoporttagsagainak ok"},
        // Two known halves at a gap within 4/5 of the floor: whole too.
        {kCzech, {"kocka", "domekdomek"}, Wide("ok kockadomekdomek ok", {8}), true, 0, "ok kockadomekdomek ok"},
    };
    for (const Case& c : cases) {
        words = std::set<std::string>(c.words.begin(), c.words.end());
        std::vector<GlyphSpec> specs;
        int right = 0;
        for (const auto& [ch, gap] : c.glyphs) {
            const int left = specs.empty() ? 0 : right + gap;
            GlyphSpec s{static_cast<int16_t>(left), 20, static_cast<int16_t>(left + 7), 0};
            if (ch == ' ') s.separator = true;
            else s.classes = {static_cast<uint8_t>(ch)}, s.distances = {1000};
            specs.push_back(s);
            right = left + 7;
        }
        SyntheticLine line(specs);
        if (c.runTogether) SplitRunTogetherWords(kEeu, line.line(), line.list(), c.sub, c.italic);
        else SplitWordAtCaseChange(kEeu, line.line(), line.list(), c.italic, c.sub);
        EXPECT_EQ(Reading(kEeu, line, false), c.expected);
    }
}

// Cyrillic run-together split: no refusals, parts of at most 29 letters.
TEST_F(NewerSpelling, CyrillicSplits) {
    UseList(kRu, {"dom", "kocka", "domek"});
    const auto line = [](const std::string& s, int at, int wide) {
        std::vector<GlyphSpec> specs;
        int right = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            const int left = specs.empty() ? 0 : right + (static_cast<int>(i) == at ? wide : 1);
            GlyphSpec g{static_cast<int16_t>(left), 20, static_cast<int16_t>(left + 7), 0};
            if (s[i] == ' ') g.separator = true;
            else g.classes = {static_cast<uint8_t>(s[i])}, g.distances = {1000};
            specs.push_back(g);
            right = left + 7;
        }
        return specs;
    };
    struct Case {
        const char* text;
        int at, wide;
        const char* expected;
    };
    const Case cases[] = {
        {"ofdom", 2, 2, "of dom"},
        {"kockadomek", 5, 2, "kocka domek"},    // at the line's end too
        {"kockadomek-", 5, 2, "kocka domek-"},  // and before a hyphen
        {"kockadomek", 5, 1, "kockadomek"},     // a gap of 1 is no word gap
        {"kocka_domek", 6, 2, "kocka_domek"},   // '_' ends a word
    };
    SetWordSpaceWidthForTests(kRu, 40);
    for (const Case& c : cases) {
        SyntheticLine l(line(c.text, c.at, c.wide));
        SplitRunTogetherWords(kRu, l.line(), l.list(), 0, 0);
        EXPECT_EQ(Reading(kRu, l, false), c.expected) << c.text;
    }
}

}  // namespace
}  // namespace lexiscope::alphabetic
