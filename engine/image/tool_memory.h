// Working memory of the camera-pen image classes (bitmap blocks, binariser
// buffers, exported images): every block comes from here, so that tests can
// make the n-th allocation fail and check that the failure is reported.
//
//   ImageToolsAlloc, ImageToolsFree             allocate / release one block
//   FailImageToolsAllocationForTests,
//   ImageToolsAllocationFailurePendingForTests,
//   ResetImageToolsForTests                     arm / disarm a failure
#pragma once

#include <cstddef>

namespace lexiscope::image {

// malloc (calloc when zeroed), unless a test has armed a failure that has come
// due (then null). Blocks are released with free() or ImageToolsFree, so an
// exported image can be handed to a caller that frees it as one block.
void* ImageToolsAlloc(size_t bytes, bool zeroed);
// free.
void ImageToolsFree(void* block);

// Tests only: allocation number `countdown` from now (0 = the next one) fails;
// every allocation after it succeeds again. A negative value disarms.
void FailImageToolsAllocationForTests(int countdown);
// Tests only: true while an armed failure has not come due yet.
bool ImageToolsAllocationFailurePendingForTests();
// Tests only: disarms any pending failure.
void ResetImageToolsForTests();

}  // namespace lexiscope::image
