// The pieces of the Code 39 decoder (code39.cpp), open for tests. The decoder
// itself, DecodeCode39Row, is in barcode.h.
#pragma once

#include <cstdint>

#include "engine/barcode/barcode.h"

namespace lexiscope::barcode {

// Finds the asterisks in the run list read forward or from its end; buffer
// receives the L data elements between them (characters with their gaps,
// the gap before the stop included).
bool FindCode39Forward(int32_t* buffer, int* dataCount, const BarcodeRunList& list, int count);
bool FindCode39Reverse(int32_t* buffer, int* dataCount, const BarcodeRunList& list, int count);

// Classifies the L data elements as 1 (narrow) or 2 (wide) in place against
// the narrow and wide means of bars and of spaces; false when an element lies
// further than 4/5 of its kind's narrow width from the nearer mean.
bool NormalizeCode39Widths(int32_t* buffer, int L);

// One character per 10 elements from the first nine; false for an unknown
// pattern or a reading longer than the slot.
bool Code39ToText(BarcodeSlot& slot, const int32_t* buffer, int L);

}  // namespace lexiscope::barcode
