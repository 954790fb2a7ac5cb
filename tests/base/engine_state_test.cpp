// Process state: data folder, version text and the cancel flag.
#include "engine/base/engine_state.h"

#include "engine/api/engine_reset.h"

#include <gtest/gtest.h>

#include <string>

using namespace lexiscope::api;
using namespace lexiscope::base;

// Exercises process-wide engine state through its public calls: the version text, the cancel flag
// and the data folder from which file paths are built. That state outlives a single test, so the
// fixture resets it before and after the test body, and a folder or cancel request set in one test
// cannot leak into the next.
class EngineStateTest : public ::testing::Test {
protected:
    void SetUp() override { ResetEngineStateForTests(); }
    void TearDown() override { ResetEngineStateForTests(); }
};

TEST_F(EngineStateTest, VersionTextAndLength) {
    char buf[kEngineVersionBufferSize];
    // The count leaves out the terminator: 20 characters up to the space after the colon, then 11
    // for the date, whose one-digit day is padded with a second space.
    EXPECT_EQ(GetEngineVersion(buf), 31);
    EXPECT_STREQ(buf, "OcrEngine Version : Dec  1 2017");
}

TEST_F(EngineStateTest, CancelIsConsumedByOnePoll) {
    EXPECT_EQ(PollCancelFlag(), 0);
    EXPECT_EQ(RequestCancel(), 1);
    EXPECT_EQ(PollCancelFlag(), 1);
    EXPECT_EQ(PollCancelFlag(), 0);
}

TEST_F(EngineStateTest, DataDirectoryGetsOneSeparator) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"/data", "/data/"}, {"/data/", "/data/"}, {"C:\\data\\", "C:\\data\\"}, {"", "/"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(SetEngineDataDirectory(c.in)) << c.in;
        EXPECT_STREQ(EngineDataDirectory(), c.out) << c.in;
    }
    char path[64];
    SetEngineDataDirectory("/d");
    ASSERT_TRUE(DataFilePath("tab_b5.dat", path, sizeof path));
    EXPECT_STREQ(path, "/d/tab_b5.dat");
    // The full path needs 13 characters and a terminator, so 5 bytes cannot hold it; the buffer is
    // emptied instead of keeping the earlier path or a cut one.
    EXPECT_FALSE(DataFilePath("tab_b5.dat", path, 5));
    EXPECT_STREQ(path, "");
}

TEST_F(EngineStateTest, TooLongPathIsRefusedAndFolderKept) {
    ASSERT_TRUE(SetEngineDataDirectory("/kept"));
    std::string fits(kEngineDataDirectorySize - 2, 'a');  // room for "/" and the terminator
    std::string tooLong(kEngineDataDirectorySize - 1, 'a');
    EXPECT_FALSE(SetEngineDataDirectory(tooLong.c_str()));
    EXPECT_STREQ(EngineDataDirectory(), "/kept/");
    EXPECT_TRUE(SetEngineDataDirectory(fits.c_str()));
    EXPECT_EQ(std::string(EngineDataDirectory()), fits + "/");
    // A path that already ends in its separator fills the buffer exactly and
    // is kept as given, with no second separator.
    std::string withSep(kEngineDataDirectorySize - 1, 'b');
    withSep.back() = '/';
    EXPECT_TRUE(SetEngineDataDirectory(withSep.c_str()));
    EXPECT_EQ(std::string(EngineDataDirectory()), withSep);
}
