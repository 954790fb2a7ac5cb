// Context rules of the newer instances (see newer_context_rules.h): the
// per-class tables of the Central European, Cyrillic, Turkish, Greek and
// Western European context passes and the Greek and Western European rule
// sets (classes -> words).
//
//   k...ContextTraits          what the context pass reads of each instance
//   GreekGlyphRules            groups A (strokes), B (round), C (single classes), D (re-cuts)
//   WesternEuropeanGlyphRules  groups A, B (o-umlaut), C (with 5/3, ê, ó)
//   TopBarSaysSeven/One        the 1/7 top-bar measurement
//   FiveLooksLikeThree         the 5/3 measurement
//
// Notes:
//  1. The rule sets branch on the output code of the best class, so the same
//     steps serve both code pages; a character an instance lacks never
//     matches. Promotions move one candidate to the head and every ratio
//     test compares with the distance at the head at that moment.
//  2. The Central European, Cyrillic and Turkish passes hand each glyph to
//     their look-alike rule set (newer_lookalike_rules.h) through the
//     wrappers at the end of this file.
//  3. Geometric steps (re-cuts, joins, the wide cut, the o-umlaut recovery)
//     live in context_recut.cpp.
#include "engine/alphabetic/newer_context_rules.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <initializer_list>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/context_recut.h"
#include "engine/alphabetic/driver_memory.h"
#include "engine/alphabetic/glyph_merge.h"
#include "engine/alphabetic/glyph_profiles.h"
#include "engine/alphabetic/instance_profile.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/newer_lookalike_rules.h"
#include "engine/alphabetic/position_flags.h"

namespace lexiscope::alphabetic {
namespace {

// ---------------------------------------------------------------------------
// Per-class tables

// The 32 ASCII symbols in their shared class order (classes 62..93).
constexpr char kSharedSymbols[] = "`~!@#$%^&*()-_=+[{]};:'\"<,>.?/\\|";

// Maps an ASCII character to the class number shared by the instances: lower case from 0, upper
// case from 26, digits from 52, symbols from 62 in the order of kSharedSymbols. 'C' gives 26 + 2 =
// 28, '7' gives 52 + 7 = 59 and ',' at index 25 gives 87. Any other character gives -1, which
// callers must not use as an index.
constexpr int SharedClassOf(char c) {
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return 26 + (c - 'A');
    if (c >= '0' && c <= '9') return 52 + (c - '0');
    for (int i = 0; kSharedSymbols[i] != '\0'; ++i) {
        if (kSharedSymbols[i] == c) return 62 + i;
    }
    return -1;
}

// Largest class count of the newer instances (Central European).
constexpr int kNewerTableClasses = 176;
using NewerTable = std::array<uint8_t, kNewerTableClasses>;

// A table marking the ASCII characters listed and the own classes given by index.
constexpr NewerTable MakeTable(const char* ascii, std::initializer_list<int> own = {}) {
    // Starts from all zeros, so a class that neither list names reads as "not in the table".
    NewerTable t{};
    for (const char* p = ascii; *p != '\0'; ++p) {
        const int c = SharedClassOf(*p);
        // A character outside the shared set gives -1 and is skipped; without the test the cast
        // would turn it into a huge index.
        if (c >= 0) t[static_cast<size_t>(c)] = 1;
    }
    // Own indices are used as they stand. The tables below are constexpr, so an index of 176 or
    // more is rejected when the table is built by the compiler and cannot corrupt memory at run
    // time.
    for (int c : own) t[static_cast<size_t>(c)] = 1;
    return t;
}

// Together with kAmbiguousChars this covers all 32 shared symbols: the four left out here (` ~ '
// |) are listed there. A symbol moved between the two lists changes how the context pass reads it
// in each table built from them.
constexpr char kNeutralChars[] = "!@#$%^&*()-_=+[{]};:\"<,>.?/\\";
constexpr char kAmbiguousChars[] = "hloIOZ01`~'|";
constexpr char kLookalikeChars[] = "bhjloBIJOSZ015|";
// Only a, e, i, o and u are left out; upper-case vowels and the digits are in. The l/I rules use
// this table on the next glyph to tell a consonant from a vowel, and they mostly look at
// lower-case neighbours there.
constexpr char kNonVowelChars[] = "bcdfghjklmnpqrstvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Own classes named by the tables.
constexpr int kEeuMicro = 109, kEeuSharpS = 145;
// Greek class numbers beyond the shared 0 .. 93. They have to match the order of the Greek
// instance's classes, since the tables are indexed by class and not by character code.
constexpr int kGrGuillemetLeft = 163, kGrGuillemetRight = 164;
constexpr int kGrCapitalBeta = 103, kGrCapitalZeta = 107, kGrCapitalIota = 110, kGrCapitalOmicron = 116;
constexpr int kGrSmallIota = 141, kGrSmallOmicron = 147;

constexpr NewerTable kEeuPunctuation = MakeTable("@#&()-_+;:',./?");
// Differs from the Central European table only in lacking '?'; the Greek table lacks it too, while
// the Western European one has it.
constexpr NewerTable kCyrTrPunctuation = MakeTable("@#&()-_+;:',./");
constexpr NewerTable kEeuLookalike = MakeTable(kLookalikeChars, {kEeuMicro, kEeuSharpS});
constexpr NewerTable kPlainLookalike = MakeTable(kLookalikeChars);
constexpr NewerTable kPlainNeutral = MakeTable(kNeutralChars);
constexpr NewerTable kPlainAmbiguous = MakeTable(kAmbiguousChars);
constexpr NewerTable kPlainNonVowel = MakeTable(kNonVowelChars);

constexpr NewerTable kGrPunctuation = MakeTable("@#&()-_+;:',./", {kGrGuillemetLeft, kGrGuillemetRight});
constexpr NewerTable kGrNeutral = MakeTable(kNeutralChars, {kGrGuillemetLeft, kGrGuillemetRight});
// The Greek capital iota and omicron and their small forms join the Latin I, O, l and o here,
// because a best class of either alphabet can stand for the same shape.
constexpr NewerTable kGrAmbiguous =
    MakeTable(kAmbiguousChars, {kGrCapitalIota, kGrCapitalOmicron, kGrSmallIota, kGrSmallOmicron});
constexpr NewerTable kGrLookalike = MakeTable(
    kLookalikeChars, {kGrCapitalBeta, kGrCapitalZeta, kGrCapitalIota, kGrCapitalOmicron, kGrSmallIota, kGrSmallOmicron});

// Western European own classes: 94 À .. 124 ß, 125 à .. 155 ÿ.
constexpr NewerTable kWeuPunctuation = MakeTable("@#&()-_+;:',.?/");
// The extra numbers are own classes of this instance, which the ASCII list cannot name. They
// follow the same rule of marking a class with 1 and leaving the rest at 0.
constexpr NewerTable kWeuNonVowel = MakeTable(kNonVowelChars, {101, 122, 124, 131, 132, 153, 155});
constexpr NewerTable kWeuLookalike = MakeTable(kLookalikeChars, {94,  95,  96,  97,  98,  99,  101, 102, 103, 104,
                                                                 105, 106, 107, 108, 109, 112, 113, 114, 115, 116,
                                                                 117, 123, 124, 132, 143, 144, 145, 146, 147, 148, 154});

// Class counts of the instances. InTable compares a class with the count in the traits before it
// indexes a table, so no count here may exceed kNewerTableClasses; the Central European one equals
// it. Western European is 156 because its last class is 155.
constexpr int kEeuClasses = 176;
constexpr int kCyrClasses = 163;
constexpr int kTrClasses = 106;
constexpr int kGrClasses = 165;
constexpr int kWeuClasses = 156;
// Western European merge trial: a near pair is joined when its union's best
// distance is at most this.
constexpr uint16_t kWeuNearMergeDistance = 2099;

}  // namespace

// The table pointers refer to constexpr arrays at namespace scope, which live as long as the
// program, so the traits can be kept and shared freely. The glyph rules are hooked in through
// extendedRuleSet, which takes a ContextRuleCall, and ruleSet stays null.
const ContextTraits kCentralEuropeanContextTraits{
    .id = InstanceId::kEeu,
    .classCount = kEeuClasses,
    .punctuation = kEeuPunctuation.data(),
    .letterDigitLookalike = kEeuLookalike.data(),
    .neutralSymbol = kPlainNeutral.data(),
    .ambiguous = kPlainAmbiguous.data(),
    .nonVowelAlnum = kPlainNonVowel.data(),
    .quoteMargin = false,
    .mergeNearDistance = 0,
    .mergeOnlyF = false,
    .ruleSet = nullptr,
    .semicolonRule = true,
    .slashCandidateTests = true,
    .extendedRuleSet = CentralEuropeanGlyphRules,
};

// Same settings as the Central European traits apart from the instance, its class count, the
// punctuation and look-alike tables without additions, and the rule set.
const ContextTraits kCyrillicContextTraits{
    .id = InstanceId::kRu,
    .classCount = kCyrClasses,
    .punctuation = kCyrTrPunctuation.data(),
    .letterDigitLookalike = kPlainLookalike.data(),
    .neutralSymbol = kPlainNeutral.data(),
    .ambiguous = kPlainAmbiguous.data(),
    .nonVowelAlnum = kPlainNonVowel.data(),
    .quoteMargin = false,
    .mergeNearDistance = 0,
    .mergeOnlyF = false,
    .ruleSet = nullptr,
    .semicolonRule = true,
    .slashCandidateTests = true,
    .extendedRuleSet = CyrillicGlyphRules,
};

const ContextTraits kTurkishContextTraits{
    .id = InstanceId::kTr,
    .classCount = kTrClasses,
    .punctuation = kCyrTrPunctuation.data(),
    .letterDigitLookalike = kPlainLookalike.data(),
    .neutralSymbol = kPlainNeutral.data(),
    .ambiguous = kPlainAmbiguous.data(),
    .nonVowelAlnum = kPlainNonVowel.data(),
    .quoteMargin = false,
    .mergeNearDistance = 0,
    .mergeOnlyF = false,
    .ruleSet = nullptr,
    .semicolonRule = true,
    .slashCandidateTests = true,
    .extendedRuleSet = TurkishGlyphRules,
};

// Besides its own tables, this instance sets two fields the other four leave at their defaults:
// tallPeriodClass, the small iota, and raisedApostropheClass, the comma with shared class 87. The
// non-vowel table is the plain one, so no Greek letter counts as a non-vowel in the l/I rules.
const ContextTraits kGreekContextTraits{
    .id = InstanceId::kGr,
    .classCount = kGrClasses,
    .punctuation = kGrPunctuation.data(),
    .letterDigitLookalike = kGrLookalike.data(),
    .neutralSymbol = kGrNeutral.data(),
    .ambiguous = kGrAmbiguous.data(),
    .nonVowelAlnum = kPlainNonVowel.data(),
    .quoteMargin = false,
    .mergeNearDistance = 0,
    .mergeOnlyF = false,
    .ruleSet = nullptr,
    .semicolonRule = true,
    .slashCandidateTests = true,
    .tallPeriodClass = kGrSmallIota,
    .raisedApostropheClass = SharedClassOf(','),
    .extendedRuleSet = GreekGlyphRules,
};

// The only traits here with the quote margin, a near-merge distance and mergeOnlyF switched on.
// The three flags slashAfterTe, sevenOverSlash and quoteLettersHigh are likewise set for this
// instance alone.
const ContextTraits kWesternEuropeanContextTraits{
    .id = InstanceId::kWeu,
    .classCount = kWeuClasses,
    .punctuation = kWeuPunctuation.data(),
    .letterDigitLookalike = kWeuLookalike.data(),
    .neutralSymbol = kPlainNeutral.data(),
    .ambiguous = kPlainAmbiguous.data(),
    .nonVowelAlnum = kWeuNonVowel.data(),
    .quoteMargin = true,
    .mergeNearDistance = kWeuNearMergeDistance,
    .mergeOnlyF = true,
    .ruleSet = nullptr,
    .semicolonRule = true,
    .slashCandidateTests = true,
    .slashAfterTe = true,
    .sevenOverSlash = true,
    .quoteLettersHigh = true,
    .extendedRuleSet = WesternEuropeanGlyphRules,
};

// ---------------------------------------------------------------------------
// Shape measures

namespace {

constexpr int32_t kBarHeightWeight = 530;
constexpr int32_t kBarStemWeight = 160;
// Slant limits for upright type. The higher limit applies when fewer than kFewUpRightPixels were
// counted in the slant measurement, so a slant resting on little evidence has to be steeper to
// count.
constexpr int32_t kSteepSlantFewPixels = 120;
constexpr int32_t kSteepSlant = 70;
constexpr int32_t kFewUpRightPixels = 20;
// The italic limits leave 200 undecided: from 201 a one may become a seven, up to 199 a seven may
// become a one.
constexpr int32_t kItalicToSevenSlant = 201;
constexpr int32_t kItalicToOneSlant = 199;

// The two questions use mirrored comparisons on the same measurements. Their slant ranges never
// overlap, so one glyph cannot be answered yes to both, which would let two rules undo each other.
enum class BarQuestion { kOneIsSeven, kSevenIsOne };

// Compares the ink of the bar rows with that of the stem rows below them. Low row indices are read
// as the stem and the walk for the bar starts at row G - 1. The answer is false for missing
// bitmaps, failed allocations, no bar found and borderline slants, and since callers promote only
// on true, the glyph then keeps its reading.
bool TopBarDecision(const uint8_t* bitmap, int w, int G, bool italic, BarQuestion question) {
    if (bitmap == nullptr || w <= 0 || G < 2) return false;
    DriverBlock<uint16_t> rows = AllocDriverBlock<uint16_t>(static_cast<size_t>(G));
    if (rows == nullptr) return false;
    uint16_t* P = rows.get();
    std::fill_n(P, G, uint16_t{0});
    RowInkCounts(bitmap, w, G, P);
    // The stem is taken as at most the first two thirds of the rows. As o stays below G, reading
    // P[k + 1] in the loop remains inside the array.
    int32_t o = 2 * G / 3;
    if (o == 0) return false;
    int64_t S = 0;
    for (int32_t k = 0; k < o; ++k) {
        // From half height on, a row with at least three times the ink of the row before marks the
        // start of the bar and ends the stem early. With G = 30, P[17] = 4 and P[18] = 14, the
        // test 14 < 12 fails at k = 17, so o becomes 17 and rows 0 .. 16 are averaged. Jumps in
        // the lower half are ignored, as a foot serif could cause them.
        if (P[k + 1] < 3 * P[k] || k < G / 2) {
            S += P[k];
        } else {
            o = k;
            break;
        }
    }
    if (o == 0) return false;
    const int64_t Mx = *std::max_element(P, P + G);
    // Ten times the mean ink of a stem row, so that one decimal survives the integer division. The
    // bar mean b is scaled the same way, which makes the two directly comparable.
    const int64_t u = 10 * S / o;
    const int64_t Hm = kBarHeightWeight * Mx;
    // Splits thick from thin stems: u > E means a mean stem row wider than about a sixth of the
    // height. With G = 30, E is 50, so a mean of 6 pixels (u = 60) is thick and 4 (u = 40) is
    // thin. When u equals E neither branch below holds and the answer is false.
    const int64_t E = 5 * G / 3;
    int32_t slant = 0, upRight = 0;
    // Only the stem rows and one more are measured, so that the bar does not disturb the slant.
    MeasureGlyphSlant(bitmap, w, o + 1, slant, upRight);
    const int32_t limit = upRight < kFewUpRightPixels ? kSteepSlantFewPixels : kSteepSlant;
    // Walks from the last row towards the stem, with v holding the ink of row k + 1 throughout.
    // The walk reads v first and compares it with the next row, so a row is added to the bar
    // before the step that may end the loop.
    int64_t v = P[G - 1];
    int32_t k = G - 2;
    bool started = false;
    int64_t T = 0, n = 0;
    while (k >= 0) {
        // Leading rows are skipped until one has more than 3 ink pixels and the next row exceeds
        // it by no more than 0.4 of the mean stem width. This leaves a ragged or rounded top edge
        // out of the bar's mean; once started, each row reached is counted.
        if (started || (v > 3 && 10 * (int64_t{P[k]} - v) <= 4 * u)) {
            started = true;
            T += v;
            ++n;
        }
        // Goes on while the ink falls by less than one mean stem width. With u = 40 and rows 13,
        // 14, 14, 14, 5 from the top, the fall from 14 to 5 gives 90 and ends the walk after four
        // rows: T = 55 and b = 550 / 4 = 137.
        if (k >= o && k >= 1 && 10 * (int64_t{P[k + 1]} - P[k]) < u) {
            v = P[k];
            --k;
        } else {
            break;
        }
    }
    if (n == 0) return false;
    const int64_t b = 10 * T / n;
    if (question == BarQuestion::kOneIsSeven) {
        if (!italic && slant > limit) {
            // A thick stem needs a bar mean of twice the stem mean as well as the fullest-row
            // test; a thin stem needs 3.5 times (63 / 18). With u = 40 and E = 50 the bar must
            // reach b = 140, so the 137 of the walk above is just too little and the one stays a
            // one.
            return (Hm >= kBarStemWeight * u && u > E && b >= 2 * u) || (u < E && 18 * b >= 63 * u);
        }
        if (italic && slant >= kItalicToSevenSlant) {
            // In italics the thin-stem factor is 70 / 21, about 3.33, in place of 3.5, and the
            // comparison is strict.
            return (Hm >= kBarStemWeight * u && u > E && b >= 2 * u) || (u < E && 21 * b > 70 * u);
        }
        return false;
    }
    if (!italic && slant < limit) {
        // The same factors as for the other question with the comparisons turned round: a bar
        // short enough relative to the stem lets the seven become a one.
        return (Hm <= kBarStemWeight * u && u > E && b <= 2 * u) || (u < E && 18 * b <= 63 * u);
    }
    if (italic && slant <= kItalicToOneSlant) {
        return (Hm <= kBarStemWeight * u && u > E && b <= 2 * u) || (u < E && 21 * b < 70 * u);
    }
    return false;
}

}  // namespace

bool TopBarSaysSeven(const uint8_t* bitmap, int width, int height, bool italic) {
    return TopBarDecision(bitmap, width, height, italic, BarQuestion::kOneIsSeven);
}

bool TopBarSaysOne(const uint8_t* bitmap, int width, int height, bool italic) {
    return TopBarDecision(bitmap, width, height, italic, BarQuestion::kSevenIsOne);
}

// Decides from the margins at the high-index rows whether a glyph read as 5 has the outline of a
// 3: enough room on the left, and no sudden retreat of the right edge. A failed allocation gives
// false, which leaves the 5 in place.
bool FiveLooksLikeThree(const uint8_t* bitmap, int w, int G) {
    if (bitmap == nullptr || w <= 0 || G <= 0) return false;
    // One block serves both margins: the first G entries are the left ones, the next G the right
    // ones.
    DriverBlock<int32_t> margins = AllocDriverBlock<int32_t>(2 * static_cast<size_t>(G));
    if (margins == nullptr) return false;
    int32_t* Lm = margins.get();
    int32_t* Rm = margins.get() + G;
    for (int j = 0; j < G; ++j) {
        const uint8_t* row = bitmap + static_cast<size_t>(j) * static_cast<size_t>(w);
        int first = 0;
        while (first < w && row[first] != 0) ++first;
        // Ink pixels are 0 in these bitmaps, so first == w means a row without ink. Its margins
        // are set to 0 and not to w, which keeps blank rows from looking like a wide opening.
        if (first == w) {
            Lm[j] = Rm[j] = 0;
            continue;
        }
        int last = w - 1;
        while (last >= 0 && row[last] != 0) --last;
        Lm[j] = first;
        Rm[j] = w - 1 - last;
    }
    uint16_t sum = 0;  // summed in 16 bits, as the measure is defined
    // Covers the last G / 3 rows, for G = 30 rows 29 down to 20. When G is below 3 the loop does
    // not run, the sum stays 0 and the answer is false.
    for (int j = G - 1; j >= G - G / 3; --j) sum = static_cast<uint16_t>(sum + Lm[j]);
    const int64_t A = 8 * int64_t{sum};
    bool step = false;
    // Looks for a jump of the right margin between row r and row r - 2 by more than two fifths of
    // the width, within the last G / 4 rows. With w = 20 a difference of 9 counts and 8 does not.
    // Row 0 is never compared, and very low glyphs leave the loop at once.
    for (int i = 0; i < G / 4; ++i) {
        const int r = G - 1 - i;
        if (r - 2 <= 0) break;
        if (5 * (Rm[r - 2] - Rm[r]) > 2 * w) step = true;
    }
    // The left margins must add up to at least 17 / 8 of the width. With w = 20 a sum of 43 passes
    // (344 >= 340) and 42 does not (336). A step on the right vetoes the change whatever the sum.
    return A >= 17 * int64_t{w} && !step;
}

// ---------------------------------------------------------------------------
// The rule sets

namespace {

constexpr int kAbsent = -1;
// CodeOf answers kSpace for a separator and kNone for no record or no candidates, so a rule can
// compare a neighbour's code with a character without testing the pointer first.
constexpr uint16_t kSpace = 0x20;
constexpr uint16_t kNone = 0;
constexpr uint16_t kCloseBonusBelow = 1400;

// Windows-1253 codes the Greek rules name.
namespace gr {
constexpr uint16_t kIotaTonosCapital = 0xBA;  // Ί
constexpr uint16_t kIotaCapital = 0xC9;       // Ι
constexpr uint16_t kBetaCapital = 0xC2;       // Β
constexpr uint16_t kGammaCapital = 0xC3;      // Γ
constexpr uint16_t kLambdaCapital = 0xCB;     // Λ
constexpr uint16_t kTauCapital = 0xD4;        // Τ
constexpr uint16_t kBeta = 0xE2;              // β
constexpr uint16_t kIota = 0xE9;              // ι
constexpr uint16_t kNu = 0xED;                // ν
constexpr uint16_t kPi = 0xF0;                // π
constexpr uint16_t kSigma = 0xF3;             // σ
constexpr uint16_t kTau = 0xF4;               // τ
constexpr uint16_t kOmicronTonos = 0xFC;      // ό
}  // namespace gr

// Windows-1252 codes the Western European rules name.
namespace weu {
constexpr uint16_t kECircumflexCapital = 0xCA;  // Ê
constexpr uint16_t kEAcuteCapital = 0xC9;       // É
constexpr uint16_t kOAcuteCapital = 0xD3;       // Ó
constexpr uint16_t kECircumflex = 0xEA;         // ê
constexpr uint16_t kEAcute = 0xE9;              // é
constexpr uint16_t kOAcute = 0xF3;              // ó
}  // namespace weu

// Western European classes read by the ó rule as digit look-alikes.
constexpr int kWeuCapitalOAcuteClass = 113;
// Both follow from the class order given at the tables: ó lies 19 codes after à as Ó does after À,
// so 94 + 19 = 113 and 125 + 19 = 144.
constexpr int kWeuSmallOAcuteClass = 144;

// One call of a rule set over one glyph.
class NewerRules {
  public:
    // Glyph must not be null here; the public wrappers test it before constructing. The neighbours
    // are fetched once and are not refreshed after a join or re-cut. The members are initialised
    // in the order they are declared, and prev2_, next2_, classCount_ and charTypes_ depend on
    // earlier ones, so the declarations at the end of the class must keep their order.
    explicit NewerRules(const ContextRuleCall& c)
        : c_(c),
          id_(c.context.instance),
          g_(c.glyph),
          list_(c.candidates),
          prev_(c.glyph->prev),
          next_(c.glyph->next),
          prev2_(prev_ != nullptr ? prev_->prev : nullptr),
          next2_(next_ != nullptr ? next_->next : nullptr),
          w_(c.glyph->right - c.glyph->left + 1),
          h_(std::abs(c.glyph->top - c.glyph->bottom) + 1),
          classCount_(TraitsOf(id_).classCount),
          charTypes_(ClassTables(id_).charTypes) {}

    // Reads the code of the best class once and sends the glyph to exactly one group. Later
    // promotions change the candidate list but not b, so a glyph does not pass through a second
    // group. The result is true in each case, including an empty list, which the groups could not
    // handle as they read the head's distance.
    bool RunGreek() {
        if (list_.count == 0) return true;
        const uint16_t b = CodeOf(g_);
        if (IsGreekStroke(b)) {
            StrokeGroup(b, true);
        } else if (b == '0' || b == 'O') {
            GreekRoundGroup(b);
        } else if (b == 'r' || b == gr::kPi || b == 'V' || b == 'v' || b == gr::kNu || b == 'T' ||
                   b == gr::kTauCapital || b == gr::kTau) {
            RecutGroup(b);
        } else {
            GreekSingleClassGroup(b);
        }
        return true;
    }

    // Unlike the Greek set this one can return false, and only through the o-umlaut recovery in
    // WeuRoundGroup.
    bool RunWesternEuropean() {
        if (list_.count == 0) return true;
        const uint16_t b = CodeOf(g_);
        if (IsStroke(b)) {
            StrokeGroup(b, false);
            return true;
        }
        if (b == '0' || b == 'O' || b == 'o') return WeuRoundGroup(b);
        WeuSingleClassGroup(b);
        return true;
    }

  private:
    // --- classes, codes and types -------------------------------------------
    static bool IsStroke(uint16_t b) { return b == '|' || b == '1' || b == 'I' || b == 'J' || b == 'l'; }
    static bool IsGreekStroke(uint16_t b) {
        return IsStroke(b) || b == gr::kIotaTonosCapital || b == gr::kIotaCapital;
    }
    // Both a code the instance does not know and a class beyond its count become kAbsent, so the
    // helpers below need a single test.
    int ClassOf(uint16_t code) const {
        const int c = ClassOfCode(id_, code);
        return (c < 0 || c >= classCount_) ? kAbsent : c;
    }
    // Capped at kMaxCandidates so that loops over the list stay inside its arrays whatever the
    // count says.
    int Count() const { return std::min<int>(list_.count, kMaxCandidates); }
    uint32_t D0() const { return list_.distances[0]; }
    // Null records, separators and records without candidates all give kAbsent. CodeOf, TypeOf and
    // InTable build on this and therefore accept a null neighbour.
    static int BestClass(const GlyphRecord* r) {
        if (r == nullptr || r->separator != 0 || r->candidates.count == 0) return kAbsent;
        return r->candidates.classes[0];
    }
    uint16_t CodeOf(const GlyphRecord* r) const {
        if (r == nullptr) return kNone;
        if (r->separator != 0) return kSpace;
        const int c = BestClass(r);
        return c == kAbsent ? kNone : ClassCode(id_, c);
    }
    uint8_t TypeOf(const GlyphRecord* r) const {
        const int c = BestClass(r);
        if (c == kAbsent || c >= classCount_ || charTypes_ == nullptr) return kTypeNone;
        return charTypes_[c];
    }
    static bool Letter(uint8_t t) { return (t & kCharLetter) != 0; }
    static bool Gone(const GlyphRecord* r) { return r == nullptr || r->separator != 0; }
    // The table is chosen by a pointer to a member of ContextTraits, so one function serves the
    // neutral, non-vowel and other tables. An instance without context traits answers false for
    // every class.
    bool InTable(const GlyphRecord* r, const uint8_t* ContextTraits::*table) const {
        const ContextTraits* t = ProfileOf(id_).context;
        const int c = BestClass(r);
        return t != nullptr && c != kAbsent && c < t->classCount && (t->*table)[c] != 0;
    }
    // Place of a class from `from` on; -1 when absent.
    int Find(uint16_t code, int from = 1) const {
        // The default start of 1 leaves out the head, so a result above 0 means a real
        // alternative. Rules that pass 0 also accept the head. Both a class the instance lacks and
        // one that is not among the candidates give -1.
        const int cls = ClassOf(code);
        if (cls == kAbsent) return -1;
        for (int i = from; i < Count(); ++i) {
            if (list_.classes[i] == cls) return i;
        }
        return -1;
    }
    // True only when the class exists in this instance and was promoted. OpenBracket relies on the
    // result to decide whether it still has to try a join.
    bool Close(uint16_t code, int ratio) {
        const int c = ClassOf(code);
        return c != kAbsent && PromoteClassIfClose(id_, list_, c, ratio) != 0;
    }
    // Takes no ratio, in contrast to Close: it is used where the context alone decides, for
    // example an l after a lone f.
    bool Listed(uint16_t code) {
        const int c = ClassOf(code);
        return c != kAbsent && PromoteClassIfListed(list_, c) != 0;
    }
    // Ignores 0 and -1, so the head is left alone and a failed Find does no harm.
    void PromoteAt(int i) {
        if (i > 0) PromoteCandidate(list_, i);
    }
    // The coordinates are inclusive, so neighbours in adjacent columns have a gap of 1 and
    // overlapping ones 0 or less: right = 20 and left = 21 give 1 with no blank column between. A
    // test for gap < 2 thus means touching.
    int Gap() const { return next_ != nullptr ? next_->left - g_->right : 0; }
    int QuarterTh() const { return c_.typicalHeight / 4; }
    bool HasBitmap() const { return g_->bitmap != nullptr && w_ > 0 && h_ > 0; }

    // Turns the expected results from codes into classes, as the merge works with classes. Codes
    // the instance lacks are dropped, and if none remains a null list with length 0 is passed. The
    // array has room for four, the longest list the callers use; further codes would be ignored.
    bool MergeWithNext(std::initializer_list<uint16_t> codes, bool forced, bool onlyF) {
        uint16_t expected[4] = {};
        int n = 0;
        for (uint16_t code : codes) {
            const int c = ClassOf(code);
            if (c != kAbsent && n < 4) expected[n++] = static_cast<uint16_t>(c);
        }
        return TryMergeGlyphPair(c_.context, c_.list, g_, next_, c_.typicalHeight, c_.typicalWidth,
                                 n > 0 ? expected : nullptr, n, forced, onlyF);
    }

    // Every one of the first max(w/4, 1) columns has at least h/3 empty rows
    // above its ink: the open left top of a '/'.
    bool LeftColumnsOpenAtTop() const {
        if (!HasBitmap()) return false;
        DriverBlock<int16_t> gaps = AllocDriverBlock<int16_t>(static_cast<size_t>(w_));
        if (gaps == nullptr) return false;
        ColumnBottomGaps(g_->bitmap, w_, h_, gaps.get());
        // At least one column is tested even for strokes under 4 pixels wide. With w = 9 and h =
        // 30, two columns must each have a gap of 10 rows or more.
        const int q = std::max(w_ / 4, 1);
        for (int x = 0; x < q; ++x) {
            if (gaps.get()[x] < h_ / 3) return false;
        }
        return true;
    }
    int32_t Slant() const {
        int32_t s = 0, up = 0;
        // Without a bitmap the slant stays 0 and so fails the '/' test, which wants more than 74.
        // The pixel count is not needed here.
        if (HasBitmap()) MeasureGlyphSlant(g_->bitmap, w_, h_, s, up);
        return s;
    }

    // 'f' or 'F' before, nothing typed after, no letter before the f.
    bool AfterLoneF() const {
        const uint16_t p = CodeOf(prev_);
        if (p != 'f' && p != 'F') return false;
        // A neighbour on the right is allowed as long as its type is none or a symbol, so the rule
        // also works before punctuation.
        if (!(Gone(next_) || c_.rightType == kTypeNone || c_.rightType == kTypeSymbol)) return false;
        const uint8_t t2 = TypeOf(prev2_);
        return Gone(prev2_) || (t2 != kTypeLower && t2 != kTypeUpper);
    }

    // --- group A: the strokes -----------------------------------------------
    void StrokeGroup(uint16_t b, bool greek) {
        // Works in four steps: the '/' test, the rule for the character read, the stem rules for
        // digits and x-height, and last the joins with the next glyph. Each promotion changes the
        // distance that later ratio tests compare with, so the order of the steps matters. The
        // early returns also leave out the joins.
        const uint8_t L = c_.leftType;
        const uint8_t R = c_.rightType;
        const uint16_t F = c_.flags;
        // A1: a stroke whose left columns are open at the top is a '/'.
        if (c_.italic == 0) {
            const int slash = Find('/');
            // The slash may be up to 1.3 times as far as the head: with a head at 1000, 1300 still
            // passes. The cheap list test comes first, and the bitmap is measured only if it
            // holds. Italic type is left out because upright strokes lean there too.
            if (slash > 0 && 10u * list_.distances[slash] <= 13u * D0() && Slant() > 74 && LeftColumnsOpenAtTop()) {
                PromoteAt(slash);
                return;
            }
        }
        if (b == '|') {
            if (c_.contextKind == kContextDigit) {
                const int one = Find('1');
                if (one > 0) {
                    PromoteAt(one);
                } else if (ClassOf('1') != kAbsent) {
                    // Reached when '1' is not even a candidate: the head is overwritten, so the
                    // '|' is lost from its place. The distance is doubled to show that the reading
                    // is a guess, 1200 becoming 2400, and held at 65535 because it is stored in 16
                    // bits. The other entries are not re-sorted.
                    list_.classes[0] = static_cast<uint16_t>(ClassOf('1'));
                    list_.distances[0] = static_cast<uint16_t>(std::min<uint32_t>(2 * D0(), 0xFFFF));
                }
            } else {
                const int lCls = ClassOf('l'), iCls = ClassOf('I');
                for (int i = 1; i < Count(); ++i) {
                    if (list_.classes[i] == lCls || list_.classes[i] == iCls) {
                        PromoteAt(i);
                        break;
                    }
                }
            }
        } else if (b == 'l') {
            const bool prevNotF = prev_ == nullptr || CodeOf(prev_) != 'F';
            const uint8_t t2 = TypeOf(prev2_);
            if ((R == kTypeUpper && L != kTypeLower) ||
                (L == kTypeUpper && R != kTypeLower &&
                 (prev_ == nullptr || prevNotF ||
                  (prev2_ != nullptr && prev2_->separator == 0 && (t2 == kTypeLower || t2 == kTypeUpper))))) {
                if (R == kTypeNone && L != kTypeNone && c_.skippedLeft == 1 && TypeOf(prev_) != kTypeUpper &&
                    D0() < kCloseBonusBelow) {
                    Close('I', 9);
                } else {
                    Close('I', 15);
                }
            } else if (Gone(prev_) && Letter(R) && next_ != nullptr && InTable(next_, &ContextTraits::nonVowelAlnum)) {
                Close('I', 11);
            } else if (L == kTypeNone && R == kTypeNone) {
                // A stroke standing alone takes its cue from the nearest glyph beyond spaces and
                // symbols, first to the left and to the right only if the line begins there. A
                // letter suggests I, a digit suggests 1.
                const GlyphRecord* r = WalkOverSpaces(prev_, true);
                if (r == nullptr) r = WalkOverSpaces(next_, false);
                const uint8_t t = TypeOf(r);
                if (r != nullptr && Letter(t)) {
                    Close('I', 14);
                } else if (r != nullptr && t == kTypeDigit) {
                    Close('1', 14);
                }
            }
        } else if (b == 'I') {
            if (AfterLoneF()) {
                Listed('l');
                return;
            }
            if ((L == kTypeLower && R != kTypeUpper) || (L != kTypeNone && R == kTypeLower) ||
                (!Gone(prev_) && !Gone(next_) && TypeOf(prev_) == kTypeLower && TypeOf(next_) == kTypeLower)) {
                // Three ways to be inside lower-case text: lower on the left and no capital on the
                // right, something typed on the left and lower on the right, or lower-case records
                // directly on both sides even if the context types say otherwise.
                Close('l', 30);
            } else if (R == kTypeLower && (Gone(prev_) || InTable(prev_, &ContextTraits::neutralSymbol)) &&
                       !(next_ != nullptr && InTable(next_, &ContextTraits::nonVowelAlnum))) {
                // Gets here only with no type on the left, as the branch above takes the other
                // cases. Start of a word or a neutral symbol before, and a next glyph that is not
                // in the non-vowel table, suggest an l as in "la".
                Close('l', 11);
            }
        } else if (b == '1') {
            if (AfterLoneF()) {
                Listed('l');
                return;
            }
            if (L == kTypeLower && R == kTypeLower) Close('l', 25);
            const int seven = Find('7');
            // Continues only if 7 is an alternative within 1.3 times the head, which may have
            // changed to l just above. The return leaves the whole group, so such a 1 is not
            // offered to JoinTail either.
            if (seven < 0 || 13u * D0() < 10u * list_.distances[seven]) return;
            // The bar is measured only for a glyph that is not narrow, has a digit on at least one
            // side and no letter on either. This spares the measurement where a change to 7 would
            // not fit the text.
            const bool skipBar = (F & kPosNarrow) != 0 || L == kTypeLower || L == kTypeUpper || R == kTypeLower ||
                                 R == kTypeUpper || (L != kTypeDigit && R != kTypeDigit);
            if (!skipBar && TopBarSaysSeven(g_->bitmap, w_, h_, c_.italic != 0)) {
                const int s = Find('7');
                PromoteAt(s);
            }
        }
        // A14 ..: l and I (and the Greek capital iotas) beside digits or at x-height.
        const bool stem = b == 'l' || b == 'I' || (greek && (b == gr::kIotaTonosCapital || b == gr::kIotaCapital));
        if (stem) {
            // Digit evidence is tested before x-height, so a short stroke next to a digit is tried
            // as 1 and not as i. The ratio is 30 when the whole context is numeric and 10 when
            // only a neighbour is.
            if (c_.contextKind == kContextDigit) {
                Close('1', 30);
            } else if (R == kTypeDigit || L == kTypeDigit) {
                Close('1', 10);
            } else if (greek && L == kTypeNone && R == kTypeNone) {
                Close('1', 10);
            } else if ((F & kPosXHeight) != 0) {
                Close('i', 15);
            }
        }
        JoinTail(greek);
    }

    // The stroke's joins with the glyph after it: ( ) -> O, I< -> K, I: -> F.
    void JoinTail(bool greek) {
        // Runs last because a join changes the records around the glyph, while the rules before it
        // rely on those neighbours. At most one join succeeds: the parenthesis case returns on
        // success, and only then are '<' and ':' left untried.
        if (next_ == nullptr) return;
        const int gap = Gap();
        const int paren = ClassOf('(');
        // The stroke must have '(' as its second choice and be followed by ')', which together
        // look like a round letter split in two. With a typical height of 40 the gap must be below
        // 10, and the merge is forced only when the halves touch (gap < 2).
        if (Count() > 1 && paren != kAbsent && list_.classes[1] == paren && CodeOf(next_) == ')' &&
            gap < QuarterTh()) {
            if (MergeWithNext({'0', 'O', 'o', 'D'}, gap < 2, false)) return;
        }
        if (next_->separator != 0) return;
        const uint16_t n = CodeOf(next_);
        if (greek) {
            if (n == '<' && gap < QuarterTh()) {
                // Forces the merge for small gaps: up to a fourteenth of the typical height, and
                // in any case up to 3 pixels. At height 40 that is 3, at height 70 it is 5. Wider
                // gaps below a quarter of the height are still tried, without force.
                MergeWithNext({'K', 'k'}, 14 * gap <= c_.typicalHeight || gap < 4, false);
            }
            return;
        }
        if (gap >= QuarterTh() || (n != '<' && n != ':')) return;
        if (n == '<') {
            MergeWithNext({'K', 'k'}, 14 * gap <= c_.typicalHeight || gap < 4, false);
        } else {
            MergeWithNext({'F'}, false, true);
        }
    }

    // First record from r on (leftward or rightward) that is neither a
    // separator nor a symbol; null when the line ends first.
    const GlyphRecord* WalkOverSpaces(const GlyphRecord* r, bool leftward) const {
        // A record without candidates has the type none, not symbol, so it stops the walk and is
        // returned. The caller then finds neither a letter nor a digit and leaves the stroke
        // alone.
        for (; r != nullptr; r = leftward ? r->prev : r->next) {
            if (r->separator != 0 || TypeOf(r) == kTypeSymbol) continue;
            return r;
        }
        return nullptr;
    }

    // --- group B ------------------------------------------------------------
    void GreekRoundGroup(uint16_t b) {
        // The first two rules swap 0 and O by context alone and return, so a glyph changed by them
        // is not tried as part of a percent sign.
        const uint8_t L = c_.leftType;
        const uint8_t R = c_.rightType;
        if (b == '0' && L == kTypeNone && R == kTypeNone && (CodeOf(prev_) == '.' || CodeOf(next_) == '.')) {
            Listed('O');
            return;
        }
        if (b == 'O' && ((L == kTypeNone && R == kTypeNone && CodeOf(prev_) == '(' && CodeOf(next_) == ')') ||
                         (L == kTypeDigit && (R == kTypeNone || R == kTypeDigit)))) {
            Listed('0');
            return;
        }
        // Looks for a percent sign read as ring, slash, ring. Both rings must be lower than 0.7 of
        // the typical height, at height 40 at most 27 pixels. The y axis points up here, so top <
        // bottom of the first ring means the second lies wholly beneath it; without that, "o/o" on
        // one line would be joined.
        if (h_ * 10 < c_.typicalHeight * 7 && CodeOf(next_) == '/' && next2_ != nullptr) {
            const uint16_t n2 = CodeOf(next2_);
            const int h2 = std::abs(next2_->top - next2_->bottom) + 1;
            if ((n2 == '0' || n2 == 'O' || n2 == 'o') && h2 * 10 < c_.typicalHeight * 7 && next2_->top < g_->bottom) {
                JoinPercentSign(c_.context, c_.list, g_, c_.typicalHeight, c_.typicalWidth, c_.italic, c_.mask);
            }
        }
    }

    // A 0 gets only the rule for a neighbouring full stop. For o and O the next two records are
    // examined as possible umlaut dots. False is returned only when the recovery reports kFailed;
    // finding no dots or having no line image counts as success.
    bool WeuRoundGroup(uint16_t b) {
        if (b == '0') {
            if (c_.leftType == kTypeNone && c_.rightType == kTypeNone &&
                (CodeOf(prev_) == '.' || CodeOf(next_) == '.')) {
                Listed('O');
            }
            return true;
        }
        const auto isDot = [&](const GlyphRecord* r) {
            const uint16_t code = CodeOf(r);
            return r != nullptr && r->separator == 0 && (code == '\'' || code == '.');
        };
        const auto overGlyph = [&](const GlyphRecord* r) {
            // The mark must lie within the glyph's columns and not reach below its top edge, with
            // y pointing up. This separates dots over the letter from full stops that follow it.
            return r->left >= g_->left && r->right <= g_->right && r->bottom >= g_->top;
        };
        // The isDot tests have to come first: they reject null records, which overGlyph would
        // dereference.
        if (!isDot(next_) || !isDot(next2_) || !overGlyph(next_) || !overGlyph(next2_)) return true;
        if (c_.lineImage == nullptr) return true;
        return RecoverOUmlaut(c_.context, c_.list, g_, *c_.lineImage, c_.context.subLanguage, c_.mask.maskWord) !=
               OUmlautResult::kFailed;
    }

    // --- group C ------------------------------------------------------------
    void GreekSingleClassGroup(uint16_t b) {
        const uint8_t L = c_.leftType;
        const uint8_t R = c_.rightType;
        const uint16_t F = c_.flags;
        if (b == '9') {
            if (L == kTypeLower && R == kTypeLower) Close('g', 15);
        } else if (b == 'B' || b == gr::kBetaCapital) {
            if (L == kTypeLower && R == kTypeLower) Close(gr::kBeta, 15);
        } else if (b == gr::kBeta || b == gr::kOmicronTonos) {
            // Digits on one side with a digit or nothing on the other suggest a 6, whose shape is
            // close to both letters. A letter on either side keeps the Greek reading.
            if ((R == kTypeDigit && (L == kTypeNone || L == kTypeDigit)) ||
                (L == kTypeDigit && (R == kTypeNone || R == kTypeDigit))) {
                Close('6', 15);
            }
        } else if (b == 'i') {
            // Without a descender an i stays an i; the tests below only choose how readily it
            // becomes a j.
            if ((F & kPosDescender) == 0) return;
            if (next_ == nullptr) {
                Close('j', 15);
                return;
            }
            const int nh = std::abs(next_->top - next_->bottom) + 1;
            const uint16_t n = CodeOf(next_);
            // Strong evidence for j: the glyph reaches below a lower-case neighbour by more than a
            // quarter of that neighbour's height, or ends within 2 pixels of a following p or y,
            // which have descenders themselves.
            if ((R == kTypeLower && next_->bottom - g_->bottom > nh / 4) ||
                ((n == 'p' || n == 'y') && std::abs(next_->bottom - g_->bottom) <= 2)) {
                Close('j', 30);
                // A ratio of 30 can bring a distant j to the head. Its distance is then lowered to
                // that of the runner-up, for example from 2400 to 1000, so that the head is not
                // worse than the second entry.
                if (Count() > 1 && list_.distances[1] < list_.distances[0]) list_.distances[0] = list_.distances[1];
            } else {
                Close('j', 15);
            }
        } else if (b == '7') {
            const int one = Find('1');
            if (one > 0 && OneCloseToSeven(one) && TopBarSaysOne(g_->bitmap, w_, h_, c_.italic != 0)) PromoteAt(one);
        } else {
            SharedSingleClassRules(b, gr::kLambdaCapital, WideCutForm::kGreek);
        }
    }

    // The group C rules the Greek and Western European sets share: a '^'
    // that is no small mark (read as `caretLetter`), a j without a descender,
    // '=' taller than wide, Z beside digits, brackets, and the wide cut of a
    // poorly read M or W (in the given form).
    void SharedSingleClassRules(uint16_t b, uint16_t caretLetter, WideCutForm wideForm) {
        // The caller passes the letter for '^' because it differs by alphabet, Λ in Greek and A in
        // Western European, along with the form of the wide cut. The order of the tests is
        // irrelevant, since each looks for a different code.
        const uint16_t F = c_.flags;
        if (b == '^') {
            if ((F & kPosSmallMark) == 0) Close(caretLetter, 20);
        } else if (b == 'j') {
            if ((F & kPosDescender) == 0) Close('i', (F & kPosNarrow) != 0 ? 14 : 11);
        } else if (b == '=') {
            if (w_ < h_) Close(':', 20);
        } else if (b == 'Z' || b == 'z') {
            ZToTwo();
        } else if (b == '[') {
            OpenBracket();
        } else if (b == ']') {
            CloseBracket();
        } else if (b == 'M' || b == 'W' || b == 'm' || b == 'w') {
            if (WideAndPoor()) {
                CutWideGlyph(c_.context, c_.list, g_, c_.typicalHeight, c_.typicalWidth, c_.mask, wideForm);
            }
        }
    }

    void WeuSingleClassGroup(uint16_t b) {
        const uint8_t L = c_.leftType;
        const uint8_t R = c_.rightType;
        const uint16_t F = c_.flags;
        if (b == 'i') {
            if ((F & kPosDescender) != 0) Close('j', 15);
        } else if (b == '7') {
            const int one = Find('1', 0);
            // The 1 must be among the first five candidates; the Greek rule has no such limit. The
            // distance test comes before the bar measurement, which needs a buffer and several
            // passes.
            if (one >= 0 && one <= 4 && OneCloseToSeven(one) && TopBarSaysOne(g_->bitmap, w_, h_, c_.italic != 0)) {
                PromoteAt(one);
            }
        } else if (b == '9') {
            const int gi = Find('g', 0);
            // The g may be at most 11 / 7 of the head, about 1.57 times, and no worse than 2500.
            // With a head at 1400 the limit is 2200. Letters of either case on both sides are
            // enough, while the Greek rule wants lower case.
            if (Letter(L) && Letter(R) && gi >= 0 && gi <= 2 && 11u * D0() >= 7u * list_.distances[gi] &&
                list_.distances[gi] <= 2500) {
                PromoteAt(gi);
            }
        } else if (b == '5') {
            // Only a poorly read 5 (above 2100) is questioned. The 3 must be in the first three
            // places, at most 3299 and below 1.225 times the head: with a head at 2400 that is
            // below 2940. The outline then decides.
            const int three = Find('3', 0);
            if (D0() > 2100 && three >= 0 && three <= 2 && list_.distances[three] <= 3299 &&
                40u * list_.distances[three] < 49u * D0() && FiveLooksLikeThree(g_->bitmap, w_, h_)) {
                PromoteAt(three);
            }
        } else if (b == weu::kECircumflex || b == weu::kECircumflexCapital) {
            const int e = Find(b == weu::kECircumflex ? weu::kEAcute : weu::kEAcuteCapital);
            // The acute form replaces the circumflex when it is within 1.2 times the head and the
            // glyph has records on both sides. Case is kept: ê goes to é and Ê to É.
            if (e > 0 && prev_ != nullptr && next_ != nullptr && 10u * list_.distances[e] <= 12u * D0()) PromoteAt(e);
        } else if (b == weu::kOAcute || b == weu::kOAcuteCapital) {
            const int six = Find('6');
            // An accent that stands clear of its o leaves at least one blank row, while a 6 has
            // ink in each row. EveryRowInked therefore separates the two once the distance and the
            // digit context allow a 6.
            if (six > 0 && prev_ != nullptr && next_ != nullptr && 10u * list_.distances[six] <= 13u * D0() &&
                WeuDigitContext() && EveryRowInked()) {
                PromoteAt(six);
            }
        } else {
            SharedSingleClassRules(b, 'A', WideCutForm::kWesternEuropean);
        }
    }

    // Allows 1.3 times the head, or up to 1.6 times when the 1 is itself a good match (at most
    // 1599). With a head at 950, a 1 at 1500 fails the first test (limit 1235) and passes the
    // second (limit 1520).
    bool OneCloseToSeven(int one) const {
        const uint32_t d1 = list_.distances[one];
        return 10u * d1 <= 13u * D0() || (d1 <= 1599 && 10u * d1 < 16u * D0());
    }

    // Applies in the final stage only. The wider the glyph, the smaller the distance that
    // suffices: above 3100 it must be wider than 1.5 times its height, above 2700 wider than 1.8
    // times. At height 20 these are 31 and 37 pixels.
    bool WideAndPoor() const {
        return c_.finalStage == 1 && ((D0() > 3100 && 3 * h_ < 2 * w_) || (D0() > 2700 && 9 * h_ < 5 * w_));
    }

    // A record that is a separator or whose type is not a letter.
    bool SpaceOrNonLetter(const GlyphRecord* r) const { return r->separator != 0 || !Letter(TypeOf(r)); }

    // Needs records on both sides, so a Z at either end of the line is left alone. The 2 must be
    // within 1.3 times the head.
    void ZToTwo() {
        if (prev_ == nullptr || next_ == nullptr) return;
        const int two = Find('2', 0);
        if (two < 0 || 10u * list_.distances[two] > 13u * D0()) return;
        const uint8_t L = c_.leftType, R = c_.rightType;
        // Accepts digits on both sides, or a digit on one side if the other side is no letter and
        // the second record on that side exists and is no letter either. The look two places ahead
        // keeps a Z in a code followed by a word from turning into 2.
        if ((L == kTypeDigit && R == kTypeDigit) ||
            (!Letter(R) && L == kTypeDigit && next2_ != nullptr && SpaceOrNonLetter(next2_)) ||
            (!Letter(L) && R == kTypeDigit && prev2_ != nullptr && SpaceOrNonLetter(prev2_))) {
            PromoteAt(two);
        }
    }

    void OpenBracket() {
        // A matching ']' before the next separator confirms the bracket, and nothing is changed.
        for (const GlyphRecord* r = g_; r != nullptr && r->separator == 0; r = r->next) {
            if (CodeOf(r) == ']') return;
        }
        const uint16_t F = c_.flags;
        bool moved = false;
        if ((F & kPosNarrow) == 0) {
            // The width decides the alternative: a glyph that is not narrow may be an E, a narrow
            // one without descender a t, if it ends a word or stands between letters.
            moved = Close('E', 15);
        } else if ((F & kPosDescender) == 0 &&
                   (Gone(next_) || (Letter(c_.leftType) && Letter(c_.rightType)))) {
            moved = Close('t', 78);
        }
        // Tried only if no promotion took place, since the bracket must still be the left half of
        // a split round letter. The limits are those of JoinTail.
        if (!moved && next_ != nullptr && CodeOf(next_) == ')' && Gap() < QuarterTh()) {
            MergeWithNext({'0', 'O', 'o', 'D'}, Gap() < 2, false);
        }
    }

    void CloseBracket() {
        if ((c_.flags & kPosDescender) != 0) return;
        // Goes back to the start of the line, across separators, because a bracketed passage may
        // hold several words. OpenBracket looks only as far as the next separator.
        for (const GlyphRecord* r = g_->prev; r != nullptr; r = r->prev) {
            if (CodeOf(r) == '[') return;
        }
        const uint8_t L = c_.leftType, R = c_.rightType;
        if (c_.contextKind == kContextDigit) {
            Close('1', 19);
        } else if (c_.contextKind == kContextNone) {
            // Without context the first of l and 1 in the list is the only one considered: the
            // break follows even if it is too far away, so a later candidate is not taken in its
            // place.
            const int lCls = ClassOf('l'), oneCls = ClassOf('1');
            for (int i = 1; i < Count(); ++i) {
                if (list_.classes[i] != lCls && list_.classes[i] != oneCls) continue;
                if (10u * list_.distances[i] < 13u * D0()) PromoteAt(i);
                break;
            }
        } else if ((L == kTypeLower && R == kTypeLower) ||
                   (L == kTypeUpper && Gone(prev2_) && (R == kTypeLower || Gone(next_)))) {
            Listed('l');
        } else {
            Close('l', 19);
        }
    }

    // The digit context of the ó rule.
    bool WeuDigitContext() const {
        // Same pattern as in ZToTwo, but a direct neighbour that merely resembles a digit, such as
        // l, O or another ó, counts as one on the one-sided paths. This lets a run of misread
        // digits support each other.
        const uint8_t L = c_.leftType, R = c_.rightType;
        const auto digitLike = [&](const GlyphRecord* r) {
            const int c = BestClass(r);
            const uint16_t code = CodeOf(r);
            return r != nullptr && r->separator == 0 &&
                   (code == 'l' || code == 'o' || code == 'I' || code == 'O' || code == '0' || code == '1' ||
                    c == kWeuCapitalOAcuteClass || c == kWeuSmallOAcuteClass);
        };
        if (L == kTypeDigit && R == kTypeDigit) return true;
        if (!Letter(R) && (L == kTypeDigit || digitLike(prev_)) && next2_ != nullptr && SpaceOrNonLetter(next2_)) {
            return true;
        }
        return !Letter(L) && (R == kTypeDigit || digitLike(next_)) && prev2_ != nullptr && SpaceOrNonLetter(prev2_);
    }

    // An unavailable bitmap or buffer gives false, so the ó is kept.
    bool EveryRowInked() const {
        if (!HasBitmap()) return false;
        DriverBlock<uint16_t> rows = AllocDriverBlock<uint16_t>(static_cast<size_t>(h_));
        if (rows == nullptr) return false;
        std::fill_n(rows.get(), h_, uint16_t{0});
        RowInkCounts(g_->bitmap, w_, h_, rows.get());
        return std::all_of(rows.get(), rows.get() + h_, [](uint16_t n) { return n != 0; });
    }

    // --- group D: Greek re-cuts and joins -----------------------------------
    void RecutGroup(uint16_t b) {
        const uint16_t p = CodeOf(prev_);
        const uint16_t n = CodeOf(next_);
        // The code comparison comes first and proves that prev_ is not null, which makes reading
        // its fields valid. Sharing a column with the previous glyph is the sign that one
        // character was split at the wrong place.
        if (((b == 'r' && p == gr::kSigma) || (b == gr::kPi && (p == 'c' || p == '('))) && prev_->separator == 0 &&
            g_->left <= prev_->right) {
            RecutWithPrevious();
            return;
        }
        if (b == 'r') {
            // Three strokes in a row: the first two at most adjacent, the third overlapping or
            // sharing a column with the second. They are redistributed into two glyphs by one cut.
            if (n == 'r' && next_->left - g_->right <= 1 && next2_ != nullptr && CodeOf(next2_) == 'r' &&
                next2_->left <= next_->right) {
                RecutThreeStrokes();
                return;
            }
            if (n == gr::kPi && next_->left <= g_->right) RecutWithNextAtMiddleRow();
            return;
        }
        if (b == 'V' || b == 'v' || b == gr::kNu) {
            // A wide V shape that overlaps a following Γ is cut again at the middle of the union.
            // The width test, 10 x height < 11 x width, keeps narrow glyphs out: at height 22 the
            // width must be at least 21.
            if (next_ != nullptr && 10 * h_ < 11 * w_ && n == gr::kGammaCapital && next_->left <= g_->right) {
                base::Rect16 box{};
                DriverBlock<uint8_t> u = UnionWithNextGlyph(&box, *g_);
                if (u == nullptr) return;
                const int uw = box.right - box.left + 1;
                RecutGlyphPair(c_.context, c_.typicalHeight, c_.typicalWidth, c_.mask, c_.list, g_, u.get(), box,
                               uw / 2);
            }
            return;
        }
        // T, Τ, τ with a touching r or τ.
        if (next_ != nullptr && next_->separator == 0 && (n == 'r' || n == gr::kTau) && next_->left <= g_->right) {
            const int left = std::min(g_->left, next_->left), right = std::max(g_->right, next_->right);
            const int top = std::max(g_->top, next_->top), bottom = std::min(g_->bottom, next_->bottom);
            // Joins only if the combined box stays narrower than 1.3 times its height, at height
            // 30 below 39 pixels. A wider box is more likely to hold two real letters. With y
            // pointing up, the box takes the larger top and the smaller bottom.
            if (10 * (right - left + 1) < 13 * (top - bottom + 1)) {
                ForceJoinWithNext(c_.context, c_.list, g_, c_.typicalHeight, c_.typicalWidth, c_.mask);
            }
        }
    }

    void RecutWithPrevious() {
        // The pair starts at the previous glyph, so the union and the new cut are made from there,
        // and the current glyph becomes the right part.
        GlyphRecord* first = prev_;
        base::Rect16 box{};
        DriverBlock<uint8_t> u = UnionWithNextGlyph(&box, *first);
        if (u == nullptr) return;
        const int c = ExtentValleyCutColumn(u.get(), box.right - box.left + 1, std::abs(box.top - box.bottom) + 1);
        // A negative column means no suitable valley was found, and both glyphs stay as they are.
        if (c < 0) return;
        if (!RecutGlyphPair(c_.context, c_.typicalHeight, c_.typicalWidth, c_.mask, c_.list, first, u.get(), box, c)) {
            return;
        }
        // Looks at the current glyph again after the re-cut. If it now reads as the capital Ί, the
        // small ι is put at the head, inserted if it was not listed, since the part follows a
        // small σ or a c within a word.
        if (g_->candidates.count > 0 && ClassCode(id_, g_->candidates.classes[0]) == gr::kIotaTonosCapital) {
            const int iota = ClassOf(gr::kIota);
            if (iota != kAbsent) PromoteOrInsertClass(g_->candidates, iota);
        }
    }

    void RecutThreeStrokes() {
        // The union is built in two steps, first glyph with second, then the result with the
        // third, because the helper takes two bitmaps at a time. Each buffer is tested before use
        // and a failure leaves the records untouched.
        base::Rect16 pairBox{};
        DriverBlock<uint8_t> pair = UnionWithNextGlyph(&pairBox, *g_);
        if (pair == nullptr) return;
        base::Rect16 box{};
        DriverBlock<uint8_t> u = UnionGlyphBitmaps(&box, pairBox, next2_->Box(), pair.get(), next2_->bitmap);
        if (u == nullptr) return;
        const int uw = box.right - box.left + 1;
        const int c = MiddleRowCutColumn(u.get(), uw, std::abs(box.top - box.bottom) + 1);
        // The cut must lie to the right of the first third: in a union 30 wide, column 11 passes
        // and 10 does not. This also rejects a negative column. The third record is handed over as
        // the last argument because the two new glyphs cover it as well.
        if (3 * c > uw) {
            RecutGlyphPair(c_.context, c_.typicalHeight, c_.typicalWidth, c_.mask, c_.list, g_, u.get(), box, c,
                           next2_);
        }
    }

    // The two-glyph form of the step above, with the same limit of one third for the cut column.
    void RecutWithNextAtMiddleRow() {
        base::Rect16 box{};
        DriverBlock<uint8_t> u = UnionWithNextGlyph(&box, *g_);
        if (u == nullptr) return;
        const int uw = box.right - box.left + 1;
        const int c = MiddleRowCutColumn(u.get(), uw, std::abs(box.top - box.bottom) + 1);
        if (3 * c > uw) RecutGlyphPair(c_.context, c_.typicalHeight, c_.typicalWidth, c_.mask, c_.list, g_, u.get(), box, c);
    }

    // References, not copies: the call must outlive this object, and changes to list_ go straight
    // to the caller's candidates, which is how the rules deliver their result.
    const ContextRuleCall& c_;
    InstanceId id_;
    GlyphRecord* g_;
    CandidateList& list_;
    GlyphRecord* prev_;
    GlyphRecord* next_;
    GlyphRecord* prev2_;
    GlyphRecord* next2_;
    int w_;
    int h_;
    int classCount_;
    const uint8_t* charTypes_;
};

}  // namespace

// The null test has to stay in front, as the constructor reads the glyph's fields. A missing glyph
// counts as success.
bool GreekGlyphRules(const ContextRuleCall& call) {
    if (call.glyph == nullptr) return true;
    return NewerRules(call).RunGreek();
}

bool WesternEuropeanGlyphRules(const ContextRuleCall& call) {
    if (call.glyph == nullptr) return true;
    return NewerRules(call).RunWesternEuropean();
}

namespace {

// The look-alike rule set of one instance on one glyph; it has no failure
// that ends the line.
bool RunConfusableRules(const ConfusableRuleTraits& traits, const ContextRuleCall& call) {
    if (call.glyph == nullptr) return true;
    // Unpacks the call into the separate arguments of the shared look-alike rules; only traits
    // differs between the three instances that use it.
    NewerConfusableGlyphRules(traits, call.context, call.list, call.glyph, call.candidates, call.contextKind,
                              call.flags, call.leftType, call.rightType, call.typicalHeight, call.typicalWidth,
                              call.italic, call.skippedLeft, call.mask, call.finalStage);
    return true;
}

}  // namespace

// This wrapper and the two after it give the look-alike rules the signature that extendedRuleSet
// expects, each binding the rule traits of its instance.
bool CentralEuropeanGlyphRules(const ContextRuleCall& call) {
    return RunConfusableRules(kCentralEuropeanConfusableRules, call);
}

bool CyrillicGlyphRules(const ContextRuleCall& call) { return RunConfusableRules(kCyrillicConfusableRules, call); }

bool TurkishGlyphRules(const ContextRuleCall& call) { return RunConfusableRules(kTurkishConfusableRules, call); }

}  // namespace lexiscope::alphabetic
