// The bitmap object of the camera-pen image classes (see hd_bitmap.h): one
// owned block of header, palette and bottom-up rows, with the copies and
// exports the image tools hand to their callers.
#include "engine/image/hd_bitmap.h"

#include <cstring>

#include "engine/image/tool_memory.h"

namespace lexiscope::image {
namespace {

// Builds a bitmap either by copying a packed image or by laying out a new zeroed block, and hands
// results out as separate blocks that the caller frees. The member pointers all point into one
// allocation and are set only after it has succeeded, so a failed load or allocation does not
// leave them half changed. The exports and conversions refuse to run unless HasStorage holds. They
// take depth and size from the header, so SetFromByteMap, which rewrites header and rows in place,
// changes what later exports produce.
constexpr int kHeaderBytes = base::kDibHeaderSize;
// Two palette entries of an exported 1-bpp image.
constexpr int kTwoEntryBytes = 8;

bool DepthKnown(int bpp) {
    return bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

// Width and height are tested one by one before the product, because two negative sizes would
// multiply to a positive count. A negative height, the mark of a top-down DIB, is refused too. The
// callers pass 32-bit sizes, so the 64-bit product cannot overflow.
bool SizeAccepted(int64_t width, int64_t height, int bpp) {
    return width >= 1 && height >= 1 && width * height <= base::kMaxDibPixels && DepthKnown(bpp);
}

int64_t PaletteBytes(int bpp) { return int64_t(4) * base::DibPaletteEntries(bpp); }

// Rows of a 1-bpp image of the given width.
int64_t OneBitStride(int64_t width) { return ((width + 31) / 8) / 4 * 4; }

}  // namespace

// The source must be one contiguous run of header, full palette and rows, since a single memcpy
// takes them all. An early return leaves the pointers at their null defaults.
CHDBitmap::CHDBitmap(const base::PackedDib* const* dib) {
    if (dib == nullptr || *dib == nullptr) return;
    const base::DibHeader& source = **dib;
    const int bpp = source.bitsPerPixel;
    if (!SizeAccepted(source.width, source.height, bpp)) return;
    const int64_t rows = base::DibRowStride(source.width, bpp) * source.height;
    const int64_t palette = PaletteBytes(bpp);
    auto* block = static_cast<uint8_t*>(ImageToolsAlloc(static_cast<size_t>(kHeaderBytes + palette + rows), true));
    if (block == nullptr) return;
    const auto* from = reinterpret_cast<const uint8_t*>(*dib);
    std::memcpy(block, from, static_cast<size_t>(kHeaderBytes + palette + rows));
    block_ = block;
    header_ = reinterpret_cast<base::DibHeader*>(block);
    // CopyToBitmapPtr and ExportBitmapPtr use this field as the byte count of the rows, so it has
    // to match what was allocated here.
    header_->imageSize = static_cast<uint32_t>(rows);
    palette_ = reinterpret_cast<base::RgbQuad*>(block + kHeaderBytes);
    bits_ = block + kHeaderBytes + palette;
    owns_ = 1;
}

CHDBitmap::~CHDBitmap() { Release(); }

// Clearing header_ and bits_ makes HasStorage false, and the null block_ turns a second call, such
// as the destructor's, into a no-op. Pointers obtained earlier from Header, Palette or Bits dangle
// afterwards.
bool CHDBitmap::Release() {
    if (block_ != nullptr && owns_ == 1) {
        header_ = nullptr;
        bits_ = nullptr;
        ImageToolsFree(block_);
        block_ = nullptr;
    }
    return true;
}

// 16 bpp does not count as colour: ConvertColorToGrey relies on this test and reads three whole
// bytes per pixel.
bool CHDBitmap::IsColor() const {
    return header_ != nullptr && (header_->bitsPerPixel == 24 || header_->bitsPerPixel == 32);
}

bool CHDBitmap::IsOneBit() const { return header_ != nullptr && header_->bitsPerPixel == 1; }

bool CHDBitmap::Allocate(int32_t width, int32_t height, int32_t bpp, double xDpi, double yDpi) {
    if (!SizeAccepted(width, height, bpp)) return false;
    // SizeAccepted has already limited bpp to the known depths, so the shift is at most 1 << 8. A
    // 10 x 2 image at 8 bpp has 256 entries and a stride of 12, which makes 40 + 1024 + 24 = 1088
    // bytes.
    const int entries = bpp < 9 ? (1 << bpp) : 0;
    const int64_t stride = base::DibRowStride(width, bpp);
    const int64_t bytes = kHeaderBytes + int64_t(4) * entries + stride * height;
    auto* block = static_cast<uint8_t*>(ImageToolsAlloc(static_cast<size_t>(bytes), true));
    if (block == nullptr) return false;
    // The old block goes only once the new one exists, so a failed call leaves the previous image
    // usable.
    Release();
    block_ = block;
    owns_ = 1;
    header_ = reinterpret_cast<base::DibHeader*>(block);
    header_->headerSize = kHeaderBytes;
    header_->width = width;
    header_->height = height;
    header_->planes = 1;
    header_->bitsPerPixel = static_cast<uint16_t>(bpp);
    header_->compression = 0;
    header_->imageSize = static_cast<uint32_t>(stride * height);
    header_->xPixelsPerMetre = static_cast<int32_t>(xDpi * 254);
    header_->yPixelsPerMetre = static_cast<int32_t>(yDpi * 254);
    header_->coloursUsed = static_cast<uint32_t>(entries);
    header_->importantColours = 0;
    palette_ = reinterpret_cast<base::RgbQuad*>(block + kHeaderBytes);
    bits_ = block + kHeaderBytes + 4 * entries;
    return true;
}

// Relies on the zeroed block from Allocate for a black entry 0 at 1 bpp. After Create, 2 and 4 bpp
// images keep an all-zero palette.
void CHDBitmap::SetDefaultPalette() {
    if (block_ == nullptr || header_ == nullptr) return;
    if (header_->bitsPerPixel == 1) {
        palette_[1].blue = palette_[1].green = palette_[1].red = 255;
    } else if (header_->bitsPerPixel == 8) {
        for (int i = 0; i < 256; ++i) palette_[i] = base::RgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    }
}

bool CHDBitmap::Create(int32_t width, int32_t height, int32_t bpp) {
    constexpr double kDpi = 400.0;
    if (!Allocate(width, height, bpp, kDpi, kDpi)) return false;
    SetDefaultPalette();
    return true;
}

bool CHDBitmap::CopyToBitmapPtr(base::BITMAPPTR* out) const {
    if (out == nullptr) return false;
    *out = base::BITMAPPTR{};
    if (!HasStorage()) return false;
    const int64_t palette = PaletteBytes(header_->bitsPerPixel);
    const int64_t rows = header_->imageSize;
    // The block need not be zeroed, because the copies below write every byte of it.
    auto* block = static_cast<uint8_t*>(ImageToolsAlloc(static_cast<size_t>(kHeaderBytes + palette + rows), false));
    if (block == nullptr) return false;
    std::memcpy(block, header_, kHeaderBytes);
    if (palette > 0) std::memcpy(block + kHeaderBytes, palette_, static_cast<size_t>(palette));
    // Header, palette and rows are copied separately because they need not be adjacent. After
    // SetFromByteMap on an 8-bpp bitmap, bits_ still lies behind the old 256 entries, at offset
    // 1064, while the copy puts the rows at 48.
    std::memcpy(block + kHeaderBytes + palette, bits_, static_cast<size_t>(rows));
    out->header = reinterpret_cast<base::DibHeader*>(block);
    out->palette = reinterpret_cast<base::RgbQuad*>(block + kHeaderBytes);
    out->bits = block + kHeaderBytes + palette;
    return true;
}

bool CHDBitmap::ExportBitmapPtr(base::BITMAPPTR* out, bool oneBit) const {
    if (out == nullptr) return false;
    *out = base::BITMAPPTR{};
    if (!HasStorage()) return false;
    const int bpp = header_->bitsPerPixel;
    const int width = header_->width, height = header_->height;
    if (!oneBit) {
        const int64_t rows = header_->imageSize;
        auto* block = static_cast<uint8_t*>(
            ImageToolsAlloc(static_cast<size_t>(rows + kHeaderBytes + kTwoEntryBytes), true));
        if (block == nullptr) return false;
        std::memcpy(block, header_, kHeaderBytes);
        auto* entries = reinterpret_cast<base::RgbQuad*>(block + kHeaderBytes);
        // White is the fallback for depths without a palette; the copy below replaces it when the
        // bitmap has entries of its own. Entry 0 is black because the block is zeroed.
        entries[1] = base::RgbQuad{255, 255, 255, 0};
        if (base::DibPaletteEntries(bpp) >= 2) std::memcpy(entries, palette_, kTwoEntryBytes);
        std::memcpy(block + kHeaderBytes + kTwoEntryBytes, bits_, static_cast<size_t>(rows));
        out->header = reinterpret_cast<base::DibHeader*>(block);
        out->palette = entries;
        out->bits = block + kHeaderBytes + kTwoEntryBytes;
        return true;
    }
    if (bpp != 1 && bpp != 8) return false;  // a colour one-bit export has no use
    const int64_t stride = OneBitStride(width);
    auto* block = static_cast<uint8_t*>(
        ImageToolsAlloc(static_cast<size_t>(kHeaderBytes + kTwoEntryBytes + stride * height), true));
    if (block == nullptr) return false;
    std::memcpy(block, header_, kHeaderBytes);
    auto* header = reinterpret_cast<base::DibHeader*>(block);
    header->bitsPerPixel = 1;
    header->imageSize = static_cast<uint32_t>(stride * height);
    header->coloursUsed = 2;
    auto* entries = reinterpret_cast<base::RgbQuad*>(block + kHeaderBytes);
    entries[1] = base::RgbQuad{255, 255, 255, 0};
    uint8_t* rows = block + kHeaderBytes + kTwoEntryBytes;
    // The two strides differ for an 8-bpp source: at width 10 a source row takes 12 bytes and a
    // one-bit row 4.
    const int64_t sourceStride = base::DibRowStride(width, bpp);
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = bits_ + sourceStride * y;
        uint8_t* to = rows + stride * y;
        for (int x = 0; x < width; ++x) {
            // The leftmost pixel is the top bit: x = 10 reads and writes bit 5 (0x20) of byte 1.
            // An 8-bpp value of 1 counts as set here, unlike in SetFromByteMap, and the source
            // palette plays no part.
            const bool set = bpp == 1 ? ((from[x >> 3] >> (7 - (x & 7))) & 1) != 0 : from[x] != 0;
            if (set) to[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
    }
    out->header = header;
    out->palette = entries;
    out->bits = rows;
    return true;
}

bool CHDBitmap::SetFromByteMap(const uint8_t* map) {
    if (!HasStorage() || map == nullptr || header_->bitsPerPixel < 8) return false;
    const int width = header_->width, height = header_->height;
    // Must be taken before the header's depth changes, because the map keeps the row stride of the
    // old depth.
    const int64_t oldStride = base::DibRowStride(width, header_->bitsPerPixel);
    const int64_t stride = OneBitStride(width);
    header_->bitsPerPixel = 1;
    header_->imageSize = static_cast<uint32_t>(stride * height);
    header_->coloursUsed = 2;
    palette_[1].blue = palette_[1].green = palette_[1].red = 255;
    // The new rows are never longer than the old ones, so they fit in the existing storage. The
    // map must not be the bitmap's own rows, which are wiped here before the map is read.
    std::memset(bits_, 0, static_cast<size_t>(stride * height));
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = map + oldStride * y;
        uint8_t* to = bits_ + stride * y;
        for (int x = 0; x < width; ++x)
            if (from[x] > 1) to[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
    return true;
}

// The destination must already be allocated at 8 bpp in the source's size; its header and palette
// are left alone. The depth tests also rule out passing the same bitmap twice.
bool ConvertColorToGrey(const CHDBitmap& source, CHDBitmap& destination) {
    if (!source.HasStorage() || !destination.HasStorage() || !source.IsColor()) return false;
    const base::DibHeader& from = *source.Header();
    const base::DibHeader& to = *destination.Header();
    if (to.bitsPerPixel != 8 || to.width != from.width || to.height != from.height) return false;
    const int bytesPerPixel = from.bitsPerPixel / 8;
    const int64_t sourceStride = base::DibRowStride(from.width, from.bitsPerPixel);
    const int64_t greyStride = (int64_t(from.width) + 3) / 4 * 4;
    for (int y = 0; y < from.height; ++y) {
        const uint8_t* pixel = source.Bits() + sourceStride * y;
        uint8_t* grey = destination.Bits() + greyStride * y;
        // Stepping by bytesPerPixel passes over the fourth byte of a 32-bpp pixel. The weights add
        // up to 1, so three bytes of 255 give 255.5, which truncates to 255 and cannot overflow
        // the grey byte.
        for (int x = 0; x < from.width; ++x, pixel += bytesPerPixel)
            grey[x] = static_cast<uint8_t>(0.299 * pixel[0] + 0.587 * pixel[1] + 0.114 * pixel[2] + 0.5);
    }
    return true;
}

}  // namespace lexiscope::image
