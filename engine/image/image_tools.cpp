// The image-tools facade and the binarisation wrapper (see image_tools.h).
#include "engine/image/image_tools.h"

#include "engine/image/bin_text_line.h"

namespace lexiscope::image {

bool CImageTools::Binarize() {
    CBinTextLine tool(bitmap_);
    return tool.Binarize();
}

int BinarizeWithImageTools(const base::PackedDib* image, base::BITMAPPTR* out, int /*unused*/) {
    constexpr int kFailed = -1;
    // Checked before the other arguments so that the record can be emptied first; the failure
    // returns up to the first export then leave it empty.
    if (out == nullptr) return kFailed;
    *out = base::BITMAPPTR{};
    if (image == nullptr) return kFailed;
    const int bpp = image->bitsPerPixel;
    if (bpp != 1 && bpp != 8 && bpp != 24 && bpp != 32) return kFailed;

    CHDBitmap copy(&image);
    if (!copy.HasStorage()) return kFailed;
    CHDBitmap grey;
    CHDBitmap* bitmap = &copy;
    if (copy.IsColor()) {
        if (!grey.Create(image->width, image->height, 8)) return kFailed;
        ConvertColorToGrey(copy, grey);
        // The grey image now holds the pixels, so the colour copy's memory is given back before
        // the binariser runs.
        copy.Release();
        bitmap = &grey;
    }
    if (bitmap->IsOneBit()) {
        if (!bitmap->CopyToBitmapPtr(out)) return kFailed;
        InvertIfMostlyDark(out);
        return 1;
    }
    CImageTools tools(bitmap);
    if (!tools.Binarize()) return kFailed;
    // The tool worked in place, so the 1-bit result is read from the same bitmap it was bound to.
    if (!bitmap->ExportBitmapPtr(out, false)) return kFailed;
    return 1;
}

void InvertIfMostlyDark(base::BITMAPPTR* image) {
    if (image == nullptr || image->header == nullptr || image->bits == nullptr) return;
    const base::DibHeader& h = *image->header;
    if (h.bitsPerPixel != 1 || h.width < 1 || h.height < 1) return;
    const int width = h.width, height = h.height;
    const int64_t stride = base::DibRowStride(width, 1);
    int64_t clear = 0, set = 0;
    // Skips a fifth of the rows at either end: height 10 samples rows 2 to 7, while a height below
    // 5 samples every row.
    for (int y = height / 5; y <= height - height / 5 - 1; ++y) {
        const uint8_t* row = image->bits + stride * y;
        for (int x = 0; x < width; ++x) {
            if ((row[x >> 3] >> (7 - (x & 7))) & 1) ++set;
            else ++clear;
        }
    }
    // With 1000 set bits, 1100 clear ones leave the image alone and 1101 invert it.
    if (clear * 10 <= set * 11) return;
    const int wholeBytes = width / 8, leadingBits = width % 8;
    // Width 13 leaves 5 bits: 0xFF00 >> 5 is 0x07F8, cut to 0xF8, the five leftmost pixels.
    const uint8_t lastMask = static_cast<uint8_t>(0xFF00 >> leadingBits);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = image->bits + stride * y;
        for (int b = 0; b < wholeBytes; ++b) row[b] = static_cast<uint8_t>(~row[b]);
        // At width 32 the row is 4 bytes, so without the test row[4] would lie outside it.
        if (leadingBits != 0) row[wholeBytes] ^= lastMask;
    }
}

}  // namespace lexiscope::image
