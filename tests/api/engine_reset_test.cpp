// The one test-only reset returns process-wide values and test hooks to their
// start values.
#include "engine/api/engine_reset.h"

#include <gtest/gtest.h>

#include "engine/alphabetic/driver_memory.h"
#include "engine/base/engine_state.h"

namespace lexiscope::api {
namespace {

TEST(EngineReset, ClearsStateAndPendingTestHooks) {
    ASSERT_TRUE(base::SetEngineDataDirectory("/somewhere"));
    base::RequestCancel();
    alphabetic::FailDriverAllocationForTests(3);
    ASSERT_TRUE(alphabetic::DriverAllocationFailurePendingForTests());

    ResetEngineStateForTests();

    EXPECT_STREQ(base::EngineDataDirectory(), "");
    EXPECT_EQ(base::PollCancelFlag(), 0);
    EXPECT_FALSE(alphabetic::DriverAllocationFailurePendingForTests());
}

}  // namespace
}  // namespace lexiscope::api
