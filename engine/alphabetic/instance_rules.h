// The rule sets that differ between the alphabetic instances, as plain
// records: each instance's profile (instances/) holds one of each, and the
// passes read them through ProfileOf.
//
//   PositionRules     position flags and re-ranking (position_flags.cpp)
//   LookalikeRules    look-alike resolution (lookalike.cpp)
//   WordPolicy        word services (word_services.cpp)
//   CleanupPolicy     line clean-up passes (line_cleanup.cpp)
//   UrlRepairRules    web and mail address repair (url_repair.cpp)
//   CutOutRules       cutting a line into glyphs (line_pipeline.cpp)
#pragma once

#include <cstdint>

namespace lexiscope::alphabetic {

// What differs between the instances in position flags and re-ranking.
struct PositionRules {
    bool tallerSmallMarks;   // small-mark height limit one row higher
    bool raisedNonMarks;     // placement rules for narrow raised glyphs (step 7)
    bool centralEuropean;    // c read as G before C; only the tilde keeps flat marks from 18; no raised-quote rule
    bool greekIotaFactor;    // x-height narrow glyph read as capital iota with tonos: F = 16
    bool lowRankPenalty;     // a fitting candidate at rank >= 7 above 2500 lowers the base factor
    bool capitalCForG;       // c read, G fits: a close capital C is promoted instead
    bool latinCaseVeto;      // lower-case best never replaced by an upper-case Latin letter; l never by backslash
    bool letterCaseVeto;     // the same by the letter-case byte, and i with grave never by l
    bool italianRaisedMarks; // sub-language 5: a and o at position 0 fit raised marks
};

// What differs between the instances in look-alike resolution.
struct LookalikeRules {
    bool enabled;          // the Arabic instance runs none
    bool strictFlag;       // c/C -> e narrows to factor 11 under the strict flag
    bool rowCountAtLeast;  // A -> R promotes on a top row count >= 4w/5 (else > 4w/5)
    bool aToH;             // A -> H after A -> R
    bool hToR;             // H -> R
    bool looseGTest;       // G -> C with (L - U) x 9 < U x 2 (else x 51 < U x 10)
    bool greek;            // the accented small letters of the Greek instance
    bool thai;             // T / sara o and the stacked-cluster replacements
};

// How capitals of a word are folded.
enum class WordFold : uint8_t {
    kAscii,     // A-Z only
    kCodePage,  // the code page's capitals (ToLowerForLanguage of caseLanguage)
    kTurkish,   // A-Z with I -> dotless i and dotted I -> i, and the Turkish capitals
    kCentralEuropean,  // the Windows-1250 capitals of the list lookup (T with caron stays)
    kGreek,     // A-Z and the unaccented Greek capitals (the accented capitals stay)
};

// What the word services do differently per instance.
struct WordPolicy {
    int maxLetters;          // letters kept in the word text
    int lastNonWordClass;    // classes kFirstSymbolClass..this end a word (marks, symbols, signs)
    WordFold fold;
    uint16_t caseLanguage;   // the language whose case table kCodePage folds with
    // Code-page codes of classes above the symbol range that end a word too
    // (zero-terminated; null: none).
    const char* endingCodes = nullptr;
};

// What differs between the instances in these passes.
struct CleanupPolicy {
    uint16_t italicDistanceLimit;  // measured glyphs lie below this distance
    int64_t italicSecondLimit;     // second italic test: m above this with many up-right pixels
    bool thai;                     // stacked clusters: no clamping, own ratio rule, own re-match
    bool alnum;                    // letters-and-digits variants (class mask, trimming)
    bool apostropheRule;           // re-match admits the apostrophe only where it can stand
    bool resolveLookalikes;        // re-match result goes through the look-alike resolver
    uint16_t trimDistanceLimit;    // line ends: always removed above this distance
};

// Which at signs start the repair.
enum class AtTrigger : uint8_t {
    kAny,              // every glyph read '@'
    kWithPrevious,     // an '@' that has a record before it
    kNarrowBetween,    // an '@' narrower than 1.5 W with records on both sides
    kNone,             // the instance has no '@'
};

// Which narrow word spaces are removed: only those beside a '.' or '@' where
// the instance reads them (removing every narrow space of an address line
// would join the prose around the address into one word); every narrow one
// after a "www" run in the letters-and-digits instance, which has neither.
enum class SpaceRule : uint8_t {
    kNextToDotOrAt,
    kAnyNarrow,
};

// What differs between the instances in address repair.
struct UrlRepairRules {
    AtTrigger at;
    SpaceRule spaces;
};

// What differs between the instances in cutting a line into glyphs. Every
// field's zero is the reference instance's behaviour.
struct CutOutRules {
    bool keepSpecks;          // specks of at most 2 x 2 pixels are not removed after labelling
    bool strictNoiseTest;     // the stricter form of the too-noisy test
    bool removeFlatStrokes;   // neighbour-line removal: no exception for a flat stroke between two glyphs
    uint8_t pieceRatioTenths; // grouping: the left ink gap is measured when ratio x pW < 10 x sW (0: 30)
    bool subLanguageMask;     // the request's class table is the sub-language's mask table
    // Blank-row trimming: glyphs whose best code is one of these (accented
    // letters with detached marks) are never cut (null: none), and the
    // italic stop at i and j is left out.
    const char* detachedMarkLetters;
    bool noItalicDotStop;
    // Blank-row trimming on italic lines: a glyph that reads i or j first or
    // second is never cut (the slant widens an italic i past the narrow test,
    // and a doubtful i cut from its dot reads z or l).
    bool italicDottedUntrimmed = false;
    // Newer-generation cut-out; each zero is the reference behaviour.
    // Highest sub-language whose letter bit the flags take (0: 15).
    int16_t lastMaskedSubLanguage = 0;
    // Grouping: two stacked pieces join only when the upper one's box is
    // under six times the lower one's or their bottoms lie close.
    bool stackedAreaRule = false;
    // Grouping: three flat bars stacked over each other are one glyph (Xi).
    bool threeBarJoin = false;
    // Letters-and-digits: small pieces on the lowest rows go whatever the
    // component count; the fourteen-class mode filters and joins small pieces.
    bool dropLowSmallParts = false;
    // Blank-row trimming of the newer generation (TrimGlyphAtBlankRowsNewer):
    // the narrow codes never cut when narrow, the codes never cut at any
    // width, how much more ink than its mark a detached-mark letter's body
    // needs to be cut (0: never cut), and the following-iota join.
    const char* narrowUntrimmed = nullptr;
    const char* alwaysUntrimmed = nullptr;
    uint8_t markInkRatio = 0;
    bool iotaJoin = false;
};

// What differs between the instances in word-space insertion.
struct WordGapRules {
    // Codes past the shared classes with word-gap kind 2 (upright strokes)
    // and 1 (round letters); null: none.
    const char* strokeCodes = nullptr;
    const char* roundCodes = nullptr;
    // Tall upright lines hold narrow gaps inside words.
    bool tallLineGate = false;
    // The separator gate T1 is kept for the instance's word passes.
    bool keepsGate = false;
    // The older insertion's Western European form (InsertWordSpaces).
    bool westernEuropeanForm = false;
    // Small text read at double size takes its space widths from the line's
    // two groups of gaps (letter gaps, word gaps) when they stand clearly
    // apart and the mean-gap widths reach into the word gaps.
    bool smallTextGapGroups = false;
    // Italic lines measure their gaps between the ink of neighbouring glyphs
    // (a tail reaching left under the word before closes the box gap), and
    // upright lines the gap before a j where that alone makes a word space.
    bool italicInkGaps = false;
};

}  // namespace lexiscope::alphabetic
