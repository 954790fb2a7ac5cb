// Word splits on output codes, the last word passes of the English line
// (codes -> words; an instance with its own split rules in its profile runs
// the frame of word_split_rules.h instead): a small letter followed by a capital across a wide gap
// starts a new word, and a word the list does not know is cut into listed
// words at its wide gaps (two words at the widest gap, or a chain of words
// found from the word's end).
//
//   CollectWords            the line's words as the spelling pass sees them
//   SplitWordAtCaseChange   a word space before a capital that follows a small letter
//   SplitRunTogetherWords   the if/of rule, the two-word split, the segmentation from the end
//   SplitRunTogetherAtInkGaps  the two-word split at a gap measured between the glyphs' ink
//
// Notes:
//  1. A word is a run of consecutive glyphs that IsWordBreak lets through
//     (letters, digits, ( / \ and an apostrophe between letters); at most
//     kWordCollectCapacity characters are held, later glyphs still belong to
//     the word. Every word test goes to the instance's word list as read
//     (the English list folds case itself).
//  2. Gaps are measured from a glyph's left edge to its predecessor's right
//     edge and compared with the line's word-space width (WordSpaceWidth) in
//     integer products.
//  3. A word space is a record inserted between two glyphs with its
//     separator byte set; when the pool is exhausted the pass stops as each
//     function says, and the spaces inserted before stay.
#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/alphabetic/word_check.h"

#include "engine/alphabetic/glyph_split_internal.h"
#include "engine/alphabetic/instance_profile.h"
#include "engine/alphabetic/word_services.h"
#include "engine/alphabetic/word_spaces.h"
#include "engine/alphabetic/word_split_rules.h"

namespace lexiscope::alphabetic {

namespace {

constexpr uint16_t kSpaceCode = 0x20;
// Characters of one word held for the word tests.
constexpr int kWordCollectCapacity = 253;
// Longest word or piece the run-together split hands to the word list.
constexpr int kMaxListedLength = 30;
// Shortest word the case-change split and the run-together split look at.
constexpr int kMinCaseChangeLength = 2;
constexpr int kMinRunTogetherLength = 3;
// Words from this length on are segmented from their end when the two-word
// split does not apply.
constexpr int kMinSegmentedLength = 13;
// Shortest piece of the segmentation; pieces below kShortPiece count as short.
constexpr int kMinSegmentPiece = 2;
constexpr int kShortPiece = 3;
// Columns of gap that make an upright line's gap a possible word boundary.
constexpr int kMinUprightGap = 2;

// How a collected word ended.
enum class WordEnd { kBreak, kHyphen, kLineEnd };

struct Word {
    std::array<GlyphRecord*, kWordCollectCapacity> glyphs{};
    std::array<char, kWordCollectCapacity + 1> text{};
    int length = 0;            // characters held (glyphs[0..length-1] are theirs)
    WordEnd end = WordEnd::kBreak;
    bool startsLine = false;   // the word's first glyph is the line's first
};

uint16_t CodeOf(const GlyphRecord* g) { return g->separator ? kSpaceCode : g->candidates.classes[0]; }

bool IsSmallLetter(char c) { return c >= 'a' && c <= 'z'; }
bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }

// Gap between g and its predecessor; 0 without one.
int GapBefore(const GlyphRecord* g) { return g->prev == nullptr ? 0 : g->left - g->prev->right; }

bool Known(InstanceId instance, int16_t mode, const char* text) { return IsDictionaryWord(instance, mode, text) == 1; }

// The characters first .. first + count - 1 of the word, terminated.
void Piece(const Word& w, int first, int count, char* out) {
    std::copy(w.text.begin() + first, w.text.begin() + first + count, out);
    out[count] = '\0';
}

// Calls onWord(word) for every word of the line when it ends; onWord returns
// false to end the walk.
// Whether ch continues a word between prev and next: the instance's own rule
// (its spelling rules), else IsWordBreak's.
bool ContinuesWord(InstanceId instance, int16_t mode, uint16_t prev, uint16_t ch, uint16_t next) {
    const SpellingTables* tables = SpellingOf(instance);
    if (tables != nullptr && tables->rules.continuesWord != nullptr)
        return tables->rules.continuesWord(mode, prev, ch, next) == 1;
    return IsWordBreak(prev, ch, next) == 0;
}

template <class OnWord>
void CollectWords(InstanceId instance, int16_t mode, GlyphRecord* line, OnWord&& onWord) {
    Word w;
    int glyphs = 0;
    auto finish = [&](WordEnd end) {
        w.text[static_cast<size_t>(w.length)] = '\0';
        w.end = end;
        const bool goOn = glyphs == 0 || onWord(w);
        w.length = 0;
        glyphs = 0;
        return goOn;
    };
    for (GlyphRecord* g = line->firstChild; g != nullptr;) {
        GlyphRecord* following = g->next;
        const uint16_t ch = CodeOf(g);
        const uint16_t prev = g->prev == nullptr ? 0 : (g->separator ? kSpaceCode : CodeOf(g->prev));
        const uint16_t next = following == nullptr ? 0 : (g->separator ? kSpaceCode : CodeOf(following));
        if (ContinuesWord(instance, mode, prev, ch, next)) {
            if (glyphs == 0) w.startsLine = g == line->firstChild;
            if (w.length < kWordCollectCapacity) {
                w.glyphs[static_cast<size_t>(w.length)] = g;
                w.text[static_cast<size_t>(w.length)] = static_cast<char>(ch);
                ++w.length;
            }
            ++glyphs;
            if (following == nullptr && !finish(WordEnd::kLineEnd)) return;
        } else if (!finish(ch == '-' ? WordEnd::kHyphen : WordEnd::kBreak)) {
            return;
        }
        g = following;
    }
}

bool WideForCaseChange(int gap, int threshold, bool italic) {
    return italic ? 3 * gap >= 2 * threshold : 10 * gap >= 8 * threshold + 5;
}

// The if/of rule: "if" or "of" in small letters run into a listed word.
bool StartsWithIfOrOf(const Word& w) {
    return (w.text[0] == 'i' || w.text[0] == 'o') && w.text[1] == 'f';
}

// Segments the word from its end into listed pieces at gaps wider than the
// mean; writes the split points (right to left) and returns their number, or
// -1 when the pieces do not qualify (fewer than two points or more than one
// short piece).
int SegmentFromEnd(InstanceId instance, int16_t mode, const Word& w, const int* gaps, int mean, bool italic,
                   int* points) {
    const int n = w.length;
    int count = 0;
    int shortPieces = 0;
    char piece[kMaxListedLength + 1];
    for (int r = n; r >= kMinSegmentPiece;) {
        int winner = 0;
        for (int l = kMinSegmentPiece; l <= std::min(r, kMaxListedLength); ++l) {
            const int start = r - l;
            if (start > 0) {
                const int gap = gaps[start - 1];  // before glyph start
                if (gap <= mean || (!italic && gap < kMinUprightGap)) continue;
            }
            Piece(w, start, l, piece);
            if (Known(instance, mode, piece)) winner = l;
        }
        if (winner == 0) break;
        if (winner < kShortPiece) ++shortPieces;
        r -= winner;
        if (r > 0) points[count++] = r;
    }
    return count >= 2 && shortPieces <= 1 ? count : -1;
}

// Processes one word of the run-together split; false ends the pass.
bool SplitOneWord(InstanceId instance, int16_t mode, GlyphRecord* line, GlyphList& list, const Word& w, bool italic,
                  int threshold) {
    const int n = w.length;
    if (n < kMinRunTogetherLength) return true;
    if (n <= kMaxListedLength && Known(instance, mode, w.text.data())) return true;
    const auto glyph = [&](int k) { return w.glyphs[static_cast<size_t>(k)]; };
    auto spaceBefore = [&](GlyphRecord* g) {
        return InsertSpaceBefore(list, line, g, static_cast<int16_t>(std::min(g->prev->right + 1, g->left - 1)));
    };

    // "if" or "of" run into the next word.
    if (StartsWithIfOrOf(w) && (italic || GapBefore(glyph(2)) >= kMinUprightGap) && Known(instance, mode, &w.text[2]))
        return spaceBefore(glyph(2));

    // Gaps inside the word; the widest (a slightly narrower one before an i
    // from the third glyph on takes over) is where two words would meet.
    std::array<int, kWordCollectCapacity> gaps{};
    int widest = -1, split = 0, sum = 0;
    for (int k = 0; k + 1 < n; ++k) {
        const int gap = std::max(0, GapBefore(glyph(k + 1)));
        gaps[static_cast<size_t>(k)] = gap;
        sum += gap;
        if (gap > widest || (k >= 2 && gap >= widest - 1 && w.text[static_cast<size_t>(k + 1)] == 'i')) {
            widest = gap;
            split = k;
        }
    }
    const int mean = sum / (n - 1);

    if ((italic && widest > 0) || widest >= 2) {
        const int p = split + 1, q = n - p;
        bool refused = w.end == WordEnd::kHyphen;
        if ((w.startsLine || w.end == WordEnd::kLineEnd) && p <= 2 && q < 3) refused = true;
        char left[kMaxListedLength + 1], right[kMaxListedLength + 1];
        if (!refused && p <= kMaxListedLength && q <= kMaxListedLength) {
            Piece(w, 0, p, left);
            Piece(w, p, q, right);
            if (Known(instance, mode, left) && Known(instance, mode, right) && 10 * widest > 8 * threshold)
                return spaceBefore(glyph(p));
        }
    }

    if (n < kMinSegmentedLength || (n <= kMaxListedLength && Known(instance, mode, w.text.data()))) return true;
    std::array<int, kWordCollectCapacity> points{};
    const int count = SegmentFromEnd(instance, mode, w, gaps.data(), mean, italic, points.data());
    for (int i = 0; i < count; ++i)  // the points run right to left: the rightmost first
        if (!spaceBefore(glyph(points[static_cast<size_t>(i)]))) break;
    return true;
}

// The gap between two glyphs measured between their ink, row by row: the
// least of (b's first ink column - a's last ink column) over the rows both
// have ink in; the box gap when they share no such row or lack bitmaps. An
// f's hook or a y's tail over the space makes the box gap the narrower.
int InkGap(const GlyphRecord& a, const GlyphRecord& b) {
    using split_detail::HasUsableBitmap;
    using split_detail::kInk;
    using split_detail::Width;
    const int boxGap = b.left - a.right;
    if (!HasUsableBitmap(a) || !HasUsableBitmap(b)) return boxGap;
    const int wa = Width(a);
    const int wb = Width(b);
    int least = INT32_MAX;
    for (int y = std::max(int{a.bottom}, int{b.bottom}); y <= std::min(int{a.top}, int{b.top}); ++y) {
        const uint8_t* rowA = a.bitmap + static_cast<size_t>(y - a.bottom) * static_cast<size_t>(wa);
        const uint8_t* rowB = b.bitmap + static_cast<size_t>(y - b.bottom) * static_cast<size_t>(wb);
        int lastA = wa - 1;
        while (lastA >= 0 && rowA[lastA] != kInk) --lastA;
        int firstB = 0;
        while (firstB < wb && rowB[firstB] != kInk) ++firstB;
        if (lastA < 0 || firstB >= wb) continue;
        least = std::min(least, (int{b.left} + firstB) - (int{a.left} + lastA));
    }
    return least == INT32_MAX ? boxGap : least;
}

// The point splitting the count letters of w from `from` into two listed
// words of at least two letters at their widest box gap (the first of
// equals), with 10 x gap > 8 x T; 0 when there is none.
int InnerSplit(InstanceId instance, int16_t mode, const Word& w, int from, int count, int threshold) {
    int widest = 0, split = 0;
    for (int k = from + kMinSegmentPiece; k + kMinSegmentPiece <= from + count; ++k) {
        const GlyphRecord* b = w.glyphs[static_cast<size_t>(k)];
        if (b->prev != w.glyphs[static_cast<size_t>(k - 1)]) continue;
        const int gap = GapBefore(b);
        if (gap > widest) {
            widest = gap;
            split = k;
        }
    }
    if (split == 0 || 10 * widest <= 8 * threshold) return 0;
    char left[kMaxListedLength + 1], right[kMaxListedLength + 1];
    Piece(w, from, split - from, left);
    Piece(w, split, from + count - split, right);
    return Known(instance, mode, left) && Known(instance, mode, right) ? split : 0;
}

}  // namespace

void SplitWordAtCaseChange(InstanceId instance, GlyphRecord* line, GlyphList& list, uint8_t italic, int16_t mode) {
    if (line == nullptr) return;
    if (const WordSplitRules* rules = ProfileOf(instance).wordSplits) {
        SplitWordAtCaseChangeByRules(*rules, line, list, italic, mode, WordSpaceWidth(instance));
        return;
    }
    const int threshold = WordSpaceWidth(instance);
    CollectWords(instance, mode, line, [&](const Word& w) {
        if (w.length < kMinCaseChangeLength) return true;
        // The line's last word ends at its own last glyph, which is never split off.
        const int stop = w.end == WordEnd::kLineEnd ? w.length - 1 : w.length;
        for (int k = 1; k < stop; ++k) {
            if (!IsSmallLetter(w.text[static_cast<size_t>(k - 1)]) || !IsCapital(w.text[static_cast<size_t>(k)]))
                continue;
            GlyphRecord* g = w.glyphs[static_cast<size_t>(k)];
            const int gap = GapBefore(g);
            if (!WideForCaseChange(gap, threshold, italic != 0)) continue;
            if (!InsertSpaceBefore(list, line, g, static_cast<int16_t>(g->prev->right + 1))) break;
        }
        return true;
    });
}

void SplitRunTogetherWords(InstanceId instance, GlyphRecord* line, GlyphList& list, int16_t mode, uint8_t italic) {
    if (line == nullptr) return;
    if (const WordSplitRules* rules = ProfileOf(instance).wordSplits) {
        SplitRunTogetherWordsByRules(*rules, line, list, mode, italic, WordSpaceWidth(instance));
        return;
    }
    const int threshold = WordSpaceWidth(instance);
    CollectWords(instance, mode, line,
                 [&](const Word& w) { return SplitOneWord(instance, mode, line, list, w, italic != 0, threshold); });
}

void SplitRunTogetherAtInkGaps(InstanceId instance, GlyphRecord* line, GlyphList& list, int16_t mode) {
    if (line == nullptr) return;
    const int threshold = WordSpaceWidth(instance);
    CollectWords(instance, mode, line, [&](const Word& w) {
        const int n = w.length;
        if (n < 2 * kMinSegmentPiece || n > kMaxListedLength || w.end == WordEnd::kHyphen) return true;
        if (Known(instance, mode, w.text.data())) return true;
        // Small letters after the first: a run of capitals or digits may be
        // a code or a name ("IDTRABAJO"), not two words.
        if (!std::all_of(w.text.begin() + 1, w.text.begin() + n, IsSmallLetter)) return true;
        // The widest ink gap that is wider than its box gap, with at least two
        // letters on each side.
        int widest = 0, split = 0;
        for (int p = kMinSegmentPiece; p + kMinSegmentPiece <= n; ++p) {
            const GlyphRecord* a = w.glyphs[static_cast<size_t>(p - 1)];
            const GlyphRecord* b = w.glyphs[static_cast<size_t>(p)];
            if (b->prev != a) continue;
            const int gap = InkGap(*a, *b);
            if (gap > GapBefore(b) && gap > widest) {
                widest = gap;
                split = p;
            }
        }
        if (split == 0 || 10 * widest <= 8 * threshold) return true;
        char left[kMaxListedLength + 1], right[kMaxListedLength + 1];
        Piece(w, 0, split, left);
        Piece(w, split, n - split, right);
        const bool leftKnown = Known(instance, mode, left);
        const bool rightKnown = Known(instance, mode, right);
        if (!leftKnown && !rightKnown) return true;
        // One half unknown may hold two listed words at its widest box gap
        // ("gameof chess"): the three words are taken together.
        int inner = 0;
        if (!leftKnown || !rightKnown) {
            const int from = leftKnown ? split : 0;
            const int count = leftKnown ? n - split : split;
            inner = InnerSplit(instance, mode, w, from, count, threshold);
            if (inner == 0) return true;
        }
        auto spaceBefore = [&](int k) {
            GlyphRecord* g = w.glyphs[static_cast<size_t>(k)];
            return InsertSpaceBefore(list, line, g, static_cast<int16_t>(std::min(g->prev->right + 1, g->left - 1)));
        };
        return spaceBefore(split) && (inner == 0 || spaceBefore(inner));
    });
}

}  // namespace lexiscope::alphabetic
