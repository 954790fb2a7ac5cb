// Test and benchmark support for the barcode reader: zint-made symbols read
// back as grey images, and the degradations applied to them.
#include "tests/support/barcode_images.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/base/dib.h"
#include "engine/base/image_files.h"
#include "tests/support/run_program.h"

namespace lexiscope::testsupport {
namespace {

// zint's raster scale draws 2 pixels per module at scale 1.
constexpr double kZintPixelsPerScale = 2.0;
// Counted in modules rather than pixels, so the white border grows with the symbol: at 3 pixels
// per module it is 24 pixels wide.
constexpr int kDefaultMarginModules = 8;

// Turns a BMP of 1, 8 or 24 bits per pixel into a top-down grey image by averaging the three
// colour channels. The palette is looked up for 1 and 8 bits, so a palette that stores white
// before black still comes out right. The DIB is only read here; the caller frees it.
GreyImage DibWithPaletteToGrey(const base::BITMAPPTR& dib) {
    const base::DibHeader& h = *dib.header;
    GreyImage out(h.width, h.height, 255);
    const int64_t stride = base::DibRowStride(h.width, h.bitsPerPixel);
    for (int y = 0; y < h.height; ++y) {
        // Rows are stored bottom-up and padded to the stride, so image row 0 is the last stored
        // row. With a height of 50, y = 0 reads stored row 49.
        const uint8_t* row = dib.bits + stride * (h.height - 1 - y);
        for (int x = 0; x < h.width; ++x) {
            int index = 0;
            // The leftmost pixel sits in the highest bit. For x = 10 this reads byte 1 and shifts
            // by 7 - 2 = 5.
            if (h.bitsPerPixel == 1) index = (row[x >> 3] >> (7 - (x & 7))) & 1;
            else if (h.bitsPerPixel == 8) index = row[x];
            else if (h.bitsPerPixel == 24) {
                // The sum is computed as int, so three channels of 255 give 765 / 3 = 255 without
                // overflow. Averaging also makes the channel order irrelevant.
                out.at(x, y) = uint8_t((row[3 * x] + row[3 * x + 1] + row[3 * x + 2]) / 3);
                continue;
            }
            const base::RgbQuad& q = dib.palette[index];
            out.at(x, y) = uint8_t((q.red + q.green + q.blue) / 3);
        }
    }
    return out;
}

// Puts the image in the middle of a larger white one: 100 x 50 with a margin of 24 becomes 148 x
// 98. The new image starts out all 255, so only the original rows are copied and the border needs
// no drawing. The margin must not be negative.
GreyImage Pad(const GreyImage& img, int margin) {
    GreyImage out(img.width + 2 * margin, img.height + 2 * margin, 255);
    for (int y = 0; y < img.height; ++y)
        std::memcpy(&out.pixels[size_t(y + margin) * out.width + margin], &img.pixels[size_t(y) * img.width],
                    size_t(img.width));
    return out;
}

}  // namespace

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. In the EAN and UPC rows the data given to zint lacks the check digit, while the
// expected text has it, followed directly by the add-on: 501234567890+12 must read as
// 5012345678900 and then 12.
const std::vector<ZintSymbol>& BarcodeTableSymbols() {
    static const std::vector<ZintSymbol> kSymbols = {
        {"EAN-13", 13, "501234567890", "5012345678900", "EAN-13"},
        {"EAN-13+2", 13, "501234567890+12", "501234567890012", "EAN-13"},
        {"EAN-13+5", 13, "978030640615+52495", "978030640615752495", "EAN-13"},
        {"UPC-A", 34, "03600029145", "036000291452", "UPC-A"},
        {"UPC-A+2", 34, "03600029145+07", "03600029145207", "UPC-A"},
        {"UPC-A+5", 34, "03600029145+90000", "03600029145290000", "UPC-A"},
        {"EAN-8", 13, "9638507", "96385074", "EAN-8"},
        {"EAN-8+2", 13, "9638507+34", "9638507434", "EAN-8"},
        {"EAN-8+5", 13, "9638507+24680", "9638507424680", "EAN-8"},
        {"UPC-E", 37, "0425261", "04252614", "UPC-E"},
        {"UPC-E+2", 37, "0425261+88", "0425261488", "UPC-E"},
        {"UPC-E+5", 37, "1234565+12345", "1234565612345", "UPC-E"},
        {"Code 128 A+SHIFT", 20, "AB\\tCdE", "AB CdE", "Code 128"},
        {"Code 128 B", 20, "Lexiscope-2026!", "Lexiscope-2026!", "Code 128"},
        {"Code 128 C", 20, "1234567890123456", "1234567890123456", "Code 128"},
        {"Code 93", 25, "LEXI-93 $/+%", "LEXI-93 $/+%", "Code 93"},
        {"Code 39", 8, "CODE-39 OK", "CODE-39 OK", "Code 39"},
        {"Industrial 2 of 5", 7, "20261214", "20261214", "Industrial 2 of 5"},
        {"Interleaved 2 of 5", 3, "1234567890", "1234567890", "Interleaved 2 of 5"},
        {"Matrix 2 of 5", 2, "98765432", "98765432", "Matrix 2 of 5"},
        {"Codabar", 18, "A40156B", "A40156B", "Codabar"},
        {"POSTNET 5", 40, "12345", "12345", "POSTNET"},
        {"POSTNET 9", 40, "123456789", "123456789", "POSTNET"},
        {"POSTNET 11", 40, "12345678901", "12345678901", "POSTNET"},
    };
    return kSymbols;
}

// Tests the same fixed path that MakeZintImageWithArgs runs, so a zint installed elsewhere on the
// PATH does not count.
bool ZintAvailable() { return access("/usr/bin/zint", X_OK) == 0; }

// mkdtemp overwrites the six X characters in place, which is why the pattern is copied into a
// writable, null-terminated buffer. The result is empty on failure. The slash at the end lets
// callers append a file name directly, and removing the folder is left to them.
std::string MakeScratchFolder(const std::string& label) {
    std::string pattern = "/tmp/lexiscope-" + label + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) return "";
    return std::string(buf.data()) + "/";
}

// Runs zint, reads the BMP it wrote, converts it to grey and pads it. scratchDir must end in a
// slash because the file name is appended as it is. Every call uses the same file name, so calls
// running at the same time need separate folders.
GreyImage MakeZintImageWithArgs(int zintType, const std::string& data, int moduleWidth, bool showText,
                                const std::vector<std::string>& extraArgs, const std::string& scratchDir,
                                int margin) {
    const std::string path = scratchDir + "zint.bmp";
    char scale[32];
    // Halves the module width to get zint's scale, so 3 pixels per module become "1.5" and odd
    // widths need the fraction.
    std::snprintf(scale, sizeof scale, "%g", moduleWidth / kZintPixelsPerScale);
    // With --esc zint interprets backslash sequences in the data. The Code 128 SHIFT row of the
    // table relies on this: it passes a backslash and a t to encode a tab.
    std::vector<std::string> args = {"-b", std::to_string(zintType), "-d", data, "--scale", scale,
                                     "--filetype=bmp", "-o", path, "--esc"};
    if (!showText) args.push_back("--notext");
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    const RunResult run = RunProgram("/usr/bin/zint", args, scratchDir);
    if (run.exitCode != 0) return GreyImage();
    base::BITMAPPTR bmp{};
    if (base::ReadBmpFile(path.c_str(), &bmp) != base::kBmpReadOk) return GreyImage();
    GreyImage grey = DibWithPaletteToGrey(bmp);
    // The grey image holds its own pixels by now, so the DIB can go before padding.
    base::FreeDib(&bmp);
    std::remove(path.c_str());
    // A negative margin selects the default, which leaves 0 free to mean no added border at all.
    return Pad(grey, margin >= 0 ? margin : kDefaultMarginModules * moduleWidth);
}

GreyImage MakeZintImage(const ZintSymbol& symbol, int moduleWidth, bool showText, const std::string& scratchDir,
                        int margin) {
    return MakeZintImageWithArgs(symbol.zintType, symbol.data, moduleWidth, showText, {}, scratchDir, margin);
}

const char* DegradationName(Degradation d) {
    switch (d) {
        case Degradation::kClean: return "clean";
        case Degradation::kBlur: return "blur";
        case Degradation::kNoise: return "noise";
        case Degradation::kUnevenLight: return "uneven light";
        case Degradation::kRotate5: return "rotated 5";
        case Degradation::kRotateMinus3: return "rotated -3";
        case Degradation::kJpeg75: return "jpeg q75";
        case Degradation::kUpsideDown: return "upside down";
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return "";
}

// This list is kept by hand: a new enumerator must be added here as well as to DegradationName and
// Degrade, or loops over the list will not exercise it.
const std::vector<Degradation>& AllDegradations() {
    static const std::vector<Degradation> kAll = {
        Degradation::kClean,   Degradation::kBlur,         Degradation::kNoise,  Degradation::kUnevenLight,
        Degradation::kRotate5, Degradation::kRotateMinus3, Degradation::kJpeg75, Degradation::kUpsideDown,
    };
    return kAll;
}

GreyImage JpegRoundTrip(const GreyImage& image) {
    base::BITMAPPTR dib = GreyToDib8(image);
    // The raw pixel count plus 64 KiB leaves room for the headers and tables, which outweigh the
    // pixels in a tiny image.
    std::vector<uint8_t> bytes(size_t(image.width) * image.height + 65536);
    const size_t n = base::WriteJpegMemory(dib.header, bytes.data(), bytes.size());
    std::free(dib.header);
    // Failure to encode or to decode gives an empty image, so callers can test the width as they
    // do for the zint images.
    if (n == 0) return GreyImage();
    base::BITMAPPTR* back = base::ReadJpegMemory(bytes.data(), n, 1, 1);
    if (back == nullptr) return GreyImage();
    GreyImage out = DibToGrey(*back);
    base::FreeJpegImage(back);
    return out;
}

// Works on a copy and leaves the input untouched, so one drawn symbol can be put through every
// degradation in turn.
GreyImage Degrade(const GreyImage& image, Degradation d) {
    switch (d) {
        case Degradation::kClean: return image;
        case Degradation::kBlur: return Blur(image, 1);
        case Degradation::kNoise: {
            GreyImage out = image;
            AddNoise(out, 24.0, 2026);
            return out;
        }
        case Degradation::kUnevenLight: {
            // Light falling off from the top left: paper from 255 down to about 115.
            GreyImage out = image;
            for (int y = 0; y < out.height; ++y)
                for (int x = 0; x < out.width; ++x) {
                    // The light depends on the position as a fraction of the size, with the
                    // horizontal part weighing more. In the centre it is 1 - 0.55 * 0.5 = 0.725,
                    // which turns white 255 into 185.
                    const double light = 1.0 - 0.55 * (0.7 * x / out.width + 0.3 * y / out.height);
                    out.at(x, y) = uint8_t(std::lround(out.at(x, y) * light));
                }
            return out;
        }
        case Degradation::kRotate5: return Rotate(image, 5.0, 255);
        case Degradation::kRotateMinus3: return Rotate(image, -3.0, 255);
        case Degradation::kJpeg75: return JpegRoundTrip(image);
        case Degradation::kUpsideDown: {
            GreyImage out = image;
            // Reversing the row-major buffer turns the picture by 180 degrees without resampling.
            // In a 3 x 2 image the pixel at (0, 0) moves to (2, 1).
            std::reverse(out.pixels.begin(), out.pixels.end());
            return out;
        }
    }
    return image;
}

}  // namespace lexiscope::testsupport
