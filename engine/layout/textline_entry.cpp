// Text-line extraction entry: every point, line and page request finds the
// lines of its 1-bit image here. The line finder is chosen by language, fills
// the caller's layout tree and rectangles, and the lines of each row of the
// first block are then put in reading order.
//
//   GetLine_Skew     size query, cancel poll, line finder by language
//   WriteLineRects   reading order within rows, rectangles rewritten
#include "engine/base/engine_state.h"
#include "engine/base/languages.h"
#include "engine/layout/layout_tree.h"
#include "engine/layout/node_utils.h"
#include "engine/layout/rect_geometry.h"
#include "engine/layout/text_lines.h"

namespace lexiscope::layout {

namespace {

constexpr int kRowMatePercent = 60;
constexpr int kDirectionCodeVertical = 32;

// A y-up node box seen y-down.
base::Rect16 DownBox(const LayoutNode* n, int h1) {
    return base::Rect16{n->box.left, static_cast<int16_t>(h1 - n->box.top), n->box.right,
                  static_cast<int16_t>(h1 - n->box.bottom)};
}

bool RowMates(const LayoutNode* a, const LayoutNode* b, int h1) {
    const base::Rect16 da = DownBox(a, h1), db = DownBox(b, h1);
    return RectDownCoverY(da, db, kRowMatePercent) == 0 || RectDownCoverY(db, da, kRowMatePercent) == 0;
}

}  // namespace

int WriteLineRects(LayoutTree* tree, int directionOrLanguage, int count, LineRect* rects, int imageHeight,
                   int imageWidth, int notArabic, bool cjkPath) {
    if (!tree || !tree->firstBlock) return -1;
    LayoutNode* block = tree->firstBlock;
    const int h1 = imageHeight - 1;

    LayoutNode* k = block->firstChild;
    while (k) {
        LayoutNode* b = k;
        for (LayoutNode* s = k; s; s = s->next) {
            if (DirectionHalf(s->direction) != DirectionHalf(k->direction)) continue;
            if (!RowMates(k, s, h1)) continue;
            const bool further = notArabic ? s->box.left < b->box.left : s->box.right > b->box.right;
            if (!further) continue;
            if (!(b->box == k->box) && !RowMates(b, s, h1)) continue;
            b = s;
        }
        if (b == k) {
            k = k->next;
        } else {
            LayoutNodeMoveBetween(b, block, k->prev, k);
            k = b;
        }
    }

    if (count <= 0 || !rects) return 0;
    int i = 0;
    for (LayoutNode* line = block->firstChild; line && i < count; line = line->next, ++i) {
        base::Rect16 box = line->box;
        if (IsVertical(*line) || (cjkPath && directionOrLanguage == kDirectionCodeVertical)) {
            RotateRect16(box, kTurnToPage, static_cast<int16_t>(imageHeight), static_cast<int16_t>(imageWidth));
        }
        rects[i] = LineRect{box.left, h1 - box.top, box.right, h1 - box.bottom};
    }
    return 0;
}

size_t LineMapBytes(const base::BITMAPPTR& image) {
    if (image.header == nullptr || image.header->width <= 0 || image.header->height <= 0) return 0;
    return static_cast<size_t>(image.header->width) * static_cast<size_t>(image.header->height);
}

int GetLine_Skew(const base::BITMAPPTR& image, LayoutTree* tree, int direction, int* count, LineRect* rects, int max,
                 uint16_t language) {
    return GetLine_Skew(image, tree, direction, count, rects, max, language, LineMapScratch{});
}

int GetLine_Skew(const base::BITMAPPTR& image, LayoutTree* tree, int direction, int* count, LineRect* rects, int max,
                 uint16_t language, LineMapScratch scratch) {
    if (base::PollCancelFlag()) return base::kStatusCancelled;
    const bool cjk = base::IsCjkLanguage(language);
    if (cjk) {
        // The CJK page segmentation answers the same size query; the
        // segmentation itself is not part of this engine build yet.
        if (!tree) return static_cast<int>(kLineFinderBufferBytes);
        if (count) *count = 0;
        base::SetStatusCause(base::StatusCause::kLanguageNotBuilt);
        return base::kStatusNoResources;
    }
    const int status = LineSkewBuild(image, tree, language, count, rects, max, scratch);
    if (status != 0) return status;
    WriteLineRects(tree, language, *count, rects, image.header->height, image.header->width,
                   language == base::kLanguageArabic ? 0 : 1);
    (void)direction;
    return 0;
}

}  // namespace lexiscope::layout
