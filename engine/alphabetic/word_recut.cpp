// Two touching letters of a word the list does not know, cut apart at the
// wrong column, are cut again where the word then reads as one it knows.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/glyph_merge.h"
#include "engine/alphabetic/glyph_split.h"
#include "engine/alphabetic/glyph_split_internal.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/position_flags.h"
#include "engine/alphabetic/word_check.h"
#include "engine/alphabetic/word_services.h"

namespace lexiscope::alphabetic {

namespace {

using split_detail::CharTypeOf;
using split_detail::CodeOf;
using split_detail::HasUsableBitmap;

// First candidates of a piece read as its letter, the most a piece's reading
// may score, how much worse than the pair the two pieces may read together
// (in tenths of the pair's summed distances), the widest union in typical
// widths, the least piece width as a share of the typical width (w / 4), the
// least shift of the boundary, in columns, and the candidates of one other
// letter of the word that may go with the cut (its second and third, within
// a tenth of its first).
constexpr int kRecutReadings = 3;
constexpr int kRecutLimit = 3100;
constexpr int kRecutWorseTenths = 11;
constexpr int kRecutWidths = 4;
constexpr int kRecutMarginDivisor = 4;
constexpr int kRecutLeastShift = 2;
constexpr int kOtherLetterReadings = 3;
constexpr int kOtherLetterTenths = 11;

int FirstDistance(const GlyphRecord& g) { return g.candidates.count > 0 ? int{g.candidates.distances[0]} : 0; }

bool IsLetterClass(InstanceId id, uint16_t cls) { return (CharTypeOf(id, nullptr, cls) & kCharLetter) != 0; }

// One other glyph of the word (not at `pair` or after it) whose close
// candidate makes `text` known ("twfloct": the cut's "re" and the o's
// candidate e); the first found in reading order. Writes its letter into text, the
// glyph and the candidate's place; false, text unchanged, when none does.
bool OtherLetterMakesKnown(InstanceId id, int16_t mode, GlyphRecord* start, int length, int pair, char* text,
                           GlyphRecord** glyph, int* index) {
    GlyphRecord* g = start;
    for (int j = 0; j < length && g != nullptr; ++j, g = g->next) {
        if (j == pair || j == pair + 1 || g->separator) continue;
        const CandidateList& c = g->candidates;
        const char read = text[j];
        for (int k = 1; k < std::min<int>(c.count, kOtherLetterReadings); ++k) {
            if (10 * int{c.distances[k]} > kOtherLetterTenths * int{c.distances[0]} || !IsLetterClass(id, c.classes[k]))
                continue;
            text[j] = static_cast<char>(FoldWordCode(id, CodeOf(id, c.classes[k])));
            if (IsDictionaryWord(id, mode, text) == 1) {
                *glyph = g;
                *index = k;
                return true;
            }
        }
        text[j] = read;
    }
    return false;
}

}  // namespace

void RecutPiecesForKnownWords(AlphabeticLineContext& context, GlyphRecord* line, uint16_t w, uint16_t h,
                              uint8_t italic, const ClassMask& mask, int16_t mode) {
    if (line == nullptr || w == 0 || h == 0) return;
    const InstanceId id = context.instance;
    const int margin = std::max(1, int{w} / kRecutMarginDivisor);
    ForEachLineWord(id, line, italic != 0, [&](GlyphRecord* start, const char* word, int length) {
        if (length < 3 || IsDictionaryWord(id, mode, word) == 1) return;
        struct Choice {
            GlyphRecord* first = nullptr;
            int cost = 0;
            CutPiece left, right;
            int leftIndex = 0, rightIndex = 0;
            GlyphRecord* other = nullptr;
            int otherIndex = 0;
        } best;
        GlyphRecord* a = start;
        for (int i = 0; i + 1 < length && a != nullptr && a->next != nullptr; ++i, a = a->next) {
            GlyphRecord* b = a->next;
            if (a->separator || b->separator || !HasUsableBitmap(*a) || !HasUsableBitmap(*b)) continue;
            // Pieces of one ink shape: touching, together no wider than four letters.
            if (int{b->left} > int{a->right} + 1) continue;
            base::Rect16 box{};
            DriverBlock<uint8_t> bits = UnionGlyphBitmaps(&box, a->Box(), b->Box(), a->bitmap, b->bitmap);
            if (bits == nullptr) continue;
            const int width = int{box.right} - int{box.left} + 1;
            if (width > kRecutWidths * int{w}) continue;
            // The union as a scratch record between the pair's neighbours.
            GlyphRecord u = *a;
            u.SetBox(box);
            u.bitmap = bits.get();
            u.next = b->next;
            const int boundary = int{a->right} - int{box.left};
            const int pair = FirstDistance(*a) + FirstDistance(*b);
            for (int c = margin; c < width - margin; ++c) {
                if (std::abs(c - boundary) < kRecutLeastShift) continue;
                CutPiece left, right;
                if (!ScoreGlyphPiece(context, u, 0, c, w, h, mask, left) ||
                    !ScoreGlyphPiece(context, u, c + 1, width - 1, w, h, mask, right))
                    continue;
                const CandidateList& lc = left.candidates;
                const CandidateList& rc = right.candidates;
                bool found = false;
                for (int p = 0; p < std::min<int>(lc.count, kRecutReadings) && !found; ++p) {
                    if (lc.distances[p] > kRecutLimit || !IsLetterClass(id, lc.classes[p])) continue;
                    for (int q = 0; q < std::min<int>(rc.count, kRecutReadings) && !found; ++q) {
                        if (rc.distances[q] > kRecutLimit || !IsLetterClass(id, rc.classes[q])) continue;
                        const int cost = int{lc.distances[p]} + int{rc.distances[q]};
                        if (10 * cost > kRecutWorseTenths * pair) continue;
                        if (best.first != nullptr && cost >= best.cost) continue;
                        char recut[kWordTextCapacity];
                        std::memcpy(recut, word, static_cast<size_t>(length) + 1);
                        recut[i] = static_cast<char>(FoldWordCode(id, CodeOf(id, lc.classes[p])));
                        recut[i + 1] = static_cast<char>(FoldWordCode(id, CodeOf(id, rc.classes[q])));
                        // The cut reads the pair otherwise, or it changes nothing.
                        if (recut[i] == word[i] && recut[i + 1] == word[i + 1]) continue;
                        // Known as cut, or with one other letter read by a close candidate.
                        GlyphRecord* other = nullptr;
                        int otherIndex = 0;
                        if (IsDictionaryWord(id, mode, recut) != 1 &&
                            !OtherLetterMakesKnown(id, mode, start, length, i, recut, &other, &otherIndex))
                            continue;
                        best.other = other;
                        best.otherIndex = otherIndex;
                        best.first = a;
                        best.cost = cost;
                        best.left = std::move(left);
                        best.right = std::move(right);
                        best.leftIndex = p;
                        best.rightIndex = q;
                        found = true;
                    }
                }
            }
        }
        if (best.first == nullptr) return;
        PromoteCandidate(best.left.candidates, best.leftIndex);
        PromoteCandidate(best.right.candidates, best.rightIndex);
        split_detail::TakePiece(*best.first, best.left);
        split_detail::TakePiece(*best.first->next, best.right);
        if (best.other != nullptr) PromoteCandidate(best.other->candidates, best.otherIndex);
    });
}

}  // namespace lexiscope::alphabetic
