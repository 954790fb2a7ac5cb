// The point-set renderer run as a program: the same arguments give the same
// bytes, the manifest names every image with a point inside it, pen stills are
// grey 1280 x 720 JPEGs with the pen's dark body under the text, screenshots
// are 24-bit BMPs on a light background, and bad arguments are refused.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/dib.h"
#include "engine/base/image_files.h"

namespace {

namespace fs = std::filesystem;
using namespace lexiscope::base;

constexpr const char* kBinary = "./make_point_set";

struct Entry {
    std::string file, source, word;
    int x = 0, y = 0;
};

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int RunTool(const std::string& args) {
    const std::string command = std::string(kBinary) + " " + args + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<Entry> ReadManifest(const fs::path& folder) {
    std::vector<Entry> entries;
    std::ifstream in(folder / "manifest.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Entry e;
        fields >> e.file >> e.source >> e.x >> e.y >> e.word;
        if (fields) entries.push_back(e);
    }
    return entries;
}

// Mean grey of rows [top, bottom] of an 8-bit grey or 24-bit record (top-down rows).
double MeanGrey(const BITMAPPTR& image, int top, int bottom) {
    const int width = image.header->width, height = image.header->height;
    const int bytes = image.header->bitsPerPixel / 8;
    const int64_t stride = DibRowStride(width, image.header->bitsPerPixel);
    double sum = 0;
    for (int y = top; y <= bottom; ++y) {
        const uint8_t* row = image.bits + int64_t(height - 1 - y) * stride;
        for (int x = 0; x < width * bytes; ++x) sum += row[x];
    }
    return sum / (double(bottom - top + 1) * width * bytes);
}

class MakePointSet : public testing::Test {
protected:
    void SetUp() override {
        if (access(kBinary, X_OK) != 0) GTEST_SKIP() << "make_point_set is not built beside the tests";
        dir_ = fs::temp_directory_path() / ("make_point_set_test_" + std::to_string(getpid()));
        fs::remove_all(dir_);
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    fs::path dir_;
};

TEST_F(MakePointSet, SameArgumentsGiveTheSameBytes) {
    ASSERT_EQ(RunTool((dir_ / "a").string() + " --per-source 2"), 0);
    ASSERT_EQ(RunTool((dir_ / "b").string() + " --per-source 2"), 0);
    const std::vector<Entry> entries = ReadManifest(dir_ / "a");
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(Slurp(dir_ / "a" / "manifest.txt"), Slurp(dir_ / "b" / "manifest.txt"));
    for (const Entry& e : entries) {
        const std::string a = Slurp(dir_ / "a" / e.file);
        EXPECT_FALSE(a.empty()) << e.file;
        EXPECT_EQ(a, Slurp(dir_ / "b" / e.file)) << e.file;
    }
}

TEST_F(MakePointSet, ManifestPointsLieInsideImagesOfEachSource) {
    ASSERT_EQ(RunTool(dir_.string() + " --per-source 3"), 0);
    const std::vector<Entry> entries = ReadManifest(dir_);
    ASSERT_EQ(entries.size(), 6u);
    int pens = 0, screens = 0;
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.file);
        EXPECT_GE(e.word.size(), 3u);
        for (char c : e.word) EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(c)));
        const std::string path = (dir_ / e.file).string();
        if (e.source == "pen") {
            ++pens;
            EXPECT_EQ(e.x, 640);
            EXPECT_EQ(e.y, 580);
            BITMAPPTR* image = ReadJpegFile(path.c_str(), 1, 0);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->header->width, 1280);
            EXPECT_EQ(image->header->height, 720);
            EXPECT_EQ(image->header->bitsPerPixel, 8);
            // Paper with text above the point, the pen's dark body along the bottom.
            EXPECT_GT(MeanGrey(*image, 100, 400), 110.0);
            EXPECT_LT(MeanGrey(*image, 690, 719), 60.0);
            FreeJpegImage(image);
        } else {
            ++screens;
            EXPECT_EQ(e.source, "screen");
            BITMAPPTR image;
            ASSERT_EQ(ReadBmpFile(path.c_str(), &image), kBmpReadOk);
            EXPECT_EQ(image.header->bitsPerPixel, 24);
            EXPECT_GE(e.x, 0);
            EXPECT_GE(e.y, 0);
            EXPECT_LT(e.x, image.header->width);
            EXPECT_LT(e.y, image.header->height);
            // Black text on a light background: mostly bright, some ink on the point's row band.
            EXPECT_GT(MeanGrey(image, 0, image.header->height - 1), 200.0);
            EXPECT_LT(MeanGrey(image, e.y - 2 < 0 ? 0 : e.y - 2, e.y + 2), 250.0);
            FreeDib(&image);
        }
    }
    EXPECT_EQ(pens, 3);
    EXPECT_EQ(screens, 3);
}

TEST_F(MakePointSet, BadArgumentsAreRefused) {
    for (const std::string args : {"--per-source", "--per-source 0", "--per-source x", "a b", "--bogus"})
        EXPECT_EQ(RunTool(args), 2) << args;
    EXPECT_FALSE(fs::exists("a"));
}

}  // namespace
