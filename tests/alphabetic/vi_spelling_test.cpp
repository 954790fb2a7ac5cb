// Spelling search and its line pass of the Vietnamese instance, over UTF-16
// words: its letter fold, word breaks and list lookup, the confusion
// patterns' shape, order and classes, the search's bounds, costs and answers
// through a recording lookup and a small written list, and the glyph edits
// of the line pass on synthetic lines of UTF-16 codes.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/instances/vietnamese_words.h"
#include "engine/alphabetic/word_check.h"
#include "engine/base/code_tables.h"
#include "tests/alphabetic/synthetic_line.h"
#include "tools/wordlists/word_list_builder.h"

namespace lexiscope::alphabetic {
namespace {

using testing::GlyphSpec;
using testing::SyntheticLine;

constexpr InstanceId kVi = InstanceId::kVi;

// A candidate record: 32 units of text, the cost, five edits and their count.
static_assert(sizeof(SpellingCandidate16) == 92);
static_assert(sizeof(SpellingCandidate) == 60);

// UTF-8 of UTF-16 text, for failure messages.
std::string Utf8(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        uint8_t bytes[3];
        out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(base::EncodeUtf8(bytes, c)));
    }
    return out;
}

std::vector<uint16_t> Units(const std::u16string& s) {
    std::vector<uint16_t> units(s.begin(), s.end());
    units.push_back(0);
    return units;
}

std::string Edits(const SpellingCandidate16& c) {
    std::string s;
    for (int i = 0; i < c.editCount; ++i)
        s += "(" + std::to_string(c.edits[i].position) + "," + std::to_string(c.edits[i].type) + ")";
    return s;
}

class ViSpelling : public ::testing::Test {
protected:
    std::string bytes;
    std::vector<std::u16string> asked;
    vi::ListLookup recording = [this](const uint16_t* w) {
        std::u16string s;
        while (*w != 0) s += static_cast<char16_t>(*w++);
        asked.push_back(s);
        return -1;
    };

    void SetUp() override { InitClassTables(kVi); }
    void TearDown() override {
        vi::SetListLookupForTests(nullptr);
        StateOf(kVi).wordList = {};
    }
    // Puts a list of the words (stored in small letters, as the builder does)
    // into the instance's slot.
    void UseList(std::vector<std::u16string> words) {
        for (std::u16string& w : words)
            for (char16_t& u : w) u = static_cast<char16_t>(ToLowerVietnamese(u));
        std::sort(words.begin(), words.end(), [](const std::u16string& a, const std::u16string& b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        words.erase(std::unique(words.begin(), words.end()), words.end());
        bytes = tools::SerializeWide(words);
        StateOf(kVi).wordList = {reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size())};
    }
    // A line of glyphs 10 apart and 8 wide reading the codes, ' ' a separator.
    static std::vector<GlyphSpec> Line(const std::u16string& text) {
        std::vector<GlyphSpec> specs;
        int16_t x = 0;
        for (char16_t c : text) {
            GlyphSpec s{x, 20, static_cast<int16_t>(x + 8), 0};
            if (c == u' ') s.separator = true;
            else s.classes = {static_cast<uint16_t>(c)}, s.distances = {1234};
            specs.push_back(s);
            x = static_cast<int16_t>(x + 10);
        }
        return specs;
    }
    static std::u16string Reading(SyntheticLine& line) {
        std::u16string s;
        for (GlyphRecord* g = line.line()->firstChild; g != nullptr; g = g->next)
            s += g->separator ? u' ' : static_cast<char16_t>(g->candidates.classes[0]);
        return s;
    }
};

// Small letters of the instance's capitals; everything else unchanged.
TEST_F(ViSpelling, LetterFold) {
    const std::pair<uint16_t, uint16_t> cases[] = {
        {'A', 'a'},       {'Z', 'z'},       {'a', 'a'},       {'5', '5'},       {'[', '['},
        {0x00C0, 0x00E0}, {0x00DD, 0x00FD}, {0x00DE, 0x00DE}, {0x00E0, 0x00E0}, {0x00AB, 0x00AB},
        {0x0102, 0x0103}, {0x0103, 0x0103}, {0x0110, 0x0111}, {0x0128, 0x0129}, {0x0168, 0x0169},
        {0x01A0, 0x01A1}, {0x01AF, 0x01B0}, {0x0101, 0x0101}, {0x0100, 0x0100}, {0x1EA0, 0x1EA1},
        {0x1EF8, 0x1EF9}, {0x1EF9, 0x1EF9}, {0x1EFA, 0x1EFA}, {0x1E9E, 0x1E9E},
    };
    for (const auto& [code, small] : cases) EXPECT_EQ(ToLowerVietnamese(code), small) << std::hex << code;
    // Every letter class's small letter is a class of the instance too.
    for (int cls = 0; cls < 230; ++cls) {
        const uint16_t lower = ToLowerVietnamese(ClassCode(kVi, cls));
        EXPECT_EQ(ClassCode(kVi, VietnameseClassOfCodePoint(lower)), lower) << cls;
    }
}

// Codes that continue a word of the spelling pass.
TEST_F(ViSpelling, WordBreaks) {
    const std::pair<uint16_t, int> cases[] = {
        {'0', 0},    {'9', 0},    {'A', 0},    {'z', 0},    {'(', 0},    {'/', 0},    {'\\', 0},
        {0xC0, 0},   {0xC3, 0},   {0xC4, 1},   {0xCB, 1},   {0xCC, 0},   {0xCE, 1},   {0xD2, 0},
        {0xD6, 1},   {0xD7, 1},   {0xD9, 0},   {0xDB, 1},   {0xDD, 0},   {0xDE, 1},   {0xE3, 0},
        {0xED, 0},   {0xFD, 0},   {0xFE, 1},   {0x0102, 0}, {0x0104, 1}, {0x0111, 0}, {0x0112, 1},
        {0x0169, 0}, {0x01A1, 0}, {0x01B0, 0}, {0x01B1, 1}, {0x1EA0, 0}, {0x1EF9, 0}, {0x1EFA, 1},
        {0x1E9F, 1}, {'\'', 1},   {'-', 1},    {' ', 1},    {')', 1},    {'.', 1},    {0xAB, 1},
    };
    for (const auto& [code, breaks] : cases) EXPECT_EQ(vi::IsWordBreakCode(code), breaks) << std::hex << code;
}

// The list lookup: capitals folded on both sides, its lengths and answers.
TEST_F(ViSpelling, Lookup) {
    EXPECT_EQ(vi::LookupWord16(Units(u"vi\u1EC7t").data()), -2);  // no list
    UseList({u"vi\u1EC7t", u"nam", u"\u0111\u01B0\u1EDDng"});
    const std::pair<std::u16string, int> cases[] = {
        {u"vi\u1EC7t", 0},
        {u"VI\u1EC6T", 0},                   // Ệ folds to ệ
        {u"Vi\u1EC7t", 0},
        {u"\u0110\u01AF\u1EDCNG", 0},        // Đ Ư Ờ fold to đ ư ờ
        {u"viet", -1},
        {u"nan", -1},
        {u"v", -1},                          // one unit: outside the lengths
        {std::u16string(21, u'a'), -1},      // 21 units: outside the lengths
        {u"ab", -2},                         // no word of two units: empty bucket
    };
    for (const auto& [word, answer] : cases) EXPECT_EQ(vi::LookupWord16(Units(word).data()), answer) << Utf8(word);
}

// The tables: counts and scan order, each entry consuming and writing as its
// type says, every entry in table order, and every letter a class of the
// instance.
TEST_F(ViSpelling, Tables) {
    EXPECT_EQ(SpellingOf(kVi), nullptr);
    const SpellingTables16* t = SpellingOf16(kVi);
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->rules.readsClasses);
    std::string types;
    std::vector<const ConfusionGroup16*> groups;
    for (int i = 0; i < t->multiGlyphGroupCount; ++i) groups.push_back(&t->multiGlyphGroups[i]);
    groups.push_back(t->substitutions);
    for (const ConfusionGroup16* g : groups) {
        types += std::to_string(g->type) + ":" + std::to_string(g->count) + " ";
        for (int i = 0; i < g->count; ++i) {
            const std::u16string seen(g->patterns[i].seen);
            const std::u16string listed(g->patterns[i].listed);
            EXPECT_EQ(static_cast<int>(seen.size()), g->type % 10) << g->type << " " << i;
            EXPECT_EQ(static_cast<int>(listed.size()), g->type / 10) << g->type << " " << i;
            for (char16_t u : seen + listed)
                EXPECT_EQ(ClassCode(kVi, VietnameseClassOfCodePoint(u)), u) << g->type << " " << i << std::hex << " "
                                                                             << static_cast<int>(u);
        }
    }
    EXPECT_EQ(types, "21:27 12:21 13:1 22:10 23:1 11:54 ");
    // Every entry in table order, as glyph letters > written letters.
    const auto render = [](const ConfusionGroup16* g) {
        std::string s;
        for (int i = 0; i < g->count; ++i)
            s += (i > 0 ? " " : "") + Utf8(g->patterns[i].seen) + ">" + Utf8(g->patterns[i].listed);
        return s;
    };
    const std::string expected[] = {
        // Type 21.
        "U>LI W>LU w>LU H>ff A>fl H>fl n>fl k>le b>li n>ri m>in m>ni m>re m>rn m>ro m>ru "
        "U>ti U>li ử>tr Ử>tr Ữ>tr ữ>tr Ừ>tr ừ>tr Ứ>tr ứ>tr á>th",
        // Type 12.
        "fl>H NI>M IV>N lv>N ci>d cl>d ll>h lr>h lc>k in>m ln>m nz>m nl>m rn>m rr>m zn>m "
        "xn>m ii>n lt>n ri>n vv>w",
        // Type 13.
        "iii>m",
        // Type 22.
        "Ij>Li Fb>Pa ld>ki (m>on cm>on rm>on nJ>ru dz>ch nu>ma ờa>ời",
        // Type 23.
        "vwv>ww",
        // Type 11.
        "R>A G>C O>C E>F C>G a>G M>H l>I o>a h>b o>c c>e 9>g y>g b>h J>i j>i l>i i>j 1>l "
        "I>l J>l i>l j>l o>n n>o u>o v>o l>r f>r 5>s f>t r>t o>u v>u y>v v>y â>ả á>ả ể>ế "
        "ễ>ế ũ>ữ ó>ớ ò>ờ ă>â ă>ả ọ>ợ (>í o>ơ u>ư j>ị f>ị ủ>ử ơ>d",
    };
    for (size_t i = 0; i < groups.size(); ++i) EXPECT_EQ(render(groups[i]), expected[i]) << groups[i]->type;
}

// The words the search tries, in order, through a recording lookup.
TEST_F(ViSpelling, TrialOrder) {
    vi::SetListLookupForTests(&recording);
    SpellingCandidate16 list[kMaxSpellingCandidates];
    int count = 0;
    struct Case {
        std::u16string word;
        std::vector<std::u16string> first;  // the first words asked
    };
    const Case cases[] = {
        // m: every type-21 entry of the glyph, in table order.
        {u"xm", {u"xin", u"xni", u"xre", u"xrn", u"xro", u"xru"}},
        // ử read for t r (type 21).
        {u"x\u1EEDa", {u"xtra"}},
        // b -> li (type 21) before the two-glyph ờ a -> ờ i (type 22).
        {u"b\u1EDDa", {u"li\u1EDDa", u"b\u1EDDi"}},
        // r n -> m (type 12); n -> fl, ri (type 21); i i -> n (type 12)
        // before i i i -> m (type 13) at the same glyph.
        {u"rniii", {u"miii", u"rfliii", u"rriiii", u"rnni", u"rnm"}},
        // No multi-glyph entry: one substitution at each listed position.
        {u"th\u1EE7", {u"tb\u1EE7", u"th\u1EED"}},
        // The group entries of n first, then '(' read for í.
        {u"t(nh", {u"t(flh", u"t(rih", u"t\u00EDnh"}},
    };
    for (const Case& c : cases) {
        asked.clear();
        count = 0;
        EXPECT_EQ(SearchSpellingCandidates(kVi, 0, c.word.c_str(), list, &count), 0) << Utf8(c.word);
        EXPECT_EQ(count, 0);
        ASSERT_GE(asked.size(), c.first.size()) << Utf8(c.word);
        for (size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(Utf8(asked[i]), Utf8(c.first[i])) << Utf8(c.word) << " trial " << i;
    }
    // "thủ" is tried exactly twice: three units allow one substitution.
    asked.clear();
    SearchSpellingCandidates(kVi, 0, u"th\u1EE7", list, &count);
    EXPECT_EQ(asked.size(), 2u);
    // Outside 2..20 units nothing is tried.
    asked.clear();
    SearchSpellingCandidates(kVi, 0, u"m", list, &count);
    SearchSpellingCandidates(kVi, 0, std::u16string(21, u'm').c_str(), list, &count);
    EXPECT_TRUE(asked.empty());
}

// The suggestion answers and candidates over a small list.
TEST_F(ViSpelling, Suggestions) {
    const std::u16string k20 = std::u16string(19, u'k') + u"h";
    const std::u16string k21 = std::u16string(20, u'k') + u"h";
    UseList({u"vi\u1EC7t", u"th\u1EED", u"m\u00E0", u"b\u1EDDi", u"tra", u"t\u00EDnh", u"kkhkkkhk", u"kkhkkkhkkkhk", k20, k21});
    struct Case {
        std::u16string word;
        int answer;
        std::u16string best;  // first candidate, empty for none
        int cost;
        const char* edits;
    };
    const Case cases[] = {
        {u"vi\u1EC7t", 0, u"vi\u1EC7t", 0, ""},
        {u"VI\u1EC6T", 0, u"VI\u1EC6T", 0, ""},                // known through the fold: the word itself
        {u"rn\u00E0", 1, u"m\u00E0", 0, "(0,12)"},             // two glyphs for one letter
        {u"b\u1EDDa", 1, u"b\u1EDDi", 0, "(1,22)"},            // two glyphs for two letters
        {u"\u1EEDa", 1, u"tra", 0, "(0,21)"},                  // one glyph for two letters
        {u"\u1EECa", 1, u"tra", 0, "(0,21)"},                  // its capital
        {u"th\u1EE7", 2, u"th\u1EED", 3, "(2,11)"},            // one look-alike letter
        {u"Th\u1EE7", 2, u"Th\u1EED", 3, "(2,11)"},            // a capital as read stays
        {u"t(nh", 2, u"t\u00EDnh", 3, "(1,11)"},
        {u"kkbkkkbk", 2, u"kkhkkkhk", 6, "(2,11)(6,11)"},      // eight units: two substitutions
        {u"kbkkkbk", -1, u"", 0, ""},                          // seven: one at most
        {u"kkbkkkbkkkbk", -1, u"", 0, ""},                     // twelve: two at most here
        {std::u16string(19, u'k') + u"b", 2, k20, 3, "(19,11)"},  // twenty units are searched
        {std::u16string(20, u'k') + u"b", -1, u"", 0, ""},        // twenty-one are not
        {u"b", -1, u"", 0, ""},
    };
    for (const Case& c : cases) {
        SpellingCandidate16 list[kMaxSpellingCandidates];
        int count = 0;
        EXPECT_EQ(SuggestWordCorrections(kVi, 0, c.word.c_str(), list, &count), c.answer) << Utf8(c.word);
        if (c.best.empty()) {
            EXPECT_EQ(count, 0) << Utf8(c.word);
            continue;
        }
        ASSERT_GT(count, 0) << Utf8(c.word);
        EXPECT_EQ(Utf8(list[0].text), Utf8(c.best)) << Utf8(c.word);
        EXPECT_EQ(list[0].cost, c.cost) << Utf8(c.word);
        EXPECT_EQ(Edits(list[0]), c.edits) << Utf8(c.word);
    }
    // Without a list: -1 and no candidate.
    StateOf(kVi).wordList = {};
    SpellingCandidate16 list[kMaxSpellingCandidates];
    int count = 0;
    EXPECT_EQ(SuggestWordCorrections(kVi, 0, u"th\u1EE7", list, &count), -1);
    EXPECT_EQ(count, 0);
}

// The line pass on UTF-16 codes.
TEST_F(ViSpelling, LinePass) {
    UseList({u"th\u1EED", u"m\u00E0", u"b\u1EDDi", u"tra", u"tr\u00E2u", u"t\u00EDnh", u"ok"});
    struct Case {
        std::u16string line;
        std::u16string expected;
        const char* boxes;  // "" when not checked
    };
    const Case cases[] = {
        {u"rn\u00E0 ok", u"m\u00E0 ok", "0..18 20..28 30..38 40..48 50..58 "},  // merged
        {u"ok \u1EEDa.", u"ok tra.", "0..8 10..18 20..28 30..34 34..38 40..48 50..58 "},  // split in two
        {u"ok \u1EEDa", u"ok \u1EEDa", ""},                   // the line's last word of two letters stays
        {u"ok \u1EEDa\u00E2u", u"ok \u1EEDa\u00E2u", ""},    // no candidate: as read
        {u"ok \u1EED\u00E2u", u"ok tr\u00E2u", ""},          // the last word of three letters
        {u"\u1EEDa ok", u"\u1EEDa ok", ""},                   // two letters before the line's first break stay
        {u"\u1EED\u00E2u ok", u"tr\u00E2u ok", ""},          // three are corrected
        {u"ok \u1EED\u00E2u-", u"ok \u1EED\u00E2u-", ""},    // a hyphen ending the line keeps its word
        {u"ok \u1EED\u00E2u- ok", u"ok tr\u00E2u- ok", ""},  // a hyphen inside the line is a break
        {u"b\u1EDDa ok", u"b\u1EDDi ok", "0..8 10..18 20..28 30..38 40..48 50..58 "},
        {u"Th\u1EE7 ok", u"Th\u1EED ok", ""},
        {u"t(nh", u"t\u00EDnh", ""},                            // '(' belongs to the word
        {u"ok,th\u1EE7 ok", u"ok,th\u1EED ok", ""},
    };
    for (const Case& c : cases) {
        SyntheticLine line(Line(c.line));
        CorrectWordSpelling(kVi, line.line(), line.list(), 0);
        EXPECT_EQ(Utf8(Reading(line)), Utf8(c.expected)) << Utf8(c.line);
        if (c.boxes[0] != 0) {
            EXPECT_EQ(testing::LineBoxes(line), c.boxes) << Utf8(c.line);
        }
    }
    // The piece a split inserts: the split glyph's distance and one candidate.
    SyntheticLine line(Line(u"ok \u1EEDa."));
    line.at(3)->candidates.distances[0] = 2222;
    CorrectWordSpelling(kVi, line.line(), line.list(), 0);
    ASSERT_EQ(Utf8(Reading(line)), "ok tra.");
    EXPECT_EQ(line.at(3)->candidates.classes[0], u't');
    EXPECT_EQ(line.at(4)->candidates.classes[0], u'r');
    EXPECT_EQ(line.at(4)->candidates.count, 1);
    EXPECT_EQ(line.at(4)->candidates.distances[0], 2222);
}

}  // namespace
}  // namespace lexiscope::alphabetic
