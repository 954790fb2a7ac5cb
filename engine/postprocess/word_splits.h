// Word splits of French, German, Italian and Spanish lines: a short function
// word the recogniser read run together with its neighbour ("dela") gets a
// space where the gap at its edge is wide against the gaps inside the
// neighbouring word and the word list agrees (read line -> [split] -> result).
//
//   SplitEuropeanWords, SplitAroundFrenchAGrave   the two passes
//   LineToLowerString, CopyLetterRun, IsGapWideAgainstWord   their steps
//   EuropeanWordLookup, SetEuropeanWordLookup   the word list the passes ask
//
// Notes
//  1. Codes are Windows-1252 bytes in the low 8 bits of each character's first
//     candidate; an inserted space is a character node of code ' '.
//  2. The word list is asked through a function the engine's top installs
//     (post-processing stands below the word services); without one, or with
//     no list loaded for the language, every word counts as found, so only
//     the German rule that needs no look-up splits.
#pragma once

#include <cstdint>

#include "engine/layout/layout_tree.h"

namespace lexiscope::postprocess {

// Line string: one byte per character node, at most this many.
constexpr int kLineStringLength = 511;
// Letter runs copied for a look-up, at most this many units.
constexpr int kLetterRunLength = 127;
// Sides of IsGapWideAgainstWord.
constexpr int kWordAfter = 100;
constexpr int kWordBefore = 101;

// Non-zero when the 0-terminated UTF-16 word counts as found in the word list
// of `language` (the base-form service: any result but 0).
using EuropeanWordLookup = int (*)(int language, const uint16_t* word);
// Installs the look-up (null: every word counts as found). Not owned.
void SetEuropeanWordLookup(EuropeanWordLookup lookup);

// The line's characters as lower-cased bytes (A-Z and 0xC0..0xDE lowered,
// space nodes ' '), 0-terminated in out (kLineStringLength + 1 bytes); nodes
// (kLineStringLength entries, may be null) receives the node of each byte.
// Returns the length.
int LineToLowerString(const layout::LayoutNode* line, char* out, const layout::LayoutNode** nodes);

// Copies the codes of the run of letters and apostrophes at `node` into out
// (kLetterRunLength + 1 units, 0-terminated): forward (1) from the node on,
// backward (0) the run that ends at the node, in line order. Returns the count.
int CopyLetterRun(const layout::LayoutNode* node, uint16_t* out, int direction);

// Whether the gap beside `node` is wide against the gaps inside the n
// characters of the word after it (kWordAfter) or before it (kWordBefore):
// the gap less one pixel at least six times the mean of the inner gaps wider
// than one pixel (each less one), or at least 6 when there are none.
bool IsGapWideAgainstWord(const layout::LayoutNode* node, int n, int side);

// French (6), German (7), Italian (9) and Spanish (10) lines: inserts spaces
// around the language's function words; other languages leave the line.
void SplitEuropeanWords(layout::LayoutTree* tree, layout::LayoutNode* line, int language);

// French lines: spaces after or before "à" run together with a word.
void SplitAroundFrenchAGrave(layout::LayoutTree* tree, layout::LayoutNode* line);

}  // namespace lexiscope::postprocess
