// Glyph cutting of the alphabetic recogniser: an over-wide or poorly read glyph
// (touching letters such as "Th" or "rn") is cut at columns of little ink, the
// pieces are classified, and the glyph is replaced by its pieces when they read
// better than the whole, or when the word list confirms a single cut
// (glyphs -> classes, right after the first classification).
//
//   SplitTraits                   what differs between instances
//   FindCutColumns                               weak columns of a glyph
//   ScoreGlyphPiece, CutPiece                    crop and classify one column range
//   EvaluateGlyphCut, DecideOneCut, DecideTwoCuts   are one or two cuts better than the whole?
//   CutWideGlyph                                 cut search, direct split, greedy scan, fallback
//   ScanCutsGreedily, GreedyScanSteps            the greedy scan over three or more cuts
//   InsertSplitPieces                            a piece becomes a record left of the glyph
//   DeskewItalicGlyph                            straighten a glyph of an italic line
//   SplitGlyphAtColumn, SplitRequest             one cut chosen by scores and the word list
//   RefusesPieceReadings, SkipsPieceBesideSameClass   class rules of that cut
//   BuildWordWithRepeatedGlyph, CheckPieceWord   the word around a glyph, with its pieces
//   SplitTouchingGlyphs, SplitLowConfidenceGlyphs   the two passes (declared in split_merge.h)
//
// Notes:
//  1. One implementation for the English and Central European instances; their
//     differences are switches of SplitTraits, chosen by the line context's
//     instance.
//  2. Bitmaps are one byte per pixel, 0 ink, 0xFF background, stored bottom row
//     first, exactly the size of the glyph box (y grows upward, top >= bottom).
//  3. Scores are unsigned 16-bit fitting distances (lower is better); every
//     ratio test is an integer product and every division truncates.
//  4. A split inserts its pieces to the left of the glyph, which becomes the
//     rightmost piece; every changed record gets new position flags, its ink
//     recounted and the flag source kFlagsFromCut (0 when the flags are 0).
#pragma once

#include <cstdint>
#include <functional>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/driver_memory.h"
#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/instances.h"
#include "engine/base/bitmap.h"

namespace lexiscope::alphabetic {

struct AlphabeticLineContext;

// Flag source byte of a record whose flags were computed for a cut piece.
constexpr uint8_t kFlagsFromCut = 64;
// Most cut columns FindCutColumns reports.
constexpr int kMaxCutColumns = 100;
// Longest word (letters) the split passes build around a glyph, and the room
// a caller gives the word buffer (longest word, a glyph written twice, terminator).
constexpr int kEnglishSplitWordLetters = 25;
constexpr int kCentralEuropeanSplitWordLetters = 31;
constexpr int kSplitWordCapacity = 40;
// Score of a piece that could not be classified or scored.
constexpr uint16_t kNoPieceScore = 65535;

// An instance's own split passes, run by the line pipeline in place of the
// shared ones. The touching pass may shear italic glyphs upright only when
// deskew is set (the first of its runs on a line).
using TouchingSplitPass = void (*)(AlphabeticLineContext& context, GlyphList& list, uint8_t italic,
                                   const ClassMask& mask, const base::BITMAPPTR& image, int16_t mode, bool deskew);
using LowConfidenceSplitPass = bool (*)(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list,
                                        uint16_t tw, uint16_t th, uint8_t italic, const base::BITMAPPTR& image,
                                        const ClassMask& mask, const uint8_t* charTypes, int16_t mode);

// What the split passes do differently per instance.
struct SplitTraits {
    bool wideLineMargin;          // FindCutColumns narrows its margin on wide lines
    bool greedyLeftEdgeClause;    // greedy scan: d >= 1700, or a piece near the left edge, or s <= d
    bool greedyVwLookahead;       // greedy look-ahead also weighs V + V against W
    bool wideMwException;         // SplitTouchingGlyphs leaves a fair M or W alone
    bool trademarkAndQuoteRules;  // SplitLowConfidenceGlyphs: trade mark limit and the double quote
    bool pieceClassChecks;        // SplitGlyphAtColumn: a piece reading the glyph's class beside '.' or '-'
    bool rerankBeforeRefusals;    // SplitGlyphAtColumn: re-rank both pieces before the refusals, refuse M -> nn
    bool clearWordPerWord;        // SplitLowConfidenceGlyphs clears the word buffer before each word
    int wordLetters;              // longest word built around a glyph
    // The ligature cut also tries a suspect glyph as two touching lower-case
    // letters (th, ch read as & or #; rn read as m) when the word as read is
    // not one the word list knows or the glyph fits its own letter poorly.
    bool touchingPairCut = false;
    // It also tries an m or w no taller than the small letters as two touching
    // small letters (rn, ve on small screen text read at double size).
    bool lowPairCut = false;
    // The ligature cut looks for touching letters only: a glyph is not
    // suspect for reading a letter a Latin ligature is misread as, or an
    // accented small letter (the Greek and Cyrillic readers, whose small
    // letters all lie above 0x7F and whose words hold no Latin ligature).
    bool touchingOnly = false;
    // Pairs of small letters drawn as an m is, two code-page bytes each ("rn"):
    // the ligature cut takes such a pair for an m whose word it makes known
    // even when the pieces read no better than the m. Null: none.
    const char* mShapedPairs = nullptr;
    // Pairs drawn as an n is, on the same terms ("rı": r and the Turkish
    // dotless ı). Null: none.
    const char* nShapedPairs = nullptr;
    // A letter of those pairs drawn as a bare stem (the Turkish dotless ı),
    // which a piece cut from the m or n reads as one of the upright bars
    // l I 1 | or as an i whose dot it lacks; 0: none.
    uint8_t mShapedStemLetter = 0;
    // 1 when the instance's list holds the word as it stands, not only one
    // of its stems; null: every word the list knows counts.
    int (*listsWord)(int16_t mode, const char* word) = nullptr;
    // The instance's own passes; null: the shared ones with the switches above.
    TouchingSplitPass touchingPass = nullptr;
    LowConfidenceSplitPass lowConfidencePass = nullptr;
    // The instance's look-alike refusals of the single-column split (glyph,
    // left and right piece codes); null: the shared ones.
    bool (*refusesPieces)(const GlyphRecord& glyph, uint16_t glyphCode, uint16_t leftCode,
                          uint16_t rightCode) = nullptr;
    // The low-confidence pass's distance limit of a glyph reading `code`
    // (th: typical height); null: the shared limits.
    int (*lowConfidenceLimit)(const GlyphRecord& glyph, uint16_t code, int th) = nullptr;
    // A class rule of the low-confidence pass: 1 try the glyph, 0 leave it,
    // -1 no rule for this class (t: its weighed distance).
    int (*lowConfidenceClassRule)(const GlyphRecord& glyph, uint16_t code, int t) = nullptr;
    // The ligature cut reads a piece of a glyph in a word the list does not
    // know by any of its candidates, not only its first five, where the cut
    // must make a known word (the readers of every language but English: on
    // English text such cuts made "the" read "lite").
    bool anyCandidatePieces = false;
};

// Tables of the instances that run the split pass (their profiles point here).
extern const SplitTraits kEnglishSplitTraits;
extern const SplitTraits kCentralEuropeanSplitTraits;
extern const SplitTraits kWesternEuropeanSplitTraits;
extern const SplitTraits kGreekSplitTraits;
extern const SplitTraits kCyrillicSplitTraits;
extern const SplitTraits kTurkishSplitTraits;
extern const SplitTraits kLettersDigitsSplitTraits;

// One column range of a glyph under test: cropped box (with the glyph's
// trailing aux value), its own bitmap, candidates, position flags and score.
struct CutPiece {
    base::Rect16 box{};
    int16_t auxValue = 0;
    DriverBlock<uint8_t> bitmap;  // owned until a record takes it
    CandidateList candidates{};
    uint16_t flags = 0;
    uint16_t score = kNoPieceScore;
};

// Crops columns [a, b] (relative to the glyph's left edge, inclusive) of the
// glyph, classifies the crop with typical size tw x th and the class mask and
// scores it against the flags computed for its box between the glyph's
// neighbours. False (piece left empty) when the range is outside the glyph,
// the bitmap is missing or cannot be cropped, or classification fails.
bool ScoreGlyphPiece(AlphabeticLineContext& context, const GlyphRecord& glyph, int a, int b, uint16_t tw,
                     uint16_t th, const ClassMask& mask, CutPiece& piece);

// Score of the glyph as it stands: the fitting distance of its own candidates
// under its own flags.
uint16_t GlyphScore(InstanceId id, const GlyphRecord& glyph);

// Finds the glyph's cut columns (ascending, relative to its left edge, never
// column 0) into cuts (room for kMaxCutColumns) from its column ink counts and
// column ink extents (W entries each). The margin is tw / 2, tw / 4 on wide
// lines. Returns the number of cuts, 0 for a glyph one column wide or one row
// high, a missing array or a failed allocation.
int FindCutColumns(uint16_t* cuts, const GlyphRecord& glyph, uint16_t tw, const uint16_t* inkCounts,
                   const uint16_t* inkExtents, bool wideLine);

// What the cut decisions below learn of a column range [a, b]: whether it
// could be classified, its score and the output code of its best class.
struct PieceReading {
    bool ok = false;
    uint16_t score = kNoPieceScore;
    uint16_t code = 0;
};
using PieceScorer = std::function<PieceReading(int a, int b)>;

// One cut c of a glyph W columns wide with score d: 1 when the pieces [0, c]
// and [c, W - 1] read better than the whole, else 0. wide means W > 2 th.
int DecideOneCut(const PieceScorer& score, int c, int width, uint16_t d, bool wide);

// Two cuts cuts[0] < cuts[1]: 0 refuse, 1 cut once at cuts[0] (which may have
// been overwritten with cuts[1]), 2 cut at both.
int DecideTwoCuts(const PieceScorer& score, uint16_t* cuts, int width, uint16_t d, bool wide);

// Decides k (1 or 2) cuts of the glyph by classifying its pieces: 0 refuse,
// 1 split at cuts[0] (possibly replaced by cuts[1]), 2 split at both. Any
// other k, or cuts outside the glyph, gives 0.
int EvaluateGlyphCut(AlphabeticLineContext& context, uint16_t* cuts, int k, const GlyphRecord& glyph, uint16_t tw,
                     uint16_t th, const ClassMask& mask);

// The steps the greedy scan takes on a glyph: score a column range into a
// piece (false when it cannot be classified), insert a piece directly before
// the glyph (false when the record pool is exhausted, the piece then stays the
// caller's), and make the glyph itself the given piece.
struct GreedyScanSteps {
    std::function<bool(int a, int b, CutPiece& piece)> score;
    std::function<bool(CutPiece& piece)> insert;
    std::function<void(CutPiece& piece)> becomePiece;
};

// Walks n cuts of a glyph `width` columns wide with score d from left to
// right, inserting each acceptable piece; a doubtful piece (score 1401..1899
// or a left-fragment class) looks one cut ahead and may take the longer piece
// instead. Returns the column from which the glyph keeps the rest when pieces
// were inserted, else 0 (nothing inserted, or the glyph became the last piece).
int ScanCutsGreedily(InstanceId id, const GreedyScanSteps& steps, const uint16_t* cuts, int n, int width,
                     uint16_t d, uint16_t tw);

// Makes a record for a piece directly before the glyph under the glyph's line:
// it takes the piece's bitmap (released from `piece` on success), box,
// candidates and flags; the flag source becomes `source` (0 when the flags are
// 0) and the ink is counted. Null, with nothing changed, when the record pool
// is exhausted or the glyph has no line.
GlyphRecord* InsertSplitPieces(GlyphList& list, GlyphRecord& glyph, CutPiece& piece, uint8_t source);

// Cuts a wide glyph: weak columns by FindCutColumns, one or two of them judged
// by EvaluateGlyphCut, three or more walked greedily; with none, or when the
// evaluation refuses, SplitGlyphAtColumn decides. False when its work arrays
// cannot be allocated or when the fallback made no split.
bool CutWideGlyph(AlphabeticLineContext& context, GlyphList& list, GlyphRecord& glyph, uint16_t tw, uint16_t th,
                  const ClassMask& mask, bool wideLine, int16_t mode);

// Shears the glyph by tan 15 degrees (lower rows to the right), widening its
// box, then trims blank columns at both sides; recounts its ink. 1 done, 0 when
// memory ran out (nothing changed) or the glyph has no usable bitmap.
int DeskewItalicGlyph(GlyphRecord& glyph);

// What SplitGlyphAtColumn is asked: the distance cap, the calling group (0
// from CutWideGlyph; 1, 2 or 3 from SplitLowConfidenceGlyphs), the class mask
// and the word-list mode.
struct SplitRequest {
    uint16_t cap = 0;
    uint8_t group = 0;
    ClassMask mask{};
    int16_t mode = 0;
};

// Tries every column of low ink as a single cut; the best pair of pieces by
// score (lowered when the word list knows the word they make) replaces the
// glyph. inkCounts holds the glyph's W column ink counts. True when the glyph
// was split into two records.
bool SplitGlyphAtColumn(AlphabeticLineContext& context, GlyphList& list, GlyphRecord& glyph, uint16_t tw,
                        uint16_t th, const uint16_t* inkCounts, const SplitRequest& request);

// True when the glyph's own reading forbids a split into pieces reading
// leftCode and rightCode: W or w into two V or v, m into r and n, and in the
// Central European instance M into n and n while its first distance is at
// most 2099.
bool RefusesPieceReadings(InstanceId id, const GlyphRecord& glyph, uint16_t leftCode, uint16_t rightCode);

// Central European instance: true when one piece reads the glyph's own class
// and the other a full stop, or a hyphen of fewer than 13 pixels (box area).
// Always false in the other instances.
bool SkipsPieceBesideSameClass(InstanceId id, const GlyphRecord& glyph, const CutPiece& left, const CutPiece& right);

// The word around the glyph (records that are not separators and whose best
// class is not a symbol; digits count) in lower case, at most `maxLetters`
// letters, with the glyph's letter written n times at *pos. word needs
// maxLetters + n bytes. *len receives the letters copied (0 when the glyph is
// not in a word); *pos is written only when the glyph was copied. Returns *len.
int BuildWordWithRepeatedGlyph(InstanceId id, const GlyphRecord& glyph, char* word, int* pos, int* len, int n,
                               int maxLetters);

// Writes the n pieces' letters (lower-cased) into word at pos .. pos + n - 1
// and asks the word list. True when found; the n distances are then lowered
// to 5/6. False at once for a digit or symbol piece (the word may be left
// partly rewritten) or when the letters do not fit the word.
bool CheckPieceWord(InstanceId id, uint16_t* distances, const uint16_t* classes, int n, char* word, int pos,
                    int16_t mode);

}  // namespace lexiscope::alphabetic
