// Word splits on output codes: when the word-space pass missed a space (small
// screen text, tight setting), a small letter followed by a capital across a
// wide gap starts a new word, and a run-together word that the word list does
// not know is cut at its widest gaps when every piece is a known word.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "engine/alphabetic/word_check.h"
#include "engine/alphabetic/word_services.h"
#include "engine/alphabetic/word_spaces.h"

namespace lexiscope::alphabetic {

namespace {

constexpr uint16_t kSpaceCode = 0x20;
// Run-together words looked at: 4 to 30 letters, cut into 2 to 4 pieces that
// are all known words (one-letter pieces too: the word list decides, and the
// English list knows only "a").
constexpr int kMinSplitLetters = 4;
constexpr int kMaxSplitLetters = 30;
constexpr int kMaxPieces = 4;
// A gap is wide enough for a word space from two thirds of the line's space
// width, and never below this many columns.
constexpr int kMinSpaceGap = 2;

bool IsLowerLetter(uint16_t c) { return c >= 'a' && c <= 'z'; }
bool IsUpperLetter(uint16_t c) { return c >= 'A' && c <= 'Z'; }
char Lower(uint16_t c) { return static_cast<char>(IsUpperLetter(c) ? c - 'A' + 'a' : c); }

uint16_t CodeOf(const GlyphRecord* g) { return g->separator ? kSpaceCode : g->candidates.classes[0]; }

bool WideEnough(int gap, int spaceWidth) { return gap >= kMinSpaceGap && 3 * gap >= 2 * spaceWidth; }

// A separator between v and x (adjacent records); false when the pool or
// memory ran out (the line keeps what it has).
bool InsertSeparator(GlyphList& list, GlyphRecord* line, GlyphRecord* v, GlyphRecord* x) {
    const base::Rect16 box{static_cast<int16_t>(v->right + 1), x->top, static_cast<int16_t>(x->left - 1), x->bottom};
    GlyphRecord* separator = InsertGlyphRecord(list, line, v, x, box, x->auxValue);
    if (separator == nullptr) return false;
    if (!MakeSeparatorRecord(*separator)) {
        RemoveGlyphRecord(list, separator);
        return false;
    }
    return true;
}

// Cuts one run-together word (its glyphs and their gaps: gaps[i] before
// glyphs[i]) at the widest gaps into known words. Thresholds are tried from
// the widest gap down; every gap at or above the threshold is cut, so a cut
// is never narrower than a gap left inside a piece.
bool SplitWord(InstanceId instance, int16_t mode, GlyphRecord* line, GlyphList& list,
               const std::vector<GlyphRecord*>& glyphs, const std::vector<int>& gaps, int spaceWidth) {
    const int n = static_cast<int>(glyphs.size());
    std::array<char, kMaxSplitLetters + 1> text{};
    for (int i = 0; i < n; ++i) text[static_cast<size_t>(i)] = Lower(CodeOf(glyphs[static_cast<size_t>(i)]));
    text[static_cast<size_t>(n)] = '\0';
    if (IsDictionaryWord(instance, mode, text.data()) == 1) return false;

    std::vector<int> thresholds(gaps.begin() + 1, gaps.end());
    std::sort(thresholds.begin(), thresholds.end(), std::greater<int>());
    thresholds.erase(std::unique(thresholds.begin(), thresholds.end()), thresholds.end());
    for (int t : thresholds) {
        if (!WideEnough(t, spaceWidth)) break;
        std::vector<int> cuts;
        for (int i = 1; i < n; ++i)
            if (gaps[static_cast<size_t>(i)] >= t) cuts.push_back(i);
        if (static_cast<int>(cuts.size()) + 1 > kMaxPieces) break;
        bool known = true;
        int start = 0;
        for (size_t k = 0; k <= cuts.size() && known; ++k) {
            const int end = k < cuts.size() ? cuts[k] : n;
            std::array<char, kMaxSplitLetters + 1> piece{};
            std::copy(text.begin() + start, text.begin() + end, piece.begin());
            known = IsDictionaryWord(instance, mode, piece.data()) == 1;
            start = end;
        }
        if (!known) continue;
        for (int i : cuts)
            if (!InsertSeparator(list, line, glyphs[static_cast<size_t>(i) - 1], glyphs[static_cast<size_t>(i)]))
                return true;
        return true;
    }
    return false;
}

}  // namespace

void SplitWordAtCaseChange(InstanceId instance, GlyphRecord* line, GlyphList& list, uint8_t /*italic*/) {
    if (line == nullptr) return;
    const int spaceWidth = WordSpaceWidth(instance);
    int right = INT16_MIN;  // rightmost edge of the glyphs so far
    for (GlyphRecord* x = line->firstChild; x != nullptr; x = x->next) {
        GlyphRecord* v = x->prev;
        if (v != nullptr) right = std::max<int>(right, v->right);
        if (v == nullptr || v->separator || x->separator) continue;
        if (!IsLowerLetter(CodeOf(v)) || !IsUpperLetter(CodeOf(x))) continue;
        if (!WideEnough(x->left - right, spaceWidth)) continue;
        if (!InsertSeparator(list, line, v, x)) return;
    }
}

void SplitRunTogetherWords(InstanceId instance, GlyphRecord* line, GlyphList& list, int16_t mode,
                           uint8_t /*italic*/) {
    if (line == nullptr) return;
    const int spaceWidth = WordSpaceWidth(instance);
    std::vector<GlyphRecord*> glyphs;
    std::vector<int> gaps;
    bool lettersOnly = true;
    auto finish = [&]() {
        const int n = static_cast<int>(glyphs.size());
        if (lettersOnly && n >= kMinSplitLetters && n <= kMaxSplitLetters)
            SplitWord(instance, mode, line, list, glyphs, gaps, spaceWidth);
        glyphs.clear();
        gaps.clear();
        lettersOnly = true;
    };
    int right = INT16_MIN;
    for (GlyphRecord* g = line->firstChild; g != nullptr;) {
        GlyphRecord* following = g->next;
        const uint16_t ch = CodeOf(g);
        const uint16_t prev = g->prev == nullptr ? 0 : CodeOf(g->prev);
        const uint16_t next = following == nullptr ? 0 : CodeOf(following);
        if (IsWordBreak(prev, ch, next) == 0) {
            gaps.push_back(glyphs.empty() ? 0 : g->left - right);
            glyphs.push_back(g);
            lettersOnly = lettersOnly && IsAsciiLetter(ch);
        } else {
            finish();
        }
        right = std::max<int>(right, g->right);
        g = following;
    }
    finish();
}

}  // namespace lexiscope::alphabetic
