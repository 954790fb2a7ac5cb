// Word splits on output codes as one frame for the instances that carry their
// own split rules (codes -> words): the line's words are collected with the
// instance's word breaks, a small letter followed by a capital across a wide
// gap starts a new word, and a word the instance does not accept is handed
// to the instance's split rules, which name where word spaces go.
//
//   WordSplitRules                  one instance's word breaks, word test and split rules
//   SplitWord                       one word of the run-together split
//   SplitLine, SplitChoice          what the rules are told and what they answer
//   SplitWordAtCaseChangeByRules    a word space before a capital that follows a small letter
//   SplitRunTogetherWordsByRules    a word the instance does not accept, cut where its rules say
//
// Notes:
//  1. A record's character is a space for a separator, else the low byte of
//     its code. A word holds at most kSplitWordRoom characters; later
//     records still belong to it but are neither stored nor split.
//  2. Gaps are the left edge of a record minus its predecessor's right edge.
//     The word-gap floor is the instance's WordSpaceWidth, the smallest gap
//     its word-space pass took for a possible word space.
//  3. A word space is a record inserted before a glyph with its separator
//     byte set; no glyph is changed, moved or removed. An exhausted pool
//     ends the case-change walk of the word, and ends the run-together pass
//     (a chain of cuts: the rest of that word's cuts).
//  4. Instances whose profile has no table run the English splits
//     (word_check.h).
#pragma once

#include <array>
#include <cstdint>

#include "engine/alphabetic/glyph_pool.h"

namespace lexiscope::alphabetic {

// Characters of one word held for the word tests.
constexpr int kSplitWordRoom = 253;
// Most split positions one word can receive.
constexpr int kMaxWordCuts = 10;
// Words of kMinSplitWordLength..kMaxTestedSplitWordLength characters are
// examined by the run-together split when the instance does not accept them;
// longer ones always, without the word test.
constexpr int kMinSplitWordLength = 3;
constexpr int kMaxTestedSplitWordLength = 30;

// How a word of the run-together split ended.
enum class SplitWordEnd : uint8_t {
    kBreak = 1,    // a breaking record other than a hyphen
    kLineEnd = 2,  // the line's last record, which belongs to the word
    kHyphen = 3,   // a hyphen
};

struct SplitWord {
    std::array<GlyphRecord*, kSplitWordRoom> glyphs{};
    std::array<char, kSplitWordRoom + 1> text{};  // characters, zero-terminated
    // gaps[k]: the gap before glyphs[k + 1], a negative gap counted as 0.
    std::array<int, kSplitWordRoom> gaps{};
    int length = 0;  // characters stored
    SplitWordEnd end = SplitWordEnd::kBreak;
    int index = 0;   // words the line ended before this one, empty ones included
};

struct SplitLine {
    int16_t mode;      // the instance's word-list mode (sub-language)
    bool italic;
    int wordGapFloor;  // the instance's WordSpaceWidth
};

// Where the rules put word spaces: positions k (a space before the word's
// record k, 1 <= k < length) in the order they are inserted.
struct SplitChoice {
    int count = 0;
    std::array<int, kMaxWordCuts> at{};
    // A chain of cuts: a failed insertion abandons the word's remaining cuts.
    // Otherwise count is 1 and a failed insertion ends the pass.
    bool chain = false;
};

// The word's character k as a code-page byte, and the gap after it.
inline uint8_t SplitWordChar(const SplitWord& w, int k) { return static_cast<uint8_t>(w.text[static_cast<size_t>(k)]); }
inline int SplitWordGap(const SplitWord& w, int k) { return w.gaps[static_cast<size_t>(k)]; }

// One space, before the word's record `position`.
inline SplitChoice SingleSplit(int position) {
    SplitChoice c;
    c.count = 1;
    c.at[0] = position;
    return c;
}

// Whether characters first .. first + count - 1 form a word `accepts` (a
// function of the zero-terminated part) answers 1 for.
template <class Accepts>
bool SplitPartAccepted(const SplitWord& w, int first, int count, Accepts accepts) {
    if (count < 1) return false;
    char part[kSplitWordRoom + 1];
    for (int k = 0; k < count; ++k) part[k] = w.text[static_cast<size_t>(first + k)];
    part[count] = '\0';
    return accepts(static_cast<const char*>(part)) == 1;
}

// The long-word rule: the word cut from its end into the longest pieces of
// 2 .. maxPiece letters that acceptsPart(first, count) takes, each starting at
// the word's start or after a gap above `mean` (upright lines: and at least
// 2); gaps[k] is the gap after character k as the instance reads it. Two
// cuts at least and at most one piece under 3 letters, else none.
template <class AcceptsPart>
SplitChoice CutLongWordIntoPieces(const SplitWord& w, bool italic, const int* gaps, int mean, int maxPiece,
                                  AcceptsPart acceptsPart) {
    constexpr int kMinPiece = 2;
    constexpr int kShortPiece = 3;
    constexpr int kMinUprightGap = 2;
    SplitChoice cuts;
    cuts.chain = true;
    int shortPieces = 0;
    for (int rest = w.length; rest >= kMinPiece && cuts.count < kMaxWordCuts;) {
        int piece = 0;
        for (int len = rest < maxPiece ? rest : maxPiece; len >= kMinPiece && piece == 0; --len) {
            const int start = rest - len;
            if (start > 0) {
                const int gap = gaps[start - 1];
                if (gap <= mean || (!italic && gap < kMinUprightGap)) continue;
            }
            if (acceptsPart(start, len)) piece = len;
        }
        if (piece == 0) break;
        rest -= piece;
        if (rest > 0) cuts.at[static_cast<size_t>(cuts.count++)] = rest;
        if (piece < kShortPiece) ++shortPieces;
    }
    if (cuts.count < 2 || shortPieces >= 2) cuts.count = 0;
    return cuts;
}

struct WordSplitRules {
    // Non-zero when `code` between `prev` and `next` breaks a word (0 for a
    // missing neighbour, 0x20 around a separator).
    int (*breaksWord)(int16_t mode, uint16_t prev, uint16_t code, uint16_t next);
    // 1 when the instance accepts the word, else 0.
    int (*acceptsWord)(int16_t mode, const char* word);
    // The instance's split rules over one examined word.
    SplitChoice (*chooseSplit)(const SplitWord& word, const SplitLine& line);
};

// The tables of the instances with split rules of their own (instances/).
extern const WordSplitRules kWesternEuropeanWordSplitRules;
extern const WordSplitRules kCentralEuropeanWordSplitRules;
extern const WordSplitRules kRussianWordSplitRules;

// Words are cut by the rules' breaks; a breaking record ends a word only
// once the word holds 2 characters, else it is taken into the word. In every
// word of at least 2 characters, a space goes before a capital A..Z that
// follows a small letter a..z when the gap before it reaches the floor F:
// 3 x gap >= 2 x F on an italic line, else 10 x gap >= 8 x F + 5. The line's
// last record is never split off.
void SplitWordAtCaseChangeByRules(const WordSplitRules& rules, GlyphRecord* line, GlyphList& list, uint8_t italic,
                                  int16_t mode, int wordGapFloor);

// Every breaking record ends a word; each examined word gets the spaces its
// rules choose. Inserted spaces span from the smaller of the previous
// record's right edge + 1 and the glyph's left edge - 1 to the glyph's left
// edge - 1.
void SplitRunTogetherWordsByRules(const WordSplitRules& rules, GlyphRecord* line, GlyphList& list, int16_t mode,
                                  uint8_t italic, int wordGapFloor);

// Inserts a word space before g (after g's predecessor) spanning `left` to
// g's left edge - 1, with no placement flags; false when the pool is
// exhausted. Both split forms insert their spaces through it.
bool InsertSpaceBefore(GlyphList& list, GlyphRecord* line, GlyphRecord* g, int left);

}  // namespace lexiscope::alphabetic
