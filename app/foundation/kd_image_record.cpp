// KDImageRecord: engine image records made from KDImage pictures, their BMP
// bytes, and pictures made back from them. See kd_image_record.h.
#include "app/foundation/kd_image_record.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace lexiscope::foundation {
namespace {

// Turns pictures into bitmap records, records into BMP file bytes, and those bytes back into
// pictures. The size-and-depth createBitmapPTR is where a record is allocated; the two forms
// taking an image call it and then fill the rows, one from the image's own pixels, the other from
// rgbaData. bmpDataWithBitmapPTR serialises a record, and both bmpData and imageWithBitmapPTR go
// through it. Nothing is shared between calls: the state is the record in the caller's handle,
// which stays allocated until releaseBitmapPTR.
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kFileHeaderSize = 14;

bool AcceptedBitCount(unsigned bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Each entry takes four bytes, so 8 bits give 256 entries (1024 bytes) and 16 bits give 65536
// entries (262144 bytes); 24 and 32 bits have no palette.
uint64_t PaletteEntries(unsigned bits) { return bits < 24 ? (uint64_t(1) << bits) : 0; }

// Bytes go out low byte first, as BMP requires, whatever the byte order of the host.
void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Copies rows of `sourceStride` bytes with pixels of `sourceBytes` bytes
// (R, G, B first) into a 24-bit record as B, G, R.
void CopyRowsTo24(const uint8_t* source, size_t sourceStride, size_t sourceBytes, int width, int height,
                  base::BITMAPPTR* record) {
    // The record's rows are padded but the source rows need not be, so the two strides differ: at
    // width 3 a row has 9 colour bytes and a stride of 12.
    const uint64_t stride = KDImage::bytesPerRowWithWidth(uint64_t(width), 24);
    for (int i = 0; i < height; ++i) {
        const uint8_t* in = source + sourceStride * size_t(i);
        uint8_t* out = record->bits + stride * uint64_t(i);
        for (int j = 0; j < width; ++j) {
            out[3 * j] = in[sourceBytes * j + 2];
            out[3 * j + 1] = in[sourceBytes * j + 1];
            out[3 * j + 2] = in[sourceBytes * j];
        }
    }
}

}  // namespace

bool KDImageRecord::createBitmapPTR(base::BITMAPPTR* handle, double width, double height, unsigned bitCount) {
    if (handle == nullptr || !AcceptedBitCount(bitCount)) return false;
    // The comparisons are negated so that NaN fails them too. The limits keep the later
    // conversions to 32-bit integers in range.
    if (!(width >= 0) || !(std::fabs(height) < double(INT32_MAX)) || width >= double(INT32_MAX)) return false;
    const uint64_t w = uint64_t(width);
    const int64_t h = int64_t(height);  // truncated toward zero, sign kept
    const uint64_t stride = KDImage::bytesPerRowWithWidth(w, bitCount);
    // A width below 1, such as 0.7, truncates to 0 and ends here. A zero height passes and gives a
    // record with no rows.
    if (stride == 0) return false;
    const uint64_t absHeight = uint64_t(h < 0 ? -h : h);
    // Both factors are below 2^31, so the product cannot overflow 64 bits before it is compared.
    if (w * absHeight > uint64_t(kMaxImagePixels)) return false;
    const uint64_t entries = PaletteEntries(bitCount);
    const uint64_t imageSize = stride * absHeight;
    // One block holds all three parts, so a single free releases them. A 10 x 2 record at 24 bits
    // has rows of 30 bytes padded to 32, hence 40 + 0 + 64 = 104 bytes; at 8 bits the rows start
    // at offset 40 + 1024 = 1064.
    void* block = std::malloc(size_t(kInfoHeaderSize + 4 * entries + imageSize));
    if (block == nullptr) return false;
    auto* bytes = static_cast<uint8_t*>(block);
    handle->header = static_cast<base::DibHeader*>(block);
    handle->palette = reinterpret_cast<base::RgbQuad*>(bytes + kInfoHeaderSize);
    handle->bits = bytes + kInfoHeaderSize + 4 * entries;
    base::DibHeader& header = *handle->header;
    header.headerSize = kInfoHeaderSize;
    header.width = int32_t(w);
    // The sign is stored because it carries the row order; sizes are computed from absHeight.
    header.height = int32_t(h);
    header.planes = 1;
    header.bitsPerPixel = uint16_t(bitCount);
    header.compression = 0;
    header.imageSize = uint32_t(imageSize);
    header.xPixelsPerMetre = 0;
    header.yPixelsPerMetre = 0;
    header.coloursUsed = uint32_t(entries);
    header.importantColours = 0;
    // Only a 1-bit palette gets its colours here; at 2, 4, 8 and 16 bits filling the entries is
    // left to the caller.
    if (bitCount == 1) {
        handle->palette[0] = base::RgbQuad{0, 0, 0, 0};
        handle->palette[1] = base::RgbQuad{255, 255, 255, 0};
    }
    return true;
}

// Builds the record in a local and assigns it to the handle last, so a failure leaves the handle
// as it was. A record already in the handle is not freed, so release it before calling.
bool KDImageRecord::createBitmapPTR(base::BITMAPPTR* handle, const KDImageRef& image) {
    if (handle == nullptr || image == nullptr) return false;
    const std::optional<std::vector<uint8_t>> rgba = image->dataOfRGBA();
    if (!rgba) return false;
    const int width = image->pixelsWide(), height = image->pixelsHigh();
    base::BITMAPPTR record;
    if (!createBitmapPTR(&record, width, height, 24)) return false;
    // Rows are copied in the order dataOfRGBA delivers them, without flipping.
    CopyRowsTo24(rgba->data(), size_t(width) * 4, 4, width, height, &record);
    *handle = record;
    return true;
}

bool KDImageRecord::createBitmapPTR(base::BITMAPPTR* handle, int bitCount, const KDImageRef& image) {
    if (handle == nullptr || image == nullptr || bitCount < 0) return false;
    // Runs before the allocation, so an image with no usable size fails with the handle unchanged.
    const std::optional<std::vector<uint8_t>> rgbx = rgbaData(image);
    if (!rgbx) return false;
    // Must truncate exactly as rgbaData does: the copies below assume that the buffer holds width
    // x height pixels of four bytes.
    const double width = std::trunc(image->size().width), height = std::trunc(image->size().height);
    if (!createBitmapPTR(handle, width, height, unsigned(bitCount))) return false;
    const int w = int(width), h = int(height);
    if (bitCount == 32) {
        // Four-byte pixels always fill whole 4-byte units, so source and record rows have the same
        // length and no padding.
        const size_t stride = size_t(w) * 4;
        for (int i = 0; i < h; ++i) std::memcpy(handle->bits + stride * i, rgbx->data() + stride * i, stride);
        return true;
    }
    if (bitCount == 24) {
        CopyRowsTo24(rgbx->data(), size_t(w) * 4, 4, w, h, handle);
        return true;
    }
    return false;  // the empty record stays in the handle for releaseBitmapPTR
}

// The header pointer is the start of the block, so freeing it also frees palette and rows.
// Clearing the handle makes a second call on it harmless, since free accepts null, but other
// copies of the handle keep pointing at freed memory.
bool KDImageRecord::releaseBitmapPTR(base::BITMAPPTR* handle) {
    if (handle == nullptr) return false;
    std::free(handle->header);
    *handle = base::BITMAPPTR{};
    return true;
}

std::optional<std::vector<uint8_t>> KDImageRecord::bmpDataWithBitmapPTR(base::BITMAPPTR* handle) {
    if (handle == nullptr || handle->header == nullptr || handle->bits == nullptr) return std::nullopt;
    base::DibHeader header = *handle->header;
    const unsigned bits = header.bitsPerPixel;
    // Only the width must be positive; a negative height is valid and a zero height gives a file
    // without rows.
    if (!AcceptedBitCount(bits) || header.width <= 0) return std::nullopt;
    if (bits < 24 && handle->palette == nullptr) return std::nullopt;
    // Widened to 64 bits first, because the absolute value of the lowest 32-bit integer does not
    // fit in 32 bits.
    const uint64_t absHeight = uint64_t(std::llabs(int64_t(header.height)));
    const uint64_t imageBytes = KDImage::bytesPerRowWithWidth(uint64_t(header.width), bits) * absHeight;
    // Sized from the depth and not from coloursUsed, so a record built elsewhere must also hold
    // the full 2^bits entries.
    const uint64_t paletteBytes = 4 * PaletteEntries(bits);
    // Rows start at 14 + 40 = 54 for 24 and 32 bits, at 62 for 1 bit and at 1078 for 8 bits.
    const uint64_t dataOffset = kFileHeaderSize + kInfoHeaderSize + paletteBytes;
    // The file size is written as a 32-bit field, so a larger file cannot be expressed.
    if (dataOffset + imageBytes > UINT32_MAX) return std::nullopt;
    header.imageSize = uint32_t(imageBytes);
    // The caller's record is updated as well, so this call needs a writable header.
    handle->header->imageSize = uint32_t(imageBytes);
    std::vector<uint8_t> out;
    out.reserve(size_t(dataOffset + imageBytes));
    out.push_back('B');
    out.push_back('M');
    Put32(out, uint32_t(dataOffset + imageBytes));
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, uint32_t(dataOffset));
    // Header fields are written one by one, which keeps the output independent of struct padding
    // and host byte order.
    Put32(out, header.headerSize);
    Put32(out, uint32_t(header.width));
    Put32(out, uint32_t(header.height));
    Put16(out, header.planes);
    Put16(out, header.bitsPerPixel);
    Put32(out, header.compression);
    Put32(out, header.imageSize);
    Put32(out, uint32_t(header.xPixelsPerMetre));
    Put32(out, uint32_t(header.yPixelsPerMetre));
    Put32(out, header.coloursUsed);
    Put32(out, header.importantColours);
    if (bits < 24) {
        const auto* palette = reinterpret_cast<const uint8_t*>(handle->palette);
        out.insert(out.end(), palette, palette + paletteBytes);
    }
    out.insert(out.end(), handle->bits, handle->bits + imageBytes);
    return out;
}

// The picture is decoded from a serialised copy; the record stays with the caller, who still has
// to release it.
KDImageRef KDImageRecord::imageWithBitmapPTR(base::BITMAPPTR* handle) {
    const std::optional<std::vector<uint8_t>> bytes = bmpDataWithBitmapPTR(handle);
    if (!bytes) return nullptr;
    return KDImage::imageWithData(*bytes);
}

std::optional<std::vector<uint8_t>> KDImageRecord::bmpData(const KDImageRef& image) {
    base::BITMAPPTR record;
    if (!createBitmapPTR(&record, image)) return std::nullopt;
    std::optional<std::vector<uint8_t>> bytes = bmpDataWithBitmapPTR(&record);
    // The bytes are a separate copy, so the temporary record is released whether or not
    // serialising succeeded.
    releaseBitmapPTR(&record);
    return bytes;
}

std::optional<std::vector<uint8_t>> KDImageRecord::rgbaData(const KDImageRef& image) {
    if (image == nullptr) return std::nullopt;
    const double pw = std::trunc(image->size().width), ph = std::trunc(image->size().height);
    // Sizes are whole points after truncation: 12.8 x 7.3 becomes 12 x 7, while a side of 0.9
    // becomes 0 and is refused. NaN fails the negated tests.
    if (!(pw >= 1) || !(ph >= 1) || pw * ph > double(kMaxImagePixels)) return std::nullopt;
    const int w = int(pw), h = int(ph);
    // Drawing is needed only when the pixel size differs from the point size; otherwise the
    // image's own pixels are used.
    KDImageRef drawn = (w == image->pixelsWide() && h == image->pixelsHigh()) ? image
                                                                             : image->imageDrawnAtPixelSize(w, h);
    if (!drawn) return std::nullopt;
    std::optional<std::vector<uint8_t>> rows = drawn->dataOfRGBA();
    if (!rows) return std::nullopt;
    for (size_t i = 3; i < rows->size(); i += 4) (*rows)[i] = 0;  // the skipped byte
    return rows;
}

}  // namespace lexiscope::foundation
