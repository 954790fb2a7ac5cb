// Skewed screen text: the slope measured around the point, the copy turned
// level about the point, and boxes of that copy turned back.
#include "engine/image/text_skew.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/base/bitmap.h"
#include "tests/image/grey_rows_support.h"
#include "tools/render/render.h"

using namespace lexiscope;
using namespace lexiscope::image;
namespace ts = lexiscope::testsupport;

namespace {

// Five lines of 12 px screen text, 16 rows apart, on a white page; the
// point in the middle of the middle line.
using Page = ts::PointedPage;

Page TextPage() {
    const std::string font = ts::FindFont("DejaVuSans.ttf");
    EXPECT_FALSE(font.empty());
    Page page{ts::GreyImage(600, 120, 255), 300, 0};
    for (int line = 0; line < 5; ++line) {
        const ts::TextCoverage cover =
            ts::RenderTextCoverage("options that change how the file is written and read back", font, 12);
        ts::DrawCoverage(page.grey, cover, 8, 14 + 16 * line, 20, 255);
        if (line == 2) page.y = 14 + 16 * line + cover.coverage.height / 2;
    }
    return page;
}

int Skew(const ts::CallerRows& rows, int x, int y) {
    return MeasureTextSkew(rows.width(), rows.height(), rows.depth(), rows.dib.bits, x, y);
}

}  // namespace

TEST(TextSkew, TheSlopeOfTurnedTextIsMeasuredAndLevelTextIsLeftAlone) {
    if (ts::FindFont("DejaVuSans.ttf").empty()) GTEST_SKIP() << "DejaVuSans.ttf is not installed";
    const Page page = TextPage();
    // Turned by d degrees (counter-clockwise on screen) about the page's
    // centre, a line falls 1000 tan(d) rows per 1000 columns to the left:
    // slope -1000 tan(d). Below a quarter of a degree the page counts as level.
    for (const double degrees : {0.0, 0.1, -0.1, 0.4, -0.4, 1.0, -1.0, 2.0, -2.0, 2.8, -2.8}) {
        SCOPED_TRACE(degrees);
        const ts::GreyImage turned = ts::Rotate(page.grey, degrees, 255);
        const int slope = int(std::lround(-1000.0 * std::tan(degrees * M_PI / 180)));
        const int expected = std::abs(slope) < kLeastSkew ? 0 : slope;
        for (const bool colour : {false, true}) {
            EXPECT_NEAR(Skew(ts::CallerRows(turned, colour), page.x, page.y), expected, 3) << (colour ? "colour" : "grey");
        }
    }
}

TEST(TextSkew, PagesWithoutDarkTextAndBadArgumentsMeasureLevel) {
    if (ts::FindFont("DejaVuSans.ttf").empty()) GTEST_SKIP() << "DejaVuSans.ttf is not installed";
    const Page page = TextPage();
    const ts::GreyImage turned = ts::Rotate(page.grey, 2.0, 255);
    ts::GreyImage inverted = turned;  // light text on dark paper
    for (uint8_t& v : inverted.pixels) v = uint8_t(255 - v);
    EXPECT_EQ(Skew(ts::CallerRows(inverted), page.x, page.y), 0);
    EXPECT_EQ(Skew(ts::CallerRows(ts::GreyImage(600, 120, 255)), page.x, page.y), 0);
    const ts::CallerRows rows(turned);
    EXPECT_NE(Skew(rows, page.x, page.y), 0);
    EXPECT_EQ(Skew(rows, 600, page.y), 0);
    EXPECT_EQ(Skew(rows, page.x, -1), 0);
    EXPECT_EQ(MeasureTextSkew(600, 120, 8, nullptr, page.x, page.y), 0);
    EXPECT_EQ(MeasureTextSkew(600, 120, 16, rows.dib.bits, page.x, page.y), 0);
    EXPECT_EQ(LevelledGrey(600, 120, 16, rows.dib.bits, page.x, page.y, 35), nullptr);
}

TEST(TextSkew, TheLevelledCopyKeepsThePointAndMeasuresLevel) {
    if (ts::FindFont("DejaVuSans.ttf").empty()) GTEST_SKIP() << "DejaVuSans.ttf is not installed";
    const Page page = TextPage();
    for (const double degrees : {2.0, -1.5}) {
        SCOPED_TRACE(degrees);
        const ts::GreyImage turned = ts::Rotate(page.grey, degrees, 255);
        const ts::CallerRows rows(turned);
        const int slope = Skew(rows, page.x, page.y);
        ASSERT_NE(slope, 0);
        const std::unique_ptr<uint8_t[]> level = LevelledGrey(600, 120, 8, rows.dib.bits, page.x, page.y, slope);
        ASSERT_NE(level, nullptr);
        const ts::GreyImage out = ts::GreyOfRows(level.get(), 600, 120);
        EXPECT_EQ(out.at(page.x, page.y), turned.at(page.x, page.y));
        EXPECT_EQ(Skew(ts::CallerRows(out), page.x, page.y), 0);
        // The stride's padding and what lies beyond the picture are paper.
        for (int64_t x = 600; x < base::DibRowStride(600, 8); ++x) EXPECT_EQ(level[size_t(x)], 0xFF);
    }
}

TEST(TextSkew, BoxesOfTheLevelledCopyTurnBackIntoThePicture) {
    struct Case {
        const char* what;
        int slope;
        int box[4];       // left, top, right, bottom of the levelled copy
        int expected[4];  // in the picture
    };
    // The point (300, 60); slope 35 (about two degrees): cos 0.99939, sin 0.03498.
    const Case cases[] = {
        {"level", 0, {280, 55, 320, 65}, {280, 55, 320, 65}},
        {"box about the point", 35, {280, 55, 320, 65}, {279, 54, 321, 66}},
        {"box far right of the point", 35, {480, 55, 520, 65}, {479, 61, 521, 73}},
        {"box past the picture's edges", -35, {0, 0, 599, 119}, {0, 0, 599, 119}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int l = c.box[0], t = c.box[1], r = c.box[2], b = c.box[3];
        BoxBeforeLevelling(c.slope, 300, 60, 600, 120, l, t, r, b);
        EXPECT_EQ(l, c.expected[0]);
        EXPECT_EQ(t, c.expected[1]);
        EXPECT_EQ(r, c.expected[2]);
        EXPECT_EQ(b, c.expected[3]);
    }
}
