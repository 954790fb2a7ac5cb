// The image-tools facade: binds a CHDBitmap to a short-lived tool per
// operation, and the wrapper the barcode reader binarises with (image ->
// [binarise to 1 bpp] -> scanlines).
//
//   Facade       CImageTools (Binarize)
//   Wrappers     BinarizeWithImageTools, InvertIfMostlyDark
//
// Notes
//  1. BinarizeWithImageTools reads 1-, 8-, 24- and 32-bpp packed images.
//     Colour becomes 8-bit grey first; grey is binarised by CBinTextLine
//     (the 8-bit values are taken as grey levels, the palette is not read);
//     1-bpp input is copied and inverted when dark pixels dominate.
//  2. Every failure is reported: no memory anywhere on the way, a depth the
//     binariser cannot read as grey (2, 4, 16 bpp) or a refused size answers
//     -1 with the output record empty, so no caller reads a null or stale
//     header.
#pragma once

#include <cstdint>

#include "engine/base/bitmap.h"
#include "engine/base/dib.h"
#include "engine/image/hd_bitmap.h"

namespace lexiscope::image {

class CImageTools {
public:
    // bitmap: the image the tools work on (borrowed, never freed here; not null).
    explicit CImageTools(CHDBitmap* bitmap) : bitmap_(bitmap) {}
    virtual ~CImageTools() = default;
    CImageTools(const CImageTools&) = delete;
    CImageTools& operator=(const CImageTools&) = delete;

    // Runs the text binariser over the bitmap in place (8-bit grey becomes
    // 1 bpp). True on success; false on no memory (bitmap unchanged).
    bool Binarize();

private:
    CHDBitmap* bitmap_;
};

// Binarises the packed image `image` (read only) into a new 1-bpp image in
// one block (header, two palette entries, rows) that out points into; the
// caller frees out->header. `unused` is not read. Returns 1; -1 (out
// cleared) for a null argument, a refused image or depth, or no memory.
int BinarizeWithImageTools(const base::PackedDib* image, base::BITMAPPTR* out, int unused);

// Inverts the first width pixels of every row of a 1-bpp image when, over the
// rows height / 5 to height - height / 5 - 1, clear bits outnumber set bits
// by more than 10 % (clear x 10 > set x 11). Padding bits keep their value.
// A null image, one without pixels or not 1 bpp is left alone.
void InvertIfMostlyDark(base::BITMAPPTR* image);

}  // namespace lexiscope::image
