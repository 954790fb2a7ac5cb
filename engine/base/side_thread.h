// SideThread: one piece of work run on a second thread beside the caller's,
// joined by its owner. A new thread is queued on its parent's CPU, and a
// scheduler moves it only after some milliseconds: work that lasts about as
// long would share that CPU with the caller instead of running beside it. The
// thread therefore starts on one of the caller's other allowed CPUs (when it
// has any) and, once running, may again run on all of them.
#pragma once

#include <pthread.h>

#include <functional>

namespace lexiscope::base {

class SideThread {
public:
    SideThread() = default;
    SideThread(const SideThread&) = delete;
    SideThread& operator=(const SideThread&) = delete;
    ~SideThread() { Join(); }

    // Runs body on a new thread; false (body not run) when no thread can be
    // made or one is running already.
    bool Start(std::function<void()> body);
    // Waits for a started thread to end; nothing when none runs.
    void Join();
    bool Joinable() const { return running_; }

private:
    static void* Main(void* self);

    std::function<void()> body_;
    cpu_set_t allowed_{};  // the caller's CPUs, restored once the thread runs
    bool restore_ = false;
    pthread_t thread_{};
    bool running_ = false;
};

}  // namespace lexiscope::base
