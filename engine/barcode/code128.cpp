// Code 128: the start character (which also names the first code set) and the
// stop character are found near the ends of the run list, the widths become
// modules, each 6-element group is one of the 103 values, the mod-103 check
// value is verified and dropped, and the values are read through code sets A,
// B and C with SHIFT and the code-set switches.
//
//   DecodeCode128, FindCode128Forward, FindCode128Reverse,
//   NormalizeCode128Widths, DecodeCode128Values, CheckCode128, Code128ToText
#include "engine/barcode/code128.h"

#include <algorithm>
#include <cstring>

#include "engine/barcode/scan_chain.h"
#include "engine/barcode/width_tables.h"

namespace lexiscope::barcode {
namespace {

// Six groups of 6 (start, four data values, check value) and the 7-element stop: 36 + 7 = 43.
constexpr int kLeastElements = 43;
constexpr int kCharacterElements = 6;
constexpr int kStopElements = 7;
constexpr int kMostLeadingNoise = 12;
// Stop candidates: last elements examined from the end of the list.
constexpr int kStopSearchSpan = 19;
constexpr double kForwardLimit = 2.0;
constexpr double kReverseLimit = 3.0;
// Values with a meaning of their own.
constexpr int kLastCharacterValue = 94;
// A shift only in code sets A and B; in set C the value 98 is the digit pair 98.
constexpr int kShift = 98;
// A switch only in code sets A and B; in set C the value 99 is the digit pair 99.
constexpr int kCodeC = 99;
constexpr int kCodeB = 100;  // in code sets A and C
constexpr int kCodeA = 101;  // in code sets B and C
// The start values are this plus the code set: 103 for A, 104 for B, 105 for C.
constexpr int kFirstStartValue = 103;
constexpr int kSetA = 0, kSetB = 1, kSetC = 2;

bool Wider(int32_t w, std::initializer_list<int32_t> others) {
    for (int32_t o : others)
        if (!(w > o)) return false;
    return true;
}

// Start character at runs[s..s+5]: its code set by shape (-1 none).
int StartShape(const int32_t* w) {
    // Each start character has one element wider than all its others, at index 3, 5 or 4. As the
    // comparison is strict, at most one test can hold, and a tie for the widest gives no start.
    if (Wider(w[3], {w[0], w[1], w[2], w[4], w[5]})) return kSetA;
    if (Wider(w[5], {w[0], w[1], w[2], w[3], w[4]})) return kSetB;
    if (Wider(w[4], {w[0], w[1], w[2], w[3], w[5]})) return kSetC;
    return -1;
}

bool StopShape(const int32_t* w) {
    // The stop has a wide space followed by a wide bar; both are compared with thinner elements
    // around them, not with each other.
    return Wider(w[1], {w[3], w[4], w[5]}) && Wider(w[2], {w[0], w[4], w[6]});
}

bool Find(int32_t* buffer, int* codeSet, int* n, const int32_t* runs, int count, double limit) {
    if (count < kLeastElements) return false;
    double best = kNoCandidate;
    int start = -1, set = -1;
    // Only even offsets are tried, because the list begins with a bar and so must the start
    // character.
    for (int s = 0; s <= std::min(kMostLeadingNoise, count - kLeastElements); s += 2) {
        const int shape = StartShape(runs + s);
        // The shape selects the pattern to measure against, so a window without one must be
        // skipped before the distance is taken.
        if (shape < 0) continue;
        const double d = WindowDistance(runs + s, kCharacterElements, kCode128StartPatterns[shape]);
        if (d + kCandidateMargin < best) {
            best = d;
            start = s;
            set = shape;
        }
    }
    if (start < 0 || best > limit) return false;
    best = kNoCandidate;
    int end = -1;
    // Here i is the first element of the stop. It cannot lie before 36, its place in the smallest
    // symbol, so a list of 43 elements leaves one candidate, and one of 61 leaves seven, from 54
    // down to 42.
    for (int i = count - kStopElements; i >= std::max(count - kStopSearchSpan, 36); i -= 2) {
        if (!StopShape(runs + i)) continue;
        const double d = WindowDistance(runs + i, kStopElements, kCode128StopPattern);
        if (d + kCandidateMargin < best) {
            best = d;
            end = i + kStopElements - 1;
        }
    }
    if (end < 0 || best > limit) return false;
    const int total = end - start + 1;
    // Whole 6-element groups must remain in front of the stop. This also drops a stop that begins
    // on a space, since its odd distance from the start is no multiple of 6.
    if ((total - kStopElements) % kCharacterElements != 0 || total < kLeastElements) return false;
    // Start and stop are copied along with the data because the width normalisation measures its
    // module size on them.
    std::memcpy(buffer, runs + start, sizeof(int32_t) * static_cast<size_t>(total));
    *codeSet = set;
    *n = total;
    return true;
}

bool Chain(BarcodeSlot& slot, int* n, const int32_t* runs, int count, double limit) {
    int32_t buffer[kMaxRunElements] = {};
    // Values are one per 6-element group, start included and stop excluded, so this size covers
    // the longest list.
    int values[kMaxRunElements / kCharacterElements + 1] = {};
    int codeSet = 0, k = 0;
    if (!Find(buffer, &codeSet, n, runs, count, limit)) return false;
    if (!NormalizeCode128Widths(buffer, *n, codeSet)) return false;
    k = DecodeCode128Values(buffer, *n, codeSet, values);
    // The check value is verified before any text is written; a k of 0 means that some group
    // matched no pattern.
    if (k == 0 || !CheckCode128(values, k)) return false;
    return Code128ToText(slot, codeSet, values, k);
}

}  // namespace

bool FindCode128Forward(int32_t* buffer, int* codeSet, int* n, const BarcodeRunList& list, int count) {
    return Find(buffer, codeSet, n, list.data(), std::clamp(count, 0, kMaxRunElements), kForwardLimit);
}

bool FindCode128Reverse(int32_t* buffer, int* codeSet, int* n, const BarcodeRunList& list, int count) {
    // Reading from the far end needs a bar-first copy; the list itself is left as it was. This
    // direction accepts a larger distance than the forward one.
    BarcodeRunList reversed{};
    ReverseRuns(list, count, reversed);
    return Find(buffer, codeSet, n, reversed.data(), std::clamp(count, 0, kMaxRunElements), kReverseLimit);
}

bool NormalizeCode128Widths(int32_t* buffer, int n, int codeSet) {
    if (n < kLeastElements || (n - kStopElements) % kCharacterElements != 0) return false;
    // Each 6-element character spans 11 modules and the stop 13, so 43 elements give 11 x 6 + 13 =
    // 79 modules.
    const int total = 11 * ((n - kStopElements) / kCharacterElements) + 13;
    // Pixels per module are estimated separately for bars and spaces from the two characters whose
    // module widths are already known, the start and the stop.
    double bars = buffer[0] + buffer[2] + buffer[4];
    double spaces = buffer[1] + buffer[3] + buffer[5];
    const int32_t* stop = buffer + n - kStopElements;
    bars += stop[0] + stop[2] + stop[4] + stop[6];
    spaces += stop[1] + stop[3] + stop[5];
    const bool setC = codeSet == kSetC;
    // The stop has 8 bar and 5 space modules. Starts A and B add 4 and 7, giving 12 and 12; start
    // C adds 6 and 5, giving 14 and 10. A wrong code set would therefore skew both module sizes.
    return NormalizeToModules(buffer, n, total, bars / (setC ? 14 : 12), spaces / (setC ? 10 : 12), -1);
}

int DecodeCode128Values(const int32_t* buffer, int n, int codeSet, int* values) {
    int k = 0;
    // The start value is not matched again but rebuilt from the code set. It is stored first, so a
    // success returns at least 1 and 0 is free to signal failure.
    values[k++] = kFirstStartValue + codeSet;
    // Runs from the group after the start to the one before the stop, so the check value is the
    // last one stored. For n = 43 that is five groups and k = 6.
    for (int p = kCharacterElements; p < n - kStopElements; p += kCharacterElements) {
        const int v = FindPattern(kCode128Patterns, kCode128Values, WidthsToNumber(buffer + p, kCharacterElements));
        if (v < 0) return 0;
        values[k++] = v;
    }
    return k;
}

bool CheckCode128(const int* values, int k) {
    if (k < 2) return false;
    int sum = values[0];
    // The start value counts once, and the first data value also has weight 1. For values 104, 33,
    // 34 the sum is 104 + 33 = 137, and 137 mod 103 is 34, the check value.
    for (int i = 1; i <= k - 2; ++i) sum += values[i] * i;
    return sum % kCode128Values == values[k - 1];
}

bool Code128ToText(BarcodeSlot& slot, int codeSet, const int* values, int k) {
    SlotWriter text(slot);
    int set = codeSet;
    bool shifted = false;
    // Skips the start value at index 0 and the check value at k - 1.
    for (int i = 1; i <= k - 2; ++i) {
        const int v = values[i];
        // Tested before everything else, so that a shift covers exactly one value and the current
        // set stays unchanged. A shifted value above 94 writes nothing but still uses up the
        // shift.
        if (shifted) {
            // One value read in the other of code sets A and B.
            shifted = false;
            const int other = set == kSetA ? kSetB : kSetA;
            if (v <= kLastCharacterValue) text.Put(kCode128Alphabet[other * kCode128Values + v]);
            continue;
        }
        if (set == kSetC) {
            // Must precede any test for a shift or a switch to C, since 98 and 99 are digits here.
            // Each value gives two characters, with a leading zero: 7 becomes 07.
            if (v <= 99) {
                text.Put(static_cast<char>('0' + v / 10));
                text.Put(static_cast<char>('0' + v % 10));
            } else if (v == kCodeB) {
                set = kSetB;
            } else if (v == kCodeA) {
                set = kSetA;
            }
            continue;
        }
        // The alphabet holds one row of 103 entries per code set, so value 33 in set B is read at
        // 103 + 33 = 136. Values that match no branch for the current set write nothing.
        if (v <= kLastCharacterValue) text.Put(kCode128Alphabet[set * kCode128Values + v]);
        else if (v == kShift) shifted = true;
        else if (v == kCodeC) set = kSetC;
        else if (set == kSetA && v == kCodeB) set = kSetB;
        else if (set == kSetB && v == kCodeA) set = kSetA;
    }
    return text.Finish();
}

bool DecodeCode128(BarcodeSlot& slot, int* score, const BarcodeRunList& list, int count, BarcodeMask mask) {
    if (!DecoderMayRun(mask, kCode128, count, kLeastElements)) return false;
    // Filled by the search with the symbol's element count, start and stop included, and used as
    // the score once the whole chain has succeeded.
    int n = 0;
    // The flag picks the acceptance limit, 3 for the reversed list and 2 for the forward one, as
    // in the two search functions above.
    if (!ChainEitherWay(list, count, [&](const int32_t* runs, bool reversed) {
            return Chain(slot, &n, runs, count, reversed ? kReverseLimit : kForwardLimit);
        }))
        return false;
    *score = n;
    return true;
}

}  // namespace lexiscope::barcode
