// check_model_sets, the build's check of the embedded model sets: the sets in
// data/models pass; a damaged copy stops the build with its name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/api/scripted_recogniser.h"
#include "tools/fixtures/run_program.h"

namespace {

namespace ts = lexiscope::testsupport;

// Runs the built check_model_sets program on the English set from the source tree, then on two
// damaged copies of it made in a data folder. Success shows as exit code 0 and a stamp file,
// failure as exit code 1, no stamp and an error that names the damaged file.
TEST(CheckModelSets, ValidSetsPassAndADamagedSetStopsTheBuild) {
    if (access("./check_model_sets", X_OK) != 0) GTEST_SKIP() << "check_model_sets is not built beside the tests";
    const std::string dir = lexiscope::testapi::MakeDataFolder("check_model_sets");
    const std::string eng = std::string(LEXISCOPE_SOURCE_DIR) + "/data/models/eng.lxm";
    std::ifstream in(eng, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 100u);
    const ts::RunResult good = ts::RunProgram("./check_model_sets", {dir + "stamp", eng}, dir);
    EXPECT_EQ(good.exitCode, 0) << good.err;
    EXPECT_EQ(access((dir + "stamp").c_str(), R_OK), 0);

    bytes.resize(bytes.size() / 2);  // cut short
    ASSERT_TRUE(lexiscope::testapi::WriteBytes(dir + "cut.lxm", bytes));
    bytes[0] ^= 0xFF;  // and a wrong magic
    ASSERT_TRUE(lexiscope::testapi::WriteBytes(dir + "magic.lxm", bytes));
    for (const char* name : {"cut.lxm", "magic.lxm"}) {
        // The valid set comes first, so the message has to name the second one. The stamp has a
        // new name because the good run has already made "stamp".
        const ts::RunResult bad = ts::RunProgram("./check_model_sets", {dir + "stamp2", eng, dir + name}, dir);
        EXPECT_EQ(bad.exitCode, 1) << name;
        // Searching back from position 0 can match only at the start, so this checks the prefix
        // and leaves the error number open.
        EXPECT_EQ(bad.err.rfind("check_model_sets: " + dir + name + " is not a valid model set (error ", 0), 0u)
            << bad.err;
        EXPECT_NE(access((dir + "stamp2").c_str(), R_OK), 0);
    }
}

}  // namespace
