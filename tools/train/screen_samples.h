// Screen form of the training material: small hinted screen text as the
// screen road reads it. A screenshot's 10-18 px text is binarised at double
// size, and its letters then look like none of the glyphs drawn at 20-36 px:
// hinted stems one or two pixels wide become blocks of two or four, and the
// anti-aliased grey beside them turns into ink or paper by the binariser's
// region thresholds (an i whose dot runs into its stem, an e whose eye fills).
//
//   kScreenSizes            the text sizes drawn (pixels per em)
//   ScreenLine              one line of text drawn as a screenshot draws it and
//                           binarised at double size by the engine's own screen
//                           road (BinarizeImageBuffer enlarged, KeepLetterGaps)
//   CutScreenGlyph          one character of that line cut from the ink nearer
//                           to it than to its neighbours
//   ScreenContext           the text of a class's line: the character between
//                           letters of the set's languages (digits beside digits)
//   AddScreenSamples        every class of a face at every screen size
//   kScreenProjectionWeight what a screen sample counts in the projection
//
// Notes:
//  1. The line is drawn as the screenshots are: shaped with the face's
//     default features (ligatures, kerning), hinted (FreeType's default load),
//     dark grey text on white or tinted paper, 24 bits a pixel.
//  2. A character drawn as part of a ligature glyph gives no sample.
//  3. Every choice (neighbours, text grey, paper tint) comes from a hash of
//     (class, face, size, render), so the samples do not depend on threads.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/dib_image.h"
#include "engine/base/mode_mask.h"
#include "engine/image/binarize.h"
#include "engine/image/letter_gaps.h"
#include "tools/train/glyph_samples.h"

namespace lexiscope::train {

// Screen text sizes drawn, and how many lines of each class per size.
// All of 10-18 px: the screen road doubles every one of them, and material
// of 10-14 px alone taught merged letters of larger text to pass for one
// letter ("il" read as n).
inline const std::vector<int> kScreenSizes = {10, 11, 12, 13, 14, 15, 16, 17, 18};
constexpr int kScreenRenders = 2;
// Weight of a screen sample in the class means and scatter that shape the
// projection. Counted whole there, the blocky doubled letters moved the
// classes' directions so far that large clean letters fell off their own
// class (DejaVu Sans l at 28 px far behind the vertical bar, l read as I in
// 20 px words); left out, the projection ignored them and small screen text
// read worse. The clustering and refinement take them whole.
constexpr double kScreenProjectionWeight = 0.1;
// Text grey and paper tint of the screenshots (dark text, light paper).
constexpr int kScreenMaxTextGrey = 30;
constexpr int kScreenMinTint = 228;
// Radius, in doubled pixels, of the spread coverages that decide which
// character a binarised pixel belongs to.
constexpr int kScreenOwnerSpread = 2;

// Letters beside a class's character: frequent lower-case letters of the
// set's languages (English by default), and digits beside a digit.
constexpr const char32_t kScreenNeighbourLetters[] = U"aeinorstlhdcmu";
constexpr const char32_t kScreenNeighbourDigits[] = U"0123456789";

inline std::string Utf8Of(uint32_t cp) {
    std::string s;
    if (cp < 0x80) s += char(cp);
    else if (cp < 0x800) s += char(0xC0 | (cp >> 6)), s += char(0x80 | (cp & 0x3F));
    else s += char(0xE0 | (cp >> 12)), s += char(0x80 | ((cp >> 6) & 0x3F)), s += char(0x80 | (cp & 0x3F));
    return s;
}

// A line drawn as a screenshot and binarised at double size.
struct ScreenLine {
    int width = 0, height = 0;           // the screenshot's pixels
    int baseline = 0;                    // its baseline row (top-down)
    std::vector<uint8_t> ink;            // 2 width x 2 height, top-down, 1 ink
    // Per drawn glyph: its coverage placed on the screenshot, the first
    // character it draws (code-point index) and how many.
    struct Glyph {
        ts::GlyphCoverage coverage;
        int x = 0;                       // screenshot column of the coverage's left edge
        int firstChar = 0, chars = 0;
    };
    std::vector<Glyph> glyphs;
};

// Draws utf8 at pixelSize as a screenshot (text grey and paper from seed) and
// binarises it as the screen road does at double size. False when the face
// draws nothing or the binariser refuses the line.
inline bool DrawScreenLine(const ts::FontFace& face, const std::string& utf8, int pixelSize, uint32_t seed,
                           ScreenLine& out) {
    out = ScreenLine{};
    int minX = 0, maxX = 0, above = 0, below = 0;
    for (const ts::ShapedGlyph& sg : face.Shape(utf8, pixelSize)) {
        ScreenLine::Glyph g;
        if (!face.DrawGlyphIndex(sg.glyphIndex, pixelSize, g.coverage)) continue;  // a space
        g.x = sg.x + g.coverage.left;
        g.firstChar = sg.firstChar;
        g.chars = sg.chars;
        minX = std::min(minX, g.x);
        maxX = std::max(maxX, g.x + g.coverage.coverage.width);
        above = std::max(above, g.coverage.top);
        below = std::max(below, g.coverage.coverage.height - g.coverage.top);
        out.glyphs.push_back(std::move(g));
    }
    if (out.glyphs.empty()) return false;
    const int margin = std::max(8, pixelSize);
    out.width = maxX - minX + 2 * margin;
    out.height = above + below + 2 * margin;
    out.baseline = margin + above;
    for (ScreenLine::Glyph& g : out.glyphs) g.x += margin - minX;
    // Coverage of the line (the darker of overlapping glyphs), then the
    // screenshot's pixels: text grey over paper, per channel.
    ts::GreyImage cover(out.width, out.height, 0);
    for (const ScreenLine::Glyph& g : out.glyphs)
        for (int y = 0; y < g.coverage.coverage.height; ++y)
            for (int x = 0; x < g.coverage.coverage.width; ++x) {
                uint8_t& p = cover.at(g.x + x, out.baseline - g.coverage.top + y);
                p = std::max(p, g.coverage.coverage.at(x, y));
            }
    const uint32_t r1 = Mix(seed, 11), r2 = Mix(seed, 12);
    const int textGrey = int(r1 % (kScreenMaxTextGrey + 1));
    uint8_t paper[3] = {255, 255, 255};  // blue, green, red
    if (r2 & 1)
        for (int c = 0; c < 3; ++c) paper[c] = uint8_t(kScreenMinTint + Mix(r2, uint32_t(c)) % (256 - kScreenMinTint));
    const int64_t stride = base::DibRowStride(out.width, 24);
    std::vector<uint8_t> rows(size_t(stride * out.height), 0);
    for (int y = 0; y < out.height; ++y) {
        uint8_t* row = rows.data() + (out.height - 1 - y) * stride;  // bottom-up
        for (int x = 0; x < out.width; ++x) {
            const int a = cover.at(x, y);
            const int g = (255 * (255 - a) + 127) / 255;  // black text on white, as drawn on the page
            for (int c = 0; c < 3; ++c) row[3 * x + c] = uint8_t(textGrey + ((paper[c] - textGrey) * g + 127) / 255);
        }
    }
    // The screen road at double size: the binariser enlarging the rows on the
    // screenshot path, then the letter gaps kept.
    const image::ClipPoint lo{0, 0}, hi{out.width - 1, out.height - 1};
    const int64_t need = image::BinarizationWorkSize(lo, hi, true);
    if (need <= 0) return false;
    base::DibImage bin;
    if (!base::CreateDib(bin.Mutable(), 2 * out.width, 2 * out.height, 1, 300, 300)) return false;
    const int pathBits = base::ModePathBits(base::kModeScreenshot);
    const int query = image::BinarizeImageBuffer(out.width, out.height, 24, rows.data(), bin.Mutable(), nullptr, lo, hi,
                                                 true, pathBits);
    if (query <= 0) return false;
    std::vector<uint8_t> work(size_t(std::max<int64_t>(need, query)));
    if (image::BinarizeImageBuffer(out.width, out.height, 24, rows.data(), bin.Mutable(), work.data(), lo, hi, true,
                                   pathBits) != 0)
        return false;
    if (image::KeepLetterGaps(out.width, out.height, 24, rows.data(), bin.Mutable()) < 0) return false;
    const ts::GreyImage binary = ts::DibToGrey(bin.Record());
    if (binary.width != 2 * out.width || binary.height != 2 * out.height) return false;
    out.ink.resize(binary.pixels.size());
    for (size_t i = 0; i < out.ink.size(); ++i) out.ink[i] = binary.pixels[i] < 128 ? 1 : 0;
    return true;
}

// The binarised ink of glyph k of a screen line at double size: the ink
// pixels whose spread coverage of the glyph is at least that of every other
// glyph, cropped to their box. False when none is left.
inline bool CutScreenGlyph(const ScreenLine& line, size_t k, GlyphBitmap& out) {
    const int W = 2 * line.width, H = 2 * line.height;
    ts::GreyImage own(W, H, 0), others(W, H, 0);
    for (size_t i = 0; i < line.glyphs.size(); ++i) {
        const ScreenLine::Glyph& g = line.glyphs[i];
        ts::GreyImage& layer = i == k ? own : others;
        for (int y = 0; y < 2 * g.coverage.coverage.height; ++y)
            for (int x = 0; x < 2 * g.coverage.coverage.width; ++x) {
                uint8_t& p = layer.at(2 * g.x + x, 2 * (line.baseline - g.coverage.top) + y);
                p = std::max(p, g.coverage.coverage.at(x / 2, y / 2));
            }
    }
    own = ts::Blur(own, kScreenOwnerSpread);
    others = ts::Blur(others, kScreenOwnerSpread);
    int left = W, right = -1, top = H, bottom = -1;
    auto kept = [&](int x, int y) {
        const size_t i = size_t(y) * W + x;
        return line.ink[i] != 0 && own.pixels[i] > 0 && own.pixels[i] >= others.pixels[i];
    };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (kept(x, y)) left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    if (right < 0) return false;
    out.width = right - left + 1;
    out.height = bottom - top + 1;
    out.top = 2 * line.baseline - 1 - top;  // rows above the doubled baseline
    out.penLeft = 0;
    out.pixels.assign(size_t(out.width) * out.height, 0xFF);
    for (int y = 0; y < out.height; ++y)  // rows bottom first
        for (int x = 0; x < out.width; ++x)
            if (kept(left + x, bottom - y)) out.pixels[size_t(y) * out.width + x] = 0;
    return true;
}

// The text of one screen line of a class: the character between two
// neighbours, kScreenRenders times, words apart. letters: the neighbour
// letters (digits neighbour a digit). Returns the code-point indices of the
// character.
inline std::string ScreenContext(uint32_t codePoint, uint32_t seed, std::vector<int>& targets,
                                 const std::u32string& letters = kScreenNeighbourLetters) {
    const bool digit = codePoint >= '0' && codePoint <= '9';
    const std::u32string pool = digit ? std::u32string(kScreenNeighbourDigits) : letters;
    const uint32_t poolSize = uint32_t(pool.size());
    std::string text;
    int chars = 0;
    targets.clear();
    for (int r = 0; r < kScreenRenders; ++r) {
        if (r > 0) text += ' ', ++chars;
        text += Utf8Of(pool[Mix(seed, uint32_t(2 * r)) % poolSize]);
        targets.push_back(chars + 1);
        text += Utf8Of(codePoint);
        text += Utf8Of(pool[Mix(seed, uint32_t(2 * r + 1)) % poolSize]);
        chars += 3;
    }
    return text;
}

// Every class of a face at every screen size: the class's screen line, each
// of its characters cut and described as a sample of variant kScreen. The
// box's typical size and the line rows are the face's at that size, doubled.
// letters: the neighbour letters of the set's languages; only those the face
// draws are used, and a face drawing none of them gives no sample.
inline void AddScreenSamples(const std::vector<uint32_t>& classCodePoints, const ts::FontFace& face, uint32_t seed,
                             SampleSet& s, const std::u32string& letters = kScreenNeighbourLetters) {
    std::u32string drawn;
    for (char32_t n : letters)
        if (face.Has(uint32_t(n))) drawn += n;
    if (drawn.empty()) return;
    std::vector<std::pair<uint16_t, uint16_t>> typical;
    std::vector<std::array<int16_t, 4>> lineRows;
    MeasureFaceLines(face, kScreenSizes, typical, lineRows);
    ScreenLine line;
    GlyphBitmap g;
    uint8_t feat[al::kFeatureLength];
    std::vector<int> targets;
    for (size_t c = 0; c < classCodePoints.size(); ++c) {
        const uint32_t cp = classCodePoints[c];
        if (!face.Has(cp)) continue;
        for (size_t si = 0; si < kScreenSizes.size(); ++si) {
            const int size = kScreenSizes[si];
            const uint32_t lineSeed = Mix(Mix(Mix(seed, uint32_t(c)), uint32_t(size)), 0x5343524Eu);
            const std::string text = ScreenContext(cp, lineSeed, targets, drawn);
            if (!DrawScreenLine(face, text, size, lineSeed, line)) continue;
            const std::pair<uint16_t, uint16_t> box{uint16_t(2 * typical[si].first), uint16_t(2 * typical[si].second)};
            std::array<int16_t, 4> rows = lineRows[si];
            for (int16_t& r : rows) r = int16_t(2 * r);
            for (size_t k = 0; k < line.glyphs.size(); ++k) {
                const ScreenLine::Glyph& lg = line.glyphs[k];
                if (lg.chars != 1 || std::find(targets.begin(), targets.end(), lg.firstChar) == targets.end()) continue;
                if (CutScreenGlyph(line, k, g) && GlyphToFeatures(g, feat))
                    AddSample(s, feat, c, Variant::kScreen, g, box, rows);
            }
        }
    }
}

}  // namespace lexiscope::train
