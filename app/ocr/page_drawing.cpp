/*
 * Works on the page tree that the OCR models hold: it scales frames between image pixels and a
 * view, cuts the tree down to a rectangle, and paints the recognised layout over a picture. The
 * hit tests convert the point to image pixels and leave the search to the page. For an image,
 * drawContextImage packs the pixels into a Cairo surface, has drawContext paint the page on it and
 * reads the result back. drawContext strokes boxes on the calling thread but hands each word's
 * text to a DrawWordModel on the main thread, waiting for it before touching the Cairo context
 * again.
 */
#include "app/ocr/page_drawing.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <vector>

#include "platform/main_loop.h"

namespace lexiscope::ocr {

namespace {

// `inner` lies wholly inside `outer` (edges may touch).
bool rectContainsRect(const KDRect& outer, const KDRect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// The rectangles share an area; rectangles that only touch do not meet.
bool rectsIntersect(const KDRect& a, const KDRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Meaningful only for rectangles that rectsIntersect accepts. Others give a negative size: x 0 to
// 10 against x 12 to 17 yields x0 = 12, x1 = 10 and width -2.
KDRect rectIntersection(const KDRect& a, const KDRect& b) {
    const double x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const double x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return KDRect{x0, y0, x1 - x0, y1 - y0};
}

// Only the origin of `by` counts; its size is ignored.
KDRect shifted(KDRect frame, const KDRect& by) {
    frame.x -= by.x;
    frame.y -= by.y;
    return frame;
}

// Word frames are page coordinates, not offsets within the line, so they have to move together
// with the line's frame. The words are shared objects, so other holders of them see the new frames
// too.
void shiftLine(LineModel& line, const KDRect& by) {
    line.frame = shifted(line.frame, by);
    for (auto& word : line.wordModels) word->frame = shifted(word->frame, by);
}

// Decides in drawContext whether text needs a hop to the main thread, and in DrawWordModel::draw
// whether drawing is allowed at all. Both must use the same test, or words handed over by one
// would be refused by the other.
bool isMainThread() {
    platform::Dispatcher* dispatcher = platform::MainDispatcher();
    // Without a main dispatcher the process has no other drawing thread.
    return dispatcher == nullptr || dispatcher->IsMainThread();
}

struct Colour {
    double r, g, b, a;
};
constexpr Colour kRed{1, 0, 0, 1};
constexpr Colour kGreen{0, 1, 0, 1};
constexpr Colour kYellow{1, 1, 0, 1};
constexpr Colour kOrange{1, 0.5, 0, 1};
constexpr Colour kBlue{0, 0, 1, 1};
// With zero alpha under Cairo's default operator the text is laid out and painted but changes no
// pixel.
constexpr Colour kClear{0, 0, 0, 0};

// A box is stroked only when it is not empty (and has finite coordinates, so
// a page without an image size cannot put the context into an error state).
void strokeBox(cairo_t* cr, const KDRect& box, const Colour& colour, double width) {
    if (box.isEmpty() || !std::isfinite(box.x) || !std::isfinite(box.y) || !std::isfinite(box.width) ||
        !std::isfinite(box.height))
        return;
    // Save and restore keep the colour and line width from leaking into the caller's later
    // drawing. The stroke is centred on the edge, so a width of 2 covers one unit on either side
    // of the box.
    cairo_save(cr);
    cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
    cairo_set_line_width(cr, width);
    cairo_rectangle(cr, box.x, box.y, box.width, box.height);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Walks the families known to the default font map, comparing names without regard to ASCII case.
// The walk is linear, so drawContext asks once per call rather than once per word.
bool familyAvailable(const char* name) {
    PangoFontMap* map = pango_cairo_font_map_get_default();  // not owned
    PangoFontFamily** families = nullptr;
    int count = 0;
    pango_font_map_list_families(map, &families, &count);
    bool found = false;
    for (int i = 0; i < count && !found; ++i) found = g_ascii_strcasecmp(pango_font_family_get_name(families[i]), name) == 0;
    // Only the array is the caller's to free; the families in it belong to the font map.
    g_free(families);
    return found;
}

// The caller owns the result and must free it with pango_font_description_free.
PangoFontDescription* describe(const foundation::KDFont& font) {
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, font.family.c_str());
    // One point is one unit of the drawing context (the context's resolution is set to 72).
    pango_font_description_set_absolute_size(description, font.pointSize * PANGO_SCALE);
    return description;
}

// The caller owns the layout and releases it with g_object_unref. Both lineHeight and
// DrawWordModel::draw go through here, so text is measured and drawn at the same resolution.
PangoLayout* makeLayout(cairo_t* cr) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_cairo_context_set_resolution(pango_layout_get_context(layout), 72.0);
    // A layout does not notice changes made directly to its context, so it has to be told to drop
    // what it computed before the new resolution.
    pango_layout_context_changed(layout);
    return layout;
}

// Ascender plus descender depth of the font, in context units.
double lineHeight(cairo_t* cr, const foundation::KDFont& font) {
    // The layout carries no text; it is made only for its Pango context, from which the metrics
    // are taken.
    PangoLayout* layout = makeLayout(cr);
    PangoFontDescription* description = describe(font);
    PangoFontMetrics* metrics =
        pango_context_get_metrics(pango_layout_get_context(layout), description, nullptr);
    // Metrics come in Pango units, 1024 to a context unit: an ascent of 12288 and a descent of
    // 3072 give 15360 / 1024 = 15.
    const double height = double(pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics)) /
                          PANGO_SCALE;
    pango_font_metrics_unref(metrics);
    pango_font_description_free(description);
    g_object_unref(layout);
    return height;
}

}  // namespace

// Needs a page whose image size is not zero in either direction, since both are divisors. A 1000 x
// 500 page in a 500 x 250 view maps (200, 100) to (100, 50).
KDPoint convertPointToRect(const ContextModel& page, KDPoint point, KDRect view) {
    return KDPoint{point.x * view.width / page.imageSize.width, point.y * view.height / page.imageSize.height};
}

// Here the view's sides are the divisors and must not be zero. The view's origin is not
// subtracted, so the point has to be relative to the view's top left corner.
KDPoint convertPointFromRect(const ContextModel& page, KDPoint point, KDRect view) {
    return KDPoint{page.imageSize.width * point.x / view.width, page.imageSize.height * point.y / view.height};
}

KDRect convertRectToRect(const ContextModel& page, KDRect rect, KDRect view) {
    const double sx = view.width / page.imageSize.width, sy = view.height / page.imageSize.height;
    return KDRect{rect.x * sx, rect.y * sy, rect.width * sx, rect.height * sy};
}

KDRect convertRectFromRect(const ContextModel& page, KDRect rect, KDRect view) {
    const double sx = page.imageSize.width / view.width, sy = page.imageSize.height / view.height;
    return KDRect{rect.x * sx, rect.y * sy, rect.width * sx, rect.height * sy};
}

BlockModelRef hitBlockModelWithPointFromRect(const ContextModel& page, KDPoint point, KDRect view) {
    return page.hitBlockModelWithPoint(convertPointFromRect(page, point, view));
}

LineModelRef hitLineModelWithPointFromRect(const ContextModel& page, KDPoint point, KDRect view) {
    return page.hitLineModelWithPoint(convertPointFromRect(page, point, view));
}

WordModelRef hitWordModelWithPointFromRect(const ContextModel& page, KDPoint point, KDRect view) {
    return page.hitWordModelWithPoint(convertPointFromRect(page, point, view));
}

// Changes the shared models in place. Tests are made in the old page coordinates, and a frame is
// shifted only after its own test; shifting earlier would compare coordinates of two different
// origins. The `index` values of surviving blocks and lines are not renumbered.
void clipRect(ContextModel& page, KDRect rect) {
    auto& blocks = page.blockModels;
    for (size_t b = 0; b < blocks.size();) {
        BlockModel& block = *blocks[b];
        // Fully contained blocks take a short path: everything in them moves, and they stay even
        // if they have no lines.
        if (rectContainsRect(rect, block.frame)) {
            block.frame = shifted(block.frame, rect);
            for (auto& line : block.lineModels) shiftLine(*line, rect);
            ++b;
            continue;
        }
        if (rectsIntersect(rect, block.frame)) {
            // With rect {100, 50, 200, 100} and a block at {80, 60, 100, 20} the clip is {100, 60,
            // 80, 20}, which is stored below as {0, 10, 80, 20}.
            const KDRect blockClip = rectIntersection(rect, block.frame);
            for (auto& line : block.lineModels) {
                if (rectContainsRect(blockClip, line->frame)) {
                    shiftLine(*line, rect);
                } else if (rectsIntersect(blockClip, line->frame)) {
                    const KDRect lineClip = rectIntersection(blockClip, line->frame);
                    auto& words = line->wordModels;
                    std::vector<WordModelRef> kept;
                    for (auto& word : words) {
                        // Words are never cut: one that crosses the edge of the clipped line is
                        // dropped whole, while the line itself keeps the clipped frame.
                        if (rectContainsRect(lineClip, word->frame)) {
                            word->frame = shifted(word->frame, rect);
                            kept.push_back(word);
                        }
                    }
                    words = std::move(kept);
                    line->frame = shifted(lineClip, rect);
                } else {
                    // Emptying the line marks it for the sweep below, which avoids erasing from
                    // the vector while it is being iterated.
                    line->wordModels.clear();
                }
            }
            std::erase_if(block.lineModels, [](const LineModelRef& line) { return line->wordModels.empty(); });
            block.frame = shifted(blockClip, rect);
        } else {
            block.lineModels.clear();
        }
        if (block.lineModels.empty()) {
            // Erasing moves the next block into slot b, so b stays put here. The `block` reference
            // is not used after this point.
            blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(b));
        } else {
            ++b;
        }
    }
    page.imageSize = KDSize{rect.width, rect.height};
}

foundation::KDImageRef drawContextImage(const ContextModel& page, const foundation::KDImageRef& image, uint32_t mask) {
    if (!image) return nullptr;
    const int width = image->pixelsWide(), height = image->pixelsHigh();
    if (width <= 0 || height <= 0) return nullptr;

    // The picture as a Cairo source: premultiplied ARGB in native byte order.
    cairo_surface_t* source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(source) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(source);
        return nullptr;
    }
    cairo_surface_flush(source);
    {
        // Channels are only reordered, without multiplying by alpha: R 10, G 20, B 30, A FF in hex
        // becomes the word FF102030. Rows are addressed by Cairo's stride, which may be longer
        // than width * 4, whereas the image's own rows are tightly packed.
        unsigned char* data = cairo_image_surface_get_data(source);
        const int stride = cairo_image_surface_get_stride(source);
        const auto& rgba = image->pixels();
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
            const uint8_t* in = rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
            for (int x = 0; x < width; ++x, in += 4)
                row[x] = (uint32_t(in[3]) << 24) | (uint32_t(in[0]) << 16) | (uint32_t(in[1]) << 8) | in[2];
        }
    }
    // Cairo must be told that the pixels were written behind its back before the surface is used
    // as a source.
    cairo_surface_mark_dirty(source);

    // The canvas: 4 bytes a pixel, the alpha byte ignored.
    cairo_surface_t* canvas = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(canvas) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(canvas);
        cairo_surface_destroy(source);
        return nullptr;
    }
    // The canvas starts out black, so translucent parts of the picture blend with black. The page
    // is then stretched over the whole picture, whose pixel size may differ from page.imageSize.
    cairo_t* cr = cairo_create(canvas);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_paint(cr);
    // Drops only this function's reference; the context holds its own for as long as the surface
    // is its source.
    cairo_surface_destroy(source);
    // Cairo's origin is already the top left: no flip is needed.
    drawContext(page, cr, KDRect{0, 0, double(width), double(height)}, mask);
    cairo_destroy(cr);
    // Pending drawing has to reach the pixel memory before it is read directly.
    cairo_surface_flush(canvas);

    std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    const unsigned char* data = cairo_image_surface_get_data(canvas);
    const int stride = cairo_image_surface_get_stride(canvas);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        uint8_t* out = rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
        for (int x = 0; x < width; ++x, out += 4) {
            out[0] = uint8_t(row[x] >> 16);
            out[1] = uint8_t(row[x] >> 8);
            out[2] = uint8_t(row[x]);
            out[3] = 255;
        }
    }
    cairo_surface_destroy(canvas);
    return foundation::KDImage::imageWithPixels(width, height, std::move(rgba));
}

void drawContext(const ContextModel& page, cairo_t* context, KDRect view, uint32_t mask) {
    if (context == nullptr) return;
    const bool onMain = isMainThread();
    const double sx = view.width / page.imageSize.width, sy = view.height / page.imageSize.height;
    // Unlike convertRectToRect this adds the view's origin, so the layout lands inside a view
    // placed anywhere in the context.
    auto map = [&](const KDRect& f) { return KDRect{f.x * sx + view.x, f.y * sy + view.y, f.width * sx, f.height * sy}; };
    const bool helveticaNeue = familyAvailable("Helvetica Neue");

    for (const auto& block : page.blockModels) {
        if (mask & kDrawBlockBoxes) strokeBox(context, map(block->frame), kRed, 2);
        for (const auto& line : block->lineModels) {
            if (mask & kDrawLineBoxes) strokeBox(context, map(line->frame), kGreen, 1);
            for (const auto& word : line->wordModels) {
                const KDRect box = map(word->frame);
                if (mask & kDrawWordBoxes) strokeBox(context, box, kYellow, 1);

                // The text box: at least the box's width + 3 high, grown about its centre, then raised.
                KDRect text = box;
                // A 40 x 20 box at y 100 becomes 43 high and moves to y 88.5; the raise below is
                // floor(43 / 6.666699) + 1 = 7, giving y 81.5.
                if (text.height < box.width + 3) {
                    const double grown = box.width + 3;
                    text.y -= (grown - text.height) / 2;
                    text.height = grown;
                }
                text.y -= std::floor(text.height / 6.666699) + 1;
                if (mask & kDrawTextBoxes) strokeBox(context, text, kOrange, 1);

                const Colour fill = (mask & kDrawVisibleText) ? kBlue : kClear;
                const foundation::KDFont system = foundation::KDFont::systemFontOfPixel(text.height);
                const foundation::KDFont font =
                    helveticaNeue ? foundation::KDFont{"Helvetica Neue", system.pointSize} : system;

                // Grow the text box to the font's line height.
                const double grow = (lineHeight(context, font) - text.height) / 2;
                text.y -= grow;
                text.height += 2 * grow;

                if (text.isEmpty()) continue;
                cairo_save(context);
                cairo_set_source_rgba(context, fill.r, fill.g, fill.b, fill.a);
                DrawWordModel model(context, font, text, word->word);
                if (onMain) {
                    model.draw();
                } else {
                    std::promise<void> done;
                    // Reached only when a dispatcher exists, because isMainThread is true without
                    // one. The closure borrows locals of this frame, which the wait below keeps
                    // alive, and the two threads take turns on the Cairo context. The main thread
                    // must be free to run the closure: if it were itself waiting for this thread,
                    // neither would go on.
                    platform::MainDispatcher()->RunOnMain([&model, &done] {
                        model.draw();
                        done.set_value();
                    });
                    done.get_future().wait();
                }
                cairo_restore(context);
            }
        }
    }
}

bool DrawWordModel::draw() const {
    if (context_ == nullptr || !font_ || !word_ || word_->empty() || rect_.isEmpty()) return false;
    if (!isMainThread()) return false;
    // The clip applies to this word alone; without the restore each later word would be confined
    // to the overlap with earlier ones.
    cairo_save(context_);
    cairo_rectangle(context_, rect_.x, rect_.y, rect_.width, rect_.height);
    cairo_clip(context_);
    PangoLayout* layout = makeLayout(context_);
    PangoFontDescription* description = describe(*font_);
    pango_layout_set_font_description(layout, description);
    // The layout keeps its own copy of the description, so this one can be freed at once.
    pango_font_description_free(description);
    pango_layout_set_text(layout, word_->c_str(), static_cast<int>(word_->size()));
    // Pango takes the width as an integer in its own units: 40.5 becomes 41472. Wrapping and
    // centring both depend on this width being set.
    pango_layout_set_width(layout, static_cast<int>(rect_.width * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    cairo_move_to(context_, rect_.x, rect_.y);
    pango_cairo_show_layout(context_, layout);
    g_object_unref(layout);
    cairo_restore(context_);
    return true;
}

}  // namespace lexiscope::ocr
