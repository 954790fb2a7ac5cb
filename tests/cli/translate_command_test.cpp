// lexiscope translate on the bundled pen still with a small English-French
// dictionary made from Debian's FreeDict package by build_stardict_from_dictd
// and imported into a store of the test's own.
#include "cli/translate_command.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tools/fixtures/run_program.h"
#include "tools/fixtures/stardict_writer.h"

namespace {

namespace fs = std::filesystem;
namespace ts = lexiscope::testsupport;
using lexiscope::cli::FormatTranslateJson;

// Checks the JSON formatter directly, then drives the built binary through a whole lookup: build a
// dictionary, pack it, import it, and translate the word at a point of the still. The fixture
// points the data, config and home folders into a scratch folder, so import and translate share a
// store that starts empty for each test. Steps that later ones depend on use ASSERT and end the
// test on failure.
constexpr const char* kBinary = "./lexiscope";
const std::string kStill = std::string(LEXISCOPE_SOURCE_DIR) + "/data/samples/pen_still.jpg";

// Uses TEST rather than the fixture, so it runs even when the binary is not built. The quote in
// the word must come out escaped, and a failed lookup still carries all four keys.
TEST(TranslateJson, ExactShape) {
    EXPECT_EQ(FormatTranslateJson(0, "say\"", true, "<p>"),
              "{\"status\": 0, \"word\": \"say\\\"\", \"found\": true, \"html\": \"<p>\"}");
    EXPECT_EQ(FormatTranslateJson(-3, "", false, ""), "{\"status\": -3, \"word\": \"\", \"found\": false, \"html\": \"\"}");
}

class TranslateCommand : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(kBinary, X_OK) != 0) GTEST_SKIP() << "lexiscope is not built beside the tests";
        // The final 1 overwrites existing values, which is needed because the variables outlive a
        // test and would otherwise still name the previous test's folder. They must be set before
        // the first Run, so that the child starts with them.
        setenv("XDG_DATA_HOME", (root_.path() + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_.path() + "/config").c_str(), 1);
        setenv("HOME", root_.path().c_str(), 1);
    }
    ts::RunResult Run(const std::vector<std::string>& args) {
        return ts::RunProgram(kBinary, args, root_.path() + "/run.");
    }
    // A member, so that the folder lasts through all runs of one test. GoogleTest creates a new
    // fixture object for each test, which gives each its own folder.
    ts::ScratchFolder root_;
};

TEST_F(TranslateCommand, TheWordUnderThePenLookedUp) {
    const std::string index = "/usr/share/dictd/freedict-eng-fra.index";
    const std::string text = "/usr/share/dictd/freedict-eng-fra.dict.dz";
    // A missing package fails the test instead of skipping it, unlike a missing binary.
    ASSERT_TRUE(fs::exists(index) && fs::exists(text)) << "dict-freedict-eng-fra is missing (tools/setup.sh installs it)";
    const std::string out = root_.path() + "/en-fr";
    ASSERT_TRUE(fs::create_directory(out));
    ts::RunResult r = ts::RunProgram("./build_stardict_from_dictd", {index, text, out, "en-fr"}, root_.path() + "/b.");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string archive = root_.path() + "/en-fr.tar.bz2";
    // The three files sit under en-fr/ inside the archive. The builder leaves a plain .dict, so it
    // is compressed here and packed under the name .dict.dz.
    ASSERT_TRUE(ts::WriteFileBytes(
        archive, ts::PackTar({{"en-fr/en-fr.ifo", ts::ReadWholeFile(out + "/en-fr.ifo")},
                              {"en-fr/en-fr.idx", ts::ReadWholeFile(out + "/en-fr.idx")},
                              {"en-fr/en-fr.dict.dz", ts::DictZip(ts::ReadWholeFile(out + "/en-fr.dict"), 16384)}},
                             ts::TarCompression::kBzip2)));
    // Import must come before the lookups, which name this dictionary with --dict en-fr.
    r = Run({"import", archive});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    r = Run({"translate", "--image", kStill, "--point", "640,580", "--dict", "en-fr"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // rfind with position 0 can match only at the very start, so this is a starts-with test: the
    // recognised word must be the whole first line.
    EXPECT_EQ(r.out.rfind("translate\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("traduire"), std::string::npos) << r.out;

    r = Run({"translate", "--image", kStill, "--point", "640,580", "--dict", "en-fr", "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("{\"status\": 0, \"word\": \"translate\", \"found\": true, \"html\": \"<html>", 0), 0u)
        << r.out;

    // --calibrated: the settings' pen point, (640,580) when none is stored, as the application reads a still.
    r = Run({"translate", "--image", kStill, "--calibrated", "--dict", "en-fr"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("translate\n", 0), 0u) << r.out;

    // A point outside the image is named by the engine's answer.
    r = Run({"translate", "--image", kStill, "--point", "9999,1", "--dict", "en-fr"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "lexiscope translate: point 9999,1 is outside the image (status -1)\n");

    // Nothing under a point in the blank margin.
    r = Run({"translate", "--image", kStill, "--point", "5,5", "--dict", "en-fr", "--json"});
    EXPECT_EQ(r.exitCode, 1);
    // With --json a failure is still reported on stdout, along with exit code 1. Only the minus
    // sign of the status is checked, so the test does not depend on a particular negative code.
    EXPECT_EQ(r.out.rfind("{\"status\": -", 0), 0u) << r.out;
}

TEST_F(TranslateCommand, ErrorsAreNamedInOneLine) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    };
    // Faulty options exit with 2. The last case has well-formed options but names a dictionary
    // that is not in this test's empty store, so it exits with 1.
    const Case cases[] = {
        {{"translate", "--point", "1,1"}, 2, "lexiscope translate: --image FILE is required (see 'lexiscope translate --help')\n"},
        {{"translate", "--image", kStill}, 2, "lexiscope translate: --point X,Y is required (see 'lexiscope translate --help')\n"},
        {{"translate", "--image", kStill, "--calibrated", "--point", "1,1"}, 2,
         "lexiscope translate: --calibrated takes the pen point from the settings; drop --point (see 'lexiscope translate --help')\n"},
        {{"translate", "--image", kStill, "--point", "1;1"}, 2,
         "lexiscope translate: --point must be X,Y in pixels, not '1;1' (see 'lexiscope translate --help')\n"},
        {{"translate", "--image", kStill, "--point", "1,1", "--lang", "klingon"}, 2,
         "lexiscope translate: unknown language 'klingon' (see 'lexiscope translate --help')\n"},
        {{"translate", "--image", kStill, "--point", "640,580", "--dict", "none"}, 1,
         "lexiscope translate: no imported dictionary is named 'none' (see 'lexiscope dicts')\n"},
    };
    for (const Case& c : cases) {
        const ts::RunResult r = Run(c.args);
        // The expected message is printed on a mismatch to show which case failed.
        EXPECT_EQ(r.exitCode, c.exitCode) << c.err;
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace
