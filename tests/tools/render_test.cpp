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

// Shaped drawing: where the face has a standard ligature, the letters it joins
// are one glyph box counting their characters; faces without it, and the
// unshaped drawing, keep one box per letter.
TEST(Render, ShapedTextDrawsTheFacesLigaturesAsOneGlyph) {
    struct Case {
        const char* font;
        const char* text;
        size_t shapedBoxes;       // glyph boxes of the shaped line
        std::vector<int> chars;   // characters of each shaped box
    };
    const Case cases[] = {
        {"Lato-Regular.ttf", "office", 4, {1, 3, 1, 1}},          // ffi
        {"Carlito-Regular.ttf", "Software", 7, {1, 1, 2, 1, 1, 1, 1}},  // ft
        {"DejaVuSerif.ttf", "first", 4, {2, 1, 1, 1}},            // fi
        {"LiberationSans-Regular.ttf", "office", 6, {1, 1, 1, 1, 1, 1}},  // no ligatures
    };
    for (const Case& c : cases) {
        const std::string font = FindFont(c.font);
        ASSERT_FALSE(font.empty()) << c.font;
        const size_t letters = std::string(c.text).size();
        const TextCoverage plain = RenderTextCoverage(c.text, font, 40);
        EXPECT_EQ(plain.glyphBoxes.size(), letters) << c.font;
        EXPECT_EQ(plain.glyphChars, std::vector<int>(letters, 1)) << c.font;
        const TextCoverage shaped = RenderTextCoverage(c.text, font, 40, 0, Shaping::kLigatures);
        EXPECT_EQ(shaped.glyphBoxes.size(), c.shapedBoxes) << c.font;
        EXPECT_EQ(shaped.glyphChars, c.chars) << c.font;
        for (const Box& b : shaped.glyphBoxes) EXPECT_FALSE(b.empty()) << c.font;
        // The same line, as wide within a few pixels of kerning and ligature widths.
        EXPECT_NEAR(shaped.coverage.width, plain.coverage.width, 6) << c.font;
        EXPECT_EQ(shaped.baseline, plain.baseline) << c.font;
    }
}

TEST(Render, FontFaceShapesARunAndDrawsItsLigatureGlyph) {
    const std::string font = FindFont("Carlito-Regular.ttf");
    ASSERT_FALSE(font.empty());
    const FontFace face(font);
    const std::vector<ShapedGlyph> run = face.Shape("Software", 40);
    ASSERT_EQ(run.size(), 7u);
    const ShapedGlyph& ft = run[2];
    EXPECT_EQ(ft.firstChar, 2);
    EXPECT_EQ(ft.chars, 2);
    EXPECT_NE(ft.glyphIndex, 0u);
    for (size_t i = 1; i < run.size(); ++i) EXPECT_GT(run[i].x, run[i - 1].x);
    GlyphCoverage lig, f, t;
    ASSERT_TRUE(face.DrawGlyphIndex(ft.glyphIndex, 40, lig));
    ASSERT_TRUE(face.DrawGlyph('f', 40, f));
    ASSERT_TRUE(face.DrawGlyph('t', 40, t));
    // One glyph about as wide as f and t side by side, not as one of them.
    EXPECT_GT(lig.coverage.width, std::max(f.coverage.width, t.coverage.width) + 4);
    EXPECT_LE(lig.coverage.width, f.coverage.width + t.coverage.width + 4);
    EXPECT_FALSE(face.DrawGlyphIndex(0, 40, lig));
    EXPECT_TRUE(FontFace("/nonexistent/font.ttf").Shape("fi", 40).empty());
}
