// Training material of the model trainer: every class of an instance drawn
// with FreeType from Debian font faces at many sizes, degraded like a camera
// page after binarisation, cut to the glyph's ink box and described by the
// engine's own NormalizeGlyph64 and ExtractGlyphFeatures.
//
//   kFaces, FacePath                  the font faces (training and held-out)
//   ClassCodePoint                    class -> Unicode code point of an instance
//   RenderClassGlyph                  one degraded glyph bitmap of one class
//   GlyphToFeatures                   glyph bitmap -> 385 feature bytes
//   CollectSamples                    every class x face x size x variant, in parallel
//
// Notes:
//  1. A glyph is the union box of all the character's ink (dots and accents
//     included), as the line pipeline joins the parts of one character.
//  2. Every random choice comes from a hash of (class, face, size, variant),
//     so the samples do not depend on thread scheduling.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/glyph_features.h"
#include "tests/support/render.h"

namespace lexiscope::train {

namespace ts = lexiscope::testsupport;
namespace al = lexiscope::alphabetic;

// A font face: file name under the Debian font folders, and whether the face
// is kept out of training for the held-out measurement.
struct Face {
    const char* file;
    bool heldOut;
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

// Unicode code point of an 8-bit code in the instance's code page (0 when the
// byte has no character there).
inline uint32_t CodePageToUnicode(const char* codePage, uint8_t byte) {
    iconv_t cd = iconv_open("UTF-32LE", codePage);
    if (cd == (iconv_t)-1) return 0;
    char in[1] = {char(byte)};
    unsigned char out[4] = {};
    char* ip = in;
    char* op = reinterpret_cast<char*>(out);
    size_t il = 1, ol = 4;
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == size_t(-1) || ol != 0) return 0;
    return uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 | uint32_t(out[3]) << 24;
}

// Code point of class c of an instance through its ClassCodeTable.
inline uint32_t ClassCodePoint(al::InstanceId id, int c) {
    const uint16_t code = al::ClassCode(id, c);
    switch (al::TraitsOf(id).codeForm) {
        case al::CodeForm::kWindows1252: return code < 0x80 ? code : CodePageToUnicode("CP1252", uint8_t(code));
        case al::CodeForm::kWindows1250: return code < 0x80 ? code : CodePageToUnicode("CP1250", uint8_t(code));
        case al::CodeForm::kWindows1251: return code < 0x80 ? code : CodePageToUnicode("CP1251", uint8_t(code));
        case al::CodeForm::kWindows1253: return code < 0x80 ? code : CodePageToUnicode("CP1253", uint8_t(code));
        case al::CodeForm::kWindows1254: return code < 0x80 ? code : CodePageToUnicode("CP1254", uint8_t(code));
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
    kSoft,           // camera-like blur, varied threshold
    kNoisyRotated,   // small rotation, sensor noise, blur, varied threshold
    kDilated,        // one pixel thicker
    kEroded,         // one pixel thinner (large sizes)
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
};

// One FreeType face open for a worker thread.
class FaceRenderer {
public:
    explicit FaceRenderer(const std::string& path) {
        if (FT_Init_FreeType(&library_) == 0 && FT_New_Face(library_, path.c_str(), 0, &face_) != 0) face_ = nullptr;
    }
    ~FaceRenderer() {
        if (face_) FT_Done_Face(face_);
        if (library_) FT_Done_FreeType(library_);
    }
    FaceRenderer(const FaceRenderer&) = delete;
    FaceRenderer& operator=(const FaceRenderer&) = delete;

    bool Has(uint32_t codePoint) const { return face_ && codePoint != 0 && FT_Get_Char_Index(face_, codePoint) != 0; }

    // Coverage of one character (0 none .. 255 full) with a margin on every
    // side; false when the face cannot draw it.
    bool Coverage(uint32_t codePoint, int pixelSize, int margin, ts::GreyImage& out) const {
        if (!Has(codePoint)) return false;
        if (FT_Set_Pixel_Sizes(face_, 0, FT_UInt(pixelSize))) return false;
        if (FT_Load_Char(face_, codePoint, FT_LOAD_DEFAULT) ||
            FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL))
            return false;
        const FT_Bitmap& b = face_->glyph->bitmap;
        if (b.width == 0 || b.rows == 0) return false;
        out = ts::GreyImage(int(b.width) + 2 * margin, int(b.rows) + 2 * margin, 0);
        for (unsigned r = 0; r < b.rows; ++r)
            for (unsigned c = 0; c < b.width; ++c)
                out.at(int(c) + margin, int(r) + margin) = b.buffer[ptrdiff_t(r) * b.pitch + c];
        return true;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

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

// Threshold percent of the way from the darkest pixel to white paper, as an
// adaptive binariser places it between the local ink and paper levels.
inline int AdaptiveThreshold(const ts::GreyImage& grey, int percent) {
    const int darkest = *std::min_element(grey.pixels.begin(), grey.pixels.end());
    return darkest + (255 - darkest) * percent / 100;
}

// Draws class glyph codePoint at pixelSize with the given degradation; seed
// picks the variant's parameters. False when the face lacks the character or
// the degraded glyph has no ink left.
inline bool RenderClassGlyph(const FaceRenderer& face, uint32_t codePoint, int pixelSize, Variant variant,
                             uint32_t seed, GlyphBitmap& out) {
    constexpr int kMargin = 6;
    ts::GreyImage cov;
    if (!face.Coverage(codePoint, pixelSize, kMargin, cov)) return false;
    // Paper white, ink black: grey = 255 - coverage.
    ts::GreyImage grey(cov.width, cov.height, 255);
    for (size_t i = 0; i < cov.pixels.size(); ++i) grey.pixels[i] = uint8_t(255 - cov.pixels[i]);
    int threshold = 128;
    bool grow = false, shrink = false;
    const uint32_t r1 = Mix(seed, 1), r2 = Mix(seed, 2), r3 = Mix(seed, 3);
    switch (variant) {
        case Variant::kClean: break;
        case Variant::kSoft:
            grey = ts::Blur(grey, pixelSize >= 30 ? 2 : 1);
            threshold = AdaptiveThreshold(grey, 40 + int(r1 % 30));
            break;
        case Variant::kNoisyRotated: {
            const double degrees = (double(r1 % 1000) / 1000.0 - 0.5) * 6.0;
            grey = ts::Rotate(grey, degrees, 255);
            ts::AddNoise(grey, 10.0 + double(r2 % 10), r3);
            grey = ts::Blur(grey, 1);
            threshold = AdaptiveThreshold(grey, 40 + int(r2 % 30));
            break;
        }
        // Small glyphs are thickened or thinned by the threshold alone: a
        // whole pixel of growth would fill their counters.
        case Variant::kDilated:
            if (pixelSize >= kMorphMinSize) grow = true;
            else threshold = 200;
            break;
        case Variant::kEroded:
            if (pixelSize < kThinMinSize) return false;
            if (pixelSize >= kErodeMinSize) shrink = true;
            else threshold = 80;
            break;
        case Variant::kCount: return false;
    }
    const int w = grey.width, h = grey.height;
    std::vector<uint8_t> ink(size_t(w) * h);
    for (size_t i = 0; i < ink.size(); ++i) ink[i] = grey.pixels[i] < threshold ? 1 : 0;
    if (grow) Morph(ink, w, h, true);
    if (shrink) Morph(ink, w, h, false);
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
    out.pixels.assign(size_t(out.width) * out.height, 0xFF);
    // Rows bottom first.
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            if (ink[size_t(bottom - y) * w + left + x]) out.pixels[size_t(y) * out.width + x] = 0;
    return true;
}

// Feature bytes of a glyph bitmap through the engine's own stages.
inline bool GlyphToFeatures(const GlyphBitmap& g, uint8_t* features) {
    al::GlyphGrid64 grid;
    if (!al::NormalizeGlyph64(g.width, g.height, g.pixels.data(), grid)) return false;
    al::ExtractGlyphFeatures(grid, g.width, g.height, features);
    return true;
}

// Labelled feature vectors.
struct SampleSet {
    std::vector<uint8_t> features;   // count x kFeatureLength
    std::vector<uint16_t> labels;    // class per sample
    std::vector<uint8_t> clean;      // 1 for an undegraded render
    std::vector<uint16_t> boxes;     // per sample: width, height, typical width, typical height
    size_t size() const { return labels.size(); }
};

// What to draw: the code point of each class, faces, sizes and variants.
struct SampleRequest {
    std::vector<uint32_t> classCodePoints;   // per class
    bool heldOut = false;                    // held-out faces instead of training faces
    std::vector<int> sizes;
    std::vector<Variant> variants;
    uint32_t seed = 1;
    int threads = 2;
};

// Draws every class in every face, size and variant of the request. Faces are
// shared out to threads; the result is concatenated in face order, so it does
// not depend on the scheduling. progress (may be null) counts finished faces.
inline SampleSet CollectSamples(const SampleRequest& request, std::atomic<int>* progress) {
    std::vector<std::string> paths;
    for (const Face& f : kFaces)
        if (f.heldOut == request.heldOut) {
            std::string p = FacePath(f.file);
            if (!p.empty()) paths.push_back(p);
        }
    std::vector<SampleSet> perFace(paths.size());
    std::atomic<size_t> next{0};
    auto work = [&]() {
        for (size_t fi = next++; fi < paths.size(); fi = next++) {
            FaceRenderer face(paths[fi]);
            SampleSet& s = perFace[fi];
            GlyphBitmap g;
            uint8_t feat[al::kFeatureLength];
            // Typical glyph size of a line in this face and size: the median
            // box of the clean lower-case letters.
            std::vector<std::pair<uint16_t, uint16_t>> typical;
            for (int size : request.sizes) {
                std::vector<int> ws, hs;
                for (uint32_t cp = 'a'; cp <= 'z'; ++cp)
                    if (RenderClassGlyph(face, cp, size, Variant::kClean, 0, g)) ws.push_back(g.width), hs.push_back(g.height);
                if (ws.empty()) ws.push_back(size / 2), hs.push_back(size / 2);
                std::nth_element(ws.begin(), ws.begin() + ptrdiff_t(ws.size() / 2), ws.end());
                std::nth_element(hs.begin(), hs.begin() + ptrdiff_t(hs.size() / 2), hs.end());
                typical.emplace_back(uint16_t(ws[ws.size() / 2]), uint16_t(hs[hs.size() / 2]));
            }
            for (size_t c = 0; c < request.classCodePoints.size(); ++c) {
                const uint32_t cp = request.classCodePoints[c];
                if (!face.Has(cp)) continue;
                for (size_t si = 0; si < request.sizes.size(); ++si)
                    for (Variant v : request.variants) {
                        const int size = request.sizes[si];
                        uint32_t seed = Mix(Mix(Mix(Mix(request.seed, uint32_t(c)), uint32_t(fi)), uint32_t(size)),
                                            uint32_t(v));
                        if (!RenderClassGlyph(face, cp, size, v, seed, g) || !GlyphToFeatures(g, feat)) continue;
                        s.features.insert(s.features.end(), feat, feat + al::kFeatureLength);
                        s.labels.push_back(uint16_t(c));
                        s.clean.push_back(v == Variant::kClean ? 1 : 0);
                        const uint16_t box[4] = {uint16_t(g.width), uint16_t(g.height), typical[si].first,
                                                 typical[si].second};
                        s.boxes.insert(s.boxes.end(), box, box + 4);
                    }
            }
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
        all.boxes.insert(all.boxes.end(), s.boxes.begin(), s.boxes.end());
    }
    return all;
}

}  // namespace lexiscope::train
