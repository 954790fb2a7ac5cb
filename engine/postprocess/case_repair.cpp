// Letter case and look-alike repair of recognised lines (read line ->
// [repair] -> result). The CJK classifiers read Latin letters, digits and
// punctuation from shape alone, so 0 o O and the ideographic full stop, 1 l I
// and '|', S and 5, g and 9, and letters whose two cases share one shape are
// re-decided here from the neighbours and from the character's height against
// the line's reference capital height. Latin lines of French, German, Italian
// and Spanish get a small pass of their own.
//
//   ReferenceCapitalHeight     the height the size tests compare with
//   RepairCaseAndLookalikes    the Chinese, Japanese and Korean rule sets
//   RepairLatinLookalikes      letters and digits between letters
//
// Notes:
//  1. Upright: the reading was not quarter-turned (order code 0 or 2) or the
//     character came from the alphabetic reading. A quarter-turned
//     character's width plays the part of its height.
//  2. Tall: 10 x reference < 12 x height. Case step: a case look-alike
//     letter becomes upper case when tall (always when quarter-turned) and
//     lower case otherwise.
//  3. Prev and next are the direct neighbours' codes (0 at the ends); "prev
//     through" skips . / , - and "next through" skips every code of
//     0oO1lI./,- to reach a deciding neighbour.
//  4. Every change of the CJK rules is made with PromoteCandidateCode at the
//     front; the Latin pass overwrites the first code.
#include <cstdlib>
#include <cstring>

#include "engine/postprocess/char_predicates.h"
#include "engine/postprocess/line_repair.h"

namespace lexiscope::postprocess {

using layout::LayoutNode;

namespace {

// The ten look-alikes: letters and digits first, the four punctuation marks last.
constexpr char kLookalikeSet[] = "0oO1lI./,-";
constexpr char kPunctuationLookalikes[] = "./,-";
// Letters whose two cases share one shape.
constexpr char kCaseLookalikes[] = "CIJKOPSUVWXZcijkopsuvwxz";
// Case look-alikes the reference height does not measure.
constexpr char kUnmeasured[] = "COSUVWXZcosuvwxz";
// Small letters that reach the capital height.
constexpr char kAscenderSmall[] = "bdghkpq";

// Per-code-page codes of the rules (lead byte low).
constexpr uint16_t kBig5RightDoubleQuote = 0xA8A1, kGbRightDoubleQuote = 0xB1A1;
constexpr uint16_t kGbLeftDoubleQuote = 0xB0A1;
constexpr uint16_t kBig5ReversedPrime = 0xABA1, kGbFullGrave = 0xE0A3;
constexpr uint16_t kBig5Ten = 0x51A4, kGbTen = 0xAECA;
constexpr uint16_t kBig5Ke = 0xB5C6;  // け
constexpr uint16_t kBig5RomanOne = 0xB9A2, kGbRomanOne = 0xF1A2;
constexpr uint16_t kBig5RomanFive = 0xBDA2, kGbRomanFive = 0xF5A2;
constexpr uint16_t kBig5FullCaret = 0x73A1;
constexpr uint16_t kBig5TurnedRight = 0x60A1, kGbTurnedRight = 0xE1A6;
constexpr uint16_t kBig5TurnedLeft = 0x5FA1, kGbArc = 0xD0A1;
constexpr uint16_t kBig5CornerOpen = 0x75A1, kBig5CornerClose = 0x76A1;
constexpr uint16_t kBig5TurnedCornerOpen = 0x77A1, kBig5TurnedCornerClose = 0x78A1;
constexpr uint16_t kGbLiao = 0xCBC1;  // 了
constexpr uint16_t kKscTurnedRight = 0xD3A1, kKscTurnedLeft = 0xD2A1;
// Class flag of a reading that admits Latin capitals.
constexpr uint32_t kClassFlagLatinCapitals = 0x40;
// A double-byte character at least this many rows high (top - bottom) counts
// for the reference height.
constexpr int kMinLargeCharSpan = 20;
// Bottom edges closer than this count as one baseline in the P/p rule.
constexpr int kSameBottomPixels = 6;

bool In(const char* set, uint16_t code) {
    return code != 0 && code < 128 && std::strchr(set, static_cast<char>(code)) != nullptr;
}
bool IsUpper(uint16_t c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(uint16_t c) { return c >= 'a' && c <= 'z'; }
bool IsSingle(uint16_t c) { return c < 256; }
bool IsDouble(uint16_t c) { return c >= 256; }
uint16_t ToUpper(uint16_t c) { return IsLower(c) ? static_cast<uint16_t>(c - 'a' + 'A') : c; }
uint16_t ToLower(uint16_t c) { return IsUpper(c) ? static_cast<uint16_t>(c - 'A' + 'a') : c; }

uint16_t Code(const LayoutNode* n) { return n == nullptr ? 0 : n->cand[layout::kCandCodeSlot]; }
int Width(const LayoutNode* n) { return n->box.right - n->box.left + 1; }
int Height(const LayoutNode* n) { return n->box.top - n->box.bottom + 1; }

bool Upright(const LayoutNode* ch, int orderCode) {
    return orderCode == 0 || orderCode == 2 || ch->direction == kDirectionFromAlphabetic;
}

// The state one character's rules read.
struct CharView {
    LayoutNode* ch;
    int language;
    int orderCode;
    uint32_t classFlags;
    int reference;
    const CjkCodes* codes;
    uint16_t code, prev, next, prevThrough, nextThrough;
    bool upright;
    int height, width;  // as the size tests see them: exchanged when quarter-turned

    bool Tall() const { return 10 * reference < 12 * height; }
    uint16_t CaseStep(uint16_t c) const {
        if (!In(kCaseLookalikes, c)) return c;
        if (!upright) return ToUpper(c);
        return Tall() ? ToUpper(c) : ToLower(c);
    }
    bool IsNumeral(uint16_t c) const {
        for (uint16_t n : codes->numerals)
            if (c == n) return true;
        return false;
    }
    void Set(uint16_t c) {
        if (c != Code(ch)) PromoteCandidateCode(ch, c, 0);
        code = c;
    }
};

CharView ViewOf(LayoutNode* ch, int language, int orderCode, uint32_t classFlags, int reference) {
    CharView v{};
    v.ch = ch;
    v.language = language;
    v.orderCode = orderCode;
    v.classFlags = classFlags;
    v.reference = reference;
    v.codes = &CjkCodesOf(language);
    v.code = Code(ch);
    v.prev = Code(ch->prev);
    v.next = Code(ch->next);
    for (const LayoutNode* p = ch->prev; p != nullptr; p = p->prev)
        if (!In(kPunctuationLookalikes, Code(p))) {
            v.prevThrough = Code(p);
            break;
        }
    for (const LayoutNode* n = ch->next; n != nullptr; n = n->next)
        if (!In(kLookalikeSet, Code(n))) {
            v.nextThrough = Code(n);
            break;
        }
    const uint16_t stopper = language == base::kLanguageKorean ? v.codes->fullStop : v.codes->zeroCircle;
    if (v.prevThrough == stopper) v.nextThrough = 0;
    v.upright = Upright(ch, orderCode);
    v.height = v.upright ? Height(ch) : Width(ch);
    v.width = v.upright ? Width(ch) : Height(ch);
    return v;
}

// ---------------------------------------------------------------- shared rules

// Zero rule: '0' 'O' 'o', the full stop and the zero circle.
void ZeroRule(CharView& v) {
    const bool chinese = v.language == base::kLanguageTraditionalChinese || v.language == base::kLanguageSimplifiedChinese;
    const bool korean = v.language == base::kLanguageKorean;
    const int h = v.height, w = v.width, r = v.reference;
    uint16_t result = v.code;
    if (chinese && 2 * h < r && 2 * w < r) {
        result = v.codes->fullStop;
    } else if (IsAsciiDigit(v.prevThrough) || IsAsciiDigit(v.nextThrough)) {
        const bool highEnough = chinese ? !(3 * h <= r) : korean ? 3 * h > r : 2 * h > r;
        if (highEnough) result = '0';
    } else if (IsSingle(v.prevThrough) && IsSingle(v.nextThrough)) {
        // Both single-byte and no digit: a letter O (Japanese: when not small).
        if (v.language != base::kLanguageJapanese || 2 * h > r) result = 'O';
    } else if (IsSingle(v.prevThrough) && v.prevThrough != 0) {
        // A single-byte code before, a double-byte one after: the code stays.
    } else if (IsSingle(v.nextThrough) && v.nextThrough != 0 && v.nextThrough != '%') {
        // A single-byte code after: the code stays.
    } else if (korean) {
        // No circle in KSC5601 lines: an upright tall narrow one is a zero.
        if (v.Tall() && 12 * w < 10 * h) result = '0';
    } else if (v.Tall()) {
        if (v.IsNumeral(v.prevThrough) || v.IsNumeral(v.nextThrough)) result = v.codes->zeroCircle;
        else result = 12 * w < 10 * h ? '0' : v.codes->zeroCircle;
    } else {
        result = v.codes->fullStop;
    }
    v.Set(result);
    v.Set(v.CaseStep(v.code));
}

// 'I' 'l' between digits, double-byte characters or marks become '1'.
void OneRule(CharView& v) {
    const uint16_t p = v.prevThrough, n = v.nextThrough;
    const bool one = IsAsciiDigit(p) || IsAsciiDigit(n) || ((p == 0 || IsDouble(p)) && (IsDouble(n) || n == '%')) ||
                     (IsDouble(p) && (n == 0 || IsDouble(n))) ||
                     (IsSingle(p) && IsSingle(n) && IsSingleByteNonAlnum(p) && IsSingleByteNonAlnum(n));
    if (one) v.Set('1');
}

// '|' read for 1, I or l.
void BarRule(CharView& v) {
    LayoutNode* ch = v.ch;
    if (IsAsciiDigit(v.prev & 0xFF) || IsAsciiDigit(v.next & 0xFF)) return v.Set('1');
    if (IsUpper(v.prev)) return v.Set(IsUpper(v.next) ? 'I' : IsLower(v.next) ? 'l' : '1');
    if (IsLower(v.prev)) return v.Set('l');
    if (ch->prev == nullptr && ch->next == nullptr) PromoteCandidateCode(ch, 'l', 0);
    const int count = ch->candCount < layout::kMaxCandidates ? ch->candCount : layout::kMaxCandidates;
    for (int k = 0; k < count; ++k) {
        const uint16_t c = ch->cand[layout::kCandCodeSlot + k];
        if (c == '1' || c == 'I' || c == 'l') {
            ch->cand[layout::kCandCodeSlot + k] = ch->cand[layout::kCandCodeSlot];
            ch->cand[layout::kCandCodeSlot] = c;
            v.code = c;
            return;
        }
    }
    v.Set('1');
}

// Full-width comma beside a double-byte character (Japanese, Korean).
void CommaRuleByNeighbour(CharView& v) { v.Set(IsDouble(v.prev) || IsDouble(v.next) ? v.codes->fullComma : ','); }

// 一 between single-byte characters: '.' when wide, '-' otherwise.
void OneStrokeRule(CharView& v) {
    if (!IsSingle(v.prev) || !IsSingle(v.next) || (v.ch->prev == nullptr && v.ch->next == nullptr)) return;
    v.Set(10 * Width(v.ch) > 15 * Height(v.ch) ? '.' : '-');
}

// Letters whose cases share one shape: upper case when tall.
void CaseBySize(CharView& v) { v.Set(v.Tall() ? ToUpper(v.code) : ToLower(v.code)); }

// ---------------------------------------------------------------- Chinese

void ChineseDot(CharView& v) {
    if (IsDouble(v.prev) && (v.next == 0 || IsDouble(v.next)) && !(v.IsNumeral(v.prev) && v.IsNumeral(v.next)))
        return v.Set(v.codes->fullStop);
    v.Set(Width(v.ch) - 1 < 2 * Height(v.ch) ? '.' : '-');
}

void ChineseNine(CharView& v) {
    if (IsSingle(v.prev)) {
        if (IsAsciiLetter(v.prev) && IsAsciiLetter(v.next)) return v.Set('g');
        if (IsAsciiDigit(v.prev) && IsAsciiDigit(v.next)) return v.Set('9');
    }
    if ((IsDouble(v.next) && v.prev == '.') || (IsDouble(v.prev) && v.next == '.')) v.Set('9');
}

void ChineseFive(CharView& v) {
    auto fullStopTest = [&]() {
        if ((IsDouble(v.next) && v.prev == '.') || (IsDouble(v.prev) && v.next == '.')) v.Set('5');
        else v.Set(v.CaseStep(v.code));
    };
    if (IsDouble(v.prev)) return fullStopTest();
    if (IsAsciiLetter(v.prev) || IsAsciiLetter(v.next) || IsDouble(v.next)) {
        if (IsAsciiDigit(v.prev) || IsAsciiDigit(v.next) || IsDouble(v.next)) return fullStopTest();
        return v.Set(v.CaseStep(v.code));
    }
    if (v.Tall()) v.Set('5');
}

void ChineseCase(CharView& v) {
    if (!v.upright) return v.Set(ToUpper(v.code));
    if ((v.code == 'C' || v.code == 'c') && v.prev == '(' && v.next == ')') return v.Set('C');
    v.Set(v.CaseStep(v.code));
}

// P or p by the bottom edge of a letter beside it.
void ChineseP(CharView& v) {
    if (!v.upright) return v.Set('P');
    auto usable = [&](const LayoutNode* n) {
        const uint16_t c = Code(n);
        return n != nullptr && IsAsciiLetter(c) && c != 'p' && c != 'P' && 10 * Height(n) > 6 * v.reference;
    };
    const LayoutNode* nb = usable(v.ch->prev) ? v.ch->prev : usable(v.ch->next) ? v.ch->next : nullptr;
    if (nb == nullptr) return;
    const uint16_t c = Code(nb);
    if (std::abs(nb->box.bottom - v.ch->box.bottom) < kSameBottomPixels)
        return v.Set(c == 'g' || c == 'q' || c == 'y' || c == 'Q' ? 'p' : 'P');
    v.Set(nb->box.bottom < v.ch->box.bottom ? 'P' : 'p');
}

void ChineseR(CharView& v) {
    if (v.language != base::kLanguageSimplifiedChinese) return;
    if ((IsDouble(v.prev) && (IsDouble(v.next) || IsSingleByteNonAlnum(v.next))) ||
        ((v.prev == 0 || IsSingleByteNonAlnum(v.prev)) && IsDouble(v.next)))
        v.Set(kGbLiao);
}

void ChineseComma(CharView& v) {
    if (IsDouble(v.prev) || IsDouble(v.next)) return v.Set(v.codes->fullComma);
    PromoteCandidateCode(v.ch, ',', 0);
    v.code = ',';
    const LayoutNode* p = v.ch->prev;
    if (p == nullptr) return;
    if ((Code(p) == '\'' && p->box.bottom < v.ch->box.top) || p->box.top < v.ch->box.top) v.Set('\'');
}

void ChineseDash(CharView& v) {
    const LayoutNode* ch = v.ch;
    const int r = v.reference;
    if (IsDouble(v.prev) || IsDouble(v.next)) {
        if (10 * Width(ch) > 7 * r) return v.Set(v.codes->one);
        const LayoutNode* n = ch->next;
        if (v.language == base::kLanguageSimplifiedChinese && 2 * Width(ch) < r && 2 * Height(ch) < r && IsDouble(v.next) &&
            n != nullptr && 10 * Height(n) > 7 * r && 2 * ch->box.bottom > n->box.top + n->box.bottom)
            v.Set(kGbLeftDoubleQuote);
        return;
    }
    if (v.prev == '(' && v.next == ')' && 10 * Width(ch) > 7 * r) return v.Set(v.codes->one);
    if (v.prev == 0 || In("~\"'-.^_`", v.prev)) return v.Set('-');
    const LayoutNode* p = ch->prev;
    const int bottoms = std::abs(ch->box.bottom - p->box.bottom);
    const int toMiddle = std::abs(2 * ch->box.top - (p->box.top + p->box.bottom));  // twice the distance
    v.Set(2 * bottoms < toMiddle ? '_' : '-');
}

void ChineseRules(CharView& v) {
    const bool big5 = v.language == base::kLanguageTraditionalChinese;
    const uint16_t c = v.code;
    if (c == '0' || c == 'O' || c == 'o' || c == v.codes->fullStop || c == v.codes->zeroCircle) return ZeroRule(v);
    if (c == '.') return ChineseDot(v);
    if (c == '9' || c == 'g') return ChineseNine(v);
    if (c == 'S' || c == 's' || c == '5') return ChineseFive(v);
    if (In("CUVWZcuvwz", c)) return ChineseCase(v);
    if (c == 'I' || c == 'l') return OneRule(v);
    if (c == 'P' || c == 'p') return ChineseP(v);
    if (c == 'r') return ChineseR(v);
    if (c == '\'' || c == ',' || c == v.codes->fullComma) return ChineseComma(v);
    if (c == '-' || c == '_' || c == v.codes->one) return ChineseDash(v);
    if (c == '"') {
        if (!(IsSingle(v.prev) && IsSingle(v.next))) v.Set(big5 ? kBig5RightDoubleQuote : kGbRightDoubleQuote);
        return;
    }
    if (c == '`' || c == (big5 ? kBig5ReversedPrime : kGbFullGrave)) return v.Set(v.codes->enumComma);
    if (c == '+') {
        if (v.Tall()) v.Set(big5 ? kBig5Ten : kGbTen);
        return;
    }
    if (c == '|') return BarRule(v);
    if (big5 && c == kBig5Ke) {
        if (!(IsDouble(v.prev) && IsDouble(v.next))) v.Set('i');
        return;
    }
    if (c == (big5 ? kBig5RomanOne : kGbRomanOne)) return v.Set('I');
    if (c == (big5 ? kBig5RomanFive : kGbRomanFive)) return v.Set('V');
    if (c == '^' || (big5 && c == kBig5FullCaret)) {
        if ((v.orderCode == 0 || v.orderCode == 2) && (v.classFlags & kClassFlagLatinCapitals) != 0) v.Set('A');
        return;
    }
    if (v.orderCode == 1 || v.orderCode == 3) {
        if (c == ')') return v.Set(big5 ? kBig5TurnedRight : kGbTurnedRight);
        if (c == '(') return v.Set(big5 ? kBig5TurnedLeft : kGbArc);
        if (big5 && c == kBig5CornerOpen) return v.Set(kBig5TurnedCornerOpen);
        if (big5 && c == kBig5CornerClose) return v.Set(kBig5TurnedCornerClose);
    }
}

// ---------------------------------------------------------------- Japanese and Korean

void JapaneseOrKoreanRules(CharView& v) {
    const uint16_t c = v.code;
    if (c == ',' || c == v.codes->fullComma) return CommaRuleByNeighbour(v);
    if (c == '0' || c == 'O' || c == 'o' || c == v.codes->fullStop || c == v.codes->zeroCircle) return ZeroRule(v);
    if (In("CUVWZcuvwz", c)) return CaseBySize(v);
    if (c == 'I' || c == 'l') return OneRule(v);
    if (c == '`') return v.Set(v.codes->enumComma);
    if (c == '|') return BarRule(v);
    if (c == v.codes->one) return OneStrokeRule(v);
    if (v.language == base::kLanguageKorean && (v.orderCode == 1 || v.orderCode == 3)) {
        if (c == ')') return v.Set(kKscTurnedRight);
        if (c == '(') return v.Set(kKscTurnedLeft);
    }
}

}  // namespace

int ReferenceCapitalHeight(const LayoutNode* line, int orderCode) {
    const int lineHeight = line->box.top - line->box.bottom + 1;
    int capital = 0;
    int64_t largeSum = 0, largeCount = 0, smallSum = 0, smallCount = 0;
    for (const LayoutNode* ch = line->firstChild; ch != nullptr; ch = ch->next) {
        const uint16_t c = Code(ch);
        if (In(kUnmeasured, c)) continue;
        const bool upright = Upright(ch, orderCode);
        const bool capitalLike = (IsUpper(c) && c != 'I' && c != 'J' && c != 'Q') || In(kAscenderSmall, c);
        if (upright && capitalLike && (IsAsciiLetter(Code(ch->prev)) || IsAsciiLetter(Code(ch->next)))) {
            if (Height(ch) > capital) capital = Height(ch);
        } else if (IsDouble(c) && Width(ch) < 2 * Height(ch) && ch->box.top - ch->box.bottom >= kMinLargeCharSpan) {
            largeSum += Height(ch);
            ++largeCount;
        } else if (upright && IsLower(c) && !In("ijlt", c) && !In(kAscenderSmall, c)) {
            smallSum += Height(ch);
            ++smallCount;
        }
    }
    if (capital > 0) return capital;
    if (largeCount > 0) return static_cast<int>(largeSum * 9 / 10 / largeCount);
    if (smallCount > 0) return static_cast<int>(smallSum * 15 / 10 / smallCount);
    return lineHeight;
}

void RepairCaseAndLookalikes(int language, LayoutNode* line, int orderCode, uint32_t classFlags) {
    if (line == nullptr || language < base::kLanguageTraditionalChinese || language > base::kLanguageKorean) return;
    const int reference = ReferenceCapitalHeight(line, orderCode);
    for (LayoutNode* ch = line->firstChild; ch != nullptr; ch = ch->next) {
        CharView v = ViewOf(ch, language, orderCode, classFlags, reference);
        if (language == base::kLanguageJapanese || language == base::kLanguageKorean) JapaneseOrKoreanRules(v);
        else ChineseRules(v);
    }
}

void RepairLatinLookalikes(LayoutNode* line) {
    if (line == nullptr) return;
    for (LayoutNode* ch = line->firstChild; ch != nullptr; ch = ch->next) {
        if (ch->prev == nullptr || ch->next == nullptr) continue;
        uint16_t& code = ch->cand[layout::kCandCodeSlot];
        const uint16_t prev = Code(ch->prev), next = Code(ch->next);
        if (IsAsciiLetter(prev) && IsLower(next) && IsUpper(code)) code = ToLower(code);
        if (IsAsciiLetter(prev) && IsAsciiLetter(next)) {
            if (code == '0') code = IsUpper(prev) && IsUpper(next) ? 'O' : 'o';
            else if (code == '1') code = 'l';
        }
    }
}

}  // namespace lexiscope::postprocess
