// Italic detection and line clean-up passes: the column crop of the split
// passes, the italic verdict on rendered lines, the distinct-alternative ratio,
// the re-match of close calls, the trimming of a line's ends and the word-space
// rules, on hand-made glyph lists and on lines read end to end.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/line_cleanup.h"
#include "tests/alphabetic/synthetic_line.h"

namespace lexiscope::alphabetic {
namespace {

using testing::ArtBitmap;

struct FreeBytes {
    void operator()(uint8_t* p) const { std::free(p); }
};
using OwnedBitmap = std::unique_ptr<uint8_t, FreeBytes>;

// Art rows (top row first, '#' ink) of a w x h bitmap stored bottom-up.
std::vector<std::string> ArtOf(const uint8_t* bytes, int width, int height) {
    std::vector<std::string> art;
    for (int r = height - 1; r >= 0; --r) {
        std::string row;
        for (int x = 0; x < width; ++x) row += bytes[size_t(r) * width + x] == 0 ? '#' : '.';
        art.push_back(row);
    }
    return art;
}

// ---------------------------------------------------------------- CropGlyphColumns

// A 6 x 7 glyph: a tall stem in column 0, a short bar in columns 3-4, nothing in column 5.
const ArtBitmap kCropGlyph({
    "#.....",
    "#.....",
    "#..##.",
    "#..##.",
    "#.....",
    "#.....",
    "#.....",
});

TEST(CropGlyphColumns, CropsToTheInkedRowsOfTheChosenColumns) {
    struct Case {
        int first, last;
        int16_t bottom, top;  // expected box rows (glyph box bottom 100, top 106)
        std::vector<std::string> art;
    } cases[] = {
        {3, 4, 103, 104, {"##", "##"}},
        {2, 5, 103, 104, {".##.", ".##."}},
        {0, 0, 100, 106, {"#", "#", "#", "#", "#", "#", "#"}},
        {4, 4, 103, 104, {"#", "#"}},
    };
    for (const Case& c : cases) {
        Rect16 piece{int16_t(20 + c.first), 106, int16_t(20 + c.last), 100};
        OwnedBitmap out(CropGlyphColumns(kCropGlyph.bytes.data(), piece, kCropGlyph.width, kCropGlyph.height,
                                         c.first, c.last));
        ASSERT_NE(out, nullptr) << c.first << ".." << c.last;
        EXPECT_EQ(piece.bottom, c.bottom) << c.first << ".." << c.last;
        EXPECT_EQ(piece.top, c.top) << c.first << ".." << c.last;
        EXPECT_EQ(piece.left, 20 + c.first);
        EXPECT_EQ(piece.right, 20 + c.last);
        const int w = c.last - c.first + 1;
        EXPECT_EQ(ArtOf(out.get(), w, piece.top - piece.bottom + 1), c.art) << c.first << ".." << c.last;
    }
}

TEST(CropGlyphColumns, EmptyColumnsKeepTheBoxAndCopyTheFullHeight) {
    Rect16 piece{25, 106, 25, 100};
    OwnedBitmap out(CropGlyphColumns(kCropGlyph.bytes.data(), piece, kCropGlyph.width, kCropGlyph.height, 5, 5));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(piece, (Rect16{25, 106, 25, 100}));
    EXPECT_EQ(ArtOf(out.get(), 1, 7), std::vector<std::string>(7, "."));

    // A box taller than the bitmap gives background rows, not bytes from beyond it.
    Rect16 tall{25, 120, 25, 100};
    OwnedBitmap high(CropGlyphColumns(kCropGlyph.bytes.data(), tall, kCropGlyph.width, kCropGlyph.height, 5, 5));
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(tall, (Rect16{25, 120, 25, 100}));
    EXPECT_EQ(ArtOf(high.get(), 1, 21), std::vector<std::string>(21, "."));

    // No rows at all: the box's rows are background.
    Rect16 none{0, 3, 1, 0};
    OwnedBitmap blank(CropGlyphColumns(kCropGlyph.bytes.data(), none, kCropGlyph.width, 0, 0, 1));
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(none, (Rect16{0, 3, 1, 0}));
    EXPECT_EQ(ArtOf(blank.get(), 2, 4), std::vector<std::string>(4, ".."));
}

TEST(CropGlyphColumns, ColumnsOutsideTheBitmapGiveNoBitmap) {
    struct Case {
        int first, last;
    } cases[] = {{-1, 2}, {3, 6}, {4, 3}, {6, 6}};
    for (const Case& c : cases) {
        Rect16 piece{0, 106, 5, 100};
        EXPECT_EQ(CropGlyphColumns(kCropGlyph.bytes.data(), piece, kCropGlyph.width, kCropGlyph.height, c.first,
                                   c.last),
                  nullptr)
            << c.first << ".." << c.last;
        EXPECT_EQ(piece, (Rect16{0, 106, 5, 100}));
    }
    Rect16 piece{0, 6, 5, 0};
    EXPECT_EQ(CropGlyphColumns(nullptr, piece, 6, 7, 0, 5), nullptr);
}

}  // namespace
}  // namespace lexiscope::alphabetic
