// Line and phrase at the point: the three line finders on hand-built layout
// trees, word cutting (hyphens, apostrophes, gap limits) on line records, the
// European picker's modes with a scripted recogniser, and the letter tests.
#include "engine/api/line_phrase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/api/engine_reset.h"
#include "engine/base/dib.h"
#include "engine/base/engine_state.h"
#include "engine/alphabetic/word_dictionary.h"
#include "engine/layout/layout_tree.h"
#include "tests/api/scripted_recogniser.h"

namespace {

using namespace lexiscope::api;
using namespace lexiscope::base;
using lexiscope::layout::LayoutNode;
using lexiscope::layout::LayoutTree;
using lexiscope::layout::LineFinderBuffer;
using lexiscope::base::Rect16;
using lexiscope::testapi::ScriptedGlyph;

struct FreeBlock {
    void operator()(void* p) const { std::free(p); }
};

// A line-finder buffer with helpers to add lines and characters (y-up boxes).
class TreeFixture : public testing::Test {
protected:
    void SetUp() override {
        ResetEngineStateForTests();
        ResetDispatchStateForTests();
        buffer_.reset(static_cast<LineFinderBuffer*>(std::calloc(1, sizeof(LineFinderBuffer))));
        ASSERT_TRUE(buffer_);
        tree_ = &buffer_->tree;
        ASSERT_EQ(lexiscope::layout::LayoutTreeInit(buffer_->pool, tree_, lexiscope::layout::kLineFinderPoolNodes,
                                                    100, 100),
                  1);
    }
    void TearDown() override {
        lexiscope::testapi::ClearScript();
        FreeDib(&image_);
        UnloadLanguageEngines();
    }
    static Rect16 Box(int l, int t, int r, int b) {
        return Rect16{static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r), static_cast<int16_t>(b)};
    }
    // A line of characters (each given as a y-up box); the line box is their union.
    LayoutNode* AddLine(const std::vector<Rect16>& chars) {
        Rect16 u = chars.front();
        for (const Rect16& c : chars)
            u = Box(std::min(u.left, c.left), std::max(u.top, c.top), std::max(u.right, c.right),
                    std::min(u.bottom, c.bottom));
        LayoutNode* block = lexiscope::layout::LayoutTreeAddBlock(tree_, lastBlock_, nullptr, u, 0);
        lastBlock_ = block;
        LayoutNode* line = lexiscope::layout::LayoutTreeAddLine(tree_, block, nullptr, nullptr, u, 0);
        LayoutNode* prev = nullptr;
        for (const Rect16& c : chars) prev = lexiscope::layout::LayoutTreeAddChar(tree_, line, prev, nullptr, c, 0);
        return line;
    }
    void MakeImage(int w, int h) { ASSERT_TRUE(CreateDib(&image_, w, h, 1, kEngineResolution, kEngineResolution)); }

    std::unique_ptr<LineFinderBuffer, FreeBlock> buffer_;
    LayoutTree* tree_ = nullptr;
    LayoutNode* lastBlock_ = nullptr;
    BITMAPPTR image_{};
};

// Evenly spaced characters of the given height from x0 along a baseline row (y-up).
std::vector<Rect16> Row(int x0, int count, int width, int gap, int bottom, int height) {
    std::vector<Rect16> v;
    for (int i = 0; i < count; ++i) {
        const int l = x0 + i * (width + gap);
        v.push_back(Rect16{static_cast<int16_t>(l), static_cast<int16_t>(bottom + height - 1),
                           static_cast<int16_t>(l + width - 1), static_cast<int16_t>(bottom)});
    }
    return v;
}

TEST_F(TreeFixture, CharacterHoldingThePointWinsAtOnce) {
    MakeImage(400, 200);
    // Line 0 spans the point but its only character is far along; line 1's
    // character holds the point (y-up row 150 - 1 - 49 = 150 for y = 49).
    AddLine({Box(0, 199, 10, 0), Box(300, 199, 310, 0)});
    AddLine({Box(95, 155, 105, 145)});
    EXPECT_EQ(FindLineAtPoint(tree_, 100, 199 - 150, image_), 1);
    EXPECT_EQ(FindLineNearPoint(tree_, 100, 199 - 150, image_), 1);
}

TEST_F(TreeFixture, EqualDistancesKeepTheFirstLine) {
    MakeImage(400, 200);
    AddLine(Row(10, 5, 10, 2, 120, 20));  // rows 120..139
    AddLine(Row(10, 5, 10, 2, 120, 20));  // the same line again
    EXPECT_EQ(FindLineAtPoint(tree_, 15, 199 - 130, image_), 0);
    EXPECT_EQ(FindLineAtPoint(nullptr, 15, 70, image_), kStatusInvalid);
}

TEST_F(TreeFixture, NearFinderReachesOneLineHeight) {
    MakeImage(400, 200);
    AddLine(Row(100, 5, 10, 2, 100, 20));  // columns 100..157, rows 100..119
    struct Case {
        int x, yUp, exact, near;
    };
    const Case cases[] = {
        {120, 110, 0, 0},                        // inside
        {120, 125, kStatusNoLine, 0},            // 6 rows above the line: only the near finder
        {120, 139, kStatusNoLine, 0},            // within one line height (20) above
        {120, 141, kStatusNoLine, kStatusNoLine},  // beyond it
        {170, 110, kStatusNoLine, 0},            // 13 columns past the last character
        {177, 110, kStatusNoLine, kStatusNoLine},  // 20 past it: one line height, too far
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindLineAtPoint(tree_, c.x, 199 - c.yUp, image_), c.exact) << c.x << "," << c.yUp;
        EXPECT_EQ(FindLineNearPoint(tree_, c.x, 199 - c.yUp, image_), c.near) << c.x << "," << c.yUp;
    }
    lexiscope::layout::LayoutTree empty{};
    EXPECT_EQ(FindLineNearPoint(&empty, 120, 90, image_), kStatusNoLine);
}

// The upper line holds an accented letter: its body (columns 129-143, rows
// 269-287) and its accent (columns 134-141, rows 290-295) are nodes of their
// own, the accent last, as "priorité" at double size lays them out. A point
// 2 rows under the body and 14 above the lower line belongs to the upper
// line, whichever of the two nodes the walk along the line ends on.
TEST_F(TreeFixture, PointUnderAnAccentedLetterKeepsItsLine) {
    MakeImage(400, 534);
    AddLine({Box(103, 287, 111, 269), Box(113, 287, 116, 269), Box(113, 293, 117, 291), Box(119, 291, 128, 269),
             Box(129, 287, 143, 269), Box(134, 295, 141, 290), Box(154, 287, 168, 269)});
    AddLine({Box(93, 247, 106, 229), Box(127, 247, 141, 229), Box(143, 253, 152, 229)});
    struct Case {
        int x, yUp, exact, near;
    };
    const Case cases[] = {
        {140, 267, kStatusNoLine, 0},  // under the accented letter, between the line boxes
        {136, 267, kStatusNoLine, 0},  // under the accent's columns too
        {115, 267, kStatusNoLine, 0},  // under a letter with a dot, the dot the last node reached
        {140, 256, kStatusNoLine, 1},  // nearer the lower line's letter (9 rows) than the body (13)
        {140, 278, 0, 0},              // in the body
        {140, 240, 1, 1},              // in the lower line's letter
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindLineAtPoint(tree_, c.x, 533 - c.yUp, image_), c.exact) << c.x << "," << c.yUp;
        EXPECT_EQ(FindLineNearPoint(tree_, c.x, 533 - c.yUp, image_), c.near) << c.x << "," << c.yUp;
    }
}

// A point between a descender of the upper line (its g, rows 215-250) and
// the short letter of the lower line in its column (an i without its dot,
// rows 190-199). When the lower line's tall letter lifts that line's box
// over the point, the point lies in the lower line's box only and the near
// finder takes that line, even when the descender is nearer; outside both
// boxes the nearer line wins and a tie keeps the earlier one.
TEST_F(TreeFixture, NearFinderPrefersTheLineWhoseBoxHoldsThePoint) {
    MakeImage(400, 300);
    const struct {
        int tallTop, yUp, expected;
    } cases[] = {
        {209, 207, 1},  // 8 rows from either letter, in the lower box
        {205, 207, 0},  // 8 rows from either, in neither box
        {210, 209, 1},  // 6 rows under the g, 10 over the i, in the lower box
        {205, 209, 0},  // the same distances, in neither box
    };
    for (const auto& c : cases) {
        SetUp();
        lastBlock_ = nullptr;
        AddLine({Box(100, 250, 110, 230), Box(120, 250, 130, 215)});
        AddLine({Box(100, c.tallTop, 110, 190), Box(120, 199, 130, 190)});
        EXPECT_EQ(FindLineNearPoint(tree_, 125, 299 - c.yUp, image_), c.expected)
            << "tall letter's top " << c.tallTop << ", point at " << c.yUp;
        EXPECT_EQ(FindLineAtPoint(tree_, 125, 299 - c.yUp, image_), c.expected == 1 ? 1 : kStatusNoLine);
    }
}

TEST_F(TreeFixture, PenFinderPrefersTheLowestAcceptableLine) {
    MakeImage(1000, 600);
    const lexiscope::image::PenMarkRect noMark{-1, 0, 0, 0};
    // Line 0 high in the frame and right at the point across; line 1 lower.
    AddLine(Row(100, 20, 20, 4, 400, 22));
    AddLine(Row(100, 20, 20, 4, 300, 22));
    int x = 150, y = 599 - 410;
    EXPECT_EQ(PickPenLineAtPoint(tree_, 16, x, y, kModePenCamera | kLanguageEnglish, image_, noMark), 1);
    // The plain near finder picks the line at the point instead.
    EXPECT_EQ(FindLineNearPoint(tree_, x, y, image_), 0);
}

TEST_F(TreeFixture, PenFinderSkipsLinesUnder15Pixels) {
    MakeImage(1000, 600);
    const lexiscope::image::PenMarkRect noMark{-1, 0, 0, 0};
    for (int height : {14, 15}) {
        SetUp();
        lastBlock_ = nullptr;
        AddLine(Row(100, 20, 20, 4, 400, 22));
        AddLine(Row(100, 20, 14, 4, 300, height));
        int x = 150, y = 599 - 410;
        EXPECT_EQ(PickPenLineAtPoint(tree_, 16, x, y, kModePenCamera | kLanguageEnglish, image_, noMark),
                  height == 15 ? 1 : 0)
            << height;
    }
}

TEST_F(TreeFixture, PenFinderReachesFiftyNinePixelsPastALine) {
    MakeImage(1400, 800);
    const lexiscope::image::PenMarkRect noMark{-1, 0, 0, 0};
    for (int past : {59, 60}) {
        SetUp();
        lastBlock_ = nullptr;
        AddLine(Row(100, 15, 50, 10, 500, 70));  // columns 100..989, wide enough for the point
        AddLine(Row(100, 5, 50, 10, 300, 70));   // lower, ends at column 389
        int x = 389 + past, y = 799 - 530;
        EXPECT_EQ(PickPenLineAtPoint(tree_, 16, x, y, kModePenCamera | kLanguageEnglish, image_, noMark),
                  past == 59 ? 1 : 0)
            << past;
    }
}

// A line of letters from x0, each with a dot over it (an i-dot or an accent,
// a node of its own): the letters `height` rows tall from `bottom`, the dots
// 4 rows tall 3 rows above them.
std::vector<Rect16> DottedRow(int x0, int count, int bottom, int height) {
    std::vector<Rect16> v;
    for (const Rect16& letter : Row(x0, count, 16, 8, bottom, height)) {
        v.push_back(letter);
        v.push_back(Rect16{static_cast<int16_t>(letter.left + 5), static_cast<int16_t>(letter.top + 7),
                           static_cast<int16_t>(letter.left + 9), static_cast<int16_t>(letter.top + 4)});
    }
    return v;
}

// With a pen-edge bar whose rectangle reaches the lower line (a tilted edge:
// its rectangle's top is the edge's highest row), the lower line is refused
// only when its characters at the point are shorter than those away from it,
// measured alike: the near ones counted with their dots (half of them short)
// are held against the away ones with their dots too, not against the tall
// letters alone. Letters near the point cut short by the bar still make the
// finder take the line above.
TEST_F(TreeFixture, PenFinderMeasuresTheLineAtTheBarAlikeAtAndAwayFromThePoint) {
    MakeImage(1000, 600);
    const lexiscope::image::PenMarkRect bar{8, 99, 990, 2};  // left, top, right, bottom (y-up)
    struct Case {
        const char* what;
        int nearHeight;  // the lower line's letters within 100 columns of the point
        int line;
    };
    const Case cases[] = {
        {"whole letters at the point", 20, 1},
        {"letters at the point cut by the bar", 12, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        lastBlock_ = nullptr;
        AddLine(DottedRow(100, 30, 200, 20));  // the line above, clear of the bar
        std::vector<Rect16> lower = DottedRow(100, 10, 100, 20);           // columns 100..339
        for (const Rect16& r : DottedRow(340, 9, 100, c.nearHeight)) lower.push_back(r);  // 340..555
        for (const Rect16& r : DottedRow(580, 15, 100, 20)) lower.push_back(r);           // 580..935
        AddLine(lower);
        int x = 450, y = 599 - 110;
        EXPECT_EQ(PickPenLineAtPoint(tree_, 16, x, y, kModePenCamera | kLanguageEnglish, image_, bar), c.line)
            << c.what;
    }
}

TEST_F(TreeFixture, PenFinderLeavesAVerticalTreeAsItFoundIt) {
    MakeImage(600, 800);
    const lexiscope::image::PenMarkRect noMark{-1, 0, 0, 0};
    LayoutNode* line = AddLine(Row(100, 6, 20, 4, 400, 22));
    std::vector<Rect16> before;
    for (LayoutNode* c = line->firstChild; c != nullptr; c = c->next) before.push_back(c->box);
    int x = 120, y = 300;
    PickPenLineAtPoint(tree_, 32, x, y, kModePenCamera | kModeVerticalText | kLanguageEnglish, image_, noMark);
    size_t i = 0;
    for (LayoutNode* c = line->firstChild; c != nullptr; c = c->next, ++i) EXPECT_EQ(c->box, before[i]) << i;
    EXPECT_EQ(i, before.size());
}

TEST(ReflectRect16, Angles) {
    Rect16 r{10, 50, 30, 20};
    ReflectRect16(100, 200, r, 0);
    EXPECT_EQ(r, (Rect16{10, 50, 30, 20}));
    ReflectRect16(100, 200, r, 270);
    EXPECT_EQ(r, (Rect16{69, 179, 89, 149}));
    r = Rect16{10, 50, 30, 20};
    ReflectRect16(100, 200, r, 90);
    EXPECT_EQ(r, (Rect16{169, 79, 189, 49}));
    EXPECT_EQ(PointInRect16(Rect16{10, 50, 30, 20}, 10, 20), 1);
    EXPECT_EQ(PointInRect16(Rect16{10, 50, 30, 20}, 31, 20), 0);
}

// ---------------------------------------------------------------------------
// Word cutting on line records

struct Glyph {
    char c;
    int left, right;
};

// Line records (top-down boxes in a 100-row image) ending with the end record.
std::vector<LineRecord> Records(const std::vector<Glyph>& glyphs) {
    std::vector<LineRecord> v;
    for (const Glyph& g : glyphs) {
        LineRecord r{};
        r.left = g.left;
        r.right = g.right;
        r.top = 40;
        r.bottom = 60;
        r.count = 1;
        r.candidates[0] = static_cast<uint8_t>(g.c);
        v.push_back(r);
    }
    LineRecord end{};
    end.left = end.top = end.right = end.bottom = -1;
    v.push_back(end);
    v.push_back(end);  // room for the look-ahead two records past a hyphen
    return v;
}

// Glyphs of text, each 8 px wide after a gap (a space glyph spans its gap).
std::vector<Glyph> Spaced(const std::string& text, const std::vector<int>& gaps) {
    std::vector<Glyph> g;
    int x = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const int gap = i < gaps.size() ? gaps[i] : 2;
        x += gap;
        g.push_back(Glyph{text[i], x, x + 7});
        x += 8;
    }
    return g;
}

std::vector<std::string> Words(const std::vector<LineRecord>& records, int maxGap) {
    std::vector<std::string> words;
    uint16_t out[kPickerLineRecords + 1];
    int start = 0;
    for (;;) {
        Rect16 box{};
        int first = 0, next = 0;
        const int n = ExtractWordAt(100, kLanguageEnglish, maxGap, records.data(), start, out, &box, &first, &next);
        if (n == 0) break;
        std::string w;
        for (int i = 0; i < n; ++i) w += static_cast<char>(out[i]);
        words.push_back(w);
        EXPECT_EQ(box.top, 99 - 40);
        EXPECT_EQ(box.bottom, 99 - 60);
        start = next;
    }
    return words;
}

TEST(ExtractWordAt, HyphensApostrophesAndDigits) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<int> gaps;
        int maxGap;
        std::vector<std::string> words;
    };
    const std::vector<Case> cases = {
        {"tight hyphen", "well-known", {}, 7999, {"well-known"}},
        // The gap after the hyphen (9) exceeds twice the gap between k and n (2): the word ends.
        {"wide after hyphen", "well-known", {0, 2, 2, 2, 2, 9}, 7999, {"well", "known"}},
        {"gap above max", "well-known", {0, 2, 2, 2, 3, 3}, 2, {"well", "known"}},
        {"hyphen after one letter", "a-b", {}, 7999, {"a-b"}},
        {"leading hyphen", "-ab", {}, 7999, {"ab"}},
        {"apostrophe", "don't", {}, 7999, {"don't"}},
        {"apostrophe before space", "dogs' x", {}, 7999, {"dogs", "x"}},
        {"digits join", "abc123 x9", {}, 7999, {"abc123", "x9"}},
        {"punctuation splits", "a,b.c", {}, 7999, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Words(Records(Spaced(c.text, c.gaps)), c.maxGap), c.words);
    }
    uint16_t out[4];
    Rect16 box{};
    int first = -1, next = -1;
    const std::vector<LineRecord> empty = Records({});
    EXPECT_EQ(ExtractWordAt(100, kLanguageEnglish, 10, empty.data(), 0, out, &box, &first, &next), 0);
    EXPECT_EQ(next, 0);
}

// Marks beside a word that run straight on into letters make its reading
// doubtful: two or more of them, or one that text does not set between letters.
TEST(MarksRunIntoLetters, TwoMarksOrOneThatTextDoesNotSetBetweenLetters) {
    struct Case {
        const char* text;
        const char* word;  // the word's letters, found in text
        bool runs;
    };
    const Case cases[] = {
        {"le)\"elido", "elido", true},          // two marks before
        {"a(.(.fletti.vono", "fletti", true},    // marks on both sides
        {"masodpe?.cekkent", "masodpe", true},   // two marks after
        {"pac(chetti", "pac", true},             // a bracket between letters
        {"pac(chetti", "chetti", true},
        {"say\"so", "say", true},                // a quote between letters
        {"busqueda,la", "busqueda", false},      // a comma whose space was lost
        {"definit.le", "le", false},             // a period whose space was lost
        {"l'expression", "expression", false},   // an apostrophe
        {"and/or", "and", false},                // a slash
        {"and/or", "or", false},
        {"x-ray", "ray", false},                 // a hyphen
        {"word?! next", "word", false},          // marks before a space
        {"word.)", "word", false},               // marks at the line's end
        {"(\"word", "word", false},              // marks at the line's start
        {"word(3", "word", false},               // marks before a digit
        {"word. (next", "word", false},          // a space between the marks
        {"plain word", "word", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " / " << c.word);
        const std::string text = c.text;
        const size_t at = text.find(c.word);
        ASSERT_NE(at, std::string::npos);
        const std::vector<LineRecord> records = Records(Spaced(text, {}));
        const int first = static_cast<int>(at), next = static_cast<int>(at + std::string(c.word).size());
        EXPECT_EQ(MarksRunIntoLetters(records.data(), first, next, kLanguageEnglish), c.runs);
    }
}

// A word's box is the union of its letters' boxes wherever they lie: past
// x = 30,000 on a long line and past row 30,000 of a tall image too.
TEST(ExtractWordAt, BoxesFarFromTheOrigin) {
    struct Case {
        int height, left, top;
    };
    const Case cases[] = {{100, 31000, 40}, {32000, 500, 40}, {32760, 32700, 40}, {100, 20, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " rows, word at " << c.left << "," << c.top);
        std::vector<LineRecord> records = Records(Spaced("word", {}));
        for (size_t i = 0; i + 2 < records.size(); ++i) {
            records[i].left += c.left;
            records[i].right += c.left;
            records[i].top = c.top;
            records[i].bottom = c.top + 20;
        }
        uint16_t out[8];
        Rect16 box{};
        int first = -1, next = -1;
        ASSERT_EQ(ExtractWordAt(c.height, kLanguageEnglish, 7999, records.data(), 0, out, &box, &first, &next), 4);
        EXPECT_EQ(box.left, c.left + 2);
        EXPECT_EQ(box.right, c.left + 3 * 10 + 2 + 7);
        EXPECT_EQ(box.top, c.height - 1 - c.top);
        EXPECT_EQ(box.bottom, c.height - 1 - (c.top + 20));
    }
}

TEST(LetterTests, LanguagesAndRanges) {
    struct Case {
        uint16_t value;
        int language, letter;
    };
    const Case cases[] = {
        {'a', 5, 1},      {'Z', 32, 1},     {0xE9, 5, 0},     {0xE9, 6, 1},    {0xDF, 7, 1},
        {0x0416, 17, 1},  {0x0401, 17, 1},  {0x0451, 17, 1},  {0x0142, 18, 1}, {0x0161, 22, 1},
        {0x03B1, 25, 1},  {0x0386, 25, 1},  {0x0628, 28, 1},  {0x1EA1, 30, 1}, {'1', 5, 0},
        {0x00D7, 6, 1},   {0x2019, 6, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(IsLetterForLanguage(c.value, c.language), c.letter) << std::hex << c.value << " " << std::dec << c.language;
    EXPECT_EQ(IsNonWordChar(' ', 5), 1);
    EXPECT_EQ(IsNonWordChar('7', 5), 0);
    EXPECT_EQ(IsNonWordChar(0x4E2D, 1), 0);
    EXPECT_EQ(IsNonWordChar(0x30FC, 3), 0);
    EXPECT_EQ(IsNonWordChar(0xFFFF, 5), 0);
    EXPECT_EQ(IsCjkOrKana(0x3042), 1);
    EXPECT_EQ(IsCjkOrKana(0x2E80), 0);
    EXPECT_EQ(IsChineseNumeral(0x516B), 1);
    EXPECT_EQ(IsChineseNumeral(0x5343), 0);
}

// ---------------------------------------------------------------------------
// The European picker with a scripted recogniser

class PickerFixture : public TreeFixture {
protected:
    void SetUp() override {
        TreeFixture::SetUp();
        MakeImage(600, 100);
        // One line: columns 0..599, rows 20..79 top-down.
        line_ = AddLine({Box(0, 79, 599, 20)});
    }
    std::vector<std::string> Pick(const std::vector<ScriptedGlyph>& glyphs, int x, int x2, int y,
                                  int capacity = 256, int* status = nullptr) {
        lexiscope::testapi::ScriptFixedGlyphs(glyphs);
        std::vector<uint16_t> buffer(capacity);
        const int rc = PickEuropeanPhraseAtPoint(
            tree_, 0, PointRequest{.x = x, .y = y, .x2 = x2, .mode = kLanguageEnglish, .buffer = buffer.data(), .capacity = capacity},
            0, image_);
        if (status != nullptr) *status = rc;
        std::vector<std::string> texts;
        PhraseBufferReader reader(buffer.data(), capacity);
        PhraseRecordView rec{};
        while (reader.Next(&rec)) {
            std::string s;
            for (int i = 0; i < rec.length; ++i) s += static_cast<char>(rec.text[i]);
            texts.push_back(s);
        }
        return texts;
    }
    LayoutNode* line_ = nullptr;
};

// Glyphs of text in line-image pixels: letters 10 px wide with 2 px gaps,
// spaces `space` px wide.
std::vector<ScriptedGlyph> Glyphs(const std::string& text, int space = 10, int hyphenGap = 2) {
    std::vector<ScriptedGlyph> g;
    int x = 5;
    for (char c : text) {
        if (c == ' ') {
            g.push_back(ScriptedGlyph{' ', x, 0, x + space - 1, 59});
            x += space;
        } else if (c == '-') {
            x += hyphenGap - 2;
            g.push_back(ScriptedGlyph{'-', x, 30, x + 5, 33});
            x += 6 + hyphenGap;
        } else {
            g.push_back(ScriptedGlyph{static_cast<uint8_t>(c), x, 10, x + 9, 50});
            x += 12;
        }
    }
    return g;
}

TEST_F(PickerFixture, NearExactAndSpanModes) {
    const auto glyphs = Glyphs("the big dog");  // "the" 5..38, "big" 51..84, "dog" 97..130
    struct Case {
        const char* what;
        int x, x2;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {"near, on big", 60, -2, {"big", "big dog"}},
        {"exact, on big", 60, 0, {"big", "big dog"}},
        {"exact, in the gap", 45, 0, {}},
        {"near, in the gap nearer the", 40, -2, {"the", "the big"}},
        {"near, just past dog", 135, -2, {"dog"}},
        {"near, far past dog", 300, -2, {}},
        {"span over big dog", 55, 128, {"big dog"}},
        {"span leaving too little of the g", 55, 125, {"big do"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Pick(glyphs, c.x, c.x2, 50), c.texts);
    }
}

TEST_F(PickerFixture, SpanKeepsHyphenatedWordsAndDropsDigits) {
    EXPECT_EQ(Pick(Glyphs("re-run, 42 x"), 4, 170, 50), std::vector<std::string>{"re-run x"});
    int status = 0;
    EXPECT_TRUE(Pick(Glyphs("42, x"), 4, 60, 50, 256, &status).empty());
    EXPECT_EQ(status, kStatusNothingRecognised);  // fewer than two letters kept
}

TEST_F(PickerFixture, NarrowestSpaceSetsTheHyphenGapLimit) {
    // Hyphen gaps of 9 (left minus the previous right), letter gaps of 5: a
    // narrowest space of width 10 gives a limit of 8 (the word splits), width
    // 12 gives 9 (it holds).
    auto line = [](int spaceWidth) {
        return std::vector<ScriptedGlyph>{{'a', 5, 10, 14, 50},  {'b', 19, 10, 28, 50},
                                          {'-', 37, 30, 42, 33}, {'c', 51, 10, 60, 50},
                                          {'d', 65, 10, 74, 50}, {' ', 75, 0, 75 + spaceWidth, 59},
                                          {'x', 90, 10, 99, 50}};
    };
    EXPECT_EQ(Pick(line(10), 8, -2, 50)[0], "ab");
    EXPECT_EQ(Pick(line(12), 8, -2, 50)[0], "ab-cd");
}

TEST_F(PickerFixture, ErrorsLeaveAnEmptyStream) {
    std::vector<uint16_t> buffer(16, 0x1111);
    const PointRequest english{.x = 10, .y = 50, .x2 = kNearPointX2, .mode = kLanguageEnglish, .buffer = buffer.data(),
                               .capacity = 16};
    PointRequest chinese = english;
    chinese.mode = kLanguageTraditionalChinese;
    EXPECT_EQ(PickEuropeanPhraseAtPoint(tree_, 0, chinese, 0, image_), kStatusNoResources);
    EXPECT_EQ(buffer[0], kPhraseBufferEnd);
    buffer[0] = 0x1111;
    EXPECT_EQ(PickEuropeanPhraseAtPoint(tree_, 3, english, 0, image_), kStatusNoLine);
    EXPECT_EQ(buffer[0], kPhraseBufferEnd);
    EXPECT_EQ(PickEuropeanPhraseAtPoint(nullptr, 0, english, 0, image_), kStatusInvalid);
    PointRequest noBuffer = english;
    noBuffer.buffer = nullptr;
    EXPECT_EQ(PickEuropeanPhraseAtPoint(tree_, 0, noBuffer, 0, image_), kStatusInvalid);
    PointRequest noRoom = english;
    noRoom.capacity = 0;
    buffer[0] = 0x1111;
    EXPECT_EQ(PickEuropeanPhraseAtPoint(tree_, 0, noRoom, 0, image_), kStatusInvalid);
    EXPECT_EQ(buffer[0], 0x1111);
    EXPECT_EQ(buffer[1], 0x1111);
}

TEST_F(PickerFixture, InterpolatedBoxesAreHalved) {
    // A word box (100, 40, 141, 61) in the analysed image comes back as (50, 20, 70, 30).
    lexiscope::testapi::ScriptFixedGlyphs({{'o', 100, 20, 120, 41}, {'k', 121, 20, 141, 41}});
    std::vector<uint16_t> buffer(64);
    FirstWordRect first{};
    ASSERT_EQ(PickEuropeanPhraseAtPoint(tree_, 0,
                                        PointRequest{.x = 110, .y = 50, .x2 = kNearPointX2, .mode = kLanguageEnglish,
                                                     .buffer = buffer.data(), .capacity = 64, .firstWord = &first},
                                        1, image_),
              kStatusOk);
    PhraseBufferReader reader(buffer.data(), 64);
    PhraseRecordView rec{};
    ASSERT_TRUE(reader.Next(&rec));
    EXPECT_EQ(rec.box.left, 50);
    EXPECT_EQ(rec.box.top, 20);
    EXPECT_EQ(rec.box.right, 70);
    EXPECT_EQ(rec.box.bottom, 30);
    EXPECT_EQ(first.left, 50);
    EXPECT_EQ(first.top, 20);
    EXPECT_EQ(first.right, 70);
    EXPECT_EQ(first.bottom, 30);
}

// The word test of the second reading: the language's list (here a fixture
// English list) with the case of words as written, and no answer where no
// code-page list can be asked.
TEST(WordKnownAtPoint, ListedWordsCasedAsWordsAreKnown) {
    ResetEngineStateForTests();
    const std::string dir = lexiscope::testapi::MakeDataFolder("word_known_at_point");
    ASSERT_TRUE(lexiscope::testapi::WriteBytes(dir + "dict_eng.dat",
                                               lexiscope::testapi::AttributedWordList({"ill", "here", "where", "hew"})));
    ASSERT_TRUE(SetEngineDataDirectory(dir.c_str()));
    ASSERT_EQ(lexiscope::alphabetic::LoadWordDictionary(kLanguageEnglish), 1);
    struct Case {
        const char16_t* word;
        int language;
        int known;
    } cases[] = {
        {u"ill", kLanguageEnglish, 1},   {u"Ill", kLanguageEnglish, 1},   {u"ILL", kLanguageEnglish, 1},
        {u"where", kLanguageEnglish, 1}, {u"WHERE", kLanguageEnglish, 1}, {u"IlL", kLanguageEnglish, 0},
        {u"heW", kLanguageEnglish, 0},   {u"HEw", kLanguageEnglish, 0},   {u"hcrc", kLanguageEnglish, 0},
        {u"a", kLanguageEnglish, -1},    // one letter: nothing to tell
        {u"banana", kLanguageEnglish, -1},  // no word of its length in the list
        {u"\u0645\u0646", kLanguageArabic, -1},
    };
    for (const Case& c : cases) {
        const std::u16string w = c.word;
        const std::vector<uint16_t> units(w.begin(), w.end());
        EXPECT_EQ(WordKnownAtPoint(c.language, units.data(), static_cast<int>(units.size())), c.known)
            << std::string(w.begin(), w.end());
    }
    EXPECT_EQ(WordKnownAtPoint(kLanguageEnglish, nullptr, 3), -1);
    lexiscope::alphabetic::UnloadWordDictionary();
}

// Touching letters read as one, spelled apart in an unknown word where a
// known word of five letters or more then holds them (fixture English list).
TEST(SpellTouchingLettersApart, AnUnknownWordIsSpelledApartWhereAKnownWordHoldsTheLetters) {
    ResetEngineStateForTests();
    const std::string dir = lexiscope::testapi::MakeDataFolder("touching_letters_apart");
    ASSERT_TRUE(lexiscope::testapi::WriteBytes(
        dir + "dict_eng.dat",
        lexiscope::testapi::AttributedWordList({"intern", "modem", "modern", "format", "government", "barn", "term",
                                                "something", "ultrasound", "backyard", "example"})));
    ASSERT_TRUE(SetEngineDataDirectory(dir.c_str()));
    ASSERT_EQ(lexiscope::alphabetic::LoadWordDictionary(kLanguageEnglish), 1);
    struct Case {
        const char16_t* read;
        int language;
        const char16_t* written;
    } cases[] = {
        {u"govemment", kLanguageEnglish, u"government"},   // the whole word known apart
        {u"intemship", kLanguageEnglish, u"internship"},   // "intern" holds the r and n
        {u"fonnatting", kLanguageEnglish, u"formatting"},  // r and m read as n n
        {u"ultramodem", kLanguageEnglish, u"ultramodem"},  // "modem" holds the m as read
        {u"modem", kLanguageEnglish, u"modem"},            // known as read
        {u"bamyard", kLanguageEnglish, u"bamyard"},        // "barn" is too short to tell
        {u"INTEMSHIP", kLanguageEnglish, u"INTEMSHIP"},    // capitals are left as read
        {u"intemship", kLanguageGreek, u"intemship"},      // not written in Latin letters
    };
    for (const Case& c : cases) {
        const std::u16string read = c.read, written = c.written;
        uint16_t buffer[64];
        PhraseBufferWriter writer(buffer, 64);
        const PhraseBox wordBox{10, 20, 60, 30}, phraseBox{10, 20, 120, 31};
        const std::u16string phrase = read + u" program";
        ASSERT_TRUE(writer.Append(wordBox, reinterpret_cast<const uint16_t*>(read.data()), int32_t(read.size())));
        ASSERT_TRUE(writer.Append(phraseBox, reinterpret_cast<const uint16_t*>(phrase.data()), int32_t(phrase.size())));
        EXPECT_EQ(SpellTouchingLettersApart(c.language, buffer, 64), written != read)
            << std::string(read.begin(), read.end());
        PhraseBufferReader reader(buffer, 64);
        PhraseRecordView record;
        ASSERT_TRUE(reader.Next(&record));
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(record.text), size_t(record.length)), written);
        EXPECT_EQ(record.box.right, 60);
        ASSERT_TRUE(reader.Next(&record));
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(record.text), size_t(record.length)),
                  written + u" program");
        EXPECT_EQ(record.box.right, 120);
        EXPECT_FALSE(reader.Next(&record));
    }
    EXPECT_FALSE(SpellTouchingLettersApart(kLanguageEnglish, nullptr, 64));
    // A stream with no room for the longer spelling is left as it was.
    const std::u16string read = u"intemship";
    // Room for nine letters and no more (a text fits while box + text < capacity - 3).
    uint16_t full[17];
    PhraseBufferWriter writer(full, 17);
    ASSERT_TRUE(writer.Append(PhraseBox{1, 2, 3, 4}, reinterpret_cast<const uint16_t*>(read.data()), 9));
    const std::vector<uint16_t> before(full, full + 17);
    EXPECT_FALSE(SpellTouchingLettersApart(kLanguageEnglish, full, 17));
    EXPECT_EQ(std::vector<uint16_t>(full, full + 17), before);
    lexiscope::alphabetic::UnloadWordDictionary();
}

// Glyphs beside a word at the point that make its reading doubtful: symbols,
// and marks on a side of words they do not stand on.
TEST(SymbolBesideWord, MarksCountOnlyOnTheSideTheyDoNotStandOn) {
    struct Case {
        char16_t code;
        int language;
        bool before;  // the symbol test before the word
        bool after;   // and after it
    } cases[] = {
        {u'@', kLanguageEnglish, true, true},    {u'&', kLanguageEnglish, true, true},
        {u'#', kLanguageEnglish, true, true},    {u'`', kLanguageEnglish, true, true},
        {u'a', kLanguageEnglish, false, false},  {u'7', kLanguageEnglish, false, false},
        {u' ', kLanguageEnglish, false, false},  {u'.', kLanguageEnglish, false, false},
        {u'\'', kLanguageEnglish, false, false}, {u'"', kLanguageEnglish, false, false},
        {u'-', kLanguageEnglish, false, false},  {u'/', kLanguageEnglish, false, false},
        {u'\u201C', kLanguageGerman, false, false},
        {u'(', kLanguageEnglish, false, true},   {u'[', kLanguageEnglish, false, true},
        {u'\u201E', kLanguageGerman, false, true}, {u'\u00AB', kLanguageFrench, false, true},
        {u'\u00BF', kLanguageSpanish, false, true}, {u'\u00A1', kLanguageSpanish, false, true},
        {u')', kLanguageEnglish, true, false},   {u']', kLanguageEnglish, true, false},
        {u',', kLanguageEnglish, true, false},   {u';', kLanguageEnglish, true, false},
        {u':', kLanguageEnglish, true, false},   {u'!', kLanguageEnglish, true, false},
        {u'?', kLanguageEnglish, true, false},   {u'\u00BB', kLanguageFrench, true, false},
        {u'\u2026', kLanguageEnglish, true, false},
        {u'\u00E9', kLanguageFrench, false, false},  // a letter of the language
        {u'\u0142', kLanguageGerman, true, true},    // a letter of another one
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSymbolBesideWord(c.code, c.language, true), c.before) << int(c.code);
        EXPECT_EQ(IsSymbolBesideWord(c.code, c.language, false), c.after) << int(c.code);
    }
}

}  // namespace
