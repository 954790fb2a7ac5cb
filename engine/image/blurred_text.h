// Blurred screen text: a test for it and a sharpened grey copy to read.
//
// A screenshot is drawn pixel-exact: its letters' edges step from paper to
// ink within a pixel or two. A screen picture that was blurred (scaled,
// photographed, re-encoded) has its edges spread over three pixels or more,
// and at double size its counters and letter gaps fill in. Such a picture is
// read from a sharpened copy instead.
//
//   LooksBlurred   true when the text around the point has almost no sharp
//                  edges: of the horizontal steps between neighbouring
//                  pixels of at least kEdgeStepPercent of the window's
//                  contrast, fewer than kSharpSharePercent reach
//                  kSharpStepPercent of it
//   SharpenedGrey  an 8-bit grey copy of the rows, its specks (a pixel
//                  darker or lighter than all its neighbours) taken out, and
//                  the rows around the point deblurred: kDeblurRounds rounds
//                  of Richardson-Lucy deconvolution by a Gaussian of sigma 1
//
// Notes
//  1. The window is kBlurWindowRows rows above and below the point and
//     kBlurWindowColumns columns either side of it, clipped to the image.
//     The contrast is the distance between the 1st and the 99th percentile
//     of its grey; a window of less contrast than kLeastBlurContrast, or with
//     fewer than kLeastEdgeSteps edge steps, shows no text to judge and is
//     not called blurred.
//  2. Specks (salt noise) make a few sharp steps of their own; they are few
//     beside the edges of a line of text, so the share stays low.
//  3. The deblurred rows are kDeblurWindowRows above and below the point,
//     across the whole width, so that the line at the point and its
//     neighbours are read whole; the rest of the copy is the picture's grey
//     without its specks.
//  4. Grey is the grey the engine reads: 8-bit rows as they are, 24 and
//     32-bit rows by base::RowToGrey. Other depths are never called blurred.
#pragma once

#include <cstdint>
#include <memory>

namespace lexiscope::image {

constexpr int kBlurWindowRows = 32;
constexpr int kBlurWindowColumns = 200;
constexpr int kLeastBlurContrast = 32;
constexpr int kLeastEdgeSteps = 16;
constexpr int kEdgeStepPercent = 15;
constexpr int kSharpStepPercent = 50;
constexpr int kSharpSharePercent = 15;
constexpr int kDeblurWindowRows = 80;
constexpr int kDeblurRounds = 8;

// rows: bottom-up, 4-byte aligned stride, 8, 24 or 32 bits per pixel; the
// point (x, y) counted from the top left. False for any other depth, a point
// outside the image or a window that shows no text.
bool LooksBlurred(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows, int x, int y);

// The sharpened 8-bit grey copy of the rows (bottom-up, stride
// base::DibRowStride(width, 8)), deblurred around row pointY (counted from the
// top); null for another depth or when memory is short.
std::unique_ptr<uint8_t[]> SharpenedGrey(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows, int pointY);

}  // namespace lexiscope::image
