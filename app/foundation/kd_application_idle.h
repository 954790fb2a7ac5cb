// Keeping the machine awake while the application works: an assertion that
// the system does not sleep for lack of user activity, taken with a reason
// and released by its id.
//
//   KDApplicationIdle   pauseIdleMechanismWithReason, resumeIdleMechanismWithID
#pragma once

#include <cstdint>
#include <string>

namespace lexiscope::foundation {

struct KDApplicationIdle {
    // Takes a "PreventUserIdleSystemSleep" assertion at level 255 (on) from
    // the process's power assertions; answers its id, 0 when it cannot be created.
    static uint32_t pauseIdleMechanismWithReason(const std::string& reason);
    // Releases the assertion with that id; an unknown id does nothing.
    static void resumeIdleMechanismWithID(uint32_t assertionId);
};

}  // namespace lexiscope::foundation
