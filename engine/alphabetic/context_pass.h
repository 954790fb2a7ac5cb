// Context pass of the alphabetic recogniser: the helpers every instance's
// context rules share (candidate promotions, neighbour character types, the
// glyph-pair merge trial, the slant measure) and the per-class tables of the
// instances whose pass is built on the common frame (classes -> words).
//
//   PromoteClassIfClose, PromoteClassIfListed,
//   ReplaceLastCandidate                       candidate-list edits
//   IsConfusableLI1Oo0                         l I 1 O o 0 by output code
//   IsPunctuationClass, IsLetterDigitLookalikeClass,
//   IsNeutralSymbolClass, IsAmbiguousClass,
//   IsNonVowelAlnumClass                       per-class tables of an instance
//   GetNeighbourCharTypes, ContextKindOf       typed neighbours of a glyph
//   TryMergeGlyphPair                          join two glyphs when their union reads well
//   MeasureGlyphSlant                          lean of a glyph's strokes
//   kEnglishContextTraits, kAlnumContextTraits what the pass needs of an instance
//
// Notes:
//  1. One frame for every instance built on it (English and letters-and-digits
//     today): what differs (class tables, the close-ratio bonus, the merge
//     acceptance, the rule set) is a ContextTraits record per instance.
//  2. Distances are unsigned 16-bit, lower is better; every ratio test is an
//     integer product and every division truncates.
#pragma once

#include <cstdint>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/instances.h"
#include "engine/base/bitmap.h"

namespace lexiscope::alphabetic {

struct AlphabeticLineContext;

// Character types of a CharTypeTable entry (a type is a letter when bit 0x01 is set).
constexpr uint8_t kTypeNone = 0;
constexpr uint8_t kTypeLower = 3;
constexpr uint8_t kTypeUpper = 5;
constexpr uint8_t kTypeDigit = 8;
constexpr uint8_t kTypeSymbol = 16;

// Context kinds handed to an instance's rule set.
constexpr uint8_t kContextNone = 0;
constexpr uint8_t kContextLetter = 1;
constexpr uint8_t kContextDigit = 8;

// Ratio (in tenths of the best distance) of the close promotions of the
// punctuation rules.
constexpr int kCloseRatioDefault = 15;

// The rule set an instance runs on one glyph after the context promotions
// (the English look-alike rules); arguments as ConfusableGlyphRules.
using GlyphRuleSet = void (*)(AlphabeticLineContext& context, GlyphList& list, GlyphRecord* glyph,
                              CandidateList& candidates, uint8_t contextKind, uint16_t flags, uint8_t leftType,
                              uint8_t rightType, uint16_t typicalHeight, uint16_t typicalWidth, uint8_t italic,
                              uint8_t skippedLeft);

// One call of a rule set of the newer instances (Central European and after):
// the English arguments plus the line's class mask, its 1-bpp image (null
// when the caller has none) and the final-stage flag.
struct ContextRuleCall {
    AlphabeticLineContext& context;
    GlyphList& list;
    GlyphRecord* glyph;
    CandidateList& candidates;
    uint8_t contextKind;
    uint16_t flags;
    uint8_t leftType;
    uint8_t rightType;
    uint16_t typicalHeight;
    uint16_t typicalWidth;
    uint8_t italic;
    uint8_t skippedLeft;
    const ClassMask& mask;
    const base::BITMAPPTR* lineImage;
    uint8_t finalStage;
};

// Rule set of a newer instance: false when a rule could not run at all and
// the line has to fail (the o-umlaut recovery of the Western European rules).
using ContextRuleSet = bool (*)(const ContextRuleCall& call);

// What the common frame needs of an instance.
struct ContextTraits {
    InstanceId id;
    int32_t classCount;            // classes the tables below cover
    const uint8_t* punctuation;    // IsPunctuationClass, one byte per class
    const uint8_t* letterDigitLookalike;
    const uint8_t* neutralSymbol;
    const uint8_t* ambiguous;
    const uint8_t* nonVowelAlnum;
    bool quoteMargin;              // the double-quote margin of the promotion by context
    uint16_t mergeNearDistance;    // merge trial: best distance accepted for a near pair (0: no such rule)
    bool mergeOnlyF;               // merge trial honours the only-F argument
    GlyphRuleSet ruleSet;          // null: no rule set
    // Steps of the newer frame (Central European, Cyrillic, Turkish, Greek,
    // Western European); the English frame leaves them off.
    bool semicolonRule = false;        // ';' whose two dots match becomes ':'
    bool slashCandidateTests = false;  // a '/' candidate needs slant >= 100; after 1 l I its margin drops by 7
    int tallPeriodClass = -1;          // a tall, narrow '.' takes this class when listed (Greek iota)
    int raisedApostropheClass = -1;    // a ' with flag 0x800 takes this class when listed (Greek comma)
    bool slashAfterTe = false;         // a roman '/' after "Te" or "te" is judged as an italic one
    bool sevenOverSlash = false;       // between digits a '/' candidate yields to a close 7 behind it
    bool quoteLettersHigh = false;     // the quote margin counts codes 0xC0-0xFF as letters
    ContextRuleSet extendedRuleSet = nullptr;  // rule set of a newer instance (in place of ruleSet)
};

// Traits of an instance built on the common frame; null for the others.
// Tables of the instances that run the context pass (their profiles point here).
extern const ContextTraits kEnglishContextTraits;
extern const ContextTraits kAlnumContextTraits;
// The newer instances (newer_context_rules.cpp).
extern const ContextTraits kCentralEuropeanContextTraits;
extern const ContextTraits kCyrillicContextTraits;
extern const ContextTraits kTurkishContextTraits;
extern const ContextTraits kGreekContextTraits;
extern const ContextTraits kWesternEuropeanContextTraits;

// The common frame of the context pass run with the given traits (the pass
// of ApplyContextRules, which takes ProfileOf(context.instance).context).
// Arguments as ApplyContextRules; records are visited in list order, and one
// record is handled again at most kMaxContextRedoes times in a row. Returns
// 1, or 0 when the instance's rule set failed (the walk stops there).
int RunContextPass(const ContextTraits& traits, AlphabeticLineContext& context, GlyphList& list, GlyphRecord* line,
                   const uint8_t* charTypes, uint16_t typicalHeight, uint16_t typicalWidth, uint8_t italic,
                   uint8_t finalStage = 0, const ClassMask* mask = nullptr,
                   const base::BITMAPPTR* lineImage = nullptr);

// Times one record is handled again in a row after its width changed (a
// join, cut or re-cut) before the walk moves on regardless.
constexpr int kMaxContextRedoes = 16;

// Moves `classIndex` to the head when it stands at position i >= 1 and
// d_i x 10 < d_0 x (ratio + 1), the +1 only when d_0 < 1400 and only in the
// instances with that bonus (all but Western European, Thai and Vietnamese,
// which test d_i x 10 < d_0 x ratio). Returns 1 when moved, else 0. Lists of
// fewer than two candidates never change.
int PromoteClassIfClose(InstanceId instance, CandidateList& list, int classIndex, int ratio);

// Moves `classIndex` to the head when it stands at position i >= 1, whatever
// its distance. Returns 1 when moved, else 0.
int PromoteClassIfListed(CandidateList& list, int classIndex);

// The last candidate becomes `classIndex` at distance 1 and moves to the
// head; the list keeps its length. An empty list gets that single candidate.
void ReplaceLastCandidate(CandidateList& list, int classIndex);

// True for the output codes l, I, 1, O, o and 0.
bool IsConfusableLI1Oo0(uint16_t code);

// Per-class tables of an instance (false for a class outside the table or an
// instance without the frame).
//   IsPunctuationClass           glyphs with their own punctuation rule
//   IsLetterDigitLookalikeClass  raises the promotion margin
//   IsNeutralSymbolClass         a neighbour of this class gives no type
//   IsAmbiguousClass             a neighbour of this class is passed over
//   IsNonVowelAlnumClass         letters and digits but a e i o u
bool IsPunctuationClass(InstanceId instance, int classIndex);
bool IsLetterDigitLookalikeClass(InstanceId instance, int classIndex);
bool IsNeutralSymbolClass(InstanceId instance, int classIndex);
bool IsAmbiguousClass(InstanceId instance, int classIndex);
bool IsNonVowelAlnumClass(InstanceId instance, int classIndex);

// Finds the type of the nearest trustworthy neighbour on each side of glyph.
//   previous, next   the records beside the glyph (either may be null)
//   left, right      receive the types (kTypeNone when none was found)
//   charTypes        the instance's CharTypeTable (null: every type is 0)
//   fallback, skippedLeft, skippedRight   set to 1 (never cleared) when both
//                    sides came out empty and were searched again, or when
//                    the search passed over ambiguous or doubtful glyphs
// Reads the records only.
void GetNeighbourCharTypes(InstanceId instance, const GlyphRecord& glyph, const GlyphRecord* previous,
                           const GlyphRecord* next, uint8_t& left, uint8_t& right, const uint8_t* charTypes,
                           uint8_t& fallback, uint8_t& skippedLeft, uint8_t& skippedRight);

// Context kind of two neighbour types: letter when each is 0 or a letter,
// else digit when each is 0 or a digit, else none; none when both are 0.
uint8_t ContextKindOf(uint8_t left, uint8_t right);

// Tries glyphs a and b (b follows a) as one glyph: the union is classified
// among letters and digits and accepted when its fitting distance is below
// 2100, when forced, or (instances with the near rule) when its best
// distance is small and the gap b.left - a.right is at most 2. With onlyF
// the union must read 'F'. When expected (n classes, may be null) is given
// and the union's best class is not among them, up to n later candidates of
// those classes get 9/10 of their distance and move up. On success a takes
// the union (box, bitmap, candidates, flags, ink count; merged set to 1) and
// b is removed from the list; true. False leaves both records as they were.
bool TryMergeGlyphPair(AlphabeticLineContext& context, GlyphList& list, GlyphRecord* a, GlyphRecord* b,
                       uint16_t typicalHeight, uint16_t typicalWidth, const uint16_t* expected, int n, bool forced,
                       bool onlyF);

// Lean of a glyph's strokes over its interior: (U - D) x 1000 / N with N the
// interior ink pixels, U those with ink up-right, D those with ink
// down-right (positive leans like '/'). slant is left as it was when the
// bitmap has fewer than 3 rows or no interior ink; upRight receives U
// whenever there is an interior. The caller clears both first.
void MeasureGlyphSlant(const uint8_t* bitmap, int width, int height, int32_t& slant, int32_t& upRight);

}  // namespace lexiscope::alphabetic
