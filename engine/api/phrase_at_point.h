// The phrase-at-point road, the engine's most used entry: an image (BMP or
// JPEG file, JPEG bytes, grey bytes, the current image, or raw pixel rows)
// and a point go in; a window around the point is cut, binarised, cleared of
// the pen mark, its lines found, the line under the point chosen and read,
// and the word (or CJK phrase) at the point is written into a PhraseBuffer
// with its box in the caller's image. Returns the chosen line's height.
//
//   RecognizePhraseFromImageFile, RecognizePhraseFromImageFileBySignature,
//   RecognizePhraseFromJpegFile,
//   RecognizePhraseNearPointFromJpegFile, RecognizePhraseFromJpegMemory,
//   RecognizePhraseNearPointFromJpegMemory, RecognizePhraseFromGreyBytes   entries
//   LoadCurrentImageFromFile, LoadCurrentImageFromJpegMemory,
//   FreeCurrentImage, RecognizePhraseNearPointInCurrentImage               current image
//   RecognizePhraseInDib                                                   the window road
//   RecognizePhraseAtPoint, RecognizePhraseAtPointAdaptive                 the point roads
//   PhraseWindow, RowBandWindow, ColumnBandWindow, MapPhraseToImage,
//   DecideInterpolationAtPoint, GreyBytesToDib, ImageFileKind,
//   ImageFileKindOfContent                                                 helpers
//
// After every entry base::LastStatusCause() says why a negative status came
// about, and base::LastAnalysisScale() whether the returned line height is in
// pixels of the image read at double size.
//
// Every image, work area and tree made inside a call is released on every
// path; the language resources are loaded only after a line was found and
// released before the call returns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/base/bitmap.h"
#include "engine/base/mode_mask.h"
#include "engine/base/phrase_buffer.h"
#include "engine/base/rect16.h"
#include "engine/image/binarize.h"
#include "engine/layout/layout_tree.h"

namespace lexiscope::api {

// Larger image side below which the point road binarises at double size.
constexpr int kInterpolateBelowSide = 1024;
// Window sizes: a row band of at most kRowBandMax rows (a third of the
// extent when the extent is at most kRowBandExtent), a column band of at most
// kColumnBandMax columns (a third when the extent is at most kColumnBandExtent).
// An image whose extent is at most the band's largest size is taken whole.
constexpr int kRowBandMax = 400;
constexpr int kRowBandExtent = 1202;
constexpr int kColumnBandMax = 280;
constexpr int kColumnBandExtent = 842;
// Line rectangles asked of the line finder.
constexpr int kMaxLineRects = 512;
// The adaptive road: images above this many pixels are doubled unmeasured;
// lines averaging at most kSmallLineSize pixels are read again at double size;
// lines above kLargestMeasuredLine pixels are left out of the sum.
constexpr int64_t kAdaptiveMaxPixels = 5099999;
constexpr int kSmallLineSize = 45;
constexpr int kLargestMeasuredLine = 300;
// Resolution value GreyBytesToDib stores.
constexpr int32_t kGreyBytesResolution = 3000;
// Grey bytes lose this much brightness on their way into the engine.
constexpr int kGreyBytesOffset = 16;

// Kind of an image file by the extension of its last path component.
enum class ImageFileKind { kBmp, kJpeg, kUnsupported };
// "bmp" (any case): BMP; "jpg" (any case) or no "." in the file name: JPEG.
ImageFileKind ImageFileKindOf(const char* path);
// By the file's first bytes: "BM" a BMP, FF D8 FF a JPEG; anything else, or a
// file that cannot be opened as a regular file, kUnsupported.
ImageFileKind ImageFileKindOfContent(const char* path);

// Where the window lies and where the point is inside it.
struct PhraseWindowResult {
    base::Rect16 window;  // y-up rectangle of the uncut image
    int x;                  // the point in the cut region (y counted from its top)
    int y;
};

// The window around the point: a column band for vertical text (bit 13),
// else a row band.
PhraseWindowResult PhraseWindow(int width, int height, int angle, int first, int second, base::ModeMask mode);
PhraseWindowResult RowBandWindow(int width, int height, int angle, int first, int second, base::ModeMask mode);
PhraseWindowResult ColumnBandWindow(int width, int height, int angle, int first, int second, base::ModeMask mode);

// Moves every record box of the buffer (capacity units; boxes are read only
// up to the stream end and within the capacity) and the FirstWordRect from
// window to image coordinates, turning them back for vertical pen text.
void MapPhraseToImage(int width, int height, base::Rect16 window, int angle, base::ModeMask mode, uint16_t* buffer,
                      int32_t capacity, base::FirstWordRect* firstWord);

// Binarises the clip (corners in any order, clamped to the image) at normal
// size and measures its lines. Returns 0 keep *image and *tree (caller frees
// the image with FreeDib and the tree block with free), 1 binarise again at
// double size, 2 double size without measuring; negative an error (-1 for an
// empty clip, no memory or a refused size query). On 1, 2 and errors nothing
// is handed out.
int DecideInterpolationAtPoint(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows,
                               image::ClipPoint first, image::ClipPoint second, base::ModeMask mode, base::BITMAPPTR* image,
                               layout::LayoutTree** tree);

// A new 8-bit image of grey bytes (top-down rows of exactly width bytes);
// header null for null bytes, a bad size or no memory. Free with FreeDib.
base::BITMAPPTR GreyBytesToDib(const uint8_t* grey, int32_t width, int32_t height);

// The point road over raw bottom-up rows (1, 8, 16, 24 or 32 bpp, padded to 4
// bytes). Returns the chosen line's height (in the analysed image) or a
// negative EngineStatus.
int RecognizePhraseAtPoint(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows, int x, int x2,
                           int y, int interpolation, base::ModeMask mode, uint16_t* buffer, int32_t capacity,
                           base::FirstWordRect* firstWord);
// The screen road: interpolation decided by measuring the lines.
int RecognizePhraseAtPointAdaptive(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows, int x,
                                   int x2, int y, base::ModeMask mode, uint16_t* buffer, int32_t capacity,
                                   base::FirstWordRect* firstWord);

// The window road over an image record (not modified, not freed).
int RecognizePhraseInDib(const base::BITMAPPTR& image, int angle, int x, int y, int x2, base::ModeMask mode, uint16_t* buffer,
                         int32_t capacity, base::FirstWordRect* firstWord);

int RecognizePhraseFromImageFile(const char* path, int angle, int x, int y, int x2, int reserved, base::ModeMask mode,
                                 uint16_t* buffer, int32_t capacity, base::FirstWordRect* firstWord);
// As RecognizePhraseFromImageFile with the format taken from the file's
// signature instead of its name (a BMP named .jpg is read as a BMP); a file of
// neither signature gives -2. After a negative status, base::LastStatusCause()
// names the cause, and base::LastAnalysisScale() the scale of the line height.
int RecognizePhraseFromImageFileBySignature(const char* path, int angle, int x, int y, int x2, base::ModeMask mode,
                                            uint16_t* buffer, int32_t capacity, base::FirstWordRect* firstWord);
int RecognizePhraseFromJpegFile(const char* path, int angle, int x, int y, int x2, base::ModeMask mode, uint16_t* buffer,
                                int32_t capacity, base::FirstWordRect* firstWord);
int RecognizePhraseNearPointFromJpegFile(const char* path, int angle, int x, int y, base::ModeMask mode, uint16_t* buffer,
                                         int32_t capacity);
int RecognizePhraseFromJpegMemory(const uint8_t* bytes, size_t count, int angle, int x, int y, int x2, int reserved,
                                  base::ModeMask mode, uint16_t* buffer, int32_t capacity, base::FirstWordRect* firstWord);
int RecognizePhraseNearPointFromJpegMemory(const uint8_t* bytes, size_t count, int angle, int x, int y,
                                           base::ModeMask mode, uint16_t* buffer, int32_t capacity);
int RecognizePhraseFromGreyBytes(const uint8_t* grey, int32_t width, int32_t height, int angle, int x, int y, int x2,
                                 int reserved, base::ModeMask mode, uint16_t* buffer, int32_t capacity,
                                 base::FirstWordRect* firstWord);

// The current image: loaded once, asked for several points.
int LoadCurrentImageFromFile(const char* path);                      // 1, or -1
int LoadCurrentImageFromJpegMemory(const uint8_t* bytes, size_t count);  // 1, or -1
void FreeCurrentImage();
int RecognizePhraseNearPointInCurrentImage(int angle, int x, int y, base::ModeMask mode, uint16_t* buffer,
                                           int32_t capacity);

// Tests only: frees the current image and resets the dispatch state
// (ResetDispatchStateForTests): every process-wide value of the road back to start.
void ResetPhraseStateForTests();

}  // namespace lexiscope::api
