// The 1-D barcode reader: an image is brought to one bit per pixel, up to
// three horizontal scanlines become lists of bar and space widths, every
// enabled width decoder reads each list, POSTNET is read from bar heights,
// and a vote picks the reading (image -> binarise -> scanline runs -> decoders -> text).
//
//   Driver          ReadBarcode, ScanBarcodeRows, BinarizeToPackedDib
//   Scanlines       CountRowTransitions, ExtractRowRuns
//   Width decoders  DecodeCode128, DecodeEan13Row, DecodeEan8, DecodeEanUpc,
//                   DecodeCode93, DecodeCode39Row, Decode2of5Row,
//                   DecodeInterleaved2of5Row, DecodeCodabar, DecodeMatrix2of5
//   Height decoder  DecodePostnet
//
// Notes
//  1. The reader holds no state between calls. Besides the transition table
//     (one int per row) and the binarised copy, all working storage is
//     fixed-size on the stack.
//  2. Width decoder contract: decoder(slot, score, list, count, mask) returns
//     false at once when its mask bit is clear or count is below its minimum
//     (or above kMaxRunElements); on success it writes a 0-terminated text of
//     at most kBarcodeTextMax characters into slot and a positive score, and
//     returns true. On failure score is untouched and slot may hold a partial
//     text that nothing reads. A reading longer than the slot is refused.
//  3. Pixels: rows in storage order (row 0 first); 1 bpp: a set bit is paper,
//     a clear bit ink, the most significant bit leftmost; 8 bpp: 0 is ink.
#pragma once

#include <array>
#include <cstdint>

#include "engine/base/bitmap.h"

namespace lexiscope::barcode {

// Set of symbologies to try; bit order is also the order of the decoders and
// of precedence between equal scores.
using BarcodeMask = uint16_t;
constexpr BarcodeMask kCode128 = 0x0001;
constexpr BarcodeMask kEan13 = 0x0002;  // EAN-13 and UPC-A
constexpr BarcodeMask kEan8 = 0x0004;
constexpr BarcodeMask kUpcE = 0x0008;
constexpr BarcodeMask kCode93 = 0x0010;
constexpr BarcodeMask kCode39 = 0x0020;
constexpr BarcodeMask kIndustrial2of5 = 0x0040;
constexpr BarcodeMask kInterleaved2of5 = 0x0080;
constexpr BarcodeMask kCodabar = 0x0100;
constexpr BarcodeMask kMatrix2of5 = 0x0200;
constexpr BarcodeMask kPostnet = 0x0400;
constexpr BarcodeMask kAllSymbologies = 0x07FF;
constexpr int kWidthDecoders = 10;

// Bar and space widths of one scanline, bar first, with its element count.
constexpr int kMaxRunElements = 420;
using BarcodeRunList = std::array<int32_t, kMaxRunElements>;

// One decoder's reading: a 0-terminated ASCII text of at most 39 characters.
constexpr int kBarcodeSlotBytes = 40;
constexpr int kBarcodeTextMax = kBarcodeSlotBytes - 1;
using BarcodeSlot = std::array<char, kBarcodeSlotBytes>;

// Reads one barcode from a packed image (header, palette of 2^bpp entries up
// to 8 bpp, rows, in one block; the block is only read). Images of another
// depth than 1 bpp are binarised into a temporary copy, freed before return.
//   image   the header of the packed image; null gives 0
//   mask    the symbologies to try
//   out     receives the text as 16-bit units and a 0 unit (room for 40 units);
//           untouched when nothing is read
//   winner  when not null, receives the mask bit of the decoder that won
// Returns 1 when a barcode was read, 0 otherwise (also when the binarisation
// fails: the reader never reads a missing image).
int ReadBarcode(const base::DibHeader* image, BarcodeMask mask, uint16_t* out, BarcodeMask* winner = nullptr);

// Chooses the scanlines of a 1- or 8-bpp image, runs the decoders and votes.
//   text    at least 40 bytes; receives the winning slot (cleared to zero when
//           the scan ran but nothing won)
//   winner  when not null, receives the winning decoder's mask bit (0 for none)
// Returns true when a reading was chosen.
bool ScanBarcodeRows(const base::BITMAPPTR& image, char* text, BarcodeMask mask, BarcodeMask* winner = nullptr);

// Colour changes from the first ink pixel of stored row to its end, 0-420;
// 0 for depths other than 1 and 8, for a row outside the image or without ink.
int CountRowTransitions(const base::BITMAPPTR& image, int row);

// The bar and space widths of stored row after its leading paper, cleared
// first; at most kMaxRunElements (the run in progress is then dropped); the
// trailing paper is not kept. A row without ink gives one element of width 0.
void ExtractRowRuns(const base::BITMAPPTR& image, BarcodeRunList& list, int* count, int row);

// Binarises a packed image of 1, 8, 24 or 32 bpp with the image tools'
// binariser (BinarizeWithImageTools) into a new 1-bpp packed block whose
// header is stored in *out (the caller frees the block; ink is a clear bit).
// Returns 0, or -1 when the binarisation reports a failure: the image is
// refused (other depths, more than kMaxDibPixels pixels) or memory runs out
// (*out null).
int BinarizeToPackedDib(const base::DibHeader* image, base::DibHeader** out);

// Width decoders (contract in note 2).
bool DecodeCode128(BarcodeSlot& slot, int* score, const BarcodeRunList& list, int count, BarcodeMask mask);
bool DecodeEan13Row(BarcodeSlot& slot, int* score, const BarcodeRunList& list, int count, BarcodeMask mask);
bool DecodeEan8(BarcodeSlot& slot, int* score, const BarcodeRunList& list, int count, BarcodeMask mask);
bool DecodeEanUpc(BarcodeSlot& slot, int* score, const BarcodeRunList& list, int count, BarcodeMask mask);
bool DecodeCode93(BarcodeSlot& slot, int* score, const BarcodeRunList& list, int count, BarcodeMask mask);
bool DecodeCode39Row(BarcodeSlot& slot, int* score, const BarcodeRunList& list, int count, BarcodeMask mask);
bool Decode2of5Row(BarcodeSlot& slot, int* score, const BarcodeRunList& list, int count, BarcodeMask mask);
bool DecodeInterleaved2of5Row(BarcodeSlot& slot, int* score, const BarcodeRunList& list, int count,
                              BarcodeMask mask);
bool DecodeCodabar(BarcodeSlot& slot, int* score, const BarcodeRunList& list, int count, BarcodeMask mask);
bool DecodeMatrix2of5(BarcodeSlot& slot, int* score, const BarcodeRunList& list, int count, BarcodeMask mask);

// POSTNET, read from bar heights over the whole image (1 or 8 bpp): true with
// the reading of two agreeing scanlines in slot and its score.
bool DecodePostnet(const base::BITMAPPTR& image, BarcodeSlot& slot, int* score, BarcodeMask mask);

}  // namespace lexiscope::barcode
