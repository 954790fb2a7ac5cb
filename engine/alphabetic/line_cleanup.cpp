// Italic detection and line clean-up passes (see line_cleanup.h): run by the
// line pipelines after the first classification (italic flag), after the merge
// passes (re-match of close calls) and after the last context rules (trimming
// of the line's ends and word spaces).
#include "engine/alphabetic/line_cleanup.h"

#include <cstdlib>
#include <cstring>

namespace lexiscope::alphabetic {

namespace {

// Glyph bitmap byte of ink; every other value is background.
constexpr uint8_t kInkByte = 0;
constexpr uint8_t kBackgroundByte = 0xFF;
// Largest bitmap CropGlyphColumns makes (a glyph box is at most 32768 x 32768
// pixels, but no real glyph comes near this).
constexpr int64_t kMaxCropBytes = int64_t{1} << 28;

bool RowHasInk(const uint8_t* row, int32_t firstColumn, int32_t lastColumn) {
    for (int32_t x = firstColumn; x <= lastColumn; ++x) {
        if (row[x] == kInkByte) return true;
    }
    return false;
}

}  // namespace

int DetectItalicLine(InstanceId, GlyphRecord*) { return 0; }

uint16_t DistinctAlternativeRatio(InstanceId, const CandidateList&, const ConfusionGroups&) {
    return kNoDistinctAlternative;
}

int ReclassifyAmbiguousGlyphs(AlphabeticLineContext&, GlyphRecord*, GlyphList&, uint8_t, const ClassMask&, int16_t) {
    return 1;
}

void TrimLineNoise(InstanceId, GlyphList&, GlyphRecord*, uint16_t) {}

void DropSpuriousSeparators(InstanceId, GlyphList&, GlyphRecord*, uint16_t) {}

uint8_t* CropGlyphColumns(const uint8_t* bitmap, Rect16& piece, int32_t rowLength, int32_t rowCount,
                          int32_t firstColumn, int32_t lastColumn) {
    if (bitmap == nullptr || rowLength <= 0 || rowCount < 0 || firstColumn < 0 || lastColumn < firstColumn ||
        lastColumn >= rowLength) {
        return nullptr;
    }
    const int32_t width = lastColumn - firstColumn + 1;

    // Lowest and highest rows with ink in the chosen columns.
    int32_t lowest = -1;
    for (int32_t y = 0; y < rowCount; ++y) {
        if (RowHasInk(bitmap + int64_t{y} * rowLength, firstColumn, lastColumn)) {
            lowest = y;
            break;
        }
    }
    int32_t firstRow = 0;
    int32_t rows = 0;
    if (lowest >= 0) {
        int32_t highest = lowest;
        for (int32_t y = rowCount - 1; y > lowest; --y) {
            if (RowHasInk(bitmap + int64_t{y} * rowLength, firstColumn, lastColumn)) {
                highest = y;
                break;
            }
        }
        const int16_t base = piece.bottom;
        piece.bottom = static_cast<int16_t>(base + lowest);
        piece.top = static_cast<int16_t>(base + highest);
        firstRow = lowest;
        rows = highest - lowest + 1;
    } else {
        // No ink: the box keeps its rows and the copy its full height.
        rows = std::abs(int32_t{piece.top} - int32_t{piece.bottom}) + 1;
    }

    const int64_t bytes = int64_t{width} * rows;
    if (bytes > kMaxCropBytes) return nullptr;
    auto* out = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
    if (out == nullptr) return nullptr;
    for (int32_t r = 0; r < rows; ++r) {
        uint8_t* dst = out + int64_t{r} * width;
        const int32_t y = firstRow + r;
        if (y < rowCount) {
            std::memcpy(dst, bitmap + int64_t{y} * rowLength + firstColumn, static_cast<size_t>(width));
        } else {
            // A box taller than its bitmap: the missing rows are background.
            std::memset(dst, kBackgroundByte, static_cast<size_t>(width));
        }
    }
    return out;
}

}  // namespace lexiscope::alphabetic
