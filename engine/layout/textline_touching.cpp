// Letters of two lines that touch: in tightly set text a descender of one
// line can run into a letter of the line below, and the two letters become
// one component twice as tall as the line. The line search fits its
// estimates to one of the two lines, but the union of its components' boxes
// then spans both, and the recogniser, which cuts the line's image from that
// rectangle, reads two lines of text as one. Once the lines are final, such a
// component's box is clipped to the rows of its own line where the part
// outside reaches into another line's body, and its line's rectangle is
// rebuilt from the boxes.
#include <algorithm>
#include <vector>

#include "engine/layout/text_lines.h"

namespace lexiscope::layout {

namespace {

// Lines with fewer components have no reliable body band.
constexpr int kMinComponents = 3;
// A component reaches out of its line when it passes the mean line upwards or
// the base line downwards by more than this many bodies (an accented capital
// rises about one body above the mean line, a descender half a body below).
constexpr int kReachBodiesTimes4 = 5;  // 1.25 bodies

struct BodyBand {
    int top = 0;     // mean line (median top estimate)
    int bottom = 0;  // base line (median bottom estimate)
    bool valid = false;
};

BodyBand BandOf(const LineSkewLine* line, std::vector<int>& tops, std::vector<int>& bottoms) {
    BodyBand band;
    tops.clear();
    bottoms.clear();
    for (const LineSkewComponent* c = line->first; c; c = c->nextInLine) {
        tops.push_back(c->topEst);
        bottoms.push_back(c->bottomEst);
    }
    if (static_cast<int>(tops.size()) < kMinComponents) return band;
    const size_t mid = tops.size() / 2;
    std::nth_element(tops.begin(), tops.begin() + static_cast<std::ptrdiff_t>(mid), tops.end());
    std::nth_element(bottoms.begin(), bottoms.begin() + static_cast<std::ptrdiff_t>(mid), bottoms.end());
    band.top = tops[mid];
    band.bottom = bottoms[mid];
    band.valid = band.bottom - band.top >= 2;
    return band;
}

// Whether rows first..last of columns left..right meet the body of a line
// other than `own`. The letter a component took from the other line leaves a
// gap in that line, which may then end on either side of it: a line ending
// within the component's width counts.
bool MeetsOtherBody(const std::vector<LineSkewLine*>& lines, const std::vector<BodyBand>& bands, size_t own,
                    int left, int right, int first, int last) {
    for (size_t j = 0; j < lines.size(); ++j) {
        if (j == own || !bands[j].valid) continue;
        const base::Rect16& r = lines[j]->rect;
        const int width = right - left + 1;
        if (r.right < left - width || r.left > right + width) continue;
        if (bands[j].bottom < first || bands[j].top > last) continue;
        return true;
    }
    return false;
}

}  // namespace

void LineSkewClipTouchingComponents(LineSkewContext* ctx) {
    std::vector<LineSkewLine*> lines;
    for (LineSkewLine* l = ctx->lines; l; l = l->next)
        if (l->first) lines.push_back(l);
    if (lines.size() < 2) return;
    std::vector<BodyBand> bands(lines.size());
    std::vector<int> tops, bottoms;
    for (size_t i = 0; i < lines.size(); ++i) bands[i] = BandOf(lines[i], tops, bottoms);

    for (size_t i = 0; i < lines.size(); ++i) {
        if (!bands[i].valid) continue;
        LineSkewLine* line = lines[i];
        const int body = bands[i].bottom - bands[i].top;
        const int reach = body * kReachBodiesTimes4 / 4;
        const int highest = bands[i].top - reach, lowest = bands[i].bottom + reach;
        // The rows of the components that stay within their line.
        int keptTop = 0, keptBottom = 0;
        bool anyKept = false, anyReaching = false;
        for (const LineSkewComponent* c = line->first; c; c = c->nextInLine) {
            if (c->rect.top < highest || c->rect.bottom > lowest) {
                anyReaching = true;
                continue;
            }
            keptTop = anyKept ? std::min<int>(keptTop, c->rect.top) : c->rect.top;
            keptBottom = anyKept ? std::max<int>(keptBottom, c->rect.bottom) : c->rect.bottom;
            anyKept = true;
        }
        if (!anyReaching || !anyKept) continue;
        bool clipped = false;
        for (LineSkewComponent* c = line->first; c; c = c->nextInLine) {
            const int left = c->rect.left, right = c->rect.right;
            if (c->rect.top < highest && c->rect.top < keptTop &&
                MeetsOtherBody(lines, bands, i, left, right, c->rect.top, keptTop - 1)) {
                c->rect.top = static_cast<int16_t>(keptTop);
                clipped = true;
            }
            if (c->rect.bottom > lowest && c->rect.bottom > keptBottom &&
                MeetsOtherBody(lines, bands, i, left, right, keptBottom + 1, c->rect.bottom)) {
                c->rect.bottom = static_cast<int16_t>(keptBottom);
                clipped = true;
            }
        }
        if (!clipped) continue;
        base::Rect16 box = line->first->rect;
        for (const LineSkewComponent* c = line->first->nextInLine; c; c = c->nextInLine)
            RectDownUnion(box, c->rect, &box);
        line->rect = box;
    }
}

}  // namespace lexiscope::layout
