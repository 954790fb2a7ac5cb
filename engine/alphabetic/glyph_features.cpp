// Glyph normalisation and feature vector: glyph bitmap -> 64 x 64 grid ->
// 385 feature bytes. Runs for every glyph and every trial split or merge, so
// it allocates only the resampler's two small index maps.
#include "engine/alphabetic/glyph_features.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__) && defined(__GNUC__)
#include <immintrin.h>
#define LEXISCOPE_FEATURES_SIMD 1
#else
#define LEXISCOPE_FEATURES_SIMD 0
#endif

namespace lexiscope::alphabetic {
namespace {

// Neighbour bits of the 8-neighbour pattern.
constexpr int kNW = 0, kN = 1, kNE = 2, kW = 3, kE = 4, kSW = 5, kS = 6, kSE = 7;
constexpr int kDirectionTables = 4;
constexpr int kDirectionMax = 15;  // largest table value
// The two opposite neighbour triples of each direction table.
constexpr int kTriples[kDirectionTables][2][3] = {
    {{kNW, kN, kNE}, {kSW, kS, kSE}},  // horizontal edges
    {{kNW, kW, kSW}, {kNE, kE, kSE}},  // vertical edges
    {{kN, kNE, kE}, {kW, kSW, kS}},    // upper left to lower right
    {{kNW, kN, kW}, {kE, kSE, kS}},    // upper right to lower left
};

// Kirsch compass magnitude: weight 5 on one triple, -3 on the other five
// neighbours, for two opposite directions; the larger is taken.
constexpr std::array<std::array<uint8_t, 256>, kDirectionTables> MakeDirectionTables() {
    std::array<std::array<uint8_t, 256>, kDirectionTables> tables{};
    for (int t = 0; t < kDirectionTables; ++t) {
        for (int p = 0; p < 256; ++p) {
            int n = 0;
            for (int bit = 0; bit < 8; ++bit) n += (p >> bit) & 1;
            int a = 0, b = 0;
            for (int k = 0; k < 3; ++k) {
                a += (p >> kTriples[t][0][k]) & 1;
                b += (p >> kTriples[t][1][k]) & 1;
            }
            const int da = 8 * a - 3 * n, db = 8 * b - 3 * n;
            const int ma = da < 0 ? -da : da, mb = db < 0 ? -db : db;
            tables[t][p] = static_cast<uint8_t>(ma > mb ? ma : mb);
        }
    }
    return tables;
}
constexpr auto kDirectionTableValues = MakeDirectionTables();
static_assert(kDirectionTableValues[0][0x07] == 15 && kDirectionTableValues[1][0x07] == 1 &&
              kDirectionTableValues[2][0x07] == 9 && kDirectionTableValues[3][0x07] == 9);
static_assert(kDirectionTableValues[0][0x08] == 3 && kDirectionTableValues[1][0x08] == 5);

// The four table values of a pattern packed as 16-bit lanes of one word, so
// that a zone's four sums (at most 64 x 15 = 960 each) add up in one register.
constexpr std::array<uint64_t, 256> MakePackedDirections() {
    std::array<uint64_t, 256> packed{};
    for (int p = 0; p < 256; ++p)
        for (int t = 0; t < kDirectionTables; ++t) packed[p] |= uint64_t{kDirectionTableValues[t][p]} << (16 * t);
    return packed;
}
constexpr auto kPackedDirections = MakePackedDirections();

// Grid with a one-pixel background border, so every zone can be counted
// without bounds tests.
constexpr int kPaddedGridSide = kGridSize + 2;

// Zone bounds: first and last row (or column) of zone z.
constexpr int ZoneFirst(int z) { return z * kZoneSize; }
constexpr int ZoneLast(int z) { return z * kZoneSize + kZoneSize - 1; }

// Pixel of the grid, outside counting as background.
inline int PixelOrBackground(const uint8_t* grid, int row, int column) {
    if (row < 0 || row >= kGridSize || column < 0 || column >= kGridSize) return 0;
    return grid[row * kGridSize + column] != 0;
}

inline int Pixel(const uint8_t* grid, int row, int column) { return grid[row * kGridSize + column] != 0; }

// Stores the four packed zone sums as bytes scaled to 0..255.
void StoreDirectionSums(uint8_t* out, uint64_t packedSums) {
    for (int t = 0; t < kDirectionTables; ++t) {
        const int32_t sum = static_cast<int32_t>((packedSums >> (16 * t)) & 0xFFFF);
        out[t] = static_cast<uint8_t>(sum * 255 / (kZoneSize * kZoneSize * kDirectionMax));
    }
}

// Packed direction sums of a zone of an image whose every neighbour of the
// zone lies inside it (row stride `stride`).
uint64_t SumZoneUnchecked(const uint8_t* image, int stride, int firstColumn, int firstRow, int lastColumn,
                          int lastRow) {
    uint64_t sums = 0;
    for (int r = firstRow; r <= lastRow; ++r) {
        const uint8_t* above = image + (r - 1) * stride;
        const uint8_t* row = image + r * stride;
        const uint8_t* below = image + (r + 1) * stride;
        for (int c = firstColumn; c <= lastColumn; ++c) {
            const int pattern = (above[c - 1] != 0) << kNW | (above[c] != 0) << kN | (above[c + 1] != 0) << kNE |
                                (row[c - 1] != 0) << kW | (row[c + 1] != 0) << kE | (below[c - 1] != 0) << kSW |
                                (below[c] != 0) << kS | (below[c + 1] != 0) << kSE;
            sums += kPackedDirections[pattern];
        }
    }
    return sums;
}

// Index map of the resampler: destination index -> source index.
void FillIndexMap(int16_t* map, int destination, int source) {
    const int64_t span = int64_t{source} * 256 - 256;
    for (int i = 0; i < destination; ++i) {
        map[i] = static_cast<int16_t>(((int64_t{i} * span) / destination + 128) >> 8);
    }
}

}  // namespace

int DirectionTableValue(int table, uint8_t pattern) {
    if (table < 0 || table >= kDirectionTables) return 0;
    return kDirectionTableValues[table][pattern];
}

uint8_t* ResampleGlyphBitmap(int destinationWidth, int destinationHeight, int sourceWidth, int sourceHeight,
                             const uint8_t* source, uint8_t* destination, uint16_t* okFlag) {
    // Source indices are 16-bit, as in the glyph boxes they come from.
    constexpr int kMaxSide = 32767;
    if (source == nullptr || destination == nullptr || destinationWidth < 1 || destinationHeight < 1 ||
        sourceWidth < 1 || sourceHeight < 1 || sourceWidth > kMaxSide || sourceHeight > kMaxSide ||
        destinationWidth > kMaxSide || destinationHeight > kMaxSide) {
        if (okFlag != nullptr) *okFlag = 0;
        return nullptr;
    }
    std::unique_ptr<int16_t[]> rowMap(new (std::nothrow) int16_t[destinationHeight]);
    std::unique_ptr<int16_t[]> columnMap(new (std::nothrow) int16_t[destinationWidth]);
    if (!rowMap || !columnMap) {
        if (okFlag != nullptr) *okFlag = 0;
        return nullptr;
    }
    FillIndexMap(rowMap.get(), destinationHeight, sourceHeight);
    FillIndexMap(columnMap.get(), destinationWidth, sourceWidth);
    for (int i = 0; i < destinationHeight; ++i) {
        const uint8_t* sourceRow = source + size_t(rowMap[i]) * size_t(sourceWidth);
        uint8_t* out = destination + size_t(i) * size_t(destinationWidth);
        for (int j = 0; j < destinationWidth; ++j) out[j] = sourceRow[columnMap[j]] == 0 ? 1 : 0;
    }
    return destination;
}

bool NormalizeGlyph64(int width, int height, const uint8_t* bitmap, uint8_t* grid) {
    // ResampleGlyphBitmap to 64 x 64 with its index maps on the stack, each
    // resampled row stored straight into its grid row (the bitmap is
    // bottom-up, the grid top-down).
    constexpr int kMaxSide = 32767;
    if (grid == nullptr || bitmap == nullptr || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return false;
    int16_t rowMap[kGridSize], columnMap[kGridSize];
    FillIndexMap(rowMap, kGridSize, height);
    FillIndexMap(columnMap, kGridSize, width);
    for (int i = 0; i < kGridSize; ++i) {
        uint8_t* out = grid + size_t(kGridSize - 1 - i) * kGridSize;
        // A glyph shorter than the grid maps several grid rows to one source
        // row: those repeat the row just made.
        if (i > 0 && rowMap[i] == rowMap[i - 1]) {
            std::memcpy(out, out + kGridSize, kGridSize);
            continue;
        }
        const uint8_t* sourceRow = bitmap + size_t(rowMap[i]) * size_t(width);
        for (int j = 0; j < kGridSize; ++j) out[j] = sourceRow[columnMap[j]] == 0 ? 1 : 0;
    }
    return true;
}

void MeasureSideDepths(int32_t* depths, const uint8_t* grid, int limit, int side) {
    limit = std::clamp(limit, 0, kGridSize);
    if (side == kDepthTop || side == kDepthBottom) {
        // All columns together, one row a time: a column's depth grows while
        // every row so far has been background in it.
        uint8_t open[kGridSize], depth[kGridSize] = {};
        std::fill_n(open, kGridSize, uint8_t{1});
        for (int d = 0; d < limit; ++d) {
            const uint8_t* row = grid + (side == kDepthTop ? d : kGridSize - 1 - d) * kGridSize;
            for (int c = 0; c < kGridSize; ++c) {
                open[c] &= uint8_t(row[c] == 0);
                depth[c] = uint8_t(depth[c] + open[c]);
            }
        }
        for (int c = 0; c < kGridSize; ++c) depths[c] = depth[c];
        return;
    }
    // Along each row, eight pixels a time: the first ink byte of a word is
    // its lowest set byte from the left, its highest from the right.
    static_assert(std::endian::native == std::endian::little, "the first byte is loaded lowest");
    for (int line = 0; line < kGridSize; ++line) {
        const uint8_t* row = grid + line * kGridSize;
        int depth = 0;
        bool found = false;
        while (!found && depth + 8 <= limit) {
            uint64_t word;
            if (side == kDepthLeft) {
                std::memcpy(&word, row + depth, 8);
                if (word != 0) {
                    depth += __builtin_ctzll(word) / 8;
                    found = true;
                }
            } else {
                std::memcpy(&word, row + kGridSize - 8 - depth, 8);
                if (word != 0) {
                    depth += __builtin_clzll(word) / 8;
                    found = true;
                }
            }
            if (!found) depth += 8;
        }
        if (!found)
            while (depth < limit && row[side == kDepthLeft ? depth : kGridSize - 1 - depth] == 0) ++depth;
        depths[line] = depth;
    }
}

void SumProfileZones(uint8_t* out, const int32_t* depths, int side, int zoneFirst, int zoneLast, int zoneCount,
                     bool wide) {
    if (zoneCount < 1 || zoneCount > kGridSize) return;
    int32_t s[kGridSize];
    s[0] = (depths[0] + depths[1]) >> 1;
    for (int k = 1; k < kGridSize - 1; ++k) s[k] = (depths[k - 1] >> 2) + (depths[k] >> 1) + (depths[k + 1] >> 2);
    s[kGridSize - 1] = (depths[kGridSize - 2] + depths[kGridSize - 1]) >> 1;

    const int linesPerZone = kGridSize / zoneCount;
    const int sides = 4;
    for (int z = std::max(zoneFirst, 0); z <= std::min(zoneLast, zoneCount - 1); ++z) {
        const int first = z * linesPerZone, last = first + linesPerZone - 1;
        int32_t sum = 0;
        for (int k = first; k <= last; ++k) sum += s[k];
        out[zoneCount * side + z] = static_cast<uint8_t>(std::min(sum, 255));
        if (!wide) {
            out[sides * zoneCount + zoneCount * side + z] = static_cast<uint8_t>(s[last] - s[first] + 128);
        } else {
            int32_t rise = 0, fall = 0;
            for (int k = first; k < last; ++k) {
                const int32_t step = s[k + 1] - s[k];
                if (step > 0) rise += step; else fall -= step;
            }
            out[sides * zoneCount + zoneCount * side + z] = static_cast<uint8_t>(std::min(rise, 255));
            out[2 * sides * zoneCount + zoneCount * side + z] = static_cast<uint8_t>(std::min(fall, 255));
        }
    }
}

int ComputeProfileFeatures(uint8_t* out, const uint8_t* grid, bool wide) {
    constexpr int kHalf = kGridSize / 2;
    // Measured left, right, top, bottom; written as sides 0, 2, 1, 3.
    constexpr int kMeasureOrder[4][2] = {
        {kDepthLeft, kSideLeft}, {kDepthRight, kSideRight}, {kDepthTop, kSideTop}, {kDepthBottom, kSideBottom}};
    int32_t depths[kGridSize];
    for (const auto& m : kMeasureOrder) {
        MeasureSideDepths(depths, grid, kHalf, m[0]);
        SumProfileZones(out, depths, m[1], 0, kZoneCount - 1, kZoneCount, wide);
    }
    return wide ? 96 : 64;
}

int ComputeZoneDensities(uint8_t* out, const uint8_t* grid, int zoneRows, int zoneColumns) {
    if (zoneRows < 1 || zoneColumns < 1 || zoneRows > kGridSize || zoneColumns > kGridSize) return 0;
    const int zoneHeight = kGridSize / zoneRows, zoneWidth = kGridSize / zoneColumns;
#if LEXISCOPE_FEATURES_SIMD
    if (zoneWidth == 8 && zoneColumns * zoneWidth == kGridSize) {
        // Eight-column zones: sixteen pixels a time, each ink byte made 1 and
        // each eight bytes summed (a zone's count is at most 8 x 64).
        const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
        for (int i = 0; i < zoneRows; ++i) {
            __m128i counts[kGridSize / 16] = {};
            for (int r = i * zoneHeight; r < (i + 1) * zoneHeight; ++r) {
                for (int c = 0; c < kGridSize; c += 16) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grid + r * kGridSize + c));
                    const __m128i ink = _mm_andnot_si128(_mm_cmpeq_epi8(v, zero), one);
                    counts[c / 16] = _mm_add_epi64(counts[c / 16], _mm_sad_epu8(ink, zero));
                }
            }
            for (int c = 0; c < kGridSize / 16; ++c) {
                const int low = _mm_cvtsi128_si32(counts[c]);
                const int high = _mm_cvtsi128_si32(_mm_unpackhi_epi64(counts[c], counts[c]));
                out[zoneColumns * i + 2 * c] = static_cast<uint8_t>(std::min(low, 255));
                out[zoneColumns * i + 2 * c + 1] = static_cast<uint8_t>(std::min(high, 255));
            }
        }
        return zoneRows * zoneColumns;
    }
#endif
    for (int i = 0; i < zoneRows; ++i) {
        for (int j = 0; j < zoneColumns; ++j) {
            int count = 0;
            for (int r = i * zoneHeight; r < (i + 1) * zoneHeight; ++r)
                for (int c = j * zoneWidth; c < (j + 1) * zoneWidth; ++c) count += Pixel(grid, r, c);
            out[zoneColumns * i + j] = static_cast<uint8_t>(std::min(count, 255));
        }
    }
    return zoneRows * zoneColumns;
}

void CountZoneDirections(const uint8_t* grid, uint8_t* out, int firstColumn, int firstRow, int lastColumn,
                         int lastRow) {
    StoreDirectionSums(out, SumZoneUnchecked(grid, kGridSize, firstColumn, firstRow, lastColumn, lastRow));
}

void CountBorderZoneDirections(const uint8_t* grid, uint8_t* out, int firstColumn, int firstRow, int lastColumn,
                               int lastRow) {
    uint64_t sums = 0;
    for (int r = firstRow; r <= lastRow; ++r) {
        for (int c = firstColumn; c <= lastColumn; ++c) {
            const int pattern = PixelOrBackground(grid, r - 1, c - 1) << kNW | PixelOrBackground(grid, r - 1, c) << kN |
                                PixelOrBackground(grid, r - 1, c + 1) << kNE | PixelOrBackground(grid, r, c - 1) << kW |
                                PixelOrBackground(grid, r, c + 1) << kE | PixelOrBackground(grid, r + 1, c - 1) << kSW |
                                PixelOrBackground(grid, r + 1, c) << kS | PixelOrBackground(grid, r + 1, c + 1) << kSE;
            sums += kPackedDirections[pattern];
        }
    }
    StoreDirectionSums(out, sums);
}

int ComputeDirectionFeatures(uint8_t* out, const uint8_t* grid) {
    // All zones in one pass over a copy with a background border (the same
    // values as the interior and border zone counters, without bounds tests).
    // Each pixel's pattern is assembled from 3-bit codes of the row above and
    // below (NW N NE, SW S SE) and its W and E neighbours.
    uint8_t padded[kPaddedGridSide * kPaddedGridSide] = {};
    for (int r = 0; r < kGridSize; ++r) {
        const uint8_t* src = grid + r * kGridSize;
        uint8_t* dst = padded + (r + 1) * kPaddedGridSide + 1;
        for (int c = 0; c < kGridSize; ++c) dst[c] = src[c] != 0;
    }
#if LEXISCOPE_FEATURES_SIMD
    // Sixteen pixels a time. Each table value is max(|8a - 3n|, |8b - 3n|)
    // over the pixel's n ink neighbours and the a and b of them in the
    // table's two triples (every term stays within a byte, and the
    // differences saturate at 0 where they would go below). A value is at most 15, so
    // the eight rows of a zone row add up in bytes (at most 120) before the
    // byte sums of eight columns give the zones' sums.
    uint64_t zoneSums[kZoneCount][kZoneCount][kDirectionTables];  // every entry written below
    const __m128i zero = _mm_setzero_si128();
    auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    auto times8 = [](__m128i v) { return _mm_slli_epi16(v, 3); };  // bytes of at most 3: no carry between them
    static_assert(kZoneSize * kDirectionMax <= 255, "a zone column's rows add up in a byte");
    for (int zr = 0; zr < kZoneCount; ++zr) {
        for (int c = 0; c < kGridSize; c += 16) {
            __m128i rowSums[kDirectionTables] = {zero, zero, zero, zero};
            for (int r = zr * kZoneSize; r < (zr + 1) * kZoneSize; ++r) {
                const uint8_t* above = padded + r * kPaddedGridSide;
                const uint8_t* here = above + kPaddedGridSide;
                const uint8_t* below = here + kPaddedGridSide;
                const __m128i nw = load(above + c), n = load(above + c + 1), ne = load(above + c + 2);
                const __m128i w = load(here + c), e = load(here + c + 2);
                const __m128i sw = load(below + c), s = load(below + c + 1), se = load(below + c + 2);
                const __m128i top = _mm_add_epi8(_mm_add_epi8(nw, n), ne);
                const __m128i bottom = _mm_add_epi8(_mm_add_epi8(sw, s), se);
                const __m128i count = _mm_add_epi8(_mm_add_epi8(top, bottom), _mm_add_epi8(w, e));
                const __m128i count3 = _mm_add_epi8(_mm_add_epi8(count, count), count);
                const __m128i triples[kDirectionTables][2] = {
                    {top, bottom},
                    {_mm_add_epi8(_mm_add_epi8(nw, w), sw), _mm_add_epi8(_mm_add_epi8(ne, e), se)},
                    {_mm_add_epi8(_mm_add_epi8(n, ne), e), _mm_add_epi8(_mm_add_epi8(w, sw), s)},
                    {_mm_add_epi8(_mm_add_epi8(nw, n), w), _mm_add_epi8(_mm_add_epi8(e, se), s)},
                };
                // The larger of |8a - 3n| and |8b - 3n| is 8 max(a, b) - 3n or
                // 3n - 8 min(a, b), whichever is larger (each taken from 0).
                for (int t = 0; t < kDirectionTables; ++t) {
                    const __m128i larger = times8(_mm_max_epu8(triples[t][0], triples[t][1]));
                    const __m128i smaller = times8(_mm_min_epu8(triples[t][0], triples[t][1]));
                    rowSums[t] = _mm_add_epi8(
                        rowSums[t], _mm_max_epu8(_mm_subs_epu8(larger, count3), _mm_subs_epu8(count3, smaller)));
                }
            }
            for (int t = 0; t < kDirectionTables; ++t) {
                const __m128i sums = _mm_sad_epu8(rowSums[t], zero);  // two 8-column sums
                zoneSums[zr][c / kZoneSize][t] = uint64_t(_mm_cvtsi128_si64(sums));
                zoneSums[zr][c / kZoneSize + 1][t] = uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
            }
        }
    }
    for (int i = 0; i < kZoneCount; ++i) {
        for (int j = 0; j < kZoneCount; ++j) {
            uint64_t packed = 0;
            for (int t = 0; t < kDirectionTables; ++t) packed |= zoneSums[i][j][t] << (16 * t);
            StoreDirectionSums(out + kZoneCount * kDirectionTables * i + kDirectionTables * j, packed);
        }
    }
    return kZoneCount * kZoneCount * kDirectionTables;
#else
    uint8_t triples[kPaddedGridSide][kGridSize];
    for (int r = 0; r < kPaddedGridSide; ++r) {
        const uint8_t* row = padded + r * kPaddedGridSide + 1;
        for (int c = 0; c < kGridSize; ++c) triples[r][c] = uint8_t(row[c - 1] | row[c] << 1 | row[c + 1] << 2);
    }
    uint64_t sums[kZoneCount][kZoneCount] = {};
    for (int r = 0; r < kGridSize; ++r) {
        const uint8_t* above = triples[r];      // padded row r is grid row r - 1
        const uint8_t* below = triples[r + 2];
        const uint8_t* row = padded + (r + 1) * kPaddedGridSide + 1;
        uint64_t* zoneRow = sums[r / kZoneSize];
        for (int j = 0; j < kZoneCount; ++j) {
            uint64_t sum = 0;
            for (int c = j * kZoneSize; c < (j + 1) * kZoneSize; ++c) {
                const int pattern = above[c] | row[c - 1] << kW | row[c + 1] << kE | below[c] << kSW;
                sum += kPackedDirections[pattern];
            }
            zoneRow[j] += sum;
        }
    }
    for (int i = 0; i < kZoneCount; ++i)
        for (int j = 0; j < kZoneCount; ++j)
            StoreDirectionSums(out + kZoneCount * kDirectionTables * i + kDirectionTables * j, sums[i][j]);
    return kZoneCount * kZoneCount * kDirectionTables;
#endif
}

uint8_t ComputeAspectByte(int width, int height) {
    constexpr int kAspectLimit = 127;
    constexpr int kAspectCentre = 128;
    if (width < 1 || height < 1) return kAspectCentre;  // outside the contract: no proportion
    int q;
    if (height > width) {
        q = static_cast<int>(std::min<int64_t>(int64_t{16} * (height - width) / width, kAspectLimit));
    } else {
        q = -static_cast<int>(std::min<int64_t>(int64_t{16} * (width - height) / height, kAspectLimit));
    }
    return static_cast<uint8_t>(q + kAspectCentre);
}

void ExtractGlyphFeatures(const uint8_t* grid, int width, int height, uint8_t* features) {
    ComputeProfileFeatures(features + kProfileSumOffset, grid, false);
    ComputeZoneDensities(features + kZoneDensityOffset, grid, kZoneCount, kZoneCount);
    ComputeDirectionFeatures(features + kDirectionOffset, grid);
    features[kAspectOffset] = ComputeAspectByte(width, height);
}

}  // namespace lexiscope::alphabetic
