// Ink profiles and line statistics: ink counts and trimming over 1-bit
// images, and gap and size means over the children of layout nodes, used by
// line post-processing, layout and the CJK recogniser.

#include "engine/postprocess/ink_profile.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "engine/base/dib.h"

namespace lexiscope::postprocess {

using layout::LayoutNode;
using layout::LayoutTree;
using base::Rect16;

namespace {

// Widest column range AverageChildGap accepts (every 16-bit coordinate).
constexpr int64_t kMaxGapColumns = 65536;

// Read-only view of a 1-bit image's rows.
struct MonoView {
    const uint8_t* bits = nullptr;
    int64_t width = 0;
    int64_t height = 0;
    // Bytes from one row to the next. Rows are padded to whole 32-bit words, so a row of 33 pixels
    // takes 8 bytes.
    int64_t stride = 0;

    MonoView(const uint8_t* rows, int64_t w, int64_t h) : bits(rows), width(w), height(h) {
        // Zeroing the size makes the range test in Ink reject every coordinate, so absent rows are
        // never read and such an image is all background.
        if (bits == nullptr || width <= 0 || height <= 0) width = height = 0;
        stride = base::DibRowStride(width, 1);
    }
    // A missing header gives null rows and size 0, which the other constructor turns into an empty
    // view. The depth is not tested here, so callers must pass a 1-bit image.
    explicit MonoView(const base::BITMAPPTR& image)
        : MonoView(image.header ? image.bits : nullptr, image.header ? image.header->width : 0,
                   image.header ? image.header->height : 0) {}

    // A clear bit inside the image is ink; everything outside is background.
    bool Ink(int64_t x, int64_t y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return false;
        // x >> 3 picks the byte and x & 7 the bit, counted from the most significant one: x = 10
        // reads byte 1 with mask 0x20.
        return (bits[y * stride + (x >> 3)] & (0x80u >> (x & 7))) == 0;
    }
};

// Both edge rows are tested. With top below bottom the loop never runs and the column counts as
// empty.
bool ColumnEmpty(const MonoView& view, const base::Rect16& rect, int column) {
    for (int y = rect.bottom; y <= rect.top; ++y) {
        if (view.Ink(column, y)) return false;
    }
    return true;
}

bool RowEmpty(const MonoView& view, const base::Rect16& rect, int row) {
    for (int x = rect.left; x <= rect.right; ++x) {
        if (view.Ink(x, row)) return false;
    }
    return true;
}

// Edges are inclusive, hence the + 1: left 3 and right 7 make a width of 5.
int Width(const base::Rect16& box) { return box.right - box.left + 1; }
int Height(const base::Rect16& box) { return box.top - box.bottom + 1; }

// Reads the first code slot without looking at candCount, so the slot must hold a meaningful code
// even for a node without candidates.
uint16_t FirstCode(const LayoutNode& ch) { return ch.cand[layout::kCandCodeSlot]; }

// Codes the mean width leaves out: marks and narrow letters.
bool SkippedByMeanWidth(uint16_t code) {
    switch (code) {
        case ' ': case '!': case '"': case '\'': case '*': case ',': case '.': case '1': case ':':
        case ';': case '[': case ']': case '`': case 'f': case 'i': case 'j': case 'l': case '{':
        case '|': case '}':
            return true;
        default:
            return false;
    }
}

// Codes the mean height leaves out: marks that do not reach letter height.
bool SkippedByMeanHeight(uint16_t code) {
    // This list differs from the width list on purpose of measure: '-', '=' and '_' are wide
    // enough for the width mean but too low for this one, while '1', 'l' and '[' are narrow but
    // tall and do count here.
    switch (code) {
        case ' ': case '"': case '\'': case '*': case '+': case ',': case '-': case '.': case ':':
        case ';': case '=': case '^': case '_': case '`': case '~':
            return true;
        default:
            return false;
    }
}

bool IsSmallMark(uint16_t code) {
    return SkippedByMeanHeight(code) || code == 'i' || code == 'j' || code == 'l';
}

// Visits every character of every line of every block.
template <class Visit>
void ForEachLine(const LayoutTree* tree, Visit visit) {
    if (tree == nullptr) return;
    for (LayoutNode* block = tree->firstBlock; block; block = block->next) {
        // The next line is read after the visitor returns, so a visitor may reorder a line's
        // children but must not free or relink the line itself.
        for (LayoutNode* line = block->firstChild; line; line = line->next) visit(*line);
    }
}

// Integer mean with remainder; kNothingCounted when count is 0.
uint64_t MeanOf(int64_t sum, int64_t count) {
    // The empty case is caught before the division. Otherwise a sum of 17 over 5 items gives the
    // pair (3, 2).
    if (count == 0) return StatPair(kNothingCounted, 0);
    return StatPair(static_cast<int32_t>(sum / count), static_cast<int32_t>(sum % count));
}

}  // namespace

void ComputeInkProfile(int32_t width, int32_t height, const uint8_t* bits, uint64_t firstCorner,
                       uint64_t lastCorner, uint16_t* counts, int profile) {
    // The corners unpack as signed values, so an area may start at a negative column or row; those
    // pixels are background and add nothing.
    const int32_t firstColumn = StatLow(firstCorner);
    const int32_t firstRow = StatHigh(firstCorner);
    const int32_t lastColumn = StatLow(lastCorner);
    const int32_t lastRow = StatHigh(lastCorner);
    if (counts == nullptr || lastRow < firstRow) return;
    const MonoView view(bits, width, height);
    // The 64-bit counters let the loops end even when the last row or column is the largest 32-bit
    // value. A last column before the first one leaves the inner loop empty.
    for (int64_t row = firstRow; row <= lastRow; ++row) {
        for (int64_t column = firstColumn; column <= lastColumn; ++column) {
            if (!view.Ink(column, row)) continue;
            // Any profile value other than kRowProfile counts by column. The index is relative to
            // the first corner, so counts[0] belongs to the first row or column of the area, not
            // of the image.
            if (profile == kRowProfile) {
                ++counts[row - firstRow];
            } else {
                ++counts[column - firstColumn];
            }
        }
    }
}

bool IsColumnEmpty(const base::BITMAPPTR& image, base::Rect16 rect, int column) {
    return ColumnEmpty(MonoView(image), rect, column);
}

bool IsRowEmpty(const base::BITMAPPTR& image, base::Rect16 rect, int row) {
    return RowEmpty(MonoView(image), rect, row);
}

void TrimRectToInk(const base::BITMAPPTR& image, base::Rect16* rect) {
    if (rect == nullptr) return;
    const MonoView view(image);
    // Every test below uses this untouched copy, so each edge is found independently of the others
    // and the order of the four searches does not matter. Each search stops at the opposite given
    // edge, so a blank rectangle with columns 2..5 comes back with left 5 and right 2.
    const base::Rect16 given = *rect;
    int left = given.left;
    while (left < given.right && ColumnEmpty(view, given, left)) ++left;
    int right = given.right;
    while (right > given.left && ColumnEmpty(view, given, right)) --right;
    int bottom = given.bottom;
    while (bottom < given.top && RowEmpty(view, given, bottom)) ++bottom;
    int top = given.top;
    while (top > given.bottom && RowEmpty(view, given, top)) --top;
    // Each value lies between two edges that were 16-bit already, so the narrowing loses nothing.
    rect->left = static_cast<int16_t>(left);
    rect->right = static_cast<int16_t>(right);
    rect->bottom = static_cast<int16_t>(bottom);
    rect->top = static_cast<int16_t>(top);
}

uint64_t AverageChildGap(const LayoutNode* node, int firstColumn, int lastColumn, SpaceNodes spaces) {
    // Computed in 64 bits so that extreme column arguments cannot overflow before the range check.
    const int64_t columns = int64_t{lastColumn} - firstColumn + 1;
    if (node == nullptr || columns <= 0 || columns > kMaxGapColumns) return StatPair(0, 0);
    // The trailing () clears the marks; a column left at 0 is uncovered.
    std::unique_ptr<uint16_t[]> covered(new (std::nothrow) uint16_t[columns]());
    if (!covered) return StatPair(0, 0);

    for (const LayoutNode* child = node->firstChild; child; child = child->next) {
        if (spaces == SpaceNodes::kSkip && child->kind == kKindSpace) continue;
        // A child that crosses either end of the range is left out whole, which also keeps every
        // index into covered within bounds.
        if (child->box.left < firstColumn || child->box.right > lastColumn) continue;
        // The right column stays uncovered so that a run equals next left - right: a child at
        // 10..19 followed by one at 22 leaves columns 19, 20 and 21, a gap of 3.
        for (int x = child->box.left; x < child->box.right; ++x) covered[x - firstColumn] = 1;
    }

    // Alternate covered and uncovered runs; every uncovered run that follows
    // (possibly empty at the end) is one gap.
    int64_t sum = 0;
    int64_t count = 0;
    int64_t i = 0;
    // With columns 0..9 and children at 0..4 and 7..9, the uncovered runs are 4..6 and 9, so sum
    // is 4, count is 2 and the result is (2, 0).
    while (i < columns) {
        while (i < columns && covered[i]) ++i;
        int64_t run = 0;
        while (i < columns && !covered[i]) {
            ++run;
            ++i;
        }
        sum += run;
        ++count;
    }
    // At least one column exists here, so the outer loop ran and count is not 0.
    return StatPair(static_cast<int32_t>(sum / count), static_cast<int32_t>(sum % count));
}

uint64_t AverageCharSize(const LayoutNode* line, BoxSpan span) {
    if (line == nullptr || line->firstChild == nullptr) return StatPair(1, 1);
    // For a box at 3..7 the inclusive form gives 5 and the absolute form 4; the absolute form also
    // accepts exchanged edges.
    auto width = [span](const base::Rect16& b) {
        return span == BoxSpan::kAbsolute ? std::abs(b.right - b.left) : Width(b);
    };
    auto height = [span](const base::Rect16& b) {
        return span == BoxSpan::kAbsolute ? std::abs(b.top - b.bottom) : Height(b);
    };
    const int lineHeight = height(line->box);
    int64_t widthSum = 0;
    int64_t heightSum = 0;
    int64_t count = 0;
    for (const LayoutNode* ch = line->firstChild; ch; ch = ch->next) {
        widthSum += std::min(width(ch->box), lineHeight);
        heightSum += height(ch->box);
        ++count;
    }
    // Both halves are means here, not a mean and its remainder; the remainders are dropped.
    return StatPair(static_cast<int32_t>(widthSum / count), static_cast<int32_t>(heightSum / count));
}

int MeanSmallGap(const LayoutNode* node, int limit) {
    if (node == nullptr) return kNoSmallGap;
    int64_t sum = 0;
    int64_t count = 0;
    for (const LayoutNode* ch = node->firstChild; ch && ch->next; ch = ch->next) {
        const int gap = ch->next->box.left - ch->box.right;
        // Only the test treats an overlap as 0; the sum takes the negative gap itself. With limit
        // 10, gaps of 4, -2 and 15 give sum 2 over 2 pairs and a mean of 1. A limit of 0 or less
        // admits no pair.
        if (std::max(gap, 0) >= limit) continue;
        sum += gap;
        ++count;
    }
    if (count == 0) return kNoSmallGap;
    const int64_t mean = sum / count;
    // limit / 2 is an integer division: with limit 9 a mean of 3 is returned, while 4 gives
    // kNoSmallGap. A negative mean passes as it is.
    return mean < limit / 2 ? static_cast<int>(mean) : kNoSmallGap;
}

uint64_t MeanCharWidth(const LayoutTree* tree) {
    int64_t sum = 0;
    int64_t count = 0;
    ForEachLine(tree, [&](const LayoutNode& line) {
        for (const LayoutNode* ch = line.firstChild; ch; ch = ch->next) {
            // A skipped character adds to neither sum nor count, so a tree holding only such
            // characters yields kNothingCounted.
            if (SkippedByMeanWidth(FirstCode(*ch))) continue;
            sum += Width(ch->box);
            ++count;
        }
    });
    return MeanOf(sum, count);
}

uint64_t MeanCharHeight(const LayoutTree* tree) {
    int64_t sum = 0;
    int64_t count = 0;
    ForEachLine(tree, [&](const LayoutNode& line) {
        for (const LayoutNode* ch = line.firstChild; ch; ch = ch->next) {
            if (SkippedByMeanHeight(FirstCode(*ch))) continue;
            sum += Height(ch->box);
            ++count;
        }
    });
    return MeanOf(sum, count);
}

uint64_t MeanCharGap(const LayoutTree* tree, int vertical) {
    int64_t sum = 0;
    int64_t count = 0;
    ForEachLine(tree, [&](const LayoutNode& line) {
        for (const LayoutNode* ch = line.firstChild; ch && ch->next; ch = ch->next) {
            const LayoutNode* next = ch->next;
            // The space is among the small marks, so where a space node parts two words neither of
            // its pairs is measured and word gaps stay out of the mean.
            if (IsSmallMark(FirstCode(*ch)) || IsSmallMark(FirstCode(*next))) continue;
            const int gap = vertical ? next->box.top - ch->box.bottom : next->box.left - ch->box.right;
            // An overlapping pair still lowers the mean: gaps of 6, -3 and 4 give sum 10 over 3
            // pairs, returned as (3, 1).
            if (gap > 0) sum += gap;
            ++count;
        }
    });
    return MeanOf(sum, count);
}

uint64_t TallestAndWidest(const LayoutNode* node, int firstColumn, int lastColumn) {
    if (node == nullptr) return StatPair(0, 0);
    const int nodeHeight = Height(node->box);
    int widest = 0;
    int tallest = 0;
    for (const LayoutNode* ch = node->firstChild; ch; ch = ch->next) {
        // Choosing by centre keeps a character that straddles an end of the range if its middle
        // lies inside; left 10 and right 15 give centre 12.
        const int centre = (ch->box.left + ch->box.right) / 2;
        if (centre < firstColumn || centre > lastColumn) continue;
        widest = std::max(widest, std::min(Width(ch->box), nodeHeight));
        tallest = std::max(tallest, Height(ch->box));
    }
    // The width goes in the low half and the height in the high half, the reverse of the order in
    // the function's name.
    return StatPair(widest, tallest);
}

void SortLinesForReading(LayoutTree* tree, int orderCode) {
    ForEachLine(tree, [orderCode](LayoutNode& line) {
        bool descending = false;
        // Code 2 reverses both line types, code 3 only horizontal lines and code 1 only vertical
        // ones. A line of another type keeps the ascending order.
        if (line.lineType == layout::kLineTypeHorizontal) descending = orderCode == 2 || orderCode == 3;
        if (line.lineType == layout::kLineTypeVertical) descending = orderCode == 1 || orderCode == 2;
        layout::LayoutNodeSortChildrenByLeft(&line, descending ? 0 : 1);
    });
}

bool CreateEmptyMonoImage(base::BITMAPPTR* image, int32_t width, int32_t height) {
    if (image == nullptr) return false;
    return base::CreateDib(image, width, height, 1, base::kEngineResolution, base::kEngineResolution);
}

}  // namespace lexiscope::postprocess
