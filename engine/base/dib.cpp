// Creation, copying and release of the engine image record, and the header
// helpers the image-file readers use. Every image the engine makes or wraps
// starts here before it is cropped, binarised and handed to layout analysis.
//
//   Block planning     PlanDib, FillDibBlock (shared with rotation)
//   Creation           CreateDib, InitDib, CreatePackedDib, CopyPixelsToDib, PackPixelsAsDib
//   Copies             DuplicatePackedDib, DuplicatePackedDibRecomputed, DuplicateDib, CopyDibBits
//   Release            FreeDib, FreeDibBlock
//   Header helpers     DibHeaderPointer .. AllocDibForDepth, CopyOutBounded, CopyIfAny
#include "engine/base/dib.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/base/dib_internal.h"
#include "engine/base/file_map.h"

namespace lexiscope::base {

namespace detail {

namespace {
// Background value of every row byte of a new image.
constexpr uint8_t kWhiteByte = 0xFF;
}  // namespace

// Depths with a known row layout. PlanDib refuses every other depth before any size is computed
// from it.
bool IsAllocatableDepth(int bitsPerPixel) {
    switch (bitsPerPixel) {
        case 1: case 2: case 4: case 8: case 16: case 24: case 32:
            return true;
        default:
            return false;
    }
}

bool PlanDib(int64_t width, int64_t height, int bitsPerPixel, DibPlan* plan) {
    if (width < 1 || height < 1 || !IsAllocatableDepth(bitsPerPixel)) return false;
    // Each side is checked before the product, so width * height is at most 10^16 and cannot
    // overflow 64 bits. A width of 20000 with a height of 5000 is exactly the limit and passes;
    // one more row is refused.
    if (width > kMaxDibPixels || height > kMaxDibPixels || width * height > kMaxDibPixels) return false;
    plan->entries = DibPaletteEntries(bitsPerPixel);
    plan->stride = DibRowStride(width, bitsPerPixel);
    plan->imageSize = plan->stride * height;
    // The layout is fixed as header, full palette, rows. PointRecordInto finds the rows from the
    // same entry count, so the two must change together.
    plan->blockSize = kDibHeaderSize + 4 * plan->entries + plan->imageSize;
    return true;
}

void FillDibBlock(uint8_t* block, const DibPlan& plan, int32_t width, int32_t height, int bitsPerPixel,
                  int32_t xResolution, int32_t yResolution, bool whiten) {
    DibHeader header{};
    header.headerSize = kDibHeaderSize;
    header.width = width;
    header.height = height;
    header.planes = 1;
    header.bitsPerPixel = static_cast<uint16_t>(bitsPerPixel);
    header.compression = 0;
    header.imageSize = static_cast<uint32_t>(plan.imageSize);
    header.xPixelsPerMetre = xResolution;
    header.yPixelsPerMetre = yResolution;
    header.coloursUsed = static_cast<uint32_t>(plan.entries);
    header.importantColours = 0;
    // The header is built in a local and copied over whatever the block held, so a reused block
    // keeps no old field.
    std::memcpy(block, &header, sizeof header);

    // Palette: black then white for 1 bpp, an even grey ramp otherwise (for
    // 8 bpp entry i is exactly (i, i, i)).
    RgbQuad* palette = reinterpret_cast<RgbQuad*>(block + kDibHeaderSize);
    // Depths without a palette skip this, which also keeps the divisor above zero. At 4 bpp there
    // are 16 entries, so the step is 255 / 15 = 17 and the levels run 0, 17, 34 up to 255; at 1
    // bpp the step is 255.
    if (plan.entries > 1) {
        const int step = 255 / static_cast<int>(plan.entries - 1);
        for (int64_t i = 0; i < plan.entries; ++i) {
            const auto level = static_cast<uint8_t>(step * i);
            palette[i] = RgbQuad{level, level, level, 0};
        }
    }
    if (whiten) std::memset(block + kDibHeaderSize + 4 * plan.entries, kWhiteByte, static_cast<size_t>(plan.imageSize));
}

// Takes no ownership and writes nothing to the block. With no entries, palette and bits are the
// same address, so a non-null palette does not prove that the image has one.
void PointRecordInto(BITMAPPTR* dib, uint8_t* block, int64_t entries) {
    dib->header = reinterpret_cast<DibHeader*>(block);
    dib->palette = reinterpret_cast<RgbQuad*>(block + kDibHeaderSize);
    dib->bits = block + kDibHeaderSize + 4 * entries;
}

// A negative height, the usual mark of a top-down bitmap, is refused here, so code behind this
// test may treat rows as stored bottom-up.
bool IsUsableRecord(const BITMAPPTR* dib) {
    return dib != nullptr && dib->header != nullptr && dib->bits != nullptr && dib->header->width > 0 &&
           dib->header->height > 0;
}

// The region is y-up, so bottom is the smaller row number. Edges are inclusive: in an image 100
// pixels wide, right may be 99 but not 100, and left equal to right is one column.
bool RegionInside(const Rect16& region, const DibHeader& header) {
    return region.left >= 0 && region.bottom >= 0 && region.left <= region.right && region.bottom <= region.top &&
           region.right < header.width && region.top < header.height;
}

}  // namespace detail

using detail::DibPlan;

namespace {

// Allocates (or reuses) and fills an image block; shared by the creators.
int MakeDib(BITMAPPTR* dib, int32_t width, int32_t height, int bitsPerPixel, int32_t xResolution,
            int32_t yResolution, bool allocate, bool zeroFirst, bool whiten) {
    if (dib == nullptr) return 0;
    DibPlan plan;
    if (!detail::PlanDib(width, height, bitsPerPixel, &plan)) {
        // Only the allocating form clears the header, so that a later FreeDib has nothing to free.
        // In the reusing form the header is the caller's own block and must not be lost.
        if (allocate) dib->header = nullptr;
        return 0;
    }
    uint8_t* block;
    // The record is overwritten without freeing what it held, so an image already in dib must be
    // released before it is created anew.
    if (allocate) {
        block = static_cast<uint8_t*>(zeroFirst ? std::calloc(1, static_cast<size_t>(plan.blockSize))
                                                : std::malloc(static_cast<size_t>(plan.blockSize)));
        if (block == nullptr) {
            dib->header = nullptr;
            return 0;
        }
    } else {
        // The block's capacity cannot be checked here; the caller must have sized it for this
        // width, height and depth.
        block = reinterpret_cast<uint8_t*>(dib->header);
        if (block == nullptr) return 0;
    }
    // A whitened block is written whole: its pages are backed at once.
    if (allocate && whiten) (void)PrefaultForWrite(block, static_cast<size_t>(plan.blockSize));
    // The block is filled before the pointers are set, so a record is redirected only to a block
    // with a valid header.
    detail::FillDibBlock(block, plan, width, height, bitsPerPixel, xResolution, yResolution, whiten);
    detail::PointRecordInto(dib, block, plan.entries);
    return 1;
}

// Bytes of a packed block: 40 + palette (2^bpp up to 8 bpp) + image size.
int64_t PackedBlockSize(const DibHeader& header) {
    // The palette is counted from the depth, not from the colours-used field, which matches blocks
    // laid out by PlanDib. An 8 bpp image takes 40 + 1024 bytes plus its rows even if it uses
    // fewer colours.
    return kDibHeaderSize + 4 * int64_t{DibPaletteEntries(header.bitsPerPixel)} + int64_t{header.imageSize};
}

}  // namespace

bool CreateDib(BITMAPPTR* dib, int32_t width, int32_t height, int bitsPerPixel, int32_t xResolution,
               int32_t yResolution) {
    // The last three arguments are allocate, zeroFirst and whiten.
    return MakeDib(dib, width, height, bitsPerPixel, xResolution, yResolution, true, false, true) == 1;
}

int InitDib(BITMAPPTR* dib, int32_t width, int32_t height, int bitsPerPixel, int32_t xResolution,
            int32_t yResolution, int allocate) {
    return MakeDib(dib, width, height, bitsPerPixel, xResolution, yResolution, allocate != 0, false, true);
}

int InitDibHeader(BITMAPPTR* dib, int32_t width, int32_t height, int bitsPerPixel, int32_t xResolution,
                  int32_t yResolution) {
    return MakeDib(dib, width, height, bitsPerPixel, xResolution, yResolution, false, false, false);
}

bool CreatePackedDib(BITMAPPTR* dib, int32_t width, int32_t height, int bitsPerPixel, int32_t xResolution,
                     int32_t yResolution) {
    return MakeDib(dib, width, height, bitsPerPixel, xResolution, yResolution, true, true, true) == 1;
}

void FreeDib(BITMAPPTR* dib) {
    if (dib == nullptr) return;
    // The header address is the start of the single malloc block; palette and bits point inside it
    // and must not be freed themselves. Clearing all three afterwards means a second call frees
    // nothing.
    if (dib->header != nullptr) std::free(dib->header);
    dib->header = nullptr;
    dib->palette = nullptr;
    dib->bits = nullptr;
}

void FreeDibBlock(BITMAPPTR* dib) {
    if (dib == nullptr) return;
    // After a failed creation bits may still be set while the header is null; free then receives
    // null and does nothing.
    if (dib->bits != nullptr) std::free(dib->header);
    *dib = BITMAPPTR{};
}

int CopyPixelsToDib(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* sourceRows, BITMAPPTR* dib,
                    int reserved) {
    if (sourceRows == nullptr || reserved != 0 || dib == nullptr) return 0;
    if (!CreateDib(dib, width, height, bitsPerPixel, kEngineResolution, kEngineResolution)) return 0;
    // The length comes from the header just made, so sourceRows must use the same row stride,
    // padding included, and the same bottom-up order.
    std::memcpy(dib->bits, sourceRows, dib->header->imageSize);
    return 1;
}

int CopyPixelsToDibChecked(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* sourceRows,
                           BITMAPPTR* dib, int reserved, int* error) {
    if (error != nullptr) *error = 0;
    if (sourceRows == nullptr) return 0;
    CopyPixelsToDib(width, height, bitsPerPixel, sourceRows, dib, reserved);
    return 1;
}

int PackPixelsAsDib(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* sourceRows, PackedDib** out,
                    int reserved) {
    if (out == nullptr) return 0;
    *out = nullptr;
    if (sourceRows == nullptr || reserved != 0) return 0;
    BITMAPPTR dib;
    // The record is only a local view. The block outlives it, and its ownership passes to the
    // caller through the header address.
    if (!CreatePackedDib(&dib, width, height, bitsPerPixel, kEngineResolution, kEngineResolution)) return 0;
    std::memcpy(dib.bits, sourceRows, dib.header->imageSize);
    *out = dib.header;
    return 1;
}

PackedDib* PackPixelsAsDibOrNull(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* sourceRows,
                                 int /*unused*/, int* error) {
    if (error != nullptr) *error = 0;
    PackedDib* packed = nullptr;
    // The result can be ignored because packed stays null on every failure.
    PackPixelsAsDib(width, height, bitsPerPixel, sourceRows, &packed, 0);
    return packed;
}

int DuplicatePackedDib(PackedDib** out, const PackedDib* source, int reserved) {
    if (out == nullptr) return 0;
    *out = nullptr;
    if (source == nullptr || reserved != 0) return 0;
    // The size rests entirely on the source's header, so the source must be one contiguous block
    // with a correct image-size field.
    const int64_t size = PackedBlockSize(*source);
    void* block = std::calloc(1, static_cast<size_t>(size));
    if (block == nullptr) return 0;
    std::memcpy(block, source, static_cast<size_t>(size));
    *out = static_cast<PackedDib*>(block);
    return 1;
}

PackedDib* DuplicatePackedDibRecomputed(PackedDib* source, int /*unused*/, int* error) {
    if (error != nullptr) *error = 0;
    if (source == nullptr) return nullptr;
    // The image size is rewritten from the geometry; a size beyond 4 GiB
    // cannot be stored and is refused.
    const int64_t size = DibRowStride(source->width, source->bitsPerPixel) * std::abs(int64_t{source->height});
    if (size < 0 || size > int64_t{UINT32_MAX}) return nullptr;
    // This changes the caller's image too, and must come before the copy, which takes its length
    // from this field. A refused size returns earlier and leaves the source untouched.
    source->imageSize = static_cast<uint32_t>(size);
    PackedDib* copy = nullptr;
    DuplicatePackedDib(&copy, source, 0);
    return copy;
}

int DuplicateDib(const BITMAPPTR* source, BITMAPPTR* target, int allocate) {
    if (source == nullptr || source->header == nullptr || target == nullptr) return 0;
    const DibHeader& header = *source->header;
    // At most the depth's palette size is copied: a colours-used field larger
    // than the palette would read and write past both palettes.
    const int64_t maxEntries = DibPaletteEntries(header.bitsPerPixel);
    // At 8 bpp, 300 colours used copies 256 entries, while 16 copies 16 and puts the rows at 40 +
    // 64 = 104. The copy is thus laid out by colours used, unlike a block measured by
    // PackedBlockSize.
    const int64_t entries = std::min<int64_t>(header.coloursUsed, maxEntries);
    const int64_t blockSize = kDibHeaderSize + 4 * entries + int64_t{header.imageSize};
    uint8_t* block;
    if (allocate != 0) {
        block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(blockSize)));
        if (block == nullptr) return 0;
    } else {
        // The reused block must hold at least blockSize bytes and be separate from the source,
        // since memcpy does not allow overlap.
        block = reinterpret_cast<uint8_t*>(target->header);
        if (block == nullptr) return 0;
    }
    std::memcpy(block, &header, sizeof header);
    if (entries > 0 && source->palette != nullptr) std::memcpy(block + kDibHeaderSize, source->palette, 4 * entries);
    if (source->bits != nullptr) std::memcpy(block + kDibHeaderSize + 4 * entries, source->bits, header.imageSize);
    detail::PointRecordInto(target, block, entries);
    return 1;
}

void CopyDibBits(const BITMAPPTR* source, BITMAPPTR* target) {
    if (source == nullptr || target == nullptr || source->bits == nullptr || target->bits == nullptr ||
        target->header == nullptr)
        return;
    // The target's size rules, so the source must hold at least that many bytes; geometry is not
    // compared.
    std::memcpy(target->bits, source->bits, target->header->imageSize);
}

// ---------------------------------------------------------------------------
// Header helpers
// ---------------------------------------------------------------------------

uint8_t* DibHeaderPointer(uint8_t* block) { return block; }

RgbQuad* DibPalettePointer(uint8_t* block, const DibHeader& header) {
    if (block == nullptr || header.coloursUsed == 0) return nullptr;
    return reinterpret_cast<RgbQuad*>(block + kDibHeaderSize);
}

uint8_t* DibBitsPointer(uint8_t* block, const DibHeader& header) {
    if (block == nullptr) return nullptr;
    // The colour count is widened before it is multiplied, so a large field cannot wrap in 32
    // bits. With a 40-byte header and 256 colours the rows start at byte 1064.
    return block + header.headerSize + 4 * uint64_t{header.coloursUsed};
}

uint32_t DibPaletteSize(const DibHeader& header) { return 4 * header.coloursUsed; }

uint64_t DibTotalSize(const DibHeader& header) {
    return uint64_t{header.headerSize} + header.imageSize + 4 * uint64_t{header.coloursUsed};
}

DibRowIterator DibRowIteratorBegin(uint8_t* block, const DibHeader& header, int32_t stride) {
    DibRowIterator it;
    it.row = 0;
    it.rowsLeft = header.height - 1;
    uint8_t* bits = DibBitsPointer(block, header);
    // Rows are stored bottom-up, so the top of the picture is the last one. With height 3 and
    // stride 8 the walk starts at offset 16 with two rows left, then visits 8 and 0. Callers must
    // check for a null pointer before stepping.
    it.pointer = bits == nullptr || header.height < 1 ? nullptr : bits + int64_t{stride} * (header.height - 1);
    return it;
}

bool DibRowIteratorNext(DibRowIterator& it, int32_t stride) {
    if (it.rowsLeft > 0) {
        --it.rowsLeft;
        ++it.row;
        it.pointer -= stride;
        return true;
    }
    // The pointer stays on the last row visited, so a loop handles the current row first and steps
    // afterwards.
    --it.rowsLeft;
    return false;
}

// Unlike FillDibBlock, this leaves the reserved byte of each entry alone. The step is a whole
// number, so the ramp may end short of white: 100 entries give step 2 and a last level of 198, and
// more than 256 entries give step 0, all black.
void FillGreyPalette(uint8_t* block, const DibHeader& header) {
    RgbQuad* palette = DibPalettePointer(block, header);
    if (palette == nullptr) return;
    const uint32_t n = header.coloursUsed;
    // A single entry would divide by zero; it stays black.
    const uint32_t step = n > 1 ? 255 / (n - 1) : 0;
    for (uint32_t i = 0; i < n; ++i) {
        const auto level = static_cast<uint8_t>(step * i);
        palette[i].blue = level;
        palette[i].green = level;
        palette[i].red = level;
    }
}

void SetPaletteFromColourMaps(uint8_t* block, const DibHeader& header, int count, const uint8_t* red,
                              const uint8_t* green, const uint8_t* blue) {
    if (block == nullptr || red == nullptr || count <= 0 || header.coloursUsed == 0) return;
    // Green must be settled before blue: with both maps missing, blue then falls back to red
    // through green, giving a grey palette.
    if (green == nullptr) green = red;
    if (blue == nullptr) blue = green;
    RgbQuad* palette = reinterpret_cast<RgbQuad*>(block + kDibHeaderSize);
    // The count is already known to be positive, so the cast keeps its value. Each map must hold
    // at least n bytes; entries beyond n keep their old colours.
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(count), header.coloursUsed);
    for (uint32_t i = 0; i < n; ++i) {
        palette[i].blue = blue[i];
        palette[i].green = green[i];
        palette[i].red = red[i];
    }
}

namespace {
// Pixels per metre for a dots-per-inch value, rounded to nearest.
int32_t DpiToPixelsPerMetre(int32_t dpi) {
    constexpr double kTenthMillimetresPerInch = 254.0;
    // A metre is 10000 tenths of a millimetre. For 72 dpi, 720000 / 254 is about 2834.65, which
    // rounds to 2835, the value of kJpegPixelsPerMetre; 300 dpi gives 11811. Multiplying in double
    // avoids integer overflow.
    return static_cast<int32_t>(std::floor(dpi * 10000.0 / kTenthMillimetresPerInch + 0.5));
}
}  // namespace

void SetDibXResolutionDpi(DibHeaderCopy& copy, int32_t dpi) {
    copy.xDpi = dpi;
    // Only the copy changes; the header inside an image block keeps its old resolution until the
    // caller writes the copy back.
    copy.header.xPixelsPerMetre = DpiToPixelsPerMetre(dpi);
}

void SetDibYResolutionDpi(DibHeaderCopy& copy, int32_t dpi) {
    copy.yDpi = dpi;
    copy.header.yPixelsPerMetre = DpiToPixelsPerMetre(dpi);
}

uint8_t* AllocDibForDepth(int32_t width, int32_t height, int depth, DibHeader* header, int32_t* stride) {
    if (header == nullptr) return nullptr;
    int rounded;
    // Depths round up to the next supported one, so 2 becomes 4, but anything above 8 becomes 24,
    // including 32.
    if (depth <= 1) rounded = 1;
    else if (depth <= 4) rounded = 4;
    else if (depth <= 8) rounded = 8;
    else rounded = 24;
    DibPlan plan;
    // A refused size returns before *header and *stride are written.
    if (!detail::PlanDib(width, height, rounded, &plan)) return nullptr;
    *header = DibHeader{kDibHeaderSize,
                        width,
                        height,
                        1,
                        static_cast<uint16_t>(rounded),
                        0,
                        static_cast<uint32_t>(plan.imageSize),
                        kJpegPixelsPerMetre,
                        kJpegPixelsPerMetre,
                        static_cast<uint32_t>(plan.entries),
                        0};
    if (stride != nullptr) *stride = static_cast<int32_t>(plan.stride);
    // The header went to the caller's copy, not into this block, whose bytes are all still unset.
    // If malloc fails, *header and *stride have already been filled, so only the returned pointer
    // tells success.
    return static_cast<uint8_t*>(std::malloc(static_cast<size_t>(plan.blockSize)));
}

int64_t CopyOutBounded(void* destination, const void* source, int64_t length, int64_t limit) {
    if (limit < 0) limit = 0;
    // With limit 10, a length of 20 or of -1 gives 10, and a length of 4 gives 4. A negative
    // length therefore requires limit readable bytes at the source.
    const int64_t count = length < 0 ? limit : std::min(length, limit);
    if (destination != nullptr && source != nullptr && count > 0)
        std::memcpy(destination, source, static_cast<size_t>(count));
    // The count is returned even when nothing was copied, so a call with a null destination can
    // ask for the size first.
    return count;
}

void CopyIfAny(void* destination, const void* source, int64_t length) {
    if (destination != nullptr && source != nullptr && length > 0)
        std::memcpy(destination, source, static_cast<size_t>(length));
}

}  // namespace lexiscope::base
