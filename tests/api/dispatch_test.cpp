// Recognition dispatch: the mode word's parsed options, the language loader
// and its failure paths, the word dictionary it maps, and RecognizeLine's
// limits (rejected crowded readings, record capacity, cancellation), with the
// alphabetic recogniser replaced by a scripted double.
#include "engine/api/dispatch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/alphabetic/word_dictionary.h"
#include "engine/api/engine_reset.h"
#include "engine/base/dib.h"
#include "engine/base/engine_state.h"
#include "engine/layout/layout_tree.h"
#include "engine/postprocess/post_process.h"
#include "tests/api/scripted_recogniser.h"

namespace {

using namespace lexiscope::api;
using namespace lexiscope::base;
using namespace lexiscope::layout;
using lexiscope::testapi::ScriptedGlyph;

// ---------------------------------------------------------------------------
// ParseModeMask

struct ModeCase {
    // The rows of the table below fill these fields by position, mask first and the seven expected
    // options after it, so a field added in the middle would shift the values of each row.
    ModeMask mask;
    int language, vertical, orientation, script, classFlags, variantA, variantB;
};

TEST(ParseModeMask, TableOfModes) {
    // Class bits add up per language: bit 8 gives 0x10 for Traditional and 0x20 for Simplified,
    // bit 9 gives 0x40, bit 10 gives 0x80. A mask with none of them counts as having all three,
    // hence 0xD0 = 0x10+0x40+0x80 for language 1 and 0xE0 for language 2. Bit 18 adds 0x100 on top
    // without switching that default off. In the last rows, 0x0A005 is language 5 with bit 13
    // (vertical) and bit 15 (orientation 2), while 0x33005 sets bits 12 and 13 together, which
    // still reads as vertical.
    const ModeCase cases[] = {
        {0x10003, 3, 0, 0, 0, 0xD0, 1, 0},               // Japanese
        {0x30001, 1, 0, 0, 16, 0xD0, 1, 1},              // Hong Kong Chinese
        {0x21004, 4, 0, 0, 0, 0xD0, 0, 1},               // Korean with Hanja, horizontal
        {0x00001 | 0x80, 1, 0, 0, 32, 0xD0, 0, 0},       // Traditional read out as Simplified
        {0x00002, 2, 0, 0, 32, 0xE0, 0, 0},              // Simplified Chinese
        {0x00002 | 0x80, 2, 0, 0, 16, 0xE0, 0, 0},       // bit 7: the other script
        {0x00002 | 0x40000, 2, 0, 0, 32, 0x1E0, 0, 0},   // bit 18: mixed reading
        {0x00002 | 0x200, 2, 0, 0, 32, 0x40, 0, 0},      // only bit 9: alphabetic classes
        {0x00001 | 0x100, 1, 0, 0, 16, 0x10, 0, 0},      // bit 8: CJK classes
        {0x00002 | 0x100 | 0x400, 2, 0, 0, 32, 0xA0, 0, 0},
        {0x00005, 5, 0, 0, 0, 7, 0, 0},                  // English, no class bits: all
        {0x00005 | 0x400, 5, 0, 0, 0, 2, 0, 0},          // only bit 10
        {0x00005 | 0x40000, 5, 0, 0, 0, 7, 0, 0},        // bit 18 ignored outside 1-4
        {0x0A005, 5, 1, 2, 0, 7, 0, 0},                  // vertical flag, orientation 2
        {0x33005, 5, 1, 0, 0, 7, 1, 1},                  // automatic direction, both variants
    };
    for (const ModeCase& c : cases) {
        // Rows are told apart by their mask in a failure message, printed in hex to match the way
        // the table writes it.
        SCOPED_TRACE(testing::Message() << std::hex << c.mask);
        const RecogOptions o = ParseModeMask(c.mask);
        // This field and `constant` below have the same value for each mask, so they are checked
        // here and have no column in the table.
        EXPECT_EQ(o.reserved0, 0);
        EXPECT_EQ(o.language, c.language);
        EXPECT_EQ(o.vertical, c.vertical);
        EXPECT_EQ(o.orientation, c.orientation);
        EXPECT_EQ(o.scriptFlag, c.script);
        EXPECT_EQ(o.classFlags, c.classFlags);
        EXPECT_EQ(o.constant, 1);
        EXPECT_EQ(o.variantA, c.variantA);
        EXPECT_EQ(o.variantB, c.variantB);
    }
}

// ---------------------------------------------------------------------------
// Fixture: one horizontal line in a line-finder buffer and a blank 1-bit image.

struct FreeBlock {
    // The buffer comes from calloc, so it must go back through free; the default deleter of
    // unique_ptr would call delete on it, which is undefined for such memory.
    void operator()(void* p) const { std::free(p); }
};

// Base for the tests that read a line. It owns the buffer and the image, while `tree_` merely
// points into the buffer, so the tree dies with it. Script, loaded languages and cancel flag live
// outside the fixture as process-wide state, which is why both SetUp and TearDown have to deal
// with them.
class LineFixture : public testing::Test {
protected:
    void SetUp() override {
        // Both resets come first, so that a cancel request, data folder or installed hook left by
        // an earlier test cannot change the result of this one.
        ResetEngineStateForTests();
        ResetDispatchStateForTests();
        // calloc hands out zeroed bytes and runs no constructor; LayoutTreeInit below then sets up
        // the tree over the pool that sits in the same allocation.
        buffer_.reset(static_cast<LineFinderBuffer*>(std::calloc(1, sizeof(LineFinderBuffer))));
        ASSERT_TRUE(buffer_);
        tree_ = &buffer_->tree;
        ASSERT_EQ(LayoutTreeInit(buffer_->pool, tree_, kLineFinderPoolNodes, kLineFinderGrowth, kLineFinderGrowth), 1);
    }
    void TearDown() override {
        lexiscope::testapi::ClearScript();
        FreeDib(&image_);
        UnloadLanguageEngines();
    }
    // A blank image and one line covering columns 0..width-1, rows 5..height-6 (top-down).
    LayoutNode* MakeLine(int width, int height) {
        // A fatal ASSERT needs a function returning void, so a failed image creation is reported
        // here without stopping the helper.
        EXPECT_TRUE(CreateDib(&image_, width, height, 1, kEngineResolution, kEngineResolution));
        // Layout boxes count y upwards from the bottom row, in the order left, top, right, bottom.
        // With height 30 the top is 30-1-5 = 24 and the bottom 5, which are rows 5 to 24 counted
        // from the top and leave a margin of 5 rows at either side.
        const Rect16 box{0, static_cast<int16_t>(height - 1 - 5), static_cast<int16_t>(width - 1), 5};
        LayoutNode* block = LayoutTreeAddBlock(tree_, nullptr, nullptr, box, 0);
        block->lineType = kLineTypeHorizontal;
        LayoutNode* line = LayoutTreeAddLine(tree_, block, nullptr, nullptr, box, 0);
        line->lineType = kLineTypeHorizontal;
        return line;
    }

    std::unique_ptr<LineFinderBuffer, FreeBlock> buffer_;
    LayoutTree* tree_ = nullptr;
    BITMAPPTR image_{};
};

// Builds `count` touching glyphs of `pitch` columns each, with codes running a to z and starting
// over. Glyph i covers columns i*pitch to i*pitch+pitch-1 in rows 2 to 12. `count` must be at
// least 1, because the last glyph is accessed without a check.
std::vector<ScriptedGlyph> EvenGlyphs(int count, int pitch, int lastRight) {
    std::vector<ScriptedGlyph> g;
    for (int i = 0; i < count; ++i)
        g.push_back(ScriptedGlyph{static_cast<uint8_t>('a' + i % 26), i * pitch, 2, i * pitch + pitch - 1, 12});
    // Moving the last right edge changes the width of the whole reading and leaves the number of
    // characters alone, so a test can step over a width limit one pixel at a time.
    g.back().right = lastRight;
    return g;
}

TEST_F(LineFixture, CrowdedReadingIsRejectedAtSixPixelsPerCharacter) {
    struct Case {
        int count, lastRight, expected;
    };
    // 21 characters over 126 px average 6 px: rejected; over 127 px accepted;
    // 20 characters are never rejected by this rule.
    const Case cases[] = {{21, 125, kStatusNothingRecognised}, {21, 126, kStatusOk}, {20, 100, kStatusOk}};
    // One line serves all three cases, so this also shows that a rejected reading does not spoil
    // the next one.
    LayoutNode* line = MakeLine(300, 30);
    std::vector<LineRecord> records(64);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastRight);
        // At pitch 6 the 21st glyph starts at column 120 and ends at 125, giving 126/21 = 6
        // exactly. An edge at 126 makes it 127/21, just above 6. The row with 20 characters
        // averages about 5 px, denser than the rejected one, and passes because of its count.
        lexiscope::testapi::ScriptFixedGlyphs(EvenGlyphs(c.count, 6, c.lastRight));
        EXPECT_EQ(RecognizeLine(tree_, line, kLanguageEnglish, records.data(), 64, image_), c.expected);
    }
    // The tree keeps only its own block after every reading.
    EXPECT_EQ(LayoutTreeBlockCount(tree_), 1u);
}

TEST_F(LineFixture, RecordsOfAReadingInImageCoordinates) {
    LayoutNode* line = MakeLine(200, 40);
    lexiscope::testapi::ScriptFixedGlyphs({{'H', 10, 3, 20, 25}, {' ', 21, 0, 29, 29}, {'i', 30, 8, 33, 25}});
    // Three characters need four records, since the reading is closed by an end record.
    std::vector<LineRecord> records(8);
    ASSERT_EQ(RecognizeLine(tree_, line, kLanguageEnglish, records.data(), 8, image_), kStatusOk);
    // The line image starts at row 5 of the page: rows move down by 5.
    EXPECT_EQ(records[0].candidates[0], 'H');
    EXPECT_EQ(records[0].left, 10);
    EXPECT_EQ(records[0].right, 20);
    EXPECT_EQ(records[0].top, 8);
    EXPECT_EQ(records[0].bottom, 30);
    EXPECT_EQ(records[1].candidates[0], ' ');
    EXPECT_EQ(records[2].candidates[0], 'i');
    // Glyph top 8 in the line image plus the line's start row 5.
    EXPECT_EQ(records[2].top, 13);
    // The end record: a count of 0 and -1 in the box. Whoever walks the records stops at the zero
    // count.
    EXPECT_EQ(records[3].count, 0);
    EXPECT_EQ(records[3].left, -1);
    EXPECT_EQ(records[3].bottom, -1);
}

// Of 512 records one goes to the end record and one more stays unused, which leaves 510 for
// characters. The test fills that limit exactly and then goes one beyond it.
TEST_F(LineFixture, CapacityOf512KeepsAtMost510Characters) {
    LayoutNode* line = MakeLine(5200, 30);
    std::vector<LineRecord> records(512);
    // At pitch 10 the last of 510 glyphs covers columns 5090 to 5099. The line is wide enough for
    // that, and 10 px per character keeps the crowding rule out of the result.
    lexiscope::testapi::ScriptFixedGlyphs(EvenGlyphs(510, 10, 5099));
    ASSERT_EQ(RecognizeLine(tree_, line, kLanguageEnglish, records.data(), 512, image_), kStatusOk);
    EXPECT_EQ(records[509].count, 1);
    EXPECT_EQ(records[510].count, 0);
    EXPECT_EQ(records[510].left, -1);

    // 511 characters: cut to 510 plus the end record, and the record beyond stays untouched.
    records.assign(512, LineRecord{});
    // A marker value: if the cut reading wrote to the last record, the 12345 would be gone.
    records[511].left = 12345;
    lexiscope::testapi::ScriptFixedGlyphs(EvenGlyphs(511, 10, 5109));
    // A cut reading reports the same status as an empty one although the records have been filled,
    // so the status alone does not tell the two apart.
    EXPECT_EQ(RecognizeLine(tree_, line, kLanguageEnglish, records.data(), 512, image_), kStatusNothingRecognised);
    EXPECT_EQ(records[510].left, -1);
    EXPECT_EQ(records[511].left, 12345);
}

TEST_F(LineFixture, BadArgumentsAndCancellation) {
    LayoutNode* line = MakeLine(100, 30);
    lexiscope::testapi::ScriptFixedGlyphs({{'a', 10, 3, 20, 25}});
    LineRecord records[4];
    // A marker that must survive each refused or cancelled call below, showing that the output is
    // left alone until there is a reading to deliver.
    records[0].left = 77;
    EXPECT_EQ(RecognizeLine(tree_, line, kLanguageEnglish, nullptr, 4, image_), kStatusInvalid);
    EXPECT_EQ(RecognizeLine(tree_, line, kLanguageEnglish, records, 0, image_), kStatusInvalid);
    // A null line has a status of its own, apart from the one for a missing or zero-sized output.
    EXPECT_EQ(RecognizeLine(tree_, nullptr, kLanguageEnglish, records, 4, image_), kStatusNoLine);
    EXPECT_EQ(records[0].left, 77);
    // The request is used up by the next reading: that call returns cancelled, and the one after
    // it reads normally although nothing here clears the flag.
    RequestCancel();
    EXPECT_EQ(RecognizeLine(tree_, line, kLanguageEnglish, records, 4, image_), kStatusCancelled);
    EXPECT_EQ(records[0].left, 77);
    EXPECT_EQ(RecognizeLine(tree_, line, kLanguageEnglish, records, 4, image_), kStatusOk);
    EXPECT_EQ(records[0].candidates[0], 'a');
}

TEST_F(LineFixture, NothingReadGivesMinusFourAndLeavesRecords) {
    LayoutNode* line = MakeLine(100, 30);
    lexiscope::testapi::ClearScript();  // the double is off: with no model nothing is read
    LineRecord records[4];
    records[0].left = 55;
    // A pipeline that returns false stands for a recogniser that found nothing. The hook is
    // process-wide and stays installed after this test until ResetEngineStateForTests drops it in
    // a later SetUp.
    lexiscope::alphabetic::SetScriptedPipelineForTests(
        [](auto&, const BITMAPPTR&, lexiscope::alphabetic::GlyphList&, uint16_t, int16_t) { return false; });
    EXPECT_EQ(RecognizeLine(tree_, line, kLanguageEnglish, records, 4, image_), kStatusNothingRecognised);
    EXPECT_EQ(records[0].left, 55);
}

TEST_F(LineFixture, UpsideDownLineIsTurnedBackAndReadRightToLeft) {
    // Orientation code 2: the line image is turned by 180 degrees for the
    // recogniser; its boxes come back into the page and the output runs right to left.
    LayoutNode* line = MakeLine(200, 30);
    // Coordinates here are those of the turned image, 200 columns by 20 rows, so `a` at its left
    // end lies at the right end of the page.
    lexiscope::testapi::ScriptFixedGlyphs({{'a', 0, 2, 9, 12}, {'b', 20, 2, 29, 12}});
    std::vector<LineRecord> records(8);
    ASSERT_EQ(RecognizeLine(tree_, line, kLanguageEnglish | (2u << kModeOrientationShift), records.data(), 8, image_),
              kStatusOk);
    EXPECT_EQ(records[0].candidates[0], 'a');
    // Columns mirror as 199-x: glyph columns 0 to 9 become 199 down to 190, with left and right
    // changing places so that the box stays in order.
    EXPECT_EQ(records[0].left, 190);
    EXPECT_EQ(records[0].right, 199);
    // Rows mirror within the 20 rows of the line and then move down by 5: glyph row 12 gives
    // 19-12+5 = 12 as the new top, and row 2 gives 19-2+5 = 22 as the new bottom.
    EXPECT_EQ(records[0].top, 12);
    EXPECT_EQ(records[0].bottom, 22);
    // The records keep the order in which the recogniser read, so `b` follows `a` although it lies
    // further left on the page, at 199-29 = 170.
    EXPECT_EQ(records[1].candidates[0], 'b');
    EXPECT_EQ(records[1].left, 170);
    EXPECT_EQ(records[2].count, 0);
}

TEST_F(LineFixture, CjkModesWithoutACjkRecogniser) {
    LayoutNode* line = MakeLine(200, 30);
    // The script stays installed for all three readings. That the first one still yields nothing
    // shows that the alphabetic recogniser is not used as a fallback when the mode asks for CJK
    // classes alone.
    lexiscope::testapi::ScriptFixedGlyphs({{'A', 10, 2, 19, 12}, {'B', 30, 2, 39, 12}});
    std::vector<LineRecord> records(8);
    // CJK classes only: the CJK recogniser reads nothing.
    EXPECT_EQ(RecognizeLine(tree_, line, kLanguageTraditionalChinese | kModeCjkClasses, records.data(), 8, image_),
              kStatusNothingRecognised);
    // Mixed reading: the alphabetic reading is kept when the CJK one fails.
    ASSERT_EQ(RecognizeLine(tree_, line, kLanguageTraditionalChinese | kModeMixedReading, records.data(), 8, image_),
              kStatusOk);
    EXPECT_EQ(records[0].candidates[0], 'A');
    EXPECT_EQ(records[1].candidates[0], 'B');
    EXPECT_EQ(records[2].count, 0);
    // Only bit 9 for Simplified Chinese: read by the alphabetic recogniser.
    ASSERT_EQ(RecognizeLine(tree_, line, kLanguageSimplifiedChinese | kModeClassBit9, records.data(), 8, image_),
              kStatusOk);
    // Failed, mixed and alphabetic readings alike must leave no extra block behind, or the block
    // count would grow with each line read.
    EXPECT_EQ(LayoutTreeBlockCount(tree_), 1u);
}

// Stand-in CJK reading of a line: "(", "o", ")" in columns 10-19, 20-29, 30-39.
int ReadParenthesisedO(LayoutTree* tree, LayoutNode* line, const RecogOptions&, int, BITMAPPTR) {
    while (line->firstChild != nullptr) LayoutTreeFreeChar(tree, line->firstChild);
    // The line has been emptied above, so these three codes become its whole reading, whatever
    // characters it held before the call.
    const uint16_t codes[] = {'(', 'o', ')'};
    LayoutNode* prev = nullptr;
    // Each character is added after the one before it, with null standing for the start of the
    // line. Character i takes columns 10+10i to 19+10i, the same columns as the glyphs in the
    // alphabetic script of the test below.
    for (int i = 0; i < 3; ++i) {
        prev = LayoutTreeAddChar(tree, line, prev, nullptr,
                                 Rect16{static_cast<int16_t>(10 + 10 * i), 22, static_cast<int16_t>(19 + 10 * i), 8}, 0);
        // Slot 0 holds the best code and slot 20 its score; the count of 1 says that there are no
        // further candidates.
        prev->cand[0] = codes[i];
        prev->cand[20] = 10;
        prev->candCount = 1;
    }
    return 1;
}

TEST_F(LineFixture, MixedReadingRepairsABracketedCapitalC) {
    // The CJK recogniser reads "(", "o", ")" and the alphabetic one "(", "c", ")":
    // the line ends as "(", "C", ")", the C and ")" sharing the alphabetic c's box.
    LayoutNode* line = MakeLine(200, 30);
    // The hook stands in for the CJK recogniser, so the mixed mode has two successful readings to
    // compare.
    SetCjkLineReaderForTests(ReadParenthesisedO);
    lexiscope::testapi::ScriptFixedGlyphs({{'(', 10, 7, 19, 21}, {'c', 20, 7, 29, 21}, {')', 30, 7, 39, 21}});
    std::vector<LineRecord> records(8);
    // The status is kept in a variable so that the hook can be removed before the ASSERT, which
    // leaves the test at once on failure and would skip the removal.
    const int rc = RecognizeLine(tree_, line, kLanguageTraditionalChinese | kModeMixedReading, records.data(), 8,
                                 image_);
    SetCjkLineReaderForTests(nullptr);
    ASSERT_EQ(rc, kStatusOk);
    EXPECT_EQ(records[0].candidates[0], '(');
    EXPECT_EQ(records[1].candidates[0], 'C');
    // The box of the alphabetic c, columns 20 to 29, is split in half: 20 to 24 for C and 25 to 29
    // for the bracket. Columns 30 to 39, where both readings saw the closing bracket, are not
    // used.
    EXPECT_EQ(records[1].left, 20);
    EXPECT_EQ(records[1].right, 24);
    EXPECT_EQ(records[2].candidates[0], ')');
    EXPECT_EQ(records[2].left, 25);
    EXPECT_EQ(records[2].right, 29);
    EXPECT_EQ(records[3].count, 0);
}

TEST_F(LineFixture, CjkReadingOutsideTheCjkLanguagesReadsNothing) {
    LayoutNode* line = MakeLine(200, 30);
    // A language outside the CJK group gives the CJK step nothing to do, and that counts as
    // success (1). Japanese below does need the recogniser, so its absence is a failure (0).
    EXPECT_EQ(RecognizeCjkLine(tree_, ParseModeMask(kLanguageEnglish), line, kLanguageEnglish, image_), 1);
    // Checked before the Japanese call, so the mark must come from the call that read nothing.
    EXPECT_EQ(line->mark, kMarkCjkReading);
    EXPECT_EQ(RecognizeCjkLine(tree_, ParseModeMask(kLanguageJapanese), line, kLanguageJapanese, image_), 0);
}

TEST_F(LineFixture, CodesBytesAndRawResults) {
    LayoutNode* line = MakeLine(200, 30);
    // A double-byte code holds its lead byte in the low half, so 0xA082 is the Shift JIS pair 0x82
    // 0xA0 and is written out low byte first.
    const uint16_t codes[] = {'a', 0xA082, 'z'};
    LayoutNode* prev = nullptr;
    for (int i = 0; i < 3; ++i) {
        prev = LayoutTreeAddChar(tree_, line, prev, nullptr, Rect16{static_cast<int16_t>(10 * i), 20,
                                                                    static_cast<int16_t>(10 * i + 8), 5}, 0);
        prev->cand[0] = codes[i];
        prev->candCount = 1;
    }
    const RecogOptions options = ParseModeMask(kLanguageJapanese);
    uint8_t bytes[8];
    // The line needs 1+2+1 bytes and a terminator, 5 of the 8 available.
    EXPECT_EQ(LineCodesToBytes(line, options, bytes, 8), 1);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 5), (std::vector<uint8_t>{'a', 0x82, 0xA0, 'z', 0}));
    // A double-byte character is written whole or not at all. The failed call still leaves a
    // terminated string with the part that fitted.
    EXPECT_EQ(LineCodesToBytes(line, options, bytes, 3), 0);  // room for 'a' and the terminator only
    EXPECT_EQ(bytes[0], 'a');
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(LineCodesToBytes(line, options, nullptr, 8), 0);

    // The same two-character result is turned first into text and then into records. Its boxes are
    // relative to the line, and its count is set apart from the entries.
    lexiscope::alphabetic::LineResultBuffer raw{};
    lexiscope::alphabetic::WriteByteCodeEntry(raw, 0, {'h', 3, 1, 8, 2, 12});
    lexiscope::alphabetic::WriteByteCodeEntry(raw, 1, {'i', 3, 10, 12, 2, 12});
    lexiscope::alphabetic::SetLineResultCount(raw, 2);
    // An exact fit: two characters and the terminator.
    uint8_t text[3];
    EXPECT_EQ(LineResultToBytes(raw, text, 3), 1);
    EXPECT_EQ(text[0], 'h');
    EXPECT_EQ(text[2], 0);
    LineRecord records[3];
    ASSERT_EQ(LineResultToLineRecords(raw, image_, ParseModeMask(kLanguageEnglish), line, records, 3), 1);
    EXPECT_EQ(records[0].candidates[0], 'h');
    EXPECT_EQ(records[0].left, 1);       // the line starts at column 0
    EXPECT_EQ(records[0].top, 29 - 24 + 2);  // line top row 5 (y-up 24) + 2
    EXPECT_EQ(records[2].count, 0);
    // With two records there is room for one character and the end record. The call returns 0 but
    // still closes the output, and the -1 checked next replaces the left edge 10 of `i` written by
    // the call before.
    EXPECT_EQ(LineResultToLineRecords(raw, image_, ParseModeMask(kLanguageEnglish), line, records, 2), 0);
    EXPECT_EQ(records[1].left, -1);
}

// Shows which characters may serve as a measure. The two tallest, O and x, are left out, so a
// wrong choice changes the result visibly.
TEST_F(LineFixture, LetterHeightsOfConfidentLetters) {
    LayoutNode* line = MakeLine(300, 60);
    struct Char {
        uint16_t code, score;
        int height;
    };
    // Each row is code, score and height, a lower score being the better one. T at 55 is over the
    // limit for capitals, and h is neither a capital nor a letter of x-height.
    const Char chars[] = {{'H', 40, 30}, {'T', 55, 28}, {'O', 10, 40}, {'h', 20, 31}, {'a', 20, 20}, {'e', 20, 22},
                          {'x', 20, 50}, {'n', 70, 50}};
    LayoutNode* prev = nullptr;
    int x = 0;
    for (const Char& c : chars) {
        // With the bottom at 0 and the top at height-1, the box is exactly `height` rows tall.
        prev = LayoutTreeAddChar(tree_, line, prev, nullptr,
                                 Rect16{static_cast<int16_t>(x), static_cast<int16_t>(c.height - 1),
                                        static_cast<int16_t>(x + 5), 0},
                                 0);
        prev->cand[0] = c.code;
        prev->cand[20] = c.score;
        prev->candCount = 1;
        x += 10;
    }
    // Start values that cannot be heights, so an output left unset would show.
    int capital = -1, xHeight = -1;
    LineLetterHeights(line, &capital, &xHeight);
    EXPECT_EQ(capital, 30);  // the tallest capital scoring below 50; O is skipped as a look-alike
    // The mean of 20 and 22. Although x scores well it is not counted: with its height of 50 the
    // mean would be about 31.
    EXPECT_EQ(xHeight, 21);  // a and e; n scores above 59
}

// The calls by index do the whole job in one go: they load the language from the data folder, find
// the line in the tree, read it and unload again. This is why a word list must exist here, unlike
// in the tests that call RecognizeLine directly.
TEST_F(LineFixture, ByIndexLoadsReadsAndUnloads) {
    const std::string dir = lexiscope::testapi::MakeDataFolder("byindex");
    ASSERT_TRUE(lexiscope::testapi::WriteBytes(dir + "dict_eng.dat", lexiscope::testapi::AttributedWordList({"hi"})));
    ASSERT_TRUE(SetEngineDataDirectory(dir.c_str()));
    // The returned node is not needed, since the calls below find the line by its position in the
    // tree.
    MakeLine(100, 30);
    lexiscope::testapi::ScriptFixedGlyphs({{'h', 10, 3, 20, 25}, {'i', 22, 3, 25, 25}});
    LineRecord records[4];
    // Counting starts at 0, so with a single line index 1 is already past the end.
    EXPECT_EQ(RecognizeLineByIndex(tree_, 1, kLanguageEnglish, records, 4, image_), kStatusNoLine);
    EXPECT_EQ(RecognizeLineByIndex(tree_, 0, kLanguageEnglish, records, 4, image_), kStatusOk);
    // The call has released what it loaded; nothing stays mapped between two readings by index.
    EXPECT_FALSE(lexiscope::alphabetic::WordDictionaryLoaded());
    uint16_t text[8];
    EXPECT_EQ(RecognizeLineTextByIndex(tree_, 0, kLanguageEnglish, text, 8, image_), kStatusOk);
    EXPECT_EQ(text[0], 'h');
    EXPECT_EQ(text[1], 'i');
    EXPECT_EQ(text[2], 0);
    // Two units hold one character and the terminator: cut short.
    EXPECT_EQ(RecognizeLineTextByIndex(tree_, 0, kLanguageEnglish, text, 2, image_), kStatusNothingRecognised);
    EXPECT_EQ(RecognizeLineByIndex(nullptr, 0, kLanguageEnglish, records, 4, image_), kStatusInvalid);
}

// ---------------------------------------------------------------------------
// Language loading

class LanguageLoading : public testing::Test {
protected:
    void SetUp() override {
        ResetEngineStateForTests();
        ResetDispatchStateForTests();
        // The folder is named after the running test, so word lists written by one test are not
        // found by another that expects them to be missing.
        dir_ = lexiscope::testapi::MakeDataFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(SetEngineDataDirectory(dir_.c_str()));
    }
    void TearDown() override { UnloadLanguageEngines(); }
    void WriteEnglishList() {
        // A failed ASSERT leaves this helper alone, not the calling test, which then goes on and
        // fails at its own load.
        ASSERT_TRUE(lexiscope::testapi::WriteBytes(dir_ + "dict_eng.dat",
                                                    lexiscope::testapi::AttributedWordList({"cat", "dog", "hello"})));
    }
    std::string dir_;
};

TEST_F(LanguageLoading, EnglishLoadsItsWordListAndUnloadsIt) {
    WriteEnglishList();
    EXPECT_EQ(LoadLanguageEngines(kLanguageEnglish), 1);
    EXPECT_TRUE(lexiscope::alphabetic::WordDictionaryLoaded());
    EXPECT_EQ(CurrentLanguage(), kLanguageEnglish);
    // Unloading and the dispatch reset further down are two separate ways to release the list, so
    // the list is loaded a second time for the second one.
    EXPECT_EQ(UnloadLanguageEngines(), 1);
    EXPECT_FALSE(lexiscope::alphabetic::WordDictionaryLoaded());
    ASSERT_EQ(LoadLanguageEngines(kLanguageEnglish), 1);
    ResetDispatchStateForTests();
    EXPECT_FALSE(lexiscope::alphabetic::WordDictionaryLoaded());
    // Language 0 is the state with nothing loaded.
    EXPECT_EQ(CurrentLanguage(), 0);
}

TEST_F(LanguageLoading, MissingWordListFails) {
    // No list has been written in this test, so the data folder has no word list to offer.
    EXPECT_EQ(LoadLanguageEngines(kLanguageEnglish), 0);
    EXPECT_EQ(LoadLanguageEngines(6), 0);  // French also needs its list (and its recogniser)
    EXPECT_EQ(LoadLanguageEngines(0), 1);  // language 0 loads only dictionaries, and has none
}

TEST_F(LanguageLoading, FailingPhraseDictionaryUnloadsTheWordList) {
    WriteEnglishList();  // Traditional Chinese reads dict_eng.dat, but phbig30.dat is missing
    EXPECT_EQ(LoadLanguageEngines(kLanguageTraditionalChinese), 0);
    // Loading is all or nothing: a list mapped before the failing step must be released again, or
    // it would stay in use for a language that never got ready.
    EXPECT_FALSE(lexiscope::alphabetic::WordDictionaryLoaded());
    EXPECT_FALSE(lexiscope::postprocess::PhraseDictionaryLoaded());
}

TEST_F(LanguageLoading, CjkWithoutItsRecogniserOrCodeTableFails) {
    WriteEnglishList();
    // The content does not matter here, as the file just has to map. This moves the failure one
    // step further than in the test above, so two dictionaries now have to be released.
    ASSERT_TRUE(lexiscope::testapi::WriteBytes(dir_ + "phbig30.dat", std::vector<uint8_t>(64, 1)));
    // The phrase file maps, but there is no code table and no CJK recogniser.
    EXPECT_EQ(LoadLanguageEngines(kLanguageTraditionalChinese), 0);
    EXPECT_FALSE(lexiscope::alphabetic::WordDictionaryLoaded());
    EXPECT_FALSE(lexiscope::postprocess::PhraseDictionaryLoaded());
}

TEST_F(LanguageLoading, InstancesWithoutARecogniserCannotBeLoaded) {
    // The word list is present, so the failed load of language 30 cannot be blamed on a missing
    // file; it comes from the instance without a recogniser.
    ASSERT_TRUE(lexiscope::testapi::WriteBytes(dir_ + "dict_vn.dat", lexiscope::testapi::AttributedWordList({"da"})));
    EXPECT_FALSE(AlphabeticInstanceAvailable(lexiscope::alphabetic::InstanceId::kVi));
    EXPECT_TRUE(AlphabeticInstanceAvailable(lexiscope::alphabetic::InstanceId::kEng));
    EXPECT_TRUE(AlphabeticInstanceAvailable(lexiscope::alphabetic::InstanceId::kRu));
    EXPECT_EQ(LoadLanguageEngines(30), 0);
}

TEST(AlphabeticInstanceFor, LanguageTable) {
    using lexiscope::alphabetic::InstanceId;
    struct Case {
        int language;
        InstanceId id;
        int sub;
    };
    // Mostly the ends of each range. Languages 6 to 15 map to sub-languages 2 to 11 (language
    // minus 4) and 18 to 24 to 2 to 8 (minus 16). English has three entries for languages that are
    // far apart, and language 1 shares the one of language 5.
    const Case cases[] = {{1, InstanceId::kEng, 1}, {5, InstanceId::kEng, 1},   {27, InstanceId::kEng, 2},
                          {31, InstanceId::kEng, 3}, {6, InstanceId::kWeu, 2},  {15, InstanceId::kWeu, 11},
                          {16, InstanceId::kTr, 2},  {17, InstanceId::kRu, 2},  {18, InstanceId::kEeu, 2},
                          {24, InstanceId::kEeu, 8}, {25, InstanceId::kGr, 2},  {26, InstanceId::kAlnum, 0},
                          {29, InstanceId::kAlnum, 0}, {28, InstanceId::kAr, 2}, {30, InstanceId::kVi, 2},
                          {32, InstanceId::kTh, 2}};
    for (const Case& c : cases) {
        const InstanceChoice choice = AlphabeticInstanceFor(c.language);
        EXPECT_TRUE(choice.found) << c.language;
        EXPECT_EQ(choice.id, c.id) << c.language;
        EXPECT_EQ(choice.subLanguage, c.sub) << c.language;
    }
    // 0 and 33 lie just outside the table and must be reported as not found instead of falling
    // back to some instance.
    EXPECT_FALSE(AlphabeticInstanceFor(0).found);
    EXPECT_FALSE(AlphabeticInstanceFor(33).found);
}

// ---------------------------------------------------------------------------
// Word dictionary

TEST_F(LanguageLoading, WordLookupFoldsCaseAndChecksMasks) {
    ASSERT_TRUE(lexiscope::testapi::WriteBytes(dir_ + "dict_eng.dat",
                                                lexiscope::testapi::AttributedWordList({"cat", "dog", "hello", "zebra"})));
    // Loads the dictionary directly, so neither the dispatch nor a recogniser takes part in the
    // result.
    ASSERT_EQ(lexiscope::alphabetic::LoadWordDictionary(5), 1);
    using lexiscope::alphabetic::LookupWord;
    // Results: 0 for a match, -1 for a word that is not accepted, -2 when there is nothing to
    // search, be it an empty bucket or an unloaded list.
    EXPECT_EQ(LookupWord(5, "dog", 0xFFFF), 0);
    EXPECT_EQ(LookupWord(5, "HeLLo", 0xFFFF), 0);
    EXPECT_EQ(LookupWord(5, "zebra", 1), 0);
    EXPECT_EQ(LookupWord(5, "zebra", 2), -1);  // mask shares no bit
    EXPECT_EQ(LookupWord(5, "cow", 0xFFFF), -1);
    EXPECT_EQ(LookupWord(5, "a", 0xFFFF), -1);
    // Words of one letter and of 26 letters are turned down with -1, like an ordinary miss.
    EXPECT_EQ(LookupWord(5, "abcdefghijklmnopqrstuvwxyz", 0xFFFF), -1);
    EXPECT_EQ(LookupWord(5, "it", 0xFFFF), -2);  // empty bucket
    lexiscope::alphabetic::UnloadWordDictionary();
    EXPECT_EQ(LookupWord(5, "dog", 0xFFFF), -2);
}

TEST_F(LanguageLoading, WordListWithOffsetsPastItsEndIsRefused) {
    std::vector<uint8_t> list = lexiscope::testapi::AttributedWordList({"cat", "dog"});
    struct Case {
        int entry;
        int32_t value;
    };
    // The header is a row of 4-byte values. 4000, 1000 and 1<<30 point past the end of this small
    // file, -1 is negative, and 6 lies inside the file but within the header itself, where no
    // words can start. Entry 30 is the last of the header.
    const Case cases[] = {{1, 4000}, {1, 6}, {3, 1000}, {4, -1}, {30, 1 << 30}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = list;
        // Writes the value low byte first at byte 4*entry. The cast to unsigned makes -1 come out
        // as four bytes of 0xFF without shifting a negative number.
        for (int i = 0; i < 4; ++i) bad[4 * c.entry + i] = static_cast<uint8_t>((static_cast<uint32_t>(c.value) >> (8 * i)) & 0xFF);
        ASSERT_TRUE(lexiscope::testapi::WriteBytes(dir_ + "dict_eng.dat", bad));
        EXPECT_EQ(lexiscope::alphabetic::LoadWordDictionary(5), 0) << c.entry;
        EXPECT_FALSE(lexiscope::alphabetic::WordDictionaryLoaded());
    }
    // Eight bytes are less than the header itself, so the file must be refused before its entries
    // are used.
    ASSERT_TRUE(lexiscope::testapi::WriteBytes(dir_ + "dict_eng.dat", std::vector<uint8_t>(8, 0)));
    EXPECT_EQ(lexiscope::alphabetic::LoadWordDictionary(5), 0);
}

TEST_F(LanguageLoading, GermanNeedsItsRootList) {
    ASSERT_TRUE(lexiscope::testapi::WriteBytes(dir_ + "dict_ger.dat", lexiscope::testapi::AttributedWordList({"haus"})));
    // The word list is there but the root list is not, and the load must fail as a whole, with the
    // first list released.
    EXPECT_EQ(lexiscope::alphabetic::LoadWordDictionary(7), 0);
    EXPECT_FALSE(lexiscope::alphabetic::WordDictionaryLoaded());
    ASSERT_TRUE(lexiscope::testapi::WriteBytes(dir_ + "rootword_ger.dat", lexiscope::testapi::AttributedWordList({"haus"})));
    EXPECT_EQ(lexiscope::alphabetic::LoadWordDictionary(7), 1);
    EXPECT_EQ(lexiscope::alphabetic::LookupWord(7, "Haus", 0), 0);  // plain reading: no mask
    // German is still loaded at this point. A language without a list counts as a successful load,
    // and it must also drop the previous list so that German words are not looked up for it.
    EXPECT_EQ(lexiscope::alphabetic::LoadWordDictionary(20), 1);     // no list for Slovenian
    EXPECT_FALSE(lexiscope::alphabetic::WordDictionaryLoaded());
}

TEST(JapaneseCodeClass, Classes) {
    EXPECT_EQ(JapaneseCodeClass(0), -1);
    EXPECT_EQ(JapaneseCodeClass('A'), 0);
    // Swap the two bytes to get the usual notation. The cases at 0x8394 and 0x8395 sit on either
    // side of the border between class 2 and class 3, so an error by one in that limit shows up
    // here.
    EXPECT_EQ(JapaneseCodeClass(0xA082), 2);  // 0x82A0, lead byte low
    EXPECT_EQ(JapaneseCodeClass(0x9483), 2);  // 0x8394
    EXPECT_EQ(JapaneseCodeClass(0x5881), 2);  // 0x8158
    EXPECT_EQ(JapaneseCodeClass(0x9583), 3);  // 0x8395
    EXPECT_EQ(JapaneseCodeClass(0x9F88), 3);
}

}  // namespace
