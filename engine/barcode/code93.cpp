// Code 93: start and stop are found near the ends of the run list, the widths
// become modules, each 6-element group is one of 47 values, the two check
// characters (C and K, mod 47) are verified and dropped, and the data values
// are written through the Code 93 alphabet (a shift character as a space).
//
//   DecodeCode93, FindCode93Forward, FindCode93Reverse, NormalizeCode93Widths,
//   DecodeCode93Values, CheckCode93
#include "engine/barcode/code93.h"

#include <algorithm>
#include <cstring>

#include "engine/barcode/scan_chain.h"
#include "engine/barcode/width_tables.h"

namespace lexiscope::barcode {
namespace {

// Seven groups of 6 plus the 7-element stop: the start, four data characters, C and K. Shorter
// symbols are refused.
constexpr int kLeastElements = 49;
constexpr int kCharacterElements = 6;
constexpr int kStopElements = 7;
constexpr int kMostLeadingNoise = 12;
// Counted from the list's end to the stop's first bar, so at most 19 - 7 = 12 elements may follow
// the stop, the same noise as is allowed before the start.
constexpr int kStopSearchSpan = 19;
constexpr double kAcceptanceLimit = 3.0;
constexpr int kCheckModulus = 47;
// Weights of the C and K check characters cycle at these lengths.
constexpr int kCWeightCycle = 20;
constexpr int kKWeightCycle = 15;

// The fifth element wider than every other of the window.
bool FifthWidest(const int32_t* w, int n) {
    // The comparison is strict: a tie with the fifth element fails the window.
    for (int i = 0; i < n; ++i)
        if (i != 4 && !(w[4] > w[i])) return false;
    return true;
}

bool Find(int32_t* buffer, int* n, const int32_t* runs, int count) {
    if (count < kLeastElements) return false;
    double best = kNoCandidate;
    int start = -1;
    // Steps of two keep s even, so each window begins on the same kind of element as runs[0],
    // which has to be a bar.
    for (int s = 0; s <= std::min(kMostLeadingNoise, count - kLeastElements); s += 2) {
        if (!FifthWidest(runs + s, kCharacterElements)) continue;
        const double d = WindowDistance(runs + s, kCharacterElements, kCode93StartPattern);
        // A later window must be better by more than kCandidateMargin; otherwise the earlier one
        // stays.
        if (d + kCandidateMargin < best) {
            best = d;
            start = s;
        }
    }
    if (start < 0 || best > kAcceptanceLimit) return false;
    best = kNoCandidate;
    int end = -1;
    // Runs from the last possible stop backwards; 42 = 49 - 7 is the lowest position that leaves
    // room for a shortest symbol. i has the parity of count - 7, so with start even only an odd
    // count can pass the whole-groups test below.
    for (int i = count - kStopElements; i >= std::max(count - kStopSearchSpan, 42); i -= 2) {
        if (!FifthWidest(runs + i, kStopElements)) continue;
        const double d = WindowDistance(runs + i, kStopElements, kCode93StopPattern);
        if (d + kCandidateMargin < best) {
            best = d;
            end = i + kStopElements - 1;
        }
    }
    if (end < 0 || best > kAcceptanceLimit) return false;
    const int total = end - start + 1;
    // Start and stop were chosen independently, so their spacing is tested here. With start 2 and
    // end 56, total is 55 and 48 / 6 = 8 groups fit; with start 6 and end 48, total is 43 and
    // fails.
    if ((total - kStopElements) % kCharacterElements != 0 || total < kLeastElements) return false;
    std::memcpy(buffer, runs + start, sizeof(int32_t) * static_cast<size_t>(total));
    *n = total;
    return true;
}

// Weighted sum of values[0..last] with weights 1, 2, ..., cycle from the rightmost.
int WeightedSum(const int* values, int last, int cycle) {
    int sum = 0;
    for (int i = last, weight = 1; i >= 0; --i) {
        sum += values[i] * weight;
        weight = weight == cycle ? 1 : weight + 1;
    }
    return sum;
}

bool Chain(BarcodeSlot& slot, int* n, const int32_t* runs, int count) {
    int32_t buffer[kMaxRunElements] = {};
    int values[kMaxRunElements / kCharacterElements] = {};
    if (!Find(buffer, n, runs, count)) return false;
    if (!NormalizeCode93Widths(buffer, *n)) return false;
    const int k = DecodeCode93Values(buffer, *n, values);
    if (k == 0 || !CheckCode93(values, k)) return false;
    // The slot is first touched here, after both check characters hold; CheckCode93 needs k >= 3,
    // so k - 2 leaves at least one character.
    SlotWriter text(slot);
    for (int i = 0; i < k - 2; ++i) text.Put(kCode93Alphabet[values[i]]);
    return text.Finish();
}

}  // namespace

bool FindCode93Forward(int32_t* buffer, int* n, const BarcodeRunList& list, int count) {
    // A negative count becomes 0 and fails the length test in Find.
    return Find(buffer, n, list.data(), std::clamp(count, 0, kMaxRunElements));
}

bool FindCode93Reverse(int32_t* buffer, int* n, const BarcodeRunList& list, int count) {
    BarcodeRunList reversed{};
    ReverseRuns(list, count, reversed);
    return Find(buffer, n, reversed.data(), std::clamp(count, 0, kMaxRunElements));
}

bool NormalizeCode93Widths(int32_t* buffer, int n) {
    if (n < kLeastElements || (n - kStopElements) % kCharacterElements != 0) return false;
    // Nine modules per group, start included, and ten for the stop: n = 49 gives 9 * 7 + 10 = 73.
    const int total = 9 * ((n - kStopElements) / kCharacterElements) + 10;
    const int32_t* stop = buffer + n - kStopElements;
    // Start bars are 1 + 1 + 4 modules and stop bars 1 + 1 + 4 + 1, hence the division by 13; the
    // six spaces are one module each.
    const double bars = buffer[0] + buffer[2] + buffer[4] + stop[0] + stop[2] + stop[4] + stop[6];
    const double spaces = buffer[1] + buffer[3] + buffer[5] + stop[1] + stop[3] + stop[5];
    return NormalizeToModules(buffer, n, total, bars / 13, spaces / 6, -1);
}

int DecodeCode93Values(const int32_t* buffer, int n, int* values) {
    int k = 0;
    // Skips the start and ends before the stop: n = 49 reads p = 6 to 36, six values.
    for (int p = kCharacterElements; p < n - kStopElements; p += kCharacterElements) {
        const int v = FindPattern(kCode93Patterns, kCode93Values, WidthsToNumber(buffer + p, kCharacterElements));
        if (v < 0) return 0;
        values[k++] = v;
    }
    return k;
}

bool CheckCode93(const int* values, int k) {
    if (k < 3) return false;
    // C covers the data only, while K covers the data and C. Data 1, 2 give C = 2 * 1 + 1 * 2 = 4
    // and K = 4 * 1 + 2 * 2 + 1 * 3 = 11.
    if (WeightedSum(values, k - 3, kCWeightCycle) % kCheckModulus != values[k - 2]) return false;
    return WeightedSum(values, k - 2, kKWeightCycle) % kCheckModulus == values[k - 1];
}

bool DecodeCode93(BarcodeSlot& slot, int* score, const BarcodeRunList& list, int count, BarcodeMask mask) {
    if (!DecoderMayRun(mask, kCode93, count, kLeastElements)) return false;
    // Find may set n on a chain that fails later, so the caller's score is written only after
    // success.
    int n = 0;
    if (!ChainEitherWay(list, count, [&](const int32_t* runs, bool) { return Chain(slot, &n, runs, count); }))
        return false;
    *score = n;
    return true;
}

}  // namespace lexiscope::barcode
