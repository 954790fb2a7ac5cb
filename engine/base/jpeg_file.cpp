// JPEG files and memory buffers in and out of the engine's image record, through
// libjpeg. Pen and screen stills reach the engine as JPEG, so decoding to 8-bit
// grey is on the main road; encoding serves debug dumps and tools.
//
// Notes:
//  1. Each call keeps its libjpeg object, error manager, source or destination
//     and the blocks it allocates in one work record of trivially destructible
//     fields. A library error longjmps back to the call's recovery point, which
//     releases whatever the record holds; no C++ destructor is skipped.
//  2. Dimensions are checked against kMaxImagePixels after the header is read
//     and again after the output size is known, before the image is allocated.
//  3. The memory source feeds the caller's bytes in 4096-byte blocks and ends a
//     short stream with an inserted end-of-image marker; the memory destination
//     fails with libjpeg's "buffer too small" error instead of passing its capacity.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/stat.h>

#include <jpeglib.h>
#include <jerror.h>

#include "engine/base/dib.h"
#include "engine/base/file_map.h"
#include "engine/base/image_files.h"
#include "engine/base/jpeg_library.h"

namespace lexiscope::base {
namespace {

constexpr size_t kJpegIoBufferSize = 4096;
constexpr int kGreyPaletteEntries = 256;
constexpr int kBytesPerRgbPixel = 3;
constexpr int kCmykComponents = 4;
constexpr int kMaxSampleValue = 255;
// Extra bytes of the encoder's row buffer beyond one stored row.
constexpr size_t kEncodeRowSlack = 8;
// Grey from red, green and blue: the weights of the engine's grey conversion.
constexpr int kGreyRedWeight = 5;
constexpr int kGreyGreenWeight = 9;
constexpr int kGreyBlueWeight = 2;
constexpr int kGreyWeightSum = 16;

// libjpeg's error manager with the call's recovery point and message text.
struct JpegErrorManager {
    jpeg_error_mgr pub;  // must stay first: libjpeg hands back its address
    jmp_buf recovery;
    char message[JMSG_LENGTH_MAX];
    bool endedEarly;  // the input ended before the picture (JWRN_JPEG_EOF)
};

// Warnings (corrupt data libjpeg can read past) are kept in the message
// buffer instead of being printed: the engine writes nothing to stderr.
void KeepJpegMessage(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
}

// Counts warnings as libjpeg's own emitter does and notes a stream that ended
// before the picture did (libjpeg then fills the missing rows with grey).
void NoteJpegWarning(j_common_ptr cinfo, int level) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    if (level >= 0) return;  // trace messages
    if (err->pub.msg_code == JWRN_JPEG_EOF) err->endedEarly = true;
    if (err->pub.num_warnings == 0) KeepJpegMessage(cinfo);
    err->pub.num_warnings++;
}

void InstallErrorManager(jpeg_common_struct* cinfo, JpegErrorManager& err) {
    cinfo->err = Jpeg()->jpeg_std_error(&err.pub);
    err.pub.error_exit = JpegErrorExit;
    err.pub.output_message = KeepJpegMessage;
    err.pub.emit_message = NoteJpegWarning;
    err.message[0] = '\0';
    err.endedEarly = false;
}

// ---------------------------------------------------------------------------
// Memory source
// ---------------------------------------------------------------------------

struct MemorySourceManager {
    jpeg_source_mgr pub;  // must stay first
    const uint8_t* data;
    size_t size;
    size_t position;
    bool delivered;  // at least one byte of the caller's data was handed over
    JOCTET buffer[kJpegIoBufferSize];
};

void MemoryInitSource(j_decompress_ptr) {}

boolean MemoryFillInputBuffer(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<MemorySourceManager*>(cinfo->src);
    const size_t remaining = src->size - src->position;
    size_t n = remaining < kJpegIoBufferSize ? remaining : kJpegIoBufferSize;
    if (n == 0) {
        if (!src->delivered) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // Let libjpeg finish what it has: an end-of-image marker closes the stream.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = JOCTET(0xFF);
        src->buffer[1] = JOCTET(JPEG_EOI);
        n = 2;
    } else {
        std::memcpy(src->buffer, src->data + src->position, n);
        src->position += n;
        src->delivered = true;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = n;
    return TRUE;
}

void MemorySkipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    size_t left = size_t(count);
    while (left > src->bytes_in_buffer) {
        left -= src->bytes_in_buffer;
        MemoryFillInputBuffer(cinfo);
    }
    src->next_input_byte += left;
    src->bytes_in_buffer -= left;
}

void MemoryTermSource(j_decompress_ptr) {}

void UseMemorySource(j_decompress_ptr cinfo, MemorySourceManager& src, const uint8_t* data, size_t size) {
    src.pub.init_source = MemoryInitSource;
    src.pub.fill_input_buffer = MemoryFillInputBuffer;
    src.pub.skip_input_data = MemorySkipInputData;
    src.pub.resync_to_restart = Jpeg()->jpeg_resync_to_restart;
    src.pub.term_source = MemoryTermSource;
    src.pub.next_input_byte = nullptr;
    src.pub.bytes_in_buffer = 0;
    src.data = data;
    src.size = size;
    src.position = 0;
    src.delivered = false;
    cinfo->src = &src.pub;
}

// ---------------------------------------------------------------------------
// Memory destination
// ---------------------------------------------------------------------------

struct MemoryDestinationManager {
    jpeg_destination_mgr pub;  // must stay first
    uint8_t* out;
    size_t capacity;
    size_t count;  // bytes appended to out so far
    JOCTET buffer[kJpegIoBufferSize];
};

void AppendToCaller(j_compress_ptr cinfo, MemoryDestinationManager* dest, size_t n) {
    if (n > dest->capacity - dest->count) ERREXIT(cinfo, JERR_BUFFER_SIZE);
    std::memcpy(dest->out + dest->count, dest->buffer, n);
    dest->count += n;
}

void MemoryInitDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<MemoryDestinationManager*>(cinfo->dest);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kJpegIoBufferSize;
}

boolean MemoryEmptyOutputBuffer(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<MemoryDestinationManager*>(cinfo->dest);
    AppendToCaller(cinfo, dest, kJpegIoBufferSize);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kJpegIoBufferSize;
    return TRUE;
}

void MemoryTermDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<MemoryDestinationManager*>(cinfo->dest);
    AppendToCaller(cinfo, dest, kJpegIoBufferSize - dest->pub.free_in_buffer);
}

void UseMemoryDestination(j_compress_ptr cinfo, MemoryDestinationManager& dest, uint8_t* out, size_t capacity) {
    dest.pub.init_destination = MemoryInitDestination;
    dest.pub.empty_output_buffer = MemoryEmptyOutputBuffer;
    dest.pub.term_destination = MemoryTermDestination;
    dest.out = out;
    dest.capacity = capacity;
    dest.count = 0;
    cinfo->dest = &dest.pub;
}

// ---------------------------------------------------------------------------
// Decoding
// ---------------------------------------------------------------------------

// Everything one decode owns; released by ReleaseReadWork on every path.
struct JpegReadWork {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    jpeg_progress_mgr progress;  // stops a progressive file with too many scans
    MemorySourceManager memory;
    FILE* file;
    uint8_t* block;
    bool created;
    bool tooManyScans;
    JpegProblem problem;  // why the decode failed, or what it noticed
};

// Progress monitor: libjpeg calls it while it absorbs a multi-scan file. A
// progressive picture needs about ten scans; thousands of (possibly empty)
// scans each walk the whole coefficient buffer and cost minutes.
void LimitScans(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number <= kMaxJpegScans) return;
    auto* w = reinterpret_cast<JpegReadWork*>(reinterpret_cast<uint8_t*>(d) - offsetof(JpegReadWork, cinfo));
    w->tooManyScans = true;
    ERREXIT(cinfo, JERR_NOT_COMPILED);  // any error: back to the recovery point
}

void ReleaseReadWork(JpegReadWork& w) {
    if (w.created) Jpeg()->jpeg_destroy_decompress(&w.cinfo);
    w.created = false;
    if (w.file) std::fclose(w.file);
    w.file = nullptr;
    std::free(w.block);
    w.block = nullptr;
}

bool WithinPixelLimit(JDIMENSION width, JDIMENSION height) {
    return width > 0 && height > 0 && int64_t(width) * int64_t(height) <= kMaxImagePixels;
}

// A Huffman-coded file spends at least one bit on every 8 x 8 block of every
// component (its DC code). A progressive file holding fewer bits than its
// header's blocks cannot hold the picture it claims; decoding it anyway would
// fill a coefficient buffer of the claimed size and walk it once per scan.
// Arithmetic coding can spend less than a bit per block and is not judged.
bool ProgressiveDataTooShort(const jpeg_decompress_struct& cinfo, int64_t inputBytes) {
    if (!cinfo.progressive_mode || cinfo.arith_code || inputBytes < 0) return false;
    int64_t blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c)
        blocks += int64_t(cinfo.comp_info[c].width_in_blocks) * int64_t(cinfo.comp_info[c].height_in_blocks);
    return inputBytes * 8 < blocks;
}

// The grey ramp 0..255 used as the red map of SetPaletteFromColourMaps.
struct GreyRamp {
    uint8_t level[kGreyPaletteEntries];
    constexpr GreyRamp() : level() {
        for (int i = 0; i < kGreyPaletteEntries; ++i) level[i] = uint8_t(i);
    }
};
constexpr GreyRamp kGreyRamp;

// Decodes from path (when set) or from data/size into *out. Returns the new
// block (owned by *out) or null; w is released on every path.
using RowPicker = RecordRowSpan (*)(int32_t width, int32_t height, const void* context);

uint8_t* DecodeJpeg(JpegReadWork& w, const char* path, const uint8_t* data, size_t size, int32_t scaleDenom,
                    bool grey, BITMAPPTR* out, RowPicker pickRows = nullptr, const void* context = nullptr) {
    if (!Jpeg()) {
        w.problem = JpegProblem::kUnreadable;
        return nullptr;
    }
    InstallErrorManager(reinterpret_cast<jpeg_common_struct*>(&w.cinfo), w.err);
    if (setjmp(w.err.recovery)) {
        if (w.problem == JpegProblem::kNone)
            w.problem = w.tooManyScans ? JpegProblem::kTooManyScans
                        : w.err.pub.msg_code == JERR_OUT_OF_MEMORY || w.err.pub.msg_code == JERR_NO_BACKING_STORE
                            ? JpegProblem::kNoMemory
                            : JpegProblem::kUnreadable;
        ReleaseReadWork(w);
        return nullptr;
    }
    Jpeg()->jpeg_CreateDecompress(&w.cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    w.created = true;
    // libjpeg's own buffers (a progressive file keeps every coefficient) stay
    // within this; beyond it the decode fails instead of growing.
    w.cinfo.mem->max_memory_to_use = kMaxJpegWorkBytes;
    w.progress.progress_monitor = LimitScans;
    w.cinfo.progress = &w.progress;
    if (path) {
        w.file = OpenRegularFile(path);
        if (!w.file) {
            w.problem = JpegProblem::kCannotOpen;
            ReleaseReadWork(w);
            return nullptr;
        }
        Jpeg()->jpeg_stdio_src(&w.cinfo, w.file);
    } else {
        UseMemorySource(&w.cinfo, w.memory, data, size);
    }
    Jpeg()->jpeg_read_header(&w.cinfo, TRUE);
    // The size is known from the header: refuse before anything is decoded.
    if (!WithinPixelLimit(w.cinfo.image_width, w.cinfo.image_height)) {
        w.problem = JpegProblem::kTooLarge;
        ReleaseReadWork(w);
        return nullptr;
    }
    int64_t inputBytes = int64_t(size);
    if (path) {
        struct stat st{};
        inputBytes = fstat(fileno(w.file), &st) == 0 ? int64_t(st.st_size) : -1;
    }
    if (ProgressiveDataTooShort(w.cinfo, inputBytes)) {
        w.problem = JpegProblem::kEndedEarly;
        ReleaseReadWork(w);
        return nullptr;
    }
    w.cinfo.scale_denom = unsigned(scaleDenom);
    // libjpeg makes grey only from grey and YCbCr: CMYK and YCCK pictures are
    // decoded as CMYK and turned grey here.
    const bool cmykSource = w.cinfo.jpeg_color_space == JCS_CMYK || w.cinfo.jpeg_color_space == JCS_YCCK;
    const bool cmykToGrey = grey && cmykSource;
    if (cmykToGrey) w.cinfo.out_color_space = JCS_CMYK;
    else if (grey) w.cinfo.out_color_space = JCS_GRAYSCALE;
    Jpeg()->jpeg_start_decompress(&w.cinfo);

    const JDIMENSION width = w.cinfo.output_width;
    const JDIMENSION height = w.cinfo.output_height;
    const int components = w.cinfo.output_components;
    if (!WithinPixelLimit(width, height) || components < 1) {
        w.problem = JpegProblem::kTooLarge;
        ReleaseReadWork(w);
        return nullptr;
    }
    const int depth = grey ? 8 : 8 * w.cinfo.num_components;
    DibHeader header{};
    int32_t stride = 0;
    w.block = AllocDibForDepth(int32_t(width), int32_t(height), depth, &header, &stride);
    if (!w.block) {
        w.problem = JpegProblem::kNoMemory;
        ReleaseReadWork(w);
        return nullptr;
    }
    const size_t paletteBytes = size_t(sizeof(RgbQuad)) * header.coloursUsed;
    // Scanlines decoded in full: all, or those of the caller's rows (the
    // first scanline is the top of the picture, the last stored row).
    JDIMENSION firstLine = 0, lastLine = height - 1;
    bool partial = false;
    if (pickRows != nullptr) {
        const RecordRowSpan span = pickRows(int32_t(width), int32_t(height), context);
        if (span.first <= span.last && span.last >= 0 && span.first < int32_t(height)) {
            const int32_t first = span.first < 0 ? 0 : span.first;
            const int32_t last = span.last >= int32_t(height) ? int32_t(height) - 1 : span.last;
            firstLine = height - 1 - JDIMENSION(last);
            lastLine = height - 1 - JDIMENSION(first);
            partial = true;
        }
    }
    const size_t blockBytes = kDibHeaderSize + paletteBytes + header.imageSize;
    if (partial) {
        // Zero pages: the rows never decoded are never touched.
        std::free(w.block);
        w.block = static_cast<uint8_t*>(std::calloc(1, blockBytes));
        if (!w.block) {
            w.problem = JpegProblem::kNoMemory;
            ReleaseReadWork(w);
            return nullptr;
        }
    } else {
        (void)PrefaultForWrite(w.block, blockBytes);
        std::memset(w.block, 0, blockBytes);
    }
    std::memcpy(w.block, &header, sizeof header);
    if (header.coloursUsed > 0)
        SetPaletteFromColourMaps(w.block, header, kGreyPaletteEntries, kGreyRamp.level, nullptr, nullptr);
    uint8_t* bits = w.block + kDibHeaderSize + paletteBytes;
    // The rows decoded are written whole: their pages are backed at once.
    if (partial)
        (void)PrefaultForWrite(bits + size_t(height - 1 - lastLine) * size_t(stride),
                               size_t(lastLine - firstLine + 1) * size_t(stride));

    const size_t sampleBytes = size_t(width) * size_t(components);
    JSAMPARRAY samples = (*w.cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&w.cinfo), JPOOL_IMAGE,
                                                      JDIMENSION(sampleBytes), 1);
    const bool cmyk = components == kCmykComponents && header.bitsPerPixel == 24;
    const size_t copyBytes = sampleBytes < size_t(stride) ? sampleBytes : size_t(stride);
    // Grey taken as it is coded (a grey or YCbCr picture's luma: libjpeg
    // copies it out sample for sample) is decoded straight into the rows.
    const bool direct = components == 1 && !cmykToGrey && sampleBytes <= size_t(stride) &&
                        (w.cinfo.jpeg_color_space == JCS_GRAYSCALE || w.cinfo.jpeg_color_space == JCS_YCbCr);
    if (partial && firstLine > 0) Jpeg()->jpeg_skip_scanlines(&w.cinfo, firstLine);
    while (w.cinfo.output_scanline < height) {
        // After the rows asked for, pass over all but the last scanline: the
        // entropy data is still read, so a file cut short is still told.
        if (partial && w.cinfo.output_scanline > lastLine && w.cinfo.output_scanline + 1 < height &&
            Jpeg()->jpeg_skip_scanlines(&w.cinfo, height - 1 - w.cinfo.output_scanline) > 0)
            continue;
        // The first scanline is the top of the picture: the last stored row.
        uint8_t* row = bits + size_t(height - 1 - w.cinfo.output_scanline) * size_t(stride);
        JSAMPROW target = direct ? row : samples[0];
        if (Jpeg()->jpeg_read_scanlines(&w.cinfo, &target, 1) != 1) {
            ReleaseReadWork(w);
            return nullptr;
        }
        if (direct) continue;
        const JSAMPLE* s = samples[0];
        if (cmykToGrey) {
            // Adobe CMYK as libjpeg hands it over (inverted: 255 no ink), to
            // red, green, blue, then grey with the engine's 5:9:2 weights.
            for (JDIMENSION x = 0; x < width; ++x, s += kCmykComponents) {
                const int k = s[3];
                const int red = s[0] * k / kMaxSampleValue, green = s[1] * k / kMaxSampleValue,
                          blue = s[2] * k / kMaxSampleValue;
                row[x] = uint8_t((kGreyRedWeight * red + kGreyGreenWeight * green + kGreyBlueWeight * blue) /
                                 kGreyWeightSum);
            }
        } else if (cmyk) {
            for (JDIMENSION x = 0; x < width; ++x, s += kCmykComponents) {
                const int k = s[3];
                row[3 * x + 0] = uint8_t(s[2] * k / kMaxSampleValue);
                row[3 * x + 1] = uint8_t(s[1] * k / kMaxSampleValue);
                row[3 * x + 2] = uint8_t(s[0] * k / kMaxSampleValue);
            }
        } else {
            std::memcpy(row, s, copyBytes);
        }
    }
    Jpeg()->jpeg_finish_decompress(&w.cinfo);
    if (w.err.endedEarly) w.problem = JpegProblem::kEndedEarly;
    if (components == kBytesPerRgbPixel && !grey)
        for (JDIMENSION y = 0; y < height; ++y)
            SwapRedBlueInRow(bits + size_t(y) * size_t(stride), stride, &header, stride);

    uint8_t* block = w.block;
    w.block = nullptr;  // now the caller's
    ReleaseReadWork(w);
    out->header = reinterpret_cast<DibHeader*>(block);
    out->palette = reinterpret_cast<RgbQuad*>(block + kDibHeaderSize);
    out->bits = block + kDibHeaderSize + paletteBytes;
    return block;
}

uint8_t* ReadJpegInto(BITMAPPTR* out, const char* path, const uint8_t* data, size_t size, int32_t scaleDenom,
                      uint8_t grey, JpegProblem* problem = nullptr, RowPicker pickRows = nullptr,
                      const void* context = nullptr) {
    if (problem) *problem = JpegProblem::kNone;
    if (scaleDenom < 1) {
        if (problem) *problem = JpegProblem::kUnreadable;
        return nullptr;
    }
    // The work record is large (two 4 KiB buffers) and lives only for this call.
    JpegReadWork w;
    std::memset(static_cast<void*>(&w), 0, sizeof w);
    uint8_t* block = DecodeJpeg(w, path, data, size, scaleDenom, grey != 0, out, pickRows, context);
    if (problem) *problem = w.problem;
    return block;
}

BITMAPPTR* ReadJpegToNewRecord(const char* path, const uint8_t* data, size_t size, int32_t scaleDenom,
                               uint8_t grey) {
    auto* record = new (std::nothrow) BITMAPPTR;
    if (!record) return nullptr;
    if (!ReadJpegInto(record, path, data, size, scaleDenom, grey)) {
        delete record;
        return nullptr;
    }
    return record;
}

DibImage ReadJpegImageFrom(const char* path, const uint8_t* data, size_t size, JpegProblem* problem) {
    BITMAPPTR record{};
    JpegProblem found = JpegProblem::kNone;
    DibImage image;
    if (ReadJpegInto(&record, path, data, size, 1, 1, &found)) image.Reset(record);
    if (problem) *problem = found;
    return image;
}

// ---------------------------------------------------------------------------
// Encoding
// ---------------------------------------------------------------------------

enum class EncodeKind { kRefused, kGrey, kRgb };

// An 8-bit image with the 256-entry identity grey palette (colours used 256,
// or 0 meaning all 256) encodes as grey, a 24-bit image without palette as
// RGB; every other image is refused, as are sizes libjpeg cannot hold.
EncodeKind ClassifyForEncoding(const PackedDib* image) {
    if (!image || image->width <= 0 || image->height <= 0) return EncodeKind::kRefused;
    if (int64_t(image->width) > JPEG_MAX_DIMENSION || int64_t(image->height) > JPEG_MAX_DIMENSION)
        return EncodeKind::kRefused;
    if (image->bitsPerPixel == 24 && image->coloursUsed == 0) return EncodeKind::kRgb;
    if (image->bitsPerPixel != 8) return EncodeKind::kRefused;
    if (image->coloursUsed != 0 && image->coloursUsed != uint32_t(kGreyPaletteEntries)) return EncodeKind::kRefused;
    DibHeader full = *image;
    full.coloursUsed = kGreyPaletteEntries;
    return IsIdentityGreyPalette(image, &full) ? EncodeKind::kGrey : EncodeKind::kRefused;
}

// Everything one encode owns; released by ReleaseWriteWork on every path.
struct JpegWriteWork {
    jpeg_compress_struct cinfo;
    JpegErrorManager err;
    MemoryDestinationManager memory;
    FILE* file;
    const char* path;  // removed again when the encode fails, if a regular file
    bool regular;
    bool created;
};

void ReleaseWriteWork(JpegWriteWork& w, bool failed) {
    if (w.created) Jpeg()->jpeg_destroy_compress(&w.cinfo);
    w.created = false;
    if (w.file) {
        if (std::fclose(w.file) != 0) failed = true;
        w.file = nullptr;
        if (failed && w.regular) std::remove(w.path);
    }
}

// Encodes image into the file at path (when set) or into out/capacity.
// Returns the byte count written to out (memory), 1 (file), or 0 on failure.
size_t EncodeJpeg(JpegWriteWork& w, const PackedDib* image, EncodeKind kind, const char* path, uint8_t* out,
                  size_t capacity) {
    if (!Jpeg()) return 0;
    InstallErrorManager(reinterpret_cast<jpeg_common_struct*>(&w.cinfo), w.err);
    if (setjmp(w.err.recovery)) {
        ReleaseWriteWork(w, true);
        return 0;
    }
    Jpeg()->jpeg_CreateCompress(&w.cinfo, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
    w.created = true;
    if (path) {
        w.file = std::fopen(path, "wb");
        if (!w.file) {
            ReleaseWriteWork(w, true);
            return 0;
        }
        w.path = path;
        struct stat st;
        w.regular = fstat(fileno(w.file), &st) == 0 && S_ISREG(st.st_mode);
        Jpeg()->jpeg_stdio_dest(&w.cinfo, w.file);
    } else {
        UseMemoryDestination(&w.cinfo, w.memory, out, capacity);
    }
    const bool grey = kind == EncodeKind::kGrey;
    const JDIMENSION width = JDIMENSION(image->width);
    const JDIMENSION height = JDIMENSION(image->height);
    w.cinfo.image_width = width;
    w.cinfo.image_height = height;
    w.cinfo.input_components = grey ? 1 : kBytesPerRgbPixel;
    w.cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    Jpeg()->jpeg_set_defaults(&w.cinfo);
    Jpeg()->jpeg_set_quality(&w.cinfo, kJpegQuality, TRUE);
    Jpeg()->jpeg_start_compress(&w.cinfo, TRUE);

    const int bpp = grey ? 8 : 24;
    const size_t stride = size_t(DibRowStride(width, bpp));
    const size_t paletteBytes = grey ? sizeof(RgbQuad) * kGreyPaletteEntries : 0;
    const uint8_t* bits = reinterpret_cast<const uint8_t*>(image) + kDibHeaderSize + paletteBytes;
    JSAMPARRAY buffer = (*w.cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&w.cinfo), JPOOL_IMAGE,
                                                     JDIMENSION(stride + kEncodeRowSlack), 1);
    while (w.cinfo.next_scanline < height) {
        // Top of the picture first: the last stored row.
        std::memcpy(buffer[0], bits + size_t(height - 1 - w.cinfo.next_scanline) * stride, stride);
        if (!grey) SwapRedBlueInRow(buffer[0], int64_t(stride), image, int64_t(stride));
        Jpeg()->jpeg_write_scanlines(&w.cinfo, buffer, 1);
    }
    Jpeg()->jpeg_finish_compress(&w.cinfo);
    const size_t count = path ? 1 : w.memory.count;
    Jpeg()->jpeg_destroy_compress(&w.cinfo);
    w.created = false;
    if (w.file) {
        const bool closed = std::fclose(w.file) == 0;
        w.file = nullptr;
        if (!closed) {
            if (w.regular) std::remove(path);
            return 0;
        }
    }
    return count;
}

size_t WriteJpeg(const PackedDib* image, const char* path, uint8_t* out, size_t capacity) {
    const EncodeKind kind = ClassifyForEncoding(image);
    if (kind == EncodeKind::kRefused) return 0;
    JpegWriteWork w;
    std::memset(static_cast<void*>(&w), 0, sizeof w);
    return EncodeJpeg(w, image, kind, path, out, capacity);
}

}  // namespace

void JpegErrorExit(jpeg_common_struct* cinfo) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->recovery, 1);
}

BITMAPPTR* ReadJpegFile(const char* path, int32_t scaleDenom, uint8_t grey) {
    if (!path) return nullptr;
    return ReadJpegToNewRecord(path, nullptr, 0, scaleDenom, grey);
}

BITMAPPTR* ReadJpegMemory(const uint8_t* data, size_t size, int32_t scaleDenom, uint8_t grey) {
    if (!data) return nullptr;
    return ReadJpegToNewRecord(nullptr, data, size, scaleDenom, grey);
}

void* ReadJpegMemoryInto(BITMAPPTR* record, const uint8_t* data, size_t size, int32_t scaleDenom, uint8_t grey) {
    if (!record || !data) return nullptr;
    return ReadJpegInto(record, nullptr, data, size, scaleDenom, grey);
}

DibImage ReadJpegImage(const char* path, JpegProblem* problem) {
    if (!path) {
        if (problem) *problem = JpegProblem::kCannotOpen;
        return DibImage();
    }
    return ReadJpegImageFrom(path, nullptr, 0, problem);
}

DibImage ReadJpegImageRows(const char* path, RowPicker pickRows, const void* context, JpegProblem* problem) {
    if (!path) {
        if (problem) *problem = JpegProblem::kCannotOpen;
        return DibImage();
    }
    BITMAPPTR record{};
    JpegProblem found = JpegProblem::kNone;
    DibImage image;
    if (ReadJpegInto(&record, path, nullptr, 0, 1, 1, &found, pickRows, context)) image.Reset(record);
    if (problem) *problem = found;
    return image;
}

DibImage ReadJpegImageMemory(const uint8_t* data, size_t size, JpegProblem* problem) {
    if (!data || size == 0) {
        if (problem) *problem = JpegProblem::kUnreadable;
        return DibImage();
    }
    return ReadJpegImageFrom(nullptr, data, size, problem);
}

void FreeJpegImage(BITMAPPTR* record) {
    if (!record) return;
    std::free(record->header);
    delete record;
}

int WriteJpegFile(const PackedDib* image, const char* path) {
    if (!path) return 0;
    return WriteJpeg(image, path, nullptr, 0) != 0 ? 1 : 0;
}

size_t WriteJpegMemory(const PackedDib* image, uint8_t* out, size_t capacity) {
    if (!out) return 0;
    return WriteJpeg(image, nullptr, out, capacity);
}

void FreeIfAny(void* pointer) {
    if (pointer) std::free(pointer);
}

int IsIdentityGreyPalette(const void* block, const DibHeader* header) {
    if (!block || !header || header->coloursUsed == 0) return 0;
    if (header->coloursUsed > uint32_t(kGreyPaletteEntries)) return 0;
    const uint8_t* entry = static_cast<const uint8_t*>(block) + kDibHeaderSize;
    for (uint32_t i = 0; i < header->coloursUsed; ++i, entry += sizeof(RgbQuad))
        if (entry[0] != i || entry[1] != i || entry[2] != i) return 0;
    return 1;
}

void SwapRedBlueInRow(uint8_t* row, int64_t length, const DibHeader* header, int64_t stride) {
    if (!row || !header || header->coloursUsed != 0) return;
    const int64_t n = length < stride ? length : stride;
    for (int64_t i = 0; i + kBytesPerRgbPixel <= n; i += kBytesPerRgbPixel) {
        const uint8_t t = row[i];
        row[i] = row[i + 2];
        row[i + 2] = t;
    }
}

}  // namespace lexiscope::base
