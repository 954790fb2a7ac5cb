// Skewed screen text: the slope of the lines around the point, and a grey
// copy of the picture turned level about the point.
//
// A screen picture that was photographed or scanned can stand a degree or
// two off level. Small screen text then drifts by a line height or more
// along a line: neighbouring lines run into each other and the line at the
// point is cut from the wrong rows. Such a picture is read from a copy
// turned level about the point, and the boxes read there are turned back.
//
//   MeasureTextSkew   the slope, in thousandths (rows down per column to the
//                     right), along which the window's ink, summed along
//                     lines of that slope, gives the sharpest row profile
//                     (the largest sum of squares); 0 when that is level,
//                     less than kLeastSkew, or no sharper than the level
//                     profile by kSkewGainPercent
//   LevelledGrey      the 8-bit grey copy turned by -slope about the point
//                     (bilinear; paper beyond the picture's edges)
//   BoxBeforeLevelling
//                     a box of the levelled copy as the picture's box: the
//                     bounding box of its corners turned back
//
// Notes
//  1. The window is kSkewWindowRows rows above and below the point and
//     kSkewWindowColumns columns either side of it, clipped to the image.
//     Ink is a pixel at least kSkewInk grey levels darker than the window's
//     paper (its 99th percentile), weighted by how much darker; light text
//     on dark paper gives a flat profile and is left as it is.
//  2. Slopes are tried every kSkewStep thousandths within kMostSkew (about
//     three degrees either way), then twice the two slopes half the last
//     step beside the best so far (a quarter of kSkewStep at the end). The
//     ink of every second column of the window is summed.
//  3. Grey is the grey the engine reads: 8-bit rows as they are, 24 and
//     32-bit rows by base::RowToGrey; other depths are never measured.
#pragma once

#include <cstdint>
#include <memory>

namespace lexiscope::image {

constexpr int kSkewWindowRows = 48;
constexpr int kSkewWindowColumns = 400;
constexpr int kSkewInk = 64;
constexpr int kMostSkew = 52;
constexpr int kSkewStep = 8;
constexpr int kLeastSkew = 4;  // about a quarter of a degree
constexpr int kSkewGainPercent = 5;

// rows: bottom-up, 4-byte aligned stride, 8, 24 or 32 bits per pixel; the
// point (x, y) counted from the top left. 0 for another depth or a point
// outside the image.
int MeasureTextSkew(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows, int x, int y);

// The rows turned level (bottom-up, stride base::DibRowStride(width, 8));
// null for another depth or when memory is short.
std::unique_ptr<uint8_t[]> LevelledGrey(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows,
                                        int x, int y, int slope);

// Turns the box (left, top, right, bottom; top-down) of the copy levelled
// about (x, y) by `slope` back into the picture of width x height.
void BoxBeforeLevelling(int slope, int x, int y, int32_t width, int32_t height, int& left, int& top, int& right,
                        int& bottom);

}  // namespace lexiscope::image
