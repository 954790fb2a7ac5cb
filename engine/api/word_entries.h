// The word services of the engine API: the base form of a word and the
// prediction of words from a prefix, each loading the mask's language
// resources for the one call.
//
//   GetPrototypeWordForMode     base form of a word
//   PredictWordPrefix           words that start with a prefix
//
// Notes
//  1. The word dictionaries behind these entries are not built yet. Until
//     they are, both answer base::kStatusNoResources (-2), as the engine does
//     for a language whose resources cannot be loaded, and write nothing.
#pragma once

#include <cstdint>

#include "engine/base/mode_mask.h"

namespace lexiscope::api {

// Units of the base-form output the caller clears and hands over.
constexpr int kPrototypeWordUnits = 1024;

// Writes the base form of the 0-terminated UTF-16 `word` into `out`
// (kPrototypeWordUnits units, cleared by the caller) with a 0 unit after it.
// Returns 1 when a base form was written, 0 when there is none, -1 when no
// dictionary is available, -2 when the language cannot be loaded.
int32_t GetPrototypeWordForMode(base::ModeMask mode, const uint16_t* word, uint16_t* out);

// Writes at most `maxCount` words that start with the 0-terminated UTF-16
// `prefix` into `out` (cleared by the caller) as records of a unit count n
// and n UTF-16 units, the list ended by a count of 0. Returns 0 or more on
// success, a negative value on failure (-2 when the language cannot be loaded).
int32_t PredictWordPrefix(base::ModeMask mode, const uint16_t* prefix, uint16_t* out, int16_t maxCount);

}  // namespace lexiscope::api
