// KDImageRecord: the engine's image record (BITMAPPTR) built on the
// application side: an empty record of a given size and depth, a 24-bit
// record of an image's pixels, a 24- or 32-bit record of its point-size
// rendering; the record's release, its BMP file bytes and an image made back
// from it.
//
//   createBitmapPTR (three forms), releaseBitmapPTR    records
//   bmpDataWithBitmapPTR, imageWithBitmapPTR           BMP bytes and back
//   bmpData, rgbaData                                  image conveniences
//
// A record made here is one malloc'd block: the 40-byte header, 2^bitCount
// palette entries below 24 bits per pixel (black then white at 1 bit), then
// the rows (padded to 4 bytes; bottom-up for a positive height). The caller
// owns it and releases it once with releaseBitmapPTR.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/foundation/kd_image.h"
#include "engine/base/bitmap.h"

namespace lexiscope::foundation {

struct KDImageRecord {
    // An empty record (pixel bytes not cleared). False for a null handle, a
    // bit count other than 1, 2, 4, 8, 16, 24, 32, a zero row length, a size
    // beyond kMaxImagePixels or no memory; the handle is then untouched.
    static bool createBitmapPTR(base::BITMAPPTR* handle, double width, double height, unsigned bitCount);
    // A 24-bit bottom-up record of the image at its pixel size (B, G, R,
    // colour premultiplied). False for a null handle or image, or no memory.
    static bool createBitmapPTR(base::BITMAPPTR* handle, const KDImageRef& image);
    // A 24- or 32-bit record of the image rendered at its point size (from
    // rgbaData). Another accepted bit count leaves the empty record in the
    // handle and answers false.
    static bool createBitmapPTR(base::BITMAPPTR* handle, int bitCount, const KDImageRef& image);
    // Frees the block at the header pointer (when any) and clears the three
    // pointers; false only for a null handle.
    static bool releaseBitmapPTR(base::BITMAPPTR* handle);

    // The BMP file bytes of the record; nullopt for a null handle, header or
    // pixel pointer, a null palette below 24 bits, or a header that does not
    // describe a record (bad depth, width or height).
    static std::optional<std::vector<uint8_t>> bmpDataWithBitmapPTR(base::BITMAPPTR* handle);
    // The image decoded from those bytes; null when there are none.
    static KDImageRef imageWithBitmapPTR(base::BITMAPPTR* handle);

    // BMP bytes of the image's 24-bit record.
    static std::optional<std::vector<uint8_t>> bmpData(const KDImageRef& image);
    // The image rendered at its point size as R, G, B and a skipped byte per
    // pixel, rows of point width x 4 bytes, bottom row first.
    static std::optional<std::vector<uint8_t>> rgbaData(const KDImageRef& image);
};

}  // namespace lexiscope::foundation
