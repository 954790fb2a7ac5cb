// Standard folders from the XDG settings, and the clock and time zones.
#include "platform/standard_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/clock.h"

using namespace lexiscope::platform;

namespace {

TEST(StandardFoldersTest, FollowTheXdgVariables) {
    // GLib reads these once, at the first lookup in the process, which is this one.
    setenv("XDG_CONFIG_HOME", "/tmp/lexiscope-xdg/config", 1);
    setenv("XDG_DATA_HOME", "/tmp/lexiscope-xdg/data", 1);
    setenv("XDG_CACHE_HOME", "/tmp/lexiscope-xdg/cache", 1);
    const StandardFolders f = StandardFolders::FromSystem();
    EXPECT_EQ(f.config, "/tmp/lexiscope-xdg/config");
    EXPECT_EQ(f.data, "/tmp/lexiscope-xdg/data");
    EXPECT_EQ(f.cache, "/tmp/lexiscope-xdg/cache");
    EXPECT_EQ(f.AppConfig(), "/tmp/lexiscope-xdg/config/lexiscope");
    ASSERT_FALSE(f.temp.empty());
    EXPECT_EQ(f.temp.back(), '/');
    EXPECT_FALSE(f.documents.empty());
    EXPECT_FALSE(f.home.empty());
}

TEST(ClockTest, FakeClockMovesOnlyWhenTold) {
    FakeClock clock(Date::FromSeconds(100));
    EXPECT_EQ(clock.Now(), Date::FromSeconds(100));
    EXPECT_EQ(clock.MonotonicMicroseconds(), 0);
    clock.Advance(1500000);
    EXPECT_EQ(clock.Now().microseconds, 101500000);
    EXPECT_EQ(clock.MonotonicMicroseconds(), 1500000);
    clock.Set(Date::FromSeconds(5));  // the wall clock may jump; the monotonic time does not
    EXPECT_EQ(clock.Now(), Date::FromSeconds(5));
    EXPECT_EQ(clock.MonotonicMicroseconds(), 1500000);
}

TEST(ClockTest, SystemClockAndZones) {
    const int64_t a = SystemClock().MonotonicMicroseconds();
    const int64_t b = SystemClock().MonotonicMicroseconds();
    EXPECT_LE(a, b);
    EXPECT_GT(SystemClock().Now(), Date::FromSeconds(1700000000));  // after November 2023
    EXPECT_TRUE(TimeZone::FromIdentifier("UTC"));
    EXPECT_TRUE(TimeZone::FromIdentifier("+05:30"));
    EXPECT_FALSE(TimeZone::FromIdentifier("Not/AZone"));
    TimeZone copy = TimeZone::Utc();
    copy = TimeZone::Local();
    EXPECT_NE(copy.get(), nullptr);
}

}  // namespace
