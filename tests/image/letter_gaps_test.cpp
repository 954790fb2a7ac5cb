// Letter gaps of small text read at double size: light valleys between two
// strokes are cleared from the doubled 1-bit image, nothing else is; and the
// thinner and thicker readings that clear an image's lighter ink or make ink
// of its darker grey.
#include "engine/image/letter_gaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/dib.h"
#include "engine/base/dib_image.h"
#include "engine/base/mode_mask.h"
#include "engine/image/binarize.h"
#include "tools/render/render.h"

using namespace lexiscope;
using namespace lexiscope::image;
namespace ts = lexiscope::testsupport;

namespace {

// A doubled 1-bit image of the given size, every pixel ink.
base::DibImage AllInk(int width, int height) {
    base::BITMAPPTR out{};
    EXPECT_TRUE(base::CreateDib(&out, width, height, 1, 300, 300));
    base::DibImage own(out);
    const int64_t stride = base::DibRowStride(width, 1);
    std::fill(own.Mutable()->bits, own.Mutable()->bits + stride * height, uint8_t(0));
    return own;
}

// The grey picture binarised at double size as a screenshot is.
base::DibImage BinarizeDoubled(const base::BITMAPPTR& grey) {
    const int w = grey.header->width, h = grey.header->height;
    const ClipPoint lo{0, 0}, hi{w - 1, h - 1};
    base::BITMAPPTR out{};
    EXPECT_TRUE(base::CreateDib(&out, 2 * w, 2 * h, 1, 300, 300));
    base::DibImage own(out);
    const int size = BinarizeImageBuffer(w, h, 8, grey.bits, own.Mutable(), nullptr, lo, hi, true,
                                         base::ModePathBits(base::kModeScreenshot));
    EXPECT_GT(size, 0);
    std::unique_ptr<uint8_t[]> work(new uint8_t[size_t(size)]);
    EXPECT_EQ(BinarizeImageBuffer(w, h, 8, grey.bits, own.Mutable(), work.get(), lo, hi, true,
                                  base::ModePathBits(base::kModeScreenshot)),
              0);
    return own;
}

// Adjacent glyphs (boxes in the source's top-down pixels) whose ink is one
// 4-connected piece of the doubled image.
int TouchingPairs(const ts::GreyImage& doubled, const std::vector<ts::Box>& glyphs) {
    const int W = doubled.width, H = doubled.height;
    std::vector<int> label(size_t(W) * H, 0);
    int next = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (doubled.at(x, y) != 0 || label[size_t(y) * W + x]) continue;
            label[size_t(y) * W + x] = ++next;
            std::vector<std::pair<int, int>> stack{{x, y}};
            while (!stack.empty()) {
                const auto [cx, cy] = stack.back();
                stack.pop_back();
                const int nx[4] = {cx + 1, cx - 1, cx, cx}, ny[4] = {cy, cy, cy + 1, cy - 1};
                for (int k = 0; k < 4; ++k) {
                    if (nx[k] < 0 || ny[k] < 0 || nx[k] >= W || ny[k] >= H) continue;
                    const size_t i = size_t(ny[k]) * W + nx[k];
                    if (doubled.pixels[i] != 0 || label[i]) continue;
                    label[i] = next;
                    stack.push_back({nx[k], ny[k]});
                }
            }
        }
    // The labels met inside a glyph's own columns (the box without the columns
    // it shares with its neighbours).
    auto labelsOf = [&](size_t i) {
        std::vector<int> found;
        int left = glyphs[i].left, right = glyphs[i].right;
        if (i > 0) left = std::max(left, glyphs[i - 1].right + 1);
        if (i + 1 < glyphs.size()) right = std::min(right, glyphs[i + 1].left - 1);
        for (int y = 2 * glyphs[i].top; y <= 2 * glyphs[i].bottom + 1; ++y)
            for (int x = 2 * left; x <= 2 * right + 1; ++x)
                if (int l = label[size_t(y) * W + x]; l != 0) found.push_back(l);
        return found;
    };
    int touching = 0;
    for (size_t i = 0; i + 1 < glyphs.size(); ++i) {
        const std::vector<int> a = labelsOf(i), b = labelsOf(i + 1);
        bool shared = false;
        for (int l : a) shared = shared || std::find(b.begin(), b.end(), l) != b.end();
        touching += shared ? 1 : 0;
    }
    return touching;
}

struct Line {
    ts::GreyImage grey;
    std::vector<ts::Box> glyphs;  // top-down pixels of the picture
};

Line DrawLine(const std::string& text, const std::string& fontFile, int pixels) {
    const std::string font = ts::FindFont(fontFile);
    EXPECT_FALSE(font.empty()) << fontFile;
    const ts::TextCoverage cover = ts::RenderTextCoverage(text, font, pixels);
    Line line{ts::GreyImage(cover.coverage.width + 24, cover.coverage.height + 16, 255), {}};
    ts::DrawCoverage(line.grey, cover, 12, 8, 0, 255);
    for (const ts::Box& b : cover.glyphBoxes)
        line.glyphs.push_back(ts::Box{b.left + 12, b.top + 8, b.right + 12, b.bottom + 8});
    return line;
}

}  // namespace

// One light column of grey v between two black bars, 8 rows high: doubled,
// its middle column is cleared when v is lighter than the bars by the depth.
TEST(LetterGaps, ALightColumnBetweenTwoStrokesIsCleared) {
    struct Case {
        int gap;
        bool cleared;
    } cases[] = {{255, true}, {160, true}, {70, true}, {60, false}, {20, false}, {0, false}};
    for (const Case& c : cases) {
        ts::GreyImage grey(12, 8, 255);
        for (int y = 0; y < 8; ++y)
            for (int x = 2; x <= 9; ++x) grey.at(x, y) = x == 5 ? uint8_t(c.gap) : 0;
        base::BITMAPPTR src = ts::GreyToDib8(grey);
        std::unique_ptr<uint8_t, decltype(&std::free)> hold(reinterpret_cast<uint8_t*>(src.header), &std::free);
        base::DibImage doubled = AllInk(24, 16);
        const int n = KeepLetterGaps(12, 8, 8, src.bits, doubled.Mutable());
        const ts::GreyImage out = ts::DibToGrey(doubled.Record());
        SCOPED_TRACE(c.gap);
        // Rows 2 to 11 of the doubled image are interpolated from four source
        // rows of the bars; the column of the gap pixel itself is 10.
        EXPECT_EQ(out.at(10, 8), c.cleared ? 255 : 0);
        EXPECT_EQ(out.at(8, 8), 0);   // the bars stay ink
        EXPECT_EQ(out.at(12, 8), 0);
        EXPECT_EQ(out.at(2, 8), 0);   // so does the paper that was marked ink
        EXPECT_EQ(n > 0, c.cleared);
        // Every cleared pixel lies in the gap's column, or beside it in the
        // rows the enlargement copies rather than interpolates.
        int clearedInColumn = 0, clearedBeside = 0, clearedElsewhere = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x) {
                if (out.at(x, y) != 255) continue;
                const bool copiedRow = y < 4 || y >= 14;  // the top two and bottom source row
                ++(x == 10 ? clearedInColumn : x == 11 && copiedRow ? clearedBeside : clearedElsewhere);
            }
        EXPECT_EQ(clearedElsewhere, 0);
        EXPECT_EQ(clearedBeside, c.cleared ? 6 : 0);
        EXPECT_EQ(clearedInColumn, c.cleared ? 16 : 0);
        EXPECT_EQ(n, clearedInColumn + clearedBeside);
    }
}

// The edge of a single stroke is not a valley: nothing is cleared.
TEST(LetterGaps, TheEdgesOfAStrokeStayInk) {
    ts::GreyImage grey(16, 8, 255);
    for (int y = 0; y < 8; ++y)
        for (int x = 5; x <= 9; ++x) grey.at(x, y) = x == 5 || x == 9 ? 128 : 0;
    base::BITMAPPTR src = ts::GreyToDib8(grey);
    std::unique_ptr<uint8_t, decltype(&std::free)> hold(reinterpret_cast<uint8_t*>(src.header), &std::free);
    base::DibImage doubled = AllInk(32, 16);
    EXPECT_EQ(KeepLetterGaps(16, 8, 8, src.bits, doubled.Mutable()), 0);
    const ts::GreyImage out = ts::DibToGrey(doubled.Record());
    for (uint8_t p : out.pixels) ASSERT_EQ(p, 0);
}

// A doubled small line in training-half faces: the letters the binariser
// joins across their one-pixel gaps come apart.
TEST(LetterGaps, ADoubledSmallLineKeepsItsLettersApart) {
    struct Case {
        const char* font;
        int pixels;
        int touchingBefore, touchingAfter;
    } cases[] = {
        {"DejaVuSerif.ttf", 11, 6, 4},
        {"NotoSerif-Regular.ttf", 11, 4, 2},
        {"LiberationSerif-Regular.ttf", 13, 3, 0},  // every letter apart
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        const Line line = DrawLine("return turn to available", c.font, c.pixels);
        base::BITMAPPTR src = ts::GreyToDib8(line.grey);
        std::unique_ptr<uint8_t, decltype(&std::free)> hold(reinterpret_cast<uint8_t*>(src.header), &std::free);
        base::DibImage doubled = BinarizeDoubled(src);
        const int before = TouchingPairs(ts::DibToGrey(doubled.Record()), line.glyphs);
        ASSERT_GT(KeepLetterGaps(line.grey.width, line.grey.height, 8, src.bits, doubled.Mutable()), 0);
        const int after = TouchingPairs(ts::DibToGrey(doubled.Record()), line.glyphs);
        EXPECT_EQ(before, c.touchingBefore);
        EXPECT_EQ(after, c.touchingAfter);
    }
}

// Arguments that do not fit together leave the image as it is.
TEST(LetterGaps, RefusesImagesThatDoNotMatch) {
    ts::GreyImage grey(12, 8, 255);
    base::BITMAPPTR src = ts::GreyToDib8(grey);
    std::unique_ptr<uint8_t, decltype(&std::free)> hold(reinterpret_cast<uint8_t*>(src.header), &std::free);
    base::DibImage wrongSize = AllInk(22, 16);
    EXPECT_EQ(KeepLetterGaps(12, 8, 8, src.bits, wrongSize.Mutable()), -1);
    base::DibImage doubled = AllInk(24, 16);
    EXPECT_EQ(KeepLetterGaps(12, 8, 1, src.bits, doubled.Mutable()), -1);
    EXPECT_EQ(KeepLetterGaps(12, 8, 8, nullptr, doubled.Mutable()), -1);
    EXPECT_EQ(KeepLetterGaps(12, 8, 8, src.bits, nullptr), -1);
    const ts::GreyImage out = ts::DibToGrey(doubled.Record());
    for (uint8_t p : out.pixels) ASSERT_EQ(p, 0);
}

// The valley marks, taken sixteen pixels at a time, are the pixel rule's:
// on greys built from values around the depth's edges, at widths below,
// at and past the vector steps, every pixel of an all-ink image is cleared
// exactly where the rule holds.
TEST(LetterGaps, ValleysFollowThePixelRuleAtEveryWidth) {
    const uint8_t values[] = {0, 60, 63, 64, 127, 128, 190, 191, 192, 254, 255};
    uint32_t seed = 12345;
    auto next = [&]() {
        seed = seed * 1103515245u + 12345u;
        return values[(seed >> 16) % sizeof values];
    };
    for (const int width : {3, 5, 9, 16, 23, 24, 25, 40, 41, 70, 133}) {
        SCOPED_TRACE(width);
        const int height = 5;
        ts::GreyImage grey(width, height, 255);
        for (uint8_t& p : grey.pixels) p = next();
        base::BITMAPPTR dib = ts::GreyToDib8(grey);
        std::unique_ptr<uint8_t, decltype(&std::free)> hold(reinterpret_cast<uint8_t*>(dib.header), &std::free);
        LetterGapValleys valleys;
        ASSERT_TRUE(valleys.Reserve(width, height));
        valleys.Mark(dib);
        base::DibImage image = AllInk(width, height);
        const int cleared = valleys.Clear(image.Mutable());
        const ts::GreyImage out = ts::DibToGrey(image.Record());
        int expected = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                bool valley = false;
                if (x >= 2 && x < width - 2) {
                    const int v = grey.at(x, y);
                    valley = v >= grey.at(x - 1, y) && v >= grey.at(x + 1, y) &&
                             v - std::max(grey.at(x - 2, y), grey.at(x + 2, y)) >= kLetterGapDepth;
                }
                expected += valley ? 1 : 0;
                ASSERT_EQ(out.at(x, y), valley ? 255 : 0) << x << "," << y;
            }
        EXPECT_EQ(cleared, expected);
        if (width >= 40) {
            EXPECT_GT(expected, 0);
        }
    }
}

// Valleys marked on the binariser's own doubled grey, as it goes by, clear
// exactly the pixels KeepLetterGaps clears after it; the binarisation itself
// is the same with or without the tap.
TEST(LetterGaps, TheBinarisersDoubledGreyGivesTheSameImage) {
    struct Case {
        const char* font;
        int pixels;
        int cleared;
    } cases[] = {
        {"DejaVuSerif.ttf", 11, 4},
        {"NotoSerif-Regular.ttf", 11, 2},
        {"LiberationSerif-Regular.ttf", 13, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        const Line line = DrawLine("return turn to available", c.font, c.pixels);
        base::BITMAPPTR src = ts::GreyToDib8(line.grey);
        std::unique_ptr<uint8_t, decltype(&std::free)> hold(reinterpret_cast<uint8_t*>(src.header), &std::free);
        const int w = line.grey.width, h = line.grey.height;
        base::DibImage after = BinarizeDoubled(src);
        const ts::GreyImage plain = ts::DibToGrey(after.Record());
        const int kept = KeepLetterGaps(w, h, 8, src.bits, after.Mutable());
        ASSERT_GT(kept, 0);

        LetterGapValleys valleys;
        ASSERT_TRUE(valleys.Reserve(2 * w, 2 * h));
        EXPECT_EQ(valleys.Clear(after.Mutable()), -1);  // nothing marked yet
        base::BITMAPPTR out{};
        ASSERT_TRUE(base::CreateDib(&out, 2 * w, 2 * h, 1, 300, 300));
        base::DibImage tapped(out);
        const ClipPoint lo{0, 0}, hi{w - 1, h - 1};
        const int pathBits = base::ModePathBits(base::kModeScreenshot);
        const int size = BinarizeImageBuffer(w, h, 8, src.bits, tapped.Mutable(), nullptr, lo, hi, true, pathBits);
        ASSERT_GT(size, 0);
        std::unique_ptr<uint8_t[]> work(new uint8_t[size_t(size)]);
        ASSERT_EQ(BinarizeImageBufferWithTap(w, h, 8, src.bits, tapped.Mutable(), work.get(), lo, hi, true, pathBits,
                                             valleys.Tap()),
                  0);
        EXPECT_EQ(ts::DibToGrey(tapped.Record()).pixels, plain.pixels);
        EXPECT_EQ(valleys.Clear(tapped.Mutable()), kept);
        EXPECT_EQ(ts::DibToGrey(tapped.Record()).pixels, ts::DibToGrey(after.Record()).pixels);
        EXPECT_EQ(kept, c.cleared);
    }
}

// Pages it cannot measure, and arguments that do not fit together, leave the
// image as it is.
TEST(ThinnerInk, RefusesPagesItCannotMeasure) {
    ts::GreyImage blank(12, 8, 255);
    ts::GreyImage dark(12, 8, 0);  // light text on a dark page
    for (int y = 2; y < 6; ++y) dark.at(5, y) = 255;
    ts::GreyImage text(12, 8, 255);
    for (int y = 2; y < 6; ++y) text.at(5, y) = text.at(6, y) = 0;
    struct Case {
        const ts::GreyImage* grey;
        int doubledWidth, bitsPerPixel;
        bool rows, image;
    } cases[] = {
        {&blank, 24, 8, true, true}, {&dark, 24, 8, true, true},  {&text, 22, 8, true, true},
        {&text, 24, 1, true, true},  {&text, 24, 8, false, true}, {&text, 24, 8, true, false},
    };
    for (const Case& c : cases) {
        base::BITMAPPTR src = ts::GreyToDib8(*c.grey);
        std::unique_ptr<uint8_t, decltype(&std::free)> hold(reinterpret_cast<uint8_t*>(src.header), &std::free);
        base::DibImage doubled = AllInk(c.doubledWidth, 16);
        EXPECT_EQ(ThinDoubledInk(12, 8, c.bitsPerPixel, c.rows ? src.bits : nullptr,
                                 c.image ? doubled.Mutable() : nullptr),
                  -1);
        const ts::GreyImage out = ts::DibToGrey(doubled.Record());
        for (uint8_t p : out.pixels) ASSERT_EQ(p, 0);
    }
    // The same text on white is measured.
    base::BITMAPPTR src = ts::GreyToDib8(text);
    std::unique_ptr<uint8_t, decltype(&std::free)> hold(reinterpret_cast<uint8_t*>(src.header), &std::free);
    base::DibImage doubled = AllInk(24, 16);
    EXPECT_GT(ThinDoubledInk(12, 8, 8, src.bits, doubled.Mutable()), 0);
}

// The four ways, on the same grey (a black bar, a column of 150 and one of
// 200 on white): the level is the share of the way from ink (0) to paper
// (255): thinner at double size 6/10 (153) and at the picture's own size 7/10
// (178) clear the ink above it from an all-ink image; thicker at double size
// 6/10 (153) and at its own size 8/10 (204) make ink at or below it on a blank
// one.
TEST(ThinnerInk, EachWayChangesThePixelsOnItsSideOfItsLevel) {
    ts::GreyImage grey(40, 20, 255);
    for (int y = 4; y <= 15; ++y) {
        for (int x = 4; x <= 23; ++x) grey.at(x, y) = 0;
        grey.at(26, y) = grey.at(27, y) = 150;
        grey.at(30, y) = grey.at(31, y) = 200;
    }
    base::BITMAPPTR src = ts::GreyToDib8(grey);
    std::unique_ptr<uint8_t, decltype(&std::free)> hold(reinterpret_cast<uint8_t*>(src.header), &std::free);
    using Change = int (*)(int32_t, int32_t, int, const uint8_t*, base::BITMAPPTR*);
    struct Case {
        const char* name;
        Change change;
        int scale;
        bool startsInk;
        uint8_t bar, grey150, grey200, paper;  // the source pixels' results
    } cases[] = {
        {"thin doubled", ThinDoubledInk, 2, true, 0, 0, 255, 255},
        {"thin", ThinInk, 1, true, 0, 0, 255, 255},
        {"thicken doubled", ThickenDoubledInk, 2, false, 0, 0, 255, 255},
        {"thicken", ThickenInk, 1, false, 0, 0, 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base::DibImage image = AllInk(40 * c.scale, 20 * c.scale);
        if (!c.startsInk) {
            const int64_t bytes = base::DibRowStride(40 * c.scale, 1) * 20 * c.scale;
            std::fill(image.Mutable()->bits, image.Mutable()->bits + bytes, uint8_t(0xFF));
        }
        const int n = c.change(40, 20, 8, src.bits, image.Mutable());
        const ts::GreyImage out = ts::DibToGrey(image.Record());
        // Even rows and columns of a doubled grey are the source's own pixels.
        const int k = c.scale;
        EXPECT_EQ(out.at(10 * k, 8 * k), c.bar);
        EXPECT_EQ(out.at(26 * k, 8 * k), c.grey150);
        EXPECT_EQ(out.at(30 * k, 8 * k), c.grey200);
        EXPECT_EQ(out.at(35 * k, 15 * k), c.paper);
        const auto changed = std::count(out.pixels.begin(), out.pixels.end(), uint8_t(c.startsInk ? 255 : 0));
        EXPECT_EQ(n, static_cast<int>(changed));
        EXPECT_GT(n, 0);
    }
}
