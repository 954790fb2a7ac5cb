// The text-image binariser of the camera-pen pipeline and the barcode reader
// (image -> [binarise] -> components / scanlines): turns an 8-bit grey
// CHDBitmap into a 1-bit image in place with one global threshold chosen by
// the shape of the grey histogram.
//
//   Classes        CBinBase (bound bitmap, histogram), CBinTextLine (the run)
//   Run            Binarize, ThresholdRegion, FinishRegions
//   Thresholds     IsodataThreshold, OtsuThreshold, FindDarkClassMean,
//                  ApplyThreshold, ClassifyHistogramShape
//   Edges          SharpenRegion, MeasureEdgeTexture, ClassifyContrast,
//                  SobelEdges, MergeEdges, RateEdgeDensity, CountEdgeEnds
//
// Notes
//  1. Light images (at most 15 % of pixels below 128) and medium ones (at
//     most 80 %) take the isodata threshold of the grey; when edge texture is
//     busy and the page is not mostly bright they are sharpened first (gain x
//     centre - 8 neighbours) and thresholded again. Dark images take an Otsu
//     split below their dark class mean, or the isodata threshold.
//  2. When dark pixels outnumber light ones by more than 10 % in the middle
//     rows after thresholding, the text is taken as light on dark: the map is
//     inverted and strong Sobel edges (gradient above 250) are added as ink.
//  3. For dark-on-light text the finishing pass closes one-pixel gaps: a paper
//     pixel with ink on both sides in one direction and on one side in the
//     other becomes ink. It keeps off the image's outer rows and columns.
//  4. Working maps are stride x height bytes with the bitmap's rows, so row
//     padding is part of every row. Thresholds compare cross-multiplied
//     integer counts (100 x dark <= 15 x area).
//  5. Every buffer comes from ImageToolsAlloc; any allocation that fails makes
//     the run answer false with the bitmap unchanged.
//  6. The Sobel edges added as ink in the finishing pass are taken inside the
//     image's outer rows and columns only; the one-pixel frame around the
//     image is never an edge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/image/hd_bitmap.h"

namespace lexiscope::image {

// Region answer of ThresholdRegion (also stored in the region record).
enum BinRegionMode : int {
    kRegionNormal = 0,           // dark text on a light ground
    kRegionInverted = 2,         // light text on a dark ground
    kRegionDarkSplit = 3,        // dark image thresholded below its dark class
    kRegionInvertedFallback = 5, // light on dark after the fallback or the dark split
};

// A rectangle of stored rows (y counted in memory order), inclusive, with its mode.
struct BinRegion {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
    uint8_t mode = 0;
};

// The bitmap a binariser is bound to and the fields it reads of it.
class CBinBase {
public:
    // Binds the bitmap; a null bitmap or one without storage leaves the
    // object unbound.
    explicit CBinBase(CHDBitmap* bitmap);
    virtual ~CBinBase() = default;
    CBinBase(const CBinBase&) = delete;
    CBinBase& operator=(const CBinBase&) = delete;

    bool Bound() const { return bitmap_ != nullptr; }
    // Histogram of the bound bitmap's bytes sampled every step pixels in both
    // directions (first width bytes of each row) into histogram_.
    void BuildHistogram(int step);

protected:
    CHDBitmap* bitmap_ = nullptr;   // borrowed
    int32_t width_ = 0;
    int64_t stride_ = 0;            // ((width x bpp + 31) / 32) x 4
    int32_t height_ = 0;
    int bpp_ = 0;
    base::RgbQuad* palette_ = nullptr;
    int32_t histogram_[256] = {};
};

class CBinTextLine : public CBinBase {
public:
    explicit CBinTextLine(CHDBitmap* bitmap) : CBinBase(bitmap) {}

    // Turns the bound 8-bit grey bitmap into 1 bpp in place. False (bitmap
    // unchanged) on no memory, when unbound, or for a depth below 8 bpp.
    bool Binarize();

    // Thresholds the region's grey pixels into the map (0 ink-side, 255
    // paper) and answers the region mode; -1 when the edge measurement
    // cannot allocate its maps.
    int ThresholdRegion(BinRegion& region, const uint8_t* grey, uint8_t* work, uint8_t* map);
    // Finishes each region of the list: map bytes become 1 (ink) or 254.
    void FinishRegions(uint8_t* map, uint8_t* work, std::span<BinRegion> regions);

    // Thresholds source into map over the region (source below threshold:
    // 0; otherwise 255 when the map byte is not 0 or overwrite is set).
    // Answers 2 when dark pixels of the middle rows outnumber light ones by
    // more than 10 %, else 0.
    int ApplyThreshold(const BinRegion& region, int threshold, const uint8_t* source, uint8_t* map, bool overwrite);
    // gain x centre - (8 neighbours) in f32, clamped to 0..255 and truncated;
    // pixels on the image's outer rows and columns are copied.
    void SharpenRegion(const BinRegion& region, const uint8_t* source, uint8_t* destination, float gain);
    // Count of edge ends of the grey pixels at the edge level the image's
    // edge density settles on; -1 on no memory.
    int MeasureEdgeTexture(const uint8_t* grey);
    // Contrast class 0-2 of the bound bitmap (the first edge level to try).
    int ClassifyContrast();
    // Sobel magnitudes (at most 255) of the region's grey pixels into out.
    // Unthresholded: pixels of the first and last row and of the first and
    // last column of the stride get 0, bytes outside the width are left.
    // Thresholded: pixels inside the image's outer rows and columns become 0
    // when the magnitude is above the strong-edge threshold, 255 otherwise;
    // the region's pixels on the outer frame become 255.
    void SobelEdges(const BinRegion& region, const uint8_t* grey, uint8_t* out, bool thresholded);
    // Each map byte of the region becomes 1 when it is 1 or its edge byte is
    // 0, else 254.
    void MergeEdges(const BinRegion& region, uint8_t* map, const uint8_t* edges);
    // Histogram of a byte image over the region (cleared first).
    void RegionHistogram(const uint8_t* image, const BinRegion& region, int32_t histogram[256]) const;
    // Copies the region between two byte images of the bitmap's layout.
    void CopyRegion(const BinRegion& region, const uint8_t* from, uint8_t* to) const;

    // Gradients above this are strong edges (250 while it is 0).
    int StrongEdgeThreshold() const { return strongEdge_ == 0 ? kDefaultStrongEdge : strongEdge_; }

    static constexpr int kDefaultStrongEdge = 250;

private:
    int Fallback(const BinRegion& region, uint8_t* work, uint8_t* map);

    uint8_t* pixels_ = nullptr;   // the bitmap's rows, taken when a run starts
    uint16_t strongEdge_ = 0;
};

// Isodata threshold of a 256-bin histogram: start at the mean and repeat
// T = (mean below T + mean from T) / 2 until it no longer changes (at most
// 256 rounds; an empty class counts as mean 0).
int IsodataThreshold(const int32_t histogram[256]);
// Otsu split of the bins [start, end): the split with the highest
// ceil(w0/N x w1/N x (mean1 - mean0)^2 + 0.5), the later one on ties; start
// when no later split beats the first.
int OtsuThreshold(const int32_t histogram[256], int start, int end);
// Mean of the dark class (bins 0-131) when the image has a well-filled dark
// class with a mean of 49-127; -1 otherwise.
int FindDarkClassMean(const int32_t histogram[256]);
// Tenths of the histogram's pixels in bins 191-255 (0-10; 0 when empty).
int ClassifyHistogramShape(const int32_t histogram[256]);
// Next edge-level index after a pass with `edges` marked among `total`
// bytes: up by 2 above 13.9 %, down by 1 below 7 %, clamped to 0-3.
int RateEdgeDensity(int64_t edges, int64_t total, int index);
// Edge bytes (non-zero marks) in columns 1 to width - 1 (not the stride's
// last column) and rows 0 to height - 2 whose right neighbour and three
// neighbours in the next row are no edges.
int CountEdgeEnds(const uint8_t* marks, int width, int64_t stride, int height);

}  // namespace lexiscope::image
