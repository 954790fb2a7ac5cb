// The pen device manager on fakes with a real main loop: one key event per
// press, the key block, key order within a tick, read errors, the LED colour
// table and the LED refresh.
#include "app/capture/xu_device_manager.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/app/capture/pen_rig.h"

using namespace lexiscope::capture;
using namespace lexiscope::capture::testing;

namespace {

// One poll tick: the register bytes the keys read during it, and the block.
struct Tick {
    uint8_t snapshot;
    uint8_t hot;
    // Applied before the poll of the same tick, so it already governs that reading.
    bool blocked;
};

struct KeyCase {
    const char* name;
    std::vector<Tick> ticks;
    // The events expected over the whole run of ticks, in order, not per tick.
    std::vector<std::string> events;
};

// An event comes only when a key goes from released to pressed. Snapshot readings 1, 1, 0, 1, 1
// give events at the first and fourth ticks. The key state is stored during a block too, so a key
// held when the block lifts counts as old and must be released before it can report again.
TEST(XuDeviceManagerTest, KeyPollGivesOneEventPerPress) {
    const std::vector<KeyCase> cases = {
        {"held key gives one event", {{1, 0, false}, {1, 0, false}, {1, 0, false}, {1, 0, false}}, {"snapshot"}},
        {"release and press again gives a second",
         {{1, 0, false}, {1, 0, false}, {0, 0, false}, {1, 0, false}, {1, 0, false}},
         {"snapshot", "snapshot"}},
        {"hot key alone", {{0, 1, false}, {0, 1, false}, {0, 0, false}, {0, 1, false}}, {"hot", "hot"}},
        {"press while blocked gives none", {{1, 0, true}, {0, 0, true}}, {}},
        {"block lifting while held gives none", {{1, 1, true}, {1, 1, false}, {1, 1, false}}, {}},
        {"after the blocked press, a new press counts", {{1, 0, true}, {1, 0, false}, {0, 0, false}, {1, 0, false}},
         {"snapshot"}},
        {"both keys in one tick: snapshot first", {{1, 1, false}, {1, 1, false}}, {"snapshot", "hot"}},
    };
    for (const KeyCase& c : cases) {
        // A new rig for each case, because the manager remembers the previous key states and the
        // recorder and log keep adding up.
        PenRig rig;
        rig.Make();
        rig.manager->startDevice();  // the handle only: the test drives the poll itself
        // 1 is the handle the fake gives for an opened device. Without it the reads would fail and
        // count as released keys, and the cases that expect no events would pass for the wrong
        // reason.
        ASSERT_EQ(rig.manager->deviceFunction(), 1) << c.name;
        for (const Tick& tick : c.ticks) {
            // Registers and block are set before the handler is called, since one call of the
            // handler is one complete tick.
            rig.xu->SetRegister(kSnapshotKeySelector, tick.snapshot);
            rig.xu->SetRegister(kHotKeySelector, tick.hot);
            rig.manager->setBlockKeyPressed(tick.blocked);
            rig.manager->handleMonitorTimer();
        }
        // Comparing the whole list checks order and absence as well as number; in the last case
        // "snapshot" must stand before "hot".
        EXPECT_EQ(rig.recorder.events, c.events) << c.name;
        EXPECT_EQ(rig.log.Count("Snapshot Key Pressed"), rig.recorder.Count("snapshot")) << c.name;
        EXPECT_EQ(rig.log.Count("Hot Key Pressed"), rig.recorder.Count("hot")) << c.name;
    }
}

// A failed read stores the key as released. The key is held throughout, yet the event comes one
// tick late, because the second tick sees a change from released to pressed.
TEST(XuDeviceManagerTest, ReadErrorIsLoggedAndCountsAsReleased) {
    PenRig rig;
    rig.Make();
    rig.manager->startDevice();
    rig.xu->SetRegister(kSnapshotKeySelector, 1);
    // Both snapshot readings of the first tick fail: no event, stored state released.
    rig.xu->FailReads(2, -EIO);
    rig.manager->handleMonitorTimer();
    EXPECT_TRUE(rig.recorder.events.empty());
    EXPECT_FALSE(rig.manager->previousSnapshotKeyState());
    // EIO is 5 on Linux, hence code -5. There is one line per failed reading, and the newline is
    // part of the logged text.
    EXPECT_EQ(rig.log.Count("Vandrake_GetHotkey return error(code:-5)!\n"), 2);
    // The next tick reads the held key as a new press.
    rig.manager->handleMonitorTimer();
    EXPECT_EQ(rig.recorder.events, std::vector<std::string>{"snapshot"});
    // Still 2: the two prepared failures were used up in the first tick.
    EXPECT_EQ(rig.log.Count("Vandrake_GetHotkey return error(code:-5)!\n"), 2);
}

// Detecting and logging a press do not depend on anyone listening. The stored key state and the
// log line are checked because the recorder, no longer the delegate, can show nothing.
TEST(XuDeviceManagerTest, PollWithoutOrWithASilentDelegateGoesOn) {
    PenRig rig;
    rig.Make();
    rig.manager->startDevice();
    XuDeviceManagerDelegate silent;  // answers neither callback
    rig.xu->SetRegister(kSnapshotKeySelector, 1);
    rig.manager->setDelegate(nullptr);
    rig.manager->handleMonitorTimer();
    // Releasing the snapshot key here leaves the hot key as the only one pressed in the last tick.
    rig.xu->SetRegister(kSnapshotKeySelector, 0);
    rig.manager->handleMonitorTimer();
    rig.manager->setDelegate(&silent);
    rig.xu->SetRegister(kHotKeySelector, 1);
    rig.manager->handleMonitorTimer();
    EXPECT_TRUE(rig.recorder.events.empty());
    EXPECT_TRUE(rig.manager->previousHotKeyState());
    EXPECT_EQ(rig.log.Count("Hot Key Pressed"), 1);
}

TEST(XuDeviceManagerTest, LedColourTable) {
    struct Case {
        unsigned color;
        uint8_t byte;
    };
    PenRig rig;
    rig.Make();
    rig.manager->startDevice();
    // Colours 0 to 4 map to the bytes 4, 3, 2, 0 and 1. A larger number falls back to 4, the byte
    // of colour 0, as 5 and 99 show.
    for (const Case& c : {Case{0, 4}, Case{1, 3}, Case{2, 2}, Case{3, 0}, Case{4, 1}, Case{5, 4}, Case{99, 4}}) {
        EXPECT_EQ(XuLedRegisterByte(c.color), c.byte) << c.color;
        EXPECT_TRUE(rig.manager->setLedColor(c.color)) << c.color;
        // Reads the fake register back, which proves that the byte went to the LED selector and
        // not only through the conversion.
        EXPECT_EQ(rig.xu->Register(kLedSelector), c.byte) << c.color;
    }
    // A failed write is logged and answers false.
    rig.xu->SetPresent(false);
    // The device disappears after it was opened, so the write itself fails. The code -19 is
    // -ENODEV on Linux.
    EXPECT_FALSE(rig.manager->setLedColor(2));
    EXPECT_EQ(rig.log.Count("Vandrake_SetLed return error(code:-19)!\n"), 1);
}

TEST(XuDeviceManagerTest, LedRefreshDoesNothingWhileUnplugged) {
    PenRig rig;
    rig.Make();
    ASSERT_FALSE(rig.manager->isPlugin());
    // Monitoring starts the LED timer even with no pen plugged in, so it is the handler that must
    // hold back the write.
    rig.manager->startDeviceAndMonitor();
    ASSERT_NE(rig.manager->monitorLedTimer(), 0u);
    // The expected result is that nothing happens, which leaves nothing to wait for. A second
    // timer with the same period counts instead: after four of its ticks the LED timer has had
    // time to fire as well.
    int ledTicks = 0;
    const auto extra = rig.loop.AddTimer(rig.environment.timings.ledRefreshMicroseconds, true, [&] { ++ledTicks; });
    ASSERT_TRUE(rig.RunUntil([&] { return ledTicks >= 4; }));
    // The callback refers to the local ledTicks, so the timer is cancelled before that variable
    // goes out of scope.
    rig.loop.CancelTimer(extra);
    EXPECT_TRUE(rig.xu->Writes().empty());
    EXPECT_EQ(rig.log.Count("Set Led Color"), 0);
    // Calling the handler directly makes the check independent of how the loop scheduled the
    // timers.
    rig.manager->handleLedTimer();
    EXPECT_TRUE(rig.xu->Writes().empty());
}

TEST(XuDeviceManagerTest, DeviceStartLogsTheHandleAndAnOpenError) {
    PenRig rig({.xuPresent = false});
    rig.Make();
    rig.manager->startDevice();
    // deviceFunction() holds either the handle or the negative error of the open; ENODEV is 19,
    // which is the number logged below.
    EXPECT_EQ(rig.manager->deviceFunction(), -ENODEV);
    EXPECT_EQ(rig.log.Count("DeviceFunction:-19"), 1);
    EXPECT_EQ(rig.log.Count("Open USB Device Error"), 1);
    // Every register access is still tried, and fails.
    rig.manager->handleMonitorTimer();
    // Each tick reads both keys twice, so one tick gives four failures. The code -9 is -EBADF on
    // Linux: there is no open handle to read from.
    EXPECT_EQ(rig.log.Count("Vandrake_GetHotkey return error(code:-9)!\n"), 4);
    rig.manager->stopDevice();  // releasing a handle that was never opened is harmless
    rig.xu->SetPresent(true);
    rig.manager->startDevice();
    // A later start opens the device anew and replaces the stored error. The error line stays at
    // one, so only the failed open wrote it.
    EXPECT_EQ(rig.manager->deviceFunction(), 1);
    EXPECT_EQ(rig.log.Count("DeviceFunction:1"), 1);
    EXPECT_EQ(rig.log.Count("Open USB Device Error"), 1);
}

// Checks a default CaptureTimings, not the shortened periods of the rig: 100 ms key poll, 30
// minutes LED refresh, 1 s camera delay and 100 ms still wait.
TEST(XuDeviceManagerTest, TimerPeriodsAreThoseOfThePen) {
    const CaptureTimings timings;
    EXPECT_EQ(timings.keyPollMicroseconds, 100000);
    EXPECT_EQ(timings.ledRefreshMicroseconds, 1800LL * 1000000);
    EXPECT_EQ(timings.cameraStartDelayMicroseconds, 1000000);
    EXPECT_EQ(timings.stillRunLoopWaitMicroseconds, 100000);
}

}  // namespace
