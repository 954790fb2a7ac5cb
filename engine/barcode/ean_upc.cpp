// EAN-13 (and UPC-A), EAN-8 and UPC-E with their 2- and 5-digit add-ons: one
// design over a geometry record per symbology. The symbol is found by its
// guard bars, its widths become modules, the digits are looked up in the L and
// G sets and the parity tables, and the check digit is verified.
//
//   Entries      DecodeEan13Row, DecodeEan8, DecodeEanUpc
//   Finders      FindEan13Forward/Reverse, FindEan8Forward/Reverse, FindUpceForward/Reverse
//   Modules      NormalizeEan13Widths, NormalizeEan8Widths, NormalizeUpceWidths
//   Digits       DecodeEan13Digits, DecodeEan8Digits, DecodeUpceDigits
//   Checks       CheckEan13Digit, CheckEan8Digit
//
// Notes
//  1. Reading from the list's end is the same search on the reversed list, so
//     the buffer always starts with the symbol's first bar as read upright.
//  2. Add-on detection is made once at the chosen start: a 5-digit add-on when
//     32 more elements follow, else a 2-digit one when 14 follow; a failed
//     5-digit test does not fall back to the 2-digit test.
#include "engine/barcode/ean_upc.h"

#include <cmath>
#include <cstring>

#include "engine/barcode/scan_chain.h"
#include "engine/barcode/width_tables.h"

namespace lexiscope::barcode {
namespace {

// Elements an add-on adds after the main symbol (gap included).
constexpr int kAddOn2Elements = 14;
constexpr int kAddOn5Elements = 32;
// Leading noise elements the finder passes over (six bars and their spaces).
constexpr int kMostLeadingNoise = 12;
// Foreign elements a UPC-E scanline may hold besides the symbol.
constexpr int kUpceMostForeign = 12;

struct EanGeometry {
    BarcodeMask bit;
    int elements;          // E: the plain symbol
    int modules[3];        // module totals plain, +2, +5 (gap excluded)
    int guardBars[6];
    int guardBarCount;
    int guardSpaces[5];
    int guardSpaceCount;
    int leftDigits;        // at 3, 7, ...: space first
    int rightDigits;       // at rightStart, +4, ...: bar first
    int rightStart;
    double guardLimit;
    double addOn5Limit;
    double addOn2Limit;
};

constexpr EanGeometry kEan13Geometry{kEan13, 59, {95, 115, 142}, {0, 2, 28, 30, 56, 58}, 6, {1, 27, 29, 31, 57},
                                     5, 6, 6, 32, 4.0, 4.0, 4.0 / 3.0};
constexpr EanGeometry kEan8Geometry{kEan8, 43, {67, 87, 114}, {0, 2, 20, 22, 40, 42}, 6, {1, 19, 21, 23, 41},
                                    5, 4, 4, 24, 4.0, 4.0, 4.0 / 3.0};
constexpr EanGeometry kUpceGeometry{kUpcE, 33, {51, 71, 98}, {0, 2, 28, 30, 32, 0}, 5, {1, 27, 29, 31, 0},
                                    4, 6, 0, 0, 2.0, 2.0, 1.0};

// Guard distance at start s: bars and spaces against their own mean.
double GuardDistance(const EanGeometry& g, const int32_t* runs, int s) {
    double bars = 0, spaces = 0;
    for (int i = 0; i < g.guardBarCount; ++i) bars += runs[s + g.guardBars[i]];
    for (int i = 0; i < g.guardSpaceCount; ++i) spaces += runs[s + g.guardSpaces[i]];
    const double barUnit = bars / g.guardBarCount, spaceUnit = spaces / g.guardSpaceCount;
    if (barUnit <= 0 || spaceUnit <= 0) return kFarDistance;
    double d = 0;
    for (int i = 0; i < g.guardBarCount; ++i) d += std::fabs(runs[s + g.guardBars[i]] / barUnit - 1);
    for (int i = 0; i < g.guardSpaceCount; ++i) d += std::fabs(runs[s + g.guardSpaces[i]] / spaceUnit - 1);
    return d;
}

// The 5-digit add-on after gap position a (absolute).
bool IsAddOn5(const EanGeometry& g, const int32_t* runs, int a) {
    const int bars[6] = {a + 1, a + 3, a + 9, a + 15, a + 21, a + 27};
    const int spaces[5] = {a + 2, a + 8, a + 14, a + 20, a + 26};
    double barSum = 0, spaceSum = 0;
    for (int b : bars) barSum += runs[b];
    for (int s : spaces) spaceSum += runs[s];
    const double barUnit = barSum / 7, spaceUnit = spaceSum / 5;
    if (barUnit <= 0 || spaceUnit <= 0) return false;
    const double wide = runs[a + 3] / barUnit;
    double d = 0;
    for (int b : bars) {
        if (b == a + 3) continue;
        const double v = runs[b] / barUnit;
        if (!(wide > v)) return false;
        d += std::fabs(v - 1);
    }
    for (int s : spaces) d += std::fabs(runs[s] / spaceUnit - 1);
    return d < g.addOn5Limit;
}

// The 2-digit add-on after gap position a (absolute).
bool IsAddOn2(const EanGeometry& g, const int32_t* runs, int a) {
    const double u = (runs[a + 1] + runs[a + 3] + runs[a + 9]) / 4.0;
    if (u <= 0) return false;
    const double q2 = runs[a + 2] / u, q8 = runs[a + 8] / u;
    const double mean = (q2 + q8) / 2;
    if (mean <= 0) return false;
    const double s2 = q2 / mean, s8 = q8 / mean;
    const double b1 = runs[a + 1] / u, wide = runs[a + 3] / u, b9 = runs[a + 9] / u;
    if (!(wide > b1 && wide > b9 && wide > s2 && wide > s8)) return false;
    return std::fabs(b1 - 1) + std::fabs(s2 - 1) + std::fabs(b9 - 1) + std::fabs(s8 - 1) < g.addOn2Limit;
}

bool FindForward(const EanGeometry& g, int32_t* buffer, int* symbolCount, const int32_t* runs, int count) {
    const int E = g.elements;
    if (count < E) return false;
    double best = kNoCandidate;
    int start = -1;
    for (int s = 0; s <= std::min(kMostLeadingNoise, count - E); s += 2) {
        const double d = GuardDistance(g, runs, s);
        if (d + kCandidateMargin < best) {
            best = d;
            start = s;
        }
    }
    if (start < 0 || best > g.guardLimit) return false;
    int n = E;
    const int gap = start + E;
    if (count - start > E + kAddOn5Elements - 1) {
        if (IsAddOn5(g, runs, gap)) n = E + kAddOn5Elements;
    } else if (count - start > E + kAddOn2Elements - 1) {
        if (IsAddOn2(g, runs, gap)) n = E + kAddOn2Elements;
    }
    std::memcpy(buffer, runs + start, sizeof(int32_t) * static_cast<size_t>(n));
    *symbolCount = n;
    return true;
}

bool FindReverse(const EanGeometry& g, int32_t* buffer, int* symbolCount, const BarcodeRunList& list, int count) {
    BarcodeRunList reversed{};
    ReverseRuns(list, count, reversed);
    return FindForward(g, buffer, symbolCount, reversed.data(), count);
}

bool Normalize(const EanGeometry& g, int32_t* buffer, int n) {
    const int E = g.elements;
    int total;
    if (n == E) total = g.modules[0];
    else if (n == E + kAddOn2Elements) total = g.modules[1];
    else if (n == E + kAddOn5Elements) total = g.modules[2];
    else return false;
    double bars = 0, spaces = 0;
    for (int i = 0; i < g.guardBarCount; ++i) bars += buffer[g.guardBars[i]];
    for (int i = 0; i < g.guardSpaceCount; ++i) spaces += buffer[g.guardSpaces[i]];
    return NormalizeToModules(buffer, n, total, bars / g.guardBarCount, spaces / g.guardSpaceCount,
                              n == E ? -1 : E);
}

// Digit of the 4 modules at p in L, then (when allowed) G; set 1 or 2.
bool LookUpDigit(const int32_t* buffer, int p, bool allowG, int* digit, int* set) {
    const int value = WidthsToNumber(buffer + p, 4);
    int d = FindPattern(kEanLPatterns, 10, value);
    if (d >= 0) {
        *digit = d;
        *set = 1;
        return true;
    }
    if (!allowG) return false;
    d = FindPattern(kEanGPatterns, 10, value);
    if (d < 0) return false;
    *digit = d;
    *set = 2;
    return true;
}

// Add-on digits after the gap at E; appended to digits[*n].
bool DecodeAddOn(const EanGeometry& g, const int32_t* buffer, int symbolCount, int* digits, int* n) {
    const int extra = symbolCount - g.elements;
    if (extra == 0) return true;
    const int count = extra == kAddOn5Elements ? 5 : 2;
    int parity = 0, a[5] = {};
    for (int j = 0; j < count; ++j) {
        int set = 0;
        if (!LookUpDigit(buffer, g.elements + 4 + 6 * j, true, &a[j], &set)) return false;
        parity = parity * 10 + set;
    }
    if (count == 2) {
        if (FindPattern(kAddOn2Parity, 4, parity) != (10 * a[0] + a[1]) % 4) return false;
    } else {
        if (FindPattern(kAddOn5Parity, 10, parity) != (3 * (a[0] + a[2] + a[4]) + 9 * (a[1] + a[3])) % 10)
            return false;
    }
    for (int j = 0; j < count; ++j) digits[(*n)++] = a[j];
    return true;
}

// Check digit of weighted digits: (10 - sum mod 10) mod 10 equals the last.
bool WeightedCheck(const int* digits, int n, int firstWeight) {
    int sum = 0;
    for (int i = 0; i < n - 1; ++i) sum += digits[i] * (i % 2 == 0 ? firstWeight : 4 - firstWeight);
    return (10 - sum % 10) % 10 == digits[n - 1];
}

bool DecodeDigits(const EanGeometry& g, const int32_t* buffer, int symbolCount, int* digits, int* n) {
    *n = 0;
    if (g.bit == kEan13) {
        int parity = 0, left[6];
        for (int i = 0; i < 6; ++i) {
            int set = 0;
            if (!LookUpDigit(buffer, 3 + 4 * i, true, &left[i], &set)) return false;
            parity = parity * 10 + set;
        }
        const int first = FindPattern(kEan13FirstDigitParity, 10, parity);
        if (first < 0) return false;
        digits[(*n)++] = first;
        for (int i = 0; i < 6; ++i) digits[(*n)++] = left[i];
        for (int i = 0; i < 6; ++i) {
            int set = 0;
            if (!LookUpDigit(buffer, g.rightStart + 4 * i, false, &digits[*n], &set)) return false;
            ++*n;
        }
    } else if (g.bit == kEan8) {
        int set = 0;
        for (int i = 0; i < 4; ++i) {
            if (!LookUpDigit(buffer, 3 + 4 * i, false, &digits[*n], &set)) return false;
            ++*n;
        }
        for (int i = 0; i < 4; ++i) {
            if (!LookUpDigit(buffer, g.rightStart + 4 * i, false, &digits[*n], &set)) return false;
            ++*n;
        }
    } else {
        int parity = 0, six[6];
        for (int i = 0; i < 6; ++i) {
            int set = 0;
            if (!LookUpDigit(buffer, 3 + 4 * i, true, &six[i], &set)) return false;
            parity = parity * 10 + set;
        }
        const int entry = FindPattern(kUpceParity, 20, parity);
        if (entry < 0) return false;
        digits[(*n)++] = entry / 10;
        for (int i = 0; i < 6; ++i) digits[(*n)++] = six[i];
        digits[(*n)++] = entry % 10;
    }
    return DecodeAddOn(g, buffer, symbolCount, digits, n);
}

bool Verify(const EanGeometry& g, const int* digits) {
    if (g.bit == kEan13) return WeightedCheck(digits, 13, 1);
    if (g.bit == kEan8) return WeightedCheck(digits, 8, 3);
    return true;  // UPC-E's check digit is the one its parity gives
}

// One chain over runs read one way; on success *symbolCount and the text.
bool Chain(const EanGeometry& g, BarcodeSlot& slot, int* symbolCount, const int32_t* runs, int count) {
    int32_t buffer[kMaxRunElements] = {};
    int digits[18] = {};
    int n = 0;
    if (!FindForward(g, buffer, symbolCount, runs, count)) return false;
    if (!Normalize(g, buffer, *symbolCount)) return false;
    if (!DecodeDigits(g, buffer, *symbolCount, digits, &n)) return false;
    if (!Verify(g, digits)) return false;
    SlotWriter text(slot);
    for (int i = 0; i < n; ++i) {
        if (i == 0 && g.bit == kEan13 && digits[0] == 0) continue;  // UPC-A
        text.Put(static_cast<char>('0' + digits[i]));
    }
    return text.Finish();
}

bool DecodeEanFamily(const EanGeometry& g, BarcodeSlot& slot, int* score, const BarcodeRunList& list, int count,
                     BarcodeMask mask) {
    if (!DecoderMayRun(mask, g.bit, count, g.elements)) return false;
    int symbolCount = 0;
    if (!ChainEitherWay(list, count,
                        [&](const int32_t* runs, bool) { return Chain(g, slot, &symbolCount, runs, count); }))
        return false;
    if (g.bit == kUpcE && count - symbolCount > kUpceMostForeign) return false;
    *score = symbolCount;
    return true;
}

}  // namespace

bool DecodeEan13Row(BarcodeSlot& slot, int* score, const BarcodeRunList& list, int count, BarcodeMask mask) {
    return DecodeEanFamily(kEan13Geometry, slot, score, list, count, mask);
}
bool DecodeEan8(BarcodeSlot& slot, int* score, const BarcodeRunList& list, int count, BarcodeMask mask) {
    return DecodeEanFamily(kEan8Geometry, slot, score, list, count, mask);
}
bool DecodeEanUpc(BarcodeSlot& slot, int* score, const BarcodeRunList& list, int count, BarcodeMask mask) {
    return DecodeEanFamily(kUpceGeometry, slot, score, list, count, mask);
}

bool FindEan13Forward(int32_t* buffer, int* symbolCount, const BarcodeRunList& list, int count) {
    return FindForward(kEan13Geometry, buffer, symbolCount, list.data(), std::min(count, kMaxRunElements));
}
bool FindEan8Forward(int32_t* buffer, int* symbolCount, const BarcodeRunList& list, int count) {
    return FindForward(kEan8Geometry, buffer, symbolCount, list.data(), std::min(count, kMaxRunElements));
}
bool FindUpceForward(int32_t* buffer, int* symbolCount, const BarcodeRunList& list, int count) {
    return FindForward(kUpceGeometry, buffer, symbolCount, list.data(), std::min(count, kMaxRunElements));
}
bool FindEan13Reverse(int32_t* buffer, int* symbolCount, const BarcodeRunList& list, int count) {
    return FindReverse(kEan13Geometry, buffer, symbolCount, list, count);
}
bool FindEan8Reverse(int32_t* buffer, int* symbolCount, const BarcodeRunList& list, int count) {
    return FindReverse(kEan8Geometry, buffer, symbolCount, list, count);
}
bool FindUpceReverse(int32_t* buffer, int* symbolCount, const BarcodeRunList& list, int count) {
    return FindReverse(kUpceGeometry, buffer, symbolCount, list, count);
}

bool NormalizeEan13Widths(int32_t* buffer, int symbolCount) { return Normalize(kEan13Geometry, buffer, symbolCount); }
bool NormalizeEan8Widths(int32_t* buffer, int symbolCount) { return Normalize(kEan8Geometry, buffer, symbolCount); }
bool NormalizeUpceWidths(int32_t* buffer, int symbolCount) { return Normalize(kUpceGeometry, buffer, symbolCount); }

int DecodeEan13Digits(const int32_t* buffer, int symbolCount, int* digits) {
    int n = 0;
    return DecodeDigits(kEan13Geometry, buffer, symbolCount, digits, &n) ? n : 0;
}
int DecodeEan8Digits(const int32_t* buffer, int symbolCount, int* digits) {
    int n = 0;
    return DecodeDigits(kEan8Geometry, buffer, symbolCount, digits, &n) ? n : 0;
}
int DecodeUpceDigits(const int32_t* buffer, int symbolCount, int* digits) {
    int n = 0;
    return DecodeDigits(kUpceGeometry, buffer, symbolCount, digits, &n) ? n : 0;
}

bool CheckEan13Digit(const int* digits) { return WeightedCheck(digits, 13, 1); }
bool CheckEan8Digit(const int* digits) { return WeightedCheck(digits, 8, 3); }

}  // namespace lexiscope::barcode
