// Script classes of engine character codes, and the test whether a line the
// CJK recogniser read looks like Latin text and deserves a second, alphabetic
// reading (dispatch: lines -> CJK reading -> maybe alphabetic reading).

#include "engine/api/char_classes.h"

#include <algorithm>

#include "engine/base/languages.h"
#include "engine/postprocess/char_predicates.h"

namespace lexiscope::api {

using layout::LayoutNode;
namespace pp = postprocess;

namespace {

// Ratios of LineMayBeLatin in fixed point: 100,000 stands for 1.
constexpr int64_t kRatioOne = 100000;
// A CJK glyph counts towards the mean height when its width / height ratio is below 3.
constexpr int64_t kMaxCjkRatio = 3 * kRatioOne;
// Mean ratio from which the line's glyphs are taken as wide (1.15).
constexpr int64_t kWideLineRatio = 115000;
// Width thresholds of an over-wide character (ratio x 100,000).
constexpr int64_t kWideThresholdJapaneseWideLine = 220000;
constexpr int64_t kWideThresholdWideLine = 170000;
constexpr int64_t kWideThresholdJapanese = 120000;
constexpr int64_t kWideThresholdOther = 130000;
// Japanese over-wide characters also need a first score of at least this.
constexpr uint16_t kJapaneseWideMinScore = 1600;

bool Flag(bool (*test)(uint16_t, pp::CharClassFlags&), uint16_t code) {
    pp::CharClassFlags flags = 0;
    return test(code, flags);
}

uint16_t CodeOf(const LayoutNode* ch) { return ch->cand[layout::kCandCodeSlot]; }
uint16_t FirstScore(const LayoutNode* ch) { return ch->cand[layout::kCandScoreSlot]; }
int Height(const LayoutNode* ch) { return ch->box.top - ch->box.bottom + 1; }
int Width(const LayoutNode* ch) { return ch->box.right - ch->box.left + 1; }
// Gap from a to the following b along the line, not below 0.
int GapBetween(const LayoutNode* a, const LayoutNode* b) { return std::max(0, b->box.left - a->box.right); }

bool IsLetterOrDigit(uint16_t code) { return pp::IsAsciiLetter(code) || pp::IsAsciiDigit(code); }
bool IsDigitMark(uint16_t code) { return code == '/' || code == '\\' || code == '[' || code == ']'; }

// What the letter-and-digit walk learns of the line.
struct LatinSigns {
    bool latin = false;  // reason 1 found
    int letterDigitCount = 0;
    int lastLetterDigitHeight = 0;
    // The first letter or digit when it stands at a line end.
    bool firstAtLineEnd = false;
    int firstEndGap = 0;
    bool firstTouchesImageEdge = false;
};

LatinSigns WalkLettersAndDigits(const LayoutNode* line, int imageWidth) {
    LatinSigns signs;
    int digitScore = 0;
    bool seenFirst = false;
    for (const LayoutNode* ch = line->firstChild; ch; ch = ch->next) {
        const uint16_t code = CodeOf(ch);
        if (!IsLetterOrDigit(code)) continue;
        const LayoutNode* prev = ch->prev;
        const LayoutNode* next = ch->next;

        if (pp::IsAsciiDigit(code)) {
            digitScore += 1;
            if (prev && IsDigitMark(CodeOf(prev))) digitScore += 1;
            if (next && IsDigitMark(CodeOf(next))) digitScore += 1;
            if (code == '1' && next && CodeOf(next) == '.') digitScore += 1;
            if (digitScore >= 2) signs.latin = true;
        } else if (!prev || !pp::IsAsciiLetter(CodeOf(prev))) {
            // A letter run: 'L' or 't' opening the line counts double.
            int run = (!prev && (code == 'L' || code == 't')) ? 2 : 1;
            for (const LayoutNode* n = next; n && pp::IsAsciiLetter(CodeOf(n)); n = n->next) ++run;
            if (run >= 2) signs.latin = true;
        }
        if ((next && IsLetterOrDigit(CodeOf(next))) ||
            (next && next->next && IsLetterOrDigit(CodeOf(next->next)))) {
            signs.latin = true;
        }
        if (signs.latin) return signs;

        if (!seenFirst) {
            seenFirst = true;
            if (!prev) {
                signs.firstAtLineEnd = true;
                signs.firstEndGap = next ? GapBetween(ch, next) : 0;
                signs.firstTouchesImageEdge = ch->box.left < 2;
            } else if (!next) {
                signs.firstAtLineEnd = true;
                signs.firstEndGap = GapBetween(prev, ch);
                signs.firstTouchesImageEdge = ch->box.right >= imageWidth - 1;
            }
        }
        signs.lastLetterDigitHeight = Height(ch);
        ++signs.letterDigitCount;
    }
    return signs;
}

bool IsCjkClass(uint32_t storedClass) { return storedClass <= kLastCjkCharClass; }

}  // namespace

bool IsLatinLetter(uint16_t code) { return pp::IsAsciiLetter(code); }
bool IsDigitChar(uint16_t code) { return pp::IsAsciiDigit(code); }
bool IsBig5Ideograph(uint16_t code) { return Flag(pp::ClassifyBig5Ideograph, code); }
bool IsBig5Symbol(uint16_t code) { return Flag(pp::ClassifyBig5Symbol, code); }
bool IsGb2312Ideograph(uint16_t code) { return Flag(pp::ClassifyGb2312Hanzi, code); }
bool IsGb2312Symbol(uint16_t code) { return Flag(pp::ClassifyGb2312Symbol, code); }
bool IsShiftJisKanaKanji(uint16_t code) { return pp::IsShiftJisKanaOrKanji(code); }
bool IsAsciiPunctuation(uint16_t code) { return Flag(pp::ClassifyAsciiPunctuation, code); }

uint16_t CharClassForLanguage(uint16_t code, int language) {
    if (language == base::kLanguageJapanese && IsShiftJisKanaKanji(code)) return kCharClassShiftJisKanaKanji;
    if (language == base::kLanguageSimplifiedChinese) {
        if (IsGb2312Ideograph(code)) return kCharClassGbIdeograph;
        if (IsGb2312Symbol(code)) return kCharClassPunctuation;
    }
    if (language == base::kLanguageTraditionalChinese) {
        if (IsBig5Ideograph(code)) return kCharClassBig5Ideograph;
        if (IsBig5Symbol(code)) return kCharClassPunctuation;
    }
    if (IsLatinLetter(code)) return kCharClassLatinLetter;
    if (IsDigitChar(code)) return kCharClassDigit;
    if (IsAsciiPunctuation(code)) return kCharClassPunctuation;
    return kCharClassOther;
}

int LineMayBeLatin(LayoutNode* line, int language, int imageWidth, int* reason) {
    int unusedReason = 0;
    int& why = reason ? *reason : unusedReason;
    why = kLatinNone;
    if (line == nullptr || line->firstChild == nullptr) return 0;

    // 1-2. Letters and digits.
    const LatinSigns signs = WalkLettersAndDigits(line, imageWidth);
    if (signs.latin) {
        why = kLatinSigns;
        return 1;
    }

    // 3. Every character's class, kept in its direction word.
    for (LayoutNode* ch = line->firstChild; ch; ch = ch->next) ch->direction = CharClassForLanguage(CodeOf(ch), language);

    // 4. Mean gap between neighbouring CJK characters (integer mean, 0 when none).
    int64_t gapSum = 0;
    int64_t gapCount = 0;
    for (const LayoutNode* ch = line->firstChild->next; ch; ch = ch->next) {
        if (IsCjkClass(ch->prev->direction) && IsCjkClass(ch->direction)) {
            gapSum += GapBetween(ch->prev, ch);
            ++gapCount;
        }
    }
    const int64_t meanGap = gapCount ? gapSum / gapCount : 0;

    // 5. A character standing apart between CJK neighbours with wide, similar
    // gaps on both sides. Measured against the mean gap, so it needs one.
    if (meanGap > 0) {
        for (const LayoutNode* ch = line->firstChild; ch; ch = ch->next) {
            const LayoutNode* prev = ch->prev;
            const LayoutNode* next = ch->next;
            if (!prev || !next || !IsCjkClass(prev->direction) || !IsCjkClass(next->direction)) continue;
            const int64_t before = GapBetween(prev, ch);
            const int64_t after = GapBetween(ch, next);
            const bool wide = 10 * before >= 18 * meanGap && 10 * after >= 18 * meanGap;
            const bool similar = 10 * before >= 6 * after && 14 * after >= 10 * before;
            if (wide && similar) {
                why = kLatinIsolatedChar;
                return 1;
            }
        }
    }

    // 6. Mean height and mean width / height ratio of the CJK characters. The
    // height sum runs over all of them, the count only over those narrower
    // than 3:1.
    int64_t heightSum = 0;
    int64_t ratioSum = 0;
    int64_t ratioCount = 0;
    for (const LayoutNode* ch = line->firstChild; ch; ch = ch->next) {
        if (!IsCjkClass(ch->direction)) continue;
        const int height = Height(ch);
        heightSum += height;
        if (height <= 0) continue;  // a degenerate box has no ratio
        const int64_t ratio = Width(ch) * kRatioOne / height;
        if (ratio < kMaxCjkRatio) {
            ratioSum += ratio;
            ++ratioCount;
        }
    }
    if (ratioCount == 0) return 0;
    const int64_t meanHeight = heightSum / ratioCount;
    const int64_t meanRatio = ratioSum / ratioCount;

    // 7. One lone letter or digit of CJK height at a line end, far from its
    // neighbour or at the image edge, is taken as part of the CJK line.
    if (signs.letterDigitCount == 1) {
        const int64_t h = signs.lastLetterDigitHeight;
        const bool cjkHeight = 10 * h >= 8 * meanHeight && 10 * h <= 12 * meanHeight;
        const bool apart = signs.firstAtLineEnd && 10 * int64_t{signs.firstEndGap} >= 35 * meanGap;
        if (cjkHeight && (apart || signs.firstTouchesImageEdge)) return 0;
    }

    // 8-9. A character too wide for a CJK glyph of the line's height.
    const bool japanese = language == base::kLanguageJapanese;
    int64_t threshold;
    if (meanRatio >= kWideLineRatio) {
        threshold = japanese ? kWideThresholdJapaneseWideLine : kWideThresholdWideLine;
    } else {
        threshold = japanese ? kWideThresholdJapanese : kWideThresholdOther;
    }
    for (const LayoutNode* ch = line->firstChild; ch; ch = ch->next) {
        const int64_t height = Height(ch);
        if (height <= 0) continue;
        const int64_t ratio = (int64_t{ch->box.right - ch->box.left} * kRatioOne + kRatioOne) / height;
        if (ratio < threshold) continue;
        if (100 * height < 48 * meanHeight || 10 * height > 12 * meanHeight) continue;
        if (japanese && FirstScore(ch) < kJapaneseWideMinScore) continue;
        why = kLatinWideChar;
        return 1;
    }
    return 0;
}

}  // namespace lexiscope::api
