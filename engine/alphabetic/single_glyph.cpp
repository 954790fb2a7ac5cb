// Single-glyph path of the Greek, Cyrillic and Turkish instances: one small
// glyph image is labelled, its specks dropped and its remaining pieces joined
// into one record, which is classified (glyph image -> one character).
#include "engine/alphabetic/single_glyph.h"

#include <cstring>

#include "engine/alphabetic/driver_memory.h"
#include "engine/alphabetic/glyph_classification.h"
#include "engine/alphabetic/labelling.h"
#include "engine/alphabetic/line_pipeline.h"

namespace lexiscope::alphabetic {

namespace {

// Pieces with at most this much ink are specks.
constexpr int32_t kSpeckInk = 7;
// Initial records and growth step of the single glyph's list.
constexpr int32_t kInitialRecords = 100;
constexpr int32_t kGrowthStep = 50;
// Every class of the instance takes part.
constexpr int kAllShapes = 0;

GlyphRecord* FirstLineOf(GlyphList& list) {
    GlyphRecord* root = GetGlyphListRoot(list);
    return root != nullptr ? root->firstChild : nullptr;
}

}  // namespace

int RecognizeSingleGlyph(AlphabeticLineContext& context, const base::BITMAPPTR& glyphImage, GlyphList& glyphList,
                         uint16_t flags, int16_t mode) {
    if (glyphImage.header == nullptr || glyphImage.bits == nullptr || glyphImage.header->bitsPerPixel != 1) return 0;
    const int32_t width = static_cast<uint16_t>(glyphImage.header->width);
    const int32_t height = static_cast<uint16_t>(glyphImage.header->height);
    if (width == 0 || height == 0) return 0;
    const InstanceId id = context.instance;
    const ClassMask mask = LineClassMask(id, static_cast<uint8_t>(flags), mode);
    if (!InitGlyphList(glyphList, kInitialRecords, kGrowthStep)) return 0;

    const size_t labelCount = static_cast<size_t>(width) * static_cast<size_t>(height);
    auto labels = AllocDriverBlock<int16_t>(labelCount);
    if (labels == nullptr) return 0;
    std::memset(labels.get(), 0, labelCount * sizeof(int16_t));
    LabelMap map{labels.get(), 0};
    if (!LabelConnectedComponents(glyphList, map, glyphImage)) return 0;
    GlyphRecord* line = FirstLineOf(glyphList);
    if (line == nullptr || line->firstChild == nullptr) return 0;
    line->left = 0x7fff;
    line->bottom = 0x7fff;
    SortLineGlyphsByLeft(glyphList, line);

    for (GlyphRecord* g = line->firstChild; g != nullptr;) {
        GlyphRecord* next = g->next;
        if (g->inkCount <= kSpeckInk) RemoveGlyphRecord(glyphList, g);
        g = next;
    }
    GlyphRecord* first = line->firstChild;
    if (first == nullptr) return 0;

    // Every remaining piece joins the leftmost one.
    while (first->next != nullptr) JoinComponent(map, width, glyphList, first, first->next);
    const bool built = BuildGlyphBitmaps(line, map, glyphImage);
    labels.reset();
    if (!built) return 0;

    ClassifyGlyphImage(context, *first, kAllShapes, mask);
    return 1;
}

}  // namespace lexiscope::alphabetic
