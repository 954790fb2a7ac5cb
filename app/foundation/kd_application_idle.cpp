// The idle-sleep assertion over the platform's power assertions.
#include "app/foundation/kd_application_idle.h"

#include "platform/power_assertions.h"

namespace lexiscope::foundation {

// Nothing is kept here between calls, so the caller must hold on to the id it gets back; it is the
// only handle for ending the assertion.
uint32_t KDApplicationIdle::pauseIdleMechanismWithReason(const std::string& reason) {
    auto assertions = platform::DefaultPowerAssertions();
    if (!assertions) return 0;
    return assertions->Create(platform::kPowerAssertionPreventUserIdleSystemSleep, platform::kPowerAssertionLevelOn,
                              reason);
}

// Takes the id that pauseIdleMechanismWithReason answered; without a platform object there is
// nothing to release.
void KDApplicationIdle::resumeIdleMechanismWithID(uint32_t assertionId) {
    auto assertions = platform::DefaultPowerAssertions();
    if (assertions) assertions->Release(assertionId);
}

}  // namespace lexiscope::foundation
