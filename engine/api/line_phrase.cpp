// Line and phrase at the point: the three line finders over the layout tree
// found in the cut around the point, and the pickers that recognise the chosen
// line and write the word (or phrase) at the point into the PhraseBuffer.
#include "engine/api/line_phrase.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/code_tables.h"
#include "engine/base/engine_state.h"
#include "engine/base/languages.h"
#include "engine/base/letter_case.h"
#include "engine/base/malloc_block.h"
#include "engine/postprocess/post_process.h"
#include "engine/words/base_forms.h"

namespace lexiscope::api {
namespace {

using layout::LayoutNode;
using layout::LayoutTree;
using base::Rect16;

constexpr int kNoCharDistance = 9999;
constexpr uint16_t kSpace = 0x20;
constexpr uint16_t kApostrophe = 0x27;
constexpr uint16_t kHyphen = 0x2D;
// Pen finder thresholds (pixels).
constexpr int kPenTallChar = 14;        // top - bottom at least this: a tall character
constexpr int kPenMinLineSide = 14;     // lines smaller than this across or along are skipped
constexpr int kPenLineReach = 59;       // the point may lie this far beyond a line's ends
constexpr int kPenNearChars = 100;      // characters within this of the point are near it
constexpr int kPenMaxCharGap = 60;      // largest gap between the point and its character
constexpr int kPenMarkSlack = 4;        // the chosen character sits at most this above the mark
constexpr int kPenWideLine = 300;       // a line this wide keeps its pen-mark acceptance

// Record lists carry no length; the walks over them stop at this sentinel. All five fields must
// match, so a record with a count of 0 but a real box does not end the list.
bool IsEndRecord(const LineRecord& r) {
    return r.count == 0 && r.left == -1 && r.top == -1 && r.right == -1 && r.bottom == -1;
}

int32_t ImageHeight(const base::BITMAPPTR& image) { return image.header ? image.header->height : 0; }
int32_t ImageWidth(const base::BITMAPPTR& image) { return image.header ? image.header->width : 0; }

bool HoldsAlong(const LayoutNode* ch, int along) { return ch->box.left <= along && along <= ch->box.right; }

// How far across lies outside the character's bottom-top extent.
int AcrossDistance(const LayoutNode* ch, int across) {
    // Boxes are y-up, so top is the larger value. For bottom 10 and top 20, a point at 25 gives 5
    // and one at 4 gives 6. Level with the character the result is zero or negative (15 gives -5),
    // which ranks a neighbour at the point's own height ahead of characters above or below it.
    return across - ch->box.top > 0 ? across - ch->box.top : ch->box.bottom - across;
}

// Shared body of FindLineAtPoint (near false) and FindLineNearPoint (near true).
int FindLine(const LayoutTree* tree, int x, int y, const base::BITMAPPTR& image, bool near) {
    // Scans the lines of all blocks and returns a running index counted across blocks. A point
    // inside a character box wins outright; otherwise lines compete on distance, with lines whose
    // own box holds the point going first. A null tree and a tree without blocks give two
    // different status codes.
    if (tree == nullptr) return base::kStatusInvalid;
    if (tree->firstBlock == nullptr) return base::kStatusNoLine;
    const int H = ImageHeight(image);
    int best = base::kStatusNoLine, bestDistance = kFarDistance, index = 0;
    bool bestHolds = false;  // the best line's own box holds the point
    for (const LayoutNode* block = tree->firstBlock; block != nullptr; block = block->next) {
        // The index advances in the loop header, so lines skipped by continue are still counted
        // and the result keeps matching the position in the tree.
        for (const LayoutNode* line = block->firstChild; line != nullptr; line = line->next, ++index) {
            const bool vertical = layout::IsVertical(*line);
            const int along = vertical ? y : x;
            // Request points are y-down and layout boxes y-up, so for horizontal lines the row is
            // flipped: with H = 100, y = 10 becomes 89. Vertical lines keep their run in left and
            // right, so y goes along them and x across, both unflipped.
            const int across = vertical ? x : H - 1 - y;
            base::Rect16 box = line->box;
            const int lineHeight = box.top - box.bottom + 1;
            const bool holds = box.left <= along && along <= box.right && box.bottom <= across && across <= box.top;
            int left = box.left, right = box.right, top = box.top, bottom = box.bottom;
            // Near mode widens the box by one line height on all four sides. A line from bottom 40
            // to top 59 is 20 high and so accepts points from 20 to 79 across.
            if (near) {
                left -= lineHeight;
                right += lineHeight;
                top += lineHeight;
                bottom -= lineHeight;
            }
            if (along < left || along > right || across < bottom || across > top) continue;

            int distance = kFarDistance;
            const LayoutNode* ch = line->firstChild;
            if (ch != nullptr) {
                // A letter and its accent or dot are nodes of their own that
                // both hold the point's column; the walk ends on whichever
                // starts further right. The line's distance is that of the
                // nearest of them, so that a point just under an accented
                // letter is not measured from the accent above it.
                int holding = kFarDistance;
                // Moves on while the next character still starts at or before the point, so the
                // children must be sorted by their left edge. It ends on the last character that
                // starts there, or on the first one if the point lies before the line.
                for (;;) {
                    if (HoldsAlong(ch, along)) {
                        if (ch->box.bottom <= across && across <= ch->box.top) return index;
                        holding = std::min(holding, AcrossDistance(ch, across));
                    }
                    if (ch->next != nullptr && ch->next->box.left <= along) ch = ch->next;
                    else break;
                }
                const LayoutNode* X = ch;
                if (!HoldsAlong(ch, along) && ch->next != nullptr) {
                    const LayoutNode* nx = ch->next;
                    // Near mode compares the gaps that face the point, the other mode the far
                    // edges. With characters at 0..10 and 16..40 and a point at 14, near mode
                    // takes the second (2 against 4), while the other keeps the first (26 against
                    // 14).
                    const bool takeNext = near ? (nx->box.left - along) < (along - ch->box.right)
                                               : (nx->box.right - along) < (along - ch->box.left);
                    if (takeNext) X = nx;
                }
                bool tooFar = false;
                if (near && !HoldsAlong(X, along)) {
                    // A point beyond the character is measured from its closer edge. At a line
                    // height or more away the line keeps kFarDistance and cannot win, even though
                    // the widened box let it in.
                    const int edge = std::abs(along - X->box.left) < std::abs(along - X->box.right) ? X->box.left
                                                                                                    : X->box.right;
                    tooFar = std::abs(along - edge) >= lineHeight;
                }
                if (holding < kFarDistance) distance = holding;
                else if (!tooFar) distance = AcrossDistance(X, across);
            }
            // A line whose own box holds the point beats one whose box does
            // not (a point over the short letters of its line, below a
            // descender of the line above); between two alike the nearer
            // wins and ties keep the earlier line.
            const bool better = distance < kFarDistance && (holds != bestHolds ? holds : distance < bestDistance);
            if (better) {
                best = index;
                bestDistance = distance;
                bestHolds = holds;
            }
        }
    }
    return best;
}

// Applies fn to the box of every node of the tree.
template <class Fn>
void ForEachNode(LayoutTree* tree, Fn fn) {
    // A node's box is handed to fn before its children are visited, and the next link is read
    // after fn returns. So fn may change boxes but must leave the links alone.
    for (LayoutNode* block = tree->firstBlock; block != nullptr; block = block->next) {
        fn(block);
        for (LayoutNode* line = block->firstChild; line != nullptr; line = line->next) {
            fn(line);
            for (LayoutNode* ch = line->firstChild; ch != nullptr; ch = ch->next) fn(ch);
        }
    }
}

// Needed after each ReflectRect16 pass, which reverses the order along the line. The character
// walks stop at the first left edge beyond the point and would end early on an unsorted list.
void SortAllLines(LayoutTree* tree) {
    for (LayoutNode* block = tree->firstBlock; block != nullptr; block = block->next)
        for (LayoutNode* line = block->firstChild; line != nullptr; line = line->next)
            layout::LayoutTreeSortChildren(line, 1);
}

// Height and Width are edge differences, one less than the pixel count, which is why callers add 1
// where they want pixels. A box from 10 to 23 gives 13 but covers 14 rows.
int Height(const LayoutNode* n) { return n->box.top - n->box.bottom; }
int Width(const LayoutNode* n) { return n->box.right - n->box.left; }
int EdgeDistance(const LayoutNode* n, int along) {
    return std::min(std::abs(along - n->box.left), std::abs(along - n->box.right));
}
// One edge closer than 100 pixels is enough; at exactly 100 the character counts as away from the
// point.
bool NearPoint(const LayoutNode* n, int along) {
    return std::abs(n->box.left - along) < kPenNearChars || std::abs(n->box.right - along) < kPenNearChars;
}

// Integer mean, rounded down for the positive heights added here: 14, 15 and 15 give 14. An empty
// mean gives 0, which PickPenLineAtPoint reads as "not measured", not as a height.
struct Mean {
    int64_t sum = 0;
    int count = 0;
    void Add(int v) {
        sum += v;
        ++count;
    }
    int Value() const { return count ? static_cast<int>(sum / count) : 0; }
};

// Resets the tree's scratch cursor to the start of its scratch area. The tree
// is the head of a line-finder buffer.
void ResetScratchCursor(LayoutTree* tree) {
    // The cast holds only for a tree that is the head of a LineFinderBuffer. With a tree allocated
    // on its own the cursor would be written outside it.
    auto* buffer = reinterpret_cast<layout::LineFinderBuffer*>(tree);
    const uintptr_t start = reinterpret_cast<uintptr_t>(buffer->scratch) & ~uintptr_t(3);
    buffer->scratchCursor = reinterpret_cast<uint8_t*>(start);
}

// A word cut out of the line records.
struct Word {
    // One unit more than the records of a line: ExtractWordAt stores at most one unit for each
    // record and then a closing 0.
    uint16_t text[kPickerLineRecords + 1];
    int length = 0;
    base::Rect16 box{};
    // Index of the word's first record; next is the record at which the search stopped, and is
    // where the search for the following word starts.
    int first = 0;
    int next = 0;
};

// The boxes are y-up, so the common box takes the larger top and the smaller bottom. Record boxes
// are y-down and must be converted before they come here.
base::Rect16 Union(base::Rect16 a, base::Rect16 b) {
    return base::Rect16{std::min(a.left, b.left), std::max(a.top, b.top), std::max(a.right, b.right),
                  std::min(a.bottom, b.bottom)};
}

// Top-down box of a y-up word box, halved to the caller's scale when the
// analysed image was interpolated.
base::PhraseBox ToPhraseBox(base::Rect16 box, int H, int interpolation) {
    int left = box.left, right = box.right;
    // Flips the rows to top-down: with H = 100, top 79 and bottom 60 become 20 and 39. If the
    // image was interpolated these are halved to 10 and 19, matching the caller's coordinates.
    uint16_t top = static_cast<uint16_t>(H - 1 - box.top), bottom = static_cast<uint16_t>(H - 1 - box.bottom);
    if (interpolation > 0) {
        left /= 2;
        right /= 2;
        top = static_cast<uint16_t>(top >> 1);
        bottom = static_cast<uint16_t>(bottom >> 1);
    }
    return base::PhraseBox{static_cast<uint16_t>(left), top, static_cast<uint16_t>(right), bottom};
}

// Writes the word W1 and the phrase that starts with it (word mode).
void WriteWordRecords(const LineRecord* records, int H, int language, int maxGap, const Word& w1, int interpolation,
                      uint16_t* buffer, int32_t capacity, base::FirstWordRect* firstWord) {
    // The two following words live on the heap because each holds text for a whole line of
    // records. Both start with length 0, so a word that was not looked for reads the same as one
    // that was not found.
    auto w2 = std::make_unique<Word>();
    auto w3 = std::make_unique<Word>();
    w2->length = ExtractWordAt(H, language, maxGap, records, w1.next, w2->text, &w2->box, &w2->first, &w2->next);
    // A third word is looked for only when the first or second is a single character, since such a
    // word is too short to make a phrase alone.
    if (w2->length > 0 && (w1.length == 1 || w2->length == 1))
        w3->length = ExtractWordAt(H, language, maxGap, records, w2->next, w3->text, &w3->box, &w3->first, &w3->next);

    // Texts: at most three words of 512 units and two spaces each.
    std::unique_ptr<uint16_t[]> first(new uint16_t[3 * (kPickerLineRecords + 2)]);
    std::unique_ptr<uint16_t[]> second(new uint16_t[3 * (kPickerLineRecords + 2)]);
    int firstLength = 0;
    auto append = [](uint16_t* dst, int& n, const Word& w) {
        for (int i = 0; i < w.length; ++i) dst[n++] = w.text[i];
    };
    append(first.get(), firstLength, w1);
    base::Rect16 firstBox = w1.box;
    // A one-character word takes its follower into the first record. "a big dog" gives "a big" and
    // then "a big dog"; if nothing follows "big", only the first record is written.
    const bool firstHoldsW2 = w1.length == 1 && w2->length > 0;
    if (firstHoldsW2) {
        first[firstLength++] = kSpace;
        append(first.get(), firstLength, *w2);
        firstBox = Union(firstBox, w2->box);
    }

    int secondLength = 0;
    bool hasSecond = false;
    base::Rect16 partBox{};
    // The second text starts as a copy of the first, so the phrase record begins with the first
    // record's exact text. SpellTouchingLettersApart relies on this when it replaces the same
    // prefix in both.
    std::copy(first.get(), first.get() + firstLength, second.get());
    secondLength = firstLength;
    if (firstHoldsW2) {
        if (w3->length > 0) {
            second[secondLength++] = kSpace;
            append(second.get(), secondLength, *w3);
            partBox = w3->box;
            hasSecond = true;
        }
    } else if (w2->length == 1 && w3->length > 0) {
        // A one-character second word does not end the phrase: "look a word" gives "look" and
        // "look a word". The box of the added part then covers both words.
        second[secondLength++] = kSpace;
        append(second.get(), secondLength, *w2);
        second[secondLength++] = kSpace;
        append(second.get(), secondLength, *w3);
        partBox = Union(w2->box, w3->box);
        hasSecond = true;
    } else if (w2->length > 0) {
        // Also reached when the second word is one character and no third follows, so "plan B"
        // still gives "plan" and "plan B".
        second[secondLength++] = kSpace;
        append(second.get(), secondLength, *w2);
        partBox = w2->box;
        hasSecond = true;
    }

    base::PhraseBufferWriter writer(buffer, capacity);
    const base::PhraseBox firstPhraseBox = ToPhraseBox(firstBox, H, interpolation);
    writer.Append(firstPhraseBox, first.get(), firstLength);
    if (hasSecond) writer.Append(ToPhraseBox(Union(firstBox, partBox), H, interpolation), second.get(), secondLength);
    // This optional copy of the first record's box covers two words when the first record does. It
    // is flipped and halved as in ToPhraseBox, but left and right are not cut to 16 bits.
    if (firstWord != nullptr) {
        int left = firstBox.left, right = firstBox.right;
        uint16_t top = static_cast<uint16_t>(H - 1 - firstBox.top), bottom = static_cast<uint16_t>(H - 1 - firstBox.bottom);
        if (interpolation > 0) {
            left /= 2;
            right /= 2;
            top = static_cast<uint16_t>(top >> 1);
            bottom = static_cast<uint16_t>(bottom >> 1);
        }
        *firstWord = base::FirstWordRect{left, top, right, bottom};
    }
}

// Span mode: the letters of the records overlapping x..x2 as one record.
base::EngineStatus WriteSpanRecord(const LineRecord* records, int language, int x, int x2, int interpolation,
                                   uint16_t* buffer, int32_t capacity) {
    int start = -1, count = 0;
    for (int i = 0; !IsEndRecord(records[i]); ++i) {
        const LineRecord& r = records[i];
        const int overlap = std::min(x2, r.right) - std::max(x, r.left);
        // Takes a record when the shared columns are more than half of the narrower of the two
        // extents. For the span 10..50 a record at 40..59 shares 11 columns and 22 > 20 passes;
        // one at 42..61 shares 9 and 18 fails.
        const bool enough = 2 * (overlap + 1) > std::min(x2 - x, r.right - r.left) + 1;
        if (enough) {
            if (start < 0) start = i;
            ++count;
        } else if (r.left > x2) {
            // Records run left to right here, so once one starts beyond the span no later one can
            // overlap it.
            break;
        }
    }
    if (count == 0) return base::kStatusNothingRecognised;

    std::unique_ptr<uint16_t[]> text(new uint16_t[kPickerLineRecords + 1]);
    int length = 0;
    bool lastKeptLetter = false;
    // Record boxes are y-down, unlike layout boxes, so the top is the minimum and the bottom the
    // maximum. The extremes are replaced by the first kept character, which has to be a letter.
    int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    for (int i = start; i < start + count; ++i) {
        const LineRecord& r = records[i];
        const uint16_t c = r.candidates[0];
        bool keep = false;
        if (IsLetterForLanguage(c, language)) {
            keep = true;
        } else if ((c == kSpace || c == kHyphen) && lastKeptLetter) {
            // A space or hyphen is kept only straight after a kept letter and with another letter
            // still to come. "well-" loses its hyphen, and "a - b" becomes "a b" because the
            // hyphen follows a kept space. Digits and other marks are dropped.
            for (int j = i + 1; j < start + count && !keep; ++j)
                keep = IsLetterForLanguage(records[j].candidates[0], language) != 0;
        }
        if (!keep) continue;
        text[length++] = c;
        lastKeptLetter = IsLetterForLanguage(c, language) != 0;
        if (c != kSpace) {
            left = std::min(left, r.left);
            top = std::min(top, r.top);
            right = std::max(right, r.right);
            bottom = std::max(bottom, r.bottom);
        }
    }
    // A single letter counts as nothing recognised. This return also covers an empty text, whose
    // box would still hold the starting extremes.
    if (length < 2) return base::kStatusNothingRecognised;
    if (interpolation > 0) {
        left /= 2;
        right /= 2;
        top = static_cast<uint16_t>(top) >> 1;
        bottom = static_cast<uint16_t>(bottom) >> 1;
    }
    base::PhraseBufferWriter writer(buffer, capacity);
    writer.Append(base::PhraseBox{static_cast<uint16_t>(left), static_cast<uint16_t>(top), static_cast<uint16_t>(right),
                            static_cast<uint16_t>(bottom)},
                  text.get(), length);
    return base::kStatusOk;
}

}  // namespace

int FindLineAtPoint(const LayoutTree* tree, int x, int y, const base::BITMAPPTR& image) {
    return FindLine(tree, x, y, image, false);
}

int FindLineNearPoint(const LayoutTree* tree, int x, int y, const base::BITMAPPTR& image) {
    return FindLine(tree, x, y, image, true);
}

void ReflectRect16(int width, int height, base::Rect16& rect, int angle) {
    // The old sides are copied first because rect is overwritten as a whole. The 90 step with (W,
    // H) is undone by the 270 step with (H, W): for 200 by 100, left 10, right 29, bottom 40, top
    // 59 becomes 70, 89, 140, 159, and then the first values again.
    const int l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    if (angle == 270) {
        rect = base::Rect16{static_cast<int16_t>(width - 1 - r), static_cast<int16_t>(height - 1 - b),
                      static_cast<int16_t>(width - 1 - l), static_cast<int16_t>(height - 1 - t)};
    } else if (angle == 90) {
        rect = base::Rect16{static_cast<int16_t>(height - 1 - r), static_cast<int16_t>(width - 1 - b),
                      static_cast<int16_t>(height - 1 - l), static_cast<int16_t>(width - 1 - t)};
    }
    // Runs for every angle, so callers get left <= right and bottom <= top even when the rectangle
    // came in with its sides exchanged.
    if (rect.left > rect.right) std::swap(rect.left, rect.right);
    if (rect.bottom > rect.top) std::swap(rect.top, rect.bottom);
}

// All four edges count as inside. The y given must be y-up like the rectangle, not a row counted
// from the top.
int PointInRect16(base::Rect16 rect, int x, int y) {
    return rect.left <= x && x <= rect.right && rect.bottom <= y && y <= rect.top ? 1 : 0;
}

int PickPenLineAtPoint(LayoutTree* tree, int direction, int& x, int& y, base::ModeMask mode, const base::BITMAPPTR& image,
                       const image::PenMarkRect& mark) {
    if (tree == nullptr) return base::kStatusInvalid;
    const int language = base::ModeLanguage(mode);
    // Right-to-left languages skip the pen rules, and the mark is not consulted for them.
    if (base::IsRightToLeftReading(language)) return FindLineNearPoint(tree, x, y, image);
    const int W = ImageWidth(image), H = ImageHeight(image);
    const bool vertical = direction == 32;
    const bool reflect = vertical && !base::ModeIsLeftHand(mode);
    if (reflect) {
        ForEachNode(tree, [&](LayoutNode* n) { ReflectRect16(W, H, n->box, 90); });
        SortAllLines(tree);
    }
    const int along = vertical ? y : x;
    const int topLimit = vertical ? W : H, rightLimit = vertical ? H : W;
    // A negative left edge means that no pen mark was found; the acceptance test further down then
    // uses sizes alone.
    const bool markFound = mark.left >= 0;

    // Typical character height over the frame, refined once.
    auto inside = [&](const LayoutNode* c) {
        // A character touching the frame may be cut off there, so its height is left out of the
        // tall mean. It still counts in the mean of all, which is the fallback when no tall
        // character qualifies.
        return c->box.left > 0 && c->box.bottom > 0 && c->box.top < topLimit && c->box.right < rightLimit;
    };
    auto typical = [&](auto accept) {
        Mean tall, all;
        ForEachNode(tree, [&](LayoutNode* n) {
            if (n->kind != layout::kKindChar || !accept(n)) return;
            all.Add(Height(n) + 1);
            if (Height(n) >= kPenTallChar && inside(n)) tall.Add(Height(n) + 1);
        });
        return std::pair<int, int>{tall.count ? tall.Value() : all.Value(), all.count};
    };
    int g = typical([](const LayoutNode*) { return true; }).first;
    {
        const int g0 = g;
        const auto refined = typical([g0](const LayoutNode* n) {
            const int h = Height(n) + 1;
            // The second pass keeps heights above half and below twice the first estimate, so
            // specks and merged blobs no longer pull it. For g0 = 20 that is 11 to 39 pixels.
            return g0 < 2 * h && h < 2 * g0;
        });
        // If the second pass accepted nothing, the first estimate stands instead of dropping to 0.
        if (refined.second > 0) g = refined.first;
    }

    int result = base::kStatusNoLine, index = 0, chosenHeight = 0;
    const LayoutNode* chosen = nullptr;
    for (LayoutNode* block = tree->firstBlock; block != nullptr; block = block->next) {
        for (LayoutNode* line = block->firstChild; line != nullptr; line = line->next, ++index) {
            if (Height(line) < kPenMinLineSide || Width(line) < kPenMinLineSide) continue;
            if (along < line->box.left - kPenLineReach || along > line->box.right + kPenLineReach) continue;
            if (line->firstChild == nullptr) continue;

            bool near = false;
            // near means that a character close to the point has its bottom no more than 2 above
            // the mark's top edge. The cheaper test on the line box, with a slack of 3, spares the
            // walk over lines that lie clear of the mark.
            if (markFound && line->box.bottom - 3 <= mark.top) {
                for (const LayoutNode* c = line->firstChild; c != nullptr && !near; c = c->next)
                    near = NearPoint(c, along) && c->box.bottom - 2 <= mark.top;
            }
            Mean tallMean, allMean;
            for (const LayoutNode* c = line->firstChild; c != nullptr; c = c->next) {
                allMean.Add(Height(c) + 1);
                if (Height(c) >= kPenTallChar) tallMean.Add(Height(c) + 1);
            }
            // Typical character height of this line alone, from its tall characters if it has
            // some. It is compared with g, the typical height over the whole frame.
            const int t = tallMean.count ? tallMean.Value() : allMean.Value();
            // G is the height near the point and u the height away from it. Both stay 0 when the
            // line is not near the mark, and that 0 switches off the tests that use them below.
            int G = 0, u = 0;
            if (near) {
                Mean nearAll, nearTall, awayTall, awayAll;
                for (const LayoutNode* c = line->firstChild; c != nullptr; c = c->next) {
                    const bool tall = Height(c) >= kPenTallChar;
                    if (NearPoint(c, along)) {
                        nearAll.Add(Height(c) + 1);
                        if (tall) nearTall.Add(Height(c) + 1);
                    } else {
                        if (tall) awayTall.Add(Height(c) + 1);
                        awayAll.Add(Height(c) + 1);
                    }
                }
                // The tall mean needs at least three tall characters that make up more than 60
                // percent of those near the point: 4 of 6 passes (40 > 36), 3 of 5 does not (30 >
                // 30).
                const bool useTall = nearTall.count >= 3 && 10 * nearTall.count > 6 * nearAll.count;
                G = useTall ? nearTall.Value() : nearAll.Value();
                // The characters away from the point are measured as those at it
                // are: when G holds the short ones too (accents, i-dots, small
                // letters), so does u. Held against the tall ones alone, the
                // line whose bar rectangle reaches it (a tilted pen edge) would
                // always look cut by the bar, and the line above be read.
                u = awayTall.count == 0 ? 0 : useTall ? awayTall.Value() : awayAll.Value();
            }

            // The character at the point.
            const LayoutNode* X = nullptr;
            for (const LayoutNode* c = line->firstChild; c != nullptr && X == nullptr; c = c->next)
                if (HoldsAlong(c, along)) X = c;
            // The point may miss its character by one typical height, but never by more than 60
            // pixels, however large the print.
            const int reach = std::min(t, kPenMaxCharGap);
            if (X == nullptr) {
                const LayoutNode* last = nullptr;
                // Finds the last character starting at or before the point. Its right neighbour is
                // taken only if its gap is strictly smaller, so a tie stays left; a point before
                // the whole line takes the first character.
                for (const LayoutNode* c = line->firstChild; c != nullptr && c->box.left <= along; c = c->next) last = c;
                if (last == nullptr) X = line->firstChild;
                else if (last->next != nullptr && (last->next->box.left - along) < (along - last->box.right)) X = last->next;
                else X = last;
                if (EdgeDistance(X, along) > reach) continue;
            }
            // True when both sides are under half the typical height, as with dots and commas. For
            // t = 20 a 9 by 9 character is small, but one that is 10 in either direction is not.
            auto smallBoth = [t](const LayoutNode* c) { return 2 * Height(c) + 2 < t && 2 * Width(c) + 2 < t; };
            if (smallBoth(X)) {
                // A small character at the point gives way to the nearest larger neighbour,
                // looking past runs of other small ones. The neighbour must be closer than reach,
                // and at equal distance the previous one wins.
                const LayoutNode* P = X->prev;
                while (P != nullptr && smallBoth(P)) P = P->prev;
                const LayoutNode* N = X->next;
                while (N != nullptr && smallBoth(N)) N = N->next;
                const int dP = P ? EdgeDistance(P, along) : kNoCharDistance;
                const int dN = N ? EdgeDistance(N, along) : kNoCharDistance;
                if (dP <= kNoCharDistance - 1 && dP <= dN && dP < reach) X = P;
                else if (dN <= kNoCharDistance - 1 && dN < dP && dN < reach) X = N;
            }
            // Once a line is chosen, another is considered only if its character reaches a smaller
            // bottom, which for horizontal lines means lower in the image. The result is therefore
            // the lowest accepted line, whatever the order of the blocks.
            if (chosen != nullptr && X->box.bottom >= chosen->box.bottom) continue;
            // Still small here means that no larger neighbour was within reach, so the line offers
            // only a speck at the point.
            if (smallBoth(X)) continue;
            bool accept;
            if (!markFound) {
                // Without a mark, the line must be at least half the frame's typical height. Its
                // character must also be narrower than three times its own height or three times
                // g, which keeps out ruled lines and bars.
                accept = 2 * t >= g && (Width(X) < 3 * Height(X) + 3 || Width(X) < 3 * g);
            } else {
                // With mark.top at 50 the character's bottom must be 46 or higher. Characters near
                // the point below 75 percent of those away from it reject the line as cut by the
                // bar: 14 against 20 fails, 15 passes. Then one of four must hold: a wide line
                // with u measured, no G, G of at least 70 percent of g, or a previous choice no
                // taller than 70 percent of g. Before the first choice chosenHeight is 0, so the
                // last one holds.
                accept = mark.top - X->box.bottom <= kPenMarkSlack && !(G > 0 && u > 0 && 100 * G < 75 * u) &&
                         ((u != 0 && Width(line) + 1 >= kPenWideLine) || G <= 0 || 10 * G >= 7 * g ||
                          10 * chosenHeight <= 7 * g);
            }
            if (accept) {
                result = index;
                chosen = X;
                chosenHeight = t;
            }
        }
    }
    // Restores boxes and order before returning, with the sides swapped to undo the first
    // reflection. FindLineNearPoint below and the pickers that receive this tree expect the
    // original coordinates.
    if (reflect) {
        ForEachNode(tree, [&](LayoutNode* n) { ReflectRect16(H, W, n->box, 270); });
        SortAllLines(tree);
    }
    // If no line passed the pen rules, the plain nearest-line search decides.
    return result >= 0 ? result : FindLineNearPoint(tree, x, y, image);
}

int ExtractWordAt(int imageHeight, int language, int maxGap, const LineRecord* records, int start, uint16_t* out,
                  base::Rect16* box, int* first, int* next) {
    const int H = imageHeight;
    // Left and bottom start above every coordinate of an image the engine reads
    // (sides up to 32,767), so the first letter always sets them.
    base::Rect16 b{INT16_MAX, 0, 0, INT16_MAX};
    // length counts consecutive records, because the word ends at the first one that does not
    // belong. That is why length > 0 makes records[i - 1] valid and length >= 2 makes records[i -
    // 2] valid.
    int length = 0, firstIndex = start;
    auto isLetter = [&](const LineRecord& r) { return !IsEndRecord(r) && IsLetterForLanguage(r.candidates[0], language); };
    // Largest hyphen gap allowed for a given letter gap: 1 gives 4 and 3 gives 6. With no second
    // letter on that side, kNoCharDistance makes the limit so large that only maxGap counts.
    auto limitOf = [](int gap) { return gap < 2 ? 4 : 2 * gap; };
    int i = start;
    for (; !IsEndRecord(records[i]); ++i) {
        const LineRecord& r = records[i];
        const uint16_t c = r.candidates[0];
        bool belongs = false;
        if (IsLetterForLanguage(c, language) || (c >= '0' && c <= '9')) {
            belongs = true;
        } else if (c == kApostrophe) {
            // An apostrophe belongs only inside a word: "don't" stays whole, while the mark
            // closing "dogs'" ends the word. Reading one record ahead is fine, since the end
            // record at the latest stands there.
            belongs = length > 0 && isLetter(records[i + 1]);
        } else if (c == kHyphen && length > 0 && isLetter(records[i - 1]) && isLetter(records[i + 1])) {
            // A hyphen joins only if it sits as tightly as the letters around it. With maxGap 5
            // and letter gaps of 1 the limit is 4 on each side, so a gap of 3 joins the parts and
            // a gap of 5 ends the word.
            const LineRecord& before = records[i - 1];
            const LineRecord& after = records[i + 1];
            const int gapBefore = r.left - before.right;
            const int gapAfter = after.left - r.right;
            const int lettersBefore = (length >= 2 && isLetter(records[i - 2])) ? before.left - records[i - 2].right
                                                                                 : kNoCharDistance;
            const int lettersAfter = isLetter(records[i + 2]) ? records[i + 2].left - after.right : kNoCharDistance;
            belongs = gapBefore <= maxGap && gapAfter <= maxGap && gapBefore <= limitOf(lettersBefore) &&
                      gapAfter <= limitOf(lettersAfter);
        }
        if (!belongs) {
            // Records before the first belonging one are skipped, so start may point at spaces or
            // marks. After it, the first one that does not belong ends the word, and its index is
            // returned in next.
            if (length > 0) break;
            continue;
        }
        if (length == 0) firstIndex = i;
        b.left = std::min<int16_t>(b.left, static_cast<int16_t>(r.left));
        // Turns the y-down record rows into the y-up rows of layout boxes. WriteWordRecords and
        // the row test in PickEuropeanPhraseAtPoint expect that direction.
        b.top = std::max<int16_t>(b.top, static_cast<int16_t>(H - 1 - r.top));
        b.right = std::max<int16_t>(b.right, static_cast<int16_t>(r.right));
        b.bottom = std::min<int16_t>(b.bottom, static_cast<int16_t>(H - 1 - r.bottom));
        out[length++] = c;
    }
    // The closing 0 is written even for an empty word, so out needs room for one unit more than
    // the longest word.
    out[length] = 0;
    if (box != nullptr) *box = b;
    if (first != nullptr) *first = firstIndex;
    if (next != nullptr) *next = i;
    return length;
}

bool IsSymbolBesideWord(uint16_t code, int language, bool beforeWord) {
    const uint16_t c = code;
    // Letters, digits and spaces are no symbols. What remains is judged by side: "(" is ordinary
    // before a word and a symbol after it, ")" the other way round, and quotes and dashes are
    // ordinary on both sides.
    if (IsLetterForLanguage(c, language) || (c >= '0' && c <= '9') || c == kSpace) return false;
    static constexpr char16_t kEitherSide[] = u"'\"-/.\u2013\u2014\u2018\u2019\u201C\u201D";
    static constexpr char16_t kBefore[] = u"([\u00A1\u00AB\u00BF\u201E";
    static constexpr char16_t kAfter[] = u",;:!?)]\u00BB\u2026";
    auto holds = [c](const char16_t* marks, size_t count) {
        return std::char_traits<char16_t>::find(marks, count, c) != nullptr;
    };
    // Subtracting 1 leaves out the literal's closing zero; otherwise a code of 0 would be found
    // among the ordinary marks.
    if (holds(kEitherSide, std::size(kEitherSide) - 1)) return false;
    return beforeWord ? !holds(kBefore, std::size(kBefore) - 1) : !holds(kAfter, std::size(kAfter) - 1);
}

namespace {

// Whether a word's letters are cased as words are: all small, all capitals,
// or one capital before small letters ("IlL" and "MFr" are not).
bool CasedAsAWord(int language, const uint16_t* text, int length) {
    int capitals = 0, smalls = 0;
    for (int i = 0; i < length; ++i) {
        const uint16_t code = base::UnicodeToCodePage(text[i], language);
        // Codes that do not fit one byte have no entry in the case conversion, so they neither
        // break nor confirm the pattern.
        if (code > 0xFF) continue;
        const auto b = static_cast<uint8_t>(code);
        // A capital is a letter that lower-casing changes. Digits and letters without case change
        // in neither direction and are ignored.
        const bool capital = base::ToLowerForLanguage(static_cast<uint16_t>(language), b) != b;
        const bool small = base::ToUpperForLanguage(static_cast<uint16_t>(language), b) != b;
        // "IlL" fails here, at the capital after a small letter, and "MFr" on the next line, at
        // the small letter after two capitals. A name such as "McDonald" fails here as well.
        if (capital && smalls > 0) return false;
        if (small && capitals > 1) return false;
        capitals += capital ? 1 : 0;
        smalls += small ? 1 : 0;
    }
    return true;
}

}  // namespace

int WordKnownAtPoint(base::ModeMask mode, const uint16_t* text, int length) {
    const int language = base::ModeLanguage(mode);
    // The answer -1 means the lists cannot judge the text, unlike 0 for a word they do not know.
    // SpellTouchingLettersApart acts only on 0, so the two must stay distinct.
    if (text == nullptr || length < 2 || length > kPickerLineRecords || base::IsCjkLanguage(language) ||
        base::HasWideWordList(language))
        return -1;
    // Odd casing is answered as unknown without asking the lists, so a lookup that ignores case
    // cannot vouch for a misread such as "IlL".
    if (!CasedAsAWord(language, text, length)) return 0;
    uint16_t word[kPickerLineRecords + 1];
    // The lookup gets a copy closed with 0, because Known passes slices from the middle of a
    // longer word that have no terminator of their own.
    std::copy(text, text + length, word);
    word[length] = 0;
    uint16_t form[words::kPrototypeWordMinCapacity];
    const int32_t found = words::GetPrototypeWord(static_cast<uint32_t>(mode), word, form,
                                                  words::kPrototypeWordMinCapacity, 0);
    return found < 0 ? -1 : (found > 0 ? 1 : 0);
}

namespace {

// A touching pair as read, and the letters it is written with apart.
struct TouchingLetters {
    std::u16string_view read;
    std::u16string_view apart;
};
// Each pair is tried from read to apart only: "govemment" can become "government", and "fann" can
// become "farm".
constexpr TouchingLetters kTouchingLetters[] = {{u"m", u"rn"}, {u"nn", u"rm"}};
// Words longer than this are not searched (each position asks the lists for
// every piece over it).
constexpr size_t kLongestSpelledWord = 32;

bool WrittenInLatinLetters(int language) {
    return language == base::kLanguageEnglish || base::IsWesternEuropean(language) ||
           language == base::kLanguageTurkish || base::IsCentralEuropean(language) ||
           language == base::kLanguageIndonesian || language == base::kLanguageMalay;
}

bool Known(base::ModeMask mode, const std::u16string& word, size_t from, size_t count) {
    // Both 0 and -1 count as not known here, so a piece the lists cannot judge never vouches for a
    // spelling.
    return WordKnownAtPoint(mode, reinterpret_cast<const uint16_t*>(word.data()) + from, static_cast<int>(count)) == 1;
}

// Letters of the longest piece of word over [from, from + count) that the
// lists know, of `least` letters or more; 0 when there is none.
int LongestKnownPieceOver(base::ModeMask mode, const std::u16string& word, size_t from, size_t count, size_t least) {
    const size_t n = word.size();
    // Lengths run downwards, so the first hit is the longest. The lower bound of 2 also ends the
    // loop before the unsigned length could wrap below 0.
    for (size_t length = n; length >= std::max(least, count) && length >= 2; --length) {
        // Earliest start from which a piece still reaches the end of the given letters, held at 0.
        // In "modern" with from = 4 and count = 2, a piece of 5 can only start at 1, giving
        // "odern".
        const size_t first = from + count > length ? from + count - length : 0;
        for (size_t start = first; start <= from && start + length <= n; ++start)
            if (Known(mode, word, start, length)) return static_cast<int>(length);
    }
    return 0;
}

struct KeptRecord {
    // The text is an own copy, so it stays valid while the buffer is rewritten at the end.
    base::PhraseBox box;
    std::u16string text;
};

}  // namespace

bool SpellTouchingLettersApart(base::ModeMask mode, uint16_t* buffer, int32_t capacity) {
    // True is returned only when the buffer has been rewritten; on every false path it keeps its
    // contents.
    if (buffer == nullptr || capacity <= 0 || !WrittenInLatinLetters(base::ModeLanguage(mode))) return false;
    std::vector<KeptRecord> records;
    base::PhraseBufferReader reader(buffer, capacity);
    base::PhraseRecordView view;
    while (reader.Next(&view))
        records.push_back({view.box, std::u16string(reinterpret_cast<const char16_t*>(view.text),
                                                    static_cast<size_t>(view.length))});
    if (records.empty()) return false;
    const std::u16string word = records[0].text;
    // Only the first record's text is judged, and it must be clearly unknown (0). Known words, and
    // texts the lists cannot judge, are left as read.
    if (word.size() < 3 || word.size() > kLongestSpelledWord ||
        WordKnownAtPoint(mode, reinterpret_cast<const uint16_t*>(word.data()), static_cast<int>(word.size())) != 0)
        return false;
    std::u16string best;
    int bestPiece = 0;
    for (const TouchingLetters& pair : kTouchingLetters) {
        // One place is changed at a time and each trial starts from the word as read. "govemment"
        // gives "government" from its first m and "govemrnent" from its second, and the trial with
        // the longest known piece is kept.
        for (size_t at = word.find(pair.read); at != std::u16string::npos; at = word.find(pair.read, at + 1)) {
            std::u16string apart = word;
            apart.replace(at, pair.read.size(), pair.apart);
            // Only a piece longer than the best so far is looked for.
            const int piece = LongestKnownPieceOver(mode, apart, at, pair.apart.size(),
                                                    static_cast<size_t>(std::max(kLeastVouchingPiece, bestPiece + 1)));
            if (piece == 0) continue;
            // Not where a known word at most one letter shorter holds the
            // letters as read.
            const int asRead = LongestKnownPieceOver(mode, word, at, pair.read.size(), 3);
            // Spelling the letters apart can itself add a letter, so one letter more proves
            // nothing. With a known piece of 5 as read, a piece of 6 is refused and one of 7
            // accepted.
            if (piece > asRead + 1) {
                bestPiece = piece;
                best = std::move(apart);
            }
        }
    }
    if (bestPiece == 0) return false;
    // The phrase record begins with the same word as the first record, so the correction is
    // applied to every record with that prefix. The boxes stay as they were, because only the
    // spelling changes.
    for (KeptRecord& record : records)
        if (record.text.compare(0, word.size(), word) == 0) record.text.replace(0, word.size(), best);
    // Written aside first: a stream whose longer text no longer fits is left
    // as it was.
    std::vector<uint16_t> written(static_cast<size_t>(capacity));
    base::PhraseBufferWriter writer(written.data(), capacity);
    for (const KeptRecord& record : records)
        if (!writer.Append(record.box, reinterpret_cast<const uint16_t*>(record.text.data()),
                           static_cast<int32_t>(record.text.size())))
            return false;
    // The extra unit carries over the end mark that follows the used part; without it a reader
    // would run on into what the buffer held before.
    std::copy(written.begin(), written.begin() + writer.used() + 1, buffer);
    return true;
}

bool MarksRunIntoLetters(const LineRecord* records, int first, int next, int language) {
    auto letter = [&](const LineRecord& r) { return IsLetterForLanguage(r.candidates[0], language); };
    auto mark = [&](const LineRecord& r) {
        const uint16_t c = r.candidates[0];
        return !letter(r) && !(c >= '0' && c <= '9') && c != kSpace;
    };
    auto alone = [](uint16_t c) {
        // One of these marks can stand between letters in ordinary text, as in "and/or", so alone
        // it is no sign of a misread. Two or more marks in a row are, whichever they are.
        static constexpr char16_t kBetweenLetters[] = u",.;:!?-'/\u2019";
        return std::char_traits<char16_t>::find(kBetweenLetters, std::size(kBetweenLetters) - 1, c) != nullptr;
    };
    // Walks over the marks behind the word and reports them only if a letter follows directly.
    // "foo|bar" and "foo.,bar" are reported after "foo", "foo.bar" is not; a space, a digit or the
    // end of the line stops the walk without a report.
    int after = next;
    while (!IsEndRecord(records[after]) && mark(records[after])) ++after;
    if (after > next && !IsEndRecord(records[after]) && letter(records[after]) &&
        (after - next > 1 || !alone(records[next].candidates[0])))
        return true;
    // The same test in front of the word. No end record stands before the first one, so the index
    // itself has to be checked against 0.
    int before = first - 1;
    while (before >= 0 && mark(records[before])) --before;
    return before >= 0 && before < first - 1 && letter(records[before]) &&
           (first - 1 - before > 1 || !alone(records[first - 1].candidates[0]));
}

base::EngineStatus PickEuropeanPhraseAtPoint(LayoutTree* tree, int lineIndex, const PointRequest& at,
                                             int interpolation, base::BITMAPPTR image, int* wordKnown) {
    // Set before the first return, so a caller reads "cannot judge" after any failure and also
    // after span mode, which does not look words up.
    if (wordKnown != nullptr) *wordKnown = -1;
    if (CheckPhraseOutput(at) != base::kStatusOk) return base::kStatusInvalid;
    const int x = at.x, x2 = at.x2, y = at.y;
    const base::ModeMask mode = at.mode;
    uint16_t* const buffer = at.buffer;
    const int32_t capacity = at.capacity;
    // Written once the output has been checked, so each later failure leaves an empty phrase list
    // and not the result of an earlier call.
    buffer[0] = base::kPhraseBufferEnd;
    if (tree == nullptr) return base::kStatusInvalid;
    const int language = base::ModeLanguage(mode);
    if (base::IsCjkLanguage(language)) return base::kStatusNoResources;
    LayoutNode* line = FindLineByIndex(tree, lineIndex);
    if (line == nullptr) return base::kStatusNoLine;
    base::MallocPtr<LineRecord> recordBlock(
        static_cast<LineRecord*>(std::calloc(kPickerLineRecords, sizeof(LineRecord))));
    if (!recordBlock) return base::kStatusInvalid;
    LineRecord* records = recordBlock.get();
    const base::EngineStatus rc = RecognizeLine(tree, line, mode, records, kPickerLineRecords, image);
    if (rc < 0) return rc;
    const int H = ImageHeight(image);

    // An x2 at or beyond x selects span mode, which joins the letters between the two and skips
    // the word search. A near-point request therefore has to carry an x2 below x to get past this
    // test.
    if (x2 >= x) {
        const base::EngineStatus span = WriteSpanRecord(records, language, x, x2, interpolation, buffer, capacity);
        return span < 0 ? span : rc;
    }

    ResetScratchCursor(tree);
    // The narrowest space on the line shows how tight its word gaps are, and the hyphen limit is
    // taken from it: a space of 10 gives 8, one of 2 gives the minimum of 2. Without spaces the
    // start value gives 7999, so the letter gaps alone decide.
    int narrowest = kNoCharDistance;
    for (int i = 0; !IsEndRecord(records[i]); ++i)
        if (records[i].candidates[0] == kSpace)
            narrowest = std::min(narrowest, std::max(0, records[i].right - records[i].left));
    const int maxGap = 4 * narrowest < 10 ? 2 : narrowest * 4 / 5;
    if (IsEndRecord(records[0])) return base::kStatusNothingRecognised;

    const bool nearMode = x2 == kNearPointX2;
    const bool arabic = language == base::kLanguageArabic;
    const int lineHeight = line->box.top - line->box.bottom + 1;
    auto word = std::make_unique<Word>();
    int start = 0;
    for (;;) {
        word->length = ExtractWordAt(H, language, maxGap, records, start, word->text, &word->box, &word->first,
                                     &word->next);
        if (word->length == 0) return base::kStatusNothingRecognised;
        // The next search starts where this one stopped. A found word used at least one record, so
        // every round moves forward and the loop ends at the end record at the latest.
        start = word->next;
        const base::Rect16& b = word->box;
        // after means beyond the point in reading order. Arabic records run from right to left, so
        // there the sides are exchanged in this and the distance tests below.
        const bool after = arabic ? b.right < x : b.left > x;
        const bool holds = b.left <= x && x <= b.right;
        if (after) {
            const int distance = arabic ? x - b.right : b.left - x;
            // The words come in reading order, so once one lies beyond the point no later one can
            // hold it. Only near mode still takes it, if it is less than a line height away.
            if (!nearMode || distance >= lineHeight) return base::kStatusNothingRecognised;
            break;  // near mode: a word just after the point
        }
        if (nearMode) {
            if (holds) break;
            const int distance = arabic ? b.left - x : x - b.right;
            // Stays at 9999 behind the last word of the line, so that word is then limited by its
            // own distance alone.
            int toNextLetter = kNoCharDistance;
            for (int i = word->next; !IsEndRecord(records[i]); ++i) {
                if (IsLetterForLanguage(records[i].candidates[0], language)) {
                    toNextLetter = arabic ? x - records[i].right : records[i].left - x;
                    break;
                }
            }
            // Takes the word before the point if it is nearer than the next letter and less than
            // two line heights away. With a word ending at 100 and the next letter at 110, x = 104
            // takes it (4 < 6); x = 106 does not, and the next round finds the following word.
            if (distance < toNextLetter && distance < 2 * (lineHeight - 1) + 2) break;
        } else {
            // Outside near mode the point's row must lie within the word too. A point above or
            // below the word goes on to the next word and ends as nothing recognised.
            const int row = H - 1 - y;
            if (holds && b.bottom <= row && row <= b.top) break;
        }
    }
    WriteWordRecords(records, H, language, maxGap, *word, interpolation, buffer, capacity, at.firstWord);
    if (wordKnown != nullptr) {
        *wordKnown = WordKnownAtPoint(mode, word->text, word->length);
        // Looks at the records directly beside the word and at runs of marks that lead into
        // further letters. The two index tests keep it from reading before the first record and
        // from judging the end record as a symbol.
        const bool touched =
            (word->first > 0 && IsSymbolBesideWord(records[word->first - 1].candidates[0], language, true)) ||
            (!IsEndRecord(records[word->next]) &&
             IsSymbolBesideWord(records[word->next].candidates[0], language, false)) ||
            MarksRunIntoLetters(records, word->first, word->next, language);
        // A neighbouring symbol refines the answers 1 and 0 into codes of their own, so a caller
        // can trust them less. The answer -1 stays, as there is no verdict to qualify.
        if (touched && *wordKnown == 1) *wordKnown = kWordKnownBesideSymbol;
        else if (touched && *wordKnown == 0) *wordKnown = kWordUnknownBesideSymbol;
    }
    return rc;
}

base::EngineStatus PickCjkPhraseAtPoint(LayoutTree* tree, int lineIndex, const PointRequest& at, int interpolation,
                                        base::BITMAPPTR image) {
    if (tree == nullptr) return base::kStatusInvalid;
    const base::ModeMask mode = at.mode;
    ResetScratchCursor(tree);
    LayoutNode* line = FindLineByIndex(tree, lineIndex);
    if (line == nullptr) return base::kStatusNoLine;
    const base::RecogOptions options = base::ParseModeMask(mode);
    // Recognition and post-processing work on a copy in a block of its own, so the line found in
    // the tree is not the one they change.
    LayoutNode* copy = CopyLineToNewBlock(tree, line);
    if (copy == nullptr) return base::kStatusNothingRecognised;
    int read = 0;
    // The mixed class is tested first, so a mask that also carries a traditional or simplified bit
    // still takes the mixed path. Post-processing runs only for the two CJK paths, and only when
    // something was read.
    if (base::IsCjkLanguage(options.language) && (options.classFlags & base::kClassMixed)) {
        read = RecognizeMixedCjkLine(tree, options, copy, image);
        if (read) postprocess::PostProcessLine(image, options, tree, copy);
    } else if (base::IsCjkLanguage(options.language) &&
               (options.classFlags & (base::kClassCjkTraditional | base::kClassCjkSimplified))) {
        read = RecognizeCjkLine(tree, options, copy, options.language, image);
        if (read) postprocess::PostProcessLine(image, options, tree, copy);
    } else {
        read = RecognizeAlphabeticLine(options, tree, copy, options.classFlags, image);
    }
    int written = 0;
    if (read)
        written = postprocess::SelectCjkPhrase(image, tree, copy, mode, at.x, at.x2, at.y, interpolation, at.buffer,
                                               at.capacity, at.firstWord);
    // Freed whether or not the line was read, and only after SelectCjkPhrase, which still needs
    // the copy. Returning earlier would leave the extra block in the tree.
    layout::LayoutTreeFreeBlock(tree, copy->parent);
    return written != 0 ? base::kStatusOk : base::kStatusNothingRecognised;
}

base::EngineStatus PickCjkPhraseForLanguage(LayoutTree* tree, int lineIndex, const PointRequest& at, int interpolation,
                                            base::BITMAPPTR image) {
    if (tree == nullptr) return base::kStatusInvalid;
    const int language = base::ModeLanguage(at.mode);
    // Thai is let through although it is not a CJK language; PickCjkPhraseAtPoint then reads it
    // with the alphabetic recogniser.
    if (!base::IsCjkLanguage(language) && language != base::kLanguageThai) return base::kStatusNoResources;
    return PickCjkPhraseAtPoint(tree, lineIndex, at, interpolation, image);
}

int IsLetterForLanguage(uint16_t value, int language) {
    // The basic Latin letters are tested before the conversion, so they count as letters in every
    // language, including those without a range below.
    if ((value >= 'A' && value <= 'Z') || (value >= 'a' && value <= 'z')) return 1;
    const uint16_t p = base::UnicodeToCodePage(value, language);
    // This branch always returns, so the wider ranges below are reached only by the other
    // languages. The codes tested are those after conversion, not the Unicode values.
    if (base::IsEuropeanCodePageLanguage(language)) {
        if (p >= 192 && p <= 255) return 1;
        if (language == base::kLanguageGreek && (p == 162 || (p >= 184 && p <= 191 && p != 187 && p != 189))) return 1;
        if (language == base::kLanguageRussian && (p == 168 || p == 184)) return 1;
        if (base::IsCentralEuropean(language)) {
            if ((p >= 138 && p <= 143 && p != 139) || (p >= 154 && p <= 159 && p != 155)) return 1;
            switch (p) {
                case 163: case 165: case 170: case 175: case 179: case 181: case 185: case 186: case 188: case 190:
                case 191:
                    return 1;
                default: break;
            }
        }
        return 0;
    }
    if (language == base::kLanguageVietnamese) return (p >= 192 && p <= 253) || (p >= 258 && p <= 432) || (p >= 7840 && p <= 7929) ? 1 : 0;
    if (language == base::kLanguageArabic) return p >= 1548 && p <= 1642 ? 1 : 0;
    return 0;
}

int IsCjkOrKana(uint16_t v) {
    // One wide span that also takes in the Hangul syllables and the private use area, not only
    // ideographs.
    if (v >= 0x3400 && v <= 0xFAFF) return 1;
    switch (v) {
        case 0x2E81: case 0x2E84: case 0x2E88: case 0x2E8B: case 0x2E8C: case 0x2E97: case 0x2EA7: case 0x2EAA:
        case 0x2EAE: case 0x2EB3: case 0x2EB6: case 0x2EB7: case 0x2EBB: case 0x2ECA:
            return 1;
        default: break;
    }
    if (v >= 0x3041 && v <= 0x3093) return 1;
    // The long-vowel mark 0x30FC is added by hand because it lies outside the range. The middle
    // dot 0x30FB between them is left out, so IsNonWordChar reports it.
    if ((v >= 0x30A1 && v <= 0x30F6) || v == 0x30FC) return 1;
    return 0;
}

int IsNonWordChar(uint16_t v, int language) {
    // 0 and 0xFFFF are treated as no character at all, so they are not reported as marks either.
    if (v == 0 || v == 0xFFFF) return 0;
    if (IsLetterForLanguage(v, language)) return 0;
    if (v >= '0' && v <= '9') return 0;
    if (IsCjkOrKana(v)) return 0;
    return 1;
}

// Covers the numerals one to ten only; zero, hundred and the larger units give 0.
int IsChineseNumeral(uint16_t v) {
    switch (v) {
        case 0x4E00: case 0x4E8C: case 0x4E09: case 0x56DB: case 0x4E94: case 0x516D: case 0x4E03: case 0x516B:
        case 0x4E5D: case 0x5341:
            return 1;
        default: return 0;
    }
}

}  // namespace lexiscope::api
