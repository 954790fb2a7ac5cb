// Camera frames as 32-bit BGRA pictures: conversion from the two formats the
// pen sends (YUYV 4:2:2 and Motion-JPEG), JPEG encoding of stills, and image
// files (PNG, JPEG) read into the same record.
//
//   BgraImage        width, height and rows of blue, green, red, alpha bytes, top row first
//   YuyvToBgra       packed Y0 U Y1 V, BT.601 studio range
//   JpegToBgra       one JPEG or MJPEG frame through libjpeg-turbo
//   BgraToJpeg       a still's JPEG bytes
//   ReadImageFile    a PNG or JPEG file, told apart by its first bytes
//
// Notes:
//  1. Every reader checks its input size against the width and height before
//     touching a byte and refuses pictures wider or higher than kMaxFrameSide;
//     on failure the output is left empty.
//  2. Frames and JPEG pictures have alpha 255; a PNG file keeps its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lexiscope::platform::camera {

// The largest side a frame or image file may have.
inline constexpr int kMaxFrameSide = 8192;

struct BgraImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // height rows of width * 4 bytes
    bool empty() const { return width <= 0 || height <= 0; }
};

// `size` bytes of YUYV, `bytesPerLine` apart (at least width * 2), width even.
bool YuyvToBgra(const uint8_t* data, size_t size, int width, int height, size_t bytesPerLine, BgraImage* out);
// One JPEG picture; MJPEG frames without Huffman tables are read with the standard tables.
bool JpegToBgra(const uint8_t* data, size_t size, BgraImage* out);
// JPEG bytes of `image` at `quality` (1-100), 4:4:4; empty on failure.
std::vector<uint8_t> BgraToJpeg(const BgraImage& image, int quality);
// A PNG or JPEG file.
bool ReadImageFile(const std::string& path, BgraImage* out);

}  // namespace lexiscope::platform::camera
