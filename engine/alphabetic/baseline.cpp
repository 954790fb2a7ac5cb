// Line metrics of the alphabetic recogniser (see baseline.h). The typical
// glyph size follows the line's mean heights and widths; the rest is a
// placeholder that keeps the line as it is.
#include "engine/alphabetic/baseline.h"

#include <algorithm>
#include <cstdlib>

#include "engine/alphabetic/line_context.h"

namespace lexiscope::alphabetic {

namespace {
// Glyphs at least this high enter the first height mean.
constexpr int kMinMeasuredHeight = 5;

int Width(const GlyphRecord& g) { return g.right - g.left + 1; }
int Height(const GlyphRecord& g) { return std::abs(g.top - g.bottom) + 1; }

// Mean of the values a walk accepts, or `fallback` when none.
template <class Accept, class Value>
int MeanOver(const GlyphRecord* first, bool separatorsToo, Accept accept, Value value, int fallback, int* seen = nullptr) {
    int64_t sum = 0;
    int64_t n = 0;
    for (const GlyphRecord* g = first; g != nullptr; g = g->next) {
        if (!separatorsToo && g->separator) continue;
        if (!accept(*g)) continue;
        sum += value(*g);
        ++n;
    }
    if (seen != nullptr) *seen = static_cast<int>(n);
    return n == 0 ? fallback : static_cast<int>(sum / n);
}
}  // namespace

bool EstimateGlyphSize(InstanceId instance, const GlyphRecord* line, uint16_t& width, uint16_t& height) {
    if (line == nullptr || line->firstChild == nullptr) return false;
    const GlyphRecord* first = line->firstChild;
    const int m1 = MeanOver(first, false, [](const GlyphRecord& g) { return Height(g) >= kMinMeasuredHeight; }, Height, 1);
    const int h = MeanOver(first, false, [&](const GlyphRecord& g) { return m1 / 2 < Height(g) && Height(g) < 3 * m1; },
                           Height, m1);
    const int wm = MeanOver(first, false, [&](const GlyphRecord& g) { return h / 4 < Width(g) && Width(g) < 2 * h; },
                            Width, 3 * h / 4);
    int wideCount = 0;
    const int a = MeanOver(first, false, [&](const GlyphRecord& g) { return Width(g) > h / 4; }, Width, 0, &wideCount);
    const int upper = std::min(2 * wm, 5 * m1 / 3);
    const int w = MeanOver(first, true, [&](const GlyphRecord& g) { return 2 * wm / 3 < Width(g) && Width(g) < upper; },
                           Width, 3 * h / 4);
    width = static_cast<uint16_t>(w);
    height = static_cast<uint16_t>(h);
    const bool reportsWide =
        instance == InstanceId::kEng || instance == InstanceId::kAr || instance == InstanceId::kAlnum;
    return reportsWide && wideCount > 0 && 13 * m1 < 10 * a;
}

bool AnalyzeLineBaseline(AlphabeticLineContext& context, GlyphRecord* line, uint8_t /*rerank*/, uint8_t measure,
                         uint8_t /*italic*/) {
    if (measure != 0 && line != nullptr) {
        uint16_t w = 0;
        uint16_t h = 0;
        EstimateGlyphSize(context.instance, line, w, h);
        context.typicalWidth = w;
        context.typicalHeight = h;
        context.baseline = BaselineModel{line->top, line->top, line->bottom, line->bottom};
    }
    return true;
}

uint16_t ComputeGlyphPositionFlags(const Rect16&, const GlyphRecord*, const GlyphRecord*, const BaselineModel&,
                                   uint16_t, uint16_t, uint8_t) {
    return 0;
}

void RerankCandidatesByPosition(AlphabeticLineContext&, GlyphRecord&) {}

}  // namespace lexiscope::alphabetic
