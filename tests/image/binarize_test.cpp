// Adaptive binarisation: the work-size protocol, clip handling, grey and 1-bit
// inputs, path bits, cancellation and the quality of the ink map on rendered
// text.
#include "engine/base/dib_image.h"
#include "engine/image/binarize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/api/engine_reset.h"
#include "engine/base/dib.h"
#include "engine/base/engine_state.h"
#include "engine/base/mode_mask.h"
#include "engine/image/region_threshold.h"
#include "tools/render/render.h"

using namespace lexiscope;
using namespace lexiscope::image;
using namespace lexiscope::testsupport;
using base::BITMAPPTR;

namespace {

struct Binarised {
    int status = 0;
    int64_t workSize = 0;
    GreyImage image;  // 0 ink, 255 paper
    int32_t xres = 0;
};

// Runs the two-call protocol on a record: size query, exact work buffer (so
// AddressSanitizer sees any overrun), a 1-bit output block, the real call.
Binarised RunBinarize(const BITMAPPTR& src, ClipPoint a, ClipPoint b, bool enlarge, int pathBits,
                      bool sizeTest = true) {
    Binarised r;
    r.workSize = BinarizeRegion(&src, nullptr, nullptr, a, b, enlarge, sizeTest, pathBits);
    if (r.workSize <= 0) {
        r.status = int(r.workSize);
        return r;
    }
    std::unique_ptr<uint8_t[]> work(new uint8_t[size_t(r.workSize)]);
    const int w = std::abs(b.x - a.x) + 1, h = std::abs(b.y - a.y) + 1;
    BITMAPPTR out;
    EXPECT_TRUE(base::CreateDib(&out, enlarge ? 2 * w : w, enlarge ? 2 * h : h, 1, 300, 300));
    base::DibImage own(out);
    r.status = BinarizeRegion(&src, own.Mutable(), work.get(), a, b, enlarge, sizeTest, pathBits);
    if (r.status == 0) {
        r.image = DibToGrey(own.Record());
        r.xres = own.Record().header->xPixelsPerMetre;
    }
    return r;
}

Binarised RunGrey(const GreyImage& img, bool enlarge = false, int pathBits = 0) {
    base::DibImage src(GreyToDib8(img));
    return RunBinarize(src.Record(), {0, 0}, {img.width - 1, img.height - 1}, enlarge, pathBits);
}

std::string Font() { return FindFont("DejaVuSans.ttf"); }

// "hello world" in DejaVu Sans 24 px, ink 30 on paper 200, noise sigma 8, at
// (margin, margin) of a canvas with that margin all round.
struct NoisyText {
    TextCoverage text;
    GreyImage image;
    int margin = 20;
};
NoisyText MakeNoisyHelloWorld(uint8_t ink = 30, uint8_t paper = 200, double sigma = 8) {
    NoisyText t;
    t.text = RenderTextCoverage("hello world", Font(), 24);
    t.image = GreyImage(t.text.coverage.width + 2 * t.margin, t.text.coverage.height + 2 * t.margin, paper);
    DrawCoverage(t.image, t.text, t.margin, t.margin, ink, paper);
    AddNoise(t.image, sigma);
    return t;
}

struct InkShares {
    double glyph = 0;  // share of clean glyph pixels (coverage >= 128) that are ink
    double paper = 0;  // share of paper pixels (no coverage, anywhere) that are ink
};
InkShares MeasureInk(const NoisyText& t, const GreyImage& out) {
    int64_t glyph = 0, glyphInk = 0, paper = 0, paperInk = 0;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const int cx = x - t.margin, cy = y - t.margin;
            const bool inText = cx >= 0 && cy >= 0 && cx < t.text.coverage.width && cy < t.text.coverage.height;
            const uint8_t c = inText ? t.text.coverage.at(cx, cy) : 0;
            const bool ink = out.at(x, y) == 0;
            if (c >= 128) {
                ++glyph;
                glyphInk += ink;
            } else if (c == 0) {
                ++paper;
                paperInk += ink;
            }
        }
    return {double(glyphInk) / double(glyph), double(paperInk) / double(paper)};
}

int64_t CountInk(const GreyImage& img) {
    int64_t n = 0;
    for (uint8_t v : img.pixels) n += v == 0;
    return n;
}

}  // namespace

class BinarizeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        api::ResetEngineStateForTests();
        ASSERT_FALSE(Font().empty());
    }
};

// ---------------------------------------------------------------------------
// Work-buffer protocol
// ---------------------------------------------------------------------------

TEST_F(BinarizeTest, WorkSizeOfA640x200ClipAndExactBufferSuffices) {
    EXPECT_EQ(BinarizationWorkSize({0, 0}, {639, 199}, false), 327752);
    EXPECT_EQ(BinarizationWorkSize({0, 0}, {639, 199}, true), 1282528);

    // A 700 x 260 picture with text; the clip is 640 x 200 at (30, 30).
    GreyImage img = RenderTextImage("work size of a clip", Font(), 28, 700, 260, 60, 90, 20, 210);
    AddNoise(img, 6);
    base::DibImage src(GreyToDib8(img));
    const ClipPoint a{30, 30}, b{669, 229};
    for (bool enlarge : {false, true}) {
        SCOPED_TRACE(enlarge);
        // The size query writes nothing: neither the output block nor anything else.
        std::vector<uint8_t> block(8192, 0xA5);
        BITMAPPTR out;
        out.header = reinterpret_cast<base::DibHeader*>(block.data());
        const int size = BinarizeRegion(src.Mutable(), &out, nullptr, a, b, enlarge, true, 0);
        EXPECT_EQ(size, enlarge ? 1282528 : 327752);
        EXPECT_EQ(std::count(block.begin(), block.end(), 0xA5), 8192);
        // Exactly that many bytes: AddressSanitizer reports any overrun.
        Binarised r = RunBinarize(src.Record(), a, b, enlarge, 0);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.image.width, enlarge ? 1280 : 640);
        EXPECT_EQ(r.image.height, enlarge ? 400 : 200);
        EXPECT_GT(CountInk(r.image), 500);
    }
}

// Extreme clip shapes run in exactly the queried buffer (the thresholding
// scratch must fit the formula for thin, wide and enlarged clips too).
TEST_F(BinarizeTest, ExtremeShapesFitTheQueriedBuffer) {
    struct Case {
        int w, h;
        bool enlarge;
        int status;
    } cases[] = {
        {6000, 5, false, 0}, {5, 6000, false, 0}, {4000, 3, true, 0}, {3, 4000, true, 0},
        {4, 100, false, -2}, {4, 100, true, 0},   {2, 2, true, -2},   {700, 700, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.enlarge ? " enlarged" : ""));
        GreyImage img(c.w, c.h, 200);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                if ((x / 7 + y / 9) % 3 == 0) img.at(x, y) = 40;
        base::DibImage src(GreyToDib8(img));
        Binarised r = RunBinarize(src.Record(), {0, 0}, {c.w - 1, c.h - 1}, c.enlarge, 0);
        EXPECT_EQ(r.status, c.status);
        if (c.status == 0) {
            EXPECT_EQ(r.image.width, c.enlarge ? 2 * c.w : c.w);
            EXPECT_EQ(r.image.height, c.enlarge ? 2 * c.h : c.h);
        }
    }
}

TEST_F(BinarizeTest, SizesAreComputedIn64BitsAndHugeClipsRefused) {
    // 8192 x 8192 = 2^26 pixels is the largest accepted grey image.
    EXPECT_GT(BinarizationWorkSize({0, 0}, {8191, 8191}, false), 0);
    EXPECT_EQ(BinarizationWorkSize({0, 0}, {8191, 8192}, false), -2);
    EXPECT_EQ(BinarizationWorkSize({0, 0}, {4095, 4095}, true), 9 * int64_t(4096) * 4096 + 2128 + 4096 * 4098);
    EXPECT_EQ(BinarizationWorkSize({0, 0}, {4096, 4095}, true), -2);
    EXPECT_EQ(BinarizationWorkSize({0, 0}, {32767, 0}, false), -2);
    EXPECT_EQ(BinarizationWorkSize({-2147483647 - 1, 0}, {2147483647, 0}, false), -2);
    // A raw buffer wider than the engine's 16-bit coordinates is refused by the size query.
    std::vector<uint8_t> rows(size_t(base::DibRowStride(40000, 1)), 0xFF);
    EXPECT_EQ(BinarizeImageBuffer(40000, 1, 1, rows.data(), nullptr, nullptr, {0, 0}, {39999, 0}, false, 0), -2);
}

// ---------------------------------------------------------------------------
// Quality on rendered text
// ---------------------------------------------------------------------------

TEST_F(BinarizeTest, NoisyHelloWorldKeepsGlyphsAndClearsPaper) {
    NoisyText t = MakeNoisyHelloWorld();
    Binarised r = RunGrey(t.image);
    ASSERT_EQ(r.status, 0);
    WritePng("binarize_hello_input.png", t.image);
    WritePng("binarize_hello_output.png", r.image);
    InkShares s = MeasureInk(t, r.image);
    // Requirement: at least 97 % of glyph pixels ink, under 0.5 % of paper.
    EXPECT_GE(s.glyph, 0.97);
    EXPECT_LT(s.paper, 0.005);
    // Regression figures measured on this fixture (output looked at as PNG).
    // Regression figures measured on this fixture (the output was looked at
    // as a PNG): 98.7 % of glyph pixels ink, no paper pixel ink.
    EXPECT_GE(s.glyph, 0.985);
    EXPECT_LE(s.paper, 0.0005);

}

TEST_F(BinarizeTest, Colour24BitInputMatchesItsGreyImage) {
    NoisyText t = MakeNoisyHelloWorld();
    base::DibImage colour(GreyToDib24(t.image));
    Binarised c = RunBinarize(colour.Record(), {0, 0}, {t.image.width - 1, t.image.height - 1}, false, 0);
    Binarised g = RunGrey(t.image);
    ASSERT_EQ(c.status, 0);
    EXPECT_EQ(c.image.pixels, g.image.pixels);
}

// A colour clip is converted into the work block without clearing it first:
// a block full of leftovers gives the same output as a cleared one, for clip
// widths with each row padding.
TEST_F(BinarizeTest, ColourClipsIgnoreWhatTheWorkBlockHeld) {
    NoisyText t = MakeNoisyHelloWorld();
    base::DibImage colour(GreyToDib24(t.image));
    for (int width : {t.image.width - 1, t.image.width - 2, t.image.width - 3, t.image.width - 4}) {
        SCOPED_TRACE(width);
        const ClipPoint a{1, 0}, b{width - 1, t.image.height - 1};
        const int64_t workSize = BinarizeRegion(&colour.Record(), nullptr, nullptr, a, b, false, true, 0);
        ASSERT_GT(workSize, 0);
        std::vector<uint8_t> outputs[2];
        for (int fill : {0x00, 0xC3}) {
            std::vector<uint8_t> work(static_cast<size_t>(workSize), static_cast<uint8_t>(fill));
            BITMAPPTR out;
            ASSERT_TRUE(base::CreateDib(&out, b.x - a.x + 1, b.y - a.y + 1, 1, 300, 300));
            base::DibImage own(out);
            ASSERT_EQ(BinarizeRegion(&colour.Record(), own.Mutable(), work.data(), a, b, false, true, 0), 0);
            outputs[fill != 0] = DibToGrey(own.Record()).pixels;
        }
        EXPECT_EQ(outputs[0], outputs[1]);
        EXPECT_NE(std::count(outputs[0].begin(), outputs[0].end(), 0), 0);
    }
}

// The grey image of an 8-bit clip is copied row by row into the work block;
// a colour source is converted into it by the grey conversion. A grey picture
// and its colour copy give the same grey image, so the same result, for every
// clip: rows with and without padding (clip widths of each remainder modulo 4),
// clips off the origin, and the source's resolutions carried to the result.
TEST_F(BinarizeTest, GreyClipsMatchTheirColourCopies) {
    NoisyText t = MakeNoisyHelloWorld();
    base::DibImage grey(GreyToDib8(t.image)), colour(GreyToDib24(t.image));
    for (base::DibImage* image : {&grey, &colour}) {
        image->Mutable()->header->xPixelsPerMetre = 2835;
        image->Mutable()->header->yPixelsPerMetre = 3780;
    }
    const int W = t.image.width, H = t.image.height;
    const std::pair<ClipPoint, ClipPoint> clips[] = {
        {{0, 0}, {W - 1, H - 1}},     {{3, 2}, {W - 4, H - 5}},      {{1, 0}, {W - 1, H - 1}},
        {{0, 7}, {W - 4, H - 1}},     {{5, 1}, {W - 5, H - 2}},      {{2, 3}, {W - 8, H - 9}},
    };
    std::vector<int> remainders;
    for (const auto& [a, b] : clips) {
        const int width = b.x - a.x + 1;
        remainders.push_back(width % 4);
        const Binarised g = RunBinarize(grey.Record(), a, b, false, 0);
        const Binarised c = RunBinarize(colour.Record(), a, b, false, 0);
        ASSERT_EQ(g.status, 0) << width;
        ASSERT_EQ(c.status, 0) << width;
        EXPECT_EQ(g.image.width, width);
        EXPECT_EQ(g.image.pixels, c.image.pixels) << "clip " << a.x << "," << a.y << " to " << b.x << "," << b.y;
        EXPECT_EQ(g.xres, 2835);
        EXPECT_EQ(c.xres, 2835);
        EXPECT_GT(CountInk(g.image), 0);
    }
    std::sort(remainders.begin(), remainders.end());
    remainders.erase(std::unique(remainders.begin(), remainders.end()), remainders.end());
    EXPECT_EQ(remainders, (std::vector<int>{0, 1, 2, 3})) << "the clips cover every row padding";
}

TEST_F(BinarizeTest, WhiteTextOnBlackBarBecomesBlackStrokesOnWhite) {
    const TextCoverage text = RenderTextCoverage("inverse", Font(), 24);
    GreyImage img(text.coverage.width + 80, text.coverage.height + 80, 215);
    // A dark bar around the text, light text on it.
    for (int y = 25; y < img.height - 25; ++y)
        for (int x = 20; x < img.width - 20; ++x) img.at(x, y) = 25;
    DrawCoverage(img, text, 40, 40, 215, 25);
    AddNoise(img, 4);
    Binarised r = RunGrey(img);
    ASSERT_EQ(r.status, 0);
    WritePng("binarize_inverse_input.png", img);
    WritePng("binarize_inverse_output.png", r.image);
    int64_t glyph = 0, glyphInk = 0, bar = 0, barInk = 0;
    for (int y = 0; y < text.coverage.height; ++y)
        for (int x = 0; x < text.coverage.width; ++x) {
            const uint8_t c = text.coverage.at(x, y);
            const bool ink = r.image.at(x + 40, y + 40) == 0;
            if (c >= 128) {
                ++glyph;
                glyphInk += ink;
            } else if (c == 0) {
                ++bar;
                barInk += ink;
            }
        }
    EXPECT_GE(double(glyphInk) / double(glyph), 0.9);
    EXPECT_LT(double(barInk) / double(bar), 0.02);
}

TEST_F(BinarizeTest, FlatImageGivesAnAllWhiteOutput) {
    for (int path : {0, 1, 2}) {
        SCOPED_TRACE(path);
        GreyImage img(120, 60, 180);
        Binarised r = RunGrey(img, false, path);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(CountInk(r.image), 0);
    }
}

// Large clips take the large-clip rules (border closing, heavier smoothing
// for speckled images) and, enlarged from a big source, the enlarged-large
// rules; text still comes out as ink on clean paper.
TEST_F(BinarizeTest, LargeClipsBinariseText) {
    struct Case {
        const char* name;
        int imageSide, clipW, clipH;
        bool enlarge;
        double noise;
        double minGlyph, maxPaper;
    } cases[] = {
        {"large clip", 700, 640, 480, false, 6, 0.95, 0.01},
        {"large speckled clip", 700, 640, 480, false, 28, 0.85, 0.03},
        // (the i dots are dropped by the size test at this text height)
        {"enlarged clip of a big source", 1920, 600, 501, true, 6, 0.9, 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoisyText t;
        t.text = RenderTextCoverage("large clips", Font(), 40);
        t.margin = 60;
        t.image = GreyImage(c.imageSide, c.imageSide, 200);
        for (int line = 0; line < 4; ++line)
            DrawCoverage(t.image, t.text, t.margin, t.margin + 100 * line, 30, 200);
        AddNoise(t.image, c.noise);
        base::DibImage src(GreyToDib8(t.image));
        Binarised r = RunBinarize(src.Record(), {0, 0}, {c.clipW - 1, c.clipH - 1}, c.enlarge, 0);
        ASSERT_EQ(r.status, 0);
        const int scale = c.enlarge ? 2 : 1;
        ASSERT_EQ(r.image.width, scale * c.clipW);
        int64_t glyph = 0, glyphInk = 0, paper = 0, paperInk = 0;
        for (int y = 0; y < c.clipH; ++y)
            for (int x = 0; x < c.clipW; ++x) {
                const int cx = x - t.margin, cy = (y - t.margin) % 100;
                const bool inText = cx >= 0 && y >= t.margin && cx < t.text.coverage.width &&
                                    cy < t.text.coverage.height && y < t.margin + 400;
                const uint8_t cov = inText ? t.text.coverage.at(cx, cy) : 0;
                const bool ink = r.image.at(scale * x, scale * y) == 0;
                if (cov >= 128) {
                    ++glyph;
                    glyphInk += ink;
                } else if (cov == 0) {
                    ++paper;
                    paperInk += ink;
                }
            }
        if (std::string(c.name) == "large speckled clip") {
            WritePng("binarize_speckled_input.png", t.image);
            WritePng("binarize_speckled_output.png", r.image);
        }
        EXPECT_GE(double(glyphInk) / double(glyph), c.minGlyph);
        EXPECT_LE(double(paperInk) / double(paper), c.maxPaper);
    }
}

// One line of text as the point roads see it: DejaVu-style rendering with a
// margin of half the pixel size plus 4 on paper 235 with ink 25, optionally
// blurred (radius 1) and/or with noise (sigma 8).
enum class Degrade { kClean, kNoise, kBlur, kBlurNoise };
struct TextLine {
    TextCoverage text;
    GreyImage image;
    int margin = 0;
};
TextLine MakeTextLine(const std::string& utf8, const std::string& font, int px, Degrade d) {
    TextLine l;
    l.text = RenderTextCoverage(utf8, font, px);
    l.margin = px / 2 + 4;
    l.image = GreyImage(l.text.coverage.width + 2 * l.margin, l.text.coverage.height + 2 * l.margin, 235);
    DrawCoverage(l.image, l.text, l.margin, l.margin, 25, 235);
    if (d == Degrade::kBlur || d == Degrade::kBlurNoise) l.image = Blur(l.image, 1);
    if (d == Degrade::kNoise || d == Degrade::kBlurNoise) AddNoise(l.image, 8);
    return l;
}

struct LineScore {
    double glyph = 0;  // share of glyph pixels (at least three quarters covered) that are ink
    double paper = 0;  // share of paper pixels (no coverage within one pixel) that are ink
    int lostGlyphs = 0; // glyph boxes without a single ink pixel
};
LineScore ScoreLine(const TextLine& l, const GreyImage& out) {
    const GreyImage& cov = l.text.coverage;
    auto coverage = [&](int x, int y) {
        const int cx = x - l.margin, cy = y - l.margin;
        return cx >= 0 && cy >= 0 && cx < cov.width && cy < cov.height ? int(cov.at(cx, cy)) : 0;
    };
    int64_t glyph = 0, glyphInk = 0, paper = 0, paperInk = 0;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const bool ink = out.at(x, y) == 0;
            if (coverage(x, y) >= 192) {
                ++glyph;
                glyphInk += ink;
                continue;
            }
            bool nearText = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) nearText = nearText || coverage(x + dx, y + dy) > 0;
            if (!nearText) {
                ++paper;
                paperInk += ink;
            }
        }
    LineScore s;
    s.glyph = glyph ? double(glyphInk) / double(glyph) : 1.0;
    s.paper = paper ? double(paperInk) / double(paper) : 0.0;
    for (const Box& b : l.text.glyphBoxes) {
        bool any = false;
        for (int y = b.top; y <= b.bottom && !any; ++y)
            for (int x = b.left; x <= b.right && !any; ++x) any = out.at(x + l.margin, y + l.margin) == 0;
        s.lostGlyphs += !any;
    }
    return s;
}

// Two single lines that used to lose text on path 0: the first came out all
// white (its grey was smoothed 5 x 5 before the component filter while the
// filter's threshold was still measured on the sharp grey, so every letter
// looked like a low-contrast speck), the second lost the c of "quick", the
// 0 and most of the 7 to the same mismatch after a 3 x 3 smoothing.
TEST_F(BinarizeTest, ShortCleanLinesKeepEveryLetter) {
    struct Case {
        const char* text;
        const char* font;
        int px;
        const char* png;
    } cases[] = {
        {"The quick brown fox jumps over the lazy d", "DejaVuSans.ttf", 28, "binarize_short_line"},
        {"The quick brown fox jumps over the lazy dog 0123456789", "LiberationSerif-Regular.ttf", 20,
         "binarize_serif_line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string font = FindFont(c.font);
        ASSERT_FALSE(font.empty());
        TextLine l = MakeTextLine(c.text, font, c.px, Degrade::kClean);
        Binarised r = RunGrey(l.image);
        ASSERT_EQ(r.status, 0);
        WritePng(std::string(c.png) + "_input.png", l.image);
        WritePng(std::string(c.png) + "_output.png", r.image);
        const LineScore s = ScoreLine(l, r.image);
        EXPECT_EQ(s.lostGlyphs, 0);
        // Figures of these fixtures (outputs looked at as PNGs): every glyph
        // pixel ink, no paper pixel ink.
        EXPECT_GE(s.glyph, 0.999);
        EXPECT_EQ(s.paper, 0.0);
    }
}

// Lines of text in several fonts and sizes, clean, noisy, blurred and both:
// at least 97 % of glyph pixels ink, under 0.5 % of paper pixels ink, and
// every glyph keeps some ink.
TEST_F(BinarizeTest, TextLinesAcrossFontsSizesAndDegradations) {
    const char* texts[] = {"The quick brown fox jumps over the lazy d",
                           "The quick brown fox jumps over the lazy dog 0123456789",
                           "Sphinx of black quartz, judge my vow", "illicit 1971 rill, we saw mummies vow"};
    const char* fonts[] = {"DejaVuSans.ttf", "LiberationSerif-Regular.ttf", "LiberationSans-Regular.ttf",
                           "DejaVuSansMono.ttf", "DejaVuSerif.ttf"};
    const int sizes[] = {16, 20, 24, 28, 36, 48};
    const Degrade degrades[] = {Degrade::kClean, Degrade::kNoise, Degrade::kBlur, Degrade::kBlurNoise};
    for (const char* fontName : fonts) {
        const std::string font = FindFont(fontName);
        ASSERT_FALSE(font.empty()) << fontName;
        for (const char* text : texts)
            for (int px : sizes)
                for (Degrade d : degrades) {
                    SCOPED_TRACE(testing::Message() << fontName << " " << px << " px, degradation " << int(d)
                                                    << ": " << text);
                    TextLine l = MakeTextLine(text, font, px, d);
                    Binarised r = RunGrey(l.image);
                    ASSERT_EQ(r.status, 0);
                    const LineScore s = ScoreLine(l, r.image);
                    EXPECT_EQ(s.lostGlyphs, 0);
                    EXPECT_GE(s.glyph, 0.97);
                    EXPECT_LT(s.paper, 0.005);
                }
    }
}

// ---------------------------------------------------------------------------
// Clips
// ---------------------------------------------------------------------------

TEST_F(BinarizeTest, ClipCornersInAnyOrderAndClampedToTheImage) {
    NoisyText t = MakeNoisyHelloWorld();
    base::DibImage src(GreyToDib8(t.image));
    const int W = t.image.width, H = t.image.height;
    Binarised ordered = RunBinarize(src.Record(), {10, 5}, {W - 20, H - 8}, false, 0);
    ASSERT_EQ(ordered.status, 0);
    EXPECT_EQ(ordered.image.width, W - 29);
    EXPECT_EQ(ordered.image.height, H - 12);
    const std::pair<ClipPoint, ClipPoint> swaps[] = {
        {{W - 20, H - 8}, {10, 5}}, {{10, H - 8}, {W - 20, 5}}, {{W - 20, 5}, {10, H - 8}}};
    for (const auto& [a, b] : swaps) {
        Binarised s = RunBinarize(src.Record(), a, b, false, 0);
        ASSERT_EQ(s.status, 0);
        EXPECT_EQ(s.image.pixels, ordered.image.pixels);
    }
    // Past the image: clamped to it.
    Binarised whole = RunBinarize(src.Record(), {0, 0}, {W - 1, H - 1}, false, 0);
    Binarised past = RunBinarize(src.Record(), {-15, -40}, {W + 30, H + 2}, false, 0);
    ASSERT_EQ(past.status, 0);
    EXPECT_EQ(past.image.width, W);
    EXPECT_EQ(past.image.height, H);
    EXPECT_EQ(past.image.pixels, whole.image.pixels);
    // Wholly outside on any side: -2.
    const std::pair<ClipPoint, ClipPoint> outside[] = {
        {{-30, 0}, {-1, 10}}, {{W, 0}, {W + 5, 10}}, {{0, -9}, {10, -1}}, {{0, H}, {10, H + 3}}};
    for (const auto& [a, b] : outside) {
        EXPECT_EQ(BinarizeRegion(src.Mutable(), nullptr, nullptr, a, b, false, true, 0), -2);
    }
}

TEST_F(BinarizeTest, OneBitInputIsOnlyCropped) {
    GreyImage img = RenderTextImage("crop", Font(), 20, 90, 40, 6, 6, 0, 255);
    // Black-first palette, and the same picture with a white-first palette
    // (every bit inverted).
    base::DibImage blackFirst(GreyToDib1(img));
    base::DibImage whiteFirst(GreyToDib1(img));
    whiteFirst.Record().palette[0] = base::RgbQuad{255, 255, 255, 0};
    whiteFirst.Record().palette[1] = base::RgbQuad{0, 0, 0, 0};
    const size_t bytes = whiteFirst.Record().header->imageSize;
    for (size_t i = 0; i < bytes; ++i) whiteFirst.Record().bits[i] = uint8_t(~whiteFirst.Record().bits[i]);
    const ClipPoint a{3, 4}, b{77, 33};
    for (const BITMAPPTR* src : {blackFirst.Mutable(), whiteFirst.Mutable()}) {
        Binarised r = RunBinarize(*src, a, b, false, 0);
        ASSERT_EQ(r.status, 0);
        ASSERT_EQ(r.image.width, 75);
        ASSERT_EQ(r.image.height, 30);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 75; ++x)
                ASSERT_EQ(r.image.at(x, y), img.at(x + 3, y + 4) < 128 ? 0 : 255) << x << "," << y;
    }
    // A raw 1-bit buffer (no palette) is taken as it stands.
    std::vector<uint8_t> raw(blackFirst.Record().bits, blackFirst.Record().bits + bytes);
    std::unique_ptr<uint8_t[]> work(new uint8_t[size_t(BinarizationWorkSize(a, b, false))]);
    BITMAPPTR out;
    ASSERT_TRUE(base::CreateDib(&out, 75, 30, 1, 300, 300));
    base::DibImage own(out);
    ASSERT_EQ(BinarizeImageBuffer(90, 40, 1, raw.data(), own.Mutable(), work.get(), a, b, false, 0), 0);
    GreyImage rawOut = DibToGrey(own.Record());
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 75; ++x) ASSERT_EQ(rawOut.at(x, y), img.at(x + 3, y + 4) < 128 ? 0 : 255);
}

TEST_F(BinarizeTest, EnlargementDoublesSizeAndResolution) {
    GreyImage img = RenderTextImage("small", Font(), 11, 60, 24, 4, 4, 30, 200);
    base::DibImage src(GreyToDib8(img));
    src.Record().header->xPixelsPerMetre = 300;
    src.Record().header->yPixelsPerMetre = 300;
    Binarised r = RunBinarize(src.Record(), {0, 0}, {59, 23}, true, 0);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.image.width, 120);
    EXPECT_EQ(r.image.height, 48);
    EXPECT_EQ(r.xres, 600);
    WritePng("binarize_enlarged_output.png", r.image);
    // The enlarged ink covers twice the small picture's ink box, and about
    // four times as many pixels as the small picture's dark pixels.
    const Box small = InkBox(img, 115), big = InkBox(r.image, 128);
    EXPECT_NEAR(big.left, 2 * small.left, 2);
    EXPECT_NEAR(big.right, 2 * small.right + 1, 2);
    EXPECT_NEAR(big.top, 2 * small.top, 2);
    EXPECT_NEAR(big.bottom, 2 * small.bottom + 1, 2);
    int64_t dark = 0;
    for (uint8_t v : img.pixels) dark += v < 115;
    const double ratio = double(CountInk(r.image)) / double(4 * dark);
    EXPECT_GT(ratio, 0.7);
    EXPECT_LT(ratio, 1.6);
}

TEST_F(BinarizeTest, TopDownRawRowsMatchBottomUpRows) {
    NoisyText t = MakeNoisyHelloWorld();
    base::DibImage src(GreyToDib8(t.image));
    const int W = t.image.width, H = t.image.height;
    const int64_t stride = base::DibRowStride(W, 8);
    std::vector<uint8_t> bottomUp(src.Record().bits, src.Record().bits + stride * H);
    std::vector<uint8_t> topDown(bottomUp.size());
    for (int i = 0; i < H; ++i) std::memcpy(&topDown[size_t(i * stride)], &bottomUp[size_t((H - 1 - i) * stride)], size_t(stride));
    const ClipPoint a{5, 3}, b{W - 9, H - 4};
    const int64_t size = BinarizationWorkSize(a, b, false);
    GreyImage results[2];
    for (int k = 0; k < 2; ++k) {
        std::unique_ptr<uint8_t[]> work(new uint8_t[size_t(size)]);
        BITMAPPTR out;
        ASSERT_TRUE(base::CreateDib(&out, W, H, 1, 300, 300));
        base::DibImage own(out);
        const int st = k == 0 ? BinarizeImageBuffer(W, H, 8, bottomUp.data(), own.Mutable(), work.get(), a, b, false, 0)
                              : BinarizeImageBuffer(W, -H, 8, topDown.data(), own.Mutable(), work.get(), a, b, false, 0);
        ASSERT_EQ(st, 0);
        results[k] = DibToGrey(own.Record());
    }
    EXPECT_EQ(results[0].pixels, results[1].pixels);
    EXPECT_GT(CountInk(results[0]), 200);
}

// ---------------------------------------------------------------------------
// Path bits and cancellation
// ---------------------------------------------------------------------------

// Text with thin one-pixel-wide dashes on the paper: path 0 erases them by
// size (narrower than 2 pixels), the pen-camera path keeps every component,
// path 4 (left hand alone) is path 0. (A dash at (8, 6) would not do: the
// integer Otsu split of its small region falls inside the paper noise, the
// dash comes out three pixels wide and is rightly kept as a dark mark.)
TEST_F(BinarizeTest, PathBitsDecideWhichComponentsStay) {
    NoisyText t = MakeNoisyHelloWorld(30, 200, 3);
    const int specks[][2] = {{6, 8}, {t.image.width - 9, 7}, {9, t.image.height - 14}, {t.image.width / 2, 4}};
    for (const auto& s : specks)
        for (int dy = 0; dy < 6; ++dy) t.image.at(s[0], s[1] + dy) = 20;
    Binarised p0 = RunGrey(t.image, false, 0);
    Binarised p1 = RunGrey(t.image, false, base::kPathPenCamera);
    Binarised p4 = RunGrey(t.image, false, base::kPathLeftHand);
    ASSERT_EQ(p0.status, 0);
    ASSERT_EQ(p1.status, 0);
    ASSERT_EQ(p4.status, 0);
    WritePng("binarize_specks_input.png", t.image);
    WritePng("binarize_specks_path1.png", p1.image);
    for (const auto& s : specks) {
        for (int dy = 0; dy < 6; ++dy) {
            EXPECT_EQ(p0.image.at(s[0], s[1] + dy), 255);
            EXPECT_EQ(p1.image.at(s[0], s[1] + dy), 0);
        }
    }
    EXPECT_EQ(p4.image.pixels, p0.image.pixels);
    EXPECT_EQ(base::ModePathBits(base::kModeLeftHand | base::kModePenCamera), 5);
}

// A camera-pen window as the point road cuts it: a printed line whose middle
// word sits over the point, and a few rows under the line's lowest ink the
// pen's dark edge across the whole width with the pen body below it. Only the
// middle word has a descender, so only its activity joins the pen edge's
// region; the other words are regions of their own.
struct PenWindow {
    GreyImage image;
    TextCoverage text;
    int originX = 0, originY = 0;  // top-left of the coverage in the window
    int edgeTop = 0;               // first row of the pen edge
    size_t target = 0;             // word index of the word under the point
    std::vector<std::pair<size_t, size_t>> words;  // first glyph and glyph count of each word
};
PenWindow MakePenWindow(const std::vector<std::string>& words, size_t target, const std::string& font, int px,
                        int edgeGap) {
    constexpr int kWidth = 1024, kHeight = 300;
    constexpr int kPointY = 187;  // five eighths down, as on the pen road
    constexpr uint8_t kInk = 50, kPaper = 200, kEdgeGrey = 15, kBodyGrey = 40;
    constexpr int kEdgeRows = 14;
    PenWindow w;
    w.target = target;
    std::string line;
    size_t glyphs = 0;
    for (const std::string& word : words) {
        if (!line.empty()) line += ' ';
        line += word;
        w.words.push_back({glyphs, word.size()});
        glyphs += word.size();
    }
    w.text = RenderTextCoverage(line, font, px);
    Box box;  // ink box of the target word
    const auto [first, count] = w.words[target];
    for (size_t i = first; i < first + count; ++i) {
        const Box& g = w.text.glyphBoxes[i];
        if (box.empty()) box = g;
        box.left = std::min(box.left, g.left);
        box.top = std::min(box.top, g.top);
        box.right = std::max(box.right, g.right);
        box.bottom = std::max(box.bottom, g.bottom);
    }
    int inkBottom = 0;
    for (const Box& g : w.text.glyphBoxes) inkBottom = std::max(inkBottom, g.bottom);
    w.originX = kWidth / 2 - (box.left + box.right) / 2;
    w.originY = kPointY - (box.top + box.bottom) / 2;
    w.edgeTop = w.originY + inkBottom + 1 + edgeGap;
    w.image = GreyImage(kWidth, kHeight, kPaper);
    DrawCoverage(w.image, w.text, w.originX, w.originY, kInk, kPaper);
    for (int y = w.edgeTop; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) w.image.at(x, y) = y < w.edgeTop + kEdgeRows ? kEdgeGrey : kBodyGrey;
    w.image = Blur(w.image, 1);
    AddNoise(w.image, 3);
    return w;
}

// Share of a word's glyph pixels (coverage >= 192) that are ink, and of the
// paper pixels of its box (no coverage within one pixel, above the pen edge)
// that are ink.
struct WordInk {
    double glyph = 0, paper = 0;
    double weight = 0;  // ink pixels of the box over its pixels at least half covered
};
WordInk MeasureWordInk(const PenWindow& w, size_t word, const GreyImage& out) {
    const GreyImage& cov = w.text.coverage;
    auto coverage = [&](int cx, int cy) {
        return cx >= 0 && cy >= 0 && cx < cov.width && cy < cov.height ? int(cov.at(cx, cy)) : 0;
    };
    int64_t glyph = 0, glyphInk = 0, paper = 0, paperInk = 0, half = 0, ink = 0;
    const auto [first, count] = w.words[word];
    for (size_t i = first; i < first + count; ++i) {
        const Box& g = w.text.glyphBoxes[i];
        for (int cy = g.top; cy <= g.bottom; ++cy)
            for (int cx = g.left; cx <= g.right; ++cx) {
                const int x = cx + w.originX, y = cy + w.originY;
                if (y >= w.edgeTop - 1) continue;
                const bool isInk = out.at(x, y) == 0;
                ink += isInk;
                half += coverage(cx, cy) >= 128;
                if (coverage(cx, cy) >= 192) {
                    ++glyph;
                    glyphInk += isInk;
                    continue;
                }
                bool near = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) near = near || coverage(cx + dx, cy + dy) > 0;
                if (!near) {
                    ++paper;
                    paperInk += isInk;
                }
            }
    }
    WordInk r;
    r.glyph = glyph ? double(glyphInk) / double(glyph) : 0.0;
    r.paper = paper ? double(paperInk) / double(paper) : 0.0;
    r.weight = half ? double(ink) / double(half) : 0.0;
    return r;
}

// On a pen still the word whose descender comes close to the pen's edge
// shares one activity region with that edge. The edge's dark rows must not
// decide how the word is thresholded: the word comes out as solid as its
// neighbours (not outlined as light-on-dark, not thinned by a split pulled
// towards the edge's black).
TEST_F(BinarizeTest, WordOverThePenEdgeBinarisesLikeItsNeighbours) {
    struct Case {
        std::vector<std::string> words;
        size_t target;
        const char* font;
        int px, edgeGap;
    } cases[] = {
        {{"Farmers", "hurried", "to", "bring", "their", "animals"}, 3, "DejaVuSerif.ttf", 30, 4},
        {{"reading", "a", "foreign", "language", "becomes", "easier"}, 3, "LiberationSerif-Regular.ttf", 28, 3},
        {{"board", "and", "the", "carriages", "moved", "on"}, 3, "LiberationSerif-Regular.ttf", 36, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[c.target]);
        const std::string font = FindFont(c.font);
        ASSERT_FALSE(font.empty()) << c.font;
        const PenWindow w = MakePenWindow(c.words, c.target, font, c.px, c.edgeGap);
        Binarised r = RunGrey(w.image, false, base::kPathPenCamera);
        ASSERT_EQ(r.status, 0);
        WritePng("binarize_pen_edge_" + c.words[c.target] + "_input.png", w.image);
        WritePng("binarize_pen_edge_" + c.words[c.target] + "_output.png", r.image);
        const WordInk target = MeasureWordInk(w, c.target, r.image);
        double neighbours = 0;
        int n = 0;
        for (size_t i = 0; i < c.words.size(); ++i) {
            if (i == c.target) continue;
            neighbours += MeasureWordInk(w, i, r.image).weight;
            ++n;
        }
        neighbours /= n;
        // Figures of these fixtures (outputs looked at as PNGs): the word's
        // stroke weight is 1.02 to 1.06 times its neighbours' and its glyph
        // pixels are all ink. Split over the whole region, "bring" came out
        // outlined (3.5 % of its glyph pixels ink, 88 % of its paper) and
        // "language" and "carriages" thinned to 0.84 and 0.91 of their
        // neighbours' weight.
        EXPECT_GE(target.glyph, 0.98);
        EXPECT_LT(target.paper, 0.02);
        EXPECT_GE(target.weight, 0.95 * neighbours);
        EXPECT_LE(target.weight, 1.15 * neighbours);
    }
}

TEST_F(BinarizeTest, ScreenshotPathErasesNothingForLowContrast) {
    // Crisp text beside a soft smudge: path 0 drops the smudge's component
    // for its low contour contrast, the screenshot path keeps it.
    GreyImage img = RenderTextImage("text", Font(), 22, 150, 60, 6, 14, 30, 200);
    GreyImage smudge(150, 60, 200);
    for (int y = 18; y < 42; ++y)
        for (int x = 95; x < 135; ++x) smudge.at(x, y) = 110;
    smudge = Blur(smudge, 6);
    for (int y = 0; y < 60; ++y)
        for (int x = 80; x < 150; ++x) img.at(x, y) = smudge.at(x, y);
    Binarised p0 = RunGrey(img, false, 0);
    Binarised p2 = RunGrey(img, false, base::kPathScreenshot);
    ASSERT_EQ(p0.status, 0);
    ASSERT_EQ(p2.status, 0);
    WritePng("binarize_smudge_input.png", img);
    WritePng("binarize_smudge_path0.png", p0.image);
    WritePng("binarize_smudge_path2.png", p2.image);
    auto smudgeInk = [](const GreyImage& g) {
        int64_t n = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 85; x < 150; ++x) n += g.at(x, y) == 0;
        return n;
    };
    EXPECT_EQ(smudgeInk(p0.image), 0);
    EXPECT_GT(smudgeInk(p2.image), 100);
}

// A screenshot window of small anti-aliased text: a dense paragraph of 12 px
// DejaVu Sans lines at a 14-row pitch, dark grey on tinted paper, filling a
// 1280 x 260 clip (over 300,000 pixels, so a large clip) as the screen road
// cuts it from a page.
struct ScreenPage {
    GreyImage image;
    GreyImage coverage;  // coverage of the whole page, 0 = paper
};
ScreenPage MakeScreenPage() {
    constexpr int kWidth = 1280, kHeight = 260, kPx = 12, kPitch = 14, kMargin = 8;
    constexpr uint8_t kInk = 70, kPaper = 238;
    // Lines run past the right edge, as in a window cut from a wider page.
    const std::string kLines[] = {
        "The council approved the design after a long discussion about costs and the plans for the old "
        "harbour, and the families leaving the village reflected on the bright puddles of the square.",
        "Scientists measured the temperature of the river every morning while children walked to school "
        "with heavy bags, talking about the football match of the previous evening near the station.",
        "Travellers waiting at the station read newspapers, checked their tickets and watched the clock "
        "above the platform. When the train finally arrived, a conductor with a green flag waved.",
    };
    ScreenPage p;
    p.image = GreyImage(kWidth, kHeight, kPaper);
    p.coverage = GreyImage(kWidth, kHeight, 0);
    std::vector<TextCoverage> lines;
    for (const std::string& line : kLines) lines.push_back(RenderTextCoverage(line, Font(), kPx));
    size_t i = 0;
    for (int y = kMargin; y + kPitch < kHeight - kMargin; y += kPitch, ++i) {
        const TextCoverage& t = lines[i % lines.size()];
        DrawCoverage(p.image, t, kMargin, y, kInk, kPaper);
        for (int cy = 0; cy < t.coverage.height && y + cy < kHeight; ++cy)
            for (int cx = 0; cx < t.coverage.width && kMargin + cx < kWidth; ++cx) {
                uint8_t& c = p.coverage.at(kMargin + cx, y + cy);
                c = std::max(c, t.coverage.at(cx, cy));
            }
    }
    return p;
}

// Small screen text read at double size keeps its letters apart: its strokes
// come out about as heavy as the rendered ink, and the paper between letters
// and words stays paper. Dense lines make the activity map busy, which on a
// camera still calls for heavy smoothing; on a screenshot two 5 x 5 means over
// strokes one pixel wide (two at double size) fused the letters into blobs.
TEST_F(BinarizeTest, SmallScreenTextAtDoubleSizeKeepsLettersApart) {
    const ScreenPage page = MakeScreenPage();
    Binarised r = RunGrey(page.image, true, base::kPathScreenshot);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.image.width, 2 * page.image.width);
    WritePng("binarize_screen_small_input.png", page.image);
    WritePng("binarize_screen_small_output.png", r.image);
    // Each output pixel stands for a quarter of its source pixel. Weight: ink
    // pixels over pixels at least half covered. Gaps: pixels with no coverage
    // at all (between strokes, letters and words) that came out ink.
    int64_t covered = 0, ink = 0, gap = 0, gapInk = 0;
    for (int y = 0; y < r.image.height; ++y)
        for (int x = 0; x < r.image.width; ++x) {
            const uint8_t c = page.coverage.at(x / 2, y / 2);
            const bool isInk = r.image.at(x, y) == 0;
            ink += isInk;
            covered += c >= 128;
            if (c == 0) {
                ++gap;
                gapInk += isInk;
            }
        }
    const double weight = double(ink) / double(covered);
    const double gapShare = double(gapInk) / double(gap);
    // Figures of this page (output looked at as a PNG): weight 1.49, 4.9 % of
    // the gap pixels ink, every letter apart. With the heavy smoothing the
    // weight was 2.39 and 13.4 % of the gaps ink, letters fused.
    EXPECT_GT(weight, 1.0);
    EXPECT_LT(weight, 1.8);
    EXPECT_LT(gapShare, 0.08);
}

TEST_F(BinarizeTest, CancelFlagStopsTheNextCallOnly) {
    NoisyText t = MakeNoisyHelloWorld();
    base::DibImage src(GreyToDib8(t.image));
    const ClipPoint a{0, 0}, b{t.image.width - 1, t.image.height - 1};
    const int64_t size = BinarizationWorkSize(a, b, false);
    std::unique_ptr<uint8_t[]> work(new uint8_t[size_t(size)]);
    BITMAPPTR out;
    ASSERT_TRUE(base::CreateDib(&out, t.image.width, t.image.height, 1, 300, 300));
    base::DibImage own(out);
    base::RequestCancel();
    EXPECT_EQ(BinarizeRegion(src.Mutable(), own.Mutable(), work.get(), a, b, false, true, 0), -6);
    EXPECT_EQ(BinarizeRegion(src.Mutable(), own.Mutable(), work.get(), a, b, false, true, 0), 0);
    base::RequestCancel();
    EXPECT_EQ(GetBinarizationBitmap(t.image.width, t.image.height, 8, src.Record().bits, own.Mutable(), work.get(), a, b, false),
              -6);
    EXPECT_EQ(GetBinarizationBitmap(t.image.width, t.image.height, 8, src.Record().bits, own.Mutable(), work.get(), a, b, false),
              0);
}

// A stop request is looked at only when it is given: unrequested, the
// doubling binarisation's bits are those of the plain call; requested, it
// gives up (cancelled, honoured set) and leaves the cancel flag alone, so the
// next call binarises as before.
TEST_F(BinarizeTest, StopRequestGivesUpOnlyWhenRequested) {
    const ScreenPage page = MakeScreenPage();
    base::DibImage src(GreyToDib8(page.image));
    const int w = page.image.width, h = page.image.height;
    const ClipPoint a{0, 0}, b{w - 1, h - 1};
    const Binarised plain = RunGrey(page.image, true, base::kPathScreenshot);
    ASSERT_EQ(plain.status, 0);
    const int64_t size = BinarizationWorkSize(a, b, true);
    ASSERT_GT(size, 0);
    std::unique_ptr<uint8_t[]> work(new uint8_t[size_t(size)]);
    for (const bool requested : {false, true, false}) {
        SCOPED_TRACE(requested);
        BITMAPPTR out;
        ASSERT_TRUE(base::CreateDib(&out, 2 * w, 2 * h, 1, 300, 300));
        base::DibImage own(out);
        BinarizationStop stop;
        stop.requested.store(requested);
        EnlargedGreyTap tap;
        tap.stop = &stop;
        const int rc = BinarizeImageBufferWithTap(w, h, 8, src.Record().bits, own.Mutable(), work.get(), a, b, true,
                                                  base::kPathScreenshot, tap);
        EXPECT_EQ(stop.honoured, requested);
        if (requested) {
            EXPECT_EQ(rc, base::kStatusCancelled);
            continue;
        }
        ASSERT_EQ(rc, 0);
        const GreyImage got = DibToGrey(own.Record());
        EXPECT_EQ(got.pixels, plain.image.pixels);
    }
}

TEST_F(BinarizeTest, UnsupportedDepthsAndMissingImages) {
    GreyImage img(40, 20, 200);
    base::DibImage src(GreyToDib8(img));
    const ClipPoint a{0, 0}, b{39, 19};
    std::unique_ptr<uint8_t[]> work(new uint8_t[size_t(BinarizationWorkSize(a, b, true))]);
    BITMAPPTR out;
    ASSERT_TRUE(base::CreateDib(&out, 80, 40, 1, 300, 300));
    base::DibImage own(out);
    src.Record().header->bitsPerPixel = 4;  // not binarised: -2, or -1 when enlarging
    EXPECT_EQ(BinarizeRegion(src.Mutable(), own.Mutable(), work.get(), a, b, false, true, 0), -2);
    EXPECT_EQ(BinarizeRegion(src.Mutable(), own.Mutable(), work.get(), a, b, true, true, 0), -1);
    src.Record().header->bitsPerPixel = 8;
    EXPECT_EQ(BinarizeRegion(nullptr, own.Mutable(), work.get(), a, b, false, true, 0), -2);
    BITMAPPTR none;
    EXPECT_EQ(BinarizeRegion(src.Mutable(), &none, work.get(), a, b, false, true, 0), -1);
    EXPECT_EQ(BinarizeImageBuffer(40, 20, 8, nullptr, own.Mutable(), work.get(), a, b, false, 0), -2);
}

// ---------------------------------------------------------------------------
// Stages
// ---------------------------------------------------------------------------

TEST(LocalMeanFilter, MatchesABoxMeanAndKeepsBorders) {
    const int w = 23, h = 17, stride = 24;
    std::vector<uint8_t> rows(size_t(stride) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) rows[size_t(y * stride + x)] = uint8_t((x * 37 + y * 91 + x * y * 13) % 256);
    for (int k : {3, 5, 7}) {
        SCOPED_TRACE(k);
        std::vector<uint8_t> img = rows;
        std::vector<uint8_t> scratch(size_t(LocalMeanScratchBytes(w, k)));
        ASSERT_EQ(LocalMeanFilter(img.data(), w, h, stride, k, scratch.data()), 1);
        const int half = k / 2;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int expect = rows[size_t(y * stride + x)];
                if (y >= half && y < h - half && x >= half && x < w - half) {
                    int s = 0;
                    for (int dy = -half; dy <= half; ++dy)
                        for (int dx = -half; dx <= half; ++dx) s += rows[size_t((y + dy) * stride + x + dx)];
                    expect = s / (k * k);
                }
                ASSERT_EQ(img[size_t(y * stride + x)], expect) << x << "," << y;
            }
    }
    std::vector<uint8_t> scratch(size_t(LocalMeanScratchBytes(w, 9)));
    std::vector<uint8_t> img = rows;
    EXPECT_EQ(LocalMeanFilter(img.data(), w, h, stride, 2, scratch.data()), 0);
    EXPECT_EQ(LocalMeanFilter(img.data(), w, h, stride, 201, scratch.data()), 0);
    EXPECT_EQ(LocalMeanFilter(img.data(), 4, h, stride, 5, scratch.data()), 0);
    EXPECT_EQ(LocalMeanFilter(img.data(), w, 4, stride, 5, scratch.data()), 0);
    EXPECT_EQ(LocalMeanFilter(img.data(), w, 9, stride, 9, scratch.data()), 1);  // exactly k rows: unchanged
    EXPECT_EQ(img, rows);
}

TEST(LocalMeanFilter, IntoAnotherBufferEqualsACopyFilteredInPlace) {
    // Windows small and large, images exactly k rows high, row padding with
    // its own bytes, and a destination full of stale bytes beforehand.
    const struct Case {
        int w, h, stride, k;
    } cases[] = {{23, 17, 24, 3}, {23, 17, 28, 5}, {40, 31, 40, 7}, {64, 20, 68, 9}, {19, 19, 20, 19},
                 {16, 7, 16, 7},  {30, 5, 32, 3},  {57, 44, 60, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " stride " << c.stride << " k " << c.k);
        std::vector<uint8_t> source(size_t(c.stride) * c.h);
        for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t((i * 7919 + (i / 13) * 31) % 256);
        std::vector<uint8_t> scratch(size_t(LocalMeanScratchBytes(c.w, c.k)));
        std::vector<uint8_t> inPlace = source;
        ASSERT_EQ(LocalMeanFilter(inPlace.data(), c.w, c.h, c.stride, c.k, scratch.data()), 1);
        std::vector<uint8_t> into(source.size(), 0xA5);
        ASSERT_EQ(LocalMeanFilterInto(source.data(), into.data(), c.w, c.h, c.stride, c.k, scratch.data()), 1);
        EXPECT_EQ(into, inPlace);
    }
    // Refusals leave the destination as it was.
    const int w = 23, h = 17, stride = 24;
    std::vector<uint8_t> source(size_t(stride) * h, 9), into(size_t(stride) * h, 0xA5);
    std::vector<uint8_t> scratch(size_t(LocalMeanScratchBytes(w, 9)));
    EXPECT_EQ(LocalMeanFilterInto(source.data(), into.data(), w, h, stride, 2, scratch.data()), 0);
    EXPECT_EQ(LocalMeanFilterInto(source.data(), into.data(), 4, h, stride, 5, scratch.data()), 0);
    EXPECT_EQ(LocalMeanFilterInto(source.data(), into.data(), w, 4, stride, 5, scratch.data()), 0);
    EXPECT_EQ(LocalMeanFilterInto(source.data(), into.data(), w, h, w - 1, 5, scratch.data()), 0);
    EXPECT_EQ(into, std::vector<uint8_t>(size_t(stride) * h, 0xA5));
}

// The streamed mean difference equals the one measured with a full local-mean
// image, including images only just higher than the window and tall images
// whose measurement band skips 100 rows at each end.
TEST(MeasureMeanDifference, MatchesTheEdgeStatisticsOfALocalMeanImage) {
    const int shapes[][2] = {{40, 6}, {23, 17}, {61, 45}, {37, 900}};
    for (const auto& shape : shapes) {
        const int w = shape[0], h = shape[1], stride = (w + 3) & ~3;
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        std::vector<uint8_t> grey(size_t(stride) * h);
        uint32_t seed = 7;
        for (auto& v : grey) {
            seed = seed * 1103515245u + 12345u;
            v = uint8_t((seed >> 16) % 4 == 0 ? 30 + (seed >> 8) % 40 : 200 + (seed >> 4) % 30);
        }
        std::vector<uint8_t> mean = grey;
        std::vector<uint8_t> scratch(size_t(std::max(LocalMeanScratchBytes(w, 5), int64_t(2 * w + 8))));
        ASSERT_EQ(LocalMeanFilter(mean.data(), w, h, stride, 5, scratch.data()), 1);
        BinarizationStats st;
        MeasureEdgeStatistics(grey.data(), mean.data(), w, h, stride, kEdgeThreshold, &st, -1, -1, scratch.data());
        ASSERT_GT(st.meanDifference, 0);
        std::vector<uint8_t> streamScratch(size_t(MeanDifferenceScratchBytes(w, 5)));
        const std::vector<uint8_t> before = grey;
        EXPECT_EQ(MeasureMeanDifference(grey.data(), w, h, stride, 5, kEdgeThreshold, streamScratch.data()),
                  st.meanDifference);
        EXPECT_EQ(grey, before);
    }
    // Refused windows and images no higher than the window measure nothing.
    std::vector<uint8_t> grey(size_t(8) * 5, 100), scratch(size_t(MeanDifferenceScratchBytes(8, 5)));
    grey[17] = 0;
    EXPECT_EQ(MeasureMeanDifference(grey.data(), 8, 5, 8, 5, kEdgeThreshold, scratch.data()), 0);
    EXPECT_EQ(MeasureMeanDifference(grey.data(), 8, 5, 8, 2, kEdgeThreshold, scratch.data()), 0);
    EXPECT_EQ(MeasureMeanDifference(nullptr, 8, 5, 8, 3, kEdgeThreshold, scratch.data()), 0);
}

// The measurements leave out a twelfth of the width on either side, unless
// nothing between those columns is an edge: a lone dark square near the side
// of a wide image is then measured as it would be in the middle, and the
// mean difference follows the same columns. With an edge in the middle the
// side columns stay out.
TEST(EdgeAndActivityStatistics, ASquareBesideTheSideIsMeasuredWhenTheMiddleHasNoEdge) {
    const int w = 240, h = 48, stride = 240;
    auto withSquares = [&](std::initializer_list<std::pair<int, uint8_t>> squares) {
        std::vector<uint8_t> grey(size_t(stride * h), 200);
        for (const auto& [left, level] : squares)
            for (int y = 20; y < 28; ++y)
                for (int x = left; x < left + 8; ++x) grey[size_t(y * stride + x)] = level;
        return grey;
    };
    auto measure = [&](const std::vector<uint8_t>& grey, int* streamed) {
        std::vector<uint8_t> mean = grey;
        std::vector<uint8_t> scratch(size_t(std::max(LocalMeanScratchBytes(w, 5), int64_t(2 * w + 8))));
        EXPECT_EQ(LocalMeanFilter(mean.data(), w, h, stride, 5, scratch.data()), 1);
        BinarizationStats st;
        MeasureEdgeStatistics(grey.data(), mean.data(), w, h, stride, kEdgeThreshold, &st, -1, -1, scratch.data());
        std::vector<uint8_t> streamScratch(size_t(MeanDifferenceScratchBytes(w, 5)));
        *streamed = MeasureMeanDifference(grey.data(), w, h, stride, 5, kEdgeThreshold, streamScratch.data());
        return st;
    };
    int sideMd, middleMd, bothMd, darkMd;
    // Columns 0-19 and 221-239 lie outside the central ones (w / 12 = 20).
    const BinarizationStats side = measure(withSquares({{5, 40}}), &sideMd);
    const BinarizationStats right = measure(withSquares({{227, 40}}), &darkMd);
    const BinarizationStats middle = measure(withSquares({{116, 40}}), &middleMd);
    EXPECT_GT(middle.edgeCount, 40);
    EXPECT_GT(middle.contrast, 40);
    for (const BinarizationStats* st : {&side, &right}) {
        EXPECT_EQ(st->edgeCount, middle.edgeCount);
        EXPECT_EQ(st->edgeStarts, middle.edgeStarts);
        EXPECT_EQ(st->contrast, middle.contrast);
        EXPECT_EQ(st->meanDifference, middle.meanDifference);
    }
    EXPECT_EQ(sideMd, middle.meanDifference);
    EXPECT_EQ(darkMd, middle.meanDifference);
    EXPECT_EQ(middleMd, middle.meanDifference);
    // A darker square at the side beside the middle one changes nothing.
    const BinarizationStats both = measure(withSquares({{5, 0}, {116, 40}}), &bothMd);
    EXPECT_EQ(both.edgeCount, middle.edgeCount);
    EXPECT_EQ(both.contrast, middle.contrast);
    EXPECT_EQ(both.meanDifference, middle.meanDifference);
    EXPECT_EQ(bothMd, middle.meanDifference);
}

TEST(InterpolateHalfPel2x, KernelInsideReplicationAtTheEdges) {
    const int w = 8, h = 7;
    std::vector<uint8_t> src(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) src[size_t(y * w + x)] = uint8_t(x == 4 ? 250 : 10 * x + 3 * y);
    std::vector<uint8_t> dst(size_t(4 * w * h));
    std::vector<int16_t> scratch(size_t(4 * w));
    ASSERT_EQ(InterpolateHalfPel2x(src.data(), w, h, w, dst.data(), 2 * w, scratch.data()), 1);
    auto P = [&](int r, int x) { return int(src[size_t(r * w + x)]); };
    auto D = [&](int j, int k) { return int(dst[size_t(j * 2 * w + k)]); };
    auto tap = [](int a, int b, int c, int d) { return (9 * (b + c) - a - d + 8) >> 4; };
    auto clamp = [](int v) { return std::clamp(v, 0, 255); };
    // Replicated rows and columns.
    for (int k = 0; k < 2 * w; ++k) {
        EXPECT_EQ(D(0, k), P(0, k / 2));
        EXPECT_EQ(D(1, k), P(0, k / 2));
        EXPECT_EQ(D(2 * h - 1, k), P(h - 1, k / 2));
    }
    for (int j = 0; j < 2 * h; ++j) EXPECT_EQ(D(j, 0), P(j / 2, 0));
    // Inside: row 2 (r = 1), columns around the bright column 4.
    const int r = 2, x = 3;
    EXPECT_EQ(D(2 * r, 2 * x), P(r, x));
    EXPECT_EQ(D(2 * r, 2 * x + 1), clamp(tap(P(r, x - 1), P(r, x), P(r, x + 1), P(r, x + 2))));
    EXPECT_EQ(D(2 * r + 1, 2 * x), clamp(tap(P(r - 1, x), P(r, x), P(r + 1, x), P(r + 2, x))));
    auto H = [&](int rr) { return tap(P(rr, x - 1), P(rr, x), P(rr, x + 1), P(rr, x + 2)); };
    EXPECT_EQ(D(2 * r + 1, 2 * x + 1), clamp(tap(H(r - 1), H(r), H(r + 1), H(r + 2))));
    // Overshoot beside the bright column is clamped.
    EXPECT_EQ(D(2 * r, 2 * 4 + 1), clamp(tap(P(r, 3), P(r, 4), P(r, 5), P(r, 6))));
}

// The enlargement writes its blocks without clearing them first: whatever the
// destination and work blocks held before, the doubled image (header, palette,
// pixels and white row padding) equals the plain computation's, which crops
// into a whitened block and interpolates into a whitened block.
TEST(ScaleGreyUp2x, MatchesWhitenedCropAndInterpolationWhateverTheBlocksHeld) {
    GreyImage img(23, 17, 0);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) img.at(x, y) = uint8_t((x * 37 + y * 91 + x * y * 13) % 256);
    struct Case {
        int depth;
        base::Rect16 region;  // left, top, right, bottom (y up)
    };
    const Case cases[] = {
        {8, {0, 16, 22, 0}},  {8, {3, 12, 9, 2}},   {8, {1, 14, 10, 5}},  {8, {5, 5, 5, 5}},
        {24, {0, 16, 22, 0}}, {24, {3, 12, 9, 2}}, {24, {2, 15, 12, 1}}, {24, {7, 3, 8, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << " bpp, " << c.region.left << ".." << c.region.right);
        base::DibImage source(c.depth == 8 ? GreyToDib8(img) : GreyToDib24(img));
        const int w = c.region.right - c.region.left + 1, h = c.region.top - c.region.bottom + 1;
        const int64_t smallStride = base::DibRowStride(w, 8), bigStride = base::DibRowStride(2 * w, 8);
        const size_t bigBytes = size_t(kGreyHeaderBytes + bigStride * 2 * h);

        // Plain computation: both blocks whitened before they are written.
        std::vector<uint8_t> plainSmall(size_t(kGreyHeaderBytes + smallStride * h), 0);
        BITMAPPTR small;
        small.header = reinterpret_cast<base::DibHeader*>(plainSmall.data());
        ASSERT_TRUE(c.depth == 8 ? base::CropDibConvert(&source.Record(), &small, c.region, 0, 0)
                                 : base::CropDibToGrey(&source.Record(), &small, c.region, 0, 0));
        std::vector<uint8_t> plain(bigBytes, 0);
        BITMAPPTR expected;
        expected.header = reinterpret_cast<base::DibHeader*>(plain.data());
        const int32_t res = source.Record().header->xPixelsPerMetre;
        ASSERT_EQ(base::InitDib(&expected, 2 * w, 2 * h, 8, 2 * res, 2 * res, 0), 1);
        std::vector<int16_t> rows(size_t(4 * w));
        ASSERT_EQ(InterpolateHalfPel2x(small.bits, w, h, smallStride, expected.bits, bigStride, rows.data()), 1);

        // Blocks full of leftovers.
        std::vector<uint8_t> dest(size_t(kGreyHeaderBytes + 4 * smallStride * h), 0xA5);
        std::vector<uint8_t> temp(size_t(kGreyHeaderBytes + smallStride * h + 8 * w + 8), 0x5A);
        BITMAPPTR doubled;
        doubled.header = reinterpret_cast<base::DibHeader*>(dest.data());
        ASSERT_EQ(ScaleGreyUp2x(&source.Record(), &doubled, c.region, temp.data()), 1);
        ASSERT_EQ(doubled.bits, dest.data() + kGreyHeaderBytes);
        EXPECT_TRUE(std::equal(plain.begin(), plain.end(), dest.begin()));
        for (int r = 0; r < 2 * h; ++r)
            for (int64_t k = 2 * w; k < bigStride; ++k) EXPECT_EQ(doubled.bits[r * bigStride + k], 0xFF);
    }
}

TEST(EdgeAndActivityStatistics, FlatImageHasNoEdgesAndNoActivity) {
    const int w = 40, h = 40, stride = 40;
    std::vector<uint8_t> grey(size_t(stride * h), 120), mean = grey;
    std::vector<uint8_t> scratch(size_t(8 * w + 16));
    BinarizationStats st;
    st.contrast = 99;
    MeasureEdgeStatistics(grey.data(), mean.data(), w, h, stride, kEdgeThreshold, &st, -1, -1, scratch.data());
    EXPECT_EQ(st.edgeCount, 0);
    EXPECT_EQ(st.contrast, 0);
    BuildActivityMap(mean.data(), w, h, stride, 1, -1, -1, scratch.data());
    EXPECT_EQ(MeasureActivityStatistics(mean.data(), w, h, stride, &st, -1, -1), 0);
    EXPECT_EQ(st.specks, 0);
    for (uint8_t v : mean) ASSERT_EQ(v, 255);
}

TEST(EdgeAndActivityStatistics, OneDarkSquareGivesOneSpeckAndTwoClassContrast) {
    const int w = 48, h = 48, stride = 48;
    std::vector<uint8_t> grey(size_t(stride * h), 200);
    for (int y = 20; y < 28; ++y)
        for (int x = 20; x < 28; ++x) grey[size_t(y * stride + x)] = 40;
    std::vector<uint8_t> mean = grey;
    std::vector<uint8_t> scratch(size_t(LocalMeanScratchBytes(w, 5)));
    ASSERT_EQ(LocalMeanFilter(mean.data(), w, h, stride, 5, scratch.data()), 1);
    BinarizationStats st;
    MeasureEdgeStatistics(grey.data(), mean.data(), w, h, stride, kEdgeThreshold, &st, -1, -1, scratch.data());
    EXPECT_GT(st.edgeCount, 40);
    EXPECT_EQ(st.edgeRunRatio, st.edgeCount / (st.edgeStarts + 1));
    EXPECT_GT(st.contrast, 40);
    BuildActivityMap(grey.data(), w, h, stride, st.contrast, -1, -1, scratch.data());
    MeasureActivityStatistics(grey.data(), w, h, stride, &st, -1, -1);
    EXPECT_EQ(st.specks, 1);
    EXPECT_GT(st.activityPercentage, 0);
    // The frame stays inactive.
    for (int x = 0; x < w; ++x) {
        EXPECT_EQ(grey[size_t(x)], 255);
        EXPECT_EQ(grey[size_t(stride + x)], 255);
    }
}

TEST(FlipRows, TopDownCopyAndInPlaceFlip) {
    const int w = 5, h = 3;  // 8 bpp: stride 8
    std::vector<uint8_t> rows(24);
    for (int i = 0; i < 24; ++i) rows[size_t(i)] = uint8_t(i);
    uint8_t* flipped = FlipRowsToBottomUp(rows.data(), w, h, 8);
    ASSERT_NE(flipped, nullptr);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(flipped[i], rows[size_t(16 + i)]);
        EXPECT_EQ(flipped[16 + i], rows[size_t(i)]);
    }
    std::free(flipped);
    EXPECT_EQ(FlipRowsToBottomUp(rows.data(), w, -1, 8), nullptr);
    BITMAPPTR dib;
    ASSERT_TRUE(base::CreateDib(&dib, w, h, 8, 300, 300));
    std::memcpy(dib.bits, rows.data(), 24);
    std::vector<uint8_t> buffer(8);
    EXPECT_EQ(FlipDibRows(&dib, nullptr), -1);
    EXPECT_EQ(FlipDibRows(&dib, buffer.data()), 1);
    EXPECT_EQ(dib.bits[0], 16);
    EXPECT_EQ(dib.bits[8], 8);
    EXPECT_EQ(dib.bits[16], 0);
    base::FreeDib(&dib);
}

// Random pictures, depths, clips and flags: every call answers 0 or -2 and
// runs clean under the sanitizers within exactly the queried work buffer.
TEST(BinarizeRobustness, RandomInputsRunClean) {
    uint32_t seed = 2463534242u;
    auto next = [&seed](uint32_t n) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed % n;
    };
    const int depths[] = {1, 8, 16, 24, 32};
    for (int iter = 0; iter < 60; ++iter) {
        SCOPED_TRACE(iter);
        const int w = 1 + int(next(140)), h = 1 + int(next(100));
        const int bpp = depths[next(5)];
        const int64_t stride = base::DibRowStride(w, bpp);
        std::vector<uint8_t> rows(size_t(stride * h));
        const int style = int(next(3));
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = style == 0 ? uint8_t(next(256)) : style == 1 ? uint8_t((i / 7) % 2 ? 230 : 20) : uint8_t(128);
        const ClipPoint a{int32_t(next(w + 40)) - 20, int32_t(next(h + 40)) - 20};
        const ClipPoint b{int32_t(next(w + 40)) - 20, int32_t(next(h + 40)) - 20};
        const bool enlarge = next(2) == 1;
        const int path = int(next(8));
        const int32_t height = next(2) ? h : -h;
        const int size = BinarizeImageBuffer(w, height, bpp, rows.data(), nullptr, nullptr, a, b, enlarge, path);
        if (size <= 0) {
            EXPECT_EQ(size, -2);
            continue;
        }
        std::unique_ptr<uint8_t[]> work(new uint8_t[size_t(size)]);
        const int ow = (std::abs(b.x - a.x) + 1) * 2, oh = (std::abs(b.y - a.y) + 1) * 2;
        BITMAPPTR out;
        ASSERT_TRUE(base::CreateDib(&out, ow, oh, 1, 300, 300));
        base::DibImage own(out);
        const int r = BinarizeImageBuffer(w, height, bpp, rows.data(), own.Mutable(), work.get(), a, b, enlarge, path);
        EXPECT_TRUE(r == 0 || r == -2) << r;
    }
}

// The grey stages work on blocks of 8 or 16 columns with the rest one by one:
// on widths with and without whole blocks, and on smooth, noisy and two-level
// images, each stage gives what its per-pixel definition gives.
namespace {

std::vector<uint8_t> PatternImage(int w, int h, int stride, int kind) {
    std::vector<uint8_t> grey(size_t(stride) * h, 0);
    uint32_t seed = uint32_t(17 + 31 * w + kind);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            uint8_t v;
            if (kind == 0) v = uint8_t((seed >> 16) & 0xFF);                               // noise
            else if (kind == 1) v = uint8_t((seed >> 16) % 5 == 0 ? 20 + (seed >> 8) % 30 : 220);  // specks
            else v = uint8_t(((x / 3 + y / 4) % 3 == 0) ? 15 : 240);                       // strokes
            grey[size_t(y) * stride + x] = v;
        }
    return grey;
}

// The edge statistics as defined pixel by pixel (band and columns as the binariser takes them).
BinarizationStats EdgeStatisticsByPixel(const uint8_t* grey, const uint8_t* mean, int w, int h, int stride, int t) {
    const int first = std::max(h > 807 ? 100 : h / 8, 1), last = std::min(std::max(h - 100, h - h / 8), h - 1);
    int64_t hist[256], sum = 0, n = 0, starts = 0;
    auto d = [&](int x, int y) { return std::abs(int(grey[size_t(y) * stride + x]) - int(mean[size_t(y) * stride + x])); };
    auto measure = [&](int c0, int c1) {
        std::fill(hist, hist + 256, 0);
        sum = n = starts = 0;
        for (int y = first; y <= last; ++y)
            for (int x = c0; x <= c1; ++x) {
                if (d(x, y) < t) continue;
                ++hist[mean[size_t(y) * stride + x]];
                sum += d(x, y);
                ++n;
                auto below = [&](int xx, int yy) { return xx < c0 || xx > c1 || yy < first || d(xx, yy) < t; };
                if (below(x - 1, y) && below(x - 1, y - 1) && below(x, y - 1) && below(x + 1, y - 1)) ++starts;
            }
    };
    const int m = w / 12, c1 = std::min(w - m, w - 1);
    measure(m, c1);
    if (n == 0 && (m > 0 || c1 < w - 1)) measure(0, w - 1);
    int64_t K[256], V[256], k = 0, v = 0;
    for (int i = 0; i < 256; ++i) {
        k += hist[i];
        v += hist[i] * i;
        K[i] = k;
        V[i] = v;
    }
    BinarizationStats st;
    const int split = int(std::min<int64_t>(V[255] / (n + 1), 255));
    st.contrast = int32_t((V[255] - V[split]) / (n + 1 - K[split]) - V[split] / (K[split] + 1));
    st.meanDifference = int32_t(sum / (n + 1));
    st.edgeStarts = int32_t(starts);
    st.edgeCount = int32_t(n);
    st.edgeRunRatio = int32_t(n / (starts + 1));
    return st;
}

}  // namespace

TEST(GreyStages, BlocksAndSingleColumnsMatchThePerPixelDefinitions) {
    for (int w : {7, 16, 37, 70}) {
        for (int kind : {0, 1, 2}) {
            const int h = 30, stride = (w + 3) & ~3;
            SCOPED_TRACE(testing::Message() << "width " << w << " kind " << kind);
            const std::vector<uint8_t> grey = PatternImage(w, h, stride, kind);
            std::vector<uint8_t> scratch(size_t(std::max<int64_t>(LocalMeanScratchBytes(w, 7), 8 * w + 16)) + 64);

            // Box means of the small windows: floor of the k x k sum over k^2.
            for (int k : {3, 5, 7}) {
                if (w < k) continue;
                std::vector<uint8_t> mean = grey;
                ASSERT_EQ(LocalMeanFilter(mean.data(), w, h, stride, k, scratch.data()), 1);
                for (int y = k / 2; y < h - k / 2; ++y)
                    for (int x = k / 2; x < w - k / 2; ++x) {
                        int s = 0;
                        for (int dy = -(k / 2); dy <= k / 2; ++dy)
                            for (int dx = -(k / 2); dx <= k / 2; ++dx) s += grey[size_t(y + dy) * stride + x + dx];
                        ASSERT_EQ(mean[size_t(y) * stride + x], s / (k * k)) << k << ": " << x << "," << y;
                    }
            }

            // Edge statistics at several thresholds (one outside a byte's range).
            std::vector<uint8_t> mean = grey;
            if (w >= 5) {
                ASSERT_EQ(LocalMeanFilter(mean.data(), w, h, stride, 5, scratch.data()), 1);
            }
            for (int t : {1, kEdgeThreshold, 40, 255, 300}) {
                BinarizationStats st;
                MeasureEdgeStatistics(grey.data(), mean.data(), w, h, stride, t, &st, -1, -1, scratch.data());
                const BinarizationStats want = EdgeStatisticsByPixel(grey.data(), mean.data(), w, h, stride, t);
                EXPECT_EQ(st.edgeCount, want.edgeCount) << t;
                EXPECT_EQ(st.edgeStarts, want.edgeStarts) << t;
                EXPECT_EQ(st.meanDifference, want.meanDifference) << t;
                EXPECT_EQ(st.contrast, want.contrast) << t;
            }

            // Activity map: 0 where the 3 x 3 sum of gradients reaches the
            // threshold, 255 elsewhere and on the two-pixel frame.
            if (w < 5) continue;
            for (int threshold : {-3, 0, 1, 90, 700, 4590, 4591}) {
                std::vector<uint8_t> map = grey;
                BuildActivityMap(map.data(), w, h, stride, threshold, -1, -1, scratch.data());
                auto g = [&](int x, int y) {
                    if (x < 1 || x > w - 2) return 0;
                    const uint8_t* r = grey.data() + size_t(y) * stride;
                    return std::abs(int(r[x + 1]) - int(r[x - 1])) + std::abs(int(r[x + stride]) - int(r[x - stride]));
                };
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        int want = 255;
                        if (y >= 2 && y <= h - 3 && x >= 2 && x <= w - 3) {
                            int s = 0;
                            for (int dy = -1; dy <= 1; ++dy)
                                for (int dx = -1; dx <= 1; ++dx) s += g(x + dx, y + dy);
                            want = s >= threshold ? 0 : 255;
                        }
                        ASSERT_EQ(map[size_t(y) * stride + x], want) << threshold << ": " << x << "," << y;
                    }
                // Specks: active pixels with no active neighbour to the left,
                // above-left, above or above-right; over columns 0 .. w - 5.
                BinarizationStats st;
                const int pct = MeasureActivityStatistics(map.data(), w, h, stride, &st, -1, -1);
                const int first = std::max(h / 8, 1), last = std::min(h - h / 8, h - 1);
                int64_t active = 0, specks = 0;
                for (int y = first; y <= last; ++y)
                    for (int x = 0; x <= w - 5; ++x) {
                        const uint8_t* r = map.data() + size_t(y) * stride;
                        const uint8_t* p = r - stride;
                        if (r[x] != 0) continue;
                        ++active;
                        const bool leftClear = x == 0 || (r[x - 1] == 255 && p[x - 1] == 255);
                        if (leftClear && p[x] == 255 && p[x + 1] == 255) ++specks;
                    }
                EXPECT_EQ(st.specks, specks) << threshold;
                EXPECT_EQ(pct, int(100 * active / (int64_t(w - 4) * (last - first + 1)))) << threshold;
            }

            // Half-pel doubling: source pixels, the (-1, 9, 9, -1) / 16 taps
            // across, down and both ways, clamped; the first row and column and
            // the last two of each copied.
            std::vector<uint8_t> dst(size_t(4) * w * h);
            std::vector<int16_t> rows(size_t(4) * w);
            ASSERT_EQ(InterpolateHalfPel2x(grey.data(), w, h, stride, dst.data(), 2 * w, rows.data()), 1);
            auto P = [&](int r, int x) { return int(grey[size_t(r) * stride + x]); };
            auto tap = [](int a, int b, int c, int d) { return (9 * (b + c) - a - d + 8) >> 4; };
            auto clamp = [](int v) { return std::clamp(v, 0, 255); };
            auto across = [&](int r, int x) { return tap(P(r, x - 1), P(r, x), P(r, x + 1), P(r, x + 2)); };
            for (int r = 0; r < h; ++r)
                for (int x = 0; x < w; ++x) {
                    const bool copied = r == 0 || r >= h - 2 || x == 0 || x >= w - 2;
                    const int want[4] = {
                        P(r, x), copied ? P(r, x) : clamp(across(r, x)),
                        copied ? P(r, x) : clamp(tap(P(r - 1, x), P(r, x), P(r + 1, x), P(r + 2, x))),
                        copied ? P(r, x)
                               : clamp(tap(across(r - 1, x), across(r, x), across(r + 1, x), across(r + 2, x)))};
                    const uint8_t* d0 = dst.data() + size_t(2 * r) * 2 * w;
                    const uint8_t* d1 = d0 + 2 * w;
                    ASSERT_EQ(d0[2 * x], want[0]) << x << "," << r;
                    ASSERT_EQ(d0[2 * x + 1], want[1]) << x << "," << r;
                    ASSERT_EQ(d1[2 * x], want[2]) << x << "," << r;
                    ASSERT_EQ(d1[2 * x + 1], want[3]) << x << "," << r;
                }
        }
    }
}

// Pen-camera stills keep every component, so packing the map at the levels
// the text height and the component filter leave gives exactly the bits those
// passes give: noisy text (many specks), holes, a long rule and a dark edge
// across the bottom. The same maps on the screenshot path lose components,
// so the comparison sees a filter that acts.
TEST_F(BinarizeTest, PenStillsPackAsTheComponentPassesLeaveTheMap) {
    struct Case {
        const char* text;
        int pixels;
        uint8_t ink, paper;
        double sigma;
    } cases[] = {
        {"ring of 80 @ bog", 30, 40, 200, 9},
        {"Small print, tight words", 12, 70, 180, 14},
        {"Bright on dark 0 8", 24, 220, 50, 5},
    };
    const int penBits = base::ModePathBits(base::kModePenCamera);
    const int screenBits = base::ModePathBits(base::kModeScreenshot);
    int64_t inkSeen = 0, screenErased = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TextCoverage text = RenderTextCoverage(c.text, Font(), c.pixels);
        GreyImage page(text.coverage.width + 60, text.coverage.height + 50, c.paper);
        DrawCoverage(page, text, 25, 12, c.ink, c.paper);
        for (int x = 10; x < page.width - 10; ++x) page.at(x, 12 + text.coverage.height + 4) = c.ink;
        for (int y = page.height - 8; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x) page.at(x, y) = 10;
        AddNoise(page, c.sigma);
        const int W = page.width, H = page.height, S = int(base::DibRowStride(W, 8));
        std::vector<uint8_t> grey(size_t(S) * H), map(size_t(S) * H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) grey[size_t(y) * S + x] = page.at(x, H - 1 - y);
        std::vector<uint8_t> scratch(size_t(std::max<int64_t>(LocalMeanScratchBytes(W, 5), 16 * int64_t(W) + 64)));
        map = grey;
        ASSERT_EQ(LocalMeanFilter(map.data(), W, H, S, 5, scratch.data()), 1);
        BinarizationStats st;
        MeasureEdgeStatistics(grey.data(), map.data(), W, H, S, kEdgeThreshold, &st, -1, -1, scratch.data());
        BuildActivityMap(map.data(), W, H, S, st.contrast, -1, -1, scratch.data());
        ASSERT_EQ(LocalMeanFilter(grey.data(), W, H, S, 3, scratch.data()), 1);
        const MapView greyMap{grey.data(), W, H, S};
        const GreyView greyView{grey.data(), W, H, S};
        std::vector<RowExtent> extents(static_cast<size_t>(H));
        ClearRowExtents(extents.data(), H, W);
        const int stride1 = int(base::DibRowStride(W, 1));
        // Runs the passes after the region thresholds on a copy of the map.
        auto packed = [&](const std::vector<uint8_t>& regions, LabelLevels lv, int pathBits, bool passes) {
            std::vector<uint8_t> m = regions;
            const MapView view{m.data(), W, H, S};
            if (passes) {
                const int R = MeasureTextHeight(view, lv, extents.data(), kSizeClassLarge);
                FilterComponents(greyMap, view, lv, st.meanDifference, R, false, true, scratch.data(), kSizeClassLarge,
                                 pathBits);
            } else {
                KeepEveryComponent(lv);
            }
            std::vector<uint8_t> bits(size_t(stride1) * H, 0xFF);
            PackLabelMap(view, bits.data(), stride1, lv.ink);
            return std::make_pair(bits, lv);
        };
        LabelLevels lv = kStartLevels;
        const MapView view{map.data(), W, H, S};
        CloseBorderRegions(view, lv);
        FillRegionHoles(view, lv, extents.data(), kSizeClassLarge);
        ThresholdRegions(greyView, view, 0, lv, true, extents.data(), penBits);
        const auto full = packed(map, lv, penBits, true);
        const auto kept = packed(map, lv, penBits, false);
        EXPECT_EQ(kept.first, full.first);
        EXPECT_EQ(kept.second.ink, full.second.ink);
        EXPECT_EQ(kept.second.paper, full.second.paper);
        const auto screen = packed(map, lv, screenBits, true);
        for (size_t i = 0; i < full.first.size(); ++i) {
            inkSeen += __builtin_popcount(unsigned(full.first[i] ^ 0xFF));
            screenErased += __builtin_popcount(unsigned(~full.first[i] & screen.first[i] & 0xFF));
        }
    }
    EXPECT_GT(inkSeen, 2000);
    EXPECT_GT(screenErased, 0);
}

// The region passes' sixteen-pixel scans give the image the pixel rules give,
// visited one by one: noisy dark and light text, small and large, at normal
// and double size, on the default, screenshot and pen-camera paths, and a
// page large enough for the large size class; a long rule under the text is
// a component the size test erases.
TEST_F(BinarizeTest, SixteenPixelScansMatchThePixelRules) {
    struct Case {
        const char* text;
        int pixels;
        uint8_t ink, paper;
        double sigma;
        bool enlarge;
        int repeat;  // lines drawn one under another
    } cases[] = {
        {"hello world of tiny rows", 11, 20, 235, 0, true, 3},
        {"Bright letters on a dark field", 18, 230, 40, 6, false, 2},
        {"round holes: o e a g 8 0 @", 28, 60, 190, 10, false, 2},
        {"the quick brown fox jumps over the lazy dog", 16, 35, 220, 3, false, 34},
    };
    int64_t inkSeen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TextCoverage text = RenderTextCoverage(c.text, Font(), c.pixels);
        const int lineStep = text.coverage.height + c.pixels / 2;
        GreyImage page(text.coverage.width + 37, lineStep * c.repeat + 30, c.paper);
        for (int i = 0; i < c.repeat; ++i) DrawCoverage(page, text, 17 + (i * 5) % 11, 15 + i * lineStep, c.ink, c.paper);
        // A long rule under the first line: a component the size test erases,
        // whose inner rows take the erased label from the left.
        for (int y = 0; y < 4; ++y)
            for (int x = 12; x < page.width - 12; ++x) page.at(x, 15 + text.coverage.height + 2 + y) = c.ink;
        if (c.sigma > 0) AddNoise(page, c.sigma);
        for (const int pathBits : {0, base::ModePathBits(base::kModeScreenshot), base::ModePathBits(base::kModePenCamera)}) {
            SCOPED_TRACE(pathBits);
            SetRegionScansPixelByPixel(true);
            const Binarised byPixel = RunGrey(page, c.enlarge, pathBits);
            SetRegionScansPixelByPixel(false);
            const Binarised bySixteen = RunGrey(page, c.enlarge, pathBits);
            ASSERT_EQ(byPixel.status, 0);
            ASSERT_EQ(bySixteen.status, 0);
            EXPECT_EQ(bySixteen.image.pixels, byPixel.image.pixels);
            inkSeen += CountInk(byPixel.image);
        }
    }
    EXPECT_GT(inkSeen, 0);
}
