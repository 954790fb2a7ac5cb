// End specks of a text line: the component finder keeps ink of fewer than ten
// border steps (a 3 x 3 dot) and very thin strokes out of the line search, as
// noise. At small sizes a full stop or a 1-pixel "l" at the end of a line is
// exactly that small, so once the lines are final each line's rectangle is
// widened over such rejected ink that lies wholly within its rows, next to
// its left or right end.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/layout/rect_geometry.h"
#include "engine/layout/text_lines.h"

namespace lexiscope::layout {

namespace {

// Rejected ink already looked at in this pass; put back to kMapRejected at the end.
constexpr uint8_t kMapExamined = 5;
// Columns beyond a line end searched for a speck: half a character, at least this.
constexpr int kMinSpeckGap = 2;

struct SpeckBox {
    base::Rect16 box;
    bool bounded = true;  // false when the ink ran out of the search bounds
};

class SpeckFinder {
public:
    explicit SpeckFinder(LineSkewContext* ctx) : ctx_(ctx) {}
    ~SpeckFinder() {
        for (size_t i : examined_) ctx_->map[i] = kMapRejected;
    }
    SpeckFinder(const SpeckFinder&) = delete;
    SpeckFinder& operator=(const SpeckFinder&) = delete;

    uint8_t At(int x, int y) const { return ctx_->map[static_cast<size_t>(y) * ctx_->width + x]; }

    // The 8-connected rejected ink through (x, y), confined to `bounds`.
    SpeckBox Fill(int x, int y, const base::Rect16& bounds) {
        SpeckBox s;
        s.box = base::Rect16{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x),
                       static_cast<int16_t>(y)};
        stack_.clear();
        Mark(x, y);
        stack_.push_back({x, y});
        while (!stack_.empty()) {
            const auto [px, py] = stack_.back();
            stack_.pop_back();
            s.box.left = std::min<int16_t>(s.box.left, static_cast<int16_t>(px));
            s.box.right = std::max<int16_t>(s.box.right, static_cast<int16_t>(px));
            s.box.top = std::min<int16_t>(s.box.top, static_cast<int16_t>(py));
            s.box.bottom = std::max<int16_t>(s.box.bottom, static_cast<int16_t>(py));
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = px + dx, ny = py + dy;
                    if (nx < 0 || ny < 0 || nx >= ctx_->width || ny >= ctx_->height) continue;
                    if (At(nx, ny) != kMapRejected) continue;
                    if (nx < bounds.left || nx > bounds.right || ny < bounds.top || ny > bounds.bottom) {
                        s.bounded = false;
                        continue;
                    }
                    Mark(nx, ny);
                    stack_.push_back({nx, ny});
                }
        }
        return s;
    }

private:
    void Mark(int x, int y) {
        const size_t i = static_cast<size_t>(y) * ctx_->width + x;
        ctx_->map[i] = kMapExamined;
        examined_.push_back(i);
    }

    struct Point {
        int x, y;
    };
    LineSkewContext* ctx_;
    std::vector<Point> stack_;
    std::vector<size_t> examined_;
};

bool OverlapsOtherLine(const LineSkewContext* ctx, const LineSkewLine* self, const base::Rect16& box) {
    for (const LineSkewLine* l = ctx->lines; l; l = l->next)
        if (l != self && RectDownIntersects(l->rect, box)) return true;
    return false;
}

// Looks for one speck beyond the line's right (side > 0) or left end and
// widens the line over it; true when the line grew.
bool TakeSpeck(LineSkewContext* ctx, SpeckFinder& finder, LineSkewLine* line, int side, int gap) {
    const base::Rect16 r = line->rect;
    const int lineHeight = RectHeight(r);
    for (int step = 1; step <= gap; ++step) {
        const int x = side > 0 ? r.right + step : r.left - step;
        if (x < 0 || x >= ctx->width) return false;
        for (int y = r.top; y <= r.bottom; ++y) {
            if (finder.At(x, y) != kMapRejected) continue;
            // A speck is no wider than the line is tall and never leaves its rows by much.
            const base::Rect16 bounds{static_cast<int16_t>(std::max(0, x - lineHeight)),
                                static_cast<int16_t>(std::max(0, r.top - lineHeight)),
                                static_cast<int16_t>(std::min(ctx->width - 1, x + lineHeight)),
                                static_cast<int16_t>(std::min(ctx->height - 1, r.bottom + lineHeight))};
            const SpeckBox s = finder.Fill(x, y, bounds);
            if (!s.bounded || s.box.top < r.top || s.box.bottom > r.bottom || RectWidth(s.box) > lineHeight ||
                OverlapsOtherLine(ctx, line, s.box))
                continue;
            RectDownUnion(r, s.box, &line->rect);
            return true;
        }
    }
    return false;
}

}  // namespace

void LineSkewKeepEndSpecks(LineSkewContext* ctx) {
    if (!ctx->map || !ctx->lines) return;
    const int gap = std::max(kMinSpeckGap, ctx->charWidth / 2);
    SpeckFinder finder(ctx);
    for (LineSkewLine* line = ctx->lines; line; line = line->next)
        for (int side : {1, -1})
            while (TakeSpeck(ctx, finder, line, side, gap)) {
            }
}

}  // namespace lexiscope::layout
