// The reachability controller over the fake service: the status rule, the
// constructors, the synchronous checks and the change notification.
#include "app/foundation/kd_network_reachability_controller.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/main_loop.h"
#include "platform/notification_center.h"

using namespace lexiscope::foundation;
namespace platform = lexiscope::platform;
using platform::ReachabilityTarget;

namespace {

// Installs a fake as the process-wide reachability service for the length of one test. The
// controller's static functions take no service argument, so replacing the default is how the
// tests feed them flags and count lookups.
class ReachabilityControllerTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = platform::SetDefaultReachability(&fake_); }
    // The fake dies with the fixture, so it must not stay installed. If the remembered service is
    // this same address, null is set instead of a pointer that is about to dangle.
    void TearDown() override { platform::SetDefaultReachability(previous_ == &fake_ ? nullptr : previous_); }
    platform::FakeReachability fake_;
    platform::ReachabilityService* previous_ = nullptr;
};

// StatusOfFlags is a static function of the flags alone, so this test needs neither the fixture
// nor the fake.
TEST(ReachabilityStatusTest, RuleTable) {
    using namespace lexiscope::platform;
    struct Case {
        // An empty optional means that no flags could be had, which differs from flags that are
        // all clear. Both give status 0.
        std::optional<uint32_t> flags;
        int64_t status;
    };
    // Reachable must be set for status 1. If a connection is also required, on-demand or
    // on-traffic must be set and intervention must not be. So reachable + required gives 0, adding
    // on-demand gives 1, and adding intervention to that gives 0 again.
    const Case cases[] = {
        {std::nullopt, 0},
        {0u, 0},
        {kReachableFlag, 1},
        {kReachableFlag | kConnectionRequiredFlag, 0},
        {kReachableFlag | kConnectionRequiredFlag | kConnectionOnDemandFlag, 1},
        {kReachableFlag | kConnectionRequiredFlag | kConnectionOnTrafficFlag, 1},
        {kReachableFlag | kConnectionRequiredFlag | kConnectionOnDemandFlag | kInterventionRequiredFlag, 0},
        {kReachableFlag | kConnectionRequiredFlag | kConnectionOnTrafficFlag | kInterventionRequiredFlag, 0},
        {kConnectionRequiredFlag, 0},
        {kConnectionRequiredFlag | kConnectionOnDemandFlag, 0},
        {kReachableFlag | kInterventionRequiredFlag, 1},  // intervention matters only when a connection is required
    };
    // The 999 is only a label in failure output, so that missing flags are not mistaken for flags
    // of 0.
    for (const Case& c : cases)
        EXPECT_EQ(KDNetworkReachabilityController::StatusOfFlags(c.flags), c.status) << c.flags.value_or(999);
}

TEST_F(ReachabilityControllerTest, EmptyHostNameAnswersNoWithoutALookup) {
    EXPECT_FALSE(KDNetworkReachabilityController::checkWithHostName(std::string()));
    EXPECT_FALSE(KDNetworkReachabilityController::checkWithHostName(std::nullopt));
    // The factory returns null for an empty name instead of a controller that could never answer.
    EXPECT_FALSE(KDNetworkReachabilityController::networkReachabilityControllerWithHostName(std::string()));
    // The fake records each lookup, so an empty list proves that the name was rejected before the
    // service was asked.
    EXPECT_TRUE(fake_.Queries().empty());
}

TEST_F(ReachabilityControllerTest, ChecksFollowTheFlags) {
    fake_.SetFlags(ReachabilityTarget::HostName("up.test"), platform::kReachableFlag);
    // This host is reachable but needs a connection that nothing would bring up on its own, so its
    // check answers no.
    fake_.SetFlags(ReachabilityTarget::HostName("dial.test"),
                   platform::kReachableFlag | platform::kConnectionRequiredFlag);
    fake_.SetFlags(ReachabilityTarget::HostName("unknown.test"), std::nullopt);
    EXPECT_TRUE(KDNetworkReachabilityController::checkWithHostName(std::string("up.test")));
    EXPECT_FALSE(KDNetworkReachabilityController::checkWithHostName(std::string("dial.test")));
    EXPECT_FALSE(KDNetworkReachabilityController::checkWithHostName(std::string("unknown.test")));
    // Three checks made three queries: each check asks the service once.
    ASSERT_EQ(fake_.Queries().size(), 3u);
    EXPECT_EQ(fake_.Queries()[0].hostName, "up.test");

    // A controller is created even for a host whose check says no. Only connectionRequired() tells
    // that the missing connection is the reason.
    auto dial = KDNetworkReachabilityController::networkReachabilityControllerWithHostName(std::string("dial.test"));
    ASSERT_TRUE(dial);
    EXPECT_TRUE(dial->connectionRequired());
    // With no flags at all the answer is false, the same as for a host that needs no connection.
    EXPECT_FALSE(KDNetworkReachabilityController::networkReachabilityControllerWithHostName(std::string("unknown.test"))
                     ->connectionRequired());
}

TEST_F(ReachabilityControllerTest, AddressForms) {
    // Makes every target without flags of its own unreachable, so only the zero address set next
    // can answer yes.
    fake_.SetDefaultFlags(0u);
    fake_.SetFlags(ReachabilityTarget::Address(0), platform::kReachableFlag);
    EXPECT_TRUE(KDNetworkReachabilityController::checkForInternetConnection());
    EXPECT_FALSE(KDNetworkReachabilityController::checkForLocalWiFi());
    const std::vector<ReachabilityTarget> queries = fake_.Queries();
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[0].kind, ReachabilityTarget::Kind::kAddress);
    EXPECT_EQ(queries[0].ipv4Address, 0u);
    EXPECT_EQ(queries[1].ipv4Address, 0xA9FE0000u);  // 169.254.0.0

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(0x0A000001);
    fake_.SetFlags(ReachabilityTarget::Address(0x0A000001), platform::kReachableFlag);
    EXPECT_TRUE(KDNetworkReachabilityController::checkWithAddress(address));
    // Only the family changes. The same address bytes are now refused, and the factory returns
    // null.
    address.sin_family = AF_INET6;
    EXPECT_FALSE(KDNetworkReachabilityController::networkReachabilityControllerWithAddress(address));
}

TEST_F(ReachabilityControllerTest, NotifierPostsOnTheMainQueue) {
    platform::FakeClock clock;
    platform::ManualDispatcher dispatcher(clock);
    auto controller = KDNetworkReachabilityController::networkReachabilityControllerWithHostName(std::string("a.test"));
    ASSERT_TRUE(controller);
    // Changes are delivered through the main dispatcher, so starting fails while none is set. The
    // same controller can start later.
    EXPECT_FALSE(controller->startNotifier());  // no main dispatcher yet
    platform::SetMainDispatcher(&dispatcher);
    int posts = 0;
    const void* object = nullptr;
    // The lambda holds references to posts and object, so the observer has to be removed before
    // this test returns.
    auto token = platform::NotificationCenter::DefaultCenter().AddObserver(
        kKDNetworkReachabilityChangedNotification, nullptr, [&](const platform::Notification& n) {
            ++posts;
            object = n.object;
        });
    EXPECT_TRUE(controller->startNotifier());
    fake_.Change();
    EXPECT_EQ(posts, 0);  // not before the main queue runs
    dispatcher.RunMainTasks();
    EXPECT_EQ(posts, 1);
    // The notification carries the controller itself as its object, so an observer can tell which
    // one changed.
    EXPECT_EQ(object, controller.get());
    controller->stopNotifier();
    fake_.Change();
    // The queue runs again so that a post made after stopNotifier() would show up instead of
    // waiting unseen.
    dispatcher.RunMainTasks();
    EXPECT_EQ(posts, 1);

    // A dispatcher is set this time, so the failure can only come from the service refusing the
    // watch.
    fake_.SetWatchFails(true);
    EXPECT_FALSE(controller->startNotifier());
    platform::NotificationCenter::DefaultCenter().RemoveObserver(token);
    // The dispatcher is a local variable, so the global pointer to it is cleared before it goes
    // out of scope.
    platform::SetMainDispatcher(nullptr);
}

}  // namespace
