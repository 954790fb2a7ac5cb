// Quarter-turn rotation of engine images for the API roads (vertical crops,
// rectangle clips, camera-pen pictures).
//
//   Rotation        RotateDib, RotateBitmap (one implementation, two policies),
//                   RotateDibInPlace, RotatePackedDibInPlace,
//                   CopyPixelsToDibOriented, DuplicatePackedDibOriented
//
// Notes
//  1. Coordinates are y-up (y = stored row). 90: (x, y) -> (y, W - 1 - x);
//     180: (x, y) -> (W - 1 - x, H - 1 - y); 270: (x, y) -> (H - 1 - y, x).
//  2. Byte pixels are moved in square tiles so that both the rows read and
//     the rows written stay in cache; 8-bit quarter turns transpose 16 x 16
//     tiles in SSE2 registers where the target has SSE2.
//  3. 1-bit images are walked bit by bit with a running mask; only set
//     (background) bits are written into the cleared target.
#include "engine/base/rotate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "engine/base/dib_internal.h"
#include "engine/base/malloc_block.h"

#if defined(__SSE2__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace lexiscope::base {

namespace {

// How the two rotation entry points differ.
struct RotationPolicy {
    bool zeroBlock;       // the new block is cleared before it is filled
    bool keepFourthByte;  // 32-bit pixels keep their fourth byte when turned
};
constexpr RotationPolicy kRotateDibPolicy{false, true};
constexpr RotationPolicy kRotateBitmapPolicy{true, false};

constexpr int16_t kQuarterTurn = 90;
constexpr int16_t kHalfTurn = 180;
constexpr int16_t kThreeQuarterTurn = 270;
// Side of the square tiles byte pixels are moved in.
constexpr int64_t kTileSide = 32;

// Where a turn writes: the target rows and geometry.
struct Target {
    uint8_t* rows;
    int64_t stride;
};

// Source rows and geometry.
struct Source {
    const uint8_t* rows;
    int64_t stride;
    int64_t width;
    int64_t height;
};

// Copies kCopy of the kPixel bytes of one pixel.
template <int kPixel, int kCopy>
inline void CopyPixel(uint8_t* to, const uint8_t* from) {
    if constexpr (kCopy == 1) {
        *to = *from;
    } else {
        std::memcpy(to, from, kCopy);
    }
}

// Quarter turn of the target rows [rowBegin, rowEnd) and columns [colBegin,
// colEnd) in tiles. Target (c, r) takes source (W - 1 - r, c) when clockwise,
// (r, H - 1 - c) otherwise.
template <int kPixel, int kCopy>
void TurnQuarterScalar(const Source& s, const Target& t, bool clockwise, int64_t rowBegin, int64_t rowEnd,
                       int64_t colBegin, int64_t colEnd) {
    for (int64_t r0 = rowBegin; r0 < rowEnd; r0 += kTileSide) {
        const int64_t r1 = std::min(r0 + kTileSide, rowEnd);
        for (int64_t c0 = colBegin; c0 < colEnd; c0 += kTileSide) {
            const int64_t c1 = std::min(c0 + kTileSide, colEnd);
            for (int64_t r = r0; r < r1; ++r) {
                const int64_t sx = clockwise ? s.width - 1 - r : r;
                uint8_t* out = t.rows + r * t.stride + c0 * kPixel;
                // Source column sx, rows walked up (clockwise) or down.
                const int64_t step = clockwise ? s.stride : -s.stride;
                const uint8_t* in = s.rows + (clockwise ? c0 : s.height - 1 - c0) * s.stride + sx * kPixel;
                for (int64_t c = c0; c < c1; ++c, out += kPixel, in += step) CopyPixel<kPixel, kCopy>(out, in);
            }
        }
    }
}

#if defined(__SSE2__) && defined(__GNUC__)
#define LEXISCOPE_ROTATE_SIMD 1
// Order of the columns after the four interleave rounds: column c ends in
// register kTransposedSlot[c] (the 4-bit reversal of c).
constexpr int kTransposedSlot[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
// Side of a register tile of 8-bit pixels.
constexpr int64_t kRegisterTile = 16;
// Register tiles are visited in blocks of this many target rows and columns,
// so that every cache line read or written is used whole while cached.
constexpr int64_t kCacheBlock = 64;

// Transposes 16 rows of 16 bytes (per 128-bit lane) held in a; afterwards
// column c is a[kTransposedSlot[c]]. Vec is __m128i or __m256i; the 256-bit
// form transposes two tiles at once, one per lane.
#define LEXISCOPE_TRANSPOSE16(Vec, P)                                  \
    do {                                                               \
        Vec b_[16];                                                    \
        _Pragma("GCC unroll 8")                                        \
        for (int i = 0; i < 8; ++i) {                                  \
            b_[i] = P##_unpacklo_epi8(a[2 * i], a[2 * i + 1]);         \
            b_[i + 8] = P##_unpackhi_epi8(a[2 * i], a[2 * i + 1]);     \
        }                                                              \
        _Pragma("GCC unroll 8")                                        \
        for (int i = 0; i < 8; ++i) {                                  \
            a[i] = P##_unpacklo_epi16(b_[2 * i], b_[2 * i + 1]);       \
            a[i + 8] = P##_unpackhi_epi16(b_[2 * i], b_[2 * i + 1]);   \
        }                                                              \
        _Pragma("GCC unroll 8")                                        \
        for (int i = 0; i < 8; ++i) {                                  \
            b_[i] = P##_unpacklo_epi32(a[2 * i], a[2 * i + 1]);        \
            b_[i + 8] = P##_unpackhi_epi32(a[2 * i], a[2 * i + 1]);    \
        }                                                              \
        _Pragma("GCC unroll 8")                                        \
        for (int i = 0; i < 8; ++i) {                                  \
            a[i] = P##_unpacklo_epi64(b_[2 * i], b_[2 * i + 1]);       \
            a[i + 8] = P##_unpackhi_epi64(b_[2 * i], b_[2 * i + 1]);   \
        }                                                              \
    } while (0)

// One 16 x 16 tile of an 8-bit quarter turn: target rows r0.., columns c0...
inline void TurnTile16(const Source& s, const Target& t, bool clockwise, int64_t r0, int64_t c0) {
    __m128i a[kRegisterTile];
    if (clockwise) {
        // Target rows r0..r0+15 are source columns W-1-r0 down to W-16-r0.
        const uint8_t* in = s.rows + c0 * s.stride + (s.width - kRegisterTile - r0);
#pragma GCC unroll 16
        for (int i = 0; i < kRegisterTile; ++i)
            a[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i * s.stride));
        LEXISCOPE_TRANSPOSE16(__m128i, _mm);
#pragma GCC unroll 16
        for (int j = 0; j < kRegisterTile; ++j)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(t.rows + (r0 + kRegisterTile - 1 - j) * t.stride + c0),
                             a[kTransposedSlot[j]]);
    } else {
        // Target columns c0.. are source rows H-1-c0 downward.
        const uint8_t* in = s.rows + (s.height - 1 - c0) * s.stride + r0;
#pragma GCC unroll 16
        for (int i = 0; i < kRegisterTile; ++i)
            a[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in - i * s.stride));
        LEXISCOPE_TRANSPOSE16(__m128i, _mm);
#pragma GCC unroll 16
        for (int j = 0; j < kRegisterTile; ++j)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(t.rows + (r0 + j) * t.stride + c0), a[kTransposedSlot[j]]);
    }
}

// Two tiles side by side in one pass: target rows r0..r0+31, columns c0..c0+15.
__attribute__((target("avx2"))) inline void TurnTilePair(const Source& s, const Target& t, bool clockwise,
                                                         int64_t r0, int64_t c0) {
    __m256i a[kRegisterTile];
    const int64_t pair = 2 * kRegisterTile;
    // Lane 0 holds the left tile of source columns, lane 1 the right one.
    const uint8_t* in = clockwise ? s.rows + c0 * s.stride + (s.width - pair - r0)
                                  : s.rows + (s.height - 1 - c0) * s.stride + r0;
    const int64_t step = clockwise ? s.stride : -s.stride;
#pragma GCC unroll 16
    for (int i = 0; i < kRegisterTile; ++i)
        a[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i * step));
    LEXISCOPE_TRANSPOSE16(__m256i, _mm256);
#pragma GCC unroll 16
    for (int j = 0; j < kRegisterTile; ++j) {
        const __m256i v = a[kTransposedSlot[j]];
        // Source column j of each lane: lane 0 is column j, lane 1 column 16 + j.
        const int64_t rowLo = clockwise ? r0 + pair - 1 - j : r0 + j;
        const int64_t rowHi = clockwise ? r0 + kRegisterTile - 1 - j : r0 + kRegisterTile + j;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(t.rows + rowLo * t.stride + c0), _mm256_castsi256_si128(v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(t.rows + rowHi * t.stride + c0), _mm256_extracti128_si256(v, 1));
    }
}

// Visits the target rows [rowBegin, rowEnd) and columns [0, cols) in cache
// blocks, handing each register tile (rowsPerTile x 16) to turn.
template <typename TileFn>
void ForEachTile(int64_t rowBegin, int64_t rowEnd, int64_t cols, int64_t rowsPerTile, TileFn turn) {
    for (int64_t rb = rowBegin; rb < rowEnd; rb += kCacheBlock)
        for (int64_t cb = 0; cb < cols; cb += kCacheBlock)
            for (int64_t r0 = rb; r0 < std::min(rb + kCacheBlock, rowEnd); r0 += rowsPerTile)
                for (int64_t c0 = cb; c0 < std::min(cb + kCacheBlock, cols); c0 += kRegisterTile) turn(r0, c0);
}

__attribute__((target("avx2"))) void TurnQuarter8Pairs(const Source& s, const Target& t, bool clockwise,
                                                       int64_t rows, int64_t cols) {
    ForEachTile(0, rows, cols, 2 * kRegisterTile,
                [&](int64_t r0, int64_t c0) { TurnTilePair(s, t, clockwise, r0, c0); });
}

bool HaveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

// Quarter turn of the 8-bit register tiles; reports the target rows and
// columns covered (from 0, multiples of 16).
void TurnQuarter8Tiles(const Source& s, const Target& t, bool clockwise, int64_t* rowsDone, int64_t* colsDone) {
    const int64_t rows = s.width;
    const int64_t cols = s.height / kRegisterTile * kRegisterTile;
    int64_t pairRows = 0;
    if (HaveAvx2()) {
        pairRows = rows / (2 * kRegisterTile) * (2 * kRegisterTile);
        TurnQuarter8Pairs(s, t, clockwise, pairRows, cols);
    }
    const int64_t tileRows = rows / kRegisterTile * kRegisterTile;
    ForEachTile(pairRows, tileRows, cols, kRegisterTile,
                [&](int64_t r0, int64_t c0) { TurnTile16(s, t, clockwise, r0, c0); });
    *rowsDone = tileRows;
    *colsDone = cols;
}
#undef LEXISCOPE_TRANSPOSE16
#endif

// Quarter turn of a byte-pixel image; the target is H wide and W high.
template <int kPixel, int kCopy>
void TurnQuarter(const Source& s, const Target& t, bool clockwise) {
    const int64_t rows = s.width;   // target height
    const int64_t cols = s.height;  // target width
    int64_t fullRows = 0;
    int64_t fullCols = 0;
#if defined(LEXISCOPE_ROTATE_SIMD)
    if constexpr (kPixel == 1) TurnQuarter8Tiles(s, t, clockwise, &fullRows, &fullCols);
#endif
    // What the register tiles did not cover: the right strip of the tiled
    // rows, then every remaining row.
    TurnQuarterScalar<kPixel, kCopy>(s, t, clockwise, 0, fullRows, fullCols, cols);
    TurnQuarterScalar<kPixel, kCopy>(s, t, clockwise, fullRows, rows, 0, cols);
}

// Half turn of a byte-pixel image: each row reversed into the mirrored row.
template <int kPixel, int kCopy>
void TurnHalf(const Source& s, const Target& t) {
    for (int64_t y = 0; y < s.height; ++y) {
        const uint8_t* in = s.rows + y * s.stride;
        uint8_t* out = t.rows + (s.height - 1 - y) * t.stride + (s.width - 1) * kPixel;
        int64_t x = 0;
        if constexpr (kPixel == 1) {
            // Eight 8-bit pixels at a time: a byte swap reverses their order.
            for (; x + 8 <= s.width; x += 8, in += 8, out -= 8) {
                uint64_t v;
                std::memcpy(&v, in, sizeof v);
                v = __builtin_bswap64(v);
                std::memcpy(out - 7, &v, sizeof v);
            }
        }
        for (; x < s.width; ++x, in += kPixel, out -= kPixel) CopyPixel<kPixel, kCopy>(out, in);
    }
}

// Turns the byte pixels of one depth by a quarter or half turn.
template <int kPixel, int kCopy>
void TurnBytes(const Source& s, const Target& t, int16_t angle) {
    if (angle == kHalfTurn) TurnHalf<kPixel, kCopy>(s, t);
    else TurnQuarter<kPixel, kCopy>(s, t, angle == kQuarterTurn);
}

// Turns a 1-bit image: the target is cleared, then every set source bit sets
// its target bit.
void TurnBits(const Source& s, const Target& t, int64_t targetHeight, int16_t angle) {
    std::memset(t.rows, 0, static_cast<size_t>(t.stride * targetHeight));
    for (int64_t y = 0; y < s.height; ++y) {
        const uint8_t* byte = s.rows + y * s.stride;
        unsigned mask = 0x80;
        for (int64_t x = 0; x < s.width; ++x) {
            if (*byte & mask) {
                int64_t tx, ty;
                if (angle == kQuarterTurn) {
                    tx = y;
                    ty = s.width - 1 - x;
                } else if (angle == kThreeQuarterTurn) {
                    tx = s.height - 1 - y;
                    ty = x;
                } else {
                    tx = s.width - 1 - x;
                    ty = s.height - 1 - y;
                }
                t.rows[ty * t.stride + tx / 8] |= static_cast<uint8_t>(0x80u >> (tx % 8));
            }
            mask >>= 1;
            if (mask == 0) {
                mask = 0x80;
                ++byte;
            }
        }
    }
}

// Clears the bytes after the last pixel of every target row.
void ClearRowPadding(const Target& t, int64_t width, int64_t height, int bpp) {
    const int64_t used = (width * bpp + 7) / 8;
    if (used >= t.stride) return;
    for (int64_t r = 0; r < height; ++r) std::memset(t.rows + r * t.stride + used, 0, static_cast<size_t>(t.stride - used));
}

int RotateWithPolicy(BITMAPPTR* source, BITMAPPTR* dest, int16_t angle, const RotationPolicy& policy) {
    if (dest == nullptr) return 0;
    if (!detail::IsUsableRecord(source)) return 0;
    DibHeader& from = *source->header;
    const int bpp = from.bitsPerPixel;
    // Unsupported depths are refused before anything is allocated.
    if (bpp != 1 && bpp != 8 && bpp != 24 && bpp != 32) {
        *dest = BITMAPPTR{};
        return 0;
    }
    const bool quarter = angle == kQuarterTurn || angle == kThreeQuarterTurn;
    const int64_t width = from.width;
    const int64_t height = from.height;
    const int64_t newWidth = quarter ? height : width;
    const int64_t newHeight = quarter ? width : height;
    detail::DibPlan plan;
    if (!detail::PlanDib(newWidth, newHeight, bpp, &plan)) return 0;

    const size_t blockSize = static_cast<size_t>(plan.blockSize);
    MallocPtr<uint8_t> block(
        static_cast<uint8_t*>(policy.zeroBlock ? std::calloc(1, blockSize) : std::malloc(blockSize)));
    if (block == nullptr) return 0;

    // Header: the source's, turned; a missing colours-used count becomes the
    // depth's palette size in both images.
    if (from.coloursUsed == 0) from.coloursUsed = static_cast<uint32_t>(plan.entries);
    DibHeader header = from;
    header.headerSize = kDibHeaderSize;
    header.width = static_cast<int32_t>(newWidth);
    header.height = static_cast<int32_t>(newHeight);
    header.imageSize = static_cast<uint32_t>(plan.imageSize);
    std::memcpy(block.get(), &header, sizeof header);
    if (plan.entries > 0) {
        // At most the depth's palette is copied, whatever colours-used claims.
        const int64_t copied = std::min<int64_t>(from.coloursUsed, plan.entries);
        uint8_t* palette = block.get() + kDibHeaderSize;
        std::memset(palette, 0, static_cast<size_t>(4 * plan.entries));
        if (source->palette != nullptr) std::memcpy(palette, source->palette, static_cast<size_t>(4 * copied));
    }

    const Source s{source->bits, DibRowStride(width, bpp), width, height};
    const Target t{block.get() + kDibHeaderSize + 4 * plan.entries, plan.stride};
    const bool turned = quarter || angle == kHalfTurn;
    if (!turned) {
        std::memcpy(t.rows, s.rows, static_cast<size_t>(plan.imageSize));
    } else {
        switch (bpp) {
            case 1:
                TurnBits(s, t, newHeight, angle);
                break;
            case 8:
                TurnBytes<1, 1>(s, t, angle);
                break;
            case 24:
                TurnBytes<3, 3>(s, t, angle);
                break;
            default:  // 32
                if (policy.keepFourthByte) TurnBytes<4, 4>(s, t, angle);
                else TurnBytes<4, 3>(s, t, angle);
                break;
        }
        if (bpp != 1) ClearRowPadding(t, newWidth, newHeight, bpp);
    }
    detail::PointRecordInto(dest, block.release(), plan.entries);
    return 1;
}

// Degrees for an orientation code 2-4.
int16_t AngleOfOrientation(int orientation) {
    switch (orientation) {
        case kOrientation90: return kQuarterTurn;
        case kOrientation180: return kHalfTurn;
        case kOrientation270: return kThreeQuarterTurn;
        default: return 0;
    }
}

bool IsOrientation(int orientation) { return orientation >= kOrientationUpright && orientation <= kOrientation270; }

}  // namespace

bool RotateDib(BITMAPPTR* source, BITMAPPTR* dest, int16_t angle) {
    return RotateWithPolicy(source, dest, angle, kRotateDibPolicy) == 1;
}

int RotateBitmap(BITMAPPTR* source, BITMAPPTR* dest, int16_t angle) {
    return RotateWithPolicy(source, dest, angle, kRotateBitmapPolicy);
}

int RotateDibInPlace(BITMAPPTR* dib, int16_t angle) {
    if (dib == nullptr) return 0;
    BITMAPPTR turned;
    const int result = RotateBitmap(dib, &turned, angle);
    if (result == 1) {
        FreeDib(dib);
        *dib = turned;
    }
    return result;
}

int RotatePackedDibInPlace(PackedDib** packed, int16_t angle) {
    if (packed == nullptr || *packed == nullptr) return 0;
    auto* block = reinterpret_cast<uint8_t*>(*packed);
    const int bpp = (*packed)->bitsPerPixel;
    BITMAPPTR view{*packed, reinterpret_cast<RgbQuad*>(block + kDibHeaderSize),
                   block + kDibHeaderSize + 4 * int64_t{DibPaletteEntries(bpp)}};
    BITMAPPTR turned;
    const int result = RotateBitmap(&view, &turned, angle);
    if (result == 1) {
        std::free(block);
        *packed = turned.header;
    }
    return result;
}

int CopyPixelsToDibOriented(BITMAPPTR* dib, int orientation, const BITMAPPTR* source) {
    if (!IsOrientation(orientation) || !detail::IsUsableRecord(source)) return 0;
    const DibHeader& header = *source->header;
    const int result = CopyPixelsToDib(header.width, header.height, header.bitsPerPixel, source->bits, dib, 0);
    if (result == 1 && orientation != kOrientationUpright) RotateDibInPlace(dib, AngleOfOrientation(orientation));
    return result;
}

int DuplicatePackedDibOriented(PackedDib** out, int orientation, const PackedDib* source) {
    if (out == nullptr || source == nullptr || !IsOrientation(orientation)) return 0;
    const int result = DuplicatePackedDib(out, source, 0);
    if (result == 1 && orientation != kOrientationUpright) RotatePackedDibInPlace(out, AngleOfOrientation(orientation));
    return result;
}

}  // namespace lexiscope::base
