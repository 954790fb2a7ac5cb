// lexiscope app under an X server (tools/test.sh starts Xvfb for the suites
// in tests/gui/): a small StarDict dictionary is imported with
// `lexiscope import`, then `lexiscope app --dict ... --search WORD` opens the
// dictionary window, types the word, and once its page has loaded prints the
// page's text (read from the web view) and saves a screenshot of the window.
// The screenshot stays in the build folder as app_window_<word>.png.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/foundation/kd_image.h"
#include "tools/fixtures/run_program.h"
#include "tools/fixtures/stardict_writer.h"

namespace {

namespace ts = lexiscope::testsupport;
using lexiscope::foundation::KDImage;

constexpr const char* kBinary = "./lexiscope";
// The window's default size (cli/app/app_command.cpp); the window may grow to fit its tool rows.
constexpr int kWindowWidth = 640, kWindowHeight = 520;
// The result page starts below the two tool rows, the picture and the label.
constexpr int kPageTop = 180;

class AppWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(kBinary, X_OK) != 0) GTEST_SKIP() << "lexiscope is not built beside the tests";
        const char* display = getenv("DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "no X display: run the window tests through tools/test.sh, which starts Xvfb";
        setenv("XDG_DATA_HOME", (root_.path() + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_.path() + "/config").c_str(), 1);
        setenv("HOME", root_.path().c_str(), 1);
        const ts::StarDictFiles f = ts::BuildStarDictFiles(
            {{"apple", "a round fruit of the rose family"}, {"hello", "a word of greeting"}, {"pear", "a sweet fruit"}},
            "fruit");
        const std::string archive = root_.path() + "/fruit.tar.bz2";
        ASSERT_TRUE(ts::WriteFileBytes(
            archive, ts::PackTar({{"fruit/d.ifo", f.ifo}, {"fruit/d.idx", f.idx}, {"fruit/d.dict.dz", ts::DictZip(f.dict, 4096)}},
                                 ts::TarCompression::kBzip2)));
        const ts::RunResult r = ts::RunProgram(kBinary, {"import", archive}, root_.path() + "/import.");
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    ts::RunResult Search(const std::string& word, const std::string& screenshot) {
        ts::RunResult r = ts::RunProgram(kBinary,
                                         {"app", "--dict", "fruit", "--search", word, "--print-page",
                                          "--screenshot", screenshot},
                                         root_.path() + "/app.");
        if (r.err.find("cannot open the display") != std::string::npos) noDisplay_ = true;
        return r;
    }

    ts::ScratchFolder root_;
    bool noDisplay_ = false;
};

// Darkest grey (0..255) in the rows [top, bottom) of an image.
int DarkestGrey(const KDImage& image, int top, int bottom) {
    int darkest = 255;
    const auto& px = image.pixels();
    for (int y = top; y < bottom && y < image.pixelsHigh(); ++y)
        for (int x = 0; x < image.pixelsWide(); ++x) {
            const size_t i = (size_t(y) * image.pixelsWide() + x) * 4;
            darkest = std::min(darkest, (px[i] + px[i + 1] + px[i + 2]) / 3);
        }
    return darkest;
}

TEST_F(AppWindow, TypedWordShowsItsEntryInTheWebView) {
    const std::string shot = "app_window_hello.png";
    unlink(shot.c_str());
    const ts::RunResult r = Search("hello", shot);
    if (noDisplay_) GTEST_SKIP() << "the X display could not be opened: " << r.err;
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The page's text as the web view shows it: the entry, and no markup.
    EXPECT_NE(r.out.find("a word of greeting"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("<"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("rose family"), std::string::npos) << r.out;

    const std::string png = ts::ReadWholeFile(shot);
    ASSERT_FALSE(png.empty());
    auto image = KDImage::imageWithData(std::vector<uint8_t>(png.begin(), png.end()));
    ASSERT_TRUE(image);
    EXPECT_GE(image->pixelsWide(), kWindowWidth);
    EXPECT_GE(image->pixelsHigh(), kWindowHeight);
    // Text was drawn in the page: dark pixels below the tool rows, and a white page under them.
    EXPECT_LT(DarkestGrey(*image, kPageTop, image->pixelsHigh()), 80);
    const auto p = image->pixelAt(image->pixelsWide() - 20, image->pixelsHigh() - 20);
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.g, 255);
    EXPECT_EQ(p.b, 255);
}

TEST_F(AppWindow, UnknownWordShowsTheNoResultPage) {
    const ts::RunResult r = Search("xyzzy", "app_window_xyzzy.png");
    if (noDisplay_) GTEST_SKIP() << "the X display could not be opened: " << r.err;
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("No result found."), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("greeting"), std::string::npos) << r.out;
}

TEST(AppCommand, SearchOptionsNeedTheirValues) {
    if (access(kBinary, X_OK) != 0) GTEST_SKIP() << "lexiscope is not built beside the tests";
    ts::ScratchFolder root;
    ts::RunResult r = ts::RunProgram(kBinary, {"app", "--screenshot", "x.png"}, root.path() + "/a.");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "lexiscope app: --print-page and --screenshot go with --search (see 'lexiscope app --help')\n");
    r = ts::RunProgram(kBinary, {"app", "--search"}, root.path() + "/b.");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "lexiscope app: --search needs a word (see 'lexiscope app --help')\n");
}

}  // namespace
