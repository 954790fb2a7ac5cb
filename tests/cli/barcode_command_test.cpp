// lexiscope barcode: the JSON answer, and the command run as a program on a
// zint-made BMP, a JPEG the test writes, a blank page and bad command lines
// (errors named in one line, non-zero exit). The parts that run the program
// are skipped when the lexiscope binary is not built beside the tests.
#include "cli/barcode_command.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/base/image_files.h"
#include "tools/fixtures/barcode_images.h"
#include "tools/fixtures/run_program.h"

namespace {

using namespace lexiscope;
namespace ts = lexiscope::testsupport;

TEST(BarcodeJson, ExactFormAndEscapes) {
    EXPECT_EQ(cli::FormatBarcodeJson(0, "5012345678900", "EAN-13"),
              "{\"status\": 0, \"text\": \"5012345678900\", \"symbology\": \"EAN-13\"}");
    // The text A"B\C comes out as A\"B\\C: the quote and the backslash each get a backslash in
    // front, and the C++ literal doubles them once more.
    EXPECT_EQ(cli::FormatBarcodeJson(0, "A\"B\\C", "Code 128"),
              "{\"status\": 0, \"text\": \"A\\\"B\\\\C\", \"symbology\": \"Code 128\"}");
    // The three keys stay in place when nothing was read, with empty strings as values. The
    // formatter adds no line end; the command does that.
    EXPECT_EQ(cli::FormatBarcodeJson(-4, "", ""), "{\"status\": -4, \"text\": \"\", \"symbology\": \"\"}");
    EXPECT_STREQ(cli::BarcodeStatusMeaning(-4), "no barcode found");
    EXPECT_STREQ(cli::BarcodeStatusMeaning(0), "");
}

// The path is relative, so the tests must be started in the folder that holds the binary.
constexpr const char* kBinary = "./lexiscope";

// Gives a test a scratch folder with an image that holds no barcode and a file that is no image,
// and runs the barcode subcommand. File names are appended to dir_ without a separator, so the
// folder name has to end in a slash.
class BarcodeCommand : public testing::Test {
protected:
    void SetUp() override {
        if (access(kBinary, X_OK) != 0) GTEST_SKIP() << "lexiscope is not built beside the tests";
        dir_ = ts::MakeScratchFolder("barcode-cli");
        ASSERT_FALSE(dir_.empty());
        base::BITMAPPTR blank = ts::GreyToDib8(ts::GreyImage(300, 200, 255));
        ASSERT_EQ(base::WriteBmpFile((dir_ + "blank.bmp").c_str(), blank), base::kBmpWriteOk);
        // The pixels belong to the test, which frees them through the header pointer once the file
        // is written.
        std::free(blank.header);
        // The file exists and has a JPEG's ending but not its content, so it reaches the "cannot
        // be read" error and not "not found".
        if (FILE* f = std::fopen((dir_ + "broken.jpg").c_str(), "wb")) {
            std::fputs("not a jpeg at all", f);
            std::fclose(f);
        }
    }
    void TearDown() override {
        // rmdir only removes an empty folder, so a file that a new test writes must be added to
        // this list. Removing a name that was not written just fails and does no harm.
        for (const char* f : {"blank.bmp", "broken.jpg", "ean.bmp", "code128.jpg"}) std::remove((dir_ + f).c_str());
        rmdir(dir_.c_str());
    }
    // The arguments are taken by value because the subcommand's name is put in front of them.
    ts::RunResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), "barcode");
        return ts::RunProgram(kBinary, args, dir_);
    }
    std::string dir_;
};

TEST_F(BarcodeCommand, ReadsZintBmpAndJpeg) {
    if (!ts::ZintAvailable()) GTEST_SKIP() << "zint is not installed";
    // zint writes the BMP itself (1 bit, white as palette entry 0).
    const ts::RunResult z = ts::RunProgram(
        "/usr/bin/zint", {"-b", "13", "-d", "501234567890", "--filetype=bmp", "-o", dir_ + "ean.bmp"}, dir_);
    ASSERT_EQ(z.exitCode, 0) << z.err;
    ts::RunResult r = Run({"--image", dir_ + "ean.bmp", "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // zint was given twelve digits and adds the thirteenth. With weights 1 and 3 in turn the sum
    // is 5+0+1+6+3+12+5+18+7+24+9+0 = 90, a multiple of ten, so the check digit is 0.
    EXPECT_EQ(r.out, "{\"status\": 0, \"text\": \"5012345678900\", \"symbology\": \"EAN-13\"}\n");
    r = Run({"--image", dir_ + "ean.bmp"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "5012345678900\nsymbology: EAN-13\n");
    // A JPEG of a Code 128 symbol.
    const ts::GreyImage img = ts::MakeZintImageWithArgs(20, "Lexiscope", 3, true, {}, dir_);
    base::BITMAPPTR dib = ts::GreyToDib8(img);
    // Success is 1 here, and the picture comes before the path, the reverse of WriteBmpFile.
    ASSERT_EQ(base::WriteJpegFile(dib.header, (dir_ + "code128.jpg").c_str()), 1);
    std::free(dib.header);
    // The options are given in the other order than above, which must make no difference.
    r = Run({"--json", "--image", dir_ + "code128.jpg"});
    EXPECT_EQ(r.out, "{\"status\": 0, \"text\": \"Lexiscope\", \"symbology\": \"Code 128\"}\n");
}

TEST_F(BarcodeCommand, NothingFoundAndErrorsNameTheProblemInOneLine) {
    ts::RunResult r = Run({"--image", dir_ + "blank.bmp", "--json"});
    // Exit code 1 means that the image gave no result; 2, in the table below, is kept for a wrong
    // command line.
    EXPECT_EQ(r.exitCode, 1);
    // With --json the answer still goes to stdout when nothing is found, and the reason goes to
    // stderr, so a script can parse one without the other.
    EXPECT_EQ(r.out, "{\"status\": -4, \"text\": \"\", \"symbology\": \"\"}\n");
    EXPECT_EQ(r.err, "lexiscope barcode: no barcode found (status -4)\n");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* stderrHas;
    };
    const std::vector<Case> cases = {
        {{}, 2, "--image FILE is required"},
        {{"--json"}, 2, "--image FILE is required"},
        {{"--image"}, 2, "--image needs a value"},
        {{"--image", dir_ + "blank.bmp", "--mask", "1"}, 2, "unknown option '--mask'"},
        {{"--image", dir_ + "missing.bmp"}, 1, "not found"},
        {{"--image", dir_ + "blank.png"}, 1, "not found"},
        {{"--image", dir_ + "broken.jpg"}, 1, "the image cannot be read"},
        {{"--image", dir_ + "blank.bmp"}, 1, "no barcode found (status -4)"},
    };
    for (const Case& c : cases) {
        r = Run(c.args);
        // back() on an empty vector is undefined, so the row without arguments gets a label of its
        // own.
        const std::string label = c.args.empty() ? "(none)" : c.args.back();
        EXPECT_EQ(r.exitCode, c.exitCode) << label;
        EXPECT_NE(r.err.find(c.stderrHas), std::string::npos) << label << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << label << ": " << r.err;
        EXPECT_EQ(r.out, "") << label;
    }
    r = Run({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("usage: lexiscope barcode --image FILE [--json]"), std::string::npos);
    // Run would put "barcode" in front, so the program's general help is asked for directly.
    r = ts::RunProgram(kBinary, {"--help"}, dir_);
    EXPECT_NE(r.out.find("barcode"), std::string::npos);
}

}  // namespace
