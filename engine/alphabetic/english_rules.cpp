// English look-alike rules of the alphabetic recogniser (see english_rules.h).
// The context pass hands every glyph without a punctuation rule of its own to
// ConfusableGlyphRules, which settles look-alike readings on class indices.
//
//   ConfusableGlyphRules        dispatch to the three rule groups
//   StrokeRules                 1 | I J l: slash, f-l, 1/7, l/I, 1 by digits and dashes, joins
//   RoundRules                  O o: 0 between brackets, dashes and digits
//   OtherRules                  i j ^ [ = ] 7
//   MeasureTopBar               tells a 7 (wide top bar) from a 1 (small flag)
//
// Notes:
//  1. Classes are named by the characters they stand for and found through
//     the instance's code table, so the same rules serve every instance with
//     the English class set; a character the instance lacks never matches.
//  2. Promotions move one candidate to the head and never re-sort the others;
//     each ratio test compares with the distance at the head at that moment.
//  3. Shape measures work on the glyph's own byte bitmap (0 ink, rows stored
//     bottom row first) with one temporary row or column array; when it cannot
//     be allocated the measure is skipped and the glyph keeps its reading.
#include "engine/alphabetic/english_rules.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/context_pass.h"
#include "engine/alphabetic/driver_memory.h"
#include "engine/alphabetic/glyph_profiles.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/position_flags.h"
#include "engine/alphabetic/word_services.h"

namespace lexiscope::alphabetic {

namespace {

// A character the instance has no class for.
constexpr int kAbsentClass = -1;
// Code of a separator record and of a missing record.
constexpr uint16_t kSpaceCode = 0x20;
constexpr uint16_t kNoCode = 0;

// Close ratios (tenths of the best distance) of the rules.
constexpr int kSlashRatio = 13;            // a stroke may be a '/' within 1.3 x d0
constexpr int kOneToLBetweenLower = 25;
constexpr int kSevenRatio = 13;            // 7 must stand within 1.3 x d0 of a 1
constexpr int kCapitalToL = 30;
constexpr int kCapitalToLBeforeVowel = 11;
constexpr int kLToCapitalSkipped = 9;
constexpr int kLToCapital = 15;
constexpr int kLToCapitalWordStart = 11;
constexpr int kLToTypedNeighbour = 14;
constexpr int kStrokeToOneInDigits = 30;
constexpr int kStrokeToOneByDigit = 10;
constexpr int kStrokeToSmallI = 15;
constexpr int kIToJ = 15;
constexpr int kJToINarrow = 14;
constexpr int kJToI = 11;
constexpr int kCaretToA = 20;
constexpr int kBracketToE = 15;
constexpr int kBracketToT = 78;
constexpr int kEqualsToColon = 20;
constexpr int kBracketToOne = 19;
constexpr int kBracketToStrokeListed = 13;  // ']' to l or 1 within 1.3 x d0 (strict)
constexpr int kBracketToL = 19;
constexpr int kOneRatio = 13;              // 7 -> 1: 1 within 1.3 x d0 ...
constexpr int kOneRatioWide = 16;          // ... or within 1.6 x d0 when d(1) is small
constexpr uint16_t kOneSmallDistance = 1599;
constexpr uint16_t kCloseBonusLimit = 1399;  // "d0 below 1400"

// Slash rule: least lean (per mille) and the share of left columns that must
// be empty at the top (a quarter of the width, a third of the height).
constexpr int32_t kSlashMinSlant = 75;

// Top-bar measurement constants.
constexpr int32_t kBarHeightWeight = 530;
constexpr int32_t kBarStemWeight = 160;
constexpr int32_t kSteepSlantFewPixels = 120;  // slant limit when few up-right pixels
constexpr int32_t kSteepSlant = 70;
constexpr int32_t kFewUpRightPixels = 20;
constexpr int32_t kItalicToSevenSlant = 201;
constexpr int32_t kItalicToOneSlant = 199;

bool Has(uint16_t flags, uint16_t bit) { return (flags & bit) != 0; }
bool IsLetterType(uint8_t type) { return (type & kCharLetter) != 0; }
bool IsStrokeCode(uint16_t c) { return c == '1' || c == '|' || c == 'I' || c == 'J' || c == 'l'; }
bool IsDashCode(uint16_t c) { return c == '-' || c == '_'; }
bool IsSeparatorOrAbsent(const GlyphRecord* r) { return r == nullptr || r->separator != 0; }

// Outcome of the top-bar measurement.
enum class TopBar { kFailed, kHolds, kDoesNotHold };
// Which way the top-bar decision is asked.
enum class TopBarQuestion { kOneIsSeven, kSevenIsOne };

// One call of the rule set.
class GlyphRules {
  public:
    GlyphRules(AlphabeticLineContext& context, GlyphList& list, GlyphRecord* glyph, CandidateList& candidates,
               uint8_t contextKind, uint16_t flags, uint8_t leftType, uint8_t rightType, uint16_t typicalHeight,
               uint16_t typicalWidth, uint8_t italic, uint8_t skippedLeft, bool hyphenShapes = false)
        : context_(context),
          list_(list),
          glyph_(glyph),
          cand_(candidates),
          id_(context.instance),
          tables_(ClassTables(context.instance)),
          K_(contextKind),
          F_(flags),
          L_(leftType),
          R_(rightType),
          Th_(typicalHeight),
          Tw_(typicalWidth),
          italic_(italic != 0),
          skippedLeft_(skippedLeft != 0),
          prev_(glyph->prev),
          next_(glyph->next),
          prev2_(glyph->prev != nullptr ? glyph->prev->prev : nullptr),
          w_(glyph->right - glyph->left + 1),
          h_(std::abs(glyph->top - glyph->bottom) + 1),
          hyphenShapes_(hyphenShapes) {}

    void Run() {
        if (cand_.count == 0) return;
        const uint16_t best = ClassCode(id_, cand_.classes[0]);
        if (IsStrokeCode(best)) {
            StrokeRules(best);
        } else if (best == 'O' || best == 'o') {
            RoundRules(best);
        } else {
            OtherRules(best);
        }
    }

  private:
    // --- classes, codes and types ---------------------------------------
    int ClassOf(uint16_t code) const {
        const int c = ClassOfCode(id_, code);
        return (c == kNoClass || c < 0 || c >= tables_.classCount) ? kAbsentClass : c;
    }
    int Count() const { return std::min<int>(cand_.count, kMaxCandidates); }
    uint16_t D0() const { return cand_.distances[0]; }
    // Best class of a glyph record; kAbsentClass for none, a separator or an empty list.
    static int BestClass(const GlyphRecord* r) {
        if (r == nullptr || r->separator != 0 || r->candidates.count == 0) return kAbsentClass;
        return r->candidates.classes[0];
    }
    uint16_t CodeOf(const GlyphRecord* r) const {
        if (r == nullptr) return kNoCode;
        if (r->separator != 0) return kSpaceCode;
        const int c = BestClass(r);
        return c == kAbsentClass ? kNoCode : ClassCode(id_, c);
    }
    // Code of a record for the dash tests: an instance without a hyphen class
    // takes a low, flat glyph inside the middle band of `reference` for '-'.
    uint16_t DashCodeOf(const GlyphRecord* r, const GlyphRecord* reference) const {
        if (!hyphenShapes_ || r == nullptr || r->separator != 0 || reference == nullptr) return CodeOf(r);
        const int rw = r->right - r->left + 1;
        const int rh = std::abs(r->top - r->bottom) + 1;
        const int t = (std::abs(reference->top - reference->bottom) + 1) / 3;
        if (2 * rh < Th_ && 15 * rh < 10 * rw && t > 0 && 2 * (reference->top - r->top) > t &&
            2 * (r->bottom - reference->bottom) > t)
            return '-';
        return CodeOf(r);
    }
    // Without a hyphen class, O turns into 0 by its dashes only when taller
    // than half the typical height.
    bool RoundDashRulesApply() const { return !hyphenShapes_ || 2 * h_ > Th_; }
    uint8_t TypeOf(const GlyphRecord* r) const {
        const int c = BestClass(r);
        if (c == kAbsentClass || c >= tables_.classCount || tables_.charTypes == nullptr) return 0;
        return tables_.charTypes[c];
    }
    // Position of a class among the candidates from `from` on; -1 when absent.
    int Find(int cls, int from = 1) const {
        if (cls == kAbsentClass) return -1;
        for (int i = from; i < Count(); ++i) {
            if (cand_.classes[i] == cls) return i;
        }
        return -1;
    }
    bool Close(uint16_t code, int ratio) {
        const int c = ClassOf(code);
        return c != kAbsentClass && PromoteClassIfClose(id_, cand_, c, ratio) != 0;
    }
    bool Listed(uint16_t code) {
        const int c = ClassOf(code);
        return c != kAbsentClass && PromoteClassIfListed(cand_, c) != 0;
    }
    bool NextIsGlyph() const { return !IsSeparatorOrAbsent(next_); }
    int Gap() const { return next_ != nullptr ? next_->left - glyph_->right : 0; }
    bool GapBelowQuarterHeight() const { return Gap() < Th_ / 4; }

    // Joins the glyph with its next record when their union reads as one of
    // the expected characters (TryMergeGlyphPair decides).
    bool MergeWithNext(std::initializer_list<uint16_t> expectedCodes, bool forced, bool onlyF) {
        uint16_t expected[4] = {};
        int n = 0;
        for (uint16_t code : expectedCodes) {
            const int c = ClassOf(code);
            if (c != kAbsentClass && n < 4) expected[n++] = static_cast<uint16_t>(c);
        }
        return TryMergeGlyphPair(context_, list_, glyph_, next_, Th_, Tw_, n > 0 ? expected : nullptr, n, forced,
                                 onlyF);
    }

    // --- shape measures ---------------------------------------------------
    bool HasBitmap() const { return glyph_->bitmap != nullptr && w_ > 0 && h_ > 0; }

    int32_t Slant(int rows, int32_t* upRight = nullptr) const {
        int32_t slant = 0, up = 0;
        if (HasBitmap()) MeasureGlyphSlant(glyph_->bitmap, w_, rows, slant, up);
        if (upRight != nullptr) *upRight = up;
        return slant;
    }

    // True when each of the first max(w/4, 1) columns has at least h/3
    // background rows above its highest ink; false also when the profile
    // cannot be made.
    bool LeftColumnsOpenAtTop() const {
        if (!HasBitmap()) return false;
        DriverBlock<int16_t> gaps = AllocDriverBlock<int16_t>(static_cast<size_t>(w_));
        if (gaps == nullptr) return false;
        ColumnBottomGaps(glyph_->bitmap, w_, h_, gaps.get());
        const int q = std::max(w_ / 4, 1);
        for (int x = 0; x < q; ++x) {
            if (gaps.get()[x] < h_ / 3) return false;
        }
        return true;
    }

    // The top-bar measurement: a 7 is a stem under a wide bar, a 1 a stem
    // with at most a small flag.
    TopBar MeasureTopBar(TopBarQuestion question) const {
        if (!HasBitmap()) return TopBar::kFailed;
        const int32_t G = h_;
        DriverBlock<uint16_t> rows = AllocDriverBlock<uint16_t>(static_cast<size_t>(G));
        if (rows == nullptr) return TopBar::kFailed;
        uint16_t* P = rows.get();
        std::fill_n(P, G, uint16_t{0});
        RowInkCounts(glyph_->bitmap, w_, G, P);

        int32_t o = 2 * G / 3;
        if (o == 0) return TopBar::kFailed;
        // Stem: the lower rows up to where the ink widens sharply. Sums are
        // kept in 64 bits: a tall, wide glyph overflows 32 once scaled.
        int64_t S = 0;
        for (int32_t j = 0; j < o; ++j) {
            if (P[j + 1] < 3 * P[j] || j < G / 2) {
                S += P[j];
            } else {
                o = j;
                break;
            }
        }
        const int64_t Mx = *std::max_element(P, P + G);
        const int64_t u = 10 * S / o;
        const int64_t Hm = kBarHeightWeight * Mx;
        const int64_t E = 5 * G / 3;

        int32_t upRight = 0;
        const int32_t s = Slant(o + 1, &upRight);
        const int32_t limit = upRight < kFewUpRightPixels ? kSteepSlantFewPixels : kSteepSlant;

        // Bar: from the top row down while the rows keep their width.
        int64_t v = P[G - 1];
        int32_t k = G - 2;
        bool started = false;
        int64_t T = 0, n = 0;
        while (true) {
            if (started || (v > 3 && 10 * (P[k] - v) <= 4 * u)) {
                started = true;
                T += v;
                ++n;
            }
            if (k >= o && 10 * (P[k + 1] - P[k]) < u) {
                v = P[k];
                --k;
            } else {
                break;
            }
        }
        if (n == 0) return TopBar::kFailed;
        const int64_t b = 10 * T / n;

        bool holds = false;
        if (question == TopBarQuestion::kOneIsSeven) {
            if (!italic_ && s > limit) {
                holds = (Hm >= kBarStemWeight * u && u > E && b >= 2 * u) || (u < E && 18 * b >= 63 * u);
            } else if (italic_ && s >= kItalicToSevenSlant) {
                holds = (Hm >= kBarStemWeight * u && u > E && b >= 2 * u) || (u < E && 21 * b > 70 * u);
            }
        } else {
            if (!italic_ && s < limit) {
                holds = (Hm <= kBarStemWeight * u && u > E && b <= 2 * u) || (u < E && 18 * b <= 63 * u);
            } else if (italic_ && s <= kItalicToOneSlant) {
                holds = (Hm <= kBarStemWeight * u && u > E && b <= 2 * u) || (u < E && 21 * b < 70 * u);
            }
        }
        return holds ? TopBar::kHolds : TopBar::kDoesNotHold;
    }

    // --- neighbour codes ----------------------------------------------------
    // Code of the first record after the run of l I 1 O o 0 that starts at
    // next (a space for a separator), and that record; 0 and none when there
    // is no next record; the last code passed when the line ends in the run.
    std::pair<uint16_t, const GlyphRecord*> CodeAfterStrokeRun() const {
        if (next_ == nullptr) return {kNoCode, nullptr};
        uint16_t code = kNoCode;
        for (const GlyphRecord* r = next_; r != nullptr; r = r->next) {
            code = DashCodeOf(r, glyph_);
            if (!IsConfusableLI1Oo0(code)) return {code, r};
        }
        return {code, nullptr};
    }

    // A stroke or O set between dashes with no letter beside it (as in a
    // telephone number).
    bool AmongDashes() const {
        const uint16_t before = DashCodeOf(prev_, glyph_);
        const auto [after, afterRecord] = CodeAfterStrokeRun();
        if (IsAsciiLetter(before) || IsAsciiLetter(after)) return false;
        return (IsDashCode(before) && prev2_ != nullptr) ||
               (IsDashCode(after) && afterRecord != nullptr && afterRecord->next != nullptr);
    }
    const GlyphRecord* Before(const GlyphRecord* r) const { return r != nullptr ? r->prev : nullptr; }
    bool CodesAre(const GlyphRecord* first, const char* codes) const {
        for (const GlyphRecord* r = first; *codes != '\0'; ++codes, r = Before(r)) {
            if (r == nullptr || CodeOf(r) != static_cast<uint8_t>(*codes)) return false;
        }
        return true;
    }

    // 'f' or 'F' before the stroke, nothing typed after it and no letter before
    // the f: the word "fl".
    bool AfterLoneF() const {
        const uint16_t p = CodeOf(prev_);
        if (p != 'f' && p != 'F') return false;
        if (!(IsSeparatorOrAbsent(next_) || R_ == 0 || R_ == kTypeSymbol)) return false;
        const uint8_t t2 = TypeOf(prev2_);
        return IsSeparatorOrAbsent(prev2_) || (t2 != kTypeLower && t2 != kTypeUpper);
    }

    // --- group 1: the vertical strokes ---------------------------------------
    void StrokeRules(uint16_t best) {
        if (SlashRule()) return;
        switch (best) {
            case '1':
                if (!OneRules()) return;
                break;
            case 'I':
                if (AfterLoneF()) {
                    Listed('l');
                    return;
                }
                if ((L_ == kTypeLower && R_ != kTypeUpper) || (L_ != 0 && R_ == kTypeLower)) {
                    Close('l', kCapitalToL);
                } else if (R_ == kTypeLower && (IsSeparatorOrAbsent(prev_) || IsNeutralSymbolClass(id_, BestClass(prev_))) &&
                           !IsNonVowelAlnumClass(id_, BestClass(next_))) {
                    Close('l', kCapitalToLBeforeVowel);
                }
                DigitAndDashRules();
                break;
            case 'l':
                SmallLRules();
                DigitAndDashRules();
                break;
            case '|':
                if (K_ == kContextDigit) {
                    const int one = ClassOf('1');
                    if (one != kAbsentClass && !PromoteClassIfListed(cand_, one)) {
                        cand_.classes[0] = static_cast<uint16_t>(one);
                        cand_.distances[0] = static_cast<uint16_t>(std::min<uint32_t>(2u * D0(), UINT16_MAX));
                    }
                } else {
                    const int l = ClassOf('l'), I = ClassOf('I');
                    for (int i = 1; i < Count(); ++i) {
                        if (cand_.classes[i] == l || cand_.classes[i] == I) {
                            PromoteCandidate(cand_, i);
                            break;
                        }
                    }
                }
                break;
            default:  // J
                break;
        }
        JoinRules();
    }

    // A leaning stroke whose left columns are empty at the top is a '/'.
    bool SlashRule() {
        if (italic_) return false;
        const int i = Find(ClassOf('/'));
        if (i < 0 || 10 * uint32_t{cand_.distances[i]} > uint32_t{kSlashRatio} * D0()) return false;
        if (Slant(h_) < kSlashMinSlant || !LeftColumnsOpenAtTop()) return false;
        PromoteCandidate(cand_, i);
        return true;
    }

    // Rules of a '1'; false when the call ends.
    bool OneRules() {
        if (AfterLoneF()) {
            Listed('l');
            return false;
        }
        if (L_ == kTypeLower && R_ == kTypeLower) Close('l', kOneToLBetweenLower);
        const int seven = Find(ClassOf('7'));
        if (seven < 0 || 10 * uint32_t{cand_.distances[seven]} > uint32_t{kSevenRatio} * D0()) return false;
        if (Has(F_, kPosNarrow)) return true;
        if (!IsLetterType(L_) && !IsLetterType(R_) && (L_ == kTypeDigit || R_ == kTypeDigit)) {
            const TopBar bar = MeasureTopBar(TopBarQuestion::kOneIsSeven);
            if (bar == TopBar::kFailed) return false;
            if (bar == TopBar::kHolds) PromoteCandidate(cand_, seven);
        }
        return true;
    }

    // Rules of an 'l' between capitals, at a word start or alone.
    void SmallLRules() {
        const bool prevIsF = CodeOf(prev_) == 'F';
        const bool fWordStart = prevIsF && (IsSeparatorOrAbsent(prev2_) || !IsLetterType(TypeOf(prev2_)));
        if ((R_ == kTypeUpper && L_ != kTypeLower) || (L_ == kTypeUpper && R_ != kTypeLower && !fWordStart)) {
            const bool weak = R_ == 0 && L_ != 0 && skippedLeft_ && TypeOf(prev_) != kTypeUpper &&
                              D0() <= kCloseBonusLimit;
            Close('I', weak ? kLToCapitalSkipped : kLToCapital);
        } else if (IsSeparatorOrAbsent(prev_) && IsLetterType(R_) && IsNonVowelAlnumClass(id_, BestClass(next_))) {
            Close('I', kLToCapitalWordStart);
        } else if (L_ == 0 && R_ == 0) {
            uint8_t decider = 0;
            const GlyphRecord* r = prev_;
            while (r != nullptr && (r->separator != 0 || TypeOf(r) == kTypeSymbol)) r = r->prev;
            if (r != nullptr) {
                decider = TypeOf(r);
            } else {
                r = next_;
                while (r != nullptr && (r->separator != 0 || TypeOf(r) == kTypeSymbol)) r = r->next;
                if (r != nullptr) decider = TypeOf(r);
            }
            if (IsLetterType(decider)) {
                Close('I', kLToTypedNeighbour);
            } else if (decider == kTypeDigit) {
                Close('1', kLToTypedNeighbour);
            }
        }
    }

    // I and l by digits, dashes and the S B N prefix; ends at the joins.
    void DigitAndDashRules() {
        if (K_ == kContextDigit) {
            if (Close('1', kStrokeToOneInDigits)) return;
        } else if (L_ == kTypeDigit || R_ == kTypeDigit) {
            if (Close('1', kStrokeToOneByDigit)) return;
        } else if (Has(F_, kPosXHeight)) {
            if (Close('i', kStrokeToSmallI)) return;
        }
        const uint16_t p = DashCodeOf(prev_, glyph_);
        if (AmongDashes()) {
            Listed('1');
        } else if (IsAsciiDigit(p) && IsDashCode(DashCodeOf(prev2_, prev_))) {
            Listed('1');
        } else if (p == 'N' && CodesAre(prev2_, "BS") && next_ != nullptr) {
            const uint16_t n = CodeOf(next_);
            if (n != kNoCode && (IsAsciiDigit(n) || IsConfusableLI1Oo0(n))) Listed('1');
        }
    }

    // A stroke touching a following ')', '<' or ':' may be one letter.
    void JoinRules() {
        if (!NextIsGlyph()) return;
        const uint16_t n = CodeOf(next_);
        if (!GapBelowQuarterHeight()) return;
        if (Count() >= 2 && ClassCode(id_, cand_.classes[1]) == '(' && n == ')') {
            MergeWithNext({'0', 'O', 'o', 'D'}, Gap() < 2, false);
        } else if (n == '<') {
            MergeWithNext({'K', 'k'}, 14 * Gap() <= Th_ || Gap() < 4, false);
        } else if (n == ':') {
            MergeWithNext({'F'}, false, true);
        }
    }

    // --- group 2: O and o -----------------------------------------------------
    void RoundRules(uint16_t best) {
        const uint16_t p = DashCodeOf(prev_, glyph_);
        if (best == 'O') {
            if (L_ == 0 && R_ == 0 && CodeOf(prev_) == '(' && CodeOf(next_) == ')') {
                Listed('0');
            } else if (!RoundDashRulesApply()) {
                return;
            } else if (AmongDashes()) {
                Listed('0');
            } else if (IsAsciiDigit(p) && IsDashCode(DashCodeOf(prev2_, prev_))) {
                Listed('0');
            } else if (IsAsciiDigit(p) && CodesAre(prev2_, "NBS")) {
                Listed('0');
            }
            return;
        }
        const uint16_t n = CodeOf(next_);
        const auto openEnd = [](uint16_t c) { return c == kNoCode || c == kSpaceCode || c == '-'; };
        if ((p == '-' && openEnd(n)) || (n == '-' && openEnd(p))) Listed('0');
    }

    // --- group 3: the other look-alikes ----------------------------------------
    void OtherRules(uint16_t best) {
        switch (best) {
            case 'i':
                if (Has(F_, kPosDescender)) Close('j', kIToJ);
                break;
            case 'j':
                if (!Has(F_, kPosDescender)) Close('i', Has(F_, kPosNarrow) ? kJToINarrow : kJToI);
                break;
            case '^':
                if (!Has(F_, kPosSmallMark)) Close('A', kCaretToA);
                break;
            case '[':
                OpenBracketRules();
                break;
            case '=':
                if (w_ < h_) Close(':', kEqualsToColon);
                break;
            case ']':
                CloseBracketRules();
                break;
            case '7':
                SevenRules();
                break;
            default:
                break;
        }
    }

    void OpenBracketRules() {
        for (const GlyphRecord* r = glyph_; r != nullptr && r->separator == 0; r = r->next) {
            if (CodeOf(r) == ']') return;  // a bracketed part of the word
        }
        bool promoted = false;
        if (!Has(F_, kPosNarrow)) {
            promoted = Close('E', kBracketToE);
        } else if (!Has(F_, kPosDescender) &&
                   (IsSeparatorOrAbsent(next_) || (IsLetterType(L_) && IsLetterType(R_)))) {
            promoted = Close('t', kBracketToT);
        }
        if (!promoted && NextIsGlyph() && CodeOf(next_) == ')' && GapBelowQuarterHeight()) {
            MergeWithNext({'0', 'O', 'o', 'D'}, Gap() < 2, false);
        }
    }

    void CloseBracketRules() {
        if (Has(F_, kPosDescender)) return;
        for (const GlyphRecord* r = prev_; r != nullptr; r = r->prev) {
            if (CodeOf(r) == '[') return;
        }
        if ((K_ & kContextDigit) != 0) {
            Close('1', kBracketToOne);
        } else if ((K_ & kContextLetter) == 0) {
            const int l = ClassOf('l'), one = ClassOf('1');
            for (int i = 1; i < Count(); ++i) {
                if (cand_.classes[i] == l || cand_.classes[i] == one) {
                    if (10 * uint32_t{cand_.distances[i]} < uint32_t{kBracketToStrokeListed} * D0()) {
                        PromoteCandidate(cand_, i);
                    }
                    break;
                }
            }
        } else if ((L_ == kTypeLower && R_ == kTypeLower) ||
                   (L_ == kTypeUpper && IsSeparatorOrAbsent(prev2_) &&
                    (R_ == kTypeLower || IsSeparatorOrAbsent(next_)))) {
            Listed('l');
        } else {
            Close('l', kBracketToL);
        }
    }

    void SevenRules() {
        const int one = Find(ClassOf('1'), 0);
        if (one < 0) return;
        const uint32_t d1 = cand_.distances[one], d0 = D0();
        if (!(10 * d1 <= kOneRatio * d0 || (d1 <= kOneSmallDistance && 10 * d1 < kOneRatioWide * d0))) return;
        if (MeasureTopBar(TopBarQuestion::kSevenIsOne) == TopBar::kHolds) PromoteCandidate(cand_, one);
    }

    AlphabeticLineContext& context_;
    GlyphList& list_;
    GlyphRecord* glyph_;
    CandidateList& cand_;
    InstanceId id_;
    const ClassTableData& tables_;
    uint8_t K_;
    uint16_t F_;
    uint8_t L_, R_;
    uint16_t Th_, Tw_;
    bool italic_;
    bool skippedLeft_;
    GlyphRecord* prev_;
    GlyphRecord* next_;
    GlyphRecord* prev2_;
    int w_, h_;
    bool hyphenShapes_;
};

}  // namespace

void ConfusableGlyphRules(AlphabeticLineContext& context, GlyphList& list, GlyphRecord* glyph,
                          CandidateList& candidates, uint8_t contextKind, uint16_t flags, uint8_t leftType,
                          uint8_t rightType, uint16_t typicalHeight, uint16_t typicalWidth, uint8_t italic,
                          uint8_t skippedLeft) {
    if (glyph == nullptr || glyph->separator != 0) return;
    GlyphRules rules(context, list, glyph, candidates, contextKind, flags, leftType, rightType, typicalHeight,
                     typicalWidth, italic, skippedLeft);
    rules.Run();
}

void LettersDigitsGlyphRules(AlphabeticLineContext& context, GlyphList& list, GlyphRecord* glyph,
                             CandidateList& candidates, uint8_t contextKind, uint16_t flags, uint8_t leftType,
                             uint8_t rightType, uint16_t typicalHeight, uint16_t typicalWidth, uint8_t italic,
                             uint8_t skippedLeft) {
    if (glyph == nullptr || glyph->separator != 0) return;
    GlyphRules rules(context, list, glyph, candidates, contextKind, flags, leftType, rightType, typicalHeight,
                     typicalWidth, italic, skippedLeft, true);
    rules.Run();
}

}  // namespace lexiscope::alphabetic
