// The GLib-backed main loop and the manual dispatcher for tests.
#include "platform/main_loop.h"

#include <glib.h>

#include <algorithm>
#include <atomic>

namespace lexiscope::platform {

namespace {
// Not owned. ~MainLoop clears it when it still points to that loop.
std::atomic<Dispatcher*> gMainDispatcher{nullptr};
// How often RunUntil looks at its condition while nothing else wakes the loop.
constexpr guint kConditionPollMs = 10;
}  // namespace

void SetMainDispatcher(Dispatcher* dispatcher) { gMainDispatcher = dispatcher; }
Dispatcher* MainDispatcher() { return gMainDispatcher.load(); }

// ---- MainLoop ---------------------------------------------------------------

struct MainLoop::Shared {
    // The loop holds a reference to the context and one to the GMainLoop; the destructor drops
    // both.
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::thread::id mainThread;

    std::mutex mutex;                // guards everything below
    std::deque<Task> mainTasks;
    GSource* drainSource = nullptr;  // the idle source that drains mainTasks, while one is attached
    // Holds one reference per live timer. A one-shot timer leaves the map just before its callback
    // runs, a repeating one when cancelled.
    std::map<TimerId, GSource*> timers;
    TimerId nextTimer = 1;
    uint64_t nextSequence = 0;       // orders background tasks of equal priority
};

namespace {

// Allocated by RunInBackground; the thread pool carries the bare pointer, and RunJob takes
// ownership back and frees it.
struct BackgroundJob {
    QueuePriority priority;
    uint64_t sequence;
    Task task;
};

// Waiting jobs: high priority first, then in the order they were queued.
gint CompareJobs(gconstpointer a, gconstpointer b, gpointer) {
    const auto* x = static_cast<const BackgroundJob*>(a);
    const auto* y = static_cast<const BackgroundJob*>(b);
    if (x->priority != y->priority) return x->priority == QueuePriority::kHigh ? -1 : 1;
    return x->sequence < y->sequence ? -1 : (x->sequence > y->sequence ? 1 : 0);
}

void RunJob(gpointer data, gpointer) {
    std::unique_ptr<BackgroundJob> job(static_cast<BackgroundJob*>(data));
    job->task();
}

// Runs the main tasks queued so far, in order; those they queue run on the next turn.
gboolean DrainMainTasks(gpointer data) {
    auto* shared = static_cast<MainLoop::Shared*>(data);
    std::deque<Task> batch;
    {
        // Taking the batch and clearing drainSource under one lock means a task queued from now on
        // attaches a fresh source and can't be stranded. GLib holds its own reference to the
        // source during dispatch, so ours can go.
        std::lock_guard<std::mutex> lock(shared->mutex);
        batch.swap(shared->mainTasks);
        if (shared->drainSource) g_source_unref(shared->drainSource);
        shared->drainSource = nullptr;
    }
    // Runs without the lock, since tasks may call RunOnMain or the timer functions, which take it.
    for (Task& task : batch) task();
    return G_SOURCE_REMOVE;
}

// Belongs to its GSource, which frees it through FreeTimer. The reference to the loop's state is
// weak, so a timer doesn't keep that state alive.
struct TimerData {
    std::weak_ptr<MainLoop::Shared> shared;
    TimerId id;
    bool repeats;
    std::function<void()> callback;
};

gboolean FireTimer(gpointer data) {
    auto* timer = static_cast<TimerData*>(data);
    // A one-shot timer is forgotten before its callback runs, so a CancelTimer on its own id from
    // there finds nothing and returns.
    if (!timer->repeats) {
        if (auto shared = timer->shared.lock()) {
            std::lock_guard<std::mutex> lock(shared->mutex);
            auto it = shared->timers.find(timer->id);
            if (it != shared->timers.end()) {
                g_source_unref(it->second);
                shared->timers.erase(it);
            }
        }
    }
    // Keep the callback alive while it runs, even if it cancels its own timer.
    std::function<void()> callback = timer->callback;
    // The mutex is free again here, so the callback may add and cancel timers.
    callback();
    return timer->repeats ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void FreeTimer(gpointer data) { delete static_cast<TimerData*>(data); }

}  // namespace

MainLoop::MainLoop(int backgroundThreads, bool onDefaultContext) : shared_(std::make_shared<Shared>()) {
    // The default context gets an extra reference so that the destructor can unref either kind
    // alike.
    shared_->context = onDefaultContext ? g_main_context_ref(g_main_context_default()) : g_main_context_new();
    shared_->loop = g_main_loop_new(shared_->context, FALSE);
    // The constructing thread counts as the main thread, whichever thread later calls Run.
    shared_->mainThread = std::this_thread::get_id();
    // Zero or less means one thread per processor. The minimum of two applies to explicit counts
    // as well, so a request for 1 gives 2.
    int threads = backgroundThreads > 0 ? backgroundThreads : int(g_get_num_processors());
    if (threads < 2) threads = 2;
    pool_ = g_thread_pool_new(RunJob, nullptr, threads, FALSE, nullptr);
    g_thread_pool_set_sort_function(pool_, CompareJobs, nullptr);
}

MainLoop::~MainLoop() {
    // Background tasks may still queue main tasks: let them finish first.
    g_thread_pool_free(pool_, FALSE, TRUE);
    // The timers are moved out under the lock but destroyed after it: destroying a source deletes
    // its callback, and whatever that callback captured may call back into this loop.
    std::map<TimerId, GSource*> timers;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        timers.swap(shared_->timers);
        // The idle source carries a bare pointer to the shared state, so it must go before that
        // state does; the default context would outlive the loop. Main tasks still waiting are
        // dropped without being run.
        if (shared_->drainSource) {
            g_source_destroy(shared_->drainSource);
            g_source_unref(shared_->drainSource);
            shared_->drainSource = nullptr;
        }
        shared_->mainTasks.clear();
    }
    for (auto& [id, source] : timers) {
        g_source_destroy(source);
        g_source_unref(source);
    }
    // Leaves a dispatcher alone that has been registered in this one's place.
    if (MainDispatcher() == this) SetMainDispatcher(nullptr);
    g_main_loop_unref(shared_->loop);
    g_main_context_unref(shared_->context);
}

void MainLoop::RunOnMain(Task task) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->mainTasks.push_back(std::move(task));
    // One source serves all tasks queued until it fires; a second is attached only after
    // DrainMainTasks has cleared the pointer.
    if (!shared_->drainSource) {
        GSource* source = g_idle_source_new();
        // Idle sources normally run at a lower priority; this puts main tasks level with timers,
        // which could otherwise hold them back.
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        g_source_set_callback(source, DrainMainTasks, shared_.get(), nullptr);
        shared_->drainSource = source;  // our reference, dropped by DrainMainTasks
        g_source_attach(source, shared_->context);
    }
}

// Priority affects only waiting jobs, not running ones. If a normal job 0, a high job 1 and a
// normal job 2 are waiting, they start in the order 1, 0, 2.
void MainLoop::RunInBackground(QueuePriority priority, Task task) {
    uint64_t sequence;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        sequence = shared_->nextSequence++;
    }
    g_thread_pool_push(pool_, new BackgroundJob{priority, sequence, std::move(task)}, nullptr);
}

TimerId MainLoop::AddTimer(int64_t intervalMicroseconds, bool repeats, std::function<void()> callback) {
    // Rounds up to whole milliseconds so a timer doesn't fire early: 1500 µs becomes 2 ms and 1 µs
    // becomes 1 ms. Negative intervals count as 0.
    const guint ms = guint(intervalMicroseconds <= 0 ? 0 : (intervalMicroseconds + 999) / 1000);
    // Held until the source is attached, so a one-shot timer firing at once on the loop's thread
    // waits in FireTimer and finds its map entry.
    std::lock_guard<std::mutex> lock(shared_->mutex);
    const TimerId id = shared_->nextTimer++;
    GSource* source = g_timeout_source_new(ms);
    g_source_set_callback(source, FireTimer, new TimerData{shared_, id, repeats, std::move(callback)}, FreeTimer);
    shared_->timers[id] = source;  // keeps our reference
    g_source_attach(source, shared_->context);
    return id;
}

void MainLoop::CancelTimer(TimerId id) {
    GSource* source = nullptr;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        auto it = shared_->timers.find(id);
        // Unknown ids, and one-shot timers that have already fired, are ignored.
        if (it == shared_->timers.end()) return;
        source = it->second;
        shared_->timers.erase(it);
    }
    // Done outside the lock because it can destroy the callback and its captures. It doesn't wait
    // for a callback already running on another thread.
    g_source_destroy(source);
    g_source_unref(source);
}

bool MainLoop::IsMainThread() const { return std::this_thread::get_id() == shared_->mainThread; }

void MainLoop::RunFor(int64_t microseconds) {
    const int64_t end = g_get_monotonic_time() + microseconds;
    // The condition becomes true only at the deadline, so the loop keeps dispatching for the whole
    // span.
    RunUntil([end] { return g_get_monotonic_time() >= end; }, microseconds);
}

bool MainLoop::RunUntil(const std::function<bool()>& done, int64_t timeoutMicroseconds) {
    const int64_t end = g_get_monotonic_time() + timeoutMicroseconds;
    // A short tick wakes the loop so a condition changed by another thread,
    // and the deadline, are seen within kConditionPollMs.
    GSource* tick = g_timeout_source_new(kConditionPollMs);
    // The callback does nothing; its firing is what ends a blocking iteration.
    g_source_set_callback(tick, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    g_source_attach(tick, shared_->context);
    // Asynchronous GLib operations started from here report to the thread-default context, so it
    // has to be the one being iterated.
    g_main_context_push_thread_default(shared_->context);
    // Tested before anything is dispatched: a condition that already holds returns true even with
    // a zero time-out. Each later test follows an iteration, so a change made in the last one
    // still counts.
    bool finished = done();
    while (!finished && g_get_monotonic_time() < end) {
        g_main_context_iteration(shared_->context, TRUE);
        finished = done();
    }
    g_main_context_pop_thread_default(shared_->context);
    g_source_destroy(tick);
    g_source_unref(tick);
    return finished;
}

void MainLoop::Run() {
    g_main_context_push_thread_default(shared_->context);
    g_main_loop_run(shared_->loop);
    g_main_context_pop_thread_default(shared_->context);
}

// Ends Run only; RunFor and RunUntil iterate the context directly and don't notice it.
void MainLoop::Quit() { g_main_loop_quit(shared_->loop); }

// ---- ManualDispatcher ---------------------------------------------------------

void ManualDispatcher::RunOnMain(Task task) { main_.push_back(std::move(task)); }

void ManualDispatcher::RunInBackground(QueuePriority priority, Task task) {
    (priority == QueuePriority::kHigh ? high_ : normal_).push_back(std::move(task));
}

TimerId ManualDispatcher::AddTimer(int64_t intervalMicroseconds, bool repeats, std::function<void()> callback) {
    const TimerId id = nextTimer_++;
    const int64_t interval = intervalMicroseconds < 0 ? 0 : intervalMicroseconds;
    // Due times are absolute on the manual clock, so a timer fires only when RunFor or RunUntil
    // reaches it.
    timers_[id] = Timer{clock_.MonotonicMicroseconds() + interval, interval, repeats, std::move(callback)};
    return id;
}

void ManualDispatcher::CancelTimer(TimerId id) { timers_.erase(id); }

int ManualDispatcher::RunMainTasks() {
    int ran = 0;
    // Tasks queued by a running task are run in this same call, unlike in MainLoop, which leaves
    // them for the next turn.
    while (!main_.empty()) {
        Task task = std::move(main_.front());
        main_.pop_front();
        task();
        ++ran;
    }
    return ran;
}

int ManualDispatcher::RunBackgroundTasks() {
    int ran = 0;
    while (!high_.empty() || !normal_.empty()) {
        // Chosen afresh each round, so a high-priority task queued by a normal one runs before the
        // remaining normal ones.
        std::deque<Task>& queue = !high_.empty() ? high_ : normal_;
        Task task = std::move(queue.front());
        queue.pop_front();
        inBackground_ = true;
        task();
        inBackground_ = false;
        ++ran;
    }
    return ran;
}

// With a repeating 10 µs timer added at time 0, RunFor(25) fires it at 10 and 20, leaves it due at
// 30 and ends with the clock at 25. Background tasks are not run here.
void ManualDispatcher::RunFor(int64_t microseconds) {
    const int64_t end = clock_.MonotonicMicroseconds() + (microseconds < 0 ? 0 : microseconds);
    RunMainTasks();
    for (;;) {
        // The earliest due timer within the window (ties: the older timer).
        auto next = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it)
            if (it->second.due <= end && (next == timers_.end() || it->second.due < next->second.due)) next = it;
        if (next == timers_.end()) break;
        const int64_t now = clock_.MonotonicMicroseconds();
        // The callback sees its due time on the clock. An overdue timer fires at the current time,
        // as the clock is not turned back.
        if (next->second.due > now) clock_.Advance(next->second.due - now);
        // A copy, because the entry may be erased below or by the callback itself.
        std::function<void()> callback = next->second.callback;
        // The timer is rescheduled or erased before its callback runs, and the iterator isn't used
        // afterwards, so the callback may freely change timers_. The next due time counts from the
        // old one, so repeats don't drift.
        if (next->second.repeats) {
            // A zero interval would fire forever within the window: step at least 1 µs.
            next->second.due += next->second.interval > 0 ? next->second.interval : 1;
        } else {
            timers_.erase(next);
        }
        callback();
        RunMainTasks();
    }
    const int64_t now = clock_.MonotonicMicroseconds();
    // A callback may itself have advanced the clock past the end of the window, hence the test.
    if (end > now) clock_.Advance(end - now);
}

bool ManualDispatcher::RunUntil(const std::function<bool()>& done, int64_t timeoutMicroseconds) {
    // Move from one due timer to the next, checking `done` after each.
    const int64_t end = clock_.MonotonicMicroseconds() + (timeoutMicroseconds < 0 ? 0 : timeoutMicroseconds);
    // Runs queued main tasks before the first test of the condition, whereas MainLoop::RunUntil
    // tests first.
    RunMainTasks();
    while (!done()) {
        const int64_t now = clock_.MonotonicMicroseconds();
        int64_t next = end;
        for (const auto& entry : timers_) next = std::min(next, entry.second.due);
        if (next <= now && now >= end) return false;
        // With timers due at 10 and 30 and a time-out of 20, the first round runs to 10 and the
        // second to 20, where the last test decides; the timer at 30 doesn't fire. Timers due at
        // the same moment all fire before the condition is tested again.
        RunFor(std::max<int64_t>(next - now, 0));
        if (clock_.MonotonicMicroseconds() >= end && next >= end) return done();
    }
    return true;
}

}  // namespace lexiscope::platform
