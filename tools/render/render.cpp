// FreeType text and glyph rendering, camera-like degradation, engine records,
// PNG output and code-page bytes for tests, benchmarks and data tools.
#include "tools/render/render.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>
#include <iconv.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>

using namespace lexiscope::base;

namespace lexiscope::testsupport {

using lexiscope::base::BITMAPPTR;
using lexiscope::base::DibHeader;
using lexiscope::base::DibRowStride;
using lexiscope::base::RgbQuad;

// Searches the two roots in order and returns the first regular file whose whole name matches,
// case included. A missing root is skipped, and an empty string means the font was not found.
std::string FindFont(const std::string& fileName) {
    namespace fs = std::filesystem;
    for (const char* root : {"/usr/share/fonts", "/usr/local/share/fonts"}) {
        std::error_code ec;
        if (!fs::exists(root, ec)) continue;
        for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (ec) break;
            if (it->is_regular_file(ec) && it->path().filename() == fileName) return it->path().string();
        }
    }
    return {};
}

namespace {

// Decodes UTF-8 into code points (a byte that does not start a valid sequence becomes U+FFFD).
std::vector<uint32_t> DecodeUtf8(const std::string& s) {
    std::vector<uint32_t> out;
    size_t i = 0;
    while (i < s.size()) {
        uint8_t c = uint8_t(s[i]);
        // n is the number of continuation bytes announced by the lead byte, or -1 for a byte that
        // cannot lead. For E2 82 AC, n is 2 and the mask 0x3F >> 2 keeps the value 2; the two
        // steps below then give 130 and 8364, which is U+20AC.
        int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        uint32_t cp = n <= 0 ? c : (c & (0x3F >> n));
        // The bound is tested before the loop reads ahead, so a sequence cut off by the end of the
        // string is rejected without reading past it.
        bool ok = n >= 0 && i + n < s.size();
        for (int k = 1; ok && k <= n; ++k) {
            if ((uint8_t(s[i + k]) & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (uint8_t(s[i + k]) & 0x3F);
        }
        // Only one byte is skipped on failure, so decoding can pick up again at the next valid
        // lead byte. A string ending in a lone E2 82 yields two replacement characters.
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += size_t(n) + 1;
    }
    return out;
}

// RenderTextCoverage keeps one of these as a function static, so FreeType starts once and outlives
// every local FtFace. If the constructor throws, the destructor does not run on the failed handle.
struct FtLibrary {
    FT_Library lib = nullptr;
    FtLibrary() {
        if (FT_Init_FreeType(&lib)) throw std::runtime_error("FreeType init failed");
    }
    ~FtLibrary() { FT_Done_FreeType(lib); }
};

// Closes the face on every way out of RenderTextCoverage, including exceptions; the null check
// covers a font that never loaded.
struct FtFace {
    FT_Face face = nullptr;
    ~FtFace() {
        if (face) FT_Done_Face(face);
    }
};

// One glyph of a shaped run with its position in 26.6 pixels.
struct RunGlyph {
    // Holds whole-pixel values for callers of FontFace::Shape, while the fields below keep the
    // 1/64 pixel fractions that drawing still needs.
    ShapedGlyph glyph;
    long pen = 0;      // pen position before the glyph
    long xOffset = 0;  // offset of the drawing from the pen
    long yOffset = 0;  // upward offset of the drawing
    long advance = 0;
};

// Shapes UTF-8 text with HarfBuzz on a face whose pixel size is set: the
// font's default features (standard ligatures, contextual forms, kerning),
// direction and script guessed from the text; glyph positions with the
// face's hinted advances.
std::vector<RunGlyph> ShapeOnFace(FT_Face face, const std::string& utf8) {
    std::vector<RunGlyph> out;
    // The HarfBuzz font takes its own reference on the face, and hb_font_destroy at the end gives
    // it back; the caller still owns its reference.
    hb_font_t* font = hb_ft_font_create_referenced(face);
    // The flags must match those of the later FT_Load_Glyph calls, or the advances used for
    // placing would differ from the hinted glyphs drawn.
    hb_ft_font_set_load_flags(font, FT_LOAD_DEFAULT);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, utf8.data(), int(utf8.size()), 0, int(utf8.size()));
    // The guess reads the buffer's text, so it has to follow the add and come before shaping.
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    // Clusters are byte offsets: the characters of a glyph are those from its
    // cluster up to the next larger cluster; the first glyph of a cluster (in
    // drawing order) counts them, any further glyph of it counts none.
    std::vector<int> charAt(utf8.size() + 1, 0);  // code-point index of each byte offset
    // Continuation bytes share the index of their lead byte, and the extra entry at the end holds
    // the total. The bytes C3 A9 21 give 0, 0, 1 and then 2, so the last cluster also has an upper
    // limit to subtract from.
    for (size_t i = 0, cp = 0; i <= utf8.size(); ++i) {
        if (i == utf8.size() || (uint8_t(utf8[i]) & 0xC0) != 0x80) charAt[i] = int(cp++);
        else charAt[i] = int(cp - 1);
    }
    // Right-to-left runs list their clusters in descending order, so a sorted list without
    // duplicates is needed to find where each cluster ends.
    std::vector<uint32_t> clusters;
    for (unsigned i = 0; i < count; ++i) clusters.push_back(info[i].cluster);
    std::sort(clusters.begin(), clusters.end());
    clusters.erase(std::unique(clusters.begin(), clusters.end()), clusters.end());
    std::vector<bool> counted(clusters.size(), false);
    long pen = 0;
    for (unsigned i = 0; i < count; ++i) {
        RunGlyph g;
        g.glyph.glyphIndex = info[i].codepoint;
        const uint32_t cluster = std::min<uint32_t>(info[i].cluster, uint32_t(utf8.size()));
        const size_t k = size_t(std::lower_bound(clusters.begin(), clusters.end(), info[i].cluster) - clusters.begin());
        const uint32_t next = k + 1 < clusters.size() ? std::min<uint32_t>(clusters[k + 1], uint32_t(utf8.size()))
                                                      : uint32_t(utf8.size());
        g.glyph.firstChar = charAt[cluster];
        // If "fig" shapes into an "fi" ligature and a "g", the clusters are 0 and 2: the ligature
        // gets firstChar 0 and 2 chars, the "g" firstChar 2 and 1 char. Counting a cluster once
        // keeps the sum equal to the number of characters.
        g.glyph.chars = counted[k] ? 0 : charAt[next] - charAt[cluster];
        counted[k] = true;
        g.pen = pen;
        g.xOffset = pos[i].x_offset;
        g.yOffset = pos[i].y_offset;
        g.advance = pos[i].x_advance;
        // Only the stored copy drops to whole pixels; pen itself stays in 1/64 pixels so rounding
        // does not build up along the line.
        g.glyph.x = int((pen + g.xOffset) >> 6);
        g.glyph.advance = int(g.advance >> 6);
        pen += pos[i].x_advance;
        out.push_back(g);
    }
    // info and pos point into the buffer, so it may be released only after the loop has copied
    // what it needs.
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    return out;
}

}  // namespace

// Works in two passes: glyphs are first rendered and placed relative to a pen starting at zero,
// then copied into an image whose size is known only once all extents are. Both shaping modes feed
// the same list through keep. Throws when the font cannot be loaded.
TextCoverage RenderTextCoverage(const std::string& utf8, const std::string& fontPath, int pixelSize, int tracking,
                                Shaping shaping) {
    static FtLibrary library;
    FtFace f;
    if (FT_New_Face(library.lib, fontPath.c_str(), 0, &f.face))
        throw std::runtime_error("cannot load font " + fontPath);
    FT_Set_Pixel_Sizes(f.face, 0, pixelSize);
    std::vector<uint32_t> cps = DecodeUtf8(utf8);

    // First pass: pen positions and extents.
    struct Placed {
        FT_Bitmap bmp;
        // A copy of the pixels, because FreeType reuses the glyph slot and the next load
        // overwrites its bitmap.
        std::vector<uint8_t> buf;
        // x is the left column relative to the starting pen, top the number of rows from the
        // baseline up to the bitmap's first row.
        int x, top, w, h;
        bool space;
        int chars;
    };
    std::vector<Placed> placed;
    long pen = 0;
    int maxAbove = 0, maxBelow = 0;
    FT_UInt prevIndex = 0;
    bool kerning = FT_HAS_KERNING(f.face);
    // Starting from 0 keeps the pen origin inside the image, while a glyph that reaches left of it
    // makes minX negative and shifts the whole line right in the second pass.
    int minX = 0, maxX = 0;
    // Keeps a rendered glyph: its bitmap, place and extent on the line.
    auto keep = [&](FT_GlyphSlot g, int x, int top, int chars) {
        Placed p{};
        p.w = int(g->bitmap.width);
        p.h = int(g->bitmap.rows);
        p.x = x;
        p.top = top;
        p.space = p.w == 0 || p.h == 0;
        p.chars = chars;
        p.buf.resize(size_t(p.w) * p.h);
        // Source rows are pitch bytes apart, which can be more than the width, so they are packed
        // one at a time.
        for (int r = 0; r < p.h; ++r)
            std::memcpy(p.buf.data() + size_t(r) * p.w, g->bitmap.buffer + ptrdiff_t(r) * g->bitmap.pitch, p.w);
        if (!p.space) {
            maxAbove = std::max(maxAbove, p.top);
            // A bitmap of 12 rows with top 9 has 3 rows below the baseline; one that ends above it
            // gives a negative number, which max ignores.
            maxBelow = std::max(maxBelow, p.h - p.top);
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x + p.w);
        }
        placed.push_back(std::move(p));
    };
    if (shaping == Shaping::kLigatures) {
        for (const RunGlyph& r : ShapeOnFace(f.face, utf8)) {
            if (FT_Load_Glyph(f.face, r.glyph.glyphIndex, FT_LOAD_DEFAULT) ||
                FT_Render_Glyph(f.face->glyph, FT_RENDER_MODE_NORMAL))
                continue;
            // Tracking is in pixels, hence the factor 64, and grows with the characters before the
            // glyph, not the glyphs. With tracking 2 and firstChar 3 the shift is 384 units, or 6
            // pixels, so a ligature still takes the tracking of all its letters.
            const long x = r.pen + r.xOffset + tracking * 64L * r.glyph.firstChar;
            keep(f.face->glyph, int((x >> 6) + f.face->glyph->bitmap_left),
                 f.face->glyph->bitmap_top + int(r.yOffset >> 6), r.glyph.chars);
            // A further glyph of a cluster has 0 chars; counting it as at least one keeps its own
            // position's tracking in the line width.
            pen = r.pen + r.advance + tracking * 64L * (r.glyph.firstChar + std::max(1, r.glyph.chars));
            maxX = std::max<int>(maxX, int(pen >> 6));
        }
        // The shaped run is already placed, so emptying the list makes the character-by-character
        // loop below do nothing.
        cps.clear();
    }
    for (uint32_t cp : cps) {
        FT_UInt gi = FT_Get_Char_Index(f.face, cp);
        // Index 0 is the missing glyph and also the initial prevIndex, so neither the first
        // character nor one beside a missing glyph is kerned.
        if (kerning && prevIndex && gi) {
            FT_Vector d;
            FT_Get_Kerning(f.face, prevIndex, gi, FT_KERNING_DEFAULT, &d);
            pen += d.x;
        }
        if (FT_Load_Glyph(f.face, gi, FT_LOAD_DEFAULT) || FT_Render_Glyph(f.face->glyph, FT_RENDER_MODE_NORMAL))
            continue;
        FT_GlyphSlot g = f.face->glyph;
        keep(g, int((pen >> 6) + g->bitmap_left), g->bitmap_top, 1);
        pen += g->advance.x + tracking * 64L;
        // Following the pen as well as the ink lets trailing spaces widen the image.
        maxX = std::max<int>(maxX, int(pen >> 6));
        prevIndex = gi;
    }
    // Room for the font's full ascent and descent so boxes sit like real text.
    int ascender = int(f.face->size->metrics.ascender >> 6);
    // FreeType gives the descender as a negative height, so it is negated to become a count of
    // rows below the baseline.
    int descender = int(-(f.face->size->metrics.descender >> 6));
    maxAbove = std::max(maxAbove, ascender);
    maxBelow = std::max(maxBelow, descender);
    TextCoverage out;
    // With no ink and no advance the extent is zero, and the minimum of 1 still yields an image.
    int width = std::max(1, maxX - minX);
    int height = std::max(1, maxAbove + maxBelow);
    out.coverage = GreyImage(width, height, 0);
    out.baseline = maxAbove;
    for (const Placed& p : placed) {
        if (p.space) continue;
        // Starts inside out so the first strong pixel sets all four sides. A glyph with no pixel
        // of 128 or more keeps this box, with right and bottom at -1.
        Box b{width, height, -1, -1};
        for (int r = 0; r < p.h; ++r) {
            // Row maxAbove is the baseline. With maxAbove 40 and top 30 the glyph's first row
            // lands on row 10.
            int y = maxAbove - p.top + r;
            if (y < 0 || y >= height) continue;
            for (int c = 0; c < p.w; ++c) {
                int x = p.x - minX + c;
                if (x < 0 || x >= width) continue;
                uint8_t v = p.buf[size_t(r) * p.w + c];
                // Taking the maximum keeps a neighbour's empty margin from erasing ink where
                // kerned glyphs overlap, and cannot overflow.
                if (v > out.coverage.at(x, y)) out.coverage.at(x, y) = v;
                // Half coverage decides the box, so faint antialiased fringes do not widen it;
                // right and bottom are the last columns and rows included.
                if (v >= 128) {
                    b.left = std::min(b.left, x);
                    b.right = std::max(b.right, x);
                    b.top = std::min(b.top, y);
                    b.bottom = std::max(b.bottom, y);
                }
            }
        }
        // The two lists grow together, so an index means the same glyph in both. Spaces were
        // skipped above and have no entry, which callers must allow for when they count
        // characters.
        out.glyphBoxes.push_back(b);
        out.glyphChars.push_back(p.chars);
    }
    return out;
}

struct FontFace::Handles {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// Unlike RenderTextCoverage, a font that fails to load does not throw here: the handles stay null,
// IsOpen reports false and the drawing methods refuse.
FontFace::FontFace(const std::string& fontPath) : handles_(std::make_unique<Handles>()) {
    if (FT_Init_FreeType(&handles_->library) != 0) {
        handles_->library = nullptr;
        return;
    }
    if (FT_New_Face(handles_->library, fontPath.c_str(), 0, &handles_->face) != 0) handles_->face = nullptr;
}

FontFace::~FontFace() {
    // The face goes first because FT_Done_FreeType also destroys the faces that belong to the
    // library.
    if (handles_->face) FT_Done_Face(handles_->face);
    if (handles_->library) FT_Done_FreeType(handles_->library);
}

bool FontFace::IsOpen() const { return handles_->face != nullptr; }

bool FontFace::Has(uint32_t codePoint) const {
    // FreeType returns index 0 for a character the font lacks, so that value means absent.
    return handles_->face != nullptr && codePoint != 0 && FT_Get_Char_Index(handles_->face, codePoint) != 0;
}

bool FontFace::DrawGlyph(uint32_t codePoint, int pixelSize, GlyphCoverage& out) const {
    if (!Has(codePoint)) return false;
    return DrawGlyphIndex(FT_Get_Char_Index(handles_->face, codePoint), pixelSize, out);
}

// out is written only once every check has passed, so false leaves it untouched. Glyph 0, an index
// beyond the font and a glyph without pixels, such as a space, all return false.
bool FontFace::DrawGlyphIndex(uint32_t glyphIndex, int pixelSize, GlyphCoverage& out) const {
    FT_Face face = handles_->face;
    if (face == nullptr || glyphIndex == 0 || glyphIndex >= FT_UInt(face->num_glyphs)) return false;
    // The size is state of the shared face, so it is set on each call; an earlier draw or Shape
    // may have left another.
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize))) return false;
    if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_DEFAULT) || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL))
        return false;
    const FT_Bitmap& b = face->glyph->bitmap;
    if (b.width == 0 || b.rows == 0) return false;
    out.coverage = GreyImage(int(b.width), int(b.rows), 0);
    for (unsigned r = 0; r < b.rows; ++r)
        for (unsigned c = 0; c < b.width; ++c) out.coverage.at(int(c), int(r)) = b.buffer[ptrdiff_t(r) * b.pitch + c];
    out.left = face->glyph->bitmap_left;
    out.top = face->glyph->bitmap_top;
    out.advance = int(face->glyph->advance.x >> 6);
    return true;
}

std::vector<ShapedGlyph> FontFace::Shape(const std::string& utf8, int pixelSize) const {
    std::vector<ShapedGlyph> out;
    // The size must be set before shaping because ShapeOnFace takes its advances from the face as
    // it stands. A closed font or a refused size gives an empty list.
    if (handles_->face == nullptr || FT_Set_Pixel_Sizes(handles_->face, 0, FT_UInt(pixelSize))) return out;
    for (const RunGlyph& r : ShapeOnFace(handles_->face, utf8)) out.push_back(r.glyph);
    return out;
}

uint32_t CodePageByteToUnicode(const char* codePage, uint8_t byte) {
    // Naming the byte order keeps iconv from putting a byte order mark in front, which would take
    // up the four bytes meant for the character.
    iconv_t cd = iconv_open("UTF-32LE", codePage);
    if (cd == (iconv_t)-1) return 0;
    char in[1] = {char(byte)};
    unsigned char out[4] = {};
    char* ip = in;
    char* op = reinterpret_cast<char*>(out);
    size_t il = 1, ol = 4;
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    // Output space left over means the byte produced no complete character by itself. The result 0
    // therefore stands for no mapping, and also for byte 0 where the code page maps it to U+0000.
    if (r == size_t(-1) || ol != 0) return 0;
    return uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 | uint32_t(out[3]) << 24;
}

void DrawCoverage(GreyImage& canvas, const TextCoverage& text, int x0, int y0, uint8_t ink, uint8_t paper) {
    for (int y = 0; y < text.coverage.height; ++y) {
        int cy = y0 + y;
        if (cy < 0 || cy >= canvas.height) continue;
        for (int x = 0; x < text.coverage.width; ++x) {
            int cx = x0 + x;
            if (cx < 0 || cx >= canvas.width) continue;
            int a = text.coverage.at(x, y);
            if (a == 0) continue;
            // Adding 127 rounds to nearest. Ink 40 on paper 190 at coverage 128 gives (24130 +
            // 5120 + 127) / 255 = 115.
            int v = (paper * (255 - a) + ink * a + 127) / 255;
            // Overlapping text keeps the darker (or, for light ink, the nearer-to-ink) value.
            uint8_t& dst = canvas.at(cx, cy);
            if (ink < paper) dst = uint8_t(std::min<int>(dst, v));
            else dst = uint8_t(std::max<int>(dst, v));
        }
    }
}

GreyImage RenderTextImage(const std::string& utf8, const std::string& fontPath, int pixelSize, int width,
                          int height, int x, int y, uint8_t ink, uint8_t paper, Box* inkBox) {
    GreyImage canvas(width, height, paper);
    TextCoverage t = RenderTextCoverage(utf8, fontPath, pixelSize);
    DrawCoverage(canvas, t, x, y, ink, paper);
    if (inkBox) {
        // The box is measured on a separate black-on-white drawing, so it does not depend on the
        // chosen ink and paper. There a pixel is 255 minus its coverage, so below 128 means
        // coverage of at least 128, the same limit as for glyph boxes.
        GreyImage mask(width, height, 255);
        DrawCoverage(mask, t, x, y, 0, 255);
        *inkBox = InkBox(mask, 128);
    }
    return canvas;
}

Box InkBox(const GreyImage& img, uint8_t threshold) {
    Box b{img.width, img.height, -1, -1};
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.at(x, y) < threshold) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    // right can still be -1 only if no pixel was darker than the threshold; the caller then gets a
    // default Box, not the inside-out one.
    if (b.right < 0) return Box{};
    return b;
}

// One value is drawn per pixel in storage order, so the seed and the image size together fix the
// pattern. Clamping stops bright or dark pixels from wrapping around.
void AddNoise(GreyImage& img, double sigma, uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> nd(0.0, sigma);
    for (uint8_t& p : img.pixels) {
        double v = p + nd(rng);
        p = uint8_t(std::clamp(int(std::lround(v)), 0, 255));
    }
}

GreyImage Blur(const GreyImage& img, int radius) {
    if (radius <= 0) return img;
    // Each pass needs unchanged neighbours, so it reads one image and writes another. Averaging
    // rows and then columns covers the square window with 2 * (2 * radius + 1) reads per pixel.
    GreyImage tmp(img.width, img.height, 0), out(img.width, img.height, 0);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            int s = 0, n = 0;
            for (int k = -radius; k <= radius; ++k) {
                // Beyond the border the edge pixel is repeated, so n stays the same and borders do
                // not darken.
                int xx = std::clamp(x + k, 0, img.width - 1);
                s += img.at(xx, y);
                ++n;
            }
            // Adding n / 2 rounds to nearest: 10, 20 and 40 sum to 70, and (70 + 1) / 3 gives 23.
            tmp.at(x, y) = uint8_t((s + n / 2) / n);
        }
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            int s = 0, n = 0;
            for (int k = -radius; k <= radius; ++k) {
                int yy = std::clamp(y + k, 0, img.height - 1);
                s += tmp.at(x, yy);
                ++n;
            }
            out.at(x, y) = uint8_t((s + n / 2) / n);
        }
    return out;
}

GreyImage Rotate(const GreyImage& img, double degrees, uint8_t fill) {
    // Starts filled, and the loop looks up a source position for each output pixel, which leaves
    // no holes as moving source pixels forward would.
    GreyImage out(img.width, img.height, fill);
    double a = degrees * M_PI / 180.0;
    double ca = std::cos(a), sa = std::sin(a);
    double cx = (img.width - 1) / 2.0, cy = (img.height - 1) / 2.0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            // Inverse mapping; y grows downwards, so counter-clockwise on screen.
            double dx = x - cx, dy = y - cy;
            double sx = ca * dx - sa * dy + cx;
            double sy = sa * dx + ca * dy + cy;
            int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
            // Blending needs the pixels to the right and below too, so an output pixel whose 2 x 2
            // source block leaves the image keeps the fill value.
            if (x0 < 0 || y0 < 0 || x0 + 1 >= img.width || y0 + 1 >= img.height) continue;
            double fx = sx - x0, fy = sy - y0;
            double v = (1 - fx) * (1 - fy) * img.at(x0, y0) + fx * (1 - fy) * img.at(x0 + 1, y0) +
                       (1 - fx) * fy * img.at(x0, y0 + 1) + fx * fy * img.at(x0 + 1, y0 + 1);
            out.at(x, y) = uint8_t(std::clamp(int(std::lround(v)), 0, 255));
        }
    return out;
}

namespace {

// Allocates a white engine record block of the given depth (header, palette, rows).
BITMAPPTR AllocRecord(int width, int height, int bpp) {
    int entries = lexiscope::base::DibPaletteEntries(bpp);
    int64_t stride = DibRowStride(width, bpp);
    // Header, palette and rows share one malloc block, so releasing the header's address releases
    // everything.
    size_t total = 40 + size_t(entries) * 4 + size_t(stride) * height;
    auto* block = static_cast<uint8_t*>(std::malloc(total));
    if (!block) throw std::bad_alloc();
    // The white fill matters to GreyToDib1, which only clears bits for dark pixels, and it also
    // gives row padding a fixed value.
    std::memset(block, 0xFF, total);
    BITMAPPTR rec;
    rec.header = reinterpret_cast<DibHeader*>(block);
    *rec.header = DibHeader{40, width, height, 1, uint16_t(bpp), 0, uint32_t(stride * height), 300, 300,
                            uint32_t(entries), 0};
    rec.palette = reinterpret_cast<RgbQuad*>(block + 40);
    for (int i = 0; i < entries; ++i) {
        // The palette is a grey ramp, so an 8-bit pixel's index equals its grey value, and in
        // 1-bit records a set bit is white.
        uint8_t v = bpp == 1 ? uint8_t(i ? 255 : 0) : uint8_t(i);
        rec.palette[i] = RgbQuad{v, v, v, 0};
    }
    rec.bits = block + 40 + entries * 4;
    return rec;
}

}  // namespace

BITMAPPTR GreyToDib8(const GreyImage& img) {
    BITMAPPTR rec = AllocRecord(img.width, img.height, 8);
    int64_t stride = DibRowStride(img.width, 8);
    // Rows are stored bottom-up: image row 0 goes to the last stored row. Only the width is
    // copied, leaving the padding as allocated.
    for (int y = 0; y < img.height; ++y)
        std::memcpy(rec.bits + (img.height - 1 - y) * stride, img.pixels.data() + size_t(y) * img.width,
                    img.width);
    return rec;
}

BITMAPPTR GreyToDib1(const GreyImage& img, uint8_t threshold) {
    BITMAPPTR rec = AllocRecord(img.width, img.height, 1);
    int64_t stride = DibRowStride(img.width, 1);
    for (int y = 0; y < img.height; ++y) {
        uint8_t* row = rec.bits + (img.height - 1 - y) * stride;
        // The leftmost pixel is the highest bit. For x = 10 the byte is 1 and the mask 0x80 >> 2 =
        // 0x20.
        for (int x = 0; x < img.width; ++x)
            if (img.at(x, y) < threshold) row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
    }
    return rec;
}

BITMAPPTR GreyToDib24(const GreyImage& img) {
    BITMAPPTR rec = AllocRecord(img.width, img.height, 24);
    int64_t stride = DibRowStride(img.width, 24);
    for (int y = 0; y < img.height; ++y) {
        uint8_t* row = rec.bits + (img.height - 1 - y) * stride;
        // All three channels are equal, so their order in the record makes no difference.
        for (int x = 0; x < img.width; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = img.at(x, y);
    }
    return rec;
}

// Reads pixel values directly without the palette, which suits the grey ramps AllocRecord writes.
// A depth other than 1, 8 or 24 leaves the result white.
GreyImage DibToGrey(const BITMAPPTR& dib) {
    const DibHeader& h = *dib.header;
    int w = h.width, hgt = std::abs(h.height);
    GreyImage out(w, hgt, 255);
    int64_t stride = DibRowStride(w, h.bitsPerPixel);
    for (int y = 0; y < hgt; ++y) {
        const uint8_t* row = dib.bits + (hgt - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            if (h.bitsPerPixel == 1) {
                bool set = row[x >> 3] & (0x80 >> (x & 7));
                out.at(x, y) = set ? 255 : 0;
            } else if (h.bitsPerPixel == 8) {
                out.at(x, y) = row[x];
            } else if (h.bitsPerPixel == 24) {
                out.at(x, y) = uint8_t((row[3 * x] + row[3 * x + 1] + row[3 * x + 2]) / 3);
            }
        }
    }
    return out;
}

namespace {

// PNG stores integers with the high byte first: 1280 becomes 00 00 05 00.
void PutBE32(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(uint8_t(x >> 24));
    v.push_back(uint8_t(x >> 16));
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    PutBE32(out, uint32_t(data.size()));
    // Taken after the length is written, because the checksum covers the type and data but not the
    // length.
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uint32_t crc = uint32_t(crc32(0L, out.data() + start, uInt(out.size() - start)));
    PutBE32(out, crc);
}

bool WritePngRaw(const std::string& path, int width, int height, int channels, const uint8_t* pixels) {
    std::vector<uint8_t> raw;
    raw.reserve(size_t(height) * (size_t(width) * channels + 1));
    for (int y = 0; y < height; ++y) {
        // Each PNG row starts with a filter type byte; 0 means the pixels follow unfiltered.
        raw.push_back(0);
        raw.insert(raw.end(), pixels + size_t(y) * width * channels, pixels + size_t(y + 1) * width * channels);
    }
    // zlen goes in as the worst-case size and comes back as the real one, hence the resize
    // afterwards.
    uLongf zlen = compressBound(uLong(raw.size()));
    std::vector<uint8_t> z(zlen);
    if (compress2(z.data(), &zlen, raw.data(), uLong(raw.size()), 6) != Z_OK) return false;
    z.resize(zlen);
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    PutBE32(ihdr, uint32_t(width));
    PutBE32(ihdr, uint32_t(height));
    // Eight bits per channel, then colour type 0 for grey or 2 for RGB; the three zeros are the
    // compression, filter and interlace methods.
    ihdr.push_back(8);
    ihdr.push_back(channels == 1 ? 0 : 2);
    ihdr.push_back(0);
    ihdr.push_back(0);
    ihdr.push_back(0);
    PutChunk(out, "IHDR", ihdr);
    PutChunk(out, "IDAT", z);
    PutChunk(out, "IEND", {});
    // Opened only after compression has succeeded, so a failure there leaves an existing file
    // alone. The deleter closes the file on return.
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!f) return false;
    return std::fwrite(out.data(), 1, out.size(), f.get()) == out.size();
}

}  // namespace

bool WritePng(const std::string& path, const GreyImage& img) {
    return WritePngRaw(path, img.width, img.height, 1, img.pixels.data());
}

// rgb must hold at least width * height * 3 bytes, top row first, as the size is not checked here.
bool WritePngRgb(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
    return WritePngRaw(path, width, height, 3, rgb.data());
}

}  // namespace lexiscope::testsupport
