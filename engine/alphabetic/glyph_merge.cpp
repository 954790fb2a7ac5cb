// Merge trials and merge passes of the alphabetic recogniser: neighbouring
// pieces of a line (broken strokes, i-dots, comma pairs, halves of an 'm')
// are united, re-classified and joined when the union reads better than the
// pieces or the word list accepts the word (glyphs -> classes).
//
//   IsWordBreakClass .. IsAmbiguousShapeClass                  per-instance tables
//   UnionGlyphBitmaps, UnionWithNextGlyph, MinRowGap           shapes of a pair
//   ExtractMergeWord, WordTextAroundGlyph,
//   AcceptMergeByDictionary, IsSmallMarkPair                   word and mark tests
//   MakeMergeTrial, ApplyTwoPieceMerge, ApplyThreePieceMerge   trials and record updates
//   MergeBrokenGlyphs                                          broken pieces, marks, triples
//   MergeNarrowPairsByDictionary                               narrow pairs by the word list
//   MergeOverlappingGlyphs                                     stroke pairs -> n, m, h
//
// Notes:
//  1. All three passes walk the line with one pair scan: the word of each
//     pair is looked up once when the scan reaches it, and pairs of words the
//     word list holds are never touched.
//  2. A merge keeps the first piece's record; the others are removed from
//     the list. Every trial bitmap is owned by a DriverBlock until a record
//     takes it, so each early return frees what the pair made.
#include "engine/alphabetic/glyph_merge.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/alphabetic/broken_glyph_merge.h"
#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/glyph_classification.h"
#include "engine/alphabetic/instance_profile.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/position_flags.h"
#include "engine/alphabetic/split_merge.h"
#include "engine/alphabetic/word_services.h"

namespace lexiscope::alphabetic {

namespace {

// ---------------------------------------------------------------------------
// Constants of the rules, named after what they bound.

// Distances: a dictionary word is accepted below these limits.
constexpr int kBrokenDictionaryLimit = 2100;
constexpr int kNarrowDictionaryLimit = 2600;
// Bonus added to the limit for merged words longer than kLongWordChars.
constexpr int kLongWordBonus = 300;
constexpr int kLongWordChars = 10;
// A narrow-pair merge stores its distance at most this high.
constexpr uint16_t kNarrowMergedDistanceCap = 2300;
// A piece whose fitting distance is above this is doubtful.
constexpr int kDoubtfulDistance = 1599;
// ... and above this when its class is a typical fragment.
constexpr int kFragmentDistance = 1000;
// Triples: distance below which any triple is taken.
constexpr int kTripleLimit = 2300;
// A distance that says "no trial was made".
constexpr int kNoTrial = 65535;
// Words of the dictionary paths have at least this many characters.
constexpr int kMinDictionaryWord = 3;
// Pair scan: shortest word that is looked up.
constexpr int kMinLookupWord = 2;
// Most digits a word may hold for a dictionary merge.
constexpr int kMaxWordDigits = 1;
// Symbol type of the CharTypeTable.
constexpr uint8_t kSymbolCharType = 16;

// Position flag bits read by the rules.
constexpr uint16_t kFlagXHeight = 0x02;
constexpr uint16_t kFlagTop = 0x04;
constexpr uint16_t kFlagDescender = 0x08;
constexpr uint16_t kFlagSmallMark = 0x10;
constexpr uint16_t kFlagNarrow = 0x40;
constexpr uint16_t kFlagRaised = 0x80;
constexpr uint16_t kFlagLowOrCentred = 0x300;
// Exact flag sets of a raised quote and of a comma placed high.
constexpr uint16_t kFlagsQuote = 0x90;
constexpr uint16_t kFlagsHighComma = 0x880;

// Output codes the rules name that are not printable ASCII.
constexpr uint8_t kTradeMarkCode = 0x99;  // in every 8-bit code page used here

// Broken-glyph gate: pixel limits of a pair that may be one broken glyph.
constexpr int kInkyPiece = 10;            // pieces with more ink than this are whole glyphs when far apart
constexpr int kWideGap = 4;               // an ink gap from here on usually parts two glyphs
constexpr int kMaxBrokenBoxGap = 3;       // box gap of a broken glyph at most this
constexpr int kMaxBrokenGap = 5;          // ink gap of a broken glyph at most this
constexpr int kCommaInkParts = 30;        // two commas: ink counts differ by less than a's ink / this
constexpr int kHyphenMinWidth = 10;       // a hyphen beside a digit is at least this wide
// Broken-glyph gate, ratios in tenths of the typical height H.
constexpr int kBrokenGapTenths = 2;       // a wide gap above 2/10 H parts two glyphs
constexpr int kBrokenUnionTenths = 18;    // a union 18/10 H wide is two glyphs
// Special pairs, ratios in tenths of a height.
constexpr int kDotAboveTenths = 4;        // a dot sits less than 4/10 of a's height above it
constexpr int kHookRiseParts = 10;        // a hook rises more than a's height / this above 'h'
constexpr int kTradeMarkTenths = 9;       // 'T' and 'M' of a trade mark are under 9/10 H tall

// Distances of the pair trial, lower reads better. In the comments D is the pair
// union's distance (unionDistance), J and K the fitting distances of a and b
// (distanceA, distanceB), Dbx that of b with the third piece x (tailDistance),
// Dabx that of all three (tripleDistance) and Kx that of x alone (distanceX).
constexpr int kUnionAtGapTwo = 1899;      // best union accepted with a 2-column gap
constexpr int kUnionCeiling = 2500;       // a union from here on must beat the pieces' mean
constexpr int kPoorPiece = 1900;          // a piece reads poorly above this
constexpr int kPoorPieceFrom = 1901;      // the first poor distance, for a rule written with >=
constexpr int kVeryPoorPiece = 2301;      // from here on a's ratio is eased
constexpr int kGoodUnion = 2099;          // the ratio rules take unions up to this
constexpr int kFairFirstPiece = 1399;     // a above this lets a clearly better union replace it
constexpr int kFairSecondPiece = 2100;    // touching pieces: b at most this
constexpr int kPoorSecondPiece = 2500;    // narrow a: b above this
constexpr int kFairUnion = 2299;          // narrow a and same letter: unions up to this
constexpr int kReadablePiece = 1000;      // both pieces above this (overlap and narrow rules)
constexpr int kOverlapUnion = 1799;       // overlapping pieces: unions up to this
constexpr int kLowDashUnion = 1399;       // a stroke and a low dash read as 'L' up to this

// Ratios of the union's distance D to the pieces', in percent or tenths.
constexpr int kSumPercent = 185;          // 185 D < 100 (J + K): D within about 108% of the pieces' mean
constexpr int kSumLowMarkPercent = 200;   // 200 D < 100 (J + K): D below the mean when b sits low
constexpr int kFirstPiecePercent = 90;    // 100 D < 90 J
constexpr int kVeryPoorFirstPercent = 91; // 100 D < 91 J for a very poor a
constexpr int kSecondPiecePercent = 65;   // 100 D < 65 K
constexpr int kSecondPieceLowPercent = 89;   // 100 D < 89 K when b does not sit low
constexpr int kSecondPieceWidePercent = 93;  // 100 D < 93 K for a poor b apart on its rows
constexpr int kNarrowFirstPercent = 83;   // 100 D < 83 K for a narrow a
constexpr int kStrokePairTenths = 14;     // 14 D < 10 (J + K): 'vv' as 'w', 'rn' as 'm'
constexpr int kWorseThanMeanTenths = 20;  // 20 D > 10 (J + K): D worse than the pieces' mean
constexpr int kStrokeAngleTenths = 11;    // 10 D < 11 K: a stroke and '<' as 'k'
constexpr int kPairOverTailPercent = 105; // 105 D < 100 Dbx: the pair reads better than b with x
// A dictionary-confirmed union's distance is scaled by this fraction.
constexpr int kDictionaryBonusNumerator = 5;
constexpr int kDictionaryBonusDenominator = 6;

// The third piece x, ratios in tenths of H or of a distance.
constexpr int kThirdPieceReachTenths = 17;  // x ends within 17/10 H of b's (a's) left edge
constexpr int kTripleOverPairTenths = 12;   // 10 Dabx < 12 D: an accepted pair takes x too
constexpr int kTripleSumTenths = 33;        // 33 Dabx < 10 (J + K + Kx): the triple is clearly better
constexpr int kTripleWidthTenths = 15;      // a triple wider than 15/10 H is doubtful
constexpr int kTripleWorstTenths = 13;      // 13 Dabx >= 10 max(J, K, Kx): no better than the worst piece

// Stroke pairs read as 'n', 'm' or 'h'.
constexpr int kStrokeGapParts = 5;          // strokes are close when 5 gaps fit in a's height
constexpr int kNarrowTwoPercent = 75;       // a '2' narrower than 75% of its height may be a stroke
constexpr int kNarrowTallPercent = 85;      // a tall stroke narrower than 85% of its height

// Mode of a pair sent to the trial by a special rule.
enum TrialMode : int { kTrialPlain = 0, kTrialSpecial = 1, kTrialDotAbove = 2, kTrialHook = 3 };

}  // namespace

constexpr MergeTraits kEnglishMergeTraits{
    /*wordChars*/ 25,  /*lookupMaxLetters*/ 24, /*smallMarkRule*/ true, /*specialPairs*/ true,
    /*hyphenDigitGate*/ false, /*fullRefusals*/ true, /*allSecondChances*/ true, /*doubleVeeCase*/ false,
    /*atTripleLimit*/ 3299, /*form*/ nullptr};
constexpr MergeTraits kCentralEuropeanMergeTraits{
    /*wordChars*/ 31,  /*lookupMaxLetters*/ 30, /*smallMarkRule*/ false, /*specialPairs*/ false,
    /*hyphenDigitGate*/ true, /*fullRefusals*/ false, /*allSecondChances*/ false, /*doubleVeeCase*/ true,
    /*atTripleLimit*/ 2699, /*form*/ nullptr};

namespace {

// ---------------------------------------------------------------------------
// Small helpers on records.

int Width(const base::Rect16& b) { return b.right - b.left + 1; }
int Height(const base::Rect16& b) { return std::abs(b.top - b.bottom) + 1; }

bool BoxIsValid(const base::Rect16& b) { return b.right >= b.left && b.top >= b.bottom; }

int BestClass(const GlyphRecord& g) { return g.candidates.count > 0 ? g.candidates.classes[0] : -1; }
int BestClass(const CandidateList& c) { return c.count > 0 ? c.classes[0] : -1; }

// Output code of a class (0 for none).
uint8_t CodeOf(InstanceId id, int cls) {
    return cls < 0 ? 0 : static_cast<uint8_t>(ClassCode(id, cls) & 0xFF);
}
uint8_t CharOf(InstanceId id, const GlyphRecord& g) { return CodeOf(id, BestClass(g)); }
uint8_t CharOf(InstanceId id, const CandidateList& c) { return CodeOf(id, BestClass(c)); }

uint8_t LowerAscii(uint8_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c - 'A' + 'a') : c; }

bool IsOneOf(uint8_t c, const char* set) { return c != 0 && std::strchr(set, c) != nullptr; }

// The four strokes that the rules treat as one family: 1 I l |.
bool IsStrokeChar(uint8_t c) { return IsOneOf(c, "1Il|"); }

bool BreaksWord(InstanceId id, const GlyphRecord& g) {
    return g.separator != 0 || IsWordBreakClass(id, BestClass(g));
}

bool IsSymbolClass(InstanceId id, int cls) {
    const ClassTableData& t = ClassTables(id);
    return cls >= 0 && cls < t.classCount && t.charTypes != nullptr && t.charTypes[cls] == kSymbolCharType;
}

int FittingDistance(InstanceId id, const CandidateList& c, uint16_t flags) {
    return BestFittingDistance(id, c.classes, c.distances, c.count, flags);
}
int FittingDistance(InstanceId id, const GlyphRecord& g) { return FittingDistance(id, g.candidates, g.positionFlags); }

int RawDistance(const CandidateList& c) { return c.count > 0 ? c.distances[0] : kUnclassifiedDistance; }

int32_t CountInk(const uint8_t* bitmap, const base::Rect16& box) {
    if (bitmap == nullptr || !BoxIsValid(box)) return 0;
    const int64_t n = int64_t{Width(box)} * Height(box);
    int32_t ink = 0;
    for (int64_t i = 0; i < n; ++i) ink += bitmap[i] == 0 ? 1 : 0;
    return ink;
}

// True when the record's bitmap and box can be read (the bitmap is exactly the box's size).
bool HasShape(const GlyphRecord& g) { return g.bitmap != nullptr && BoxIsValid(g.Box()); }

// Replaces the first candidate's class (the reading a rule forces on a trial).
void ForceBestClass(InstanceId id, CandidateList& c, int cls) {
    if (cls < 0 || cls >= TraitsOf(id).classCount) return;
    if (c.count == 0) {
        c.count = 1;
        c.distances[0] = kUnclassifiedDistance;
    }
    c.classes[0] = static_cast<uint16_t>(cls);
}

// ---------------------------------------------------------------------------
// The pair scan shared by the three passes.

enum class PairStep { kMoveOn, kStay, kFail };

struct WordState {
    int status = -1;            // 1 found in the word list, -1 not
    bool readAtNextPair = true; // the next pair of two non-separators starts a word
    GlyphRecord* wordEnd = nullptr;
    char text[kMergeWordCapacity] = {};
    int length = 0;
};

// Walks the line's pairs; judge(q, b, word) decides each pair of a word the
// word list does not hold. A judge that removes the record at which the next
// word is to be read first moves that mark on (KeepWordEndAlive).
template <class Judge>
bool RunPairScan(InstanceId id, const MergeTraits& traits, GlyphRecord* line, int16_t mode, Judge&& judge) {
    WordState word;
    GlyphRecord* q = line->firstChild;
    while (true) {
        if (q == nullptr || q->next == nullptr) return true;
        GlyphRecord* b = q->next;
        if (q->separator != 0) {
            q = b;
            word = WordState{};
            continue;
        }
        if (b->separator != 0) {
            q = b->next;
            word = WordState{};
            continue;
        }
        if (word.readAtNextPair || q == word.wordEnd) {
            GlyphRecord* first = nullptr;
            GlyphRecord* after = nullptr;
            ExtractMergeWord(id, q, &first, &after, word.text);
            word.readAtNextPair = false;
            word.wordEnd = after;
            word.length = static_cast<int>(std::strlen(word.text));
            word.status = (word.length >= kMinLookupWord && word.length <= traits.lookupMaxLetters)
                              ? IsDictionaryWord(id, mode, word.text)
                              : -1;
        }
        if (word.status == 1) {
            q = q->next;
            continue;
        }
        switch (judge(q, b, word)) {
            case PairStep::kFail: return false;
            case PairStep::kStay: break;
            case PairStep::kMoveOn: q = q->next; break;
        }
    }
}

// Before a merge removes `removed`, a word mark on it moves to its successor,
// so that the next word is still read at a record of the line.
void KeepWordEndAlive(WordState& word, const GlyphRecord* removed) {
    if (removed != nullptr && word.wordEnd == removed) word.wordEnd = removed->next;
}

bool WordAdmitsDictionary(const MergeTraits& traits, const WordState& word) {
    return word.length >= kMinDictionaryWord && word.length <= traits.lookupMaxLetters &&
           CountDigits(word.text) <= kMaxWordDigits;
}

}  // namespace

// ---------------------------------------------------------------------------
// Per-instance tables.

bool IsWordBreakClass(InstanceId id, int classIndex) {
    return ClassInFlagTable(id, FlagTable::kWordSeparator, classIndex);
}
bool IsLeftFragmentClass(InstanceId id, int classIndex) {
    return ClassInFlagTable(id, FlagTable::kMergeLeftPiece, classIndex);
}
bool IsRightFragmentClass(InstanceId id, int classIndex) {
    return ClassInFlagTable(id, FlagTable::kMergeRightPiece, classIndex);
}
bool IsAmbiguousShapeClass(InstanceId id, int classIndex) {
    return ClassInFlagTable(id, FlagTable::kMergeAccept, classIndex);
}

// ---------------------------------------------------------------------------
// Shapes of a pair.

DriverBlock<uint8_t> UnionGlyphBitmaps(base::Rect16* outBox, const base::Rect16& boxA, const base::Rect16& boxB,
                                       const uint8_t* bitmapA, const uint8_t* bitmapB) {
    if (outBox == nullptr || bitmapA == nullptr || bitmapB == nullptr || !BoxIsValid(boxA) || !BoxIsValid(boxB)) {
        return nullptr;
    }
    base::Rect16 u;
    u.left = std::min(boxA.left, boxB.left);
    u.top = std::max(boxA.top, boxB.top);
    u.right = std::max(boxA.right, boxB.right);
    u.bottom = std::min(boxA.bottom, boxB.bottom);
    const int64_t uw = int64_t{u.right} - u.left + 1;
    const int64_t uh = int64_t{u.top} - u.bottom + 1;
    if (uw * uh > kMaxUnionBitmapBytes) return nullptr;
    auto out = AllocDriverBlock<uint8_t>(static_cast<size_t>(uw * uh));
    if (!out) return nullptr;
    std::memset(out.get(), 0xFF, static_cast<size_t>(uw * uh));

    // a: every byte; b: only its ink.
    const int wa = Width(boxA), ha = Height(boxA);
    const int64_t dxa = boxA.left - u.left, dya = boxA.bottom - u.bottom;
    for (int r = 0; r < ha; ++r) {
        std::memcpy(out.get() + (r + dya) * uw + dxa, bitmapA + int64_t{r} * wa, static_cast<size_t>(wa));
    }
    const int wb = Width(boxB), hb = Height(boxB);
    const int64_t dxb = boxB.left - u.left, dyb = boxB.bottom - u.bottom;
    for (int r = 0; r < hb; ++r) {
        const uint8_t* src = bitmapB + int64_t{r} * wb;
        uint8_t* dst = out.get() + (r + dyb) * uw + dxb;
        for (int c = 0; c < wb; ++c) {
            if (src[c] == 0) dst[c] = 0;
        }
    }
    *outBox = u;
    return out;
}

DriverBlock<uint8_t> UnionWithNextGlyph(base::Rect16* outBox, const GlyphRecord& glyph) {
    if (glyph.next == nullptr) return nullptr;
    return UnionGlyphBitmaps(outBox, glyph.Box(), glyph.next->Box(), glyph.bitmap, glyph.next->bitmap);
}

int MinRowGap(const GlyphRecord& a, const GlyphRecord& b, int lineTop, int* sameRowGap) {
    const int n = lineTop;
    if (n <= 0) {
        if (sameRowGap != nullptr) *sameRowGap = 0;
        return 0;
    }
    const int none = 2 * n;
    int windowed = none;
    int sameRow = none;
    // Per absolute row: a's rightmost ink column, b's leftmost; kNotCovered
    // marks a row the piece does not cover (column 0 is a real column).
    constexpr int16_t kNotCovered = INT16_MIN;
    auto right = AllocDriverBlock<int16_t>(static_cast<size_t>(2 * n));
    auto left = AllocDriverBlock<int16_t>(static_cast<size_t>(2 * n));
    if (right && left && HasShape(a) && HasShape(b)) {
        std::fill(right.get(), right.get() + 2 * n, kNotCovered);
        std::fill(left.get(), left.get() + 2 * n, kNotCovered);
        const int wa = Width(a.Box()), ha = Height(a.Box());
        for (int r = 0; r < ha; ++r) {
            const int y = a.bottom + r;
            if (y < 0 || y >= 2 * n) continue;
            const uint8_t* row = a.bitmap + int64_t{r} * wa;
            int c = wa - 1;
            while (c >= 0 && row[c] != 0) --c;
            right.get()[y] = static_cast<int16_t>(a.left + c);  // a.left - 1 for an empty row
        }
        const int wb = Width(b.Box()), hb = Height(b.Box());
        for (int r = 0; r < hb; ++r) {
            const int y = b.bottom + r;
            if (y < 0 || y >= 2 * n) continue;
            const uint8_t* row = b.bitmap + int64_t{r} * wb;
            int c = 0;
            while (c < wb && row[c] != 0) ++c;
            left.get()[y] = static_cast<int16_t>(b.left + c);  // b.right + 1 for an empty row
        }
        const int window = n / 15 + 1;
        for (int y = 0; y < n; ++y) {
            if (left.get()[y] == kNotCovered) continue;
            for (int c = -window; c <= window; ++c) {
                const int ya = y + c;
                if (ya < 0 || ya >= n || right.get()[ya] == kNotCovered) continue;
                windowed = std::min(windowed, left.get()[y] - right.get()[ya] - 1);
            }
            if (right.get()[y] != kNotCovered) sameRow = std::min(sameRow, left.get()[y] - right.get()[y] - 1);
        }
    }
    if (sameRowGap != nullptr) *sameRowGap = sameRow;
    return windowed;
}

// ---------------------------------------------------------------------------
// Word texts.

int ExtractMergeWord(InstanceId id, GlyphRecord* start, GlyphRecord** first, GlyphRecord** after, char* text) {
    if (first != nullptr) *first = nullptr;
    if (after != nullptr) *after = nullptr;
    if (text != nullptr) text[0] = '\0';
    const MergeTraits* traits = ProfileOf(id).merge;
    const int keep = std::min(traits != nullptr ? traits->wordChars : kMergeWordCapacity - 1, kMergeWordCapacity - 1);
    GlyphRecord* r = start;
    while (r != nullptr && BreaksWord(id, *r)) r = r->next;
    if (r == nullptr) return 1;
    if (first != nullptr) *first = r;
    int n = 0;
    for (; r != nullptr && !BreaksWord(id, *r); r = r->next) {
        const uint8_t c = CharOf(id, *r);
        if (text != nullptr && n < keep && c != 0) text[n++] = static_cast<char>(LowerAscii(c));
    }
    if (text != nullptr) text[n] = '\0';
    if (after != nullptr) *after = r;
    return 1;
}

int WordTextAroundGlyph(InstanceId id, GlyphRecord* glyph, char* text, int* position, int* length,
                        bool skipSuccessor) {
    if (position != nullptr) *position = 0;
    if (length != nullptr) *length = 0;
    if (text == nullptr) return 1;
    text[0] = '\0';
    if (glyph == nullptr) return 1;
    const MergeTraits* traits = ProfileOf(id).merge;
    const int keep = std::min(traits != nullptr ? traits->wordChars : kMergeWordCapacity - 1, kMergeWordCapacity - 1);
    // A glyph beyond the kept characters has no place in the text, nor has
    // a glyph that itself ends a word (its word is empty).
    if (position != nullptr) *position = keep;
    if (BreaksWord(id, *glyph)) return 1;
    GlyphRecord* start = glyph;
    while (start->prev != nullptr && !BreaksWord(id, *start->prev)) start = start->prev;
    const GlyphRecord* successor = glyph->next;
    int n = 0;
    for (GlyphRecord* r = start; r != nullptr && n < keep; r = r->next) {
        if (r == glyph) {
            if (position != nullptr) *position = n;
            continue;
        }
        if (skipSuccessor && r == successor) continue;
        if (BreaksWord(id, *r)) break;
        const uint8_t c = CharOf(id, *r);
        if (c != 0) text[n++] = static_cast<char>(LowerAscii(c));
    }
    text[n] = '\0';
    if (length != nullptr) *length = n;
    return 1;
}

int AcceptMergeByDictionary(InstanceId id, GlyphRecord* a, GlyphRecord* b, bool skipSuccessor, int sameRowGap,
                            int limit, int16_t mode, const CandidateList& trial) {
    const MergeTraits* traits = ProfileOf(id).merge;
    if (a == nullptr || b == nullptr || traits == nullptr || trial.count == 0) return 0;
    char text[kMergeWordCapacity + 1] = {};
    int position = 0;
    int length = 0;
    WordTextAroundGlyph(id, a, text, &position, &length, skipSuccessor);
    // The merged character must fall inside the kept text.
    if (position >= traits->wordChars) return 0;
    const uint8_t ct = LowerAscii(CharOf(id, trial));
    if (ct == 0) return 0;
    text[position] = static_cast<char>(ct);
    if (position >= length) {
        length = position + 1;
        text[length] = '\0';
    }
    if (length > kLongWordChars) limit += kLongWordBonus;

    const int d = RawDistance(trial);
    if (!skipSuccessor) {
        for (const GlyphRecord* piece : {a, b}) {
            const int dp = RawDistance(piece->candidates);
            if (ct == LowerAscii(CharOf(id, *piece)) && (4 * d > 5 * dp || (d > dp && sameRowGap > 1))) return 0;
        }
        if ((IsSymbolClass(id, BestClass(*a)) || IsSymbolClass(id, BestClass(*b))) && sameRowGap > 3) return 0;
    }
    return length >= kMinDictionaryWord && IsDictionaryWord(id, mode, text) == 1 && d < limit ? 1 : 0;
}

int IsSmallMarkPair(InstanceId id, const GlyphRecord& a, const GlyphRecord& b, int typicalHeight) {
    auto hasMark = [id](const GlyphRecord& g) {
        for (int i = 0; i < g.candidates.count && i < kMaxCandidates; ++i) {
            if (IsOneOf(CodeOf(id, g.candidates.classes[i]), "'.`,I")) return true;
        }
        return false;
    };
    const int limit = 3 * typicalHeight / 4;
    return hasMark(a) && hasMark(b) && Height(a.Box()) <= limit && Height(b.Box()) <= limit ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Trials and record updates.

bool MakeMergeTrial(AlphabeticLineContext& context, const base::Rect16& boxA, const uint8_t* bitmapA,
                    const base::Rect16& boxB, const uint8_t* bitmapB, const GlyphRecord* before,
                    const GlyphRecord* after, uint16_t typicalWidth, uint16_t typicalHeight, uint8_t italic,
                    const ClassMask& mask, TrialGlyph& trial) {
    trial.bitmap = UnionGlyphBitmaps(&trial.box, boxA, boxB, bitmapA, bitmapB);
    if (!trial.bitmap) return false;
    trial.auxValue = 0;
    trial.candidates = CandidateList{};
    if (ClassifyTrialGlyph(context, trial.bitmap.get(), trial.box, trial.candidates, typicalWidth, typicalHeight,
                           mask) == 0 ||
        trial.candidates.count == 0) {
        trial.bitmap.reset();
        return false;
    }
    trial.positionFlags = ComputeGlyphPositionFlags(context.instance, trial.box, before, after, context.baseline,
                                                    context.typicalWidth, context.typicalHeight, italic);
    return true;
}

namespace {

// The common part of both merges: q takes the trial; the removed records go.
void TakeTrial(GlyphList& list, GlyphRecord* q, TrialGlyph& trial, GlyphRecord* second, GlyphRecord* third) {
    const int16_t aux = q->auxValue;
    q->SetBox(trial.box);
    q->auxValue = aux;
    q->preClassified = 1;
    if (third != nullptr) RemoveGlyphRecord(list, third);
    if (second != nullptr) RemoveGlyphRecord(list, second);
    std::free(q->bitmap);
    q->bitmap = trial.bitmap.release();
    q->candidates = trial.candidates;
    q->positionFlags = trial.positionFlags;
    q->flagsSource = trial.positionFlags != 0 ? kMergedFlagsSource : static_cast<uint8_t>(kFlagsNotSet);
    q->inkCount = CountInk(q->bitmap, q->Box());
}

}  // namespace

void ApplyTwoPieceMerge(GlyphList& list, GlyphRecord* q, TrialGlyph& trial) {
    if (q == nullptr) return;
    ApplyPairMerge(list, q, q->next, trial);
}

void ApplyPairMerge(GlyphList& list, GlyphRecord* q, GlyphRecord* other, TrialGlyph& trial) {
    if (q == nullptr || other == nullptr || other == q || !trial.bitmap) return;
    q->grouped = (q->grouped != 0 || other->grouped != 0) ? 1 : 0;
    TakeTrial(list, q, trial, other, nullptr);
}

void ApplyThreePieceMerge(GlyphList& list, GlyphRecord* q, TrialGlyph& trial) {
    if (q == nullptr || q->next == nullptr || q->next->next == nullptr || !trial.bitmap) return;
    q->grouped = 0;
    TakeTrial(list, q, trial, q->next, q->next->next);
}

// ---------------------------------------------------------------------------
// The passes.

namespace {

// What every pass hands its pair judge.
struct PassInput {
    AlphabeticLineContext& context;
    InstanceId id;
    const MergeTraits& traits;
    GlyphRecord* line;
    GlyphList& list;
    int W;
    int H;
    uint8_t italic;
    const ClassMask& mask;
    int16_t mode;
};

// Measures of a pair: a the first piece, b its successor. Rows are y-up
// (top > bottom); distances are classifier distances, lower reads better.
struct PairMeasures {
    int boxGap;              // columns between a's right and b's left edge, negative when the boxes overlap
    int widthA;              // a's box width
    int widthB;              // b's box width
    int heightA;             // a's box height
    int heightB;             // b's box height
    int unionWidth;          // columns from a's left to b's right edge
    int unionHeight;         // rows of the box holding both
    int verticalSeparation;  // highest bottom - lowest top: positive when one box lies wholly above the other
    int distanceA;           // a's fitting distance under its own position flags
    int distanceB;           // b's fitting distance under its own position flags
    int inkGap;              // windowed ink gap of MinRowGap; twice the line top when no rows face
    int sameRowGap;          // ink gap on the rows both pieces cover
    int gap;                 // the gap the rules read: boxGap for stacked pieces with no facing rows, else inkGap
    int widerWidth;          // the larger of widthA and widthB
    uint8_t charA;           // character of a's best class
    uint8_t charB;           // character of b's best class
    bool bLowOrCentred;      // b is placed as a low mark (',', '.', '_') or a hyphen
};

PairMeasures MeasurePair(const PassInput& in, const GlyphRecord& a, const GlyphRecord& b) {
    PairMeasures p{};
    p.boxGap = b.left - a.right - 1;
    p.widthA = Width(a.Box());
    p.widthB = Width(b.Box());
    p.heightA = Height(a.Box());
    p.heightB = Height(b.Box());
    p.unionWidth = std::abs(b.right - a.left) + 1;
    p.unionHeight = std::max(a.top, b.top) - std::min(a.bottom, b.bottom) + 1;
    p.verticalSeparation = std::max(a.bottom, b.bottom) - std::min(a.top, b.top);
    p.distanceA = FittingDistance(in.id, a);
    p.distanceB = FittingDistance(in.id, b);
    const int n = in.line->top;
    p.inkGap = MinRowGap(a, b, n, &p.sameRowGap);
    p.gap = (p.inkGap == 2 * n && p.boxGap < 0 && p.verticalSeparation > 0 && 4 * p.unionWidth < 7 * p.unionHeight)
                ? p.boxGap
                : p.inkGap;
    p.widerWidth = std::max(p.widthA, p.widthB);
    p.charA = CharOf(in.id, a);
    p.charB = CharOf(in.id, b);
    p.bLowOrCentred = (b.positionFlags & kFlagLowOrCentred) != 0;
    return p;
}

// Geometric gate of the broken-glyph pass: does the pair look like one broken glyph?
bool LooksBroken(const PassInput& in, const GlyphRecord& a, const GlyphRecord& b, const PairMeasures& p) {
    const int H = in.H;
    if (3 * p.gap >= 2 * p.widerWidth &&
        ((2 * p.unionWidth >= H && p.gap >= p.widerWidth) || std::min(a.inkCount, b.inkCount) > kInkyPiece)) {
        return false;
    }
    if (2 * p.verticalSeparation > H) return false;
    if (p.gap >= kWideGap && (p.widthB < p.gap || 10 * p.gap > kBrokenGapTenths * H || p.boxGap > kMaxBrokenBoxGap ||
                              p.gap > kMaxBrokenGap)) {
        const bool commaPair = p.charA == ',' && p.charB == ',' && p.boxGap <= kMaxBrokenBoxGap &&
                               kCommaInkParts * std::abs(a.inkCount - b.inkCount) < a.inkCount;
        if (!commaPair) return false;
    }
    if (10 * p.unionWidth >= kBrokenUnionTenths * H || (p.gap >= 2 && 4 * p.unionWidth >= 7 * p.unionHeight)) {
        return false;
    }
    const bool doubtful = p.distanceA > kDoubtfulDistance || p.distanceB > kDoubtfulDistance ||
                          (p.distanceA >= kFragmentDistance && IsLeftFragmentClass(in.id, BestClass(a))) ||
                          (p.distanceB >= kFragmentDistance && IsRightFragmentClass(in.id, BestClass(b)));
    if (!doubtful) return false;
    if (p.charA == 't' && p.charB == 't') return false;
    if (in.traits.hyphenDigitGate) {
        const bool isDigitA = p.charA >= '0' && p.charA <= '9';
        const bool isDigitB = p.charB >= '0' && p.charB <= '9';
        if ((p.charA == '-' && p.widthA >= kHyphenMinWidth && isDigitB) ||
            (p.charB == '-' && p.widthB >= kHyphenMinWidth && isDigitA)) {
            return false;
        }
    }
    if (p.verticalSeparation <= 0) return true;
    // Width of the piece with the larger box area.
    const int largerPieceWidth = (p.heightA * p.widthA > p.heightB * p.widthB) ? p.widthA : p.widthB;
    return 3 * p.unionWidth < 5 * largerPieceWidth && 3 * p.unionWidth < 5 * H;
}

// The trade-mark reference: r supports a small raised "TM" pair.
bool SupportsTradeMark(const GlyphRecord* r, const GlyphRecord& a, int ha, int H) {
    if (r == nullptr) return false;
    const int hr = Height(r->Box());
    if (!(3 * hr > 2 * H)) return false;
    const bool placed = (r->positionFlags & (kFlagXHeight | kFlagTop)) != 0 ||
                        ((r->positionFlags & kFlagDescender) != 0 && 10 * ha < 7 * hr);
    if (!placed) return false;
    return std::abs(a.bottom - (r->top + r->bottom) / 2) < std::abs(a.bottom - r->bottom);
}

// True when a or an earlier non-separator record of the line reads '('.
bool OpenBracketBefore(InstanceId id, const GlyphRecord* a) {
    for (const GlyphRecord* r = a; r != nullptr; r = r->prev) {
        if (r->separator == 0 && CharOf(id, *r) == '(') return true;
    }
    return false;
}

// Step 4 of the broken-glyph pass and the whole narrow-pair pass: merge when
// the word list accepts the word with the union. Result kFail when the trial
// cannot be classified.
PairStep DictionaryMerge(const PassInput& in, WordState& word, GlyphRecord* a, GlyphRecord* b, int sameRowGap,
                         int limit, bool capDistance) {
    TrialGlyph t;
    if (!MakeMergeTrial(in.context, a->Box(), a->bitmap, b->Box(), b->bitmap, a->prev, b->next, in.W, in.H,
                        in.italic, in.mask, t)) {
        return PairStep::kFail;
    }
    if (CountDigits(word.text) <= kMaxWordDigits &&
        AcceptMergeByDictionary(in.id, a, b, false, sameRowGap, limit, in.mode, t.candidates) == 1) {
        KeepWordEndAlive(word, b);
        ApplyTwoPieceMerge(in.list, a, t);
        if (capDistance && a->candidates.count > 0 && a->candidates.distances[0] > kNarrowMergedDistanceCap) {
            a->candidates.distances[0] = kNarrowMergedDistanceCap;
        }
    }
    return PairStep::kMoveOn;
}

PairStep JudgeBrokenPair(const PassInput& in, WordState& word, GlyphRecord* a, GlyphRecord* b) {
    const InstanceId id = in.id;
    const int H = in.H;
    const int W = in.W;
    if (!HasShape(*a) || !HasShape(*b)) return PairStep::kMoveOn;
    const PairMeasures p = MeasurePair(in, *a, *b);
    bool looksBroken = LooksBroken(in, *a, *b, p);

    // Special pairs.
    bool toTrial = false;
    bool smallMark = false;
    int trialMode = kTrialPlain;
    if (in.traits.specialPairs) {
        const bool aLow = p.charA == ',' || p.charA == '.';
        const bool bLow = p.charB == ',' || p.charB == '.';
        const bool aHasPrev = a->prev != nullptr && a->prev->separator == 0;
        if ((a->positionFlags & kFlagRaised) && (b->positionFlags & kFlagRaised) && IsSmallMarkPair(id, *a, *b, H)) {
            toTrial = true;
            trialMode = kTrialSpecial;
            smallMark = true;
        } else if (aLow && bLow) {
            toTrial = true;
            trialMode = kTrialSpecial;
        } else if ((p.charA == '`' || p.charA == '\\' ||
                    (aHasPrev && p.heightA < 2 * p.widthA && IsOneOf(p.charA, "1lI"))) &&
                   bLow && a->top + a->bottom < 2 * b->bottom) {
            toTrial = true;
            trialMode = kTrialSpecial;
        } else if ((p.charA == '(' || p.charA == 'L') && p.charB == ')') {
            toTrial = true;
            trialMode = kTrialSpecial;
        } else if ((a->positionFlags & kFlagXHeight) && p.charB == '.' &&
                   2 * (std::min(a->right, b->right) - std::max(a->left, b->left)) > p.widthB && b->bottom > a->top &&
                   10 * (b->bottom - a->top) < kDotAboveTenths * p.heightA) {
            toTrial = true;
            trialMode = kTrialDotAbove;
        } else if (p.boxGap <= 1 && p.charA == 'h' && (b->positionFlags & kFlagSmallMark) &&
                   (b->positionFlags & kFlagRaised)) {
            if (b->top < a->top - p.heightA / kHookRiseParts) {
                looksBroken = true;
                trialMode = kTrialHook;
            }
        } else if (!looksBroken && p.charA == 'T' && p.charB == 'M' && p.heightA >= 4 * p.gap &&
                   10 * p.heightA < kTradeMarkTenths * H && 10 * p.heightB < kTradeMarkTenths * H) {
            if (SupportsTradeMark(a->prev, *a, p.heightA, H) || SupportsTradeMark(b, *a, p.heightA, H)) {
                looksBroken = true;
            }
        }
    }
    if (!toTrial && !looksBroken) {
        // Dictionary path.
        if (p.unionWidth < H && word.length >= kMinDictionaryWord && word.length <= in.traits.lookupMaxLetters) {
            return DictionaryMerge(in, word, a, b, p.sameRowGap, kBrokenDictionaryLimit, false);
        }
        return PairStep::kMoveOn;
    }

    // The pair trial.
    GlyphRecord* x = b->next;
    TrialGlyph t1;
    if (!MakeMergeTrial(in.context, a->Box(), a->bitmap, b->Box(), b->bitmap, a->prev, x, in.W, in.H, in.italic,
                        in.mask, t1)) {
        return PairStep::kFail;
    }
    int unionDistance = p.gap <= 0 ? RawDistance(t1.candidates) : FittingDistance(id, t1.candidates, t1.positionFlags);
    if (WordAdmitsDictionary(in.traits, word) &&
        AcceptMergeByDictionary(id, a, b, false, p.sameRowGap, kBrokenDictionaryLimit, in.mode, t1.candidates) == 1) {
        unionDistance = kDictionaryBonusNumerator * unionDistance / kDictionaryBonusDenominator;
    }

    // The third piece x: the distances of b with x, of all three, and of x alone.
    int tailDistance = kNoTrial;
    int tripleDistance = kNoTrial;
    int distanceX = unionDistance;
    uint8_t t2Char = 0;
    TrialGlyph t3;
    bool tripleMade = false;
    if (x != nullptr && x->separator == 0 && HasShape(*x) &&
        10 * std::abs(x->right - b->left) < kThirdPieceReachTenths * H) {
        const int gapX = x->left - b->right;
        const int tailWidth = std::abs(x->right - b->left);
        const int tailHeight = std::max(b->top, x->top) - std::min(b->bottom, x->bottom);
        const int widthX = Width(x->Box());
        const bool separate =
            gapX >= 2 && ((2 * gapX - 2 >= 3 * p.gap && (gapX > 2 || 3 * tailWidth >= 2 * tailHeight) &&
                           (gapX > 4 || (4 * tailWidth > 3 * W && 4 * widthX >= tailWidth))) ||
                          (3 * tailWidth >= 5 * tailHeight && 2 * tailHeight >= H));
        if (!separate) {
            TrialGlyph t2;
            if (!MakeMergeTrial(in.context, b->Box(), b->bitmap, x->Box(), x->bitmap, a, x->next, in.W, in.H, in.italic,
                                in.mask, t2)) {
                return PairStep::kFail;
            }
            tailDistance = FittingDistance(id, t2.candidates, t2.positionFlags);
            t2Char = CharOf(id, t2.candidates);
            if (10 * std::abs(x->right - a->left) < kThirdPieceReachTenths * H) {
                if (!MakeMergeTrial(in.context, t1.box, t1.bitmap.get(), x->Box(), x->bitmap, a->prev, x->next, in.W,
                                    in.H, in.italic, in.mask, t3)) {
                    return PairStep::kFail;
                }
                tripleMade = true;
                tripleDistance = FittingDistance(id, t3.candidates, t3.positionFlags);
            }
            distanceX = FittingDistance(id, *x);
        }
    }

    const int distanceA = p.distanceA;
    const int distanceB = p.distanceB;
    const bool judgePair =
        trialMode != kTrialPlain ||
        ((kPairOverTailPercent * unionDistance < 100 * tailDistance || 2 * unionDistance < distanceA + tailDistance) &&
         unionDistance < tripleDistance);
    if (judgePair) {
        const int pieceSum = distanceA + distanceB;
        const int gap = p.gap;
        const int sameRowGap = p.sameRowGap;
        const bool bLow = p.bLowOrCentred;
        const bool ruled =
            // The union reads clearly better than the pieces' mean at a small gap.
            ((gap <= 1 || (unionDistance <= kUnionAtGapTwo && gap <= 2)) &&
             kSumPercent * unionDistance < 100 * pieceSum &&
             (kSumLowMarkPercent * unionDistance < 100 * pieceSum || !bLow) &&
             (unionDistance < kUnionCeiling || 2 * unionDistance < pieceSum)) ||
            // Better than both pieces.
            (unionDistance < distanceA && unionDistance < distanceB) ||
            // Better than a poor a.
            (distanceA > kPoorPiece && unionDistance < kUnionCeiling &&
             (100 * unionDistance < kFirstPiecePercent * distanceA ||
              (distanceA >= kVeryPoorPiece && unionDistance <= kGoodUnion &&
               100 * unionDistance < kVeryPoorFirstPercent * distanceA))) ||
            // Better than a poor b.
            (distanceB > kPoorPiece && unionDistance <= kGoodUnion &&
             (IsAmbiguousShapeClass(id, BestClass(*a)) || distanceA > kFairFirstPiece ||
              (sameRowGap <= 1 && distanceB <= kFairSecondPiece)) &&
             (100 * unionDistance < kSecondPiecePercent * distanceB ||
              (100 * unionDistance < kSecondPieceLowPercent * distanceB && !bLow) ||
              (sameRowGap > 0 && distanceB > kFairSecondPiece && !bLow &&
               100 * unionDistance < kSecondPieceWidePercent * distanceB))) ||
            // Better than a very poor b beside a narrow a.
            (distanceB > kPoorSecondPiece && unionDistance <= kFairUnion && sameRowGap > 0 && !bLow &&
             100 * unionDistance < kNarrowFirstPercent * distanceB && (a->positionFlags & kFlagNarrow) &&
             distanceA > kReadablePiece) ||
            // Overlapping pieces, one of them poor.
            (unionDistance <= kOverlapUnion && std::max(distanceA, distanceB) >= kPoorPieceFrom && gap <= 0 &&
             std::min(distanceA, distanceB) > kReadablePiece);
        const int quoteClass = ClassOfCode(id, '"');
        const uint8_t ca = p.charA;
        const uint8_t cb = p.charB;
        bool accept = false;
        if (ruled) {
            if (smallMark) ForceBestClass(id, t1.candidates, quoteClass);
            const uint8_t ct = CharOf(id, t1.candidates);
            const bool refused = (ct == 'a' && ca == 'o' && cb == '.') ||
                                 (in.traits.fullRefusals && ct == '7' && ca == '"' && (cb == '1' || cb == 'l')) ||
                                 (gap > 0 && kWorseThanMeanTenths * unionDistance > 10 * pieceSum && ca == 'r' &&
                                  ((in.traits.fullRefusals && cb == 't' && ct == 'n') || (cb == 'n' && ct == 'm'))) ||
                                 (ct == 'J' && ca == '.' && cb == ')' && OpenBracketBefore(id, a)) ||
                                 (ct == 'L' && IsStrokeChar(ca) && IsOneOf(cb, ",._") &&
                                  distanceA <= kDoubtfulDistance && distanceB <= kDoubtfulDistance && sameRowGap >= 2);
            accept = !refused;
        } else {
            // Second chances.
            const uint8_t ct = CharOf(id, t1.candidates);
            const bool vv = IsOneOf(ca, "Vv") && IsOneOf(cb, "Vv");
            const bool all = in.traits.allSecondChances;
            if (a->right >= b->left && unionDistance <= kGoodUnion &&
                kStrokePairTenths * unionDistance < 10 * pieceSum &&
                ((IsOneOf(ct, "Ww") && vv) || (ct == 'm' && ca == 'r' && cb == 'n'))) {
                accept = true;
            } else if (in.traits.doubleVeeCase && unionDistance <= kGoodUnion && IsOneOf(ct, "Ww") && vv &&
                       ((a->prev != nullptr && a->prev->separator == 0 && IsOneOf(CharOf(id, *a->prev), "wW")) ||
                        (x != nullptr && x->separator == 0 && IsOneOf(CharOf(id, *x), "wW")))) {
                accept = true;
            } else if (in.traits.smallMarkRule && (a->positionFlags & kFlagRaised) &&
                       (b->positionFlags & kFlagRaised) && IsSmallMarkPair(id, *a, *b, H) && p.boxGap <= 3 * p.widthA) {
                ForceBestClass(id, t1.candidates, quoteClass);
                accept = true;
            } else if (all && ct == '"' && IsOneOf(ca, ",.") && IsOneOf(cb, ",.") &&
                       (a->positionFlags == kFlagsHighComma ||
                        (a->positionFlags == kFlagsQuote && b->positionFlags == kFlagsQuote))) {
                accept = true;
            } else if (all && IsOneOf(ct, "Oo") && cb == ')' && IsOneOf(ca, "(L")) {
                accept = true;
            } else if (10 * unionDistance < kStrokeAngleTenths * distanceB && IsOneOf(ct, "Kk") && cb == '<' &&
                       IsStrokeChar(ca)) {
                accept = true;
            } else if (unionDistance <= kLowDashUnion && sameRowGap <= 1 && ct == 'L' && IsOneOf(cb, "-_") &&
                       IsStrokeChar(ca)) {
                accept = true;
            } else if (all && ct == kTradeMarkCode && ca == 'T' && cb == 'M' && p.heightA >= 4 * gap &&
                       10 * p.heightA < kTradeMarkTenths * H && 10 * p.heightB < kTradeMarkTenths * H) {
                accept = true;
            } else if (p.boxGap <= 1 && gap <= 1 && unionDistance <= kFairUnion &&
                       ((LowerAscii(ct) == LowerAscii(cb) && unionDistance < distanceB && distanceB > kPoorPiece) ||
                        (LowerAscii(ct) == LowerAscii(ca) && unionDistance < distanceA && distanceA > kPoorPiece))) {
                accept = true;
            } else if (ct == ca && bLow && unionDistance < distanceA && sameRowGap < 3) {
                accept = true;
            } else if (all && (trialMode == kTrialDotAbove || trialMode == kTrialHook)) {
                accept = true;
            }
        }
        if (!accept) return PairStep::kMoveOn;
        if (x != nullptr && tripleMade && b->right >= x->right &&
            10 * tripleDistance < kTripleOverPairTenths * unionDistance) {
            KeepWordEndAlive(word, b);
            KeepWordEndAlive(word, x);
            ApplyThreePieceMerge(in.list, a, t3);
            return PairStep::kMoveOn;
        }
        KeepWordEndAlive(word, b);
        ApplyTwoPieceMerge(in.list, a, t1);
        return PairStep::kStay;
    }

    // The triple.
    const int tripleSum = distanceA + distanceB + distanceX;
    const int worstPiece = std::max({distanceA, distanceB, distanceX});
    const uint8_t c3 = tripleMade ? CharOf(id, t3.candidates) : 0;
    bool refused =
        (tripleDistance >= unionDistance || tripleDistance >= tailDistance) &&
        (2 * tripleDistance >= unionDistance + distanceX || 2 * tripleDistance >= distanceA + tailDistance) &&
        !(tripleMade && c3 == 'm' && p.charA == 'r' && t2Char == 'n' && p.sameRowGap <= 1);
    if (!refused && tripleDistance >= kTripleLimit) {
        refused = !(c3 == '@' && tripleDistance <= in.traits.atTripleLimit);
    }
    if (!refused && !(kTripleSumTenths * tripleDistance < 10 * tripleSum)) {
        refused = (3 * tripleDistance >= tripleSum || 10 * Width(t3.box) > kTripleWidthTenths * H) &&
                  kTripleWorstTenths * tripleDistance >= 10 * worstPiece;
    }
    if (!refused && tripleMade) {
        KeepWordEndAlive(word, b);
        KeepWordEndAlive(word, x);
        ApplyThreePieceMerge(in.list, a, t3);
    }
    return PairStep::kMoveOn;
}

// Stroke merge: the letter a pair of strokes should read as, or 0.
uint8_t ExpectedStrokeLetter(InstanceId id, const GlyphRecord& a, const GlyphRecord& b) {
    auto isStroke = [](uint8_t c) { return IsOneOf(c, "il1I"); };
    auto isTall = [](uint8_t c) { return IsOneOf(c, "l1I"); };
    // The second reading counts when the best was moved ahead of a closer one.
    auto second = [id](const GlyphRecord& g) -> uint8_t {
        if (g.candidates.count < 2 || g.candidates.distances[0] <= g.candidates.distances[1]) return 0;
        return CodeOf(id, g.candidates.classes[1]);
    };
    const uint8_t ca = CharOf(id, a);
    const uint8_t cb = CharOf(id, b);
    const uint8_t sb = second(b);
    const int widthA = Width(a.Box()), heightA = Height(a.Box());
    const int widthB = Width(b.Box()), heightB = Height(b.Box());
    const int boxGap = b.left - a.right - 1;
    const bool close = kStrokeGapParts * boxGap <= heightA;
    const bool aShort = (a.positionFlags & kFlagXHeight) != 0;
    const bool bShort = (b.positionFlags & kFlagXHeight) != 0;
    const bool narrowTwo = sb == '2' && 100 * widthA < kNarrowTwoPercent * heightA;

    if (isStroke(ca) && aShort && bShort && (isStroke(cb) || isStroke(sb) || narrowTwo) && close) return 'n';
    const bool narrowTall = isTall(sb) && 100 * widthB < kNarrowTallPercent * heightB;
    if ((ca == 'n' || ca == 'u') && aShort && bShort && (isTall(cb) || narrowTall) && close) {
        bool passOver = false;
        if (ca == 'u' && isTall(cb) && b.next != nullptr) {
            const GlyphRecord& x = *b.next;
            const uint8_t sx = second(x);
            passOver = isStroke(sx) || (sx == '2' && 100 * Width(x.Box()) < kNarrowTwoPercent * Height(x.Box()));
        }
        if (!passOver) return 'm';
    }
    if (isTall(ca) && (a.positionFlags & kFlagTop) && bShort && (isTall(cb) || isTall(sb) || narrowTwo) && close) {
        return 'h';
    }
    return 0;
}

PairStep JudgeStrokePair(const PassInput& in, WordState& word, GlyphRecord* a, GlyphRecord* b) {
    if (!HasShape(*a) || !HasShape(*b)) return PairStep::kMoveOn;
    const uint8_t expected = ExpectedStrokeLetter(in.id, *a, *b);
    if (expected == 0) return PairStep::kMoveOn;
    TrialGlyph t;
    if (!MakeMergeTrial(in.context, a->Box(), a->bitmap, b->Box(), b->bitmap, a->prev, b->next, in.W, in.H,
                        in.italic, in.mask, t)) {
        return PairStep::kFail;
    }
    if (CharOf(in.id, t.candidates) != expected) return PairStep::kMoveOn;
    KeepWordEndAlive(word, b);
    ApplyTwoPieceMerge(in.list, a, t);
    return PairStep::kStay;
}

}  // namespace

bool MergeBrokenGlyphs(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list, uint16_t typicalWidth,
                       uint16_t typicalHeight, uint8_t italic, const base::BITMAPPTR&, const ClassMask& mask,
                       int16_t mode) {
    const MergeTraits* traits = ProfileOf(context.instance).merge;
    if (line == nullptr || traits == nullptr) return true;
    if (traits->form != nullptr) {
        return MergeBrokenGlyphsForm(*traits->form, context, line, list, typicalWidth, typicalHeight, italic, mask,
                                     mode);
    }
    PassInput in{context, context.instance, *traits, line, list, typicalWidth, typicalHeight, italic, mask, mode};
    return RunPairScan(in.id, *traits, line, mode, [&in](GlyphRecord* a, GlyphRecord* b, WordState& word) {
        return JudgeBrokenPair(in, word, a, b);
    });
}

bool MergeNarrowPairsByDictionary(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list,
                                  uint16_t typicalWidth, uint16_t typicalHeight, uint8_t italic,
                                  const base::BITMAPPTR&, const ClassMask& mask, int16_t mode) {
    const MergeTraits* traits = ProfileOf(context.instance).merge;
    if (line == nullptr || traits == nullptr) return true;
    if (traits->form != nullptr) {
        return MergeNarrowPairsForm(*traits->form, context, line, list, typicalWidth, typicalHeight, italic, mask,
                                    mode);
    }
    PassInput in{context, context.instance, *traits, line, list, typicalWidth, typicalHeight, italic, mask, mode};
    return RunPairScan(in.id, *traits, line, mode, [&in](GlyphRecord* a, GlyphRecord* b, WordState& word) {
        if (!HasShape(*a) || !HasShape(*b)) return PairStep::kMoveOn;
        int sameRow = 0;
        MinRowGap(*a, *b, in.line->top, &sameRow);
        const int UW = std::abs(b->right - a->left) + 1;
        if (!(UW < in.H && word.length >= kMinDictionaryWord && word.length <= in.traits.lookupMaxLetters)) {
            return PairStep::kMoveOn;
        }
        return DictionaryMerge(in, word, a, b, sameRow, kNarrowDictionaryLimit, true);
    });
}

bool MergeOverlappingGlyphs(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list,
                            uint16_t typicalWidth, uint16_t typicalHeight, uint8_t italic, const base::BITMAPPTR&,
                            const ClassMask& mask, int16_t mode) {
    if (line == nullptr || !ProfileOf(context.instance).rebuildsStrokeGlyphs) return true;
    const MergeTraits* traits = ProfileOf(context.instance).merge;
    PassInput in{context, context.instance, *traits, line, list, typicalWidth, typicalHeight, italic, mask, mode};
    return RunPairScan(in.id, *traits, line, mode,
                       [&in](GlyphRecord* a, GlyphRecord* b, WordState& word) {
                           return JudgeStrokePair(in, word, a, b);
                       });
}

}  // namespace lexiscope::alphabetic
