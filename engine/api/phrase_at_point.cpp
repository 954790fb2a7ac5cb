// The phrase-at-point road: reads or wraps the image, cuts a window around the
// point, binarises it (at double size for small stills), removes the pen mark,
// finds the lines, picks the line at the point, loads the language, writes the
// word or phrase at the point and maps its boxes back into the caller's image.
// A word that no list knows, on a screenshot or a camera-pen still, is read
// again from thinner, then thicker ink.
#include "engine/api/phrase_at_point.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "engine/api/dispatch.h"
#include "engine/api/line_phrase.h"
#include "engine/base/code_tables.h"
#include "engine/base/dib.h"
#include "engine/base/dib_image.h"
#include "engine/base/file_map.h"
#include "engine/base/engine_state.h"
#include "engine/base/image_files.h"
#include "engine/base/languages.h"
#include "engine/base/letter_case.h"
#include "engine/base/malloc_block.h"
#include "engine/base/rotate.h"
#include "engine/base/side_thread.h"
#include "engine/base/strings.h"
#include "engine/image/blurred_text.h"
#include "engine/image/letter_gaps.h"
#include "engine/image/pen_mark.h"
#include "engine/image/slant.h"
#include "engine/image/text_skew.h"
#include "engine/layout/text_lines.h"

namespace lexiscope::api {
namespace {

using layout::LayoutNode;
using layout::LayoutTree;
using base::Rect16;

constexpr int kDirectionAuto = 0;
constexpr int kDirectionHorizontalCode = 16;
constexpr int kDirectionVerticalCode = 32;
constexpr base::ModeMask kVerticalPenMask = 0x302000;
constexpr base::ModeMask kVerticalPenValue = 0x102000;
constexpr int kLargestSide = 32767;  // window coordinates are 16-bit
// Interpolation flag handed to the pickers when the screen road kept the
// image measured at normal size (no halving of the boxes).
constexpr int kInterpolationMeasured = -1;

// Releases the language resources when a load succeeded.
struct LanguageGuard {
    bool loaded = false;
    ~LanguageGuard() {
        if (loaded) UnloadLanguageEngines();
    }
};

int DirectionCode(base::ModeMask mode) {
    const int direction = base::ModeDirection(mode);
    if (direction == 3) return kDirectionAuto;
    if (direction == 2) return kDirectionVerticalCode;
    return kDirectionHorizontalCode;
}

bool SupportedDepth(int bpp) { return bpp == 1 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32; }

// A binarisation's work area kept after it for the line finder's byte map:
// pages already written cost nothing more.
struct KeptWork {
    base::WorkPages block;
    layout::LineMapScratch Scratch() const { return layout::LineMapScratch{block.get(), block.size()}; }
};

// Binarises the whole of the raw rows into a new 1-bit image (doubled when
// enlarge is set). Returns 0 or a negative status; the cause of a failure goes
// to *cause (kNone when there is none to record), not to the engine state, so
// that a second thread may call it. keep (when given) gets the work area.
int BinarizeWholeNotingCause(int32_t width, int32_t height, int bpp, const uint8_t* rows, bool enlarge,
                             base::ModeMask mode, base::DibImage& out, const image::EnlargedGreyTap& tap,
                             base::StatusCause* cause, KeptWork* keep = nullptr) {
    *cause = base::StatusCause::kNone;
    const int factor = enlarge ? 2 : 1;
    const image::ClipPoint lo{0, 0}, hi{width - 1, height - 1};
    const int64_t need = image::BinarizationWorkSize(lo, hi, enlarge);
    if (need <= 0) {
        *cause = base::StatusCause::kImageTooLarge;
        return base::kStatusInvalid;
    }
    if (!base::CreateDib(out.Mutable(), width * factor, height * factor, 1, base::kEngineResolution, base::kEngineResolution)) {
        *cause = base::StatusCause::kNoMemory;
        return base::kStatusInvalid;
    }
    const int sizeQuery =
        image::BinarizeImageBuffer(width, height, bpp, rows, out.Mutable(), nullptr, lo, hi, enlarge, base::ModePathBits(mode));
    if (sizeQuery == base::kStatusCancelled) return sizeQuery;  // the size query may already poll the flag
    if (sizeQuery <= 0) return base::kStatusInvalid;
    const size_t workBytes = static_cast<size_t>(std::max<int64_t>(need, sizeQuery));
    base::WorkPages work(workBytes);  // written through by the binariser
    if (work.get() == nullptr) {
        *cause = base::StatusCause::kNoMemory;
        return base::kStatusInvalid;
    }
    const int rc = image::BinarizeImageBufferWithTap(width, height, bpp, rows, out.Mutable(),
                                                     static_cast<uint8_t*>(work.get()), lo, hi, enlarge,
                                                     base::ModePathBits(mode), tap);
    // The binariser refuses a grey image too small for its local means.
    if (rc == base::kStatusNoResources) *cause = base::StatusCause::kImageTooSmall;
    if (rc >= 0 && keep != nullptr) keep->block = std::move(work);
    return rc < 0 ? rc : base::kStatusOk;
}

// BinarizeWholeNotingCause with the cause recorded in the engine state.
int BinarizeWhole(int32_t width, int32_t height, int bpp, const uint8_t* rows, bool enlarge, base::ModeMask mode,
                  base::DibImage& out, const image::EnlargedGreyTap& tap = image::EnlargedGreyTap{}) {
    base::StatusCause cause = base::StatusCause::kNone;
    const int rc = BinarizeWholeNotingCause(width, height, bpp, rows, enlarge, mode, out, tap, &cause);
    if (cause != base::StatusCause::kNone) base::SetStatusCause(cause);
    return rc;
}

// The binariser's activity map leaves a frame this many pixels wide as paper.
constexpr int kActivityFrame = 2;
// White margin, in the caller's pixels, put around an image whose ink runs
// into that frame: the frame and the gradients beside it then lie on paper.
constexpr int kWhiteMargin = 4;
// A line leans (italic text) when the shear that stands its strokes upright,
// measured on the part within kSlantReach line heights of the point, is this
// many thousandths (about 6 degrees) or more.
constexpr int kUprightShearFrom = 3 * image::kSlantStep;
constexpr int kSlantReach = 8;

// True when a 1-bit image has ink within `thickness` pixels of one of its
// edges, looking at every step-th row and column from the first: with step 2
// on an image binarised at double size, the pixels that stand for the
// caller's pixels one for one.
bool InkNearEdge(const base::BITMAPPTR& image, int thickness, int step) {
    const int width = image.header->width, height = image.header->height;
    const int64_t stride = base::DibRowStride(width, 1);
    const int columns = (width + step - 1) / step, lines = (height + step - 1) / step;
    auto ink = [&](int x, int y) {
        const uint8_t* row = image.bits + int64_t(y) * step * stride;
        return (row[(x * step) >> 3] & (0x80 >> ((x * step) & 7))) == 0;
    };
    for (int y = 0; y < lines; ++y) {
        const bool edgeRow = y < thickness || y >= lines - thickness;
        for (int x = 0; x < columns; ++x) {
            if (!edgeRow && x == thickness) x = std::max(thickness, columns - thickness);
            if (ink(x, y)) return true;
        }
    }
    return false;
}

// Binarises raw rows (8 bits or more) as if the picture went on in white past
// its edges: the rows are padded with `margin` white pixels on every side,
// binarised, and the result is cut back to the picture's own (enlarged) size.
int BinarizeWithWhiteMargin(int32_t width, int32_t height, int bpp, const uint8_t* rows, bool enlarge,
                            base::ModeMask mode, int margin, base::DibImage& out) {
    const int32_t paddedWidth = width + 2 * margin, paddedHeight = height + 2 * margin;
    if (bpp < 8 || paddedWidth > kLargestSide || paddedHeight > kLargestSide) return base::kStatusInvalid;
    const int64_t stride = base::DibRowStride(width, bpp), paddedStride = base::DibRowStride(paddedWidth, bpp);
    const int64_t pixelBytes = bpp / 8;
    base::MallocPtr<uint8_t> padded(static_cast<uint8_t*>(std::malloc(static_cast<size_t>(paddedStride * paddedHeight))));
    if (padded.get() == nullptr) return base::kStatusInvalid;
    std::memset(padded.get(), 0xFF, static_cast<size_t>(paddedStride * paddedHeight));  // white at every depth read here
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(padded.get() + (y + margin) * paddedStride + margin * pixelBytes, rows + y * stride,
                    static_cast<size_t>(width * pixelBytes));
    base::DibImage bin;
    const int rc = BinarizeWhole(paddedWidth, paddedHeight, bpp, padded.get(), enlarge, mode, bin);
    if (rc < 0) return rc;
    const int factor = enlarge ? 2 : 1;
    const base::ImageRect inner{margin * factor, margin * factor, (margin + width) * factor - 1,
                                (margin + height) * factor - 1};
    if (!base::CropDib(paddedWidth * factor, paddedHeight * factor, 1, bin.Record().bits, out.Mutable(), inner))
        return base::kStatusInvalid;
    return base::kStatusOk;
}

// Finds the lines of a 1-bit image into a new line-finder buffer; the byte
// map goes into scratch when it is large enough. The buffer is zero pages:
// its node pool is threaded as the tree grows, so a few lines touch only its
// first pages.
int FindLines(const base::BITMAPPTR& image, int direction, int language, base::ZeroPages& treeBlock, int* count,
              layout::LineMapScratch scratch = layout::LineMapScratch{}) {
    static_assert(sizeof(layout::LineRect) == 16);
    layout::LineRect rects[kMaxLineRects];
    int lines = 0;
    const int size = layout::GetLine_Skew(image, nullptr, direction, &lines, rects, kMaxLineRects,
                                          static_cast<uint16_t>(language));
    if (size == base::kStatusCancelled) return size;
    if (size <= 0) return base::kStatusInvalid;
    if (!treeBlock.Reset(static_cast<size_t>(size))) return base::kStatusInvalid;
    const int rc = layout::GetLine_Skew(image, static_cast<LayoutTree*>(treeBlock.get()), direction, &lines, rects,
                                        kMaxLineRects, static_cast<uint16_t>(language), scratch);
    if (rc < 0) return rc;
    if (count != nullptr) *count = lines;
    return base::kStatusOk;
}

// The end of the point roads once the language is loaded: the line at the
// point, the picker, the line height. `at` holds the point in the analysed
// image; wordKnown as PickEuropeanPhraseAtPoint gives it (-1 for the other
// pickers).
int PickLoaded(LayoutTree* tree, const base::BITMAPPTR& image, int lineIndex, int interpolation,
               const PointRequest& at, int* wordKnown = nullptr) {
    if (wordKnown != nullptr) *wordKnown = -1;
    if (lineIndex < 0) return base::kStatusNoLine;
    const int lang = base::ModeLanguage(at.mode);
    base::EngineStatus rc;
    if (base::IsCjkLanguage(lang) || lang == base::kLanguageThai)
        rc = PickCjkPhraseAtPoint(tree, lineIndex, at, interpolation, image);
    else
        rc = PickEuropeanPhraseAtPoint(tree, lineIndex, at, interpolation, image, wordKnown);
    if (rc < 0) return rc;
    const LayoutNode* line = FindLineByIndex(tree, lineIndex);
    return line != nullptr ? line->box.top - line->box.bottom + 1 : base::kStatusNoLine;
}

// The end of the point roads: the line at the point, the language, the
// picker, the line height. `at` holds the point in the analysed image.
int PickAndMeasure(LayoutTree* tree, const base::BITMAPPTR& image, int lineIndex, int interpolation,
                   const PointRequest& at) {
    if (lineIndex < 0) return base::kStatusNoLine;
    LanguageGuard language;
    if (LoadLanguageEngines(at.mode) == 0) return base::kStatusNoResources;
    language.loaded = true;
    return PickLoaded(tree, image, lineIndex, interpolation, at);
}

bool ValidRaw(int32_t width, int32_t height, int bpp, const uint8_t* rows) {
    if (width > kLargestSide || height > kLargestSide) base::SetStatusCause(base::StatusCause::kImageTooLarge);
    return rows != nullptr && width > 0 && height > 0 && width <= kLargestSide && height <= kLargestSide &&
           SupportedDepth(bpp);
}

// Process-wide current image: loaded once, asked for several points.
base::DibImage gCurrentImage;

bool EqualsIgnoringCase(const char* a, const char* b) {
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == 0 && *b == 0;
}

}  // namespace

ImageFileKind ImageFileKindOf(const char* path) {
    if (path == nullptr) return ImageFileKind::kUnsupported;
    const char* name = std::strrchr(path, '/');
    name = name != nullptr ? name + 1 : path;
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr) return ImageFileKind::kJpeg;
    if (EqualsIgnoringCase(dot + 1, "bmp")) return ImageFileKind::kBmp;
    if (EqualsIgnoringCase(dot + 1, "jpg")) return ImageFileKind::kJpeg;
    return ImageFileKind::kUnsupported;
}

PhraseWindowResult RowBandWindow(int width, int height, int angle, int first, int second, base::ModeMask mode) {
    const int W = width, H = height;
    const int extent = (angle == 90 || angle == 270) ? W : H;
    const int g = extent > kRowBandExtent ? kRowBandMax : extent / 3;
    const int above = base::ModeIsPenCamera(mode) ? (5 * g) / 6 : g / 2;
    const int below = g / 2;
    int lo = second - above, hi;
    if (extent <= kRowBandMax) {
        // The whole image fits in a band: take all of it, so that a line
        // filling a small image is never cut.
        lo = 0;
        hi = extent - 1;
    } else if (lo < 0) {
        lo = 0;
        hi = g - 1;
    } else {
        hi = second + below;
        if (hi >= extent) {
            hi = extent - 1;
            lo = extent - g;
        }
    }
    PhraseWindowResult r{};
    r.x = first;
    r.y = second - lo;
    auto rect = [](int l, int t, int rt, int b) {
        return base::Rect16{static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(rt),
                      static_cast<int16_t>(b)};
    };
    if (angle == 90) r.window = rect(lo, H - 1, hi, 0);
    else if (angle == 270) r.window = rect(W - 1 - hi, H - 1, W - 1 - lo, 0);
    else if (angle == 180) r.window = rect(0, hi, W - 1, lo);
    else r.window = rect(0, H - 1 - lo, W - 1, H - 1 - hi);
    return r;
}

PhraseWindowResult ColumnBandWindow(int width, int height, int angle, int first, int second, base::ModeMask mode) {
    const int W = width, H = height;
    const int extent = (angle == 90 || angle == 270) ? H : W;
    const int g = extent > kColumnBandExtent ? kColumnBandMax : extent / 3;
    const bool pen = base::ModeIsPenCamera(mode);
    int lo, hi;
    if (pen && !base::ModeIsLeftHand(mode)) {
        lo = first - (5 * g) / 6;
        hi = first + g / 2;
    } else if (pen) {
        lo = first - g / 2;
        hi = first + (5 * g) / 6;
    } else {
        lo = first - g / 2;
        hi = first + g / 2;
    }
    if (extent <= kColumnBandMax) {
        // The whole image fits in a band: take all of it (a small image's line is never cut).
        lo = 0;
        hi = extent - 1;
    } else if (lo < 0) {
        lo = 0;
        if (!pen) hi = g - 1;
    } else if (hi >= extent) {
        hi = extent - 1;
        if (!pen) lo = extent - g;
    }
    PhraseWindowResult r{};
    r.x = first - lo;
    r.y = second;
    auto rect = [](int l, int t, int rt, int b) {
        return base::Rect16{static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(rt),
                      static_cast<int16_t>(b)};
    };
    if (angle == 90) r.window = rect(0, hi, W - 1, lo);
    else if (angle == 180) r.window = rect(W - 1 - hi, H - 1, W - 1 - lo, 0);
    else if (angle == 270) r.window = rect(0, H - 1 - lo, W - 1, H - 1 - hi);
    else r.window = rect(lo, H - 1, hi, 0);
    return r;
}

PhraseWindowResult PhraseWindow(int width, int height, int angle, int first, int second, base::ModeMask mode) {
    if (mode & base::kModeVerticalText) return ColumnBandWindow(width, height, angle, first, second, mode);
    return RowBandWindow(width, height, angle, first, second, mode);
}

namespace {

// Calls move(left, top, right, bottom) on the box of every record of a phrase
// stream and on firstWord (when given), and stores what it leaves there.
template <class Move>
void MovePhraseBoxes(uint16_t* buffer, int32_t capacity, base::FirstWordRect* firstWord, Move move) {
    // Records: a 4-unit box, the text, 0, 0xFFFF; 0xFFFE ends the stream.
    // Writers leave out the box only below kPhraseRecordMinimumRoom units.
    if (buffer != nullptr && capacity >= base::kPhraseRecordMinimumRoom) {
        int32_t pos = 0;
        while (pos < capacity && buffer[pos] != base::kPhraseBufferEnd) {
            if (buffer[pos] == base::kPhraseRecordEnd) {
                ++pos;
                continue;
            }
            if (pos + base::kPhraseBoxUnits > capacity) break;
            int l = buffer[pos], t = buffer[pos + 1], r = buffer[pos + 2], b = buffer[pos + 3];
            move(l, t, r, b);
            buffer[pos] = static_cast<uint16_t>(l);
            buffer[pos + 1] = static_cast<uint16_t>(t);
            buffer[pos + 2] = static_cast<uint16_t>(r);
            buffer[pos + 3] = static_cast<uint16_t>(b);
            int32_t j = pos + base::kPhraseBoxUnits;
            while (j + 1 < capacity && !(buffer[j] == base::kPhraseTextEnd && buffer[j + 1] == base::kPhraseRecordEnd)) ++j;
            if (j + 1 >= capacity) break;
            pos = j + 2;
        }
    }
    if (firstWord != nullptr) {
        int l = firstWord->left, t = firstWord->top, r = firstWord->right, b = firstWord->bottom;
        move(l, t, r, b);
        *firstWord = base::FirstWordRect{l, t, r, b};
    }
}

}  // namespace

void MapPhraseToImage(int width, int height, base::Rect16 window, int angle, base::ModeMask mode, uint16_t* buffer,
                      int32_t capacity, base::FirstWordRect* firstWord) {
    const int W = width, H = height;
    int dx = 0, dy = 0;
    if (mode & base::kModeVerticalText) {
        if (angle == 90) dx = window.bottom;
        else if (angle == 180) dx = W - 1 - window.right;
        else if (angle == 270) dx = H - 1 - window.top;
        else dx = window.left;
    } else {
        if (angle == 90) dy = window.left;
        else if (angle == 180) dy = window.bottom;
        else if (angle == 270) dy = W - 1 - window.right;
        else dy = H - 1 - window.top;
    }
    const bool turnBack = (mode & kVerticalPenMask) == kVerticalPenValue;
    auto turn = [&](int& l, int& t, int& r, int& b) {
        if (!turnBack) return;
        const int L = l, T = t, R = r, B = b;
        if (angle == 270) {
            l = W - 1 - B; t = L; r = W - 1 - T; b = R;
        } else if (angle == 90) {
            l = T; t = H - 1 - R; r = B; b = H - 1 - L;
        }
    };
    MovePhraseBoxes(buffer, capacity, firstWord, [&](int& l, int& t, int& r, int& b) {
        l += dx;
        t += dy;
        r += dx;
        b += dy;
        turn(l, t, r, b);
    });
}

namespace {

// True when a 1-bit image holds at least one ink pixel (a clear bit inside the width).
bool OneBitImageHasInk(const base::BITMAPPTR& image) {
    const int width = image.header->width, height = image.header->height;
    const int64_t stride = base::DibRowStride(width, 1);
    const int fullBytes = width / 8, restBits = width % 8;
    const uint8_t restMask = static_cast<uint8_t>(0xFF00 >> restBits);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = image.bits + y * stride;
        for (int b = 0; b < fullBytes; ++b)
            if (row[b] != 0xFF) return true;
        if (restBits != 0 && (row[fullBytes] & restMask) != restMask) return true;
    }
    return false;
}

}  // namespace

int DecideInterpolationAtPoint(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows,
                               image::ClipPoint first, image::ClipPoint second, base::ModeMask mode, base::BITMAPPTR* image,
                               LayoutTree** tree) {
    if (image == nullptr || tree == nullptr || !ValidRaw(width, height, bitsPerPixel, rows)) return base::kStatusInvalid;
    *image = base::BITMAPPTR{};
    *tree = nullptr;
    if (static_cast<int64_t>(width) * height > kAdaptiveMaxPixels) return kDoubleUnmeasured;
    // Order the corners and clamp them to the image.
    image::ClipPoint lo{std::max(0, std::min(first.x, second.x)), std::max(0, std::min(first.y, second.y))};
    image::ClipPoint hi{std::min(width - 1, std::max(first.x, second.x)),
                        std::min(height - 1, std::max(first.y, second.y))};
    if (lo.x > hi.x || lo.y > hi.y) return base::kStatusInvalid;

    base::DibImage bin;
    if (!base::CreateDib(bin.Mutable(), hi.x - lo.x + 1, hi.y - lo.y + 1, 1, base::kEngineResolution, base::kEngineResolution))
        return base::kStatusInvalid;
    const int size = image::BinarizeImageBuffer(width, height, bitsPerPixel, rows, bin.Mutable(), nullptr, lo, hi, false,
                                                base::ModePathBits(mode));
    if (size == base::kStatusCancelled) return size;
    if (size <= 0) return base::kStatusInvalid;
    base::MallocPtr<void> work(std::malloc(static_cast<size_t>(size)));
    if (work.get() == nullptr) return base::kStatusInvalid;
    (void)base::PrefaultForWrite(work.get(), static_cast<size_t>(size));
    const int rc = image::BinarizeImageBuffer(width, height, bitsPerPixel, rows, bin.Mutable(),
                                              static_cast<uint8_t*>(work.get()), lo, hi, false, base::ModePathBits(mode));
    // The binariser refuses a grey image too small for its local means.
    if (rc == base::kStatusNoResources) base::SetStatusCause(base::StatusCause::kImageTooSmall);
    if (rc < 0) return rc;
    // The work area is done with; the line finder writes its byte map there.
    const layout::LineMapScratch scratch{work.get(), static_cast<size_t>(size)};

    const int direction = DirectionCode(mode);
    layout::LineRect rects[kMaxLineRects];
    int count = 0;
    const int need = layout::GetLine_Skew(bin.Record(), nullptr, direction, &count, rects, kMaxLineRects,
                                          static_cast<uint16_t>(base::ModeLanguage(mode)));
    if (need <= 0) return base::kStatusInvalid;
    base::MallocPtr<void> treeBlock(std::calloc(1, static_cast<size_t>(need)));
    if (treeBlock.get() == nullptr) return base::kStatusInvalid;
    if (layout::GetLine_Skew(bin.Record(), static_cast<LayoutTree*>(treeBlock.get()), direction, &count, rects,
                             kMaxLineRects, static_cast<uint16_t>(base::ModeLanguage(mode)), scratch) < 0)
        return kDoubleAfterMeasuring;
    work.reset(nullptr);
    if (count <= 0) {
        // No line survived. Ink without lines means text too small for the
        // line finder, which drops lines of 12 px or less: read it at double
        // size. Only a blank clip is kept at normal size.
        if (OneBitImageHasInk(bin.Record())) return kDoubleAfterMeasuring;
        *image = bin.Release();
        *tree = static_cast<LayoutTree*>(treeBlock.release());
        return kKeepNormalSize;
    }
    int64_t sum = 0;
    for (int i = 0; i < count && i < kMaxLineRects; ++i) {
        const layout::LineRect& r = rects[i];
        int size1;
        if (direction == kDirectionHorizontalCode) size1 = r.bottom - r.top + 1;
        else if (direction == kDirectionVerticalCode) size1 = r.right - r.left + 1;
        else size1 = std::min(r.bottom - r.top, r.right - r.left) + 1;
        if (size1 <= kLargestMeasuredLine) sum += size1;
    }
    if (sum == 0 || sum > static_cast<int64_t>(count) * kSmallLineSize) {
        *image = bin.Release();
        *tree = static_cast<LayoutTree*>(treeBlock.release());
        return kKeepNormalSize;
    }
    return kDoubleAfterMeasuring;
}

base::BITMAPPTR GreyBytesToDib(const uint8_t* grey, int32_t width, int32_t height) {
    base::BITMAPPTR dib{};
    if (grey == nullptr || width <= 0 || height <= 0) return dib;
    if (!base::CreateDib(&dib, width, height, 8, kGreyBytesResolution, kGreyBytesResolution)) return base::BITMAPPTR{};
    const int64_t stride = base::DibRowStride(width, 8);
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* src = grey + static_cast<int64_t>(row) * width;
        uint8_t* dst = dib.bits + static_cast<int64_t>(height - 1 - row) * stride;
        for (int32_t x = 0; x < width; ++x)
            dst[x] = static_cast<uint8_t>(src[x] < kGreyBytesOffset ? 0 : src[x] - kGreyBytesOffset);
    }
    return dib;
}

namespace {

// Whether the screen road starts its doubled reading beside the measuring.
bool gDoubleBesideDecision = true;

// The screen road's reading at double size: the window binarised at double
// size with the letter gaps kept (the valleys between letters one pixel
// apart are marked on the binariser's own doubled grey and cleared from its
// result; when memory is short the image is read as binarised). Read on a
// second thread (Start) or on the caller's (Read); the result is the same.
// The thread touches only its own memory, the caller's rows (read only), the
// cancel flag and its stop request (Stop: the reading is not wanted, give up
// between passes); a failure's cause is handed over by Finish, not recorded.
class DoubledReading {
public:
    DoubledReading() = default;
    DoubledReading(const DoubledReading&) = delete;
    DoubledReading& operator=(const DoubledReading&) = delete;
    ~DoubledReading() { (void)Wait(); }

    // Starts the reading on a second thread; false (nothing started) when no
    // thread can be made. The rows must stay unchanged until Wait or Finish.
    bool Start(int32_t width, int32_t height, int bpp, const uint8_t* rows, base::ModeMask mode) {
        try {
            if (!thread_.Start([this, width, height, bpp, rows, mode] { Run(width, height, bpp, rows, mode); }))
                return false;
        } catch (...) {
            return false;
        }
        started_ = true;
        return true;
    }
    bool Started() const { return started_; }

    // Reads on the calling thread.
    void Read(int32_t width, int32_t height, int bpp, const uint8_t* rows, base::ModeMask mode) {
        started_ = true;
        Run(width, height, bpp, rows, mode);
    }

    // Asks a reading on the second thread to give up: its result is not wanted.
    void Stop() { stop_.requested.store(true, std::memory_order_relaxed); }

    // Waits for a started reading; its status (0 or negative).
    int Wait() {
        thread_.Join();
        return status_;
    }

    // Waits for a reading whose result is not wanted: true when it took a
    // cancel request (it answered cancelled without giving up on Stop).
    bool WaitTookCancel() { return Started() && Wait() == base::kStatusCancelled && !stop_.honoured; }

    // Waits and hands over the doubled image and the binarisation's work
    // area (on success) and the cause.
    int Finish(base::DibImage& out, KeptWork* work, base::StatusCause* cause) {
        const int rc = Wait();
        *cause = cause_;
        if (rc >= 0) {
            std::swap(out, image_);
            std::swap(*work, work_);
        }
        return rc;
    }

private:
    void Run(int32_t width, int32_t height, int bpp, const uint8_t* rows, base::ModeMask mode) {
        image::LetterGapValleys valleys;
        const bool keepGaps = valleys.Reserve(2 * width, 2 * height);
        image::EnlargedGreyTap tap = keepGaps ? valleys.Tap() : image::EnlargedGreyTap{};
        tap.stop = &stop_;
        status_ = BinarizeWholeNotingCause(width, height, bpp, rows, true, mode, image_, tap, &cause_, &work_);
        if (status_ >= 0 && keepGaps) (void)valleys.Clear(image_.Mutable());
    }

    base::SideThread thread_;
    image::BinarizationStop stop_;
    bool started_ = false;
    int status_ = base::kStatusInvalid;
    base::StatusCause cause_ = base::StatusCause::kNone;
    base::DibImage image_;
    KeptWork work_;
};

// The text of a phrase stream's first record ("" when there is none).
std::u16string FirstRecordWord(const uint16_t* units, int32_t capacity) {
    base::PhraseBufferReader reader(units, capacity);
    base::PhraseRecordView record;
    if (!reader.Next(&record)) return std::u16string();
    return std::u16string(reinterpret_cast<const char16_t*>(record.text), static_cast<size_t>(record.length));
}

// A point request reading into a buffer (and first-word box) of its own, so
// that a further reading can be compared before it is taken.
struct OwnBufferRequest {
    explicit OwnBufferRequest(const PointRequest& at)
        : buffer(new (std::nothrow) uint16_t[static_cast<size_t>(at.capacity)]), request(at) {
        request.buffer = buffer.get();
        request.firstWord = at.firstWord != nullptr ? &firstWord : nullptr;
        if (buffer) buffer[0] = base::kPhraseBufferEnd;
    }
    OwnBufferRequest(const OwnBufferRequest&) = delete;
    OwnBufferRequest& operator=(const OwnBufferRequest&) = delete;
    bool Ok() const { return buffer != nullptr; }
    std::u16string Word() const { return FirstRecordWord(request.buffer, request.capacity); }
    // Writes this reading to at's buffer (and first-word box).
    void CopyTo(const PointRequest& at) const {
        std::copy(request.buffer, request.buffer + at.capacity, at.buffer);
        if (at.firstWord != nullptr) *at.firstWord = firstWord;
    }

    std::unique_ptr<uint16_t[]> buffer;
    base::FirstWordRect firstWord{};
    PointRequest request;
};

// A further reading kept aside with its answer, to be taken only when no
// further reading gives a known word.
struct SetAsideReading {
    std::unique_ptr<OwnBufferRequest> reading;
    int rc = base::kStatusNothingRecognised;

    bool Held() const { return reading != nullptr; }
    std::u16string Word() const { return reading->Word(); }
    // Writes the kept reading to at's buffer (and first-word box); its answer.
    int Take(const PointRequest& at) const {
        reading->CopyTo(at);
        return rc;
    }
};

// The further readings of a first word no list knows, kept aside for the
// choice made when none of them gives a known word: the first whose known
// word a symbol touches, and those of words no list knows either, with no
// symbol beside (in the order read).
struct UnknownWordReadings {
    static constexpr size_t kMostKept = 4;

    UnknownWordReadings(const PointRequest& at, int known)
        : first(FirstRecordWord(at.buffer, at.capacity)), cutBySymbol(known == kWordUnknownBesideSymbol) {}

    // Writes the reading chosen to at's buffer (and first-word box) and
    // returns its answer, else `firstRc` with at left as it is: a word two
    // further readings agree on, other than the first word (the first word's
    // own letters misread: "Beolvasásho2" where the thinner and thicker ink
    // both read "Beolvasáshoz"); else the known word a symbol touches; else,
    // when a symbol touched the first word (a ligature read as a symbol cuts
    // it: "dabile" of "af@dabile"), the first reading that holds it whole
    // with more letters.
    int Take(const PointRequest& at, int firstRc) const {
        for (size_t i = 0; i < unknown.size(); ++i) {
            const std::u16string word = unknown[i].Word();
            if (word == first) continue;
            for (size_t j = i + 1; j < unknown.size(); ++j)
                if (unknown[j].Word() == word) return unknown[i].Take(at);
        }
        if (beside.Held()) return beside.Take(at);
        if (cutBySymbol && !first.empty()) {
            for (const SetAsideReading& reading : unknown) {
                const std::u16string word = reading.Word();
                if (word.size() > first.size() && word.find(first) != std::u16string::npos) return reading.Take(at);
            }
        }
        return firstRc;
    }

    std::u16string first;
    bool cutBySymbol;
    SetAsideReading beside;
    std::vector<SetAsideReading> unknown;
};

// The line at at's point: the camera pen's finder when mark is given (it moves
// at's point onto its line), else the line near the point or at it, as at asks.
int LineOfRequest(LayoutTree* tree, int direction, PointRequest& at, const base::BITMAPPTR& image,
                  const image::PenMarkRect* mark) {
    if (mark != nullptr) return PickPenLineAtPoint(tree, direction, at.x, at.y, at.mode, image, *mark);
    return at.x2 == kNearPointX2 ? FindLineNearPoint(tree, at.x, at.y, image) : FindLineAtPoint(tree, at.x, at.y, image);
}

// A further reading of the word at at's point in another analysed image: its
// lines (in work's area when given, freed once they are found), the line at
// the point (LineOfRequest) and the word there (PickLoaded, *known as it
// gives it). Returns PickLoaded's answer or the line finder's failure.
int ReadWordInImage(const base::BITMAPPTR& image, int direction, int language, int interpolation, PointRequest& at,
                    const image::PenMarkRect* mark, int* known, KeptWork* work = nullptr) {
    *known = -1;
    base::ZeroPages treeBlock;
    const int found = FindLines(image, direction, language, treeBlock, nullptr,
                                work != nullptr ? work->Scratch() : layout::LineMapScratch{});
    if (work != nullptr) *work = KeptWork{};
    if (found < 0) return found;
    auto* tree = static_cast<LayoutTree*>(treeBlock.get());
    return PickLoaded(tree, image, LineOfRequest(tree, direction, at, image, mark), interpolation, at, known);
}

// Whether the word at the point is read again from other ink: a word no list
// knows, or one that a symbol touches (PickEuropeanPhraseAtPoint's answers).
bool ReadsAgain(int known) {
    return known == 0 || known == kWordKnownBesideSymbol || known == kWordUnknownBesideSymbol;
}

// A further reading of a word the lists do not know, with the language
// loaded: `other` (the analysed image with its lighter ink cleared, or its
// darker grey made ink) gives new lines, the line at the point (the camera
// pen's finder when mark is given) and a new word there. When that word is
// known, its records replace the first reading's in at's buffer (and
// first-word box) and the line height is returned; otherwise at is left as it
// was and the answer is negative (kStatusCancelled when a cancel request came
// meanwhile). With `kept` (the first word not known), a known word that a
// symbol touches is kept aside there (the first such), and so is a word no
// list knows either, with no symbol beside.
int ReadAgainFromOtherInk(const base::DibImage& other, int direction, int language, int interpolation,
                          const PointRequest& at, const image::PenMarkRect* mark, UnknownWordReadings* kept) {
    const base::StatusCause cause = base::LastStatusCause();
    auto keepCause = [&](int rc) {
        base::SetStatusCause(cause);
        return rc;
    };
    std::unique_ptr<OwnBufferRequest> own(new (std::nothrow) OwnBufferRequest(at));
    if (!own || !own->Ok()) return keepCause(base::kStatusInvalid);
    int known = -1;
    const int rc = ReadWordInImage(other.Record(), direction, language, interpolation, own->request, mark, &known);
    if (rc == base::kStatusCancelled) return rc;
    if (rc >= 0 && kept != nullptr) {
        if (known == kWordKnownBesideSymbol && !kept->beside.Held()) {
            kept->beside.reading = std::move(own);
            kept->beside.rc = rc;
        } else if (known == 0 && kept->unknown.size() < UnknownWordReadings::kMostKept) {
            kept->unknown.push_back(SetAsideReading{std::move(own), rc});
        }
    }
    if (rc < 0 || known != 1) return keepCause(rc < 0 ? rc : base::kStatusNothingRecognised);
    own->CopyTo(at);
    return rc;
}

// The word at the point read again from a copy of bin sheared upright about
// the row of at's point (on the line), when the line there leans as italic
// text does (by kUprightShearFrom or more): read with `read` (the asked point
// and the pen's mark on a camera-pen still, else at itself), its word is
// taken when known, as from other ink. Sheared about that row, the line's ink
// moves by at most half its height times the shear (a pixel or two of screen
// text), so the records' boxes are taken as they are. Returns that reading's
// answer, or a negative status when the line does not lean or the word is not
// known.
int ReadAgainUpright(const LayoutTree* tree, int lineIndex, const base::BITMAPPTR& bin, int direction, int language,
                     int interpolation, const PointRequest& at, const PointRequest& read,
                     const image::PenMarkRect* mark, UnknownWordReadings* kept) {
    const LayoutNode* line = FindLineByIndex(tree, lineIndex);
    if (line == nullptr || bin.header == nullptr) return base::kStatusNothingRecognised;
    const int H = bin.header->height;
    const int lineHeight = line->box.top - line->box.bottom + 1;
    const base::ImageRect near{std::max(static_cast<int>(line->box.left), at.x - kSlantReach * lineHeight),
                               H - 1 - line->box.top,
                               std::min(static_cast<int>(line->box.right), at.x + kSlantReach * lineHeight),
                               H - 1 - line->box.bottom};
    const int shear = image::MeasureSlant(bin, near, at.y);
    if (shear < kUprightShearFrom) return base::kStatusNothingRecognised;
    base::DibImage upright;
    if (base::DuplicateDib(&bin, upright.Mutable(), 1) == 0 || !image::ShearUpright(upright.Mutable(), at.y, shear))
        return base::kStatusNothingRecognised;
    return ReadAgainFromOtherInk(upright, direction, language, interpolation, read, mark, kept);
}

// A change of an analysed image's ink made from the caller's rows
// (image::ThinDoubledInk and the others): the pixels changed, or -1.
using InkChange = int (*)(int32_t, int32_t, int, const uint8_t*, base::BITMAPPTR*);

// The word at the point read again after each change in turn, each made on a
// fresh copy of bin (the rows' analysed image); the first reading whose word
// is known is taken (ReadAgainFromOtherInk). Returns its answer; when none is
// taken, the one kept's choice takes (UnknownWordReadings::Take, with this
// call's readings and any earlier ones; unless told not to choose, when the
// caller reads on), else `first` (the first reading's).
int ReadAgainFromOtherInks(std::initializer_list<InkChange> changes, int32_t width, int32_t height,
                           int bitsPerPixel, const uint8_t* rows, const base::BITMAPPTR& bin, int direction,
                           int language, int interpolation, const PointRequest& at,
                           const image::PenMarkRect* mark, int first, UnknownWordReadings* kept,
                           bool choose = true) {
    for (const InkChange change : changes) {
        base::DibImage other;
        if (base::DuplicateDib(&bin, other.Mutable(), 1) == 0 ||
            change(width, height, bitsPerPixel, rows, other.Mutable()) <= 0)
            continue;
        const int again = ReadAgainFromOtherInk(other, direction, language, interpolation, at, mark, kept);
        if (again >= 0 || again == base::kStatusCancelled) return again;
    }
    return kept != nullptr && choose ? kept->Take(at, first) : first;
}

// Whether a reading after one of the ink changes (tried in turn) reads `word`
// as a known word: 1 when one does, 0 when none does, kStatusCancelled.
int OtherInkReadsWord(std::initializer_list<InkChange> changes, int32_t width, int32_t height, int bitsPerPixel,
                      const uint8_t* rows, const base::BITMAPPTR& bin, int direction, int language, int interpolation,
                      const PointRequest& asked, const image::PenMarkRect* mark, const std::u16string& word) {
    for (const InkChange change : changes) {
        OwnBufferRequest check(asked);
        if (!check.Ok()) return 0;
        const int again = ReadAgainFromOtherInks({change}, width, height, bitsPerPixel, rows, bin, direction, language,
                                                 interpolation, check.request, mark, base::kStatusNothingRecognised,
                                                 nullptr);
        if (again == base::kStatusCancelled) return again;
        if (again >= 0 && check.Word() == word) return 1;
    }
    return 0;
}

// Whether two words are the same letter by letter once each letter is folded
// by fold (a unit to a comparable value).
template <class Fold>
bool SameWordFolded(const std::u16string& a, const std::u16string& b, Fold fold) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// Whether two words differ only in the marks on their letters (PlainLetter).
bool SameWordButMarks(const std::u16string& a, const std::u16string& b) {
    return SameWordFolded(a, b, [](char16_t unit) { return base::PlainLetter(static_cast<uint16_t>(unit)); });
}

// A known word at the point on a leaning (italic) line, read again upright:
// where the upright copy reads another known word, it is taken only when one
// of the ink changes (the thinner, else the thicker reading) reads that word
// too (two readings agreeing against the first). A word that differs from the
// first only in its marks is not: setting the line upright moves a mark
// against its letter, so the dot of a leaning i comes to stand like an acute
// ("varíos", "específica"). at and asked as for ReadAgainUpright's at and read.
// Returns the answer taken: the upright reading's, or `first` (the first
// reading's, left in at's buffer).
int ConfirmUprightReading(std::initializer_list<InkChange> changes, const LayoutTree* tree, int lineIndex,
                          int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows,
                          const base::BITMAPPTR& bin, int direction, int language, int interpolation,
                          const PointRequest& at, const PointRequest& asked, const image::PenMarkRect* mark,
                          int first) {
    OwnBufferRequest upright(asked);
    if (!upright.Ok()) return first;
    const int read = ReadAgainUpright(tree, lineIndex, bin, direction, language, interpolation, at,
                                      upright.request, mark, nullptr);
    if (read == base::kStatusCancelled) return read;
    if (read < 0) return first;
    const std::u16string word = upright.Word();
    if (SameWordButMarks(word, FirstRecordWord(at.buffer, at.capacity))) return first;
    const int agrees = OtherInkReadsWord(changes, width, height, bitsPerPixel, rows, bin, direction, language,
                                         interpolation, asked, mark, word);
    if (agrees == base::kStatusCancelled) return agrees;
    if (agrees != 1) return first;
    upright.CopyTo(at);
    return read;
}

// Screen text whose line at the point stands below this many pixels at double
// size (16 pixels or less on the screen) is read once more at triple size;
// on a blurred picture (read from its sharpened copy), lines below
// kBlurredTripleSizeBelowLine (32 pixels or less) are.
constexpr int kTripleSizeBelowLine = 34;
constexpr int kBlurredTripleSizeBelowLine = 64;
// The window's part read at triple size, in line heights: rows above and
// below the line, columns either side of the point.
constexpr int kTripleSizeRowsAround = 4;
constexpr int kTripleSizeReach = 24;
// Lines from this many pixels at double size (14 pixels and more on the screen)
// are read from a window of half as many line heights each way
// (kTripleSizeTallRowsAround, kTripleSizeTallReach): a quarter of the pixels,
// which keeps their reading near the smaller lines' cost.
constexpr int kTripleSizeTallLine = 28;
constexpr int kTripleSizeTallRowsAround = 2;
constexpr int kTripleSizeTallReach = 12;

int ReadScreenRows(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows, const PointRequest& request,
                   bool sharpened = false, DoubledReading* enlarged = nullptr);

// Cubic convolution weights (a = -1/2, Catmull-Rom) of the four source pixels
// around a position `fraction` 256ths past the second of them, in 256ths that
// sum to 256.
void CubicWeights(int fraction, int weights[4]) {
    const int64_t t = fraction, t2 = t * t, t3 = t2 * t;
    constexpr int64_t kOne = 256, kDivisor = 2 * kOne * kOne;
    weights[0] = static_cast<int>((-t3 + 2 * kOne * t2 - kOne * kOne * t) / kDivisor);
    weights[2] = static_cast<int>((-3 * t3 + 4 * kOne * t2 + kOne * kOne * t) / kDivisor);
    weights[3] = static_cast<int>((t3 - kOne * t2) / kDivisor);
    weights[1] = 256 - weights[0] - weights[2] - weights[3];
}

// The word at the point read at triple size: the window's 8-bit rows of the
// line at the point, with kTripleSizeRowsAround line heights above and below
// it and kTripleSizeReach either side of the point (the tall-line numbers for
// lines of kTripleSizeTallLine and more), enlarged to one and a half times
// their size (cubic: bilinear blurs small letters' strokes together) and read
// by the screen road as a picture of its own, further readings and all
// (ReadScreenRows with `enlarged`). Start enlarges the rows and starts their
// doubled binarisation on a second thread while the first reading goes on;
// Read reads the word when it is wanted, Abandon gives it up.
class TripleSizeReading {
public:
    // Cuts and enlarges the rows around the line whose box at double size is
    // `line` (rows counted upward in an image `doubledHeight` rows high), the
    // asked point at pointX at double size, and starts their doubled
    // binarisation (on the calling thread later when no thread can be made).
    // False when nothing is to be read.
    bool Start(int32_t width, int32_t height, const uint8_t* rows, const base::Rect16& line, int doubledHeight,
               int pointX, base::ModeMask mode) {
        const int lineTop = (doubledHeight - 1 - line.top) / 2, lineBottom = (doubledHeight - 1 - line.bottom) / 2;
        const int lineHeight = lineBottom - lineTop + 1;
        if (lineHeight <= 0 || width <= 0 || height <= 0) return false;
        const bool tall = line.top - line.bottom + 1 >= kTripleSizeTallLine;
        const int around = tall ? kTripleSizeTallRowsAround : kTripleSizeRowsAround;
        first_ = std::max(0, lineTop - around * lineHeight);
        const int last = std::min(height - 1, lineBottom + around * lineHeight);
        const int reach = (tall ? kTripleSizeTallReach : kTripleSizeReach) * lineHeight;
        const int x = std::clamp(pointX / 2, 0, width - 1);
        left_ = std::max(0, x - reach);
        const int right = std::min(width - 1, x + reach);
        cropWide_ = right - left_ + 1;
        cropHigh_ = last - first_ + 1;
        wide_ = cropWide_ * 3 / 2;
        high_ = cropHigh_ * 3 / 2;
        if (wide_ < 2 || high_ < 2 || static_cast<int64_t>(wide_) * high_ > kAdaptiveMaxPixels ||
            image::BinarizationWorkSize(image::ClipPoint{0, 0}, image::ClipPoint{wide_ - 1, high_ - 1}, true) <= 0)
            return false;
        if (!Enlarge(width, height, rows)) return false;
        mode_ = mode;
        started_ = true;
        (void)doubled_.Start(wide_, high_, 8, grey_.get(), mode);
        return true;
    }
    bool Started() const { return started_; }

    // Reads the word at `out`'s point (the asked point at double size) into
    // out, its boxes brought back to the window's pixels; *known 1 when the
    // word list knows its first word, else 0 (-1 when nothing is read).
    // Returns the line's height at double size, or a negative status.
    int Read(OwnBufferRequest& out, int* known) {
        *known = -1;
        if (!started_) return base::kStatusNothingRecognised;
        started_ = false;
        const base::StatusCause before = base::LastStatusCause();
        // The asked point at double size, in the enlarged rows.
        PointRequest& at = out.request;
        at.x = (at.x - 2 * left_) * 3 / 4;
        at.y = (at.y - 2 * first_) * 3 / 4;
        const int rc = ReadScreenRows(wide_, high_, 8, grey_.get(), at, false, &doubled_);
        // The enlarged rows' own road read them at double size or, where their
        // text is large enough, as they are; the first road's scale is 2.
        const int scale = base::LastAnalysisScale() == 2 ? 2 : 1;
        base::SetAnalysisScale(2);
        if (rc == base::kStatusCancelled) return rc;
        base::SetStatusCause(before);
        if (rc < 0) return base::kStatusNothingRecognised;
        // The records' boxes lie in the enlarged rows: back to the window's pixels.
        const int first = first_, left = left_;
        MovePhraseBoxes(at.buffer, at.capacity, at.firstWord, [first, left](int& l, int& t, int& r, int& b) {
            l = left + l * 2 / 3;
            r = left + ((r + 1) * 2 + 2) / 3 - 1;
            t = first + t * 2 / 3;
            b = first + ((b + 1) * 2 + 2) / 3 - 1;
        });
        const std::u16string word = out.Word();
        *known = WordKnownAtPoint(mode_, reinterpret_cast<const uint16_t*>(word.data()), static_cast<int>(word.size())) == 1
                     ? 1
                     : 0;
        // The line's height in the enlarged rows at their scale, at double size.
        return rc * 4 / (3 * scale);
    }

    // Gives up a reading not wanted: true when its binarisation took a cancel
    // request meant for the query.
    bool Abandon() {
        if (!started_) return false;
        started_ = false;
        doubled_.Stop();
        return doubled_.WaitTookCancel();
    }

private:
    // The rows enlarged one and a half times into grey_; false when memory is
    // short.
    bool Enlarge(int32_t width, int32_t height, const uint8_t* rows) {
        const int64_t stride = base::DibRowStride(width, 8), wideStride = base::DibRowStride(wide_, 8);
        grey_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(wideStride * high_)]);
        if (!grey_) return false;
        // Source position of an enlarged pixel's centre, in 256ths: (4i - 1) / 6.
        auto source = [](int i, int count, int* at, int* fraction) {
            const int pos = std::max(0, (4 * i - 1) * 256 / 6);
            *at = std::min(pos >> 8, count - 1);
            *fraction = *at == count - 1 ? 0 : (pos & 255);
        };
        // Every column's four sources and weights, worked out once for all rows
        // (sources past the edge repeat the edge pixel).
        std::unique_ptr<int[]> columnAt(new (std::nothrow) int[static_cast<size_t>(wide_) * 4]);
        std::unique_ptr<int[]> columnWeight(new (std::nothrow) int[static_cast<size_t>(wide_) * 4]);
        if (!columnAt || !columnWeight) return false;
        for (int i = 0; i < wide_; ++i) {
            int c = 0, fx = 0;
            source(i, cropWide_, &c, &fx);
            CubicWeights(fx, &columnWeight[4 * i]);
            for (int k = 0; k < 4; ++k) columnAt[4 * i + k] = std::clamp(c - 1 + k, 0, cropWide_ - 1);
        }
        for (int j = 0; j < high_; ++j) {
            int y = 0, fy = 0;
            source(j, cropHigh_, &y, &fy);
            int rowWeight[4];
            CubicWeights(fy, rowWeight);
            // Rows are stored bottom-up.
            const uint8_t* from[4];
            for (int k = 0; k < 4; ++k)
                from[k] = rows + (height - 1 - (first_ + std::clamp(y - 1 + k, 0, cropHigh_ - 1))) * stride + left_;
            uint8_t* to = grey_.get() + (high_ - 1 - j) * wideStride;
            for (int i = 0; i < wide_; ++i) {
                const int* at = &columnAt[4 * i];
                const int* w = &columnWeight[4 * i];
                int sum = 0;
                for (int k = 0; k < 4; ++k) {
                    const uint8_t* row = from[k];
                    sum += rowWeight[k] * (w[0] * row[at[0]] + w[1] * row[at[1]] + w[2] * row[at[2]] + w[3] * row[at[3]]);
                }
                to[i] = static_cast<uint8_t>(std::clamp((sum + 32768) >> 16, 0, 255));
            }
        }
        return true;
    }

    std::unique_ptr<uint8_t[]> grey_;  // before doubled_: freed after its thread ends
    int first_ = 0, left_ = 0;
    int32_t cropWide_ = 0, cropHigh_ = 0;
    int32_t wide_ = 0, high_ = 0;
    base::ModeMask mode_ = 0;
    bool started_ = false;
    DoubledReading doubled_;
};

// A unit folded for comparing words whatever their case: a letter of the
// language's code page as its lower case, any other unit as itself (apart).
uint32_t CaseFolded(char16_t unit, int language) {
    const uint16_t code = base::UnicodeToCodePage(static_cast<uint16_t>(unit), language);
    return code <= 0xFF ? base::ToLowerForLanguage(static_cast<uint16_t>(language), static_cast<uint8_t>(code))
                        : 0x10000u + unit;
}

// Whether two words differ in the case of their letters only (in the
// language's code page).
bool SameWordButCase(const std::u16string& a, const std::u16string& b, int language) {
    return SameWordFolded(a, b, [language](char16_t unit) { return CaseFolded(unit, language); });
}

// A word with every unit case-folded (CaseFolded).
std::u32string FoldedWord(const std::u16string& word, int language) {
    std::u32string folded;
    folded.reserve(word.size());
    for (char16_t unit : word) folded += char32_t(CaseFolded(unit, language));
    return folded;
}

// Whether a triple-size reading reads letters that the first reading lost
// (touching letters read as fewer glyphs): it is two letters longer or more,
// and not the first word, in either case, with letters added around it (a
// neighbour joined on).
bool ReadsLostLetters(const std::u16string& triple, const std::u16string& first, int language) {
    if (triple.size() < first.size() + 2) return false;
    return FoldedWord(triple, language).find(FoldedWord(first, language)) == std::u32string::npos;
}

// Whether a triple-size reading is the first word with two neighbouring
// letters read as one (in either case): the first reading cut a glyph whose
// letters touch (Turkish rı drawn as n, rn as m) where the larger copy did not.
bool JoinsTwoLetters(const std::u16string& triple, const std::u16string& first, int language) {
    if (triple.size() + 1 != first.size()) return false;
    const std::u32string t = FoldedWord(triple, language), f = FoldedWord(first, language);
    size_t same = 0;  // letters alike from the start
    while (same < t.size() && t[same] == f[same]) ++same;
    if (same + 2 > f.size()) return false;
    return t.compare(same + 1, std::u32string::npos, f, same + 2, std::u32string::npos) == 0;
}

// A known word at the point on a line of small screen text, read at triple
// size (`triple`, started): where that reading gives another known word (not
// the same word cased otherwise), it is taken only when the thinner or else
// the thicker reading at double size reads that word too, or when it reads
// letters the first reading lost (ReadsLostLetters), and never when it reads
// two of the first word's letters as one (JoinsTwoLetters). Returns the
// answer taken: the triple-size reading's, or `first`.
int ConfirmTripleSizeReading(TripleSizeReading& triple, int32_t width, int32_t height, const uint8_t* rows,
                             const base::BITMAPPTR& bin, int direction, int language, int interpolation,
                             const PointRequest& at, int first) {
    OwnBufferRequest reading(at);
    if (!reading.Ok()) return triple.Abandon() ? base::kStatusCancelled : first;
    int known = -1;
    const int read = triple.Read(reading, &known);
    if (read == base::kStatusCancelled) return read;
    if (read < 0 || known != 1) return first;
    // The letters' case stays as the first reading measured it.
    const std::u16string word = reading.Word();
    const std::u16string firstWord = FirstRecordWord(at.buffer, at.capacity);
    if (SameWordButCase(word, firstWord, language) || JoinsTwoLetters(word, firstWord, language)) return first;
    // The other inks are read only where the word is not taken without them.
    if (!ReadsLostLetters(word, firstWord, language)) {
        const int agrees = OtherInkReadsWord({image::ThinDoubledInk, image::ThickenDoubledInk}, width, height, 8,
                                             rows, bin, direction, language, interpolation, at, nullptr, word);
        if (agrees == base::kStatusCancelled) return agrees;
        if (agrees != 1) return first;
    }
    reading.CopyTo(at);
    return read;
}

// The point road of RecognizePhraseAtPoint; wholePicture tells whether the rows
// are the whole picture (not a band cut out of a larger one), so that their
// edges are the picture's own.
int RecognizePhraseAtPointOfRows(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows,
                                 int interpolation, const PointRequest& request, bool wholePicture) {
    if (const base::EngineStatus start = StartPointRequest(request); start != base::kStatusOk) return start;
    if (!ValidRaw(width, height, bitsPerPixel, rows)) return base::kStatusInvalid;
    const base::ModeMask mode = request.mode;
    const int direction = DirectionCode(mode);
    const int language = base::ModeLanguage(mode);

    PointRequest at = request;  // the point in the analysed image
    base::DibImage bin;
    if (bitsPerPixel == 1) {
        if (!base::CropDib(width, height, 1, rows, bin.Mutable(), base::ImageRect{0, 0, width - 1, height - 1})) return base::kStatusInvalid;
        interpolation = 0;
    } else {
        const int factor = interpolation > 0 ? 2 : 1;
        base::SetAnalysisScale(factor);
        at.x *= factor;
        at.y *= factor;
        if (at.x2 > 0) at.x2 *= factor;
        const int rc = BinarizeWhole(width, height, bitsPerPixel, rows, interpolation > 0, mode, bin);
        if (rc < 0) return rc;
        // A whole picture whose ink runs into the activity map's frame (a word
        // cropped to its edges) loses that ink and reads thick strokes hollow:
        // read it again with a white margin around it, and keep that reading
        // when it does find ink in the frame. (Only ink beside the frame in the
        // first reading makes that worth a look; the frame itself is the
        // caller's outer pixel when read at double size.)
        if (wholePicture && base::ModePath(mode) == 0 && InkNearEdge(bin.Record(), kActivityFrame + 1, 1)) {
            const base::StatusCause cause = base::LastStatusCause();
            base::DibImage padded;
            const int again = BinarizeWithWhiteMargin(width, height, bitsPerPixel, rows, interpolation > 0, mode,
                                                      kWhiteMargin, padded);
            if (again == base::kStatusCancelled) return again;
            if (again != base::kStatusOk) base::SetStatusCause(cause);
            else if (InkNearEdge(padded.Record(), kActivityFrame / factor, factor)) std::swap(bin, padded);
        }
    }

    image::PenMarkRect mark{-1, 0, 0, 0};
    if (base::ModeIsPenCamera(mode)) {
        image::RemovePenMark(bin.Mutable(), mode, &mark);
        if (direction == kDirectionVerticalCode) {
            base::DibImage turned;
            if (!base::RotateDib(bin.Mutable(), turned.Mutable(), static_cast<int16_t>(base::ModeIsLeftHand(mode) ? 90 : 270)))
                return base::kStatusInvalid;
            std::swap(bin, turned);
        }
    }

    base::ZeroPages treeBlock;
    const int found = FindLines(bin.Record(), direction, language, treeBlock, nullptr);
    if (found < 0) return found;
    auto* tree = static_cast<LayoutTree*>(treeBlock.get());

    const PointRequest asked = at;  // the pen finder moves at's point onto its line
    const int lineIndex =
        LineOfRequest(tree, direction, at, bin.Record(), base::ModeIsPenCamera(mode) ? &mark : nullptr);
    // A camera-pen still read at its own size: a word at the point that no
    // list knows (or a known word a symbol touches) is read once more from
    // thinner ink, and then from thicker ink, and a known word on a leaning
    // line upright (ConfirmUprightReading), and the further readings chosen
    // among as on the screen road.
    if (!base::ModeIsPenCamera(mode) || direction == kDirectionVerticalCode || interpolation > 0 ||
        bitsPerPixel == 1 || lineIndex < 0)
        return PickAndMeasure(tree, bin.Record(), lineIndex, interpolation, at);
    LanguageGuard loaded;
    if (LoadLanguageEngines(at.mode) == 0) return base::kStatusNoResources;
    loaded.loaded = true;
    int known = -1;
    int rc = PickLoaded(tree, bin.Record(), lineIndex, interpolation, at, &known);
    if (rc >= 0 && ReadsAgain(known)) {
        UnknownWordReadings kept(at, known);
        rc = ReadAgainFromOtherInks({image::ThinInk, image::ThickenInk}, width, height, bitsPerPixel, rows,
                                    bin.Record(), direction, language, interpolation, asked, &mark, rc,
                                    known != kWordKnownBesideSymbol ? &kept : nullptr);
    } else if (rc >= 0 && known == 1) {
        rc = ConfirmUprightReading({image::ThinInk, image::ThickenInk}, tree, lineIndex, width, height, bitsPerPixel,
                                   rows, bin.Record(), direction, language, interpolation, at, asked, &mark, rc);
    }
    // Touching letters read as one (rn as m) in a word still unknown.
    if (rc >= 0 && at.x2 < at.x) (void)SpellTouchingLettersApart(at.mode, at.buffer, at.capacity);
    return rc;
}

}  // namespace

int RecognizePhraseAtPoint(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows, int interpolation,
                           const PointRequest& request) {
    return RecognizePhraseAtPointOfRows(width, height, bitsPerPixel, rows, interpolation, request, true);
}

namespace {

// The screen road on the rows as they are given; `sharpened` tells that they
// are a blurred picture's sharpened copy; `enlarged`, when given, that they
// are a triple-size reading's enlarged rows, with their doubled reading (read
// in the language the first road loaded, with no triple-size reading of
// their own).
int ReadScreenRows(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows, const PointRequest& request,
                   bool sharpened, DoubledReading* enlarged) {
    if (const base::EngineStatus start = StartPointRequest(request); start != base::kStatusOk) return start;
    if (!ValidRaw(width, height, bitsPerPixel, rows)) return base::kStatusInvalid;
    const base::ModeMask mode = request.mode;
    const int direction = DirectionCode(mode);
    const int language = base::ModeLanguage(mode);

    PointRequest at = request;  // the point in the analysed image
    DoubledReading own;  // a started reading is waited for when the road returns
    DoubledReading& doubled = enlarged != nullptr ? *enlarged : own;
    base::DibImage bin;
    KeptWork doubledWork;  // the doubled binarisation's work area, for the byte map
    base::MallocPtr<void> measuredTree;  // the lines found when the size was decided
    base::ZeroPages treeBlock;           // else the lines found here
    int interpolation = 0;
    if (bitsPerPixel == 1) {
        if (!base::CropDib(width, height, 1, rows, bin.Mutable(), base::ImageRect{0, 0, width - 1, height - 1})) return base::kStatusInvalid;
    } else {
        // An image the binariser cannot hold at double size (a side of 16,384
        // or more) is read at its own size instead of being refused.
        const bool canDouble = image::BinarizationWorkSize(image::ClipPoint{0, 0},
                                                           image::ClipPoint{width - 1, height - 1}, true) > 0;
        // The doubled reading starts on a second thread at once when the
        // lines are to be measured first: screen text is nearly always read
        // at double size, and the measuring then costs no wall time.
        if (canDouble && gDoubleBesideDecision && !doubled.Started() &&
            static_cast<int64_t>(width) * height <= kAdaptiveMaxPixels)
            (void)doubled.Start(width, height, bitsPerPixel, rows, mode);
        LayoutTree* measured = nullptr;
        const int decision = DecideInterpolationAtPoint(width, height, bitsPerPixel, rows, image::ClipPoint{0, 0},
                                                        image::ClipPoint{width - 1, height - 1}, mode, bin.Mutable(),
                                                        &measured);
        if (decision < 0) {
            // A cancel request the doubled reading took stops the query too.
            doubled.Stop();
            return doubled.WaitTookCancel() ? base::kStatusCancelled : decision;
        }
        if (decision == kKeepNormalSize) {
            doubled.Stop();
            measuredTree.reset(measured);
            interpolation = kInterpolationMeasured;
        } else if (!canDouble) {
            interpolation = kInterpolationMeasured;
            const int rc = BinarizeWhole(width, height, bitsPerPixel, rows, false, mode, bin);
            if (rc < 0) return rc;
        } else {
            at.x *= 2;
            at.y *= 2;
            if (at.x2 > 0) at.x2 *= 2;
            interpolation = decision;
            base::SetAnalysisScale(2);
            if (!doubled.Started()) doubled.Read(width, height, bitsPerPixel, rows, mode);
            base::StatusCause cause = base::StatusCause::kNone;
            const int rc = doubled.Finish(bin, &doubledWork, &cause);
            if (cause != base::StatusCause::kNone) base::SetStatusCause(cause);
            if (rc < 0) return rc;
        }
    }
    if (measuredTree.get() == nullptr) {
        const int found = FindLines(bin.Record(), direction, language, treeBlock, nullptr, doubledWork.Scratch());
        if (found < 0) return found;
    }
    doubledWork = KeptWork{};  // freed before the reading
    auto* tree = static_cast<LayoutTree*>(measuredTree.get() != nullptr ? measuredTree.get() : treeBlock.get());
    const int lineIndex = LineOfRequest(tree, direction, at, bin.Record(), nullptr);
    int rc = base::kStatusNoLine;
    if (lineIndex >= 0) {
        // Small text: its triple-size reading, for the further readings below
        // (not within a triple-size reading itself).
        TripleSizeReading triple;
        const LayoutNode* line = FindLineByIndex(tree, lineIndex);
        if (enlarged == nullptr && interpolation > 0 && bitsPerPixel == 8 && line != nullptr && at.x2 <= 0 &&
            line->box.top - line->box.bottom + 1 < (sharpened ? kBlurredTripleSizeBelowLine : kTripleSizeBelowLine))
            (void)triple.Start(width, height, rows, line->box, bin.Record().header->height, at.x, mode);
        // A triple-size reading runs in the first reading's language, which
        // stays loaded after it.
        LanguageGuard loaded;
        const bool languageReady = enlarged != nullptr || LoadLanguageEngines(at.mode) != 0;
        loaded.loaded = languageReady && enlarged == nullptr;
        int known = -1;
        rc = languageReady ? PickLoaded(tree, bin.Record(), lineIndex, interpolation, at, &known)
                           : base::kStatusNoResources;
        // A word at the point that no list knows, read at double size, is read
        // once more from thinner ink (the language still loaded), and where
        // that word is not known either, from thicker ink; a reading is taken
        // when its word is known. On a leaning (italic) line the copy sheared
        // upright is read before them. A known word that a glyph read as a
        // symbol touches is read again too. Where no further reading gives a
        // known word for a first word not known, the choice among them is
        // UnknownWordReadings::Take's (a word two of them agree on, a known
        // word a symbol touches, the word a symbol cut held whole). A known
        // word on a leaning line is read upright too, and that word taken
        // where another reading agrees with it (ConfirmUprightReading). On a
        // line of small text (8-bit rows; on a blurred picture's sharpened
        // copy, any line up to 32 pixels) the word is read at triple size as
        // well: for a known first word, another known word read there is
        // taken where the thinner or the thicker ink reads it too or where it
        // reads letters the first reading lost (ConfirmTripleSizeReading); for
        // a first word read again, a known word read there is taken where no
        // other further reading gives one.
        if (rc >= 0 && ReadsAgain(known) && interpolation > 0 && bitsPerPixel != 1) {
            UnknownWordReadings unknown(at, known);
            UnknownWordReadings* kept = known != kWordKnownBesideSymbol ? &unknown : nullptr;
            const int first = rc;
            rc = ReadAgainUpright(tree, lineIndex, bin.Record(), direction, language, interpolation, at, at, nullptr,
                                  kept);
            if (rc < 0 && rc != base::kStatusCancelled)
                rc = ReadAgainFromOtherInks({image::ThinDoubledInk, image::ThickenDoubledInk}, width, height,
                                            bitsPerPixel, rows, bin.Record(), direction, language, interpolation,
                                            at, nullptr, base::kStatusNothingRecognised, kept, false);
            // Small text read at triple size, where no other reading gives a
            // known word.
            if (rc < 0 && rc != base::kStatusCancelled && triple.Started()) {
                OwnBufferRequest reading(at);
                int tripleKnown = -1;
                if (reading.Ok()) rc = triple.Read(reading, &tripleKnown);
                if (rc >= 0 && tripleKnown == 1) reading.CopyTo(at);
                else if (rc != base::kStatusCancelled) rc = base::kStatusNothingRecognised;
            }
            if (rc < 0 && rc != base::kStatusCancelled) rc = kept != nullptr ? kept->Take(at, first) : first;
        } else if (rc >= 0 && known == 1 && interpolation > 0 && bitsPerPixel != 1) {
            const std::u16string read = FirstRecordWord(at.buffer, at.capacity);
            rc = ConfirmUprightReading({image::ThinDoubledInk, image::ThickenDoubledInk}, tree, lineIndex, width,
                                       height, bitsPerPixel, rows, bin.Record(), direction, language, interpolation,
                                       at, at, nullptr, rc);
            if (rc >= 0 && triple.Started() && FirstRecordWord(at.buffer, at.capacity) == read)
                rc = ConfirmTripleSizeReading(triple, width, height, rows, bin.Record(), direction, language,
                                              interpolation, at, rc);
        }
        // Touching letters read as one (rn as m) in a word still unknown.
        if (rc >= 0 && languageReady && at.x2 < at.x) (void)SpellTouchingLettersApart(at.mode, at.buffer, at.capacity);
        // A triple-size reading left unused that took a cancel request meant
        // for this query makes the query answer cancelled.
        if (triple.Abandon() && rc != base::kStatusCancelled) rc = base::kStatusCancelled;
    }
    // A doubled reading left unused (told to give up) is waited for only
    // now; when it took a cancel request meant for this query, the query
    // answers cancelled.
    if (interpolation == kInterpolationMeasured && doubled.WaitTookCancel()) return base::kStatusCancelled;
    return rc;
}

}  // namespace

int RecognizePhraseAtPointAdaptive(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows,
                                   const PointRequest& request) {
    if (CheckPhraseOutput(request) != base::kStatusOk || !ValidRaw(width, height, bitsPerPixel, rows))
        return ReadScreenRows(width, height, bitsPerPixel, rows, request);
    // A blurred screen picture (its letters' edges spread over several
    // pixels) is read from a sharpened grey copy: at double size the blur
    // would fill its counters and letter gaps.
    std::unique_ptr<uint8_t[]> sharpened;
    if (image::LooksBlurred(width, height, bitsPerPixel, rows, request.x, request.y)) {
        sharpened = image::SharpenedGrey(width, height, bitsPerPixel, rows, request.y);
        if (sharpened) {
            rows = sharpened.get();
            bitsPerPixel = 8;
        }
    }
    // A picture standing off level is read from a copy turned level about
    // the point, and the boxes read there are turned back.
    const int slope = image::MeasureTextSkew(width, height, bitsPerPixel, rows, request.x, request.y);
    std::unique_ptr<uint8_t[]> levelled;
    if (slope != 0) levelled = image::LevelledGrey(width, height, bitsPerPixel, rows, request.x, request.y, slope);
    if (!levelled) return ReadScreenRows(width, height, bitsPerPixel, rows, request, sharpened != nullptr);
    const int rc = ReadScreenRows(width, height, 8, levelled.get(), request, sharpened != nullptr);
    if (rc >= 0)
        MovePhraseBoxes(request.buffer, request.capacity, request.firstWord, [&](int& l, int& t, int& r, int& b) {
            image::BoxBeforeLevelling(slope, request.x, request.y, width, height, l, t, r, b);
        });
    return rc;
}

int RecognizePhraseInDib(const base::BITMAPPTR& image, const PointRequest& request) {
    if (const base::EngineStatus start = StartPointRequest(request); start != base::kStatusOk) return start;
    if (image.header == nullptr || image.bits == nullptr) return base::kStatusInvalid;
    const int x = request.x, y = request.y, angle = request.angle;
    const base::ModeMask mode = request.mode;
    const int W = image.header->width, H = image.header->height;
    if (W > kLargestSide || H > kLargestSide) base::SetStatusCause(base::StatusCause::kImageTooLarge);
    if (W <= 0 || H <= 0 || W > kLargestSide || H > kLargestSide) return base::kStatusInvalid;
    if (x < 0 || y < 0 || x >= W || y >= H) {
        base::SetStatusCause(base::StatusCause::kPointOutsideImage);
        return base::kStatusInvalid;
    }
    const int interpolation = std::max(W, H) < kInterpolateBelowSide ? 1 : 0;

    int windowAngle = angle, first = x, second = y;
    if (base::ModeIsPenCamera(mode) && (mode & base::kModeVerticalText)) {
        if (!base::ModeIsLeftHand(mode)) {
            windowAngle = 270;
            first = y;
            second = x;
        } else {
            windowAngle = 90;
            first = H - y;
            second = x;
        }
    }
    PhraseWindowResult window = PhraseWindow(W, H, windowAngle, first, second, mode);
    base::Rect16& w = window.window;
    auto clampEdge = [](int16_t& v, int limit) {
        if (v < 0) v = 0;
        if (v >= limit) v = static_cast<int16_t>(limit - 1);
    };
    clampEdge(w.left, W);
    clampEdge(w.right, W);
    clampEdge(w.top, H);
    clampEdge(w.bottom, H);
    if (w.left > w.right || w.bottom > w.top) return base::kStatusInvalid;

    const bool wholePicture = w.left == 0 && w.bottom == 0 && w.right == W - 1 && w.top == H - 1;
    const int16_t turn = static_cast<int16_t>(base::ModeIsPenCamera(mode) ? 0 : windowAngle);
    const int bpp = image.header->bitsPerPixel;
    // The screen road binarises the window twice (to decide the size, then
    // at double size), each time from its grey: a colour window is made grey
    // once, here, by the binariser's own conversion.
    const bool greyWindow = base::ModeIsScreenshot(mode) && (bpp == 24 || bpp == 32);
    // Otherwise the window's rows are read where they lie when the window is a
    // band of whole rows left unturned and the rows carry no padding (the cut
    // and the turn would only copy the same bytes); else cut out and turned.
    const bool inPlace = !greyWindow && turn == 0 && w.left == 0 && w.right == W - 1 &&
                         (bpp == 8 || bpp == 24 || bpp == 32) &&
                         base::DibRowStride(W, bpp) * 8 == int64_t{W} * bpp;
    base::DibImage turned;
    int32_t rowsWide = W, rowsHigh = w.top - w.bottom + 1;
    const uint8_t* rows = image.bits + int64_t{w.bottom} * base::DibRowStride(W, bpp);
    if (!inPlace) {
        base::DibImage copy;
        base::BITMAPPTR source = image;
        if (greyWindow ? base::CropDibToGrey(&source, copy.Mutable(), w, 0, 1) != 1
                       : base::CropDibConvert(&source, copy.Mutable(), w, 0, 1) != 1)
            return base::kStatusInvalid;
        if (greyWindow && turn == 0) {
            turned = std::move(copy);
        } else if (!base::RotateDib(copy.Mutable(), turned.Mutable(), turn)) {
            return base::kStatusInvalid;
        }
        rowsWide = turned.Record().header->width;
        rowsHigh = turned.Record().header->height;
        rows = turned.Record().bits;
    }

    PointRequest inWindow = request;
    inWindow.x = window.x;
    inWindow.y = window.y;
    const int depth = inPlace ? bpp : turned.Record().header->bitsPerPixel;
    const int rc = base::ModeIsScreenshot(mode)
                       ? RecognizePhraseAtPointAdaptive(rowsWide, rowsHigh, depth, rows, inWindow)
                       : RecognizePhraseAtPointOfRows(rowsWide, rowsHigh, depth, rows, interpolation, inWindow,
                                                      wholePicture);
    if (rc >= 0)
        MapPhraseToImage(W, H, w, windowAngle, mode, request.buffer, request.capacity, request.firstWord);
    return rc;
}

namespace {

// The point of a query whose window is a band of whole rows: the only rows the
// road reads from the picture.
struct RowBandQuery {
    int x, y;
    base::ModeMask mode;
};

// Record rows of the query's window (as RecognizePhraseInDib cuts it); all rows
// when the point lies outside the picture.
base::RecordRowSpan RowBandOfQuery(int32_t width, int32_t height, const void* context) {
    const auto& q = *static_cast<const RowBandQuery*>(context);
    if (q.x < 0 || q.y < 0 || q.x >= width || q.y >= height || width > kLargestSide || height > kLargestSide)
        return base::RecordRowSpan{};
    const PhraseWindowResult window = PhraseWindow(width, height, 0, q.x, q.y, q.mode);
    const int bottom = std::clamp<int>(window.window.bottom, 0, height - 1);
    const int top = std::clamp<int>(window.window.top, 0, height - 1);
    return base::RecordRowSpan{bottom, top};
}

// Reads the image file as the given kind and brings it to what the point road
// reads. Returns kStatusOk, or the road's status for an unreadable file with
// its cause recorded: kStatusNoResources for a BMP or a file of another kind,
// kStatusInvalid for a JPEG. band: null reads every row.
base::EngineStatus ReadImageForRoad(const char* path, ImageFileKind kind, base::DibImage* out,
                     const RowBandQuery* band = nullptr) {
    using base::StatusCause;
    if (kind == ImageFileKind::kBmp) {
        int status = base::kBmpReadOk;
        // A query on a band of rows reads only those rows of the file. The
        // screen road reads a colour window as grey: made grey as the rows
        // are read, it is the grey the window road would make of them.
        base::DibImage bmp = band == nullptr ? base::ReadBmpImage(path, &status)
                             : base::ModeIsScreenshot(band->mode)
                                 ? base::ReadBmpImageRowsAsGrey(path, &RowBandOfQuery, band, &status)
                                 : base::ReadBmpImageRows(path, &RowBandOfQuery, band, &status);
        if (!bmp) {
            base::SetStatusCause(status == base::kBmpCannotOpen  ? StatusCause::kFileCannotOpen
                                 : status == base::kBmpRowsShort ? StatusCause::kBmpRowsShort
                                 : status == base::kBmpNoMemory  ? StatusCause::kImageTooLarge
                                                                 : StatusCause::kBmpUnreadable);
            return base::kStatusNoResources;
        }
        if (!base::NormaliseForPointRoad(bmp)) {
            base::SetStatusCause(StatusCause::kNoMemory);
            return base::kStatusInvalid;
        }
        *out = std::move(bmp);
        return base::kStatusOk;
    }
    if (kind == ImageFileKind::kJpeg) {
        base::JpegProblem problem = base::JpegProblem::kNone;
        // A query on a band of rows decodes only those rows in full.
        base::DibImage jpeg = band != nullptr ? base::ReadJpegImageRows(path, &RowBandOfQuery, band, &problem)
                                              : base::ReadJpegImage(path, &problem);
        // A still cut short is refused: its missing rows would be read as grey.
        if (!jpeg || problem == base::JpegProblem::kEndedEarly) {
            switch (problem) {
                case base::JpegProblem::kCannotOpen: base::SetStatusCause(StatusCause::kFileCannotOpen); break;
                case base::JpegProblem::kEndedEarly: base::SetStatusCause(StatusCause::kJpegTruncated); break;
                case base::JpegProblem::kTooManyScans: base::SetStatusCause(StatusCause::kJpegTooManyScans); break;
                case base::JpegProblem::kTooLarge: base::SetStatusCause(StatusCause::kImageTooLarge); break;
                case base::JpegProblem::kNoMemory: base::SetStatusCause(StatusCause::kNoMemory); break;
                default: base::SetStatusCause(StatusCause::kJpegUnreadable); break;
            }
            return base::kStatusInvalid;
        }
        *out = std::move(jpeg);
        return base::kStatusOk;
    }
    base::SetStatusCause(StatusCause::kFileNotImage);
    return base::kStatusNoResources;
}

// The file roads: the request checked, the file read (only the window's rows
// of it when the window is a band of whole rows), then the window road.
int RecognizePhraseFromFileOfKind(const char* path, ImageFileKind kind, const PointRequest& request) {
    base::DibImage image;
    // Horizontal text at angle 0: the window is a band of whole rows.
    const RowBandQuery band{request.x, request.y, request.mode};
    const bool rowBand = request.angle == 0 && (request.mode & base::kModeVerticalText) == 0;
    const base::EngineStatus rc = ReadImageForRoad(path, kind, &image, rowBand ? &band : nullptr);
    if (rc < 0) return rc;
    return RecognizePhraseInDib(image.Record(), request);
}

// The one argument check of the file entries: the output, then the path.
base::EngineStatus StartFileRequest(const char* path, const PointRequest& request) {
    if (const base::EngineStatus start = StartPointRequest(request); start != base::kStatusOk) return start;
    return path == nullptr ? base::kStatusInvalid : base::kStatusOk;
}

// The one argument check of the byte entries: the output, then the bytes.
base::EngineStatus StartBytesRequest(const void* bytes, size_t count, const PointRequest& request) {
    if (const base::EngineStatus start = StartPointRequest(request); start != base::kStatusOk) return start;
    return bytes == nullptr || count == 0 ? base::kStatusInvalid : base::kStatusOk;
}

}  // namespace

ImageFileKind ImageFileKindOfContent(const char* path) {
    if (path == nullptr) return ImageFileKind::kUnsupported;
    FILE* file = base::OpenRegularFile(path);
    if (file == nullptr) return ImageFileKind::kUnsupported;
    unsigned char head[3] = {0, 0, 0};
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    if (got >= 2 && head[0] == 'B' && head[1] == 'M') return ImageFileKind::kBmp;
    if (got == 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return ImageFileKind::kJpeg;
    return ImageFileKind::kUnsupported;
}

int RecognizePhraseFromImageFile(const char* path, int angle, int x, int y, int x2, int /*reserved*/, base::ModeMask mode,
                                 uint16_t* buffer, int32_t capacity, base::FirstWordRect* firstWord) {
    const PointRequest request{angle, x, y, x2, mode, buffer, capacity, firstWord};
    if (const base::EngineStatus start = StartFileRequest(path, request); start != base::kStatusOk) return start;
    return RecognizePhraseFromFileOfKind(path, ImageFileKindOf(path), request);
}

int RecognizePhraseFromImageFileBySignature(const char* path, int angle, int x, int y, int x2, base::ModeMask mode,
                                            uint16_t* buffer, int32_t capacity, base::FirstWordRect* firstWord) {
    const PointRequest request{angle, x, y, x2, mode, buffer, capacity, firstWord};
    if (const base::EngineStatus start = StartFileRequest(path, request); start != base::kStatusOk) return start;
    ImageFileKind kind = ImageFileKindOfContent(path);
    // A file that cannot be opened keeps the extension's kind so that its reader names the cause.
    if (kind == ImageFileKind::kUnsupported) {
        FILE* file = base::OpenRegularFile(path);
        if (file == nullptr) kind = ImageFileKind::kJpeg;
        else std::fclose(file);
    }
    return RecognizePhraseFromFileOfKind(path, kind, request);
}

int RecognizePhraseFromJpegFile(const char* path, int angle, int x, int y, int x2, base::ModeMask mode, uint16_t* buffer,
                                int32_t capacity, base::FirstWordRect* firstWord) {
    const PointRequest request{angle, x, y, x2, mode, buffer, capacity, firstWord};
    if (const base::EngineStatus start = StartFileRequest(path, request); start != base::kStatusOk) return start;
    return RecognizePhraseFromFileOfKind(path, ImageFileKind::kJpeg, request);
}

int RecognizePhraseNearPointFromJpegFile(const char* path, int angle, int x, int y, base::ModeMask mode, uint16_t* buffer,
                                         int32_t capacity) {
    return RecognizePhraseFromJpegFile(path, angle, x, y, kNearPointX2, mode, buffer, capacity, nullptr);
}

int RecognizePhraseFromJpegMemory(const uint8_t* bytes, size_t count, int angle, int x, int y, int x2,
                                  int /*reserved*/, base::ModeMask mode, uint16_t* buffer, int32_t capacity,
                                  base::FirstWordRect* firstWord) {
    const PointRequest request{angle, x, y, x2, mode, buffer, capacity, firstWord};
    if (const base::EngineStatus start = StartBytesRequest(bytes, count, request); start != base::kStatusOk)
        return start;
    base::DibImage jpeg = base::ReadJpegImageMemory(bytes, count);
    if (!jpeg) {
        base::SetStatusCause(base::StatusCause::kJpegUnreadable);
        return base::kStatusInvalid;
    }
    return RecognizePhraseInDib(jpeg.Record(), request);
}

int RecognizePhraseNearPointFromJpegMemory(const uint8_t* bytes, size_t count, int angle, int x, int y,
                                           base::ModeMask mode, uint16_t* buffer, int32_t capacity) {
    return RecognizePhraseFromJpegMemory(bytes, count, angle, x, y, kNearPointX2, 0, mode, buffer, capacity, nullptr);
}

int RecognizePhraseFromGreyBytes(const uint8_t* grey, int32_t width, int32_t height, int angle, int x, int y, int x2,
                                 int /*reserved*/, base::ModeMask mode, uint16_t* buffer, int32_t capacity,
                                 base::FirstWordRect* firstWord) {
    const PointRequest request{angle, x, y, x2, mode, buffer, capacity, firstWord};
    if (const base::EngineStatus start = StartPointRequest(request); start != base::kStatusOk) return start;
    if (grey == nullptr) return base::kStatusInvalid;
    const base::DibImage dib(GreyBytesToDib(grey, width, height));
    if (!dib) return base::kStatusInvalid;
    return RecognizePhraseInDib(dib.Record(), request);
}

int RecognizePhraseAtPoint(int32_t width, int32_t height, int bitsPerPixel, const uint8_t* rows, int x, int x2,
                           int y, int interpolation, base::ModeMask mode, uint16_t* buffer, int32_t capacity,
                           base::FirstWordRect* firstWord) {
    return RecognizePhraseAtPoint(width, height, bitsPerPixel, rows, interpolation,
                                  PointRequest{0, x, y, x2, mode, buffer, capacity, firstWord});
}

void FreeCurrentImage() { gCurrentImage.Reset(); }

int LoadCurrentImageFromFile(const char* path) {
    FreeCurrentImage();
    base::ClearStatusCause();
    if (path == nullptr) return base::kStatusInvalid;
    base::DibImage image;
    if (ReadImageForRoad(path, ImageFileKindOf(path), &image) < 0) return base::kStatusInvalid;
    gCurrentImage = std::move(image);
    return 1;
}

int LoadCurrentImageFromJpegMemory(const uint8_t* bytes, size_t count) {
    FreeCurrentImage();
    base::ClearStatusCause();
    if (bytes == nullptr || count == 0) return base::kStatusInvalid;
    gCurrentImage = base::ReadJpegImageMemory(bytes, count);
    if (!gCurrentImage) base::SetStatusCause(base::StatusCause::kJpegUnreadable);
    return gCurrentImage ? 1 : base::kStatusInvalid;
}

int RecognizePhraseNearPointInCurrentImage(int angle, int x, int y, base::ModeMask mode, uint16_t* buffer,
                                           int32_t capacity) {
    const PointRequest request{angle, x, y, kNearPointX2, mode, buffer, capacity, nullptr};
    if (const base::EngineStatus start = StartPointRequest(request); start != base::kStatusOk) return start;
    if (!gCurrentImage) return base::kStatusInvalid;
    return RecognizePhraseInDib(gCurrentImage.Record(), request);
}

void SetScreenRoadDoublesBesideMeasuring(bool on) { gDoubleBesideDecision = on; }

void ResetPhraseStateForTests() {
    gDoubleBesideDecision = true;
    FreeCurrentImage();
    ResetDispatchStateForTests();
}

}  // namespace lexiscope::api
