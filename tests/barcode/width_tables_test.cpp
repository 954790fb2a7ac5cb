// The width tables checked against zint: every character of every table, every
// EAN-13 first digit, every UPC-E parity entry and every add-on parity is
// drawn by zint and read back through the engine's barcode entry. The symbols
// are handed over as 1-bpp images (zint draws black on white, so a fixed
// threshold is exact): the tables are checked here, the binariser on grey
// symbols in the symbology table test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/api/barcode_entry.h"
#include "tools/fixtures/barcode_images.h"

namespace {

using namespace lexiscope;
namespace ts = lexiscope::testsupport;

constexpr int kModule = 3;

class ZintTables : public testing::Test {
protected:
    void SetUp() override {
        if (!ts::ZintAvailable()) GTEST_SKIP() << "zint is not installed (tools/setup.sh installs it)";
        scratch_ = ts::MakeScratchFolder("barcode-tables");
        ASSERT_FALSE(scratch_.empty());
    }
    void TearDown() override {
        if (!scratch_.empty()) rmdir(scratch_.c_str());
    }
    // Reads zint's drawing of data; "" with the status when nothing was read.
    std::string Read(int type, const std::string& data, std::string* symbology = nullptr) {
        const ts::GreyImage img = ts::MakeZintImageWithArgs(type, data, kModule, false, {}, scratch_);
        EXPECT_GT(img.width, 0) << "zint refused " << data;
        if (img.width == 0) return "";
        base::BITMAPPTR dib = ts::GreyToDib1(img);
        api::BarcodeReading r;
        const int status = api::ReadBarcodeFromImage(dib, &r);
        std::free(dib.header);
        if (symbology != nullptr) *symbology = r.symbology;
        return status == api::kBarcodeRead ? std::string(r.text) : "status " + std::to_string(status);
    }
    std::string scratch_;
};

constexpr int kEan = 13, kUpcE = 37, kCode128 = 20, kCode93 = 25, kCode39 = 8, kIndustrial = 7, kInterleaved = 3,
              kCodabar = 18, kPostnet = 40;

int Ean13Check(const std::string& twelve) {
    int sum = 0;
    for (int i = 0; i < 12; ++i) sum += (twelve[size_t(i)] - '0') * (i % 2 == 0 ? 1 : 3);
    return (10 - sum % 10) % 10;
}

// The UPC-A number a UPC-E number system and six digits stand for.
std::string UpceToUpcA(char ns, const std::string& d) {
    const char last = d[5];
    std::string a = std::string(1, ns);
    if (last <= '2') a += d.substr(0, 2) + last + "0000" + d.substr(2, 3);
    else if (last == '3') a += d.substr(0, 3) + "00000" + d.substr(3, 2);
    else if (last == '4') a += d.substr(0, 4) + "00000" + d[4];
    else a += d.substr(0, 5) + "0000" + last;
    return a;
}

TEST_F(ZintTables, Code128EveryValueOfSetsBAndC) {
    std::string printable;
    for (int c = 32; c < 127; ++c) printable += char(c);
    for (size_t i = 0; i < printable.size(); i += 32) {
        std::string chunk = printable.substr(i, 32);
        std::string escaped;
        for (char c : chunk) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
        EXPECT_EQ(Read(kCode128, escaped), chunk);
    }
    std::string pairs;
    for (int v = 0; v < 100; ++v) pairs += char('0' + v / 10), pairs += char('0' + v % 10);
    for (size_t i = 0; i < pairs.size(); i += 38) EXPECT_EQ(Read(kCode128, pairs.substr(i, 38)), pairs.substr(i, 38));
    // Control characters are set A values 64-95; the reader writes those up
    // to 94 as spaces and nothing for 95 (unit separator), then SHIFT reads b.
    EXPECT_EQ(Read(kCode128, "AB\\x01\\x1F\\ab"), "AB  b");
}

TEST_F(ZintTables, Code93AndCode39EveryCharacter) {
    const std::string all = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
    for (const std::string& part : {all.substr(0, 22), all.substr(22)}) {
        EXPECT_EQ(Read(kCode93, part), part);
        EXPECT_EQ(Read(kCode39, part), part);
    }
    // The four Code 93 shift characters, each read as a space before the shifted letter.
    EXPECT_EQ(Read(kCode93, "Xa!\\x01;Y"), "X A A A FY");
}

TEST_F(ZintTables, TwoOfFiveCodabarAndPostnetEveryDigit) {
    EXPECT_EQ(Read(kIndustrial, "0123456789"), "0123456789");
    EXPECT_EQ(Read(kInterleaved, "0123456789"), "0123456789");
    EXPECT_EQ(Read(kInterleaved, "9876543210"), "9876543210");
    EXPECT_EQ(Read(kCodabar, "A0123456789-$B"), "A0123456789-$B");
    EXPECT_EQ(Read(kCodabar, "D1-23C"), "D1-23C");
    EXPECT_EQ(Read(kPostnet, "01234567890"), "01234567890");
    EXPECT_EQ(Read(kPostnet, "98765"), "98765");
}

TEST_F(ZintTables, EanEveryFirstDigitAndAddOnParity) {
    const std::string digits = "0123456789";
    for (int first = 0; first < 10; ++first) {
        std::string twelve = std::to_string(first);
        for (int i = 0; i < 11; ++i) twelve += digits[size_t((first + 3 + i) % 10)];
        const std::string thirteen = twelve + char('0' + Ean13Check(twelve));
        std::string symbology;
        EXPECT_EQ(Read(kEan, twelve, &symbology), first == 0 ? thirteen.substr(1) : thirteen);
        EXPECT_EQ(symbology, first == 0 ? "UPC-A" : "EAN-13");
    }
    EXPECT_EQ(Read(kEan, "1234567"), "12345670");
    EXPECT_EQ(Read(kEan, "9876543"), "98765430");
    // 2-digit add-ons of remainders 0-3, 5-digit add-ons of every check value.
    for (const char* two : {"00", "01", "02", "03", "99"}) EXPECT_EQ(Read(kEan, std::string("5012345678900+") + two),
                                                                    std::string("5012345678900") + two);
    bool checks[10] = {};
    for (int v = 10000, found = 0; v < 10100 && found < 10; ++v) {
        const std::string five = std::to_string(v);
        const int check = (3 * (five[0] + five[2] + five[4] - 3 * '0') + 9 * (five[1] + five[3] - 2 * '0')) % 10;
        if (checks[check]) continue;
        checks[check] = true;
        ++found;
        EXPECT_EQ(Read(kEan, "5012345678900+" + five), "5012345678900" + five) << "check " << check;
    }
}

TEST_F(ZintTables, UpceEveryParityEntry) {
    bool seen[2][10] = {};
    int found = 0;
    for (int v = 0; v < 3000 && found < 20; v += 7) {
        char six[8];
        std::snprintf(six, sizeof six, "%06d", 100000 + v * 37 % 900000);
        for (char ns : {'0', '1'}) {
            const std::string a = UpceToUpcA(ns, six);
            const int check = Ean13Check("0" + a);
            if (seen[ns - '0'][check]) continue;
            seen[ns - '0'][check] = true;
            ++found;
            const std::string data = std::string(1, ns) + six;
            std::string symbology;
            EXPECT_EQ(Read(kUpcE, data, &symbology), data + char('0' + check));
            EXPECT_EQ(symbology, "UPC-E");
        }
    }
    EXPECT_EQ(found, 20);
}

}  // namespace
