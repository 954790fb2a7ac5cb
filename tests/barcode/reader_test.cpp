// The barcode reading driver and the engine's barcode entry: scanline runs,
// the choice of scanlines and the vote, POSTNET read from bar heights, the
// binarised copy, and bad input (blank and noisy pages, one-row and
// 32767-pixel-wide images, truncated files) answered with a status below 0.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "engine/api/barcode_entry.h"
#include "engine/barcode/barcode.h"
#include "engine/barcode/postnet.h"
#include "engine/base/dib.h"
#include "engine/base/dib_image.h"
#include "engine/base/image_files.h"
#include "tests/barcode/symbol_builder.h"
#include "tools/fixtures/barcode_images.h"
#include "tools/fixtures/run_program.h"

namespace {

using namespace lexiscope;
using namespace lexiscope::barcode;
using namespace lexiscope::barcodetest;
namespace ts = lexiscope::testsupport;

struct Scan {
    bool read = false;
    std::string text;
    BarcodeMask winner = 0;
    std::string raw;  // the 40 bytes of the text buffer
};

Scan ScanGrey(const ts::GreyImage& image, BarcodeMask mask = kAllSymbologies, char fill = 'x') {
    base::DibImage one(ts::GreyToDib1(image));
    char text[64];
    std::memset(text, fill, sizeof text);
    Scan s;
    s.read = ScanBarcodeRows(one.Record(), text, mask, &s.winner);
    s.raw.assign(text, kBarcodeSlotBytes);
    if (s.read) s.text = text;
    return s;
}

// Bottom-up stored row r of a top-down grey image is image row height - 1 - r.
std::vector<int> RunsOfRow(const base::BITMAPPTR& dib, int row) {
    BarcodeRunList list;
    int count = 0;
    ExtractRowRuns(dib, list, &count, row);
    return std::vector<int>(list.begin(), list.begin() + count);
}

// ---------------------------------------------------------------------------
// Scanline runs

TEST(ScanlineRuns, RowsStartingInInkEndingInPaperWithoutInk) {
    ts::GreyImage img(12, 3, 255);
    for (int x : {0, 1, 2, 6, 7}) img.at(x, 2) = 0;   // stored row 0: starts in ink, ends in paper
    for (int x : {4, 5, 9, 10, 11}) img.at(x, 1) = 0;  // stored row 1: leading paper, ends in ink
    base::DibImage one(ts::GreyToDib1(img));
    EXPECT_EQ(RunsOfRow(one.Record(), 0), (std::vector<int>{3, 3, 2}));
    EXPECT_EQ(RunsOfRow(one.Record(), 1), (std::vector<int>{2, 3, 3}));
    EXPECT_EQ(RunsOfRow(one.Record(), 2), (std::vector<int>{0}));
    EXPECT_EQ(CountRowTransitions(one.Record(), 0), 3);
    EXPECT_EQ(CountRowTransitions(one.Record(), 1), 2);
    EXPECT_EQ(CountRowTransitions(one.Record(), 2), 0);
    EXPECT_EQ(CountRowTransitions(one.Record(), 3), 0);   // outside the image
    EXPECT_EQ(RunsOfRow(one.Record(), -1), (std::vector<int>{}));
}

TEST(ScanlineRuns, EightBitListsEqualOneBitListsAndCapAt420) {
    const ts::GreyImage symbol = DrawBars(Code39("LEXI-39", 3, 8), 20, 6);
    base::DibImage one(ts::GreyToDib1(symbol)), eight(ts::GreyToDib8(symbol));
    for (int r = 0; r < symbol.height; ++r) EXPECT_EQ(RunsOfRow(one.Record(), r), RunsOfRow(eight.Record(), r)) << r;
    // An 8-bit row whose first pixel after the leading 255s is neither ink nor
    // 255 starts in paper: an ink run of width 0 comes first.
    ts::GreyImage grey(6, 1, 255);
    grey.at(1, 0) = 128;
    grey.at(2, 0) = 0;
    grey.at(3, 0) = 0;
    grey.at(5, 0) = 0;
    base::DibImage g(ts::GreyToDib8(grey));
    EXPECT_EQ(RunsOfRow(g.Record(), 0), (std::vector<int>{0, 1, 2, 1, 1}));
    ts::GreyImage comb(1000, 1, 255);
    for (int x = 0; x < 1000; x += 2) comb.at(x, 0) = 0;
    base::DibImage c(ts::GreyToDib1(comb));
    EXPECT_EQ(RunsOfRow(c.Record(), 0).size(), 420u);
    EXPECT_EQ(CountRowTransitions(c.Record(), 0), 420);
}

// ---------------------------------------------------------------------------
// Scanlines and vote

TEST(Driver, BlankImageAndEmptyMask) {
    const Scan blank = ScanGrey(ts::GreyImage(200, 80, 255));
    EXPECT_FALSE(blank.read);
    EXPECT_EQ(blank.raw, std::string(40, 'x'));  // nothing scanned: the text is not touched
    const ts::GreyImage symbol = DrawBars(Code39("LEXI-39", 3, 8), 40, 10);
    EXPECT_EQ(ScanGrey(symbol).text, "LEXI-39");
    const Scan none = ScanGrey(symbol, 0);
    EXPECT_FALSE(none.read);
    EXPECT_EQ(none.raw, std::string(40, '\0'));  // scanned, nothing won: cleared
    EXPECT_EQ(none.winner, 0);
}

TEST(Driver, OneReadableRowIsEnough) {
    const ts::GreyImage bars = DrawBars(Code39("ONE ROW", 3, 8), 1, 0);
    ts::GreyImage img(bars.width + 20, 30, 255);
    for (int x = 0; x < bars.width; ++x) img.at(x + 10, 14) = bars.at(x, 0);
    const Scan s = ScanGrey(img);
    EXPECT_EQ(s.text, "ONE ROW");
    EXPECT_EQ(s.winner, kCode39);
}

TEST(Driver, EanVoteByScorePrefersTheAddOnReadOnTwoScanlines) {
    std::vector<int> plain = Ean13("9780306406157", 3);
    std::vector<int> withAddOn = plain;
    AppendAddOn5(withAddOn, "52495", kAddOn5Parity[1], 3);
    const ts::GreyImage a = DrawBars(withAddOn, 1, 0), p = DrawBars(plain, 1, 0);
    ts::GreyImage img(a.width + 20, 40, 255);
    for (int y = 0; y < 40; ++y) {
        const bool addOnRow = y < 10 || y >= 30;  // the first and second scanlines cross the add-on
        const ts::GreyImage& src = addOnRow ? a : p;
        for (int x = 0; x < src.width; ++x) img.at(x + 10, y) = src.at(x, 0);
    }
    const Scan s = ScanGrey(img);
    EXPECT_EQ(s.text, "978030640615752495");
    EXPECT_EQ(s.winner, kEan13);
}

// Three bands of Code 39 of equal length: the first scanline (from the
// bottom, stored row 0) crosses the bottom band, the second the top band,
// the third the middle one.
TEST(Driver, AgreementVoteOfTheThreeScanlines) {
    struct Case {
        const char* bottom;
        const char* middle;
        const char* top;
        const char* chosen;
    };
    const Case cases[] = {
        {"AAAA", "AAAA", "BBBB", "AAAA"},  // third equals first
        {"AAAA", "BBBB", "BBBB", "BBBB"},  // third equals second
        {"AAAA", "CCCC", "BBBB", "AAAA"},  // all differ: the first
    };
    for (const Case& c : cases) {
        ts::GreyImage img(0, 0, 255);
        const ts::GreyImage top = DrawBars(Code39(c.top, 3, 8), 10, 0), middle = DrawBars(Code39(c.middle, 3, 8), 10, 0),
                            bottom = DrawBars(Code39(c.bottom, 3, 8), 10, 0);
        img = ts::GreyImage(top.width + 20, 30, 255);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < top.width; ++x) {
                img.at(x + 10, y) = top.at(x, y);
                img.at(x + 10, y + 10) = middle.at(x, y);
                img.at(x + 10, y + 20) = bottom.at(x, y);
            }
        EXPECT_EQ(ScanGrey(img).text, c.chosen) << c.bottom << " " << c.middle << " " << c.top;
    }
}

// ---------------------------------------------------------------------------
// POSTNET

// A POSTNET symbol of the digits (check digit added): bars `barWidth` wide
// every `pitch` pixels, tall and short heights; lean: pixels to the right per row upward.
ts::GreyImage Postnet(const std::string& digits, int barWidth, int pitch, int tall, int shortBar, int lean = 0,
                      int margin = 10) {
    std::vector<int> bars = {2};
    int sum = 0;
    for (char c : digits) sum += c - '0';
    const std::string all = digits + char('0' + (10 - sum % 10) % 10);
    for (char c : all)
        for (char b : std::to_string(kPostnetPatterns[c - '0'])) bars.push_back(b - '0');
    bars.push_back(2);
    ts::GreyImage img(int(bars.size()) * pitch + 2 * margin + lean * tall, tall + 2 * margin, 255);
    for (size_t i = 0; i < bars.size(); ++i) {
        const int h = bars[i] == 2 ? tall : shortBar;
        for (int k = 0; k < h; ++k) {
            const int y = margin + tall - 1 - k;  // bars stand on the bottom line
            const int x0 = margin + int(i) * pitch + lean * k;
            for (int x = x0; x < x0 + barWidth; ++x) img.at(x, y) = 0;
        }
    }
    return img;
}

TEST(Postnet, ReadsFiveNineAndElevenDigitsWithScore) {
    for (const char* digits : {"12345", "123456789", "12345678901"}) {
        const ts::GreyImage img = Postnet(digits, 2, 5, 24, 10);
        base::DibImage one(ts::GreyToDib1(img));
        BarcodeSlot slot{};
        int score = 0;
        ASSERT_TRUE(DecodePostnet(one.Record(), slot, &score, kPostnet)) << digits;
        EXPECT_STREQ(slot.data(), digits);
        EXPECT_EQ(score, int(std::strlen(digits) + 1) * 5);
        EXPECT_FALSE(DecodePostnet(one.Record(), slot, &score, static_cast<BarcodeMask>(~kPostnet)));
        const Scan s = ScanGrey(img);
        EXPECT_EQ(s.text, digits);
        EXPECT_EQ(s.winner, kPostnet);
    }
}

TEST(Postnet, OnlyTallBarsLeaningBarsAndUpsideDown) {
    // Only the tall bars' tops: the short bars are placed by spacing alone.
    const ts::GreyImage full = Postnet("55501", 2, 5, 24, 10, 0, 0);
    ts::GreyImage tops(full.width + 20, 12, 255);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < full.width; ++x) tops.at(x + 10, y + 1) = full.at(x, y);
    EXPECT_EQ(ScanGrey(tops).text, "55501");
    // Bars leaning one pixel per row.
    EXPECT_EQ(ScanGrey(Postnet("90210", 2, 6, 24, 10, 1)).text, "90210");
    // Upside down.
    ts::GreyImage turned = Postnet("90210", 2, 5, 24, 10);
    std::reverse(turned.pixels.begin(), turned.pixels.end());
    EXPECT_EQ(ScanGrey(turned).text, "90210");
}

// Three POSTNET codes stacked apart: the first scanline crosses the bottom
// one, the second the top one, the middle scanline the middle one.
TEST(Postnet, VoteOfTheThreeScanlines) {
    struct Case {
        const char* bottom;
        const char* middle;
        const char* top;
        const char* chosen;  // "" none
    };
    const Case cases[] = {
        {"11111", "11111", "22222", "11111"},  // middle equals first
        {"11111", "22222", "22222", "22222"},  // middle equals second
        {"11111", "33333", "22222", ""},       // all differ
        {"11111", "33333", "11111", "11111"},  // first equals second
    };
    for (const Case& c : cases) {
        const ts::GreyImage top = Postnet(c.top, 2, 5, 12, 5, 0, 0), middle = Postnet(c.middle, 2, 5, 12, 5, 0, 0),
                            bottom = Postnet(c.bottom, 2, 5, 12, 5, 0, 0);
        ts::GreyImage img(top.width + 20, 3 * 12 + 4 * 3, 255);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < top.width; ++x) {
                img.at(x + 10, 3 + y) = top.at(x, y);
                img.at(x + 10, 18 + y) = middle.at(x, y);
                img.at(x + 10, 33 + y) = bottom.at(x, y);
            }
        base::DibImage one(ts::GreyToDib1(img));
        BarcodeSlot slot{};
        int score = -7;
        const bool read = DecodePostnet(one.Record(), slot, &score, kPostnet);
        EXPECT_EQ(read, c.chosen[0] != '\0') << c.bottom << " " << c.middle << " " << c.top;
        if (read) EXPECT_STREQ(slot.data(), c.chosen);
        else EXPECT_EQ(score, -7);
    }
}

TEST(Postnet, OneReadableScanlineIsNotEnough) {
    const ts::GreyImage full = Postnet("12345", 2, 5, 24, 10, 0, 0);
    ts::GreyImage row(full.width, 1, 255);
    for (int x = 0; x < full.width; ++x) row.at(x, 0) = full.at(x, 20);
    BarcodeSlot slot{};
    int score = -7;
    base::DibImage one(ts::GreyToDib1(row));
    EXPECT_FALSE(DecodePostnet(one.Record(), slot, &score, kPostnet));
    EXPECT_EQ(score, -7);
}

TEST(Postnet, PitchBelowOnePixelFailsTheRow) {
    int heights[20], columns[20];
    for (int i = 0; i < 14; ++i) {
        heights[i] = 10;
        columns[i] = 5;  // every tall bar in one column: pitch 0
    }
    int count = 14;
    bool preference = false;
    EXPECT_FALSE(ClassifyPostnetBars(heights, &count, columns, &preference));
}

TEST(Postnet, BarsLeaningOffTheImageEdgesCountAsPaper) {
    // Bars in the first and last columns, leaning out of the image.
    ts::GreyImage img(64, 30, 255);
    for (int y = 0; y < 30; ++y) {
        img.at(std::max(0, 10 - y), y) = 0;
        img.at(std::min(63, 53 + y), y) = 0;
        for (int x = 20; x < 44; x += 2) img.at(x, y) = 0;
    }
    base::DibImage one(ts::GreyToDib1(img));
    int heights[kMaxRunElements], columns[kMaxRunElements], count = 0;
    ASSERT_TRUE(MeasurePostnetBars(one.Record(), heights, &count, columns, 15));
    EXPECT_EQ(count, 14);
    EXPECT_EQ(heights[0], 30);
    BarcodeSlot slot{};
    int score = 0;
    EXPECT_FALSE(DecodePostnet(one.Record(), slot, &score, kPostnet));
}

// ---------------------------------------------------------------------------
// ReadBarcode and the binarised copy

TEST(ReadBarcode, ColourInputIsBinarisedAndTheTextIsWrittenAsUnits) {
    std::vector<int> values;
    for (char c : std::string("Thirty-nine characters fill the slot!!")) values.push_back(c - 32);
    values.push_back(17);  // "1": 39 characters
    const ts::GreyImage img = DrawBars(Code128(1, values, 2), 30, 20);
    base::DibImage colour(ts::GreyToDib24(img));
    uint16_t out[41];
    std::fill(out, out + 41, 0xABCD);
    BarcodeMask winner = 0;
    ASSERT_EQ(ReadBarcode(colour.Record().header, kAllSymbologies, out, &winner), 1);
    EXPECT_EQ(winner, kCode128);
    std::u16string text(reinterpret_cast<char16_t*>(out));
    EXPECT_EQ(text, u"Thirty-nine characters fill the slot!!1");
    EXPECT_EQ(out[39], 0);
    EXPECT_EQ(out[40], 0xABCD);
}

TEST(ReadBarcode, RefusedBinarisationAnswersZeroWithoutReadingAnImage) {
    base::DibHeader* made = reinterpret_cast<base::DibHeader*>(0x1);
    EXPECT_EQ(BinarizeToPackedDib(nullptr, &made), -1);
    EXPECT_EQ(made, nullptr);
    // A 4-bit image is not binarised: the reader answers 0 and leaves out alone.
    base::BITMAPPTR four{};
    ASSERT_TRUE(base::CreateDib(&four, 64, 16, 4, 300, 300));
    base::DibImage owner(four);
    uint16_t out[40] = {0x55};
    EXPECT_EQ(ReadBarcode(four.header, kAllSymbologies, out), 0);
    EXPECT_EQ(out[0], 0x55);
    EXPECT_EQ(ReadBarcode(nullptr, kAllSymbologies, out), 0);
    // An image too large to binarise: the copy cannot be made, nothing is read.
    struct {
        base::DibHeader header;
        base::RgbQuad palette[256];
    } huge{};
    huge.header.headerSize = 40;
    huge.header.width = 20000;
    huge.header.height = 20000;
    huge.header.planes = 1;
    huge.header.bitsPerPixel = 8;
    made = reinterpret_cast<base::DibHeader*>(0x1);
    EXPECT_EQ(BinarizeToPackedDib(&huge.header, &made), -1);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(ReadBarcode(&huge.header, kAllSymbologies, out), 0);
    EXPECT_EQ(out[0], 0x55);
}

// ---------------------------------------------------------------------------
// The engine entry on bad input

int ReadGrey(const ts::GreyImage& image) {
    base::DibImage eight(ts::GreyToDib8(image));
    api::BarcodeReading r;
    return api::ReadBarcodeFromImage(eight.Record(), &r);
}

TEST(BarcodeEntry, BadInputIsAStatusBelowZero) {
    EXPECT_EQ(ReadGrey(ts::GreyImage(640, 480, 255)), api::kBarcodeNotFound);
    ts::GreyImage noise(640, 480, 128);
    ts::AddNoise(noise, 90.0, 7);
    EXPECT_EQ(ReadGrey(noise), api::kBarcodeNotFound);
    ts::GreyImage oneRow(500, 1, 255);
    ts::AddNoise(oneRow, 90.0, 8);
    EXPECT_EQ(ReadGrey(oneRow), api::kBarcodeNotFound);
    ts::GreyImage wide(32767, 3, 255);
    ts::AddNoise(wide, 90.0, 9);
    EXPECT_EQ(ReadGrey(wide), api::kBarcodeNotFound);
    base::DibImage wideOne(ts::GreyToDib1(wide));
    api::BarcodeReading r;
    EXPECT_EQ(api::ReadBarcodeFromImage(wideOne.Record(), &r), api::kBarcodeNotFound);
    EXPECT_STREQ(r.text, "");
    EXPECT_STREQ(r.symbology, "");
    EXPECT_EQ(api::ReadBarcodeFromImage(base::BITMAPPTR{}, &r), api::kBarcodeInvalid);
    EXPECT_EQ(api::ReadBarcodeFromImage(wideOne.Record(), nullptr), api::kBarcodeInvalid);
    EXPECT_EQ(api::ReadBarcodeFromFile(nullptr, &r), api::kBarcodeInvalid);
}

class BarcodeFiles : public testing::Test {
protected:
    void SetUp() override {
        dir_ = ts::MakeScratchFolder("barcode-files");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override {
        for (const std::string& f : written_) std::remove(f.c_str());
        rmdir(dir_.c_str());
    }
    std::string Path(const std::string& name) {
        written_.push_back(dir_ + name);
        return dir_ + name;
    }
    std::string dir_;
    std::vector<std::string> written_;
};

std::string Bytes(const std::string& path) { return ts::ReadWholeFile(path); }
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(BarcodeFiles, BmpAndJpegFilesWholeAndTruncated) {
    const ts::GreyImage img = DrawBars(Ean13("0036000291452", 3), 60, 30);
    // 1-bit BMP with black as entry 0 and with white as entry 0 (as zint writes them).
    base::DibImage one(ts::GreyToDib1(img));
    ASSERT_EQ(base::WriteBmpFile(Path("black-first.bmp").c_str(), one.Record()), base::kBmpWriteOk);
    std::swap(one.Record().palette[0], one.Record().palette[1]);
    const int64_t bytes = base::DibRowStride(img.width, 1) * img.height;
    for (int64_t i = 0; i < bytes; ++i) one.Record().bits[i] = uint8_t(~one.Record().bits[i]);
    ASSERT_EQ(base::WriteBmpFile(Path("white-first.bmp").c_str(), one.Record()), base::kBmpWriteOk);
    base::DibImage eight(ts::GreyToDib8(img));
    ASSERT_EQ(base::WriteJpegFile(eight.Record().header, Path("symbol.jpg").c_str()), 1);
    for (const char* name : {"black-first.bmp", "white-first.bmp", "symbol.jpg"}) {
        api::BarcodeReading r;
        EXPECT_EQ(api::ReadBarcodeFromFile((dir_ + name).c_str(), &r), api::kBarcodeRead) << name;
        EXPECT_STREQ(r.text, "036000291452") << name;
        EXPECT_STREQ(r.symbology, "UPC-A") << name;
    }
    // Truncated: the BMP's rows end early, the JPEG stops inside its headers.
    WriteBytes(Path("short.bmp"), Bytes(dir_ + "black-first.bmp").substr(0, 300));
    WriteBytes(Path("short.jpg"), Bytes(dir_ + "symbol.jpg").substr(0, 200));
    WriteBytes(Path("empty.jpg"), "");
    for (const char* name : {"short.bmp", "short.jpg", "empty.jpg", "missing.bmp", "symbol.png"}) {
        api::BarcodeReading r;
        const int status = api::ReadBarcodeFromFile((dir_ + name).c_str(), &r);
        EXPECT_LT(status, 0) << name;
        EXPECT_STREQ(r.text, "") << name;
    }
}

TEST(BarcodeEntry, RecordWhoseRowsLieElsewhereIsRead) {
    const ts::GreyImage img = DrawBars(Code39("ROWS", 3, 8), 30, 12);
    base::DibImage eight(ts::GreyToDib8(img));
    const int64_t bytes = base::DibRowStride(img.width, 8) * img.height;
    std::vector<uint8_t> rows(eight.Record().bits, eight.Record().bits + bytes);
    base::BITMAPPTR apart = eight.Record();
    apart.bits = rows.data();
    std::memset(eight.Record().bits, 255, size_t(bytes));  // the block's own rows are blank
    api::BarcodeReading r;
    EXPECT_EQ(api::ReadBarcodeFromImage(apart, &r), api::kBarcodeRead);
    EXPECT_STREQ(r.text, "ROWS");
    EXPECT_STREQ(r.symbology, "Code 39");
    EXPECT_EQ(api::ReadBarcodeFromImage(eight.Record(), &r), api::kBarcodeNotFound);
}

TEST(BarcodeEntry, SymbologyNames) {
    EXPECT_STREQ(api::BarcodeSymbologyName(kEan13, 13), "EAN-13");
    EXPECT_STREQ(api::BarcodeSymbologyName(kEan13, 12), "UPC-A");
    EXPECT_STREQ(api::BarcodeSymbologyName(kEan13, 17), "UPC-A");
    EXPECT_STREQ(api::BarcodeSymbologyName(kEan13, 18), "EAN-13");
    EXPECT_STREQ(api::BarcodeSymbologyName(kMatrix2of5, 8), "Matrix 2 of 5");
    EXPECT_STREQ(api::BarcodeSymbologyName(kPostnet, 5), "POSTNET");
    EXPECT_STREQ(api::BarcodeSymbologyName(0, 5), "");
}

}  // namespace
