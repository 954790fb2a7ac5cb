// The lexiscope command run as a program: dispatch, help and usage errors,
// and inspect's figures, JSON output and BMP write-back on images the test
// writes itself. Skipped when the lexiscope binary has not been built beside
// the tests.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/dib.h"
#include "engine/base/image_files.h"
#include "tools/fixtures/run_program.h"
#include "tools/render/render.h"


namespace {

using namespace lexiscope::base;
namespace ts = lexiscope::testsupport;

// Runs the built program with argument lists and checks exit code, stdout and stderr, first for
// help and usage errors and then for inspect. The inspect tests write a small grey ramp with known
// figures to a temporary file, let the program read it and write a BMP, and compare the printed
// figures and the written file with what went in. Paths carry the process id, and the tests that
// make files remove them at the end.
constexpr const char* kBinary = "./lexiscope";

using ts::RunResult;

std::string Slurp(const std::string& path) { return ts::ReadWholeFile(path); }

// The process id keeps test programs running at the same time apart; within one process the same
// name gives the same path, so each test needs names of its own. An empty name gives the prefix
// that RunLexiscope hands on for its captured output.
std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + "lexiscope_cli_" + std::to_string(getpid()) + "_" + name;
}

// Runs the binary with args (no shell), capturing stdout and stderr.
RunResult RunLexiscope(const std::vector<std::string>& args) {
    return ts::RunProgram(kBinary, args, TempPath(""));
}

class LexiscopeCommand : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(kBinary, X_OK) != 0) GTEST_SKIP() << "lexiscope is not built beside the tests";
    }
};

// 16 x 4 grey ramp: columns hold 0, 16, .., 240, so every histogram bucket of
// 32 levels gets 2 columns x 4 rows, the mean is 120, min 0, max 240.
ts::GreyImage Ramp() {
    ts::GreyImage img(16, 4, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x) img.at(x, y) = uint8_t(16 * x);
    return img;
}

// The text need only occur somewhere in stderr; an empty one matches anything, so the help cases
// check just the exit code here and their stdout further down.
struct UsageCase {
    std::vector<std::string> args;
    int exitCode;
    const char* stderrHas;
};

TEST_F(LexiscopeCommand, DispatchHelpAndUsageErrors) {
    // Exit code 2 is for a wrong command line and 1 for a correct one whose file cannot be used:
    // the missing.jpg path is well formed but is never created.
    const std::vector<UsageCase> cases = {
        {{}, 2, "no command"},
        {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
        {{"inspect"}, 2, "--image FILE is required"},
        {{"inspect", "--image"}, 2, "--image needs a file name"},
        {{"inspect", "--image", "x.jpg", "--colour"}, 2, "unknown argument '--colour'"},
        {{"inspect", "--image", TempPath("missing.jpg")}, 1, "cannot open"},
        {{"--help"}, 0, ""},
        {{"inspect", "--help"}, 0, ""},
    };
    for (const UsageCase& c : cases) {
        const RunResult r = RunLexiscope(c.args);
        // Calling back() on an empty vector is undefined, so the case without arguments needs its
        // own label.
        const std::string label = c.args.empty() ? "(none)" : c.args.back();
        EXPECT_EQ(r.exitCode, c.exitCode) << label;
        EXPECT_NE(r.err.find(c.stderrHas), std::string::npos) << label << ": " << r.err;
        // Only usage errors are held to a single line, counted by line feeds.
        if (c.exitCode == 2) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << label << ": one line";
        }
    }
    EXPECT_NE(RunLexiscope({"--help"}).out.find("inspect"), std::string::npos);
    EXPECT_NE(RunLexiscope({"inspect", "--help"}).out.find("--write-bmp"), std::string::npos);
}

TEST_F(LexiscopeCommand, InspectBmpPrintsFiguresAndWritesItBack) {
    BITMAPPTR ramp = ts::GreyToDib8(Ramp());
    const std::string in = TempPath("ramp.bmp"), out = TempPath("ramp_out.bmp");
    ASSERT_EQ(WriteBmpFile(in.c_str(), ramp), kBmpWriteOk);

    const RunResult json = RunLexiscope({"inspect", "--image", in, "--json", "--write-bmp", out});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find("\"format\":\"bmp\",\"width\":16,\"height\":4,\"bits_per_pixel\":8"), std::string::npos)
        << json.out;
    // The eight buckets of 8 add up to 64, the 16 x 4 pixels of the ramp.
    EXPECT_NE(json.out.find("\"grey\":{\"mean\":120.00,\"min\":0,\"max\":240,\"histogram\":[8,8,8,8,8,8,8,8]}"),
              std::string::npos)
        << json.out;
    // The JSON is one line ended by one line feed, so a caller can read it line by line.
    EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 1);
    // The files can be equal byte for byte because the input came from WriteBmpFile; a BMP laid
    // out differently by another writer need not come back the same.
    EXPECT_EQ(Slurp(out), Slurp(in));

    const RunResult text = RunLexiscope({"inspect", "--image", in});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_NE(text.out.find("size: 16 x 4, 8 bits per pixel"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("grey: mean 120.00, min 0, max 240"), std::string::npos) << text.out;

    FreeDib(&ramp);
    std::remove(in.c_str());
    std::remove(out.c_str());
}

TEST_F(LexiscopeCommand, InspectReadsColourJpegAsGreyAndRejectsOtherFiles) {
    BITMAPPTR colour = ts::GreyToDib24(Ramp());
    const std::string jpeg = TempPath("ramp.jpg"), bmp = TempPath("from_jpeg.bmp");
    // This writer reports success as 1, unlike the BMP functions with their named results.
    ASSERT_EQ(WriteJpegFile(colour.header, jpeg.c_str()), 1);
    FreeDib(&colour);

    const RunResult r = RunLexiscope({"inspect", "--image", jpeg, "--json", "--write-bmp", bmp});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The file was written from a 24-bit image, but inspect reports 8 bits per pixel, since it
    // reads the JPEG as grey. The BMP read back below confirms that the written image has that
    // depth too.
    EXPECT_NE(r.out.find("\"format\":\"jpeg\",\"width\":16,\"height\":4,\"bits_per_pixel\":8"), std::string::npos)
        << r.out;
    BITMAPPTR back;
    // Fatal, because the lines after it follow the header pointer that a successful read fills in;
    // the image then belongs to the test until FreeDib.
    ASSERT_EQ(ReadBmpFile(bmp.c_str(), &back), kBmpReadOk);
    EXPECT_EQ(back.header->bitsPerPixel, 8);
    EXPECT_EQ(back.header->width, 16);
    FreeDib(&back);

    const std::string text = TempPath("notes.txt");
    if (FILE* f = std::fopen(text.c_str(), "wb")) {
        std::fputs("not an image\n", f);
        std::fclose(f);
    }
    const RunResult bad = RunLexiscope({"inspect", "--image", text});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("neither a BMP nor a readable JPEG"), std::string::npos) << bad.err;
    std::remove(jpeg.c_str());
    std::remove(bmp.c_str());
    std::remove(text.c_str());
}

}  // namespace
