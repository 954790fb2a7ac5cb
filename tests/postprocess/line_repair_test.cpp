// Line repairs: candidate promotion, the punctuation, stroke, case and
// look-alike repairs of CJK lines, the Latin look-alike pass and the
// touching letter-pair merge, on hand-built layout lines and small drawn
// 1-bit images.
#include "engine/base/dib_image.h"
#include "engine/postprocess/line_repair.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/postprocess/char_predicates.h"
#include "engine/postprocess/post_process.h"
#include "tools/render/render.h"

namespace lexiscope::postprocess {
namespace {

using layout::LayoutNode;
using layout::LayoutTree;
using base::Rect16;

Rect16 R(int left, int top, int right, int bottom) {
    return Rect16{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
                  static_cast<int16_t>(bottom)};
}

constexpr uint16_t kBig5Ideograph = 0x48A4;  // not a numeral
constexpr uint16_t kBig5FullStop = 0x43A1;
constexpr uint16_t kBig5Circle = 0xB3A1;
constexpr uint16_t kBig5Two = 0x47A4;
constexpr uint16_t kBig5One = 0x40A4;
constexpr uint16_t kKscOne = 0xE9EC;
constexpr uint16_t kBig5Comma = 0x41A1;
constexpr uint16_t kBig5Apostrophe = 0xA6A1;

// One character of a hand-built line: its code (further candidates after it)
// and its box.
struct Char {
    std::vector<uint16_t> codes;
    Rect16 box;
};

// A tree over its own pool with one block and one line.
struct TestLine {
    std::vector<LayoutNode> pool = std::vector<LayoutNode>(256);
    LayoutTree tree{};
    LayoutNode* line = nullptr;

    explicit TestLine(const std::vector<Char>& chars, Rect16 lineBox = R(0, 40, 600, 0)) {
        layout::LayoutTreeInit(pool.data(), &tree, 256, 256, 100);
        LayoutNode* block = layout::LayoutTreeAddBlock(&tree, nullptr, nullptr, lineBox, 0);
        line = layout::LayoutTreeAddLine(&tree, block, nullptr, nullptr, lineBox, 0);
        line->lineType = layout::kLineTypeHorizontal;
        LayoutNode* last = nullptr;
        for (const Char& c : chars) {
            LayoutNode* ch = layout::LayoutTreeAddChar(&tree, line, last, nullptr, c.box, 0);
            ch->candCount = static_cast<uint16_t>(c.codes.size());
            ch->extra = ch->candCount;
            for (size_t i = 0; i < c.codes.size(); ++i) {
                ch->cand[layout::kCandCodeSlot + i] = c.codes[i];
                ch->cand[layout::kCandAuxSlot + i] = static_cast<uint16_t>(100 + i);
                ch->cand[layout::kCandScoreSlot + i] = static_cast<uint16_t>(1000 + i);
            }
            last = ch;
        }
    }
    LayoutNode* at(int i) const {
        LayoutNode* n = line->firstChild;
        while (i-- > 0 && n != nullptr) n = n->next;
        return n;
    }
    int size() const {
        int n = 0;
        for (LayoutNode* c = line->firstChild; c != nullptr; c = c->next) ++n;
        return n;
    }
    // First codes in line order; double-byte codes as '#'.
    std::string Text() const {
        std::string s;
        for (LayoutNode* c = line->firstChild; c != nullptr; c = c->next)
            s += c->cand[0] < 256 ? static_cast<char>(c->cand[0]) : '#';
        return s;
    }
    std::vector<uint16_t> Codes() const {
        std::vector<uint16_t> v;
        for (LayoutNode* c = line->firstChild; c != nullptr; c = c->next) v.push_back(c->cand[0]);
        return v;
    }
};

// Characters of equal size side by side: width w, height h, 2 columns apart.
std::vector<Char> Row(const std::vector<uint16_t>& codes, int w = 10, int h = 10, int gap = 2) {
    std::vector<Char> chars;
    int x = 0;
    for (uint16_t c : codes) {
        chars.push_back(Char{{c}, R(x, h - 1, x + w - 1, 0)});
        x += w + gap;
    }
    return chars;
}
std::vector<uint16_t> Ascii(const std::string& s) { return std::vector<uint16_t>(s.begin(), s.end()); }

base::RecogOptions Options(int language, int order = 0, uint16_t classFlags = 0) {
    base::RecogOptions o{};
    o.language = static_cast<uint16_t>(language);
    o.orientation = static_cast<uint8_t>(order);
    o.classFlags = classFlags;
    return o;
}

void Repair(TestLine& t, const base::RecogOptions& options) {
    base::BITMAPPTR none{};
    PostProcessLine(none, options, &t.tree, t.line);
}

// ---------------------------------------------------------------- candidates

TEST(PromoteCandidateCode, SwapsOrInsertsCodesOnly) {
    TestLine t({Char{{'a', 'b', 'c'}, R(0, 9, 9, 0)}});
    LayoutNode* ch = t.at(0);
    PromoteCandidateCode(ch, 'c', 0);  // present: swapped
    EXPECT_EQ(ch->cand[0], 'c');
    EXPECT_EQ(ch->cand[1], 'b');
    EXPECT_EQ(ch->cand[2], 'a');
    EXPECT_EQ(ch->candCount, 3);
    EXPECT_EQ(ch->cand[layout::kCandAuxSlot], 100);
    PromoteCandidateCode(ch, 'x', 0);  // absent: inserted, the rest one place right
    EXPECT_EQ(ch->cand[0], 'x');
    EXPECT_EQ(ch->cand[1], 'c');
    EXPECT_EQ(ch->cand[3], 'a');
    EXPECT_EQ(ch->candCount, 4);
    EXPECT_EQ(ch->extra, 4);
    EXPECT_EQ(ch->cand[layout::kCandScoreSlot], 1000);  // scores stay in place

    TestLine full({Char{{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}, R(0, 9, 9, 0)}});
    PromoteCandidateCode(full.at(0), 'x', 0);
    EXPECT_EQ(full.at(0)->cand[0], 'x');
    EXPECT_EQ(full.at(0)->cand[9], '8');  // the tenth dropped
    EXPECT_EQ(full.at(0)->candCount, 10);
}

TEST(PromoteCandidateIfClassAllowed, MovesWithAuxAndScoreWhenTheClassIsAdmitted) {
    TestLine t({Char{{'a', 'b', 'c'}, R(0, 9, 9, 0)}});
    LayoutNode* ch = t.at(0);
    PromoteCandidateIfClassAllowed(kLanguageTraditionalChinese, ch, kClassDigit, 'c');  // letter: refused
    EXPECT_EQ(ch->cand[0], 'a');
    PromoteCandidateIfClassAllowed(kLanguageTraditionalChinese, ch, kClassLower, 'c');
    EXPECT_EQ((std::vector<uint16_t>{ch->cand[0], ch->cand[1], ch->cand[2]}), (std::vector<uint16_t>{'c', 'a', 'b'}));
    EXPECT_EQ(ch->cand[layout::kCandAuxSlot], 102);
    EXPECT_EQ(ch->cand[layout::kCandScoreSlot], 1002);
    EXPECT_EQ(ch->cand[layout::kCandScoreSlot + 1], 1000);
    EXPECT_EQ(ch->candCount, 3);
    // Absent: inserted with aux 0 and score 0. A space has class 0 and passes any mask.
    PromoteCandidateIfClassAllowed(kLanguageTraditionalChinese, ch, kClassDigit, ' ');
    EXPECT_EQ(ch->cand[0], ' ');
    EXPECT_EQ(ch->cand[layout::kCandAuxSlot], 0);
    EXPECT_EQ(ch->cand[layout::kCandScoreSlot], 0);
    EXPECT_EQ(ch->cand[1], 'c');
    EXPECT_EQ(ch->cand[layout::kCandScoreSlot + 1], 1002);
    EXPECT_EQ(ch->candCount, 4);
    PromoteCandidateIfClassAllowed(kLanguageTraditionalChinese, ch, 0xFFFFFFFFu, 0);  // code 0: nothing
    EXPECT_EQ(ch->cand[0], ' ');
}

// ---------------------------------------------------------------- driver and punctuation

TEST(PostProcessLine, DotRunsOnAQuarterTurnedLine) {
    struct Case {
        const char* line;
        int order;
        const char* expected;
    };
    const Case cases[] = {
        {"a..b", 1, "a:b"},
        {"a...b", 1, "a...b"},
        {"a.,b", 1, "a;b"},
        {"a.'b", 3, "a;b"},
        {"ab..", 1, "ab:"},
        {"a.b", 1, "a.b"},
        {"a..b", 0, "a..b"},  // upright: dots are left alone
        {"a..b", 2, "a..b"},
    };
    for (const Case& c : cases) {
        TestLine t(Row(Ascii(c.line), 4, 4));
        Repair(t, Options(kLanguageTraditionalChinese, c.order));
        EXPECT_EQ(t.Text(), c.expected) << c.line << " order " << c.order;
    }
    // The merged node covers both dots and scores 0.
    TestLine t(Row(Ascii("a..b"), 4, 4));
    Repair(t, Options(kLanguageTraditionalChinese, 1));
    ASSERT_EQ(t.size(), 3);
    EXPECT_EQ(t.at(1)->box.left, 6);
    EXPECT_EQ(t.at(1)->box.right, 15);
    EXPECT_EQ(t.at(1)->cand[layout::kCandScoreSlot], 0);
}

TEST(PostProcessLine, LinesLeftAsRead) {
    // A vertical CJK line, a CJK line an alphabetic path read, a Dutch line and
    // an English line keep their codes.
    TestLine vertical(Row(Ascii("a..b1l2"), 4, 4));
    vertical.line->direction = 0x10000;
    Repair(vertical, Options(kLanguageTraditionalChinese, 1));
    EXPECT_EQ(vertical.Text(), "a..b1l2");
    TestLine marked(Row(Ascii("a..b1l2"), 4, 4));
    marked.line->mark = kMarkReadAlphabetic;
    Repair(marked, Options(kLanguageTraditionalChinese, 1));
    EXPECT_EQ(marked.Text(), "a..b1l2");
    for (int language : {5, 8}) {
        TestLine t(Row(Ascii("HeLlo a1b c0d")));
        Repair(t, Options(language));
        EXPECT_EQ(t.Text(), "HeLlo a1b c0d") << language;
    }
    TestLine empty({});
    Repair(empty, Options(kLanguageTraditionalChinese, 1));
    EXPECT_EQ(empty.size(), 0);
}

TEST(PostProcessLine, RaisedCommaBecomesAnApostrophe) {
    struct Case {
        int commaBottom;  // the previous character spans rows 0..19, middle row 10
        uint16_t comma;
        uint16_t expected;
    };
    const Case cases[] = {
        {10, ',', kBig5Apostrophe},  // exactly at the middle counts as raised
        {9, ',', kBig5Comma},        // beside ideographs ',' is read as the full-width comma first
        {12, kBig5Comma, kBig5Apostrophe},
        {3, kBig5Comma, kBig5Comma},
    };
    for (const Case& c : cases) {
        TestLine t({Char{{kBig5Ideograph}, R(0, 19, 19, 0)},
                    Char{{c.comma}, R(22, c.commaBottom + 4, 25, c.commaBottom)},
                    Char{{kBig5Ideograph}, R(28, 19, 47, 0)}});
        Repair(t, Options(kLanguageTraditionalChinese, 0));
        EXPECT_EQ(t.at(1)->cand[0], c.expected) << c.commaBottom;
    }
    // Between ASCII letters the comma keeps its ASCII form: raised -> '.
    for (int bottom : {10, 9}) {
        TestLine t({Char{{'a'}, R(0, 19, 9, 0)}, Char{{','}, R(12, bottom + 4, 14, bottom)},
                    Char{{'b'}, R(17, 19, 26, 0)}});
        Repair(t, Options(kLanguageTraditionalChinese, 0));
        EXPECT_EQ(t.at(1)->cand[0], bottom == 10 ? '\'' : ',') << bottom;
    }
    // Read turned by two quarters the pass walks right to left: the previous
    // character of the comma is its right neighbour.
    TestLine turned({Char{{'a'}, R(0, 20, 9, 0)}, Char{{','}, R(12, 14, 14, 10)}, Char{{'b'}, R(17, 39, 26, 20)}});
    Repair(turned, Options(kLanguageTraditionalChinese, 2));
    EXPECT_EQ(turned.at(1)->cand[0], ',');  // below b's middle (30), though at a's (10)
    TestLine turned2({Char{{'a'}, R(0, 39, 9, 20)}, Char{{','}, R(12, 14, 14, 10)}, Char{{'b'}, R(17, 5, 26, 0)}});
    Repair(turned2, Options(kLanguageTraditionalChinese, 2));
    EXPECT_EQ(turned2.at(1)->cand[0], '\'');  // at or above b's middle (3), below a's (30)
}

TEST(PostProcessLine, SmallLBeforeASpaceTakesItsComma) {
    TestLine t({Char{{'a'}, R(0, 19, 9, 0)}, Char{{'l', ',', 'i'}, R(12, 7, 13, 0)}, Char{{' '}, R(16, 19, 20, 0)},
                Char{{'b'}, R(23, 19, 32, 0)}});
    Repair(t, Options(kLanguageJapanese, 0));
    EXPECT_EQ(t.at(1)->cand[0], ',');
    EXPECT_EQ(t.at(1)->cand[1], 'l');
    EXPECT_EQ(t.at(1)->cand[layout::kCandAuxSlot], 101);  // the aux value moves with its code
    EXPECT_EQ(t.at(1)->cand[layout::kCandScoreSlot], 1000);  // the scores stay
}

// Random lines through every language and reading order: the line stays a
// well-linked list of character nodes with at most ten candidates each, and
// the tree's count of nodes in use matches (nothing lost, nothing freed twice).
TEST(PostProcessLine, RandomLinesStayWellFormed) {
    const std::vector<uint16_t> pool = {'.', ',', '\'', '-', '_', '"', '`', '+', '|', '^', '(', ')', '0', 'o', 'O',
                                        '1', 'l', 'I', '5', 's', 'S', '9', 'g', 'c', 'v', 'w', 'p', 'P', 'r', 'n',
                                        ' ', 0, kBig5Ideograph, kBig5FullStop, kBig5Circle, kBig5Two, kBig5One,
                                        0x54A4, 0xB3A1, 0xA3A1, 0xBBD2, 0xFEB6, 0x4281, 0x5A81, 0xF193, 0xE9EC,
                                        0xA3EC, 0xDBA1, kBig5Comma, 0xACA3, 0x4381, 0xB5C6, 0x75A1};
    testsupport::GreyImage grey(200, 60, 255);
    std::mt19937 random(16);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x)
            if (random() % 5 == 0) grey.at(x, y) = 0;
    base::BITMAPPTR page = testsupport::GreyToDib1(grey);
    for (int round = 0; round < 400; ++round) {
        std::vector<Char> chars;
        const int n = static_cast<int>(random() % 12);
        for (int i = 0; i < n; ++i) {
            const int left = static_cast<int>(random() % 190), bottom = static_cast<int>(random() % 50);
            const int w = 1 + static_cast<int>(random() % 12), h = 1 + static_cast<int>(random() % 12);
            Char c{{}, R(left, bottom + h - 1, left + w - 1, bottom)};
            const int count = static_cast<int>(random() % 11);
            for (int k = 0; k < count; ++k) c.codes.push_back(pool[random() % pool.size()]);
            chars.push_back(c);
        }
        TestLine t(chars, R(0, 59, 199, 0));
        const int languages[] = {1, 2, 3, 4, 6, 8};
        const base::RecogOptions options =
            Options(languages[random() % 6], static_cast<int>(random() % 4), static_cast<uint16_t>(random() % 256));
        PostProcessLine(page, options, &t.tree, t.line);
        MergeTouchingLetterPairs(&t.tree, t.line, options.orientation, 0);
        int nodes = 0;
        const LayoutNode* before = nullptr;
        for (const LayoutNode* c = t.line->firstChild; c != nullptr; c = c->next, ++nodes) {
            ASSERT_EQ(c->prev, before) << "round " << round;
            ASSERT_EQ(c->parent, t.line) << "round " << round;
            ASSERT_LE(c->candCount, layout::kMaxCandidates) << "round " << round;
            before = c;
        }
        EXPECT_EQ(t.tree.inUse, static_cast<uint32_t>(nodes + 2)) << "round " << round;  // with the block and line
    }
    std::free(page.header);
}

// ---------------------------------------------------------------- strokes

// Owns a 1-bit image of the given size with ink rectangles (y-up, inclusive).
struct Page {
    base::DibImage image;
    Page(int w, int h, const std::vector<Rect16>& inks, const char* name) {
        testsupport::GreyImage grey(w, h, 255);
        for (const Rect16& r : inks)
            for (int y = r.bottom; y <= r.top; ++y)
                for (int x = r.left; x <= r.right; ++x) grey.at(x, h - 1 - y) = 0;
        image.Reset(testsupport::GreyToDib1(grey));
        if (const char* out = std::getenv("LEXISCOPE_TEST_PNG_DIR"))
            testsupport::WritePng(std::string(out) + "/line_repair_" + name + ".png", testsupport::DibToGrey(dib()));
    }
    const base::BITMAPPTR& dib() const { return image.Record(); }
};

TEST(SplitCharIntoInkRuns, PiecesOfTwoColumnsAndMore) {
    // Runs of 3, 1 and 2 columns: two pieces, trimmed to their ink.
    Page page(40, 30, {R(10, 20, 12, 5), R(15, 25, 15, 2), R(18, 22, 19, 8)}, "runs");
    TestLine t({Char{{kBig5Two}, R(8, 28, 22, 0)}}, R(0, 29, 39, 0));
    EXPECT_EQ(SplitCharIntoInkRuns(page.dib(), &t.tree, t.at(0)), 3);
    ASSERT_EQ(t.size(), 3);
    EXPECT_EQ(t.at(0)->box, R(10, 20, 12, 5));
    EXPECT_EQ(t.at(1)->box, R(18, 22, 19, 8));
    EXPECT_EQ(t.at(0)->candCount, 0);
    EXPECT_EQ(t.at(0)->cand[0], 0);
    EXPECT_EQ(t.at(2)->cand[0], kBig5Two);
    // A box outside the image cannot be cut.
    TestLine outside({Char{{kBig5Two}, R(30, 28, 45, 0)}}, R(0, 29, 60, 0));
    EXPECT_EQ(SplitCharIntoInkRuns(page.dib(), &outside.tree, outside.at(0)), 0);
    EXPECT_EQ(outside.size(), 1);
}

TEST(RepairStrokeCharacters, TwoStrokesOnAQuarterTurnedLine) {
    // Line 0..99 x 0..29; reference height: the mean of a and b (30 rows).
    // 二 drawn as two vertical bars: cut, regrouped into one node; near the
    // line's start and lower than a third of the line it reads ':'.
    Page twoBars(100, 30, {R(14, 8, 15, 2), R(19, 8, 20, 2)}, "two_bars");
    TestLine t({Char{{'a'}, R(0, 29, 9, 0)}, Char{{kBig5Two}, R(12, 9, 22, 1)}, Char{{'b'}, R(60, 29, 69, 0)},
                Char{{kBig5Ideograph}, R(72, 29, 99, 0)}},
               R(0, 29, 99, 0));
    RepairStrokeCharacters(twoBars.dib(), Options(kLanguageTraditionalChinese, 1), &t.tree, t.line);
    ASSERT_EQ(t.size(), 4);
    EXPECT_EQ(t.at(1)->cand[0], ':');
    EXPECT_EQ(t.at(1)->box, R(14, 8, 20, 2));
    EXPECT_EQ(t.at(1)->candCount, 1);
    EXPECT_EQ(t.at(1)->cand[layout::kCandScoreSlot], 1);

    // The same bars far from the line's start read 二.
    Page farBars(100, 30, {R(54, 8, 55, 2), R(59, 8, 60, 2)}, "far_bars");
    TestLine far({Char{{'a'}, R(0, 29, 9, 0)}, Char{{kBig5Two}, R(52, 9, 62, 1)}, Char{{'b'}, R(70, 29, 79, 0)}},
                 R(0, 29, 99, 0));
    RepairStrokeCharacters(farBars.dib(), Options(kLanguageTraditionalChinese, 1), &far.tree, far.line);
    ASSERT_EQ(far.size(), 3);
    EXPECT_EQ(far.at(1)->cand[0], kBig5Two);

    // One run of ink only: too few strokes, the 二 stays as read.
    Page oneBar(100, 30, {R(14, 8, 16, 2)}, "one_bar");
    TestLine one({Char{{'a'}, R(0, 29, 9, 0)}, Char{{kBig5Two}, R(12, 9, 22, 1)}, Char{{'b'}, R(60, 29, 69, 0)}},
                 R(0, 29, 99, 0));
    RepairStrokeCharacters(oneBar.dib(), Options(kLanguageTraditionalChinese, 1), &one.tree, one.line);
    ASSERT_EQ(one.size(), 3);
    EXPECT_EQ(one.at(1)->cand[0], kBig5Two);
}

TEST(RepairStrokeCharacters, DashOfOneColumnRunsIsRemovedAndAWideRunIsOne) {
    // A tall '-' whose ink is one-column lines: no piece, the dash goes.
    Page thin(100, 30, {R(20, 20, 20, 2), R(22, 20, 22, 2)}, "thin_dash");
    TestLine t({Char{{'a'}, R(0, 29, 9, 0)}, Char{{'-'}, R(19, 24, 23, 1)}, Char{{'b'}, R(60, 29, 69, 0)}},
               R(0, 29, 99, 0));
    RepairStrokeCharacters(thin.dib(), Options(kLanguageTraditionalChinese, 3), &t.tree, t.line);
    EXPECT_EQ(t.Text(), "ab");
    // 一 whose ink is one run wider than three times its height reads 一.
    Page wide(100, 30, {R(20, 4, 35, 2)}, "wide_stroke");
    TestLine w({Char{{'a'}, R(0, 29, 9, 0)}, Char{{kBig5One}, R(19, 6, 36, 0)}, Char{{'b'}, R(60, 29, 69, 0)}},
               R(0, 29, 99, 0));
    RepairStrokeCharacters(wide.dib(), Options(kLanguageTraditionalChinese, 1), &w.tree, w.line);
    ASSERT_EQ(w.size(), 3);
    EXPECT_EQ(w.at(1)->cand[0], kBig5One);
    EXPECT_EQ(w.at(1)->box, R(20, 4, 35, 2));
}

// ---------------------------------------------------------------- case and look-alikes

TEST(ReferenceCapitalHeight, FromCapitalsLargeCharactersSmallLettersOrTheLine) {
    // A capital beside a letter: its height.
    TestLine capital({Char{{'a'}, R(0, 13, 9, 0)}, Char{{'H'}, R(12, 19, 21, 0)}, Char{{'n'}, R(24, 13, 33, 0)}});
    EXPECT_EQ(ReferenceCapitalHeight(capital.line, 0), 20);
    // Large double-byte characters: nine tenths of their mean height.
    TestLine large({Char{{kBig5Ideograph}, R(0, 23, 23, 0)}, Char{{kBig5Ideograph}, R(26, 24, 49, 0)}});
    EXPECT_EQ(ReferenceCapitalHeight(large.line, 0), (24 + 25) * 9 / 10 / 2);
    // Small letters only: one and a half times their mean height (o, i, t not counted).
    TestLine small({Char{{'a'}, R(0, 13, 9, 0)}, Char{{'n'}, R(12, 15, 21, 0)}, Char{{'o'}, R(24, 30, 33, 0)},
                    Char{{'i'}, R(36, 30, 39, 0)}});
    EXPECT_EQ(ReferenceCapitalHeight(small.line, 0), (14 + 16) * 15 / 10 / 2);
    // Neither: the line's height.
    TestLine none({Char{{'o'}, R(0, 13, 9, 0)}, Char{{'.'}, R(12, 2, 13, 0)}}, R(0, 33, 100, 0));
    EXPECT_EQ(ReferenceCapitalHeight(none.line, 0), 34);
}

TEST(RepairCaseAndLookalikes, ZeroAndOBetweenIdeographsAndLetters) {
    // Two 24 x 24 ideographs (reference 21): an O between them.
    struct Case {
        int width, height;
        uint16_t expected;
    };
    const Case cases[] = {
        {20, 20, kBig5Circle},  // tall, not narrow
        {14, 20, '0'},          // tall and narrow
        {12, 12, kBig5FullStop},  // not tall
        {9, 9, kBig5FullStop},    // under half the reference both ways
    };
    for (const Case& c : cases) {
        TestLine t({Char{{kBig5Ideograph}, R(0, 23, 23, 0)}, Char{{'O'}, R(26, c.height - 1, 25 + c.width, 0)},
                    Char{{kBig5Ideograph}, R(50, 23, 73, 0)}});
        Repair(t, Options(kLanguageTraditionalChinese, 0));
        EXPECT_EQ(t.at(1)->cand[0], c.expected) << c.width << "x" << c.height;
        EXPECT_EQ(t.at(1)->cand[1], 'O');  // the former reading follows
    }
    // Between letters (reference 1.5 x 14 = 21): O, or o when not tall.
    for (int height : {20, 12}) {
        TestLine t({Char{{'n'}, R(0, 13, 9, 0)}, Char{{'O'}, R(12, height - 1, 23, 0)}, Char{{'n'}, R(26, 13, 35, 0)}});
        Repair(t, Options(kLanguageTraditionalChinese, 0));
        EXPECT_EQ(t.Text(), height == 20 ? "nOn" : "non") << height;
    }
}

TEST(RepairCaseAndLookalikes, OneLIAndBar) {
    struct Case {
        const char* line;
        const char* expected;
    };
    const Case cases[] = {
        {"1l2", "112"},
        {"alb", "alb"},
        {"4||", "411"},   // the rules go on with the changed codes
        {"A|B", "AIB"},
        {"A|b", "Alb"},
        {"a|.", "al."},
        {"I.5", "1.5"},   // the neighbour through the dot is a digit
    };
    for (const Case& c : cases) {
        TestLine t(Row(Ascii(c.line)));
        Repair(t, Options(kLanguageSimplifiedChinese, 0));
        EXPECT_EQ(t.Text(), c.expected) << c.line;
    }
    // A lone '|' takes the first of 1, I, l among its candidates.
    TestLine lone({Char{{'|', 'x', 'I', '1'}, R(0, 9, 3, 0)}, Char{{kBig5Ideograph}, R(20, 29, 49, 0)}});
    Repair(lone, Options(kLanguageTraditionalChinese, 0));
    EXPECT_EQ(lone.at(0)->cand[0], 'I');
    EXPECT_EQ(lone.at(0)->cand[2], '|');
}

TEST(RepairCaseAndLookalikes, QuarterTurnedChineseLineTakesCapitals) {
    // 24 x 24 letters on a 41-row line (the reference height: nothing upright to measure).
    TestLine t(Row(Ascii("acuvwzsoijkxpa"), 24, 24));
    Repair(t, Options(kLanguageTraditionalChinese, 1));
    EXPECT_EQ(t.Text(), "aCUVWZSOijkxPa");
    // Upright, the same letters follow their size (reference 1.5 x 24 = 36: not tall).
    TestLine upright(Row(Ascii("acuvwzsoa"), 24, 24));
    Repair(upright, Options(kLanguageTraditionalChinese, 0));
    EXPECT_EQ(upright.Text(), "acuvwzsoa");
}

TEST(RepairCaseAndLookalikes, KoreanOneStrokeBetweenLetters) {
    for (int width : {20, 12}) {
        TestLine t({Char{{'a'}, R(0, 13, 9, 0)}, Char{{kKscOne}, R(12, 9, 11 + width, 0)},
                    Char{{'b'}, R(40, 19, 49, 0)}});
        Repair(t, Options(kLanguageKorean, 0));
        EXPECT_EQ(t.at(1)->cand[0], width == 20 ? '.' : '-') << width;
    }
}

TEST(RepairCaseAndLookalikes, JapaneseCommaAndCaseBySize) {
    // Reference: the capital H (20 rows). c 10 rows: small; C 24 rows: capital.
    TestLine t({Char{{'H'}, R(0, 19, 9, 0)}, Char{{'a'}, R(12, 13, 21, 0)}, Char{{'C'}, R(24, 9, 33, 0)},
                Char{{'c'}, R(36, 23, 45, 0)}, Char{{','}, R(48, 3, 50, 0)}, Char{{0x9F82}, R(53, 23, 76, 0)}});
    Repair(t, Options(kLanguageJapanese, 0));
    EXPECT_EQ(t.at(2)->cand[0], 'c');
    EXPECT_EQ(t.at(3)->cand[0], 'C');
    EXPECT_EQ(t.at(4)->cand[0], 0x4381);  // beside a double-byte character: the full-width comma
}

// ---------------------------------------------------------------- Latin lines and letter pairs

TEST(RepairLatinLookalikes, BetweenLetters) {
    struct Case {
        const char* line;
        const char* expected;
    };
    const Case cases[] = {
        {"HeLlo", "Hello"}, {"C0D", "COD"}, {"c0D", "coD"}, {"a1b", "alb"}, {"1a1", "1a1"}, {"aB.", "aB."},
    };
    for (int language : {kLanguageFrench, kLanguageGerman, kLanguageItalian, kLanguageSpanish}) {
        for (const Case& c : cases) {
            TestLine t(Row(Ascii(c.line)));
            Repair(t, Options(language));
            EXPECT_EQ(t.Text(), c.expected) << c.line << " language " << language;
        }
    }
}

TEST(MergeTouchingLetterPairs, SharedBorderColumnOnly) {
    struct Case {
        std::vector<uint16_t> left, right;
        int gap;  // right's left edge minus left's right edge
        int order, direction;
        const char* expected;
    };
    const Case cases[] = {
        {{'v'}, {'v'}, 0, 0, 0, "w"},
        {{'v'}, {'v'}, 1, 0, 0, "vv"},
        {{'r'}, {'n'}, 0, 0, 0, "m"},
        {{'x', 'y', 'z', 'q', 'r'}, {'a', 'b', 'c', 'd', 'n'}, 0, 0, 0, "m"},
        {{'x', 'y', 'z', 'q', 'p', 'r'}, {'n'}, 0, 0, 0, "xn"},  // r is the sixth candidate
        {{'n'}, {'r'}, 0, 0, 0, "nr"},
        {{'v'}, {'v'}, 0, 1, 0, "vv"},  // quarter-turned reading
        {{'v'}, {'v'}, 0, 0, 1, "vv"},  // vertical line
    };
    for (const Case& c : cases) {
        TestLine t({Char{c.left, R(0, 9, 9, 0)}, Char{c.right, R(9 + c.gap, 9, 18 + c.gap, 0)}});
        MergeTouchingLetterPairs(&t.tree, t.line, c.order, c.direction);
        EXPECT_EQ(t.Text(), c.expected) << c.gap << " " << c.order << " " << c.direction;
        if (t.size() == 1) {
            EXPECT_EQ(t.at(0)->box, R(0, 9, 18, 0));
            EXPECT_EQ(t.at(0)->candCount, 1);
        }
    }
}

}  // namespace
}  // namespace lexiscope::postprocess
