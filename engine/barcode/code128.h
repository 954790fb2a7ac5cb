// The pieces of the Code 128 decoder (code128.cpp), open for tests. The
// decoder itself, DecodeCode128, is in barcode.h.
#pragma once

#include <cstdint>

#include "engine/barcode/barcode.h"

namespace lexiscope::barcode {

// Finds start and stop in the run list read forward (acceptance 2) or from its
// end (3): buffer receives the N elements from the start's first bar to the
// stop's last, *codeSet 0 (A), 1 (B) or 2 (C).
bool FindCode128Forward(int32_t* buffer, int* codeSet, int* n, const BarcodeRunList& list, int count);
bool FindCode128Reverse(int32_t* buffer, int* codeSet, int* n, const BarcodeRunList& list, int count);

// Pixel widths of a found symbol to modules in place.
bool NormalizeCode128Widths(int32_t* buffer, int n, int codeSet);

// The start value and every character value before the stop; returns their
// number k (0 when a group matches no pattern). values: room for n / 6 + 1.
int DecodeCode128Values(const int32_t* buffer, int n, int codeSet, int* values);

// (value 0 + sum of value i x i for i = 1 .. k - 2) mod 103 equals value k - 1.
bool CheckCode128(const int* values, int k);

// Text of data values 1 .. k - 2 read from the start's code set; false when
// it does not fit the slot.
bool Code128ToText(BarcodeSlot& slot, int codeSet, const int* values, int k);

}  // namespace lexiscope::barcode
