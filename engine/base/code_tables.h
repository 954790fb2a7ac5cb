// Code tables and code pages: conversions between the engine's 16-bit
// character codes and Unicode at the API boundary, the Hong Kong supplementary
// map and surrogates, full-width forms, UTF-8, and the Chinese script
// conversion files.
//
//   CJK code tables    CodeTable (LoadCodeTable, UnloadCodeTable, the API copy),
//                      Big5ToUnicode, GbToUnicode, ShiftJisToUnicode, KscToUnicode,
//                      CodePageToUnicode, UnicodeToCodePage
//   supplementary      MapToSupplementary, MapFromSupplementary, CodePointsToUtf16,
//                      Utf16ToCodePoints
//   full width         SymbolToFullWidth, CharToFullWidth, ConvertToFullWidth,
//                      FullWidthToChar, ConvertFromFullWidth, FindCodeInList
//   UTF-8              EncodeUtf8, DecodeUtf8ToUtf16, ConvertCodePageToUtf8 and its
//                      converters ShiftJisToUtf8, GbkToUtf8, Big5ToUtf8, Latin1ToUtf8
//   script files       LoadChineseConversionTables, UnloadChineseConversionTables
//
// An engine code below 0x80 is ASCII; a single-byte code-page value stands alone
// in the low 8 bits; a double-byte code keeps its lead byte in the low 8 bits and
// its trail byte in the high 8 bits (engine order). A double-byte code that
// cannot be converted gives U+25A1.
#pragma once

#include <cstdint>

namespace lexiscope::base {

// --- code-table file layouts (little-endian u16 Unicode values, row-major) ---

constexpr uint16_t kWhiteSquare = 0x25A1;  // stands for a code that cannot be converted

// One double-byte code page's cell grid. Columns are the trail bytes of
// [trailFirst, trailLast] and, when secondTrailFirst is not 0, of
// [secondTrailFirst, secondTrailLast] after them.
struct CodeTableLayout {
    const char* fileName;     // data file in the engine data folder
    const char* mappingName;  // tag handed to MapFileReadOnly
    uint8_t leadFirst, leadLast;
    uint8_t trailFirst, trailLast;
    uint8_t secondTrailFirst, secondTrailLast;
    int32_t tables;  // 2 when an other-script table follows the first

    constexpr int32_t Columns() const {
        return (trailLast - trailFirst + 1) +
               (secondTrailFirst ? secondTrailLast - secondTrailFirst + 1 : 0);
    }
    constexpr int32_t Rows() const { return leadLast - leadFirst + 1; }
    constexpr int32_t CellsPerTable() const { return Rows() * Columns(); }
    constexpr int64_t FileBytes() const { return int64_t(CellsPerTable()) * 2 * tables; }
    // Cell index of a lead/trail pair, or -1 when the pair lies outside the grid.
    constexpr int32_t Cell(uint8_t lead, uint8_t trail) const {
        if (lead < leadFirst || lead > leadLast) return -1;
        const int32_t row = (lead - leadFirst) * Columns();
        if (trail >= trailFirst && trail <= trailLast) return row + (trail - trailFirst);
        if (secondTrailFirst && trail >= secondTrailFirst && trail <= secondTrailLast) {
            return row + (trailLast - trailFirst + 1) + (trail - secondTrailFirst);
        }
        return -1;
    }
};

constexpr CodeTableLayout kBig5Layout{"tab_b5.dat", "DE10_B5", 0x89, 0xFE, 0x40, 0x7E, 0xA1, 0xFE, 2};
constexpr CodeTableLayout kGbLayout{"tab_gb.dat", "DE10_GB", 0xA1, 0xF7, 0xA1, 0xFE, 0, 0, 2};
constexpr CodeTableLayout kShiftJisLayout{"tab_jp.dat", "DE10_JP", 0x81, 0xEA, 0x40, 0xFC, 0, 0, 1};
constexpr CodeTableLayout kKscLayout{"tab_ks.dat", "DE10_KS", 0xB0, 0xFD, 0xA1, 0xFE, 0, 0, 1};
static_assert(kBig5Layout.CellsPerTable() == 18526 && kBig5Layout.FileBytes() == 74104);
static_assert(kGbLayout.CellsPerTable() == 8178 && kGbLayout.FileBytes() == 32712);
static_assert(kShiftJisLayout.CellsPerTable() == 20034 && kShiftJisLayout.FileBytes() == 40068);
static_assert(kKscLayout.CellsPerTable() == 7332 && kKscLayout.FileBytes() == 14664);

// Layout of the code table of a language (1 Big5, 2 GB2312, 3 Shift-JIS,
// 4 KSC5601), or null for a language without one.
const CodeTableLayout* CodeTableLayoutFor(int language);

// Third argument of CodePageToUnicode: the Chinese script wanted in the output.
enum ScriptFlag : int {
    kScriptAsIs = 0,
    kScriptTraditional = 16,  // GB2312 codes read from the other-script table
    kScriptSimplified = 32,   // Big5 codes read from the other-script table
};

// How a copy of the code-table module differs from the API's.
struct CodeTableConfig {
    bool backslashIsYenForJapanese;  // 0x5C converts to U+00A5 for language 3
    bool nonCjkLoadSucceeds;         // Load of a language without a table answers 1
};
constexpr CodeTableConfig kApiCodeTableConfig{true, true};
constexpr CodeTableConfig kRecogniserCodeTableConfig{false, false};

// One mapped CJK code table and its conversions. The API keeps one (ApiCodeTable);
// each CJK recogniser may keep its own with kRecogniserCodeTableConfig. Not
// thread-safe: the engine runs one call at a time. Unmaps on destruction.
class CodeTable {
public:
    explicit constexpr CodeTable(CodeTableConfig config) : config_(config) {}
    ~CodeTable() { Unload(); }
    CodeTable(const CodeTable&) = delete;
    CodeTable& operator=(const CodeTable&) = delete;

    // Maps the table of `language` from the engine data folder, first unmapping
    // a table of another language. Returns 1 when the language's table is mapped
    // afterwards (or, per the config, when the language has none), 0 when the
    // file is missing, cannot be mapped or does not have its table's exact size.
    int Load(int language);
    // Unmaps the table, if any.
    void Unload();
    bool mapped() const { return base_ != nullptr; }
    int language() const { return language_; }

    // Engine code to Unicode (see CodePageToUnicode).
    uint16_t ToUnicode(uint16_t code, int language, int scriptFlag) const;
    uint16_t Big5ToUnicode(uint16_t code, int scriptFlag) const;
    uint16_t GbToUnicode(uint16_t code, int scriptFlag) const;
    uint16_t ShiftJisToUnicode(uint16_t code) const;
    uint16_t KscToUnicode(uint16_t code) const;

private:
    // Value of `cell` in table `table` (0 first, 1 other-script) of the mapped
    // file for `layout`; U+25A1 when nothing suitable is mapped.
    uint16_t ReadCell(const CodeTableLayout& layout, int32_t cell, int table) const;

    CodeTableConfig config_;
    const uint8_t* base_ = nullptr;
    int32_t size_ = 0;
    int language_ = 0;
};

// The API's code table (loaded and released around each recognition call).
CodeTable& ApiCodeTable();

// Free functions over the API's code table.
int LoadCodeTable(int language);
void UnloadCodeTable();
// Engine code to Unicode for `language` and `scriptFlag`: ASCII passes (0x5C is
// U+00A5 for Japanese), 0x99 is U+2122, the CJK languages read their table and
// the single-byte languages their Windows code page.
uint16_t CodePageToUnicode(uint16_t code, int language, int scriptFlag);
// Unicode to the engine code of a single-byte language; other values unchanged.
uint16_t UnicodeToCodePage(uint16_t value, int language);
uint16_t Big5ToUnicode(uint16_t code, int scriptFlag);
uint16_t GbToUnicode(uint16_t code, int scriptFlag);
uint16_t ShiftJisToUnicode(uint16_t code);
uint16_t KscToUnicode(uint16_t code);

// --- Hong Kong supplementary map and surrogates ---

// A pair of the map sorted by code, and the same pair sorted by code point.
struct SupplementaryByCode {
    uint16_t code;  // Private Use Area code (Big5 user-defined layout of code page 950)
    uint16_t zero;
    uint32_t codePoint;
};
struct SupplementaryByCodePoint {
    uint32_t codePoint;
    uint16_t code;
    uint16_t zero;
};
static_assert(sizeof(SupplementaryByCode) == 8 && sizeof(SupplementaryByCodePoint) == 8);
constexpr int kSupplementaryPairs = 1718;

// Each code found in the map becomes its code point, every other code is
// copied zero-extended. out needs count entries. Returns 0.
int MapToSupplementary(int ignored, const uint16_t codes[], uint32_t out[], int32_t count);
// The reverse; a value not in the map keeps its low 16 bits. Returns 0.
int MapFromSupplementary(int ignored, const uint32_t codePoints[], uint16_t out[], int32_t count);
// Writes each code point as 16-bit units: U+10000..U+10FFFF as the LOW surrogate
// first, then the high one (the engine's order; the bridge reverses it); up to
// U+FFFF one unit; above U+10FFFF the low then the high 16 bits. Two 0 units
// follow. out needs 2 * count + 2 units. Returns the units written before them.
int32_t CodePointsToUtf16(int ignored, const uint32_t codePoints[], uint16_t out[], int32_t count);
// Reads `count` units in the engine's order (low surrogate first) back into code
// points, followed by one 0. A low surrogate that is the last unit, or whose
// next unit is 0, is output alone. out needs count + 1 entries. Returns the
// number of code points written before the 0.
int32_t Utf16ToCodePoints(int ignored, const uint16_t units[], uint32_t out[], int32_t count);

// --- full-width forms (index: 0 Big5, 1 GB2312, 2 Shift-JIS, 3 KSC5601) ---

// Full-width code (lead byte high) of an ASCII symbol, else the value unchanged.
uint16_t SymbolToFullWidth(uint16_t value, int index);
// Full-width code (lead byte high) of an ASCII letter or digit in the low 8
// bits, else SymbolToFullWidth.
uint16_t CharToFullWidth(uint16_t value, int index);
// In place: each code below 256 with a full-width form becomes that form in
// engine order (bytes swapped). Returns 1.
int ConvertToFullWidth(uint16_t codes[], int32_t count, int index);
// The ASCII character of a full-width code (lead byte high), else unchanged.
uint16_t FullWidthToChar(uint16_t code, int index);
// In place on codes of 256 and above. Returns 1.
int ConvertFromFullWidth(uint16_t codes[], int32_t count, int index);
// Index of value in a 0-terminated list, -1 when absent.
int32_t FindCodeInList(uint16_t value, const uint16_t list[]);

// --- UTF-8 ---

// UTF-8 bytes of a value up to U+FFFF into out (no terminator); returns 1, 2 or 3.
int EncodeUtf8(uint8_t out[3], uint32_t codePoint);
// Decodes `length` bytes of UTF-8 (stopping early at a 0 byte) into UTF-16,
// standard order, followed by one 0 unit; out needs length + 1 units. Invalid
// bytes, truncated or overlong sequences, encoded surrogates and values above
// U+10FFFF become U+FFFD each; a byte that breaks a sequence is read again as
// the start of the next one. Returns 1.
int DecodeUtf8ToUtf16(uint16_t out[], const uint8_t text[], int32_t length);
// Converts text in code page 932, 936, 950, 28591 or 65001 to zero-terminated
// UTF-8 within capacity bytes. 0 when the whole input was converted, 1 when the
// output filled, a code was out of the table's range, or the code page is unknown.
int ConvertCodePageToUtf8(uint8_t out[], int32_t capacity, const uint8_t text[], int32_t length,
                          int32_t codePage);
int ShiftJisToUtf8(uint8_t out[], int32_t capacity, const uint8_t text[], int32_t length);
int GbkToUtf8(uint8_t out[], int32_t capacity, const uint8_t text[], int32_t length);
int Big5ToUtf8(uint8_t out[], int32_t capacity, const uint8_t text[], int32_t length);
int Latin1ToUtf8(uint8_t out[], int32_t capacity, const uint8_t text[], int32_t length);

// Double-byte tables of the UTF-8 converters: Unicode value of each code (lead
// byte high) from the range's first code on, 0 where no character converts to it.
struct DoubleByteRange {
    uint16_t first;
    uint16_t last;
    const uint16_t* values;
};
DoubleByteRange ShiftJisUtf8Range();  // 0x8140..0xEFFC, 28,349 cells
DoubleByteRange Big5Utf8Range();      // 0xA140..0xF9FE, 22,719 cells
DoubleByteRange GbkUtf8Range();       // 0xA1A1..0xF7FE, 22,110 cells

// --- Chinese script conversion files ---

// The two mapped files "BIG5-GB.DAT" and "GB-BIG5.DAT" (owned by the record's
// holder; released with UnloadChineseConversionTables).
struct ChineseConversionTables {
    int32_t big5ToGbSize;
    int32_t gbToBig5Size;
    const void* big5ToGb;
    const void* gbToBig5;
};
static_assert(sizeof(ChineseConversionTables) == 8 + 2 * sizeof(void*));

// Maps whichever of the two files is not mapped yet. 1 when both are mapped.
int LoadChineseConversionTables(ChineseConversionTables* tables);
// Unmaps each mapped file and clears its base and size.
void UnloadChineseConversionTables(ChineseConversionTables* tables);

}  // namespace lexiscope::base
