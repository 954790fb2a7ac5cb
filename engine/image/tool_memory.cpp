// Working memory of the camera-pen image classes, with the armed failure that
// tests use to walk every allocation of a binarisation (see tool_memory.h).
#include "engine/image/tool_memory.h"

#include <cstdlib>

namespace lexiscope::image {

namespace {
// The image layer's test seams: an armed allocation failure.
struct TestHooks {
    int allocationCountdown = -1;
};
TestHooks gHooks;
}  // namespace

void* ImageToolsAlloc(size_t bytes, bool zeroed) {
    int& countdown = gHooks.allocationCountdown;
    if (countdown >= 0) {
        if (countdown == 0) {
            countdown = -1;
            return nullptr;
        }
        --countdown;
    }
    if (bytes == 0) bytes = 1;
    return zeroed ? std::calloc(1, bytes) : std::malloc(bytes);
}

void ImageToolsFree(void* block) { std::free(block); }

void FailImageToolsAllocationForTests(int countdown) { gHooks.allocationCountdown = countdown; }

bool ImageToolsAllocationFailurePendingForTests() { return gHooks.allocationCountdown >= 0; }

void ResetImageToolsForTests() { gHooks = TestHooks{}; }

}  // namespace lexiscope::image
