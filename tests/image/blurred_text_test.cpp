// Blurred screen text: the test that tells a blurred picture from a sharp one
// around the point, and the sharpened grey copy read in its place.
#include "engine/image/blurred_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/bitmap.h"
#include "tests/image/grey_rows_support.h"
#include "tools/render/degrade.h"
#include "tools/render/render.h"

using namespace lexiscope;
using namespace lexiscope::image;
namespace ts = lexiscope::testsupport;

namespace {

// Three lines of 12 px screen text on a white page; the point on the middle one.
using Page = ts::PointedPage;

Page TextPage(const std::string& fontFile) {
    const std::string font = ts::FindFont(fontFile);
    EXPECT_FALSE(font.empty()) << fontFile;
    Page page{ts::GreyImage(460, 90, 255), 0, 0};
    for (int line = 0; line < 3; ++line) {
        const ts::TextCoverage cover = ts::RenderTextCoverage("the file could not be opened for writing", font, 12);
        ts::DrawCoverage(page.grey, cover, 10, 12 + 22 * line, 20, 255);
        if (line == 1) {
            page.x = 10 + cover.coverage.width / 2;
            page.y = 12 + 22 + cover.coverage.height / 2;
        }
    }
    return page;
}

bool Blurred(const ts::CallerRows& rows, int x, int y) {
    return LooksBlurred(rows.width(), rows.height(), rows.depth(), rows.dib.bits, x, y);
}

// The largest step between horizontal neighbours in rows y0..y1.
int LargestStep(const ts::GreyImage& g, int y0, int y1) {
    int most = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = 0; x + 1 < g.width; ++x) most = std::max(most, std::abs(g.at(x + 1, y) - g.at(x, y)));
    return most;
}

}  // namespace

TEST(BlurredText, OnlyABlurredPictureAroundThePointIsCalledBlurred) {
    for (const char* face : {"DejaVuSans.ttf", "DejaVuSerif.ttf", "LiberationSans-Regular.ttf"}) {
        SCOPED_TRACE(face);
        if (ts::FindFont(face).empty()) GTEST_SKIP() << face << " is not installed";
        const Page page = TextPage(face);
        struct Case {
            const char* what;
            ts::GreyImage grey;
            bool blurred;
        };
        ts::GreyImage degraded = page.grey;
        ts::Degrade(degraded, 255, ts::NameSeed(face));
        // Sharp text with one pixel in a hundred turned black or white.
        ts::GreyImage specks = page.grey;
        for (size_t i = 37; i < specks.pixels.size(); i += 100) specks.pixels[i] = (i / 100) % 2 ? 0 : 255;
        const Case cases[] = {
            {"sharp screen text", page.grey, false},
            {"box blur of radius 1", ts::Blur(page.grey, 1), true},
            {"blurred, turned, specked", degraded, true},
            {"sharp text with specks", specks, false},
            {"blank page", ts::GreyImage(460, 90, 255), false},
            {"flat grey page", ts::GreyImage(460, 90, 128), false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(Blurred(ts::CallerRows(c.grey), page.x, page.y), c.blurred);
            EXPECT_EQ(Blurred(ts::CallerRows(c.grey, true), page.x, page.y), c.blurred);
        }
    }
}

TEST(BlurredText, ThePointsWindowDecidesAndBadArgumentsAreNotBlurred) {
    if (ts::FindFont("DejaVuSans.ttf").empty()) GTEST_SKIP() << "DejaVuSans.ttf is not installed";
    // Sharp text on the left half, its blurred copy on the right.
    const Page page = TextPage("DejaVuSans.ttf");
    ts::GreyImage wide(1400, 90, 255);
    const ts::GreyImage blurred = ts::Blur(page.grey, 1);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 460; ++x) {
            wide.at(x, y) = page.grey.at(x, y);
            wide.at(900 + x, y) = blurred.at(x, y);
        }
    const ts::CallerRows rows(wide);
    EXPECT_FALSE(Blurred(rows, page.x, page.y));
    EXPECT_TRUE(Blurred(rows, 900 + page.x, page.y));
    // The point outside the picture, no rows, a depth the test does not read.
    EXPECT_FALSE(Blurred(rows, -1, page.y));
    EXPECT_FALSE(Blurred(rows, 900 + page.x, 90));
    EXPECT_FALSE(LooksBlurred(1400, 90, 8, nullptr, 900 + page.x, page.y));
    EXPECT_FALSE(LooksBlurred(1400, 90, 16, rows.dib.bits, 900 + page.x, page.y));
    EXPECT_EQ(SharpenedGrey(1400, 90, 16, rows.dib.bits, page.y), nullptr);
    EXPECT_EQ(SharpenedGrey(0, 90, 8, rows.dib.bits, page.y), nullptr);
}

TEST(BlurredText, TheSharpenedCopySteepensEdgesAndLeavesFlatGreyAlone) {
    if (ts::FindFont("DejaVuSans.ttf").empty()) GTEST_SKIP() << "DejaVuSans.ttf is not installed";
    const Page page = TextPage("DejaVuSans.ttf");
    const ts::GreyImage blurred = ts::Blur(page.grey, 1);
    const ts::CallerRows rows(blurred);
    const int W = blurred.width, H = blurred.height;
    const std::unique_ptr<uint8_t[]> sharp = SharpenedGrey(W, H, 8, rows.dib.bits, page.y);
    ASSERT_NE(sharp, nullptr);
    const ts::GreyImage out = ts::GreyOfRows(sharp.get(), W, H);
    // The text's edges step further (by more than a third) and the sharpened
    // picture is no longer called blurred; the white paper stays white.
    EXPECT_GT(3 * LargestStep(out, 0, H - 1), 4 * LargestStep(blurred, 0, H - 1));
    EXPECT_FALSE(Blurred(ts::CallerRows(out), page.x, page.y));
    EXPECT_EQ(out.at(W - 3, 2), 255);
    // A colour copy gives the same grey; the stride's padding is paper.
    const ts::CallerRows colour(blurred, true);
    const std::unique_ptr<uint8_t[]> fromColour = SharpenedGrey(W, H, 24, colour.dib.bits, page.y);
    ASSERT_NE(fromColour, nullptr);
    EXPECT_EQ(ts::GreyOfRows(fromColour.get(), W, H).pixels, out.pixels);
    const int64_t stride = base::DibRowStride(W, 8);
    for (int64_t x = W; x < stride; ++x) EXPECT_EQ(sharp[size_t(x)], 0xFF);
    // A flat grey page, of an odd width, comes back as it was.
    const ts::GreyImage flat(37, 11, 140);
    const ts::CallerRows flatRows(flat);
    const std::unique_ptr<uint8_t[]> flatSharp = SharpenedGrey(37, 11, 8, flatRows.dib.bits, 5);
    ASSERT_NE(flatSharp, nullptr);
    EXPECT_EQ(ts::GreyOfRows(flatSharp.get(), 37, 11).pixels, flat.pixels);
}

TEST(BlurredText, TheCopyComesBackNearTheDrawnTextAroundThePointOnly) {
    if (ts::FindFont("DejaVuSans.ttf").empty()) GTEST_SKIP() << "DejaVuSans.ttf is not installed";
    // The text page twice, one above the other, far enough apart that the
    // upper copy lies beyond the rows deblurred around a point on the lower.
    const Page page = TextPage("DejaVuSans.ttf");
    const int gap = 2 * kDeblurWindowRows;
    ts::GreyImage drawn(page.grey.width, 2 * page.grey.height + gap, 255);
    for (int y = 0; y < page.grey.height; ++y)
        for (int x = 0; x < page.grey.width; ++x)
            drawn.at(x, y) = drawn.at(x, page.grey.height + gap + y) = page.grey.at(x, y);
    const ts::GreyImage blurred = ts::Blur(drawn, 1);
    const int W = blurred.width, H = blurred.height, pointY = page.grey.height + gap + page.y;
    const std::unique_ptr<uint8_t[]> sharp = SharpenedGrey(W, H, 8, ts::CallerRows(blurred).dib.bits, pointY);
    ASSERT_NE(sharp, nullptr);
    const ts::GreyImage out = ts::GreyOfRows(sharp.get(), W, H);
    const auto distance = [&](const ts::GreyImage& g, int y0, int y1) {
        int64_t sum = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = 0; x < W; ++x) sum += std::abs(g.at(x, y) - drawn.at(x, y));
        return sum;
    };
    // Around the point the copy is nearer the drawn text than the blur is (by
    // a twentieth at least).
    const int lower = page.grey.height + gap;
    EXPECT_LT(20 * distance(out, lower, H - 1), 19 * distance(blurred, lower, H - 1));
    // Beyond the window only lone pixels (specks: the blur leaves a few dips
    // in stroke crossings) differ from the picture; their neighbours do not.
    int changed = 0;
    for (int y = 1; y + 1 < pointY - kDeblurWindowRows; ++y)
        for (int x = 1; x + 1 < W; ++x) {
            if (out.at(x, y) == blurred.at(x, y)) continue;
            ++changed;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (dx != 0 || dy != 0) EXPECT_EQ(out.at(x + dx, y + dy), blurred.at(x + dx, y + dy));
        }
    EXPECT_LT(changed * 200, W * (pointY - kDeblurWindowRows));
}

TEST(BlurredText, TinyPicturesAndPointsAtTheEdgesGiveAWholeCopy) {
    // Pictures narrower than the blur's taps, one row high, and the point's
    // row at the top, at the bottom or beyond the picture: the window is
    // clipped, and a flat picture comes back flat.
    struct Case {
        int width, height, pointY;
    };
    const Case cases[] = {{1, 1, 0}, {2, 3, 0}, {3, 2, 1}, {7, 1, 0}, {5, 200, 199}, {300, 4, -50}, {300, 4, 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " row " + std::to_string(c.pointY));
        const ts::GreyImage flat(c.width, c.height, 90);
        const std::unique_ptr<uint8_t[]> copy = SharpenedGrey(c.width, c.height, 8, ts::CallerRows(flat).dib.bits, c.pointY);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(ts::GreyOfRows(copy.get(), c.width, c.height).pixels, flat.pixels);
    }
}

TEST(BlurredText, ALonePixelIsASpeckAndABlotOfTwoIsNot) {
    // A lone pixel darker or lighter than all its neighbours by 24 grey
    // levels or more goes (at a corner too); one less, or a blot of two
    // pixels, stays and is sharpened.
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> pixels;
        int grey;
        bool kept;
    };
    const Case cases[] = {
        {"black speck", {{9, 5}}, 0, false},
        {"white speck on grey", {{9, 5}}, 164, false},
        {"speck at the corner", {{0, 0}}, 100, false},
        {"one level short of a speck", {{9, 5}}, 117, true},
        {"blot of two pixels", {{9, 5}, {10, 5}}, 60, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ts::GreyImage page(21, 11, 140);
        for (const auto& [x, y] : c.pixels) page.at(x, y) = uint8_t(c.grey);
        const ts::CallerRows rows(page);
        const std::unique_ptr<uint8_t[]> sharp = SharpenedGrey(21, 11, 8, rows.dib.bits, 5);
        ASSERT_NE(sharp, nullptr);
        const ts::GreyImage out = ts::GreyOfRows(sharp.get(), 21, 11);
        const auto [x, y] = c.pixels.front();
        if (c.kept) {
            EXPECT_NE(out.pixels, ts::GreyImage(21, 11, 140).pixels);
            // Sharpened: further from the page's grey than it was drawn.
            EXPECT_GT(std::abs(out.at(x, y) - 140), std::abs(c.grey - 140));
        } else {
            EXPECT_EQ(out.pixels, ts::GreyImage(21, 11, 140).pixels);
        }
    }
}
