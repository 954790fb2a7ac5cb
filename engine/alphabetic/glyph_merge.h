// Merge trials of the alphabetic recogniser: two or three neighbouring glyph
// pieces are united into a trial glyph, the trial is classified like a real
// glyph and, when it reads better than its pieces or the word list accepts
// the word with the merged character, the pieces become one glyph record
// (glyphs -> classes, after the first classification of a line).
//
//   IsWordBreakClass, IsLeftFragmentClass,
//   IsRightFragmentClass, IsAmbiguousShapeClass   per-class tables of the split and merge passes
//   kEnglishMergeTraits, ...                      what differs between the instances
//   TrialGlyph                                    a merged piece under test
//   UnionGlyphBitmaps, UnionWithNextGlyph         the union of two pieces
//   MinRowGap                                     ink gap between two pieces
//   ExtractMergeWord, WordTextAroundGlyph         word texts of the pair scan
//   AcceptMergeByDictionary, IsSmallMarkPair      merge tests
//   ApplyTwoPieceMerge, ApplyThreePieceMerge      write an accepted merge into the records
//   (the passes MergeBrokenGlyphs, MergeNarrowPairsByDictionary and
//    MergeOverlappingGlyphs are declared in split_merge.h)
//
// Notes:
//  1. One implementation for the English and Central European instances;
//     their differences (word length, look-up range, special rules) are in a
//     MergeTraits record. Other instances have no merge traits and their
//     passes leave the line unchanged.
//  2. Bitmaps: one byte per pixel, 0 ink, 0xFF background, row 0 is the box's
//     bottom row (y grows upward, top >= bottom). Trial bitmaps come from
//     DriverMalloc and can be handed to a glyph record, which frees them.
//  3. Integer arithmetic with truncating division, as the rules state it.
#pragma once

#include <cstdint>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/driver_memory.h"
#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/instances.h"

namespace lexiscope::alphabetic {

struct AlphabeticLineContext;
struct MergeFormTraits;  // broken_glyph_merge.h

// Largest union bitmap a merge trial makes (bytes); a larger union is refused.
constexpr int64_t kMaxUnionBitmapBytes = int64_t{1} << 24;
// Source byte of the position flags of a merged record.
constexpr uint8_t kMergedFlagsSource = 128;
// Longest word text of any instance's merge scan, with its terminator.
constexpr int kMergeWordCapacity = 32;

// Per-class tables of the split and merge passes (false for a class outside
// the instance or an instance without the table).
//   WordBreakClasses      ! @ # $ % & * = + ; ? and the double quote: end a word
//   LeftFragmentClasses   classes that often are the left piece of a broken glyph
//   RightFragmentClasses  classes that often are the right piece of a broken glyph
//   AmbiguousShapeClasses classes whose shape alone says little
bool IsWordBreakClass(InstanceId id, int classIndex);
bool IsLeftFragmentClass(InstanceId id, int classIndex);
bool IsRightFragmentClass(InstanceId id, int classIndex);
bool IsAmbiguousShapeClass(InstanceId id, int classIndex);

// What differs between the instances that run the merge passes.
struct MergeTraits {
    int wordChars;           // characters a merge word text keeps (25, 31)
    int lookupMaxLetters;    // words of 2..this many letters are looked up (24, 30)
    bool smallMarkRule;      // the small-mark pair rule exists
    bool specialPairs;       // the special pairs of the broken-glyph pass
    bool hyphenDigitGate;    // a long hyphen beside a digit is never one broken glyph
    bool fullRefusals;       // the '7' refusal and the 'r'+'t' refusal apply
    bool allSecondChances;   // every second-chance case (else only the letter cases)
    bool doubleVeeCase;      // second chance: 'v' 'v' -> 'w' beside another 'w'
    uint16_t atTripleLimit;  // highest distance of a three-piece '@'
    // Instances of the second generation: their form of the broken-glyph and
    // narrow-pair passes (broken_glyph_merge.h) runs in place of this
    // module's; null for the English and Central European instances.
    const MergeFormTraits* form;
};

// Merge traits of an instance; null when the instance runs no merge pass of
// this module.
// Tables of the instances that run the merge pass (their profiles point here).
extern const MergeTraits kEnglishMergeTraits;
extern const MergeTraits kCentralEuropeanMergeTraits;
// The second-generation instances (defined with their passes in
// broken_glyph_merge.cpp).
extern const MergeTraits kGreekMergeTraits;
extern const MergeTraits kCyrillicMergeTraits;
extern const MergeTraits kTurkishMergeTraits;
extern const MergeTraits kLettersDigitsMergeTraits;
extern const MergeTraits kWesternEuropeanMergeTraits;

// A merged piece under test. The bitmap is owned until a merge hands it to
// the surviving glyph record.
struct TrialGlyph {
    base::Rect16 box{};
    int16_t auxValue = 0;
    DriverBlock<uint8_t> bitmap;
    CandidateList candidates{};
    uint16_t positionFlags = 0;
};

// Union of two pieces. boxA/boxB are the pieces' inclusive boxes and
// bitmapA/bitmapB their bitmaps (each exactly its box's size). Writes the
// union box to *outBox and returns a new bitmap of that size holding all of
// a's pixels and b's ink (b's background never covers a's ink). Returns null
// (and leaves *outBox unchanged) when a bitmap is null, a box is empty or
// inverted, the union exceeds kMaxUnionBitmapBytes or memory runs out. The
// caller owns the result.
DriverBlock<uint8_t> UnionGlyphBitmaps(base::Rect16* outBox, const base::Rect16& boxA, const base::Rect16& boxB,
                                       const uint8_t* bitmapA, const uint8_t* bitmapB);

// The same union of a glyph record and the record after it; null when there
// is no next record (or as UnionGlyphBitmaps).
DriverBlock<uint8_t> UnionWithNextGlyph(base::Rect16* outBox, const GlyphRecord& glyph);

// Ink gap between piece a and its right neighbour b. lineTop (N) is the line
// record's top; piece rows are kept for y = 0 .. 2N - 1 (rows outside are
// left out) and rows y = 0 .. N - 1 of b are measured. For each such row of
// b, the distance from b's leftmost ink to a's rightmost ink on rows within
// N/15 + 1 of it; the smallest is returned. *sameRowGap gets the smallest gap
// on rows both cover. Either is 2N when no row takes part (also when memory
// runs out); both are 0 when N is not positive.
int MinRowGap(const GlyphRecord& a, const GlyphRecord& b, int lineTop, int* sameRowGap);

// The word of the pair scan: from start, skips separators and word-break
// classes; *first receives the word's first record, *after the record that
// ended the word (null at the line end); text (kMergeWordCapacity bytes)
// receives the lower-cased (A-Z only) characters, at most the instance's
// word length. Everything is empty/null when no word follows. Returns 1.
int ExtractMergeWord(InstanceId id, GlyphRecord* start, GlyphRecord** first, GlyphRecord** after, char* text);

// The word around glyph without glyph's own character (and without its
// successor's when skipSuccessor is set). *position receives where glyph's
// character would stand, *length the characters written; text
// (kMergeWordCapacity bytes) is zero-terminated; *position is the
// instance's word length when the glyph lies beyond the kept text, and the
// text is empty when the glyph itself ends a word. Returns 1.
int WordTextAroundGlyph(InstanceId id, GlyphRecord* glyph, char* text, int* position, int* length,
                        bool skipSuccessor);

// 1 when the word around piece a, with the pair read as the trial's best
// class, is a word of the word list and the trial's distance is below limit
// (plus 300 for words of 11 or more characters), and the pieces' own
// readings do not refuse it; else 0. sameRowGap is MinRowGap's same-row gap.
int AcceptMergeByDictionary(InstanceId id, GlyphRecord* a, GlyphRecord* b, bool skipSuccessor, int sameRowGap,
                            int limit, int16_t mode, const CandidateList& trial);

// 1 when some candidate of a and some candidate of b is one of ' . ` , I and
// both are at most 3/4 of the typical height tall; else 0.
int IsSmallMarkPair(InstanceId id, const GlyphRecord& a, const GlyphRecord& b, int typicalHeight);

// Writes an accepted union of q and q->next into q: box, bitmap (taken from
// trial), candidates, position flags (source 128, or 0 for no flags), merged
// byte 1, grouped byte from either piece, recounted ink; then removes the
// successor from the list.
void ApplyTwoPieceMerge(GlyphList& list, GlyphRecord* q, TrialGlyph& trial);

// The same for the union of q and `other`, a record of the same line that
// need not follow q (a mark the split passes left after the next letter);
// `other` is removed.
void ApplyPairMerge(GlyphList& list, GlyphRecord* q, GlyphRecord* other, TrialGlyph& trial);

// The same for the union of q and its next two records; the grouped byte
// becomes 0 and both successors are removed.
void ApplyThreePieceMerge(GlyphList& list, GlyphRecord* q, TrialGlyph& trial);

// Unites piece a (boxA, bitmapA) with piece b into trial, classifies the
// union with the typical size W x H and mask, and computes its position
// flags between `before` and `after` (the records around the pieces; either
// may be null) with the context's baseline model and typical size. False
// when the union or the classification fails; trial's bitmap is then
// released.
bool MakeMergeTrial(AlphabeticLineContext& context, const base::Rect16& boxA, const uint8_t* bitmapA,
                    const base::Rect16& boxB, const uint8_t* bitmapB, const GlyphRecord* before,
                    const GlyphRecord* after, uint16_t typicalWidth, uint16_t typicalHeight, uint8_t italic,
                    const ClassMask& mask, TrialGlyph& trial);

}  // namespace lexiscope::alphabetic
