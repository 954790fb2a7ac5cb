// lexiscope pen run as a program: help, usage errors, and the clear answer
// when no pen is attached (skipped on a machine with a pen plugged in).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/fixtures/run_program.h"

namespace {

namespace ts = lexiscope::testsupport;

// Starts the built binary with "pen" put before each argument list and compares exit codes and
// output with fixed text. Help must exit with 0, a usage mistake with 2 and a missing pen with 1.
// The path is relative, so the tests must run in the folder that holds the binary; otherwise the
// fixture skips them.
constexpr const char* kBinary = "./lexiscope";

ts::RunResult RunPen(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"pen"};
    all.insert(all.end(), args.begin(), args.end());
    return ts::RunProgram(kBinary, all, ::testing::TempDir());
}

// Whether a USB device with the pen's ids is on this machine's bus.
bool PenAttached() {
    // With an error_code, a folder that cannot be opened gives an empty loop instead of an
    // exception, and the answer is then false.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/bus/usb/devices", error)) {
        std::ifstream vendor(entry.path() / "idVendor"), product(entry.path() / "idProduct");
        std::string v, p;
        // Entries without both id files, such as USB interfaces, fail the extraction and are
        // passed over. The ids are compared as text.
        if (vendor >> v && product >> p && v == "060b" && p == "8074") return true;
    }
    return false;
}

class PenCommand : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(kBinary, X_OK) != 0) GTEST_SKIP() << "lexiscope is not built beside the tests";
    }
};

TEST_F(PenCommand, HelpAndUsageErrors) {
    ts::RunResult r = RunPen({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("lexiscope pen --watch"), std::string::npos);
    EXPECT_NE(r.out.find("XuDeviceManager_ExtensionUnitId"), std::string::npos);
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Giving neither option and giving both share one message, and an empty file name counts as a
    // missing one.
    const std::vector<Case> cases = {
        {{}, "lexiscope pen: give either --watch or --still FILE (see 'lexiscope pen --help')\n"},
        {{"--watch", "--still", "x.jpg"}, "lexiscope pen: give either --watch or --still FILE (see 'lexiscope pen --help')\n"},
        {{"--still"}, "lexiscope pen: --still needs a file name (see 'lexiscope pen --help')\n"},
        {{"--still", ""}, "lexiscope pen: --still needs a file name (see 'lexiscope pen --help')\n"},
        {{"--led", "2"}, "lexiscope pen: unknown option '--led' (see 'lexiscope pen --help')\n"},
    };
    for (const Case& c : cases) {
        r = RunPen(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(PenCommand, StillWithoutAPenSaysSoAndWritesNothing) {
    if (PenAttached()) GTEST_SKIP() << "a pen is attached to this machine";
    // The process id keeps test processes running side by side off each other's file, which would
    // upset the existence check below.
    const std::string path = ::testing::TempDir() + "pen_still_" + std::to_string(getpid()) + ".jpg";
    const ts::RunResult r = RunPen({"--still", path});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "lexiscope pen: no pen attached (no USB device 060b:8074)\n");
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
