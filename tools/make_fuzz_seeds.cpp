// Writes the small seed inputs of the image-file fuzz targets: BMP files of
// every depth the reader takes (bottom-up and top-down) and grey, colour and
// progressive JPEGs, each a few hundred bytes. Deterministic.
// Usage: make_fuzz_seeds [repository root]   (default ".")
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "engine/base/dib.h"
#include "engine/base/image_files.h"
#include "tests/support/render.h"

namespace {

using namespace lexiscope::base;
namespace ts = lexiscope::testsupport;

constexpr int kSeedWidth = 13;  // odd, so rows carry padding
constexpr int kSeedHeight = 9;
constexpr int kSeedTextPixels = 9;

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

// A progressive JPEG straight from libjpeg (the engine writes baseline only).
std::vector<uint8_t> ProgressiveJpeg(const ts::GreyImage& img) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(img.width);
    cinfo.image_height = JDIMENSION(img.height);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&img.pixels[size_t(cinfo.next_scanline) * img.width]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

// A 24-bit record whose channels differ, so colour order matters.
BITMAPPTR Tinted(const ts::GreyImage& img) {
    BITMAPPTR rec = ts::GreyToDib24(img);
    const int64_t stride = DibRowStride(img.width, 24);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) rec.bits[y * stride + 3 * x] = uint8_t(x * 19);
    return rec;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string root = argc > 1 ? argv[1] : ".";
    const std::string bmpDir = root + "/tests/fuzz/seeds/bmp_fuzz/";
    const std::string jpegDir = root + "/tests/fuzz/seeds/jpeg_fuzz/";
    std::filesystem::create_directories(bmpDir);
    std::filesystem::create_directories(jpegDir);

    const std::string font = ts::FindFont("DejaVuSans.ttf");
    if (font.empty()) {
        std::fprintf(stderr, "make_fuzz_seeds: DejaVuSans.ttf not installed\n");
        return 1;
    }
    const ts::GreyImage img = ts::RenderTextImage("Ab", font, kSeedTextPixels, kSeedWidth, kSeedHeight, 1, 0);

    bool ok = true;
    BITMAPPTR oneBit = ts::GreyToDib1(img), grey = ts::GreyToDib8(img), colour = Tinted(img);
    ok &= WriteBmpFile((bmpDir + "depth1.bmp").c_str(), oneBit) == kBmpWriteOk;
    ok &= WriteBmpFile((bmpDir + "depth8.bmp").c_str(), grey) == kBmpWriteOk;
    ok &= WriteBmpFile((bmpDir + "depth24.bmp").c_str(), colour) == kBmpWriteOk;

    // The 24-bit file again as a top-down file: negated height, rows reversed.
    std::vector<uint8_t> topDown = ReadBytes(bmpDir + "depth24.bmp");
    const size_t stride = size_t(DibRowStride(kSeedWidth, 24));
    if (topDown.size() == 54 + stride * kSeedHeight) {
        const int32_t negated = -kSeedHeight;
        std::memcpy(&topDown[22], &negated, 4);
        std::vector<uint8_t> rows(topDown.begin() + 54, topDown.end());
        for (int k = 0; k < kSeedHeight; ++k)
            std::memcpy(&topDown[54 + k * stride], &rows[(kSeedHeight - 1 - k) * stride], stride);
        ok &= WriteBytes(bmpDir + "topdown24.bmp", topDown);
    } else {
        ok = false;
    }

    std::vector<uint8_t> buffer(64 * 1024);
    size_t n = WriteJpegMemory(grey.header, buffer.data(), buffer.size());
    ok &= n > 0 && WriteBytes(jpegDir + "grey.jpg", std::vector<uint8_t>(buffer.begin(), buffer.begin() + n));
    n = WriteJpegMemory(colour.header, buffer.data(), buffer.size());
    ok &= n > 0 && WriteBytes(jpegDir + "colour.jpg", std::vector<uint8_t>(buffer.begin(), buffer.begin() + n));
    ok &= WriteBytes(jpegDir + "progressive.jpg", ProgressiveJpeg(img));

    FreeDib(&oneBit);
    FreeDib(&grey);
    FreeDib(&colour);
    if (!ok) {
        std::fprintf(stderr, "make_fuzz_seeds: writing a seed failed\n");
        return 1;
    }
    std::printf("make_fuzz_seeds: seeds written under %s/tests/fuzz/seeds\n", root.c_str());
    return 0;
}
