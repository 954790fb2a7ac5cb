// Renders text with FreeType from Debian fonts into grey images, degrades them
// like a camera would, turns them into engine image records and writes PNG
// files to look at. Used by the tests, the benchmarks and the data tools.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/bitmap.h"

using namespace lexiscope::base;

namespace lexiscope::testsupport {

// A grey image, rows top-down, one byte per pixel (0 black .. 255 white).
struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    GreyImage() = default;
    GreyImage(int w, int h, uint8_t fill) : width(w), height(h), pixels(size_t(w) * h, fill) {}
    uint8_t& at(int x, int y) { return pixels[size_t(y) * width + x]; }
    uint8_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// Inclusive top-down box.
struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;
    bool empty() const { return right < left || bottom < top; }
};

// Full path of a font file found under /usr/share/fonts (e.g. "DejaVuSans.ttf");
// empty when it is not installed.
std::string FindFont(const std::string& fileName);

// Coverage of rendered text: 0 no ink .. 255 full ink, one byte per pixel.
struct TextCoverage {
    GreyImage coverage;          // 0 = no ink, 255 = full ink (not a grey picture)
    int baseline = 0;            // row of the baseline within coverage
    std::vector<Box> glyphBoxes; // ink box of every drawn glyph with ink, in order
    // Per glyph box: how many characters it draws (1; 2 or more for a
    // ligature; 0 for a further glyph of the same characters).
    std::vector<int> glyphChars;
};

// How a line of text is turned into glyphs: one glyph per character with
// FreeType's pair kerning, or shaped by HarfBuzz with the font's default
// features, so that the font's standard ligatures (fi, fl, ffi, ft, ...) are
// drawn as the font draws them where it has them.
enum class Shaping { kNone, kLigatures };

// Renders UTF-8 text on one line at pixelSize with the given font file;
// tracking pixels are added to every advance (negative: letters closer, so
// neighbours can share ink). Throws std::runtime_error when the font cannot
// be loaded.
TextCoverage RenderTextCoverage(const std::string& utf8, const std::string& fontPath, int pixelSize,
                                int tracking = 0, Shaping shaping = Shaping::kNone);

// One character drawn by FreeType: its coverage (0 none .. 255 full ink), the
// bitmap's offset from the pen (left), its rows above the baseline (top) and
// the pen advance, all in pixels.
struct GlyphCoverage {
    GreyImage coverage;
    int left = 0, top = 0, advance = 0;
};

// One glyph of a shaped run: the face's glyph index, the characters it
// draws (first is a code-point index into the text, count 2 or more for a
// ligature, 0 for a further glyph of the same characters) and its pen
// position and advance in pixels.
struct ShapedGlyph {
    uint32_t glyphIndex = 0;
    int firstChar = 0;
    int chars = 0;
    int x = 0;
    int advance = 0;
};

// A font file open for drawing one character at a time. Each face has a
// FreeType library of its own, so faces can be used on different threads.
class FontFace {
public:
    // A face that cannot be opened draws nothing (IsOpen() false).
    explicit FontFace(const std::string& fontPath);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    bool IsOpen() const;
    // True when the face has a glyph for the code point (never for 0).
    bool Has(uint32_t codePoint) const;
    // Draws the character at pixelSize (FreeType's default load and normal
    // rendering); false when the face lacks it or its bitmap is empty (a space).
    bool DrawGlyph(uint32_t codePoint, int pixelSize, GlyphCoverage& out) const;
    // The same for a glyph of the face by its index (a ligature from Shape()).
    bool DrawGlyphIndex(uint32_t glyphIndex, int pixelSize, GlyphCoverage& out) const;
    // Shapes UTF-8 text at pixelSize with HarfBuzz and the face's default
    // features (standard ligatures, kerning); empty when the face is not open.
    std::vector<ShapedGlyph> Shape(const std::string& utf8, int pixelSize) const;

private:
    struct Handles;
    std::unique_ptr<Handles> handles_;
};

// Unicode code point of one byte of a single-byte code page, named as iconv
// names it ("CP1252", "ISO-8859-7", ...); 0 when the byte has no character
// there or the code page is unknown.
uint32_t CodePageByteToUnicode(const char* codePage, uint8_t byte);

// Draws coverage onto a grey canvas at (x, y) (top-left of the coverage),
// blending between paper and ink grey levels.
void DrawCoverage(GreyImage& canvas, const TextCoverage& text, int x, int y, uint8_t ink, uint8_t paper);

// Convenience: text drawn on a canvas of the given size at (x, y), ink on paper.
// Returns the canvas; inkBox (if given) receives the ink bounding box.
GreyImage RenderTextImage(const std::string& utf8, const std::string& fontPath, int pixelSize, int width,
                          int height, int x, int y, uint8_t ink = 0, uint8_t paper = 255, Box* inkBox = nullptr);

// Bounding box of pixels darker than the threshold; empty box when none.
Box InkBox(const GreyImage& img, uint8_t threshold = 128);

// Adds Gaussian noise of the given standard deviation (fixed seed), clamped to 0..255.
void AddNoise(GreyImage& img, double sigma, uint32_t seed = 12345);

// Box blur of the given radius (camera-like softness).
GreyImage Blur(const GreyImage& img, int radius);

// Rotates about the centre by degrees (counter-clockwise), bilinear, filling with 'fill'.
GreyImage Rotate(const GreyImage& img, double degrees, uint8_t fill);

// Engine image records made from test images (caller frees with free(rec.header)).
lexiscope::base::BITMAPPTR GreyToDib8(const GreyImage& img);
// 1-bit record: pixels below threshold become ink (clear bits).
lexiscope::base::BITMAPPTR GreyToDib1(const GreyImage& img, uint8_t threshold = 128);
// 24-bit record (B, G, R) from a grey image.
lexiscope::base::BITMAPPTR GreyToDib24(const GreyImage& img);

// Reads a 1-bit or 8-bit engine record back into a grey image (1-bit: ink 0, paper 255).
GreyImage DibToGrey(const lexiscope::base::BITMAPPTR& dib);

// Writes an 8-bit grey PNG (for looking at results). Returns false on I/O failure.
bool WritePng(const std::string& path, const GreyImage& img);
// Writes an RGB PNG; rgb holds 3 bytes per pixel, rows top-down.
bool WritePngRgb(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

}  // namespace lexiscope::testsupport
