// Operations on the engine image record (BITMAPPTR, bitmap.h): every image on
// the road image -> binarise -> lines is made, cropped, converted to grey,
// copied, reduced and freed here; the 1-bit area helpers whiten parts of block
// images before page recognition reads them.
//
//   Creation and release   CreateDib, InitDib, InitDibHeader, CreatePackedDib, FreeDib, FreeDibBlock,
//                          CopyPixelsToDib(Checked), PackPixelsAsDib(OrNull),
//                          DuplicatePackedDib(Recomputed), DuplicateDib, CopyDibBits
//   Cropping, conversion   CropDib, CropDibConvert, CropDibToGrey, CropDib565ToGrey,
//                          DibToGrey, ReduceDib
//   Header helpers         DibHeaderPointer .. AllocDibForDepth, CopyOutBounded, CopyIfAny
//   1-bit area helpers     WhitenBitRect, RestoreBitRect, CopyBitRect, EraseBlockOverlaps,
//                          HalveBlockRecord, CropBlockImage, WhitenBitRectRagged,
//                          WhitenBitRectExceptBoxes, WhitenBitRectExceptBoxesShifted
//
// Notes
//  1. All of an image lives in one malloc block: header, palette, rows. Freeing
//     the header pointer (FreeDib) releases the whole image.
//  2. Sizes are computed in 64 bits. The allocators refuse widths or heights
//     below 1 and images of more than kMaxDibPixels pixels.
//  3. Crops do not clip: the caller clamps the region to the image. A region
//     that is empty or reaches outside the source is refused.
#pragma once

#include <cstdint>

#include "engine/base/bitmap.h"
#include "engine/base/da_records.h"
#include "engine/base/rect16.h"

namespace lexiscope::base {

// A packed image: the block of a BITMAPPTR handed around by the address of its
// header (header, then 2^bpp palette entries up to 8 bpp, then the rows).
// Released with free().
using PackedDib = DibHeader;

// Inclusive rectangle in top-down pixel coordinates.
struct ImageRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
static_assert(sizeof(ImageRect) == 16, "ImageRect is four i32");

// Largest image (width x height) the allocators accept.
constexpr int64_t kMaxDibPixels = 100'000'000;
// Resolution field JPEG input stores (pixels per metre, 72 dpi).
constexpr int32_t kJpegPixelsPerMetre = 2835;

// ---------------------------------------------------------------------------
// Creation and release
// ---------------------------------------------------------------------------

// Allocates a white image (all row bytes 0xFF) of the given size and depth
// (1, 2, 4, 8, 16, 24 or 32 bpp) in one new block and points dib at it. The
// palette is black/white for 1 bpp, the grey ramp for 8 bpp. The resolution
// fields take the numbers given. Returns false (dib->header null, the other
// pointers untouched) when memory runs out or the size or depth is refused.
// The caller releases the image with FreeDib.
bool CreateDib(BITMAPPTR* dib, int32_t width, int32_t height, int bitsPerPixel, int32_t xResolution,
               int32_t yResolution);

// As CreateDib, returning 1 or 0. With allocate 0 nothing is allocated: the
// block dib->header already points to (at least 40 + 4 x entries + stride x
// height bytes, owned by the caller) is filled and the palette and bits
// pointers are set into it. Reserved palette bytes are 0.
int InitDib(BITMAPPTR* dib, int32_t width, int32_t height, int bitsPerPixel, int32_t xResolution,
            int32_t yResolution, int allocate);

// InitDib with allocate 0 that writes the header and palette only: the rows of
// the block are left as they are, for a caller that writes every row byte
// itself. Returns 1, or 0 when the size or depth is refused.
int InitDibHeader(BITMAPPTR* dib, int32_t width, int32_t height, int bitsPerPixel, int32_t xResolution,
                  int32_t yResolution);

// As CreateDib, with the new block cleared to zero before it is filled.
bool CreatePackedDib(BITMAPPTR* dib, int32_t width, int32_t height, int bitsPerPixel, int32_t xResolution,
                     int32_t yResolution);

// Frees the image block (when dib->header is set) and clears all three
// pointers. A null dib is ignored.
void FreeDib(BITMAPPTR* dib);

// Frees the block only when dib->bits is set, then clears the record.
void FreeDibBlock(BITMAPPTR* dib);

// CreateDib at the engine resolution, then copies stride x height bytes of
// ready-made bottom-up rows from sourceRows. Returns 1; 0 when sourceRows is
// null, reserved is not 0, or the image cannot be made.
int CopyPixelsToDib(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* sourceRows, BITMAPPTR* dib,
                    int reserved);

// Sets *error to 0, then CopyPixelsToDib. Returns 0 only for a null source, else 1.
int CopyPixelsToDibChecked(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* sourceRows,
                           BITMAPPTR* dib, int reserved, int* error);

// Sets *out to null, makes a zeroed packed image at the engine resolution and
// copies stride x height bytes of bottom-up rows into it; *out receives the
// block (caller frees it with free). Returns 1; 0 when sourceRows is null,
// reserved is not 0 or memory runs out.
int PackPixelsAsDib(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* sourceRows, PackedDib** out,
                    int reserved);

// Sets *error to 0 and returns the PackPixelsAsDib block, or null.
PackedDib* PackPixelsAsDibOrNull(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* sourceRows,
                                 int unused, int* error);

// Copies a packed image (40 + 4 x 2^bpp up to 8 bpp + image-size bytes) into a
// new zeroed block handed out through *out (set to null first). Returns 1; 0
// for a null source, reserved not 0 or no memory.
int DuplicatePackedDib(PackedDib** out, const PackedDib* source, int reserved);

// Sets *error to 0, rewrites the source's image-size field as stride x height
// and returns the DuplicatePackedDib copy (null on failure).
PackedDib* DuplicatePackedDibRecomputed(PackedDib* source, int unused, int* error);

// Copies an image (header, colours-used palette entries, image-size bytes of
// rows) into a new block (allocate 1) or into the block target->header already
// points to (allocate 0). Returns 0 only when allocation fails (or the source
// is missing), else 1.
int DuplicateDib(const BITMAPPTR* source, BITMAPPTR* target, int allocate);

// Copies the target's image-size bytes of rows from source to target.
void CopyDibBits(const BITMAPPTR* source, BITMAPPTR* target);

// ---------------------------------------------------------------------------
// Cropping and conversion
// ---------------------------------------------------------------------------

// New image of the top-down rectangle rect of a source given as raw bottom-up
// rows (sourceWidth x sourceHeight, 1, 8, 16 or 24 bpp), at the engine
// resolution, into *out. Returns true; false when memory runs out, the region
// is refused or the depth is not supported (nothing is allocated then).
bool CropDib(int32_t sourceWidth, int32_t sourceHeight, int bitsPerPixel, const uint8_t* sourceRows, BITMAPPTR* out,
             ImageRect rect);

// Same-depth copy of the y-up region of a 1, 8, 24 or 32-bit source with
// InitDib (source resolutions, the caller's allocate flag). A white-first 1-bit
// palette is normalised to black-first by inverting the bits; an 8-bit result
// gets the grey ramp. Returns 1; 0 when InitDib fails, the region is refused
// or the depth is not supported.
int CropDibConvert(const BITMAPPTR* source, BITMAPPTR* out, Rect16 region, int unused, int allocate);

// 8-bit grey copy of the y-up region of a 16 (5-5-5), 24 (B,G,R) or 32-bit
// (R,G,B,x) source; red weighs 5/16, green 9/16, blue 2/16. With allocate 0 the
// block out->header points to is reused (rows not whitened first). Returns 1;
// 0 when allocation fails or the region is refused. Another source depth
// gives 1 with the output left as initialised.
int CropDibToGrey(const BITMAPPTR* source, BITMAPPTR* out, Rect16 region, int unused, int allocate);

// The grey CropDibToGrey makes of `width` pixels of one 24 (B,G,R) or 32-bit
// (R,G,B,x) row, written to out; false (nothing written) for another depth.
bool RowToGrey(const uint8_t* row, int bitsPerPixel, int32_t width, uint8_t* out);

// 8-bit grey copy of the region of a 16-bit 5-6-5 source. Returns 1; 0 for any
// other depth, a refused region or no memory.
int CropDib565ToGrey(const BITMAPPTR* source, BITMAPPTR* out, Rect16 region, int unused, int allocate);

// Whole-image form of CropDibToGrey.
int DibToGrey(const BITMAPPTR* source, BITMAPPTR* out, int allocate);

// Reduces a 1-bit image by *factor (1, 2, 4 or 8; 0 chooses by pixel count and
// writes the choice back): an output pixel is ink when its f x f cell holds at
// least the threshold of ink pixels given by inkShareTenths (tenths of the
// cell; 0 means one pixel). Writes the padding bits of the source's rows.
// Returns 1; -2 when memory runs out; -1 for a bad factor or a source that
// is not 1 bpp.
int ReduceDib(BITMAPPTR* source, BITMAPPTR* out, int unused, int16_t* factor, int inkShareTenths);

// ---------------------------------------------------------------------------
// Header helpers: a block and a copy of its 40-byte header
// ---------------------------------------------------------------------------

// A copy of a block's header together with the dots-per-inch values set on it.
struct DibHeaderCopy {
    DibHeader header{};
    int32_t xDpi = 0;
    int32_t yDpi = 0;
};

// The block itself.
uint8_t* DibHeaderPointer(uint8_t* block);
// block + 40 when the block exists and colours used is not 0, else null.
RgbQuad* DibPalettePointer(uint8_t* block, const DibHeader& header);
// block + header size + 4 x colours used; null for a null block.
uint8_t* DibBitsPointer(uint8_t* block, const DibHeader& header);
// 4 x colours used.
uint32_t DibPaletteSize(const DibHeader& header);
// header size + image size + 4 x colours used.
uint64_t DibTotalSize(const DibHeader& header);

// Walks the rows from the top row of the picture (the last stored row) down.
struct DibRowIterator {
    int32_t row = 0;       // rows visited so far
    int32_t rowsLeft = 0;  // rows after the current one
    uint8_t* pointer = nullptr;
};
// Starts at the last stored row of the block's bits (null for a null block).
DibRowIterator DibRowIteratorBegin(uint8_t* block, const DibHeader& header, int32_t stride);
// Steps one row down when rows are left and returns true; otherwise false
// (the count still drops by one).
bool DibRowIteratorNext(DibRowIterator& it, int32_t stride);

// Entry i of the colours-used entries gets grey (255 / (n - 1)) x i.
void FillGreyPalette(uint8_t* block, const DibHeader& header);

// For i < min(count, colours used), palette entry i = (blue[i], green[i], red[i]).
// A null green map means red, a null blue map means green. Nothing happens when
// the block or red is null or either count is 0.
void SetPaletteFromColourMaps(uint8_t* block, const DibHeader& header, int count, const uint8_t* red,
                              const uint8_t* green, const uint8_t* blue);

// Keep dpi beside the header and set the pixels-per-metre field to
// floor(dpi x 10000 / 254 + 0.5).
void SetDibXResolutionDpi(DibHeaderCopy& copy, int32_t dpi);
void SetDibYResolutionDpi(DibHeaderCopy& copy, int32_t dpi);

// Fills *header for an image of width x height at depth rounded up to 1, 4, 8
// or 24 bpp (resolutions 2835) and reports the row stride in *stride. Returns
// a new unfilled malloc block of 40 + 4 x colours + image size bytes (caller
// frees it), or null when memory runs out or the size is refused.
uint8_t* AllocDibForDepth(int32_t width, int32_t height, int depth, DibHeader* header, int32_t* stride);

// Copies min(length, limit) bytes (limit when length is negative) into
// destination when it is given; returns that count either way.
int64_t CopyOutBounded(void* destination, const void* source, int64_t length, int64_t limit);

// Copies length bytes when destination is set and length is positive.
void CopyIfAny(void* destination, const void* source, int64_t length);

// ---------------------------------------------------------------------------
// 1-bit area helpers (rows are stored-row indices, columns pixel indices,
// all inclusive)
// ---------------------------------------------------------------------------

// Columns x0..x1 of stored rows r0..r1.
struct BitRect {
    int32_t x0;
    int32_t r0;
    int32_t x1;
    int32_t r1;
};

// A box of a singly linked list of boxes to spare.
struct BitBox {
    int32_t x0;
    int32_t r0;
    int32_t x1;
    int32_t r1;
    const BitBox* next;
};

// Sets every bit of the rectangle (background) in rows of the given stride.
void WhitenBitRect(uint8_t* rows, int32_t stride, BitRect rect);

// Copies the whole bytes x0 / 8 .. x1 / 8 of rows r0..r1 from saved.
void RestoreBitRect(uint8_t* rows, const uint8_t* saved, int32_t stride, BitRect rect);

// Sets the target bit at (x - x0, row - r0) for every set source bit of the
// rectangle. The target is expected cleared and large enough.
void CopyBitRect(const BITMAPPTR* source, BITMAPPTR* target, BitRect rect);

// Whitens the overlaps of neighbouring blocks on a block image (kind 0), then
// restores the kind-1 entries from a copy. doubled: the block image was made
// at double size. Returns 0; -12 when the image is not 1 bpp; -2 when memory
// runs out (before any pixel changes).
int EraseBlockOverlaps(BITMAPPTR* blockImage, int doubled, const DaBlockRecord& block,
                       const DaOverlapRecord* overlaps);

// When flag is set, halves the block's edges and typical size and the edges of
// each of its overlap entries, in place. Returns 0.
int HalveBlockRecord(int flag, DaBlockRecord* block, DaOverlapRecord* overlaps);

// Makes *out a new 1-bit image of the block's rectangle of the page (page
// header and palette), then erases the neighbours' overlaps. Returns 0; -12
// when the page is not 1 bpp; -2 when memory runs out. The caller frees *out.
int CropBlockImage(const BITMAPPTR* page, BITMAPPTR* out, const DaBlockRecord& block,
                   const DaOverlapRecord* overlaps);

// Row j of the rectangle is whitened from x0 over lengths[j] pixels, clipped to x1.
void WhitenBitRectRagged(uint8_t* rows, int32_t stride, BitRect rect, const int32_t* lengths);

// Whitens the rectangle except the 8-pixel cells (row, byte) covered by the
// boxes that lie wholly inside it. Returns false (nothing changed) when the
// cell map cannot be allocated.
bool WhitenBitRectExceptBoxes(uint8_t* rows, int32_t stride, BitRect rect, const BitBox* boxes);

// As WhitenBitRectExceptBoxes for boxes given in top-down page coordinates:
// each box is doubled when doubled is set, must lie inside bounds, and is
// moved into the block's stored rows by the block rectangle (top-down page
// pixels, inclusive) before it spares cells of toWhiten.
bool WhitenBitRectExceptBoxesShifted(uint8_t* rows, int32_t stride, BitRect bounds, const BitBox* boxes,
                                     BitRect toWhiten, ImageRect blockRect, int doubled);

}  // namespace lexiscope::base
