// Working memory of the alphabetic recogniser driver, with the armed failure
// that tests use to walk every allocation of a line (see driver_memory.h).
#include "engine/alphabetic/driver_memory.h"

#include <cstdlib>

namespace lexiscope::alphabetic {

namespace {
int gFailureCountdown = -1;
}

void* DriverMalloc(size_t bytes) {
    if (gFailureCountdown >= 0) {
        if (gFailureCountdown == 0) {
            gFailureCountdown = -1;
            return nullptr;
        }
        --gFailureCountdown;
    }
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void DriverFree(void* block) { std::free(block); }

void FailDriverAllocationForTests(int countdown) { gFailureCountdown = countdown; }

bool DriverAllocationFailurePendingForTests() { return gFailureCountdown >= 0; }

}  // namespace lexiscope::alphabetic
