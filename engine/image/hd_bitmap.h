// The bitmap object of the camera-pen image classes: a device-independent
// bitmap (40-byte header, palette, bottom-up rows padded to 4 bytes) in one
// heap block that the object owns. The text binariser (bin_text_line.h) works
// on it in place and the image-tools facade (image_tools.h) exports results
// from it as packed engine images.
//
//   Construction   CHDBitmap() (empty), CHDBitmap(&packedDib) (deep copy)
//   Storage        Allocate, Create, SetDefaultPalette, Release
//   Queries        IsColor, IsOneBit, Header, Palette, Bits
//   Output         CopyToBitmapPtr, ExportBitmapPtr, SetFromByteMap
//   Conversion     ConvertColorToGrey
//
// Notes
//  1. Sizes are computed in 64 bits. Images with a width or height below 1,
//     a depth other than 1, 2, 4, 8, 16, 24 or 32 bits, or more than
//     base::kMaxDibPixels pixels are refused (no storage).
//  2. The deep copy takes stride x height bytes of rows, the size the packed
//     layout implies, and writes that size into the copy's header: a stale or
//     zero image-size field of the source cannot make later passes read past
//     the copy.
//  3. The exports answer false and leave the output record empty when their
//     block cannot be allocated; they never write through a null block.
#pragma once

#include <cstdint>

#include "engine/base/bitmap.h"
#include "engine/base/dib.h"

namespace lexiscope::image {

class CHDBitmap {
public:
    // Empty: nothing allocated, all pointers null.
    CHDBitmap() = default;
    // Deep copy of the packed image *dib (header, 2^bpp palette entries up to
    // 8 bpp, stride x height bytes of rows) into one new zeroed block. A null
    // or refused image, or no memory, leaves the bitmap without storage.
    explicit CHDBitmap(const base::PackedDib* const* dib);
    virtual ~CHDBitmap();
    CHDBitmap(const CHDBitmap&) = delete;
    CHDBitmap& operator=(const CHDBitmap&) = delete;

    // Frees the block when the bitmap owns one and clears header, bits and
    // block. Always true.
    bool Release();

    // True for 24 or 32 bpp.
    bool IsColor() const;
    // True for 1 bpp.
    bool IsOneBit() const;

    // One new zeroed block of 40 + 4 x entries + stride x height bytes
    // (entries = 2^bpp below 9 bpp, else 0) becomes block, header, palette and
    // bits; the header gets size 40, the size, 1 plane, bpp, no compression,
    // image size stride x height, resolutions = trunc(dpi x 254) and the
    // entry count. A block the bitmap owned before is freed. False (nothing
    // changed) on no memory or a refused size.
    bool Allocate(int32_t width, int32_t height, int32_t bpp, double xDpi, double yDpi);
    // 1 bpp: entry 1 white (entry 0 unchanged); 8 bpp: the grey ramp
    // (i, i, i, 0); other depths and a bitmap without block: nothing.
    void SetDefaultPalette();
    // Allocate at 400 x 400 dpi (resolution fields 101,600), then the default
    // palette. False on no memory.
    bool Create(int32_t width, int32_t height, int32_t bpp);

    // One new block of 40 + 4 x entries + image-size bytes holding header,
    // palette and rows; out points into it and the caller frees out->header.
    // False (out cleared) on no memory or without storage.
    bool CopyToBitmapPtr(base::BITMAPPTR* out) const;
    // Without oneBit: one new zeroed block of image-size + 48 bytes: the
    // header, the first two palette entries and image-size bytes of rows (the
    // layout of a 1-bpp image). With oneBit: a 1-bpp image of the bitmap's
    // size, entry 0 black and entry 1 white, a pixel set where a 1-bpp source
    // bit is set or an 8-bpp source byte is non-zero (other depths refused).
    // False (out cleared) on no memory or without storage.
    bool ExportBitmapPtr(base::BITMAPPTR* out, bool oneBit) const;

    // Turns the bitmap into 1 bpp in place from a byte map with the bitmap's
    // current row stride: a map byte above 1 sets the pixel's bit (white), 0
    // and 1 leave it clear (ink). Header: 1 bpp, image size of the new rows,
    // 2 entries used; palette entry 1 white. The block keeps its size. True;
    // false without storage, a null map or a depth below 8 bpp (whose map
    // rows would be shorter than the image is wide).
    bool SetFromByteMap(const uint8_t* map);

    base::DibHeader* Header() const { return header_; }
    base::RgbQuad* Palette() const { return palette_; }
    uint8_t* Bits() const { return bits_; }
    bool HasStorage() const { return header_ != nullptr && bits_ != nullptr; }

private:
    uint8_t* block_ = nullptr;          // the block the bitmap may free
    base::DibHeader* header_ = nullptr; // 40-byte header
    base::RgbQuad* palette_ = nullptr;  // first palette entry
    uint8_t* bits_ = nullptr;           // first byte of the bottom row
    uint8_t owns_ = 1;                  // 1: the bitmap frees its block
};

// Resolution field the image classes store: 400 dpi x 254.
constexpr int32_t kImageToolsResolution = 101'600;

// Fills the 8-bpp destination (same size, rows (width + 3) / 4 x 4 bytes) with
// grey = trunc(0.299 b0 + 0.587 b1 + 0.114 b2 + 0.5) of each 24- or 32-bpp
// source pixel's first three bytes in memory order. False when the depths or
// sizes do not match.
bool ConvertColorToGrey(const CHDBitmap& source, CHDBitmap& destination);

}  // namespace lexiscope::image
