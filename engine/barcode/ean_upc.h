// The pieces of the EAN/UPC decoders (ean_upc.cpp), open for tests: finders,
// module conversion, digit decoding and the check digits. The decoders
// themselves (DecodeEan13Row, DecodeEan8, DecodeEanUpc) are in barcode.h.
#pragma once

#include <cstdint>

#include "engine/barcode/barcode.h"

namespace lexiscope::barcode {

// Finds the symbol (with any add-on) in the run list read forward or from its
// end; buffer (kMaxRunElements ints) receives its elements, first bar first,
// and *symbolCount their number (E, E + 14 or E + 32).
bool FindEan13Forward(int32_t* buffer, int* symbolCount, const BarcodeRunList& list, int count);
bool FindEan8Forward(int32_t* buffer, int* symbolCount, const BarcodeRunList& list, int count);
bool FindUpceForward(int32_t* buffer, int* symbolCount, const BarcodeRunList& list, int count);
bool FindEan13Reverse(int32_t* buffer, int* symbolCount, const BarcodeRunList& list, int count);
bool FindEan8Reverse(int32_t* buffer, int* symbolCount, const BarcodeRunList& list, int count);
bool FindUpceReverse(int32_t* buffer, int* symbolCount, const BarcodeRunList& list, int count);

// Converts the found symbol's pixel widths to modules 1-4 in place.
bool NormalizeEan13Widths(int32_t* buffer, int symbolCount);
bool NormalizeEan8Widths(int32_t* buffer, int symbolCount);
bool NormalizeUpceWidths(int32_t* buffer, int symbolCount);

// Digits of a symbol in modules, add-on digits last; returns their number
// (0 when a pattern, parity or add-on check fails). digits: room for 18.
int DecodeEan13Digits(const int32_t* buffer, int symbolCount, int* digits);
int DecodeEan8Digits(const int32_t* buffer, int symbolCount, int* digits);
int DecodeUpceDigits(const int32_t* buffer, int symbolCount, int* digits);

// Check digit tests over the 13 (8) digits of a symbol.
bool CheckEan13Digit(const int* digits);
bool CheckEan8Digit(const int* digits);

}  // namespace lexiscope::barcode
