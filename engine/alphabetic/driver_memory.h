// Working memory of the alphabetic recogniser driver: every block the driver
// and its line pipeline allocate for one line (parameter blocks, label maps,
// byte maps, glyph bitmaps, profiles) comes from here, so that tests can make
// the n-th allocation fail and check that the line is given up cleanly.
//
//   DriverMalloc, DriverFree                    allocate / release one block
//   FailDriverAllocationForTests,
//   DriverAllocationFailurePendingForTests      make a later allocation fail
#pragma once

#include <cstddef>
#include <memory>

namespace lexiscope::alphabetic {

// malloc, unless a test has armed a failure that has come due (then null).
void* DriverMalloc(size_t bytes);
// free.
void DriverFree(void* block);

// Tests only: allocation number `countdown` from now (0 = the next one) fails;
// every allocation after it succeeds again. A negative value disarms.
void FailDriverAllocationForTests(int countdown);
// Tests only: true while an armed failure has not come due yet.
bool DriverAllocationFailurePendingForTests();

struct DriverFreeDeleter {
    void operator()(void* p) const { DriverFree(p); }
};
// A driver block released on scope exit.
template <class T>
using DriverBlock = std::unique_ptr<T, DriverFreeDeleter>;

template <class T>
DriverBlock<T> AllocDriverBlock(size_t count) {
    return DriverBlock<T>(static_cast<T*>(DriverMalloc(sizeof(T) * count)));
}

}  // namespace lexiscope::alphabetic
