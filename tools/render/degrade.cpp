/*
 * Damages a grey picture repeatably and turns pixel rows into JPEG bytes or a JPEG file. A 64-bit
 * seed, which NameSeed can derive from a name, drives both the angle and the specks in Degrade.
 * The file writer runs the in-memory encoder first, so refused dimensions never touch the disk.
 */
#include "tools/render/degrade.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace lexiscope::testsupport {

// The cast to unsigned char keeps bytes above 0x7F from being sign-extended, so the seed does not
// depend on whether char is signed.
uint64_t NameSeed(const std::string& name) {
    uint64_t h = 0xCBF29CE484222325ULL;
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
    return h;
}

void Degrade(GreyImage& image, uint8_t fill, uint64_t seed, int* x, int* y) {
    Random rng(seed);
    image = Blur(image, kDegradeBlurRadius);
    const double degrees = rng.Real(-kDegradeMaxDegrees, kDegradeMaxDegrees);
    image = Rotate(image, degrees, fill);
    if (x != nullptr && y != nullptr) {
        // Rotate samples the source at R(d) for an output offset d from the centre,
        // so a source point p lands at c + R^-1(p - c).
        const double a = degrees * M_PI / 180.0, ca = std::cos(a), sa = std::sin(a);
        const double cx = (image.width - 1) / 2.0, cy = (image.height - 1) / 2.0;
        const double dx = *x - cx, dy = *y - cy;
        *x = std::clamp(int(std::lround(cx + ca * dx + sa * dy)), 0, image.width - 1);
        *y = std::clamp(int(std::lround(cy - sa * dx + ca * dy)), 0, image.height - 1);
    }
    // Specks come after the blur and rotation so they stay single hard pixels. A 1280 x 720 image
    // gets 921600 * 5 / 1000 = 4608 draws, alternately white and black; positions may repeat.
    const size_t specks = image.pixels.size() * kSpeckPerThousand / 1000;
    for (size_t i = 0; i < specks; ++i)
        image.pixels[size_t(rng.Next() % image.pixels.size())] = (i & 1) != 0 ? 0 : 255;
}

bool EncodeJpeg(const std::vector<uint8_t>& pixels, int width, int height, int components, int quality,
                std::vector<uint8_t>& out) {
    out.clear();
    if (width <= 0 || height <= 0 || (components != 1 && components != 3) ||
        pixels.size() < size_t(width) * size_t(height) * size_t(components))
        return false;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);  // errors while encoding checked memory end the program
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer and zero size, libjpeg allocates the output with malloc, which is why
    // free releases it after the copy.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(pixels.data()) + size_t(cinfo.next_scanline) * width * components;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    out.assign(buffer, buffer + size);
    std::free(buffer);
    return !out.empty();
}

bool WriteJpegQuality(const std::vector<uint8_t>& pixels, int width, int height, int components, int quality,
                      const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!EncodeJpeg(pixels, width, height, components, quality, bytes)) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands before the && so the file is closed even after a short write, and a failed
    // final flush also counts as failure.
    return std::fclose(f) == 0 && written;
}

}  // namespace lexiscope::testsupport
