// The FreeType renderer of the tests and tools: text lands where it is asked to, and PNGs are written.
#include "tools/render/render.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace lexiscope::testsupport;

TEST(Render, HelloLandsInsideCanvasWithOneBoxPerLetter) {
    std::string font = FindFont("DejaVuSans.ttf");
    ASSERT_FALSE(font.empty());
    Box ink;
    GreyImage img = RenderTextImage("hello", font, 24, 120, 40, 5, 2, 0, 255, &ink);
    EXPECT_FALSE(ink.empty());
    EXPECT_GE(ink.left, 5);
    EXPECT_LT(ink.right, 120);
    TextCoverage t = RenderTextCoverage("hello", font, 24);
    EXPECT_EQ(t.glyphBoxes.size(), 5u);
    lexiscope::base::BITMAPPTR dib = GreyToDib1(img);
    GreyImage back = DibToGrey(dib);
    std::free(dib.header);
    Box b2 = InkBox(back);
    EXPECT_EQ(b2.left, InkBox(img).left);
    EXPECT_TRUE(WritePng("render_hello.png", img));
}
