// The pieces of the Code 93 decoder (code93.cpp), open for tests. The decoder
// itself, DecodeCode93, is in barcode.h.
#pragma once

#include <cstdint>

#include "engine/barcode/barcode.h"

namespace lexiscope::barcode {

// Finds start and stop in the run list read forward or from its end; buffer
// receives the N elements from the start's first bar to the stop's final bar.
bool FindCode93Forward(int32_t* buffer, int* n, const BarcodeRunList& list, int count);
bool FindCode93Reverse(int32_t* buffer, int* n, const BarcodeRunList& list, int count);

// Pixel widths of a found symbol to modules in place.
bool NormalizeCode93Widths(int32_t* buffer, int n);

// The character values between start and stop (data, C, K); their number
// (0 when a group matches no pattern).
int DecodeCode93Values(const int32_t* buffer, int n, int* values);

// The C and K check characters of k values.
bool CheckCode93(const int* values, int k);

}  // namespace lexiscope::barcode
