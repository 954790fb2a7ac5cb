// The command opens GLib only when a command calls it: a query on an image
// starts without it, a command that reads the user's folders loads it on its
// first call; and the two character tables the command defines in GLib's
// place hold GLib's own values.
#include <gtest/gtest.h>
#include <glib.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/glib_tables.h"
#include "tests/platform/temp_folder.h"
#include "tools/fixtures/run_program.h"

namespace {

namespace ts = lexiscope::testsupport;
constexpr const char* kBinary = "./lexiscope";

TEST(GlibTables, HoldGlibsOwnValues) {
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(lexiscope::platform::kGlibAsciiTraits[c], g_ascii_table[c]) << "byte " << c;
        EXPECT_EQ(lexiscope::platform::kGlibUtf8Skip[c], g_utf8_skip[c]) << "byte " << c;
    }
}

// Runs the command with the loader reporting each library it opens
// ("calling init: /path/libname.so").
ts::RunResult RunReportingLibraries(const std::vector<std::string>& args, const std::string& scratch) {
    setenv("LD_DEBUG", "libs", 1);
    ts::RunResult r = ts::RunProgram(kBinary, args, scratch);
    unsetenv("LD_DEBUG");
    return r;
}

TEST(GlibOnDemand, OpenedOnlyByACommandThatCallsIt) {
    if (access(kBinary, X_OK) != 0) GTEST_SKIP() << "lexiscope is not built beside the tests";
    lexiscope::testing::TempFolder root;
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    const std::string still = std::string(LEXISCOPE_DEFAULT_DATA_DIR) + "samples/pen_still.jpg";
    struct Case {
        std::vector<std::string> args;
        bool opensGlib;
    };
    const std::vector<Case> cases = {
        {{"ocr", "--image", still, "--point", "640,580", "--json"}, false},
        {{"ocr", "--help"}, false},
        {{"dicts"}, true},  // the dictionary store is found under the user's data folder
    };
    for (const Case& c : cases) {
        const std::string label = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        const ts::RunResult r = RunReportingLibraries(c.args, root / "run.");
        EXPECT_EQ(r.exitCode, 0) << label << ": " << r.err.substr(0, 400);
        // The loader's report is there, so its silence about GLib means something.
        EXPECT_NE(r.err.find("calling init: "), std::string::npos) << label;
        EXPECT_EQ(r.err.find("/libglib-2.0.so") != std::string::npos, c.opensGlib) << label;
    }
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
