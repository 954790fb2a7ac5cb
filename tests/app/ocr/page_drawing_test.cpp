// Page model conversions, clipping and drawing: the scaling without the view
// origin, the cut of a page to a rectangle (moves, cuts and removals), and the
// layout drawn over a white picture by mask, checked pixel by pixel on the
// rendered image (also written as PNG files beside the test).
#include "app/ocr/page_drawing.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <pango/pangocairo.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace {

using namespace lexiscope::ocr;
using lexiscope::foundation::KDImage;
using lexiscope::foundation::KDImageRef;

// The text must not be null, because a string is built from it directly.
WordModelRef Word(const char* text, KDRect frame) {
    auto w = std::make_shared<WordModel>();
    w->word = text;
    w->frame = frame;
    return w;
}

// The frame is taken as given and not worked out from the words, so a test can make the two
// disagree.
LineModelRef Line(std::vector<WordModelRef> words, KDRect frame) {
    auto l = std::make_shared<LineModel>();
    l->wordModels = std::move(words);
    l->frame = frame;
    return l;
}

// Blocks are shared pointers, so the page and a test can refer to the same object and compare by
// address.
BlockModelRef Block(std::vector<LineModelRef> lines, KDRect frame) {
    auto b = std::make_shared<BlockModel>();
    b->lineModels = std::move(lines);
    b->frame = frame;
    return b;
}

TEST(PageConversion, ScalesWithoutTheViewOrigin) {
    ContextModel page;
    page.imageSize = KDSize{1000, 500};
    // The view is half the image's size in both directions, so the factor is 0.5. Its origin (100,
    // 100) is there to show that it is ignored: (200, 100) becomes (100, 50) and not (200, 150).
    const KDRect view{100, 100, 500, 250};
    EXPECT_EQ(convertPointToRect(page, KDPoint{200, 100}, view), (KDPoint{100, 50}));
    EXPECT_EQ(convertPointFromRect(page, KDPoint{100, 50}, view), (KDPoint{200, 100}));
    // Width and height are scaled by the same factors as the origin.
    EXPECT_EQ(convertRectToRect(page, KDRect{200, 100, 40, 20}, view), (KDRect{100, 50, 20, 10}));
    EXPECT_EQ(convertRectFromRect(page, KDRect{100, 50, 20, 10}, view), (KDRect{200, 100, 40, 20}));

    // The two words touch at x = 210, so the hit below also depends on the scaling being right to
    // within a few pixels.
    page.blockModels.push_back(
        Block({Line({Word("a", {200, 100, 10, 10}), Word("b", {210, 100, 10, 10})}, {200, 100, 20, 10})},
              {200, 100, 20, 10}));
    // (107.5, 52.5) in view units is (215, 105) in the image: the second word.
    auto hit = hitWordModelWithPointFromRect(page, KDPoint{107.5, 52.5}, view);
    // Stops the test before the null pointer would be dereferenced on the next line.
    ASSERT_TRUE(hit);
    EXPECT_EQ(*hit->word, "b");
    EXPECT_EQ(hitLineModelWithPointFromRect(page, KDPoint{107.5, 52.5}, view), page.blockModels[0]->lineModels[0]);
    EXPECT_EQ(hitBlockModelWithPointFromRect(page, KDPoint{107.5, 52.5}, view), page.blockModels[0]);
    // (50, 50) in the view is (100, 100) in the image, left of the block that starts at x = 200.
    EXPECT_EQ(hitWordModelWithPointFromRect(page, KDPoint{50, 50}, view), nullptr);
}

// One case of clipRect: a one-block page before the cut and what must remain.
struct ClipCase {
    // Shown with any failure, since all cases run through the same loop.
    const char* name;
    KDRect block;
    std::vector<std::pair<KDRect, std::vector<KDRect>>> lines;  // line frame, word frames
    // Expected after the cut: empty `blocks` means the block is removed.
    bool kept;
    // Frames after the cut count from the rectangle's own corner, not from the old page's.
    KDRect blockAfter;
    // The surviving lines in page order, each with its surviving words. Not looked at when the
    // block is to be removed.
    std::vector<std::pair<KDRect, std::vector<KDRect>>> linesAfter;
};

TEST(PageClip, CutsMovesAndRemoves) {
    // Covers 100 to 400 in both directions, so what stays is moved by -100 in x and y.
    const KDRect r{100, 100, 300, 300};
    // Blocks and lines are cut, words are not: a word stays whole or goes. In the second case the
    // block 350 to 450 is cut at 400 and moved to x = 250 with width 50. Of the words, 360 to 380
    // stays, 390 to 410 crosses the edge and goes, and 420 to 440 lies outside. A line without
    // words is then removed, and a block without lines after it.
    const std::vector<ClipCase> cases = {
        {"block wholly inside is moved with its lines and words",
         {150, 150, 50, 50},
         {{{150, 160, 50, 20}, {{150, 160, 20, 20}, {175, 160, 20, 20}}}},
         true,
         {50, 50, 50, 50},
         {{{50, 60, 50, 20}, {{50, 60, 20, 20}, {75, 60, 20, 20}}}}},
        {"line half outside keeps only the words wholly inside the intersection",
         {350, 150, 100, 100},
         {{{350, 160, 100, 20}, {{360, 160, 20, 20}, {390, 160, 20, 20}, {420, 160, 20, 20}}},
          {{360, 200, 30, 20}, {{360, 200, 30, 20}}}},
         true,
         {250, 50, 50, 100},
         {{{250, 60, 50, 20}, {{260, 60, 20, 20}}}, {{260, 100, 30, 20}, {{260, 100, 30, 20}}}}},
        {"line meeting the rectangle with no word left inside is removed",
         {350, 150, 100, 100},
         {{{380, 160, 60, 20}, {{380, 160, 40, 20}}}, {{360, 200, 30, 20}, {{360, 200, 30, 20}}}},
         true,
         {250, 50, 50, 100},
         {{{260, 100, 30, 20}, {{260, 100, 30, 20}}}}},
        {"line outside the block's cut loses its words and is removed",
         {50, 150, 100, 100},
         {{{50, 160, 40, 20}, {{50, 160, 40, 20}}}, {{110, 200, 30, 20}, {{110, 200, 30, 20}}}},
         true,
         {0, 50, 50, 100},
         {{{10, 100, 30, 20}, {{10, 100, 30, 20}}}}},
        {"block with no line left is removed",
         {380, 150, 100, 100},
         {{{410, 160, 60, 20}, {{410, 160, 60, 20}}}},
         false,
         {},
         {}},
        {"block outside the rectangle is removed",
         {500, 500, 50, 50},
         {{{500, 500, 50, 20}, {{500, 500, 50, 20}}}},
         false,
         {},
         {}},
        {"block touching the rectangle's edge does not meet it",
         {400, 150, 50, 50},
         {{{400, 150, 50, 20}, {{400, 150, 50, 20}}}},
         false,
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // clipRect changes the page in place, so each case builds its own models.
        ContextModel page;
        page.imageSize = KDSize{1000, 800};
        std::vector<LineModelRef> lines;
        for (const auto& [frame, words] : c.lines) {
            std::vector<WordModelRef> ws;
            for (const auto& w : words) ws.push_back(Word("x", w));
            lines.push_back(Line(ws, frame));
        }
        page.blockModels.push_back(Block(lines, c.block));
        clipRect(page, r);
        // The page takes the rectangle's size even when no block is left on it.
        EXPECT_EQ(page.imageSize, (KDSize{300, 300}));
        if (!c.kept) {
            EXPECT_TRUE(page.blockModels.empty());
            // With the block gone there is nothing further to compare.
            continue;
        }
        ASSERT_EQ(page.blockModels.size(), 1u);
        const auto& block = *page.blockModels[0];
        EXPECT_EQ(block.frame, c.blockAfter);
        // An ASSERT, as the loops below index the lines by the expected count. The same holds for
        // the words of each line.
        ASSERT_EQ(block.lineModels.size(), c.linesAfter.size());
        for (size_t i = 0; i < c.linesAfter.size(); ++i) {
            EXPECT_EQ(block.lineModels[i]->frame, c.linesAfter[i].first) << "line " << i;
            ASSERT_EQ(block.lineModels[i]->wordModels.size(), c.linesAfter[i].second.size()) << "line " << i;
            for (size_t j = 0; j < c.linesAfter[i].second.size(); ++j)
                EXPECT_EQ(block.lineModels[i]->wordModels[j]->frame, c.linesAfter[i].second[j]) << i << "," << j;
        }
    }
}

// Two blocks in a row go and the third stays. A loop that steps forward after erasing would jump
// over the second block and leave it on the page.
TEST(PageClip, RemovalDoesNotSkipTheNextBlock) {
    ContextModel page;
    page.imageSize = KDSize{1000, 800};
    page.blockModels.push_back(Block({Line({Word("a", {600, 600, 10, 10})}, {600, 600, 10, 10})}, {600, 600, 10, 10}));
    page.blockModels.push_back(Block({Line({Word("b", {700, 600, 10, 10})}, {700, 600, 10, 10})}, {700, 600, 10, 10}));
    page.blockModels.push_back(Block({Line({Word("c", {150, 150, 10, 10})}, {150, 150, 10, 10})}, {150, 150, 10, 10}));
    clipRect(page, KDRect{100, 100, 300, 300});
    ASSERT_EQ(page.blockModels.size(), 1u);
    // The text tells which block survived; the count alone would not.
    EXPECT_EQ(page.contextString(), "c\n");
    EXPECT_EQ(page.blockModels[0]->frame, (KDRect{50, 50, 10, 10}));
}

// A white 200 x 120 picture under one block (20, 20, 120, 60) with one line
// and two words, the second 10 wide and 4 high.
struct DrawingFixture {
    ContextModel page;
    KDImageRef white;
    DrawingFixture() {
        page.imageSize = KDSize{200, 120};
        page.blockModels.push_back(Block(
            {Line({Word("Hello", {40, 40, 40, 20}), Word("i", {100, 48, 10, 4})}, {30, 36, 90, 28})}, {20, 20, 120, 60}));
        // Four bytes per pixel, all 255: white and fully opaque, so any drawn pixel stands out.
        white = KDImage::imageWithPixels(200, 120, std::vector<uint8_t>(200 * 120 * 4, 255));
    }
};

// The ASSERT leaves only this function; the calling test goes on and checks its pixels even if no
// PNG was made. The file is written to the current directory.
void WritePng(const KDImageRef& image, const std::string& name) {
    auto png = image->pngRepresentation();
    ASSERT_TRUE(png);
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
}

bool IsWhite(const KDImage::Pixel& p) { return p.r == 255 && p.g == 255 && p.b == 255 && p.a == 255; }
// An exact match, so a half-covered, blended pixel does not pass as red.
bool IsRed(const KDImage::Pixel& p) { return p.r == 255 && p.g == 0 && p.b == 0 && p.a == 255; }

TEST(PageDrawing, MaskOneDrawsOnlyTheBlockBoxTwoPixelsWide) {
    DrawingFixture f;
    // No text or word box may appear with this mask, though the page contains both.
    auto out = drawContextImage(f.page, f.white, kDrawBlockBoxes);
    ASSERT_TRUE(out);
    WritePng(out, "page_drawing_mask1.png");
    ASSERT_EQ(out->pixelsWide(), 200);
    ASSERT_EQ(out->pixelsHigh(), 120);
    // Every pixel is either white or pure red; red exactly on the 2-pixel frame
    // around the block's edges (columns 19, 20 and 139, 140; rows 19, 20 and 79, 80).
    auto onFrame = [](int x, int y) {
        const bool inX = x >= 19 && x <= 140, inY = y >= 19 && y <= 80;
        const bool edgeX = x == 19 || x == 20 || x == 139 || x == 140;
        const bool edgeY = y == 19 || y == 20 || y == 79 || y == 80;
        // Each side is limited to the outer box, so the corners belong to the frame and nothing
        // sticks out beyond them.
        return (edgeX && inY) || (edgeY && inX);
    };
    int red = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x) {
            const auto p = out->pixelAt(x, y);
            if (onFrame(x, y)) {
                EXPECT_TRUE(IsRed(p)) << x << "," << y;
                ++red;
            } else {
                // An ASSERT here, since a stray drawing could otherwise report thousands of
                // pixels.
                ASSERT_TRUE(IsWhite(p)) << x << "," << y << " " << int(p.r) << " " << int(p.g) << " " << int(p.b);
            }
        }
    // Top and bottom take 2 rows of 122 columns each (19 to 140), 488 pixels. The sides take 2
    // columns of the 58 rows left between them, 232 more, so the corners are counted once: 720 in
    // all.
    EXPECT_EQ(red, 2 * 2 * 122 + 2 * 2 * 58);
}

TEST(PageDrawing, MaskZeroDrawsInvisibleTextOnly) {
    DrawingFixture f;
    auto out = drawContextImage(f.page, f.white, 0);
    ASSERT_TRUE(out);
    // The picture has to come back byte for byte: invisible text must not change even one pixel.
    EXPECT_EQ(out->pixels(), f.white->pixels());
}

TEST(PageDrawing, TextBoxGrowsAboutTheCentreAndIsRaised) {
    // The 10 x 4 word box at (100, 48) gets a text box 13 high centred on the
    // box (y 43.5) and raised by floor(13 / 6.666699) + 1 = 2: (100, 41.5, 10, 13).
    // Its 1-wide orange stroke fills rows 41 and 54 between its side edges.
    ContextModel page;
    // A page of its own instead of the fixture, so that no second word's box can reach the rows
    // checked here.
    page.imageSize = KDSize{200, 120};
    page.blockModels.push_back(Block({Line({Word("i", {100, 48, 10, 4})}, {100, 48, 10, 4})}, {100, 48, 10, 4}));
    auto white = KDImage::imageWithPixels(200, 120, std::vector<uint8_t>(200 * 120 * 4, 255));
    auto out = drawContextImage(page, white, kDrawTextBoxes);
    ASSERT_TRUE(out);
    WritePng(out, "page_drawing_mask8.png");
    // The box edges lie at y 41.5 and 54.5, so a stroke 1 wide covers 41 to 42 and 54 to 55, whole
    // rows without blending.
    for (int y : {41, 54})
        for (int x = 101; x <= 108; ++x) {
            const auto p = out->pixelAt(x, y);
            EXPECT_EQ(p.r, 255) << x << "," << y;
            // Half of 255 is 127.5, which may be rounded either way.
            EXPECT_NEAR(p.g, 128, 1) << x << "," << y;
            EXPECT_EQ(p.b, 0) << x << "," << y;
        }
    // The rows just outside the stroke must be untouched, which fixes both its position and its
    // width.
    EXPECT_TRUE(IsWhite(out->pixelAt(105, 40)));
    EXPECT_TRUE(IsWhite(out->pixelAt(105, 55)));
}

TEST(PageDrawing, VisibleTextIsBlueInsideTheTextBox) {
    DrawingFixture f;
    auto out = drawContextImage(f.page, f.white, kDrawVisibleText | kDrawWordBoxes);
    ASSERT_TRUE(out);
    WritePng(out, "page_drawing_mask20.png");
    // Only strongly blue pixels count, as the smoothed edges of the letters blend towards white.
    // The bound is low because the exact number depends on the installed font.
    int blue = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x) {
            const auto p = out->pixelAt(x, y);
            if (p.b > 200 && p.r < 60 && p.g < 60) ++blue;
        }
    EXPECT_GT(blue, 20);
}

TEST(PageDrawing, OffTheMainThreadTheTextIsDrawnOnTheMainThreadAlike) {
    DrawingFixture f;
    // Drawn before a dispatcher is set, as the picture to compare with.
    auto onMain = drawContextImage(f.page, f.white, kDrawVisibleText | kDrawBlockBoxes);
    ASSERT_TRUE(onMain);
    // Must be created on this thread, and the dispatcher set before the worker starts, so that the
    // worker counts as being off the main thread.
    lexiscope::platform::MainLoop loop;  // this thread is the main thread
    lexiscope::platform::SetMainDispatcher(&loop);
    KDImageRef offMain;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        offMain = drawContextImage(f.page, f.white, kDrawVisibleText | kDrawBlockBoxes);
        // Set only after the image is stored, so the loop cannot end before the result is there.
        done = true;
    });
    // The loop has to run while the worker draws, because the worker's text is handed to this
    // thread. Joining first would leave each waiting for the other. The limit keeps a lost call
    // from hanging the test for good.
    EXPECT_TRUE(loop.RunUntil([&] { return done.load(); }, 10'000'000));
    worker.join();
    // Cleared while the loop still exists, so the global pointer never outlives it and later tests
    // start without a dispatcher.
    lexiscope::platform::SetMainDispatcher(nullptr);
    ASSERT_TRUE(offMain);
    EXPECT_EQ(offMain->pixels(), onMain->pixels());
    // Without this, two drawings that both stayed white would pass as alike.
    EXPECT_NE(onMain->pixels(), f.white->pixels());
}

TEST(PageDrawing, NoImageNoDrawing) {
    DrawingFixture f;
    // No picture gives a null result, not an empty image.
    EXPECT_EQ(drawContextImage(f.page, nullptr, 1), nullptr);
    drawContext(f.page, nullptr, KDRect{0, 0, 200, 120}, 31);  // nothing, no crash
}

TEST(DrawWordModelTest, RefusesMissingPartsAndOtherThreads) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 50, 50);
    cairo_t* cr = cairo_create(surface);
    const lexiscope::foundation::KDFont font{"Sans", 20};
    // Shows that the arguments are good. Each refusal below changes just one of them, so that one
    // must be the cause.
    EXPECT_TRUE(DrawWordModel(cr, font, KDRect{0, 0, 50, 50}, std::string("ab")).draw());
    EXPECT_FALSE(DrawWordModel(nullptr, font, KDRect{0, 0, 50, 50}, std::string("ab")).draw());
    EXPECT_FALSE(DrawWordModel(cr, std::nullopt, KDRect{0, 0, 50, 50}, std::string("ab")).draw());
    EXPECT_FALSE(DrawWordModel(cr, font, KDRect{0, 0, 50, 50}, std::nullopt).draw());
    // Empty text is refused just like absent text.
    EXPECT_FALSE(DrawWordModel(cr, font, KDRect{0, 0, 50, 50}, std::string()).draw());
    // A box without width is refused even though its height is fine.
    EXPECT_FALSE(DrawWordModel(cr, font, KDRect{0, 0, 0, 50}, std::string("ab")).draw());
    {
        lexiscope::platform::MainLoop loop;  // this thread is the main thread
        lexiscope::platform::SetMainDispatcher(&loop);
        // Starts as true, so the check below passes only if draw() really ran and refused.
        bool drawn = true;
        // The join in the same statement makes sure the thread has finished with both the flag and
        // the Cairo context before either is used again. The loop is never run here: draw()
        // refuses by itself and does not pass the work on.
        std::thread([&] { drawn = DrawWordModel(cr, font, KDRect{0, 0, 50, 50}, std::string("ab")).draw(); }).join();
        EXPECT_FALSE(drawn);
        // The loop ends with this block, so the dispatcher must let go of it first.
        lexiscope::platform::SetMainDispatcher(nullptr);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// Pango's default font map keeps fontconfig's font sets for the life of the
// process and Cairo its font caches; both are dropped at the end so the leak
// checker sees only real leaks.
class FontMapRelease : public ::testing::Environment {
public:
    // Runs once after all tests, when no drawing needs the font map any more. Doing it between
    // tests would only make Pango build a new one.
    void TearDown() override {
        pango_cairo_font_map_set_default(nullptr);
    }
};
// Registered while the globals are set up, before the tests run. GoogleTest takes ownership of the
// object and deletes it, so it must not be deleted here; the variable is there only to make the
// call happen.
const auto* const kFontMapRelease = ::testing::AddGlobalTestEnvironment(new FontMapRelease);

}  // namespace

// Fontconfig keeps what it allocates while reading its configuration files
// for the life of the process; the leak checker is told to pass over it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
