// Test and benchmark support for the barcode reader: symbols drawn by Debian's
// zint command into a scratch folder and read back as grey images, the ways a
// print or a camera degrades them, and the table of symbols every symbology
// is checked with.
#pragma once

#include <string>
#include <vector>

#include "tests/support/render.h"

namespace lexiscope::testsupport {

// One symbol to draw: zint's barcode type, the data it is given, the text and
// symbology name the reader must answer.
struct ZintSymbol {
    const char* name;        // short label for messages
    int zintType;            // zint -b number
    const char* data;        // zint -d
    const char* text;        // expected reading
    const char* symbology;   // expected symbology name
};

// The symbols of the table test and the benchmark: every symbology, EAN/UPC
// with and without add-ons, Code 128 in sets A/B/C with SHIFT, POSTNET 5/9/11.
const std::vector<ZintSymbol>& BarcodeTableSymbols();

// True when the zint command can be run.
bool ZintAvailable();

// Draws a symbol with zint at moduleWidth pixels per module (1-9) as a BMP in
// scratchDir, reads it back as a grey image with a white margin of `margin`
// pixels (default: 8 modules) all round. showText: zint's human-readable text
// under the bars. Returns an empty image (width 0) when zint fails.
GreyImage MakeZintImage(const ZintSymbol& symbol, int moduleWidth, bool showText, const std::string& scratchDir,
                        int margin = -1);

// The same with zint's own arguments (after -b TYPE -d DATA).
GreyImage MakeZintImageWithArgs(int zintType, const std::string& data, int moduleWidth, bool showText,
                                const std::vector<std::string>& extraArgs, const std::string& scratchDir,
                                int margin = -1);

// Degradations of a printed and photographed symbol.
enum class Degradation { kClean, kBlur, kNoise, kUnevenLight, kRotate5, kRotateMinus3, kJpeg75, kUpsideDown };
const char* DegradationName(Degradation d);
const std::vector<Degradation>& AllDegradations();
GreyImage Degrade(const GreyImage& image, Degradation d);

// Encodes an 8-bit grey image as JPEG (the engine's quality, 75) and decodes it again.
GreyImage JpegRoundTrip(const GreyImage& image);

// A new empty scratch folder under /tmp whose path ends in "/".
std::string MakeScratchFolder(const std::string& label);

}  // namespace lexiscope::testsupport
