// Character classes, the Latin-line test, character images cut and turned
// from rendered text, and the right-to-left reordering of recognised lines.

#include "engine/api/char_classes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/base/dib.h"
#include "engine/base/dib_image.h"
#include "engine/postprocess/char_predicates.h"
#include "tools/render/render.h"

using namespace lexiscope::base;

namespace lexiscope::api {
namespace {

using layout::LayoutNode;
using layout::LayoutTree;
using base::Rect16;
using testsupport::GreyImage;

// Double-byte codes in these tests are written lead byte first, while the engine side keeps the
// lead byte in the low half: Big5 A440 appears below as 0x40A4.
constexpr uint16_t Engine(uint16_t written) { return postprocess::WrittenOrder(written); }

// Coordinates count upwards, so top is the larger y, and both edges belong to the box: R(2, 4, 11,
// 2) covers 10 columns and 3 rows. Taking int lets callers pass computed values; the casts are
// needed because narrowing inside braces does not compile, and they do not check the int16_t
// range.
Rect16 R(int left, int top, int right, int bottom) {
    return Rect16{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
                  static_cast<int16_t>(bottom)};
}

// ---- A small tree ----------------------------------------------------------

struct TestTree {
    // Owns every node of the tree. The tree works on pointers into this vector, so it must not be
    // resized, and a TestTree is passed by reference rather than copied.
    std::vector<LayoutNode> pool;
    LayoutTree tree{};
    LayoutNode* block = nullptr;

    // The capacity is shared by the block, the lines and the characters, so a pool of 9 holding
    // one line of four characters has 3 nodes left. The block takes the first node here, and
    // AddLine relies on it being there.
    explicit TestTree(uint32_t capacity = 256) : pool(capacity) {
        layout::LayoutTreeInit(pool.data(), &tree, capacity, capacity, 100);
        block = layout::LayoutTreeAddBlock(&tree, nullptr, nullptr, R(0, 100, 1000, 0), 0);
    }
    LayoutNode* AddLine(Rect16 box) {
        // Walks to the last line so that the new one is appended; in an empty block last stays
        // null and the line becomes the first child.
        LayoutNode* last = block->firstChild;
        while (last && last->next) last = last->next;
        return layout::LayoutTreeAddLine(&tree, block, last, nullptr, box, 0);
    }
    // Appends at the end of the line whatever the box says, so callers must add characters in the
    // order they want them linked.
    LayoutNode* AddChar(LayoutNode* line, Rect16 box, uint16_t code, uint16_t score = 0) {
        LayoutNode* last = line->firstChild;
        while (last && last->next) last = last->next;
        LayoutNode* ch = layout::LayoutTreeAddChar(&tree, line, last, nullptr, box, 0);
        // The add can fail when the pool is full; the candidate is then skipped and the caller
        // gets the null back.
        if (ch) {
            // A single candidate is enough here: Codes reads back its code, and the score matters
            // to the Japanese width cases and to the check that replacement copies it.
            ch->candCount = 1;
            ch->cand[layout::kCandCodeSlot] = code;
            ch->cand[layout::kCandScoreSlot] = score;
        }
        return ch;
    }
};

// Follows the forward links only, so a broken prev or parent pointer does not show here. Tests
// that relink nodes therefore pair it with ExpectLinksConsistent.
std::u16string Codes(const LayoutNode* line) {
    std::u16string s;
    for (const LayoutNode* ch = line->firstChild; ch; ch = ch->next) s += static_cast<char16_t>(ch->cand[0]);
    return s;
}

// Every link of the line's children agrees both ways and with the parent.
void ExpectLinksConsistent(const LayoutNode* line, size_t expectedCount) {
    size_t count = 0;
    // Starts as null because the first child must have no predecessor.
    const LayoutNode* prev = nullptr;
    for (const LayoutNode* ch = line->firstChild; ch; ch = ch->next) {
        EXPECT_EQ(ch->prev, prev);
        EXPECT_EQ(ch->parent, line);
        prev = ch;
        // Ends the walk if the list loops. With 6 nodes expected, a seventh is still let through
        // and reported by the count check below, and an eighth returns from this helper. The
        // calling test goes on, since a fatal assertion leaves only the function it stands in.
        ASSERT_LE(++count, expectedCount + 1) << "cycle in the child list";
    }
    EXPECT_EQ(count, expectedCount);
}

// ---- CharClassForLanguage --------------------------------------------------

TEST(CharClassForLanguageTest, Classes) {
    struct Case {
        const char* what;
        uint16_t code;
        // As the rows below use it: 1 is Traditional Chinese, 2 Simplified Chinese, 3 Japanese and
        // 4 Korean.
        int language;
        uint16_t expected;
    };
    // The same code can change class with the language: 0x40A4 is an ideograph for 1, other for 2
    // and kana or kanji for 3. Many rows sit next to a limit, such as Shift-JIS 8396 against 839F,
    // or the space and DEL on either side of the printable ASCII marks.
    const Case cases[] = {
        {"Big5 A440, Traditional", 0x40A4, 1, kCharClassBig5Ideograph},
        {"Big5 A440, Simplified", 0x40A4, 2, kCharClassOther},
        {"A440 read as Shift-JIS lies in the kanji range", 0x40A4, 3, kCharClassShiftJisKanaKanji},
        {"Big5 symbol A1A1, Traditional", Engine(0xA1A1), 1, kCharClassPunctuation},
        {"Big5 lead C7, Traditional", Engine(0xC740), 1, kCharClassPunctuation},
        {"Big5 lead F9, Traditional", Engine(0xF9A1), 1, kCharClassBig5Ideograph},
        {"GB B0A1, Simplified", Engine(0xB0A1), 2, kCharClassGbIdeograph},
        {"GB B0A1, Traditional (Big5 ideograph)", Engine(0xB0A1), 1, kCharClassBig5Ideograph},
        {"GB symbol A1A2, Simplified", Engine(0xA1A2), 2, kCharClassPunctuation},
        {"GB lead F8, Simplified", Engine(0xF8A1), 2, kCharClassOther},
        {"SJIS hiragana, Japanese", Engine(0x82A0), 3, kCharClassShiftJisKanaKanji},
        {"SJIS katakana 8396, Japanese", Engine(0x8396), 3, kCharClassShiftJisKanaKanji},
        {"SJIS kanji EEEC, Japanese", Engine(0xEEEC), 3, kCharClassShiftJisKanaKanji},
        {"SJIS 839F (Greek), Japanese", Engine(0x839F), 3, kCharClassOther},
        {"SJIS kanji, Simplified", Engine(0x889F), 2, kCharClassOther},
        {"KSC syllable, Korean", Engine(0xB0A1), 4, kCharClassOther},
        {"letter", 'q', 1, kCharClassLatinLetter},
        {"capital, Korean", 'Q', 4, kCharClassLatinLetter},
        {"digit", '7', 3, kCharClassDigit},
        {"punctuation", '~', 5, kCharClassPunctuation},
        {"space", ' ', 1, kCharClassOther},
        {"DEL", 0x7F, 2, kCharClassOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CharClassForLanguage(c.code, c.language), c.expected);
    }
}

// ---- LineMayBeLatin --------------------------------------------------------

// A character of a test line: code, left, right and height (bottom row 10).
struct CharSpec {
    uint16_t code;
    int left, right;
    // As high as the run glyphs are wide, which makes those square. Cases lower it to test the
    // height condition.
    int height = 20;
    // Only the Japanese cases set it; there a wide kana counts from 1600 upwards.
    uint16_t score = 0;
};

constexpr uint16_t kHanzi = 0x40A4;            // Big5 ideograph (Traditional Chinese)
const uint16_t kKana = Engine(0x82A0);         // Shift-JIS hiragana (Japanese)

// Square CJK glyphs 20 wide at a pitch of 24 (gap 3), starting at 'left'.
std::vector<CharSpec> CjkRun(int count, int left, uint16_t code = kHanzi) {
    std::vector<CharSpec> v;
    // Both edges are inclusive, so left + 19 gives 20 columns. A run from 10 covers 10..29,
    // 34..53, 58..77; the cases place their odd character relative to these edges.
    for (int i = 0; i < count; ++i) v.push_back({code, left + 24 * i, left + 24 * i + 19});
    return v;
}

// Keeps the parts in the order given, which has to be left to right because the test links the
// characters in that order without sorting them.
std::vector<CharSpec> Join(std::initializer_list<std::vector<CharSpec>> parts) {
    std::vector<CharSpec> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// One line with the verdict expected for it. In the cases below, reason 1 goes with letters,
// digits and marks judged by their neighbours or by opening the line, 2 with a character isolated
// by wide gaps, 3 with an over-wide one, and 0 with a verdict of 0.
struct LatinCase {
    const char* what;
    std::vector<CharSpec> chars;
    int language;
    int expected;
    int reason;
};

TEST(LineMayBeLatinTest, Cases) {
    // Distances here are the next left edge minus the previous right one, 5 between run glyphs. An
    // 'x' at 86..94 after a run ending at 77 and before one starting at 103 has 9 on both sides,
    // exactly 1.8 x 5; at 85..93 before 101 it has 8 and fails. For width, '~' at 82..107 is 26
    // columns and passes, while 82..106 is 25 and fails.
    const LatinCase cases[] = {
        {"plain CJK line", CjkRun(6, 10), 1, 0, 0},
        {"capital followed by a digit", Join({CjkRun(2, 10), {{'A', 58, 69}, {'7', 72, 82}}, CjkRun(2, 86)}), 1, 1, 1},
        {"two digits apart", Join({CjkRun(1, 10), {{'1', 34, 40}}, CjkRun(3, 44), {{'2', 116, 124}}, CjkRun(1, 128)}),
         1, 1, 1},
        {"one digit after a slash", Join({CjkRun(2, 10), {{'/', 58, 62}, {'5', 66, 74}}, CjkRun(2, 78)}), 1, 1, 1},
        {"one digit before a bracket", Join({CjkRun(2, 10), {{'5', 58, 66}, {']', 70, 74}}, CjkRun(2, 78)}), 1, 1,
         1},
        {"'1' followed by a point", Join({CjkRun(2, 10), {{'1', 58, 64}, {'.', 68, 70}}, CjkRun(2, 74)}), 1, 1, 1},
        {"letter then letter after next", Join({{{'x', 10, 20}}, CjkRun(1, 24), {{'y', 48, 58}}, CjkRun(2, 62)}), 1,
         1, 1},
        {"'L' opening the line", Join({{{'L', 10, 22}}, CjkRun(4, 30)}), 1, 1, 1},
        {"'t' opening the line", Join({{{'t', 10, 18}}, CjkRun(4, 26)}), 1, 1, 1},
        {"'L' inside the line alone", Join({CjkRun(2, 10), {{'L', 58, 70}}, CjkRun(3, 74)}), 1, 0, 0},
        {"isolated letter with wide equal gaps",
         Join({CjkRun(3, 10), {{'x', 92, 100, 14}}, CjkRun(3, 112)}), 1, 1, 2},
        {"gaps exactly 1.8 x the mean", Join({CjkRun(3, 10), {{'x', 86, 94, 14}}, CjkRun(3, 103)}), 1, 1, 2},
        {"gaps just below 1.8 x the mean", Join({CjkRun(3, 10), {{'x', 85, 93, 14}}, CjkRun(3, 101)}), 1, 0, 0},
        {"symbol exactly at the width threshold", Join({CjkRun(3, 10), {{'~', 82, 107}}, CjkRun(2, 112)}), 1, 1, 3},
        {"symbol just below the width threshold", Join({CjkRun(3, 10), {{'~', 82, 106}}, CjkRun(2, 112)}), 1, 0, 0},
        {"wide gaps but too unequal", Join({CjkRun(3, 10), {{'x', 92, 100, 14}}, CjkRun(3, 130)}), 1, 0, 0},
        {"over-wide symbol", Join({CjkRun(3, 10), {{'~', 82, 121}}, CjkRun(2, 124)}), 1, 1, 3},
        {"over-wide but too short", Join({CjkRun(3, 10), {{'~', 82, 121, 9}}, CjkRun(2, 124)}), 1, 0, 0},
        {"wide letter at the line end, close", Join({CjkRun(4, 10), {{'W', 106, 135}}}), 1, 1, 3},
        {"wide letter at the line end, far", Join({CjkRun(4, 10), {{'W', 120, 149}}}), 1, 0, 0},
        {"wide letter opening the line at the image edge", Join({{{'W', 1, 30}}, CjkRun(4, 34)}), 1, 0, 0},
        {"wide letter opening the line off the edge", Join({{{'W', 2, 31}}, CjkRun(4, 35)}), 1, 1, 3},
        {"wide letter closing the line at the image edge", Join({CjkRun(4, 78), {{'W', 170, 199}}}), 1, 0, 0},
        {"Japanese wide kana, low score", Join({CjkRun(3, 10, kKana), {{kKana, 82, 109, 20, 1599}}}), 3, 0, 0},
        {"Japanese wide kana, score 1600", Join({CjkRun(3, 10, kKana), {{kKana, 82, 109, 20, 1600}}}), 3, 1, 3},
        {"kana are not CJK for Chinese", Join({CjkRun(3, 10, kKana), {{kKana, 82, 109}}}), 1, 0, 0},
    };
    // Makes 199 the last column, so the closing 'W' at 170..199 touches the image edge. A glyph
    // there may be cut off, and the cases expect its width not to count; on the left, a start at 1
    // is still at the edge and 2 is not.
    constexpr int kImageWidth = 200;
    for (const LatinCase& c : cases) {
        SCOPED_TRACE(c.what);
        TestTree t;
        LayoutNode* line = t.AddLine(R(0, 40, 200, 5));
        // The bottom row is fixed at 10 and the top is inclusive: height 20 gives 29, height 9
        // gives 18.
        for (const CharSpec& s : c.chars) t.AddChar(line, R(s.left, 10 + s.height - 1, s.right, 10), s.code, s.score);
        // A value the function does not return as a reason, so that the check below also proves
        // that 0 is written when the line is not Latin.
        int reason = -7;
        EXPECT_EQ(LineMayBeLatin(line, c.language, kImageWidth, &reason), c.expected);
        EXPECT_EQ(reason, c.reason);
    }
}

TEST(LineMayBeLatinTest, StoresClassesAndToleratesTouchingGlyphs) {
    TestTree t;
    LayoutNode* line = t.AddLine(R(0, 40, 200, 5));
    // Touching CJK glyphs: the mean gap is 0, so the isolated-character test
    // has nothing to measure against and must not decide.
    for (int i = 0; i < 3; ++i) t.AddChar(line, R(10 + 19 * i, 29, 29 + 19 * i, 10), kHanzi);
    // Lies 23 after the last touching glyph, which ends at 67, and 12 before the next, so any
    // positive mean gap this small would make it look isolated.
    t.AddChar(line, R(90, 23, 98, 10), 'x');
    for (int i = 0; i < 3; ++i) t.AddChar(line, R(110 + 19 * i, 29, 129 + 19 * i, 10), kHanzi);
    int reason = -7;
    EXPECT_EQ(LineMayBeLatin(line, 1, 500, &reason), 0);
    EXPECT_EQ(reason, 0);
    std::vector<uint32_t> classes;
    // LineMayBeLatin leaves the class of each character in its direction field, so this must be
    // read after the call. The 'x' in fourth place shows up as 5 among the ideographs' 0.
    for (const LayoutNode* ch = line->firstChild; ch; ch = ch->next) classes.push_back(ch->direction);
    EXPECT_EQ(classes, (std::vector<uint32_t>{0, 0, 0, 5, 0, 0, 0}));

    // Degenerate boxes (zero height) do not divide by zero either.
    TestTree t2;
    LayoutNode* flat = t2.AddLine(R(0, 40, 200, 5));
    // Top 9 under bottom 10 makes an inclusive height of 9 - 10 + 1 = 0. The '~' below is just as
    // flat and also wide, so it reaches the size comparisons. The null reason pointer shows that
    // this output is optional.
    t2.AddChar(flat, R(10, 9, 30, 10), kHanzi);
    t2.AddChar(flat, R(34, 29, 53, 10), kHanzi);
    t2.AddChar(flat, R(60, 9, 90, 10), '~');
    EXPECT_EQ(LineMayBeLatin(flat, 1, 500, nullptr), 0);

    TestTree t3;
    LayoutNode* empty = t3.AddLine(R(0, 40, 200, 5));
    // A line without characters has nothing to average or compare and must give 0.
    EXPECT_EQ(LineMayBeLatin(empty, 1, 500, &reason), 0);
}

// ---- Character images ------------------------------------------------------

bool InkAt(const BITMAPPTR& dib, int x, int y) {
    // Rows are stored bottom first and padded to whole strides, and the leftmost pixel is the high
    // bit of its byte: x = 10 is mask 0x20 in byte 1. A clear bit is ink. There is no bounds
    // check, so x and y must lie inside the stored rows.
    const int64_t stride = DibRowStride(dib.header->width, 1);
    return (dib.bits[y * stride + x / 8] & (0x80 >> (x % 8))) == 0;
}

// Where a pixel (x, y) of a W x H image goes for each quarter turn clockwise.
std::pair<int, int> Turned(int x, int y, int w, int h, int orientation) {
    // Here w and h are the size before the turn, and y counts upwards. The top-left pixel (0, 2)
    // of a 10 x 3 image goes to (2, 9), the top right, for 1, to (9, 0) for 2 and to (0, 0), the
    // bottom left, for 3.
    switch (orientation) {
        case 1: return {y, w - 1 - x};
        case 2: return {w - 1 - x, h - 1 - y};
        case 3: return {h - 1 - y, x};
        default: return {x, y};
    }
}

GreyImage RenderedSample() {
    const std::string font = testsupport::FindFont("DejaVuSans.ttf");
    // An empty image tells the caller that the font is not installed; tests look for width 0 and
    // skip instead of failing.
    if (font.empty()) return GreyImage();
    return testsupport::RenderTextImage("Fg7", font, 22, 52, 30, 4, 2);
}

TEST(CropRotateRegionTest, TenByThreeTurnedOnceIsThreeByTen) {
    GreyImage grey(16, 8, 255);
    grey.at(2, 3) = 0;  // y-up (2, 4): region-relative (0, 2), the region's top-left pixel
    base::DibImage source{testsupport::GreyToDib1(grey)};
    // An arbitrary mark that cropping has no reason to produce, so finding it in the result proves
    // that the field was copied.
    source.Record().header->xPixelsPerMetre = 1234;
    base::DibImage out{};
    ASSERT_EQ(CropRotateRegion(R(2, 4, 11, 2), 1, out.Mutable(), source.Record()), 1);
    EXPECT_EQ(out.Record().header->width, 3);
    EXPECT_EQ(out.Record().header->height, 10);
    // Ten rows of 4 bytes: 3 pixels need one byte, and each row is padded to a multiple of 4.
    EXPECT_EQ(out.Record().header->imageSize, 40u);
    EXPECT_EQ(out.Record().header->xPixelsPerMetre, 1234);  // the source's header travels along
    EXPECT_EQ(out.Record().palette[1].green, 255);
    // (0, 2) of a 10 x 3 crop goes to (2, 9): the top-right corner.
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 3; ++x) EXPECT_EQ(InkAt(out.Record(), x, y), x == 2 && y == 9) << x << "," << y;
    }
}

TEST(CropRotateRegionTest, EveryOrientationMovesRenderedInkExactly) {
    const GreyImage grey = RenderedSample();
    if (grey.width == 0) GTEST_SKIP() << "DejaVuSans.ttf not installed";
    base::DibImage source{testsupport::GreyToDib1(grey)};
    const Rect16 region = R(3, 27, 41, 4);  // 39 x 24, starting off a byte boundary
    const int w = 39, h = 24;
    // Counts the ink of the source region, to show at the end that there was something to compare.
    int inkCount = 0;
    for (int orientation = 0; orientation < 4; ++orientation) {
        SCOPED_TRACE(orientation);
        base::DibImage out{};
        ASSERT_EQ(CropRotateRegion(region, orientation, out.Mutable(), source.Record()), 1);
        // An odd number of quarter turns swaps width and height.
        const bool quarter = orientation % 2 == 1;
        ASSERT_EQ(out.Record().header->width, quarter ? h : w);
        ASSERT_EQ(out.Record().header->height, quarter ? w : h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // The region's bottom is its row 0 because rows count upwards, so y is added to
                // bottom and not taken from top.
                const bool ink = InkAt(source.Record(), region.left + x, region.bottom + y);
                // Counted in the first pass only, since all four passes read the same source
                // pixels.
                inkCount += ink && orientation == 0;
                const auto [tx, ty] = Turned(x, y, w, h, orientation);
                // Fatal on purpose fits here: one wrong shift would otherwise report up to 39 x 24
                // = 936 pixels for each orientation.
                ASSERT_EQ(InkAt(out.Record(), tx, ty), ink) << x << "," << y;
            }
        }
    }
    // A blank render would match itself in every orientation and prove nothing.
    EXPECT_GT(inkCount, 60);
}

TEST(CropRotateRegionTest, UnturnedCropsKeepEveryPixelAndClearTheRowTails) {
    // Every start column within a byte and end columns on and off byte
    // boundaries, up to the source's last column.
    GreyImage grey(43, 5, 255);
    // A fixed seed gives the same pattern on each run, so a failing column range can be
    // reproduced. Noise, unlike text, makes a shift by one column show up almost anywhere.
    std::mt19937 rng(3);
    for (int y = 0; y < grey.height; ++y)
        for (int x = 0; x < grey.width; ++x) grey.at(x, y) = rng() % 2 == 0 ? 0 : 255;
    base::DibImage source{testsupport::GreyToDib1(grey)};
    for (int left = 0; left <= 9; ++left) {
        // The ends relative to left give widths 1, 7, 8 and 9, around one output byte. Columns 23
        // and 31 are the last of their source bytes, and 42 is the last of the image, where
        // reading one byte too far would leave the row's pixels.
        for (int right : {left, left + 6, left + 7, left + 8, 23, 31, 42}) {
            if (right < left) continue;
            SCOPED_TRACE(testing::Message() << "columns " << left << ".." << right);
            base::DibImage out{};
            ASSERT_EQ(CropRotateRegion(R(left, 3, right, 1), 0, out.Mutable(), source.Record()), 1);
            const int w = right - left + 1;
            ASSERT_EQ(out.Record().header->width, w);
            // The padding is checked up to the full stride: a crop 9 wide has 4-byte rows, so
            // columns 9..31 are looked at. InkAt reports a clear bit as true, hence the
            // EXPECT_TRUE there.
            const int64_t stride = DibRowStride(w, 1);
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < w; ++x)
                    EXPECT_EQ(InkAt(out.Record(), x, y), InkAt(source.Record(), left + x, 1 + y)) << x << "," << y;
                // Bits after the last column are clear, as the rows were made.
                for (int x = w; x < 8 * stride; ++x) EXPECT_TRUE(InkAt(out.Record(), x, y)) << x << "," << y;
            }
        }
    }
}

TEST(CropRotateRegionTest, RefusedRequestsAllocateNothing) {
    GreyImage grey(16, 8, 255);
    base::DibImage source{testsupport::GreyToDib1(grey)};
    struct Case {
        const char* what;
        Rect16 region;
        int orientation;
    };
    // The source has columns 0..15 and rows 0..7, so right 16 and top 8 are each the first value
    // outside. Every row breaks one condition and keeps the others valid.
    const Case cases[] = {
        {"orientation 4", R(0, 3, 9, 1), 4},
        {"orientation -1", R(0, 3, 9, 1), -1},
        {"right edge outside", R(0, 3, 16, 1), 0},
        {"top edge outside", R(0, 8, 9, 1), 1},
        {"negative left", R(-1, 3, 9, 1), 0},
        {"empty: right < left", R(5, 3, 4, 1), 0},
        {"empty: top < bottom", R(0, 1, 9, 3), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A bare record rather than a DibImage, so that the header can be seen to stay null after
        // the refusal.
        BITMAPPTR out{};
        EXPECT_EQ(CropRotateRegion(c.region, c.orientation, &out, source.Record()), -1);
        EXPECT_EQ(out.header, nullptr);  // nothing to free (the leak checker sees the rest)
    }
    // Same size and a valid region, so the refusal can only come from the 8 bits per pixel.
    base::DibImage grey8{testsupport::GreyToDib8(grey)};
    BITMAPPTR out{};
    EXPECT_EQ(CropRotateRegion(R(0, 3, 9, 1), 0, &out, grey8.Record()), -1);
    EXPECT_EQ(out.header, nullptr);
}

TEST(CropNodeInkRegionTest, CopiesOnlyTheInkOfTheChildren) {
    const GreyImage grey = RenderedSample();
    if (grey.width == 0) GTEST_SKIP() << "DejaVuSans.ttf not installed";
    base::DibImage source{testsupport::GreyToDib1(grey)};
    TestTree t;
    // Columns 2..49 and rows 1..28 give the 48 x 28 output used below. The characters' boxes leave
    // columns 16..29 uncovered, and ink there must come out as paper.
    LayoutNode* line = t.AddLine(R(2, 28, 49, 1));
    t.AddChar(line, R(4, 27, 15, 8), 'F');
    t.AddChar(line, R(30, 20, 60, 3), '7');  // reaches past the node's box: clipped
    for (int orientation : {0, 3}) {
        SCOPED_TRACE(orientation);
        base::DibImage out{};
        ASSERT_EQ(CropNodeInkRegion(line, orientation, out.Mutable(), source.Record()), 1);
        const int w = 48, h = 28;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Back from output to source coordinates by the left and bottom of the line's box,
                // since the output is as large as that box and not as the children.
                const int sx = 2 + x, sy = 1 + y;
                // The second range ends at 49, not at the child's own 60, because of the clipping
                // to the line.
                const bool inChild = (sx >= 4 && sx <= 15 && sy >= 8 && sy <= 27) ||
                                     (sx >= 30 && sx <= 49 && sy >= 3 && sy <= 20);
                const auto [tx, ty] = Turned(x, y, w, h, orientation);
                ASSERT_EQ(InkAt(out.Record(), tx, ty), inChild && InkAt(source.Record(), sx, sy)) << x << "," << y;
            }
        }
    }
    BITMAPPTR out{};
    EXPECT_EQ(CropNodeInkRegion(line, 5, &out, source.Record()), -1);
    EXPECT_EQ(out.header, nullptr);
}

TEST(RotateBits1bppTest, AnglesAndRoundTrip) {
    const GreyImage grey = RenderedSample();
    if (grey.width == 0) GTEST_SKIP() << "DejaVuSans.ttf not installed";
    base::DibImage image{testsupport::GreyToDib1(grey)};
    // Taken before any call, because RotateBits1bpp works on the image in place.
    const GreyImage before = testsupport::DibToGrey(image.Record());
    // Angles are not reduced to one full turn: -90 and 360 are refused just like 45.
    for (int angle : {45, -90, 360, 1}) {
        SCOPED_TRACE(angle);
        // The same header pointer after the call shows that a refusal does not swap the image for
        // a new one.
        const DibHeader* header = image.Record().header;
        EXPECT_EQ(RotateBits1bpp(*image.Mutable(), angle), -1);
        EXPECT_EQ(image.Record().header, header);  // left as it was
    }
    ASSERT_EQ(RotateBits1bpp(*image.Mutable(), 90), 1);
    EXPECT_EQ(image.Record().header->width, grey.height);
    EXPECT_EQ(image.Record().header->height, grey.width);
    // With the turn before and the one after, this adds up to 90 + 180 + 90 = 360, so the pixels
    // must return to where they began. The final angle 0 is accepted and changes nothing.
    ASSERT_EQ(RotateBits1bpp(*image.Mutable(), 180), 1);
    ASSERT_EQ(RotateBits1bpp(*image.Mutable(), 90), 1);
    ASSERT_EQ(RotateBits1bpp(*image.Mutable(), 0), 1);
    const GreyImage after = testsupport::DibToGrey(image.Record());
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.pixels, before.pixels);
}

// ---- Node order ------------------------------------------------------------

LayoutNode* LineOf(TestTree& t, const std::u16string& codes) {
    // Gives each code a box at a pitch of 10, in list order, so a text literal stands for the
    // child list from first to last.
    LayoutNode* line = t.AddLine(R(0, 40, 1000, 5));
    int x = 0;
    for (char16_t c : codes) {
        t.AddChar(line, R(x, 30, x + 8, 10), static_cast<uint16_t>(c));
        x += 10;
    }
    return line;
}

TEST(NodeOrderTest, ReverseChildrenAndSiblingRuns) {
    TestTree t;
    LayoutNode* line = LineOf(t, u"abcdef");
    // The result tells whether there was anything to reverse: 1 here, 0 for the childless line
    // below.
    EXPECT_EQ(ReverseChildren(line), 1);
    EXPECT_EQ(Codes(line), u"fedcba");
    ExpectLinksConsistent(line, 6);
    LayoutNode* empty = t.AddLine(R(0, 1, 1, 0));
    EXPECT_EQ(ReverseChildren(empty), 0);

    // Run inside, at the start, at the end, the whole line, a single node.
    struct Case {
        int first, last;  // positions in "abcdef"
        const char16_t* expected;
    };
    const Case cases[] = {{1, 3, u"adcbef"}, {0, 2, u"cbadef"}, {3, 5, u"abcfed"}, {0, 5, u"fedcba"}, {2, 2, u"abcdef"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first * 10 + c.last);
        TestTree tt;
        LayoutNode* l = LineOf(tt, u"abcdef");
        // Collected before the call, because the positions in the list change while the nodes
        // themselves stay where they are.
        std::vector<LayoutNode*> nodes;
        for (LayoutNode* ch = l->firstChild; ch; ch = ch->next) nodes.push_back(ch);
        // The last node comes before the first in the argument list, followed by the neighbours
        // outside the run. A run that touches an end of the line has null on that side; for {0, 2}
        // these are null and 'd'.
        ReverseSiblingRun(l, nodes[c.last], nodes[c.first], c.first > 0 ? nodes[c.first - 1] : nullptr,
                          c.last < 5 ? nodes[c.last + 1] : nullptr);
        EXPECT_EQ(Codes(l), std::u16string(c.expected));
        ExpectLinksConsistent(l, 6);
    }

    // Neighbours that do not border the run leave the line untouched.
    TestTree tt;
    LayoutNode* l = LineOf(tt, u"abcdef");
    LayoutNode* b = l->firstChild->next;
    LayoutNode* d = b->next->next;
    // 'b' does have a predecessor, so the null given for it contradicts the list. Relinking on
    // such arguments would drop 'a' from the line.
    ReverseSiblingRun(l, d, b, nullptr, d->next);
    EXPECT_EQ(Codes(l), u"abcdef");
    ReverseSiblingRun(l, b, d, b->prev, d->next);  // first after last
    EXPECT_EQ(Codes(l), u"abcdef");
    ExpectLinksConsistent(l, 6);
}

TEST(NodeOrderTest, MirrorBrackets) {
    TestTree t;
    LayoutNode* line = LineOf(t, u"()<>[]{}\u00AB\u00BB\"'`a1\u0627");
    // Swaps the code of each paired bracket or guillemet for its partner and leaves the node order
    // alone. Quotes, the backtick, letters and digits have no partner here and stay.
    MirrorBrackets(line);
    EXPECT_EQ(Codes(line), u")(><][}{\u00BB\u00AB\"'`a1\u0627");
}

TEST(NodeOrderTest, ReorderRightToLeftLine) {
    // Lines as they stand after the whole line was reversed: Arabic in reading
    // order, left-to-right material backwards.
    struct Case {
        const char* what;
        std::u16string input, expected;
    };
    // In the second row the characters "4202 cba" are turned as one run, space included, which
    // gives "abc 2024"; turning each word alone would leave the number first. A comma joins only
    // between digits: "000,1" becomes "1,000", but in the row where it follows an Arabic letter it
    // stays put and only "21" turns.
    const Case cases[] = {
        {"four-digit number and a Latin word",
         u"\u0627 4202 \u0628 cba \u062C", u"\u0627 2024 \u0628 abc \u062C"},
        {"Latin word followed by a number is one run", u"\u0627 4202 cba \u062C", u"\u0627 abc 2024 \u062C"},
        {"words with a space stay one run", u"\u0628 dlrow olleh \u0627", u"\u0628 hello world \u0627"},
        {"decimal point stays in the number", u"\u0627 41.3 \u0628", u"\u0627 3.14 \u0628"},
        {"comma between digits joins", u"\u0627 000,1 \u0628", u"\u0627 1,000 \u0628"},
        {"comma between a digit and an Arabic letter ends the run", u"\u0627,21 \u0628", u"\u0627,12 \u0628"},
        {"Arabic-Indic digits", u"\u0627 \u0663\u0662\u0661 \u0628", u"\u0627 \u0661\u0662\u0663 \u0628"},
        {"percent after a number at the line end", u"\u0627 %05", u"\u0627 50%"},
        {"signed number at the line end", u"\u0627 5-01", u"\u0627 10-5"},
        {"point inside a Latin phrase", u"\u062C g.e \u0628", u"\u062C e.g \u0628"},
        {"punctuation after a Latin word stays out", u"\u0627 !cba \u0628", u"\u0627 !abc \u0628"},
        {"single letters stay", u"\u0627 a \u0628 1 \u062C", u"\u0627 a \u0628 1 \u062C"},
        {"Latin only", u"cba", u"abc"},
        {"Arabic only", u"\u0627\u0628\u062C", u"\u0627\u0628\u062C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestTree t;
        LayoutNode* line = LineOf(t, c.input);
        // The result is 1 for any line with characters, even when none of them moves, as with
        // Arabic only.
        EXPECT_EQ(ReorderRightToLeftLine(line), 1);
        EXPECT_EQ(Codes(line), c.expected);
        ExpectLinksConsistent(line, c.input.size());
    }
    TestTree t;
    EXPECT_EQ(ReorderRightToLeftLine(t.AddLine(R(0, 1, 1, 0))), 0);
    EXPECT_EQ(ReorderRightToLeftLine(nullptr), 0);
}

TEST(NodeOrderTest, ReplaceCoveredCharacters) {
    // Room for 16 nodes, of which the block, the line and its characters take 6, so the three
    // copies fit.
    TestTree target(16);
    LayoutNode* line = target.AddLine(R(0, 40, 200, 5));
    for (int i = 0; i < 4; ++i) target.AddChar(line, R(10 * i, 30, 10 * i + 9, 10), static_cast<uint16_t>('a' + i));

    TestTree source;
    // The line only partly overlaps 'b' and 'c', yet both are to be replaced as whole characters,
    // while 'a' (0-9) and 'd' (30-39) lie outside.
    LayoutNode* cover = source.AddLine(R(12, 30, 27, 10));  // spans 'b' (10-19) to 'c' (20-29)
    source.AddChar(cover, R(12, 30, 16, 10), 'X', 700);
    source.AddChar(cover, R(17, 30, 21, 10), 'Y');
    source.AddChar(cover, R(22, 30, 27, 10), 'Z');
    source.AddLine(R(100, 30, 120, 10));  // spans nothing
    ReplaceCoveredCharacters(&target.tree, &source.tree);
    EXPECT_EQ(Codes(line), u"aXYZd");
    ExpectLinksConsistent(line, 5);
    EXPECT_EQ(line->firstChild->next->box, R(12, 30, 16, 10));
    // The copy takes the candidates along with the box, not just the code.
    EXPECT_EQ(line->firstChild->next->cand[layout::kCandScoreSlot], 700);
    // Four characters less the two replaced plus three copies.
    EXPECT_EQ(target.tree.charCount, 5);

    // A pool too small for the copies leaves the line as it was.
    TestTree small(9);  // block, line, 4 characters: room for 3 more nodes
    LayoutNode* l2 = small.AddLine(R(0, 40, 200, 5));
    for (int i = 0; i < 4; ++i) small.AddChar(l2, R(10 * i, 30, 10 * i + 9, 10), static_cast<uint16_t>('a' + i));
    TestTree big;
    LayoutNode* c2 = big.AddLine(R(0, 30, 39, 10));
    // Five copies are needed and 3 nodes are free. The four covered characters are not counted as
    // room, so the expected outcome is the old line complete, with no part of the new one linked
    // in and the character count still 4.
    for (int i = 0; i < 5; ++i) big.AddChar(c2, R(8 * i, 30, 8 * i + 7, 10), static_cast<uint16_t>('V' + i));
    ReplaceCoveredCharacters(&small.tree, &big.tree);
    EXPECT_EQ(Codes(l2), u"abcd");
    ExpectLinksConsistent(l2, 4);
    EXPECT_EQ(small.tree.charCount, 4);
}

}  // namespace
}  // namespace lexiscope::api
