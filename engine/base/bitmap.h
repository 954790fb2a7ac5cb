// The engine's image record: a device-independent bitmap in one heap block,
// reached through three pointers (header, palette, rows).
//
// Every image on the road image -> binarise -> lines -> glyphs travels in this
// record. The functions that create, crop, convert and free it live in dib.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lexiscope::base {

// The standard 40-byte bitmap information header, little-endian in memory.
struct DibHeader {
    uint32_t headerSize;       // 40 in engine-made images
    int32_t width;             // pixels
    int32_t height;            // rows; positive: rows stored bottom-up
    uint16_t planes;           // 1
    uint16_t bitsPerPixel;     // 1, 8, 16, 24 or 32 (2 and 4 accepted by the allocators)
    uint32_t compression;      // 0
    uint32_t imageSize;        // row stride x height
    int32_t xPixelsPerMetre;   // resolution fields: the engine's roads store 300
    int32_t yPixelsPerMetre;
    uint32_t coloursUsed;      // 2^bpp up to 8 bpp, 0 above
    uint32_t importantColours; // 0
};
static_assert(sizeof(DibHeader) == 40, "bitmap header is 40 bytes");

// One palette entry in file order.
struct RgbQuad {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t reserved;
};
static_assert(sizeof(RgbQuad) == 4, "palette entry is 4 bytes");

// Three pointers into one malloc'd block: header at the block start, palette at
// header + 40, rows after 4 x palette entries. Freeing header frees all three.
struct BITMAPPTR {
    DibHeader* header = nullptr;
    RgbQuad* palette = nullptr;
    uint8_t* bits = nullptr;
};

constexpr int kDibHeaderSize = 40;
// Resolution number the engine's roads store in the images they make.
constexpr int kEngineResolution = 300;

// Bytes per stored row: each row is padded to a multiple of 4 bytes.
constexpr int64_t DibRowStride(int64_t width, int64_t bitsPerPixel) {
    return ((width * bitsPerPixel + 31) / 32) * 4;
}

// Palette entries for a depth: 2^bpp up to 8 bpp, none above.
constexpr int DibPaletteEntries(int bitsPerPixel) {
    return bitsPerPixel <= 8 ? (1 << bitsPerPixel) : 0;
}

}  // namespace lexiscope::base
