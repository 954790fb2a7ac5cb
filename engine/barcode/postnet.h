// The pieces of the POSTNET decoder (postnet.cpp), open for tests. The
// decoder itself, DecodePostnet, is in barcode.h.
#pragma once

#include "engine/base/bitmap.h"
#include "engine/barcode/barcode.h"

namespace lexiscope::barcode {

// Measures every bar stored row crosses (1 or 8 bpp): heights[i] the rows it
// covers (followed through a lean of one pixel per row), columns[i] the
// column where the row meets it; at most kMaxRunElements bars. True with at
// least 14 bars.
bool MeasurePostnetBars(const base::BITMAPPTR& image, int* heights, int* count, int* columns, int row);

// Classifies measured heights tall or short and rebuilds the full bar list
// (1 short, 2 tall) in bars from the tall bars' spacing; *count becomes 32,
// 52 or 62. *preference: the scanline crossed few short bars.
bool ClassifyPostnetBars(int* bars, int* count, const int* columns, bool* preference);

// Digits of groups of five bars; their number, 0 when a group matches no digit.
int PostnetBarsToDigits(const int* bars, int barCount, int* digits);

// (10 - sum of all digits but the last mod 10) mod 10 equals the last.
bool CheckPostnetDigits(const int* digits, int count);

}  // namespace lexiscope::barcode
