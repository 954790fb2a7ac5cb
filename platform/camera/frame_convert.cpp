// Frame conversions over libjpeg-turbo's TurboJPEG interface and libpng.
#include "platform/camera/frame_convert.h"

#include <dlfcn.h>
#include <turbojpeg.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/log.h"
#include "platform/png_library.h"
#include "platform/shared_library.h"

namespace lexiscope::platform::camera {
namespace {

uint8_t Clamp(int value) { return uint8_t(std::clamp(value, 0, 255)); }

// Takes 64-bit values so that libpng's unsigned 32-bit sizes arrive unchanged instead of turning
// negative. With both sides at most 8192, a picture needs at most 8192 * 8192 * 4 = 268435456
// bytes, and a row length fits an int.
bool SaneSize(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxFrameSide && height <= kMaxFrameSide;
}

// One pixel from studio-range BT.601 luma and chroma (16..235, 16..240).
void PutPixel(uint8_t* p, int y, int u, int v) {
    // The factors are scaled by 256; adding 128 before the shift by 8 rounds to nearest. With
    // neutral chroma, luma 235 gives 298 * 219 = 65262, then (65262 + 128) >> 8 = 255, and luma 16
    // gives 0.
    const int c = 298 * (y - 16), d = u - 128, e = v - 128;
    // Strong chroma can push a channel out of range: y 16 with u 16 gives -226 for blue, which
    // Clamp turns into 0 where a plain cast would wrap.
    p[0] = Clamp((c + 516 * d + 128) >> 8);
    p[1] = Clamp((c - 100 * d - 208 * e + 128) >> 8);
    p[2] = Clamp((c + 409 * e + 128) >> 8);
    p[3] = 255;
}

// TurboJPEG, opened with dlopen on first use: only the pen's frames need it,
// and a library linked into the program would be loaded by every command.
struct TurboJpegLibrary {
    // decltype takes the exact signature from the header without referring to the function itself,
    // so no link dependency arises.
    decltype(&tjInitDecompress) InitDecompress = nullptr;
    decltype(&tjDecompressHeader3) DecompressHeader3 = nullptr;
    decltype(&tjDecompress2) Decompress2 = nullptr;
    decltype(&tjInitCompress) InitCompress = nullptr;
    decltype(&tjCompress2) Compress2 = nullptr;
    decltype(&tjFree) Free = nullptr;
    decltype(&tjDestroy) Destroy = nullptr;
};

// The loaded library, or null (with a warning once) when it cannot be loaded.
const TurboJpegLibrary* TurboJpeg() {
    // A static local is initialised once even when several threads arrive together. A failure is
    // remembered too, so the load is not tried again in this process. After success the library
    // stays open, since the stored pointers lead into it.
    static const TurboJpegLibrary* const library = []() -> const TurboJpegLibrary* {
        void* handle = dlopen("libturbojpeg.so.0", RTLD_NOW | RTLD_LOCAL);
        auto* lib = new TurboJpegLibrary();
        // All the functions are required: one missing symbol makes the whole table unavailable, so
        // callers never have to test single pointers.
        const bool ok = LoadSymbol(handle, "tjInitDecompress", &lib->InitDecompress) &&
                        LoadSymbol(handle, "tjDecompressHeader3", &lib->DecompressHeader3) &&
                        LoadSymbol(handle, "tjDecompress2", &lib->Decompress2) &&
                        LoadSymbol(handle, "tjInitCompress", &lib->InitCompress) &&
                        LoadSymbol(handle, "tjCompress2", &lib->Compress2) &&
                        LoadSymbol(handle, "tjFree", &lib->Free) && LoadSymbol(handle, "tjDestroy", &lib->Destroy);
        if (ok) return lib;
        LogWarning("libturbojpeg cannot be loaded: JPEG frames cannot be read or written");
        delete lib;
        return nullptr;
    }();
    return library;
}

// A TurboJPEG handle released on every return.
struct TjHandle {
    const TurboJpegLibrary* lib;
    tjhandle handle;
    // A null library gives a null handle, so callers test `handle` alone to cover both a missing
    // library and a failed initialisation.
    TjHandle(const TurboJpegLibrary* l, bool compress)
        : lib(l), handle(l ? (compress ? l->InitCompress() : l->InitDecompress()) : nullptr) {}
    ~TjHandle() {
        if (handle) lib->Destroy(handle);
    }
};

}  // namespace

// Every four input bytes make two pixels that share one U and one V, which is why an odd width is
// refused. The output is cleared first, so each later refusal leaves it empty.
bool YuyvToBgra(const uint8_t* data, size_t size, int width, int height, size_t bytesPerLine, BgraImage* out) {
    if (!out) return false;
    *out = BgraImage{};
    if (!data || !SaneSize(width, height) || width % 2 != 0 || bytesPerLine < size_t(width) * 2) return false;
    // The last row needs only its own pixels, not a whole line of padding.
    const uint64_t needed = uint64_t(bytesPerLine) * uint64_t(height - 1) + uint64_t(width) * 2;
    if (uint64_t(size) < needed) return false;
    out->width = width;
    out->height = height;
    out->pixels.resize(size_t(width) * size_t(height) * 4);
    for (int row = 0; row < height; ++row) {
        const uint8_t* in = data + size_t(row) * bytesPerLine;
        uint8_t* p = out->pixels.data() + size_t(row) * size_t(width) * 4;
        for (int x = 0; x < width; x += 2, in += 4, p += 8) {
            // The bytes are Y0, U, Y1, V: the first pixel uses in[0], the second in[2], and both
            // use in[1] and in[3].
            PutPixel(p, in[0], in[1], in[3]);
            PutPixel(p + 4, in[2], in[1], in[3]);
        }
    }
    return true;
}

bool JpegToBgra(const uint8_t* data, size_t size, BgraImage* out) {
    if (!out) return false;
    *out = BgraImage{};
    if (!data || size < 4 || size > (size_t(1) << 31)) return false;
    TjHandle tj(TurboJpeg(), false);
    if (!tj.handle) return false;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    // Reads just the header, so the size can be checked before memory is allocated for it.
    if (tj.lib->DecompressHeader3(tj.handle, data, (unsigned long)size, &width, &height, &subsampling, &colorspace) != 0)
        return false;
    if (!SaneSize(width, height)) return false;
    // Decodes into a local buffer that is moved to `out` only on success, so a picture that fails
    // halfway never reaches the caller.
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    if (tj.lib->Decompress2(tj.handle, data, (unsigned long)size, pixels.data(), width, width * 4, height, TJPF_BGRA,
                      TJFLAG_ACCURATEDCT) != 0)
        return false;
    out->width = width;
    out->height = height;
    out->pixels = std::move(pixels);
    return true;
}

std::vector<uint8_t> BgraToJpeg(const BgraImage& image, int quality) {
    std::vector<uint8_t> bytes;
    // The pixel count has to match the sides exactly, because the encoder is given only a pointer
    // and would read past a shorter vector.
    if (!SaneSize(image.width, image.height) ||
        image.pixels.size() != size_t(image.width) * size_t(image.height) * 4)
        return bytes;
    TjHandle tj(TurboJpeg(), true);
    if (!tj.handle) return bytes;
    // Starting from null makes TurboJPEG allocate the output itself. That memory belongs to the
    // library's allocator and has to go back through tjFree, which accepts null when nothing was
    // allocated.
    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    if (tj.lib->Compress2(tj.handle, image.pixels.data(), image.width, image.width * 4, image.height, TJPF_BGRA, &jpeg,
                    &jpegSize, TJSAMP_444, std::clamp(quality, 1, 100), TJFLAG_ACCURATEDCT) == 0)
        bytes.assign(jpeg, jpeg + jpegSize);
    tj.lib->Free(jpeg);
    return bytes;
}

bool ReadImageFile(const std::string& path, BgraImage* out) {
    if (!out) return false;
    *out = BgraImage{};
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // FF D8 is the marker that opens every JPEG; anything else is tried as PNG, and the file name
    // plays no part.
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) return JpegToBgra(bytes.data(), bytes.size(), out);
    const PngLibrary* lib = Png();
    if (!lib) return false;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    // Parses the header and fills in the size. From here the png_image owns memory, so a path that
    // gives up before the read is finished has to call png_image_free.
    if (!lib->png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return false;
    if (!SaneSize(png.width, png.height)) {
        lib->png_image_free(&png);
        return false;
    }
    // Set between the two calls: begin_read stores the file's own format, and finish_read converts
    // to the one found here.
    png.format = PNG_FORMAT_BGRA;
    std::vector<uint8_t> pixels(size_t(png.width) * size_t(png.height) * 4);
    // The row stride counts components, which are single bytes in this format. No background
    // colour is needed, as the alpha channel is kept.
    if (!lib->png_image_finish_read(&png, nullptr, pixels.data(), int(png.width) * 4, nullptr)) {
        lib->png_image_free(&png);
        return false;
    }
    out->width = int(png.width);
    out->height = int(png.height);
    out->pixels = std::move(pixels);
    return true;
}

}  // namespace lexiscope::platform::camera
