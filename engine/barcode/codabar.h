// The pieces of the Codabar decoder (codabar.cpp), open for tests. The decoder
// itself, DecodeCodabar, is in barcode.h.
#pragma once

#include <cstdint>

#include "engine/barcode/barcode.h"

namespace lexiscope::barcode {

// Finds the start and stop letters in the run list read forward or from its
// end; buffer receives the L data elements between them, the letters' indices
// (0 A .. 3 D) go to *startLetter and *stopLetter.
bool FindCodabarForward(int32_t* buffer, int* startLetter, int* stopLetter, int* copied, const BarcodeRunList& list,
                        int count);
bool FindCodabarReverse(int32_t* buffer, int* startLetter, int* stopLetter, int* copied, const BarcodeRunList& list,
                        int count);

// Classifies the data elements 1 (narrow) or 2 (wide) in place.
bool NormalizeCodabarWidths(int32_t* buffer, int count);

// Start letter, one character per 8 elements, stop letter.
bool CodabarToText(BarcodeSlot& slot, const int32_t* buffer, int startLetter, int stopLetter, int count);

}  // namespace lexiscope::barcode
