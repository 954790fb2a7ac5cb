// Tests of text-line finding: the entry's size query, status codes and
// reading order, and the lines found on rendered text (flat, rotated, with
// dots and punctuation, Arabic), plus the builder's guards on bad input.
#include "engine/base/dib_image.h"
#include "engine/layout/text_lines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <utility>
#include <random>
#include <string>
#include <vector>

#include "engine/api/engine_reset.h"
#include "engine/base/engine_state.h"
#include "engine/base/languages.h"
#include "engine/layout/layout_tree.h"
#include "engine/layout/node_utils.h"
#include "tools/render/render.h"

using namespace lexiscope::base;

namespace lexiscope::layout {
namespace {

using testsupport::Box;
using testsupport::GreyImage;

constexpr int kEnglish = 5;
// Capacity of the rectangle array handed to the finder; FindLines sizes its vector to this before
// the call and cuts it down to the reported count afterwards.
constexpr int kMaxRects = 512;

// Keeps the buffer together with the rectangles because the tree and its nodes live inside it. A
// test that walks the tree must hold this result for as long as it uses node pointers.
struct LinesResult {
    int status = 0;
    std::vector<LineRect> rects;
    std::unique_ptr<LineFinderBuffer> buffer;
};

// Draws the found rectangles over the page and writes a PNG when
// LEXISCOPE_WRITE_PNG names a folder.
void MaybeWritePng(const std::string& name, const GreyImage& img, const std::vector<LineRect>& rects) {
    // With the variable unset nothing is drawn or written, so an ordinary run leaves no files
    // behind.
    const char* dir = std::getenv("LEXISCOPE_WRITE_PNG");
    if (!dir) return;
    // Three bytes per pixel. The cast on the width makes the whole product a size_t calculation
    // instead of an int one.
    std::vector<uint8_t> rgb(size_t(img.width) * img.height * 3);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            for (int c = 0; c < 3; ++c) rgb[(size_t(y) * img.width + x) * 3 + c] = img.at(x, y);
    // Skips points outside the page, so a rectangle that reaches too far can still be drawn. Red
    // and blue swap with the parity of i, so consecutive lines differ: index 0 gives (230, 0, 0)
    // and index 1 gives (0, 160, 230).
    auto put = [&](int x, int y, int i) {
        if (x < 0 || y < 0 || x >= img.width || y >= img.height) return;
        uint8_t* p = &rgb[(size_t(y) * img.width + x) * 3];
        p[0] = i % 2 ? 0 : 230;
        p[1] = i % 3 == 1 ? 160 : 0;
        p[2] = i % 2 ? 230 : 0;
    };
    for (size_t i = 0; i < rects.size(); ++i) {
        const LineRect& r = rects[i];
        // Right and bottom are inclusive edges, hence <= in both loops.
        for (int x = r.left; x <= r.right; ++x) put(x, r.top, int(i)), put(x, r.bottom, int(i));
        for (int y = r.top; y <= r.bottom; ++y) put(r.left, y, int(i)), put(r.right, y, int(i));
    }
    testsupport::WritePngRgb(std::string(dir) + "/" + name + ".png", img.width, img.height, rgb);
}

// Runs the finder on a 1-bit copy of the grey image with a new buffer for each call. The status is
// handed back unchecked, so callers assert it before they trust the rectangles.
LinesResult FindLines(const GreyImage& img, int language, const std::string& pngName = "") {
    base::DibImage dib(testsupport::GreyToDib1(img));
    LinesResult res;
    // The buffer is over 2 MB, so it goes on the heap. Returning the result moves only the owning
    // pointer, which keeps addresses inside the tree valid.
    res.buffer = std::make_unique<LineFinderBuffer>();
    std::vector<LineRect> rects(kMaxRects);
    // Starting at -1 means that a call which fails without setting the count ends in the clear()
    // branch below and gives an empty list, not 512 blank rectangles.
    int count = -1;
    res.status = GetLine_Skew(dib.Record(), &res.buffer->tree, 0, &count, rects.data(), kMaxRects,
                              static_cast<uint16_t>(language));
    if (count > 0) rects.resize(count); else rects.clear();
    res.rects = rects;
    if (!pngName.empty()) MaybeWritePng(pngName, img, res.rects);
    return res;
}

std::string Font(const char* name) {
    std::string path = testsupport::FindFont(name);
    return path;
}

// Both boxes are y-down with inclusive edges, so a box that shares an edge with the line still
// counts as inside.
bool Inside(const Box& b, const LineRect& r) {
    return b.left >= r.left && b.right <= r.right && b.top >= r.top && b.bottom <= r.bottom;
}

// Engine state outlives a single test, a pending cancel request for example, so it is reset before
// each one. A missing font is a fatal failure in SetUp, and the test body then does not run.
class TextLinesTest : public ::testing::Test {
protected:
    void SetUp() override {
        api::ResetEngineStateForTests();
        sans = Font("DejaVuSans.ttf");
        ASSERT_FALSE(sans.empty()) << "DejaVuSans.ttf not installed";
    }
    std::string sans;
};

// A null tree turns the call into a size query, which returns the bytes the caller must provide.
// Even the 8-bit image gets the size here, although the same image is refused once a real tree is
// passed.
TEST_F(TextLinesTest, SizeQueryAnswersBufferSizeForEveryLanguageAndDepth) {
    GreyImage img = testsupport::RenderTextImage("abc", sans, 20, 80, 30, 5, 5);
    base::DibImage grey8(testsupport::GreyToDib8(img));
    base::DibImage mono(testsupport::GreyToDib1(img));
    for (int language : {1, 2, 3, 4, 5, 17, 26, 28, 29, 30, 32}) {
        int count = 0;
        EXPECT_EQ(GetLine_Skew(grey8.Record(), nullptr, 0, &count, nullptr, 0, uint16_t(language)), 2365504) << language;
        // The third argument is 16 here and 0 above, and neither it nor the depth may change the
        // answer.
        EXPECT_EQ(GetLine_Skew(mono.Record(), nullptr, 16, &count, nullptr, 0, uint16_t(language)), 2365504) << language;
    }
    // Ties the literal in the loop to the struct. A change to the buffer's layout has to be
    // carried into both, since callers allocate by the returned number.
    EXPECT_EQ(sizeof(LineFinderBuffer), 2365504u);
}

TEST_F(TextLinesTest, EightBitImageIsRefusedAndCancelFlagIsPolledFirst) {
    GreyImage img = testsupport::RenderTextImage("abc", sans, 20, 80, 30, 5, 5);
    base::DibImage grey8(testsupport::GreyToDib8(img));
    auto buffer = std::make_unique<LineFinderBuffer>();
    std::vector<LineRect> rects(kMaxRects);
    int count = 0;
    // With a real tree the pixels would be needed, and an 8-bit image is turned away with -12.
    EXPECT_EQ(GetLine_Skew(grey8.Record(), &buffer->tree, 0, &count, rects.data(), kMaxRects, kEnglish), -12);

    base::RequestCancel();
    // The image is still the 8-bit one, so getting -6 and not -12 shows that the cancel flag is
    // looked at before the depth.
    EXPECT_EQ(GetLine_Skew(grey8.Record(), &buffer->tree, 0, &count, rects.data(), kMaxRects, kEnglish), -6);
    EXPECT_EQ(base::PollCancelFlag(), 0) << "the flag is cleared by the poll";
    // The flag was used up by the last call, so it is raised again. A size query polls it too,
    // which means a caller must be ready for a negative answer where it expects a size.
    base::RequestCancel();
    EXPECT_EQ(GetLine_Skew(grey8.Record(), nullptr, 0, &count, nullptr, 0, kEnglish), -6);
}

TEST_F(TextLinesTest, OneLineRectangleIsTheInkBox) {
    Box ink;
    // The last argument receives the box of the rendered ink, which is the exact rectangle
    // expected from the finder.
    GreyImage img = testsupport::RenderTextImage("HELLO WORLD", sans, 32, 640, 80, 40, 20, 0, 255, &ink);
    LinesResult res = FindLines(img, kEnglish, "hello");
    ASSERT_EQ(res.status, 0);
    // An ASSERT and not an EXPECT, because the next line reads element 0.
    ASSERT_EQ(res.rects.size(), 1u);
    const LineRect& r = res.rects[0];
    EXPECT_EQ(r.left, ink.left);
    EXPECT_EQ(r.top, ink.top);
    EXPECT_EQ(r.right, ink.right);
    EXPECT_EQ(r.bottom, ink.bottom);

    // The tree holds one block with one line whose characters are the letters.
    const LayoutTree& tree = res.buffer->tree;
    ASSERT_NE(tree.firstBlock, nullptr);
    EXPECT_EQ(tree.blockCount, 1u);
    EXPECT_EQ(tree.lineCount, 1u);
    // Ten letters; the space between the words has no ink and gets no node.
    EXPECT_EQ(tree.charCount, 10);
    const LayoutNode* line = tree.firstBlock->firstChild;
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->kind, kKindLine);
    // The page has 80 rows, so row r from the top becomes 79 - r. Row 20 turns into 59, and a
    // box's top is then its larger y value.
    EXPECT_EQ(line->box.top, 79 - ink.top) << "the tree holds y-up boxes";
    EXPECT_EQ(line->box.bottom, 79 - ink.bottom);
    // The direction field packs two values. Its direction part is 0 for this flat line, and its
    // size part must have been filled in.
    EXPECT_EQ(DirectionHalf(line->direction), 0);
    EXPECT_GT(SizeHalf(line->direction), 0);
}

TEST_F(TextLinesTest, WhiteFirstPaletteGivesTheSameLine) {
    Box ink;
    GreyImage img = testsupport::RenderTextImage("HELLO WORLD", sans, 32, 640, 80, 40, 20, 0, 255, &ink);
    base::DibImage dib(testsupport::GreyToDib1(img));
    // The same picture stored with white as entry 0: every bit flipped.
    std::swap(dib.Record().palette[0], dib.Record().palette[1]);
    // Covers whole stored rows. At 640 pixels a 1-bit row is 80 bytes, already a multiple of four,
    // so there are no padding bytes to consider.
    const size_t bytes = size_t(base::DibRowStride(img.width, 1)) * img.height;
    // Swapping the palette and flipping the bits cancel out, so the visible picture is unchanged.
    // A finder that took a fixed bit value for ink, without asking the palette, would see the
    // paper as ink and fail below.
    for (size_t i = 0; i < bytes; ++i) dib.Record().bits[i] = uint8_t(~dib.Record().bits[i]);
    auto buffer = std::make_unique<LineFinderBuffer>();
    std::vector<LineRect> rects(kMaxRects);
    int count = 0;
    ASSERT_EQ(GetLine_Skew(dib.Record(), &buffer->tree, 0, &count, rects.data(), kMaxRects, kEnglish), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(rects[0].left, ink.left);
    EXPECT_EQ(rects[0].top, ink.top);
    EXPECT_EQ(rects[0].right, ink.right);
    EXPECT_EQ(rects[0].bottom, ink.bottom);
}

TEST_F(TextLinesTest, ThreeLinesComeTopToBottom) {
    GreyImage img(640, 200, 255);
    std::vector<Box> boxes;
    const char* texts[] = {"HELLO WORLD", "Another line", "Third row here"};
    int y = 10;
    for (const char* t : texts) {
        auto cov = testsupport::RenderTextCoverage(t, sans, 32);
        testsupport::DrawCoverage(img, cov, 30, y, 0, 255);
        // Coverage height differs from text to text, so the step follows it and leaves 20 rows
        // between one coverage block and the next.
        y += cov.coverage.height + 20;
    }
    LinesResult res = FindLines(img, kEnglish, "three_lines");
    ASSERT_EQ(res.status, 0);
    ASSERT_EQ(res.rects.size(), 3u);
    for (size_t i = 1; i < res.rects.size(); ++i) {
        // The strict comparison checks two things at once: the lines come in reading order, and no
        // two neighbours share a row.
        EXPECT_GT(res.rects[i].top, res.rects[i - 1].bottom) << i;
    }
}

// A caller's scratch block for the byte map: used (overwritten) when it holds
// a byte per pixel, left alone when smaller; the lines are the same either way.
TEST_F(TextLinesTest, ByteMapGoesIntoALargeEnoughScratchBlockWithTheSameLines) {
    GreyImage img(640, 200, 255);
    int y = 10;
    for (const char* t : {"HELLO WORLD", "Another line", "Third row here"}) {
        auto cov = testsupport::RenderTextCoverage(t, sans, 32);
        testsupport::DrawCoverage(img, cov, 30, y, 0, 255);
        y += cov.coverage.height + 20;
    }
    const base::DibImage dib(testsupport::GreyToDib1(img));
    // One byte per pixel with no row padding: 128,000 bytes for this page. The cases below are
    // built around this number.
    ASSERT_EQ(LineMapBytes(dib.Record()), size_t(640) * 200);
    // Each run gets its own buffer and cleared rectangles, so nothing found in one run can leak
    // into the next comparison.
    auto find = [&](LineMapScratch scratch, std::vector<LineRect>* rects) {
        auto buffer = std::make_unique<LineFinderBuffer>();
        rects->assign(kMaxRects, LineRect{});
        int count = -1;
        const int status = GetLine_Skew(dib.Record(), &buffer->tree, 0, &count, rects->data(), kMaxRects, kEnglish,
                                        scratch);
        // The count is clamped first, because a -1 converted to size_t would ask for an enormous
        // vector.
        rects->resize(size_t(std::max(count, 0)));
        return status;
    };
    std::vector<LineRect> plain;
    // The empty scratch gives the reference result that each later run has to match.
    ASSERT_EQ(find(LineMapScratch{}, &plain), 0);
    ASSERT_EQ(plain.size(), 3u);
    struct Case {
        size_t bytes;
        bool used;
    };
    // Tests both sides of the limit: exactly 128,000 bytes is enough, 4,096 spare bytes do no
    // harm, and 127,999 is one too few.
    for (const Case c : {Case{size_t(640) * 200, true}, Case{size_t(640) * 200 + 4096, true},
                         Case{size_t(640) * 200 - 1, false}}) {
        // Filled with a marker byte so that a write to the block shows up afterwards.
        std::vector<uint8_t> scratch(c.bytes, 0xAB);
        std::vector<LineRect> rects;
        ASSERT_EQ(find(LineMapScratch{scratch.data(), scratch.size()}, &rects), 0) << c.bytes;
        ASSERT_EQ(rects.size(), plain.size()) << c.bytes;
        for (size_t i = 0; i < rects.size(); ++i) {
            EXPECT_EQ(rects[i].left, plain[i].left) << c.bytes << " line " << i;
            EXPECT_EQ(rects[i].top, plain[i].top) << c.bytes << " line " << i;
            EXPECT_EQ(rects[i].right, plain[i].right) << c.bytes << " line " << i;
            EXPECT_EQ(rects[i].bottom, plain[i].bottom) << c.bytes << " line " << i;
        }
        // One changed byte is enough to prove use. Asking for all of them to change would be
        // wrong, since the larger block has a tail beyond the map.
        const bool written = std::any_of(scratch.begin(), scratch.end(), [](uint8_t b) { return b != 0xAB; });
        EXPECT_EQ(written, c.used) << c.bytes;
    }
}

TEST_F(TextLinesTest, RotatedLineIsStillOneLine) {
    // At 8 degrees the text rises or falls about 14 pixels for every 100 across, so the page is
    // 200 rows high with the text near the middle.
    GreyImage flat = testsupport::RenderTextImage("HELLO WORLD", sans, 32, 640, 200, 60, 80);
    for (double degrees : {8.0, -8.0}) {
        GreyImage img = testsupport::Rotate(flat, degrees, 255);
        // Measured after the turn, as the flat image's box no longer applies. The exact comparison
        // below relies on InkBox and the 1-bit conversion agreeing on which grey pixels are ink.
        Box ink = testsupport::InkBox(img);
        LinesResult res = FindLines(img, kEnglish, degrees > 0 ? "rotated_plus8" : "rotated_minus8");
        ASSERT_EQ(res.status, 0);
        ASSERT_EQ(res.rects.size(), 1u) << degrees;
        // The slanted line's box is the box of all its ink.
        EXPECT_EQ(res.rects[0].left, ink.left);
        EXPECT_EQ(res.rects[0].top, ink.top);
        EXPECT_EQ(res.rects[0].right, ink.right);
        EXPECT_EQ(res.rects[0].bottom, ink.bottom);
    }
}

TEST_F(TextLinesTest, DotsAndCommasJoinTheirLine) {
    // At 24 px the full stop is a 3 x 3 dot, too small to be a component of
    // the line search; it still belongs to the line.
    const std::string text = "minimum jiggle; dots, commas.";
    for (int px : {24, 32}) {
        Box ink;
        GreyImage img = testsupport::RenderTextImage(text, sans, px, 640, 70, 12, 14, 0, 255, &ink);
        LinesResult res = FindLines(img, kEnglish, "dots_commas_" + std::to_string(px));
        ASSERT_EQ(res.status, 0);
        ASSERT_EQ(res.rects.size(), 1u) << px;
        auto cov = testsupport::RenderTextCoverage(text, sans, px);
        for (const Box& g : cov.glyphBoxes) {
            // Glyph boxes are relative to the coverage block, so they are moved by the same 12 and
            // 14 that placed the text on the page.
            Box placed{g.left + 12, g.top + 14, g.right + 12, g.bottom + 14};
            EXPECT_TRUE(Inside(placed, res.rects[0])) << px << ": " << placed.left << "," << placed.top;
        }
        EXPECT_EQ(res.rects[0].left, ink.left) << px;
        EXPECT_EQ(res.rects[0].top, ink.top) << px;
        EXPECT_EQ(res.rects[0].right, ink.right) << px << ": the full stop is part of the line";
        EXPECT_EQ(res.rects[0].bottom, ink.bottom) << px;
    }
}

TEST_F(TextLinesTest, OnlySpecksBesideALineEndAndWithinItsRowsJoinIt) {
    // A 3 x 3 speck placed relative to the ink of "commas" at 24 px: dx is the
    // gap after the last letter; its top row is `row` below the ink's top
    // (fromTop) or its bottom row `row` below the ink's bottom.
    struct Case {
        const char* what;
        int dx;
        bool fromTop;
        int row;
        bool joins;
    };
    const Case cases[] = {
        {"full stop on the base line", 2, false, 0, true},
        {"colon dot in the body", 1, true, 2, true},
        {"far beyond the end", 30, false, 0, false},
        {"beside the end, sticking out above", 2, true, -1, false},
        {"beside the end, sticking out below", 2, false, 1, false},
    };
    for (const Case& c : cases) {
        Box ink;
        GreyImage img = testsupport::RenderTextImage("commas", sans, 24, 240, 80, 20, 24, 0, 255, &ink);
        // Leaves dx blank columns after the ink. With the ink ending at column 100 and dx = 2,
        // columns 101 and 102 stay white and the speck covers 103 to 105.
        const int sx = ink.right + 1 + c.dx;
        // sy is the speck's top row. Subtracting 2 places its last row at ink.bottom + row, so row
        // 0 ends level with the letters and row 1 sticks out by one.
        const int sy = c.fromTop ? ink.top + c.row : ink.bottom + c.row - 2;
        for (int y = sy; y < sy + 3; ++y)
            for (int x = sx; x < sx + 3; ++x) img.at(x, y) = 0;
        // The loop variable is a reference into the array, so the pointer difference is the case
        // index; a copy would break this.
        LinesResult res = FindLines(img, kEnglish, std::string("speck_") + std::to_string(&c - cases));
        ASSERT_EQ(res.status, 0) << c.what;
        ASSERT_EQ(res.rects.size(), 1u) << c.what;
        // sx + 2 is the speck's last column. In the cases that do not join, the edge must stay at
        // the ink, and the size check above shows that the speck does not become a line of its own
        // either.
        EXPECT_EQ(res.rects[0].right, c.joins ? sx + 2 : ink.right) << c.what;
        EXPECT_EQ(res.rects[0].top, ink.top) << c.what;
        EXPECT_EQ(res.rects[0].bottom, ink.bottom) << c.what;
    }
}

TEST_F(TextLinesTest, ParagraphWithManyDotsGivesOneRectanglePerLine) {
    const char* lines[] = {"this is it, isn't it? ijij", "in mini tiling, jiving kids", "invisible ink will fill it",
                           "i think i will finish it", "living in Illinois is simple"};
    GreyImage img(520, 190, 255);
    int y = 6;
    for (const char* t : lines) {
        auto cov = testsupport::RenderTextCoverage(t, sans, 22);
        testsupport::DrawCoverage(img, cov, 10, y, 0, 255);
        // A fixed pitch of 36 rows puts the lines at 6, 42, 78, 114 and 150.
        y += 36;
    }
    LinesResult res = FindLines(img, kEnglish, "paragraph");
    ASSERT_EQ(res.status, 0);
    ASSERT_EQ(res.rects.size(), 5u);
    // Every ink pixel lies in some line.
    for (int yy = 0; yy < img.height; ++yy)
        for (int x = 0; x < img.width; ++x) {
            if (img.at(x, yy) >= 128) continue;
            bool in = false;
            for (const LineRect& r : res.rects) in |= x >= r.left && x <= r.right && yy >= r.top && yy <= r.bottom;
            // Stops at the first uncovered pixel and names it, which points straight to a lost dot
            // and avoids thousands of failures.
            ASSERT_TRUE(in) << x << "," << yy;
        }
}

TEST_F(TextLinesTest, TwoHalvesOfALineMerge) {
    GreyImage img(600, 70, 255);
    auto left = testsupport::RenderTextCoverage("minimum", sans, 28);
    auto right = testsupport::RenderTextCoverage("jiggle", sans, 28);
    testsupport::DrawCoverage(img, left, 20, 15, 0, 255);
    // The same base line, twelve pixels of paper between the halves.
    const Box lb = left.glyphBoxes.back();
    const Box rb = right.glyphBoxes.front();
    // Places the ink, not the coverage block. If lb.right is 100 and rb.left is 2, the left ink
    // ends at column 120, x is 131 and the right ink starts at 133, leaving columns 121 to 132
    // blank.
    const int x = 20 + lb.right + 1 + 12 - rb.left;
    // The two words have different ascenders and descenders, so their blocks may differ in height
    // above the base line. The difference of the baselines brings both onto the same row.
    testsupport::DrawCoverage(img, right, x, 15 + left.baseline - right.baseline, 0, 255);
    LinesResult res = FindLines(img, kEnglish, "two_halves");
    ASSERT_EQ(res.status, 0);
    ASSERT_EQ(res.rects.size(), 1u);
}

// Tightly set lines whose letters touch: a descender of the upper line runs
// into the lower line (a stroke down to its base line, as a "g" meets an "È"
// below it). The joined component belongs to one of the lines, and neither
// line's rectangle may reach into the other line's body, or the recogniser
// reads both lines as one. A stroke that meets no other line stays whole.
TEST_F(TextLinesTest, ALetterTouchingTheLineBelowDoesNotStretchItsLineOverBoth) {
    GreyImage img(560, 90, 255);
    auto upper = testsupport::RenderTextCoverage("gypsy pygmy jumping puppy", sans, 20);
    auto lower = testsupport::RenderTextCoverage("little hill held tall bell", sans, 20);
    testsupport::DrawCoverage(img, upper, 20, 10, 0, 255);
    // Finds the first and last inked row in from..to, with `to` excluded. Both results stay -1
    // when there is no ink, which the ASSERTs after each call catch.
    auto inkRows = [&img](int from, int to, int* top, int* bottom) {
        *top = *bottom = -1;
        for (int y = from; y < to; ++y)
            for (int x = 0; x < img.width; ++x)
                if (img.at(x, y) < 128) {
                    if (*top < 0) *top = y;
                    *bottom = y;
                }
    };
    int upperTop, upperBottom;
    inkRows(0, img.height, &upperTop, &upperBottom);
    ASSERT_GT(upperTop, 0);
    // Two rows of paper between the upper line's descenders and the lower
    // line's ascenders.
    int lowerInkTop = lower.coverage.height;
    for (const Box& g : lower.glyphBoxes) lowerInkTop = std::min(lowerInkTop, g.top);
    // With upperBottom = 34 and lowerInkTop = 4, lowerY is 33 and the lower ink starts at row 37,
    // leaving rows 35 and 36 blank.
    const int lowerY = upperBottom + 3 - lowerInkTop;
    testsupport::DrawCoverage(img, lower, 20, lowerY, 0, 255);
    int lowerTop, lowerBottom;
    // The search starts below the upper line, so the rows found belong to the lower line alone.
    inkRows(upperBottom + 1, img.height, &lowerTop, &lowerBottom);
    ASSERT_GT(lowerTop, upperBottom + 1);
    // The descender foot nearest the middle that stands over an ascender
    // touches it.
    const int middle = 20 + upper.coverage.width / 2;
    int bridgeX = -1;
    // Looks for a column with ink in the upper line's last row and just under the lower line's
    // first row. The bridge ends at lowerTop, so ink at lowerTop + 1 guarantees contact. On equal
    // distance the column further left is kept.
    for (int x = 0; x < img.width; ++x)
        if (img.at(x, upperBottom) < 128 && img.at(x, lowerTop + 1) < 128 &&
            (bridgeX < 0 || std::abs(x - middle) < std::abs(bridgeX - middle)))
            bridgeX = x;
    // Without such a column the lines would never touch and the checks below would prove nothing.
    ASSERT_GE(bridgeX, 0);
    // A single black column across the gap is enough to merge a letter of each line into one
    // connected component.
    for (int y = upperBottom; y <= lowerTop; ++y) img.at(bridgeX, y) = 0;

    LinesResult res = FindLines(img, kEnglish, "touching_lines");
    ASSERT_EQ(res.status, 0);
    ASSERT_EQ(res.rects.size(), 2u);
    // Base lines in page rows: the offset each block was drawn at plus its own baseline.
    const int upperBase = 10 + upper.baseline, lowerBase = lowerY + lower.baseline;
    // The first three checks are limits, not exact values, since the joined letter may go to
    // either line. The upper box must cover its own body and end over 10 rows above the lower base
    // line, and the lower box must start below the upper base line.
    EXPECT_LT(res.rects[0].top, upperBase - 10);
    EXPECT_LT(res.rects[0].bottom, lowerBase - 10);
    EXPECT_GT(res.rects[1].top, upperBase);
    EXPECT_EQ(res.rects[1].bottom, lowerBottom);
}

// Builds a tree of one block with horizontal lines given as y-down boxes.
struct HandTree {
    // Owns the pool that holds the nodes, so block and the lines under it are valid only while
    // this object lives.
    std::unique_ptr<LineFinderBuffer> buf = std::make_unique<LineFinderBuffer>();
    LayoutNode* block = nullptr;
    // Page height used for the flip to y-up. The same value has to be passed to WriteLineRects, or
    // the boxes do not come back to the rows they were given in.
    static constexpr int kHeight = 100;
    explicit HandTree(const std::vector<Rect16>& downBoxes, uint16_t direction = 0) {
        // The tree must be set up on its pool before a block or line can be added.
        LayoutTreeInit(buf->pool, &buf->tree, kLineFinderPoolNodes, kLineFinderPoolNodes, kLineFinderGrowth);
        block = LayoutTreeAddBlock(&buf->tree, nullptr, nullptr, Rect16{}, 0);
        LayoutNode* prev = nullptr;
        for (const Rect16& r : downBoxes) {
            // Row 20 becomes 79 and row 40 becomes 59, so top ends up above bottom in the tree's
            // y-up sense.
            Rect16 up{r.left, int16_t(kHeight - 1 - r.top), r.right, int16_t(kHeight - 1 - r.bottom)};
            // Passing the previous line appends each new one behind it, so the chain has the order
            // of the input list. The sorting tests depend on that starting order.
            prev = LayoutTreeAddLine(&buf->tree, block, prev, nullptr, up, 0);
            LayoutNodeSetDirection(prev, direction);
        }
    }
};

TEST(WriteLineRectsTest, RowIsWrittenFromItsReadingStart) {
    // The tops differ by a row or two, but the boxes share at least 19 of their 21 rows, so they
    // form one row and only the x order matters.
    const Rect16 left{10, 20, 60, 40}, middle{80, 21, 130, 41}, right{150, 19, 200, 39};
    struct Case {
        int notArabic;
        std::vector<Rect16> expected;
    };
    for (const Case& c : {Case{1, {left, middle, right}}, Case{0, {right, middle, left}}}) {
        // The starting order matches neither expected result, so both directions require real
        // reordering.
        HandTree t({middle, right, left});
        std::vector<LineRect> rects(3);
        ASSERT_EQ(WriteLineRects(&t.buf->tree, c.notArabic ? 5 : 28, 3, rects.data(), HandTree::kHeight, 300,
                                 c.notArabic),
                  0);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(rects[i].left, c.expected[i].left) << c.notArabic << " " << i;
            EXPECT_EQ(rects[i].top, c.expected[i].top);
            EXPECT_EQ(rects[i].right, c.expected[i].right);
            EXPECT_EQ(rects[i].bottom, c.expected[i].bottom);
        }
    }
}

TEST(WriteLineRectsTest, RowMatesNeedSixtyPercentOverlap) {
    // b overlaps a by 5 of its 10 rows: not row mates, the order stays.
    const Rect16 a{100, 10, 150, 19}, b{10, 15, 60, 24};
    // Rows 15 to 19 are shared, which is 50 percent. The first box therefore stays first although
    // it lies further right.
    HandTree t({a, b});
    std::vector<LineRect> rects(2);
    WriteLineRects(&t.buf->tree, 5, 2, rects.data(), HandTree::kHeight, 300, 1);
    EXPECT_EQ(rects[0].left, 100);
    // Six rows of overlap: row mates, the left one comes first.
    const Rect16 c{10, 14, 60, 23};
    // Rows 14 to 19 are shared, exactly 60 percent, so the limit itself already makes row mates.
    HandTree t2({a, c});
    WriteLineRects(&t2.buf->tree, 5, 2, rects.data(), HandTree::kHeight, 300, 1);
    EXPECT_EQ(rects[0].left, 10);
}

TEST(WriteLineRectsTest, OnlyCountRectanglesAreRewrittenAndThaiIsNotTurned) {
    HandTree t({{10, 10, 50, 30}, {10, 40, 50, 60}});
    // The -7 values mark entries that the call has not written.
    std::vector<LineRect> rects(3, LineRect{-7, -7, -7, -7});
    // Three rectangles are asked for but the block has two lines, so the third entry must keep its
    // marker.
    WriteLineRects(&t.buf->tree, kLanguageThai, 3, rects.data(), HandTree::kHeight, 300, 1);
    EXPECT_EQ(rects[0].top, 10);
    EXPECT_EQ(rects[0].left, 10);
    EXPECT_EQ(rects[1].top, 40);
    EXPECT_EQ(rects[2].left, -7) << "the block has two lines only";
    // A null tree is answered with -1.
    EXPECT_EQ(WriteLineRects(nullptr, 5, 1, rects.data(), 100, 300, 1), -1);
}

TEST_F(TextLinesTest, ThaiLinesAreWrittenUnturned) {
    Box ink;
    GreyImage img = testsupport::RenderTextImage("HELLO WORLD", sans, 32, 640, 80, 40, 20, 0, 255, &ink);
    // Goes through the whole finder, where the test above starts from a hand-made tree; the result
    // must again be in y-down page rows.
    LinesResult res = FindLines(img, kLanguageThai);
    ASSERT_EQ(res.status, 0);
    ASSERT_EQ(res.rects.size(), 1u);
    EXPECT_EQ(res.rects[0].left, ink.left);
    EXPECT_EQ(res.rects[0].top, ink.top);
    EXPECT_EQ(res.rects[0].right, ink.right);
}

// Tries two fonts in turn and skips the tests when neither is installed, unlike the Latin fixture,
// which fails without its font.
class ArabicLinesTest : public ::testing::Test {
protected:
    void SetUp() override {
        api::ResetEngineStateForTests();
        font = Font("NotoNaskhArabic-Regular.ttf");
        if (font.empty()) font = Font("NotoSansArabic-Regular.ttf");
        if (font.empty()) GTEST_SKIP() << "no Arabic font installed";
    }
    std::string font;
};

// "In the name of the teacher" and a second line, with dots above and below.
const char* const kArabicLine1 = "\xd8\xa8\xd9\x8a\xd8\xaa \xd8\xab\xd9\x84\xd8\xac \xd9\x86\xd8\xaa\xd9\x8a\xd8\xac\xd8\xa9 \xd8\xb4\xd9\x8a\xd8\xae";
const char* const kArabicLine2 = "\xd9\x82\xd9\x84\xd9\x8a\xd9\x84 \xd9\x81\xd9\x8a \xd8\xb6\xd9\x8a\xd9\x82 \xd8\xae\xd8\xb7\xd9\x8a\xd8\xb1";

TEST_F(ArabicLinesTest, OneLineKeepsItsDotsAndMarks) {
    Box ink;
    GreyImage img = testsupport::RenderTextImage(kArabicLine1, font, 32, 520, 90, 20, 15, 0, 255, &ink);
    LinesResult res = FindLines(img, kLanguageArabic, "arabic_one");
    ASSERT_EQ(res.status, 0);
    ASSERT_EQ(res.rects.size(), 1u);
    const LineRect& r = res.rects[0];
    // Dots and marks are separate pieces of ink above and below the letters. Matching all four
    // edges shows that the outermost ones were taken into the line.
    EXPECT_EQ(r.left, ink.left);
    EXPECT_EQ(r.right, ink.right);
    EXPECT_EQ(r.top, ink.top);
    EXPECT_EQ(r.bottom, ink.bottom);
}

TEST_F(ArabicLinesTest, TwoLinesAreTwo) {
    GreyImage img(520, 170, 255);
    auto a = testsupport::RenderTextCoverage(kArabicLine1, font, 30);
    auto b = testsupport::RenderTextCoverage(kArabicLine2, font, 30);
    testsupport::DrawCoverage(img, a, 20, 10, 0, 255);
    // Only 18 rows separate the two blocks, and the marks in between must go to their own line
    // without forming a third.
    testsupport::DrawCoverage(img, b, 20, 10 + a.coverage.height + 18, 0, 255);
    LinesResult res = FindLines(img, kLanguageArabic, "arabic_two");
    ASSERT_EQ(res.status, 0);
    ASSERT_EQ(res.rects.size(), 2u);
    EXPECT_GT(res.rects[1].top, res.rects[0].bottom);
}

TEST(TextLinesNoiseTest, RandomNoiseWithManyComponentsTerminates) {
    GreyImage img(600, 600, 255);
    // The fixed seed makes the noise the same in every run.
    std::mt19937 rng(7);
    // Blobs of 4 x 3 or 4 x 4 pixels on a 5-pixel grid: over 12,000 components
    // on a page whose larger side is under 900 pixels.
    for (int y = 1; y + 5 < 600; y += 5)
        for (int x = 1; x + 5 < 600; x += 5) {
            // A 4-wide blob on a 5-pixel grid leaves one white column, and a height of 3 or 4
            // leaves one or two white rows, so no blobs touch. That gives 119 x 119 = 14,161
            // separate components.
            const int w = 4, h = 3 + int(rng() % 2);
            for (int dy = 0; dy < h; ++dy)
                for (int dx = 0; dx < w; ++dx) img.at(x + dx, y + dy) = 0;
        }
    {
        base::DibImage dib(testsupport::GreyToDib1(img));
        // Runs the first stages by hand to see the component count before and after the cut: set
        // up the context, build the page map, provide the work array, then search.
        LineSkewContext ctx;
        LineSkewContextInit(&ctx, dib.Record());
        ASSERT_NE(LineSkewBuildPageMap(&ctx, dib.Record()), nullptr);
        ctx.work = static_cast<LineSkewComponent*>(std::malloc(sizeof(LineSkewComponent) * kMaxComponents));
        // The capacity must match the allocation above, as it is what tells the search how many
        // entries it may fill.
        ctx.workCapacity = kMaxComponents;
        LineSkewFindComponents(&ctx);
        // Makes sure the page really exceeds the limit; otherwise the check after the cut would
        // pass without testing it.
        EXPECT_GT(ctx.componentCount, kComponentLimit);
        EXPECT_EQ(LineSkewLimitComponents(&ctx), 0);
        EXPECT_LE(ctx.componentCount, kComponentLimit);
    }
    // The same page through the full entry. Which lines come out of noise is arbitrary, so only
    // the status and the array bound are checked.
    LinesResult res = FindLines(img, kEnglish, "noise");
    EXPECT_EQ(res.status, 0);
    EXPECT_LE(res.rects.size(), size_t(kMaxRects));
}

TEST(TextLinesGuardsTest, OversizedOrEmptyImagesAreRefusedBeforeReadingBits) {
    base::DibHeader header{};
    header.headerSize = 40;
    header.planes = 1;
    header.bitsPerPixel = 1;
    base::RgbQuad palette[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    // Just 8 bytes, far fewer than the larger sizes below would need, so the size has to be
    // refused before a pixel is read.
    uint8_t bits[8] = {};
    base::BITMAPPTR dib{&header, palette, bits};
    auto buffer = std::make_unique<LineFinderBuffer>();
    std::vector<LineRect> rects(4);
    struct Size {
        int w, h;
    };
    // 32768 is one more than a 16-bit box coordinate can hold, and 70000 x 70000 is 4.9 billion
    // pixels, beyond 32 bits. Zero and negative sizes make up the rest.
    for (Size s : {Size{0, 10}, Size{10, 0}, Size{32768, 10}, Size{10, 32768}, Size{70000, 70000}, Size{-5, 10}}) {
        header.width = s.w;
        header.height = s.h;
        // A non-zero start shows that the refusal itself sets the count to 0.
        int count = 99;
        EXPECT_EQ(GetLine_Skew(dib, &buffer->tree, 0, &count, rects.data(), 4, kEnglish), -2) << s.w << "x" << s.h;
        EXPECT_EQ(count, 0);
    }
}

TEST(TextLinesGuardsTest, NodePoolExhaustionIsReported) {
    // One line of 20,000 components cannot fit in a pool of 16,384 nodes.
    LineSkewContext ctx;
    // The context is filled in by hand, with no page map or search, because only the step that
    // writes the tree is under test.
    ctx.width = 30000;
    ctx.height = 20;
    constexpr int kComponents = 20000;
    ctx.work = static_cast<LineSkewComponent*>(std::malloc(sizeof(LineSkewComponent) * kComponents));
    ctx.workCapacity = kComponents;
    auto* line = new LineSkewLine;
    // The line's box covers all components: one per column, from 0 to 19,999, which still fits in
    // 16 bits.
    line->rect = Rect16{0, 2, int16_t(kComponents - 1), 12};
    line->count = kComponents;
    ctx.lines = ctx.lineTail = line;
    for (int i = 0; i < kComponents; ++i) {
        LineSkewComponent* c = LineSkewAddComponent(&ctx, Rect16{int16_t(i), 2, int16_t(i), 12});
        ASSERT_NE(c, nullptr);
        c->line = line;
        if (i == 0) {
            line->first = c;
        } else {
            // Links both ways to the entry added just before, which relies on components being
            // stored in work in the order they are added.
            c->prevInLine = &ctx.work[i - 1];
            ctx.work[i - 1].nextInLine = c;
        }
    }
    base::DibHeader header{};
    header.width = 30000;
    header.height = 20;
    // Palette and bits are null: this step may use the header's size but must not touch pixels.
    base::BITMAPPTR dib{&header, nullptr, nullptr};
    auto buffer = std::make_unique<LineFinderBuffer>();
    std::vector<LineRect> rects(4);
    int count = 0;
    // Running out of nodes gives 1 instead of 0, yet the line is still counted, and the pool is
    // used to its last node without going past it.
    EXPECT_EQ(LineSkewEmitLines(&ctx, dib, &buffer->tree, &count, rects.data(), 4), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(buffer->tree.inUse, kLineFinderPoolNodes);
}

TEST(TextLinesSortTest, QuicksortHandlesManyEqualAndSortedKeys) {
    constexpr int kN = 12000;
    std::vector<LineSkewComponent> comps(kN);
    std::vector<LineSkewComponent*> ptrs(kN);
    for (int pattern = 0; pattern < 3; ++pattern) {
        for (int i = 0; i < kN; ++i) {
            // Rising keys, falling keys, and 97 different values repeated about 124 times each.
            // Sorted and equal keys are the inputs that drive a simple quicksort into deep
            // recursion and quadratic time.
            const int key = pattern == 0 ? i : pattern == 1 ? kN - i : (i * 7919) % 97;
            comps[i].rect = Rect16{int16_t(key), 0, int16_t(key), 0};
            ptrs[i] = &comps[i];
        }
        // The last argument is the index of the final element, not the length.
        LineSkewSortCandidates(ptrs.data(), 0, kN - 1);
        for (int i = 1; i < kN; ++i) ASSERT_LE(ptrs[i - 1]->rect.left, ptrs[i]->rect.left) << pattern;
    }
}

// A line's chain comes out in the order the candidate quicksort gives the same
// components (equal left edges included), linked both ways, whether or not
// its left edges already rise.
TEST(TextLinesSortTest, LineChainTakesTheQuicksortOrder) {
    // Covers chains that already rise, with and without equal keys, as well as mixed and falling
    // ones, so both an early exit for ordered input and a full sort would be exercised.
    const std::vector<std::vector<int>> chains = {
        {1, 2, 3, 9}, {5, 1, 4, 2}, {3, 3, 1, 3, 2}, {0, 2, 2, 7}, {4, 4, 4}, {9, 8, 7, 6, 5, 4, 3},
    };
    for (const std::vector<int>& keys : chains) {
        const int n = int(keys.size());
        std::vector<LineSkewComponent> comps(static_cast<size_t>(n));
        std::vector<LineSkewComponent*> expected(static_cast<size_t>(n));
        LineSkewLine line{};
        for (int i = 0; i < n; ++i) {
            comps[size_t(i)].rect = Rect16{int16_t(keys[size_t(i)]), 0, int16_t(keys[size_t(i)] + 1), 5};
            comps[size_t(i)].nextInLine = i + 1 < n ? &comps[size_t(i) + 1] : nullptr;
            comps[size_t(i)].prevInLine = nullptr;  // backward links left unset
            // The pointer array starts in chain order, because where a quicksort leaves equal keys
            // depends on the order it was given.
            expected[size_t(i)] = &comps[size_t(i)];
        }
        line.first = &comps[0];
        // Moves only the pointers in expected. The components and their links are untouched, so
        // the chain sort below still begins from the original order.
        LineSkewSortCandidates(expected.data(), 0, n - 1);
        LineSkewSortLineComponents(&line);
        std::vector<LineSkewComponent*> got;
        const LineSkewComponent* before = nullptr;
        for (LineSkewComponent* c = line.first; c; c = c->nextInLine) {
            // `before` starts as null, so this also requires the new first component to have no
            // backward link.
            EXPECT_EQ(c->prevInLine, before);
            before = c;
            got.push_back(c);
        }
        // Compares addresses and not keys, so two components with the same left edge in the wrong
        // order are noticed, as is one that was lost or repeated.
        EXPECT_EQ(got, expected) << keys.size();
    }
}

}  // namespace
}  // namespace lexiscope::layout
