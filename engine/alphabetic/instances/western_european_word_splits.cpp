// Split rules of the Western European instance for words it does not accept
// (word_split_rules.h), tried in order; the first that names a position
// decides:
//
//   1. a one-letter word run into the next word: French à, Italian è e i,
//      Spanish y, Norwegian i (words of four letters or more not ended by a
//      hyphen), with a gap of 2 after it (any gap on an italic line);
//   2. Finnish "of" run into the next word, likewise;
//   3. Norwegian: a word ending in i whose shorter form is accepted loses
//      the i as a word of its own, gap or none; when the shorter form is not
//      accepted the word is left alone;
//   4. (French: the gap before an apostrophe after d, j, l or n counts half
//      for the rules below);
//   5. two accepted words at the widest gap (Italian: the one-letter words
//      count as accepted);
//   6, 7. "di" or "il" set apart where the gap beside it exceeds the mean;
//   8. on an italic line, a cut before the first f into two accepted words;
//   9. the splits of 5 to 8 refused at a hyphen, for a short part at the
//      line's first word or end, and on an upright line when the widest gap
//      is within 4/5 of the word-gap floor ("di"/"il" splits only by the
//      last);
//   10. a long word cut from its end into the longest accepted pieces.
#include <algorithm>
#include <cstring>

#include "engine/alphabetic/instances/western_european_words.h"
#include "engine/alphabetic/word_split_rules.h"

namespace lexiscope::alphabetic {

namespace {

using weu::SubLanguage;

// Longest part the widest-gap, italic-f and long-word rules hand to the word test.
constexpr int kMaxPart = 39;
constexpr int kMaxPiece = 40;
// Columns of gap that make an upright line's gap a possible word boundary.
constexpr int kMinUprightGap = 2;
// Shortest word the one-letter rules of Norwegian look at.
constexpr int kMinNorwegianWord = 4;
// Words from this length on are cut into pieces when nothing else split them.
constexpr int kMinLongWord = 13;

constexpr uint8_t kAGrave = 0xE0;
constexpr uint8_t kEGrave = 0xE8;


// Whether the characters first .. first + count - 1 form an accepted word.
bool AcceptsPart(const SplitWord& w, int16_t mode, int first, int count) {
    return SplitPartAccepted(w, first, count, [mode](const char* part) { return weu::IsWordAcceptedWeu(mode, part); });
}

// The Italian one-letter words: i e a o A è.
bool IsItalianOneLetterWord(const SplitWord& w, int first, int count) {
    if (count != 1) return false;
    const uint8_t c = SplitWordChar(w, first);
    return c == 'i' || c == 'e' || c == 'a' || c == 'o' || c == 'A' || c == kEGrave;
}

bool IsPart(const SplitWord& w, int first, int count, const char* two) {
    return count == 2 && w.text[static_cast<size_t>(first)] == two[0] && w.text[static_cast<size_t>(first) + 1] == two[1];
}

// First index of the two-letter pair in the word, or -1.
int Find(const SplitWord& w, const char* two) {
    for (int p = 0; p + 1 < w.length; ++p)
        if (IsPart(w, p, 2, two)) return p;
    return -1;
}

// French d' j' l' n': the gap before their apostrophe counts half.
bool IsElidingLetter(uint8_t c) { return c == 'd' || c == 'j' || c == 'l' || c == 'n'; }

// Rule 1: the letter that starts the word is a word of its own.
bool StartsWithOneLetterWord(const SplitWord& w, int16_t mode) {
    const uint8_t c = SplitWordChar(w, 0);
    switch (mode) {
        case weu::kFrench: return c == kAGrave;
        case weu::kItalian: return c == kEGrave || c == 'e' || c == 'i';
        case weu::kSpanish: return c == 'y';
        case weu::kNorwegian: return c == 'i' && w.length >= kMinNorwegianWord && w.end != SplitWordEnd::kHyphen;
        default: return false;
    }
}

// Rule 10: the word cut from its end into the longest accepted pieces, each
// starting at the word's start or after a gap above the mean (upright: and
// at least 2). Two cuts at least and at most one short piece, else none.
SplitChoice CutLongWord(const SplitWord& w, const SplitLine& line, const int* gaps, int mean) {
    return CutLongWordIntoPieces(w, line.italic, gaps, mean, kMaxPiece,
                                 [&](int start, int len) { return AcceptsPart(w, line.mode, start, len); });
}

SplitChoice ChooseWesternEuropeanSplit(const SplitWord& w, const SplitLine& line) {
    const int16_t mode = line.mode;
    const int n = w.length;
    const bool upright = !line.italic;

    // 1. A one-letter word at the start.
    if (StartsWithOneLetterWord(w, mode) && (line.italic || SplitWordGap(w, 0) >= kMinUprightGap) &&
        AcceptsPart(w, mode, 1, n - 1))
        return SingleSplit(1);
    // 2. Finnish "of" at the start.
    if (mode == weu::kFinnish && SplitWordChar(w, 0) == 'o' && SplitWordChar(w, 1) == 'f' && (line.italic || SplitWordGap(w, 1) >= kMinUprightGap) &&
        AcceptsPart(w, mode, 2, n - 2))
        return SingleSplit(2);
    // 3. Norwegian final i: decided here either way.
    if (mode == weu::kNorwegian && SplitWordChar(w, n - 1) == 'i' && n >= kMinNorwegianWord && w.end != SplitWordEnd::kHyphen)
        return AcceptsPart(w, mode, 0, n - 1) ? SingleSplit(n - 1) : SplitChoice{};

    // 4. The gaps the remaining rules read; the first widest and the mean.
    int gaps[kSplitWordRoom];
    int widest = 0, m = 0, sum = 0;
    for (int k = 0; k + 1 < n; ++k) {
        int gap = SplitWordGap(w, k);
        if (mode == weu::kFrench && SplitWordChar(w, k + 1) == '\'' && IsElidingLetter(SplitWordChar(w, k))) gap /= 2;
        gaps[k] = gap;
        sum += gap;
        if (gap > widest) widest = gap, m = k;
    }
    const int mean = sum / (n - 1);

    int h = 0;
    bool diOrIl = false;
    // 5. Two accepted words at the widest gap.
    if ((line.italic && widest > 0) || widest >= kMinUprightGap) {
        const int p = m + 1, q = n - p;
        const auto accepted = [&](int first, int count) {
            return (mode == weu::kItalian && IsItalianOneLetterWord(w, first, count)) ||
                   AcceptsPart(w, mode, first, count);
        };
        if (p <= kMaxPart && q <= kMaxPart && accepted(0, p) && accepted(p, q)) {
            h = p;
            diOrIl = IsPart(w, 0, p, "di") || IsPart(w, 0, p, "il") || IsPart(w, p, q, "di") || IsPart(w, p, q, "il");
        }
    }
    // 6. "di": a word space before it, else after it.
    if (h == 0) {
        if (const int p = Find(w, "di"); p >= 0) {
            if (p >= 2 && gaps[p - 1] > mean) h = p;
            else if (p + 1 < n - 1 && gaps[p + 1] > mean) h = p + 2;
            diOrIl = h != 0;
        }
    }
    // 7. "il": a word space after it, else before it.
    if (h == 0) {
        if (const int p = Find(w, "il"); p >= 0) {
            if (p + 1 < n - 1 && gaps[p + 1] > mean) h = p + 2;
            else if (p >= 2 && gaps[p - 1] > mean) h = p;
            diOrIl = h != 0;
        }
    }
    // 8. Italic: two accepted words cut before the first f.
    if (h == 0 && line.italic) {
        const char* f = static_cast<const char*>(std::memchr(w.text.data(), 'f', static_cast<size_t>(n)));
        const int p = f == nullptr ? 0 : static_cast<int>(f - w.text.data());
        if (p > 0 && p <= kMaxPart && n - p <= kMaxPart && AcceptsPart(w, mode, 0, p) && AcceptsPart(w, mode, p, n - p))
            h = p;
    }
    // 9. Refusals.
    if (h != 0 && !diOrIl) {
        if (w.end == SplitWordEnd::kHyphen) h = 0;
        else if ((w.index == 0 || w.end == SplitWordEnd::kLineEnd) && h <= 2 && n - h < 3) h = 0;
    }
    if (h != 0 && upright && 4 * line.wordGapFloor >= 5 * widest) h = 0;  // 0.8 x floor >= widest
    if (h != 0) return SingleSplit(h);

    // 10. Long words.
    if (n >= kMinLongWord && (n <= kMaxTestedSplitWordLength || !AcceptsPart(w, mode, 0, n)))
        return CutLongWord(w, line, gaps, mean);
    return {};
}

int AcceptsWeuWord(int16_t mode, const char* word) { return weu::IsWordAcceptedWeu(mode, word); }

}  // namespace

constexpr WordSplitRules kWesternEuropeanWordSplitRules = {
    .breaksWord = weu::IsWordBreakCode,
    .acceptsWord = AcceptsWeuWord,
    .chooseSplit = ChooseWesternEuropeanSplit,
};

}  // namespace lexiscope::alphabetic
