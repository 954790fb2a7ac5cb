// lexiscope ocr over every kind of image a user may hand it, one table per
// family: exit code, the first line of stdout and the first line of stderr.
// The images are made here from words rendered with DejaVu Sans; the command
// reads them with the built-in data folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/api/scripted_recogniser.h"
#include "tools/fixtures/image_file_cases.h"
#include "tools/fixtures/run_program.h"
#include "tools/render/render.h"

namespace {

namespace ts = lexiscope::testsupport;

constexpr const char* kBinary = "./lexiscope";

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

struct Case {
    std::string name;          // file name written in the scratch folder
    ts::Bytes bytes;           // its content (empty: use `path` as it is)
    std::vector<std::string> extra;  // arguments after --image and --point
    int exitCode;
    std::string out;           // first stdout line (prefix)
    std::string err;           // first stderr line (prefix)
    std::string point = "";    // default: the middle of the image
    std::string program = kBinary;
};

class OcrInputs : public testing::Test {
protected:
    void SetUp() override {
        if (access(kBinary, X_OK) != 0) GTEST_SKIP() << "lexiscope is not built beside the tests";
        dir_ = lexiscope::testapi::MakeDataFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
        word_ = ts::TightWord("translate", 32, 12);
        if (word_.width == 0) GTEST_SKIP() << "DejaVuSans.ttf is not installed";
    }

    std::string Middle(const ts::GreyImage& img) const {
        return std::to_string(img.width / 2) + "," + std::to_string(img.height / 2);
    }

    void Run(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            const std::string path = c.bytes.empty() ? c.name : dir_ + c.name;
            if (!c.bytes.empty()) {
                ASSERT_TRUE(ts::WriteFileBytes(path, c.bytes)) << c.name;
            }
            std::vector<std::string> args{"ocr", "--image", path, "--point", c.point.empty() ? Middle(word_) : c.point};
            args.insert(args.end(), c.extra.begin(), c.extra.end());
            if (access(c.program.c_str(), X_OK) != 0) {
                ADD_FAILURE() << c.program << " is not built beside the tests";
                continue;
            }
            const ts::RunResult r = ts::RunProgram(c.program, args, dir_);
            EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err;
            EXPECT_EQ(FirstLine(r.out).rfind(c.out, 0), 0u) << c.name << ": " << r.out;
            if (c.err.empty()) EXPECT_EQ(r.err, "") << c.name;
            else EXPECT_EQ(FirstLine(r.err).rfind(c.err, 0), 0u) << c.name << ": " << r.err;
        }
    }

    std::string dir_;
    ts::GreyImage word_;
};

int Identity(uint8_t g) { return g; }
int Inverted(uint8_t g) { return 255 - g; }
int TwoLevels(uint8_t g) { return g < 128 ? 0 : 1; }
int TwoLevelsInkOne(uint8_t g) { return g < 128 ? 1 : 0; }
int Sixteen(uint8_t g) { return g >> 4; }

std::vector<ts::PaletteColour> GreyRamp(int entries, bool inverted) {
    std::vector<ts::PaletteColour> p;
    for (int i = 0; i < entries; ++i) {
        const uint8_t v = uint8_t(i * 255 / (entries - 1));
        p.push_back({uint8_t(inverted ? 255 - v : v), uint8_t(inverted ? 255 - v : v), uint8_t(inverted ? 255 - v : v)});
    }
    return p;
}

TEST_F(OcrInputs, LineHeightIsInTheCallersPixelsOnEveryRoad) {
    const std::string sample = std::string(LEXISCOPE_DEFAULT_DATA_DIR) + "samples/pen_still.jpg";
    std::vector<Case> cases;
    for (const char* source : {"pen", "screen", "file"}) {
        cases.push_back({sample, {}, {"--source", source}, 0, "word: translate  box ", "", "640,580"});
        cases.push_back({sample, {}, {"--source", source, "--json"}, 0, "{\"status\": ", "", "640,580"});
    }
    Run(cases);
    // The height itself: 35 on all three roads, the JSON status staying the engine's answer.
    for (const char* source : {"pen", "screen", "file"}) {
        const ts::RunResult text = ts::RunProgram(
            kBinary, {"ocr", "--image", sample, "--point", "640,580", "--source", source}, dir_);
        EXPECT_NE(text.out.find("\nline height: 35\n"), std::string::npos) << source << ": " << text.out;
        const ts::RunResult json = ts::RunProgram(
            kBinary, {"ocr", "--image", sample, "--point", "640,580", "--source", source, "--json"}, dir_);
        EXPECT_NE(json.out.find("\"line_height\": 35}"), std::string::npos) << source << ": " << json.out;
        const bool doubled = std::string(source) == "screen";
        EXPECT_EQ(json.out.rfind(doubled ? "{\"status\": 69, " : "{\"status\": 35, ", 0), 0u) << json.out;
    }
}

TEST_F(OcrInputs, AWordThatFillsTheImageIsRead) {
    std::vector<Case> cases;
    for (int margin : {1, 3, 8}) {
        const ts::GreyImage img = ts::TightWord("translate", 32, margin);
        cases.push_back({"tight" + std::to_string(margin) + ".bmp", ts::Bmp24(img), {}, 0, "word: translate  box ", "",
                         Middle(img)});
        cases.push_back({"tight" + std::to_string(margin) + ".jpg", ts::GreyJpeg(img), {"--source", "screen"}, 0,
                         "word: translate  box ", "", Middle(img)});
    }
    // A 16-px word with a few pixels of margin.
    const ts::GreyImage sixteen = ts::TightWord("translate", 16, 4);
    cases.push_back({"sixteen.bmp", ts::Bmp24(sixteen), {}, 0, "word: translate  box ", "", Middle(sixteen)});
    const ts::GreyImage small = ts::TightWord("hello", 20, 2);
    cases.push_back({"tight20.bmp", ts::Bmp24(small), {}, 0, "word: hello  box ", "", Middle(small)});
    // Ink in the outermost pixels: the box reaches the image's first row and
    // column. One white row and column around a 16-px word leave its reading as it was.
    for (int size : {16, 64}) {
        const ts::GreyImage img = ts::TightWord("translate", size, 0);
        cases.push_back({"edge" + std::to_string(size) + ".bmp", ts::Bmp24(img), {}, 0, "word: translate  box 0,0,",
                         "", Middle(img)});
    }
    const ts::GreyImage edge32 = ts::TightWord("translate", 32, 0);
    cases.push_back({"edge32.jpg", ts::GreyJpeg(edge32), {}, 0, "word: translate  box 0,0,", "", Middle(edge32)});
    // The same at full size: a word filling the height of a strip 1,100 px wide
    // (read without enlargement, its outer two rows in the map's frame).
    for (int size : {17, 24}) {
        const ts::GreyImage word = ts::TightWord("translate", size, 0);
        ts::GreyImage strip(1100, word.height, 255);
        for (int y = 0; y < word.height; ++y)
            for (int x = 0; x < word.width; ++x) strip.at(500 + x, y) = word.at(x, y);
        cases.push_back({"strip" + std::to_string(size) + ".bmp", ts::Bmp24(strip), {}, 0,
                         "word: translate  box 500,0,", "",
                         std::to_string(500 + word.width / 2) + "," + std::to_string(word.height / 2)});
    }
    const ts::GreyImage one = ts::TightWord("translate", 16, 1);
    cases.push_back({"one16.bmp", ts::Bmp24(one), {}, 0, "word: translate  box 1,1,70,12", "", Middle(one)});
    Run(cases);
}

TEST_F(OcrInputs, AWordBesideTheSideOfAWideImageIsRead) {
    // One word and nothing else on a long 8-bit line, near its left or right
    // end: no edge between the central columns of the measurement.
    const ts::GreyImage hello = ts::TightWord("hello", 24, 0);
    std::vector<Case> cases;
    for (const auto& [width, left] : {std::pair{6000, 100}, {16000, 100}, {20000, 19800}}) {
        ts::GreyImage wide(width, 60, 255);
        for (int y = 0; y < hello.height; ++y)
            for (int x = 0; x < hello.width; ++x) wide.at(left + x, 20 + y) = hello.at(x, y);
        const std::string name = "wide" + std::to_string(width) + ".bmp";
        const std::string at = std::to_string(left + hello.width / 2) + "," + std::to_string(20 + hello.height / 2);
        cases.push_back({name, ts::BmpWithPalette(wide, 8, GreyRamp(256, false), Identity), {}, 0,
                         "word: hello  box " + std::to_string(left - 1) + ",", "", at});
    }
    Run(cases);
}

TEST_F(OcrInputs, BmpPalettesAndDepthsAreReadThroughThePalette) {
    const std::vector<ts::PaletteColour> blackWhite{{0, 0, 0}, {255, 255, 255}};
    const std::vector<ts::PaletteColour> whiteBlack{{255, 255, 255}, {0, 0, 0}};
    const std::vector<ts::PaletteColour> navyYellow{{0, 0, 96}, {255, 255, 0}};
    const std::vector<ts::PaletteColour> yellowNavy{{255, 255, 0}, {0, 0, 96}};
    const std::string word = "word: translate  box ";
    Run({
        {"grey8.bmp", ts::BmpWithPalette(word_, 8, GreyRamp(256, false), Identity), {}, 0, word, ""},
        {"inverted8.bmp", ts::BmpWithPalette(word_, 8, GreyRamp(256, true), Inverted), {}, 0, word, ""},
        {"twocolour8.bmp", ts::BmpWithPalette(word_, 8, blackWhite, TwoLevels), {}, 0, word, ""},
        {"topdown8.bmp", ts::BmpWithPalette(word_, 8, GreyRamp(256, false), Identity, false), {}, 0, word, ""},
        {"black0.bmp", ts::BmpWithPalette(word_, 1, blackWhite, TwoLevels), {}, 0, word, ""},
        {"white0.bmp", ts::BmpWithPalette(word_, 1, whiteBlack, TwoLevelsInkOne), {}, 0, word, ""},
        {"navy0.bmp", ts::BmpWithPalette(word_, 1, navyYellow, TwoLevels), {}, 0, word, ""},
        {"yellow0.bmp", ts::BmpWithPalette(word_, 1, yellowNavy, TwoLevelsInkOne), {}, 0, word, ""},
        {"grey4.bmp", ts::BmpWithPalette(word_, 4, GreyRamp(16, false), Sixteen), {}, 0, word, ""},
        {"rgb555.bmp", ts::Bmp16(word_, false), {}, 0, word, ""},
        {"rgb565.bmp", ts::Bmp16(word_, true), {}, 0, word, ""},
        {"rgb24.bmp", ts::Bmp24(word_), {}, 0, word, ""},
    });
}

TEST_F(OcrInputs, JpegFormsAreReadOrRefusedWithTheirCause) {
    const ts::Bytes grey = ts::GreyJpeg(word_);
    const ts::Bytes cut(grey.begin(), grey.begin() + grey.size() / 2);
    const ts::Bytes progressive = ts::ProgressiveJpeg(word_);
    const std::string word = "word: translate  box ";
    Run({
        {"grey.jpg", grey, {}, 0, word, ""},
        {"cmyk.jpg", ts::CmykJpeg(word_), {}, 0, word, ""},
        {"progressive.jpg", progressive, {}, 0, word, ""},
        {"cut.jpg", cut, {}, 1, "",
         "lexiscope ocr: the JPEG file '" + dir_ + "cut.jpg' is cut short: its data ends before the picture does "
         "(status -1)"},
        {"scans.jpg", ts::WithLastScanRepeated(progressive, 300), {}, 1, "",
         "lexiscope ocr: the JPEG file '" + dir_ + "scans.jpg' has more than 100 progressive scans (status -1)"},
        // 80 scans in 42 KB cannot hold the 1,562,500 blocks of 10000 x 10000:
        // refused before its coefficients are allocated.
        {"claims.jpg", ts::WithClaimedSize(ts::WithLastScanRepeated(progressive, 80), 10000, 10000), {}, 1, "",
         "lexiscope ocr: the JPEG file '" + dir_ + "claims.jpg' is cut short: its data ends before the picture does "
         "(status -1)"},
    });
}

TEST_F(OcrInputs, FormatComesFromTheFileSignature) {
    const ts::Bytes bmp = ts::Bmp24(word_);
    const std::string word = "word: translate  box ";
    Run({
        {"named.jpg", bmp, {}, 0, word, ""},
        {"noextension", bmp, {}, 0, word, ""},
        {"named.bmp", ts::GreyJpeg(word_), {}, 0, word, ""},
        {"picture.png", bmp, {}, 0, word, ""},
        {"text.bmp", ts::Bytes{'h', 'e', 'l', 'l', 'o'}, {}, 1, "",
         "lexiscope ocr: '" + dir_ + "text.bmp' is neither a BMP nor a JPEG file (by its first bytes) (status -2)"},
        {"short.bmp", ts::Bytes(bmp.begin(), bmp.begin() + bmp.size() - 100), {}, 1, "",
         "lexiscope ocr: the BMP file '" + dir_ + "short.bmp' ends before all its rows (status -2)"},
    });
}

TEST_F(OcrInputs, EachCauseOfAFailureIsNamed) {
    const ts::GreyImage blank(300, 200, 255);
    ts::GreyImage tiny(2, 2, 255);
    tiny.at(1, 1) = 0;
    Run({
        {"word.bmp", ts::Bmp24(word_), {"--lang", "Vietnamese"}, 1, "",
         "lexiscope ocr: the language 'Vietnamese' has no recogniser in this build yet (status -2)"},
        {"word.bmp", ts::Bmp24(word_), {"--lang", "Japanese"}, 1, "",
         "lexiscope ocr: the language 'Japanese' has no recogniser in this build yet (status -2)"},
        {"tiny.bmp", ts::Bmp24(tiny), {}, 1, "", "lexiscope ocr: the image is too small to hold a text line (status -2)",
         "1,1"},
        {"tiny.bmp", ts::Bmp24(tiny), {"--source", "screen"}, 1, "",
         "lexiscope ocr: the image is too small to hold a text line (status -2)", "1,1"},
        {"blank.bmp", ts::Bmp24(blank), {}, 1, "", "lexiscope ocr: no text line at or near the point (status -3)",
         "150,100"},
        {"blank.bmp", ts::Bmp24(blank), {}, 1, "", "lexiscope ocr: point 300,10 is outside the image (status -1)",
         "300,10"},
        {"word.bmp", ts::Bmp24(word_), {"--data", "/"}, 1, "",
         "lexiscope ocr: a data file of the language 'English' cannot be loaded from the data folder '/' (status -2)"},
        // A build whose embedded model sets do not parse says so on every request.
        {"word.bmp", ts::Bmp24(word_), {}, 1, "",
         "lexiscope ocr: a model set built into this lexiscope is invalid: rebuild it from valid data/models files "
         "(status -2)",
         "", "./lexiscope_damaged_models"},
        {"word.bmp", ts::Bmp24(word_), {"--lang", "French"}, 1, "",
         "lexiscope ocr: a model set built into this lexiscope is invalid: rebuild it from valid data/models files "
         "(status -2)",
         "", "./lexiscope_damaged_models"},
    });
}

// Words the file road does not read yet, each for a stated cause (measured
// with the binariser, line finder and recogniser as built):
// - DejaVu Sans at 16 px filling the height of a strip 1,100 px wide (a
//   line 12 px high, read without enlargement): the r reads l ("tlanslate");
//   the same word at 15, 17 to 28 px reads.
// - a lone 16-px word without descenders between lines of other words on
//   an image 1,024 px or wider (not enlarged): its line is 12 px high and
//   the line filter keeps only lines higher than 12 (no line, -3).
TEST_F(OcrInputs, DISABLED_WordsTheFileRoadDoesNotReadYet) {
    std::vector<Case> cases;
    const ts::GreyImage word16 = ts::TightWord("translate", 16, 0);
    ts::GreyImage strip(1100, word16.height, 255);
    for (int y = 0; y < word16.height; ++y)
        for (int x = 0; x < word16.width; ++x) strip.at(500 + x, y) = word16.at(x, y);
    cases.push_back({"strip16.bmp", ts::Bmp24(strip), {}, 0, "word: translate  box 500,0,", "",
                     std::to_string(500 + word16.width / 2) + "," + std::to_string(word16.height / 2)});

    const std::string font = ts::FindFont("DejaVuSans.ttf");
    const ts::TextCoverage filler = ts::RenderTextCoverage("the quick brown fox jumps over", font, 16);
    const ts::TextCoverage word = ts::RenderTextCoverage("hello", font, 16);
    ts::GreyImage line(4000, 48, 255);
    ts::DrawCoverage(line, filler, 10, 8, 0, 255);
    ts::DrawCoverage(line, word, 2000, 8, 0, 255);
    ts::DrawCoverage(line, filler, 2300, 8, 0, 255);
    cases.push_back({"line.bmp", ts::BmpWithPalette(line, 8, GreyRamp(256, false), Identity), {}, 0,
                     "word: hello  box ", "", std::to_string(2000 + word.coverage.width / 2) + ",18"});
    Run(cases);
}

}  // namespace
