// The one test-only reset returns process-wide values and test hooks to their
// start values.
#include "engine/api/engine_reset.h"

#include <gtest/gtest.h>

#include "engine/alphabetic/driver_memory.h"
#include "engine/alphabetic/instances/central_european_words.h"
#include "engine/alphabetic/instances/western_european_words.h"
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

// The instances' list-lookup seams are cleared too: after the reset a lookup
// goes to the (here unloaded) lists, never to a hook a suite left behind.
TEST(EngineReset, ClearsTheInstancesListLookupHooks) {
    int asked = 0;
    const alphabetic::eeu::ListLookup eeuHook = [&asked](const char*) { ++asked; return 0; };
    const alphabetic::weu::ListLookup weuHook = [&asked](const char*) { ++asked; return 0; };
    alphabetic::eeu::SetListLookupForTests(&eeuHook);
    alphabetic::weu::SetListLookupsForTests(&weuHook, &weuHook);
    ASSERT_EQ(alphabetic::eeu::LookupWord8("slowo"), 0);
    ASSERT_EQ(alphabetic::weu::LookupWord8("wort"), 0);
    ASSERT_EQ(asked, 2);

    ResetEngineStateForTests();

    EXPECT_NE(alphabetic::eeu::LookupWord8("slowo"), 0);
    EXPECT_NE(alphabetic::weu::LookupWord8("wort"), 0);
    EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace lexiscope::api
