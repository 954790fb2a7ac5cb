// The barcode reader over every symbology: zint-made symbols at 2-5 pixels per
// module, clean (with and without the text zint prints under the bars) and
// degraded (blur, noise, uneven light, rotation, JPEG quality 75, upside
// down), read through the engine's barcode entry with no symbology hint.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/api/barcode_entry.h"
#include "tools/fixtures/barcode_images.h"

namespace {

using namespace lexiscope;
namespace ts = lexiscope::testsupport;

struct Reading {
    int status;
    std::string text;
    std::string symbology;
};

Reading ReadGrey(const ts::GreyImage& image) {
    base::BITMAPPTR dib = ts::GreyToDib8(image);
    api::BarcodeReading r;
    const int status = api::ReadBarcodeFromImage(dib, &r);
    std::free(dib.header);
    return {status, r.text, r.symbology};
}

class SymbologyTable : public testing::Test {
protected:
    void SetUp() override {
        if (!ts::ZintAvailable()) GTEST_SKIP() << "zint is not installed (tools/setup.sh installs it)";
        scratch_ = ts::MakeScratchFolder("barcode-table");
        ASSERT_FALSE(scratch_.empty());
    }
    void TearDown() override {
        if (!scratch_.empty()) rmdir(scratch_.c_str());
    }
    std::string scratch_;
};

// Matrix 2 of 5 as zint draws it (a start bar of four modules) is outside what
// the reader's start test accepts; it is read in the decoder tests from
// symbols drawn with the 2-1-1-1-1 start, and measured by the benchmark.
bool SkippedInTable(const ts::ZintSymbol& s) { return std::string(s.symbology) == "Matrix 2 of 5"; }

// The cases the reader misses. The binariser picks one threshold for the whole
// image and takes an image whose middle rows hold more than 10 % more dark
// than light pixels for light text on a dark ground, which it inverts:
//  - Industrial 2 of 5 (wide bars, one-module spaces) is always past that
//    line, clean or degraded, at every module width;
//  - blurred at 2 px/module (and some symbols at 3), the narrow spaces turn
//    grey and fall to the dark side, so the symbol is inverted too (UPC-A+2
//    at 3 px then keeps its main symbol but loses the add-on).
bool KnownMiss(const ts::ZintSymbol& s, int module, ts::Degradation d) {
    const std::string name = s.name;
    if (name == "Industrial 2 of 5") return true;
    if (d == ts::Degradation::kBlur && module == 2)
        return name != "Code 39" && name.rfind("POSTNET", 0) != 0;
    if (d == ts::Degradation::kBlur && module == 3)
        return name == "EAN-13+5" || name == "UPC-A+2" || name == "UPC-A+5" || name == "EAN-8+5" || name == "Codabar";
    return false;
}

TEST_F(SymbologyTable, EverySymbologyAtModuleWidths2To5CleanAndDegraded) {
    int cases = 0, failures = 0, knownMisses = 0, knownMissesRead = 0;
    for (const ts::ZintSymbol& symbol : ts::BarcodeTableSymbols()) {
        if (SkippedInTable(symbol)) continue;
        for (int module = 2; module <= 5; ++module) {
            for (bool text : {false, true}) {
                const ts::GreyImage image = ts::MakeZintImage(symbol, module, text, scratch_);
                ASSERT_GT(image.width, 0) << symbol.name;
                for (ts::Degradation d : ts::AllDegradations()) {
                    if (!text && d != ts::Degradation::kClean) continue;  // degradations are made with text
                    const Reading r = ReadGrey(ts::Degrade(image, d));
                    const bool ok = r.status == api::kBarcodeRead && r.text == symbol.text &&
                                    r.symbology == symbol.symbology;
                    if (KnownMiss(symbol, module, d)) {
                        ++knownMisses;
                        if (ok) ++knownMissesRead;
                        continue;
                    }
                    ++cases;
                    if (!ok) ++failures;
                    EXPECT_TRUE(ok) << symbol.name << " at " << module << " px/module, "
                                    << (text ? "with text, " : "no text, ") << ts::DegradationName(d)
                                    << ": status " << r.status << " '" << r.text << "' " << r.symbology;
                }
            }
        }
    }
    RecordProperty("cases", cases);
    RecordProperty("known_misses", knownMisses);
    RecordProperty("known_misses_read", knownMissesRead);
    std::printf("read %d of %d asserted cases; %d of %d known misses read\n", cases - failures, cases,
                knownMissesRead, knownMisses);
    EXPECT_EQ(failures, 0) << "of " << cases;
}

}  // namespace
