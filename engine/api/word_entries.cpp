// The word-service entries while the word dictionaries are not built: each
// answers that the language's resources cannot be loaded.
#include "engine/api/word_entries.h"

#include "engine/base/engine_state.h"

namespace lexiscope::api {

int32_t GetPrototypeWordForMode(base::ModeMask, const uint16_t*, uint16_t*) { return base::kStatusNoResources; }

int32_t PredictWordPrefix(base::ModeMask, const uint16_t*, uint16_t*, int16_t) { return base::kStatusNoResources; }

}  // namespace lexiscope::api
