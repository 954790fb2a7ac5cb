// Merge passes of the second generation (see broken_glyph_merge.h): one word
// walk for both passes; per pair the geometric gate, the union trial, the
// three-piece alternative and the score verdict, with the character rules of
// merge_character_rules.cpp at their three points.
//
//   kGreekMergeForm .. kWesternEuropeanMergeForm   the five forms
//   FoldMergeLetter, EndsMergeWord                 letters and word ends
//   FormWordTextAroundGlyph, FormExtractMergeWord,
//   FormAcceptMergeByDictionary                    word texts and the word test
//   WalkUnacceptedWords                            the word walk of both passes
//   JudgeBrokenPair, JudgeNarrowPair               one pair of each pass
//   MergeBrokenGlyphsForm, MergeNarrowPairsForm    the passes
//
// Notes:
//  1. Every trial bitmap is held by a DriverBlock until a record takes it, so
//     each early return (a failed trial, a rejected pair) frees what the pair
//     made, and a failed trial never leaves a half-merged record: the records
//     are changed only after every trial of the pair exists.
//  2. The walk keeps the record where the next word starts; a merge that
//     removes that record first moves the mark to the removed record's
//     successor, so the walk never reads a freed record.
#include "engine/alphabetic/broken_glyph_merge.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/glyph_classification.h"
#include "engine/alphabetic/glyph_merge.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/merge_character_rules.h"
#include "engine/alphabetic/position_flags.h"
#include "engine/alphabetic/test_hooks.h"
#include "engine/alphabetic/word_services.h"

namespace lexiscope::alphabetic {

constexpr MergeFormTraits kGreekMergeForm{MergeForm::kGreek, InstanceId::kGr, 21, 14, false, true, false};
constexpr MergeFormTraits kCyrillicMergeForm{MergeForm::kCyrillic, InstanceId::kRu, 22, 14, false, true, true};
constexpr MergeFormTraits kTurkishMergeForm{MergeForm::kTurkish, InstanceId::kTr, 21, 14, false, true, true};
constexpr MergeFormTraits kLettersDigitsMergeForm{MergeForm::kLettersDigits, InstanceId::kAlnum, 15, 14, false, false,
                                                  false};
constexpr MergeFormTraits kWesternEuropeanMergeForm{MergeForm::kWesternEuropean, InstanceId::kWeu, 31, 30, true, true,
                                                    true};
static_assert(31 < kMergeFormTextCapacity, "room for the longest word text and its terminator");

// The instances' merge traits: word lengths as their forms; the flags of the
// first-generation pass are unused, the form runs in its place.
constexpr MergeTraits SecondGenerationTraits(const MergeFormTraits& form) {
    return MergeTraits{form.wordLetters, form.lookupMaxLetters, false, false, form.dashDigitGate, false, false, false,
                       0, &form};
}
constexpr MergeTraits kGreekMergeTraits = SecondGenerationTraits(kGreekMergeForm);
constexpr MergeTraits kCyrillicMergeTraits = SecondGenerationTraits(kCyrillicMergeForm);
constexpr MergeTraits kTurkishMergeTraits = SecondGenerationTraits(kTurkishMergeForm);
constexpr MergeTraits kLettersDigitsMergeTraits = SecondGenerationTraits(kLettersDigitsMergeForm);
constexpr MergeTraits kWesternEuropeanMergeTraits = SecondGenerationTraits(kWesternEuropeanMergeForm);

namespace {

// The trial hooks a test installed (null when none).
const MergeFormTestHooks* MergeHooks() { return InstalledTestHooks().mergeForm; }

// ---------------------------------------------------------------------------
// Constants of the pass, named after what they bound.

// Words of the word bonus and the word-only path have at least this many letters.
constexpr int kMinMergeWordLetters = 3;
// Shortest word that is looked up.
constexpr int kMinLookupLetters = 2;
// Most digits a word may hold for a word-test merge.
constexpr int kMaxMergeWordDigits = 1;
// Words this long or longer get kLongWordLimitBonus on the distance limit.
constexpr int kLongWordLetters = 11;
constexpr int kLongWordLimitBonus = 300;
// A narrow-pair merge stores its distance at most this high.
constexpr uint16_t kNarrowMergedDistanceCap = 2300;
// Gate: a piece reading worse than this is doubtful ...
constexpr int kDoubtfulPieceScore = 1599;
// ... and from this on when its class often is a fragment.
constexpr int kFragmentPieceScore = 1000;
// A distance that says "no trial was made".
constexpr int kNoTrialScore = 65535;
// The triple: merged distances from this on are refused (but for '@' up to kTripleAtLimit).
constexpr int kTripleLimit = 2300;
constexpr int kTripleAtLimit = 2699;
// Symbol type of the CharTypeTable.
constexpr uint8_t kSymbolCharType = 16;
// Position flag bits read here.
constexpr uint16_t kFlagNarrow = 0x40;
constexpr uint16_t kFlagPlacedLow = 0x300;


int Width(const base::Rect16& b) { return b.right - b.left + 1; }
int Height(const base::Rect16& b) { return b.top - b.bottom + 1; }
bool BoxIsValid(const base::Rect16& b) { return b.right >= b.left && b.top >= b.bottom; }
bool HasShape(const GlyphRecord& g) { return g.bitmap != nullptr && BoxIsValid(g.Box()); }

int BestClass(const CandidateList& c) { return c.count > 0 ? c.classes[0] : -1; }
int BestClass(const GlyphRecord& g) { return BestClass(g.candidates); }
int FirstDistance(const CandidateList& c) { return c.count > 0 ? c.distances[0] : kUnclassifiedDistance; }

uint8_t CodeOf(InstanceId id, int cls) { return cls < 0 ? 0 : static_cast<uint8_t>(ClassCode(id, cls) & 0xFF); }
uint8_t CharOf(InstanceId id, const GlyphRecord& g) { return CodeOf(id, BestClass(g)); }
uint8_t CharOf(InstanceId id, const CandidateList& c) { return CodeOf(id, BestClass(c)); }

bool IsOneOf(uint8_t c, const char* set) { return c != 0 && std::strchr(set, c) != nullptr; }
bool IsDigitChar(uint8_t c) { return c >= '0' && c <= '9'; }

int FittingScore(InstanceId id, const CandidateList& c, uint16_t flags) {
    return BestFittingDistance(id, c.classes, c.distances, c.count, flags);
}
int FittingScore(InstanceId id, const GlyphRecord& g) { return FittingScore(id, g.candidates, g.positionFlags); }

bool IsSymbolClass(InstanceId id, int cls) {
    const ClassTableData& t = ClassTables(id);
    return cls >= 0 && cls < t.classCount && t.charTypes != nullptr && t.charTypes[cls] == kSymbolCharType;
}

// The letters-and-digits instance keeps its piece tables as class masks of
// its letters and digits; the other forms read their byte tables.
bool InPieceTable(const MergeFormTraits& form, FlagTable table, int cls, uint8_t code) {
    if (form.form == MergeForm::kLettersDigits) {
        switch (table) {
            case FlagTable::kMergeLeftPiece: return IsOneOf(code, "clrvILV1");
            case FlagTable::kMergeRightPiece: return IsOneOf(code, "lnvIV1");
            case FlagTable::kMergeAccept: return IsOneOf(code, "cgijlopsuvwxzCGIOPSUVWXZ0179");
            default: return false;
        }
    }
    return ClassInFlagTable(form.instance, table, cls);
}

// A merge trial: union box and bitmap, its candidates and its position flags.
bool MakeTrial(AlphabeticLineContext& context, const base::Rect16& boxA, const uint8_t* bitmapA,
               const base::Rect16& boxB, const uint8_t* bitmapB, const GlyphRecord* before, const GlyphRecord* after,
               uint16_t tw, uint16_t th, uint8_t italic, const ClassMask& mask, TrialGlyph& trial) {
    trial.bitmap = UnionGlyphBitmaps(&trial.box, boxA, boxB, bitmapA, bitmapB);
    if (!trial.bitmap) return false;
    trial.candidates = CandidateList{};
    const bool read = MergeHooks() != nullptr && MergeHooks()->classifyTrial
                          ? MergeHooks()->classifyTrial(trial.box, trial.bitmap.get(), trial.candidates)
                          : ClassifyTrialGlyph(context, trial.bitmap.get(), trial.box, trial.candidates, tw, th,
                                               mask) != 0;
    if (!read || trial.candidates.count == 0) {
        trial.bitmap.reset();
        return false;
    }
    trial.positionFlags = MergeHooks() != nullptr && MergeHooks()->trialFlags
                              ? MergeHooks()->trialFlags(trial.box)
                              : ComputeGlyphPositionFlags(context.instance, trial.box, before, after,
                                                          context.baseline, context.typicalWidth,
                                                          context.typicalHeight, italic);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Letters, word ends and word texts.

uint8_t FoldMergeLetter(const MergeFormTraits& form, uint8_t code) {
    if (code >= 'A' && code <= 'Z') return static_cast<uint8_t>(code + 32);
    if (form.foldCodePageCapitals && code >= 0xC0 && code <= 0xDE) return static_cast<uint8_t>(code + 32);
    return code;
}

bool EndsMergeWord(const MergeFormTraits& form, const GlyphRecord& glyph) {
    if (glyph.separator != 0) return true;
    return form.separatorClasses && ClassInFlagTable(form.instance, FlagTable::kWordSeparator, BestClass(glyph));
}

int FormWordTextAroundGlyph(const MergeFormTraits& form, GlyphRecord* glyph, char* text, int* index, int* length) {
    int at = -1;
    int n = 0;
    if (glyph != nullptr && text != nullptr && !EndsMergeWord(form, *glyph)) {
        GlyphRecord* start = glyph;
        while (start->prev != nullptr && !EndsMergeWord(form, *start->prev)) start = start->prev;
        for (GlyphRecord* r = start; r != nullptr && !EndsMergeWord(form, *r); r = r->next) {
            if (n >= form.wordLetters) break;
            if (r == glyph) {
                at = n;
                continue;
            }
            text[n++] = static_cast<char>(FoldMergeLetter(form, CharOf(form.instance, *r)));
        }
    }
    if (text != nullptr) text[n] = '\0';
    if (index != nullptr) *index = at;
    if (length != nullptr) *length = n;
    return 1;
}

int FormExtractMergeWord(const MergeFormTraits& form, GlyphRecord* start, GlyphRecord** first, GlyphRecord** after,
                         char* text) {
    if (first != nullptr) *first = nullptr;
    if (after != nullptr) *after = nullptr;
    if (text != nullptr) text[0] = '\0';
    GlyphRecord* r = start;
    while (r != nullptr && EndsMergeWord(form, *r)) r = r->next;
    if (r == nullptr) return 1;
    if (first != nullptr) *first = r;
    int n = 0;
    for (; r != nullptr && !EndsMergeWord(form, *r); r = r->next) {
        if (text != nullptr && n < form.wordLetters) {
            text[n++] = static_cast<char>(FoldMergeLetter(form, CharOf(form.instance, *r)));
        }
    }
    if (text != nullptr) text[n] = '\0';
    // r ended the word: the next word may start right after it.
    if (after != nullptr) *after = r != nullptr ? r->next : nullptr;
    return 1;
}

bool FormAcceptMergeByDictionary(const MergeFormTraits& form, GlyphRecord* first, GlyphRecord* second,
                                 int sameRowGap, int limit, const CandidateList& merged, int16_t mode,
                                 MergeWordTest test) {
    if (first == nullptr || second == nullptr || merged.count == 0) return false;
    if (test == nullptr) test = IsDictionaryWord;
    const InstanceId id = form.instance;
    char text[kMergeFormTextCapacity] = {};
    int index = -1;
    int length = 0;
    FormWordTextAroundGlyph(form, first, text, &index, &length);
    if (index < 0) return false;  // the pair lies beyond the kept letters
    const uint8_t m = FoldMergeLetter(form, CharOf(id, merged));
    const uint8_t c1 = FoldMergeLetter(form, CharOf(id, *first));
    const uint8_t c2 = FoldMergeLetter(form, CharOf(id, *second));
    text[index] = static_cast<char>(m);
    if (length >= kLongWordLetters) limit += kLongWordLimitBonus;
    const int d = FirstDistance(merged);
    const int d1 = FirstDistance(first->candidates);
    const int d2 = FirstDistance(second->candidates);
    auto alreadyReads = [&](uint8_t c, int dp) { return m == c && (4 * d > 5 * dp || (d > dp && sameRowGap > 1)); };
    const bool pieceReads =
        alreadyReads(c1, d1) || alreadyReads(c2, d2) ||
        ((IsSymbolClass(id, BestClass(*first)) || IsSymbolClass(id, BestClass(*second))) && sameRowGap >= 4);
    if (length < kMinMergeWordLetters || d >= limit || pieceReads) return false;
    return test(id, mode, text) == 1;
}

void SetMergeFormTestHooks(const MergeFormTestHooks* hooks) { InstalledTestHooks().mergeForm = hooks; }

// ---------------------------------------------------------------------------
// The word walk.

namespace {

enum class PairStep { kMoveOn, kStay, kFail };

// State of the word walk.
struct WordWalk {
    bool newWord = true;                // the next glyph starts a word
    GlyphRecord* nextStart = nullptr;   // where the next word is read
    char text[kMergeFormTextCapacity] = {};
    int length = 0;
    bool found = false;

    // A merge is about to remove `removed`: the next word start moves on.
    void Forget(const GlyphRecord* removed) {
        if (removed != nullptr && nextStart == removed) nextStart = removed->next;
    }
};

// What both passes hand their pair judges.
struct PassInput {
    const MergeFormTraits& form;
    AlphabeticLineContext& context;
    GlyphRecord* line;
    GlyphList& list;
    int tw;
    int th;
    uint8_t italic;
    const ClassMask& mask;
    int16_t mode;
    MergeWordTest test;
};

bool WordAdmitsTest(const PassInput& in, const WordWalk& walk) {
    return walk.length >= kMinMergeWordLetters && walk.length <= in.form.lookupMaxLetters &&
           CountDigits(walk.text) <= kMaxMergeWordDigits;
}

// Walks the line word by word; judge(r, walk) decides each pair (r, r->next)
// of a word the word test does not accept. True at the end of the line.
template <class Judge>
bool WalkUnacceptedWords(const PassInput& in, Judge&& judge) {
    WordWalk walk;
    GlyphRecord* r = in.line->firstChild;
    while (r != nullptr && r->next != nullptr) {
        if (r->separator != 0) {
            walk.newWord = true;
            r = r->next;
            continue;
        }
        if (r->next->separator != 0) {
            walk.newWord = true;
            r = r->next->next;
            continue;
        }
        if (walk.newWord) {
            walk.newWord = false;
            walk.nextStart = r;
        }
        if (r == walk.nextStart) {
            GlyphRecord* first = nullptr;
            GlyphRecord* after = nullptr;
            FormExtractMergeWord(in.form, r, &first, &after, walk.text);
            walk.nextStart = after;
            walk.length = static_cast<int>(std::strlen(walk.text));
            walk.found = walk.length >= kMinLookupLetters && walk.length <= in.form.lookupMaxLetters &&
                         in.test(in.form.instance, in.mode, walk.text) == 1;
        }
        if (walk.found) {
            r = r->next;
            continue;
        }
        switch (judge(r, walk)) {
            case PairStep::kFail: return false;
            case PairStep::kStay: break;
            case PairStep::kMoveOn: r = r->next; break;
        }
    }
    return true;
}

void MergeTwo(const PassInput& in, WordWalk& walk, GlyphRecord* r, TrialGlyph& trial) {
    walk.Forget(r->next);
    ApplyTwoPieceMerge(in.list, r, trial);
}

void MergeThree(const PassInput& in, WordWalk& walk, GlyphRecord* r, TrialGlyph& trial) {
    walk.Forget(r->next);
    walk.Forget(r->next->next);
    ApplyThreePieceMerge(in.list, r, trial);
}

// The word-only path: the union joins r and s when the word test accepts the
// word with the merged letter.
PairStep MergeByWordTest(const PassInput& in, WordWalk& walk, GlyphRecord* r, GlyphRecord* s, int sameRowGap,
                         int limit, bool capDistance) {
    TrialGlyph trial;
    if (!MakeTrial(in.context, r->Box(), r->bitmap, s->Box(), s->bitmap, r->prev, s->next, in.tw, in.th, in.italic,
                   in.mask, trial)) {
        return PairStep::kFail;
    }
    if (CountDigits(walk.text) <= kMaxMergeWordDigits &&
        FormAcceptMergeByDictionary(in.form, r, s, sameRowGap, limit, trial.candidates, in.mode, in.test)) {
        MergeTwo(in, walk, r, trial);
        if (capDistance && r->candidates.count > 0 && r->candidates.distances[0] > kNarrowMergedDistanceCap) {
            r->candidates.distances[0] = kNarrowMergedDistanceCap;
        }
    }
    return PairStep::kMoveOn;
}

// Score verdict of the two-piece branch before the character rules.
bool BaseVerdict(const PassInput& in, const MergePairFacts& f) {
    const int P = f.pairScore, Z = f.firstScore, Y = f.secondScore, R = f.rowGap, G = f.sameRowGap;
    const bool at = f.secondPlacedLow;
    const int sum = Z + Y;
    if ((R <= 1 || (R == 2 && P <= 1899)) && 185 * P < 100 * sum && (200 * P < 100 * sum || !at) &&
        (P <= 2499 || 2 * P < sum)) {
        return true;
    }
    if (P < Z && P < Y) return true;
    if (Z >= 1901 && P <= 2499 && (100 * P < 90 * Z || (Z >= 2301 && P <= 2099 && 100 * P < 91 * Z))) return true;
    const bool fragment = InPieceTable(in.form, FlagTable::kMergeAccept, BestClass(*f.first), f.firstChar);
    if (Y >= 1901 && P <= 2099 && (fragment || Z > 1399 || (G <= 1 && Y <= 2100)) &&
        (100 * P < 65 * Y || (100 * P < 89 * Y && !at) || (G > 0 && 100 * P < 93 * Y && Y >= 2101 && !at))) {
        return true;
    }
    if (Y > 2500 && P <= 2299 && G > 0 && !at && 100 * P < 83 * Y && (f.first->positionFlags & kFlagNarrow) != 0 &&
        Z > 1000) {
        return true;
    }
    return P <= 1799 && std::max(Z, Y) >= 1901 && std::min(Z, Y) > 1000 && R <= 0;
}

// Reads the union as the double quote (the rules that join two marks).
void ReadAsQuote(InstanceId id, CandidateList& c) {
    const int quote = ClassOfCode(id, '"');
    if (quote < 0 || quote >= ClassTables(id).classCount || c.count == 0) return;
    c.classes[0] = static_cast<uint16_t>(quote);
}

PairStep JudgeBrokenPair(const PassInput& in, WordWalk& walk, GlyphRecord* r) {
    GlyphRecord* s = r->next;
    if (!HasShape(*r) || !HasShape(*s)) return PairStep::kMoveOn;
    const InstanceId id = in.form.instance;
    GlyphRecord* t = s->next;
    const int th = in.th, tw = in.tw;

    MergePairFacts f;
    f.form = &in.form;
    f.first = r;
    f.second = s;
    f.third = t;
    f.firstChar = CharOf(id, *r);
    f.secondChar = CharOf(id, *s);
    f.firstWidth = Width(r->Box());
    f.secondWidth = Width(s->Box());
    f.firstHeight = Height(r->Box());
    f.secondHeight = Height(s->Box());
    f.unionWidth = std::abs(s->right - r->left) + 1;
    f.unionHeight = std::max(r->top, s->top) - std::min(r->bottom, s->bottom) + 1;
    f.boxGap = s->left - r->right - 1;
    f.typicalWidth = tw;
    f.typicalHeight = th;
    f.italic = in.italic != 0;
    const int W = f.unionWidth, H = f.unionHeight, g = f.boxGap;
    const int v = std::max(r->bottom, s->bottom) - std::min(r->top, s->top);
    const int n = in.line->top;
    int R = MinRowGap(*r, *s, n, &f.sameRowGap);
    if (R == 2 * n && g < 0 && v > 0 && 4 * W < 7 * H) R = g;
    f.rowGap = R;
    f.firstScore = FittingScore(id, *r);
    f.secondScore = FittingScore(id, *s);
    f.secondPlacedLow = (s->positionFlags & kFlagPlacedLow) != 0;
    const int Z = f.firstScore, Y = f.secondScore, G = f.sameRowGap;
    const int maxW = std::max(f.firstWidth, f.secondWidth);
    const int kr = r->inkCount, ks = s->inkCount;
    const uint8_t cr = f.firstChar, cs = f.secondChar;

    // The geometric gate.
    const bool c1 = 3 * R < 2 * maxW || ((2 * W < th || R < maxW) && std::min(kr, ks) <= 10);
    const bool c2 = 2 * v <= th;
    const bool c3 = R < 4 || (R <= 5 && 10 * R <= 2 * th && g <= 3 && f.secondWidth >= R) ||
                    (cr == ',' && cs == ',' && g <= 3 && 30 * std::abs(kr - ks) < kr);
    const bool c4 = 10 * W < 18 * th;
    const bool c5 = R < 2 || 4 * W < 7 * H;
    const bool c6 = Z > kDoubtfulPieceScore || Y > kDoubtfulPieceScore ||
                    (Z >= kFragmentPieceScore && InPieceTable(in.form, FlagTable::kMergeLeftPiece, BestClass(*r), cr)) ||
                    (Y >= kFragmentPieceScore && InPieceTable(in.form, FlagTable::kMergeRightPiece, BestClass(*s), cs));
    const bool c7 = !(cr == 't' && cs == 't');
    const bool c8 = !in.form.dashDigitGate || (!(f.firstWidth >= 10 && cr == '-' && IsDigitChar(cs)) &&
                                               !(f.secondWidth >= 10 && cs == '-' && IsDigitChar(cr)));
    const int largerWidth = f.firstHeight * f.firstWidth > f.secondHeight * f.secondWidth ? f.firstWidth : f.secondWidth;
    bool c9 = v <= 0 || (3 * W < 5 * largerWidth && 3 * W < 5 * th);
    bool extra = true;
    if (in.form.form == MergeForm::kWesternEuropean) {
        // A '"' that begins a word, and a 't' before an 'i', are never one broken glyph.
        extra = !(cr == '"' && (r->prev == nullptr || r->prev->separator != 0));
        if (v <= 0 && cr == 't' && cs == 'i') c9 = false;
    }
    f.gateOneToFivePassed = c1 && c2 && c3 && c4 && c5;
    f.gatePassed = f.gateOneToFivePassed && c6 && c7 && c8 && c9 && extra;
    const GateRule rule = GateSideRule(f);
    const bool forced = rule == GateRule::kForced || rule == GateRule::kForcedQuote;

    if (!f.gatePassed && rule == GateRule::kNone) {
        // The word-only path.
        if (W < th && walk.length >= kMinMergeWordLetters && walk.length <= in.form.lookupMaxLetters) {
            return MergeByWordTest(in, walk, r, s, G, kBrokenPairWordLimit, false);
        }
        return PairStep::kMoveOn;
    }

    // The union path: the pair.
    TrialGlyph pair;
    if (!MakeTrial(in.context, r->Box(), r->bitmap, s->Box(), s->bitmap, r->prev, t, in.tw, in.th, in.italic, in.mask,
                   pair)) {
        return PairStep::kFail;
    }
    int P = R >= 1 ? FittingScore(id, pair.candidates, pair.positionFlags) : FirstDistance(pair.candidates);
    if (WordAdmitsTest(in, walk) &&
        FormAcceptMergeByDictionary(in.form, r, s, G, kBrokenPairWordLimit, pair.candidates, in.mode, in.test)) {
        P = P * 5 / 6;
    }

    // The three-piece alternative.
    int Q = kNoTrialScore, X = kNoTrialScore, K = P;
    uint8_t rightPairChar = 0;
    TrialGlyph triple;
    if (t != nullptr && t->separator == 0 && HasShape(*t) && 10 * std::abs(t->right - s->left) < 17 * th) {
        const int d3 = t->left - s->right;
        const int a3 = std::abs(t->right - s->left);
        const int b3 = std::max(s->top, t->top) - std::min(s->bottom, t->bottom);
        const bool apart = d3 >= 2 && ((2 * d3 - 2 >= 3 * R && (d3 > 2 || 3 * a3 >= 2 * b3) &&
                                        (d3 > 4 || (4 * a3 > 3 * tw && 4 * Width(t->Box()) >= a3))) ||
                                       (3 * a3 >= 5 * b3 && 2 * b3 >= th));
        if (!apart) {
            TrialGlyph rightPair;
            if (!MakeTrial(in.context, s->Box(), s->bitmap, t->Box(), t->bitmap, r, t->next, in.tw, in.th, in.italic,
                           in.mask, rightPair)) {
                return PairStep::kFail;
            }
            Q = FittingScore(id, rightPair.candidates, rightPair.positionFlags);
            rightPairChar = CharOf(id, rightPair.candidates);
            if (10 * std::abs(t->right - r->left) < 17 * th) {
                if (!MakeTrial(in.context, pair.box, pair.bitmap.get(), t->Box(), t->bitmap, r->prev, t->next, in.tw,
                               in.th, in.italic, in.mask, triple)) {
                    return PairStep::kFail;
                }
                X = FittingScore(id, triple.candidates, triple.positionFlags);
            }
            K = FittingScore(id, *t);
        }
    }
    const bool tripleMade = static_cast<bool>(triple.bitmap);
    f.pairScore = P;
    f.mergedChar = CharOf(id, pair.candidates);
    f.mergedHeight = Height(pair.box);

    if (!forced && ((105 * P >= 100 * Q && 2 * P >= Z + Q) || P >= X)) {
        // The alternative branch: s may belong with t.
        const bool rnToM = tripleMade && CharOf(id, triple.candidates) == 'm' && cr == 'r' && rightPairChar == 'n' &&
                           G <= 1;
        if ((X >= P || X >= Q) && !rnToM && (2 * X >= P + K || 2 * X >= Z + Q)) return PairStep::kMoveOn;
        const int M = std::max({Z, Y, K});
        const int S = (Z + Y + K) & 0xFFFF;
        const uint8_t tripleChar = tripleMade ? CharOf(id, triple.candidates) : 0;
        if ((X >= kTripleLimit && (tripleChar != '@' || X > kTripleAtLimit)) ||
            (33 * X >= 10 * S && (3 * X >= S || 10 * Width(triple.box) > 15 * th) && 13 * X >= 10 * M)) {
            return PairStep::kMoveOn;
        }
        if (!tripleMade) return PairStep::kMoveOn;
        MergeThree(in, walk, r, triple);
        return PairStep::kMoveOn;
    }

    // The two-piece branch.
    if (rule == GateRule::kForcedQuote) {
        ReadAsQuote(id, pair.candidates);
        f.mergedChar = CharOf(id, pair.candidates);
    }
    bool quote = false;
    if (!VetoOrRescue(f, BaseVerdict(in, f), &quote)) return PairStep::kMoveOn;
    if (quote) ReadAsQuote(id, pair.candidates);
    if (tripleMade && t->right <= s->right && 10 * X < 12 * P) {
        MergeThree(in, walk, r, triple);
        return PairStep::kMoveOn;
    }
    MergeTwo(in, walk, r, pair);
    return PairStep::kStay;
}

PairStep JudgeNarrowPair(const PassInput& in, WordWalk& walk, GlyphRecord* r) {
    GlyphRecord* s = r->next;
    if (!HasShape(*r) || !HasShape(*s)) return PairStep::kMoveOn;
    int sameRow = 0;
    MinRowGap(*r, *s, in.line->top, &sameRow);
    const int W = std::abs(s->right - r->left) + 1;
    if (W >= in.th || walk.length < kMinMergeWordLetters || walk.length > in.form.lookupMaxLetters) {
        return PairStep::kMoveOn;
    }
    return MergeByWordTest(in, walk, r, s, sameRow, kNarrowPairWordLimit, true);
}

}  // namespace

bool MergeBrokenGlyphsForm(const MergeFormTraits& form, AlphabeticLineContext& context, GlyphRecord* line,
                           GlyphList& list, uint16_t typicalWidth, uint16_t typicalHeight, uint8_t italic,
                           const ClassMask& mask, int16_t mode, MergeWordTest test) {
    if (line == nullptr) return true;
    const PassInput in{form, context, line, list, typicalWidth, typicalHeight, italic, mask, mode,
                       test != nullptr ? test : IsDictionaryWord};
    return WalkUnacceptedWords(in, [&in](GlyphRecord* r, WordWalk& walk) { return JudgeBrokenPair(in, walk, r); });
}

bool MergeNarrowPairsForm(const MergeFormTraits& form, AlphabeticLineContext& context, GlyphRecord* line,
                          GlyphList& list, uint16_t typicalWidth, uint16_t typicalHeight, uint8_t italic,
                          const ClassMask& mask, int16_t mode, MergeWordTest test) {
    if (line == nullptr) return true;
    const PassInput in{form, context, line, list, typicalWidth, typicalHeight, italic, mask, mode,
                       test != nullptr ? test : IsDictionaryWord};
    return WalkUnacceptedWords(in, [&in](GlyphRecord* r, WordWalk& walk) { return JudgeNarrowPair(in, walk, r); });
}

}  // namespace lexiscope::alphabetic
