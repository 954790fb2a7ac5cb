// The idle-sleep assertion: what it asks the platform for and what it answers.
#include "app/foundation/kd_application_idle.h"

#include <gtest/gtest.h>

#include "platform/power_assertions.h"

using lexiscope::foundation::KDApplicationIdle;
using lexiscope::platform::FakePowerAssertions;
using lexiscope::platform::SetDefaultPowerAssertions;

namespace {

class KDApplicationIdleTest : public ::testing::Test {
protected:
    // The setter hands back the assertions it replaces. They are kept so that TearDown can restore
    // them and the fake does not leak into later tests.
    void SetUp() override { previous_ = SetDefaultPowerAssertions(fake_); }
    void TearDown() override { SetDefaultPowerAssertions(previous_); }
    // Shared with the platform default, so a test can read `held` while the code under test
    // changes it. GoogleTest builds a new fixture for each test, so each starts with an empty
    // fake.
    std::shared_ptr<FakePowerAssertions> fake_ = std::make_shared<FakePowerAssertions>();
    std::shared_ptr<lexiscope::platform::PowerAssertions> previous_;
};

TEST_F(KDApplicationIdleTest, PauseTakesAnIdleSleepAssertionAndResumeReleasesIt) {
    const uint32_t id = KDApplicationIdle::pauseIdleMechanismWithReason("Translating");
    ASSERT_EQ(id, 1u);
    ASSERT_EQ(fake_->held.size(), 1u);
    EXPECT_EQ(fake_->held[id].type, "PreventUserIdleSystemSleep");
    EXPECT_EQ(fake_->held[id].level, 255);
    EXPECT_EQ(fake_->held[id].reason, "Translating");
    const uint32_t second = KDApplicationIdle::pauseIdleMechanismWithReason("Speaking");
    EXPECT_EQ(second, 2u);
    KDApplicationIdle::resumeIdleMechanismWithID(id);
    // Looked up with count, because indexing a released id would insert an empty entry and upset
    // the size check below.
    EXPECT_EQ(fake_->held.count(id), 0u);
    EXPECT_EQ(fake_->held.count(second), 1u);
    KDApplicationIdle::resumeIdleMechanismWithID(id);  // twice: nothing happens
    // Zero is what a failed pause answers, so a caller may pass that answer back without checking
    // it.
    KDApplicationIdle::resumeIdleMechanismWithID(0);
    EXPECT_EQ(fake_->held.size(), 1u);
}

TEST_F(KDApplicationIdleTest, AnswersZeroWhenNoAssertionCanBeCreated) {
    fake_->available = false;
    EXPECT_EQ(KDApplicationIdle::pauseIdleMechanismWithReason("Translating"), 0u);
    // The second way to fail: no platform object at all, rather than one that refuses.
    SetDefaultPowerAssertions(nullptr);
    EXPECT_EQ(KDApplicationIdle::pauseIdleMechanismWithReason("Translating"), 0u);
    KDApplicationIdle::resumeIdleMechanismWithID(1);  // no assertions at all: nothing happens
}

}  // namespace
