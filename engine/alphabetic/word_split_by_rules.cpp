// The word-split frame of word_split_rules.h: word collection by the
// instance's breaks, the case-change split, and the run-together split that
// hands each examined word to the instance's rules.
#include <algorithm>

#include "engine/alphabetic/word_split_rules.h"

namespace lexiscope::alphabetic {

namespace {

constexpr uint16_t kSpace = 0x20;
// Characters a word must hold before a breaking record ends it (case change).
constexpr int kMinEndedWord = 2;

uint16_t CharOf(const GlyphRecord* g) {
    return g->separator ? kSpace : static_cast<uint16_t>(g->candidates.classes[0] & 0xFF);
}

// Whether g breaks a word, asked with its neighbours' characters.
bool Breaks(const WordSplitRules& rules, int16_t mode, const GlyphRecord* g) {
    const uint16_t prev = g->separator ? kSpace : g->prev == nullptr ? 0 : CharOf(g->prev);
    const uint16_t next = g->separator ? kSpace : g->next == nullptr ? 0 : CharOf(g->next);
    return rules.breaksWord(mode, prev, CharOf(g), next) != 0;
}

int GapBefore(const GlyphRecord* g) { return g->prev == nullptr ? 0 : g->left - g->prev->right; }

// Characters and glyphs of the word being collected.
struct Collected {
    std::array<GlyphRecord*, kSplitWordRoom> glyphs{};
    std::array<char, kSplitWordRoom + 1> text{};
    int stored = 0;
    int records = 0;  // the word's records, stored or not
    void Add(GlyphRecord* g) {
        if (stored < kSplitWordRoom) {
            glyphs[static_cast<size_t>(stored)] = g;
            text[static_cast<size_t>(stored)] = static_cast<char>(CharOf(g));
            ++stored;
        }
        ++records;
    }
    void Clear() { stored = records = 0; }
};

bool WideForCaseChange(int gap, int floor, bool italic) {
    return italic ? 3 * gap >= 2 * floor : 10 * gap >= 8 * floor + 5;
}

// The case-change spaces of one ended word. visited: the word's positions
// walked (its last record is left out when it is the line's last).
void SplitAtCaseChanges(const Collected& w, int visited, GlyphRecord* line, GlyphList& list, bool italic, int floor) {
    if (w.stored < kMinEndedWord) return;
    const auto small = [](char c) { return c >= 'a' && c <= 'z'; };
    const auto capital = [](char c) { return c >= 'A' && c <= 'Z'; };
    for (int j = 1; j < std::min(visited, w.stored); ++j) {
        if (!small(w.text[static_cast<size_t>(j - 1)]) || !capital(w.text[static_cast<size_t>(j)])) continue;
        GlyphRecord* g = w.glyphs[static_cast<size_t>(j)];
        if (!WideForCaseChange(GapBefore(g), floor, italic)) continue;
        if (!InsertSpaceBefore(list, line, g, g->prev->right + 1)) return;
    }
}

// Examines one ended word of the run-together split; false ends the pass.
bool SplitOneWord(const WordSplitRules& rules, SplitWord& w, const SplitLine& context, GlyphRecord* line,
                  GlyphList& list) {
    const int n = w.length;
    if (n < kMinSplitWordLength) return true;
    w.text[static_cast<size_t>(n)] = '\0';
    if (n <= kMaxTestedSplitWordLength && rules.acceptsWord(context.mode, w.text.data()) == 1) return true;
    for (int k = 0; k + 1 < n; ++k)
        w.gaps[static_cast<size_t>(k)] = std::max(0, GapBefore(w.glyphs[static_cast<size_t>(k + 1)]));

    const SplitChoice choice = rules.chooseSplit(w, context);
    for (int i = 0; i < std::min(choice.count, kMaxWordCuts); ++i) {
        const int k = choice.at[static_cast<size_t>(i)];
        if (k < 1 || k >= n) continue;  // a space goes between two of the word's records
        GlyphRecord* g = w.glyphs[static_cast<size_t>(k)];
        if (!InsertSpaceBefore(list, line, g, std::min(g->prev->right + 1, g->left - 1))) return choice.chain;
    }
    return true;
}

}  // namespace

void SplitWordAtCaseChangeByRules(const WordSplitRules& rules, GlyphRecord* line, GlyphList& list, uint8_t italic,
                                  int16_t mode, int wordGapFloor) {
    if (line == nullptr) return;
    Collected w;
    for (GlyphRecord* g = line->firstChild; g != nullptr;) {
        GlyphRecord* following = g->next;
        if (!Breaks(rules, mode, g)) {
            w.Add(g);
            if (following == nullptr) {  // the line's last record ends the word and is not walked
                SplitAtCaseChanges(w, w.records - 1, line, list, italic != 0, wordGapFloor);
                w.Clear();
            }
        } else if (w.records >= kMinEndedWord) {
            SplitAtCaseChanges(w, w.records, line, list, italic != 0, wordGapFloor);
            w.Clear();
        } else {
            w.Add(g);  // too short to be ended: the break is taken into the word
        }
        g = following;
    }
}

void SplitRunTogetherWordsByRules(const WordSplitRules& rules, GlyphRecord* line, GlyphList& list, int16_t mode,
                                  uint8_t italic, int wordGapFloor) {
    if (line == nullptr) return;
    const SplitLine context{mode, italic != 0, wordGapFloor};
    SplitWord w;
    int index = 0;
    auto end = [&](SplitWordEnd kind) {
        w.end = kind;
        w.index = index++;
        const bool goOn = SplitOneWord(rules, w, context, line, list);
        w.length = 0;
        return goOn;
    };
    for (GlyphRecord* g = line->firstChild; g != nullptr;) {
        GlyphRecord* following = g->next;
        if (!Breaks(rules, mode, g)) {
            if (w.length < kSplitWordRoom) {
                w.glyphs[static_cast<size_t>(w.length)] = g;
                w.text[static_cast<size_t>(w.length)] = static_cast<char>(CharOf(g));
                ++w.length;
            }
            if (following == nullptr && !end(SplitWordEnd::kLineEnd)) return;
        } else if (!end(CharOf(g) == '-' ? SplitWordEnd::kHyphen : SplitWordEnd::kBreak)) {
            return;
        }
        g = following;
    }
}

bool InsertSpaceBefore(GlyphList& list, GlyphRecord* line, GlyphRecord* g, int left) {
    const Rect16 box{static_cast<int16_t>(left), g->top, static_cast<int16_t>(g->left - 1), g->bottom};
    GlyphRecord* space = InsertGlyphRecord(list, line, g->prev, g, box, g->auxValue);
    if (space == nullptr) return false;
    space->separator = 1;
    space->positionFlags = 0;  // a reused record keeps no placement of an earlier glyph
    space->flagsSource = kFlagsNotSet;
    return true;
}

}  // namespace lexiscope::alphabetic
