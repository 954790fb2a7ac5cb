// Working memory of the camera-pen image classes, with the armed failure that
// tests use to walk every allocation of a binarisation (see tool_memory.h).
#include "engine/image/tool_memory.h"

#include <cstdlib>

namespace lexiscope::image {

namespace {
int gFailureCountdown = -1;
}

void* ImageToolsAlloc(size_t bytes, bool zeroed) {
    if (gFailureCountdown >= 0) {
        if (gFailureCountdown == 0) {
            gFailureCountdown = -1;
            return nullptr;
        }
        --gFailureCountdown;
    }
    if (bytes == 0) bytes = 1;
    return zeroed ? std::calloc(1, bytes) : std::malloc(bytes);
}

void ImageToolsFree(void* block) { std::free(block); }

void FailImageToolsAllocationForTests(int countdown) { gFailureCountdown = countdown; }

bool ImageToolsAllocationFailurePendingForTests() { return gFailureCountdown >= 0; }

void ResetImageToolsForTests() { gFailureCountdown = -1; }

}  // namespace lexiscope::image
