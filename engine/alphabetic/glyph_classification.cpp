// Glyph classification front end (see glyph_classification.h).
// Placeholder: keeps every glyph unclassified until the classifier front end
// (normalise, features, subset, match, look-alikes) is built.
#include "engine/alphabetic/glyph_classification.h"

#include "engine/alphabetic/line_context.h"

namespace lexiscope::alphabetic {

void SetSeparatorPlaceholder(CandidateList& list) {
    list.count = 1;
    list.classes[0] = kSeparatorCode;
    list.distances[0] = kSeparatorPlaceholderDistance;
    list.marker = 1;
}

int ClassifyLineGlyphs(AlphabeticLineContext&, GlyphRecord* line, GlyphList&, uint16_t, uint16_t, const ClassMask&) {
    for (GlyphRecord* g = line != nullptr ? line->firstChild : nullptr; g != nullptr; g = g->next) {
        if (g->separator && !g->preClassified) SetSeparatorPlaceholder(g->candidates);
    }
    return 1;
}

int ClassifyIsolatedGlyph(AlphabeticLineContext&, GlyphRecord&, int, const ClassMask&) { return 0; }

int ClassifyTrialGlyph(AlphabeticLineContext&, const uint8_t*, const Rect16&, CandidateList&, uint16_t, uint16_t,
                       const ClassMask&) {
    return 0;
}

uint16_t BestFittingDistance(const uint16_t*, const uint16_t* distances, int count, uint16_t) {
    return count > 0 ? distances[0] : kUnclassifiedDistance;
}

void ConvertClassesToCodes(InstanceId instance, GlyphRecord* line) {
    for (GlyphRecord* l = line; l != nullptr; l = l->next) {
        for (GlyphRecord* g = l->firstChild; g != nullptr; g = g->next) {
            if (g->separator || g->candidates.count == 0) continue;
            for (int i = 0; i < g->candidates.count && i < kMaxCandidates; ++i) {
                g->candidates.classes[i] = ClassCode(instance, g->candidates.classes[i]);
            }
        }
    }
}

}  // namespace lexiscope::alphabetic
