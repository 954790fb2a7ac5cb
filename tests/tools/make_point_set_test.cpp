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
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/dib.h"
#include "engine/base/image_files.h"

namespace {

namespace fs = std::filesystem;
using namespace lexiscope::base;

// The path is relative, so the tests find the program just when they run from the directory that
// holds it. SetUp skips them otherwise.
constexpr const char* kBinary = "./make_point_set";

// One manifest row. The members are filled with >>, so a column can't contain whitespace, and x
// and y are the point in pixels counted from the image's top left corner.
struct Entry {
    std::string file, source, word;
    int x = 0, y = 0;
};

// Binary mode keeps the bytes exactly as stored, which the same-bytes comparisons rely on. A file
// that can't be opened gives an empty string, so two missing files would compare equal; tests
// therefore also check that the text isn't empty or that the manifest holds the expected number of
// rows.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the program through the shell and returns its exit code. The shell splits args at spaces,
// so a path in it must contain none. Output is thrown away, so a failing test shows just the code.
// A program that can't be started gives 127 and a shell that doesn't exit normally gives -1, which
// keeps both apart from the codes 1 and 2 that the refusal tests expect.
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
        // Blank lines and # lines are no rows, so they don't count towards the sizes the tests
        // assert.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Entry e;
        fields >> e.file >> e.source >> e.x >> e.y >> e.word;
        // The stream fails when a column is missing or a coordinate isn't a number, and such a row
        // is dropped without a message. The damage shows up in the callers' checks on the number
        // of entries. Extra columns at the end are ignored.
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
        // The record stores its bottom row first, while y counts from the top. In a 720-row image
        // y = 0 reads stored row 719 and y = 690 reads stored row 29.
        const uint8_t* row = image.bits + int64_t(height - 1 - y) * stride;
        // Runs over bytes, not pixels, so a 24-bit row adds all three channels of a pixel. The
        // padding that stride may add at the end of a row is left out of the sum.
        for (int x = 0; x < width * bytes; ++x) sum += row[x];
    }
    // Both row limits are inclusive: rows 690 to 719 are 30 rows, which for an 8-bit image 1280
    // wide means dividing by 38400. The caller must pass bottom >= top.
    return sum / (double(bottom - top + 1) * width * bytes);
}

// Gives each test a scratch folder named after the process id, so test processes running side by
// side don't write into each other's output. The folder is removed before and after the test.
class MakePointSet : public testing::Test {
protected:
    void SetUp() override {
        if (access(kBinary, X_OK) != 0) GTEST_SKIP() << "make_point_set is not built beside the tests";
        dir_ = fs::temp_directory_path() / ("make_point_set_test_" + std::to_string(getpid()));
        // Clears what a stopped run with the same process id may have left. The folder isn't
        // created here: a test that writes its own input must create it first, and the others
        // leave that to the program.
        fs::remove_all(dir_);
    }
    void TearDown() override {
        // TearDown runs even when SetUp skipped the test. In that case dir_ was never set, and
        // there is nothing to remove.
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    fs::path dir_;
};

TEST_F(MakePointSet, SameArgumentsGiveTheSameBytes) {
    ASSERT_EQ(RunTool((dir_ / "a").string() + " --per-source 2"), 0);
    ASSERT_EQ(RunTool((dir_ / "b").string() + " --per-source 2"), 0);
    const std::vector<Entry> entries = ReadManifest(dir_ / "a");
    // Two images for each of the two sources, pen and screen.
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
            // Pen stills all have their point at the same place, centred across the 1280 columns
            // and 580 rows down. The point of a screenshot varies, so it is checked against the
            // image size instead.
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
            // The two readers hand over memory differently: ReadJpegFile returns a pointer to the
            // record, released with FreeJpegImage, while ReadBmpFile fills a record owned by the
            // caller, whose contents FreeDib releases.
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

// A generalisation-set manifest line: the point-set columns, then half, family, face.
struct GenEntry {
    std::string file, source, word, half, family, face;
    int x = 0, y = 0;
};

// Reads the eight columns of a generalisation manifest. Because >> splits at whitespace, the
// family must be a single token, which is why the tests expect DejaVu_Sans for the family "DejaVu
// Sans". With the space kept, family would read "DejaVu" and face would read "Sans".
std::vector<GenEntry> ReadGenManifest(const fs::path& folder) {
    std::vector<GenEntry> entries;
    std::ifstream in(folder / "manifest.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        GenEntry e;
        fields >> e.file >> e.source >> e.x >> e.y >> e.word >> e.half >> e.family >> e.face;
        if (fields) entries.push_back(e);
    }
    return entries;
}

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Two one-face families, one per half, so each image's family shows which half drew it.
constexpr const char* kTwoFamilies =
    "# test families\n"
    "training\tDejaVu Sans\tgrotesque sans\tDejaVuSans.ttf\n"
    "heldout\tDejaVu Serif\ttransitional serif\tDejaVuSerif.ttf,NoSuchFace.ttf\n";

TEST_F(MakePointSet, GeneralisationSetDrawsEachHalfFromItsOwnFamilies) {
    fs::create_directories(dir_);
    WriteFile(dir_ / "families.txt", kTwoFamilies);
    // The held-out family in this file also lists a face that doesn't exist. The run must still
    // succeed and draw that family from DejaVuSerif.ttf alone.
    const std::string families = " --generalisation --per-source 2 --families " + (dir_ / "families.txt").string();
    ASSERT_EQ(RunTool((dir_ / "a").string() + families), 0);
    ASSERT_EQ(RunTool((dir_ / "b").string() + families), 0);
    const std::vector<GenEntry> entries = ReadGenManifest(dir_ / "a");
    // Two images for each pairing of two halves and two sources: 2 x 2 x 2.
    ASSERT_EQ(entries.size(), 8u);
    EXPECT_EQ(Slurp(dir_ / "a" / "manifest.txt"), Slurp(dir_ / "b" / "manifest.txt"));
    std::map<std::string, int> perHalfAndSource;
    for (const GenEntry& e : entries) {
        SCOPED_TRACE(e.file);
        ++perHalfAndSource[e.half + "/" + e.source];
        // rfind with start position 0 can match just at the beginning, so this is a prefix test,
        // for example for "pen_training_".
        EXPECT_EQ(e.file.rfind(e.source + "_" + e.half + "_", 0), 0u);
        if (e.half == "training") {
            EXPECT_EQ(e.family, "DejaVu_Sans");
            EXPECT_EQ(e.face, "DejaVuSans.ttf");
        } else {
            EXPECT_EQ(e.family, "DejaVu_Serif");
            EXPECT_EQ(e.face, "DejaVuSerif.ttf");
        }
        EXPECT_GE(e.word.size(), 2u);
        for (char c : e.word) EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(c)));
        const std::string a = Slurp(dir_ / "a" / e.file);
        EXPECT_FALSE(a.empty());
        EXPECT_EQ(a, Slurp(dir_ / "b" / e.file));
        const std::string path = (dir_ / "a" / e.file).string();
        if (e.source == "pen") {
            EXPECT_EQ(e.x, 640);
            EXPECT_EQ(e.y, 580);
            BITMAPPTR* image = ReadJpegFile(path.c_str(), 1, 0);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->header->width, 1280);
            EXPECT_EQ(image->header->height, 720);
            FreeJpegImage(image);
        } else {
            BITMAPPTR image;
            ASSERT_EQ(ReadBmpFile(path.c_str(), &image), kBmpReadOk);
            EXPECT_LT(e.x, image.header->width);
            EXPECT_LT(e.y, image.header->height);
            FreeDib(&image);
        }
    }
    // Comparing whole maps also catches a row with an unexpected half or source, since it would
    // have added a key of its own.
    const std::map<std::string, int> expected = {
        {"heldout/pen", 2}, {"heldout/screen", 2}, {"training/pen", 2}, {"training/screen", 2}};
    EXPECT_EQ(perHalfAndSource, expected);
}

// A family file that can't be used ends with exit code 1, while wrong arguments end with 2. A
// family is refused when none of its faces is installed, though a missing face next to an
// installed one is accepted in the test above.
TEST_F(MakePointSet, BadFamilyFilesAreRefused) {
    fs::create_directories(dir_);
    const struct {
        const char* name;
        const char* text;
    } kCases[] = {
        {"unknown half", "trained\tDejaVu Sans\tsans\tDejaVuSans.ttf\nheldout\tDejaVu Serif\tserif\tDejaVuSerif.ttf\n"},
        {"three columns", "training\tDejaVu Sans\tDejaVuSans.ttf\nheldout\tDejaVu Serif\tserif\tDejaVuSerif.ttf\n"},
        {"no held-out family", "training\tDejaVu Sans\tsans\tDejaVuSans.ttf\n"},
        {"no installed face", "training\tDejaVu Sans\tsans\tDejaVuSans.ttf\nheldout\tNone\tserif\tNoSuchFace.ttf\n"},
    };
    for (const auto& c : kCases) {
        WriteFile(dir_ / "families.txt", c.text);
        EXPECT_EQ(RunTool((dir_ / "out").string() + " --generalisation --per-source 1 --families " +
                          (dir_ / "families.txt").string()),
                  1)
            << c.name;
        // The refusal must come before a manifest is written, so that a failed run can't be taken
        // for a finished set.
        EXPECT_FALSE(fs::exists(dir_ / "out" / "manifest.txt")) << c.name;
    }
    EXPECT_EQ(RunTool((dir_ / "out").string() + " --generalisation --per-source 1 --families " +
                      (dir_ / "missing.txt").string()),
              1);
}

// A language-set manifest line: the generalisation columns, then the language.
struct LanguageEntry {
    GenEntry gen;
    std::string language;
};

std::vector<LanguageEntry> ReadLanguageManifest(const fs::path& folder) {
    std::vector<LanguageEntry> entries;
    std::ifstream in(folder / "manifest.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        LanguageEntry e;
        GenEntry& g = e.gen;
        fields >> g.file >> g.source >> g.x >> g.y >> g.word >> g.half >> g.family >> g.face >> e.language;
        if (fields) entries.push_back(e);
    }
    return entries;
}

// Code points of UTF-8 text (the tool writes valid UTF-8).
std::vector<uint32_t> CodePoints(const std::string& text) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length of the sequence: below 0x80 one byte, below 0xE0 two,
        // below 0xF0 three, otherwise four.
        const size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for
        // three, 0x07 for four. For the bytes D0 9F, 0xD0 gives 0x10, and the loop then makes
        // (0x10 << 6) | 0x1F = 0x41F, a Cyrillic capital.
        uint32_t cp = n == 1 ? lead : lead & (0x7F >> n);
        for (size_t k = 1; k < n && i + k < text.size(); ++k) cp = (cp << 6) | (text[i + k] & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

// Held-out faces: DejaVu Sans draws Latin, Greek and Cyrillic, Yrsa only Latin;
// the training family must never be drawn from.
constexpr const char* kLanguageFamilies =
    "training\tDejaVu Serif\ttransitional serif\tDejaVuSerif.ttf\n"
    "heldout\tMixed\tsans and serif\tYrsa-Regular.ttf,DejaVuSans.ttf\n";

class LanguageSet : public MakePointSet {
protected:
    void SetUp() override {
        MakePointSet::SetUp();
        // A skip in the base SetUp returns from that function alone. Without this check the code
        // below would go on with an empty dir_ and aim families.txt at the working directory.
        if (IsSkipped()) return;
        for (const char* locale : {"fr", "el", "ru"})
            if (!fs::exists(fs::path("/usr/share/locale") / locale / "LC_MESSAGES/coreutils.mo"))
                GTEST_SKIP() << "no translated coreutils messages for " << locale;
        // The family file is written before the program runs, so the folder has to exist by now.
        fs::create_directories(dir_);
        WriteFile(dir_ / "families.txt", kLanguageFamilies);
        families_ = " --families " + (dir_ / "families.txt").string();
    }
    std::string families_;
};

TEST_F(LanguageSet, WordsAreLettersOfTheirLanguageInHeldOutFacesThatDrawThem) {
    const std::string args = " --languages French,Greek,Russian --per-source 1" + families_;
    ASSERT_EQ(RunTool((dir_ / "a").string() + args), 0);
    ASSERT_EQ(RunTool((dir_ / "b").string() + args), 0);
    EXPECT_EQ(Slurp(dir_ / "a" / "manifest.txt"), Slurp(dir_ / "b" / "manifest.txt"));
    const struct {
        const char* language;
        const char* locale;
        uint32_t lowest, highest;  // the block every letter of a target word lies in
        bool latinFaceAllowed;
    } kCases[] = {
        {"French", "fr", 0x41, 0x24F, true},
        {"Greek", "el", 0x386, 0x3CE, false},
        {"Russian", "ru", 0x401, 0x451, false},
    };
    const std::vector<LanguageEntry> entries = ReadLanguageManifest(dir_ / "a");
    // One image for each of three languages and two sources.
    ASSERT_EQ(entries.size(), 6u);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.language);
        int pens = 0, screens = 0;
        for (const LanguageEntry& e : entries) {
            if (e.language != c.language) continue;
            const GenEntry& g = e.gen;
            SCOPED_TRACE(g.file);
            (g.source == "pen" ? pens : screens)++;
            EXPECT_EQ(g.file.rfind(g.source + "_" + c.locale + "_", 0), 0u);
            EXPECT_EQ(g.half, "heldout");
            EXPECT_NE(g.family, "DejaVu_Serif");
            // Yrsa has no Greek or Cyrillic letters, so for those languages DejaVu Sans is the one
            // held-out face that can draw the word. A French word may come from either face.
            if (!c.latinFaceAllowed) {
                EXPECT_EQ(g.face, "DejaVuSans.ttf");
            }
            const std::vector<uint32_t> letters = CodePoints(g.word);
            EXPECT_GE(letters.size(), 2u);
            for (uint32_t cp : letters) {
                EXPECT_GE(cp, c.lowest) << g.word;
                EXPECT_LE(cp, c.highest) << g.word;
                // The French range starts at 0x41 and so also spans ASCII signs such as "[" at
                // 0x5B, which isalpha rules out. Larger code points are kept away from isalpha,
                // which is defined just for unsigned char values and EOF.
                if (cp < 0x80) {
                    EXPECT_TRUE(std::isalpha(int(cp))) << g.word;
                }
            }
            EXPECT_EQ(Slurp(dir_ / "a" / g.file), Slurp(dir_ / "b" / g.file));
        }
        EXPECT_EQ(pens, 1);
        EXPECT_EQ(screens, 1);
    }
}

TEST_F(LanguageSet, DegradedCopiesKeepTheWordsAndMoveThePointWithTheRotation) {
    const std::string args = " --languages Russian --per-source 2" + families_;
    ASSERT_EQ(RunTool((dir_ / "clean").string() + args), 0);
    ASSERT_EQ(RunTool((dir_ / "worn").string() + args + " --degraded"), 0);
    const std::vector<LanguageEntry> clean = ReadLanguageManifest(dir_ / "clean");
    const std::vector<LanguageEntry> worn = ReadLanguageManifest(dir_ / "worn");
    ASSERT_EQ(clean.size(), 4u);
    ASSERT_EQ(worn.size(), clean.size());
    // Rows are paired by index, so both runs must draw the same words and faces in the same order.
    // --degraded may change the picture and the point but not what is picked.
    for (size_t i = 0; i < clean.size(); ++i) {
        const GenEntry& c = clean[i].gen;
        const GenEntry& w = worn[i].gen;
        SCOPED_TRACE(w.file);
        EXPECT_EQ(w.word, c.word);
        EXPECT_EQ(w.face, c.face);
        // Screenshots are BMPs in a plain run but JPEGs in a degraded one, so ReadJpegFile below
        // serves both sources.
        EXPECT_EQ(w.file.substr(w.file.size() - 4), ".jpg");
        // A rotation of at most 2 degrees about the centre moves a point of a
        // 1280 x 800 image by at most 27 px (half the diagonal times 2 sin 1 degree).
        EXPECT_LE(std::abs(w.x - c.x), 27);
        EXPECT_LE(std::abs(w.y - c.y), 27);
        BITMAPPTR* image = ReadJpegFile((dir_ / "worn" / w.file).string().c_str(), 1, 0);
        ASSERT_NE(image, nullptr);
        // The pixel depth of each source survives degrading: grey pen stills, colour screenshots.
        EXPECT_EQ(image->header->bitsPerPixel, w.source == "pen" ? 8 : 24);
        EXPECT_LT(w.x, image->header->width);
        EXPECT_LT(w.y, image->header->height);
        FreeJpegImage(image);
    }
}

TEST_F(LanguageSet, TrainingHalfDrawsOnlyTrainingFamiliesWithWordsOfItsOwn) {
    const std::string args = " --languages French,Greek,Russian --per-source 2" + families_;
    ASSERT_EQ(RunTool((dir_ / "held").string() + args), 0);
    ASSERT_EQ(RunTool((dir_ / "held2").string() + args + " --half heldout"), 0);
    ASSERT_EQ(RunTool((dir_ / "train").string() + args + " --half training"), 0);
    ASSERT_EQ(RunTool((dir_ / "train2").string() + args + " --half training"), 0);
    // The held-out half is the default, word for word.
    EXPECT_EQ(Slurp(dir_ / "held" / "manifest.txt"), Slurp(dir_ / "held2" / "manifest.txt"));
    EXPECT_EQ(Slurp(dir_ / "train" / "manifest.txt"), Slurp(dir_ / "train2" / "manifest.txt"));
    const std::vector<LanguageEntry> held = ReadLanguageManifest(dir_ / "held");
    const std::vector<LanguageEntry> train = ReadLanguageManifest(dir_ / "train");
    // Two images for each of three languages and two sources: 2 x 3 x 2.
    ASSERT_EQ(train.size(), 12u);
    ASSERT_EQ(held.size(), train.size());
    int sameWords = 0;
    for (size_t i = 0; i < train.size(); ++i) {
        const GenEntry& g = train[i].gen;
        SCOPED_TRACE(g.file);
        EXPECT_EQ(train[i].language, held[i].language);
        EXPECT_EQ(g.half, "training");
        EXPECT_EQ(g.family, "DejaVu_Serif");
        EXPECT_EQ(g.face, "DejaVuSerif.ttf");
        EXPECT_NE(held[i].gen.family, "DejaVu_Serif");
        EXPECT_TRUE(fs::exists(dir_ / "train" / g.file));
        // Counts rows where both halves chose the same word at the same index. A few chance
        // matches are allowed, up to 5 of the 12 rows; halves sharing their picks would reach 12.
        sameWords += g.word == held[i].gen.word ? 1 : 0;
    }
    // Each half picks its words with seeds of its own.
    EXPECT_LT(sameWords, 6);
}

TEST_F(MakePointSet, BadArgumentsAreRefused) {
    for (const std::string args : {"--per-source", "--per-source 0", "--per-source x", "a b", "--bogus",
                                   "--families x.txt", "--generalisation --families", "--languages Klingon",
                                   "--languages", "--degraded", "--languages French --generalisation",
                                   "--languages French,", "--languages French --languages German",
                                   "--half training", "--generalisation --half training",
                                   "--languages French --half middle", "--languages French --half",
                                   "--languages French --half training --half heldout"})
        EXPECT_EQ(RunTool(args), 2) << args;
    // The case "a b" names two folders. It must be refused before the first is created, and since
    // the path is relative, that folder would appear in the working directory.
    EXPECT_FALSE(fs::exists("a"));
}

}  // namespace
