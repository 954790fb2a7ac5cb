// Image files of every kind a user may hand `lexiscope ocr`, made from a grey
// picture: BMP files of any depth with any palette, 16-bit pixels, JPEG files
// in grey, CMYK and progressive form, cut short or with scans repeated. Used
// by the command's table tests and by the hostile-input generator in tools/.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/render.h"

namespace lexiscope::testsupport {

using Bytes = std::vector<uint8_t>;
using PaletteColour = std::array<uint8_t, 3>;  // red, green, blue

// A BMP file of img at 1, 4 or 8 bits per pixel: each grey level becomes the
// palette index indexOf(grey) (the palette holds the colours given, padded to
// 2^bpp entries with black). bottomUp false writes a negative height.
Bytes BmpWithPalette(const GreyImage& img, int bpp, const std::vector<PaletteColour>& palette,
                     int (*indexOf)(uint8_t grey), bool bottomUp = true);

// A 16-bit BMP of img: 5-5-5 pixels without compression, or 5-6-5 bit fields.
Bytes Bmp16(const GreyImage& img, bool bitFields565);

// A 24-bit BMP of img.
Bytes Bmp24(const GreyImage& img);

// JPEG files of img (quality 90): grey, Adobe CMYK (inverted, as Photoshop
// writes it) and progressive grey.
Bytes GreyJpeg(const GreyImage& img);
Bytes CmykJpeg(const GreyImage& img);
Bytes ProgressiveJpeg(const GreyImage& img);

// A progressive JPEG with its last scan repeated `copies` more times (libjpeg
// warns about the bogus progression and goes on reading every scan).
Bytes WithLastScanRepeated(const Bytes& progressive, int copies);

// The JPEG with the width and height of its frame header (baseline or
// progressive) replaced; the data is left as it is.
Bytes WithClaimedSize(const Bytes& jpeg, int width, int height);

// The text rendered in DejaVu Sans at pixelSize on white, cropped to its ink
// box plus margin pixels on every side; empty image when the font is missing.
GreyImage TightWord(const std::string& text, int pixelSize, int margin);

bool WriteFileBytes(const std::string& path, const Bytes& bytes);

}  // namespace lexiscope::testsupport
