// The 2-of-5 family: Industrial (digits in five bars), Interleaved (one digit
// in five bars, the next in the five spaces between them) and Matrix (digits
// in five elements). Each finds its start near the list's start and its stop
// near its end, classifies the elements narrow or wide, and looks each digit
// up in the 2-of-5 table; no check digit is verified.
//
//   Entries      Decode2of5Row, DecodeInterleaved2of5Row, DecodeMatrix2of5
//   Finders      FindIndustrial2of5Forward/Reverse, FindInterleaved2of5Forward/Reverse,
//                FindMatrix2of5Forward/Reverse
//   Classifiers  NormalizeIndustrial2of5Bars, NormalizeInterleaved2of5Widths,
//                NormalizeMatrix2of5Widths
//   Text         Industrial2of5ToText, Interleaved2of5ToText, Matrix2of5ToText
//
// Notes
//  1. Matrix 2 of 5 takes its narrow space as the mean of the six narrow
//     spaces of start and stop (their gaps included) and its wide space as
//     that narrow space scaled by the symbol's own wide-to-narrow bar ratio,
//     so symbols printed 2:1 and 3:1 both read.
#include "engine/barcode/two_of_five.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/barcode/scan_chain.h"
#include "engine/barcode/width_tables.h"

namespace lexiscope::barcode {
namespace {

// Turns one row's alternating bar and space widths into digit text and a score, reading the list
// as given and then from its end. Each entry hands its finder, classifier and writer to Decode,
// which checks mask and count and lets Chain run the three in order over one local buffer. The
// finder copies raw widths into the buffer, the classifier overwrites them with 1 or 2, and the
// writer looks the digits up; a step that fails ends that direction. The copied count travels with
// the buffer and later yields the score. Nothing is kept between calls.
constexpr int kIndustrialLeast = 51;
// Each least count is a symbol of four digits, start + data + stop: Industrial 6 + 4 x 10 + 5 =
// 51, Interleaved 4 + 2 x 10 + 3 = 27, Matrix 6 + 4 x 6 + 5 = 35.
constexpr int kInterleavedLeast = 27;
constexpr int kMatrixLeast = 35;
constexpr int kDigitElements = 5;
constexpr int kMostLeadingNoise = 4;
constexpr double kAcceptanceLimit = 1.0;

// The best start among s = 0, 2, 4 (s <= count - least) and the best stop
// whose last element is count - 1, - 3 or - 5, by a distance function over
// the window at a position; false when either exceeds the limit.
template <typename StartDistance, typename StopDistance>
bool FindEnds(const int32_t* runs, int count, int least, int stopElements, StartDistance startDistance,
              StopDistance stopDistance, int* start, int* end) {
    // Keeps the windows read below inside the list, since each least count exceeds the noise
    // allowance plus a start or stop.
    if (count < least) return false;
    double best = kNoCandidate;
    *start = -1;
    // Steps of two keep s on a bar, because the list begins with one; up to two stray bars and
    // their spaces are skipped. A list of exactly least elements is tried at s = 0 only.
    for (int s = 0; s <= std::min(kMostLeadingNoise, count - least); s += 2) {
        const double d = startDistance(runs + s);
        // A later position must win by more than the margin, so near ties keep the outermost one.
        if (d + kCandidateMargin < best) {
            best = d;
            *start = s;
        }
    }
    if (*start < 0 || best > kAcceptanceLimit) return false;
    best = kNoCandidate;
    *end = -1;
    // Mirrors the start search: with count 51 the stop may end at element 50, 48 or 46. The last
    // element has to be a bar for these windows to line up.
    for (int e = count - 1; e >= count - 1 - kMostLeadingNoise; e -= 2) {
        if (e - stopElements + 1 < 0) break;
        const double d = stopDistance(runs + e - stopElements + 1);
        if (d + kCandidateMargin < best) {
            best = d;
            *end = e;
        }
    }
    return *end >= 0 && best <= kAcceptanceLimit;
}

// Sum of the absolute deviations, in modules. Both lists must have the same length, as nominal is
// walked without an end test.
double Distance(std::initializer_list<double> normalised, std::initializer_list<double> nominal) {
    double d = 0;
    auto n = nominal.begin();
    for (double v : normalised) d += std::abs(v - *n++);
    return d;
}

// --- Industrial ------------------------------------------------------------

double IndustrialStart(const int32_t* w) {
    if (!(w[0] > w[4] && w[0] > w[1] && w[0] > w[3] && w[2] > w[4] && w[2] > w[1] && w[2] > w[3]))
        return kFarDistance;
    // The bars are 2 + 2 + 1 = 5 modules, so a fifth of their sum is one module. Widths 20, 20, 10
    // give distance 0; a 3:1 print of 30, 30, 10 gives m = 14 and a distance of about 0.57, still
    // under the limit.
    const double m = (w[0] + w[2] + w[4]) / 5.0;
    return m > 0 ? Distance({w[0] / m, w[2] / m, w[4] / m}, {2, 2, 1}) : kFarDistance;
}

double IndustrialStop(const int32_t* w) {
    if (!(w[0] > w[2] && w[0] > w[1] && w[0] > w[3] && w[4] > w[2] && w[4] > w[1] && w[4] > w[3]))
        return kFarDistance;
    const double m = (w[0] + w[2] + w[4]) / 5.0;
    return m > 0 ? Distance({w[0] / m, w[2] / m, w[4] / m}, {2, 1, 2}) : kFarDistance;
}

bool FindIndustrial(int32_t* buffer, int* copied, const int32_t* runs, int count) {
    int s = 0, e = 0;
    if (!FindEnds(runs, count, kIndustrialLeast, 5, IndustrialStart, IndustrialStop, &s, &e)) return false;
    // Three start bars with their spaces take 6 elements, each digit 10 and the stop 5, so e - s
    // is 10 x digits + 10. Any other length means a lost or extra element.
    if ((e - s - 10) % 10 != 0 || e - s < 50) return false;
    int n = 0;
    // Only bars carry data here. With e - s = 50, p runs from s + 6 to s + 44 and copies 20 bars,
    // five for each of four digits.
    for (int p = s + 6; p < e - 4; p += 2) buffer[n++] = runs[p];
    *copied = n;
    return true;
}

// --- Interleaved -----------------------------------------------------------

double InterleavedStart(const int32_t* w) {
    if (w[1] > w[0] || w[1] > w[2] || w[3] > w[0] || w[3] > w[2]) return kFarDistance;
    // Bars and spaces are scaled by their own means, so ink spread that fattens every bar and
    // thins every space does not add to the distance.
    const double bar = (w[0] + w[2]) / 2.0, space = (w[1] + w[3]) / 2.0;
    if (bar <= 0 || space <= 0) return kFarDistance;
    return Distance({w[0] / bar, w[1] / space, w[2] / bar, w[3] / space}, {1, 1, 1, 1});
}

double InterleavedStop(const int32_t* w) {
    if (!(w[0] > w[1] && w[0] > w[2])) return kFarDistance;
    // Wide plus narrow bar is three modules. The space between them is tested only for being
    // narrower than the wide bar.
    const double unit = (w[0] + w[2]) / 3.0;
    return unit > 0 ? Distance({w[0] / unit, w[2] / unit}, {2, 1}) : kFarDistance;
}

bool FindInterleaved(int32_t* buffer, int* copied, const int32_t* runs, int count) {
    int s = 0, e = 0;
    if (!FindEnds(runs, count, kInterleavedLeast, 3, InterleavedStart, InterleavedStop, &s, &e)) return false;
    // Takes off 4 start and 3 stop elements. Digits come in pairs of ten elements, so the rest
    // must be a multiple of ten.
    const int L = e - s - 6;
    if (L % 10 != 0 || L < 20) return false;
    std::memcpy(buffer, runs + s + 4, sizeof(int32_t) * static_cast<size_t>(L));
    *copied = L;
    return true;
}

// --- Matrix ----------------------------------------------------------------

double MatrixEnd(const int32_t* w) {
    // Start and stop share this shape: one wide bar first, then four narrower elements. A symbol
    // read backwards has the wide bar last, which is what rejects the wrong direction.
    for (int i = 1; i < 5; ++i)
        if (!(w[0] > w[i])) return kFarDistance;
    const double bar = (w[0] + w[2] + w[4]) / 4.0, space = (w[1] + w[3]) / 2.0;
    if (bar <= 0 || space <= 0) return kFarDistance;
    return Distance({w[0] / bar, w[1] / space, w[2] / bar, w[3] / space, w[4] / bar}, {2, 1, 1, 1, 1});
}

bool FindMatrix(int32_t* buffer, int* copied, const int32_t* runs, int count) {
    int s = 0, e = 0;
    if (!FindEnds(runs, count, kMatrixLeast, 5, MatrixEnd, MatrixEnd, &s, &e)) return false;
    // Start and its gap take 6 elements, each digit with its gap 6 and the stop 5, so e - s is 6 x
    // digits + 10, at least 34.
    if ((e - s - 10) % 6 != 0 || e - s < 34) return false;
    // Start and stop are copied too, because NormalizeMatrix2of5Widths measures its reference
    // widths on them.
    const int n = e - s + 1;
    std::memcpy(buffer, runs + s, sizeof(int32_t) * static_cast<size_t>(n));
    *copied = n;
    return true;
}

// --- Shared ----------------------------------------------------------------

// Narrow and wide means of `count` widths taken every `step` from first: the
// narrowest count x numerator / denominator are narrow.
bool SplitMeans(const int32_t* buffer, int first, int step, int count, int numerator, int denominator,
                int* narrow, int* wide) {
    int32_t sorted[kMaxRunElements];
    if (count < 1 || count > kMaxRunElements) return false;
    for (int i = 0; i < count; ++i) sorted[i] = buffer[first + i * step];
    SortWidths(sorted, count);
    // Callers pass 3/5 because every 2-of-5 digit has three narrow and two wide elements: of 20
    // bars, the 12 narrowest are narrow.
    const int narrowCount = count * numerator / denominator;
    if (narrowCount < 1 || narrowCount >= count) return false;
    long long narrowSum = 0, wideSum = 0;
    for (int i = 0; i < count; ++i) (i < narrowCount ? narrowSum : wideSum) += sorted[i];
    *narrow = static_cast<int>(narrowSum / narrowCount);
    *wide = static_cast<int>(wideSum / (count - narrowCount));
    return true;
}

// 1 or 2 by the nearer reference; -1 when further than half the narrow width.
int Classify(int32_t width, int narrow, int wide, bool tieIsWide) {
    const int toNarrow = std::abs(width - narrow), toWide = std::abs(width - wide);
    const bool isWide = tieIsWide ? toWide <= toNarrow : toWide < toNarrow;
    // With narrow 10 and wide 25, widths 5 to 15 are narrow, 20 to 30 wide, and 16 to 19 are
    // refused. The tie rule matters when the classes touch: with 10 and 20, a width of 15 fits
    // both.
    if (2 * (isWide ? toWide : toNarrow) > narrow) return -1;
    return isWide ? 2 : 1;
}

// The digit of five classified widths taken every step from p (-1 none).
int DigitAt(const int32_t* buffer, int p, int step) {
    int32_t five[kDigitElements];
    for (int i = 0; i < kDigitElements; ++i) five[i] = buffer[p + i * step];
    return FindPattern(kTwoOfFivePatterns, 10, WidthsToNumber(five, kDigitElements));
}

template <typename Finder, typename Normalizer, typename Writer>
bool Chain(Finder find, Normalizer normalize, Writer write, BarcodeSlot& slot, int* copied, const int32_t* runs,
           int count) {
    int32_t buffer[kMaxRunElements] = {};
    // The order matters: find sets *copied before the other two read it, and write expects widths
    // already reduced to 1 and 2.
    return find(buffer, copied, runs, count) && normalize(buffer, *copied) && write(slot, buffer, *copied);
}

template <typename Finder, typename Normalizer, typename Writer>
bool Decode(BarcodeMask bit, int least, int bonus, Finder find, Normalizer normalize, Writer write,
            BarcodeSlot& slot, int* score, const BarcodeRunList& list, int count, BarcodeMask mask,
            int (*symbolElements)(int copied)) {
    if (!DecoderMayRun(mask, bit, count, least)) return false;
    int copied = 0;
    // copied is shared by both directions; after success it holds the count from the direction
    // that read. The score is left alone on failure.
    if (!ChainEitherWay(list, count, [&](const int32_t* runs, bool) {
            return Chain(find, normalize, write, slot, &copied, runs, count);
        }))
        return false;
    *score = symbolElements(copied) + bonus;
    return true;
}

}  // namespace

bool FindIndustrial2of5Forward(int32_t* buffer, int* copied, const BarcodeRunList& list, int count) {
    // The clamp stands in for the count test in Decode, which direct callers bypass.
    return FindIndustrial(buffer, copied, list.data(), std::clamp(count, 0, kMaxRunElements));
}
bool FindIndustrial2of5Reverse(int32_t* buffer, int* copied, const BarcodeRunList& list, int count) {
    BarcodeRunList reversed{};
    ReverseRuns(list, count, reversed);
    return FindIndustrial(buffer, copied, reversed.data(), std::clamp(count, 0, kMaxRunElements));
}
bool FindInterleaved2of5Forward(int32_t* buffer, int* copied, const BarcodeRunList& list, int count) {
    return FindInterleaved(buffer, copied, list.data(), std::clamp(count, 0, kMaxRunElements));
}
bool FindInterleaved2of5Reverse(int32_t* buffer, int* copied, const BarcodeRunList& list, int count) {
    BarcodeRunList reversed{};
    ReverseRuns(list, count, reversed);
    return FindInterleaved(buffer, copied, reversed.data(), std::clamp(count, 0, kMaxRunElements));
}
bool FindMatrix2of5Forward(int32_t* buffer, int* copied, const BarcodeRunList& list, int count) {
    return FindMatrix(buffer, copied, list.data(), std::clamp(count, 0, kMaxRunElements));
}
bool FindMatrix2of5Reverse(int32_t* buffer, int* copied, const BarcodeRunList& list, int count) {
    BarcodeRunList reversed{};
    ReverseRuns(list, count, reversed);
    return FindMatrix(buffer, copied, reversed.data(), std::clamp(count, 0, kMaxRunElements));
}

bool NormalizeIndustrial2of5Bars(int32_t* buffer, int count) {
    int narrow = 0, wide = 0;
    // Bars alone are pooled, so one narrow and one wide mean serve the whole buffer.
    if (!SplitMeans(buffer, 0, 1, count, 3, 5, &narrow, &wide)) return false;
    for (int i = 0; i < count; ++i) {
        const int c = Classify(buffer[i], narrow, wide, true);
        // On failure the buffer is left part classified, part raw, so it must not be reused.
        if (c < 0) return false;
        buffer[i] = c;
    }
    return true;
}

bool NormalizeInterleaved2of5Widths(int32_t* buffer, int count) {
    if (count < 2 || count % 2 != 0) return false;
    int narrow[2] = {}, wide[2] = {};
    // Kind 0 is the bars at even positions, kind 1 the spaces at odd ones; each gets its own
    // means, so uneven ink spread does not blur the classes.
    for (int kind = 0; kind < 2; ++kind)
        if (!SplitMeans(buffer, kind, 2, count / 2, 3, 5, &narrow[kind], &wide[kind])) return false;
    for (int i = 0; i < count; ++i) {
        const int c = Classify(buffer[i], narrow[i % 2], wide[i % 2], false);
        if (c < 0) return false;
        buffer[i] = c;
    }
    return true;
}

bool NormalizeMatrix2of5Widths(int32_t* buffer, int count) {
    // Divisor of the six narrow spaces of start and stop (gaps included).
    constexpr int kNarrowSpacesOfEnds = 6;
    if (count < kMatrixLeast) return false;
    // The copy ends with the stop, so stop[-1] is the gap after the last digit.
    const int32_t* stop = buffer + count - 5;
    const int narrowBar = (buffer[2] + buffer[4] + stop[2] + stop[4]) / 4;
    const int narrowSpace = (buffer[1] + buffer[3] + buffer[5] + stop[-1] + stop[1] + stop[3]) / kNarrowSpacesOfEnds;
    if (narrowBar < 1 || narrowSpace < 1) return false;
    // The two wide end bars count as two modules each, over three with the narrow mean added
    // twice. Narrow 10 gives 20 for wide bars of 20, and 26 for wide bars of 30, which Classify
    // still accepts.
    const int wideBar = (buffer[0] + stop[0] + 2 * narrowBar) / 3;
    // Multiplying first keeps the integer ratio from being cut early: 8 x 20 / 10 is 16, while 20
    // / 10 taken first would lose any fraction.
    const int wideSpace = narrowSpace * wideBar / narrowBar;
    for (int i = 0; i < count; ++i) {
        const bool bar = i % 2 == 0;
        const int c = Classify(buffer[i], bar ? narrowBar : narrowSpace, bar ? wideBar : wideSpace, false);
        if (c < 0) return false;
        buffer[i] = c;
    }
    return true;
}

bool Industrial2of5ToText(BarcodeSlot& slot, const int32_t* buffer, int count) {
    SlotWriter text(slot);
    for (int p = 0; p + kDigitElements <= count; p += kDigitElements) {
        const int d = DigitAt(buffer, p, 1);
        if (d < 0) return false;
        text.Put(static_cast<char>('0' + d));
    }
    return text.Finish();
}

bool Interleaved2of5ToText(BarcodeSlot& slot, const int32_t* buffer, int count) {
    SlotWriter text(slot);
    for (int p = 0; p + 2 * kDigitElements <= count; p += 2 * kDigitElements) {
        // The first digit uses the bars p, p + 2 to p + 8, the second the spaces p + 1 to p + 9.
        const int first = DigitAt(buffer, p, 2), second = DigitAt(buffer, p + 1, 2);
        if (first < 0 || second < 0) return false;
        text.Put(static_cast<char>('0' + first));
        text.Put(static_cast<char>('0' + second));
    }
    return text.Finish();
}

bool Matrix2of5ToText(BarcodeSlot& slot, const int32_t* buffer, int count) {
    SlotWriter text(slot);
    // Starts after the start and its gap and ends at the stop: a count of 35 reads digits at 6,
    // 12, 18 and 24, and each step of six skips the gap.
    for (int p = 6; p < count - 5; p += 6) {
        const int d = DigitAt(buffer, p, 1);
        if (d < 0) return false;
        text.Put(static_cast<char>('0' + d));
    }
    return text.Finish();
}

bool Decode2of5Row(BarcodeSlot& slot, int* score, const BarcodeRunList& list, int count, BarcodeMask mask) {
    // N = e - s + 1 from the data bar count: 6 + 2 x bars + 5 - 1 + 1.
    return Decode(kIndustrial2of5, kIndustrialLeast, 11, FindIndustrial, NormalizeIndustrial2of5Bars,
                  Industrial2of5ToText, slot, score, list, count, mask, [](int bars) { return 2 * bars + 11; });
}

bool DecodeInterleaved2of5Row(BarcodeSlot& slot, int* score, const BarcodeRunList& list, int count,
                              BarcodeMask mask) {
    // Adding 7 restores the start and stop elements, so the score is the symbol's full element
    // count.
    return Decode(kInterleaved2of5, kInterleavedLeast, 0, FindInterleaved, NormalizeInterleaved2of5Widths,
                  Interleaved2of5ToText, slot, score, list, count, mask, [](int L) { return L + 7; });
}

bool DecodeMatrix2of5(BarcodeSlot& slot, int* score, const BarcodeRunList& list, int count, BarcodeMask mask) {
    return Decode(kMatrix2of5, kMatrixLeast, 0, FindMatrix, NormalizeMatrix2of5Widths, Matrix2of5ToText, slot,
                  score, list, count, mask, [](int n) { return n; });
}

}  // namespace lexiscope::barcode
