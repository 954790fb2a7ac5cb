// Word splits of French, German, Italian and Spanish lines on hand-built
// lines: a gap pattern per line (characters 8 columns wide), a word list
// through the installed look-up, and the reading after the pass.
#include "engine/postprocess/word_splits.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/layout/layout_tree.h"

namespace lexiscope::postprocess {
namespace {

using layout::LayoutNode;
using layout::LayoutTree;

base::Rect16 R(int l, int t, int r, int b) {
    return base::Rect16{static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r),
                        static_cast<int16_t>(b)};
}

// The words the look-up finds (Windows-1252).
std::set<std::string> gKnown;
std::vector<std::string> gAsked;

int KnownWords(int, const uint16_t* word) {
    std::string w;
    for (; *word != 0; ++word) w += static_cast<char>(*word & 0xFF);
    gAsked.push_back(w);
    return gKnown.count(w) != 0 ? 1 : 0;
}

// A line written as text with gaps: characters 8 columns wide, 2 columns
// apart; a digit before a character sets the gap before it; ' ' is a space node.
struct TestLine {
    std::vector<LayoutNode> pool = std::vector<LayoutNode>(256);
    LayoutTree tree{};
    LayoutNode* line = nullptr;

    explicit TestLine(const std::string& pattern) {
        layout::LayoutTreeInit(pool.data(), &tree, 256, 1000, 100);
        LayoutNode* block = layout::LayoutTreeAddBlock(&tree, nullptr, nullptr, R(0, 30, 999, 0), 0);
        line = layout::LayoutTreeAddLine(&tree, block, nullptr, nullptr, R(0, 30, 999, 0), 0);
        int x = 0;
        int gap = 2;
        LayoutNode* last = nullptr;
        for (char c : pattern) {
            if (c >= '0' && c <= '9') {
                gap = c - '0';
                continue;
            }
            const int left = last == nullptr ? 0 : x + gap;
            last = layout::LayoutTreeAddChar(&tree, line, last, nullptr, R(left, 20, left + 7, 5), 0);
            last->kind = layout::kKindChar;
            last->candCount = 1;
            last->cand[0] = static_cast<uint8_t>(c);
            x = left + 7;
            gap = 2;
        }
    }
    std::string Text() const {
        std::string s;
        for (LayoutNode* c = line->firstChild; c != nullptr; c = c->next) s += static_cast<char>(c->cand[0] & 0xFF);
        return s;
    }
};

class WordSplits : public ::testing::Test {
protected:
    void SetUp() override {
        gKnown.clear();
        gAsked.clear();
        SetEuropeanWordLookup(KnownWords);
    }
    void TearDown() override { SetEuropeanWordLookup(nullptr); }
};

TEST_F(WordSplits, FunctionWordsAtTheEdgeOfATokenWithAWideGap) {
    struct Case {
        int language;
        const char* pattern;
        std::vector<std::string> known;
        const char* expected;
    };
    const Case cases[] = {
        // "de" then "la" touching (gap 1), 8 columns after "de": "dela" is unknown.
        {6, "il y 8dela1 8vue", {}, "il y de8la vue"},
        // Only 3 columns: the gap less one must reach 6.
        {6, "il y 8de3l1a vue", {}, "il y de3la vue"},
        // "dela" known and "la" not: no split.
        {6, "il y 8de8l1a vue", {"dela"}, "il y de8la vue"},
        // German: a token ending in "und" with a wide gap before "und": split without a look-up.
        {7, "das Hemd8u1n1d ja", {"hemdund"}, "das Hemd8 und ja"},
        // The occurrence ends among the line's first four characters: "de" is
        // never split off "xy" there, further on it is.
        {6, "a de8x1y vue", {}, "a dexy vue"},
        {6, "il y 8de8x1y vue", {}, "il y de xy vue"},
        // Dutch lines get no splits.
        {8, "il y 8de8l1a vue", {}, "il y 8de8la vue"},
    };
    for (const Case& c : cases) {
        gKnown = std::set<std::string>(c.known.begin(), c.known.end());
        TestLine line(c.pattern);
        SplitEuropeanWords(&line.tree, line.line, c.language);
        std::string expected;
        for (const char* p = c.expected; *p; ++p)
            if (*p < '0' || *p > '9') expected += *p;
        EXPECT_EQ(line.Text(), expected) << c.pattern;
    }
}

TEST_F(WordSplits, GermanUndIsSplitWithoutAskingTheList) {
    TestLine line("das Hemd8und ja");
    SplitEuropeanWords(&line.tree, line.line, 7);
    EXPECT_EQ(line.Text(), "das Hemd und ja");
    EXPECT_TRUE(gAsked.empty());
    // The space node spans the gap, with the taller and the lower edge of its neighbours.
    const LayoutNode* space = line.line->firstChild;
    for (int i = 0; i < 8; ++i) space = space->next;
    ASSERT_EQ(space->cand[0], ' ');
    EXPECT_EQ(space->box.left, space->prev->box.right + 1);
    EXPECT_EQ(space->box.right, space->next->box.left - 1);
    EXPECT_EQ(space->candCount, 1);
}

TEST_F(WordSplits, FrenchAGraveRunIntoTheNextWord) {
    // "à" then "la" 5 columns on, "la" touching inside.
    TestLine line("il 5\xE0" "6l1a vue");
    SplitAroundFrenchAGrave(&line.tree, line.line);
    EXPECT_EQ(line.Text(), "il \xE0 la vue");
    // The joined run known and "la" not: no split.
    gKnown = {"\xE0la"};
    TestLine known("il 5\xE0" "6l1a vue");
    SplitAroundFrenchAGrave(&known.tree, known.line);
    EXPECT_EQ(known.Text(), "il \xE0la vue");
}

TEST(WordSplitSteps, GapAgainstTheWord) {
    struct Case {
        const char* pattern;
        int node;
        int n;
        int side;
        bool wide;
    };
    const Case cases[] = {
        {"ab7cd", 1, 2, kWordAfter, true},    // gap 7, no inner gap above 1: 6 needed
        {"ab6cd", 1, 2, kWordAfter, false},
        {"ab9c3d", 1, 2, kWordAfter, false},  // inner gap 3 (2 counted): 8 < 6 x 2
        {"a3b9cd", 2, 2, kWordBefore, false}, // gap 9 before c; inner a-b 3 -> mean 2: 8 < 12
        {"ab9cd", 2, 2, kWordBefore, true},
        {"ab9cd", 2, 1, kWordBefore, false},  // one-letter word
    };
    for (const Case& c : cases) {
        TestLine line(c.pattern);
        const LayoutNode* node = line.line->firstChild;
        for (int i = 0; i < c.node; ++i) node = node->next;
        EXPECT_EQ(IsGapWideAgainstWord(node, c.n, c.side), c.wide) << c.pattern;
    }
}

TEST(WordSplitSteps, LineStringAndLetterRuns) {
    TestLine line("L'\xC9T\xC9 ab");
    char text[kLineStringLength + 1];
    const LayoutNode* nodes[kLineStringLength];
    EXPECT_EQ(LineToLowerString(line.line, text, nodes), 8);
    EXPECT_EQ(std::string(text), "l'\xE9t\xE9 ab");
    uint16_t run[kLetterRunLength + 1];
    EXPECT_EQ(CopyLetterRun(line.line->firstChild, run, 1), 5);  // L ' É T É
    EXPECT_EQ(run[1], '\'');
    EXPECT_EQ(run[5], 0);
    EXPECT_EQ(CopyLetterRun(nodes[4], run, 0), 5);
    EXPECT_EQ(run[0], 'L');
}

}  // namespace
}  // namespace lexiscope::postprocess
