// Pieces every scanline decoder uses around its own chain: the entry test of
// the decoder contract and the run list read from its end, which turns an
// upside-down symbol into an upright one so that one chain reads both.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/barcode/barcode.h"

namespace lexiscope::barcode {

// The contract's entry test: the decoder's bit is set and the list holds
// between least and kMaxRunElements elements.
inline bool DecoderMayRun(BarcodeMask mask, BarcodeMask bit, int count, int least) {
    return (mask & bit) != 0 && count >= least && count <= kMaxRunElements;
}

// reversed[0..count) = list read from its end (count clamped to 0..kMaxRunElements).
inline void ReverseRuns(const BarcodeRunList& list, int count, BarcodeRunList& reversed) {
    count = std::clamp(count, 0, kMaxRunElements);
    for (int i = 0; i < count; ++i) reversed[static_cast<size_t>(i)] = list[static_cast<size_t>(count - 1 - i)];
}

// Runs a decoder's chain over the run list as given and, when that reads
// nothing, over the list read from its end: chain(runs, reversed) answers
// whether it read the runs. True when either reading succeeded.
template <class ChainFn>
bool ChainEitherWay(const BarcodeRunList& list, int count, ChainFn chain) {
    if (chain(list.data(), false)) return true;
    BarcodeRunList reversed{};
    ReverseRuns(list, count, reversed);
    return chain(reversed.data(), true);
}

// Sorts n ints ascending (n is at most a few hundred).
inline void SortWidths(int32_t* values, int n) { std::sort(values, values + n); }

}  // namespace lexiscope::barcode
