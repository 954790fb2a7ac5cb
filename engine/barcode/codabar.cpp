// Codabar: a start letter (A-D) near the list's start and a stop letter near
// its end, the data elements classified narrow or wide against the means of
// their kind, and one character per 8 elements (7 and the gap). The text
// keeps the start and stop letters; no check character is verified.
//
//   DecodeCodabar, FindCodabarForward, FindCodabarReverse,
//   NormalizeCodabarWidths, CodabarToText
#include "engine/barcode/codabar.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/barcode/scan_chain.h"
#include "engine/barcode/width_tables.h"

namespace lexiscope::barcode {
namespace {

// Smallest symbol: start letter and its gap (8), four characters with their gaps (32) and the stop
// letter (7), 47 in all.
constexpr int kLeastElements = 47;
constexpr int kCharacterElements = 7;
constexpr int kCharacterStride = 8;
constexpr int kMostLeadingNoise = 4;
constexpr double kAcceptanceLimit = 2.0;
constexpr int kLeastDataElements = 32;

// Strict comparison: an element of equal width already fails the shape.
bool WiderThanAll(int32_t w, std::initializer_list<int32_t> others) {
    for (int32_t o : others)
        if (!(w > o)) return false;
    return true;
}

// The letter a 7-element window has the shape of (0-3), or -1.
int LetterShape(const int32_t* w) {
    // Bar 2 must be the widest bar, and spaces 3 and 5 must both exceed space 1. The next two
    // tests share the wide last bar and are told apart by their narrowest space, 5 or 1, so they
    // cannot both hold.
    if (WiderThanAll(w[2], {w[0], w[1], w[4], w[6]}) && w[3] > w[1] && w[5] > w[1]) return 0;
    if (WiderThanAll(w[6], {w[0], w[2], w[4], w[5]}) && w[5] < w[1] && w[5] < w[3]) return 1;
    if (WiderThanAll(w[6], {w[0], w[1], w[2], w[4]}) && w[1] < w[3] && w[1] < w[5]) return 2;
    if (WiderThanAll(w[4], {w[0], w[1], w[2], w[6]}) && w[1] < w[3] && w[1] < w[5]) return 3;
    return -1;
}

// Distance of a window from the letter its shape names.
double LetterDistance(const int32_t* w, int* letter) {
    *letter = LetterShape(w);
    // A window without a letter shape has no pattern to be measured against; the letter stays -1
    // and is no index into the pattern table.
    if (*letter < 0) return kFarDistance;
    return WindowDistance(w, kCharacterElements, kCodabarLetterPatterns[*letter]);
}

bool Find(int32_t* buffer, int* startLetter, int* stopLetter, int* copied, const int32_t* runs, int count) {
    if (count < kLeastElements) return false;
    double best = kNoCandidate;
    int start = -1;
    // Steps of two keep the window on a bar, since the list starts with one. The bound also leaves
    // at least 47 elements from s on: a count of 49 allows s = 0 and 2 only.
    for (int s = 0; s <= std::min(kMostLeadingNoise, count - kLeastElements); s += 2) {
        int letter = -1;
        const double d = LetterDistance(runs + s, &letter);
        // A later window must win by more than the margin, so near ties keep the one closest to
        // the end of the list.
        if (d + kCandidateMargin < best) {
            best = d;
            start = s;
            *startLetter = letter;
        }
    }
    if (start < 0 || best > kAcceptanceLimit) return false;
    best = kNoCandidate;
    int end = -1;
    // Here e is the last element of the stop letter, whose window starts at e - 6. With an even
    // count e is odd while start is even, which makes L odd and is refused below.
    for (int e = count - 1; e >= count - 1 - kMostLeadingNoise && e >= kCharacterElements - 1; e -= 2) {
        int letter = -1;
        const double d = LetterDistance(runs + e - kCharacterElements + 1, &letter);
        if (d + kCandidateMargin < best) {
            best = d;
            end = e;
            *stopLetter = letter;
        }
    }
    if (end < 0 || best > kAcceptanceLimit) return false;
    // Both letters take 14 elements, and what lies between includes the gap after the start
    // letter. With start 0 and end 46, L is 32: elements 8 to 39 are copied, the last being the
    // gap before the stop letter.
    const int L = end - start - 14;
    if (L % kCharacterStride != 0 || L < kLeastDataElements) return false;
    std::memcpy(buffer, runs + start + kCharacterStride, sizeof(int32_t) * static_cast<size_t>(L));
    *copied = L;
    return true;
}

bool Chain(BarcodeSlot& slot, int* copied, const int32_t* runs, int count) {
    // The search copies into this buffer and the later steps rewrite it in place, so the run list
    // stays intact for a reading in the other direction.
    int32_t buffer[kMaxRunElements] = {};
    int startLetter = 0, stopLetter = 0;
    return Find(buffer, &startLetter, &stopLetter, copied, runs, count) && NormalizeCodabarWidths(buffer, *copied) &&
           CodabarToText(slot, buffer, startLetter, stopLetter, *copied);
}

}  // namespace

bool FindCodabarForward(int32_t* buffer, int* startLetter, int* stopLetter, int* copied, const BarcodeRunList& list,
                        int count) {
    return Find(buffer, startLetter, stopLetter, copied, list.data(), std::clamp(count, 0, kMaxRunElements));
}

bool FindCodabarReverse(int32_t* buffer, int* startLetter, int* stopLetter, int* copied, const BarcodeRunList& list,
                        int count) {
    // The search works on a reversed copy, so the start letter it reports is the one at the end of
    // the original list.
    BarcodeRunList reversed{};
    ReverseRuns(list, count, reversed);
    return Find(buffer, startLetter, stopLetter, copied, reversed.data(), std::clamp(count, 0, kMaxRunElements));
}

bool NormalizeCodabarWidths(int32_t* buffer, int count) {
    // The lower bound keeps the divisors below above zero, and the upper one keeps half the
    // elements within sorted.
    if (count < kCharacterStride || count % kCharacterStride != 0 || count > kMaxRunElements) return false;
    const int characters = count / kCharacterStride;
    int narrow[2] = {}, wide[2] = {};
    // Bars (kind 0) and spaces with gaps (kind 1) get separate means, as their widths can differ
    // in print.
    for (int kind = 0; kind < 2; ++kind) {
        int32_t sorted[kMaxRunElements / 2];
        const int half = count / 2;
        for (int i = 0; i < half; ++i) sorted[i] = buffer[kind + 2 * i];
        SortWidths(sorted, half);
        // Each character has four elements of either kind, of which three are taken as narrow and
        // one as wide. For 32 elements, half is 16: the 12 smallest form the narrow mean, the
        // other 4, one per character, the wide mean.
        const int narrowCount = half * 3 / 4;
        long long narrowSum = 0, wideSum = 0;
        for (int i = 0; i < half; ++i) (i < narrowCount ? narrowSum : wideSum) += sorted[i];
        narrow[kind] = static_cast<int>(narrowSum / narrowCount);
        wide[kind] = static_cast<int>(wideSum / characters);
    }
    for (int i = 0; i < count; ++i) {
        const int n = narrow[i % 2], w = wide[i % 2];
        const int toNarrow = std::abs(buffer[i] - n), toWide = std::abs(buffer[i] - w);
        const bool isWide = toWide < toNarrow;
        // The nearer mean must be within half the narrow mean, for wide elements too; a tie counts
        // as narrow. With means 4 and 10, width 6 becomes 1, width 8 becomes 2, and width 7
        // refuses the whole list. Gaps are held to the same limit.
        if (2 * (isWide ? toWide : toNarrow) > n) return false;
        buffer[i] = isWide ? 2 : 1;
    }
    return true;
}

bool CodabarToText(BarcodeSlot& slot, const int32_t* buffer, int startLetter, int stopLetter, int count) {
    if (startLetter < 0 || startLetter > 3 || stopLetter < 0 || stopLetter > 3) return false;
    SlotWriter text(slot);
    text.Put(kCodabarLetters[startLetter]);
    // The stride steps over the gap, which takes no part in the pattern. One unknown pattern
    // refuses the whole text.
    for (int p = 0; p + kCharacterElements <= count; p += kCharacterStride) {
        const int c = FindPattern(kCodabarPatterns, kCodabarValues, WidthsToNumber(buffer + p, kCharacterElements));
        if (c < 0) return false;
        text.Put(kCodabarAlphabet[c]);
    }
    text.Put(kCodabarLetters[stopLetter]);
    // The two letters count towards the slot's 39 characters, so at most 37 data characters fit.
    return text.Finish();
}

bool DecodeCodabar(BarcodeSlot& slot, int* score, const BarcodeRunList& list, int count, BarcodeMask mask) {
    if (!DecoderMayRun(mask, kCodabar, count, kLeastElements)) return false;
    // Set by the search as the data length; adding 15 gives the element count of the whole symbol,
    // for example 47 for 32 data elements, so longer symbols score higher.
    int L = 0;
    if (!ChainEitherWay(list, count, [&](const int32_t* runs, bool) { return Chain(slot, &L, runs, count); }))
        return false;
    *score = L + 15;  // N = e - s + 1
    return true;
}

}  // namespace lexiscope::barcode
