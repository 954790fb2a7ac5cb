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
// The flat entries take the argument lists the application calls them with;
// each bundles its arguments into one PointRequest (point_request.h), and
// the road below them (RecognizePhraseInDib, RecognizePhraseAtPoint,
// RecognizePhraseAtPointAdaptive, the pickers of line_phrase.h) passes that
// record down.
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

#include "engine/api/point_request.h"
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
// "bmp" (any case): BMP; "jpg" (any case) or no "." in the file name: JPEG;
// a null path or any other extension: kUnsupported.
ImageFileKind ImageFileKindOf(const char* path);
// By the file's first bytes: "BM" a BMP, FF D8 FF a JPEG; anything else, a
// null path, or a file that cannot be opened as a regular file, kUnsupported.
ImageFileKind ImageFileKindOfContent(const char* path);

// Where the window lies and where the point is inside it.
struct PhraseWindowResult {
    base::Rect16 window;  // y-up rectangle of the uncut image
    int x;                  // the point in the cut region (y counted from its top)
    int y;
};

// The window around the point: a column band for vertical text (bit 13),
// else a row band.
//   width, height   the uncut image, pixels
//   angle           0, 90, 180 or 270: the turn the window is cut for
//   first, second   the point's coordinates as the band reads them (x and y,
//                   top-down; the vertical pen road swaps them)
//   mode            the mode word (path and hand bits widen the band)
PhraseWindowResult PhraseWindow(int width, int height, int angle, int first, int second, base::ModeMask mode);
PhraseWindowResult RowBandWindow(int width, int height, int angle, int first, int second, base::ModeMask mode);
PhraseWindowResult ColumnBandWindow(int width, int height, int angle, int first, int second, base::ModeMask mode);

// Moves every record box of the buffer (capacity units; boxes are read only
// up to the stream end and within the capacity) and the FirstWordRect (may be
// null) from window to image coordinates, turning them back for vertical pen
// text. width and height are the uncut image's, window the clamped window.
void MapPhraseToImage(int width, int height, base::Rect16 window, int angle, base::ModeMask mode, uint16_t* buffer,
                      int32_t capacity, base::FirstWordRect* firstWord);

// Answers of DecideInterpolationAtPoint beside a negative EngineStatus.
enum InterpolationDecision : int {
    kKeepNormalSize = 0,        // *image and *tree hold the normal-size reading
    kDoubleAfterMeasuring = 1,  // the lines are small (or none were kept): binarise again at double size
    kDoubleUnmeasured = 2,      // the image is too large to measure: double size without measuring
};

// Binarises the clip of raw rows at normal size and measures its lines.
//   width, height, bitsPerPixel, rows   the image as RecognizePhraseAtPoint takes it
//   first, second   the clip's corners (any order, top-down, clamped to the image)
//   mode            the mode word (path bits for the binariser, direction, language)
//   image, tree     out: on kKeepNormalSize the 1-bit image (caller frees with
//                   FreeDib) and the line-finder buffer (caller frees with free);
//                   cleared on every other answer
// Returns an InterpolationDecision, or a negative EngineStatus: kStatusInvalid
// for null outputs, bad rows, an empty clip, no memory or a refused size query;
// the binariser's status (kStatusCancelled, kStatusNoResources for a grey clip
// too small) unchanged. On anything but kKeepNormalSize nothing is handed out.
int DecideInterpolationAtPoint(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows,
                               image::ClipPoint first, image::ClipPoint second, base::ModeMask mode, base::BITMAPPTR* image,
                               layout::LayoutTree** tree);

// A new 8-bit image of grey bytes (top-down rows of exactly width bytes, each
// value v stored as v - 16, below 16 as 0; resolution 3000); header null for
// null bytes, a size of 0 or less, or no memory. The caller frees it with FreeDib.
base::BITMAPPTR GreyBytesToDib(const uint8_t* grey, int32_t width, int32_t height);

// ---- The road over one request -------------------------------------------
//
// Every function below answers with the chosen line's height (0 or more, in
// pixels of the analysed 1-bit image: divide by base::LastAnalysisScale() for
// the caller's pixels) and writes the word, and the phrase that starts with
// it, into request.buffer; or it answers a negative EngineStatus:
//   kStatusInvalid            no buffer or a capacity of 0 or less (checked
//                             first), a null path or byte pointer, bad rows,
//                             an unreadable JPEG or grey bytes, no memory
//   kStatusNoResources        a BMP that cannot be read, a file that is
//                             neither BMP nor JPEG, a grey image too small to
//                             binarise, or language resources not loadable
//   kStatusNoLine             no text line at or near the point
//   kStatusNothingRecognised  no word or phrase at the point
//   kStatusCancelled          cancelled through the cancel flag
// base::LastStatusCause() then names the cause where one is known (a point
// outside the image is kStatusInvalid with kPointOutsideImage).
// The caller keeps ownership of every image, buffer and record it passes.

// The point road over raw rows: binarise (at double size when interpolation
// is above 0; a 1-bit image is taken as it is), remove the pen mark on the
// camera path, find the lines, pick the line and word at the point.
//   width, height   positive, at most 32,767
//   bitsPerPixel    1, 8, 16, 24 or 32
//   rows            bottom-up rows, each padded to 4 bytes (only read)
//   interpolation   above 0: binarise at double size (the point is doubled
//                   with it; x2 too when above 0)
//   request         the point in these rows; angle is not read
int RecognizePhraseAtPoint(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows, int interpolation,
                           const PointRequest& request);
// The screen road: as RecognizePhraseAtPoint, the size decided by measuring
// the lines (DecideInterpolationAtPoint); no pen mark, no turning. A picture
// that is blurred around the point is read from a sharpened grey copy
// (blurred_text.h), one that stands off level from a copy turned level about
// the point, its boxes turned back (text_skew.h).
int RecognizePhraseAtPointAdaptive(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows,
                                   const PointRequest& request);

// The window road over an image record (only read, never freed): cuts the
// band around the point, turns it by request.angle (not on the camera path),
// runs the screen road on path 2 and the point road otherwise, and maps the
// answer's boxes back into the record's pixels. request.x, request.y lie in
// the record (outside it: kStatusInvalid, cause kPointOutsideImage).
int RecognizePhraseInDib(const base::BITMAPPTR& image, const PointRequest& request);

// ---- The flat entries ----------------------------------------------------
//
// The entries the application and the command call, each with its own
// argument list. Each builds a PointRequest of its arguments and runs the
// road above; they answer as the road does.
//   path       zero-terminated file path (UTF-8), only read
//   angle      0, 90, 180 or 270 degrees (0 on the live roads)
//   x, y       the point, pixels of the image, origin top left
//   x2         second x: kNearPointX2 (-2) the word near the point; below x
//              the word at the point; x or beyond the span x..x2
//   reserved   not read (0)
//   mode       the mode word
//   buffer     PhraseBuffer of `capacity` 16-bit units (caller-owned)
//   firstWord  receives the first record's box, or null

// By the file name: "bmp" a BMP (unreadable: kStatusNoResources), "jpg" or
// no "." a JPEG read as grey (undecodable or cut short: kStatusInvalid), any
// other extension kStatusNoResources. With angle 0 and horizontal text only
// the rows of the window are read from the file.
int RecognizePhraseFromImageFile(const char* path, int angle, int x, int y, int x2, int reserved, base::ModeMask mode,
                                 uint16_t* buffer, int32_t capacity, base::FirstWordRect* firstWord);
// As RecognizePhraseFromImageFile with the format taken from the file's
// signature instead of its name (a BMP named .jpg is read as a BMP); a file of
// neither signature gives kStatusNoResources (cause kFileNotImage).
int RecognizePhraseFromImageFileBySignature(const char* path, int angle, int x, int y, int x2, base::ModeMask mode,
                                            uint16_t* buffer, int32_t capacity, base::FirstWordRect* firstWord);
// Any file name read as a JPEG.
int RecognizePhraseFromJpegFile(const char* path, int angle, int x, int y, int x2, base::ModeMask mode, uint16_t* buffer,
                                int32_t capacity, base::FirstWordRect* firstWord);
// As RecognizePhraseFromJpegFile with x2 = kNearPointX2 and no first-word box.
int RecognizePhraseNearPointFromJpegFile(const char* path, int angle, int x, int y, base::ModeMask mode, uint16_t* buffer,
                                         int32_t capacity);
// JPEG bytes in memory (`count` bytes, only read) decoded as grey; null bytes
// or a count of 0 are invalid input, undecodable bytes kStatusInvalid.
int RecognizePhraseFromJpegMemory(const uint8_t* bytes, size_t count, int angle, int x, int y, int x2, int reserved,
                                  base::ModeMask mode, uint16_t* buffer, int32_t capacity, base::FirstWordRect* firstWord);
// As RecognizePhraseFromJpegMemory with x2 = kNearPointX2 and no first-word box.
int RecognizePhraseNearPointFromJpegMemory(const uint8_t* bytes, size_t count, int angle, int x, int y,
                                           base::ModeMask mode, uint16_t* buffer, int32_t capacity);
// Grey bytes (top-down rows of exactly width bytes, only read) through
// GreyBytesToDib; bytes it cannot wrap give kStatusInvalid.
int RecognizePhraseFromGreyBytes(const uint8_t* grey, int32_t width, int32_t height, int angle, int x, int y, int x2,
                                 int reserved, base::ModeMask mode, uint16_t* buffer, int32_t capacity,
                                 base::FirstWordRect* firstWord);
// The bridge's call on raw rows (rows, sizes and interpolation as the record
// form above; x, x2, y in these rows).
int RecognizePhraseAtPoint(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows, int x, int x2,
                           int y, int interpolation, base::ModeMask mode, uint16_t* buffer, int32_t capacity,
                           base::FirstWordRect* firstWord);

// The current image: loaded once, asked for several points. It is owned by
// the engine until FreeCurrentImage or the next load.
// Each load frees the previous image first. Returns 1, or kStatusInvalid for
// a null path or bytes, a count of 0, or an image that cannot be read (the
// file is read as RecognizePhraseFromImageFile reads it).
int LoadCurrentImageFromFile(const char* path);
int LoadCurrentImageFromJpegMemory(const uint8_t* bytes, size_t count);
void FreeCurrentImage();
// RecognizePhraseInDib on the current image with x2 = kNearPointX2 and no
// first-word box; kStatusInvalid when no image is loaded. The image stays.
int RecognizePhraseNearPointInCurrentImage(int angle, int x, int y, base::ModeMask mode, uint16_t* buffer,
                                           int32_t capacity);

// Tests only: whether the screen road reads the window at double size on a
// second thread while it measures the lines at normal size (on by default),
// or in turn after the measuring. The answers are the same.
void SetScreenRoadDoublesBesideMeasuring(bool on);

// Tests only: frees the current image and resets the dispatch state
// (ResetDispatchStateForTests): every process-wide value of the road back to start.
void ResetPhraseStateForTests();

}  // namespace lexiscope::api
