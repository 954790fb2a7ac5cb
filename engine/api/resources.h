// Language resources of a request: which alphabetic instance reads a
// language, and loading and releasing the recognisers, word and phrase
// dictionaries and code table the language needs.
//
//   AlphabeticInstanceFor, AlphabeticInstanceAvailable   the instance of a language
//   LoadLanguageEngines, UnloadLanguageEngines           per-request resources
//   CurrentLanguage                                      the language last loaded
//
// Notes
//  1. Recognisers that are not built yet (the CJK line recognisers and the
//     alphabetic instances without a line pipeline) count as resources that
//     cannot be loaded: LoadLanguageEngines answers 0 for their languages.
#pragma once

#include <cstdint>

#include "engine/alphabetic/instances.h"
#include "engine/base/mode_mask.h"

namespace lexiscope::api {

// The alphabetic instance of a language and the sub-language it gets.
struct InstanceChoice {
    bool found;
    alphabetic::InstanceId id;
    int16_t subLanguage;
};
InstanceChoice AlphabeticInstanceFor(int language);

// True when the instance has a line recogniser built.
bool AlphabeticInstanceAvailable(alphabetic::InstanceId id);

// Loads the recognisers and dictionaries of the mode's language (instances
// stay loaded until UnloadLanguageEngines; each is initialised at most once).
// Returns 1, or 0 when a recogniser, the word dictionary, the phrase
// dictionary or a CJK code table cannot be loaded (callers then answer
// base::kStatusNoResources).
int LoadLanguageEngines(base::ModeMask mode);

// Releases every loaded instance and the three dictionaries; returns 1.
int UnloadLanguageEngines();

// Language recorded by the last successful LoadLanguageEngines (0 at start).
int CurrentLanguage();

// Tests only: releases everything loaded and returns the loaded marks and the
// current language to their start values.
void ResetLanguageResourcesForTests();

}  // namespace lexiscope::api
