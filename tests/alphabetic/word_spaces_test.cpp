// Word-space insertion: gap statistics, space width and separator gap, and
// where separators go.
#include "engine/alphabetic/word_spaces.h"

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

// A line of glyphs 10 wide and 21 high, all read as `letter`, placed so that
// the gap before glyph i + 1 is gaps[i] columns (its left minus the previous
// right).
struct Line {
    GlyphList list;
    GlyphRecord* line = nullptr;

    Line(const std::vector<int>& gaps, char letter = 'x') {
        InitClassTables(InstanceId::kEng);
        EXPECT_TRUE(InitGlyphList(list, kPipelineInitialRecords, kPipelineGrowthStep));
        GlyphRecord* root = InsertRootRecord(list, nullptr, nullptr, Rect16{}, 0);
        line = InsertLineRecord(list, root, nullptr, nullptr, Rect16{}, 0);
        int left = 5;
        GlyphRecord* last = nullptr;
        for (size_t i = 0; i <= gaps.size(); ++i) {
            last = InsertGlyphRecord(list, line, last, nullptr,
                                     Rect16{int16_t(left), 20, int16_t(left + 9), 0}, static_cast<int16_t>(i));
            last->candidates.count = 1;
            last->candidates.classes[0] = static_cast<uint16_t>(ClassOfCode(InstanceId::kEng, uint8_t(letter)));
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Line l(c.gaps);
        ASSERT_TRUE(InsertWordSpaces(InstanceId::kEng, l.line, l.list, kSmallWidth, false));
        EXPECT_EQ(WordSpaceWidth(InstanceId::kEng), c.spaceWidth);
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

}  // namespace
}  // namespace lexiscope::alphabetic
