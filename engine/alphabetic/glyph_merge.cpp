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
    GlyphRecord* start = glyph;
    while (start->prev != nullptr && !BreaksWord(id, *start->prev)) start = start->prev;
    const GlyphRecord* successor = glyph->next;
    // A glyph beyond the kept characters has no place in the text.
    if (position != nullptr) *position = keep;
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
    q->left = trial.box.left;
    q->top = trial.box.top;
    q->right = trial.box.right;
    q->bottom = trial.box.bottom;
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
    if (q == nullptr || q->next == nullptr || !trial.bitmap) return;
    GlyphRecord* b = q->next;
    q->grouped = (q->grouped != 0 || b->grouped != 0) ? 1 : 0;
    TakeTrial(list, q, trial, b, nullptr);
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

// Measures of a pair (a, b).
struct PairMeasures {
    int m, wa, wb, ha, hb, UW, UH, V, J, K, G, S, F, wmax;
    uint8_t ca, cb;
    bool T;
};

PairMeasures MeasurePair(const PassInput& in, const GlyphRecord& a, const GlyphRecord& b) {
    PairMeasures p{};
    p.m = b.left - a.right - 1;
    p.wa = Width(a.Box());
    p.wb = Width(b.Box());
    p.ha = Height(a.Box());
    p.hb = Height(b.Box());
    p.UW = std::abs(b.right - a.left) + 1;
    p.UH = std::max(a.top, b.top) - std::min(a.bottom, b.bottom) + 1;
    p.V = std::max(a.bottom, b.bottom) - std::min(a.top, b.top);
    p.J = FittingDistance(in.id, a);
    p.K = FittingDistance(in.id, b);
    const int n = in.line->top;
    p.G = MinRowGap(a, b, n, &p.S);
    p.F = (p.G == 2 * n && p.m < 0 && p.V > 0 && 4 * p.UW < 7 * p.UH) ? p.m : p.G;
    p.wmax = std::max(p.wa, p.wb);
    p.ca = CharOf(in.id, a);
    p.cb = CharOf(in.id, b);
    p.T = (b.positionFlags & kFlagLowOrCentred) != 0;
    return p;
}

// Geometric gate of the broken-glyph pass: does the pair look like one broken glyph?
bool LooksBroken(const PassInput& in, const GlyphRecord& a, const GlyphRecord& b, const PairMeasures& p) {
    const int H = in.H;
    if (3 * p.F >= 2 * p.wmax && ((2 * p.UW >= H && p.F >= p.wmax) || std::min(a.inkCount, b.inkCount) > 10)) {
        return false;
    }
    if (2 * p.V > H) return false;
    if (p.F >= 4 && (p.wb < p.F || 10 * p.F > 2 * H || p.m > 3 || p.F > 5)) {
        const bool commaPair =
            p.ca == ',' && p.cb == ',' && p.m <= 3 && 30 * std::abs(a.inkCount - b.inkCount) < a.inkCount;
        if (!commaPair) return false;
    }
    if (10 * p.UW >= 18 * H || (p.F >= 2 && 4 * p.UW >= 7 * p.UH)) return false;
    const bool doubtful = p.J > kDoubtfulDistance || p.K > kDoubtfulDistance ||
                          (p.J >= kFragmentDistance && IsLeftFragmentClass(in.id, BestClass(a))) ||
                          (p.K >= kFragmentDistance && IsRightFragmentClass(in.id, BestClass(b)));
    if (!doubtful) return false;
    if (p.ca == 't' && p.cb == 't') return false;
    if (in.traits.hyphenDigitGate) {
        const bool isDigitA = p.ca >= '0' && p.ca <= '9';
        const bool isDigitB = p.cb >= '0' && p.cb <= '9';
        if ((p.ca == '-' && p.wa >= 10 && isDigitB) || (p.cb == '-' && p.wb >= 10 && isDigitA)) return false;
    }
    if (p.V <= 0) return true;
    const int wp = (p.ha * p.wa > p.hb * p.wb) ? p.wa : p.wb;
    return 3 * p.UW < 5 * wp && 3 * p.UW < 5 * H;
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
    bool LB = LooksBroken(in, *a, *b, p);

    // Special pairs.
    bool toTrial = false;
    bool smallMark = false;
    int U = kTrialPlain;
    if (in.traits.specialPairs) {
        const bool aLow = p.ca == ',' || p.ca == '.';
        const bool bLow = p.cb == ',' || p.cb == '.';
        const bool aHasPrev = a->prev != nullptr && a->prev->separator == 0;
        if ((a->positionFlags & kFlagRaised) && (b->positionFlags & kFlagRaised) && IsSmallMarkPair(id, *a, *b, H)) {
            toTrial = true;
            U = kTrialSpecial;
            smallMark = true;
        } else if (aLow && bLow) {
            toTrial = true;
            U = kTrialSpecial;
        } else if ((p.ca == '`' || p.ca == '\\' || (aHasPrev && p.ha < 2 * p.wa && IsOneOf(p.ca, "1lI"))) && bLow &&
                   a->top + a->bottom < 2 * b->bottom) {
            toTrial = true;
            U = kTrialSpecial;
        } else if ((p.ca == '(' || p.ca == 'L') && p.cb == ')') {
            toTrial = true;
            U = kTrialSpecial;
        } else if ((a->positionFlags & kFlagXHeight) && p.cb == '.' &&
                   2 * (std::min(a->right, b->right) - std::max(a->left, b->left)) > p.wb && b->bottom > a->top &&
                   10 * (b->bottom - a->top) < 4 * p.ha) {
            toTrial = true;
            U = kTrialDotAbove;
        } else if (p.m <= 1 && p.ca == 'h' && (b->positionFlags & kFlagSmallMark) &&
                   (b->positionFlags & kFlagRaised)) {
            if (b->top < a->top - p.ha / 10) {
                LB = true;
                U = kTrialHook;
            }
        } else if (!LB && p.ca == 'T' && p.cb == 'M' && p.ha >= 4 * p.F && 10 * p.ha < 9 * H && 10 * p.hb < 9 * H) {
            if (SupportsTradeMark(a->prev, *a, p.ha, H) || SupportsTradeMark(b, *a, p.ha, H)) LB = true;
        }
    }
    if (!toTrial && !LB) {
        // Dictionary path.
        if (p.UW < H && word.length >= kMinDictionaryWord && word.length <= in.traits.lookupMaxLetters) {
            return DictionaryMerge(in, word, a, b, p.S, kBrokenDictionaryLimit, false);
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
    int D = p.F <= 0 ? RawDistance(t1.candidates) : FittingDistance(id, t1.candidates, t1.positionFlags);
    if (WordAdmitsDictionary(in.traits, word) &&
        AcceptMergeByDictionary(id, a, b, false, p.S, kBrokenDictionaryLimit, in.mode, t1.candidates) == 1) {
        D = 5 * D / 6;
    }

    // The third piece.
    int Dbx = kNoTrial;
    int Dabx = kNoTrial;
    int Kx = D;
    uint8_t t2Char = 0;
    TrialGlyph t3;
    bool tripleMade = false;
    if (x != nullptr && x->separator == 0 && HasShape(*x) && 10 * std::abs(x->right - b->left) < 17 * H) {
        const int gx = x->left - b->right;
        const int Xw = std::abs(x->right - b->left);
        const int Yh = std::max(b->top, x->top) - std::min(b->bottom, x->bottom);
        const int wx = Width(x->Box());
        const bool separate =
            gx >= 2 && ((2 * gx - 2 >= 3 * p.F && (gx > 2 || 3 * Xw >= 2 * Yh) &&
                         (gx > 4 || (4 * Xw > 3 * W && 4 * wx >= Xw))) ||
                        (3 * Xw >= 5 * Yh && 2 * Yh >= H));
        if (!separate) {
            TrialGlyph t2;
            if (!MakeMergeTrial(in.context, b->Box(), b->bitmap, x->Box(), x->bitmap, a, x->next, in.W, in.H,
                                in.italic, in.mask, t2)) {
                return PairStep::kFail;
            }
            Dbx = FittingDistance(id, t2.candidates, t2.positionFlags);
            t2Char = CharOf(id, t2.candidates);
            if (10 * std::abs(x->right - a->left) < 17 * H) {
                if (!MakeMergeTrial(in.context, t1.box, t1.bitmap.get(), x->Box(), x->bitmap, a->prev, x->next, in.W,
                                    in.H, in.italic, in.mask, t3)) {
                    return PairStep::kFail;
                }
                tripleMade = true;
                Dabx = FittingDistance(id, t3.candidates, t3.positionFlags);
            }
            Kx = FittingDistance(id, *x);
        }
    }

    const bool judgePair = U != kTrialPlain || ((105 * D < 100 * Dbx || 2 * D < p.J + Dbx) && D < Dabx);
    if (judgePair) {
        const int Y2 = p.J + p.K;
        const int J = p.J, K = p.K, F = p.F, S = p.S;
        const bool ruled =
            ((F <= 1 || (D <= 1899 && F <= 2)) && 185 * D < 100 * Y2 && (200 * D < 100 * Y2 || !p.T) &&
             (D < 2500 || 2 * D < Y2)) ||
            (D < J && D < K) ||
            (J > 1900 && D < 2500 && (100 * D < 90 * J || (J >= 2301 && D <= 2099 && 100 * D < 91 * J))) ||
            (K > 1900 && D <= 2099 &&
             (IsAmbiguousShapeClass(id, BestClass(*a)) || J > 1399 || (S <= 1 && K <= 2100)) &&
             (100 * D < 65 * K || (100 * D < 89 * K && !p.T) || (S > 0 && K > 2100 && !p.T && 100 * D < 93 * K))) ||
            (K > 2500 && D <= 2299 && S > 0 && !p.T && 100 * D < 83 * K && (a->positionFlags & kFlagNarrow) &&
             J > 1000) ||
            (D <= 1799 && std::max(J, K) >= 1901 && F <= 0 && std::min(J, K) > 1000);
        const int quoteClass = ClassOfCode(id, '"');
        bool accept = false;
        if (ruled) {
            if (smallMark) ForceBestClass(id, t1.candidates, quoteClass);
            const uint8_t ct = CharOf(id, t1.candidates);
            const bool refused =
                (ct == 'a' && p.ca == 'o' && p.cb == '.') ||
                (in.traits.fullRefusals && ct == '7' && p.ca == '"' && (p.cb == '1' || p.cb == 'l')) ||
                (F > 0 && 20 * D > 10 * Y2 && p.ca == 'r' &&
                 ((in.traits.fullRefusals && p.cb == 't' && ct == 'n') || (p.cb == 'n' && ct == 'm'))) ||
                (ct == 'J' && p.ca == '.' && p.cb == ')' && OpenBracketBefore(id, a)) ||
                (ct == 'L' && IsStrokeChar(p.ca) && IsOneOf(p.cb, ",._") && J <= 1599 && K <= 1599 && S >= 2);
            accept = !refused;
        } else {
            const uint8_t ct = CharOf(id, t1.candidates);
            const bool vv = IsOneOf(p.ca, "Vv") && IsOneOf(p.cb, "Vv");
            const bool all = in.traits.allSecondChances;
            if (a->right >= b->left && D <= 2099 && 14 * D < 10 * Y2 &&
                ((IsOneOf(ct, "Ww") && vv) || (ct == 'm' && p.ca == 'r' && p.cb == 'n'))) {
                accept = true;
            } else if (in.traits.doubleVeeCase && D <= 2099 && IsOneOf(ct, "Ww") && vv &&
                       ((a->prev != nullptr && a->prev->separator == 0 && IsOneOf(CharOf(id, *a->prev), "wW")) ||
                        (x != nullptr && x->separator == 0 && IsOneOf(CharOf(id, *x), "wW")))) {
                accept = true;
            } else if (in.traits.smallMarkRule && (a->positionFlags & kFlagRaised) &&
                       (b->positionFlags & kFlagRaised) && IsSmallMarkPair(id, *a, *b, H) && p.m <= 3 * p.wa) {
                ForceBestClass(id, t1.candidates, quoteClass);
                accept = true;
            } else if (all && ct == '"' && IsOneOf(p.ca, ",.") && IsOneOf(p.cb, ",.") &&
                       (a->positionFlags == kFlagsHighComma ||
                        (a->positionFlags == kFlagsQuote && b->positionFlags == kFlagsQuote))) {
                accept = true;
            } else if (all && IsOneOf(ct, "Oo") && p.cb == ')' && IsOneOf(p.ca, "(L")) {
                accept = true;
            } else if (10 * D < 11 * K && IsOneOf(ct, "Kk") && p.cb == '<' && IsStrokeChar(p.ca)) {
                accept = true;
            } else if (D <= 1399 && S <= 1 && ct == 'L' && IsOneOf(p.cb, "-_") && IsStrokeChar(p.ca)) {
                accept = true;
            } else if (all && ct == kTradeMarkCode && p.ca == 'T' && p.cb == 'M' && p.ha >= 4 * F &&
                       10 * p.ha < 9 * H && 10 * p.hb < 9 * H) {
                accept = true;
            } else if (p.m <= 1 && F <= 1 && D <= 2299 &&
                       ((LowerAscii(ct) == LowerAscii(p.cb) && D < K && K > 1900) ||
                        (LowerAscii(ct) == LowerAscii(p.ca) && D < J && J > 1900))) {
                accept = true;
            } else if (ct == p.ca && p.T && D < J && S < 3) {
                accept = true;
            } else if (all && (U == kTrialDotAbove || U == kTrialHook)) {
                accept = true;
            }
        }
        if (!accept) return PairStep::kMoveOn;
        if (x != nullptr && tripleMade && b->right >= x->right && 10 * Dabx < 12 * D) {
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
    const int J = p.J, K = p.K;
    const int Y3 = J + K + Kx;
    const int Z3 = std::max({J, K, Kx});
    const uint8_t c3 = tripleMade ? CharOf(id, t3.candidates) : 0;
    bool refused = (Dabx >= D || Dabx >= Dbx) && (2 * Dabx >= D + Kx || 2 * Dabx >= J + Dbx) &&
                   !(tripleMade && c3 == 'm' && p.ca == 'r' && t2Char == 'n' && p.S <= 1);
    if (!refused && Dabx >= kTripleLimit) refused = !(c3 == '@' && Dabx <= in.traits.atTripleLimit);
    if (!refused && !(33 * Dabx < 10 * Y3)) {
        refused = (3 * Dabx >= Y3 || 10 * Width(t3.box) > 15 * H) && 13 * Dabx >= 10 * Z3;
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
    const int wa = Width(a.Box()), ha = Height(a.Box());
    const int wb = Width(b.Box()), hb = Height(b.Box());
    const int m = b.left - a.right - 1;
    const bool close = 5 * m <= ha;
    const bool aShort = (a.positionFlags & kFlagXHeight) != 0;
    const bool bShort = (b.positionFlags & kFlagXHeight) != 0;
    const bool narrowTwo = sb == '2' && 100 * wa < 75 * ha;

    if (isStroke(ca) && aShort && bShort && (isStroke(cb) || isStroke(sb) || narrowTwo) && close) return 'n';
    if ((ca == 'n' || ca == 'u') && aShort && bShort && (isTall(cb) || (isTall(sb) && 100 * wb < 85 * hb)) &&
        close) {
        bool passOver = false;
        if (ca == 'u' && isTall(cb) && b.next != nullptr) {
            const GlyphRecord& x = *b.next;
            const uint8_t sx = second(x);
            passOver = isStroke(sx) || (sx == '2' && 100 * Width(x.Box()) < 75 * Height(x.Box()));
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
