// Word-space insertion: gap statistics, space width and separator gap, and
// where separators go.
#include "engine/alphabetic/word_spaces.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/driver_memory.h"
#include "engine/alphabetic/line_pipeline.h"

using namespace lexiscope::base;

namespace lexiscope::alphabetic {
namespace {

constexpr uint16_t kTypicalWidth = 20;

// A line of glyphs 10 wide and 21 high, all read as `letter` (or glyph i as
// letters[i]), placed so that the gap before glyph i + 1 is gaps[i] columns
// (its left minus the previous right).
struct Line {
    GlyphList list;
    GlyphRecord* line = nullptr;

    Line(const std::vector<int>& gaps, char letter = 'x') : Line(InstanceId::kEng, gaps, std::string(1, letter)) {}
    Line(InstanceId id, const std::vector<int>& gaps, const std::string& letters) {
        InitClassTables(id);
        EXPECT_TRUE(InitGlyphList(list, kPipelineInitialRecords, kPipelineGrowthStep));
        GlyphRecord* root = InsertRootRecord(list, nullptr, nullptr, Rect16{}, 0);
        line = InsertLineRecord(list, root, nullptr, nullptr, Rect16{}, 0);
        int left = 5;
        GlyphRecord* last = nullptr;
        for (size_t i = 0; i <= gaps.size(); ++i) {
            last = InsertGlyphRecord(list, line, last, nullptr,
                                     Rect16{int16_t(left), 20, int16_t(left + 9), 0}, static_cast<int16_t>(i));
            const char letter = letters.size() == 1 ? letters[0] : letters.at(i);
            last->candidates.count = 1;
            last->candidates.classes[0] = static_cast<uint16_t>(ClassOfCode(id, uint8_t(letter)));
            last->candidates.distances[0] = 500;
            if (i < gaps.size()) left = left + 9 + gaps[i];
        }
        line->left = 5;
        line->right = last->right;
        line->top = 20;
        line->bottom = 0;
    }
    ~Line() { FreeGlyphList(list); }

    // Glyph numbers (aux values) after which a separator stands.
    std::vector<int> SeparatorsAfter() const {
        std::vector<int> out;
        for (const GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
            if (g->separator && g->prev != nullptr) out.push_back(g->prev->auxValue);
        }
        return out;
    }
};

TEST(WordSpaces, OneGlyphGetsNoSeparatorAndAQuarterWidthSpace) {
    Line l({});
    ASSERT_TRUE(InsertWordSpaces(InstanceId::kEng, l.line, l.list, kTypicalWidth, false));
    EXPECT_TRUE(l.SeparatorsAfter().empty());
    EXPECT_EQ(WordSpaceWidth(InstanceId::kEng), kTypicalWidth / 4);
}

TEST(WordSpaces, WidthsAndSeparatorsFromTheGaps) {
    struct Case {
        const char* name;
        std::vector<int> gaps;
        uint16_t spaceWidth;
        std::vector<int> separatorsAfter;
    };
    const Case cases[] = {
        // Space width 5, separator gap 7: the gap of 7 before F is a word space,
        // the gap of 9 before G is one too, and F alone between them joins the
        // word before it.
        {"lone glyph joins the word before", {1, 1, 1, 1, 7, 9, 1, 1}, 5, {5}},
        // The same widths with a gap of 8 before F: a sure word space, so F
        // stays a word of its own ("for a steady", not "fora steady").
        {"lone glyph after a sure space stays a word", {1, 1, 1, 1, 8, 9, 1, 1}, 5, {4, 5}},
        // Space width 5, separator gap 7, and the same doubtful gap of 7 on
        // both sides of F: the first separator's box is one column narrower
        // than its gap, so the second gap counts as wider and F joins the word
        // before it; the gap of 12 before the last glyph is a sure space.
        {"lone glyph between two equal doubtful gaps joins the word before", {1, 1, 1, 1, 7, 7, 1, 1, 12}, 5, {5, 8}},
        // Space width 5, separator gap 6: a gap of 6 before the last glyph is no word space.
        {"no doubtful space before the last glyph", {1, 1, 1, 1, 6}, 5, {}},
        // A gap of 300 columns stays 300 in the statistics (not 44): small
        // gaps 10, 10 and a medium gap 300 give a space width of 3 x 11.
        {"wide gaps keep their full width", {10, 10, 300}, 33, {2}},
        // Glyphs that touch (left = previous right + 1) leave a one-column gap
        // each: three small gaps and a medium one give a space width of 6.
        {"touching glyphs leave one-column gaps", {1, 1, 1, 30}, 6, {3}},
        // Glyphs overlapping by a column leave no gap: only the gap of 30 is
        // recorded, so the space width is the separator gap 50 and 30 is no space.
        {"overlapping glyphs leave no gap", {0, 0, 0, 30}, 50, {}},
        // A gap above the separator gap is a word space even before the last glyph.
        {"wide gap before the last glyph", {2, 2, 2, 30}, 9, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Line l(c.gaps);
        ASSERT_TRUE(InsertWordSpaces(InstanceId::kEng, l.line, l.list, kTypicalWidth, false));
        EXPECT_EQ(WordSpaceWidth(InstanceId::kEng), c.spaceWidth);
        EXPECT_EQ(l.SeparatorsAfter(), c.separatorsAfter);
    }
}

// Space width 5, separator gap 6: F follows a sure space (8) and a doubtful
// gap (6) follows F. One glyph is no word yet, so no space is made there, and
// F is noted for the word pass that decides whether it is a one-letter word.
TEST(WordSpaces, ALoneGlyphAtAWordStartBeforeADoubtfulGapIsNoted) {
    Line l({1, 1, 1, 1, 8, 6, 1, 1});
    LoneGlyphJoins joins;
    ASSERT_TRUE(InsertWordSpaces(InstanceId::kWeu, l.line, l.list, kTypicalWidth, false, true, &joins));
    EXPECT_EQ(l.SeparatorsAfter(), std::vector<int>{4});
    EXPECT_EQ(joins.count, 0);
    ASSERT_EQ(joins.heldCount, 1);
    EXPECT_EQ(joins.held[0]->auxValue, 5);
    EXPECT_EQ(joins.heldBox[0].left, joins.held[0]->right + 1);
    EXPECT_EQ(joins.heldBox[0].right, joins.held[0]->next->left - 1);
}

TEST(WordSpaces, SmallDoubledTextTakesItsWidthsFromTwoGapGroups) {
    // Small text read at double size (typical width 11): letters one or two
    // columns apart, word spaces of five to eight. The mean-gap widths alone
    // give a space width of 6, which would keep the gaps of 5 and 6 inside
    // words; the gaps fall into two groups, so every gap of the upper group
    // is a word space and the space width is the widest letter gap.
    constexpr uint16_t kSmallWidth = 11;
    struct Case {
        const char* name;
        std::vector<int> gaps;
        uint16_t spaceWidth;
        std::vector<int> separatorsAfter;
    };
    const Case cases[] = {
        {"letter gaps 1-2, word gaps 5-8", {1, 6, 2, 5, 2, 1, 2, 6, 1, 6, 1, 1, 6, 1, 6, 2, 1, 2, 8, 2}, 2,
         {1, 3, 7, 9, 12, 14, 18}},
        // Gaps of 3 to 5 make no two groups: the mean-gap widths stand (space
        // width 5, no word space).
        {"one group of gaps", {3, 4, 3, 4, 3, 5, 4, 3, 4}, 5, {}},
        // One narrow gap among wide ones is no letter-gap group: a word of
        // widely set letters (space width 10, no word space).
        {"fewer narrow gaps than wide ones", {2, 6, 9, 9, 8}, 10, {}},
        // Letters that touch leave no gap, so on a line of many gaps the word
        // gaps may outnumber the letter gaps: up to twice as many still make
        // two groups (the mean-gap widths alone give 7 and keep the gaps of 6
        // inside words).
        {"touching letters on a long line",
         {2, 8, 1, 6, 6, 3, 8, 6, 2, 6, 1, 6, 8, 2, 6, 1, 6, 3, 8, 6, 2, 6},
         3,
         {1, 3, 4, 6, 7, 9, 11, 12, 14, 16, 18, 19, 21}},
        // The same proportions on a short run are one word with some wider
        // letter gaps ("translate" drawn at 24 px): no word space.
        {"a short run with more wide gaps than narrow ones", {4, 3, 9, 6, 8, 8, 6, 3}, 9, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Line l(c.gaps);
        ASSERT_TRUE(InsertWordSpaces(InstanceId::kEng, l.line, l.list, kSmallWidth, false));
        EXPECT_EQ(WordSpaceWidth(InstanceId::kEng), c.spaceWidth);
        EXPECT_EQ(l.SeparatorsAfter(), c.separatorsAfter);
    }
}

TEST(WordSpaces, TightlySetSmallTextGroupsItsWordGapsBeyondThreeMeanGaps) {
    // A bold slab serif at 12 px read at double size (typical width 15):
    // letter gaps of 1 to 4, word gaps of 10 to 12, beyond three mean gaps
    // but within the typical width. The word gaps make the upper group; the
    // letter gaps are not split into two groups of their own (which put a
    // word space into every gap of 3: "Zugriffs re chi e").
    const std::vector<int> gaps = {1, 3, 2, 3, 1, 2, 10, 3, 1, 1, 3, 1, 1, 2, 2, 1, 3, 1, 2, 2, 1, 2, 2, 2, 3,
                                   10, 3, 11, 1, 3, 3, 2, 2, 11, 1, 2, 1, 2, 3, 1, 4, 2, 2, 3, 12, 2, 4, 10,
                                   1, 2, 10, 3, 2, 2, 10, 3, 1, 1, 3, 1, 1, 2, 2, 1, 3, 1, 2, 2, 1, 2, 2, 2, 3};
    const std::vector<int> wordGaps = {6, 25, 27, 33, 44, 47, 50, 54};
    for (const InstanceId id : {InstanceId::kWeu, InstanceId::kEng}) {
        SCOPED_TRACE(static_cast<int>(id));
        Line l(id, gaps, "x");
        ASSERT_TRUE(InsertWordSpaces(id, l.line, l.list, 15, false));
        EXPECT_EQ(l.SeparatorsAfter(), wordGaps);
    }
    Line l(InstanceId::kEeu, gaps, "x");
    ASSERT_TRUE(InsertWordSpacesNewer(InstanceId::kEeu, l.line, l.list, 15, false));
    EXPECT_EQ(l.SeparatorsAfter(), wordGaps);
}

TEST(WordSpaces, SmallDoubledTextTakesItsGapGroupsInEveryRunningTextReader) {
    // The same small doubled line in each reader of running text, through its
    // own insertion (the older one for English and Western European, the
    // newer one for the others): the upper group's gaps are the word spaces.
    // The letters-and-digits reader keeps its mean-gap widths (space width
    // 5): the gap of 5 after glyph 3 stays inside a word.
    constexpr uint16_t kSmallWidth = 11;
    const std::vector<int> gaps = {1, 6, 2, 5, 2, 1, 2, 6, 1, 6, 1, 1, 6, 1, 6, 2, 1, 2, 8, 2};
    const std::vector<int> groupSpaces = {1, 3, 7, 9, 12, 14, 18};
    const struct {
        InstanceId id;
        bool newer;
        std::vector<int> separatorsAfter;
    } cases[] = {
        {InstanceId::kEng, false, groupSpaces}, {InstanceId::kWeu, false, groupSpaces},
        {InstanceId::kEeu, true, groupSpaces},  {InstanceId::kGr, true, groupSpaces},
        {InstanceId::kRu, true, groupSpaces},   {InstanceId::kTr, true, groupSpaces},
        {InstanceId::kAlnum, false, {1, 7, 9, 12, 14, 18}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.id));
        Line l(c.id, gaps, "x");
        if (c.newer)
            ASSERT_TRUE(InsertWordSpacesNewer(c.id, l.line, l.list, kSmallWidth, false));
        else
            ASSERT_TRUE(InsertWordSpaces(c.id, l.line, l.list, kSmallWidth, false));
        EXPECT_EQ(l.SeparatorsAfter(), c.separatorsAfter);
    }
}

TEST(WordSpaces, SeparatorRecordsSpanTheGapWithAnEmptyBitmap) {
    Line l({2, 2, 2, 30});
    ASSERT_TRUE(InsertWordSpaces(InstanceId::kEng, l.line, l.list, kTypicalWidth, false));
    const GlyphRecord* sep = nullptr;
    for (const GlyphRecord* g = l.line->firstChild; g != nullptr; g = g->next) {
        if (g->separator) sep = g;
    }
    ASSERT_NE(sep, nullptr);
    EXPECT_EQ(sep->left, sep->prev->right + 1);
    EXPECT_EQ(sep->right, sep->next->left - 1);
    EXPECT_EQ(sep->top, sep->next->top);
    EXPECT_EQ(sep->bottom, sep->next->bottom);
    EXPECT_EQ(sep->auxValue, sep->next->auxValue);
    for (int i = 0; i < kMaxCandidates; ++i) {
        EXPECT_EQ(sep->candidates.classes[i], 0);
        EXPECT_EQ(sep->candidates.distances[i], kSeparatorDistance);
    }
    ASSERT_NE(sep->bitmap, nullptr);
    const int bytes = (sep->right - sep->left + 1) * (sep->top - sep->bottom + 1);
    for (int i = 0; i < bytes; ++i) EXPECT_EQ(sep->bitmap[i], 0);
}

TEST(WordSpaces, StrokesBetweenDigitsLeaveNoSpace) {
    // Glyphs 10 x 21 are narrow and tall for a typical width of 20. Space
    // width 5, separator gap 6: the gap of 6 is a word space between letters
    // but not between "1" strokes, which leave wide gaps inside numbers.
    auto separators = [](char letter) {
        Line l({1, 1, 1, 1, 6, 1, 1}, letter);
        EXPECT_TRUE(InsertWordSpaces(InstanceId::kEng, l.line, l.list, kTypicalWidth, false));
        EXPECT_EQ(WordSpaceWidth(InstanceId::kEng), 5);
        return l.SeparatorsAfter();
    };
    EXPECT_EQ(separators('x'), (std::vector<int>{4}));
    EXPECT_EQ(separators('1'), (std::vector<int>{}));
}

// The Western European form against the reference on the same gaps (typical
// width 20): the separator gap is half the typical width whenever the
// medium-gap estimate E is below it, a gap between the two widths needs no
// upper-case or wide-glyph test but is never put beside a stroke, and the
// last glyph may stand apart.
TEST(WordSpaces, WesternEuropeanFormAgainstTheReference) {
    struct Case {
        const char* name;
        std::vector<int> gaps;
        const char* letters;
        std::vector<int> reference;
        std::vector<int> westernEuropean;
    };
    const Case cases[] = {
        // S 5, E 7 with two medium gaps; the reference keeps G = 7 (its largest
        // gap 9 is not below 12c / 5), the Western European form takes w / 2 =
        // 10: the gap of 9 before glyph 5 opens by the doubtful-gap rule, and
        // glyph 5 alone then joins the word before it (its separator, 8 wide,
        // is not wider than 10).
        {"a lone glyph joins under the wider separator gap", {1, 1, 1, 1, 9, 9, 1, 1}, "x", {4, 5}, {5}},
        // S 5, E 6, G 6 and 10: a gap of 6 before the last glyph opens in the
        // Western European form, 5 x 6 >= 14 x the mean gap 2.
        {"the last glyph stands apart", {1, 1, 1, 1, 6}, "x", {}, {4}},
        // S 8, G 15 in both: 5 x 9 < 14 x the mean gap 4, the last glyph stays.
        {"a narrow last gap stays closed", {4, 4, 4, 4, 4, 4, 9}, "x", {}, {}},
        // S 5, G 6 and 10: an l after an O, 6 apart. The reference opens the
        // gap after an upper-case letter (2 x 6 > S + G = 11), the Western
        // European form never beside a stroke.
        {"a stroke after an upper-case digit-like letter", {1, 1, 1, 1, 6, 1, 1}, "xxxxOlxx", {4}, {}},
        // Between letters the gap of 6 opens in both.
        {"a doubtful gap between letters", {1, 1, 1, 1, 6, 1, 1}, "x", {4}, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Line reference(InstanceId::kEng, c.gaps, c.letters);
        ASSERT_TRUE(InsertWordSpaces(InstanceId::kEng, reference.line, reference.list, kTypicalWidth, false));
        EXPECT_EQ(reference.SeparatorsAfter(), c.reference);
        Line weu(InstanceId::kWeu, c.gaps, c.letters);
        ASSERT_TRUE(InsertWordSpaces(InstanceId::kWeu, weu.line, weu.list, kTypicalWidth, false));
        EXPECT_EQ(weu.SeparatorsAfter(), c.westernEuropean);
        EXPECT_EQ(WordSpaceWidth(InstanceId::kWeu), WordSpaceWidth(InstanceId::kEng));
    }
}

// A Western European separator carries its flag and a blank bitmap; its
// candidates stay as allocation left them (first class 0 at the unclassified
// distance).
TEST(WordSpaces, WesternEuropeanSeparatorKeepsItsAllocatedCandidates) {
    Line l(InstanceId::kWeu, {2, 2, 2, 30}, "x");
    ASSERT_TRUE(InsertWordSpaces(InstanceId::kWeu, l.line, l.list, kTypicalWidth, false));
    EXPECT_EQ(l.SeparatorsAfter(), (std::vector<int>{3}));
    const GlyphRecord* sep = l.line->firstChild;
    while (sep != nullptr && !sep->separator) sep = sep->next;
    ASSERT_NE(sep, nullptr);
    EXPECT_EQ(sep->candidates.count, 0);
    EXPECT_EQ(sep->candidates.classes[0], 0);
    EXPECT_EQ(sep->candidates.distances[0], kUnclassifiedDistance);
    ASSERT_NE(sep->bitmap, nullptr);
    const int bytes = (sep->right - sep->left + 1) * (sep->top - sep->bottom + 1);
    for (int i = 0; i < bytes; ++i) EXPECT_EQ(sep->bitmap[i], 0);
}

TEST(WordSpaces, DigitLikeKinds) {
    const std::string strokes = "lI1|", digitLike = "oO0234567892#.-", letters = "aAxXzZ";
    for (char c : strokes) EXPECT_EQ(DigitLikeClass(InstanceId::kEng, ClassOfCode(InstanceId::kEng, uint8_t(c))), 2) << c;
    for (char c : digitLike) EXPECT_EQ(DigitLikeClass(InstanceId::kEng, ClassOfCode(InstanceId::kEng, uint8_t(c))), 1) << c;
    for (char c : letters) EXPECT_EQ(DigitLikeClass(InstanceId::kEng, ClassOfCode(InstanceId::kEng, uint8_t(c))), 0) << c;
    EXPECT_EQ(DigitLikeClass(InstanceId::kEng, 94), 0);  // a class whose code lies above 127
    EXPECT_EQ(DigitLikeClass(InstanceId::kEng, 5000), 0);
}

TEST(WordSpaces, CoverageWithoutMemoryKeepsThePreviousWidth) {
    {
        Line l({2, 2, 2, 30});
        ASSERT_TRUE(InsertWordSpaces(InstanceId::kEng, l.line, l.list, kTypicalWidth, false));
    }
    Line l({10, 10, 300});
    FailDriverAllocationForTests(0);
    EXPECT_FALSE(InsertWordSpaces(InstanceId::kEng, l.line, l.list, kTypicalWidth, false));
    FailDriverAllocationForTests(-1);
    EXPECT_EQ(WordSpaceWidth(InstanceId::kEng), 9);
    EXPECT_TRUE(l.SeparatorsAfter().empty());
}

// Italic text: glyph 3 has a tail on its lowest rows that reaches under
// glyph 2, while its body starts well after glyph 2's ink. At scale 1 (small
// text read at double size) the tail takes the four lowest rows and reaches
// two columns under glyph 2, the body starts ten columns after glyph 2's ink
// against three between the other letters; at scale 3 (a pen still) every
// measure is three times that. The boxes overlap (no box gap).
// An italic line, and the gap before a j on an upright one.
TEST(WordSpaces, ItalicTextMeasuresGapsBetweenTheInk) {
    struct Case {
        const char* name;
        InstanceId id;
        bool italic;
        int scale;
        uint16_t width;
        std::vector<int> separatorsAfter;
        bool newer = false;  // the newer insertion
        char tailed = 'x';   // the letter the tailed glyph reads
    };
    const Case cases[] = {
        {"italic small English line: a space before the tail", InstanceId::kEng, true, 1, 14, {2}},
        {"upright small line: a space before a j's tail", InstanceId::kEng, false, 1, 14, {2}, false, 'j'},
        {"upright large Central European line: a space before a j's tail", InstanceId::kEeu, false, 3, 42, {2}, true,
         'j'},
        {"upright small Cyrillic line: a space before a j's tail", InstanceId::kRu, false, 1, 14, {2}, true, 'j'},
        {"letters and digits: no space before a j's tail", InstanceId::kAlnum, false, 1, 14, {}, false, 'j'},
        {"upright small line: box gaps only", InstanceId::kEng, false, 1, 14, {}},
        {"italic large English line: a space before the tail", InstanceId::kEng, true, 3, 42, {2}},
        {"upright large line: box gaps only", InstanceId::kEng, false, 3, 42, {}},
        {"italic small Western European line", InstanceId::kWeu, true, 1, 14, {2}},
        {"italic small Central European line", InstanceId::kEeu, true, 1, 14, {2}, true},
        {"italic large Cyrillic line", InstanceId::kRu, true, 3, 42, {2}, true},
        {"italic large Turkish line", InstanceId::kTr, true, 3, 42, {2}, true},
        {"upright Greek line: box gaps only", InstanceId::kGr, false, 1, 14, {}, true},
        {"letters and digits: box gaps only", InstanceId::kAlnum, true, 1, 14, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int k = c.scale;
        InitClassTables(c.id);
        GlyphList list{};
        ASSERT_TRUE(InitGlyphList(list, kPipelineInitialRecords, kPipelineGrowthStep));
        GlyphRecord* root = InsertRootRecord(list, nullptr, nullptr, Rect16{}, 0);
        GlyphRecord* line = InsertLineRecord(list, root, nullptr, nullptr, Rect16{}, 0);
        GlyphRecord* last = nullptr;
        const int top = 21 * k - 1;
        int left = 5;
        for (int i = 0; i < 6; ++i) {
            const bool tailed = i == 3;
            if (tailed) left -= 5 * k;  // the tail starts under glyph 2
            const int width = (tailed ? 20 : 8) * k;
            const int bottom = tailed ? 0 : 4 * k;
            last = InsertGlyphRecord(list, line, last, nullptr,
                                     Rect16{int16_t(left), int16_t(top), int16_t(left + width - 1), int16_t(bottom)},
                                     static_cast<int16_t>(i));
            const int height = top + 1 - bottom;
            last->bitmap = static_cast<uint8_t*>(DriverMalloc(static_cast<size_t>(width * height)));
            ASSERT_NE(last->bitmap, nullptr);
            for (int row = 0; row < height; ++row) {
                for (int col = 0; col < width; ++col) {
                    // Rows from the bottom; the tail on the lowest rows, the body further right.
                    const bool ink = !tailed || (row < 4 * k ? col < 4 * k : col >= 12 * k);
                    last->bitmap[row * width + col] = ink ? 0 : 0xFF;
                }
            }
            last->candidates.count = 1;
            last->candidates.classes[0] = static_cast<uint16_t>(ClassOfCode(c.id, uint8_t(tailed ? c.tailed : 'x')));
            last->candidates.distances[0] = 500;
            left += width + 2 * k;  // the letter gap to the next glyph
        }
        line->left = 5;
        line->right = last->right;
        line->top = static_cast<int16_t>(top);
        line->bottom = 0;
        if (c.newer)
            ASSERT_TRUE(InsertWordSpacesNewer(c.id, line, list, c.width, c.italic));
        else
            ASSERT_TRUE(InsertWordSpaces(c.id, line, list, c.width, c.italic));
        std::vector<int> after;
        for (const GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
            if (!g->separator) continue;
            after.push_back(g->prev->auxValue);
            // The space starts at the glyph after it and is as wide as the
            // ink gap less its two ink columns, so the records keep their order.
            EXPECT_EQ(g->left, g->next->left);
            EXPECT_EQ(g->right, g->next->left + 9 * k - 1);
        }
        EXPECT_EQ(after, c.separatorsAfter);
        FreeGlyphList(list);
    }
}

// A line of glyph records of one class, each with a bitmap all ink but for
// an optional blank corner: the columns before inkFrom on the rows from
// blankFrom up. Rows count upward from 0, as the line's boxes do.
class InkLine {
public:
    explicit InkLine(InstanceId id) : id_(id) {
        InitClassTables(id);
        ok_ = InitGlyphList(list_, kPipelineInitialRecords, kPipelineGrowthStep);
        if (!ok_) return;
        GlyphRecord* root = InsertRootRecord(list_, nullptr, nullptr, Rect16{}, 0);
        line_ = InsertLineRecord(list_, root, nullptr, nullptr, Rect16{}, 0);
        ok_ = line_ != nullptr;
    }
    ~InkLine() { FreeGlyphList(list_); }
    InkLine(const InkLine&) = delete;
    InkLine& operator=(const InkLine&) = delete;

    struct Glyph {
        int left, width, bottom, top;
        int16_t aux;
        int blankFrom = -1, inkFrom = 0;
    };
    bool AddAll(std::initializer_list<Glyph> glyphs) {
        for (const Glyph& g : glyphs)
            if (!Add(g.left, g.width, g.bottom, g.top, g.aux, g.blankFrom, g.inkFrom)) return false;
        return true;
    }
    bool Add(int left, int width, int bottom, int top, int16_t aux, int blankFrom = -1, int inkFrom = 0) {
        if (!ok_) return false;
        last_ = InsertGlyphRecord(list_, line_, last_, nullptr,
                                  Rect16{int16_t(left), int16_t(top), int16_t(left + width - 1), int16_t(bottom)},
                                  aux);
        if (last_ == nullptr) return false;
        const int height = top + 1 - bottom;
        last_->bitmap = static_cast<uint8_t*>(DriverMalloc(static_cast<size_t>(width * height)));
        if (last_->bitmap == nullptr) return false;
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
                last_->bitmap[r * width + c] = blankFrom >= 0 && bottom + r >= blankFrom && c < inkFrom ? 1 : 0;
        last_->candidates.count = 1;
        last_->candidates.classes[0] = static_cast<uint16_t>(ClassOfCode(id_, uint8_t('x')));
        last_->candidates.distances[0] = 500;
        line_->left = line_->firstChild->left;
        line_->right = std::max(line_->right, last_->right);
        line_->top = std::max(line_->top, last_->top);
        line_->bottom = 0;
        return true;
    }
    // Inserts the word spaces of an italic line of typical width 10, with the
    // newer insertion or the instance's own, and answers the aux values of
    // the glyphs a separator follows.
    std::vector<int> SpacedAfter(bool newer) {
        std::vector<int> after;
        const bool inserted = newer ? InsertWordSpacesNewer(id_, line_, list_, 10, true)
                                    : InsertWordSpaces(id_, line_, list_, 10, true);
        if (!inserted) return {-1};
        for (const GlyphRecord* g = line_->firstChild; g != nullptr; g = g->next)
            if (g->separator) after.push_back(g->prev->auxValue);
        return after;
    }

private:
    InstanceId id_;
    GlyphList list_{};
    GlyphRecord* line_ = nullptr;
    GlyphRecord* last_ = nullptr;
    bool ok_ = false;
};

// An italic line of two words, "xxx" and "xxx", whose first word ends in a
// letter with a raised mark at its right (the caron of ť left a piece of its
// own, as doubled screen text cuts it): the mark stands over the word gap,
// as far from the next word's first letter as letters stand apart, on rows
// above that letter. The gap after it is measured from the letter before it,
// on the rows both share: a word space. With the mark's own box gap the
// words ran together.
TEST(WordSpaces, ARaisedMarkOverTheWordGapKeepsTheSpace) {
    for (const InstanceId id : {InstanceId::kEeu, InstanceId::kEng}) {
        SCOPED_TRACE(static_cast<int>(id));
        InkLine line(id);
        // Letters 8 wide on rows 0..11, 3 apart (box edge to box edge); the
        // word gap 8; the mark 4 wide on rows 14..17, 2 columns right of the
        // last letter of the first word, ends 3 columns before the second.
        ASSERT_TRUE(line.AddAll({{0, 8, 0, 11, 0}, {11, 8, 0, 11, 1}, {22, 8, 0, 11, 2}, {31, 4, 14, 17, 3},
                                 {37, 8, 0, 11, 4}, {48, 8, 0, 11, 5}, {59, 8, 0, 11, 6}}));
        // Each instance's own insertion: the newer one for Central European.
        EXPECT_EQ(line.SpacedAfter(id == InstanceId::kEeu), std::vector<int>{3});
    }
}

// An italic word whose letter before a d carries a mark cut into a piece of
// its own (the second stroke of ő): the piece stands over that letter's right
// edge, and the d's slanted ascender, the only ink of the d on the piece's
// rows, leans away from it. The gap after the piece is measured from the
// letter under it, a letter gap; measured from the piece, it read as a word
// space ("befejező désekor"). The word's real space after it is kept.
TEST(WordSpaces, AMarkPieceOverALetterDoesNotOpenASpaceBeforeASlantedAscender) {
    for (const InstanceId id : {InstanceId::kEeu, InstanceId::kEng}) {
        SCOPED_TRACE(static_cast<int>(id));
        InkLine line(id);
        // Letters 8 wide on rows 0..11, 3 apart; the piece 4 wide on rows
        // 15..18 over the third letter's last three columns; the d 10 wide on
        // rows 0..23, 2 columns after the piece's box, its ink on rows 12 up
        // in its last three columns only; a word gap of 8 before the second word.
        ASSERT_TRUE(line.AddAll({{0, 8, 0, 11, 0}, {11, 8, 0, 11, 1}, {22, 8, 0, 11, 2}, {27, 4, 15, 18, 3},
                                 {33, 10, 0, 23, 4, 12, 7}, {46, 8, 0, 11, 5}, {62, 8, 0, 11, 6},
                                 {73, 8, 0, 11, 7}, {84, 8, 0, 11, 8}}));
        EXPECT_EQ(line.SpacedAfter(true), std::vector<int>{5});
    }
}

}  // namespace
}  // namespace lexiscope::alphabetic
