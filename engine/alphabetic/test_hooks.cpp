// The alphabetic recogniser's test seams: the one record (see test_hooks.h).
#include "engine/alphabetic/test_hooks.h"

namespace lexiscope::alphabetic {
namespace {

TestHooks gHooks;

}  // namespace

TestHooks& InstalledTestHooks() { return gHooks; }

void ResetTestHooks() { gHooks = TestHooks{}; }

}  // namespace lexiscope::alphabetic
