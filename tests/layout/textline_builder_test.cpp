// Tests of the text-line builder's stages on small synthetic pages: which ink
// becomes a component, the component limit, Arabic mark joining, the output
// on blank pages, single blobs and a short rectangle array, and vertical
// lines in the reading-order step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/api/engine_reset.h"
#include "engine/base/engine_state.h"
#include "engine/layout/layout_tree.h"
#include "engine/layout/node_utils.h"
#include "engine/layout/rect_geometry.h"
#include "engine/layout/text_lines.h"
#include "tools/render/render.h"

using namespace lexiscope::base;

namespace lexiscope::layout {
namespace {

using testsupport::GreyImage;

constexpr int kEnglish = 5;

// Position and size in pixels with y counted downwards, so the last inked column is left + width -
// 1 and the last inked row is top + height - 1.
struct Block {
    int left, top, width, height;
};

// Paints black (0) blocks on a white (255) page. Blocks may overlap, but nothing clips them, so
// each must lie wholly inside w x h.
GreyImage Page(int w, int h, const std::vector<Block>& blocks) {
    GreyImage img(w, h, 255);
    for (const Block& b : blocks)
        for (int y = b.top; y < b.top + b.height; ++y)
            for (int x = b.left; x < b.left + b.width; ++x) img.at(x, y) = 0;
    return img;
}

// Walks the next links instead of reading componentCount, so a test can hold the list and the
// stored count against each other.
int CountComponents(const LineSkewContext& ctx) {
    int n = 0;
    for (const LineSkewComponent* c = ctx.components; c; c = c->next) ++n;
    return n;
}

// Runs the component finder over a grey page; returns the component count.
int FindComponentsOf(const GreyImage& img, LineSkewContext* ctx) {
    base::BITMAPPTR dib = testsupport::GreyToDib1(img);
    LineSkewContextInit(ctx, dib);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that return
    // void.
    EXPECT_NE(LineSkewBuildPageMap(ctx, dib), nullptr);
    ctx->work = static_cast<LineSkewComponent*>(std::malloc(sizeof(LineSkewComponent) * kMaxComponents));
    // Must match the number of elements just allocated, since the context has no other record of
    // how large the work array is.
    ctx->workCapacity = kMaxComponents;
    LineSkewFindComponents(ctx);
    // The bitmap is gone once this returns, so callers may read the page map and the components
    // from the context but not the source pixels.
    std::free(dib.header);
    return CountComponents(*ctx);
}

TEST(TextLineComponentsTest, AcceptanceByBorderLengthAspectAndSize) {
    struct Case {
        const char* what;
        int w, h;
        Block block;
        int expected;
    };
    // The cases sit in pairs on either side of a limit. A 3 x 3 square has 8 border pixels and a 4
    // x 4 square has 12, around the limit of ten steps. The 300 x 30 block is exactly ten times as
    // wide as high, so its shape passes, and only the page width, 1,000 against 999, decides.
    const Case cases[] = {
        {"hairline 10 x 1 is kept", 200, 50, {20, 20, 10, 1}, 1},
        {"hairline 11 x 1 is too long for its height", 200, 50, {20, 20, 11, 1}, 0},
        {"3 x 3 dot has fewer than ten border steps", 200, 50, {20, 20, 3, 3}, 0},
        {"4 x 4 dot is a component", 200, 50, {20, 20, 4, 4}, 1},
        {"large block on a page 1,000 wide is rejected", 1000, 100, {10, 10, 300, 30}, 0},
        {"the same block on a page 999 wide is kept", 999, 100, {10, 10, 300, 30}, 1},
        {"ink only in the top row is never a start", 200, 50, {20, 0, 30, 1}, 0},
        {"a blob touching the top row is found", 200, 50, {20, 0, 8, 8}, 1},
        {"a blob touching the bottom row is found", 200, 50, {20, 42, 8, 8}, 1},
    };
    for (const Case& c : cases) {
        LineSkewContext ctx;
        EXPECT_EQ(FindComponentsOf(Page(c.w, c.h, {c.block}), &ctx), c.expected) << c.what;
        if (c.expected == 1) {
            const Rect16 r = ctx.components->rect;
            EXPECT_EQ(r.left, c.block.left) << c.what;
            // Rect16 edges are inclusive: the 4 x 4 dot at column 20 ends at column 23, not 24.
            EXPECT_EQ(r.right, c.block.left + c.block.width - 1) << c.what;
            EXPECT_EQ(r.bottom, std::min(c.h - 1, c.block.top + c.block.height - 1)) << c.what;
        }
    }
}

TEST(TextLineComponentsTest, RingIsOneComponentAndComponentsComeByTopRow) {
    // A ring (its hole must not start a second component) and a lower blob on its left.
    GreyImage img = Page(120, 60, {{40, 10, 20, 3}, {40, 27, 20, 3}, {40, 10, 3, 20}, {57, 10, 3, 20}, {5, 30, 6, 6}});
    LineSkewContext ctx;
    ASSERT_EQ(FindComponentsOf(img, &ctx), 2);
    // The blob starts in row 30, one row below the ring's last row, 10 + 20 - 1 = 29. It lies
    // further left yet comes second, so the list order follows the top row and not the left edge.
    EXPECT_EQ(ctx.components->rect.left, 40);
    EXPECT_EQ(ctx.components->rect.bottom, 29);
    EXPECT_EQ(ctx.components->next->rect.left, 5);
}

// The scan that passes over sixteen columns at a time leaves the page map and
// the component list exactly as the column-by-column scan does: rendered text
// (holes, dots, touching letters), rings, blocks the size rules reject and
// ink on the image's edges, on widths that leave every remainder of sixteen.
TEST(TextLineComponentsTest, SixteenColumnScanMatchesTheColumnRule) {
    const std::string font = testsupport::FindFont("DejaVuSans.ttf");
    ASSERT_FALSE(font.empty());
    // The widths leave remainders of 8, 5, 13 and 2 when divided by sixteen, so each page ends in
    // a partial group of columns.
    struct Case {
        int width, height;
        const char* text;
        int pixels;
    } cases[] = {
        {1000, 90, "Quick brown foxes, 80 @ % gig!", 40},
        {517, 60, "hello world of tiny rows", 13},
        {333, 120, "iii jjj ;: O0o", 30},
        {66, 40, "Bg", 22},
    };
    int components = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        GreyImage img = testsupport::RenderTextImage(c.text, font, c.pixels, c.width, c.height, 3, 4);
        // A ring, a block wider than ten times its height, ink on the left and
        // right edges and in the bottom row.
        for (int x = 0; x < std::min(60, c.width); ++x) img.at(x, c.height - 1) = 0;
        for (int y = c.height / 2; y < c.height; ++y) img.at(0, y) = img.at(c.width - 1, y) = 0;
        // Draws a hollow 12 x 12 square one pixel thick, in columns 8 to 19 and from 20 to 9 rows
        // above the image's height. The hole gives both scans an inner border to pass over.
        for (int k = 0; k < 12 && 8 + k < c.width; ++k) {
            img.at(8 + k, c.height - 20) = img.at(8 + k, c.height - 9) = 0;
            img.at(8, c.height - 20 + k) = img.at(std::min(19, c.width - 1), c.height - 20 + k) = 0;
        }
        // A bar one pixel high; even on the 66-wide page it runs from column 22 to 63, 42 pixels,
        // well over ten times its height. It stops at width - 3, which leaves a white column
        // between it and the ink on the right edge.
        for (int x = c.width / 3; x < c.width - 2; ++x) img.at(x, c.height - 4) = 0;
        std::vector<uint8_t> maps[2];
        std::vector<Rect16> rects[2];
        for (int mode = 0; mode < 2; ++mode) {
            // This switch belongs to no context and outlasts each run. Mode 0 takes the
            // column-by-column scan as the reference and mode 1 the sixteen-column scan.
            SetLineScanColumnByColumn(mode == 0);
            LineSkewContext ctx;
            FindComponentsOf(img, &ctx);
            // The context goes out of scope at the end of each pass, so the map, one byte per
            // pixel, and the rectangles are copied out for the comparison.
            maps[mode].assign(ctx.map, ctx.map + size_t(c.width) * c.height);
            for (const LineSkewComponent* k = ctx.components; k; k = k->next) rects[mode].push_back(k->rect);
        }
        SetLineScanColumnByColumn(false);
        EXPECT_EQ(maps[1], maps[0]);
        // ASSERT, because the loop below indexes both lists by the length of the first.
        ASSERT_EQ(rects[1].size(), rects[0].size());
        for (size_t i = 0; i < rects[0].size(); ++i) {
            EXPECT_EQ(rects[1][i].left, rects[0][i].left);
            EXPECT_EQ(rects[1][i].top, rects[0][i].top);
            EXPECT_EQ(rects[1][i].right, rects[0][i].right);
            EXPECT_EQ(rects[1][i].bottom, rects[0][i].bottom);
        }
        components += int(rects[0].size());
    }
    // Two empty lists would also compare equal, so this makes sure that the pages really produced
    // components.
    EXPECT_GT(components, 20);
}

TEST(TextLineComponentsTest, LimitDropsSmallComponentsAndKeepsOrder) {
    // The first two totals are 12,001 and the last is 12,100, while 12,000 survivors are allowed
    // to stay. Small components go as a group: with 12,001 small ones and no large ones, none is
    // left, although dropping a single one would have brought the count down to 12,000.
    struct Case {
        int pageSide;
        int small, large;
        int expectedSurvivors;
    };
    // Pages under 900 pixels: the threshold must still start above 0.
    for (const Case& c : {Case{600, 6001, 6000, 6000}, Case{100, 12001, 0, 0}, Case{2000, 100, 12000, 12000}}) {
        LineSkewContext ctx;
        // Components are added by hand here, so the context needs only the page size and the work
        // array, no bitmap or page map.
        ctx.width = ctx.height = static_cast<int16_t>(c.pageSide);
        const int total = c.small + c.large;
        ctx.work = static_cast<LineSkewComponent*>(std::malloc(sizeof(LineSkewComponent) * total));
        ctx.workCapacity = total;
        for (int i = 0; i < total; ++i) {
            // Mixes the two sizes so that removals fall between survivors. Even positions hold
            // small ones until c.small is used up, odd positions hold large ones until c.large is
            // used up. With 6001 and 6000, every even i is small and every odd i is large; with
            // 100 and 12000, the small ones are i = 0, 2, ... 198.
            const bool isSmall = i % 2 == 0 ? i / 2 < c.small : i / 2 >= c.large;
            const int16_t side = isSmall ? 1 : 9;
            const int16_t x = static_cast<int16_t>(i % 1000), y = static_cast<int16_t>(i / 1000);
            ASSERT_NE(LineSkewAddComponent(&ctx, Rect16{x, y, int16_t(x + side - 1), int16_t(y + side - 1)}), nullptr);
        }
        ASSERT_EQ(LineSkewLimitComponents(&ctx), 0);
        EXPECT_EQ(ctx.componentCount, c.expectedSurvivors);
        EXPECT_EQ(CountComponents(ctx), c.expectedSurvivors);
        int previousKey = -1;
        const LineSkewComponent* prev = nullptr;
        for (const LineSkewComponent* k = ctx.components; k; k = k->next) {
            // Gives back the index i from the adding loop, as x is i % 1000 and y is i / 1000.
            // Strictly rising keys therefore mean the original order.
            const int key = k->rect.top * 1000 + k->rect.left;
            EXPECT_GT(key, previousKey) << "survivors keep their order";
            EXPECT_EQ(k->prev, prev);
            previousKey = key;
            prev = k;
        }
        // When nothing survives, prev is still null here, so the tail must have been cleared along
        // with the head.
        EXPECT_EQ(ctx.componentTail, prev);
    }
}

TEST(TextLineComponentsTest, ArabicDotsAboveJoinTheirLetter) {
    LineSkewContext ctx;
    ctx.width = 200;
    ctx.height = 100;
    ctx.work = static_cast<LineSkewComponent*>(std::malloc(sizeof(LineSkewComponent) * 8));
    ctx.workCapacity = 8;
    // Two 5 x 5 dots side by side two rows above a 30 x 16 letter body.
    LineSkewAddComponent(&ctx, Rect16{40, 20, 44, 24});
    LineSkewAddComponent(&ctx, Rect16{48, 20, 52, 24});
    LineSkewAddComponent(&ctx, Rect16{30, 27, 59, 42});
    // A distant letter stays apart.
    LineSkewAddComponent(&ctx, Rect16{120, 27, 149, 42});
    // One pass joins the first dot and the letter; the second dot follows on the
    // next pass, as the builder repeats the pass while it joins anything.
    EXPECT_TRUE(LineSkewJoinDiacritics(&ctx));
    EXPECT_EQ(CountComponents(ctx), 3);
    EXPECT_TRUE(LineSkewJoinDiacritics(&ctx));
    // The pass that finds nothing to join returns false, which is what ends the repetition.
    EXPECT_FALSE(LineSkewJoinDiacritics(&ctx));
    ASSERT_EQ(CountComponents(ctx), 2);
    const LineSkewComponent* letter = ctx.components;
    EXPECT_EQ(letter->rect, (Rect16{30, 20, 59, 42}));
    // The estimates must follow the joined box: the letter body alone began at row 27, and the
    // dots lift the top to 20.
    EXPECT_EQ(letter->topEst, 20);
    EXPECT_EQ(letter->bottomEst, 42);
    EXPECT_EQ(letter->centreX, 30 + 30 / 2);
    EXPECT_EQ(letter->next->rect.left, 120);
}

// Lines made by hand from component boxes (estimates = box edges).
struct HandLines {
    LineSkewContext ctx;
    explicit HandLines(int w, int h, int charHeight) {
        ctx.width = static_cast<int16_t>(w);
        ctx.height = static_cast<int16_t>(h);
        ctx.charHeight = static_cast<int16_t>(charHeight);
        ctx.work = static_cast<LineSkewComponent*>(std::malloc(sizeof(LineSkewComponent) * 256));
        ctx.workCapacity = 256;
    }
    // Appends a line whose components are linked in the order given, so boxes must run from left
    // to right. An empty list would leave the line without a first component. The body height is
    // stored as passed, not measured.
    LineSkewLine* Add(const std::vector<Rect16>& boxes, int body) {
        auto* line = new LineSkewLine;
        line->prev = ctx.lineTail;
        // Lines are listed in the order they are added, so a test that relies on order by top must
        // add them from the top down.
        if (ctx.lineTail) ctx.lineTail->next = line; else ctx.lines = line;
        ctx.lineTail = line;
        LineSkewComponent* prev = nullptr;
        for (const Rect16& b : boxes) {
            LineSkewComponent* c = LineSkewAddComponent(&ctx, b);
            c->line = line;
            c->prevInLine = prev;
            // The first box also starts the line's rectangle; otherwise the union below would take
            // in whatever the new line's rectangle held before.
            if (prev) prev->nextInLine = c; else line->first = c, line->rect = b;
            RectDownUnion(line->rect, b, &line->rect);
            prev = c;
            ++line->count;
        }
        line->body = static_cast<int16_t>(body);
        return line;
    }
    int Lines() const {
        int n = 0;
        for (const LineSkewLine* l = ctx.lines; l; l = l->next) ++n;
        return n;
    }
};

// A row of n boxes of the given height on one base line.
std::vector<Rect16> Row(int n, int left, int bottom, int height, int width = 10, int step = 14) {
    std::vector<Rect16> boxes;
    for (int i = 0; i < n; ++i) {
        const int x = left + i * step;
        boxes.push_back(Rect16{int16_t(x), int16_t(bottom - height + 1), int16_t(x + width - 1), int16_t(bottom)});
    }
    return boxes;
}

TEST(TextLineMetricsTest, MeasureLineCases) {
    struct Case {
        const char* what;
        std::vector<Rect16> boxes;
        int result, body, ascender, descender, flag;
    };
    std::vector<Rect16> text = Row(8, 10, 50, 12);
    for (int i : {1, 4, 6}) text[i].top = int16_t(50 - 17 + 1);  // three letters with ascenders
    std::vector<Rect16> overTall = Row(8, 10, 100, 33);
    overTall.push_back(Rect16{130, 21, 139, 100});  // 80 tall: more than twice the body
    // The 120-pixel boxes cover rows 81 to 200, and the body of 119 is the difference of those
    // edges. In the second case the tall box has 80 rows against 2 x 33 = 66. In the third, five
    // letters of 12 rows outweigh three of 17, so the body stays 12.
    const Case cases[] = {
        {"components over 100 pixels: body from the line height", Row(3, 10, 200, 120), 2, 119, 2, 2, 0},
        {"a component over twice a body above 30", overTall, 2, 33, 6, 6, -1},
        {"x-height letters with ascenders", text, 1, 12, 4, 4, 0},
    };
    for (const Case& c : cases) {
        HandLines h(400, 300, 20);
        LineSkewLine* line = h.Add(c.boxes, 0);
        // 299 is the last row of the 300-row page. The line was added with body 0, so the value
        // checked below comes from this call.
        EXPECT_EQ(LineSkewMeasureLine(line, 299, true), c.result) << c.what;
        EXPECT_EQ(line->body, c.body) << c.what;
        EXPECT_EQ(line->ascender, c.ascender) << c.what;
        EXPECT_EQ(line->descender, c.descender) << c.what;
        EXPECT_EQ(line->flag, c.flag) << c.what;
    }
}

TEST(TextLineMetricsTest, FinalFilterRules) {
    struct Case {
        const char* what;
        std::vector<Rect16> boxes;  // the line under test, beside three typical lines
        int body;
        bool kept;
    };
    // The second probe spans columns 300 to 329: 1.2 x 30 = 36, less than its height of 40, so it
    // goes. The wider step of the third ends it at column 333: 1.2 x 34 = 40.8, so it stays.
    const Case cases[] = {
        {"one component is removed among several lines", Row(1, 300, 150, 30), 30, false},
        {"taller than 1.2 x its width is removed", Row(2, 300, 190, 40, 12, 18), 40, false},
        {"just under 1.2 x its width is kept", Row(2, 300, 190, 40, 12, 22), 40, true},
        {"low line touching the top row is removed", {{300, 0, 309, 4}, {312, 5, 321, 9}, {324, 10, 333, 14}}, 5,
         false},
        {"the same line one row lower is kept", {{300, 1, 309, 5}, {312, 6, 321, 10}, {324, 11, 333, 15}}, 5, true},
    };
    for (const Case& c : cases) {
        HandLines h(400, 300, 20);
        for (int i = 0; i < 3; ++i) h.Add(Row(12, 10, 60 + 50 * i, 30), 30);
        LineSkewLine* probe = h.Add(c.boxes, c.body);
        // Copied before filtering, because the probe may be removed and its pointer must not be
        // used afterwards. The search below goes by this box alone, which differs from those of
        // the three typical lines.
        const Rect16 probeRect = probe->rect;
        LineSkewFilterLines(&h.ctx, 299);
        bool found = false;
        for (const LineSkewLine* l = h.ctx.lines; l; l = l->next) found |= l->rect == probeRect;
        EXPECT_EQ(found, c.kept) << c.what;
        // Also shows that the three typical lines survive next to the probe.
        EXPECT_EQ(h.Lines(), 3 + (c.kept ? 1 : 0)) << c.what;
    }
    // A single line is never removed, whatever its size.
    HandLines single(400, 300, 20);
    // One 10 x 3 component, which the one-component rule above would remove if other lines were
    // present.
    single.Add(Row(1, 10, 20, 3), 3);
    LineSkewFilterLines(&single.ctx, 299);
    EXPECT_EQ(single.Lines(), 1);
}

TEST(TextLineJoinTest, MergeKeepsTheListOrderedByTop) {
    HandLines h(400, 300, 20);
    LineSkewLine* upper = h.Add(Row(3, 200, 40, 15), 15);
    LineSkewLine* middle = h.Add(Row(3, 10, 80, 15), 15);
    LineSkewLine* lower = h.Add(Row(3, 10, 120, 15), 15);
    // Merging the upper line into the lower one moves the lower one up to the upper one's place.
    ASSERT_EQ(LineSkewMergeLines(&h.ctx, lower, upper), 1);
    // The merged line now starts at row 26, above the middle line's 66, so it has to become the
    // head. The middle line becomes the tail, and its next link must no longer lead to the moved
    // line.
    EXPECT_EQ(h.ctx.lines, lower);
    EXPECT_EQ(lower->next, middle);
    EXPECT_EQ(middle->next, nullptr);
    EXPECT_EQ(h.ctx.lineTail, middle);
    EXPECT_EQ(lower->count, 6);
    EXPECT_EQ(lower->rect, (Rect16{10, 26, 237, 120}));
    int previousLeft = -1;
    // Components taken over from the upper line must point to their new owner and be sorted in by
    // left edge, not just appended.
    for (const LineSkewComponent* c = lower->first; c; c = c->nextInLine) {
        EXPECT_EQ(c->line, lower);
        EXPECT_GE(c->rect.left, previousLeft);
        previousLeft = c->rect.left;
    }
    EXPECT_EQ(LineSkewMergeLines(&h.ctx, lower, lower), 0);
    EXPECT_EQ(LineSkewMergeLines(&h.ctx, lower, nullptr), 0);
}

// The buffer is held on the heap so that its address stays the same when a Found is returned or
// moved; the tree inside it refers to its pool by pointer.
struct Found {
    int status;
    int count;
    std::vector<LineRect> rects;
    std::unique_ptr<LineFinderBuffer> buffer;
};

Found FindOn(const GreyImage& img, int maxRects, int language = kEnglish) {
    // Clears engine state left by an earlier page, so that each run depends only on its own image
    // and arguments.
    api::ResetEngineStateForTests();
    base::BITMAPPTR dib = testsupport::GreyToDib1(img);
    Found f;
    f.buffer = std::make_unique<LineFinderBuffer>();
    // The -1 values, here and in count, make entries that were never written easy to tell from
    // real results. At least one element is allocated, so the pointer passed on is valid even for
    // a limit of 0.
    f.rects.assign(std::max(maxRects, 1), LineRect{-1, -1, -1, -1});
    f.count = -1;
    f.status = GetLine_Skew(dib, &f.buffer->tree, 0, &f.count, f.rects.data(), maxRects, uint16_t(language));
    std::free(dib.header);
    return f;
}

TEST(TextLineOutputTest, BlankPageGivesAnEmptyInitialisedTree) {
    Found f = FindOn(GreyImage(300, 100, 255), 512);
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.count, 0);
    // Even without any line the caller gets a tree that has been set up: the pool is attached,
    // while no block exists and no node is in use.
    EXPECT_NE(f.buffer->tree.pool, nullptr);
    EXPECT_EQ(f.buffer->tree.firstBlock, nullptr);
    EXPECT_EQ(f.buffer->tree.inUse, 0u);
}

TEST(TextLineOutputTest, SingleBlobIsOneLine) {
    // The blob is a single component, and 30 rows are more than 1.2 x 20 = 24, so it would fail
    // two of the filter rules among other lines. As the only line it must come through.
    Found f = FindOn(Page(300, 100, {{40, 30, 20, 30}}), 512);
    ASSERT_EQ(f.status, 0);
    ASSERT_EQ(f.count, 1);
    EXPECT_EQ(f.rects[0].left, 40);
    EXPECT_EQ(f.rects[0].top, 30);
    EXPECT_EQ(f.rects[0].right, 59);
    EXPECT_EQ(f.rects[0].bottom, 59);
    EXPECT_EQ(f.buffer->tree.charCount, 1);
}

TEST(TextLineOutputTest, ShortRectangleArrayKeepsTheFirstLinesAndTheLastWithoutCharacters) {
    const std::string font = testsupport::FindFont("DejaVuSans.ttf");
    ASSERT_FALSE(font.empty());
    GreyImage img(500, 180, 255);
    for (int i = 0; i < 3; ++i) {
        auto cov = testsupport::RenderTextCoverage("some words here", font, 30);
        testsupport::DrawCoverage(img, cov, 20, 10 + 55 * i, 0, 255);
    }
    // The run with ample room supplies the reference positions for the short one.
    Found all = FindOn(img, 512);
    ASSERT_EQ(all.status, 0);
    ASSERT_EQ(all.count, 3);

    Found two = FindOn(img, 2);
    // Running out of rectangles is not an error: the status stays 0, and the count and the tree's
    // lineCount both stop at two.
    ASSERT_EQ(two.status, 0);
    ASSERT_EQ(two.count, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(two.rects[i].top, all.rects[i].top) << i;
        EXPECT_EQ(two.rects[i].bottom, all.rects[i].bottom) << i;
    }
    const LayoutTree& tree = two.buffer->tree;
    EXPECT_EQ(tree.lineCount, 2u);
    const LayoutNode* second = tree.firstBlock->firstChild->next;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->firstChild, nullptr) << "the last line written keeps no characters";
    EXPECT_NE(tree.firstBlock->firstChild->firstChild, nullptr);
}

TEST(TextLineOutputTest, VerticalLineIsWrittenTurnedBackAndNeverMovesAHorizontalOne) {
    constexpr int kW = 300, kH = 100;
    auto buf = std::make_unique<LineFinderBuffer>();
    LayoutTreeInit(buf->pool, &buf->tree, kLineFinderPoolNodes, kLineFinderPoolNodes, kLineFinderGrowth);
    LayoutNode* block = LayoutTreeAddBlock(&buf->tree, nullptr, nullptr, Rect16{}, 0);
    // Horizontal line on the right (y-down rows 20-40), then a vertical
    // column on the left spanning the same rows, held turned.
    const Rect16 horizontalUp{150, int16_t(kH - 1 - 20), 250, int16_t(kH - 1 - 40)};
    const Rect16 columnPageUp{10, int16_t(kH - 1 - 15), 30, int16_t(kH - 1 - 45)};
    LayoutNode* h = LayoutTreeAddLine(&buf->tree, block, nullptr, nullptr, horizontalUp, 0);
    // Added after the horizontal line although it stands to its left, so any comparison between
    // the two by left edge would swap them.
    LayoutNode* v = LayoutTreeAddLine(&buf->tree, block, h, nullptr,
                                      RotatedRect16(columnPageUp, kTurnFromPage, kW, kH), 0);
    // The rectangle itself carries no sign that it is turned; the direction is what sets this line
    // apart from the horizontal one.
    LayoutNodeSetDirection(v, kDirectionVertical);
    std::vector<LineRect> rects(2);
    ASSERT_EQ(WriteLineRects(&buf->tree, kEnglish, 2, rects.data(), kH, kW, 1), 0);
    EXPECT_EQ(rects[0].left, 150) << "lines of the other orientation are never compared";
    EXPECT_EQ(rects[1].left, 10);
    // Back in page coordinates with y downwards: the column was given as 99 - 15 and 99 - 45, and
    // returns as rows 15 and 45.
    EXPECT_EQ(rects[1].top, 15);
    EXPECT_EQ(rects[1].right, 30);
    EXPECT_EQ(rects[1].bottom, 45);
}

}  // namespace
}  // namespace lexiscope::layout
