// Merge passes of the second generation: the Greek, Cyrillic, Turkish,
// letters-and-digits and Western European instances join the pieces of
// characters that arrived broken (a split stroke, a detached accent, two
// quote marks), judged by re-classification, per-instance character rules
// and the instance's word test (glyphs -> classes, after the first
// classification and the split passes of a line).
//
//   MergeForm, MergeFormTraits, k...MergeForm      what differs between the five forms
//   FoldMergeLetter, EndsMergeWord                 letters and word ends of a form
//   FormWordTextAroundGlyph, FormExtractMergeWord  word texts of the pair walk
//   FormAcceptMergeByDictionary                    the word test of one merge
//   MergeBrokenGlyphsForm                          broken pieces, pairs and triples
//   MergeNarrowPairsForm                           narrow pairs by the word test
//   MergeFormTestHooks                             test seam: script trial readings
//
// Notes:
//  1. Both passes walk the line with one word walk: a word is looked up once,
//     when the walk reaches its first glyph, and the pairs of an accepted word
//     are never touched.
//  2. The union, the row gap and the record updates are the ones of
//     glyph_merge.h; this module adds the word texts of these instances, the
//     geometric gate, the score decision and the character rules.
//  3. Integer arithmetic with truncating division; distances lower is better.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/instances.h"

namespace lexiscope::alphabetic {

struct AlphabeticLineContext;

// The instance forms of the second-generation merge passes.
enum class MergeForm : uint8_t { kGreek, kCyrillic, kTurkish, kLettersDigits, kWesternEuropean };

// What differs between the forms.
struct MergeFormTraits {
    MergeForm form;
    InstanceId instance;        // whose classes, codes and tables are read
    int wordLetters;            // letters a word text keeps (21, 22, 21, 15, 31)
    int lookupMaxLetters;       // words of 2..this many letters are looked up (14, 30)
    bool foldCodePageCapitals;  // 0xC0..0xDE are capitals too (Windows-1252)
    bool separatorClasses;      // classes of ! # $ % & * = + ; ? @ " end a word
    bool dashDigitGate;         // a dash 10 px or wider beside a digit is never one glyph
};

extern const MergeFormTraits kGreekMergeForm;
extern const MergeFormTraits kCyrillicMergeForm;
extern const MergeFormTraits kTurkishMergeForm;
extern const MergeFormTraits kLettersDigitsMergeForm;
extern const MergeFormTraits kWesternEuropeanMergeForm;

// Room of a word text of these passes, with its terminator.
constexpr int kMergeFormTextCapacity = 64;
// Distance limits of the word test: broken-glyph pass, narrow-pair pass.
constexpr int kBrokenPairWordLimit = 2100;
constexpr int kNarrowPairWordLimit = 2600;

// The word test of a pass: 1 when the zero-terminated lower-case word is a
// word of the instance in the given word-list mode. The passes use
// IsDictionaryWord unless a caller passes another.
using MergeWordTest = int (*)(InstanceId instance, int16_t mode, const char* word);

// A code as the form's word texts store it: 'A'..'Z' (and for the Western
// European form 0xC0..0xDE) plus 32; every other code unchanged.
uint8_t FoldMergeLetter(const MergeFormTraits& form, uint8_t code);

// True when the record ends a word: a separator record, or (where the form
// has them) a glyph read as one of the word-separator classes.
bool EndsMergeWord(const MergeFormTraits& form, const GlyphRecord& glyph);

// The word that contains glyph, without glyph's own letter: text
// (kMergeFormTextCapacity bytes) gets the folded letters of the other
// records, at most form.wordLetters; *index where glyph's letter stood (its
// successor's letter lands there), -1 when glyph's place lies beyond the kept
// letters or glyph ends a word; *length the letters written. Returns 1.
int FormWordTextAroundGlyph(const MergeFormTraits& form, GlyphRecord* glyph, char* text, int* index, int* length);

// The word that begins at or after start: skips word ends, then copies the
// folded letters (at most form.wordLetters, the walk goes on to the word's
// end). *first gets the word's first record, *after the successor of the
// record that ended the word (null at the line end); all empty when no word
// follows. Returns 1.
int FormExtractMergeWord(const MergeFormTraits& form, GlyphRecord* start, GlyphRecord** first, GlyphRecord** after,
                         char* text);

// True when joining first and its successor second into merged's best class
// gives a word that test accepts, merged's distance is below limit (+300 for
// words of 11 letters or more), the word has 3 letters or more, and neither
// piece already reads the merged letter nearly as well (nor is a symbol with
// a same-row gap of 4 or more).
bool FormAcceptMergeByDictionary(const MergeFormTraits& form, GlyphRecord* first, GlyphRecord* second,
                                 int sameRowGap, int limit, const CandidateList& merged, int16_t mode,
                                 MergeWordTest test);

// The broken-glyph pass over one line record. typicalWidth/Height are the
// pipeline's typical glyph size (the width raised to two thirds of the
// height); mask and mode go to the classifier and the word test unchanged.
// True when the walk reached the end of the line; false when a trial could
// not be made or classified (out of memory): merges made so far stay, and
// every trial bitmap is freed.
bool MergeBrokenGlyphsForm(const MergeFormTraits& form, AlphabeticLineContext& context, GlyphRecord* line,
                           GlyphList& list, uint16_t typicalWidth, uint16_t typicalHeight, uint8_t italic,
                           const ClassMask& mask, int16_t mode, MergeWordTest test = nullptr);

// The narrow-pair pass over one line record: joins two neighbours of an
// unaccepted word when their union is narrower than typicalHeight and the
// word test accepts the word with the merged letter (limit 2600); a merged
// distance above 2300 is stored as 2300. Results as MergeBrokenGlyphsForm.
bool MergeNarrowPairsForm(const MergeFormTraits& form, AlphabeticLineContext& context, GlyphRecord* line,
                          GlyphList& list, uint16_t typicalWidth, uint16_t typicalHeight, uint8_t italic,
                          const ClassMask& mask, int16_t mode, MergeWordTest test = nullptr);

// Test seam: when set, trials are read by classifyTrial (box and union
// bitmap in, candidate list out; false fails the trial) instead of the
// classifier, and take trialFlags's position flags instead of the baseline
// model's. Tests and fuzz targets only; the hooks are not owned.
struct MergeFormTestHooks {
    std::function<bool(const base::Rect16& box, const uint8_t* bitmap, CandidateList& out)> classifyTrial;
    std::function<uint16_t(const base::Rect16& box)> trialFlags;
};
void SetMergeFormTestHooks(const MergeFormTestHooks* hooks);

}  // namespace lexiscope::alphabetic
