// Word entries of the engine: the base form of a word and the completions of a
// prefix, each loading the language's resources for one call and releasing
// them before it returns. The OCR bridge calls both under its lock.
//
//   GetPrototypeWordForMode   base form of one word
//   PredictWordPrefix         completions of a prefix
#pragma once

#include <cstdint>

namespace lexiscope::api {

// Units of the base-form output the OCR bridge hands over.
constexpr int32_t kPrototypeWordUnits = 1024;

// Base form of `word` (UTF-16, 0-terminated) in the language of modeMask
// (bits 0-6): loads the language's resources, runs words::GetPrototypeWord and
// releases them. out (outCapacity units, the bridge gives 1,024) receives the
// base form and a 0 unit (a base form that does not fit is not written).
// Returns 1 written, 0 no base form, -1 (kStatusInvalid) no word list for the
// language, or a null word or output or an outCapacity of 0 or less (checked
// before anything is loaded), -2 (kStatusNoResources) the language's
// resources cannot be loaded (nothing else is touched).
int32_t GetPrototypeWordForMode(int32_t modeMask, const uint16_t* word, uint16_t* out, int32_t outCapacity);

// Completions of `prefix` (UTF-16, 0-terminated) in the language of modeMask:
// loads the language's resources, reads one source (the open StarDict index
// for every language; otherwise the phrase dictionary for languages 0-4, the
// UTF-16 word list for 28, 30, 32 and 33, the code-page word list for the
// others) and releases them. out (outCapacity units) receives records of a
// length L and L units, ended by a 0 unit; only records that fit are written.
// maxCount: records after which the search stops (0 or less: no limit).
// Returns the record bytes written (0 or more), -1 (kStatusInvalid) an
// unusable prefix, or a null prefix or output or an outCapacity of 0 or less
// (checked before anything is loaded), -2 (kStatusNoResources) the resources
// or the source cannot be loaded.
int32_t PredictWordPrefix(uint32_t modeMask, const uint16_t* prefix, uint16_t* out, int32_t outCapacity,
                          int16_t maxCount);

}  // namespace lexiscope::api
