// Context pass of the alphabetic recogniser: every glyph of a classified line
// is revisited with its neighbours' character types; punctuation shapes, case
// and letter-or-digit agreement are re-decided and '(' ')' pairs joined
// (classes -> words). Declared in context_rules.h and context_pass.h.
//
// Notes:
//  1. Classes are named by the characters they stand for through the shared
//     class order (a-z, A-Z, 0-9, the 32 ASCII symbols); an instance without
//     a class simply never meets it.
//  2. The pass changes candidate orders and lists, confirmed bytes, and
//     removes a record only when two glyphs are joined.
#include "engine/alphabetic/context_pass.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/context_rules.h"
#include "engine/alphabetic/driver_memory.h"
#include "engine/alphabetic/english_rules.h"
#include "engine/alphabetic/instance_profile.h"
#include "engine/alphabetic/glyph_classification.h"
#include "engine/alphabetic/glyph_merge.h"
#include "engine/alphabetic/glyph_profiles.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/position_flags.h"

namespace lexiscope::alphabetic {
namespace {

// The 32 ASCII symbols in their shared class order (classes 62..93).
constexpr char kSharedSymbols[] = "`~!@#$%^&*()-_=+[{]};:'\"<,>.?/\\|";
static_assert(sizeof(kSharedSymbols) - 1 == kSharedClassCount - kFirstSymbolClass, "shared symbol order");

// Class of an ASCII character in the shared class order; -1 for other bytes.
constexpr int SharedClassOf(char c) {
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return 26 + (c - 'A');
    if (c >= '0' && c <= '9') return 52 + (c - '0');
    for (int i = 0; i < kSharedClassCount - kFirstSymbolClass; ++i) {
        if (kSharedSymbols[i] == c) return kFirstSymbolClass + i;
    }
    return -1;
}

// Classes the pass names.
constexpr int kClassFullStop = SharedClassOf('.');
constexpr int kClassComma = SharedClassOf(',');
constexpr int kClassApostrophe = SharedClassOf('\'');
constexpr int kClassHyphen = SharedClassOf('-');
constexpr int kClassSlash = SharedClassOf('/');
constexpr int kClassLeftParen = SharedClassOf('(');
constexpr int kClassRightParen = SharedClassOf(')');
constexpr int kClassAt = SharedClassOf('@');
constexpr int kClassDoubleQuote = SharedClassOf('"');

// Largest class count of the per-class tables (Central European: 176).
constexpr int kTableClasses = 176;
using ClassTable = std::array<uint8_t, kTableClasses>;

// A per-class byte table whose members are the characters listed, limited to
// the instance's first classCount classes.
constexpr ClassTable MakeClassTable(const char* members, int classCount) {
    ClassTable t{};
    for (const char* p = members; *p != '\0'; ++p) {
        const int c = SharedClassOf(*p);
        if (c >= 0 && c < classCount) t[static_cast<size_t>(c)] = 1;
    }
    return t;
}

constexpr char kPunctuationChars[] = "@#&()-_+:',.?/";
constexpr char kLetterDigitLookalikeChars[] = "bhjloBIJOSZ015|";
constexpr char kNeutralSymbolChars[] = "!@#$%^&*()-_=+[{]};:\"<,>.?/\\";
constexpr char kAmbiguousChars[] = "hloIOZ01`~'|";
constexpr char kAmbiguousAlnumChars[] = "hloIOZ01";
constexpr char kNonVowelAlnumChars[] =
    "bcdfghjklmnpqrstvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

constexpr int kEnglishClasses = 98;
constexpr int kAlnumClasses = 62;

constexpr ClassTable kEngPunctuation = MakeClassTable(kPunctuationChars, kEnglishClasses);
constexpr ClassTable kEngLookalike = MakeClassTable(kLetterDigitLookalikeChars, kEnglishClasses);
constexpr ClassTable kEngNeutral = MakeClassTable(kNeutralSymbolChars, kEnglishClasses);
constexpr ClassTable kEngAmbiguous = MakeClassTable(kAmbiguousChars, kEnglishClasses);
constexpr ClassTable kEngNonVowel = MakeClassTable(kNonVowelAlnumChars, kEnglishClasses);

constexpr ClassTable kAlnumEmpty{};
constexpr ClassTable kAlnumLookalike = MakeClassTable(kLetterDigitLookalikeChars, kAlnumClasses);
constexpr ClassTable kAlnumAmbiguous = MakeClassTable(kAmbiguousAlnumChars, kAlnumClasses);
constexpr ClassTable kAlnumNonVowel = MakeClassTable(kNonVowelAlnumChars, kAlnumClasses);

// Letters, digits and symbols: the class mask of a call without the line's own.
constexpr uint8_t kAllClassesMask = 7;

// Best distance a near pair's union may have in the merge trial.
constexpr uint16_t kNearMergeBestDistance = 1899;

}  // namespace

const ContextTraits kEnglishContextTraits{
    .id = InstanceId::kEng,
    .classCount = kEnglishClasses,
    .punctuation = kEngPunctuation.data(),
    .letterDigitLookalike = kEngLookalike.data(),
    .neutralSymbol = kEngNeutral.data(),
    .ambiguous = kEngAmbiguous.data(),
    .nonVowelAlnum = kEngNonVowel.data(),
    .quoteMargin = true,
    .mergeNearDistance = kNearMergeBestDistance,
    .mergeOnlyF = true,
    .ruleSet = ConfusableGlyphRules,
};

// The letters-and-digits instance has no symbol classes; its own rule set
// is not built yet.
const ContextTraits kAlnumContextTraits{
    .id = InstanceId::kAlnum,
    .classCount = kAlnumClasses,
    .punctuation = kAlnumEmpty.data(),
    .letterDigitLookalike = kAlnumLookalike.data(),
    .neutralSymbol = kAlnumEmpty.data(),
    .ambiguous = kAlnumAmbiguous.data(),
    .nonVowelAlnum = kAlnumNonVowel.data(),
    .quoteMargin = false,
    .mergeNearDistance = kNearMergeBestDistance,
    .mergeOnlyF = true,
    .ruleSet = LettersDigitsGlyphRules,
};

namespace {

bool InTable(const ContextTraits* traits, const uint8_t* ContextTraits::*table, int classIndex) {
    if (traits == nullptr || classIndex < 0 || classIndex >= traits->classCount) return false;
    return (traits->*table)[classIndex] != 0;
}

// Ratio threshold of the close promotion's bonus.
constexpr uint16_t kCloseBonusBelow = 1400;

}  // namespace

bool IsPunctuationClass(InstanceId instance, int classIndex) {
    return InTable(ProfileOf(instance).context, &ContextTraits::punctuation, classIndex);
}
bool IsLetterDigitLookalikeClass(InstanceId instance, int classIndex) {
    return InTable(ProfileOf(instance).context, &ContextTraits::letterDigitLookalike, classIndex);
}
bool IsNeutralSymbolClass(InstanceId instance, int classIndex) {
    return InTable(ProfileOf(instance).context, &ContextTraits::neutralSymbol, classIndex);
}
bool IsAmbiguousClass(InstanceId instance, int classIndex) {
    return InTable(ProfileOf(instance).context, &ContextTraits::ambiguous, classIndex);
}
bool IsNonVowelAlnumClass(InstanceId instance, int classIndex) {
    return InTable(ProfileOf(instance).context, &ContextTraits::nonVowelAlnum, classIndex);
}

bool IsConfusableLI1Oo0(uint16_t code) {
    return code == 'l' || code == 'I' || code == '1' || code == 'O' || code == 'o' || code == '0';
}

int PromoteClassIfClose(InstanceId instance, CandidateList& list, int classIndex, int ratio) {
    const int count = std::min<int>(list.count, kMaxCandidates);
    if (count < 2) return 0;
    const bool bonus = ProfileOf(instance).closePromotionBonus;
    for (int i = 1; i < count; ++i) {
        if (list.classes[i] != classIndex) continue;
        const uint32_t d0 = list.distances[0];
        const uint32_t r = static_cast<uint32_t>(ratio) + ((bonus && d0 < kCloseBonusBelow) ? 1u : 0u);
        if (uint32_t{list.distances[i]} * 10u < d0 * r) {
            PromoteCandidate(list, i);
            return 1;
        }
        return 0;
    }
    return 0;
}

int PromoteClassIfListed(CandidateList& list, int classIndex) {
    const int count = std::min<int>(list.count, kMaxCandidates);
    for (int i = 1; i < count; ++i) {
        if (list.classes[i] == classIndex) {
            PromoteCandidate(list, i);
            return 1;
        }
    }
    return 0;
}

void ReplaceLastCandidate(CandidateList& list, int classIndex) {
    const int count = std::min<int>(list.count, kMaxCandidates);
    if (count <= 0) {
        list.count = 1;
        list.classes[0] = static_cast<uint16_t>(classIndex);
        list.distances[0] = 1;
        return;
    }
    list.classes[count - 1] = static_cast<uint16_t>(classIndex);
    list.distances[count - 1] = 1;
    PromoteCandidate(list, count - 1);
}

uint8_t ContextKindOf(uint8_t left, uint8_t right) {
    if (left == kTypeNone && right == kTypeNone) return kContextNone;
    const auto letterOrNone = [](uint8_t t) { return t == kTypeNone || (t & kCharLetter) != 0; };
    const auto digitOrNone = [](uint8_t t) { return t == kTypeNone || t == kTypeDigit; };
    if (letterOrNone(left) && letterOrNone(right)) return kContextLetter;
    if (digitOrNone(left) && digitOrNone(right)) return kContextDigit;
    return kContextNone;
}

namespace {

// A neighbour is doubtful when its best reading is poor and nearly tied with
// the second on a tall glyph, or when the position re-ranking found its best
// class misplaced and nothing better.
constexpr uint16_t kDoubtfulBestAbove = 1700;
constexpr uint32_t kDoubtfulTieTenths = 12;

// Reads a record's classes through the instance's tables.
struct NeighbourReader {
    const ContextTraits* traits;
    const uint8_t* charTypes;
    int classCount;

    // Best class of a glyph record; -1 for none, a separator or an empty list.
    static int Best(const GlyphRecord* r) {
        if (r == nullptr || r->separator != 0 || r->candidates.count == 0) return -1;
        return r->candidates.classes[0];
    }
    uint8_t TypeOf(const GlyphRecord* r) const {
        const int c = Best(r);
        if (charTypes == nullptr || c < 0 || c >= classCount) return kTypeNone;
        return charTypes[c];
    }
    bool Neutral(const GlyphRecord* r) const { return InTable(traits, &ContextTraits::neutralSymbol, Best(r)); }
    bool Ambiguous(const GlyphRecord* r) const { return InTable(traits, &ContextTraits::ambiguous, Best(r)); }
    static bool Doubtful(const GlyphRecord* r) {
        if (r->flagsSource == kFlagsRejectBest) return true;
        const uint32_t best = r->candidates.distances[0];
        return best > kDoubtfulBestAbove && uint32_t{SecondDistance(r->candidates)} * 10u < best * kDoubtfulTieTenths &&
               (r->positionFlags & kPosTop) != 0;
    }
    static const GlyphRecord* Step(const GlyphRecord* r, bool leftward) { return leftward ? r->prev : r->next; }

    // Type of the first trustworthy record from `r` on, passing over
    // ambiguous or doubtful ones (which sets *skipped).
    uint8_t Side(const GlyphRecord* r, bool leftward, uint8_t& skipped) const {
        if (r == nullptr || r->separator != 0 || Neutral(r)) return kTypeNone;
        if (!Ambiguous(r) && !Doubtful(r)) return TypeOf(r);
        for (; r != nullptr && r->separator == 0; r = Step(r, leftward)) {
            if (!Ambiguous(r) && !Doubtful(r)) return Neutral(r) ? kTypeNone : TypeOf(r);
            skipped = 1;
        }
        return kTypeNone;
    }

    // Second search, without the doubt test: ambiguous records are passed
    // over, remembering the first non-symbol type among them.
    uint8_t FallbackSide(const GlyphRecord* r, bool leftward) const {
        if (r == nullptr || r->separator != 0 || Neutral(r)) return kTypeNone;
        if (!Ambiguous(r)) return TypeOf(r);
        uint8_t remembered = kTypeNone;
        for (; r != nullptr && r->separator == 0; r = Step(r, leftward)) {
            if (!Ambiguous(r)) return Neutral(r) ? remembered : TypeOf(r);
            const uint8_t t = TypeOf(r);
            if (remembered == kTypeNone && t != kTypeSymbol) remembered = t;
        }
        return remembered;
    }
};

NeighbourReader ReaderOf(InstanceId instance, const uint8_t* charTypes) {
    return NeighbourReader{ProfileOf(instance).context, charTypes, TraitsOf(instance).classCount};
}

// Acceptance of a merge trial's union: fitting distance below this, ...
constexpr uint16_t kMergeFitLimit = 2100;
// ... or, in the instances with the near rule, a gap of at most this.
constexpr int kNearMergeGap = 2;
// Expected classes of a merge get this many tenths of their distance.
constexpr uint32_t kExpectedBonusTenths = 9;
// Letters and digits only: the class mask of a merge trial.
constexpr uint8_t kLettersAndDigitsMask = 3;

constexpr int kClassCapitalF = SharedClassOf('F');

// Favours up to n later candidates of the expected classes: each gets 9/10
// of its distance and moves in front of the first candidate before it with
// a larger distance.
void FavourExpectedClasses(CandidateList& list, const uint16_t* expected, int n) {
    const int count = std::min<int>(list.count, kMaxCandidates);
    if (expected == nullptr || n <= 0 || count < 2) return;
    const auto isExpected = [&](uint16_t c) { return std::find(expected, expected + n, c) != expected + n; };
    if (isExpected(list.classes[0])) return;
    int favoured = 0;
    for (int i = 1; i < count && favoured < n; ++i) {
        if (!isExpected(list.classes[i])) continue;
        ++favoured;
        const uint16_t cls = list.classes[i];
        const uint16_t dist = static_cast<uint16_t>(uint32_t{list.distances[i]} * kExpectedBonusTenths / 10u);
        list.distances[i] = dist;
        int to = 0;
        while (to < i && list.distances[to] <= dist) ++to;
        if (to == i) continue;
        for (int k = i; k > to; --k) {
            list.classes[k] = list.classes[k - 1];
            list.distances[k] = list.distances[k - 1];
        }
        list.classes[to] = cls;
        list.distances[to] = dist;
    }
}

}  // namespace

void GetNeighbourCharTypes(InstanceId instance, const GlyphRecord& glyph, const GlyphRecord* previous,
                           const GlyphRecord* next, uint8_t& left, uint8_t& right, const uint8_t* charTypes,
                           uint8_t& fallback, uint8_t& skippedLeft, uint8_t& skippedRight) {
    const NeighbourReader reader = ReaderOf(instance, charTypes);
    left = reader.Side(previous, true, skippedLeft);
    right = reader.Side(next, false, skippedRight);
    if (left != kTypeNone || right != kTypeNone) return;
    fallback = 1;
    left = reader.FallbackSide(glyph.prev, true);
    right = reader.FallbackSide(glyph.next, false);
}

bool TryMergeGlyphPair(AlphabeticLineContext& context, GlyphList& list, GlyphRecord* a, GlyphRecord* b,
                       uint16_t typicalHeight, uint16_t typicalWidth, const uint16_t* expected, int n, bool forced,
                       bool onlyF) {
    if (a == nullptr || b == nullptr || a->next != b || a->separator != 0 || b->separator != 0) return false;
    if (a->bitmap == nullptr || b->bitmap == nullptr) return false;
    const InstanceId id = context.instance;
    const ContextTraits* traits = ProfileOf(id).context;

    TrialGlyph trial;
    trial.bitmap = UnionGlyphBitmaps(&trial.box, a->Box(), b->Box(), a->bitmap, b->bitmap);
    if (!trial.bitmap) return false;
    // Letters and digits: the mask byte of the instances that mask by byte,
    // the same two bits of the sub-language's table for those that mask by word.
    const ClassMask mask{kLettersAndDigitsMask, StaticLanguageMask(id, context.subLanguage), kLettersAndDigitsMask};
    if (ClassifyTrialGlyph(context, trial.bitmap.get(), trial.box, trial.candidates, typicalWidth, typicalHeight,
                           mask) == 0 ||
        trial.candidates.count == 0) {
        return false;
    }
    trial.positionFlags = ComputeGlyphPositionFlags(id, trial.box, a->prev, b->next, context.baseline, typicalWidth,
                                                    typicalHeight, 0);
    const CandidateList& u = trial.candidates;
    const uint16_t score = BestFittingDistance(id, u.classes, u.distances, u.count, trial.positionFlags);
    const uint16_t best = u.distances[0];
    const int gap = int{b->left} - int{a->right};
    const bool near = traits != nullptr && traits->mergeNearDistance != 0 && best <= traits->mergeNearDistance &&
                      gap <= kNearMergeGap;
    if (!(score < kMergeFitLimit || forced || near)) return false;
    if (onlyF && (traits == nullptr || traits->mergeOnlyF) && u.classes[0] != kClassCapitalF) return false;
    FavourExpectedClasses(trial.candidates, expected, n);
    ApplyTwoPieceMerge(list, a, trial);
    return true;
}

void MeasureGlyphSlant(const uint8_t* bitmap, int width, int height, int32_t& slant, int32_t& upRight) {
    if (bitmap == nullptr || width < 3 || height < 3) return;
    int32_t ink = 0;
    int32_t up = 0;
    int32_t down = 0;
    const size_t w = static_cast<size_t>(width);
    for (int row = 1; row < height - 1; ++row) {
        const uint8_t* here = bitmap + static_cast<size_t>(row) * w;
        const uint8_t* above = here + w;
        const uint8_t* below = here - w;
        for (int col = 1; col < width - 1; ++col) {
            if (here[col] != 0) continue;
            ++ink;
            if (above[col + 1] == 0) ++up;
            if (below[col + 1] == 0) ++down;
        }
    }
    upRight = up;
    if (ink > 0) slant = (up - down) * 1000 / ink;
}

namespace {

// Punctuation rules.
constexpr int kDotCommaRatio = kCloseRatioDefault;
constexpr int64_t kSolidDotDensity = 65;     // a flat comma denser than this is a dot (strictly above)
constexpr int64_t kSolidTallDotDensity = 86; // a taller one needs at least this
constexpr int kSquareDashTenths = 11;        // 10w / h at most this: a dash about as wide as high
constexpr int kAddressRunLength = 3;         // w/W glyphs in a row that mark an address line
// Italic '/' read as a stroke.
constexpr int32_t kDottedStemMaxSlant = 199;
constexpr int32_t kStrokeMaxSlant = 189;
constexpr int32_t kSlashAfterSymbolSlant = 150;
constexpr int32_t kSlashAfterConfidentSymbolSlant = 121;
constexpr uint16_t kConfidentSymbolDistance = 1000;
constexpr int kDotMinEmptyRows = 2;
constexpr int kThinStrokeHeightTenths = 10;  // 10h <= 19w: too wide for a stroke
constexpr int kThinStrokeWidthTenths = 19;
// '(' ')' pairs: tried as one glyph when closer than a quarter of the
// typical height, forced below this gap.
constexpr int kParenPairForcedGap = 2;
// Promotion margins of the general path, in hundredths of the best distance.
constexpr int kBaseMargin = 110;
constexpr int kQuoteMargin = 100;
constexpr int kFallbackMargin = 105;
constexpr int kMarginStep = 5;
constexpr int kNoMargin = 100;
constexpr uint16_t kConfidentBestBelow = 1400;
// Case rules: ratios in tenths.
constexpr int kCaseRatio = 12;
constexpr int kCaseRatioOpenSide = 11;
constexpr int32_t kSlashAsLetterMinSlant = 99;
// A glyph changed in width by its rule set (a join) is revisited; this
// bounds the revisits of one glyph.
constexpr int kMaxRevisits = kMaxContextRedoes;
// Semicolon rule: ':' within 1.3 x d0; the two dots' heights differ by
// less than a fifth of the glyph or by fewer than 3 rows.
constexpr uint32_t kColonRatioTenths = 13;
constexpr int kColonSameHeightRows = 3;
// A '/' candidate of the context promotion needs this lean; after a 1, l or
// I its margin drops by this much; a 7 behind it within 1.1 x d(/) wins.
constexpr int32_t kSlashCandidateMinSlant = 100;
constexpr int kSlashAfterStrokeMarginCut = 7;
constexpr uint32_t kSevenOverSlashTenths = 11;
// Tall '.': taller than 8/10 of the typical height and at least twice as tall as wide.
constexpr int kTallPeriodTenths = 8;
constexpr uint16_t kFlagRaisedApostrophe = 0x800;

constexpr int kClassSmallE = SharedClassOf('e');
constexpr int kClassSmallI = SharedClassOf('i');
constexpr int kClassSmallL = SharedClassOf('l');
constexpr int kClassSmallT = SharedClassOf('t');
constexpr int kClassSmallW = SharedClassOf('w');
constexpr int kClassCapitalI = SharedClassOf('I');
constexpr int kClassCapitalO = SharedClassOf('O');
constexpr int kClassCapitalT = SharedClassOf('T');
constexpr int kClassCapitalW = SharedClassOf('W');
constexpr int kClassSmallO = SharedClassOf('o');
constexpr int kClassDigitZero = SharedClassOf('0');
constexpr int kClassDigitOne = SharedClassOf('1');
constexpr int kClassDigitSeven = SharedClassOf('7');
constexpr int kClassSemicolon = SharedClassOf(';');
constexpr int kClassColon = SharedClassOf(':');
constexpr int kClassCapitalE = SharedClassOf('E');

int Width(const GlyphRecord& g) { return int{g.right} - int{g.left} + 1; }
int Height(const GlyphRecord& g) { return std::abs(int{g.top} - int{g.bottom}) + 1; }

// Slant of a glyph's bitmap (0 when it has none or no interior ink).
int32_t SlantOf(const GlyphRecord& g) {
    int32_t slant = 0;
    int32_t up = 0;
    const int w = Width(g);
    const int h = Height(g);
    if (g.bitmap != nullptr && w > 0 && h > 0) MeasureGlyphSlant(g.bitmap, w, h, slant, up);
    return slant;
}

// Position of a class among candidates 1..count-1; 0 when absent.
int FindLater(const CandidateList& list, int classIndex) {
    const int count = std::min<int>(list.count, kMaxCandidates);
    for (int i = 1; i < count; ++i) {
        if (list.classes[i] == classIndex) return i;
    }
    return 0;
}

// One call of the pass over a line.
class ContextPass {
  public:
    ContextPass(AlphabeticLineContext& context, GlyphList& list, GlyphRecord* line, const uint8_t* charTypes,
                uint16_t typicalHeight, uint16_t typicalWidth, uint8_t italic, const ContextTraits& traits,
                uint8_t finalStage, const ClassMask& mask, const base::BITMAPPTR* lineImage)
        : context_(context),
          list_(list),
          line_(line),
          charTypes_(charTypes),
          th_(typicalHeight),
          tw_(typicalWidth),
          italic_(italic),
          traits_(traits),
          id_(traits.id),
          classCount_(TraitsOf(traits.id).classCount),
          finalStage_(finalStage),
          mask_(mask),
          lineImage_(lineImage) {}

    // Walks the line; false when the rule set failed.
    bool Run() {
        GlyphRecord* g = line_->firstChild;
        int revisits = 0;
        while (g != nullptr) {
            const bool again = Visit(g);
            if (failed_) return false;
            if (again && revisits < kMaxRevisits) {
                ++revisits;
                continue;
            }
            revisits = 0;
            g = g->next;
        }
        return true;
    }

  private:
    static int Best(const GlyphRecord* r) { return NeighbourReader::Best(r); }
    uint8_t TypeOfClass(int c) const {
        if (charTypes_ == nullptr || c < 0 || c >= classCount_) return kTypeNone;
        return charTypes_[c];
    }
    bool Punctuation(int c) const { return InTable(&traits_, &ContextTraits::punctuation, c); }
    bool Fits(int c, uint16_t flags) const { return ClassFitsGlyphFlags(id_, c, flags) != 0; }
    // Output code of a neighbour: 0 when absent, a space for a separator.
    uint16_t CodeOf(const GlyphRecord* r) const {
        if (r == nullptr) return 0;
        if (r->separator != 0) return kSeparatorCode;
        return r->candidates.count > 0 ? ClassCode(id_, r->candidates.classes[0]) : 0;
    }

    // Visits one glyph; true when it was joined with its neighbour and must
    // be visited again.
    bool Visit(GlyphRecord* g) {
        if (g->separator != 0) return false;
        g->contextMark = 1;
        CandidateList& list = g->candidates;
        if (list.count == 0) return false;
        const int best = list.classes[0];
        if (Punctuation(best)) return PunctuationRule(g, best);
        return GeneralPath(g);
    }

    bool PunctuationRule(GlyphRecord* g, int best) {
        CandidateList& list = g->candidates;
        const int64_t w = Width(*g);
        const int64_t h = Height(*g);
        if (w <= 0) return false;
        if (best == kClassFullStop) {
            if (traits_.tallPeriodClass >= 0 && h * 10 > int64_t{th_} * kTallPeriodTenths && h >= 2 * w) {
                PromoteClassIfListed(list, traits_.tallPeriodClass);
            } else if (2 * h >= 5 * w) {
                PromoteClassIfListed(list, kClassComma);
            } else if (3 * h > 5 * w) {
                PromoteClassIfClose(id_, list, kClassComma, kDotCommaRatio);
            }
        } else if (best == kClassComma) {
            const int64_t density = 100 * int64_t{g->inkCount} / (w * h);
            if ((h <= w && density > kSolidDotDensity) || (h > w && 3 * h <= 5 * w && density >= kSolidTallDotDensity)) {
                PromoteClassIfClose(id_, list, kClassFullStop, kDotCommaRatio);
            } else if (g->positionFlags & kPosRaised) {
                ReplaceLastCandidate(list, kClassApostrophe);
            }
        } else if (best == kClassHyphen) {
            if (10 * w / h <= kSquareDashTenths) {
                if (!addressLine_) addressLine_ = LineLooksLikeAddress();
                if (!addressLine_) ReplaceLastCandidate(list, kClassFullStop);
            }
        } else if (best == kClassSlash) {
            if (italic_ != 0 || (traits_.slashAfterTe && AfterTe(g))) SlashRule(g);
        } else if (best == kClassLeftParen) {
            return LeftParenRule(g);
        } else if (best == kClassSemicolon && traits_.semicolonRule) {
            SemicolonRule(g);
        } else if (best == kClassApostrophe && traits_.raisedApostropheClass >= 0) {
            if (g->positionFlags & kFlagRaisedApostrophe) PromoteClassIfListed(list, traits_.raisedApostropheClass);
        }
        return false;
    }

    // "Te" or "te" just before the glyph (the abbreviation Tel written Te/).
    static bool AfterTe(const GlyphRecord* g) {
        const GlyphRecord* e = g->prev;
        if (e == nullptr || e->separator != 0) return false;
        const int ec = Best(e);
        if (ec != kClassSmallE && ec != kClassCapitalE) return false;
        const int tc = Best(e->prev);
        return tc == kClassCapitalT || tc == kClassSmallT;
    }

    // ';' whose upper dot is as tall and as heavy as its lower part is a ':'.
    void SemicolonRule(GlyphRecord* g) {
        CandidateList& list = g->candidates;
        const int i = FindLater(list, kClassColon);
        if (i == 0 || uint32_t{list.distances[i]} * 10u >= uint32_t{list.distances[0]} * kColonRatioTenths) return;
        if (g->bitmap == nullptr) return;
        const int w = Width(*g);
        const int h = Height(*g);
        DriverBlock<uint16_t> rows = AllocDriverBlock<uint16_t>(static_cast<size_t>(h));
        if (rows == nullptr) return;
        std::fill(rows.get(), rows.get() + h, uint16_t{0});
        RowInkCounts(g->bitmap, w, h, rows.get());
        const uint16_t* P = rows.get();
        int r = 0;
        while (r < h && P[r] == 0) ++r;
        if (r == h) return;
        int64_t a = 0, sA = 0;
        for (; r < h && P[r] != 0; ++r, ++a) sA += P[r];
        while (r < h && P[r] == 0) ++r;
        if (r == h) return;
        int64_t b = 0, sB = 0;
        for (; r < h && P[r] != 0; ++r, ++b) sB += P[r];
        const int64_t d = std::llabs(b - a);
        if ((5 * d < h && 4 * std::llabs(sB - sA) < std::min(sA, sB)) || d < kColonSameHeightRows) {
            PromoteCandidate(list, i);
        }
    }

    // A run of three w/W glyphs or an '@' marks a web or mail address.
    bool LineLooksLikeAddress() const {
        const auto isW = [](const GlyphRecord* r) {
            const int c = Best(r);
            return c == kClassSmallW || c == kClassCapitalW;
        };
        for (const GlyphRecord* r = line_->firstChild; r != nullptr; r = r->next) {
            if (Best(r) == kClassAt) return true;
            const GlyphRecord* s = r;
            int run = 0;
            while (run < kAddressRunLength && isW(s)) {
                ++run;
                s = s->next;
            }
            if (run == kAddressRunLength) return true;
        }
        return false;
    }

    // True when the rows hold two ink runs, the upper reaching the top row,
    // longer than a tenth of the height and at least two empty rows above
    // the lower: the dot of an i over its stem.
    static bool HasDotOverStem(const uint16_t* rows, int h) {
        int r = 0;
        while (r < h && rows[r] == 0) ++r;
        if (r == h) return false;
        while (r < h && rows[r] != 0) ++r;
        const int gapStart = r;
        while (r < h && rows[r] == 0) ++r;
        const int gap = r - gapStart;
        if (r == h) return false;
        const int runStart = r;
        while (r < h && rows[r] != 0) ++r;
        const int run = r - runStart;
        return r == h && 10 * run > h && gap >= kDotMinEmptyRows;
    }

    void SlashRule(GlyphRecord* g) {
        CandidateList& list = g->candidates;
        const int w = Width(*g);
        const int h = Height(*g);
        const int i = FindLater(list, kClassSmallI);
        const int32_t s = SlantOf(*g);
        bool promoted = false;
        if (s <= kDottedStemMaxSlant && i > 0 && g->bitmap != nullptr) {
            DriverBlock<uint16_t> rows = AllocDriverBlock<uint16_t>(static_cast<size_t>(h));
            if (rows == nullptr) return;
            std::fill(rows.get(), rows.get() + h, uint16_t{0});
            RowInkCounts(g->bitmap, w, h, rows.get());
            if (HasDotOverStem(rows.get(), h)) {
                PromoteCandidate(list, i);
                promoted = true;
            }
        }
        if (s > kStrokeMaxSlant || promoted) return;
        if (kThinStrokeHeightTenths * h <= kThinStrokeWidthTenths * w) return;
        const GlyphRecord* prev = g->prev;
        if (prev != nullptr && prev->separator == 0 && prev->candidates.count > 0 &&
            TypeOfClass(prev->candidates.classes[0]) == kTypeSymbol &&
            (s > kSlashAfterSymbolSlant ||
             (prev->candidates.distances[0] < kConfidentSymbolDistance && s >= kSlashAfterConfidentSymbolSlant))) {
            return;
        }
        uint8_t left = 0, right = 0, fallback = 0, skippedLeft = 0, skippedRight = 0;
        GetNeighbourCharTypes(id_, *g, g->prev, g->next, left, right, charTypes_, fallback, skippedLeft, skippedRight);
        int stroke = kClassSmallL;
        if (((left == kTypeNone || left == kTypeUpper) && right == kTypeUpper) ||
            (left == kTypeUpper && right == kTypeNone)) {
            stroke = kClassCapitalI;
        } else if ((right == kTypeDigit && (left == kTypeNone || left == kTypeDigit)) ||
                   (left == kTypeDigit && right == kTypeNone)) {
            stroke = kClassDigitOne;
        }
        PromoteClassIfListed(list, stroke);
    }

    bool LeftParenRule(GlyphRecord* g) {
        GlyphRecord* next = g->next;
        if (Best(next) == kClassRightParen && int{next->left} - int{g->right} < int{th_} / 4) {
            static constexpr uint16_t kRoundLetters[] = {kClassDigitZero, kClassCapitalO, kClassSmallO};
            const bool forced = int{next->left} - int{g->right} < kParenPairForcedGap;
            return TryMergeGlyphPair(context_, list_, g, next, th_, tw_, kRoundLetters, 3, forced, false);
        }
        for (const GlyphRecord* r = g; r != nullptr; r = r->next) {
            if (Best(r) == kClassRightParen) return false;
        }
        const GlyphRecord* prev = g->prev;
        if (Best(prev) != kClassSmallE) return false;
        const int before = Best(prev->prev);
        if (before != kClassCapitalT && before != kClassSmallT) return false;
        if (!PromoteClassIfListed(g->candidates, kClassSmallL)) ReplaceLastCandidate(g->candidates, kClassSmallL);
        return false;
    }

    bool GeneralPath(GlyphRecord* g) {
        CandidateList& list = g->candidates;
        uint8_t left = 0, right = 0, fallback = 0, skippedLeft = 0, skippedRight = 0;
        GetNeighbourCharTypes(id_, *g, g->prev, g->next, left, right, charTypes_, fallback, skippedLeft, skippedRight);
        uint8_t kind = kContextNone;
        if (left != kTypeNone || right != kTypeNone) {
            kind = ContextKindOf(left, right);
            const uint8_t type = TypeOfClass(list.classes[0]);
            if (kind != kContextNone && (type & kind) == 0) PromoteByContext(g, kind, left, right, fallback != 0);
            CaseRules(g, type, left, right);
        }
        const int widthBefore = Width(*g);
        if (traits_.extendedRuleSet != nullptr) {
            const ContextRuleCall call{context_, list_,  g,       g->candidates, kind,     g->positionFlags,
                                       left,     right,  th_,     tw_,           italic_,  skippedLeft,
                                       mask_,    lineImage_, finalStage_};
            if (!traits_.extendedRuleSet(call)) {
                failed_ = true;
                return false;
            }
        } else if (traits_.ruleSet != nullptr) {
            traits_.ruleSet(context_, list_, g, g->candidates, kind, g->positionFlags, left, right, th_, tw_, italic_,
                            skippedLeft);
        }
        return Width(*g) != widthBefore;
    }

    // Brings forward a candidate whose type agrees with the context.
    void PromoteByContext(GlyphRecord* g, uint8_t kind, uint8_t left, uint8_t right, bool fallback) {
        CandidateList& list = g->candidates;
        const uint16_t flags = g->positionFlags;
        const int best = list.classes[0];
        const bool bothSides = left != kTypeNone && right != kTypeNone;
        int margin = kBaseMargin;
        const auto letter = [&](uint16_t code) {
            return IsAsciiLetter(code) || (traits_.quoteLettersHigh && code >= 0xC0 && code <= 0xFF);
        };
        if (traits_.quoteMargin && best == kClassDoubleQuote &&
            (g->prev == nullptr || g->next == nullptr || !letter(CodeOf(g->prev)) || !letter(CodeOf(g->next)))) {
            margin = kQuoteMargin;
        }
        if (left == kTypeDigit && right == kTypeDigit) margin += kMarginStep;
        if (fallback) margin = kFallbackMargin;
        if (InTable(&traits_, &ContextTraits::letterDigitLookalike, best)) {
            margin = kNoMargin + (bothSides ? 4 : 3) * (margin - kNoMargin);
        } else if (list.distances[0] < kConfidentBestBelow || bothSides) {
            margin += kMarginStep;
        }
        const bool bestFits = Fits(best, flags);
        if (!bestFits) margin += kMarginStep;

        const int count = std::min<int>(list.count, kMaxCandidates);
        const uint32_t d0 = list.distances[0];
        for (int i = 1; i < count; ++i) {
            const int c = list.classes[i];
            if (((TypeOfClass(c) & kind) != 0 || Punctuation(c)) && Fits(c, flags)) {
                int k = margin;
                if (c == kClassSlash && traits_.slashCandidateTests) {
                    if (traits_.sevenOverSlash && (left & kTypeDigit) != 0 && (right & kTypeDigit) != 0 &&
                        SevenBehind(list, i)) {
                        continue;
                    }
                    if (SlantOf(*g) < kSlashCandidateMinSlant) continue;
                    if (best == kClassDigitOne || best == kClassSmallL || best == kClassCapitalI) {
                        k -= kSlashAfterStrokeMarginCut;
                    }
                }
                if (uint32_t{list.distances[i]} * 100u < static_cast<uint32_t>(std::max(k, 0)) * d0) {
                    PromoteCandidate(list, i);
                }
                return;
            }
        }
        const int fallbackMargin = (fallback || (bestFits && kind != kContextDigit)) ? kNoMargin : margin;
        for (int i = 1; i < count; ++i) {
            if ((TypeOfClass(list.classes[i]) & kind) != 0) {
                if (uint32_t{list.distances[i]} * 100u < static_cast<uint32_t>(fallbackMargin) * d0) {
                    PromoteCandidate(list, i);
                }
                return;
            }
        }
    }

    // A 7 at or after position i within 1.1 x the distance of the '/' there.
    static bool SevenBehind(const CandidateList& list, int i) {
        const int count = std::min<int>(list.count, kMaxCandidates);
        for (int k = i; k < count; ++k) {
            if (list.classes[k] == kClassDigitSeven) {
                return uint32_t{list.distances[k]} * 10u < uint32_t{list.distances[i]} * kSevenOverSlashTenths;
            }
        }
        return false;
    }

    // A small letter between capitals, a capital between small letters.
    void CaseRules(GlyphRecord* g, uint8_t type, uint8_t left, uint8_t right) {
        CandidateList& list = g->candidates;
        const uint16_t flags = g->positionFlags;
        const int count = std::min<int>(list.count, kMaxCandidates);
        const auto ratioFor = [&](bool openSide, int found) {
            int q = openSide ? kCaseRatioOpenSide : kCaseRatio;
            const int best = list.classes[0];
            if (IsConfusionPartner(id_, best, found) != 0 || !Fits(best, flags)) ++q;
            return q;
        };
        if (type == kTypeLower && (left == kTypeNone || left == kTypeUpper) && right == kTypeUpper) {
            for (int i = 1; i < count; ++i) {
                const int c = list.classes[i];
                if (!((TypeOfClass(c) == kTypeUpper || Punctuation(c)) && Fits(c, flags))) continue;
                const int q = ratioFor(left == kTypeNone, c);
                if (uint32_t{list.distances[0]} * static_cast<uint32_t>(q) > 10u * list.distances[i]) {
                    PromoteCandidate(list, i);
                }
                return;
            }
        } else if (type == kTypeUpper && left == kTypeLower && (right == kTypeNone || right == kTypeLower)) {
            bool slantKnown = false;
            int32_t slant = 0;
            for (int i = 1; i < count; ++i) {
                const int c = list.classes[i];
                if (!((TypeOfClass(c) == kTypeLower || Punctuation(c)) && Fits(c, flags))) continue;
                if (c == kClassSlash) {
                    if (!slantKnown) {
                        slant = SlantOf(*g);
                        slantKnown = true;
                    }
                    if (slant <= kSlashAsLetterMinSlant) continue;
                }
                const int q = ratioFor(right == kTypeNone, c);
                if (uint32_t{list.distances[0]} * static_cast<uint32_t>(q) > 10u * list.distances[i]) {
                    PromoteCandidate(list, i);
                    return;
                }
                break;
            }
            g->contextMark = 0;
        }
    }

    AlphabeticLineContext& context_;
    GlyphList& list_;
    GlyphRecord* line_;
    const uint8_t* charTypes_;
    uint16_t th_;
    uint16_t tw_;
    uint8_t italic_;
    const ContextTraits& traits_;
    InstanceId id_;
    int classCount_;
    uint8_t finalStage_;
    const ClassMask& mask_;
    const base::BITMAPPTR* lineImage_;
    bool addressLine_ = false;
    bool failed_ = false;
};

}  // namespace

int RunContextPass(const ContextTraits& traits, AlphabeticLineContext& context, GlyphList& list, GlyphRecord* line,
                   const uint8_t* charTypes, uint16_t typicalHeight, uint16_t typicalWidth, uint8_t italic,
                   uint8_t finalStage, const ClassMask* mask, const base::BITMAPPTR* lineImage) {
    if (line == nullptr) return 1;
    static constexpr ClassMask kAllClasses{kAllClassesMask, nullptr, 0};
    const ClassMask& m = mask != nullptr ? *mask : kAllClasses;
    return ContextPass(context, list, line, charTypes, typicalHeight, typicalWidth, italic, traits, finalStage, m,
                       lineImage)
                   .Run()
               ? 1
               : 0;
}

void ApplyContextRules(AlphabeticLineContext& context, GlyphList& list, GlyphRecord* line, const uint8_t* charTypes,
                       uint16_t typicalHeight, uint16_t typicalWidth, uint8_t italic, uint8_t finalStage) {
    const ContextTraits* traits = ProfileOf(context.instance).context;
    if (traits == nullptr) return;
    RunContextPass(*traits, context, list, line, charTypes, typicalHeight, typicalWidth, italic, finalStage);
}

int ApplyContextRules(AlphabeticLineContext& context, GlyphList& list, GlyphRecord* line, const uint8_t* charTypes,
                      uint16_t typicalHeight, uint16_t typicalWidth, uint8_t italic, uint8_t finalStage,
                      const ClassMask& mask, const base::BITMAPPTR* lineImage) {
    const ContextTraits* traits = ProfileOf(context.instance).context;
    if (traits == nullptr) return 1;
    return RunContextPass(*traits, context, list, line, charTypes, typicalHeight, typicalWidth, italic, finalStage,
                          &mask, lineImage);
}

}  // namespace lexiscope::alphabetic
