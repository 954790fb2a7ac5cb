// The bridge's utilities: barcode reading, binarisation of an image clip into
// a 1-bit image record, the engine's version text, an empty save operation
// and an image record over the bytes of a BMP file in memory.
//
// Notes
//  1. Binarisation is two engine calls: the first (no record, no work area)
//     answers the work size, the second binarises into the record with a
//     cleared work area of that size. The record is made the size of the
//     clip the engine is given (from the same integer corners, doubled with
//     interpolation), so the engine never writes past it, and the answer is
//     true only when the second call succeeded.
//  2. The RGBA bytes are checked to hold every row of the stated size before
//     the engine reads them, and a BMP in memory to hold its headers and
//     every row before a record points into it.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "app/foundation/kd_image_record.h"
#include "app/ocr/kd_ocr_controller.h"
#include "engine/api/barcode_entry.h"
#include "engine/api/binarization_entry.h"
#include "engine/base/engine_state.h"
#include "engine/base/malloc_block.h"

namespace lexiscope::ocr {
namespace {

using foundation::KDImageRecord;

// Units of the barcode output (512 bytes).
constexpr size_t kBarcodeOutputUnits = 256;
// The binariser is given 32-bit RGBA pixels.
constexpr int kRgbaBitsPerPixel = 32;

// BMP file layout: the file header, then the information header.
constexpr size_t kBmpFileHeaderSize = 14;
constexpr size_t kBmpBitsOffsetAt = 10;
constexpr size_t kBmpWidthAt = 18;
constexpr size_t kBmpHeightAt = 22;
constexpr size_t kBmpBitCountAt = 28;
constexpr uint32_t kBmpMinInfoHeaderSize = 40;

template <class T> T ReadAt(const uint8_t* bytes, size_t at) {
    T value;
    std::memcpy(&value, bytes + at, sizeof value);
    return value;
}

// True when the clip lies inside (0, 0, width, height).
bool ClipInside(const KDRect& clip, const KDSize& size) {
    return clip.x >= 0 && clip.y >= 0 && clip.x + clip.width <= size.width && clip.y + clip.height <= size.height;
}

}  // namespace

std::optional<std::string> KDOCRController::recognizeImage(const KDImageRef& image, uint16_t barcodeMode) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    base::BITMAPPTR record{};
    if (!image || !KDImageRecord::createBitmapPTR(&record, image)) return std::nullopt;
    std::vector<uint16_t> out(kBarcodeOutputUnits, 0);
    const int found = api::ReadBarcode(&record, barcodeMode, out.data());
    KDImageRecord::releaseBitmapPTR(&record);
    if (found != 1) return std::nullopt;
    const size_t length = size_t(std::find(out.begin(), out.end(), uint16_t(0)) - out.begin());
    return Utf16UnitsToUtf8(out.data(), length);
}

bool KDOCRController::getBinarizationBitmap(base::BITMAPPTR* bitmap, const KDImageRef& image, KDRect clipRect,
                                            bool interpolation) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!bitmap || !image || clipRect.isEmpty()) return false;
    const KDSize size = image->actualSize();
    if (!ClipInside(clipRect, size)) return false;
    KDImageRef source = image;
    if (clipRect.width != size.width || clipRect.height != size.height) {
        source = image->imageCroppedByRect(clipRect);
        if (!source) return false;
        const KDSize cut = source->actualSize();
        clipRect = KDRect{0, 0, cut.width, cut.height};
    }
    const std::optional<std::vector<uint8_t>> rgba = source->dataOfRGBA();
    if (!rgba) return false;
    return getBinarizationBitmap(bitmap, &*rgba, source->actualSize(), clipRect, interpolation);
}

bool KDOCRController::getBinarizationBitmap(base::BITMAPPTR* bitmap, const std::vector<uint8_t>* rgbaData,
                                            KDSize imageSize, KDRect clipRect, bool interpolation) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!bitmap || !rgbaData || clipRect.isEmpty() || !ClipInside(clipRect, imageSize)) return false;
    if (!(imageSize.width >= 1 && imageSize.height >= 1 && imageSize.width < double(INT32_MAX) &&
          imageSize.height < double(INT32_MAX)))
        return false;
    const int32_t width = int32_t(imageSize.width), height = int32_t(imageSize.height);
    if (uint64_t(width) * uint64_t(height) * 4 > rgbaData->size()) return false;
    const int32_t left = int32_t(clipRect.x), top = int32_t(clipRect.y);
    const int32_t right = int32_t(clipRect.x + clipRect.width - 1);
    const int32_t bottom = int32_t(clipRect.y + clipRect.height - 1);
    const int scale = interpolation ? 2 : 1;
    if (!KDImageRecord::createBitmapPTR(bitmap, double(int64_t(right - left + 1) * scale),
                                        double(int64_t(bottom - top + 1) * scale), 1))
        return false;
    const int workSize = api::GetBinarizationBitmap(width, height, kRgbaBitsPerPixel, rgbaData->data(), nullptr,
                                                    nullptr, left, top, right, bottom, interpolation ? 1 : 0);
    if (workSize <= 0) return false;
    base::MallocPtr<uint8_t> work(static_cast<uint8_t*>(std::calloc(size_t(workSize), 1)));
    if (!work) return false;
    const int status = api::GetBinarizationBitmap(width, height, kRgbaBitsPerPixel, rgbaData->data(), bitmap,
                                                  work.get(), left, top, right, bottom, interpolation ? 1 : 0);
    return status >= 0;
}

void KDOCRController::freeBinarizationBitmap(base::BITMAPPTR* bitmap) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    KDImageRecord::releaseBitmapPTR(bitmap);
}

std::string KDOCRController::versionNumber() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    char text[base::kEngineVersionBufferSize] = {};
    base::GetEngineVersion(text);
    return std::string(text, strnlen(text, sizeof text));
}

void KDOCRController::saveImageToFile(const KDImageRef&, const std::any&, const std::any&) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
}

std::optional<base::BITMAPPTR> KDOCRController::imageMemoryFromImageData(std::vector<uint8_t>* bmpFileBytes) {
    if (!bmpFileBytes || bmpFileBytes->size() < kBmpFileHeaderSize + kBmpMinInfoHeaderSize) return std::nullopt;
    uint8_t* bytes = bmpFileBytes->data();
    const uint64_t size = bmpFileBytes->size();
    const uint32_t headerSize = ReadAt<uint32_t>(bytes, kBmpFileHeaderSize);
    const uint32_t bitsOffset = ReadAt<uint32_t>(bytes, kBmpBitsOffsetAt);
    const int32_t width = ReadAt<int32_t>(bytes, kBmpWidthAt);
    const int32_t height = ReadAt<int32_t>(bytes, kBmpHeightAt);
    const uint16_t bitCount = ReadAt<uint16_t>(bytes, kBmpBitCountAt);
    const uint64_t paletteAt = kBmpFileHeaderSize + uint64_t(headerSize);
    if (headerSize < kBmpMinInfoHeaderSize || paletteAt > bitsOffset || bitsOffset > size) return std::nullopt;
    if (width < 1 || height == 0 || height == INT32_MIN) return std::nullopt;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return std::nullopt;
    const uint64_t rowLength = (uint64_t(bitCount) * uint64_t(width) + 31) / 32 * 4;
    const uint64_t rows = uint64_t(height < 0 ? -int64_t(height) : int64_t(height));
    if (rowLength * rows > size - bitsOffset) return std::nullopt;

    if (height < 0) {
        // Rows stored top-down: make the height positive and the rows bottom-up.
        const int32_t positive = -height;
        std::memcpy(bytes + kBmpHeightAt, &positive, sizeof positive);
        std::vector<uint8_t> row(rowLength);
        uint8_t* bits = bytes + bitsOffset;
        for (uint64_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
            std::memcpy(row.data(), bits + top * rowLength, rowLength);
            std::memmove(bits + top * rowLength, bits + bottom * rowLength, rowLength);
            std::memcpy(bits + bottom * rowLength, row.data(), rowLength);
        }
    }
    base::BITMAPPTR record;
    record.header = reinterpret_cast<base::DibHeader*>(bytes + kBmpFileHeaderSize);
    record.palette = reinterpret_cast<base::RgbQuad*>(bytes + paletteAt);
    record.bits = bytes + bitsOffset;
    return record;
}

}  // namespace lexiscope::ocr
