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

TEST(Render, FontFaceDrawsOneCharacterWithItsPlaceOnTheLine) {
    const std::string font = FindFont("DejaVuSans.ttf");
    ASSERT_FALSE(font.empty());
    const FontFace face(font);
    ASSERT_TRUE(face.IsOpen());
    GlyphCoverage x, p;
    ASSERT_TRUE(face.DrawGlyph('x', 40, x));
    ASSERT_TRUE(face.DrawGlyph('p', 40, p));
    EXPECT_GT(x.coverage.width, 0);
    EXPECT_EQ(x.coverage.pixels.size(), size_t(x.coverage.width) * size_t(x.coverage.height));
    EXPECT_GT(x.advance, x.coverage.width / 2);
    // x sits on the baseline (at most a row of antialiasing below it); p's
    // descender goes well below it.
    EXPECT_LE(x.coverage.height - x.top, 1);
    EXPECT_GT(p.coverage.height - p.top, 5);
    // The same character as a one-letter text line: the same ink box.
    const TextCoverage line = RenderTextCoverage("x", font, 40);
    ASSERT_EQ(line.glyphBoxes.size(), 1u);
    GreyImage inverted(x.coverage.width, x.coverage.height, 0);
    for (size_t i = 0; i < inverted.pixels.size(); ++i) inverted.pixels[i] = uint8_t(255 - x.coverage.pixels[i]);
    const Box own = InkBox(inverted, 128);
    const Box& inLine = line.glyphBoxes[0];
    EXPECT_EQ(own.right - own.left, inLine.right - inLine.left);
    EXPECT_EQ(own.bottom - own.top, inLine.bottom - inLine.top);

    GlyphCoverage none;
    EXPECT_FALSE(face.Has(0));
    EXPECT_FALSE(face.DrawGlyph(' ', 40, none));      // no ink
    EXPECT_FALSE(face.DrawGlyph(0x4E00, 40, none));   // not in the face
    const FontFace missing("/nonexistent/font.ttf");
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_FALSE(missing.DrawGlyph('x', 40, none));
}

TEST(Render, CodePageBytesToUnicode) {
    struct Case {
        const char* page;
        uint8_t byte;
        uint32_t codePoint;
    };
    const Case cases[] = {
        {"CP1252", 0x41, 0x41},  {"CP1252", 0x80, 0x20AC}, {"CP1252", 0xE9, 0xE9},   {"CP1252", 0x81, 0},
        {"CP1250", 0xB3, 0x142}, {"CP1251", 0xC0, 0x410},  {"CP1253", 0xC1, 0x391}, {"CP1254", 0xFD, 0x131},
        {"NO-SUCH-PAGE", 0x41, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CodePageByteToUnicode(c.page, c.byte), c.codePoint) << c.page << " " << int(c.byte);
}
