// The committed Traditional/Simplified tables are what the generator makes
// from the installed Unihan files, byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/platform/temp_folder.h"

using lexiscope::testing::TempFolder;

namespace {

TEST(ChineseScriptTablesTest, GeneratorReproducesTheCommittedFile) {
    const std::string source = LEXISCOPE_SOURCE_DIR;
    const std::string unihan = "/usr/share/unicode";
    // Either the packed or the plain file will do. With neither, the test is skipped and not
    // failed.
    if (!std::filesystem::exists(unihan + "/Unihan_Variants.txt.bz2") &&
        !std::filesystem::exists(unihan + "/Unihan_Variants.txt"))
        GTEST_SKIP() << "Unihan files (package unicode-data) are not installed";
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
    TempFolder dir;
    // The generator writes into a temporary folder, so the committed table is only read.
    const std::string out = dir / "tables.inc";
    const std::string command =
        "python3 '" + source + "/tools/gen_chinese_script_tables.py' '" + unihan + "' '" + out + "' >/dev/null";
    // A non-zero exit status ends the test here, before a missing or partial output could be
    // compared. The quotes in the command keep paths with spaces whole.
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(TempFolder::Read(out), TempFolder::Read(source + "/app/foundation/chinese_script_tables.inc"));
}

}  // namespace
