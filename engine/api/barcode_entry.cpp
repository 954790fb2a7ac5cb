// The engine's barcode entry: brings an image record or file to the packed,
// ink-is-clear form the barcode reader takes, reads it with every symbology
// enabled and names the winner.
#include "engine/api/barcode_entry.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/base/dib.h"
#include "engine/base/image_files.h"
#include "engine/base/malloc_block.h"
#include "engine/api/phrase_at_point.h"
#include "engine/barcode/barcode.h"

namespace lexiscope::api {
namespace {

// Unweighted sum of the three channels, enough to tell which of two palette entries is darker:
// black gives 0, white 765.
int Brightness(const base::RgbQuad& q) { return q.red + q.green + q.blue; }

}  // namespace

// Expects a single symbology bit; a combination of bits or an unknown one gives the empty string.
// The results are string literals, so callers never free them.
const char* BarcodeSymbologyName(uint16_t bit, int textLength) {
    switch (bit) {
        case barcode::kCode128: return "Code 128";
        // UPC-A and EAN-13 share one bit and are told apart by text length alone: 12, 14 or 17
        // characters give UPC-A, 13 gives EAN-13.
        case barcode::kEan13: return textLength == 12 || textLength == 14 || textLength == 17 ? "UPC-A" : "EAN-13";
        case barcode::kEan8: return "EAN-8";
        case barcode::kUpcE: return "UPC-E";
        case barcode::kCode93: return "Code 93";
        case barcode::kCode39: return "Code 39";
        case barcode::kIndustrial2of5: return "Industrial 2 of 5";
        case barcode::kInterleaved2of5: return "Interleaved 2 of 5";
        case barcode::kCodabar: return "Codabar";
        case barcode::kMatrix2of5: return "Matrix 2 of 5";
        case barcode::kPostnet: return "POSTNET";
        default: return "";
    }
}

int ReadBarcodeFromImage(const base::BITMAPPTR& image, BarcodeReading* reading) {
    return ReadBarcodeWithMask(image, barcode::kAllSymbologies, reading);
}

// Folds every outcome other than a successful read into 0, and then leaves out untouched. No size
// is passed, so out must have room for kBarcodeTextMax units and the closing zero.
int ReadBarcode(const base::BITMAPPTR* image, uint16_t mask, uint16_t* out) {
    if (image == nullptr || out == nullptr) return 0;
    BarcodeReading reading;
    if (ReadBarcodeWithMask(*image, mask, &reading) != kBarcodeRead) return 0;
    int n = 0;
    // Going through uint8_t stops a signed char from being sign-extended: byte 0xE9 becomes
    // 0x00E9, not 0xFFE9.
    for (; reading.text[n] != '\0'; ++n) out[n] = static_cast<uint8_t>(reading.text[n]);
    out[n] = 0;
    return 1;
}

// The reading is cleared before the image is checked, so a failed call leaves it empty rather than
// holding an earlier result. Null pointers and a failed allocation give kBarcodeInvalid; an
// unsuitable depth or size gives kBarcodeUnreadable.
int ReadBarcodeWithMask(const base::BITMAPPTR& image, uint16_t mask, BarcodeReading* reading) {
    if (reading == nullptr) return kBarcodeInvalid;
    *reading = BarcodeReading{};
    if (image.header == nullptr || image.bits == nullptr) return kBarcodeInvalid;
    const base::DibHeader& h = *image.header;
    const int bpp = h.bitsPerPixel;
    // The binariser reads 8-bit values as grey and colour of 24 or 32 bpp; 16-bpp
    // pixels would give it no meaningful picture.
    if (bpp != 1 && bpp != 8 && bpp != 24 && bpp != 32) return kBarcodeUnreadable;
    // A negative height, which marks a top-down DIB, is turned away here too, so the sizes
    // computed below are positive.
    if (h.width < 1 || h.height < 1) return kBarcodeUnreadable;
    const int entries = base::DibPaletteEntries(bpp);
    if (entries > 0 && image.palette == nullptr) return kBarcodeInvalid;
    // The reader takes one packed block: header, 2^bpp palette entries, rows.
    // A record already laid out so is read in place unless its bits must be
    // inverted; otherwise a packed copy is made.
    const int64_t stride = base::DibRowStride(h.width, bpp);
    const int64_t rowBytes = stride * h.height;
    const int64_t paletteBytes = int64_t(4) * entries;
    // The product is taken in 64 bits: 70000 x 70000 would overflow a 32-bit int and could slip
    // under the limit.
    if (int64_t(h.width) * h.height > base::kMaxDibPixels) return kBarcodeUnreadable;
    // In 1 bpp the reader takes a clear bit as ink: invert when entry 1 is the darker.
    const bool invert = bpp == 1 && Brightness(image.palette[0]) > Brightness(image.palette[1]);
    const uint8_t* start = reinterpret_cast<const uint8_t*>(image.header);
    // All three parts must touch: a header of the base size, the palette right after it, and the
    // rows right after the palette. A longer header therefore leads to a copy.
    const bool packed = h.headerSize == base::kDibHeaderSize &&
                        (entries == 0 || reinterpret_cast<const uint8_t*>(image.palette) == start + base::kDibHeaderSize) &&
                        image.bits == start + base::kDibHeaderSize + paletteBytes;
    // Declared outside the branch because readable may point into it until the reader has
    // finished.
    base::MallocPtr<uint8_t> block;
    const base::DibHeader* readable = image.header;
    if (!packed || invert) {
        block.reset(static_cast<uint8_t*>(std::malloc(static_cast<size_t>(base::kDibHeaderSize + paletteBytes + rowBytes))));
        if (!block) return kBarcodeInvalid;
        std::memcpy(block.get(), image.header, base::kDibHeaderSize);
        if (entries > 0) std::memcpy(block.get() + base::kDibHeaderSize, image.palette, static_cast<size_t>(paletteBytes));
        uint8_t* bits = block.get() + base::kDibHeaderSize + paletteBytes;
        std::memcpy(bits, image.bits, static_cast<size_t>(rowBytes));
        // Only the base header was copied, so its size field must match for the palette offset to
        // hold.
        reinterpret_cast<base::DibHeader*>(block.get())->headerSize = base::kDibHeaderSize;
        // Flips whole bytes of the copy, row padding included; the caller's pixels stay as they
        // were.
        if (invert)
            for (int64_t i = 0; i < rowBytes; ++i) bits[i] = static_cast<uint8_t>(~bits[i]);
        readable = reinterpret_cast<const base::DibHeader*>(block.get());
    }
    uint16_t units[barcode::kBarcodeSlotBytes] = {};
    barcode::BarcodeMask winner = 0;
    if (barcode::ReadBarcode(readable, mask, units, &winner) != 1) return kBarcodeNotFound;
    int n = 0;
    // Stops at the first zero unit or at kBarcodeTextMax, which leaves a place for the terminator.
    for (; n < barcode::kBarcodeTextMax && units[n] != 0; ++n) reading->text[n] = static_cast<char>(units[n]);
    reading->text[n] = '\0';
    // n is the length stored, which the name lookup needs to separate UPC-A from EAN-13.
    reading->symbology = BarcodeSymbologyName(winner, n);
    return kBarcodeRead;
}

// Clears the reading itself, since a null path, an unsupported kind or a failed load returns
// before ReadBarcodeWithMask could do so.
int ReadBarcodeFromFile(const char* path, BarcodeReading* reading) {
    if (reading == nullptr) return kBarcodeInvalid;
    *reading = BarcodeReading{};
    if (path == nullptr) return kBarcodeInvalid;
    switch (ImageFileKindOf(path)) {
        case ImageFileKind::kBmp: {
            // The record carries pointers, so the image is held in a local until the read returns.
            const base::DibImage bmp = base::ReadBmpImage(path);
            if (!bmp) return kBarcodeUnreadable;
            return ReadBarcodeFromImage(bmp.Record(), reading);
        }
        case ImageFileKind::kJpeg: {
            const base::DibImage jpeg = base::ReadJpegImage(path);
            if (!jpeg) return kBarcodeUnreadable;
            return ReadBarcodeFromImage(jpeg.Record(), reading);
        }
        case ImageFileKind::kUnsupported: break;
    }
    return kBarcodeUnreadable;
}

}  // namespace lexiscope::api
