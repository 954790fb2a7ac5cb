// Training material of the model trainer: every class of an instance drawn
// from Debian font faces at many sizes by the FreeType renderer of
// tools/render (FontFace, its degradations), degraded like a camera
// page after binarisation, cut to the glyph's ink box and described by the
// engine's own NormalizeGlyph64 and ExtractGlyphFeatures.
//
//   kFaces, FacePath                  the font faces (training and held-out)
//   ClassCodePoint                    class -> Unicode code point of an instance
//   MarginCoverage                    one character's coverage with a margin
//   RenderClassGlyph                  one degraded glyph bitmap of one class
//   DegradeOnLine, EngineBinarise     blurred and noisy forms through the engine's binariser
//   GlyphToFeatures                   glyph bitmap -> 385 feature bytes
//   CutLigature, InkOverlapPercent,   a ligature cut into its letters, and whether
//   IsSoundLigatureCut                each piece looks like the face's own letter
//   CollectSamples                    every class x face x size x variant, in parallel
//
// Notes:
//  1. A glyph is the union box of all the character's ink (dots and accents
//     included), as the line pipeline joins the parts of one character.
//  2. Every random choice comes from a hash of (class, face, size, variant),
//     so the samples do not depend on thread scheduling.
//  3. Blurred and noisy forms are what the engine itself would hand the
//     classifier: the character on a short line between two n's, grey ink on
//     grey paper, binarised by the engine's adaptive binariser (which thickens
//     blurred strokes), and cut from the pixels nearer to it than to its
//     neighbours. A fixed threshold on a lone blurred glyph gives thinner
//     shapes that the engine does not produce.
//  4. Each sample keeps its box and its rows above the baseline, with the
//     rows of the face's d, x and p at that size, so the measurement can
//     place marks on a line as the recogniser does.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/glyph_features.h"
#include "engine/base/dib.h"
#include "engine/base/dib_image.h"
#include "engine/image/binarize.h"
#include "tools/render/render.h"

namespace lexiscope::train {

namespace ts = lexiscope::testsupport;
namespace al = lexiscope::alphabetic;

// A font face: file name under the Debian font folders, whether the face
// is kept out of training for the held-out measurement, whether it belongs to
// the wider family list (drawn on request), and whether it is one of the
// further families, drawn for the English instance's classes and, on request,
// for another instance's when the face draws all its letters.
struct Face {
    const char* file;
    bool heldOut;
    bool englishOnly = false;
    bool englishInstanceOnly = false;
};

// Training faces: sans, serif and monospaced families in regular, bold and
// italic. Held out: Liberation Serif, TeX Gyre Heros (and Nimbus Sans, which
// shares its outlines, is not trained on) and Linux Libertine.
inline const Face kFaces[] = {
    {"DejaVuSans.ttf", false},            {"DejaVuSans-Bold.ttf", false},
    {"DejaVuSans-Oblique.ttf", false},    {"DejaVuSansCondensed.ttf", false},
    {"DejaVuSansMono.ttf", false},        {"DejaVuSansMono-Bold.ttf", false},
    {"DejaVuSerif.ttf", false},           {"DejaVuSerif-Bold.ttf", false},
    {"DejaVuSerif-Italic.ttf", false},    {"DejaVuSerifCondensed.ttf", false},
    {"liberation2/LiberationSans-Regular.ttf", false}, {"liberation2/LiberationSans-Bold.ttf", false},
    {"liberation2/LiberationSans-Italic.ttf", false},  {"liberation2/LiberationMono-Regular.ttf", false},
    {"LiberationSansNarrow-Regular.ttf", false},       {"FreeSans.ttf", false},
    {"FreeSansBold.ttf", false},          {"FreeSansOblique.ttf", false},
    {"FreeSerif.ttf", false},             {"FreeSerifBold.ttf", false},
    {"FreeSerifItalic.ttf", false},       {"FreeMono.ttf", false},
    {"NotoSans-Regular.ttf", false},      {"NotoSans-Bold.ttf", false},
    {"NotoSans-Italic.ttf", false},       {"NotoSerif-Regular.ttf", false},
    {"NotoSerif-Bold.ttf", false},        {"NotoSerif-Italic.ttf", false},
    {"Carlito-Regular.ttf", false},       {"Carlito-Bold.ttf", false},
    {"Carlito-Italic.ttf", false},        {"Caladea-Regular.ttf", false},
    {"Caladea-Bold.ttf", false},          {"Caladea-Italic.ttf", false},
    {"EBGaramond12-Regular.otf", false},  {"EBGaramond12-Bold.otf", false},
    {"EBGaramond12-Italic.otf", false},   {"C059-Roman.otf", false},
    {"C059-Bold.otf", false},             {"C059-Italic.otf", false},
    {"P052-Roman.otf", false},            {"P052-Bold.otf", false},
    {"P052-Italic.otf", false},           {"NimbusRoman-Regular.otf", false},
    {"NimbusRoman-Bold.otf", false},      {"NimbusRoman-Italic.otf", false},
    {"NimbusMonoPS-Regular.otf", false},  {"URWBookman-Light.otf", false},
    {"URWBookman-LightItalic.otf", false}, {"URWGothic-Book.otf", false},
    {"URWGothic-Demi.otf", false},        {"LinBiolinum_R.otf", false},
    {"LinBiolinum_RB.otf", false},        {"LinBiolinum_RI.otf", false},
    {"texgyrecursor-regular.otf", false}, {"texgyreadventor-regular.otf", false},
    {"texgyreschola-regular.otf", false}, {"texgyrebonum-bold.otf", false},
    // The English classes also from the training half of the generalisation
    // families (bench/generalisation_families.txt): humanist, grotesque and
    // geometric sans, old-style, transitional, modern and slab serifs, with
    // light, condensed, bold and italic faces.
    {"OpenSans-Regular.ttf", false, true},    {"OpenSans-Light.ttf", false, true},
    {"OpenSans-Bold.ttf", false, true},       {"OpenSans-Italic.ttf", false, true},
    {"OpenSans-CondLight.ttf", false, true},  {"OpenSans-CondBold.ttf", false, true},
    {"Lato-Regular.ttf", false, true},        {"Lato-Light.ttf", false, true},
    {"Lato-Bold.ttf", false, true},           {"Lato-Italic.ttf", false, true},
    {"Inter-Regular.otf", false, true},       {"Inter-Light.otf", false, true},
    {"Inter-Bold.otf", false, true},          {"Inter-Italic.otf", false, true},
    {"SwitzeraADF-Regular.otf", false, true}, {"SwitzeraADF-Light.otf", false, true},
    {"SwitzeraADF-Cond.otf", false, true},    {"SwitzeraADF-Bold.otf", false, true},
    {"SwitzeraADF-Italic.otf", false, true},  {"Karla-Regular.otf", false, true},
    {"Karla-Light.otf", false, true},         {"Karla-Bold.otf", false, true},
    {"Karla-Italic.otf", false, true},        {"Quicksand-Regular.ttf", false, true},
    {"Quicksand-Light.ttf", false, true},     {"Quicksand-Bold.ttf", false, true},
    {"Vollkorn-Regular.ttf", false, true},    {"Vollkorn-Bold.ttf", false, true},
    {"Vollkorn-Italic.ttf", false, true},     {"STIX-Regular.otf", false, true},
    {"STIX-Bold.otf", false, true},           {"STIX-Italic.otf", false, true},
    {"OldStandard-Regular.ttf", false, true}, {"OldStandard-Bold.ttf", false, true},
    {"OldStandard-Italic.ttf", false, true},  {"Courier Prime.otf", false, true},
    {"Courier Prime Bold.otf", false, true},  {"Courier Prime Italic.otf", false, true},
    // Further training-half families, drawn on request for the English
    // classes, and for another instance's (--further-sets) when the face
    // draws every letter of it.
    {"PTS55F.ttf", false, false, true},               {"PTS75F.ttf", false, false, true},
    {"PTS56F.ttf", false, false, true},               {"PTN57F.ttf", false, false, true},
    {"PTF55F.ttf", false, false, true},               {"PTF75F.ttf", false, false, true},
    {"PTF56F.ttf", false, false, true},               {"Cantarell-Regular.otf", false, false, true},
    {"Cantarell-Bold.otf", false, false, true},       {"Cantarell-Light.otf", false, false, true},
    {"cmunrm.ttf", false, false, true},               {"cmunbx.ttf", false, false, true},
    {"cmunti.ttf", false, false, true},               {"ClearSans-Regular.ttf", false, false, true},
    {"ClearSans-Bold.ttf", false, false, true},       {"ClearSans-Italic.ttf", false, false, true},
    {"ClearSans-Light.ttf", false, false, true},      {"FanwoodText.otf", false, false, true},
    {"FanwoodText-Italic.otf", false, false, true},   {"Tuffy.ttf", false, false, true},
    {"Tuffy_Bold.ttf", false, false, true},           {"Tuffy_Italic.ttf", false, false, true},
    {"LibrisADFStd-Regular.otf", false, false, true}, {"LibrisADFStd-Bold.otf", false, false, true},
    {"LibrisADFStd-Italic.otf", false, false, true},  {"RomandeADFStd-Regular.otf", false, false, true},
    {"RomandeADFStd-DemiBold.otf", false, false, true}, {"RomandeADFStd-Italic.otf", false, false, true},
    {"UniversalisADFStd-Regular.otf", false, false, true}, {"UniversalisADFStd-Bold.otf", false, false, true},
    {"UniversalisADFStd-Cond.otf", false, false, true}, {"UniversalisADFStd-Italic.otf", false, false, true},
    {"Sora-Regular.otf", false, false, true},         {"Sora-Light.otf", false, false, true},
    {"Sora-Bold.otf", false, false, true},            {"JunicodeTwoBeta-Regular.otf", false, false, true},
    {"JunicodeTwoBeta-Bold.otf", false, false, true}, {"JunicodeTwoBeta-Italic.otf", false, false, true},
    // Held out.
    {"liberation2/LiberationSerif-Regular.ttf", true}, {"liberation2/LiberationSerif-Bold.ttf", true},
    {"liberation2/LiberationSerif-Italic.ttf", true},  {"texgyreheros-regular.otf", true},
    {"texgyreheros-bold.otf", true},      {"texgyreheros-italic.otf", true},
    {"LinLibertine_R.otf", true},         {"LinLibertine_RB.otf", true},
    {"LinLibertine_RI.otf", true},
};

// Full path of a face; a name with a folder part is looked up as that folder
// under the font trees. Empty when not installed.
inline std::string FacePath(const char* file) {
    std::string name(file);
    const size_t slash = name.find('/');
    if (slash == std::string::npos) {
        std::string found = ts::FindFont(name);
        if (!found.empty()) return found;
    }
    static const char* const kRoots[] = {"/usr/share/fonts/truetype/", "/usr/share/fonts/opentype/",
                                         "/usr/share/texmf/fonts/opentype/public/tex-gyre/"};
    for (const char* root : kRoots) {
        std::string path = std::string(root) + name;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            std::fclose(f);
            return path;
        }
    }
    return {};
}

// Code point of class c of an instance through its ClassCodeTable.
inline uint32_t ClassCodePoint(al::InstanceId id, int c) {
    const uint16_t code = al::ClassCode(id, c);
    switch (al::TraitsOf(id).codeForm) {
        case al::CodeForm::kWindows1252: return code < 0x80 ? code : ts::CodePageByteToUnicode("CP1252", uint8_t(code));
        case al::CodeForm::kWindows1250: return code < 0x80 ? code : ts::CodePageByteToUnicode("CP1250", uint8_t(code));
        case al::CodeForm::kWindows1251: return code < 0x80 ? code : ts::CodePageByteToUnicode("CP1251", uint8_t(code));
        case al::CodeForm::kWindows1253: return code < 0x80 ? code : ts::CodePageByteToUnicode("CP1253", uint8_t(code));
        case al::CodeForm::kWindows1254: return code < 0x80 ? code : ts::CodePageByteToUnicode("CP1254", uint8_t(code));
        case al::CodeForm::kAscii:
        case al::CodeForm::kUtf16: return code;
    }
    return code;
}

// A cheap 32-bit mixing hash for the per-sample choices.
inline uint32_t Mix(uint32_t h, uint32_t v) {
    h ^= v + 0x9E3779B9u + (h << 6) + (h >> 2);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// Degradations applied to a rendered glyph.
enum class Variant : int {
    kClean = 0,      // threshold at half coverage
    kSoft,           // camera-like blur, binarised by the engine on a short line
    kNoisyRotated,   // small rotation, sensor noise, blur, binarised by the engine on a short line
    kDilated,        // one pixel thicker
    kEroded,         // one pixel thinner (large sizes)
    kScreen,         // hinted screen text binarised at double size by the screen road (screen_samples.h)
    kCount
};

// Sizes from which a whole pixel of dilation or erosion is applied, and the
// smallest size that is thinned at all.
constexpr int kMorphMinSize = 24;
constexpr int kErodeMinSize = 32;
constexpr int kThinMinSize = 19;

// A binarised glyph: width x height bytes, rows bottom first, 0 ink, 0xFF background.
struct GlyphBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    int top = 0;  // row of the top ink pixel, y up, the first row above the baseline being 0
    int penLeft = 0;  // column of the left ink pixel from the glyph's pen position
};

// Coverage of one character (0 none .. 255 full) with a margin on every
// side; false when the face cannot draw it. top (may be null) receives the
// bitmap's rows above the baseline.
inline void MarginCoverage(const ts::GlyphCoverage& glyph, int margin, ts::GreyImage& out) {
    out = ts::GreyImage(glyph.coverage.width + 2 * margin, glyph.coverage.height + 2 * margin, 0);
    for (int r = 0; r < glyph.coverage.height; ++r)
        for (int c = 0; c < glyph.coverage.width; ++c) out.at(c + margin, r + margin) = glyph.coverage.at(c, r);
}

inline bool MarginCoverage(const ts::FontFace& face, uint32_t codePoint, int pixelSize, int margin,
                           ts::GreyImage& out, int* top = nullptr) {
    ts::GlyphCoverage glyph;
    if (!face.DrawGlyph(codePoint, pixelSize, glyph)) return false;
    MarginCoverage(glyph, margin, out);
    if (top) *top = glyph.top;
    return true;
}

// One pixel of 4-neighbour dilation (grow), or erosion of the ink pixels with
// two or more background 4-neighbours (corners and edges, sparing the middle
// of two-pixel strokes).
inline void Morph(std::vector<uint8_t>& ink, int w, int h, bool grow) {
    std::vector<uint8_t> src = ink;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto at = [&](int xx, int yy) -> int {
                if (xx < 0 || yy < 0 || xx >= w || yy >= h) return 0;
                return src[size_t(yy) * w + xx];
            };
            const int n = at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1);
            uint8_t& p = ink[size_t(y) * w + x];
            if (grow && n > 0) p = 1;
            if (!grow && n < 3) p = 0;
        }
}

// Grey levels of a degraded page: paper from kPaperLow, ink from kInkLow,
// each with a seeded spread, so the binariser meets varied contrast.
constexpr int kPaperLow = 200, kPaperSpread = 40;
constexpr int kInkLow = 20, kInkSpread = 60;

// Ink mask of a grey canvas binarised by the engine's own adaptive
// binariser (1 ink, 0 paper), as every camera image is before its lines are
// cut. False when the binariser refuses the canvas.
inline bool EngineBinarise(const ts::GreyImage& grey, std::vector<uint8_t>& ink) {
    const base::DibImage source(ts::GreyToDib8(grey));
    base::DibImage output;
    if (!source) return false;
    const image::ClipPoint first{0, 0}, second{grey.width - 1, grey.height - 1};
    const int64_t work = image::BinarizeDib(&source.Record(), nullptr, nullptr, first, second, false);
    if (work <= 0) return false;
    std::vector<uint8_t> buffer(static_cast<size_t>(work));
    if (!base::CreateDib(output.Mutable(), grey.width, grey.height, 1, 300, 300)) return false;
    if (image::BinarizeDib(&source.Record(), output.Mutable(), buffer.data(), first, second, false) != 0) return false;
    const ts::GreyImage bin = ts::DibToGrey(output.Record());
    if (bin.width != grey.width || bin.height != grey.height) return false;
    ink.resize(bin.pixels.size());
    for (size_t i = 0; i < ink.size(); ++i) ink[i] = bin.pixels[i] < 128 ? 1 : 0;
    return true;
}

// Neighbour letter drawn on both sides of a degraded glyph, so that the
// binariser measures a piece of line rather than a lone character.
constexpr uint32_t kNeighbourLetter = 'n';

// Degraded form of one character on a short line: the character between two
// neighbours, grey ink on grey paper, turned (noisy form), noisy and blurred,
// binarised by the engine. canvas receives the line's size; ink (1 ink, 0
// paper) keeps only the binarised pixels nearer to the character than to a
// neighbour, as the line's labelling cuts glyphs apart; firstRowY receives the
// height above the baseline of the canvas's first row. False when the face
// lacks the character or the binariser refuses the line.
// penColumn receives the canvas column of the character's pen position.
inline bool DegradeOnLine(const ts::FontFace& face, const ts::GlyphCoverage& target, int pixelSize, Variant variant,
                          uint32_t seed, ts::GreyImage& canvas, std::vector<uint8_t>& ink, int& firstRowY,
                          int& penColumn) {
    ts::GlyphCoverage neighbour;
    const bool withNeighbours = face.DrawGlyph(kNeighbourLetter, pixelSize, neighbour);
    const uint32_t r1 = Mix(seed, 1), r2 = Mix(seed, 2), r3 = Mix(seed, 3), r4 = Mix(seed, 4);
    const int gap = std::max(1, pixelSize / 10);  // extra letter spacing: neighbours seldom touch
    const int margin = std::max(6, pixelSize / 2);
    // Pen positions and the canvas that holds all three bitmaps.
    std::vector<std::pair<const ts::GlyphCoverage*, int>> row;
    int pen = 0;
    if (withNeighbours) row.emplace_back(&neighbour, pen), pen += neighbour.advance + gap;
    row.emplace_back(&target, pen), pen += target.advance + gap;
    if (withNeighbours) row.emplace_back(&neighbour, pen);
    int minX = 0, maxX = 0, above = 0, below = 0;
    for (const auto& [g, x] : row) {
        minX = std::min(minX, x + g->left);
        maxX = std::max(maxX, x + g->left + g->coverage.width);
        above = std::max(above, g->top);
        below = std::max(below, g->coverage.height - g->top);
    }
    const int w = maxX - minX + 2 * margin, h = above + below + 2 * margin;
    for (const auto& [g, x] : row)
        if (g == &target) penColumn = x - minX + margin;
    const int paper = kPaperLow + int(r3 % kPaperSpread), inkGrey = kInkLow + int(r4 % kInkSpread);
    // Grey line, and the coverage of the character and of its neighbours apart.
    ts::GreyImage own(w, h, 0), others(w, h, 0);
    for (size_t k = 0; k < row.size(); ++k) {
        const auto& [g, x] = row[k];
        ts::GreyImage& layer = g == &target ? own : others;
        const int ox = x + g->left - minX + margin, oy = margin + above - g->top;
        for (int y = 0; y < g->coverage.height; ++y)
            for (int xx = 0; xx < g->coverage.width; ++xx) {
                uint8_t& p = layer.at(ox + xx, oy + y);
                p = std::max(p, g->coverage.at(xx, y));
            }
    }
    ts::GreyImage grey(w, h, uint8_t(paper));
    for (size_t i = 0; i < grey.pixels.size(); ++i) {
        const int c = std::max(own.pixels[i], others.pixels[i]);
        grey.pixels[i] = uint8_t(paper - (paper - inkGrey) * c / 255);
    }
    const int blur = variant == Variant::kSoft && pixelSize >= 30 ? 2 : 1;
    if (variant == Variant::kNoisyRotated) {
        const double degrees = (double(r1 % 1000) / 1000.0 - 0.5) * 6.0;
        grey = ts::Rotate(grey, degrees, uint8_t(paper));
        own = ts::Rotate(own, degrees, 0);
        others = ts::Rotate(others, degrees, 0);
        ts::AddNoise(grey, 10.0 + double(r2 % 10), r3);
    }
    grey = ts::Blur(grey, blur);
    // Which glyph a pixel belongs to: the larger of the two spread coverages.
    own = ts::Blur(own, blur + 1);
    others = ts::Blur(others, blur + 1);
    if (!EngineBinarise(grey, ink)) return false;
    for (size_t i = 0; i < ink.size(); ++i)
        if (own.pixels[i] == 0 || own.pixels[i] < others.pixels[i]) ink[i] = 0;
    canvas = ts::GreyImage(w, h, 0);
    firstRowY = margin + above - 1;
    return true;
}

inline bool DegradeOnLine(const ts::FontFace& face, uint32_t codePoint, int pixelSize, Variant variant,
                          uint32_t seed, ts::GreyImage& canvas, std::vector<uint8_t>& ink, int& firstRowY) {
    ts::GlyphCoverage target;
    if (!face.DrawGlyph(codePoint, pixelSize, target)) return false;
    int penColumn = 0;
    return DegradeOnLine(face, target, pixelSize, variant, seed, canvas, ink, firstRowY, penColumn);
}

// Draws class glyph codePoint at pixelSize with the given degradation; seed
// picks the variant's parameters. Clean, dilated and eroded forms are cut
// from the coverage at a fixed threshold; the blurred and noisy forms are
// drawn as grey ink on grey paper and binarised by the engine, and the
// glyph is cut from the window its ink covers, as the line's labelling
// would. False when the face lacks the character or no ink is left.
// The same for a glyph already drawn (a character or a ligature).
inline bool RenderGlyphCoverage(const ts::FontFace& face, const ts::GlyphCoverage& glyph, int pixelSize,
                                Variant variant, uint32_t seed, GlyphBitmap& out) {
    const int margin = std::max(6, pixelSize / 2);
    ts::GreyImage cov;
    MarginCoverage(glyph, margin, cov);
    int firstRowY = glyph.top - 1 + margin;  // y of the canvas's first row
    int penColumn = margin - glyph.left;      // canvas column of the pen position
    std::vector<uint8_t> ink(cov.pixels.size());
    if (variant == Variant::kSoft || variant == Variant::kNoisyRotated) {
        if (!DegradeOnLine(face, glyph, pixelSize, variant, seed, cov, ink, firstRowY, penColumn)) return false;
    } else {
        int threshold = 128;  // on the coverage: half covered is ink
        bool grow = false, shrink = false;
        switch (variant) {
            // Small glyphs are thickened or thinned by the threshold alone: a
            // whole pixel of growth would fill their counters.
            case Variant::kDilated:
                if (pixelSize >= kMorphMinSize) grow = true;
                else threshold = 56;
                break;
            case Variant::kEroded:
                if (pixelSize < kThinMinSize) return false;
                if (pixelSize >= kErodeMinSize) shrink = true;
                else threshold = 176;
                break;
            default: break;
        }
        for (size_t i = 0; i < ink.size(); ++i) ink[i] = cov.pixels[i] >= threshold ? 1 : 0;
        if (grow) Morph(ink, cov.width, cov.height, true);
        if (shrink) Morph(ink, cov.width, cov.height, false);
    }
    const int w = cov.width, h = cov.height;
    int left = w, right = -1, top = h, bottom = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (ink[size_t(y) * w + x]) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < 0) return false;
    out.width = right - left + 1;
    out.height = bottom - top + 1;
    out.top = firstRowY - top;
    out.penLeft = left - penColumn;
    out.pixels.assign(size_t(out.width) * out.height, 0xFF);
    // Rows bottom first.
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            if (ink[size_t(bottom - y) * w + left + x]) out.pixels[size_t(y) * out.width + x] = 0;
    return true;
}

inline bool RenderClassGlyph(const ts::FontFace& face, uint32_t codePoint, int pixelSize, Variant variant,
                             uint32_t seed, GlyphBitmap& out) {
    ts::GlyphCoverage glyph;
    if (!face.DrawGlyph(codePoint, pixelSize, glyph)) return false;
    return RenderGlyphCoverage(face, glyph, pixelSize, variant, seed, out);
}

// Feature bytes of a glyph bitmap through the engine's own stages.
inline bool GlyphToFeatures(const GlyphBitmap& g, uint8_t* features) {
    al::GlyphGrid64 grid;
    if (!al::NormalizeGlyph64(g.width, g.height, g.pixels.data(), grid)) return false;
    al::ExtractGlyphFeatures(grid, g.width, g.height, features);
    return true;
}

// Letter runs that fonts draw as one glyph with their standard ligatures.
inline const char* const kLigatureRuns[] = {"ff", "fi", "fl", "ffi", "ffl", "ft", "fft", "tt",
                                            "fb", "fh", "fj", "fk", "ti", "tf", "Th"};

// One letter cut from a ligature glyph.
struct LigaturePiece {
    GlyphBitmap bitmap;
    size_t letter = 0;  // index of the letter in the ligature
};

// Cuts a ligature glyph where its letters meet: boundaries are the pen
// positions (pixels from the glyph's pen position) at which each letter after
// the first would start when drawn alone; each cut is moved to the column of
// least ink within a few columns, as the recogniser's split pass cuts at ink
// minima. A cut column belongs to both pieces; each piece is cropped to the
// rows holding its ink. False when a cut falls outside the glyph.
inline bool CutLigature(const GlyphBitmap& g, const std::vector<int>& boundaries, int pixelSize,
                        std::vector<LigaturePiece>& out) {
    out.clear();
    const int W = g.width, H = g.height;
    std::vector<int> ink(size_t(W), 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) ink[size_t(x)] += g.pixels[size_t(y) * W + x] == 0;
    const int reach = std::max(1, pixelSize / 16);
    std::vector<int> cuts;
    for (int b : boundaries) {
        const int c = b - g.penLeft;
        if (c < 1 || c > W - 2) return false;
        int best = c;
        for (int d = 1; d <= reach; ++d)
            for (int x : {c - d, c + d})
                if (x >= 1 && x <= W - 2 && ink[size_t(x)] < ink[size_t(best)]) best = x;
        if (!cuts.empty() && best <= cuts.back()) return false;
        cuts.push_back(best);
    }
    for (size_t k = 0; k <= cuts.size(); ++k) {
        const int a = k == 0 ? 0 : cuts[k - 1];
        const int b = k == cuts.size() ? W - 1 : cuts[k];
        int low = H, high = -1;
        for (int y = 0; y < H; ++y)
            for (int x = a; x <= b; ++x)
                if (g.pixels[size_t(y) * W + x] == 0) low = std::min(low, y), high = std::max(high, y);
        if (high < 0) return false;
        LigaturePiece p;
        p.letter = k;
        p.bitmap.width = b - a + 1;
        p.bitmap.height = high - low + 1;
        p.bitmap.top = g.top - (H - 1 - high);
        p.bitmap.penLeft = g.penLeft + a;
        p.bitmap.pixels.assign(size_t(p.bitmap.width) * p.bitmap.height, 0xFF);
        for (int y = low; y <= high; ++y)
            for (int x = a; x <= b; ++x)
                p.bitmap.pixels[size_t(y - low) * p.bitmap.width + (x - a)] = g.pixels[size_t(y) * W + x];
        out.push_back(std::move(p));
    }
    return true;
}

// A cut is sound when each piece covers the face's own letter: the share of
// their ink they have in common (overlap over union, in percent, the piece
// shifted sideways to its best place, both on their baseline) is at least
// this. Below it the cut left part of a neighbour in the piece or part of
// the letter in its neighbour (a slanted stroke cut upright, a cut one letter
// off), and the piece would teach its class another shape.
constexpr int kMinPieceOverlapPercent = 60;

// Overlap over union of two glyphs' ink in percent, each placed on its
// baseline, piece shifted by up to reach columns either way to where it
// covers most of the letter's ink.
inline int InkOverlapPercent(const GlyphBitmap& piece, const GlyphBitmap& letter, int reach) {
    auto inkAt = [](const GlyphBitmap& g, int x, int row) {
        // row: rows above the baseline; the bitmap's rows are bottom first.
        const int y = row - (g.top - g.height + 1);
        return x >= 0 && x < g.width && y >= 0 && y < g.height && g.pixels[size_t(y) * g.width + x] == 0;
    };
    int pieceInk = 0, letterInk = 0;
    for (uint8_t p : piece.pixels) pieceInk += p == 0;
    for (uint8_t p : letter.pixels) letterInk += p == 0;
    int best = 0;
    for (int shift = -reach; shift <= reach; ++shift) {
        int common = 0;
        for (int y = 0; y < piece.height; ++y)
            for (int x = 0; x < piece.width; ++x)
                if (piece.pixels[size_t(y) * piece.width + x] == 0 &&
                    inkAt(letter, x + shift, piece.top - piece.height + 1 + y))
                    ++common;
        best = std::max(best, common);
    }
    const int both = pieceInk + letterInk - best;
    return both > 0 ? best * 100 / both : 0;
}

// Whether a ligature glyph, drawn clean at pixelSize and cut at the pen
// boundaries of its letters (CutLigature), gives pieces that each share at
// least minOverlap percent of their ink with the face's own letter drawn
// clean at the same size. False when it cannot be drawn or cut.
inline bool IsSoundLigatureCut(const ts::FontFace& face, const ts::GlyphCoverage& ligature, const std::string& letters,
                               const std::vector<int>& boundaries, int pixelSize, int minOverlap) {
    GlyphBitmap clean;
    std::vector<LigaturePiece> pieces;
    if (!RenderGlyphCoverage(face, ligature, pixelSize, Variant::kClean, 0, clean) ||
        !CutLigature(clean, boundaries, pixelSize, pieces))
        return false;
    for (const LigaturePiece& p : pieces) {
        GlyphBitmap own;
        if (p.letter >= letters.size() ||
            !RenderClassGlyph(face, uint8_t(letters[p.letter]), pixelSize, Variant::kClean, 0, own) ||
            InkOverlapPercent(p.bitmap, own, std::max(1, pixelSize / 4)) < minOverlap)
            return false;
    }
    return true;
}

// Labelled feature vectors.
struct SampleSet {
    std::vector<uint8_t> features;   // count x kFeatureLength
    std::vector<uint16_t> labels;    // class per sample
    std::vector<uint8_t> clean;      // 1 for an undegraded render
    std::vector<uint8_t> variants;   // Variant of each render
    std::vector<uint16_t> boxes;     // per sample: width, height, typical width, typical height
    // Per sample, y up from the baseline: the glyph's top and bottom rows and
    // the line's top, x-height, base and descender rows.
    std::vector<int16_t> rows;
    size_t size() const { return labels.size(); }
};

// What to draw: the code point of each class, faces, sizes and variants.
struct SampleRequest {
    std::vector<uint32_t> classCodePoints;   // per class
    bool heldOut = false;                    // held-out faces instead of training faces
    bool englishFaces = false;               // also the faces drawn for the English classes only
    bool furtherFaces = false;               // also the further faces (English sets only)
    int furtherMinSize = 0;                  // the further faces' own letters drawn only at this size and up
    // Another set's letters: when not empty, the faces of the wider family
    // list that draw every one of them are drawn too.
    std::vector<uint32_t> widerFaceLetters;
    // Another set's letters for the further faces: those that draw them all.
    std::vector<uint32_t> furtherFaceLetters;
    bool ligaturePieces = false;             // also the letters cut from the faces' ligatures
    int minPieceOverlap = kMinPieceOverlapPercent;  // a sound cut's least overlap with the letter (0: any)
    std::vector<int> sizes;
    std::vector<Variant> variants;
    uint32_t seed = 1;
    int threads = 2;
};

// Adds one labelled sample: features, label, render, box and rows.
inline void AddSample(SampleSet& s, const uint8_t* feat, size_t label, Variant v, const GlyphBitmap& g,
                      std::pair<uint16_t, uint16_t> typical, const std::array<int16_t, 4>& line) {
    s.features.insert(s.features.end(), feat, feat + al::kFeatureLength);
    s.labels.push_back(uint16_t(label));
    s.clean.push_back(v == Variant::kClean ? 1 : 0);
    s.variants.push_back(uint8_t(v));
    const uint16_t box[4] = {uint16_t(g.width), uint16_t(g.height), typical.first, typical.second};
    s.boxes.insert(s.boxes.end(), box, box + 4);
    const int16_t rows[6] = {int16_t(g.top), int16_t(g.top - g.height + 1), line[0], line[1], line[2], line[3]};
    s.rows.insert(s.rows.end(), rows, rows + 6);
}

// The letters of the face's ligatures as the recogniser's split pass sees
// them: every ligature glyph the face draws for a run of kLigatureRuns
// (shaped with its standard features) is degraded like a character (one
// render per run and size, picked by the seed) and cut where its letters
// meet; each piece is a sample of its letter's class. Letters without a
// class of the request are left out with their ligature, and so is a
// ligature whose clean render, cut the same way, gives a piece that does
// not cover the face's own letter (kMinPieceOverlapPercent).
inline void AddLigaturePieces(const SampleRequest& request, const ts::FontFace& face, uint32_t faceIndex,
                              const std::vector<std::pair<uint16_t, uint16_t>>& typical,
                              const std::vector<std::array<int16_t, 4>>& lineRows, SampleSet& s) {
    auto classOf = [&](uint32_t cp) -> int {
        for (size_t c = 0; c < request.classCodePoints.size(); ++c)
            if (request.classCodePoints[c] == cp) return int(c);
        return -1;
    };
    GlyphBitmap g;
    std::vector<LigaturePiece> pieces;
    uint8_t feat[al::kFeatureLength];
    for (size_t si = 0; si < request.sizes.size(); ++si) {
        const int size = request.sizes[si];
        std::vector<uint32_t> seen;
        for (size_t r = 0; r < std::size(kLigatureRuns); ++r) {
            const std::string run = kLigatureRuns[r];
            for (const ts::ShapedGlyph& sg : face.Shape(run, size)) {
                if (sg.chars < 2 || sg.firstChar + sg.chars > int(run.size())) continue;
                if (std::find(seen.begin(), seen.end(), sg.glyphIndex) != seen.end()) continue;
                seen.push_back(sg.glyphIndex);
                const std::string letters = run.substr(size_t(sg.firstChar), size_t(sg.chars));
                std::vector<int> labels, boundaries;
                int pen = 0;
                ts::GlyphCoverage alone;
                for (size_t k = 0; k < letters.size(); ++k) {
                    labels.push_back(classOf(uint8_t(letters[k])));
                    if (k + 1 < letters.size()) {
                        if (!face.DrawGlyph(uint8_t(letters[k]), size, alone)) labels.back() = -1;
                        pen += alone.advance;
                        boundaries.push_back(pen);
                    }
                }
                if (std::find(labels.begin(), labels.end(), -1) != labels.end()) continue;
                ts::GlyphCoverage lig;
                if (!face.DrawGlyphIndex(sg.glyphIndex, size, lig)) continue;
                if (request.minPieceOverlap > 0 &&
                    !IsSoundLigatureCut(face, lig, letters, boundaries, size, request.minPieceOverlap))
                    continue;
                const uint32_t seed =
                    Mix(Mix(Mix(Mix(request.seed ^ 0x4C494741u, uint32_t(r)), faceIndex), uint32_t(size)), sg.glyphIndex);
                const Variant v = request.variants[seed % request.variants.size()];
                if (!RenderGlyphCoverage(face, lig, size, v, seed, g) || !CutLigature(g, boundaries, size, pieces))
                    continue;
                for (const LigaturePiece& p : pieces)
                    if (GlyphToFeatures(p.bitmap, feat))
                        AddSample(s, feat, size_t(labels[p.letter]), v, p.bitmap, typical[si], lineRows[si]);
            }
        }
    }
}

// Typical glyph size of a line in a face at each size: the median box of the
// clean lower-case letters; and the line's rows (top, x-height, base,
// descender, y up from the baseline) from the face's d, x and p.
inline void MeasureFaceLines(const ts::FontFace& face, const std::vector<int>& sizes,
                             std::vector<std::pair<uint16_t, uint16_t>>& typical,
                             std::vector<std::array<int16_t, 4>>& lineRows) {
    typical.clear();
    lineRows.clear();
    GlyphBitmap g;
    for (int size : sizes) {
        std::array<int16_t, 4> model = {int16_t(size * 3 / 4), int16_t(size / 2), 0, int16_t(-size / 4)};
        if (RenderClassGlyph(face, 'd', size, Variant::kClean, 0, g)) model[0] = int16_t(g.top);
        if (RenderClassGlyph(face, 'x', size, Variant::kClean, 0, g))
            model[1] = int16_t(g.top), model[2] = int16_t(g.top - g.height + 1);
        if (RenderClassGlyph(face, 'p', size, Variant::kClean, 0, g)) model[3] = int16_t(g.top - g.height + 1);
        lineRows.push_back(model);
        std::vector<int> ws, hs;
        for (uint32_t cp = 'a'; cp <= 'z'; ++cp)
            if (RenderClassGlyph(face, cp, size, Variant::kClean, 0, g)) ws.push_back(g.width), hs.push_back(g.height);
        if (ws.empty()) ws.push_back(size / 2), hs.push_back(size / 2);
        std::nth_element(ws.begin(), ws.begin() + ptrdiff_t(ws.size() / 2), ws.end());
        std::nth_element(hs.begin(), hs.begin() + ptrdiff_t(hs.size() / 2), hs.end());
        typical.emplace_back(uint16_t(ws[ws.size() / 2]), uint16_t(hs[hs.size() / 2]));
    }
}

// Further samples of one face beside the classes' own renders (the screen
// form, screen_samples.h): called with the face, its index in the request's
// face list and the face's samples, after them.
using FaceSampleHook = std::function<void(const ts::FontFace&, uint32_t, SampleSet&)>;

// The installed faces a request draws, in list order: its half's faces, with
// the wider family list for the English classes on request, or its faces that
// draw every letter of widerFaceLetters, and the further faces on request, or
// those that draw every letter of furtherFaceLetters.
inline std::vector<std::string> RequestFacePaths(const SampleRequest& request) {
    auto drawsAll = [](const std::string& path, const std::vector<uint32_t>& letters) {
        const ts::FontFace face(path);
        return std::all_of(letters.begin(), letters.end(), [&](uint32_t cp) { return face.Has(cp); });
    };
    std::vector<std::string> paths;
    for (const Face& f : kFaces) {
        if (f.heldOut != request.heldOut) continue;
        if (f.englishInstanceOnly && !request.furtherFaces && request.furtherFaceLetters.empty()) continue;
        if (f.englishOnly && !request.englishFaces && request.widerFaceLetters.empty()) continue;
        std::string p = FacePath(f.file);
        if (p.empty()) continue;
        if (f.englishOnly && !request.englishFaces && !drawsAll(p, request.widerFaceLetters)) continue;
        if (f.englishInstanceOnly && !request.furtherFaces && !drawsAll(p, request.furtherFaceLetters)) continue;
        paths.push_back(p);
    }
    return paths;
}

// Draws every class in every face, size and variant of the request. Faces are
// shared out to threads; the result is concatenated in face order, so it does
// not depend on the scheduling. progress (may be null) counts finished faces;
// more (may be empty) adds a face's further samples.
inline SampleSet CollectSamples(const SampleRequest& request, std::atomic<int>* progress,
                                const FaceSampleHook& more = nullptr) {
    const std::vector<std::string> paths = RequestFacePaths(request);
    std::vector<bool> further(paths.size(), false);
    for (const Face& f : kFaces)
        if (f.englishInstanceOnly)
            for (size_t fi = 0; fi < paths.size(); ++fi)
                if (paths[fi] == FacePath(f.file)) further[fi] = true;
    std::vector<SampleSet> perFace(paths.size());
    std::atomic<size_t> next{0};
    auto work = [&]() {
        for (size_t fi = next++; fi < paths.size(); fi = next++) {
            const ts::FontFace face(paths[fi]);
            SampleSet& s = perFace[fi];
            GlyphBitmap g;
            uint8_t feat[al::kFeatureLength];
            std::vector<std::pair<uint16_t, uint16_t>> typical;
            std::vector<std::array<int16_t, 4>> lineRows;
            MeasureFaceLines(face, request.sizes, typical, lineRows);
            for (size_t c = 0; c < request.classCodePoints.size(); ++c) {
                const uint32_t cp = request.classCodePoints[c];
                if (!face.Has(cp)) continue;
                for (size_t si = 0; si < request.sizes.size(); ++si)
                    for (Variant v : request.variants) {
                        const int size = request.sizes[si];
                        if (further[fi] && size < request.furtherMinSize) continue;
                        uint32_t seed = Mix(Mix(Mix(Mix(request.seed, uint32_t(c)), uint32_t(fi)), uint32_t(size)),
                                            uint32_t(v));
                        if (!RenderClassGlyph(face, cp, size, v, seed, g) || !GlyphToFeatures(g, feat)) continue;
                        s.features.insert(s.features.end(), feat, feat + al::kFeatureLength);
                        s.labels.push_back(uint16_t(c));
                        s.clean.push_back(v == Variant::kClean ? 1 : 0);
                        s.variants.push_back(uint8_t(v));
                        const uint16_t box[4] = {uint16_t(g.width), uint16_t(g.height), typical[si].first,
                                                 typical[si].second};
                        s.boxes.insert(s.boxes.end(), box, box + 4);
                        const int16_t rows[6] = {int16_t(g.top), int16_t(g.top - g.height + 1), lineRows[si][0],
                                                 lineRows[si][1], lineRows[si][2], lineRows[si][3]};
                        s.rows.insert(s.rows.end(), rows, rows + 6);
                    }
            }
            if (request.ligaturePieces) AddLigaturePieces(request, face, uint32_t(fi), typical, lineRows, s);
            if (more) more(face, uint32_t(fi), s);
            if (progress) ++*progress;
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < std::max(1, request.threads); ++t) pool.emplace_back(work);
    for (auto& t : pool) t.join();
    SampleSet all;
    for (SampleSet& s : perFace) {
        all.features.insert(all.features.end(), s.features.begin(), s.features.end());
        all.labels.insert(all.labels.end(), s.labels.begin(), s.labels.end());
        all.clean.insert(all.clean.end(), s.clean.begin(), s.clean.end());
        all.variants.insert(all.variants.end(), s.variants.begin(), s.variants.end());
        all.boxes.insert(all.boxes.end(), s.boxes.begin(), s.boxes.end());
        all.rows.insert(all.rows.end(), s.rows.begin(), s.rows.end());
    }
    return all;
}

}  // namespace lexiscope::train
