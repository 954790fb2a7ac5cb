// The second thread the screen road reads on: it runs its work once, is
// joined, and leaves the work free to run on every CPU the caller may use.
#include "engine/base/side_thread.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <vector>

using lexiscope::base::SideThread;

namespace {

cpu_set_t ThreadCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(pthread_getaffinity_np(pthread_self(), sizeof set, &set), 0);
    return set;
}

// Restores the test thread's CPUs when a test has narrowed them.
class SideThreadTest : public ::testing::Test {
protected:
    void SetUp() override { own_ = ThreadCpus(); }
    void TearDown() override { pthread_setaffinity_np(pthread_self(), sizeof own_, &own_); }
    cpu_set_t own_{};
};

TEST_F(SideThreadTest, RunsItsWorkOnceAndIsJoined) {
    SideThread t;
    std::atomic<int> runs{0};
    pthread_t self = pthread_self();
    bool elsewhere = false;
    ASSERT_TRUE(t.Start([&] {
        elsewhere = !pthread_equal(pthread_self(), self);
        runs.fetch_add(1);
    }));
    EXPECT_TRUE(t.Joinable());
    // A second start while the first runs is refused.
    EXPECT_FALSE(t.Start([&] { runs.fetch_add(100); }));
    t.Join();
    EXPECT_FALSE(t.Joinable());
    EXPECT_EQ(runs.load(), 1);
    EXPECT_TRUE(elsewhere);
    t.Join();  // nothing runs: no effect
    // Joined, it starts again; an empty body is refused.
    EXPECT_FALSE(t.Start(nullptr));
    ASSERT_TRUE(t.Start([&] { runs.fetch_add(1); }));
    t.Join();
    EXPECT_EQ(runs.load(), 2);
}

// The work starts away from the caller's CPU but then may use every CPU the
// caller may: with the caller held to one CPU (no other to start on), to two,
// and to all it had.
TEST_F(SideThreadTest, TheWorkMayRunOnEveryCpuOfTheCaller) {
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &own_)) cpus.push_back(c);
    ASSERT_FALSE(cpus.empty());
    std::vector<cpu_set_t> masks;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpus[0], &one);
    masks.push_back(one);
    if (cpus.size() >= 2) {
        cpu_set_t two = one;
        CPU_SET(cpus[1], &two);
        masks.push_back(two);
    }
    masks.push_back(own_);
    for (const cpu_set_t& mask : masks) {
        ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof mask, &mask), 0);
        cpu_set_t seen;
        CPU_ZERO(&seen);
        SideThread t;
        ASSERT_TRUE(t.Start([&] { seen = ThreadCpus(); }));
        t.Join();
        EXPECT_TRUE(CPU_EQUAL(&seen, &mask)) << CPU_COUNT(&mask) << " CPUs";
    }
}

}  // namespace
