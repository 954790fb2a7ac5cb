// Writes a set of hostile and unusual image files for `lexiscope ocr` and a
// manifest of what each should give, for tools/hostile_run.sh: every BMP
// depth and palette, header lies, truncated and mutated files, tiny, huge and
// very wide images, progressive JPEGs with thousands of scans, noise.
// Deterministic (fixed seeds). Usage: make_hostile_images OUTPUT_FOLDER
// Manifest lines (tab-separated): file, point, source, kind, text, where kind
// is "word" (stdout starts "word: TEXT"), "error" (stderr holds TEXT), or
// "any" (no crash, no hang, a clear message).
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tools/fixtures/image_file_cases.h"

namespace {

namespace ts = lexiscope::testsupport;
using ts::Bytes;

// Collects the cases as they are written. Add() joins `dir` and the file name directly, so `dir`
// must end in a slash, and `manifest` must be open before the first call; main() sets both and
// closes the manifest.
struct Writer {
    std::string dir;
    FILE* manifest = nullptr;
    int count = 0;
    // The image goes to disk before its manifest line, so a line is written only for a file that
    // was written. A failed write ends the whole run with exit code 1. The fields are printed as
    // they are: a tab or newline inside one would break the line into wrong columns.
    void Add(const std::string& name, const Bytes& bytes, const std::string& point, const std::string& source,
             const std::string& kind, const std::string& text) {
        if (!ts::WriteFileBytes(dir + name, bytes)) {
            std::fprintf(stderr, "make_hostile_images: cannot write %s\n", name.c_str());
            std::exit(1);
        }
        std::fprintf(manifest, "%s\t%s\t%s\t%s\t%s\n", name.c_str(), point.c_str(), source.c_str(), kind.c_str(),
                     text.c_str());
        ++count;
    }
};

// The centre as the "x,y" text of the manifest's point column, halves rounded down: a 101 x 40
// image gives "50,20".
std::string Middle(const ts::GreyImage& img) {
    return std::to_string(img.width / 2) + "," + std::to_string(img.height / 2);
}

int Identity(uint8_t g) { return g; }
// Returns a palette index, not a grey. It undoes an inverted Ramp(256): grey 10 becomes index 245,
// whose entry holds 255 - 245 = 10, so the picture looks the same as with Identity.
int Inverted(uint8_t g) { return 255 - g; }
int TwoLevels(uint8_t g) { return g < 128 ? 0 : 1; }
// For a palette whose entry 0 is white. Ink (below 128) takes index 1 here and index 0 in
// TwoLevels, so each function must go with its own palette or the word comes out white on black.
int TwoLevelsInkOne(uint8_t g) { return g < 128 ? 1 : 0; }
// Keeps the top four bits as an index into Ramp(16): grey 200 gives index 12, drawn as 12 * 255 /
// 15 = 204.
int Sixteen(uint8_t g) { return g >> 4; }

std::vector<ts::PaletteColour> Ramp(int entries, bool inverted) {
    std::vector<ts::PaletteColour> p;
    for (int i = 0; i < entries; ++i) {
        // Spreads the entries evenly from 0 to 255, so `entries` must be at least 2 or the divisor
        // is zero. With 16 entries the step is 17.
        uint8_t v = uint8_t(i * 255 / (entries - 1));
        if (inverted) v = uint8_t(255 - v);
        p.push_back({v, v, v});
    }
    return p;
}

// Stores v with its lowest byte first, as BMP headers do. It overwrites four bytes whatever the
// field's width, and the caller must make sure that at + 3 lies inside b.
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A line of words `width` pixels long at pixelSize with `target` placed at
// `at` pixels, the other words up to a space before and after it.
ts::GreyImage LongLine(int width, int pixelSize, const std::string& target, int at, int* targetX) {
    const std::string font = ts::FindFont("DejaVuSans.ttf");
    ts::GreyImage page(width, 3 * pixelSize, 255);
    const ts::TextCoverage filler = ts::RenderTextCoverage("the quick brown fox jumps over ", font, pixelSize);
    const ts::TextCoverage word = ts::RenderTextCoverage(target, font, pixelSize);
    const int gap = pixelSize;
    // Copies of the filler stand at a fixed pitch from x = 10. One that would come within `gap` of
    // the target is left out whole, so the blank around the target is often wider than the gap.
    // The pitch must be above zero for the loop to end.
    for (int x = 10; x + filler.coverage.width < width; x += filler.coverage.width)
        if (x + filler.coverage.width < at - gap || x > at + word.coverage.width + gap)
            ts::DrawCoverage(page, filler, x, pixelSize / 2, 0, 255);
    ts::DrawCoverage(page, word, at, pixelSize / 2, 0, 255);
    *targetX = at + word.coverage.width / 2;
    return page;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_hostile_images OUTPUT_FOLDER\n");
        return 2;
    }
    Writer w;
    w.dir = std::string(argv[1]) + "/";
    // The result is ignored because an existing folder is fine; a folder that could not be made
    // shows up when the manifest fails to open.
    mkdir(argv[1], 0755);
    w.manifest = std::fopen((w.dir + "manifest.tsv").c_str(), "w");
    if (!w.manifest) return 1;
    // The one picture behind most cases below. Files that keep its size share the point `mid` and
    // the expected word.
    const ts::GreyImage word = ts::TightWord("translate", 32, 12);
    if (word.width == 0) {
        std::fprintf(stderr, "make_hostile_images: DejaVuSans.ttf is not installed\n");
        return 1;
    }
    const std::string mid = Middle(word);
    const std::vector<ts::PaletteColour> bw{{0, 0, 0}, {255, 255, 255}}, wb{{255, 255, 255}, {0, 0, 0}};

    // Every depth and palette, every source.
    struct Form {
        std::string name;
        Bytes bytes;
    };
    // Kept as named bases because the cut, lying, mutated and many-scan cases are all derived from
    // them; each derived case works on a copy.
    const Bytes grey = ts::GreyJpeg(word), progressive = ts::ProgressiveJpeg(word), bmp24 = ts::Bmp24(word);
    // All forms show the same picture, so one point and one answer serve them all. The last two
    // have a misleading name or no extension and still expect the word, so the format has to be
    // found from the content.
    const std::vector<Form> forms = {
        {"grey8.bmp", ts::BmpWithPalette(word, 8, Ramp(256, false), Identity)},
        {"inverted8.bmp", ts::BmpWithPalette(word, 8, Ramp(256, true), Inverted)},
        {"twocolour8.bmp", ts::BmpWithPalette(word, 8, bw, TwoLevels)},
        {"topdown8.bmp", ts::BmpWithPalette(word, 8, Ramp(256, false), Identity, false)},
        {"black0.bmp", ts::BmpWithPalette(word, 1, bw, TwoLevels)},
        {"white0.bmp", ts::BmpWithPalette(word, 1, wb, TwoLevelsInkOne)},
        {"grey4.bmp", ts::BmpWithPalette(word, 4, Ramp(16, false), Sixteen)},
        {"rgb555.bmp", ts::Bmp16(word, false)},
        {"rgb565.bmp", ts::Bmp16(word, true)},
        {"rgb24.bmp", bmp24},
        {"grey.jpg", grey},
        {"cmyk.jpg", ts::CmykJpeg(word)},
        {"progressive.jpg", progressive},
        {"bmp_named_jpg.jpg", bmp24},
        {"jpeg_without_extension", grey},
    };
    for (const Form& f : forms)
        for (const char* source : {"file", "pen", "screen"})
            w.Add(std::string(source) + "_" + f.name, f.bytes, mid, source, "word", "translate");

    // Tight crops of several sizes.
    for (int size : {16, 20, 24, 32, 48, 64})
        for (int margin : {0, 1, 4}) {
            const ts::GreyImage img = ts::TightWord("translate", size, margin);
            w.Add("tight_" + std::to_string(size) + "_" + std::to_string(margin) + ".bmp", ts::Bmp24(img), Middle(img),
                  "file", "word", "translate");
        }

    // Truncated files at every tenth of their length.
    for (int tenth = 1; tenth <= 9; ++tenth) {
        // Multiplying before dividing keeps the cut exact to the byte: 12345 bytes at tenth 3
        // gives 3703. The loop stops at 9 because 10 would be the whole file. The text "status -"
        // accepts any negative status.
        w.Add("cut_" + std::to_string(tenth) + ".jpg", Bytes(grey.begin(), grey.begin() + grey.size() * tenth / 10), mid,
              "file", "error", "status -");
        w.Add("cut_" + std::to_string(tenth) + ".bmp", Bytes(bmp24.begin(), bmp24.begin() + bmp24.size() * tenth / 10),
              mid, "file", "error", "status -");
    }
    // Progressive files with many scans.
    for (int copies : {50, 300, 3000, 20000})
        w.Add("scans_" + std::to_string(copies) + ".jpg", ts::WithLastScanRepeated(progressive, copies), mid, "file",
              copies + 10 > 100 ? "error" : "word", copies + 10 > 100 ? "progressive scans" : "translate");

    // BMP header lies.
    struct Lie {
        std::string name;
        size_t at;
        uint32_t value;
        std::string expect;
    };
    // `at` is the byte offset of a header field: 10 pixel offset, 14 header size, 18 width, 22
    // height, 28 bits per pixel, 30 compression. Put32 also covers the two bytes after the 16-bit
    // depth field, setting the low half of the compression to zero. Height -56 is stored as
    // 0xFFFFFFC8.
    const std::vector<Lie> lies = {
        {"lie_width_huge.bmp", 18, 100000, "status -2"},   {"lie_height_huge.bmp", 22, 100000, "status -2"},
        {"lie_width_zero.bmp", 18, 0, "status -2"},        {"lie_height_negative.bmp", 22, uint32_t(-56), "status -"},
        {"lie_bpp_7.bmp", 28, 7, "status -2"},             {"lie_bpp_2.bmp", 28, 2, "status -2"},
        {"lie_compression.bmp", 30, 1, "status -2"},       {"lie_offset_far.bmp", 10, 0x7FFFFFF0, "status -2"},
        {"lie_offset_inside.bmp", 10, 20, "status -2"},    {"lie_header_size.bmp", 14, 12, "status -2"},
 {"lie_side_40000.bmp", 18, 40000, "status -2"},
    };
    // A 24-bit file ignores its colours-used field: still read.
    {
        Bytes b = bmp24;
        Put32(b, 46, 0xFFFFFFFF);
        w.Add("lie_colours_used.bmp", b, mid, "file", "word", "translate");
    }
    for (const Lie& lie : lies) {
        // A fresh copy for each lie, so that lies never add up in one file.
        Bytes b = bmp24;
        Put32(b, lie.at, lie.value);
        w.Add(lie.name, b, mid, "file", "error", lie.expect);
    }

    // Mutated files: random bytes changed (fixed seed).
    std::mt19937 rng(1717);
    // One generator runs through all 450 files, so an added or removed draw changes every mutated
    // file after it.
    for (int k = 0; k < 150; ++k) {
        for (const Bytes* base : {&grey, &bmp24, &progressive}) {
            Bytes b = *base;
            const int changes = 1 + int(rng() % 8);
            // The right side of an assignment is evaluated first since C++17, so the value is
            // drawn before the position; splitting the line the other way round would give other
            // files. A change may hit the same byte twice or leave it equal, so no outcome can be
            // promised and the kind is "any".
            for (int c = 0; c < changes; ++c) b[rng() % b.size()] = uint8_t(rng());
            // The base is recognised by its address, not its content. The number in the name is 0
            // for grey, 1 for bmp24, 2 for progressive.
            const std::string ext = base == &bmp24 ? ".bmp" : ".jpg";
            w.Add("mutated_" + std::to_string(k) + "_" + std::to_string(base == &grey ? 0 : base == &bmp24 ? 1 : 2) +
                      ext,
                  b, mid, k % 3 == 0 ? "file" : k % 3 == 1 ? "pen" : "screen", "any", "");
        }
    }

    // Tiny, blank and noise images.
    for (int n = 1; n <= 8; ++n) {
        ts::GreyImage tiny(n, n, 255);
        // One black pixel at the centre; for n = 1 it is the whole image. The point 0,0 is inside
        // even the smallest one.
        tiny.at(n / 2, n / 2) = 0;
        for (const char* source : {"file", "pen", "screen"})
            w.Add(std::string("tiny_") + source + "_" + std::to_string(n) + ".bmp", ts::Bmp24(tiny), "0,0", source,
                  "error", "status -");
    }
    const ts::GreyImage blank(640, 480, 255);
    w.Add("blank.bmp", ts::Bmp24(blank), "320,240", "file", "error", "no text line");
    for (int k = 0; k < 6; ++k) {
        ts::GreyImage noise(400, 300, 255);
        // A seed of its own for each image, so adding one leaves the others and the mutated files
        // unchanged.
        std::mt19937 n(100 + k);
        for (uint8_t& p : noise.pixels) p = uint8_t(n() % 256);
        w.Add("noise_" + std::to_string(k) + ".bmp", ts::Bmp24(noise), "200,150", "file", "any", "");
    }

    // Large and very wide images.
    {
        ts::GreyImage wide(16000, 60, 255);
        const ts::GreyImage hello = ts::TightWord("hello", 24, 0);
        for (int y = 0; y < hello.height; ++y)
            for (int x = 0; x < hello.width; ++x) wide.at(100 + x, 20 + y) = hello.at(x, y);
        // The centre of the pasted word in page coordinates; Middle(wide) would point at blank
        // paper at 8000,30.
        const std::string at = std::to_string(100 + hello.width / 2) + "," + std::to_string(20 + hello.height / 2);
        w.Add("wide_16000.bmp", ts::BmpWithPalette(wide, 8, Ramp(256, false), Identity), at, "file", "word", "hello");
        w.Add("wide_16000_screen.bmp", ts::BmpWithPalette(wide, 8, Ramp(256, false), Identity), at, "screen", "word",
              "hello");
    }
    for (int size : {16, 24})
        for (int width : {4000, 7000, 9000, 12000, 20000})
            for (const int at : {200, width / 2, width - 400}) {
                int x = 0;
                const ts::GreyImage line = LongLine(width, size, "hello", at, &x);
                w.Add("long_line_" + std::to_string(size) + "_" + std::to_string(width) + "_" + std::to_string(at) +
                          ".bmp",
                      ts::BmpWithPalette(line, 8, Ramp(256, false), Identity),
                      std::to_string(x) + "," + std::to_string(line.height / 2), "file", "word", "hello");
            }
    {
        // A JPEG header claiming 60000 x 60000: refused before decoding.
        Bytes b = grey;
        // Looks for the baseline frame marker FF C0. After it come two length bytes and one
        // precision byte, then height and width, high byte first: 0xEA60 is 60000. The bound i + 8
        // keeps the last patched byte inside the file.
        for (size_t i = 0; i + 8 < b.size(); ++i)
            if (b[i] == 0xFF && b[i + 1] == 0xC0) {
                b[i + 5] = 0xEA, b[i + 6] = 0x60, b[i + 7] = 0xEA, b[i + 8] = 0x60;
                break;
            }
        w.Add("claims_60000.jpg", b, "10,10", "file", "error", "status -1");
    }
    {
        // A small progressive file claiming 10000 x 10000 with its last scan
        // repeated: read within the scan limit (bounded time and memory), or
        // refused beyond it.
        for (int copies : {80, 3000}) {
            // The scans are repeated first and the size patched afterwards, in the progressive
            // frame marker FF C2; 0x2710 is 10000. Both files expect an error: 80 copies any
            // negative status, 3000 the scan message, with the same threshold as the scans_ files
            // (copies + 10 > 100).
            Bytes b = ts::WithLastScanRepeated(progressive, copies);
            for (size_t i = 0; i + 8 < b.size(); ++i)
                if (b[i] == 0xFF && b[i + 1] == 0xC2) {
                    b[i + 5] = 0x27, b[i + 6] = 0x10, b[i + 7] = 0x27, b[i + 8] = 0x10;
                    break;
                }
            w.Add("claims_10000_scans_" + std::to_string(copies) + ".jpg", b, "10,10", "file", "error",
                  copies > 90 ? "progressive scans" : "status -");
        }
    }
    std::fclose(w.manifest);
    std::printf("%d cases in %s\n", w.count, w.dir.c_str());
    return 0;
}
