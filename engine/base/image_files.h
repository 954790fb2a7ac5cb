// Image files: BMP files read and written, JPEG files and memory buffers
// decoded and encoded through libjpeg. This is where every image enters the
// engine's road (image -> binarise -> lines -> glyphs -> classes -> words).
//
//   ReadBmpImage, ReadJpegImage,        BMP file, JPEG file or bytes -> owning
//   ReadJpegImageMemory                 DibImage (JPEG as 8-bit grey), with the
//                                       reason of a failure: what every road reads
//   ReadBmpFile, ReadBmpMemory          BMP file or bytes -> the caller's record
//   ReadJpegFile, ReadJpegMemory,       JPEG file or bytes at any scale, grey or
//   ReadJpegMemoryInto, FreeJpegImage   colour -> new heap record or the caller's
//                                       record; release
//   WriteBmpFile                        engine image record -> BMP file
//   WriteJpegFile, WriteJpegMemory      8-bit grey or 24-bit image -> JPEG
//   JpegErrorExit                       libjpeg error exit back to the running call
//   FreeIfAny, IsIdentityGreyPalette,   small helpers beside the coders
//   SwapRedBlueInRow
//
// Notes:
//  1. Every reader checks the header against the bytes it was given before it
//     allocates: dimensions, depth, compression, offsets, and at most
//     kMaxImagePixels pixels, sizes computed in 64 bits.
//  2. libjpeg errors return to a recovery point inside the running call, which
//     releases the decompressor or compressor, the file and every block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/base/bitmap.h"
#include "engine/base/dib.h"
#include "engine/base/dib_image.h"

struct jpeg_common_struct;

namespace lexiscope::base {

// Largest image (width x height) any image-file reader accepts.
constexpr int64_t kMaxImagePixels = kMaxDibPixels;

// Results of the BMP readers.
enum BmpReadStatus : int {
    kBmpReadOk = 0,
    kBmpCannotOpen = -1,      // the file cannot be opened (or no bytes were given)
    kBmpNotBmp = -2,          // not "BM", or a header the engine does not read
    kBmpNoMemory = -3,        // out of memory, or more than kMaxImagePixels pixels
    kBmpPaletteMissing = -4,  // the file ends inside the palette
    kBmpRowsShort = -6,       // the file ends before all rows
};

// Results of the BMP writer.
enum BmpWriteStatus : int {
    kBmpWriteOk = 0,
    kBmpWriteNoImage = -1,      // no image, or a header that does not describe one
    kBmpWriteCannotCreate = -2, // the file cannot be created or written (partial file removed)
};

// Reads the BMP file at path into *record (one malloc'd block; release with
// FreeDib). Accepts 1, 4, 8, 16, 24 and 32 bits per pixel, uncompressed (or
// bit fields for 16 and 32), bottom-up or top-down; the record always holds
// bottom-up rows, a positive height, a 40-byte header and 2^bpp palette
// entries up to 8 bpp (colours used keeps the file's value). Returns a
// BmpReadStatus; on kBmpPaletteMissing and kBmpRowsShort the record is
// cleared, on the other failures it is left as it was.
int ReadBmpFile(const char* path, BITMAPPTR* record);

// As ReadBmpFile over size bytes at data (kBmpCannotOpen for null data).
int ReadBmpMemory(const uint8_t* data, size_t size, BITMAPPTR* record);

// Writes image as a BMP file at path: the 14-byte file header, the record's
// 40 header bytes unchanged, 2^bpp palette entries below 16 bpp, then
// stride x abs(height) row bytes. Returns a BmpWriteStatus.
int WriteBmpFile(const char* path, BITMAPPTR image);

// Quality of every JPEG the engine encodes (baseline).
constexpr int kJpegQuality = 75;

// Decodes the JPEG file at path into a new heap record (release with
// FreeJpegImage). scaleDenom is libjpeg's scale denominator (1 full size);
// a non-zero grey flag gives an 8-bit grey image with the grey-ramp palette,
// otherwise 1 component gives 8 bpp grey and 3 or 4 components 24 bpp in
// blue-green-red order; resolution fields kJpegPixelsPerMetre. Returns null
// on any failure.
BITMAPPTR* ReadJpegFile(const char* path, int32_t scaleDenom, uint8_t grey);

// As ReadJpegFile over size bytes at data; null for null or empty data.
BITMAPPTR* ReadJpegMemory(const uint8_t* data, size_t size, int32_t scaleDenom, uint8_t grey);

// As ReadJpegMemory but fills the caller's record; returns its block (the
// header pointer) or null, the record then left as it was.
void* ReadJpegMemoryInto(BITMAPPTR* record, const uint8_t* data, size_t size, int32_t scaleDenom, uint8_t grey);

// Scans a progressive JPEG may have; a decode stops with kTooManyScans beyond.
constexpr int kMaxJpegScans = 100;
// Memory libjpeg may use for its own buffers during one decode.
constexpr long kMaxJpegWorkBytes = 512L * 1024 * 1024;

// What a JPEG decode found.
enum class JpegProblem {
    kNone,
    kCannotOpen,    // the file cannot be opened (or is not a regular file)
    kUnreadable,    // not a JPEG, or damaged data libjpeg cannot read past
    kEndedEarly,    // decoded, but the data ended before the picture (rows filled with grey);
                    // or a progressive file too short for the blocks it claims (refused before decoding)
    kTooManyScans,  // more than kMaxJpegScans scans
    kTooLarge,      // more than kMaxImagePixels pixels (refused before decoding)
    kNoMemory,      // no memory, or more than kMaxJpegWorkBytes of libjpeg buffers
};

// Reads the BMP file at path; an empty image on failure, *status (if given)
// then holding the BmpReadStatus.
DibImage ReadBmpImage(const char* path, int* status = nullptr);

// Rows of a picture a caller will read, in the record's bottom-up numbering
// (0 = the bottom row), both ends included. All rows when first > last.
struct RecordRowSpan {
    int32_t first = 0;
    int32_t last = -1;
};

// As ReadBmpImage, but when the picture has 24 or 32 bits per pixel only the
// rows pickRows names (given the picture's width and height) are read from the
// file; the record still has every row, the others left zero and untouched
// (the block is allocated zeroed, so rows never read cost no memory). Other
// depths are read whole: their rows may be rewritten as a whole afterwards.
DibImage ReadBmpImageRows(const char* path, RecordRowSpan (*pickRows)(int32_t width, int32_t height, const void* context),
                          const void* context, int* status = nullptr);

// As ReadBmpImageRows, but a picture of 24 or 32 bits per pixel becomes an
// 8-bit grey record (grey ramp palette, the file's resolutions): each row
// picked is made grey as CropDibToGrey makes it, through a buffer of a few
// rows, so that the colour rows are never held whole; the other rows are left
// zero and untouched. Other depths are read as ReadBmpImageRows reads them.
DibImage ReadBmpImageRowsAsGrey(const char* path,
                                RecordRowSpan (*pickRows)(int32_t width, int32_t height, const void* context),
                                const void* context, int* status = nullptr);

// Decodes the JPEG file at path at full size into 8-bit grey (CMYK and YCCK
// pictures included). An empty image on failure; *problem (if given) says why,
// or kEndedEarly for a picture whose data ended early (the image is then
// returned with its missing rows grey: the caller decides whether to use it).
DibImage ReadJpegImage(const char* path, JpegProblem* problem = nullptr);
// As ReadJpegImage, but only the scanlines of the rows pickRows names (given
// the picture's width and height, as for ReadBmpImageRows) are decoded in full;
// libjpeg passes over the others (the last one excepted, so that the file is
// still read to its end and a cut file is still told). The other rows are left
// zero and untouched.
DibImage ReadJpegImageRows(const char* path, RecordRowSpan (*pickRows)(int32_t width, int32_t height, const void* context),
                           const void* context, JpegProblem* problem = nullptr);
// As ReadJpegImage over size bytes at data.
DibImage ReadJpegImageMemory(const uint8_t* data, size_t size, JpegProblem* problem = nullptr);

// Frees a record from ReadJpegFile or ReadJpegMemory: its block, then the record.
void FreeJpegImage(BITMAPPTR* record);

// Encodes a packed image (header, palette, rows in one block) as a JPEG file
// at path: an 8-bit image with the 256-entry identity grey palette becomes a
// grey JPEG, a 24-bit image without palette an RGB JPEG; anything else is
// refused. Returns 1 written, 0 refused or failed (no file is left behind).
int WriteJpegFile(const PackedDib* image, const char* path);

// As WriteJpegFile into out, which holds capacity bytes. Returns the number of
// bytes written, or 0 when refused, failed, or the JPEG does not fit.
size_t WriteJpegMemory(const PackedDib* image, uint8_t* out, size_t capacity);

// libjpeg error exit used by every reader and writer here: formats the
// library's message into the call's work state and returns to its recovery point.
[[noreturn]] void JpegErrorExit(jpeg_common_struct* cinfo);

// Frees pointer when it is not null.
void FreeIfAny(void* pointer);

// 1 when header (at the start of block) has at least one palette entry
// (colours used) and every entry i holds (i, i, i); 0 otherwise or for null.
int IsIdentityGreyPalette(const void* block, const DibHeader* header);

// For an image without palette, swaps bytes 0 and 2 of every whole 3-byte
// pixel among the first min(length, stride) bytes of row. Nothing for a null row.
void SwapRedBlueInRow(uint8_t* row, int64_t length, const DibHeader* header, int64_t stride);

}  // namespace lexiscope::base
