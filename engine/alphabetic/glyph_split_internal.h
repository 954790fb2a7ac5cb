// Shared pieces of the two glyph-split source files (cut search in
// glyph_split.cpp, word-guided split and the low-confidence pass in
// glyph_split_words.cpp): score limits, small record measures and the record
// update of a split. Not for use outside the split passes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/driver_memory.h"
#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/glyph_split.h"
#include "engine/alphabetic/instances.h"
#include "engine/alphabetic/position_flags.h"

namespace lexiscope::alphabetic::split_detail {

// Byte of an ink pixel in a glyph bitmap.
constexpr uint8_t kInk = 0;
// Largest glyph the cut search works on (bytes of its bitmap).
constexpr int64_t kMaxGlyphBytes = int64_t{1} << 26;

// Shear of DeskewItalicGlyph: tan 15 degrees in 16.16 fixed point.
constexpr int64_t kItalicShear = 17560;
constexpr int64_t kFixedOne = 65536;

// Gap to a missing or separator neighbour.
constexpr int kNoNeighbourGap = 100;

// Score limits of the cut decisions.
constexpr int kPairLimitWide = 2500;     // X on glyphs wider than two typical heights
constexpr int kPairLimit = 1900;         // X otherwise
constexpr int kPieceCap = 2500;          // Y on glyphs that are not wide
constexpr int kBothPiecesPoor = 2100;    // one cut: both pieces above this refuse
constexpr uint16_t kGreedyGoodPiece = 1900;
constexpr uint16_t kGreedyPoorGlyph = 1700;
constexpr uint16_t kDoubtfulLow = 1401;
constexpr uint16_t kDoubtfulHigh = 1899;
constexpr uint16_t kVwPairLimit = 2099;

// Selection limits of the split passes.
constexpr uint16_t kWidePoorScore = 1600;
constexpr uint16_t kFairWideMW = 1699;
constexpr uint16_t kPoorScore = 1900;
constexpr uint16_t kVeryPoorScore = 2500;
constexpr uint16_t kPoorAmpersand = 2100;
constexpr uint16_t kLowConfidence = 1000;
constexpr uint16_t kLowConfidenceMerged = 2300;
constexpr uint16_t kLimitH = 1700;
constexpr uint16_t kLimitTrademark = 1400;
constexpr uint16_t kLimitConfirmed = 1900;
constexpr uint16_t kLimitUnconfirmed = 1800;
constexpr uint16_t kMaxMNnDistance = 2099;

// SplitGlyphAtColumn limits.
constexpr int kSplitPairLimitWordGroups = 2100;
constexpr int kSplitPairLimitCut = 2500;
constexpr int kSplitLowLimit = 2100;
constexpr uint16_t kSplitGoodPiece = 1599;
constexpr int kSmallHyphenArea = 13;

// Output codes the rules name.
constexpr uint16_t kTrademarkCode = 0x99;  // in code pages 1250 and 1252

// Flag bits the passes test.
constexpr uint16_t kMarkOrNarrowFlags = kPosSmallMark | kPosFlatMark | kPosNarrow;

inline int Width(const GlyphRecord& g) { return int{g.right} - int{g.left} + 1; }
inline int Height(const GlyphRecord& g) { return int{g.top} - int{g.bottom} + 1; }

// True when the glyph has a bitmap matching a box of sane size.
inline bool HasUsableBitmap(const GlyphRecord& g) {
    const int w = Width(g);
    const int h = Height(g);
    return g.bitmap != nullptr && w >= 1 && h >= 1 && int64_t{w} * h <= kMaxGlyphBytes;
}

inline uint16_t FirstClass(const GlyphRecord& g) { return g.candidates.count > 0 ? g.candidates.classes[0] : kNoClass; }

inline uint16_t CodeOf(InstanceId id, uint16_t cls) { return cls == kNoClass ? 0 : ClassCode(id, cls); }

inline uint16_t GlyphCode(InstanceId id, const GlyphRecord& g) {
    return g.candidates.count > 0 ? CodeOf(id, g.candidates.classes[0]) : 0;
}

inline uint16_t PieceCode(InstanceId id, const CutPiece& p) {
    return p.candidates.count > 0 ? CodeOf(id, p.candidates.classes[0]) : 0;
}

// CharTypeTable value of a class (0 when unknown).
inline uint8_t CharTypeOf(InstanceId id, const uint8_t* charTypes, uint16_t cls) {
    if (charTypes != nullptr && static_cast<int>(cls) < TraitsOf(id).classCount) return charTypes[cls];
    const std::vector<uint8_t>& table = StateOf(id).charTypes;
    return cls < table.size() ? table[cls] : 0;
}

// A small letter of the instance's code page, marked or not (an accented
// letter of the page reads as its own class).
inline bool IsSmallLetterCode(InstanceId id, uint16_t code) {
    if (code >= 'a' && code <= 'z') return true;
    if (code < 0x80 || code > 0xFF) return false;
    const int cls = ClassOfCode(id, code);
    return cls != kNoClass && ClassCode(id, cls) == code &&
           (CharTypeOf(id, nullptr, static_cast<uint16_t>(cls)) & kCharLower) != 0;
}

constexpr uint8_t kTypeDigit = kCharDigit;
constexpr uint8_t kTypeSymbol = kCharSymbol;

inline bool IsCode(uint16_t code, char a) { return code == static_cast<uint8_t>(a); }
inline bool IsCode(uint16_t code, char a, char b) { return IsCode(code, a) || IsCode(code, b); }

// A poorly read glyph cut into an upright stroke and a full stop: the foot of
// an l drawn with a tail (sans faces, blurred pen stills) cut off, which would
// end the word there. The stem alone reads | l I 1, or a bracket or ! where
// the cut left a notch of the tail on it. The low-confidence splits refuse
// such pieces.
inline bool CutsFootOffStroke(uint16_t leftCode, uint16_t rightCode) {
    return IsCode(rightCode, '.') && (IsCode(leftCode, '|', 'l') || IsCode(leftCode, 'I', '1') ||
                                      IsCode(leftCode, '{', '[') || IsCode(leftCode, '(', '!'));
}

inline char LowerAscii(uint16_t code) {
    const uint8_t c = static_cast<uint8_t>(code & 0xFF);
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

inline int32_t CountInk(const uint8_t* bitmap, int64_t bytes) {
    int32_t n = 0;
    for (int64_t i = 0; i < bytes; ++i) n += bitmap[i] == kInk ? 1 : 0;
    return n;
}

// Flag source byte for flags computed for a cut piece.
inline uint8_t CutSource(uint16_t flags) { return flags != 0 ? kFlagsFromCut : 0; }

// Gap between the glyph and a neighbour that is not a separator; 100 without one.
inline int LeftGap(const GlyphRecord& g) {
    if (g.prev == nullptr || g.prev->separator) return kNoNeighbourGap;
    return std::max(0, int{g.left} - int{g.prev->right});
}
inline int RightGap(const GlyphRecord& g) {
    if (g.next == nullptr || g.next->separator) return kNoNeighbourGap;
    return std::max(0, int{g.next->left} - int{g.right});
}

// Gives a record the piece's box, bitmap, candidates and flags (freeing the
// record's old bitmap) and recounts its ink.
void TakePiece(GlyphRecord& rec, CutPiece& piece);

// Re-ranks a piece's candidates by position through a scratch record holding
// its box, candidates and flags.
void RerankPiece(AlphabeticLineContext& context, CutPiece& piece);

// True when the code is one of the characters of `set` (8-bit codes).
inline bool IsCodeIn(uint16_t code, const char* set) {
    for (const char* p = set; *p != '\0'; ++p) {
        if (code == static_cast<uint8_t>(*p)) return true;
    }
    return false;
}

// Column ink counts of a glyph with a usable bitmap (Width(g) entries, zeroed,
// then added); null when the block cannot be allocated.
DriverBlock<uint16_t> GlyphColumnInk(const GlyphRecord& g);

// What the weak-column step of a wide-glyph cut did: `ink` holds the glyph's
// column ink counts for the caller's fallback (null when a work array could
// not be allocated, nothing changed), `cutCount` the weak columns found,
// `score` the glyph's score at entry and `cut` whether pieces were made.
struct WeakColumnCuts {
    DriverBlock<uint16_t> ink;
    int cutCount = 0;
    uint16_t score = 0;
    bool cut = false;
};

// The shared first step of every wide-glyph cut: finds the glyph's weak
// columns (margin narrowed when wideMargin), walks three or more of them
// greedily, or applies one or two when EvaluateGlyphCut accepts them. Pieces
// go left of the glyph, which keeps the rest; they are flagged against the
// glyph's neighbours at entry.
WeakColumnCuts CutAtWeakColumns(AlphabeticLineContext& context, GlyphList& list, GlyphRecord& glyph, uint16_t tw,
                                uint16_t th, const ClassMask& mask, bool wideMargin);

}  // namespace lexiscope::alphabetic::split_detail
