// Look-alike rules of the Central European, Cyrillic and Turkish instances
// (see newer_lookalike_rules.h).
//
//   NewerConfusableGlyphRules   dispatch on the best code (signed byte)
//   StrokeRules                 1 | I J l: slash, f-l, case by neighbours, 1/7, joins
//   ClassRules                  [ = ] 7 Z W M and the instance's own rule
//   CutWideLetter               a W or M that is really several letters
//   MeasureStemAndBar           7 or 1
//
// Notes
//  1. Shape measures work on the glyph's own byte bitmap (0 ink, rows from the
//     bottom) with one temporary profile; when it cannot be allocated the
//     glyph keeps its reading.
#include "engine/alphabetic/newer_lookalike_rules.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "engine/alphabetic/context_pass.h"
#include "engine/alphabetic/driver_memory.h"
#include "engine/alphabetic/glyph_classification.h"
#include "engine/alphabetic/glyph_profiles.h"
#include "engine/alphabetic/line_cleanup.h"
#include "engine/alphabetic/position_flags.h"

namespace lexiscope::alphabetic {

namespace {

// Code of a separator record and of a missing record.
constexpr uint16_t kSpaceCode = 0x20;
// Means that nothing was read: there is no record, or the glyph has an empty candidate list. A
// separator gives kSpaceCode instead.
constexpr uint16_t kNoCode = 0;
// Close ratios (tenths of the best distance).
constexpr int kWithin13 = 13;
constexpr int kIToJAboveNext = 30;
constexpr int kIToJ = 15;
constexpr int kJToINarrow = 14;
constexpr int kJToI = 11;
constexpr int kCaretToA = 20;
constexpr int kCapitalToL = 30;
constexpr int kCapitalToLBeforeVowel = 11;
constexpr int kLToCapital = 15;
constexpr int kLToCapitalSkipped = 9;
constexpr int kLToCapitalWordStart = 11;
constexpr int kLToTyped = 14;
constexpr int kStrokeToOneInDigits = 30;
constexpr int kStrokeToOneByDigit = 10;
constexpr int kStrokeToSmallI = 15;
constexpr int kOneToLBetweenLower = 25;
constexpr int kBracketToT = 78;
constexpr int kBracketToE = 15;
constexpr int kEqualsToColon = 20;
constexpr int kBracketToOne = 19;
constexpr int kBracketToL = 19;
constexpr int kOneRatioWide = 16;
// Lets SevenMayBeOne use the wider ratio kOneRatioWide, but only while the distance of the 1
// itself is at most this value.
constexpr uint16_t kOneSmallDistance = 1599;
constexpr uint16_t kSkippedBestDistance = 1399;
// Slash test: least lean (per mille).
constexpr int32_t kSlashMinSlant = 75;
// Stem-and-bar decisions.
constexpr int32_t kBarHeightWeight = 530;
// The stem figure S is ten times the mean stem row, so 530 * Mx >= 160 * S asks the widest row to
// be about three times the mean stem row (1600 / 530 = 3.02).
constexpr int32_t kBarStemWeight = 160;
// On an italic line a stem leaning more than this is a 7's, less a 1's.
constexpr int32_t kItalicStemSlant = 200;
// Wide-letter cut: distance bands and the most cut columns.
constexpr uint16_t kWideVeryDoubtful = 3100;
constexpr uint16_t kWideDoubtful = 2701;
// A glyph with more cut columns than this is left whole, so one glyph becomes at most five.
constexpr int kMaxCuts = 4;
constexpr int32_t kOutsideMeasure = 1000;
// Flag source of position flags a pass measured.
constexpr uint8_t kMeasuredSource = 64;
// Cyrillic codes (Windows-1251).
constexpr uint8_t kNumeroSign = 0xB9;
constexpr uint8_t kCapitalYo = 0xA8;
constexpr uint8_t kSmallYo = 0xB8;
// In Windows-1251 the codes from here to 0xFF are all letters, so one comparison covers them. The
// two Yo codes lie below and need tests of their own.
constexpr uint8_t kFirstCyrillicLetter = 0xC0;

bool Has(uint16_t flags, uint16_t bit) { return (flags & bit) != 0; }
// Tests the low bit only, so type 0, which stands for no known neighbour type, is not a letter.
bool IsLetterType(uint8_t t) { return (t & 0x01) != 0; }
bool IsDigitCode(uint16_t c) { return c >= '0' && c <= '9'; }

// Lives for one call and one glyph. The rules reorder the caller's candidate list in place.
// Neighbours and sizes are read once, in the constructor, so the steps that change the glyph list
// (JoinRules, CutWideLetter) have to come last on their path.
class Rules {
  public:
    // The glyph must not be null, because the initialisers already read its neighbours and box.
    // Box edges are inclusive, hence the + 1 in width and height.
    Rules(const ConfusableRuleTraits& traits, AlphabeticLineContext& context, GlyphList& list, GlyphRecord* glyph,
          CandidateList& candidates, uint8_t K, uint16_t F, uint8_t L, uint8_t R, uint16_t H, uint16_t W, uint8_t italic,
          uint8_t skippedLeft, const ClassMask& mask, uint8_t finalStage)
        : traits_(traits),
          context_(context),
          list_(list),
          glyph_(glyph),
          cand_(candidates),
          id_(traits.id),
          tables_(ClassTables(traits.id)),
          K_(K),
          F_(F),
          L_(L),
          R_(R),
          H_(H),
          W_(W),
          italic_(italic != 0),
          skippedLeft_(skippedLeft != 0),
          mask_(mask),
          final_(finalStage != 0),
          prev_(glyph->prev),
          next_(glyph->next),
          pp_(glyph->prev != nullptr ? glyph->prev->prev : nullptr),
          nn_(glyph->next != nullptr ? glyph->next->next : nullptr),
          w_(glyph->right - glyph->left + 1),
          h_(std::abs(glyph->top - glyph->bottom) + 1) {}

    void Run() {
        // Position 0 is read below and by most helpers through D0(), so an empty list has to end
        // here.
        if (cand_.count == 0) return;
        const uint16_t code = ClassCode(id_, cand_.classes[0]);
        // The code as a signed byte: the instance's own letters are negative.
        const int8_t c = static_cast<int8_t>(code & 0xFF);
        switch (c) {
            case 'i': return SmallI();
            case 'j':
                // A j that does not reach below the line is probably an i. A narrow glyph gets the
                // wider ratio, 14 against 11.
                if (!Has(F_, kPosDescender)) Close('i', Has(F_, kPosNarrow) ? kJToINarrow : kJToI);
                return;
            case 'O':
                // Turns "(O)" into "(0)". The order of distances is not asked for: a 0 anywhere in
                // the list is enough, since the brackets decide.
                if (L_ == 0 && R_ == 0 && CodeOf(prev_) == '(' && CodeOf(next_) == ')') Listed('0');
                return;
            case '^':
                if (!Has(F_, kPosSmallMark)) Close('A', kCaretToA);
                return;
            case '0':
                // A full stop on either side, with no typed neighbour, makes this a letter, as in
                // the initial "O.".
                if (L_ == 0 && R_ == 0 && (CodeOf(prev_) == '.' || CodeOf(next_) == '.')) Listed('O');
                return;
            case 'I':
            case 'J':
            case 'l':
            case '|':
            case '1': return StrokeRules(c);
            // Takes the unsigned 16-bit code, not the signed byte, so that codes such as 0xD3 can
            // be compared directly.
            default: return ClassRules(code);
        }
    }

  private:
    // --- classes, codes, types ---------------------------------------------
    int ClassOf(uint16_t code) const {
        // Gives -1 for a code this instance has no class for. Find, Close, Listed and
        // MergeWithNext rely on that to skip letters the instance lacks.
        const int c = ClassOfCode(id_, code);
        return (c < 0 || c >= tables_.classCount) ? -1 : c;
    }
    // The cap keeps loops over the candidates inside the fixed arrays even if the stored count is
    // larger.
    int Count() const { return std::min<int>(cand_.count, kMaxCandidates); }
    uint32_t D0() const { return cand_.distances[0]; }
    static int BestClass(const GlyphRecord* r) {
        if (r == nullptr || r->separator != 0 || r->candidates.count == 0) return -1;
        return r->candidates.classes[0];
    }
    uint16_t CodeOf(const GlyphRecord* r) const {
        if (r == nullptr) return kNoCode;
        if (r->separator != 0) return kSpaceCode;
        const int c = BestClass(r);
        return c < 0 ? kNoCode : ClassCode(id_, c);
    }
    // Gives 0 for a gap, an unread glyph or an instance without a type table. This is the type of
    // the record itself, while L_ and R_ are the neighbour types handed in by the caller, so rules
    // may test both.
    uint8_t TypeOf(const GlyphRecord* r) const {
        const int c = BestClass(r);
        if (c < 0 || c >= tables_.classCount || tables_.charTypes == nullptr) return 0;
        return tables_.charTypes[c];
    }
    static bool IsGap(const GlyphRecord* r) { return r == nullptr || r->separator != 0; }
    bool IsGlyphOfType(const GlyphRecord* r, uint8_t type) const { return !IsGap(r) && TypeOf(r) == type; }
    // An unread glyph has type 0 and so counts as a non-letter here, although IsGap is false for
    // it.
    bool GapOrNonLetter(const GlyphRecord* r) const { return IsGap(r) || !IsLetterType(TypeOf(r)); }
    // Every ASCII symbol but the back quote, ~, ' and |.
    bool IsNeutralSymbol(const GlyphRecord* r) const {
        const int c = BestClass(r);
        if (c < kFirstSymbolClass || c >= kSharedClassCount) return false;
        const uint16_t code = ClassCode(id_, c);
        return code != '`' && code != '~' && code != '\'' && code != '|';
    }
    // Letters and digits but a e i o u (ASCII only).
    bool IsNonVowelAlnum(const GlyphRecord* r) const {
        const int c = BestClass(r);
        if (c < 0 || c >= kSharedClassCount) return false;
        const uint16_t code = ClassCode(id_, c);
        // Only the small vowels are excluded: 'n', 'A' and '7' pass, 'a' does not.
        if (code >= 'a' && code <= 'z') return std::strchr("aeiou", code) == nullptr;
        return (code >= 'A' && code <= 'Z') || IsDigitCode(code);
    }
    bool IsDigitLookalike(const GlyphRecord* r) const {
        if (IsGap(r) || traits_.digitLookalikeCodes == nullptr) return false;
        const uint16_t code = CodeOf(r);
        // The test for 0 is needed because strchr also finds the terminating zero of the list. The
        // upper bound keeps the cast to char from cutting a wide code down to a listed one.
        return code != 0 && code <= 0xFF && std::strchr(traits_.digitLookalikeCodes, static_cast<char>(code)) != nullptr;
    }

    // --- promotions ----------------------------------------------------------
    int Find(uint16_t code) const {
        // The search starts at 1, as position 0 is already the reading. A result is therefore
        // either -1 or a position that can be promoted.
        const int cls = ClassOf(code);
        if (cls < 0) return -1;
        for (int i = 1; i < Count(); ++i)
            if (cand_.classes[i] == cls) return i;
        return -1;
    }
    bool WithinRatio(int at, int ratio) const {
        // Positions -1 and 0 fail, so the result of Find can be passed in unchecked. With a best
        // distance of 1000 and ratio 13, a candidate at 1300 passes (13000 <= 13000) and one at
        // 1301 does not.
        return at > 0 && uint32_t{cand_.distances[at]} * 10 <= D0() * static_cast<uint32_t>(ratio);
    }
    bool Close(uint16_t code, int ratio) {
        const int cls = ClassOf(code);
        return cls >= 0 && PromoteClassIfClose(id_, cand_, cls, ratio) != 0;
    }
    // Unlike Close, this sets no ratio. It is for places where the surroundings settle the reading
    // and the candidate need only be present.
    bool Listed(uint16_t code) {
        const int cls = ClassOf(code);
        return cls >= 0 && PromoteClassIfListed(cand_, cls) != 0;
    }
    // Takes a position from Find, and does nothing for -1. A position is good only until the next
    // promotion, which may reorder the list.
    bool PromoteAt(int at) {
        if (at <= 0) return false;
        PromoteCandidate(cand_, at);
        return true;
    }
    // As right edges are inclusive, 1 means that the two boxes touch with no blank column between
    // them, and a negative value means that they overlap.
    int Gap() const { return next_ != nullptr ? next_->left - glyph_->right : 0; }
    // Integer division: with a typical height of 30 the limit is 7, so a gap of 6 passes.
    // Overlapping boxes pass too.
    bool GapBelowQuarterHeight() const { return Gap() < H_ / 4; }
    // Passes on the letters the joined glyph may turn out to be, as class numbers; codes unknown
    // to the instance drop out.
    bool MergeWithNext(std::initializer_list<uint16_t> codes, bool forced) {
        std::vector<uint16_t> expected;
        for (uint16_t code : codes) {
            const int cls = ClassOf(code);
            if (cls >= 0) expected.push_back(static_cast<uint16_t>(cls));
        }
        return TryMergeGlyphPair(context_, list_, glyph_, next_, H_, W_, expected.data(), static_cast<int>(expected.size()),
                                 forced, false);
    }

    // --- single letters -------------------------------------------------------
    void SmallI() {
        // An i that stays above the line is left alone; the rest weighs how strongly the descender
        // speaks for a j.
        if (!Has(F_, kPosDescender)) return;
        const uint16_t n = CodeOf(next_);
        // The bottoms must differ by more than a quarter of the next glyph's height. For a next
        // glyph 20 rows tall the difference has to be at least 6.
        const bool nextLower = next_ != nullptr && R_ == kTypeLower &&
                               next_->bottom - glyph_->bottom > (std::abs(next_->top - next_->bottom) + 1) / 4;
        // p and y have descenders themselves, so here equal depth (within 2 rows) is the sign of a
        // j.
        const bool besideDescender = next_ != nullptr && (n == 'p' || n == 'y') && std::abs(glyph_->bottom - next_->bottom) <= 2;
        if (nextLower || besideDescender) {
            Close('j', kIToJAboveNext);
            // A promoted j keeps the former best distance.
            if (Count() >= 2 && cand_.distances[1] < cand_.distances[0]) cand_.distances[0] = cand_.distances[1];
        } else {
            Close('j', kIToJ);
        }
    }

    // 'f' or 'F' before the stroke, nothing typed after it and no letter before the f.
    bool AfterLoneF() const {
        const uint16_t p = CodeOf(prev_);
        if (p != 'f' && p != 'F') return false;
        // A letter or digit after the stroke rules the case out; a gap, a symbol or the end of the
        // line does not.
        if (next_ != nullptr && next_->separator == 0 && R_ != 0 && R_ != kTypeSymbol) return false;
        return GapOrNonLetter(pp_);
    }

    // --- the vertical strokes -------------------------------------------------
    void StrokeRules(int8_t c) {
        // The slash test comes first and ends the call, so a stroke taken for '/' is not then
        // turned into a letter or digit or joined with its neighbour.
        if (SlashTest()) return;
        switch (c) {
            case 'I':
                if (AfterLoneF()) {
                    Listed('l');
                    return;
                }
                // Three ways to be inside lower-case text: small letter before and no capital
                // after, any typed glyph before and a small letter after, or small letters
                // directly on both sides.
                if ((L_ == kTypeLower && R_ != kTypeUpper) || (L_ != 0 && R_ == kTypeLower) ||
                    (IsGlyphOfType(prev_, kTypeLower) && IsGlyphOfType(next_, kTypeLower))) {
                    Close('l', kCapitalToL);
                } else if (R_ == kTypeLower && (IsGap(prev_) || IsNeutralSymbol(prev_)) && !IsNonVowelAlnum(next_)) {
                    Close('l', kCapitalToLBeforeVowel);
                }
                StrokeByDigits();
                break;
            case 'l':
                SmallL();
                StrokeByDigits();
                break;
            case '|':
                if ((K_ & kContextDigit) != 0) {
                    if (!Listed('1')) {
                        const int one = ClassOf('1');
                        if (one >= 0) {
                            // With no 1 in the list, the bar's own entry is overwritten. The
                            // doubled distance marks the reading as weaker: 900 becomes 1800, and
                            // 40000 is capped at 65535, the most the field holds.
                            cand_.classes[0] = static_cast<uint16_t>(one);
                            cand_.distances[0] = static_cast<uint16_t>(std::min<uint32_t>(0xFFFF, D0() * 2));
                        }
                    }
                } else {
                    const int l = Find('l');
                    const int I = Find('I');
                    const int first = l < 0 ? I : (I < 0 ? l : std::min(l, I));
                    PromoteAt(first);
                }
                break;
            // A J keeps its reading here but still goes on to JoinRules.
            case 'J': break;
            case '1':
                if (AfterLoneF()) {
                    Listed('l');
                    return;
                }
                if (L_ == kTypeLower && R_ == kTypeLower) Close('l', kOneToLBetweenLower);
                // A false result also skips JoinRules, so a 1 is tried for a join only when a 7
                // was close.
                if (!OneMayBeSeven()) return;
                break;
            default: return;
        }
        JoinRules();
    }

    // A stroke that leans like a slash with its upper left empty is '/'.
    bool SlashTest() {
        const int at = Find('/');
        // On an italic line an upright stroke leans as well, so lean says nothing about a slash
        // there.
        if (at < 0 || !WithinRatio(at, kWithin13) || italic_ || glyph_->bitmap == nullptr) return false;
        int32_t slant = 0, up = 0;
        MeasureGlyphSlant(glyph_->bitmap, w_, h_, slant, up);
        if (slant < kSlashMinSlant) return false;
        auto gaps = AllocDriverBlock<int16_t>(static_cast<size_t>(w_));
        if (gaps == nullptr) return false;
        ColumnBottomGaps(glyph_->bitmap, w_, h_, gaps.get());
        // Each column of the left quarter, at least one, must have a gap of a third of the height.
        // For a glyph 10 wide and 30 tall, columns 0 and 1 need gaps of 10 or more.
        const int quarter = std::max(1, w_ / 4);
        for (int x = 0; x < quarter; ++x)
            if (gaps.get()[x] < h_ / 3) return false;
        return PromoteAt(Find('/'));
    }

    void SmallL() {
        // Keeps the l in a lone "Fl", which the capital before it would otherwise turn into an I.
        const bool loneCapitalF = CodeOf(prev_) == 'F' && GapOrNonLetter(pp_);
        if ((R_ == kTypeUpper && L_ != kTypeLower) || (L_ == kTypeUpper && R_ != kTypeLower && !loneCapitalF)) {
            // If the left type was found past a skipped glyph and the direct neighbour is not a
            // capital, the evidence is weaker. When the l is also a good match, the stricter ratio
            // applies.
            const bool skipped = R_ == 0 && L_ != 0 && skippedLeft_ && TypeOf(prev_) != kTypeUpper && D0() <= kSkippedBestDistance;
            Close('I', skipped ? kLToCapitalSkipped : kLToCapital);
        } else if (IsGap(prev_) && IsLetterType(R_) && IsNonVowelAlnum(next_)) {
            // At a word start, an l before a consonant, capital or digit class is more likely a
            // capital, as in "ln" for "In".
            Close('I', kLToCapitalWordStart);
        } else if (L_ == 0 && R_ == 0) {
            // The nearest glyph that is not a symbol, to the left first.
            uint8_t found = 0;
            // Kept apart from found because a glyph of type 0 also ends the search, and that
            // differs from finding no glyph.
            bool any = false;
            // The walk crosses word gaps and may reach the start of the line. The walk to the
            // right runs only if this one found nothing.
            for (const GlyphRecord* r = prev_; r != nullptr && !any; r = r->prev) {
                if (IsGap(r) || TypeOf(r) == kTypeSymbol) continue;
                found = TypeOf(r);
                any = true;
            }
            for (const GlyphRecord* r = next_; r != nullptr && !any; r = r->next) {
                if (IsGap(r) || TypeOf(r) == kTypeSymbol) continue;
                found = TypeOf(r);
                any = true;
            }
            if (any && IsLetterType(found)) Close('I', kLToTyped);
            else if (any && found == kTypeDigit) Close('1', kLToTyped);
        }
    }

    // I and l beside digits or at x-height.
    void StrokeByDigits() {
        // The cases run from strong to weak evidence. Text that is numeric as a whole allows a 1
        // at a loose ratio, a single digit neighbour asks for a much closer one, and the x-height
        // test for i is reached only without either.
        if (K_ == kContextDigit) {
            Close('1', kStrokeToOneInDigits);
        } else if (L_ == kTypeDigit || R_ == kTypeDigit) {
            Close('1', kStrokeToOneByDigit);
        } else if (Has(F_, kPosXHeight)) {
            if (traits_.softSignGate && next_ != nullptr) {
                // Before a soft or hard sign at x-height an l stays (it is half of a yery).
                const uint16_t n = CodeOf(next_);
                // 0xDA and 0xFA are the hard sign, 0xDC and 0xFC the soft sign in Windows-1251. A
                // Latin b is included because it has the same shape.
                const bool sign = n == 'b' || n == 0xDA || n == 0xDC || n == 0xFA || n == 0xFC;
                if (sign && Has(next_->positionFlags, kPosXHeight)) return;
            }
            Close('i', kStrokeToSmallI);
        }
    }

    // A 1 whose 7 is close: the stem-and-bar measure decides. False ends the call.
    bool OneMayBeSeven() {
        const int seven = Find('7');
        // The same limit as WithinRatio with 13: with a best distance of 1000, a 7 at 1300 is
        // measured and one at 1301 ends the rule.
        if (seven < 0 || 13 * D0() < 10 * uint32_t{cand_.distances[seven]}) return false;
        // The shape is consulted only in a number: a digit on at least one side and no letter on
        // either. Failing this still returns true, so the joins are tried.
        if (!Has(F_, kPosNarrow) && !IsLetterType(L_) && !IsLetterType(R_) && (L_ == kTypeDigit || R_ == kTypeDigit)) {
            const StemAndBar m = MeasureStemAndBar(glyph_->bitmap, w_, h_);
            if (m.ok) {
                bool promote = false;
                if (!italic_ && m.slant > m.threshold) {
                    // S, Rh and B are all ten times a pixel width. For height 30, Rh is 50. A
                    // heavy stem with S = 60 needs a widest row of 19 or more and B of at least
                    // 120; a thin one with S = 40 needs B of at least 140. With S equal to Rh
                    // nothing is promoted.
                    promote = (m.S > m.Rh && kBarHeightWeight * m.Mx >= kBarStemWeight * m.S && m.B >= 2 * m.S) ||
                              (m.S < m.Rh && 18 * m.B >= 63 * m.S);
                } else if (italic_ && m.slant > kItalicStemSlant) {
                    // The italic form differs only for thin stems, where the bar must exceed 3.33
                    // times the stem (70 / 21) instead of reaching 3.5 times (63 / 18).
                    promote = (m.S > m.Rh && kBarHeightWeight * m.Mx >= kBarStemWeight * m.S && m.B >= 2 * m.S) ||
                              (m.S < m.Rh && 21 * m.B > 70 * m.S);
                }
                if (promote) PromoteAt(Find('7'));
            }
        }
        return true;
    }

    // A stroke touching a following ')' or '<' may be one letter.
    void JoinRules() {
        if (next_ == nullptr) return;
        // A round letter broken down the middle looks like "(" and ")". The left half was read as
        // a stroke, so the bracket is looked for as its second reading.
        if (Count() >= 2 && ClassCode(id_, cand_.classes[1]) == '(' && CodeOf(next_) == ')' && GapBelowQuarterHeight()) {
            // Returns after a successful join, since next_ may then no longer stand for a separate
            // glyph.
            if (MergeWithNext({'0', 'O', 'o', 'D'}, Gap() < 2)) return;
        }
        // A K broken after its stem looks like a stroke and '<'. Within the quarter-height limit
        // the join is forced for gaps below 4, or up to a fourteenth of the typical height: 5 when
        // that is 70.
        if (next_ != nullptr && next_->separator == 0 && CodeOf(next_) == '<' && GapBelowQuarterHeight())
            MergeWithNext({'K', 'k'}, 14 * Gap() <= H_ || Gap() < 4);
    }

    // --- class rules ---------------------------------------------------------------
    void ClassRules(uint16_t code) {
        const int cls = cand_.classes[0];
        // A code the instance lacks gives -1, which cannot equal a class from the list, so such
        // comparisons simply fail.
        if (cls == ClassOf('[')) return OpenBracket();
        if (cls == ClassOf('=')) {
            // Two bars stacked in a box taller than wide are more likely the dots of a colon.
            if (w_ < h_) Close(':', kEqualsToColon);
            return;
        }
        if (cls == ClassOf(']')) return CloseBracket();
        if (cls == ClassOf('7')) return SevenMayBeOne();
        if (cls == ClassOf('Z') || cls == ClassOf('z')) return ZMayBeTwo();
        if (cls == ClassOf('W') || cls == ClassOf('w') || cls == ClassOf('M') || cls == ClassOf('m')) {
            // Left to the final stage, and the better the match, the wider the glyph must be. At
            // height 20, a distance of 3200 asks for a width of 31 or more, and one of 2900 for 37
            // or more.
            if (final_ && ((D0() > kWideVeryDoubtful && 2 * w_ > 3 * h_) ||
                           (D0() >= kWideDoubtful && D0() <= kWideVeryDoubtful && 5 * w_ > 9 * h_)))
                CutWideLetter();
            return;
        }
        if (traits_.accentedOToSix && (code == 0xD3 || code == 0xF3)) return AccentedOToSix();
        if (traits_.numeroRule && code == kNumeroSign) return Numero();
    }

    void OpenBracket() {
        // A closing bracket later in the same word confirms this one, so it stays. The search
        // stops at the first separator.
        for (const GlyphRecord* r = next_; r != nullptr && r->separator == 0; r = r->next)
            if (CodeOf(r) == ']') return;
        bool promoted = false;
        if (Has(F_, kPosNarrow)) {
            // A narrow bracket becomes t only at a word end or between letters, and only if it
            // does not reach below the line. The ratio is very loose, as the position carries the
            // decision.
            if (!Has(F_, kPosDescender) && (IsGap(next_) || (IsLetterType(L_) && IsLetterType(R_))))
                promoted = Close('t', kBracketToT);
        } else {
            promoted = Close('E', kBracketToE);
        }
        // Reached only if the bracket kept its reading: it may be the left half of a round letter
        // whose right half was read as ')'.
        if (!promoted && next_ != nullptr && CodeOf(next_) == ')' && GapBelowQuarterHeight())
            MergeWithNext({'0', 'O', 'o', 'D'}, Gap() < 2);
    }

    void CloseBracket() {
        if (Has(F_, kPosDescender)) return;
        // Unlike the search in OpenBracket, this one crosses separators, as a bracketed phrase may
        // span several words back to its opening bracket.
        for (const GlyphRecord* r = prev_; r != nullptr; r = r->prev)
            if (CodeOf(r) == '[') return;
        if (K_ == kContextDigit) {
            Close('1', kBracketToOne);
        } else if (K_ == kContextLetter) {
            // Between small letters, or second in a word after a capital as in "A]l" for "All", an
            // l need only be listed. Elsewhere in letter context it must also be close.
            if ((L_ == kTypeLower && R_ == kTypeLower) ||
                (L_ == kTypeUpper && IsGap(pp_) && (R_ == kTypeLower || IsGap(next_))))
                Listed('l');
            else
                Close('l', kBracketToL);
        } else if (K_ == kContextNone) {
            const int l = Find('l');
            const int one = Find('1');
            // Without a context to decide, the earlier of l and 1 in the list wins, provided it is
            // within 1.3 times the best distance.
            const int first = l < 0 ? one : (one < 0 ? l : std::min(l, one));
            if (WithinRatio(first, kWithin13)) PromoteAt(first);
        }
    }

    // The counterpart of OneMayBeSeven with the comparisons turned round. It asks for no digit
    // neighbour, so the shape alone decides.
    void SevenMayBeOne() {
        const int one = Find('1');
        if (one < 0) return;
        const uint32_t d1 = cand_.distances[one];
        // With a best distance of 900, a 1 at 1400 fails the first test (14000 > 11700) but passes
        // the second, since 1400 <= 1599 and 14000 < 14400.
        if (!(10 * d1 <= kWithin13 * D0() || (d1 <= kOneSmallDistance && 10 * d1 < kOneRatioWide * D0()))) return;
        const StemAndBar m = MeasureStemAndBar(glyph_->bitmap, w_, h_);
        if (!m.ok) return;
        bool promote = false;
        if (!italic_ && m.slant < m.threshold) {
            // A 1 has a bar that is short against its stem: at most twice the stem when the stem
            // is heavy, at most 3.5 times when it is thin.
            promote = (m.S > m.Rh && kBarStemWeight * m.S >= kBarHeightWeight * m.Mx && m.B <= 2 * m.S) ||
                      (m.S < m.Rh && 18 * m.B <= 63 * m.S);
        } else if (italic_ && m.slant < kItalicStemSlant) {
            promote = (m.S > m.Rh && kBarStemWeight * m.S >= kBarHeightWeight * m.Mx && m.B <= 2 * m.S) ||
                      (m.S < m.Rh && 21 * m.B < 70 * m.S);
        }
        if (promote) PromoteAt(Find('1'));
    }

    void ZMayBeTwo() {
        const int two = Find('2');
        // Both neighbours must exist as records, so a Z at either end of the line stays a Z.
        if (!WithinRatio(two, kWithin13) || prev_ == nullptr || next_ == nullptr) return;
        const bool both = L_ == kTypeDigit && R_ == kTypeDigit;
        // With a digit on one side only, the glyph two places further on the other side must exist
        // and not be a letter; otherwise this could be a mixed code or a word.
        const bool left = L_ == kTypeDigit && !IsLetterType(R_) && nn_ != nullptr && GapOrNonLetter(nn_);
        const bool right = R_ == kTypeDigit && !IsLetterType(L_) && pp_ != nullptr && GapOrNonLetter(pp_);
        if (both || left || right) PromoteAt(two);
    }

    // An accented O in a number is a 6 whose top stroke stands apart.
    void AccentedOToSix() {
        const int six = Find('6');
        if (!WithinRatio(six, kWithin13) || prev_ == nullptr || next_ == nullptr || !NumericContext()) return;
        if (glyph_->bitmap == nullptr) return;
        auto rows = AllocDriverBlock<uint16_t>(static_cast<size_t>(h_));
        if (rows == nullptr) return;
        std::fill_n(rows.get(), h_, uint16_t{0});
        RowInkCounts(glyph_->bitmap, w_, h_, rows.get());
        // One row without ink means that the accent stands clear of the letter, and the accented O
        // is kept. Only a glyph with ink in each row, from top to bottom, becomes a 6.
        for (int y = 0; y < h_; ++y)
            if (rows.get()[y] == 0) return;
        PromoteAt(six);
    }

    bool NumericContext() const {
        if (L_ == kTypeDigit && R_ == kTypeDigit) return true;
        // The number may also begin with a look-alike, such as an O or l still waiting to be read
        // as a digit. What follows must be free of letters for two places.
        if (!IsLetterType(R_) && (L_ == kTypeDigit || (IsDigitLookalike(prev_) && nn_ != nullptr)) && nn_ != nullptr &&
            GapOrNonLetter(nn_))
            return true;
        if (IsLetterType(L_)) return false;
        if (R_ != kTypeDigit && !IsDigitLookalike(next_)) return false;
        // The mirror case: digit or look-alike on the right, no letter on the left, and a record
        // two places back that is not a letter.
        return pp_ != nullptr && GapOrNonLetter(pp_);
    }

    // The numero sign stands before a number; before a letter it is its second reading.
    void Numero() {
        if (Count() < 2) return;
        // At the end of the line no number can follow, so the second reading is taken without a
        // distance test.
        if (next_ == nullptr) {
            PromoteCandidate(cand_, 1);
            return;
        }
        const uint16_t n = CodeOf(next_);
        if (IsDigitCode(n)) return;
        // Small a is outside the range, so it is handled like a symbol: the sign then stays only
        // if a digit comes after it.
        const bool letter = (n >= 'A' && n <= 'Z') || (n >= 'b' && n <= 'z') || n >= kFirstCyrillicLetter ||
                            n == kCapitalYo || n == kSmallYo;
        // The look one place further keeps the sign when a space separates it from its number:
        // next_ is the separator and nn_ the digit.
        if (letter || !IsDigitCode(CodeOf(nn_))) PromoteCandidate(cand_, 1);
    }

    // --- the wide-letter cut -------------------------------------------------------
    void CutWideLetter() {
        if (glyph_->bitmap == nullptr) return;
        // Keeps cuts away from the edges so that no sliver is split off. With a typical width of
        // 20 and a glyph 50 wide, columns 8 to 41 are examined.
        const int margin = 2 * W_ / 5;
        if (!(margin < w_ - margin)) return;
        auto counts = AllocDriverBlock<uint16_t>(static_cast<size_t>(w_));
        auto extents = AllocDriverBlock<uint16_t>(static_cast<size_t>(w_));
        if (counts == nullptr || extents == nullptr) return;
        std::fill_n(counts.get(), w_, uint16_t{0});
        std::fill_n(extents.get(), w_, uint16_t{0});
        ColumnInkCounts(glyph_->bitmap, w_, h_, counts.get());
        ColumnInkExtents(glyph_->bitmap, w_, h_, extents.get());
        // Scores how sharply a column differs from the columns on both sides, relative to its own
        // value. With 2 at x and 10 and 12 beside it, q = |22 - 4| / 2 = 9 and the score is 81.
        auto measure = [&](const uint16_t* v, int x, int reach) -> int32_t {
            // Also guards the division. Since the margin of 2/5 of the typical width is never less
            // than the reach, the scanned columns stay in bounds and the fixed score goes to blank
            // columns.
            if (x - reach < 0 || x + reach >= w_ || v[x] == 0) return kOutsideMeasure;
            const int32_t q = std::abs(int32_t{v[x - reach]} + v[x + reach] - 2 * int32_t{v[x]}) / v[x];
            return q * q;
        };
        std::vector<int32_t> e, n;
        int32_t eMax = 0, nMax = 0;
        for (int x = margin; x < w_ - margin; ++x) {
            e.push_back(measure(extents.get(), x, W_ / 3));
            n.push_back(measure(counts.get(), x, W_ / 6));
            eMax = std::max(eMax, e.back());
            nMax = std::max(nMax, n.back());
        }
        // A cut must come within about a fifth of the best score in both profiles, so the limits
        // adapt to each glyph. With maxima of 100 and 50 they are 80 and 40.
        const int32_t a = eMax * 4 / 5;
        const int32_t b = nMax * 4 / 5;
        std::vector<int> cuts;
        for (int x = margin; x < w_ - margin; ++x) {
            const int32_t ex = e[static_cast<size_t>(x - margin)], nx = n[static_cast<size_t>(x - margin)];
            if ((ex >= a && nx >= b) || (3 * ex >= 4 * a && 2 * nx >= b && (cuts.empty() || x > cuts.back() + 5)))
                cuts.push_back(x);
        }
        // No candidate column, or too many, means that the profile shows no clear joint; the glyph
        // is then left untouched.
        if (cuts.empty() || static_cast<int>(cuts.size()) > kMaxCuts) return;

        GlyphRecord* line = glyph_->parent;
        const int16_t left = glyph_->left;
        int from = 0;
        for (const int cut : cuts) {
            // Neighbouring pieces share the cut column. With left edge 100 and cuts at 12 and 25,
            // the boxes run 100 to 112, 112 to 125, and 125 to the old right edge.
            base::Rect16 box{static_cast<int16_t>(left + from), glyph_->top, static_cast<int16_t>(left + cut), glyph_->bottom};
            uint8_t* bitmap = CropGlyphColumns(glyph_->bitmap, box, w_, h_, from, cut);
            if (bitmap == nullptr) break;
            // Reads glyph_->prev afresh instead of the stored prev_, so that each piece is placed
            // directly before the glyph and the pieces stay in reading order.
            GlyphRecord* piece = InsertGlyphRecord(list_, line, glyph_->prev, glyph_, box, glyph_->auxValue);
            if (piece == nullptr) {
                // The crop belongs to this function until it is stored in a record, so it has to
                // be released when no record could be made.
                DriverFree(bitmap);
                break;
            }
            piece->bitmap = bitmap;
            Reclassify(*piece);
            // Moves on only after a piece is complete. If a later step fails, the glyph keeps all
            // columns from the last finished cut.
            from = cut;
        }
        if (from == 0) return;
        // The glyph keeps the columns from the last cut on.
        base::Rect16 box{static_cast<int16_t>(left + from), glyph_->top, glyph_->right, glyph_->bottom};
        uint8_t* rest = CropGlyphColumns(glyph_->bitmap, box, w_, h_, from, w_ - 1);
        if (rest == nullptr) return;
        // The old bitmap is the source of the crop above and can be released only now. w_ and h_
        // still describe the uncut glyph, which is harmless as no rule runs after this.
        DriverFree(glyph_->bitmap);
        glyph_->bitmap = rest;
        glyph_->left = box.left;
        glyph_->top = box.top;
        glyph_->bottom = box.bottom;
        Reclassify(*glyph_);
    }

    // Refreshes what depends on the shape after a cut: candidates, position flags and ink count.
    // The request table is taken over from the caller's mask.
    void Reclassify(GlyphRecord& r) {
        const ClassMask letters{7, mask_.requestTable, 7};
        ClassifyGlyphRecord(context_, r, W_, H_, letters);
        // prev_ and next_ are the neighbours from before the cut, so all pieces are placed against
        // the same two records, not against each other.
        r.positionFlags = ComputeGlyphPositionFlags(id_, r.Box(), prev_, next_, context_.baseline, W_, H_, 0);
        r.flagsSource = r.positionFlags != 0 ? kMeasuredSource : 0;
        // One byte per pixel with no row padding; the product is formed in 64 bits.
        const int64_t bytes = int64_t{r.right - r.left + 1} * (std::abs(r.top - r.bottom) + 1);
        int32_t ink = 0;
        // A zero byte is ink. A record without a bitmap gets a count of 0.
        for (int64_t i = 0; i < bytes && r.bitmap != nullptr; ++i) ink += r.bitmap[i] == 0;
        r.inkCount = ink;
    }

    const ConfusableRuleTraits& traits_;
    AlphabeticLineContext& context_;
    GlyphList& list_;
    GlyphRecord* glyph_;
    CandidateList& cand_;
    InstanceId id_;
    const ClassTableData& tables_;
    uint8_t K_;
    uint16_t F_;
    // Neighbour types as the caller determined them; 0 stands for none.
    uint8_t L_, R_;
    // Typical glyph height and width handed in by the caller, not the size of this glyph, which is
    // h_ and w_.
    uint16_t H_, W_;
    bool italic_;
    bool skippedLeft_;
    // A reference, like the traits, context and list, so the object must not outlive the call that
    // made it.
    const ClassMask& mask_;
    bool final_;
    GlyphRecord* prev_;
    GlyphRecord* next_;
    GlyphRecord* pp_;
    GlyphRecord* nn_;
    int w_, h_;
};

}  // namespace

// Digits' look-alikes of the Central European instance: l o I O 0 1 Ó ó (Windows-1250).
const ConfusableRuleTraits kCentralEuropeanConfusableRules{InstanceId::kEeu, "loIO01\xD3\xF3", true, false, false};
// Without a look-alike list, IsDigitLookalike is false for each glyph, and only real digits make a
// numeric context.
const ConfusableRuleTraits kCyrillicConfusableRules{InstanceId::kRu, nullptr, false, true, true};
// All three switches are off, so this instance uses just the shared rules.
const ConfusableRuleTraits kTurkishConfusableRules{InstanceId::kTr, nullptr, false, false, false};

// Measures the mean row width of the stem (S) and of the top bar (B), the widest row (Mx) and the
// lean of the stem. S and B are ten times the pixel width to keep one decimal in integers. ok
// stays false on missing input or memory, or when no bar is found, and callers must then keep the
// reading.
StemAndBar MeasureStemAndBar(const uint8_t* bitmap, int width, int height) {
    StemAndBar m;
    if (bitmap == nullptr || width <= 0 || height <= 0) return m;
    // The stem is at first the lower two thirds: 20 rows of 30. A height of 1 gives 0 and ends the
    // measure.
    int J = 2 * height / 3;
    if (J == 0) return m;
    auto block = AllocDriverBlock<uint16_t>(static_cast<size_t>(height));
    if (block == nullptr) return m;
    const uint16_t* rows = block.get();
    std::fill_n(block.get(), height, uint16_t{0});
    RowInkCounts(bitmap, width, height, block.get());
    int64_t stem = 0;
    for (int i = 0; i < J; ++i) {
        // From half height on, a row at least three times as wide as the one beneath it is the
        // start of the bar. At height 30, with 4 in row 15 and 12 in row 16, J becomes 15. Leaving
        // before the sum keeps S the mean of exactly J rows.
        if (i >= height / 2 && i + 1 < height && rows[i + 1] >= 3 * rows[i]) {
            J = i;
            break;
        }
        stem += rows[i];
    }
    for (int i = 0; i < height; ++i) m.Mx = std::max<int32_t>(m.Mx, rows[i]);
    if (J == 0) return m;
    // For example, 84 ink pixels over 20 rows give 42, a mean of 4.2.
    m.S = static_cast<int32_t>(stem * 10 / J);
    // Ten times a sixth of the height, the border between heavy and thin stems on the same scale
    // as S: 50 at height 30, that is 5 pixels.
    m.Rh = 5 * height / 3;
    int32_t up = 0;
    // Rows start at the bottom, so passing a reduced height measures the stem alone and keeps the
    // bar from distorting the lean.
    MeasureGlyphSlant(bitmap, width, std::min(height, J + 1), m.slant, up);
    m.threshold = up < 20 ? 120 : 70;
    // The bar: from the top down, starting at a row not much narrower than the one below.
    bool started = false;
    int64_t barSum = 0;
    int barRows = 0;
    for (int i = height - 1; i >= 0; --i) {
        const int32_t below = i > 0 ? rows[i - 1] : 0;
        // Skips thin rows at the top edge. With S = 42 the row below may be up to 16 pixels wider
        // (160 <= 168); at 17 the bar has not begun yet.
        if (!started && rows[i] > 3 && 10 * (below - rows[i]) <= 4 * m.S) started = true;
        if (started) {
            barSum += rows[i];
            ++barRows;
        }
        // Walked rows end the walk at a row wider than the one below, bar or not.
        if (10 * (rows[i] - below) >= m.S || i <= J) break;
    }
    if (barRows == 0) return m;
    // On the same tenfold scale as S, so that callers can compare the two directly.
    m.B = static_cast<int32_t>(barSum * 10 / barRows);
    m.ok = true;
    return m;
}

void NewerConfusableGlyphRules(const ConfusableRuleTraits& traits, AlphabeticLineContext& context, GlyphList& list,
                               GlyphRecord* glyph, CandidateList& candidates, uint8_t contextKind, uint16_t flags,
                               uint8_t leftType, uint8_t rightType, uint16_t typicalHeight, uint16_t typicalWidth,
                               uint8_t italic, uint8_t skippedLeft, const ClassMask& mask, uint8_t finalStage) {
    // Has to come before the Rules object is built, as its constructor reads through the glyph
    // pointer. Separators have no reading to change.
    if (glyph == nullptr || glyph->separator != 0) return;
    Rules rules(traits, context, list, glyph, candidates, contextKind, flags, leftType, rightType, typicalHeight,
                typicalWidth, italic, skippedLeft, mask, finalStage);
    rules.Run();
}

}  // namespace lexiscope::alphabetic
