// Pen-mark removal on synthetic 1280 x 720 stills: a text line whose
// descenders touch a dark flat bar a few pixels below the baseline, with the
// pen body under the bar.
#include "engine/base/dib_image.h"
#include "engine/image/pen_mark.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/dib.h"
#include "engine/base/image_files.h"
#include "engine/base/mode_mask.h"
#include "engine/image/binarize.h"
#include "tools/render/render.h"

using namespace lexiscope;
using namespace lexiscope::image;
using namespace lexiscope::testsupport;
using base::BITMAPPTR;

namespace {

constexpr int kW = 1280, kH = 720;
// The bar starts six rows below the baseline; for a 720-row frame it must
// start in the lower half of the rows below 550 to be taken for the pen edge.
constexpr int kBaseline = 634;
constexpr int kBarTop = 640, kBarBottom = 652;

// A 1-bit frame made from a grey picture.
struct Frame {
    base::DibImage image;
    explicit Frame(const GreyImage& img) : image(GreyToDib1(img)) {}
    const BITMAPPTR& dib() const { return image.Record(); }
    std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(dib().bits, dib().bits + dib().header->imageSize); }
    bool Ink(int x, int y) const {  // top-down
        const int64_t stride = base::DibRowStride(dib().header->width, 1);
        return !(dib().bits[(dib().header->height - 1 - y) * stride + (x >> 3)] & (0x80 >> (x & 7)));
    }
};

void FillRect(GreyImage& img, int x0, int y0, int x1, int y1, uint8_t v) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) img.at(x, y) = v;
}

// The pen edge and the pen body below it.
void DrawPen(GreyImage& img) {
    FillRect(img, 60, kBarTop, kW - 61, kBarBottom, 0);
    FillRect(img, 250, kBarBottom + 14, 1030, kH - 1, 0);
}

// A still with a line of straight-stemmed descenders standing on the pen edge.
GreyImage TextStill(TextCoverage* textOut = nullptr, int* textLeft = nullptr, int* textTop = nullptr) {
    GreyImage img(kW, kH, 255);
    TextCoverage text = RenderTextCoverage("quip pop pup", FindFont("DejaVuSans.ttf"), 40);
    const int x = 470, y = kBaseline - text.baseline;
    DrawCoverage(img, text, x, y, 0, 255);
    DrawPen(img);
    if (textOut) *textOut = text;
    if (textLeft) *textLeft = x;
    if (textTop) *textTop = y;
    return img;
}

int64_t InkIn(const Frame& f, int x0, int y0, int x1, int y1) {
    int64_t n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) n += f.Ink(x, y);
    return n;
}

GreyImage FrameToGrey(const Frame& f) { return DibToGrey(f.dib()); }

}  // namespace

TEST(RemovePenMark, TextLineOnThePenEdge) {
    ASSERT_FALSE(FindFont("DejaVuSans.ttf").empty());
    TextCoverage text;
    int tx = 0, ty = 0;
    GreyImage img = TextStill(&text, &tx, &ty);
    Frame before(img), f(img);
    PenMarkRect rect{7, 7, 7, 7};
    EXPECT_EQ(RemovePenMark(f.image.Mutable(), 5 | base::kModePenCamera, &rect), 1);
    WritePng("pen_mark_input.png", img);
    WritePng("pen_mark_output.png", FrameToGrey(f));
    // The bar is reported with rows counted from the bottom of the frame.
    EXPECT_GE(rect.left, 0);
    EXPECT_EQ(rect.left, 60);
    EXPECT_EQ(rect.right, kW - 61);
    EXPECT_EQ(rect.top, kH - 1 - kBarTop);
    EXPECT_EQ(rect.bottom, kH - 1 - kBarBottom);
    // Bar and body are gone; the text above the baseline is untouched.
    EXPECT_EQ(InkIn(f, 0, kBarTop + 1, kW - 1, kH - 1), 0);
    EXPECT_EQ(InkIn(f, 0, 0, kW - 1, kBaseline), InkIn(before, 0, 0, kW - 1, kBaseline));
    // The descenders keep most of their ink below the baseline.
    const int64_t descBefore = InkIn(before, tx, kBaseline + 1, tx + text.coverage.width, kBarTop - 1);
    const int64_t descAfter = InkIn(f, tx, kBaseline + 1, tx + text.coverage.width, kBarTop - 1);
    EXPECT_GT(descBefore, 60);
    EXPECT_GE(descAfter * 10, descBefore * 8);
}

// A letter body joined to the pen edge by a stem: the narrowest run of the
// stem is cleared and nothing else in the window changes.
TEST(CutTextFromPenMark, StemIsCutAtItsNarrowestRun) {
    struct Case {
        const char* name;
        int lowWidth;     // width of the stem's lowest row
        int upperWidth;   // width of the stem's other rows
        int cutRow;       // frame row of the cleared run
        int cutWidth;
    } cases[] = {
        {"uniform 3-px stem", 3, 3, kBarTop - 1, 3},
        {"stem widening upwards", 3, 7, kBarTop - 1, 3},
        {"stem narrowing above its foot", 7, 3, kBarTop - 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GreyImage img(kW, kH, 255);
        DrawPen(img);
        FillRect(img, 630, 590, 660, 612, 0);  // the letter body
        const int mid = 645;
        FillRect(img, mid - c.upperWidth / 2, 613, mid - c.upperWidth / 2 + c.upperWidth - 1, kBarTop - 2, 0);
        FillRect(img, mid - c.lowWidth / 2, kBarTop - 1, mid - c.lowWidth / 2 + c.lowWidth - 1, kBarTop - 1, 0);
        Frame before(img), f(img);
        // Pass one alone on the window of columns 350-950, rows 450-650.
        const base::Rect16 window{350, int16_t(kH - 1 - 450), 950, int16_t(kH - 1 - 650)};
        BITMAPPTR win{};
        ASSERT_EQ(base::CropDibConvert(f.image.Mutable(), &win, window, 0, 1), 1);
        const int wn = 601, hn = 201;
        std::vector<int16_t> labels(size_t(wn) * hn, 0);
        std::unique_ptr<layout::LayoutNode[]> pool(new layout::LayoutNode[kPenPoolNodes]());
        layout::LayoutTree tree{};
        ASSERT_EQ(layout::LayoutTreeInit(pool.get(), &tree, kPenPoolNodes, kPenPoolNodes, kPenPoolGrowth), 1);
        ASSERT_EQ(LabelPenComponents(&tree, labels.data(), win), kLabelFound);
        base::FreeDib(&win);
        CutTextFromPenMark(labels.data(), wn, hn, &tree);
        RenderLabelWindow(f.image.Mutable(), window, labels.data());
        int changed = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (f.Ink(x, y) != before.Ink(x, y)) {
                    ++changed;
                    EXPECT_EQ(y, c.cutRow) << x;
                    EXPECT_TRUE(before.Ink(x, y));
                }
        EXPECT_EQ(changed, c.cutWidth);
    }
}

TEST(RemovePenMark, SkippedForArabicNarrowFramesAndEmptyWindows) {
    struct Case {
        const char* name;
        int width;
        base::ModeMask mask;
        bool text;
        int result;
    } cases[] = {
        {"Arabic", kW, 28 | base::kModePenCamera, true, 0},
        {"language 33", kW, 33 | base::kModePenCamera, true, 0},
        {"350 pixels wide", 350, 5 | base::kModePenCamera, true, 0},
        {"window without ink", kW, 5 | base::kModePenCamera, false, 0},
        {"351 pixels wide", 351, 5 | base::kModePenCamera, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GreyImage img(c.width, kH, 255);
        if (c.text) FillRect(img, 0, 500, c.width - 1, 520, 0);  // ink in the window
        FillRect(img, 0, 680, c.width - 1, 700, 0);               // a bar below it
        Frame before(img), f(img);
        PenMarkRect rect{5, 5, 5, 5};
        EXPECT_EQ(RemovePenMark(f.image.Mutable(), c.mask, &rect), c.result);
        EXPECT_EQ(rect.left, c.result == 1 ? rect.left : -1);
        if (c.result == 0) {
            EXPECT_EQ(f.Bytes(), before.Bytes());
        }
    }
}

// A window with more components than the node pool holds: the pass is
// abandoned and the frame stays as it was (no ink is lost).
TEST(RemovePenMark, TooManyComponentsLeavesTheFrameUnchanged) {
    GreyImage img(kW, kH, 255);
    DrawPen(img);
    for (int y = 460; y < 620; y += 3)
        for (int x = 360; x < 940; x += 3) img.at(x, y) = 0;
    Frame before(img), f(img);
    PenMarkRect rect{5, 5, 5, 5};
    EXPECT_EQ(RemovePenMark(f.image.Mutable(), 5 | base::kModePenCamera, &rect), 0);
    EXPECT_EQ(rect.left, -1);
    EXPECT_EQ(f.Bytes(), before.Bytes());
}

// Pass two alone: no bar below row 550 leaves the rectangle at -1 and erases
// only bar-shaped, tiny and very tall components there; a frame of exactly
// 550 rows is processed whole.
TEST(ClearPenBody, ErasesByShapeAndWorksOnShortFrames) {
    {
        GreyImage img(kW, kH, 255);
        FillRect(img, 100, 600, 600, 610, 0);  // bar-shaped but in the upper half of the crop
        FillRect(img, 800, 600, 830, 630, 0);  // a letter-sized block: stays
        img.at(900, 650) = 0;                  // tiny: erased
        FillRect(img, 1000, 560, 1008, 719, 0); // very tall beside a text-sized block: erased
        Frame f(img);
        PenMarkRect rect{-1, 0, 0, 0};
        EXPECT_EQ(ClearPenBody(f.image.Mutable(), &rect), 1);
        EXPECT_EQ(rect.left, -1);
        EXPECT_EQ(InkIn(f, 100, 600, 600, 610), 0);
        EXPECT_EQ(InkIn(f, 800, 600, 830, 630), 31 * 31);
        EXPECT_FALSE(f.Ink(900, 650));
        EXPECT_EQ(InkIn(f, 1000, 560, 1008, 719), 0);
    }
    {
        GreyImage img(600, 550, 255);
        FillRect(img, 50, 400, 550, 410, 0);  // a bar in the lower half of the whole frame
        FillRect(img, 280, 200, 300, 230, 0);
        Frame f(img);
        PenMarkRect rect{-1, 0, 0, 0};
        EXPECT_EQ(ClearPenBody(f.image.Mutable(), &rect), 1);
        EXPECT_EQ(rect.left, 50);
        EXPECT_EQ(rect.top, 549 - 400);
        EXPECT_EQ(InkIn(f, 50, 400, 550, 410), 0);
        EXPECT_EQ(InkIn(f, 280, 200, 300, 230), 21 * 31);
    }
}

TEST(LabelPenComponents, EightConnectedComponentsWithBoxesAndCounts) {
    GreyImage img(40, 20, 255);
    FillRect(img, 2, 2, 6, 4, 0);    // A: 15 pixels
    img.at(7, 5) = 0;                // diagonal to A: joins it
    FillRect(img, 20, 3, 20, 12, 0);  // B: a V joined at the bottom
    FillRect(img, 26, 3, 26, 12, 0);
    FillRect(img, 20, 13, 26, 13, 0);
    BITMAPPTR dib = GreyToDib1(img);
    std::vector<int16_t> labels(40 * 20, 0);
    std::unique_ptr<layout::LayoutNode[]> pool(new layout::LayoutNode[kPenPoolNodes]());
    layout::LayoutTree tree{};
    ASSERT_EQ(layout::LayoutTreeInit(pool.get(), &tree, kPenPoolNodes, kPenPoolNodes, kPenPoolGrowth), 1);
    ASSERT_EQ(LabelPenComponents(&tree, labels.data(), dib), kLabelFound);
    std::free(dib.header);
    layout::LayoutNode* block = layout::LayoutTreeFirstBlock(&tree);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->metricValue, 4u);  // labels 1-3 were handed out
    std::vector<layout::LayoutNode*> comps;
    for (layout::LayoutNode* n = block->firstChild->firstChild; n; n = n->next) comps.push_back(n);
    ASSERT_EQ(comps.size(), 2u);
    EXPECT_EQ(comps[0]->box, (base::Rect16{2, 5, 7, 2}));
    EXPECT_EQ(PenComponentPixels(*comps[0]), 16u);
    EXPECT_EQ(comps[1]->box, (base::Rect16{20, 13, 26, 3}));
    EXPECT_EQ(PenComponentPixels(*comps[1]), 27u);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            const int16_t l = labels[size_t(y * 40 + x)];
            if (img.at(x, y) == 0)
                EXPECT_EQ(l, x < 10 ? PenComponentLabel(*comps[0]) : PenComponentLabel(*comps[1])) << x << "," << y;
            else
                EXPECT_EQ(l, 0);
        }

    // The map need not be cleared first: every entry is written, paper as 0,
    // so a map full of stale labels ends as the cleared one did.
    BITMAPPTR again = GreyToDib1(img);
    std::vector<int16_t> stale(40 * 20, int16_t(-7));
    for (size_t i = 0; i < stale.size(); i += 3) stale[i] = int16_t(i % 5);
    std::unique_ptr<layout::LayoutNode[]> pool2(new layout::LayoutNode[kPenPoolNodes]());
    layout::LayoutTree tree2{};
    ASSERT_EQ(layout::LayoutTreeInit(pool2.get(), &tree2, kPenPoolNodes, kPenPoolNodes, kPenPoolGrowth), 1);
    ASSERT_EQ(LabelPenComponents(&tree2, stale.data(), again), kLabelFound);
    std::free(again.header);
    EXPECT_EQ(stale, labels);
}

// Random ink on frames whose widths end inside a byte, on a byte and on a
// 64-pixel word: the labels split the ink exactly as a plain 8-connected
// flood does, and each component counts its pixels.
TEST(LabelPenComponents, LabelsMatchAPlainFloodAcrossRowWidths) {
    std::mt19937 rng(5);
    for (int w : {1, 7, 8, 9, 63, 64, 65, 127, 130, 201}) {
        for (int density : {10, 45, 80}) {
            SCOPED_TRACE(testing::Message() << "width " << w << ", ink " << density << " %");
            const int h = 23;
            GreyImage img(w, h, 255);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (int(rng() % 100) < density) img.at(x, y) = 0;
            BITMAPPTR dib = GreyToDib1(img);
            std::vector<int16_t> labels(size_t(w) * h, int16_t(-1));
            std::unique_ptr<layout::LayoutNode[]> pool(new layout::LayoutNode[kPenPoolNodes]());
            layout::LayoutTree tree{};
            ASSERT_EQ(layout::LayoutTreeInit(pool.get(), &tree, kPenPoolNodes, kPenPoolNodes, kPenPoolGrowth), 1);
            const int rc = LabelPenComponents(&tree, labels.data(), dib);
            std::free(dib.header);
            // The plain flood: component numbers by first pixel in row order.
            std::vector<int> flood(size_t(w) * h, 0);
            std::vector<int> sizes(1, 0);
            for (int y0 = 0; y0 < h; ++y0)
                for (int x0 = 0; x0 < w; ++x0) {
                    if (img.at(x0, y0) != 0 || flood[size_t(y0) * w + x0] != 0) continue;
                    const int id = int(sizes.size());
                    sizes.push_back(0);
                    std::vector<std::pair<int, int>> todo{{x0, y0}};
                    flood[size_t(y0) * w + x0] = id;
                    while (!todo.empty()) {
                        const auto [x, y] = todo.back();
                        todo.pop_back();
                        ++sizes[size_t(id)];
                        for (int dy = -1; dy <= 1; ++dy)
                            for (int dx = -1; dx <= 1; ++dx) {
                                const int nx = x + dx, ny = y + dy;
                                if (nx < 0 || ny < 0 || nx >= w || ny >= h || img.at(nx, ny) != 0) continue;
                                int& f = flood[size_t(ny) * w + nx];
                                if (f == 0) {
                                    f = id;
                                    todo.push_back({nx, ny});
                                }
                            }
                    }
                }
            if (sizes.size() == 1) {
                EXPECT_EQ(rc, kLabelNone);
                continue;
            }
            ASSERT_EQ(rc, kLabelFound);
            // One label per flood component and one component per label.
            std::map<int, int16_t> labelOf;
            std::map<int16_t, int> floodOf;
            for (int i = 0; i < w * h; ++i) {
                if (flood[size_t(i)] == 0) {
                    EXPECT_EQ(labels[size_t(i)], 0) << i;
                    continue;
                }
                ASSERT_GT(labels[size_t(i)], 0) << i;
                const auto [a, newA] = labelOf.emplace(flood[size_t(i)], labels[size_t(i)]);
                const auto [b, newB] = floodOf.emplace(labels[size_t(i)], flood[size_t(i)]);
                EXPECT_EQ(a->second, labels[size_t(i)]) << i;
                EXPECT_EQ(b->second, flood[size_t(i)]) << i;
            }
            std::map<int16_t, uint32_t> pixels;
            layout::LayoutNode* block = layout::LayoutTreeFirstBlock(&tree);
            ASSERT_NE(block, nullptr);
            for (layout::LayoutNode* n = block->firstChild->firstChild; n; n = n->next)
                pixels[PenComponentLabel(*n)] = PenComponentPixels(*n);
            EXPECT_EQ(pixels.size(), sizes.size() - 1);
            for (const auto& [id, label] : labelOf) EXPECT_EQ(pixels[label], uint32_t(sizes[size_t(id)])) << label;
        }
    }
}

// Random blobs and bars on frames of random size: the passes answer 0 or 1,
// report a rectangle inside the frame and touch no memory outside it.
TEST(RemovePenMark, RandomFramesRunClean) {
    uint32_t seed = 88172645u;
    auto next = [&seed](uint32_t n) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return int(seed % n);
    };
    for (int iter = 0; iter < 12; ++iter) {
        SCOPED_TRACE(iter);
        const int w = 300 + next(1000), h = 200 + next(600);
        GreyImage img(w, h, 255);
        for (int k = 0; k < 60; ++k) {
            const int x0 = next(w), y0 = next(h);
            FillRect(img, x0, y0, std::min(w - 1, x0 + next(40)), std::min(h - 1, y0 + next(40)), 0);
        }
        for (int k = 0; k < 3; ++k) {
            const int y0 = next(h);
            FillRect(img, next(w / 4), y0, w - 1 - next(w / 4), std::min(h - 1, y0 + 3 + next(15)), 0);
        }
        Frame f(img);
        PenMarkRect rect{0, 0, 0, 0};
        const int r = RemovePenMark(f.image.Mutable(), 5 | base::kModePenCamera, &rect);
        EXPECT_TRUE(r == 0 || r == 1);
        if (rect.left >= 0 && r == 1) {
            EXPECT_LE(rect.right, w - 1);
            EXPECT_LE(rect.top, h - 1);
            EXPECT_GE(rect.top, rect.bottom);
        } else {
            EXPECT_EQ(rect.left, -1);
        }
    }
}

// The pen road: a grey camera-like still binarised on the pen-camera path,
// then the pen mark removed. The pen edge is a 6-row dark stroke here (a
// thick flat bar would leave an unfilled hole in its activity region whose
// dark boundary turns the region's polarity). The edge is found where it
// was drawn and the text line above it stays.
TEST(RemovePenMark, BinarisedCameraStill) {
    GreyImage img(kW, kH, 205);
    TextCoverage text = RenderTextCoverage("quip pop pup", FindFont("DejaVuSans.ttf"), 40);
    DrawCoverage(img, text, 470, kBaseline - text.baseline, 35, 205);
    const int edgeBottom = kBarTop + 5;
    FillRect(img, 60, kBarTop, kW - 61, edgeBottom, 25);
    FillRect(img, 250, kBarBottom + 14, 1030, kH - 1, 40);
    img = Blur(img, 1);
    AddNoise(img, 6);
    BITMAPPTR grey = GreyToDib8(img);
    const ClipPoint a{0, 0}, b{kW - 1, kH - 1};
    const int64_t size = BinarizeRegion(&grey, nullptr, nullptr, a, b, false, true, base::kPathPenCamera);
    ASSERT_GT(size, 0);
    std::unique_ptr<uint8_t[]> work(new uint8_t[size_t(size)]);
    Frame f(GreyImage(kW, kH, 255));
    ASSERT_EQ(BinarizeRegion(&grey, f.image.Mutable(), work.get(), a, b, false, true, base::kPathPenCamera), 0);
    std::free(grey.header);
    WritePng("pen_mark_camera_binarised.png", FrameToGrey(f));
    const int64_t textInk = InkIn(f, 0, 0, kW - 1, kBaseline);
    EXPECT_GT(textInk, 2000);
    PenMarkRect rect{0, 0, 0, 0};
    EXPECT_EQ(RemovePenMark(f.image.Mutable(), 5 | base::kModePenCamera, &rect), 1);
    WritePng("pen_mark_camera_output.png", FrameToGrey(f));
    EXPECT_GE(rect.left, 0);
    EXPECT_NEAR(rect.top, kH - 1 - kBarTop, 2);
    EXPECT_NEAR(rect.bottom, kH - 1 - edgeBottom, 2);
    EXPECT_EQ(InkIn(f, 0, kBarTop + 2, kW - 1, kH - 1), 0);
    EXPECT_GE(InkIn(f, 0, 0, kW - 1, kBaseline) * 100, textInk * 98);
}

// The bundled camera still, as the pen road cuts it around the default pen
// point (640, 580): rows 380-700, binarised on the pen-camera path, then the
// pen mark removed. The text lines above the pen's thick dark edge come out
// as solid strokes (not outlines), the edge and the body below it are gone.
TEST(RemovePenMark, BundledPenStillKeepsSolidText) {
    const std::string path = std::string(LEXISCOPE_SOURCE_DIR) + "/data/samples/pen_still.jpg";
    BITMAPPTR* still = base::ReadJpegFile(path.c_str(), 1, 1);
    ASSERT_NE(still, nullptr) << path;
    const std::unique_ptr<BITMAPPTR, void (*)(BITMAPPTR*)> owner(still, base::FreeJpegImage);
    const GreyImage grey = DibToGrey(*still);
    ASSERT_EQ(grey.width, kW);
    ASSERT_EQ(grey.height, kH);
    constexpr int kWindowTop = 380, kWindowBottom = 700, kWindowRows = kWindowBottom - kWindowTop + 1;
    constexpr int kTextRows = 215;  // the window's rows above the pen edge (which starts at row 224)
    const ClipPoint a{0, kWindowTop}, b{kW - 1, kWindowBottom};
    const int64_t size = BinarizeDibWithPath(still, nullptr, nullptr, a, b, false, base::kPathPenCamera);
    ASSERT_GT(size, 0);
    std::unique_ptr<uint8_t[]> work(new uint8_t[size_t(size)]);
    Frame f(GreyImage(kW, kWindowRows, 255));
    ASSERT_EQ(BinarizeDibWithPath(still, f.image.Mutable(), work.get(), a, b, false, base::kPathPenCamera), 0);
    WritePng("pen_mark_still_binarised.png", FrameToGrey(f));
    PenMarkRect rect{0, 0, 0, 0};
    EXPECT_EQ(RemovePenMark(f.image.Mutable(), 5 | base::kModePenCamera, &rect), 1);
    WritePng("pen_mark_still_output.png", FrameToGrey(f));
    // The bar: the top edge of the dark band, rows 224-227 of the window.
    EXPECT_GE(rect.left, 0);
    EXPECT_NEAR(rect.top, kWindowRows - 1 - 224, 2);
    int64_t dark = 0, darkInk = 0, light = 0, lightInk = 0;
    for (int y = 0; y < kTextRows; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint8_t g = grey.at(x, kWindowTop + y);
            if (g < 80) {
                ++dark;
                darkInk += f.Ink(x, y);
            } else if (g > 170) {
                ++light;
                lightInk += f.Ink(x, y);
            }
        }
    ASSERT_GT(dark, 10000);
    // Figures of this still (the output was looked at as a PNG): 97.9 % of
    // the dark pixels are ink, no light pixel is.
    EXPECT_GE(double(darkInk) / double(dark), 0.97);
    EXPECT_EQ(lightInk, 0);
    EXPECT_EQ(InkIn(f, 0, kTextRows + 3, kW - 1, kWindowRows - 1), 0);
}

// Combs of 2,000 teeth each: every tooth takes a label and the teeth merge
// into one node, so the 16-bit labels run out long before the nodes. The
// labelling fails and the pass leaves the frame unchanged instead of wrapping
// labels into negative numbers.
TEST(ClearPenBody, RunningOutOfLabelsLeavesTheFrameUnchanged) {
    const int w = 4004, h = 640;
    GreyImage img(w, h, 255);
    for (int comb = 0; comb < 17; ++comb) {
        const int y = 560 + 4 * comb;
        for (int t = 0; t < 2000; ++t) img.at(2 + 2 * t, y) = 0;
        FillRect(img, 2, y + 1, 2 + 2 * 1999, y + 1, 0);
    }
    // The labelling alone.
    {
        BITMAPPTR dib = GreyToDib1(img);
        std::vector<int16_t> labels(size_t(w) * h, 0);
        std::unique_ptr<layout::LayoutNode[]> pool(new layout::LayoutNode[kPenPoolNodes]());
        layout::LayoutTree tree{};
        ASSERT_EQ(layout::LayoutTreeInit(pool.get(), &tree, kPenPoolNodes, kPenPoolNodes, kPenPoolGrowth), 1);
        EXPECT_EQ(LabelPenComponents(&tree, labels.data(), dib), kLabelFailed);
        EXPECT_EQ(layout::LayoutTreeFirstBlock(&tree), nullptr);
        std::free(dib.header);
    }
    Frame before(img), f(img);
    PenMarkRect rect{-1, 0, 0, 0};
    EXPECT_EQ(ClearPenBody(f.image.Mutable(), &rect), 0);
    EXPECT_EQ(rect.left, -1);
    EXPECT_EQ(f.Bytes(), before.Bytes());
}
