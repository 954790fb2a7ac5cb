// The process-wide state of the ten instances: one array of one record, the
// only owner of per-instance state (see instances.h).
#include "engine/alphabetic/instances.h"

#include <array>

namespace lexiscope::alphabetic {
namespace {

std::array<InstanceState, kInstanceCount> gStates;

}  // namespace

InstanceState& StateOf(InstanceId id) {
    if (IsInstance(id)) return gStates[static_cast<size_t>(id)];
    // A bad id keeps nothing: whatever the last caller wrote is dropped.
    static InstanceState none;
    none = InstanceState{};
    return none;
}

void ResetInstanceStatesForTests() {
    for (InstanceState& state : gStates) {
        for (MappedWordList* list :
             {&state.wordList, &state.rootWordList, &state.secondList, &state.plainEnglishList}) {
            ReleaseWordListFile(*list);
        }
        state = InstanceState{};
    }
}

}  // namespace lexiscope::alphabetic
