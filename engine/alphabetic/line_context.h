// The per-call context of one alphabetic line recognition: the classifier
// parameter blocks of the instance's model sets, the line's reference rows and
// typical glyph size. EngineRecognize makes it before the line pipeline runs
// and frees it after; every classifier, baseline, split and merge pass of the
// line receives it.
//
//   AlphabeticLineContext                          the context
//   CreateClassifierParams, DestroyClassifierParams  its parameter blocks
#pragma once

#include <cstdint>

#include "engine/alphabetic/baseline.h"
#include "engine/alphabetic/classifier.h"
#include "engine/alphabetic/instances.h"

namespace lexiscope::alphabetic {

struct AlphabeticLineContext {
    ClassifierParams* primary = nullptr;    // owned; made by CreateClassifierParams
    ClassifierParams* secondary = nullptr;  // owned; only in the instances with a second model set
    BaselineModel baseline{};
    uint16_t typicalWidth = 0;
    uint16_t typicalHeight = 0;
    int16_t subLanguage = 0;                // written by the pipelines that keep one
    InstanceId instance = InstanceId::kEng; // whose tables and models the passes use
};

// Allocates the primary parameter block of context.instance (class count and
// projection shift of its primary model set, 385 features, 64 dimensions, ten
// candidates) and, where the instance has a second model set, the second
// block. The blocks point at the instance's loaded model sets (null while no
// model is loaded). Returns 1; 0 after freeing anything made and clearing
// both pointers when memory runs out.
int CreateClassifierParams(AlphabeticLineContext& context);

// Frees both blocks where present and clears the pointers. Returns 1.
int DestroyClassifierParams(AlphabeticLineContext& context);

}  // namespace lexiscope::alphabetic
