// Glyph normalisation and feature vector: every glyph the alphabetic
// recogniser classifies is redrawn on a 64 x 64 grid and described by 385
// bytes (outer profiles, zone ink counts, zone edge directions, proportions)
// that the prototype classifier projects onto its model.
//
//   NormalizeGlyph64, ResampleGlyphBitmap          glyph bitmap -> top-down 64 x 64 grid
//   ExtractGlyphFeatures                           grid -> 385-byte GlyphFeatures
//   ComputeProfileFeatures, SumProfileZones,
//   MeasureSideDepths                              outer profiles of the four sides
//   ComputeZoneDensities                           ink count per 8 x 8 zone
//   ComputeDirectionFeatures, CountZoneDirections,
//   CountBorderZoneDirections                      Kirsch edge directions per zone
//   ComputeAspectByte                              the proportion byte
//   DirectionTableValue                            the four 256-entry direction tables
//
// Notes:
//  1. Glyph bitmaps are one byte per pixel, 0 ink, anything else background,
//     rows stored bottom row first; the grid is top row first, 1 ink, 0 background.
//  2. Resampling maps destination index i to source ((i * (n*256 - 256)) / 64
//     + 128) >> 8: the scale is (n - 1) / 64, so the glyph's top row and right
//     column are never sampled for a 64-pixel glyph.
//  3. Nothing here keeps state; all scratch lives on the caller's stack.
#pragma once

#include <cstdint>

namespace lexiscope::alphabetic {

constexpr int kGridSize = 64;                       // the grid is kGridSize x kGridSize
constexpr int kGridBytes = kGridSize * kGridSize;
constexpr int kZoneCount = 8;                       // zones per side
constexpr int kZoneSize = kGridSize / kZoneCount;   // pixels per zone side
constexpr int kFeatureLength = 385;

// Byte offsets inside GlyphFeatures.
constexpr int kProfileSumOffset = 0;        // 4 sides x 8 zone sums
constexpr int kProfileDiffOffset = 32;      // 4 sides x 8 zone differences + 128
constexpr int kZoneDensityOffset = 64;      // 8 x 8 ink counts
constexpr int kDirectionOffset = 128;       // 8 x 8 zones x 4 tables
constexpr int kAspectOffset = 384;

// Side numbers in the output (profiles are measured left, right, top, bottom).
enum ProfileSide : int { kSideLeft = 0, kSideTop = 1, kSideRight = 2, kSideBottom = 3 };
// Side numbers of MeasureSideDepths.
enum DepthSide : int { kDepthLeft = 0, kDepthRight = 1, kDepthTop = 2, kDepthBottom = 3 };

// The 64 x 64 grid, row 0 the top of the glyph.
using GlyphGrid64 = uint8_t[kGridBytes];
// The feature vector.
using GlyphFeatures = uint8_t[kFeatureLength];

// Redraws a width x height glyph bitmap (bottom-up rows) on the caller's grid,
// top row first. False when the resampler cannot get its index maps or the
// arguments are unusable (null bitmap, width or height below 1); the grid is
// then left as it was.
bool NormalizeGlyph64(int width, int height, const uint8_t* bitmap, uint8_t* grid);

// Nearest-neighbour resampling of a sourceWidth x sourceHeight byte bitmap to
// destinationWidth x destinationHeight bytes in the same row order, 1 for ink
// (source byte 0) and 0 otherwise. Returns destination, or null after setting
// *okFlag to 0 when an index map cannot be allocated (or an argument is unusable).
uint8_t* ResampleGlyphBitmap(int destinationWidth, int destinationHeight, int sourceWidth, int sourceHeight,
                             const uint8_t* source, uint8_t* destination, uint16_t* okFlag);

// Writes all 385 feature bytes of a grid; width and height are the glyph's own
// size before normalisation and feed only the aspect byte.
void ExtractGlyphFeatures(const uint8_t* grid, int width, int height, uint8_t* features);

// Outer profiles of the four sides into out[0..63] (or the 96-byte wide form,
// which the recogniser does not use). Returns the number of bytes written.
int ComputeProfileFeatures(uint8_t* out, const uint8_t* grid, bool wide);

// Smooths the 64 depths of one side and writes its zone sums (and differences,
// or in the wide form positive and negative step sums) into out.
void SumProfileZones(uint8_t* out, const int32_t* depths, int side, int zoneFirst, int zoneLast, int zoneCount,
                     bool wide);

// Depth of each of the 64 lines seen from side (DepthSide): background pixels
// before the first ink pixel, at most limit (also when no ink within limit).
void MeasureSideDepths(int32_t* depths, const uint8_t* grid, int limit, int side);

// Ink count of zone (i, j) at out[zoneColumns * i + j] (the grid cut into
// zoneRows x zoneColumns equal zones). Returns zoneRows * zoneColumns.
int ComputeZoneDensities(uint8_t* out, const uint8_t* grid, int zoneRows, int zoneColumns);

// Direction counts of all 64 zones into out[32i + 4j + t]. Returns 256.
int ComputeDirectionFeatures(uint8_t* out, const uint8_t* grid);

// The four direction bytes of the zone [firstColumn..lastColumn] x
// [firstRow..lastRow] into out[0..3]. The interior form assumes every
// neighbour lies inside the grid; the border form treats outside as background.
void CountZoneDirections(const uint8_t* grid, uint8_t* out, int firstColumn, int firstRow, int lastColumn,
                         int lastRow);
void CountBorderZoneDirections(const uint8_t* grid, uint8_t* out, int firstColumn, int firstRow, int lastColumn,
                               int lastRow);

// The proportion byte of a width x height glyph (128 for a square).
uint8_t ComputeAspectByte(int width, int height);

// Entry of direction table (0..3) for an 8-neighbour pattern (bit 0 NW,
// 1 N, 2 NE, 3 W, 4 E, 5 SW, 6 S, 7 SE).
int DirectionTableValue(int table, uint8_t pattern);

}  // namespace lexiscope::alphabetic
