// The Linux reachability probe on the loopback network (no packet leaves the
// machine) and the fake service.
#include "platform/network_reachability.h"

#include <gtest/gtest.h>

using namespace lexiscope::platform;

namespace {

TEST(LinuxReachabilityTest, LoopbackNamesAndAddressesAreReachable) {
    LinuxReachability service;
    // These targets answer without an outside network, and the result is exactly this one flag
    // with no other bit set.
    EXPECT_EQ(service.Flags(ReachabilityTarget::HostName("127.0.0.1")), kReachableFlag);
    EXPECT_EQ(service.Flags(ReachabilityTarget::HostName("localhost")), kReachableFlag);
    // Addresses are given with the first octet in the highest byte: 0x7F000001 is 127.0.0.1.
    EXPECT_EQ(service.Flags(ReachabilityTarget::Address(0x7F000001)), kReachableFlag);
}

// No value means that the name could not be judged, which differs from flags of 0.
TEST(LinuxReachabilityTest, UnusableNamesGiveNoFlags) {
    LinuxReachability service;
    EXPECT_EQ(service.Flags(ReachabilityTarget::HostName("")), std::nullopt);
    // The explicit length keeps the zero byte inside the name.
    EXPECT_EQ(service.Flags(ReachabilityTarget::HostName(std::string("a\0b", 3))), std::nullopt);
    // Longer than DNS allows for a whole name or a single label.
    EXPECT_EQ(service.Flags(ReachabilityTarget::HostName(std::string(300, 'a'))), std::nullopt);
}

TEST(LinuxReachabilityTest, WatchAndUnwatch) {
    LinuxReachability service;
    const ReachabilityWatchId a = service.Watch([] {});
    const ReachabilityWatchId b = service.Watch([] {});
    // An id of 0 means that no watch could be set up, so there is nothing to compare.
    if (a == 0) GTEST_SKIP() << "no netlink route socket here";
    EXPECT_NE(a, b);
    service.Unwatch(a);
    service.Unwatch(b);
    service.Unwatch(12345);  // unknown: nothing
}

TEST(ReachabilityTargetTest, Describe) {
    // 0xA9 is 169 and 0xFE is 254.
    EXPECT_EQ(ReachabilityTarget::Address(0xA9FE0000).Describe(), "169.254.0.0");
    EXPECT_EQ(ReachabilityTarget::Address(0).Describe(), "0.0.0.0");
    EXPECT_EQ(ReachabilityTarget::HostName("example.org").Describe(), "example.org");
}

TEST(FakeReachabilityTest, FlagsQueriesAndChanges) {
    FakeReachability fake;
    // The fake tells three cases apart: flags of 0, no value, and a target never set, which counts
    // as reachable.
    fake.SetFlags(ReachabilityTarget::HostName("down.test"), 0u);
    fake.SetFlags(ReachabilityTarget::HostName("unknown.test"), std::nullopt);
    EXPECT_EQ(fake.Flags(ReachabilityTarget::HostName("up.test")), kReachableFlag);
    EXPECT_EQ(fake.Flags(ReachabilityTarget::HostName("down.test")), 0u);
    EXPECT_EQ(fake.Flags(ReachabilityTarget::HostName("unknown.test")), std::nullopt);
    ASSERT_EQ(fake.Queries().size(), 3u);
    EXPECT_EQ(fake.Queries()[1].hostName, "down.test");
    int calls = 0;
    const ReachabilityWatchId id = fake.Watch([&] { ++calls; });
    fake.Change();
    fake.Unwatch(id);
    // This change comes after Unwatch, so the count stays at 1.
    fake.Change();
    EXPECT_EQ(calls, 1);
}

TEST(DefaultReachabilityTest, ReplaceAndRestore) {
    FakeReachability fake;
    ReachabilityService* previous = SetDefaultReachability(&fake);
    EXPECT_EQ(&DefaultReachability(), &fake);
    // The setter returns the service it replaces, and null restores the built-in one. This must
    // happen before the local fake is destroyed.
    EXPECT_EQ(SetDefaultReachability(nullptr), &fake);
    EXPECT_EQ(&DefaultReachability(), previous);
}

}  // namespace
