// What a page model does with its tree besides holding it: conversions of
// points and rectangles between image pixels and a view rectangle, hit tests
// in view coordinates, cutting the page down to a rectangle, and drawing the
// recognised layout and text over the image (Cairo for the boxes, Pango for
// the text) for inspection.
//
//   convertPointToRect / FromRect, convertRectToRect / FromRect   scaling only, no view origin
//   hit{Block,Line,Word}ModelWithPointFromRect                   hit tests in view units
//   clipRect                                                      cut the page to a rectangle
//   drawContextImage, drawContext                                 the layout drawn by mask
//   DrawWordModel                                                 one word's text drawn on the main thread
//
// Drawing runs on any thread; the text is always drawn on the main thread
// (synchronously through the main dispatcher), the boxes on the caller's. The
// page takes no lock: it must not change while it is drawn or clipped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/foundation/kd_image.h"
#include "app/foundation/kd_small_additions.h"
#include "app/ocr/ocr_models.h"

typedef struct _cairo cairo_t;

namespace lexiscope::ocr {

// Drawing mask bits.
inline constexpr uint32_t kDrawBlockBoxes = 1;
inline constexpr uint32_t kDrawLineBoxes = 2;
inline constexpr uint32_t kDrawWordBoxes = 4;
inline constexpr uint32_t kDrawTextBoxes = 8;
inline constexpr uint32_t kDrawVisibleText = 16;  // otherwise the text is drawn in the clear colour

// (x * vw / W, y * vh / H) with (W, H) the page's image size; V's origin is not added.
KDPoint convertPointToRect(const ContextModel& page, KDPoint point, KDRect view);
// (W * x / vw, H * y / vh).
KDPoint convertPointFromRect(const ContextModel& page, KDPoint point, KDRect view);
// Every component scaled: x and width by vw / W, y and height by vh / H.
KDRect convertRectToRect(const ContextModel& page, KDRect rect, KDRect view);
// The inverse scaling.
KDRect convertRectFromRect(const ContextModel& page, KDRect rect, KDRect view);

// The point converted from view units, then the page's hit test.
BlockModelRef hitBlockModelWithPointFromRect(const ContextModel& page, KDPoint point, KDRect view);
LineModelRef hitLineModelWithPointFromRect(const ContextModel& page, KDPoint point, KDRect view);
WordModelRef hitWordModelWithPointFromRect(const ContextModel& page, KDPoint point, KDRect view);

// Cuts the page down to `rect` (image pixels): what lies wholly inside is
// moved by -rect's origin, blocks and lines that stick out are cut to the
// rectangle and keep only the words wholly inside, and lines and blocks left
// empty are removed. The image size becomes rect's size.
void clipRect(ContextModel& page, KDRect rect);

// A new opaque image: `image` with the layout drawn over it by `mask`; null
// for a null image or when no drawing surface can be made.
foundation::KDImageRef drawContextImage(const ContextModel& page, const foundation::KDImageRef& image, uint32_t mask);
// Draws the layout into `context` (top-left origin) mapped onto `view`;
// nothing for a null context.
void drawContext(const ContextModel& page, cairo_t* context, KDRect view, uint32_t mask);

// One word's text with its font and rectangle, drawn on the main thread.
class DrawWordModel {
public:
    // `context` is not owned and must outlive the model.
    DrawWordModel(cairo_t* context, std::optional<foundation::KDFont> font, KDRect rect,
                  std::optional<std::string> word)
        : context_(context), font_(std::move(font)), rect_(rect), word_(std::move(word)) {}

    cairo_t* context() const { return context_; }
    const std::optional<foundation::KDFont>& font() const { return font_; }
    KDRect rect() const { return rect_; }
    const std::optional<std::string>& word() const { return word_; }

    // Draws the text into the rectangle, word-wrapped and centred, in the
    // context's current source colour. False (and nothing drawn) when the
    // context, font or text is missing, the text or the rectangle is empty, or
    // the call is not on the main thread.
    bool draw() const;

private:
    cairo_t* context_;
    std::optional<foundation::KDFont> font_;
    KDRect rect_;
    std::optional<std::string> word_;
};

}  // namespace lexiscope::ocr
