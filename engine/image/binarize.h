// Adaptive binarisation: the first stage of every recognition request that
// starts from grey or colour pixels (image -> [binarise] -> lines -> glyphs).
// A clip of the image becomes 8-bit grey (optionally enlarged 2x), its edge
// contrast, speckle and busy area are measured, the grey is smoothed by a
// local mean whose window follows from them, and the region passes of
// region_threshold.h turn it into a 1-bit image (clear bit = ink).
//
//   Entry points    BinarizeImageBuffer, GetBinarizationBitmap, BinarizeRegion,
//                   BinarizeDib, BinarizeDibWithPath
//   Work buffer     BinarizationWorkSize (callers allocate exactly this)
//   Rows            FlipRowsToBottomUp, FlipDibRows
//   Grey stages     ScaleGreyUp2x, InterpolateHalfPel2x, ThresholdGreyImage
//   Measurements    LocalMeanFilter, LocalMeanFilterInto, MeasureEdgeStatistics, BuildActivityMap,
//                   MeasureActivityStatistics, MeasureMeanDifference
//
// Notes
//  1. Two-call protocol: called without a work buffer an entry answers the
//     number of bytes it needs (> 0) and writes nothing; the caller allocates
//     that many bytes, makes the 1-bit output block and calls again. All
//     working memory comes from that one block.
//  2. The work size is computed in 64 bits. Clips whose grey image (after any
//     enlargement) would be wider or taller than kMaxBinarizeSide or hold more
//     than kMaxBinarizePixels pixels are refused with -2, as are sources whose
//     coordinates do not fit the engine's 16-bit rectangles.
//  3. The only allocation of the binariser itself is the bottom-up copy of
//     top-down raw rows, released before the entry returns.
//  4. Small clips are thresholded before they are smoothed; the smoothing only
//     feeds the component filter's contour-gradient test. The test's threshold
//     (the mean difference) is then measured again on the smoothed grey, and
//     text lower than 30 pixels is smoothed with 3 x 3 at most,
//     so thin strokes of clean text are not taken for low-contrast specks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/base/bitmap.h"
#include "engine/base/rect16.h"

namespace lexiscope::image {

// A clip corner in top-down pixel coordinates of the picture.
struct ClipPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// Measurements of a grey image (all i32).
struct BinarizationStats {
    int32_t contrast = 0;       // upper minus lower class mean of the local means at edge pixels
    int32_t meanDifference = 0; // mean abs(grey - local mean) over edge pixels
    int32_t edgeStarts = 0;     // edge pixels with no edge among their four earlier neighbours
    int32_t edgeCount = 0;      // edge pixels
    int32_t edgeRunRatio = 0;   // edgeCount / (edgeStarts + 1)
    int32_t specks = 0;         // active pixels with no active earlier neighbour
    int32_t activityPercentage = 0; // 100 x active pixels / band pixels
};
static_assert(sizeof(BinarizationStats) == 28, "seven i32 measurements");

// Largest grey image side (after any enlargement): coordinates must fit the
// engine's 16-bit rectangles.
constexpr int kMaxBinarizeSide = 32767;
// Largest grey image (after any enlargement) in pixels.
constexpr int64_t kMaxBinarizePixels = int64_t(1) << 26;
// Bytes of the grey image header and 256-entry palette at the start of the work block.
constexpr int kGreyHeaderBytes = 40 + 4 * 256;
// abs(grey - local mean) at which a pixel counts as an edge pixel.
constexpr int kEdgeThreshold = 10;
// Clips above this many pixels are large (size classes 1 and 2).
constexpr int64_t kLargeClipPixels = 300000;
// Enlarged large clips of sources whose smaller side exceeds this are class 2.
constexpr int kLargeSourceSide = 1900;

// Work bytes for the ordered, clamped corners (lo = smaller x and y, hi =
// larger) with or without enlargement:
//   without: 2G + 1,064 + M;  with: 9G + 2,128 + max(M, h x (w + 2)),
// G = stride x h of the clip's grey image, M = max(128D + 50,208, 8h),
// D = (8w + 31) / 32. Returns -2 when the clip is refused (see note 2).
int64_t BinarizationWorkSize(ClipPoint lo, ClipPoint hi, bool enlarge);

// Binarises the clip between two corners (any order; y counts from the top)
// of raw rows: width x |height| pixels of bitsPerPixel (1, 8, 16, 24, 32),
// rows 4-byte aligned, bottom-up for a positive height and top-down for a
// negative one. pathBits: ModeMask bits 20-22 shifted down (see mode_mask.h).
// Without work: the work size (> 0) or -2. With work (BinarizationWorkSize
// bytes) and output->header designating a block big enough for the 1-bit
// result (clip size, doubled when enlarging): 0, or -1 (no memory, failed
// conversion), -2 (clip outside, unsupported depth, too small or too big),
// -6 (cancelled). The output's header, palette and rows are rewritten.
int BinarizeImageBuffer(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows,
                        base::BITMAPPTR* output, uint8_t* work, ClipPoint first, ClipPoint second, bool enlarge,
                        int pathBits);

// A request, from another thread, to give up a binarisation whose result is
// no longer wanted. The thresholding looks at it between its passes; when it
// gives up there it sets honoured (read by the requester once the
// binarising thread has ended) and answers kStatusCancelled.
struct BinarizationStop {
    std::atomic<bool> requested{false};
    bool honoured = false;
};

// Sees the enlarged grey image of a doubling binarisation once it is made,
// before it is measured or smoothed (the image is only read); stop, when
// set, is looked at by that binarisation's thresholding.
struct EnlargedGreyTap {
    void (*see)(const base::BITMAPPTR& grey, void* context) = nullptr;
    void* context = nullptr;
    BinarizationStop* stop = nullptr;
};

// BinarizeImageBuffer that hands the enlarged grey image to tap when enlarging
// (tap.see may be null: nothing is handed over).
int BinarizeImageBufferWithTap(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows,
                               base::BITMAPPTR* output, uint8_t* work, ClipPoint first, ClipPoint second, bool enlarge,
                               int pathBits, const EnlargedGreyTap& tap);

// BinarizeImageBuffer with path bits 0 (the OCR bridge's binarisation call).
int GetBinarizationBitmap(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows,
                          base::BITMAPPTR* output, uint8_t* work, ClipPoint first, ClipPoint second, bool enlarge);

// Binarises the clip of an image record. sizeTest: drop components whose size
// cannot be text (the entries pass true). Results as BinarizeImageBuffer.
int BinarizeRegion(const base::BITMAPPTR* source, base::BITMAPPTR* output, uint8_t* work, ClipPoint first,
                   ClipPoint second, bool enlarge, bool sizeTest, int pathBits);

// BinarizeRegion with the size test on and path bits 0 / the caller's.
int BinarizeDib(const base::BITMAPPTR* source, base::BITMAPPTR* output, uint8_t* work, ClipPoint first,
                ClipPoint second, bool enlarge);
int BinarizeDibWithPath(const base::BITMAPPTR* source, base::BITMAPPTR* output, uint8_t* work, ClipPoint first,
                        ClipPoint second, bool enlarge, int pathBits);

// A new malloc'd buffer with the rows (stride x height bytes) in reverse
// order; the caller frees it. Null when out of memory or the size is refused.
uint8_t* FlipRowsToBottomUp(const uint8_t* rows, int32_t width, int32_t height, int bitsPerPixel);

// Header describing a caller's bottom-up rows of the given size and depth
// (image size from the row stride; the full palette for 8 bits or fewer).
base::DibHeader CallerRowsHeader(int32_t width, int32_t height, int bitsPerPixel);

// Reverses an image's row order in place using rowBuffer (one row). 1, or -1
// without a buffer or image.
int FlipDibRows(base::BITMAPPTR* image, uint8_t* rowBuffer);

// Grey copy of the y-up region of source (8, 16, 24 or 32 bpp), enlarged to
// twice its width and height into the block destination->header designates
// (1,064 + 4 x stride(w) x h bytes). temp: room for the unenlarged grey copy
// (1,064 + stride(w) x h bytes) plus four rows of 2w bytes. 1 done, -1 failure.
int ScaleGreyUp2x(const base::BITMAPPTR* source, base::BITMAPPTR* destination, base::Rect16 region, uint8_t* temp);

// Half-pixel interpolation of a grey image into one of twice its size with the
// (-1, 9, 9, -1)/16 kernel; edge rows and columns are replicated. scratch:
// 8 x srcWidth bytes. Returns 1, or 0 for images smaller than 1 x 1.
int InterpolateHalfPel2x(const uint8_t* src, int srcWidth, int srcHeight, ptrdiff_t srcStride, uint8_t* dst,
                         ptrdiff_t dstStride, int16_t* scratch);

// Bytes of thresholding area ThresholdGreyImage needs for a grey image.
int64_t ThresholdAreaBytes(int width, int height);

// Measures, smooths and thresholds an 8-bit grey image (smoothed in place)
// into output (InitDib'd as 1 bit, the grey image's size and resolutions,
// without allocation). area: ThresholdAreaBytes bytes. 0, -2 (image smaller
// than 5 x 5), -6 (cancelled). pathBits: on screenshots (2) a large clip's busy
// activity alone does not select the heavy smoothing (it means dense text).
int ThresholdGreyImage(base::BITMAPPTR* grey, base::BITMAPPTR* output, uint8_t* area, int sizeClass, bool sizeTest,
                       int pathBits);
// ThresholdGreyImage that gives up between its passes when stop is requested
// (stop may be null: it never gives up).
int ThresholdGreyImageUnlessStopped(base::BITMAPPTR* grey, base::BITMAPPTR* output, uint8_t* area, int sizeClass,
                                    bool sizeTest, int pathBits, BinarizationStop* stop);

// Scratch bytes LocalMeanFilter needs for a width and window.
int64_t LocalMeanScratchBytes(int width, int window);

// k x k local mean of 8-bit rows in place; border rows and columns (k/2 wide)
// keep their values. Refuses (0, rows untouched) when k < 3, k > 200, or the
// image is narrower or lower than k; an image exactly k rows high is left as
// it is (1). scratch: LocalMeanScratchBytes(width, k) bytes.
int LocalMeanFilter(uint8_t* rows, int width, int height, int stride, int k, void* scratch);

// LocalMeanFilter of source written to rows (both height rows of stride
// bytes, apart): rows end as a copy of source filtered in place would, border
// and row padding included, without the copy pass. Refuses (0, rows
// untouched) as LocalMeanFilter does, and when stride < width.
// scratch: LocalMeanScratchBytes(width, k) bytes.
int LocalMeanFilterInto(const uint8_t* source, uint8_t* rows, int width, int height, int stride, int k,
                        void* scratch);

// Scratch bytes MeasureMeanDifference needs for a width and window.
int64_t MeanDifferenceScratchBytes(int width, int window);

// Mean difference of grey rows against their own k x k local mean, measured
// as MeasureEdgeStatistics measures it (default band, the same columns, pixels
// whose difference reaches threshold; sum / (count + 1)) but without a second
// image: the local mean is computed row by row in scratch
// (MeanDifferenceScratchBytes(width, k) bytes). 0 when k is refused or the
// image is no higher than k.
int MeasureMeanDifference(const uint8_t* grey, int width, int height, int stride, int k, int threshold,
                          void* scratch);

// Edge statistics of the band rows (first/last -1: the default band) of grey
// against its local mean: edge pixels have abs(grey - mean) >= threshold.
// Columns: width / 12 through width - width / 12, or every column when those
// hold no edge pixel (text only near the sides: contrast 0 otherwise).
// Fills contrast, meanDifference, edgeStarts, edgeCount, edgeRunRatio.
// scratch: 2 x (width + 2) bytes. Returns 1.
int MeasureEdgeStatistics(const uint8_t* grey, const uint8_t* mean, int width, int height, int stride, int threshold,
                          BinarizationStats* stats, int firstRow, int lastRow, void* scratch);

// Replaces rows by the activity map: 0 where the 3 x 3 sum of gradient
// magnitudes reaches threshold, 255 elsewhere and on the two-pixel frame and
// the rows outside first+2 .. last-2 (-1: 0 and height - 1). scratch:
// 8 x width bytes. Returns 1.
int BuildActivityMap(uint8_t* rows, int width, int height, int stride, int threshold, int firstRow, int lastRow,
                     void* scratch);

// Specks and activity percentage of an activity map over the band rows;
// returns the percentage.
int MeasureActivityStatistics(const uint8_t* map, int width, int height, int stride, BinarizationStats* stats,
                              int firstRow, int lastRow);

}  // namespace lexiscope::image
