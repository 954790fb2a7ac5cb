// Region thresholding: the passes that turn an activity map (0 where the local
// gradient energy reaches the image's contrast, 255 elsewhere) into the final
// ink map of the binariser. Road: grey image -> activity map -> [regions ->
// per-region thresholds -> component filter -> 1-bit rows] -> line finding.
//
//   Region passes      CloseBorderRegions, TraceBorderContact, FillRegionHoles,
//                      ThresholdRegions, MeasureTextHeight, FilterComponents
//   Output             PackLabelMap
//   Thresholds         OtsuSplit, OtsuMidThreshold, GlobalOtsuClassify
//
// Notes
//  1. All passes work in place on one 8-bit label map with the grey image's
//     size and stride. Two running levels split its values: a pixel at or below
//     the ink level is ink-class, one at or above the paper level paper-class.
//     A pass marks what it visits with values just above the ink level or just
//     below the paper level and moves the levels at its end, so the classes
//     survive without clearing the map between passes (start 0 / 255, after
//     the full sequence 9 / 250).
//  2. Regions and components are 4-connected sets of ink-class pixels, found at
//     their first pixel in scan order (stored rows bottom to top, columns left
//     to right) and followed along their outer contour; holes are 4-connected
//     paper-class sets that a region encloses.
//  3. Each pass first makes the map's two outermost rows and columns
//     paper-class, so every contour step and every neighbour read stays inside
//     the image whatever map it is given.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lexiscope::image {

// An 8-bit map or grey image: rows stored bottom-up, stride bytes apart.
struct MapView {
    uint8_t* rows = nullptr;
    int width = 0;
    int height = 0;
    ptrdiff_t stride = 0;
    uint8_t* Row(int y) const { return rows + ptrdiff_t(y) * stride; }
};

// The same for a grey image that is only read.
struct GreyView {
    const uint8_t* rows = nullptr;
    int width = 0;
    int height = 0;
    ptrdiff_t stride = 0;
    const uint8_t* Row(int y) const { return rows + ptrdiff_t(y) * stride; }
};

// The two running class levels of a label map.
struct LabelLevels {
    int ink = 0;    // values <= ink are ink-class
    int paper = 255; // values >= paper are paper-class
};
constexpr LabelLevels kStartLevels{0, 255};

// Smallest and largest traced column of one map row; {width, -1} when empty.
struct RowExtent {
    int16_t first;
    int16_t last;
};
static_assert(sizeof(RowExtent) == 4, "RowExtent is two i16");

// Size classes chosen by the binariser from the clip.
constexpr int kSizeClassSmall = 0;
constexpr int kSizeClassLarge = 1;
constexpr int kSizeClassLargeEnlarged = 2;

// The border lines CloseBorderRegions walks.
enum BorderLine : int {
    kBorderBottomRow = 0,  // stored row 2, columns 2 .. width - 3
    kBorderRightColumn = 1, // column width - 3, rows 2 .. height - 3
    kBorderTopRow = 2,     // stored row height - 3
    kBorderLeftColumn = 3, // column 2
};

// Lowest text height MeasureTextHeight answers.
constexpr int kMinTextHeight = 15;

// Bytes of RowExtent table the passes need for a map of the given height.
constexpr size_t RowExtentBytes(int height) { return size_t(height > 0 ? height : 0) * sizeof(RowExtent); }

// The region walk, the region decision and the component filter look at
// sixteen pixels at a time and visit one by one only where the pixel rules
// can act otherwise (a hole, a new component, a pixel between the class
// means). With on, every pixel is visited one by one, as the rules are
// written: the results are the same, which the tests compare. Process-wide;
// not for use while another thread binarises.
void SetRegionScansPixelByPixel(bool on);

// Sets every entry of a RowExtent table to empty ({width, -1}).
void ClearRowExtents(RowExtent* table, int height, int width);

// Walks the four border lines of an activity map (values 0 and 255 only) and,
// where a region touches a line more than once, makes the stretch between its
// first and farthest contact ink, so the background it encloses against the
// border becomes a hole. Levels are unchanged.
void CloseBorderRegions(const MapView& map, LabelLevels levels);

// Follows the outer contour of the region met at contactX/contactY on border
// line `line` and answers the farthest displacement, in walking direction,
// of any contour pixel lying on that line (>= 0). The map is restored
// afterwards (contour pixels to the ink level, outside marks to the paper level).
int TraceBorderContact(const MapView& map, int line, int contactX, int contactY, LabelLevels levels);

// Fills the holes of every region whose height and width stay within the
// size class's limits. extents: RowExtentBytes(height) bytes, all empty on
// entry and on return. Levels move by +3 / -1. Returns 1.
int FillRegionHoles(const MapView& map, LabelLevels& levels, RowExtent* extents, int sizeClass);

// Thresholds the grey pixels of each region with its own Otsu split, decides
// per region whether the text is dark on light or light on dark (polarity on),
// and marks text ink. method: 0 (tolerance table) or >= 4 (plain split).
// pathBits: the binariser's path bits. On pen-camera stills a wide region
// crossing the middle is judged on a band of its rows; in windows under 400
// rows that band is the region's part above the lower third (the pen's edge
// lies below it), and both the polarity and the split come from it.
// Levels move by +2 / -1. Returns the mean ink contrast.
int ThresholdRegions(const GreyView& grey, const MapView& map, int method, LabelLevels& levels, bool polarity,
                     RowExtent* extents, int pathBits);

// Otsu split of a 256-bin histogram holding count values. Writes the lower and
// upper class means and the inner means (between each class mean and the
// threshold) and returns the threshold bin. An empty histogram gives 127 and
// leaves the outputs untouched. Any output pointer may be null.
int OtsuSplit(const int32_t histogram[256], int64_t count, int* lowerMean, int* upperMean, int* lowerInnerMean,
              int* upperInnerMean);

// Typical text height of the ink components (at least kMinTextHeight).
// Levels move by +3 / -1.
int MeasureTextHeight(const MapView& map, LabelLevels& levels, RowExtent* extents, int sizeClass);

// Keeps or erases every ink component by its contour contrast (gradient sum
// against contrastThreshold x contour length) and, with sizeTest, its size
// against textHeight. smoothing: run a 3x3 local mean over the grey rows first
// (scratch: LocalMeanScratchBytes(width, 3) bytes). Pen-camera stills keep
// every component; screenshots erase none for low contrast. Levels +1 / -2.
int FilterComponents(const MapView& grey, const MapView& map, LabelLevels& levels, int contrastThreshold,
                     int textHeight, bool smoothing, bool sizeTest, void* scratch, int sizeClass, int pathBits);

// The levels MeasureTextHeight and FilterComponents leave (ink +4, paper -3)
// where the filter keeps every component (pen-camera stills): those two passes
// then only relabel ink-class pixels as ink and paper-class ones as paper, so
// packing at the moved ink level gives the same bits without running them.
void KeepEveryComponent(LabelLevels& levels);

// Writes the ink map into 1-bit rows (stride oneBitStride, rows already white):
// a label at or below inkLevel clears its pixel's bit. Returns 1.
int PackLabelMap(const MapView& map, uint8_t* oneBitRows, ptrdiff_t oneBitStride, int inkLevel);

// One global Otsu threshold over the ink-class pixels of the measurement band;
// ink-class pixels at or below it stay ink, all others become paper. Levels
// move by +1 / -1.
void GlobalOtsuClassify(const GreyView& grey, const MapView& map, int firstBandRow, int lastBandRow,
                        LabelLevels& levels);

// Between-class-variance threshold of a histogram, midway to the next
// non-empty bin; 127 when the histogram is empty.
int OtsuMidThreshold(const int32_t histogram[256], int64_t count);

}  // namespace lexiscope::image
