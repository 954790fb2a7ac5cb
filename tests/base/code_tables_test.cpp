// Code tables and code pages: CJK table lookups and switching, single-byte
// code pages, the Hong Kong supplementary map, surrogates, full-width forms,
// UTF-8, and the generated data files.
#include "engine/base/code_tables.h"

#include "engine/api/engine_reset.h"
#include "engine/base/engine_state.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace lexiscope::api;
using namespace lexiscope::base;
namespace fs = std::filesystem;

namespace {

// Checks character code conversion against three kinds of reference: pinned values, cells read
// straight from the data files, and the system's iconv. The fixture points the engine at the
// source tree's data and unloads the mapped table around each test, because LoadCodeTable,
// CodePageToUnicode and ApiCodeTable share one table for the whole process. Double-byte lookups
// therefore need a matching LoadCodeTable first, while the single-byte, supplementary, full-width
// and UTF-8 checks run without one. The final test runs the table builder in a child process and
// compares its output with the committed files byte for byte.
const std::string kSourceDir = LEXISCOPE_SOURCE_DIR;
const std::string kDataDir = kSourceDir + "/data";

// A path that cannot be opened gives an empty string, not an error, so EdgeCases asserts the size
// before it reads cells.
std::string ReadBytes(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Engine code of a double-byte pair: lead byte low, trail byte high.
constexpr uint16_t Engine(uint8_t lead, uint8_t trail) { return uint16_t(lead | (trail << 8)); }

// A cell of a data file read directly, for comparison with the lookups.
uint16_t FileCell(const std::string& bytes, int64_t cell) {
    // Cells are 16-bit, low byte first: cell 3 is bytes 6 and 7. The casts to uint8_t stop bytes
    // of 0x80 and above from being sign-extended into the other half. There is no bounds check, so
    // the caller must keep the cell inside the file.
    return uint16_t(uint8_t(bytes[size_t(cell * 2)]) | (uint8_t(bytes[size_t(cell * 2 + 1)]) << 8));
}

class CodeTablesTest : public ::testing::Test {
protected:
    // The directory is set last, so the reset cannot undo it. If setting it fails, the fatal
    // assertion keeps the test body from running.
    void SetUp() override {
        ResetEngineStateForTests();
        UnloadCodeTable();
        ASSERT_TRUE(SetEngineDataDirectory(kDataDir.c_str()));
    }
    // Runs even after a fatal failure in the body, so a table mapped by one test is not left for
    // the next.
    void TearDown() override {
        UnloadCodeTable();
        ResetEngineStateForTests();
    }
};

// Languages 1 to 4 are the double-byte ones: Big5, GB2312, Shift-JIS and Korean. Flag 32 turns a
// Big5 code into the simplified character and flag 16 turns a GB code into the traditional one;
// each is ignored by the other language. Engine puts the trail byte high, so A4 40 is passed as
// 0x40A4.
TEST_F(CodeTablesTest, OneCharacterPerCodePage) {
    struct Case {
        int language;
        uint16_t code;
        int flag;
        uint16_t unicode;
    } cases[] = {
        {1, Engine(0xA4, 0x40), 0, 0x4E00},   // 一
        {1, Engine(0xB0, 0xEA), 0, 0x570B},   // 國
        {1, Engine(0xB0, 0xEA), 16, 0x570B},  // only flag 32 reads the simplified table
        {1, Engine(0xB0, 0xEA), 32, 0x56FD},  // 国
        {1, Engine(0xA4, 0x40), 32, 0x4E00},  // a character without a simplified form
        {2, Engine(0xB9, 0xFA), 0, 0x56FD},   // 国
        {2, Engine(0xB9, 0xFA), 16, 0x570B},  // 國
        {2, Engine(0xB9, 0xFA), 32, 0x56FD},
        {3, Engine(0x82, 0xA0), 0, 0x3042},  // あ
        {3, Engine(0x88, 0x9F), 0, 0x4E9C},  // 亜
        {4, Engine(0xB0, 0xA1), 0, 0xAC00},  // 가
        {4, Engine(0xA1, 0xA2), 0, 0x3001},  // symbol row below the table: fixed list
        {4, Engine(0xA1, 0xDB), 0, 0x25CB},
        {4, Engine(0xA1, 0xA4), 0, kWhiteSquare},  // symbol not in the fixed list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "language " << c.language << " code " << std::hex << c.code);
        // One table is mapped at a time, so each case loads its own. Without the right table the
        // lookup would give kWhiteSquare, which hides the real cause, hence the fatal assertion.
        ASSERT_EQ(LoadCodeTable(c.language), 1);
        EXPECT_EQ(CodePageToUnicode(c.code, c.language, c.flag), c.unicode);
    }
}

TEST_F(CodeTablesTest, EdgeCases) {
    const std::string big5 = ReadBytes(kDataDir + "/tab_b5.dat");
    // Two tables of 18526 two-byte cells: 2 x 18526 x 2 = 74104. A table has 118 lead bytes (0x89
    // to 0xFE) times 157 trail bytes (63 from 0x40 to 0x7E, 94 from 0xA1 to 0xFE).
    ASSERT_EQ(big5.size(), 74104u);
    constexpr int64_t kSecond = 18526;
    // Big5 stays mapped for the whole list. The single-byte languages must give their values
    // regardless, and the GB case at the end must not read a Big5 cell.
    ASSERT_EQ(LoadCodeTable(1), 1);
    // Two different values mean "no character": 0 for an unassigned single byte, kWhiteSquare for
    // a bad double-byte code or a lone high byte in a double-byte language. Codes are raw numbers
    // with the lead byte low: 0xA1A3 is lead 0xA3, trail 0xA1, so its cell is 26 x 157 + 63 =
    // 4145, where 63 skips the trails 0x40 to 0x7E.
    struct Case {
        uint16_t code;
        int language;
        int flag;
        uint16_t unicode;
    } cases[] = {
        {0x5C, 3, 0, 0x00A5},
        {0x5C, 1, 0, 0x5C},
        {0x41, 3, 0, 0x41},
        {0x99, 1, 0, 0x2122},
        {0x99, 3, 0, 0x2122},
        {0x99, 5, 0, 0x2122},
        {0x99, 17, 0, 0x2122},
        {0x99, 25, 0, 0x2122},
        {0xA9, 17, 0, 0xA9},
        {0xAE, 18, 0, 0xAE},
        {0x80, 5, 0, 0x80},
        {0x80, 17, 0, 0x80},
        {0x80, 25, 0, 0x80},
        {0x80, 18, 0, 0x20AC},
        {0x81, 18, 0, 0},
        {0xB0, 25, 0, 0},
        {0xAB, 25, 0, 0x00AB},
        {0xD2, 25, 0, 0},
        {0xC1, 25, 0, 0x0391},
        {0xE9, 5, 0, 0xE9},
        {0xC0, 17, 0, 0x0410},
        {0xA8, 17, 0, 0x0401},
        {0xB9, 17, 0, 0x2116},
        {0xD0, 16, 0, 0x011E},
        {0xFD, 16, 0, 0x0131},
        {0x4089, 1, 0, FileCell(big5, 0)},
        {0xFEFE, 1, 0, FileCell(big5, 18525)},
        {0x4089, 1, 32, FileCell(big5, kSecond)},
        {0xFEFE, 1, 32, FileCell(big5, kSecond + 18525)},
        {0xA1A3, 1, 0, FileCell(big5, (0xA3 - 0x89) * 157 + 63)},
        {0x7F89, 1, 0, kWhiteSquare},   // trail 0x7F
        {0xA088, 1, 0, kWhiteSquare},   // lead 0x88 below the table
        {0x40FF, 1, 0, kWhiteSquare},   // lead 0xFF
        {0xA4, 3, 0, kWhiteSquare},     // half-width katakana byte
        {0xC4, 4, 0, kWhiteSquare},     // a lone byte in Korean
        {0xA1B0, 2, 0, kWhiteSquare},   // GB code while the Big5 table is mapped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodePageToUnicode(c.code, c.language, c.flag), c.unicode)
            << std::hex << "code " << c.code << " language " << std::dec << c.language << " flag " << c.flag;
    }
    // The recognisers' copies keep 0x5C for Japanese.
    CodeTable recogniser(kRecogniserCodeTableConfig);
    EXPECT_EQ(recogniser.ToUnicode(0x5C, 3, 0), 0x5C);
    // A CodeTable with this configuration reports 0 for a language that has no table, whereas
    // LoadCodeTable(5) returns 1, as SwitchingTables pins.
    EXPECT_EQ(recogniser.Load(5), 0);
    EXPECT_EQ(recogniser.Load(1), 1);
    EXPECT_EQ(recogniser.ToUnicode(Engine(0xA4, 0x40), 1, 0), 0x4E00);
}

// No table is loaded here. Values without a single-byte code come back unchanged: 0x4E00 stays
// 0x4E00 for language 1, and 0x0410 stays as it is for language 5 but becomes 0xC0 for language
// 17.
TEST_F(CodeTablesTest, UnicodeToCodePage) {
    struct Case {
        uint16_t value;
        int language;
        uint16_t code;
    } cases[] = {
        {0x0451, 17, 0xB8}, {0x0401, 17, 0xA8}, {0x0410, 17, 0xC0}, {0x044F, 17, 0xFF}, {0x2116, 17, 0xB9},
        {0x038B, 25, 0xBB}, {0x0386, 25, 0xA2}, {0x03CE, 25, 0xFE}, {0x00E9, 18, 0xE9}, {0x0160, 18, 0x8A},
        {0x20AC, 22, 0x80}, {0x0410, 5, 0x0410}, {0x2122, 1, 0x99}, {0x011F, 16, 0xF0}, {0x0130, 16, 0xDD},
        {0x00E9, 16, 0xE9}, {0x41, 17, 0x41}, {0x4E00, 1, 0x4E00},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnicodeToCodePage(c.value, c.language), c.code) << std::hex << c.value << " " << c.language;
    }
}

// Converts one byte with iconv; 0 when the code page leaves it unassigned.
uint16_t IconvByte(const char* codePage, uint8_t byte) {
    // UTF-16LE is named with its byte order so that iconv writes no byte order mark, which would
    // break the two-byte check below. A converter that cannot be opened gives 0xFFFF, to keep it
    // apart from the 0 of an unassigned byte.
    iconv_t cd = iconv_open("UTF-16LE", codePage);
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0xFFFF;
    char in[1] = {char(byte)};
    char out[8] = {};
    char* inPtr = in;
    char* outPtr = out;
    size_t inLeft = 1, outLeft = sizeof(out);
    const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // iconv has moved outPtr past what it wrote, so a difference of 2 means exactly one UTF-16
    // unit.
    if (r == size_t(-1) || outPtr - out != 2) return 0;
    return uint16_t(uint8_t(out[0]) | (uint8_t(out[1]) << 8));
}

TEST_F(CodeTablesTest, SingleByteTablesMatchTheWindowsCodePages) {
    if (IconvByte("CP1250", 0x41) == 0xFFFF) GTEST_SKIP() << "no iconv converters";
    for (int b = 0x80; b <= 0xFF; ++b) {
        if (b == 0x99 || b == 0xA9 || b == 0xAE) continue;  // handled before the tables
        EXPECT_EQ(CodePageToUnicode(uint16_t(b), 20, 0), IconvByte("CP1250", uint8_t(b))) << b;
        const uint16_t central = CodePageToUnicode(uint16_t(b), 20, 0);
        // An unassigned byte gives 0, which has no way back, so the reverse lookup is checked for
        // assigned bytes only.
        if (central) {
            EXPECT_EQ(UnicodeToCodePage(central, 20), b) << b;
        }
    }
    for (int b = 0xC0; b <= 0xFF; ++b) {
        EXPECT_EQ(CodePageToUnicode(uint16_t(b), 16, 0), IconvByte("CP1254", uint8_t(b))) << b;
        EXPECT_EQ(CodePageToUnicode(uint16_t(b), 17, 0), IconvByte("CP1251", uint8_t(b))) << b;
        EXPECT_EQ(UnicodeToCodePage(CodePageToUnicode(uint16_t(b), 17, 0), 17), b) << b;
    }
    for (int b = 0xA0; b <= 0xFF; ++b) {
        if (b == 0xA9 || b == 0xAE) continue;
        const uint16_t greek = CodePageToUnicode(uint16_t(b), 25, 0);
        // A skipped byte is not compared with iconv: 0xB0 is the degree sign in CP1253 but 0 in
        // the engine, as EdgeCases pins.
        if (greek == 0) continue;  // only letters and guillemets are kept
        EXPECT_EQ(greek, IconvByte("CP1253", uint8_t(b))) << b;
    }
}

// The steps build on one another: each expectation depends on which table the previous load left
// mapped.
TEST_F(CodeTablesTest, SwitchingTables) {
    ASSERT_EQ(LoadCodeTable(1), 1);
    EXPECT_EQ(ApiCodeTable().language(), 1);
    EXPECT_EQ(LoadCodeTable(1), 1);  // already mapped
    ASSERT_EQ(LoadCodeTable(2), 1);  // unmaps Big5, maps GB2312
    EXPECT_EQ(ApiCodeTable().language(), 2);
    // A Big5 code must not be looked up in the GB table that is now mapped.
    EXPECT_EQ(CodePageToUnicode(Engine(0xA4, 0x40), 1, 0), kWhiteSquare);
    EXPECT_EQ(CodePageToUnicode(Engine(0xB9, 0xFA), 2, 0), 0x56FD);
    // The result 1 means the language is ready, not that a table is mapped; mapped() tells the two
    // apart.
    EXPECT_EQ(LoadCodeTable(5), 1);  // unmaps and maps nothing
    EXPECT_FALSE(ApiCodeTable().mapped());
    EXPECT_EQ(CodePageToUnicode(Engine(0xB9, 0xFA), 2, 0), kWhiteSquare);
    ASSERT_EQ(LoadCodeTable(4), 1);
    UnloadCodeTable();
    EXPECT_FALSE(ApiCodeTable().mapped());
    EXPECT_EQ(CodePageToUnicode(Engine(0xB0, 0xA1), 4, 0), kWhiteSquare);
    UnloadCodeTable();  // twice is harmless
}

TEST_F(CodeTablesTest, TablesOfTheWrongSizeOrMissingAreRefused) {
    char pattern[] = "/tmp/lexiscope_code_tables_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    ASSERT_TRUE(SetEngineDataDirectory(dir.c_str()));
    const std::string real = ReadBytes(kDataDir + "/tab_b5.dat");
    struct Case {
        const char* what;
        // 37052 bytes are one whole table, so a size check that accepted a single table would let
        // flag 32 read past the end. 74106 is one cell too many. The bytes come from the real
        // file, which leaves the size as the reason for refusal.
        size_t bytes;
    } cases[] = {{"short file", 100}, {"one table only", 37052}, {"two bytes long", 74106}};
    for (const Case& c : cases) {
        std::string content = real;
        content.resize(c.bytes, '\x41');
        // The temporary stream is destroyed at the end of the statement, so the file is flushed
        // and closed before LoadCodeTable opens it.
        std::ofstream(dir + "/tab_b5.dat", std::ios::binary) << content;
        EXPECT_EQ(LoadCodeTable(1), 0) << c.what;
        EXPECT_FALSE(ApiCodeTable().mapped()) << c.what;
        // With flag 32 this is the last cell of the second table, the one furthest out of reach of
        // a short mapping.
        EXPECT_EQ(CodePageToUnicode(0xFEFE, 1, 32), kWhiteSquare) << c.what;
    }
    fs::remove(dir + "/tab_b5.dat");
    EXPECT_EQ(LoadCodeTable(1), 0);  // missing
    EXPECT_EQ(LoadCodeTable(3), 0);
    EXPECT_EQ(LoadCodeTable(17), 1);  // no table needed
    fs::remove_all(dir);
}

TEST(SupplementaryTest, PinnedRowsAndRoundTrip) {
    const uint16_t codes[] = {0xE000, 0xF2C6, 0xF7EE, 0x4E00, 0x41, 0xF8FF};
    uint32_t points[std::size(codes)] = {};
    EXPECT_EQ(MapToSupplementary(0, codes, points, int32_t(std::size(codes))), 0);
    EXPECT_EQ(points[0], 0x20547u);
    EXPECT_EQ(points[1], 0x9FC7u);
    EXPECT_EQ(points[2], 0x27607u);
    EXPECT_EQ(points[3], 0x4E00u);
    EXPECT_EQ(points[5], 0xF8FFu);  // not in the map: copied

    // Every pair of the map comes back through the reverse search.
    int pairs = 0;
    for (uint32_t code = 0xE000; code <= 0xF8FF; ++code) {
        const uint16_t c = uint16_t(code);
        uint32_t cp = 0;
        MapToSupplementary(0, &c, &cp, 1);
        // Codes outside the map are copied, so an unchanged value means there is no entry to send
        // back.
        if (cp == code) continue;
        ++pairs;
        EXPECT_TRUE(cp >= 0x20000 || (cp >= 0x9FC7 && cp <= 0x9FCB)) << std::hex << cp;
        uint16_t back = 0;
        MapFromSupplementary(0, &cp, &back, 1);
        EXPECT_EQ(back, c);
    }
    // The count catches a dropped row, which the loop alone would pass over as an unmapped code.
    EXPECT_EQ(pairs, kSupplementaryPairs);
    const uint32_t unknown[] = {0x12345, 0x4E00};
    uint16_t out[2] = {};
    MapFromSupplementary(0, unknown, out, 2);
    // An unknown code point keeps its low 16 bits.
    EXPECT_EQ(out[0], 0x2345);
    EXPECT_EQ(out[1], 0x4E00);
}

TEST(SupplementaryTest, CodePointsToUtf16LowSurrogateFirst) {
    // For 0x20547, subtracting 0x10000 leaves 0x10547: the low ten bits, 0x147, give 0xDD47 and
    // the rest, 0x41, gives 0xD841. The zero in the middle shows that the count ends the run, not
    // a zero. 0x123456 is above the Unicode range and is written as its plain halves, 0x3456 and
    // 0x12.
    const uint32_t points[] = {0x20547, 0x4E00, 0, 0x10FFFF, 0x123456};
    uint16_t out[2 * std::size(points) + 2];
    // The filler shows that the two zero units after the text are really written.
    std::fill(std::begin(out), std::end(out), 0x7777);
    EXPECT_EQ(CodePointsToUtf16(0, points, out, 1), 2);
    EXPECT_EQ(out[0], 0xDD47);
    EXPECT_EQ(out[1], 0xD841);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(CodePointsToUtf16(0, points + 1, out, 1), 1);
    EXPECT_EQ(out[0], 0x4E00);
    EXPECT_EQ(CodePointsToUtf16(0, points, out, int32_t(std::size(points))), 8);
    const std::vector<uint16_t> expected = {0xDD47, 0xD841, 0x4E00, 0, 0xDFFF, 0xDBFF, 0x3456, 0x12, 0, 0};
    EXPECT_EQ(std::vector<uint16_t>(out, out + 10), expected);

    // And back; a low surrogate in the last unit stands alone.
    uint32_t back[8] = {};
    // Six units stop before the plain halves of 0x123456, which are not surrogates. They hold two
    // pairs and two single units, so four points.
    EXPECT_EQ(Utf16ToCodePoints(0, out, back, 6), 4);
    EXPECT_EQ(back[0], 0x20547u);
    EXPECT_EQ(back[1], 0x4E00u);
    EXPECT_EQ(back[2], 0u);
    EXPECT_EQ(back[3], 0x10FFFFu);
    // A heap block of exactly two units lets the address sanitizer catch a read for a partner
    // after the last one.
    auto lone = std::make_unique<uint16_t[]>(2);
    lone[0] = 0x41;
    lone[1] = 0xDC00;
    EXPECT_EQ(Utf16ToCodePoints(0, lone.get(), back, 2), 2);
    EXPECT_EQ(back[1], 0xDC00u);
    EXPECT_EQ(back[2], 0u);
}

TEST(FullWidthTest, ConversionsBothWays) {
    // Indexes 0 to 3 are Big5, GB, Shift-JIS and KSC. In Big5 the letters run across a lead byte:
    // 'v' is 0xA2FE, the last trail byte of its row, and 'w' starts again at 0xA340.
    struct Case {
        uint16_t ascii;
        int index;
        uint16_t wide;  // lead byte high
    } cases[] = {
        {'a', 2, 0x8281}, {'v', 0, 0xA2FE}, {'w', 0, 0xA340}, {'z', 1, 0xA3FA}, {'A', 3, 0xA3C1},
        {'Z', 0, 0xA2E8}, {'0', 2, 0x824F}, {'9', 1, 0xA3B9}, {'!', 0, 0xA149}, {'$', 1, 0xA1E7},
        {'}', 2, 0x8170}, {'"', 3, 0xA3A2}, {'@', 0, 0xA249},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << char(c.ascii) << " index " << c.index);
        EXPECT_EQ(CharToFullWidth(c.ascii, c.index), c.wide);
        EXPECT_EQ(FullWidthToChar(c.wide, c.index), c.ascii);
    }
    // 'a' becomes 0x8182 in engine order for Shift-JIS; symbols without a
    // full-width form and codes of 256 and above stay.
    uint16_t codes[] = {'a', '~', ' ', '.', '_', '|', '\\', '/', 0x4E00, 'A'};
    EXPECT_EQ(ConvertToFullWidth(codes, int32_t(std::size(codes)), 2), 1);
    const std::vector<uint16_t> expected = {0x8182, '~', ' ', '.', '_', '|', '\\', '/', 0x4E00, 0x6082};
    EXPECT_EQ(std::vector<uint16_t>(std::begin(codes), std::end(codes)), expected);

    // Input here has the lead byte high (0x8281), the opposite of what ConvertToFullWidth wrote
    // above (0x8182).
    uint16_t back[] = {0x8281, 0x8260, 0x4E00, 'x'};
    EXPECT_EQ(ConvertFromFullWidth(back, 4, 2), 1);
    EXPECT_EQ(std::vector<uint16_t>(std::begin(back), std::end(back)),
              (std::vector<uint16_t>{'a', 'A', 0x4E00, 'x'}));
    // Indexes beyond 3 search the KSC5601 symbol row only.
    EXPECT_EQ(FullWidthToChar(0xA3A2, 7), '"');
    EXPECT_EQ(FullWidthToChar(0xA3E1, 7), 0xA3E1);

    const uint16_t list[] = {5, 9, 7, 0};
    EXPECT_EQ(FindCodeInList(7, list), 2);
    EXPECT_EQ(FindCodeInList(8, list), -1);
}

std::vector<uint16_t> Decode(const std::vector<uint8_t>& bytes) {
    // Exact-size buffers so the address sanitizer sees any overrun.
    auto in = std::make_unique<uint8_t[]>(bytes.size() + 1);
    std::copy(bytes.begin(), bytes.end(), in.get());
    // No byte yields more than one unit (four bytes make a surrogate pair), so the length plus one
    // for the closing zero is enough.
    auto out = std::make_unique<uint16_t[]>(bytes.size() + 1);
    EXPECT_EQ(DecodeUtf8ToUtf16(out.get(), in.get(), int32_t(bytes.size())), 1);
    std::vector<uint16_t> units;
    for (size_t i = 0; out[i] != 0; ++i) units.push_back(out[i]);
    return units;
}

TEST(Utf8Test, DecoderReplacesBrokenInputWithoutLosingNeighbours) {
    constexpr uint16_t R = 0xFFFD;
    // A broken sequence gives one replacement and decoding resumes at the byte that broke it: E4
    // B8 'x' becomes R, 'x'. Bytes that can never lead a sequence, such as C0 or F8, give one
    // each, while a complete but forbidden sequence, such as ED A0 80, gives one in all.
    struct Case {
        const char* what;
        std::vector<uint8_t> in;
        std::vector<uint16_t> out;
    } cases[] = {
        {"ascii", {'a', 'b'}, {'a', 'b'}},
        {"four-byte", {0xF0, 0x9F, 0x98, 0x80}, {0xD83D, 0xDE00}},
        {"two and three bytes", {0xC3, 0xA9, 0xE4, 0xB8, 0x80}, {0xE9, 0x4E00}},
        {"broken pair keeps the next letter", {0xC3, 0x41}, {R, 'A'}},
        {"broken three-byte", {0xE4, 0xB8, 'x', 'y'}, {R, 'x', 'y'}},
        {"stray continuation", {'a', 0x80, 'b'}, {'a', R, 'b'}},
        {"overlong slash", {0xC0, 0xAF, 'z'}, {R, R, 'z'}},
        {"overlong three-byte", {0xE0, 0x80, 0xAF}, {R}},
        {"encoded surrogate", {0xED, 0xA0, 0x80, 'k'}, {R, 'k'}},
        {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, {R}},
        {"five-byte lead", {0xF8, 0x88, 'q'}, {R, R, 'q'}},
        {"truncated at the end", {'a', 0xE4, 0xB8}, {'a', R}},
        {"lead before a new lead", {0xE4, 0xC3, 0xA9}, {R, 0xE9}},
        {"zero byte ends", {'a', 0, 'b'}, {'a'}},
        {"zero inside a sequence", {0xE4, 0, 'b'}, {R}},
        {"largest", {0xF4, 0x8F, 0xBF, 0xBF}, {0xDBFF, 0xDFFF}},
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(c.in), c.out) << c.what;
    // Random bytes never overrun the length + 1 units of the output.
    uint32_t seed = 12345;
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> bytes(size_t(1 + round % 23));
        for (uint8_t& b : bytes) {
            seed = seed * 1103515245u + 12345u;
            // The top bit is set on each byte, so no zero ends the input early. The fixed seed
            // makes a failure repeatable.
            b = uint8_t(0x80 | (seed >> 16));
            if (b == 0x80) b = 0xF0;
        }
        const auto units = Decode(bytes);
        EXPECT_LE(units.size(), bytes.size());
    }
}

std::string ToUtf8(const std::vector<uint8_t>& bytes, int32_t capacity, int32_t codePage, int* result) {
    auto out = std::make_unique<uint8_t[]>(size_t(capacity));
    *result = ConvertCodePageToUtf8(out.get(), capacity, bytes.data(), int32_t(bytes.size()), codePage);
    return std::string(reinterpret_cast<const char*>(out.get()));
}

TEST(Utf8Test, CodePageConverters) {
    // A character is written only while more than 3 bytes of room are left. With capacity 8, two
    // Chinese characters leave 8 - 3 - 3 = 2 and the third is not written. Code page 950 returns 1
    // for that and 932 returns 0.
    struct Case {
        const char* what;
        std::vector<uint8_t> in;
        int32_t capacity;
        int32_t codePage;
        std::string out;
        int result;
    } cases[] = {
        {"Big5 one", {0xA4, 0x40, 'a'}, 16, 950, "\xE4\xB8\x80" "a", 0},
        {"Big5 out of range", {'x', 0x81, 0x40, 'y'}, 16, 950, "x", 1},
        {"Big5 fills", {0xA4, 0x40, 0xA4, 0x40, 0xA4, 0x40}, 8, 950, "\xE4\xB8\x80\xE4\xB8\x80", 1},
        {"Big5 lead at the end", {'a', 0xA4}, 16, 950, "a", 0},
        {"GBK", {0xD6, 0xD0, 0xCE, 0xC4}, 16, 936, "\xE4\xB8\xAD\xE6\x96\x87", 0},
        {"Shift-JIS", {0x82, 0xA0, 0xB1}, 16, 932, "\xE3\x81\x82\xEF\xBD\xB1", 0},
        {"Shift-JIS fills", {0x82, 0xA0, 0x82, 0xA0, 0x82, 0xA0}, 8, 932, "\xE3\x81\x82\xE3\x81\x82", 0},
        {"Latin-1", {'a', 0xA9, 0xE9}, 16, 28591, "a\xC2\xA9\xC3\xA9", 0},
        {"Latin-1 fills", {'a', 0xE9, 'b'}, 3, 28591, "a", 1},
        {"UTF-8 copied", {'o', 'k'}, 3, 65001, "ok", 0},
        {"UTF-8 too long", {'o', 'k'}, 2, 65001, "", 1},
        {"unknown code page", {'o', 'k'}, 8, 1234, "", 1},
    };
    for (const Case& c : cases) {
        int result = -1;
        // Unknown code pages and refused copies write nothing: start from "".
        auto out = std::make_unique<uint8_t[]>(size_t(c.capacity));
        out[0] = 0;
        result = ConvertCodePageToUtf8(out.get(), c.capacity, c.in.data(), int32_t(c.in.size()), c.codePage);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.get())), c.out) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
    }
    int result = -1;
    // Room 4 allows 'a', which leaves 3, and the converter stops before it can see that the input
    // has ended.
    EXPECT_EQ(ToUtf8({'a'}, 4, 950, &result), "a");
    EXPECT_EQ(result, 1);  // the room ran out before the end was seen
    EXPECT_EQ(ToUtf8({'a'}, 3, 950, &result), "");  // writing needs more than 3 bytes of room
    EXPECT_EQ(result, 1);
}

TEST(Utf8Test, ConverterTablesLeaveDuplicatesEmpty) {
    // In Big5 both 0xA2CC and 0xA451 stand for U+5341. The table keeps the second and leaves 0 at
    // the first.
    struct Case {
        DoubleByteRange range;
        uint16_t code;
        uint16_t value;
    } cases[] = {
        {Big5Utf8Range(), 0xA440, 0x4E00}, {Big5Utf8Range(), 0xA2A4, 0},      {Big5Utf8Range(), 0xA2CC, 0},      {Big5Utf8Range(), 0xA451, 0x5341}, {Big5Utf8Range(), 0xF9E9, 0x255E},
        {Big5Utf8Range(), 0xF9FA, 0},      {Big5Utf8Range(), 0xF9F9, 0x2550}, {Big5Utf8Range(), 0xA140, 0x3000},
        {ShiftJisUtf8Range(), 0x82A0, 0x3042}, {ShiftJisUtf8Range(), 0x8143, 0x00B8},
        {ShiftJisUtf8Range(), 0x8394, 0x3094}, {ShiftJisUtf8Range(), 0xED40, 0},
        {ShiftJisUtf8Range(), 0x8790, 0},      {GbkUtf8Range(), 0xD6D0, 0x4E2D},
    };
    for (const Case& c : cases) {
        // The range is inclusive and its values are indexed from first, so both bounds must hold
        // before the read below.
        ASSERT_GE(c.code, c.range.first);
        ASSERT_LE(c.code, c.range.last);
        EXPECT_EQ(c.range.values[c.code - c.range.first], c.value) << std::hex << c.code;
    }
    uint8_t out[3] = {};
    EXPECT_EQ(EncodeUtf8(out, 0x41), 1);
    EXPECT_EQ(EncodeUtf8(out, 0x7FF), 2);
    EXPECT_EQ(EncodeUtf8(out, 0xFFFF), 3);
    EXPECT_EQ(out[0], 0xEF);
}

TEST_F(CodeTablesTest, ChineseConversionFiles) {
    ChineseConversionTables tables{};
    ASSERT_EQ(LoadChineseConversionTables(&tables), 1);
    ASSERT_EQ(tables.big5ToGbSize, 18526 * 2);
    ASSERT_EQ(tables.gbToBig5Size, 8178 * 2);
    EXPECT_EQ(LoadChineseConversionTables(&tables), 1);  // already mapped
    // 國 (Big5 B0 EA) becomes 国 (GB2312 B9 FA), and back.
    const auto* big5ToGb = static_cast<const uint8_t*>(tables.big5ToGb);
    const int cell = kBig5Layout.Cell(0xB0, 0xEA);
    // The converted code is stored lead byte first, so reading it low byte first gives the engine
    // order that Engine builds.
    EXPECT_EQ(big5ToGb[cell * 2] | (big5ToGb[cell * 2 + 1] << 8), Engine(0xB9, 0xFA));
    const auto* gbToBig5 = static_cast<const uint8_t*>(tables.gbToBig5);
    const int gbCell = kGbLayout.Cell(0xB9, 0xFA);
    EXPECT_EQ(gbToBig5[gbCell * 2] | (gbToBig5[gbCell * 2 + 1] << 8), Engine(0xB0, 0xEA));
    // Needed before the next load: while the tables are mapped a load returns 1, so the missing
    // directory would go unnoticed.
    UnloadChineseConversionTables(&tables);
    EXPECT_EQ(tables.big5ToGb, nullptr);
    EXPECT_EQ(tables.gbToBig5Size, 0);

    ASSERT_TRUE(SetEngineDataDirectory("/nonexistent-lexiscope"));
    EXPECT_EQ(LoadChineseConversionTables(&tables), 0);
    EXPECT_EQ(tables.big5ToGb, nullptr);
}

// The committed tables are what the builder makes from this machine's converters.
TEST(GeneratedTablesTest, RegeneratingGivesTheSameBytes) {
    // The builder is looked for beside the running test program, whatever the working directory.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path tool = self.parent_path() / "build_code_tables";
    if (!fs::exists(tool)) GTEST_SKIP() << "build_code_tables not built";
    char pattern[] = "/tmp/lexiscope_regen_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int devNull = ::open("/dev/null", O_WRONLY);
        if (devNull >= 0) dup2(devNull, 1);
        execl(tool.c_str(), tool.c_str(), dir.c_str(), dir.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit skips the exit handlers and buffered output inherited
        // from the test process, and 127 then fails the status check in the parent.
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // The builder's exit status 2 is taken to mean missing converters, which skips the test
    // instead of failing it.
    if (WEXITSTATUS(status) == 2) {
        fs::remove_all(dir);
        GTEST_SKIP() << "converters not available";
    }
    ASSERT_EQ(WEXITSTATUS(status), 0);
    for (const char* name : {"tab_b5.dat", "tab_gb.dat", "tab_jp.dat", "tab_ks.dat", "BIG5-GB.DAT", "GB-BIG5.DAT"}) {
        EXPECT_EQ(ReadBytes(dir / name), ReadBytes(fs::path(kDataDir) / name)) << name;
    }
    for (const char* name : {"supplementary_map.inc", "code_page_double_byte.inc"}) {
        EXPECT_EQ(ReadBytes(dir / name), ReadBytes(fs::path(kSourceDir) / "engine/base" / name)) << name;
    }
    fs::remove_all(dir);
}

}  // namespace
