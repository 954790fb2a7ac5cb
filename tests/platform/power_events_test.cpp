// Sleep and wake events: the fake delivers them in order on the main loop
// until the observer is removed; the logind source starts and stops cleanly,
// with or without a system bus.
#include "platform/power/power_events.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lexiscope::platform;
using namespace lexiscope::platform::power;

namespace {

constexpr int64_t kGuard = 5 * 1000000;

TEST(PowerEventsTest, FakeDeliversSleepAndWakeInOrderOnTheMainLoop) {
    MainLoop loop;
    FakePowerEvents power(loop);
    std::vector<PowerEvent> first, second;
    bool onMain = true;
    const PowerObserverId a = power.AddObserver([&](PowerEvent e) {
        first.push_back(e);
        onMain = onMain && loop.IsMainThread();
    });
    power.AddObserver([&](PowerEvent e) { second.push_back(e); });
    power.Sleep();
    power.Wake();
    EXPECT_TRUE(first.empty());
    ASSERT_TRUE(loop.RunUntil([&] { return second.size() == 2; }, kGuard));
    EXPECT_EQ(first, (std::vector<PowerEvent>{PowerEvent::kWillSleep, PowerEvent::kDidWake}));
    EXPECT_TRUE(onMain);
    power.RemoveObserver(a);
    power.Sleep();
    ASSERT_TRUE(loop.RunUntil([&] { return second.size() == 3; }, kGuard));
    EXPECT_EQ(first.size(), 2u);
}

TEST(PowerEventsTest, LogindSourceStartsAndStopsWithoutABusOrASleep) {
    MainLoop loop;
    for (int i = 0; i < 3; ++i) {
        LogindPowerEvents power(loop);
        int events = 0;
        power.AddObserver([&](PowerEvent) { ++events; });
        if (i > 0) loop.RunFor(20000);  // the first is destroyed at once
        EXPECT_EQ(events, 0);
    }
}

}  // namespace
