// KDImage: pixels, turns, crops and the PNG / JPEG / BMP codecs of the
// application's image type. See kd_image.h for the operations.
//
// Notes
//  1. libjpeg and libpng report errors by a long jump back into the running
//     call; each coder keeps its library state in one plain record whose
//     release runs on both the normal and the error path, and no C++ object
//     with a destructor lives between the set-jump and the library calls.
#include "app/foundation/kd_image.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "app/foundation/kd_image_record.h"
#include "platform/bundle.h"
#include "platform/files.h"
#include "platform/jpeg_library.h"
#include "platform/png_library.h"

namespace lexiscope::foundation {
namespace {

// Red, green, blue and alpha in that order, one byte each. In a KDImage the colours are
// premultiplied by alpha; the PNG coders work with straight alpha and their callers convert.
constexpr int kBytesPerPixel = 4;

// Computed in 64 bits, so two sides of up to 31 bits cannot overflow the product. The decoders ask
// this before they allocate pixels, so a header with huge sides costs no memory.
bool SizeAllowed(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width * height <= kMaxImagePixels;
}

uint8_t ClampByte(double v) {
    // Written as a negated comparison so that NaN also gives 0. In-range values are rounded,
    // halves upwards: 127.5 gives 128.
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return uint8_t(std::lround(v));
}

// ---------------------------------------------------------------------------
// JPEG

struct JpegErrorState {
    // Must stay the first member: libjpeg knows only the address of the manager, and JpegErrorJump
    // casts that address back to the whole record.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void JpegErrorJump(j_common_ptr cinfo) {
    auto* state = reinterpret_cast<JpegErrorState*>(cinfo->err);
    // libjpeg requires error_exit not to return. The jump lands in the setjmp of the running
    // coder, which then takes its release path.
    std::longjmp(state->jump, 1);
}
void JpegSilent(j_common_ptr, int) {}
void JpegNoOutput(j_common_ptr) {}

// Decodes into a malloc'd RGB block; returns false on any error.
bool DecodeJpegRgb(const uint8_t* data, size_t size, int* width, int* height, uint8_t** rgb) {
    const platform::JpegLibrary* const jpeg = platform::Jpeg();
    if (!jpeg) return false;
    jpeg_decompress_struct cinfo{};
    JpegErrorState err{};
    // Changed after setjmp and read after the jump; without volatile its value would be
    // indeterminate there, and the error path could free a wrong pointer.
    uint8_t* volatile block = nullptr;
    // jpeg_std_error fills the whole manager, so the three handlers are replaced after it. All
    // this precedes jpeg_CreateDecompress, which can itself report an error.
    cinfo.err = jpeg->jpeg_std_error(&err.manager);
    err.manager.error_exit = JpegErrorJump;
    err.manager.emit_message = JpegSilent;
    err.manager.output_message = JpegNoOutput;
    // Answers 0 when set and 1 after JpegErrorJump. cinfo starts zeroed, so destroying it is
    // harmless even if creation failed, and freeing the null block does nothing.
    if (setjmp(err.jump)) {
        jpeg->jpeg_destroy_decompress(&cinfo);
        std::free(block);
        return false;
    }
    jpeg->jpeg_CreateDecompress(&cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    jpeg->jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg->jpeg_read_header(&cinfo, TRUE);
    // Has to stand between jpeg_read_header, which sets a default colour space, and
    // jpeg_start_decompress, which fixes the output format. The 3 bytes per pixel below rely on
    // it.
    cinfo.out_color_space = JCS_RGB;
    if (!SizeAllowed(cinfo.image_width, cinfo.image_height)) {
        jpeg->jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg->jpeg_start_decompress(&cinfo);
    const size_t stride = size_t(cinfo.output_width) * 3;
    block = static_cast<uint8_t*>(std::malloc(stride * cinfo.output_height));
    if (block == nullptr) {
        jpeg->jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // jpeg_read_scanlines advances output_scanline itself, so the loop needs no counter, and each
    // row pointer is derived from the current position.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = block + stride * cinfo.output_scanline;
        jpeg->jpeg_read_scanlines(&cinfo, &row, 1);
    }
    // Can still report an error, so the results are handed over only after it. From then on the
    // caller owns the block and must free it.
    jpeg->jpeg_finish_decompress(&cinfo);
    *width = int(cinfo.output_width);
    *height = int(cinfo.output_height);
    *rgb = block;
    jpeg->jpeg_destroy_decompress(&cinfo);
    return true;
}

// Encodes top-down RGB rows; false on any error.
bool EncodeJpegRgb(const uint8_t* rgb, int width, int height, int quality, std::vector<uint8_t>* out) {
    const platform::JpegLibrary* const jpeg = platform::Jpeg();
    if (!jpeg) return false;
    jpeg_compress_struct cinfo{};
    JpegErrorState err{};
    unsigned char* volatile memory = nullptr;
    unsigned long memorySize = 0;
    cinfo.err = jpeg->jpeg_std_error(&err.manager);
    err.manager.error_exit = JpegErrorJump;
    err.manager.emit_message = JpegSilent;
    err.manager.output_message = JpegNoOutput;
    if (setjmp(err.jump)) {
        jpeg->jpeg_destroy_compress(&cinfo);
        std::free(memory);
        return false;
    }
    jpeg->jpeg_CreateCompress(&cinfo, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
    unsigned char* dest = nullptr;
    // A null dest with size 0 makes libjpeg allocate and grow the output itself. The pointer and
    // the size are final only after jpeg_finish_compress, so they are read after that call.
    jpeg->jpeg_mem_dest(&cinfo, &dest, &memorySize);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set before; they also reset the
    // quantization tables, so the quality is set afterwards.
    jpeg->jpeg_set_defaults(&cinfo);
    jpeg->jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg->jpeg_start_compress(&cinfo, TRUE);
    const size_t stride = size_t(width) * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        // The cast only satisfies libjpeg's row type; compressing reads the row and does not write
        // to it.
        JSAMPROW row = const_cast<uint8_t*>(rgb + stride * cinfo.next_scanline);
        jpeg->jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg->jpeg_finish_compress(&cinfo);
    memory = dest;
    out->assign(memory, memory + memorySize);
    jpeg->jpeg_destroy_compress(&cinfo);
    std::free(memory);
    return true;
}

// ---------------------------------------------------------------------------
// PNG

struct PngReadSource {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

void PngReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<PngReadSource*>(platform::Png()->png_get_io_ptr(png));
    // pos stays at or below size, so the subtraction cannot wrap, whereas pos + count could.
    // png_error does not return, so the copy below runs only when enough bytes are left.
    if (count > source->size - source->pos) platform::Png()->png_error(png, "truncated");
    std::memcpy(out, source->data + source->pos, count);
    source->pos += count;
}

void PngWriteToVector(png_structp png, png_bytep data, png_size_t count) {
    // The pointer given to png_set_write_fn. libpng delivers the file in pieces, which are
    // appended in order.
    auto* out = static_cast<std::vector<uint8_t>*>(platform::Png()->png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}
void PngFlush(png_structp) {}
void PngWarning(png_structp, png_const_charp) {}
// Jumps to the buffer registered by png_set_longjmp_fn in the running coder. libpng does not allow
// an error handler to return.
void PngErrorJump(png_structp png, png_const_charp) { platform::Png()->png_longjmp(png, 1); }

// Decodes into a malloc'd straight-alpha RGBA block.
bool DecodePngRgba(const uint8_t* data, size_t size, int* width, int* height, uint8_t** rgba) {
    const platform::PngLibrary* const lib = platform::Png();
    if (!lib) return false;
    PngReadSource source{data, size, 0};
    png_structp png = lib->png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorJump, PngWarning);
    if (png == nullptr) return false;
    png_infop info = lib->png_create_info_struct(png);
    uint8_t* volatile block = nullptr;
    png_bytep* volatile rows = nullptr;
    // A missing info record takes the same exit as a library error. block and rows are volatile
    // because they are set after this point and freed here after a jump; until then they are null
    // and freeing them does nothing.
    if (info == nullptr || setjmp(*lib->png_set_longjmp_fn(png, std::longjmp, sizeof(std::jmp_buf)))) {
        lib->png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        std::free(block);
        std::free(rows);
        return false;
    }
    lib->png_set_read_fn(png, &source, PngReadFromMemory);
    // At most 1048576 pixels on each side, enforced by libpng while it reads the header; the total
    // is checked separately below.
    lib->png_set_user_limits(png, 1u << 20, 1u << 20);
    lib->png_read_info(png, info);
    const png_uint_32 w = lib->png_get_image_width(png, info), h = lib->png_get_image_height(png, info);
    // Raising the library's own error reuses the release path above, so later failures need no
    // cleanup of their own.
    if (!SizeAllowed(w, h)) lib->png_error(png, "too large");
    // These transforms bring each PNG colour type to 8-bit RGBA: palettes, small grey depths and
    // transparency chunks are expanded, 16-bit samples reduced, grey turned into RGB, and an
    // opaque alpha added where there is none. They must be requested before png_read_update_info.
    lib->png_set_expand(png);
    lib->png_set_strip_16(png);
    lib->png_set_gray_to_rgb(png);
    lib->png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    lib->png_set_interlace_handling(png);
    lib->png_read_update_info(png, info);
    // Confirms that the transforms gave 4 bytes per pixel. The block and the row pointers are laid
    // out for that, and a longer row would run into the next one.
    if (lib->png_get_rowbytes(png, info) != size_t(w) * 4) lib->png_error(png, "unexpected row");
    block = static_cast<uint8_t*>(std::malloc(size_t(w) * h * 4));
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
    if (block == nullptr || rows == nullptr) lib->png_error(png, "no memory");
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = block + size_t(y) * w * 4;
    lib->png_read_image(png, rows);
    // Reads the chunks after the pixels, so damage there also rejects the picture. The rows table
    // is released afterwards, while the block passes to the caller.
    lib->png_read_end(png, nullptr);
    lib->png_destroy_read_struct(&png, &info, nullptr);
    std::free(rows);
    *width = int(w);
    *height = int(h);
    *rgba = block;
    return true;
}

bool EncodePngRgba(const uint8_t* rgba, int width, int height, std::vector<uint8_t>* out) {
    const platform::PngLibrary* const lib = platform::Png();
    if (!lib) return false;
    png_structp png = lib->png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorJump, PngWarning);
    if (png == nullptr) return false;
    png_infop info = lib->png_create_info_struct(png);
    if (info == nullptr || setjmp(*lib->png_set_longjmp_fn(png, std::longjmp, sizeof(std::jmp_buf)))) {
        lib->png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    // The output goes straight into the caller's vector, which may hold a partial file after a
    // failure; pngRepresentation drops it in that case.
    lib->png_set_write_fn(png, out, PngWriteToVector, PngFlush);
    lib->png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    lib->png_write_info(png, info);
    for (int y = 0; y < height; ++y) lib->png_write_row(png, rgba + size_t(y) * width * 4);
    lib->png_write_end(png, nullptr);
    lib->png_destroy_write_struct(&png, &info);
    return true;
}

// ---------------------------------------------------------------------------
// BMP (uncompressed 1, 4, 8, 24 and 32 bits per pixel)

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
// Built from single bytes, so neither alignment nor the byte order of the machine matters: 18 00
// (hexadecimal) gives 24.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

KDImageRef DecodeBmp(const std::vector<uint8_t>& data) {
    constexpr size_t kFileHeader = 14, kInfoHeader = 40;
    if (data.size() < kFileHeader + kInfoHeader || data[0] != 'B' || data[1] != 'M') return nullptr;
    const uint8_t* info = data.data() + kFileHeader;
    const uint32_t offset = Le32(data.data() + 10);
    const uint32_t headerSize = Le32(info);
    const int64_t width = int32_t(Le32(info + 4));
    const int64_t signedHeight = int32_t(Le32(info + 8));
    const int bits = Le16(info + 14);
    const uint32_t compression = Le32(info + 16);
    uint32_t coloursUsed = Le32(info + 32);
    if (headerSize < kInfoHeader || compression != 0) return nullptr;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return nullptr;
    // The height was widened to 64 bits, so even the smallest 32-bit value can be negated. A
    // negative height marks rows stored from the top down.
    const int64_t height = signedHeight < 0 ? -signedHeight : signedHeight;
    if (!SizeAllowed(width, height)) return nullptr;
    // A count of 0 means a full palette: 2, 16 or 256 entries for 1, 4 or 8 bits. Above 8 bits the
    // pixels hold their colours directly and a given count is ignored.
    const uint64_t paletteEntries = bits <= 8 ? (coloursUsed != 0 ? coloursUsed : (1u << bits)) : 0;
    if (paletteEntries > 256) return nullptr;
    const uint64_t paletteStart = kFileHeader + uint64_t(headerSize);
    if (paletteStart + 4 * paletteEntries > data.size()) return nullptr;
    const uint64_t stride = KDImage::bytesPerRowWithWidth(uint64_t(width), uint64_t(bits));
    // The offset is tested first so that the subtraction cannot wrap. After this test, each row
    // read below lies inside the data.
    if (uint64_t(offset) > data.size() || stride * uint64_t(height) > data.size() - offset) return nullptr;
    std::vector<uint8_t> rgba(size_t(width * height) * kBytesPerPixel);
    for (int64_t y = 0; y < height; ++y) {
        // With a positive height the bottom row is stored first: of 3 rows, picture row 0 is
        // stored row 2.
        const int64_t stored = signedHeight < 0 ? y : height - 1 - y;  // top-down picture row y
        const uint8_t* row = data.data() + offset + stride * uint64_t(stored);
        uint8_t* out = rgba.data() + size_t(y * width) * kBytesPerPixel;
        for (int64_t x = 0; x < width; ++x, out += 4) {
            uint8_t b, g, r;
            if (bits <= 8) {
                const int64_t bit = x * bits;
                // Pixels are packed from the high bits down. At 4 bits per pixel, x = 0 gives
                // shift 4 (the high half of the byte) and x = 1 gives shift 0.
                const int shift = 8 - bits - int(bit % 8);
                const uint32_t index = (row[bit / 8] >> shift) & ((1u << bits) - 1);
                // A short palette can leave some index values without an entry; a single such
                // pixel rejects the whole picture.
                if (index >= paletteEntries) return nullptr;
                const uint8_t* entry = data.data() + paletteStart + 4 * index;
                b = entry[0], g = entry[1], r = entry[2];
            } else {
                const uint8_t* p = row + x * (bits / 8);
                b = p[0], g = p[1], r = p[2];
            }
            // The file order is blue, green, red. The fourth byte of a 32-bit pixel is ignored and
            // the result is opaque, so it needs no premultiplying.
            out[0] = r, out[1] = g, out[2] = b, out[3] = 255;
        }
    }
    return KDImage::imageWithPixels(int(width), int(height), std::move(rgba));
}

// Bilinear sample at (sx, sy) in pixel-centre coordinates, edges clamped.
void Sample(const KDImage& image, double sx, double sy, uint8_t out[4]) {
    const int w = image.pixelsWide(), h = image.pixelsHigh();
    // Clamping both coordinates and the second neighbour keeps the four reads inside the picture.
    // sx = 1.25 mixes 0.75 of column 1 with 0.25 of column 2. Averaging premultiplied colours
    // keeps hidden colours of transparent pixels out of the mix.
    sx = std::clamp(sx, 0.0, double(w - 1));
    sy = std::clamp(sy, 0.0, double(h - 1));
    const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
    const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const double fx = sx - x0, fy = sy - y0;
    const uint8_t* p = image.pixels().data();
    auto at = [&](int x, int y, int c) { return double(p[(size_t(y) * w + x) * 4 + c]); };
    for (int c = 0; c < 4; ++c) {
        const double top = at(x0, y0, c) * (1 - fx) + at(x1, y0, c) * fx;
        const double bottom = at(x0, y1, c) * (1 - fx) + at(x1, y1, c) * fx;
        out[c] = ClampByte(top * (1 - fy) + bottom * fy);
    }
}

// Largest image file imageWithName reads.
constexpr size_t kMaxImageFileBytes = size_t(256) << 20;

// Draws the source rectangle of `image` scaled into the destination
// rectangle of a canvas (rectangles in whole pixels, origin top left),
// sampling only inside the source rectangle.
void DrawRegion(const KDImage& image, int sx, int sy, int sw, int sh, std::vector<uint8_t>& canvas, int canvasWidth,
                int dx, int dy, int dw, int dh) {
    // Empty rectangles are ordinary here: a cap of 0 makes the edge strips empty, and there is
    // then nothing to draw.
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    const int w = image.pixelsWide();
    const uint8_t* p = image.pixels().data();
    for (int y = 0; y < dh; ++y) {
        // Maps pixel centres onto pixel centres. Stretching 2 rows to 4 gives -0.25, 0.25, 0.75
        // and 1.25, clamped to 0, 0.25, 0.75 and 1; with equal sizes each row maps onto itself and
        // the pixels are copied unchanged.
        const double fy = std::clamp((y + 0.5) * sh / dh - 0.5, 0.0, double(sh - 1));
        // The neighbour is limited to the source rectangle, not to the whole picture, so colours
        // from a neighbouring cap do not bleed into a stretched middle.
        const int y0 = int(fy), y1 = std::min(y0 + 1, sh - 1);
        const double ty = fy - y0;
        for (int x = 0; x < dw; ++x) {
            const double fx = std::clamp((x + 0.5) * sw / dw - 0.5, 0.0, double(sw - 1));
            const int x0 = int(fx), x1 = std::min(x0 + 1, sw - 1);
            const double tx = fx - x0;
            // There is no bounds test: callers must pass a destination rectangle that lies inside
            // the canvas.
            uint8_t* out = &canvas[(size_t(dy + y) * canvasWidth + (dx + x)) * 4];
            for (int c = 0; c < 4; ++c) {
                auto at = [&](int px, int py) { return double(p[(size_t(sy + py) * w + (sx + px)) * 4 + c]); };
                const double top = at(x0, y0) * (1 - tx) + at(x1, y0) * tx;
                const double bottom = at(x0, y1) * (1 - tx) + at(x1, y1) * tx;
                out[c] = ClampByte(top * (1 - ty) + bottom * ty);
            }
        }
    }
}

// The comparison is exact and covers one turn in either direction; 450 degrees, for instance, is
// sized like a turn that is not a quarter.
bool IsQuarterTurn(double degrees) { return std::fabs(degrees) == 90 || std::fabs(degrees) == 270; }

}  // namespace

KDImage::KDImage(int width, int height, std::vector<uint8_t> rgba, KDSize pointSize)
    : width_(width), height_(height), rgba_(std::move(rgba)), pointSize_(pointSize) {}

KDImageRef KDImage::imageWithPixels(int width, int height, std::vector<uint8_t> rgba) {
    return imageWithPixels(width, height, std::move(rgba), KDSize{double(width), double(height)});
}

KDImageRef KDImage::imageWithPixels(int width, int height, std::vector<uint8_t> rgba, KDSize pointSize) {
    // The buffer must have exactly width * height * 4 bytes. The pixel loops and row copies in the
    // other methods index by the two sides alone and depend on this.
    if (!SizeAllowed(width, height) || rgba.size() != size_t(width) * size_t(height) * kBytesPerPixel) return nullptr;
    return std::make_shared<const KDImage>(width, height, std::move(rgba), pointSize);
}

KDImageRef KDImage::imageWithData(const std::vector<uint8_t>& data) {
    int width = 0, height = 0;
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The leading bytes choose the codec, not a file name. Data with neither the PNG nor the JPEG
    // signature goes to DecodeBmp, which tests for its own and answers null otherwise.
    if (data.size() >= 8 && std::memcmp(data.data(), kPngSignature, 8) == 0) {
        uint8_t* straight = nullptr;
        if (!DecodePngRgba(data.data(), data.size(), &width, &height, &straight)) return nullptr;
        std::vector<uint8_t> rgba(straight, straight + size_t(width) * height * 4);
        std::free(straight);
        // Turns straight alpha into premultiplied, with 127 added for rounding: colour 200 at
        // alpha 128 gives (25600 + 127) / 255 = 100.
        for (size_t i = 0; i < rgba.size(); i += 4)
            for (int c = 0; c < 3; ++c) rgba[i + c] = uint8_t((rgba[i + c] * rgba[i + 3] + 127) / 255);
        return imageWithPixels(width, height, std::move(rgba));
    }
    if (data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        uint8_t* rgb = nullptr;
        if (!DecodeJpegRgb(data.data(), data.size(), &width, &height, &rgb)) return nullptr;
        std::vector<uint8_t> rgba(size_t(width) * height * 4);
        for (size_t i = 0, n = size_t(width) * height; i < n; ++i) {
            rgba[i * 4] = rgb[i * 3];
            rgba[i * 4 + 1] = rgb[i * 3 + 1];
            rgba[i * 4 + 2] = rgb[i * 3 + 2];
            rgba[i * 4 + 3] = 255;
        }
        std::free(rgb);
        return imageWithPixels(width, height, std::move(rgba));
    }
    return DecodeBmp(data);
}

KDImageRef KDImage::imageWithColor(double red, double green, double blue, double alpha) {
    const double a = std::clamp(alpha, 0.0, 1.0);
    std::vector<uint8_t> rgba = {ClampByte(red * a * 255), ClampByte(green * a * 255), ClampByte(blue * a * 255),
                                 ClampByte(a * 255)};
    return imageWithPixels(1, 1, std::move(rgba));
}

KDImageRef KDImage::imageWithColor(double red, double green, double blue, double alpha, KDSize size) {
    KDImageRef one = imageWithColor(red, green, blue, alpha);
    // With a cap of 0 only the centre region is drawn, which spreads the single pixel over the
    // whole size. A side below 1 gives null.
    return one ? one->imageExpandedWithFixedCornerCap(0, size) : nullptr;
}

KDImageRef KDImage::imageWithName(const std::string& name, const platform::Bundle& bundle) {
    std::string base = name, type = "png";
    const size_t dot = name.find('.');
    // "icon" looks for type png and "icon.jpg" for type jpg; a name with two dots is refused. The
    // type only helps to find the file, since the decoder goes by the content.
    if (dot != std::string::npos) {
        if (name.find('.', dot + 1) != std::string::npos) return nullptr;
        base = name.substr(0, dot);
        type = name.substr(dot + 1);
    }
    const std::optional<std::string> path = bundle.PathForResource(base, type);
    if (!path) return nullptr;
    std::string bytes;
    if (platform::ReadWholeFile(*path, kMaxImageFileBytes, &bytes) != platform::ReadStatus::kOk) return nullptr;
    return imageWithData(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

KDImageRef KDImage::imageWithName(const std::string& name) { return imageWithName(name, platform::Bundle::Main()); }

KDEdgeInsets KDImage::capInsetsForImageName(const std::optional<std::string>& name, const platform::Bundle& bundle) {
    if (!name) return KDEdgeInsets{};
    const std::optional<platform::PlistValue> list = bundle.PropertyList(*name);
    const platform::PlistDict* dict = list ? list->As<platform::PlistDict>() : nullptr;
    if (dict == nullptr) return KDEdgeInsets{};
    double values[4];
    const char* keys[4] = {"CapInsetsTop", "CapInsetsLeft", "CapInsetsBottom", "CapInsetsRight"};
    // All four keys are needed: one that is missing or not a number gives zero insets for the
    // whole set, not just for that side.
    for (int i = 0; i < 4; ++i) {
        const auto it = dict->find(keys[i]);
        if (it == dict->end()) return KDEdgeInsets{};
        const platform::PlistValue& v = it->second;
        // The detour through float rounds the value to single precision before it is stored as a
        // double, and integers take the same path.
        if (const double* d = v.As<double>()) values[i] = double(float(*d));
        else if (const int64_t* n = v.As<int64_t>()) values[i] = double(float(*n));
        else return KDEdgeInsets{};
    }
    return KDEdgeInsets{values[0], values[1], values[2], values[3]};
}

KDEdgeInsets KDImage::capInsetsForImageName(const std::optional<std::string>& name) {
    return capInsetsForImageName(name, platform::Bundle::Main());
}

KDImageRef KDImage::imageHorzExpandedWithLeftCap(int64_t a, int64_t b, int64_t n) const {
    const int64_t w = width_, h = height_;
    // The caps must fit both the picture and the new width. When they fill the picture exactly
    // there is no middle to stretch, and any extra columns stay transparent.
    if (a < 0 || b < 0 || a + b > w || a + b > n || !SizeAllowed(n, h)) return nullptr;
    std::vector<uint8_t> canvas(size_t(n) * h * 4, 0);
    DrawRegion(*this, 0, 0, int(a), int(h), canvas, int(n), 0, 0, int(a), int(h));
    // The middle takes up the whole difference: a picture 10 wide with caps of 3 and 3 drawn 20
    // wide stretches 4 columns to 14. Both caps keep their width.
    DrawRegion(*this, int(a), 0, int(w - a - b), int(h), canvas, int(n), int(a), 0, int(n - a - b), int(h));
    DrawRegion(*this, int(w - b), 0, int(b), int(h), canvas, int(n), int(n - b), 0, int(b), int(h));
    return imageWithPixels(int(n), int(h), std::move(canvas));
}

KDImageRef KDImage::imageExpandedWithFixedCornerCap(int64_t a, KDSize newSize) const {
    const int64_t w = width_, h = height_;
    // The negated comparisons also refuse NaN, and the upper limit comes before the conversion to
    // an integer, which would be undefined for a value out of range.
    if (!(newSize.width >= 1) || !(newSize.height >= 1) || newSize.width > double(INT32_MAX) ||
        newSize.height > double(INT32_MAX))
        return nullptr;
    const int64_t P = int64_t(newSize.width), Q = int64_t(newSize.height);
    if (a < 0 || 2 * a > w || 2 * a > h || 2 * a > P || 2 * a > Q || !SizeAllowed(P, Q)) return nullptr;
    std::vector<uint8_t> canvas(size_t(P) * Q * 4, 0);
    // Three columns by three rows. Width 10, cap 3 and new width 20 give source columns of 3, 4
    // and 3 at 0, 3 and 7, and target columns of 3, 14 and 3 at 0, 3 and 17. The corners keep
    // their size.
    const int64_t srcX[3] = {0, a, w - a}, srcW[3] = {a, w - 2 * a, a};
    const int64_t srcY[3] = {0, a, h - a}, srcH[3] = {a, h - 2 * a, a};
    const int64_t dstX[3] = {0, a, P - a}, dstW[3] = {a, P - 2 * a, a};
    const int64_t dstY[3] = {0, a, Q - a}, dstH[3] = {a, Q - 2 * a, a};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            DrawRegion(*this, int(srcX[col]), int(srcY[row]), int(srcW[col]), int(srcH[row]), canvas, int(P),
                       int(dstX[col]), int(dstY[row]), int(dstW[col]), int(dstH[row]));
    return imageWithPixels(int(P), int(Q), std::move(canvas));
}

uint64_t KDImage::bytesPerRowWithWidth(uint64_t width, uint64_t bitCount) {
    // Rounds the bits of a row up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, and
    // (120 + 31) >> 5 = 4 units make 16 bytes, one of them padding.
    return ((width * bitCount + 31) >> 5) * 4;
}

KDImage::Pixel KDImage::pixelAt(int x, int y) const {
    // No range test: x and y must lie inside the picture. The colours returned are the stored
    // premultiplied ones.
    const uint8_t* p = rgba_.data() + (size_t(y) * width_ + x) * 4;
    return Pixel{p[0], p[1], p[2], p[3]};
}

KDSize KDImage::sizeRotatedByDegrees(double degrees, KDSize box) const {
    const double w = width_, h = height_;
    // An empty box stands for a square on the longer side, which keeps the picture at its own
    // size.
    if (box.width == 0 && box.height == 0) box = KDSize{std::max(w, h), std::max(w, h)};
    const double W = box.width, H = box.height;
    KDSize r;
    if (IsQuarterTurn(degrees)) {
        // After a quarter turn the picture is h wide and w high, so that ratio is compared with
        // the box. A 400 by 200 picture in a 100 by 100 box becomes 50 by 100; unturned, the other
        // branch gives 100 by 50. Small pictures are enlarged to fill the box.
        r = (h / w > W / H) ? KDSize{W, w * W / h} : KDSize{h * H / w, H};
    } else {
        r = (w / h > W / H) ? KDSize{W, h * W / w} : KDSize{w * H / h, H};
    }
    // Rounding down can leave a side of 0 for a very thin picture: 1000 by 1 in a box of 100 gives
    // 100 by 0, which imageRotatedByDegrees answers with null.
    return KDSize{std::floor(r.width), std::floor(r.height)};
}

KDSize KDImage::sizeRotatedByDegrees(double degrees, double maxLength) const {
    return sizeRotatedByDegrees(degrees, KDSize{maxLength, maxLength});
}

KDImageRef KDImage::drawTurned(int canvasWidth, int canvasHeight, double degrees) const {
    if (!SizeAllowed(canvasWidth, canvasHeight)) return nullptr;
    const double W = canvasWidth, H = canvasHeight;
    // The picture is drawn into a rectangle centred on the canvas centre and
    // then turned; for a quarter turn the rectangle has the canvas's sides swapped.
    const double rw = IsQuarterTurn(degrees) ? H : W, rh = IsQuarterTurn(degrees) ? W : H;
    const double theta = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(theta), s = std::sin(theta);
    std::vector<uint8_t> out(size_t(canvasWidth) * canvasHeight * 4, 0);
    for (int dy = 0; dy < canvasHeight; ++dy) {
        for (int dx = 0; dx < canvasWidth; ++dx) {
            // Walks over the target pixels and looks up the source of each, so a turn leaves no
            // gaps. u and v are the pixel's centre measured from the centre of the canvas.
            const double u = dx + 0.5 - W / 2, v = dy + 0.5 - H / 2;
            // Undo a clockwise turn (rows run downwards).
            const double ru = u * c + v * s, rv = -u * s + v * c;
            // Back from centred coordinates to the rectangle's corner. At 90 degrees a point to
            // the right of the centre has ru = 0 and rv = -u, which lies in the upper half: the
            // picture's top has moved to the right.
            const double px = ru + rw / 2, py = rv + rh / 2;
            if (px < 0 || py < 0 || px > rw || py > rh) continue;  // nothing drawn there
            // Scales from the rectangle to the picture; the 0.5 goes off because Sample counts
            // from pixel centres. Without a turn and at equal size this lands on the pixel itself.
            Sample(*this, px * width_ / rw - 0.5, py * height_ / rh - 0.5, &out[(size_t(dy) * canvasWidth + dx) * 4]);
        }
    }
    return imageWithPixels(canvasWidth, canvasHeight, std::move(out));
}

KDImageRef KDImage::imageRotatedByDegrees(double degrees, double maxLength) const {
    const KDSize turned = sizeRotatedByDegrees(degrees, maxLength);
    // With the size unchanged and a whole number of full turns, this very picture is returned
    // without a copy. The fraction of a degree is cut off before the test.
    if (turned.width == width_ && turned.height == height_ && std::fmod(std::trunc(degrees), 360.0) == 0)
        return shared_from_this();
    if (!(turned.width >= 1) || !(turned.height >= 1) || turned.width > double(INT32_MAX) ||
        turned.height > double(INT32_MAX))
        return nullptr;
    return drawTurned(int(turned.width), int(turned.height), degrees);
}

KDImageRef KDImage::imageRotatedByRadians(double radians) const {
    return imageRotatedByDegrees(radians * 180 / std::numbers::pi);
}

KDImageRef KDImage::imageByAdjustOrientationWithMaxLength(int64_t maxLength) const {
    int64_t w = width_, h = height_;
    // A limit of 0 means none. Otherwise only a longer side above the limit is reduced, and the
    // other follows in proportion: 4000 by 3000 with limit 1000 gives 1000 by 750. Nothing is
    // enlarged.
    if (maxLength != 0) {
        if (w > h && w > maxLength) {
            h = int64_t(double(h) * double(maxLength) / double(w));
            w = maxLength;
        } else if (w <= h && h > maxLength) {
            w = int64_t(double(w) * double(maxLength) / double(h));
            h = maxLength;
        }
    }
    // A side that shrank to 0, or a negative limit, ends here with the picture unchanged; failed
    // drawing below has the same answer, so callers get a picture rather than null.
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) return shared_from_this();
    KDImageRef drawn = drawTurned(int(w), int(h), 0);
    return drawn ? drawn : shared_from_this();
}

KDImageRef KDImage::imageInRect(KDRect rect) const {
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) ||
        !std::isfinite(rect.height))
        return nullptr;
    // Integral: the smallest whole-pixel rectangle holding the given one.
    const double left = std::max(0.0, std::floor(rect.x)), top = std::max(0.0, std::floor(rect.y));
    // The far edges are rounded outwards and then clipped to the picture: x = 1.5 with width 2
    // covers columns 1 to 3, three pixels. A rectangle wholly outside ends up with right at or
    // below left and gives null.
    const double right = std::min(double(width_), std::ceil(rect.x + rect.width));
    const double bottom = std::min(double(height_), std::ceil(rect.y + rect.height));
    if (rect.isEmpty() || !(right > left) || !(bottom > top)) return nullptr;
    const int x0 = int(left), y0 = int(top), w = int(right - left), h = int(bottom - top);
    std::vector<uint8_t> out(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        std::memcpy(&out[size_t(y) * w * 4], &rgba_[(size_t(y0 + y) * width_ + x0) * 4], size_t(w) * 4);
    return imageWithPixels(w, h, std::move(out));
}

KDImageRef KDImage::imageCroppedByRect(KDRect rect) const {
    // A length of 0 makes the box the longer side, so the size stays as it is and the picture
    // itself comes back; the crop is then taken in its own pixel coordinates.
    KDImageRef whole = imageRotatedByDegrees(0, 0);
    return whole ? whole->imageInRect(rect) : nullptr;
}

std::optional<std::vector<uint8_t>> KDImage::dataOfRGBA() const {
    const size_t stride = size_t(width_) * 4;
    std::vector<uint8_t> out(stride * height_);
    // Rows are written bottom first: of 3 rows, output row 0 is picture row 2. The colours stay
    // premultiplied.
    for (int y = 0; y < height_; ++y)
        std::memcpy(&out[size_t(y) * stride], &rgba_[size_t(height_ - 1 - y) * stride], stride);
    return out;
}

std::optional<std::vector<uint8_t>> KDImage::pngRepresentation() const {
    std::vector<uint8_t> straight(rgba_);
    for (size_t i = 0; i < straight.size(); i += 4) {
        const unsigned a = straight[i + 3];
        // PNG stores straight alpha, so the premultiplying is undone. Colour 100 at alpha 128
        // gives (25500 + 64) / 128 = 199, close to the original 200 but not always equal. Alpha 0
        // avoids the division, and the limit of 255 catches a colour larger than its alpha.
        for (int c = 0; c < 3; ++c) straight[i + c] = a == 0 ? 0 : uint8_t(std::min(255u, (straight[i + c] * 255u + a / 2) / a));
    }
    std::vector<uint8_t> out;
    if (!EncodePngRgba(straight.data(), width_, height_, &out)) return std::nullopt;
    return out;
}

std::optional<std::vector<uint8_t>> KDImage::jpegRepresentationWithCompressQuality(double quality) const {
    std::vector<uint8_t> rgb(size_t(width_) * height_ * 3);
    // JPEG has no alpha, so it is dropped. The colours are premultiplied, which makes transparent
    // parts look as if laid over black.
    for (size_t i = 0, n = size_t(width_) * height_; i < n; ++i) std::memcpy(&rgb[i * 3], &rgba_[i * 4], 3);
    // Maps 0 to 1 onto libjpeg's scale of 1 to 100: 0.756 gives 76, and 0 gives 1, the lowest
    // value of that scale.
    const int q = std::clamp(int(std::lround(std::clamp(quality, 0.0, 1.0) * 100)), 1, 100);
    std::vector<uint8_t> out;
    if (!EncodeJpegRgb(rgb.data(), width_, height_, q, &out)) return std::nullopt;
    return out;
}

KDImageRef KDImage::imageAdjustWithBrightness(int brightness, int contrast) const {
    base::BITMAPPTR record;
    if (!KDImageRecord::createBitmapPTR(&record, shared_from_this())) return nullptr;
    // The table: integer division truncating toward zero, clamped to 0..255.
    uint8_t table[256];
    const int64_t b = brightness, k = contrast;
    // One result for each possible byte value, so the pixels need just a lookup. With brightness
    // 0, contrast 100 turns 127 and below into 0 and 128 and above into 255.
    for (int64_t i = 0; i < 256; ++i) {
        int64_t v;
        if (k > 0) {
            const int64_t divisor = 25500 - 254 * k;
            v = divisor == 0 ? 255 : (25500 * (b + i) - 32385 * k) / divisor;
        } else {
            // Contrast 0 leaves just the brightness shift: at brightness 0, 100 gives 2560000 /
            // 25500 = 100, and 255 gives 256, which the clamp brings back to 255. Contrast -100
            // turns each value into 128.
            v = ((b + i) * (256 * k + 25600) - 32640 * k) / 25500;
        }
        table[i] = uint8_t(std::clamp<int64_t>(v, 0, 255));
    }
    // Rows of 24-bit pixels are padded to 4 bytes, so the step between rows can exceed width * 3.
    // The inner loop stops at the pixels and leaves the padding alone; one table serves the three
    // colours, so their order does not matter.
    const uint64_t stride = bytesPerRowWithWidth(uint64_t(width_), 24);
    for (int y = 0; y < height_; ++y) {
        uint8_t* row = record.bits + stride * uint64_t(y);
        for (int x = 0; x < width_ * 3; ++x) row[x] = table[row[x]];
    }
    // The new picture has to be made from the record before the record is released.
    KDImageRef result = KDImageRecord::imageWithBitmapPTR(&record);
    KDImageRecord::releaseBitmapPTR(&record);
    return result;
}

}  // namespace lexiscope::foundation
