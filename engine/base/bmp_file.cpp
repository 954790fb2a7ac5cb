// BMP files in and out of the engine's image record. One parser serves files
// and memory buffers: it validates the whole header against the input's length
// before it allocates, then copies palette and rows, turning top-down files
// bottom-up so every record the road receives has the same row order.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/stat.h>

#include "engine/base/dib.h"
#include "engine/base/dib_internal.h"
#include "engine/base/file_map.h"
#include "engine/base/image_files.h"
#include "engine/base/malloc_block.h"

namespace lexiscope::base {
namespace {

constexpr uint16_t kBmpMagic = 0x4D42;  // "BM" read as a little-endian u16
constexpr int kBmpFileHeaderSize = 14;
constexpr uint32_t kBmpCompressionNone = 0;
constexpr uint32_t kBmpCompressionBitFields = 3;
constexpr int kPaletteEntryBytes = 4;

uint16_t LoadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t LoadU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void StoreU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void StoreU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// True when the open file is a regular file (not a device or a pipe).
bool IsRegularFile(FILE* file) {
    struct stat st;
    return fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsReadableDepth(int bpp) {
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Byte source over an open file: its length and positioned reads.
class FileSource {
public:
    explicit FileSource(FILE* file) : file_(file) {
        struct stat st;
        if (fstat(fileno(file_), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0) size_ = uint64_t(st.st_size);
    }
    uint64_t Size() const { return size_; }
    bool ReadAt(uint64_t offset, void* dst, size_t n) {
        if (offset > size_ || n > size_ - offset) return false;
        if (fseeko(file_, off_t(offset), SEEK_SET) != 0) return false;
        return std::fread(dst, 1, n, file_) == n;
    }

private:
    FILE* file_;
    uint64_t size_ = 0;
};

// Byte source over a caller's buffer.
class MemorySource {
public:
    MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint64_t Size() const { return size_; }
    bool ReadAt(uint64_t offset, void* dst, size_t n) {
        if (offset > size_ || n > size_ - offset) return false;
        std::memcpy(dst, data_ + offset, n);
        return true;
    }

private:
    const uint8_t* data_;
    uint64_t size_;
};

// The bitmap information header as read from a file, plus where things lie.
struct BmpLayout {
    DibHeader header{};
    uint64_t paletteOffset = 0;   // first palette byte in the input
    int filePaletteEntries = 0;   // entries present in the input
    int recordPaletteEntries = 0; // entries in the record (2^bpp up to 8 bpp)
    uint64_t rowsOffset = 0;      // first row byte in the input
    int64_t stride = 0;
    int64_t rows = 0;             // abs(height)
    bool topDown = false;
};

// Reads and validates both headers; fills layout. Returns kBmpReadOk or the
// failure code; nothing is allocated here.
template <class Source>
int ParseBmpHeaders(Source& src, BmpLayout& out) {
    uint8_t fileHeader[kBmpFileHeaderSize];
    if (!src.ReadAt(0, fileHeader, sizeof fileHeader) || LoadU16(fileHeader) != kBmpMagic) return kBmpNotBmp;
    const uint32_t rowsOffset = LoadU32(fileHeader + 10);

    uint8_t info[kDibHeaderSize];
    if (!src.ReadAt(kBmpFileHeaderSize, info, sizeof info)) return kBmpNotBmp;
    DibHeader& h = out.header;
    h.headerSize = LoadU32(info + 0);
    h.width = int32_t(LoadU32(info + 4));
    h.height = int32_t(LoadU32(info + 8));
    h.planes = LoadU16(info + 12);
    h.bitsPerPixel = LoadU16(info + 14);
    h.compression = LoadU32(info + 16);
    h.imageSize = LoadU32(info + 20);
    h.xPixelsPerMetre = int32_t(LoadU32(info + 24));
    h.yPixelsPerMetre = int32_t(LoadU32(info + 28));
    h.coloursUsed = LoadU32(info + 32);
    h.importantColours = LoadU32(info + 36);

    if (h.headerSize < uint32_t(kDibHeaderSize)) return kBmpNotBmp;
    if (h.width <= 0 || h.height == 0) return kBmpNotBmp;
    const int bpp = h.bitsPerPixel;
    if (!IsReadableDepth(bpp)) return kBmpNotBmp;
    const bool bitFieldsAllowed = bpp == 16 || bpp == 32;
    if (h.compression != kBmpCompressionNone && !(h.compression == kBmpCompressionBitFields && bitFieldsAllowed))
        return kBmpNotBmp;

    out.topDown = h.height < 0;
    out.rows = out.topDown ? -int64_t(h.height) : int64_t(h.height);
    if (int64_t(h.width) * out.rows > kMaxImagePixels) return kBmpNoMemory;
    out.stride = DibRowStride(h.width, bpp);

    out.recordPaletteEntries = DibPaletteEntries(bpp);
    out.filePaletteEntries = out.recordPaletteEntries;
    if (out.recordPaletteEntries > 0 && h.coloursUsed > 0 && h.coloursUsed < uint32_t(out.recordPaletteEntries))
        out.filePaletteEntries = int(h.coloursUsed);  // a shortened palette ends at the rows
    out.paletteOffset = uint64_t(kBmpFileHeaderSize) + h.headerSize;
    const uint64_t paletteEnd = out.paletteOffset + uint64_t(kPaletteEntryBytes) * out.filePaletteEntries;
    if (paletteEnd > src.Size()) return kBmpPaletteMissing;
    // Rows lie at the file's row offset, which may not point back into the headers or palette.
    if (rowsOffset < paletteEnd) return kBmpNotBmp;
    out.rowsOffset = rowsOffset;
    const uint64_t rowBytes = uint64_t(out.stride) * uint64_t(out.rows);
    if (out.rowsOffset > src.Size() || rowBytes > src.Size() - out.rowsOffset) return kBmpRowsShort;
    return kBmpReadOk;
}

using RowPicker = RecordRowSpan (*)(int32_t width, int32_t height, const void* context);

// Colour rows read at a time when a picture is read as grey.
constexpr int64_t kGreyReadRows = 16;

// The record rows firstRow .. lastRow of a 24- or 32-bit picture read as an
// 8-bit grey record into *record (the other rows zero pages, never touched).
template <class Source>
int ParseBmpRowsAsGrey(Source& src, const BmpLayout& layout, int64_t firstRow, int64_t lastRow, BITMAPPTR* record) {
    const int bpp = layout.header.bitsPerPixel;
    const int32_t width = layout.header.width;
    detail::DibPlan plan;
    if (!detail::PlanDib(width, layout.rows, 8, &plan)) return kBmpNoMemory;
    MallocPtr<uint8_t> block(static_cast<uint8_t*>(std::calloc(1, size_t(plan.blockSize))));
    if (!block) return kBmpNoMemory;
    detail::FillDibBlock(block.get(), plan, width, int32_t(layout.rows), 8, layout.header.xPixelsPerMetre,
                         layout.header.yPixelsPerMetre, false);
    uint8_t* bits = block.get() + kDibHeaderSize + 4 * plan.entries;
    const int64_t count = lastRow - firstRow + 1;
    (void)PrefaultForWrite(bits + firstRow * plan.stride, size_t(count * plan.stride));
    MallocPtr<uint8_t> colour(static_cast<uint8_t*>(
        std::malloc(size_t(std::min(count, kGreyReadRows) * layout.stride))));
    if (!colour) return kBmpNoMemory;
    // Record row k lies at file row k, or at file row rows - 1 - k in a
    // top-down file; either way the span is one run of file rows.
    const int64_t firstFileRow = layout.topDown ? layout.rows - 1 - lastRow : firstRow;
    for (int64_t done = 0; done < count;) {
        const int64_t n = std::min(count - done, kGreyReadRows);
        const int64_t fileRow = firstFileRow + done;
        if (!src.ReadAt(layout.rowsOffset + uint64_t(fileRow) * uint64_t(layout.stride), colour.get(),
                        size_t(n * layout.stride))) {
            *record = BITMAPPTR{};
            return kBmpRowsShort;
        }
        for (int64_t i = 0; i < n; ++i) {
            const int64_t k = layout.topDown ? layout.rows - 1 - (fileRow + i) : fileRow + i;
            (void)RowToGrey(colour.get() + i * layout.stride, bpp, width, bits + k * plan.stride);
        }
        done += n;
    }
    detail::PointRecordInto(record, block.release(), plan.entries);
    return kBmpReadOk;
}

template <class Source>
int ParseBmp(Source& src, BITMAPPTR* record, RowPicker pickRows = nullptr, const void* context = nullptr,
             bool grey = false) {
    BmpLayout layout;
    int status = ParseBmpHeaders(src, layout);
    if (status == kBmpPaletteMissing || status == kBmpRowsShort) *record = BITMAPPTR{};
    if (status != kBmpReadOk) return status;

    // Record rows to read: all, or the caller's span of a 24- or 32-bit picture.
    int64_t firstRow = 0, lastRow = layout.rows - 1;
    const int bpp = layout.header.bitsPerPixel;
    const bool partial = pickRows != nullptr && (bpp == 24 || bpp == 32);
    if (partial) {
        const RecordRowSpan span = pickRows(layout.header.width, int32_t(layout.rows), context);
        if (span.first <= span.last) {
            firstRow = std::max<int64_t>(span.first, 0);
            lastRow = std::min<int64_t>(span.last, layout.rows - 1);
        }
    }
    if (grey && (bpp == 24 || bpp == 32)) return ParseBmpRowsAsGrey(src, layout, firstRow, lastRow, record);

    const uint64_t paletteBytes = uint64_t(kPaletteEntryBytes) * layout.recordPaletteEntries;
    const uint64_t rowBytes = uint64_t(layout.stride) * uint64_t(layout.rows);
    const size_t blockBytes = size_t(kDibHeaderSize + paletteBytes + rowBytes);
    MallocPtr<uint8_t> block(
        static_cast<uint8_t*>(partial ? std::calloc(1, blockBytes) : std::malloc(blockBytes)));
    if (!block) return kBmpNoMemory;

    DibHeader header = layout.header;
    header.headerSize = kDibHeaderSize;  // the record's palette always follows 40 header bytes
    header.height = int32_t(layout.rows);
    header.imageSize = uint32_t(rowBytes);
    std::memcpy(block.get(), &header, sizeof header);
    uint8_t* palette = block.get() + kDibHeaderSize;
    uint8_t* bits = palette + paletteBytes;

    // Entries a shortened palette lacks stay zero.
    std::memset(palette, 0, size_t(paletteBytes));
    if (!src.ReadAt(layout.paletteOffset, palette, size_t(kPaletteEntryBytes) * layout.filePaletteEntries)) {
        *record = BITMAPPTR{};
        return kBmpPaletteMissing;
    }
    bool rowsRead = true;
    if (!layout.topDown) {
        if (firstRow <= lastRow)
            rowsRead = src.ReadAt(layout.rowsOffset + uint64_t(firstRow) * uint64_t(layout.stride),
                                  bits + firstRow * layout.stride, size_t((lastRow - firstRow + 1) * layout.stride));
    } else {
        // The file's first row is the top of the picture: store it last.
        for (int64_t k = firstRow; k <= lastRow && rowsRead; ++k) {
            const uint64_t from = layout.rowsOffset + uint64_t(layout.rows - 1 - k) * uint64_t(layout.stride);
            rowsRead = src.ReadAt(from, bits + k * layout.stride, size_t(layout.stride));
        }
    }
    if (!rowsRead) {
        *record = BITMAPPTR{};
        return kBmpRowsShort;
    }
    record->header = reinterpret_cast<DibHeader*>(block.get());
    record->palette = reinterpret_cast<RgbQuad*>(palette);
    record->bits = bits;
    block.release();
    return kBmpReadOk;
}

}  // namespace

int ReadBmpFile(const char* path, BITMAPPTR* record) {
    if (!path || !record) return kBmpCannotOpen;
    FilePtr file(OpenRegularFile(path));
    if (!file) return kBmpCannotOpen;
    FileSource src(file.get());
    return ParseBmp(src, record);
}

DibImage ReadBmpImage(const char* path, int* status) {
    BITMAPPTR record{};
    const int rc = ReadBmpFile(path, &record);
    if (status) *status = rc;
    return rc == kBmpReadOk ? DibImage(record) : DibImage();
}

namespace {

// The picked rows of the file at path, in colour or made grey.
DibImage ReadBmpFileRows(const char* path, RowPicker pickRows, const void* context, int* status, bool grey) {
    BITMAPPTR record{};
    int rc = kBmpCannotOpen;
    if (path) {
        FilePtr file(OpenRegularFile(path));
        if (file) {
            FileSource src(file.get());
            rc = ParseBmp(src, &record, pickRows, context, grey);
        }
    }
    if (status) *status = rc;
    return rc == kBmpReadOk ? DibImage(record) : DibImage();
}

}  // namespace

DibImage ReadBmpImageRows(const char* path, RowPicker pickRows, const void* context, int* status) {
    return ReadBmpFileRows(path, pickRows, context, status, false);
}

DibImage ReadBmpImageRowsAsGrey(const char* path, RowPicker pickRows, const void* context, int* status) {
    return ReadBmpFileRows(path, pickRows, context, status, true);
}

int ReadBmpMemory(const uint8_t* data, size_t size, BITMAPPTR* record) {
    if (!data || !record) return kBmpCannotOpen;
    MemorySource src(data, size);
    return ParseBmp(src, record);
}

int WriteBmpFile(const char* path, BITMAPPTR image) {
    if (!image.bits || !image.header) return kBmpWriteNoImage;
    const DibHeader& h = *image.header;
    const int bpp = h.bitsPerPixel;
    if (h.width <= 0 || h.height == 0 || !(bpp == 2 || IsReadableDepth(bpp))) return kBmpWriteNoImage;
    const int paletteEntries = bpp < 16 ? (1 << bpp) : 0;
    if (paletteEntries > 0 && !image.palette) return kBmpWriteNoImage;
    const uint64_t paletteBytes = uint64_t(kPaletteEntryBytes) * paletteEntries;
    const uint64_t rows = h.height < 0 ? uint64_t(-int64_t(h.height)) : uint64_t(h.height);
    const uint64_t imageBytes = uint64_t(DibRowStride(h.width, bpp)) * rows;
    const uint64_t rowOffset = kBmpFileHeaderSize + kDibHeaderSize + paletteBytes;
    const uint64_t fileSize = rowOffset + imageBytes;
    if (fileSize > UINT32_MAX) return kBmpWriteNoImage;
    if (!path) return kBmpWriteCannotCreate;

    uint8_t head[kBmpFileHeaderSize + kDibHeaderSize];
    StoreU16(head + 0, kBmpMagic);
    StoreU32(head + 2, uint32_t(fileSize));
    StoreU16(head + 6, 0);
    StoreU16(head + 8, 0);
    StoreU32(head + 10, uint32_t(rowOffset));
    uint8_t* info = head + kBmpFileHeaderSize;
    StoreU32(info + 0, h.headerSize);
    StoreU32(info + 4, uint32_t(h.width));
    StoreU32(info + 8, uint32_t(h.height));
    StoreU16(info + 12, h.planes);
    StoreU16(info + 14, h.bitsPerPixel);
    StoreU32(info + 16, h.compression);
    StoreU32(info + 20, h.imageSize);
    StoreU32(info + 24, uint32_t(h.xPixelsPerMetre));
    StoreU32(info + 28, uint32_t(h.yPixelsPerMetre));
    StoreU32(info + 32, h.coloursUsed);
    StoreU32(info + 36, h.importantColours);

    FILE* file = std::fopen(path, "wb");
    if (!file) return kBmpWriteCannotCreate;
    bool ok = std::fwrite(head, 1, sizeof head, file) == sizeof head;
    if (ok && paletteBytes) ok = std::fwrite(image.palette, 1, size_t(paletteBytes), file) == paletteBytes;
    if (ok) ok = std::fwrite(image.bits, 1, size_t(imageBytes), file) == imageBytes;
    const bool regular = IsRegularFile(file);
    if (std::fclose(file) != 0) ok = false;
    if (!ok) {
        if (regular) std::remove(path);  // never a device or pipe given as the path
        return kBmpWriteCannotCreate;
    }
    return kBmpWriteOk;
}

}  // namespace lexiscope::base
