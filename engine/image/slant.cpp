/*
 * Scores a fixed set of shears over a band of a 1-bit image and, as a separate step, rewrites the
 * image's rows with a given shear. Both steps take their row offsets from UprightShift, so with
 * the same pivot row and shear the pixels move by exactly the offsets that were scored. A clear
 * bit is ink, and top-down row r is stored at height - 1 - r. Short memory ends as a return value,
 * 0 or false.
 */
#include "engine/image/slant.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

namespace lexiscope::image {
namespace {

bool IsOneBit(const base::BITMAPPTR& image) {
    return image.header != nullptr && image.bits != nullptr && image.header->bitsPerPixel == 1 &&
           image.header->width > 0 && image.header->height > 0;
}

// How far ShearUpright moves a row to the left: (pivotRow - row) x shear /
// 1000 rounded to nearest, halves away from zero; negative below the pivot.
int UprightShift(int pivotRow, int row, int shear) {
    // Integer division truncates towards zero, so a negative product is rounded as its mirror
    // image. With shear 350, ten rows above the pivot give 3500 and a shift of 4, ten rows below
    // give -3500 and -4.
    const int64_t p = static_cast<int64_t>(pivotRow - row) * shear;
    return static_cast<int>(p >= 0 ? (p + 500) / 1000 : -((-p + 500) / 1000));
}

}  // namespace

namespace {

int MeasureSlantOrThrow(const base::BITMAPPTR& image, base::ImageRect band, int pivotRow) {
    const int width = image.header->width, height = image.header->height;
    band.left = std::max(band.left, 0);
    band.top = std::max(band.top, 0);
    band.right = std::min(band.right, width - 1);
    band.bottom = std::min(band.bottom, height - 1);
    if (band.left > band.right || band.top > band.bottom) return 0;
    const int64_t stride = base::DibRowStride(width, 1);
    // The band's ink, row by row.
    std::vector<int> xs, rowStart;
    for (int r = band.top; r <= band.bottom; ++r) {
        // The entry pushed after the loop closes the last row, so a row without ink is simply an
        // empty range of xs.
        rowStart.push_back(static_cast<int>(xs.size()));
        const uint8_t* row = image.bits + static_cast<int64_t>(height - 1 - r) * stride;
        for (int x = band.left; x <= band.right; ++x)
            if ((row[x >> 3] & (0x80 >> (x & 7))) == 0) xs.push_back(x);
    }
    rowStart.push_back(static_cast<int>(xs.size()));
    if (xs.empty()) return 0;
    // Shifts grow with the shear and with the distance from the pivot, so the steepest shear at
    // the band's two end rows bounds them all. That many spare columns on both sides keep every
    // index into count in range.
    const int reach = std::max(std::abs(UprightShift(pivotRow, band.top, kSlantStep * (kSlantSteps - 1))),
                               std::abs(UprightShift(pivotRow, band.bottom, kSlantStep * (kSlantSteps - 1))));
    const int columns = band.right - band.left + 1 + 2 * reach;
    std::vector<int> count(static_cast<size_t>(columns));
    int best = 0;
    int64_t bestScore = -1;
    for (int k = 0; k < kSlantSteps; ++k) {
        const int shear = k * kSlantStep;
        std::fill(count.begin(), count.end(), 0);
        for (int r = band.top; r <= band.bottom; ++r) {
            const int offset = reach - band.left - UprightShift(pivotRow, r, shear);
            const int i0 = rowStart[static_cast<size_t>(r - band.top)], i1 = rowStart[static_cast<size_t>(r - band.top + 1)];
            for (int i = i0; i < i1; ++i) ++count[static_cast<size_t>(xs[static_cast<size_t>(i)] + offset)];
        }
        int64_t score = 0;
        // Each shear counts the same ink, so only concentration changes the sum: ten pixels in one
        // column score 100, split evenly over two columns 50.
        for (const int c : count) score += static_cast<int64_t>(c) * c;
        // Of equal scores the smaller shear stays.
        if (score > bestScore) {
            bestScore = score;
            best = shear;
        }
    }
    return best;
}

}  // namespace

int MeasureSlant(const base::BITMAPPTR& image, base::ImageRect band, int pivotRow) {
    if (!IsOneBit(image)) return 0;
    try {
        return MeasureSlantOrThrow(image, band, pivotRow);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

bool ShearUpright(base::BITMAPPTR* image, int pivotRow, int shear) {
    if (image == nullptr || !IsOneBit(*image)) return false;
    const int width = image->header->width, height = image->header->height;
    const int64_t stride = base::DibRowStride(width, 1);
    const int reach = std::max(std::abs(UprightShift(pivotRow, 0, shear)), std::abs(UprightShift(pivotRow, height - 1, shear)));
    // Keeps the shifted read below from turning negative: reach 13 gives pad 3, so `from` lies
    // between 11 and 37.
    const int64_t pad = reach / 8 + 2;
    std::vector<uint8_t> padded;
    try {
        padded.assign(static_cast<size_t>(stride + 2 * pad), 0xFF);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const int tailBits = width & 7;
    for (int r = 0; r < height; ++r) {
        const int shift = UprightShift(pivotRow, r, shear);
        if (shift == 0) continue;
        uint8_t* row = image->bits + static_cast<int64_t>(height - 1 - r) * stride;
        std::fill(padded.begin(), padded.end(), 0xFF);
        std::copy(row, row + (width + 7) / 8, padded.begin() + pad);
        // Bits past the width would otherwise slide in as ink; width 13 sets the low three bits of
        // the row's byte 1.
        if (tailBits != 0) padded[static_cast<size_t>(pad + width / 8)] |= static_cast<uint8_t>(0xFF >> tailBits);
        // Pixel x takes padded pixel x + shift + 8 pad; the row's padding bits
        // past its width are kept as they were.
        const int64_t last = (width + 7) / 8 - 1;
        const uint8_t tailMask = static_cast<uint8_t>(tailBits != 0 ? 0xFF >> tailBits : 0);
        const uint8_t tail = static_cast<uint8_t>(row[last] & tailMask);
        const int64_t from = shift + 8 * pad;
        const int64_t q = from >> 3;
        const int o = static_cast<int>(from & 7);
        for (int64_t j = 0; j < (width + 7) / 8; ++j) {
            const int64_t a = j + q;
            const uint8_t hi = a >= 0 && a < static_cast<int64_t>(padded.size()) ? padded[static_cast<size_t>(a)] : 0xFF;
            const uint8_t lo = a + 1 >= 0 && a + 1 < static_cast<int64_t>(padded.size())
                                   ? padded[static_cast<size_t>(a + 1)]
                                   : 0xFF;
            // With shift 3 and pad 2, `from` is 19, q is 2 and o is 3: byte 0 joins the low five
            // bits of padded byte 2 and the top three of byte 3.
            row[j] = o == 0 ? hi : static_cast<uint8_t>((hi << o) | (lo >> (8 - o)));
        }
        row[last] = static_cast<uint8_t>((row[last] & ~tailMask) | tail);
    }
    return true;
}

}  // namespace lexiscope::image
