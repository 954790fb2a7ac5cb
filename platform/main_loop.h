// The main loop and the work queues of the application side: a main queue
// whose tasks run one after another on the main thread, a default- and a
// high-priority background queue, timers that fire on the main thread, and
// "run on the main queue" from any thread.
//
//   Dispatcher          the interface the application uses
//   MainLoop            the real one: a GLib main context on the thread that made it,
//                       a GLib thread pool for the background queues
//   ManualDispatcher    the controllable one for tests: nothing runs until the test
//                       says so, and time is a FakeClock the test advances
//   SetMainDispatcher,  the process's main dispatcher, for the few additions that need
//   MainDispatcher      the current main loop (timers, waiting on the main thread)
//
// Notes:
//  1. Main-queue tasks run in the order they were queued; high-priority
//     background tasks are taken before default ones that are still waiting.
//  2. A timer's callback runs on the main thread; a repeating timer fires
//     until cancelled, a one-shot timer once. Cancelling from the callback is allowed.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"

typedef struct _GMainContext GMainContext;
typedef struct _GThreadPool GThreadPool;
typedef struct _GSource GSource;

namespace lexiscope::platform {

enum class QueuePriority { kDefault, kHigh };
using Task = std::function<void()>;
using TimerId = uint64_t;

class Dispatcher {
public:
    virtual ~Dispatcher() = default;
    // Queues `task` on the main queue; callable from any thread, never runs it inline.
    virtual void RunOnMain(Task task) = 0;
    // Queues `task` on a background queue of the given priority.
    virtual void RunInBackground(QueuePriority priority, Task task) = 0;
    // Starts a timer firing every `intervalMicroseconds` (once when !repeats); returns its id (never 0).
    virtual TimerId AddTimer(int64_t intervalMicroseconds, bool repeats, std::function<void()> callback) = 0;
    // Stops a timer; an unknown or finished id does nothing.
    virtual void CancelTimer(TimerId id) = 0;
    // True on the main thread (outside background tasks, for the manual dispatcher).
    virtual bool IsMainThread() const = 0;
    // On the main thread: runs the loop (tasks, timers) for the given time.
    virtual void RunFor(int64_t microseconds) = 0;
    // On the main thread: runs the loop until `done` answers true or `timeoutMicroseconds`
    // passed; answers `done()`. `done` is checked after every event and, for
    // conditions other threads change, at least every 10 ms.
    virtual bool RunUntil(const std::function<bool()>& done, int64_t timeoutMicroseconds) = 0;
};

// The process's main dispatcher (null until set). The application sets it at
// start-up; tests set theirs and clear it.
void SetMainDispatcher(Dispatcher* dispatcher);
Dispatcher* MainDispatcher();

class MainLoop : public Dispatcher {
public:
    // The calling thread becomes the main thread. `backgroundThreads` 0 means
    // one per processor (at least two). `onDefaultContext`: the loop runs on
    // GLib's global default context, where a toolkit (GTK) delivers its
    // events, instead of a context of its own.
    explicit MainLoop(int backgroundThreads = 0, bool onDefaultContext = false);
    // Waits for running and queued background tasks, then drops queued main tasks and timers.
    ~MainLoop() override;
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    void RunOnMain(Task task) override;
    void RunInBackground(QueuePriority priority, Task task) override;
    TimerId AddTimer(int64_t intervalMicroseconds, bool repeats, std::function<void()> callback) override;
    void CancelTimer(TimerId id) override;
    bool IsMainThread() const override;
    void RunFor(int64_t microseconds) override;
    bool RunUntil(const std::function<bool()>& done, int64_t timeoutMicroseconds) override;

    // Runs until Quit() (from any thread, or from a task).
    void Run();
    void Quit();

    struct Shared;  // state the GLib callbacks reach

private:
    std::shared_ptr<Shared> shared_;
    GThreadPool* pool_ = nullptr;
};

class ManualDispatcher : public Dispatcher {
public:
    explicit ManualDispatcher(FakeClock& clock) : clock_(clock) {}

    void RunOnMain(Task task) override;
    void RunInBackground(QueuePriority priority, Task task) override;
    TimerId AddTimer(int64_t intervalMicroseconds, bool repeats, std::function<void()> callback) override;
    void CancelTimer(TimerId id) override;
    bool IsMainThread() const override { return !inBackground_; }
    // Advances the clock by `microseconds`, firing due timers in time order and
    // running the main queue after each.
    void RunFor(int64_t microseconds) override;
    bool RunUntil(const std::function<bool()>& done, int64_t timeoutMicroseconds) override;

    // Runs queued main tasks (and those they queue) until none is left; answers how many ran.
    int RunMainTasks();
    // Runs queued background tasks, high priority first, on this thread; answers how many ran.
    int RunBackgroundTasks();
    size_t PendingMainTasks() const { return main_.size(); }
    size_t PendingBackgroundTasks() const { return high_.size() + normal_.size(); }

private:
    struct Timer {
        int64_t due;
        int64_t interval;
        bool repeats;
        std::function<void()> callback;
    };
    FakeClock& clock_;
    std::deque<Task> main_, high_, normal_;
    std::map<TimerId, Timer> timers_;
    TimerId nextTimer_ = 1;
    bool inBackground_ = false;
};

}  // namespace lexiscope::platform
