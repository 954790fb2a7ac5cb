// Working memory of the alphabetic recogniser driver, with the armed failure
// that tests use to walk every allocation of a line (see driver_memory.h).
#include "engine/alphabetic/driver_memory.h"

#include <cstdlib>

#include "engine/alphabetic/test_hooks.h"

namespace lexiscope::alphabetic {

void* DriverMalloc(size_t bytes) {
    int& countdown = InstalledTestHooks().driverAllocationCountdown;
    if (countdown >= 0) {
        if (countdown == 0) {
            countdown = -1;
            return nullptr;
        }
        --countdown;
    }
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void DriverFree(void* block) { std::free(block); }

void FailDriverAllocationForTests(int countdown) { InstalledTestHooks().driverAllocationCountdown = countdown; }

bool DriverAllocationFailurePendingForTests() { return InstalledTestHooks().driverAllocationCountdown >= 0; }

}  // namespace lexiscope::alphabetic
