// The notification centre: registration order, removal, sender filtering.
#include "platform/notification_center.h"

#include <gtest/gtest.h>

#include <string>

using namespace lexiscope::platform;

namespace {

TEST(NotificationCenterTest, ObserversAreCalledInRegistrationOrder) {
    NotificationCenter center;
    std::string calls;
    center.AddObserver("KDTest_DidChangeNotification", nullptr, [&](const Notification&) { calls += 'a'; });
    // Registered between the others under a different name, to show that Post calls only observers
    // of the posted name.
    center.AddObserver("KDTest_OtherNotification", nullptr, [&](const Notification&) { calls += 'x'; });
    center.AddObserver("KDTest_DidChangeNotification", nullptr, [&](const Notification&) { calls += 'b'; });
    center.AddObserver("KDTest_DidChangeNotification", nullptr, [&](const Notification&) { calls += 'c'; });
    center.Post("KDTest_DidChangeNotification");
    EXPECT_EQ(calls, "abc");
}

TEST(NotificationCenterTest, RemovedObserverIsNotCalled) {
    NotificationCenter center;
    std::string calls;
    const ObserverToken a = center.AddObserver("N", nullptr, [&](const Notification&) { calls += 'a'; });
    center.AddObserver("N", nullptr, [&](const Notification&) { calls += 'b'; });
    center.RemoveObserver(a);
    center.Post("N");
    EXPECT_EQ(calls, "b");
    center.RemoveObserver(a);  // twice: nothing happens
    center.RemoveObserver(9999);
    center.Post("N");
    // The second b comes from the second post; removing a used or unknown token left the other
    // observer in place.
    EXPECT_EQ(calls, "bb");
}

TEST(NotificationCenterTest, ObserverRemovedDuringAPostIsNotCalledLaterInIt) {
    NotificationCenter center;
    std::string calls;
    // Declared ahead of the first observer, which captures it by reference. The token is known
    // only after the second registration, and the callback reads it later, during Post.
    ObserverToken second = 0;
    center.AddObserver("N", nullptr, [&](const Notification&) {
        calls += 'a';
        center.RemoveObserver(second);
    });
    second = center.AddObserver("N", nullptr, [&](const Notification&) { calls += 'b'; });
    center.Post("N");
    // Post has to check that an observer is still registered just before calling it; a list copied
    // at the start and called blindly would give "ab".
    EXPECT_EQ(calls, "a");
}

TEST(NotificationCenterTest, SenderFilterAndUserInfo) {
    NotificationCenter center;
    // Only the addresses of these two matter, as sender identities.
    int senderA = 0, senderB = 0;
    std::string seen;
    // The cast must name the stored type exactly, which is why the posts wrap their values in
    // std::string. A plain literal would be stored as a const char* and the cast would throw.
    center.AddObserver("N", &senderA, [&](const Notification& n) { seen += "onlyA:" + std::any_cast<std::string>(n.userInfo.at("k")) + ";"; });
    center.AddObserver("N", nullptr, [&](const Notification& n) { seen += n.object == &senderB ? "any:B;" : "any:A;"; });
    center.Post(Notification{"N", &senderB, {{"k", std::string("v")}}});
    center.Post(Notification{"N", &senderA, {{"k", std::string("w")}}});
    // The first post reaches only the observer without a filter. The second reaches both, in
    // registration order.
    EXPECT_EQ(seen, "any:B;onlyA:w;any:A;");
}

}  // namespace
