// Writes the small seed inputs of the file fuzz targets: BMP files of every
// depth the reader takes (bottom-up and top-down), grey, colour and
// progressive JPEGs, Lingoes .ld2 files (section type 3 and another type,
// UTF-16 text, references, no entries), each a few hundred bytes, and a small
// StarDict word index with its sorted index. Deterministic.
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
#include "engine/stardict/sorted_index.h"
#include "tools/fixtures/ld2_writer.h"
#include "tools/fixtures/stardict_writer.h"
#include "tools/render/render.h"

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

    // Lingoes files: several small blocks, the other section type, UTF-16 words and
    // definitions with a reference, and a dictionary without entries.
    const std::string ld2Dir = root + "/tests/fuzz/seeds/ld2_converter_fuzz/";
    std::filesystem::create_directories(ld2Dir);
    auto bytesOf = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    const std::vector<ts::Ld2TestEntry> entries = {{"alpha", "<g>first</g> letter", {}},
                                                   {"beta", "second letter", {}},
                                                   {"abc", "see both", {0, 1}},
                                                   {"Cat", "upper", {}},
                                                   {"cat", "lower", {}}};
    const std::vector<ts::Ld2TestEntry> wide = {{ts::Utf16Le("caf\xC3\xA9"), ts::Utf16Le("coffee house"), {}},
                                                {ts::Utf16Le("\xE6\x97\xA5\xE6\x9C\xAC"), ts::Utf16Le("Japan"), {0}}};
    ok &= WriteBytes(ld2Dir + "type3.ld2", bytesOf(ts::BuildLd2File(entries, 3, 24)));
    ok &= WriteBytes(ld2Dir + "type2.ld2", bytesOf(ts::BuildLd2File(entries, 2, 4096)));
    ok &= WriteBytes(ld2Dir + "utf16.ld2", bytesOf(ts::BuildLd2File(wide, 3, 4096)));
    ok &= WriteBytes(ld2Dir + "empty.ld2", bytesOf(ts::BuildLd2File({}, 3, 4096)));

    // A small StarDict word index (equal words, Latin-1, CJK, a word over 40
    // units) and its sorted index; the ranges fit the fuzz targets' texts.
    const std::string idxDir = root + "/tests/fuzz/seeds/stardict_convert_fuzz/";
    const std::string sortedDir = root + "/tests/fuzz/seeds/stardict_index_fuzz/";
    std::filesystem::create_directories(idxDir);
    std::filesystem::create_directories(sortedDir);
    const struct {
        const char* word;
        uint32_t offset, size;
    } kIdxEntries[] = {{"a", 0, 7},  {"Hello", 7, 14}, {"hello", 21, 7}, {"hello", 28, 3}, {"\xC3\xA1rbol", 31, 14},
                       {"\xE4\xBD\xA0\xE5\xA5\xBD", 45, 7}, {"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrs", 52, 9}};
    std::vector<uint8_t> idx;
    for (const auto& e : kIdxEntries) {
        idx.insert(idx.end(), e.word, e.word + std::strlen(e.word) + 1);
        for (uint32_t v : {e.offset, e.size})
            for (int shift = 24; shift >= 0; shift -= 8) idx.push_back(uint8_t(v >> shift));
    }
    ok &= WriteBytes(idxDir + "small.idx", idx);
    ok &= lexiscope::stardict::ConvertStarDictIndex((idxDir + "small.idx").c_str(), (sortedDir + "small.dat").c_str()) == 0;

    // StarDict archive members and files: a tar of one dictionary, the .ifo
    // with its .idx (selector byte 0), dictzip and gzip text (selector 1).
    const ts::StarDictFiles sd = ts::BuildStarDictFiles({{"apple", "a fruit"}, {"pear", "a fruit too"}}, "Seed");
    const std::string tarDir = root + "/tests/fuzz/seeds/stardict_archive_fuzz/";
    const std::string filesDir = root + "/tests/fuzz/seeds/stardict_files_fuzz/";
    std::filesystem::create_directories(tarDir);
    std::filesystem::create_directories(filesDir);
    ok &= WriteBytes(tarDir + "one.tar", bytesOf(ts::PackTar({{"d", "", ts::TarMember::kDirectory},
                                                              {"d/seed.ifo", sd.ifo},
                                                              {"d/seed.idx", sd.idx},
                                                              {"d/seed.dict.dz", ts::DictZip(sd.dict, 8)}},
                                                             ts::TarCompression::kNone)));
    ok &= WriteBytes(filesDir + "ifo-idx", bytesOf(std::string(1, '\0') + sd.ifo + "\xff" + sd.idx));
    ok &= WriteBytes(filesDir + "dictzip", bytesOf("\x01" + ts::DictZip(sd.dict, 8)));
    ok &= WriteBytes(filesDir + "gzip", bytesOf("\x01" + ts::Gzip(sd.dict)));
    // A Lingoes dictionary folder cut into one input: three int16 lengths, then
    // "dict.idxheader" (UTF-8, one run of 4-byte words), "dict.idx" (one record),
    // "dict.crossref" (empty) and "dict.inflated".
    {
        std::string header, record;
        for (int32_t v : {1, 1, 4, 0, 16}) header.append(reinterpret_cast<const char*>(&v), 4);
        record = "word";
        for (int32_t v : {0, 3}) record.append(reinterpret_cast<const char*>(&v), 4);
        record += '\0';
        const int32_t crossRef = 0;
        record.append(reinterpret_cast<const char*>(&crossRef), 4);
        std::string seed = {char(header.size()), 0, char(record.size()), 0, 0, 0};
        seed += header + record + "def";
        const std::string lingoesDir = root + "/tests/fuzz/seeds/lingoes_index_fuzz/";
        std::filesystem::create_directories(lingoesDir);
        ok &= WriteBytes(lingoesDir + "one-word", bytesOf(seed));
    }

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
