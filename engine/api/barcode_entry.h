// The engine's barcode entry: reads one 1-D barcode from an image record or a
// BMP/JPEG file through the barcode reader (engine/barcode) with every
// symbology enabled, and names the symbology that was read.
//
//   ReadBarcodeFromImage, ReadBarcodeFromFile, BarcodeSymbologyName
//   ReadBarcodeWithMask                  the same with a chosen set of symbologies
//   ReadBarcode                          the OCR bridge's call: text as 16-bit units
#pragma once

#include <cstdint>

#include "engine/base/bitmap.h"

namespace lexiscope::api {

// Results of the barcode entry (0 read; negative: nothing read).
enum BarcodeStatus : int {
    kBarcodeRead = 0,
    kBarcodeInvalid = -1,      // no image or no result record, or out of memory
    kBarcodeUnreadable = -2,   // the file cannot be read as BMP or JPEG, or its depth is not supported
    kBarcodeNotFound = -4,     // no barcode was read
};

// A reading: the text (at most 39 ASCII characters) and the symbology's name.
struct BarcodeReading {
    char text[40] = {};
    const char* symbology = "";  // static text, "" when nothing was read
};

// Reads a barcode from an image record (1, 8, 24 or 32 bpp; a 1-bpp
// image is read with its palette's darker entry as ink). The record is only
// read. Returns a BarcodeStatus; *reading is filled on kBarcodeRead and
// cleared otherwise.
int ReadBarcodeFromImage(const base::BITMAPPTR& image, BarcodeReading* reading);

// As ReadBarcodeFromImage, trying only the symbologies of `mask` (bit 0
// Code 128, 1 EAN-13/UPC-A, 2 EAN-8, 3 UPC-E, 4 Code 93, 5 Code 39, 6
// Industrial 2 of 5, 7 Interleaved 2 of 5, 8 Codabar, 9 Matrix 2 of 5, 10 POSTNET).
int ReadBarcodeWithMask(const base::BITMAPPTR& image, uint16_t mask, BarcodeReading* reading);

// The bridge's barcode call: reads `image` (only read, never released) with
// the symbologies of `mask` and writes the text widened to 16-bit units with
// a 0 unit after it into `out` (room for 40 units). Returns 1 when a barcode
// was read, 0 otherwise (also for a null image or output; `out` is then untouched).
int ReadBarcode(const base::BITMAPPTR* image, uint16_t mask, uint16_t* out);

// As ReadBarcodeFromImage for a BMP file (".bmp") or a JPEG file (".jpg" or
// no extension), read as grey.
int ReadBarcodeFromFile(const char* path, BarcodeReading* reading);

// "Code 128", "EAN-13", "UPC-A", ... for the reader's winning mask bit; EAN-13
// readings of 12, 14 or 17 digits (first digit 0 dropped) are "UPC-A".
// "" for 0 or an unknown bit.
const char* BarcodeSymbologyName(uint16_t bit, int textLength);

}  // namespace lexiscope::api
