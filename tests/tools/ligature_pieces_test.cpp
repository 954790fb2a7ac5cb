// The model trainer's ligature pieces: the ink overlap of a piece with a
// letter, and which faces' ligatures cut into pieces that look like the
// face's own letters (the only ligatures whose pieces are trained on).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/render/render.h"
#include "tools/train/glyph_samples.h"

namespace {

namespace ts = lexiscope::testsupport;
using lexiscope::train::GlyphBitmap;
using lexiscope::train::InkOverlapPercent;
using lexiscope::train::IsSoundLigatureCut;

// A bitmap of width x height with ink in columns [inkLeft, inkRight] of
// every row; top is its top row above the baseline.
GlyphBitmap Block(int width, int height, int inkLeft, int inkRight, int top) {
    GlyphBitmap g;
    g.width = width;
    g.height = height;
    g.top = top;
    g.pixels.assign(size_t(width) * height, 0xFF);
    for (int y = 0; y < height; ++y)
        for (int x = inkLeft; x <= inkRight; ++x) g.pixels[size_t(y) * width + x] = 0;
    return g;
}

TEST(InkOverlapPercent, CommonInkOverTheUnionOfBoth) {
    const GlyphBitmap letter = Block(4, 10, 0, 3, 9);  // 40 ink pixels on rows 0..9
    const struct {
        const char* name;
        GlyphBitmap piece;
        int reach;
        int percent;
    } cases[] = {
        {"the letter itself", Block(4, 10, 0, 3, 9), 1, 100},
        {"its left half: 20 common of 40", Block(2, 10, 0, 1, 9), 1, 50},
        {"three blank columns first, shifted back within reach", Block(7, 10, 3, 6, 9), 3, 100},
        {"three blank columns first, one column of reach: 20 common of 60", Block(7, 10, 3, 6, 9), 1, 33},
        {"one row higher: 36 common of 44", Block(4, 10, 0, 3, 10), 1, 81},
        {"on rows above the letter", Block(4, 10, 0, 3, 19), 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InkOverlapPercent(c.piece, letter, c.reach), c.percent);
    }
}

// Draws the face's ligature for the run at pixelSize and judges its cut at
// the letters' own pen advances, as the trainer does.
bool SoundCut(const std::string& file, const std::string& run, int pixelSize) {
    const std::string path = lexiscope::train::FacePath(file.c_str());
    if (path.empty()) return false;
    const ts::FontFace face(path);
    for (const ts::ShapedGlyph& sg : face.Shape(run, pixelSize)) {
        if (sg.chars != int(run.size())) continue;
        std::vector<int> boundaries;
        int pen = 0;
        ts::GlyphCoverage alone;
        for (size_t k = 0; k + 1 < run.size(); ++k) {
            if (!face.DrawGlyph(uint8_t(run[k]), pixelSize, alone)) return false;
            pen += alone.advance;
            boundaries.push_back(pen);
        }
        ts::GlyphCoverage ligature;
        if (!face.DrawGlyphIndex(sg.glyphIndex, pixelSize, ligature)) return false;
        return IsSoundLigatureCut(face, ligature, run, boundaries, pixelSize,
                                  lexiscope::train::kMinPieceOverlapPercent);
    }
    ADD_FAILURE() << file << " draws no ligature for " << run;
    return false;
}

TEST(IsSoundLigatureCut, EachPieceMustLookLikeTheFacesOwnLetter) {
    // Upright faces whose ligature keeps each letter's shape: every piece is
    // its letter. Old Standard draws ffi tighter than f + f + i, so the cut at
    // the letters' advances leaves "fi" in the second piece and a speck in
    // the third; EB Garamond's italic ft, cut upright, puts the f's top arc
    // over the t.
    const struct {
        const char* face;
        const char* run;
        bool sound;
    } cases[] = {
        {"Carlito-Regular.ttf", "ft", true},       {"Carlito-Regular.ttf", "ffi", true},
        {"DejaVuSans.ttf", "fi", true},            {"LinBiolinum_R.otf", "tt", true},
        {"OldStandard-Regular.ttf", "ffi", false}, {"OldStandard-Regular.ttf", "ffl", false},
        {"EBGaramond12-Italic.otf", "ft", false},  {"EBGaramond12-Italic.otf", "ffi", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + c.run);
        if (lexiscope::train::FacePath(c.face).empty()) GTEST_SKIP() << c.face << " is not installed";
        EXPECT_EQ(SoundCut(c.face, c.run, 40), c.sound);
    }
}

}  // namespace
