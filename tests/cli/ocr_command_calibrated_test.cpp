// lexiscope ocr --calibrated run as a program on the bundled pen still: the
// pen point and the mode come from the settings file of a scratch
// configuration folder, as the recognition controller builds them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/fixtures/run_program.h"

namespace {

namespace ts = lexiscope::testsupport;

// Runs the ocr command with --calibrated on one sample picture and checks the word, pen point and
// mode it prints. Each test gets a scratch home folder, may write a settings file there, and then
// starts the program with its environment pointed at that folder. Settings must be written before
// the run that should see them.
constexpr const char* kBinary = "./lexiscope";
const std::string kStill = std::string(LEXISCOPE_SOURCE_DIR) + "/data/samples/pen_still.jpg";

std::string Base64(const std::string& bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Three bytes form a 24-bit number that is split into four 6-bit indexes; bytes missing at the
    // end count as 0 and their characters become '='. The single byte "x" is 0x78, giving indexes
    // 30 and 0 and so "eA==".
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Going through uint8_t keeps a negative char from being sign-extended over the higher
        // bits.
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) v |= uint8_t(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
    }
    return out;
}

class OcrCalibrated : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(kBinary, X_OK) != 0) GTEST_SKIP() << "lexiscope is not built beside the tests";
        home_ = ::testing::TempDir() + "lexiscope_calibrated_" + std::to_string(getpid());
        std::filesystem::create_directories(home_ + "/config/lexiscope");
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, when the folder name was never set.
        if (!home_.empty()) std::filesystem::remove_all(home_);
    }
    // The settings file: `entries` are the plist <key>/<value> pairs of the dictionary.
    void WriteSettings(const std::string& entries) {
        // Opening the stream truncates the file, so each call replaces all earlier settings, and
        // leaving the function closes it before the program reads it.
        std::ofstream out(home_ + "/config/lexiscope/settings.plist");
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" << entries
            << "</dict>\n</plist>\n";
    }
    // The point is stored as a plist inside the plist: the inner document is Base64 text in a data
    // element. to_string writes six decimals, so 790 becomes 790.000000.
    static std::string Point(double x, double y) {
        const std::string inner = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>x</key><real>" +
                                  std::to_string(x) + "</real><key>y</key><real>" + std::to_string(y) +
                                  "</real></dict></plist>\n";
        return "<key>PreferenceController_CalibratePoint</key><data>" + Base64(inner) + "</data>\n";
    }
    ts::RunResult Run(const std::vector<std::string>& args) {
        // env sets the variables for the child alone, so the environment of the test process stays
        // unchanged.
        std::vector<std::string> all = {"HOME=" + home_, "XDG_CONFIG_HOME=" + home_ + "/config", kBinary, "ocr"};
        all.insert(all.end(), args.begin(), args.end());
        return ts::RunProgram("/usr/bin/env", all, home_ + "/run_");
    }
    std::string home_;
};

TEST_F(OcrCalibrated, NoCalibrationUsesTheDefaultPointAndHongKongBit) {
    const ts::RunResult r = Run({"--image", kStill, "--calibrated"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "word: translate  box 542,563,738,597");
    // English 0x1005, the pen road 0x100000, and 0x30000 for a Hong Kong setting never stored.
    EXPECT_NE(r.out.find("pen point: 640,580  mode: 0x131005"), std::string::npos) << r.out;
}

TEST_F(OcrCalibrated, StoredPointAndSettings) {
    WriteSettings(Point(790, 580) + "<key>PreferenceController_SetHK</key><integer>0</integer>\n");
    const ts::RunResult r = Run({"--image", kStill, "--calibrated"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "word: this  box 756,563,835,597");
    // With SetHK stored as 0 the 0x30000 bits drop out of the default 0x131005, which leaves
    // 0x101005. The point has moved right on the same line, so another word is read.
    EXPECT_NE(r.out.find("pen point: 790,580  mode: 0x101005"), std::string::npos) << r.out;
    // Left hand and vertical text add their bits.
    WriteSettings(Point(0, 0) + "<key>PreferenceController_SetHK</key><integer>0</integer>\n"
                  "<key>PreferenceController_HandType</key><integer>0</integer>\n");
    const ts::RunResult left = Run({"--image", kStill, "--calibrated"});
    // Compared with 0x101005 the stored HandType of 0 adds 0x400000. A stored point of 0,0 is not
    // used as a position: the default 640,580 is reported.
    EXPECT_NE(left.out.find("pen point: 640,580  mode: 0x501005"), std::string::npos) << left.out << left.err;
}

TEST_F(OcrCalibrated, UsageErrors) {
    // The settings already supply the point, so a second one on the command line is refused with
    // exit code 2 and not silently preferred or ignored.
    const ts::RunResult point = Run({"--image", kStill, "--calibrated", "--point", "1,1"});
    EXPECT_EQ(point.exitCode, 2);
    EXPECT_NE(point.err.find("--calibrated takes the pen point from the settings"), std::string::npos);
    const ts::RunResult source = Run({"--image", kStill, "--calibrated", "--source", "screen"});
    EXPECT_EQ(source.exitCode, 2);
    EXPECT_NE(source.err.find("--calibrated reads pen stills"), std::string::npos);
}

}  // namespace
