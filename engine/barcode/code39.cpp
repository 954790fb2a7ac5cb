// Code 39: the asterisk start and stop are found near the ends of the run
// list, the data elements are classified narrow or wide against the means of
// their kind, and each 10-element group (9 and the gap) is one of 43
// characters. No check character is handled and full-ASCII pairs are not
// combined: every character stands for itself.
//
//   DecodeCode39Row, FindCode39Forward, FindCode39Reverse,
//   NormalizeCode39Widths, Code39ToText
#include "engine/barcode/code39.h"

#include <algorithm>
#include <cstring>

#include "engine/barcode/scan_chain.h"
#include "engine/barcode/width_tables.h"

namespace lexiscope::barcode {
namespace {

constexpr int kLeastElements = 59;  // start, four characters, stop
constexpr int kCharacterElements = 9;
constexpr int kCharacterStride = 10;  // nine elements and the gap
constexpr int kMostLeadingNoise = 4;
constexpr int kStopSearchSpan = 13;
constexpr double kAcceptanceLimit = 2.0;
constexpr int kLeastDataElements = 40;
// An element must lie within 4/5 of the narrow width of its kind from the nearer mean.
constexpr int kToleranceNumerator = 4;
constexpr int kToleranceDenominator = 5;

// The wide bars (5th and 7th) each wider than every narrow element.
bool StartStopShape(const int32_t* w) {
    for (int i : {0, 2, 3, 5, 7, 8})
        if (!(w[4] > w[i] && w[6] > w[i])) return false;
    return true;
}

// Best start (from the list's start) or stop (its last element from the end).
bool Find(int32_t* buffer, int* dataCount, const int32_t* runs, int count) {
    if (count < kLeastElements) return false;
    double best = kNoCandidate;
    int start = -1;
    for (int s = 0; s <= std::min(kMostLeadingNoise, count - kLeastElements); s += 2) {
        if (!StartStopShape(runs + s)) continue;
        const double d = WindowDistance(runs + s, kCharacterElements, kCode39StartStopPattern);
        if (d + kCandidateMargin < best) {
            best = d;
            start = s;
        }
    }
    if (start < 0 || best > kAcceptanceLimit) return false;
    best = kNoCandidate;
    int end = -1;
    for (int i = count - kCharacterElements; i >= std::max(count - kStopSearchSpan, 50); i -= 2) {
        if (!StartStopShape(runs + i)) continue;
        const double d = WindowDistance(runs + i, kCharacterElements, kCode39StartStopPattern);
        if (d + kCandidateMargin < best) {
            best = d;
            end = i + kCharacterElements - 1;
        }
    }
    if (end < 0 || best > kAcceptanceLimit) return false;
    const int L = end - start - 18;
    if (L % kCharacterStride != 0 || L < kLeastDataElements) return false;
    std::memcpy(buffer, runs + start + kCharacterStride, sizeof(int32_t) * static_cast<size_t>(L));
    *dataCount = L;
    return true;
}

bool Chain(BarcodeSlot& slot, int* L, const int32_t* runs, int count) {
    int32_t buffer[kMaxRunElements] = {};
    if (!Find(buffer, L, runs, count)) return false;
    if (!NormalizeCode39Widths(buffer, *L)) return false;
    return Code39ToText(slot, buffer, *L);
}

// Narrow and wide means of the every-second elements from first: the
// narrowest (half x fifths / 5) are narrow, the rest wide (integer means).
void KindMeans(const int32_t* buffer, int L, int first, int fifths, int* narrow, int* wide) {
    int32_t sorted[kMaxRunElements / 2];
    const int half = L / 2;
    for (int i = 0; i < half; ++i) sorted[i] = buffer[first + 2 * i];
    SortWidths(sorted, half);
    const int narrowCount = half * fifths / 5;
    long long narrowSum = 0, wideSum = 0;
    for (int i = 0; i < half; ++i) (i < narrowCount ? narrowSum : wideSum) += sorted[i];
    *narrow = narrowCount > 0 ? static_cast<int>(narrowSum / narrowCount) : 0;
    *wide = half > narrowCount ? static_cast<int>(wideSum / (half - narrowCount)) : 0;
}

}  // namespace

bool FindCode39Forward(int32_t* buffer, int* dataCount, const BarcodeRunList& list, int count) {
    return Find(buffer, dataCount, list.data(), std::clamp(count, 0, kMaxRunElements));
}

bool FindCode39Reverse(int32_t* buffer, int* dataCount, const BarcodeRunList& list, int count) {
    BarcodeRunList reversed{};
    ReverseRuns(list, count, reversed);
    return Find(buffer, dataCount, reversed.data(), std::clamp(count, 0, kMaxRunElements));
}

bool NormalizeCode39Widths(int32_t* buffer, int L) {
    if (L < kLeastDataElements || L % kCharacterStride != 0 || L > kMaxRunElements) return false;
    int narrowBar = 0, wideBar = 0, narrowSpace = 0, wideSpace = 0;
    KindMeans(buffer, L, 0, 3, &narrowBar, &wideBar);
    KindMeans(buffer, L, 1, 4, &narrowSpace, &wideSpace);
    for (int i = 0; i < L; ++i) {
        const bool bar = i % 2 == 0;
        const int narrow = bar ? narrowBar : narrowSpace, wide = bar ? wideBar : wideSpace;
        const int toNarrow = std::abs(buffer[i] - narrow), toWide = std::abs(buffer[i] - wide);
        const bool isWide = toWide < toNarrow;
        const int distance = isWide ? toWide : toNarrow;
        if (kToleranceDenominator * distance > kToleranceNumerator * narrow) return false;
        buffer[i] = isWide ? 2 : 1;
    }
    return true;
}

bool Code39ToText(BarcodeSlot& slot, const int32_t* buffer, int L) {
    SlotWriter text(slot);
    for (int p = 0; p + kCharacterElements <= L; p += kCharacterStride) {
        const int c = FindPattern(kCode39Patterns, kCode39Values, WidthsToNumber(buffer + p, kCharacterElements));
        if (c < 0) return false;
        text.Put(kCode39Alphabet[c]);
    }
    return text.Finish();
}

bool DecodeCode39Row(BarcodeSlot& slot, int* score, const BarcodeRunList& list, int count, BarcodeMask mask) {
    if (!DecoderMayRun(mask, kCode39, count, kLeastElements)) return false;
    int L = 0;
    if (!ChainEitherWay(list, count, [&](const int32_t* runs, bool) { return Chain(slot, &L, runs, count); }))
        return false;
    *score = L + 19;
    return true;
}

}  // namespace lexiscope::barcode
