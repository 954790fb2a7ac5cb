// The main loop and queues, real (GLib) and manual: timers fire on the main
// loop, background work comes back on the main queue, main tasks keep order.
#include "platform/main_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace lexiscope::platform;

namespace {

// Generous guard against a hang; the tests finish as soon as the work is done.
constexpr int64_t kGuard = 10 * 1000000;

TEST(MainLoopTest, TimerFiresOnTheMainLoop) {
    MainLoop loop;
    int fired = 0;
    bool onMain = false;
    loop.AddTimer(1000, false, [&] {
        ++fired;
        onMain = loop.IsMainThread();
    });
    EXPECT_TRUE(loop.RunUntil([&] { return fired == 1; }, kGuard));
    EXPECT_TRUE(onMain);
    loop.RunFor(20000);  // a one-shot timer does not fire again
    EXPECT_EQ(fired, 1);
}

TEST(MainLoopTest, RepeatingTimerStopsWhenCancelledFromItsCallback) {
    MainLoop loop;
    int fired = 0;
    TimerId id = 0;
    id = loop.AddTimer(1000, true, [&] {
        if (++fired == 3) loop.CancelTimer(id);
    });
    EXPECT_TRUE(loop.RunUntil([&] { return fired == 3; }, kGuard));
    loop.RunFor(20000);
    EXPECT_EQ(fired, 3);
}

TEST(MainLoopTest, BackgroundWorkComesBackOnTheMainQueue) {
    MainLoop loop;
    std::atomic<bool> ranOffMain{false};
    bool resultOnMain = false;
    int result = 0;
    for (QueuePriority priority : {QueuePriority::kDefault, QueuePriority::kHigh}) {
        result = 0;
        loop.RunInBackground(priority, [&] {
            ranOffMain = !loop.IsMainThread();
            const int computed = 6 * 7;
            loop.RunOnMain([&, computed] {
                resultOnMain = loop.IsMainThread();
                result = computed;
            });
        });
        EXPECT_TRUE(loop.RunUntil([&] { return result == 42; }, kGuard));
        EXPECT_TRUE(ranOffMain);
        EXPECT_TRUE(resultOnMain);
    }
}

TEST(MainLoopTest, MainTasksRunInQueueOrderFromManyThreads) {
    MainLoop loop;
    std::vector<int> order;
    for (int i = 0; i < 100; ++i) loop.RunOnMain([&order, i] { order.push_back(i); });
    EXPECT_TRUE(loop.RunUntil([&] { return order.size() == 100; }, kGuard));
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[size_t(i)], i);
    // Tasks queued by other threads all arrive.
    int arrived = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) loop.RunOnMain([&] { ++arrived; });
        });
    for (auto& t : threads) t.join();
    EXPECT_TRUE(loop.RunUntil([&] { return arrived == 200; }, kGuard));
}

TEST(MainLoopTest, HighPriorityWaitingWorkIsTakenFirst) {
    // The pool has two workers: both are held by blocking jobs while the three
    // jobs wait, then only one is let go, so it alone takes the waiting jobs and
    // their order shows.
    MainLoop loop(2);
    std::atomic<int> started{0};
    std::atomic<bool> releaseFirst{false};
    std::atomic<bool> releaseSecond{false};
    std::vector<char> order;
    std::mutex m;
    for (std::atomic<bool>* release : {&releaseFirst, &releaseSecond})
        loop.RunInBackground(QueuePriority::kDefault, [&, release] {
            ++started;
            while (!*release) std::this_thread::yield();
        });
    while (started < 2) std::this_thread::yield();
    for (char c : {'a', 'b'})
        loop.RunInBackground(QueuePriority::kDefault, [&, c] {
            std::lock_guard<std::mutex> lock(m);
            order.push_back(c);
        });
    loop.RunInBackground(QueuePriority::kHigh, [&] {
        std::lock_guard<std::mutex> lock(m);
        order.push_back('H');
    });
    releaseFirst = true;
    EXPECT_TRUE(loop.RunUntil(
        [&] {
            std::lock_guard<std::mutex> lock(m);
            return order.size() == 3;
        },
        kGuard));
    releaseSecond = true;
    EXPECT_EQ(std::string(order.begin(), order.end()), "Hab");
}

TEST(MainLoopTest, QuitEndsRun) {
    MainLoop loop;
    loop.AddTimer(1000, false, [&] { loop.Quit(); });
    loop.Run();  // returns once the timer quit it
    SUCCEED();
}

TEST(ManualDispatcherTest, TimersFireOnlyAsTimeIsAdvanced) {
    FakeClock clock;
    ManualDispatcher d(clock);
    std::vector<std::string> fired;
    d.AddTimer(300, false, [&] { fired.push_back("once@300"); });
    TimerId every = d.AddTimer(100, true, [&] { fired.push_back("every@" + std::to_string(clock.MonotonicMicroseconds())); });
    d.RunFor(99);
    EXPECT_TRUE(fired.empty());
    d.RunFor(201);  // at 300 the older timer fires first
    EXPECT_EQ(fired, (std::vector<std::string>{"every@100", "every@200", "once@300", "every@300"}));
    d.CancelTimer(every);
    d.RunFor(1000);
    EXPECT_EQ(fired.size(), 4u);
    EXPECT_EQ(clock.MonotonicMicroseconds(), 1300);
}

TEST(ManualDispatcherTest, BackgroundWorkRunsWhenAskedHighPriorityFirst) {
    FakeClock clock;
    ManualDispatcher d(clock);
    std::string order;
    bool sawMain = true;
    d.RunInBackground(QueuePriority::kDefault, [&] {
        order += 'd';
        sawMain = d.IsMainThread();
        d.RunOnMain([&] { order += 'm'; });
    });
    d.RunInBackground(QueuePriority::kHigh, [&] { order += 'h'; });
    EXPECT_EQ(order, "");
    EXPECT_EQ(d.RunBackgroundTasks(), 2);
    EXPECT_EQ(order, "hd");
    EXPECT_FALSE(sawMain);
    EXPECT_EQ(d.RunMainTasks(), 1);
    EXPECT_EQ(order, "hdm");
}

TEST(ManualDispatcherTest, RunUntilStopsAtTheCondition) {
    FakeClock clock;
    ManualDispatcher d(clock);
    int ticks = 0;
    d.AddTimer(10, true, [&] { ++ticks; });
    EXPECT_TRUE(d.RunUntil([&] { return ticks == 5; }, 1000));
    EXPECT_EQ(clock.MonotonicMicroseconds(), 50);
    EXPECT_FALSE(d.RunUntil([&] { return ticks == 1000; }, 100));
    EXPECT_EQ(ticks, 15);
}

}  // namespace
