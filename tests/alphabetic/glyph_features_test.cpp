// Tests of glyph normalisation and the 385-byte feature vector: blank and
// full glyphs, the resampler's sampling positions, the aspect byte, the
// direction tables and a frozen vector of a rendered DejaVu Sans 'o'.
#include "engine/alphabetic/glyph_features.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tools/render/render.h"

namespace lexiscope::alphabetic {
namespace {

using testsupport::GreyImage;

constexpr uint8_t kInk = 0;
// Glyph bitmaps use 0 for ink, while the 64 x 64 grids made from them use the opposite sense: zero
// is background and any non-zero cell is ink.
constexpr uint8_t kPaper = 0xFF;

// A glyph bitmap as the recogniser holds it: rows bottom-up, 0 ink.
struct Bitmap {
    int width, height;
    // Row-major with no padding between rows, bottom row first. Set indexes it directly, so x must
    // stay below width and yFromBottom below height.
    std::vector<uint8_t> bytes;
    Bitmap(int w, int h, uint8_t fill) : width(w), height(h), bytes(size_t(w) * h, fill) {}
    // y counted from the bottom row.
    void Set(int x, int yFromBottom, uint8_t v) { bytes[size_t(yFromBottom) * width + x] = v; }
};

// The 0xEE fill is a marker: a cell the normaliser failed to write would stay non-zero and count
// as ink in InkRows. The check is an EXPECT because gtest's ASSERT macros cannot be used in a
// function that returns a value.
std::vector<uint8_t> Grid(const Bitmap& b) {
    std::vector<uint8_t> grid(kGridBytes, 0xEE);
    EXPECT_TRUE(NormalizeGlyph64(b.width, b.height, b.bytes.data(), grid.data()));
    return grid;
}

// Runs the full path from bitmap to vector. The glyph's own width and height are passed beside the
// grid because every grid is 64 x 64, so the proportions needed for the last byte are gone by
// then.
std::vector<uint8_t> Features(const Bitmap& b) {
    std::vector<uint8_t> grid = Grid(b);
    std::vector<uint8_t> f(kFeatureLength, 0xEE);
    ExtractGlyphFeatures(grid.data(), b.width, b.height, f.data());
    return f;
}

// Turns the grid's non-zero ink into black on white so that it can be viewed as a picture.
GreyImage GridImage(const std::vector<uint8_t>& grid) {
    GreyImage img(kGridSize, kGridSize, 255);
    for (int i = 0; i < kGridBytes; ++i) img.pixels[i] = grid[i] ? 0 : 255;
    return img;
}

// Returns the rows holding at least one ink cell, counted from the top as the grid stores them. An
// empty result therefore means that the whole grid is blank, which the right-column check below
// relies on.
std::vector<int> InkRows(const std::vector<uint8_t>& grid) {
    std::vector<int> rows;
    for (int r = 0; r < kGridSize; ++r) {
        int n = 0;
        for (int c = 0; c < kGridSize; ++c) n += grid[r * kGridSize + c];
        if (n > 0) rows.push_back(r);
    }
    return rows;
}

// The blank glyph pins the resting value of each block of the vector. With no ink the first 32
// bytes sit at their maximum, the next 32 at the neutral 128, and the densities and direction
// counts at 0; a square box gives the aspect byte 128.
TEST(GlyphFeatures, BlankGlyph) {
    const std::vector<uint8_t> f = Features(Bitmap(10, 10, kPaper));
    for (int i = 0; i < 32; ++i) EXPECT_EQ(f[i], 255) << i;
    for (int i = 32; i < 64; ++i) EXPECT_EQ(f[i], 128) << i;
    for (int i = 64; i < 384; ++i) EXPECT_EQ(f[i], 0) << i;
    EXPECT_EQ(f[384], 128);
}

// The counterpart of the blank glyph: ink touches every side, so the first 32 bytes drop to 0.
// Bytes 32 to 63 stay at 128, as both grids are uniform along each side. Each density is 64, the
// pixel count of a fully inked 8 x 8 zone.
TEST(GlyphFeatures, FullInkGlyph) {
    const std::vector<uint8_t> f = Features(Bitmap(64, 64, kInk));
    for (int i = 0; i < 32; ++i) EXPECT_EQ(f[i], 0) << i;
    for (int i = 32; i < 64; ++i) EXPECT_EQ(f[i], 128) << i;
    for (int i = 64; i < 128; ++i) EXPECT_EQ(f[i], 64) << i;
    // Direction counts are stored by zone row, then zone column, four to a zone, so a zone row
    // takes 32 bytes. Zone (7, 7) starts at 32 * 7 + 4 * 7 = 252, the last four of the 256.
    auto zone = [&](int i, int j) {
        const int at = kDirectionOffset + 32 * i + 4 * j;
        return std::vector<int>{f[at], f[at + 1], f[at + 2], f[at + 3]};
    };
    // Only the grid's outer rows and columns respond (outside is background).
    EXPECT_EQ(zone(0, 1), (std::vector<int>{31, 2, 19, 19}));
    EXPECT_EQ(zone(0, 0), (std::vector<int>{32, 32, 33, 37}));
    // By symmetry the other corners and edges mirror these.
    EXPECT_EQ(zone(7, 6), (std::vector<int>{31, 2, 19, 19}));
    // Going from the top edge to the left edge exchanges the first two counts, 31 and 2, and
    // leaves the last two equal.
    EXPECT_EQ(zone(1, 0), (std::vector<int>{2, 31, 19, 19}));
    EXPECT_EQ(zone(7, 7), (std::vector<int>{32, 32, 33, 37}));
    // A left-right mirror exchanges the last two counts, 33 and 37, whereas the half turn from
    // corner (0, 0) to (7, 7) changes nothing.
    EXPECT_EQ(zone(0, 7), (std::vector<int>{32, 32, 37, 33}));
    // Zones 1 to 6 cover rows and columns 8 to 55, so every neighbour of their pixels is inside
    // the grid and inked, and no direction responds.
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j) EXPECT_EQ(zone(i, j), (std::vector<int>{0, 0, 0, 0})) << i << "," << j;
    EXPECT_EQ(f[384], 128);
}

// The expected values fit 128 + 16 * (h / w - 1) for tall boxes and the mirrored subtraction for
// wide ones, with the fraction of the offset dropped. For 3 x 10 the offset is 16 * 2.33 = 37.3,
// giving 165; for 10 x 3 it gives 91. The result is held to 1..255: 10 x 90 would reach 256 and 90
// x 10 would reach 0.
TEST(GlyphFeatures, AspectByte) {
    const struct {
        int w, h, expected;
    } cases[] = {
        {10, 10, 128}, {10, 30, 160}, {30, 10, 96}, {3, 10, 165}, {10, 3, 91},
        {10, 89, 254}, {10, 90, 255}, {90, 10, 1},  {1, 1000, 255}, {1000, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ComputeAspectByte(c.w, c.h), c.expected) << c.w << "x" << c.h;
        // The feature vector carries the same byte whatever the ink.
        if (c.w <= 100 && c.h <= 100) {
            EXPECT_EQ(Features(Bitmap(c.w, c.h, kPaper))[384], c.expected);
        }
    }
}

TEST(GlyphFeatures, TopRowAndRightColumnOfA64PixelGlyphAreNeverSampled) {
    Bitmap top(64, 64, kPaper), right(64, 64, kPaper);
    for (int x = 0; x < 64; ++x) top.Set(x, 63, kInk);
    for (int y = 0; y < 64; ++y) right.Set(63, y, kInk);
    EXPECT_TRUE(InkRows(Grid(top)).empty());
    EXPECT_TRUE(InkRows(Grid(right)).empty());
    // Row 32 from the bottom fills two grid rows (30 and 31 from the top),
    // column 32 two grid columns.
    Bitmap row32(64, 64, kPaper), column32(64, 64, kPaper);
    for (int x = 0; x < 64; ++x) row32.Set(x, 32, kInk);
    for (int y = 0; y < 64; ++y) column32.Set(32, y, kInk);
    EXPECT_EQ(InkRows(Grid(row32)), (std::vector<int>{30, 31}));
    // Looking at grid row 0 alone is enough here, since the inked column runs the full height of
    // the glyph.
    const std::vector<uint8_t> g = Grid(column32);
    std::vector<int> columns;
    for (int c = 0; c < 64; ++c)
        if (g[c]) columns.push_back(c);
    EXPECT_EQ(columns, (std::vector<int>{32, 33}));
    // Row 0 (bottom) ends up at the grid's last row.
    Bitmap row0(64, 64, kPaper);
    for (int x = 0; x < 64; ++x) row0.Set(x, 0, kInk);
    // The bitmap is stored bottom-up and the grid top-down, so the lowest row moves from index 0
    // to index 63.
    EXPECT_EQ(InkRows(Grid(row0)), (std::vector<int>{63}));
}

// With two source rows the position is i / 64 rounded, which changes from 0 to 1 at i = 32. The
// upper row thus fills the 32 grid rows farthest from the bottom, numbers 0 to 31 from the top.
TEST(GlyphFeatures, TwoPixelHighGlyphSplitsTheGrid) {
    Bitmap b(5, 2, kPaper);
    for (int x = 0; x < 5; ++x) b.Set(x, 1, kInk);  // upper row only
    std::vector<int> expected;
    for (int r = 0; r < 32; ++r) expected.push_back(r);
    EXPECT_EQ(InkRows(Grid(b)), expected);
}

// The patterns 0x07 and 0xE0, and likewise 0x08 and 0x10, are bit reversals of each other and must
// give the same four values. The uniform patterns 0x00 and 0xFF give no response at all.
TEST(GlyphFeatures, DirectionTableExamples) {
    const struct {
        uint8_t pattern;
        int values[4];
    } cases[] = {
        {0x00, {0, 0, 0, 0}}, {0xFF, {0, 0, 0, 0}}, {0x07, {15, 1, 9, 9}},
        {0x08, {3, 5, 5, 5}}, {0xE0, {15, 1, 9, 9}}, {0x10, {3, 5, 5, 5}},
    };
    for (const auto& c : cases)
        for (int t = 0; t < 4; ++t) EXPECT_EQ(DirectionTableValue(t, c.pattern), c.values[t]) << int(c.pattern);
    // Walks all 4 x 256 entries, so a changed table cannot bring in a value that needs more than
    // four bits.
    for (int t = 0; t < 4; ++t)
        for (int p = 0; p < 256; ++p) EXPECT_LE(DirectionTableValue(t, uint8_t(p)), 15);
}

// Two counters must agree wherever both apply. The loops leave out the outer ring of zones, whose
// pixels have neighbours beyond the grid. Bounds are passed as left, top, right, bottom and are
// inclusive, hence the + 7. The fixed seed keeps the grid the same on every run.
TEST(GlyphFeatures, InteriorAndBorderZoneCountsAgree) {
    std::mt19937 rng(7);
    std::vector<uint8_t> grid(kGridBytes);
    for (auto& v : grid) v = rng() % 3 == 0;
    for (int i = 1; i <= 6; ++i) {
        for (int j = 1; j <= 6; ++j) {
            uint8_t a[4], b[4];
            CountZoneDirections(grid.data(), a, 8 * j, 8 * i, 8 * j + 7, 8 * i + 7);
            CountBorderZoneDirections(grid.data(), b, 8 * j, 8 * i, 8 * j + 7, 8 * i + 7);
            for (int t = 0; t < 4; ++t) EXPECT_EQ(a[t], b[t]);
        }
    }
}

TEST(GlyphFeatures, WholeGridDirectionsAgreeWithTheBorderCounter) {
    // Sparse, medium, dense and full grids, and a grid of non-zero values
    // other than 1 (any non-zero byte is ink).
    const struct Case {
        // One cell in this many is ink on average; 1 inks every cell, because any number modulo 1
        // is 0.
        int inkOneIn;
        uint8_t inkValue;
    } cases[] = {{8, 1}, {3, 1}, {2, 1}, {1, 1}, {3, 200}};
    // One generator serves all the cases, so adding or reordering cases changes the grids of those
    // that follow.
    std::mt19937 rng(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "one in " << c.inkOneIn << ", value " << int(c.inkValue));
        std::vector<uint8_t> grid(kGridBytes);
        for (auto& v : grid) v = rng() % unsigned(c.inkOneIn) == 0 ? c.inkValue : 0;
        uint8_t all[256];
        // The return value is the number of bytes written: 8 x 8 zones with four counts each.
        EXPECT_EQ(ComputeDirectionFeatures(all, grid.data()), 256);
        for (int i = 0; i < 8; ++i) {
            for (int j = 0; j < 8; ++j) {
                uint8_t b[4];
                CountBorderZoneDirections(grid.data(), b, 8 * j, 8 * i, 8 * j + 7, 8 * i + 7);
                for (int t = 0; t < 4; ++t) EXPECT_EQ(all[32 * i + 4 * j + t], b[t]) << i << "," << j;
            }
        }
    }
}

// A single ink pixel makes each depth easy to check by hand. Depths are indexed by row for the
// left and right sides and by column for the top and bottom.
TEST(GlyphFeatures, SideDepthsWithLimit) {
    std::vector<uint8_t> grid(kGridBytes, 0);
    grid[5 * kGridSize + 10] = 1;  // row 5, column 10
    int32_t d[64];
    MeasureSideDepths(d, grid.data(), 32, kDepthLeft);
    EXPECT_EQ(d[5], 10);
    // A line without ink reports the limit itself, not a separate "none" value.
    EXPECT_EQ(d[4], 32);
    MeasureSideDepths(d, grid.data(), 8, kDepthLeft);
    // The pixel is 10 cells in, past the limit of 8, so the depth is cut to 8.
    EXPECT_EQ(d[5], 8);
    MeasureSideDepths(d, grid.data(), 64, kDepthRight);
    // Measured from the right the depth is 63 - 10 = 53, and from the bottom 63 - 5 = 58; both
    // need a limit above 32 to show uncut.
    EXPECT_EQ(d[5], 53);
    MeasureSideDepths(d, grid.data(), 32, kDepthTop);
    EXPECT_EQ(d[10], 5);
    MeasureSideDepths(d, grid.data(), 64, kDepthBottom);
    EXPECT_EQ(d[10], 58);
    // The wide profile form takes 96 bytes.
    uint8_t wide[96];
    EXPECT_EQ(ComputeProfileFeatures(wide, grid.data(), true), 96);
}

// Checks the depth measurement against a plain cell-by-cell walk, so a faster implementation can
// be changed freely as long as the results stay equal.
TEST(GlyphFeatures, SideDepthsMatchAPixelWalk) {
    // Grids from empty to dense (ink values 1 and 200), every side, limits
    // that do and do not fall on eight-pixel words.
    const struct Case {
        int inkOneIn;  // 0: no ink
        uint8_t inkValue;
    } cases[] = {{0, 1}, {400, 1}, {40, 200}, {6, 1}, {2, 1}};
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        std::vector<uint8_t> grid(kGridBytes, 0);
        // The empty grid has to bypass the random fill, since a modulo by zero is undefined.
        if (c.inkOneIn > 0)
            for (auto& v : grid) v = rng() % unsigned(c.inkOneIn) == 0 ? c.inkValue : 0;
        for (int side : {kDepthLeft, kDepthRight, kDepthTop, kDepthBottom}) {
            // Limit 0 must give depth 0 even where the first cell is ink, 5 and 37 stop inside a
            // group of eight, and 64 spans the whole line.
            for (int limit : {0, 5, 8, 32, 37, 64}) {
                SCOPED_TRACE(testing::Message() << "one in " << c.inkOneIn << ", side " << side << ", limit " << limit);
                int32_t d[kGridSize];
                MeasureSideDepths(d, grid.data(), limit, side);
                for (int line = 0; line < kGridSize; ++line) {
                    int expected = 0;
                    // Counts background cells until the first ink or the limit. No limit exceeds
                    // 64, so the walk stays inside the grid.
                    while (expected < limit) {
                        // For the top and bottom sides the walk moves through rows and the line
                        // number is the column; for the left and right sides it is the other way
                        // round.
                        const int row = side == kDepthTop      ? expected
                                        : side == kDepthBottom ? kGridSize - 1 - expected
                                                               : line;
                        const int column = side == kDepthLeft    ? expected
                                           : side == kDepthRight ? kGridSize - 1 - expected
                                                                 : line;
                        if (grid[size_t(row) * kGridSize + column] != 0) break;
                        ++expected;
                    }
                    EXPECT_EQ(d[line], expected) << "line " << line;
                }
            }
        }
    }
}

TEST(GlyphFeatures, ZoneDensitiesCountInkPixels) {
    // Zone layouts of eight-column zones and others, on a sparse grid and a
    // dense one holding ink values other than 1.
    std::mt19937 rng(9);
    for (int inkOneIn : {7, 2}) {
        std::vector<uint8_t> grid(kGridBytes);
        // The ink values run from 1 to 255 and are never 0, so adding up cell values instead of
        // counting non-zero cells would fail here.
        for (auto& v : grid) v = rng() % unsigned(inkOneIn) == 0 ? uint8_t(1 + rng() % 255) : 0;
        for (const auto& [rows, columns] : {std::pair{8, 8}, std::pair{4, 8}, std::pair{3, 8}, std::pair{8, 4}}) {
            SCOPED_TRACE(testing::Message() << "one in " << inkOneIn << ", " << rows << " x " << columns);
            // Sized for the largest layout tried, 8 x 8 zones.
            uint8_t out[64];
            ASSERT_EQ(ComputeZoneDensities(out, grid.data(), rows, columns), rows * columns);
            // Integer division: three zone rows are 64 / 3 = 21 cells high and cover rows 0 to 62,
            // so row 63 belongs to no zone.
            const int zh = kGridSize / rows, zw = kGridSize / columns;
            for (int i = 0; i < rows; ++i) {
                for (int j = 0; j < columns; ++j) {
                    int count = 0;
                    for (int r = i * zh; r < (i + 1) * zh; ++r)
                        for (int c = j * zw; c < (j + 1) * zw; ++c) count += grid[size_t(r) * kGridSize + c] != 0;
                    // A density is one byte and saturates at 255. The largest zone here is 21 x 8
                    // = 168 cells, so these layouts compare plain counts.
                    EXPECT_EQ(out[columns * i + j], std::min(count, 255)) << i << "," << j;
                }
            }
        }
    }
}

// Ties the two stages together: normalising must equal resampling followed by a vertical flip. The
// cells are compared without inversion, so the change from 0 as ink to non-zero as ink already
// belongs to the resampler's output.
TEST(GlyphFeatures, NormalisedGridIsTheResampledBitmapTopDown) {
    // Glyphs shorter, as tall as and taller than the grid, narrow and wide.
    std::mt19937 rng(13);
    for (const auto& [width, height] : {std::pair{3, 5}, std::pair{17, 40}, std::pair{64, 64}, std::pair{90, 100},
                                       std::pair{200, 7}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        std::vector<uint8_t> bitmap(size_t(width) * height);
        for (auto& v : bitmap) v = rng() % 3 == 0 ? 0 : 255;
        std::vector<uint8_t> grid(kGridBytes), resampled(kGridBytes);
        ASSERT_TRUE(NormalizeGlyph64(width, height, bitmap.data(), grid.data()));
        // Starts at 1 because a refusal is reported by clearing it to 0, beside the null return.
        uint16_t ok = 1;
        ASSERT_NE(ResampleGlyphBitmap(kGridSize, kGridSize, width, height, bitmap.data(), resampled.data(), &ok), nullptr);
        for (int r = 0; r < kGridSize; ++r)
            for (int c = 0; c < kGridSize; ++c)
                ASSERT_EQ(grid[size_t(r) * kGridSize + c], resampled[size_t(kGridSize - 1 - r) * kGridSize + c])
                    << r << "," << c;
    }
}

TEST(GlyphFeatures, UnusableInputIsRefused) {
    uint16_t ok = 1;
    uint8_t dst[4] = {1, 1, 1, 1};
    // A zero width leaves nothing to sample: the call returns null and clears the flag. The same
    // buffer can serve as source and destination because the call is refused.
    EXPECT_EQ(ResampleGlyphBitmap(2, 2, 0, 3, dst, dst, &ok), nullptr);
    EXPECT_EQ(ok, 0);
    std::vector<uint8_t> grid(kGridBytes, 0xEE);
    // A null bitmap is refused before the grid is touched, so the marker byte must survive.
    EXPECT_FALSE(NormalizeGlyph64(3, 3, nullptr, grid.data()));
    EXPECT_EQ(grid[0], 0xEE);  // left as it was
}

// The 'o' of DejaVu Sans at 24 px, thresholded at half coverage and cut to its
// ink box; its feature vector was checked by hand and frozen.
TEST(GlyphFeatures, GoldenVectorOfRenderedO) {
    const std::string font = testsupport::FindFont("DejaVuSans.ttf");
    ASSERT_FALSE(font.empty());
    const testsupport::TextCoverage text = testsupport::RenderTextCoverage("o", font, 24);
    ASSERT_EQ(text.glyphBoxes.size(), 1u);
    const testsupport::Box box = text.glyphBoxes[0];
    // The box edges are inclusive, hence the + 1 in both directions.
    Bitmap b(box.right - box.left + 1, box.bottom - box.top + 1, kPaper);
    // The rendered image counts y downwards and the bitmap upwards, so box.bottom - y puts the
    // lowest image row at bitmap row 0.
    for (int y = box.top; y <= box.bottom; ++y)
        for (int x = box.left; x <= box.right; ++x)
            if (text.coverage.at(x, y) >= 128) b.Set(x - box.left, box.bottom - y, kInk);
    const std::vector<uint8_t> grid = Grid(b);
    // The picture is only for looking at the grid; no check reads it back.
    testsupport::WritePng("glyph_features_o_grid.png", GridImage(grid));
    std::vector<uint8_t> f(kFeatureLength);
    // Extraction is called directly instead of through Features because the grid is also needed
    // for the picture.
    ExtractGlyphFeatures(grid.data(), b.width, b.height, f.data());

    std::string dump;
    // Breaks the line after every 32 values, matching the block size of the vector, so the dump in
    // a failure message can be set beside the table below.
    for (int i = 0; i < kFeatureLength; ++i) dump += std::to_string(f[i]) + (i % 32 == 31 ? ",\n" : ",");
    // The letter's ring can be read in the 64 densities that start at index 64: the first zone row
    // is 0, 42, 54, 64, 64, 64, 52, 0, with empty corners and solid ink between, while the zones
    // in the middle are 0. The final 129 says that the box is slightly taller than wide.
    const uint8_t expected[kFeatureLength] = {
        87, 10, 8, 0, 0, 8, 10, 99, 112, 15, 5, 0, 0, 0, 8, 71, 73, 7, 0, 0, 0, 0, 8, 78, 112, 15, 5, 0, 0, 0, 8, 73,
        113, 126, 128, 128, 128, 128, 130, 143, 112, 123, 127, 128, 128, 128, 131, 135, 120, 125, 128, 128, 128, 128, 131, 136, 112, 123, 127, 128, 128, 128, 131, 136,
        0, 42, 54, 64, 64, 64, 52, 0, 40, 61, 25, 0, 0, 20, 58, 54, 40, 56, 0, 0, 0, 0, 12, 64, 64, 56, 0, 0, 0, 0, 0, 64,
        64, 56, 0, 0, 0, 0, 0, 64, 40, 56, 0, 0, 0, 0, 18, 64, 40, 62, 30, 0, 0, 24, 60, 52, 0, 35, 49, 64, 64, 64, 46, 0,
        19, 3, 11, 13, 61, 48, 53, 65, 63, 19, 37, 49, 63, 4, 38, 38, 63, 4, 38, 38, 47, 5, 30, 28, 55, 37, 57, 40, 26, 26, 31, 24,
        23, 61, 44, 49, 13, 26, 16, 24, 53, 39, 44, 55, 31, 2, 19, 19, 31, 2, 19, 19, 49, 39, 53, 41, 18, 25, 26, 19, 37, 51, 55, 38,
        14, 62, 39, 45, 4, 63, 38, 38, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 46, 41, 53, 41, 6, 55, 35, 33,
        12, 33, 21, 27, 4, 63, 38, 38, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 31, 19, 19, 4, 63, 38, 38,
        12, 33, 27, 21, 4, 63, 38, 38, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 31, 19, 19, 4, 63, 38, 38,
        14, 62, 45, 39, 4, 63, 38, 38, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 47, 45, 44, 55, 6, 51, 31, 32,
        23, 61, 49, 44, 12, 18, 19, 11, 53, 47, 60, 49, 31, 2, 19, 19, 31, 2, 19, 19, 49, 47, 46, 57, 17, 17, 14, 21, 37, 55, 40, 57,
        19, 3, 13, 11, 61, 40, 60, 49, 64, 27, 54, 41, 63, 4, 38, 38, 63, 4, 38, 38, 47, 5, 28, 30, 55, 41, 43, 60, 26, 22, 21, 28,
        129,
    };
    // The comparison is gathered into one flag, so a mismatch prints the size and the whole vector
    // once instead of up to 385 separate failures.
    bool same = true;
    for (int i = 0; i < kFeatureLength; ++i) same = same && f[i] == expected[i];
    EXPECT_TRUE(same) << "size " << b.width << "x" << b.height << "\n" << dump;
}

}  // namespace
}  // namespace lexiscope::alphabetic
