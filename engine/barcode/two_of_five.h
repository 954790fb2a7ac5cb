// The pieces of the 2-of-5 decoders (two_of_five.cpp), open for tests. The
// decoders themselves are in barcode.h.
#pragma once

#include <cstdint>

#include "engine/barcode/barcode.h"

namespace lexiscope::barcode {

// Find start and stop in the run list read forward or from its end and copy
// what the classifier reads: Industrial its data bars, Interleaved the data
// elements between start and stop, Matrix the whole symbol.
bool FindIndustrial2of5Forward(int32_t* buffer, int* copied, const BarcodeRunList& list, int count);
bool FindIndustrial2of5Reverse(int32_t* buffer, int* copied, const BarcodeRunList& list, int count);
bool FindInterleaved2of5Forward(int32_t* buffer, int* copied, const BarcodeRunList& list, int count);
bool FindInterleaved2of5Reverse(int32_t* buffer, int* copied, const BarcodeRunList& list, int count);
bool FindMatrix2of5Forward(int32_t* buffer, int* copied, const BarcodeRunList& list, int count);
bool FindMatrix2of5Reverse(int32_t* buffer, int* copied, const BarcodeRunList& list, int count);

// Classify the copied widths as 1 (narrow) or 2 (wide) in place.
bool NormalizeIndustrial2of5Bars(int32_t* buffer, int count);
bool NormalizeInterleaved2of5Widths(int32_t* buffer, int count);
bool NormalizeMatrix2of5Widths(int32_t* buffer, int count);

// The digits; false for an unknown pattern or a reading longer than the slot.
bool Industrial2of5ToText(BarcodeSlot& slot, const int32_t* buffer, int count);
bool Interleaved2of5ToText(BarcodeSlot& slot, const int32_t* buffer, int count);
bool Matrix2of5ToText(BarcodeSlot& slot, const int32_t* buffer, int count);

}  // namespace lexiscope::barcode
