// Trained model sets compiled into the engine: the bytes of each instance's
// model files (data/models/<set>.lxm), embedded at build time, and the call
// that installs them as the instance's loaded sets (model bytes -> classifier).
//
//   EmbeddedModelSet          bytes of an instance's primary or second set
//   LoadEmbeddedModelSets     parse, check and install an instance's sets
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/alphabetic/instances.h"
#include "engine/alphabetic/model_set.h"

namespace lexiscope::alphabetic {

// A read-only byte range inside the engine's image; size 0 when absent.
struct EmbeddedBytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// File name stem of an instance's set ("eng", "eng2", ...); null when the
// instance has no such set.
const char* EmbeddedModelName(InstanceId id, bool secondSet);

// The embedded model-file bytes of the instance's primary (secondSet false) or
// second set. Size 0 when the instance has no such set or none was trained
// into this build. The bytes live for the process; the caller does not free them.
EmbeddedBytes EmbeddedModelSet(InstanceId id, bool secondSet);

// Installs the instance's embedded sets through LoadInstanceModelSets (both
// sets for the instances that have two). kFileUnreadable when a set the
// instance needs is not embedded; otherwise the loader's result.
ModelError LoadEmbeddedModelSets(InstanceId id);

}  // namespace lexiscope::alphabetic
