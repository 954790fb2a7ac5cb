// Code tables and code pages: mapped CJK cell grids (Big5, GB2312, Shift-JIS,
// KSC5601), the built-in single-byte Windows code pages of the alphabetic
// languages, the Hong Kong supplementary map, full-width forms and UTF-8.
// Every conversion is a constant-time table read; nothing allocates per character.
#include "engine/base/code_tables.h"

#include "engine/base/engine_state.h"
#include "engine/base/file_map.h"
#include "engine/base/languages.h"

#include <algorithm>
#include <iterator>

namespace lexiscope::base {

namespace {

// Codes below this are ASCII in every language here and pass through both conversion directions
// unchanged. The one exception is the Japanese backslash in ToUnicode.
constexpr uint16_t kAsciiLimit = 0x80;
constexpr uint16_t kBackslash = 0x5C;
constexpr uint16_t kYenSign = 0x00A5;
constexpr uint16_t kTradeMarkByte = 0x99;
constexpr uint16_t kTradeMark = 0x2122;
constexpr uint16_t kCopyrightByte = 0xA9;
constexpr uint16_t kRegisteredByte = 0xAE;
constexpr uint16_t kReplacement = 0xFFFD;

// Windows-1250 for 0x80..0xFF, 0 in its five unassigned positions.
constexpr uint16_t kCentralEuropean[128] = {
    0x20AC, 0x0000, 0x201A, 0x0000, 0x201E, 0x2026, 0x2020, 0x2021, 0x0000, 0x2030, 0x0160, 0x2039,
    0x015A, 0x0164, 0x017D, 0x0179, 0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141,
    0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB,
    0x013D, 0x02DD, 0x013E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3,
    0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB,
    0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};
// Adding this to an index of kCentralEuropean gives the byte, and subtracting it from a byte gives
// the index. U+0141 sits at index 35, so its byte is 0x80 + 35 = 0xA3.
constexpr uint16_t kCentralEuropeanFirst = 0x80;

// Windows-1254 for 0xC0..0xFF: Latin-1 with six Turkish letters.
constexpr uint16_t kTurkish[64] = {
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB,
    0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x011E, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x0130, 0x015E, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x00E3,
    0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x011F, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7, 0x00F8, 0x00F9, 0x00FA, 0x00FB,
    0x00FC, 0x0131, 0x015F, 0x00FF,
};
constexpr uint16_t kUpperHalfFirst = 0xC0;  // first byte of the Turkish and Russian tables

// Windows-1251 0xC0..0xFF is U+0410..U+044F; a few bytes below it.
constexpr uint16_t kCyrillicFirst = 0x0410;
// The run U+0410..U+044F has 64 values, exactly the 64 bytes 0xC0..0xFF, so one added offset
// converts it and needs no table.
constexpr uint16_t kCyrillicLast = 0x044F;
constexpr uint16_t kCyrillicOffset = kCyrillicFirst - kUpperHalfFirst;  // 0x350
constexpr uint16_t kCyrillicIoCapitalByte = 0xA8, kCyrillicIoCapital = 0x0401;
constexpr uint16_t kCyrillicIoSmallByte = 0xB8, kCyrillicIoSmall = 0x0451;
constexpr uint16_t kNumeroByte = 0xB9, kNumero = 0x2116;

// Windows-1253 for 0xA0..0xFF: the Greek letters and the guillemets only.
constexpr uint16_t kGreekFirst = 0xA0;
// A 0 entry is a byte with no Greek character in this table, and ToUnicode returns that 0 as it
// stands. The array must keep 96 entries, because it is indexed by the byte minus 0xA0 for bytes
// up to 0xFF.
constexpr uint16_t kGreek[96] = {
    // 0xA0
    0, 0, 0x0386, 0, 0, 0, 0, 0, 0, 0, 0, 0x00AB, 0, 0, 0, 0,
    // 0xB0
    0, 0, 0, 0, 0, 0, 0, 0, 0x0388, 0x0389, 0x038A, 0x00BB, 0x038C, 0, 0x038E, 0x038F,
    // 0xC0
    0x0390, 0x0391, 0x0392, 0x0393, 0x0394, 0x0395, 0x0396, 0x0397, 0x0398, 0x0399, 0x039A, 0x039B,
    0x039C, 0x039D, 0x039E, 0x039F,
    // 0xD0
    0x03A0, 0x03A1, 0, 0x03A3, 0x03A4, 0x03A5, 0x03A6, 0x03A7, 0x03A8, 0x03A9, 0x03AA, 0x03AB,
    0x03AC, 0x03AD, 0x03AE, 0x03AF,
    // 0xE0
    0x03B0, 0x03B1, 0x03B2, 0x03B3, 0x03B4, 0x03B5, 0x03B6, 0x03B7, 0x03B8, 0x03B9, 0x03BA, 0x03BB,
    0x03BC, 0x03BD, 0x03BE, 0x03BF,
    // 0xF0
    0x03C0, 0x03C1, 0x03C2, 0x03C3, 0x03C4, 0x03C5, 0x03C6, 0x03C7, 0x03C8, 0x03C9, 0x03CA, 0x03CB,
    0x03CC, 0x03CD, 0x03CE, 0,
};
constexpr uint16_t kGreekLetterFirst = 0x0388;  // U+0388..U+03CE map to 0xB8..0xFE
constexpr uint16_t kGreekLetterLast = 0x03CE;
// Distance between a Greek letter and its byte: 0x0388 - 0x2D0 = 0xB8 and 0x03CE - 0x2D0 = 0xFE.
// U+0386 does not fit the run, since the subtraction would give 0xB6 while its byte is 0xA2, so it
// has its own pair of constants.
constexpr uint16_t kGreekLetterOffset = 0x2D0;
constexpr uint16_t kGreekAlphaTonos = 0x0386, kGreekAlphaTonosByte = 0xA2;

// KSC5601 symbols outside the mapped rows, by engine code.
struct CodePair {
    // In engine order, so 0xA2A1 means lead byte 0xA1 and trail byte 0xA2.
    uint16_t code;
    uint16_t unicode;
};
// The lead bytes of these codes are 0xA1 and 0xA3, below the first lead 0xB0 of kKscLayout, so an
// entry never competes with a cell of the mapped grid. They convert even when no table is mapped.
constexpr CodePair kKscSymbols[] = {
    {0xA2A1, 0x3001}, {0xA3A1, 0x3002}, {0xACA3, 0xFF0C}, {0xAEA1, 0x2018}, {0xAFA1, 0x2019},
    {0xB0A1, 0x201C}, {0xB1A1, 0x201D}, {0xD2A1, 0xFE35}, {0xD3A1, 0xFE36}, {0xDBA1, 0x25CB},
};

// These two split an engine code for CodeTableLayout::Cell: 0x40A4 gives lead 0xA4 and trail 0x40.
// The UTF-8 converters further down build codes with the lead byte high and must not use them.
uint8_t LeadOf(uint16_t engineCode) { return uint8_t(engineCode & 0xFF); }
uint8_t TrailOf(uint16_t engineCode) { return uint8_t(engineCode >> 8); }

// The generated Hong Kong supplementary map.
#include "engine/base/supplementary_map.inc"
// Both arrays hold the same pairs in different orders. A regenerated map with another number of
// pairs needs kSupplementaryPairs changed too, and each array must stay sorted by its own key for
// the binary searches below.
static_assert(std::size(kSupplementaryByCode) == kSupplementaryPairs);
static_assert(std::size(kSupplementaryByCodePoint) == kSupplementaryPairs);

// The generated double-byte tables of the UTF-8 converters.
#include "engine/base/code_page_double_byte.inc"
// The first and last code of each range, lead byte high. The tables are indexed by code minus
// first code, without gaps for unused trail bytes.
constexpr uint16_t kShiftJisUtf8First = 0x8140, kShiftJisUtf8Last = 0xEFFC;
constexpr uint16_t kBig5Utf8First = 0xA140, kBig5Utf8Last = 0xF9FE;
constexpr uint16_t kGbkUtf8First = 0xA1A1, kGbkUtf8Last = 0xF7FE;
// DoubleByteToUtf8 checks a code against the range alone before indexing, so these sizes are what
// keeps code - first inside the array. A shorter generated table must fail here and not at run
// time.
static_assert(std::size(kShiftJisUtf8Values) == kShiftJisUtf8Last - kShiftJisUtf8First + 1);
static_assert(std::size(kBig5Utf8Values) == kBig5Utf8Last - kBig5Utf8First + 1);
static_assert(std::size(kGbkUtf8Values) == kGbkUtf8Last - kGbkUtf8First + 1);

}  // namespace

// ---------------------------------------------------------------- code tables

const CodeTableLayout* CodeTableLayoutFor(int language) {
    // The address returned also serves as the identity of a table: ReadCell compares it with the
    // layout it was asked to read, so each language must keep returning its own layout object.
    switch (language) {
        case kLanguageTraditionalChinese: return &kBig5Layout;
        case kLanguageSimplifiedChinese: return &kGbLayout;
        case kLanguageJapanese: return &kShiftJisLayout;
        case kLanguageKorean: return &kKscLayout;
        default: return nullptr;
    }
}

// Loading is idempotent per language: a second call for the mapped language returns 1 without
// touching the file. A call for another language drops the old table first, so after a failure
// nothing is mapped, not even the previous table.
int CodeTable::Load(int language) {
    if (base_ && language != language_) Unload();
    if (base_) return 1;
    const CodeTableLayout* layout = CodeTableLayoutFor(language);
    // This also covers the single-byte languages, which convert from built-in arrays. By now a CJK
    // table left from an earlier call has been unmapped, whatever the configuration answers.
    if (!layout) return config_.nonCjkLoadSucceeds ? 1 : 0;
    char path[kEngineDataDirectorySize + 32];
    if (!DataFilePath(layout->fileName, path, sizeof(path))) return 0;
    int32_t size = 0;
    const void* base = MapFileReadOnly(path, layout->mappingName, nullptr, &size);
    if (!base) return 0;
    // A file of any other size is not this table: lookups would read past it
    // or from the wrong cells.
    if (int64_t(size) != layout->FileBytes()) {
        // base_ is not set yet, so Unload could not release this mapping later; it has to be
        // released here.
        UnmapFile(base, nullptr, size);
        return 0;
    }
    // The members are set together and only after the size check, so a non-null base_ implies that
    // size_ and language_ describe a complete table of that language.
    base_ = static_cast<const uint8_t*>(base);
    size_ = size;
    language_ = language;
    return 1;
}

// Clearing the members makes a repeated call harmless, including the one from the destructor, and
// lets the next Load map again.
void CodeTable::Unload() {
    if (base_) UnmapFile(base_, nullptr, size_);
    base_ = nullptr;
    size_ = 0;
    language_ = 0;
}

// All grid lookups end here. A pair outside the grid arrives as cell -1 and, like a table that is
// not mapped, gives the white square, so callers need no check of their own before converting.
uint16_t CodeTable::ReadCell(const CodeTableLayout& layout, int32_t cell, int table) const {
    if (!base_ || cell < 0 || table >= layout.tables) return kWhiteSquare;
    // The mapped file must be this layout's (a table of another language is
    // never read as this one).
    if (CodeTableLayoutFor(language_) != &layout) return kWhiteSquare;
    // Cells are two bytes wide and the other-script table follows the first directly. In Big5,
    // with 157 columns, lead 0xA4 and trail 0x40 are cell 27 * 157 = 4239: byte 8478 in table 0
    // and (18526 + 4239) * 2 = 45530 in table 1.
    const int64_t offset = (int64_t(table) * layout.CellsPerTable() + cell) * 2;
    if (offset < 0 || offset + 2 > size_) return kWhiteSquare;
    // The value is put together from single bytes, low byte first, so the result does not depend
    // on the byte order or alignment rules of the machine.
    return uint16_t(base_[offset] | (base_[offset + 1] << 8));
}

// Big5 text is traditional already, so only kScriptSimplified selects the second table;
// kScriptTraditional and kScriptAsIs both read the first.
uint16_t CodeTable::Big5ToUnicode(uint16_t code, int scriptFlag) const {
    const int32_t cell = kBig5Layout.Cell(LeadOf(code), TrailOf(code));
    return ReadCell(kBig5Layout, cell, scriptFlag == kScriptSimplified ? 1 : 0);
}

// The mirror image of Big5ToUnicode: here kScriptTraditional selects the second table and any
// other flag reads the first.
uint16_t CodeTable::GbToUnicode(uint16_t code, int scriptFlag) const {
    const int32_t cell = kGbLayout.Cell(LeadOf(code), TrailOf(code));
    return ReadCell(kGbLayout, cell, scriptFlag == kScriptTraditional ? 1 : 0);
}

uint16_t CodeTable::ShiftJisToUnicode(uint16_t code) const {
    return ReadCell(kShiftJisLayout, kShiftJisLayout.Cell(LeadOf(code), TrailOf(code)), 0);
}

uint16_t CodeTable::KscToUnicode(uint16_t code) const {
    const int32_t cell = kKscLayout.Cell(LeadOf(code), TrailOf(code));
    // A code inside the grid is answered by the table alone. The symbol list is searched only for
    // codes the grid cannot hold, and a code in neither gives the white square.
    if (cell >= 0) return ReadCell(kKscLayout, cell, 0);
    for (const CodePair& p : kKscSymbols) {
        if (p.code == code) return p.unicode;
    }
    return kWhiteSquare;
}

// The order of the tests matters: ASCII first, then three single bytes shared by all languages,
// then the language's own table. Single-byte tables are indexed only for codes up to 0xFF, and
// larger codes come back unchanged for those languages.
uint16_t CodeTable::ToUnicode(uint16_t code, int language, int scriptFlag) const {
    if (code < kAsciiLimit) {
        // The check needs both the language and the configuration, so a table built with
        // kRecogniserCodeTableConfig keeps 0x5C as a backslash in Japanese too.
        if (code == kBackslash && language == kLanguageJapanese && config_.backslashIsYenForJapanese) {
            return kYenSign;
        }
        return code;
    }
    // These three bytes must be caught before the switch. For a CJK language they would be split
    // into a lead byte and a trail byte of 0, which no grid contains, and become a white square;
    // in Greek, 0xA9 and 0xAE would read a 0 entry.
    if (code == kTradeMarkByte) return kTradeMark;
    if (code == kCopyrightByte || code == kRegisteredByte) return code;
    switch (language) {
        case kLanguageTraditionalChinese: return Big5ToUnicode(code, scriptFlag);
        case kLanguageSimplifiedChinese: return GbToUnicode(code, scriptFlag);
        case kLanguageJapanese: return ShiftJisToUnicode(code);
        case kLanguageKorean: return KscToUnicode(code);
        case kLanguageTurkish:
            // Bytes 0x80..0xBF lie below the table and are returned as they are, apart from the
            // three handled above.
            return code >= kUpperHalfFirst && code <= 0xFF ? kTurkish[code - kUpperHalfFirst] : code;
        case kLanguageRussian:
            // For example, 0xC0 + 0x350 = 0x0410 and 0xFF + 0x350 = 0x044F. The capital and small
            // letters at U+0401 and U+0451 and the numero sign lie outside that run and are
            // matched one by one.
            if (code >= kUpperHalfFirst && code <= 0xFF) return uint16_t(code + kCyrillicOffset);
            if (code == kCyrillicIoCapitalByte) return kCyrillicIoCapital;
            if (code == kCyrillicIoSmallByte) return kCyrillicIoSmall;
            if (code == kNumeroByte) return kNumero;
            return code;
        case kLanguageGreek:
            return code >= kGreekFirst && code <= 0xFF ? kGreek[code - kGreekFirst] : code;
        default:
            if (IsCentralEuropean(language) && code >= kCentralEuropeanFirst && code <= 0xFF) {
                return kCentralEuropean[code - kCentralEuropeanFirst];
            }
            return code;
    }
}

namespace {
// Constant-initialised, so lookups need no initialisation guard.
constinit CodeTable gApiCodeTable(kApiCodeTableConfig);
}  // namespace

// The free functions below all share this one object, so loading a table for one language changes
// what the CJK conversions of every other caller return.
CodeTable& ApiCodeTable() { return gApiCodeTable; }

int LoadCodeTable(int language) { return ApiCodeTable().Load(language); }
void UnloadCodeTable() { ApiCodeTable().Unload(); }
uint16_t CodePageToUnicode(uint16_t code, int language, int scriptFlag) {
    return ApiCodeTable().ToUnicode(code, language, scriptFlag);
}
uint16_t Big5ToUnicode(uint16_t code, int scriptFlag) { return ApiCodeTable().Big5ToUnicode(code, scriptFlag); }
uint16_t GbToUnicode(uint16_t code, int scriptFlag) { return ApiCodeTable().GbToUnicode(code, scriptFlag); }
uint16_t ShiftJisToUnicode(uint16_t code) { return ApiCodeTable().ShiftJisToUnicode(code); }
uint16_t KscToUnicode(uint16_t code) { return ApiCodeTable().KscToUnicode(code); }

// Reverses the single-byte part of ToUnicode and needs no mapped table. A value without a byte in
// the language is returned unchanged, so a result above 0xFF means that it was not converted; CJK
// languages convert nothing here beyond the trade mark sign.
uint16_t UnicodeToCodePage(uint16_t value, int language) {
    if (value < kAsciiLimit || value == kCopyrightByte || value == kRegisteredByte) return value;
    if (value == kTradeMark) return kTradeMarkByte;
    if (language == kLanguageRussian) {
        // Subtracts what ToUnicode adds: 0x0430 - 0x350 = 0xE0.
        if (value >= kCyrillicFirst && value <= kCyrillicLast) return uint16_t(value - kCyrillicOffset);
        if (value == kCyrillicIoCapital) return kCyrillicIoCapitalByte;
        if (value == kCyrillicIoSmall) return kCyrillicIoSmallByte;
        if (value == kNumero) return kNumeroByte;
        return value;
    }
    if (language == kLanguageTurkish) {
        // Example: U+011E is at index 16, so it becomes 0xC0 + 16 = 0xD0. Latin-1 values already
        // equal their byte and fall through to the plain return.
        for (int i = 0; i < int(std::size(kTurkish)); ++i) {
            // Only the six letters that differ from Latin-1 move.
            if (kTurkish[i] == value && value > 0xFF) return uint16_t(kUpperHalfFirst + i);
        }
        return value;
    }
    if (IsCentralEuropean(language)) {
        // The 0 entries of unassigned bytes can never match, because values below 0x80 have
        // already returned.
        for (int i = 0; i < int(std::size(kCentralEuropean)); ++i) {
            if (kCentralEuropean[i] == value) return uint16_t(kCentralEuropeanFirst + i);
        }
        return value;
    }
    if (language == kLanguageGreek) {
        // The range test covers the run with one subtraction: U+03B1 - 0x2D0 = 0xE1. The
        // guillemets need no case, since their Unicode values equal their bytes.
        if (value >= kGreekLetterFirst && value <= kGreekLetterLast) return uint16_t(value - kGreekLetterOffset);
        if (value == kGreekAlphaTonos) return kGreekAlphaTonosByte;
        return value;
    }
    return value;
}

// ------------------------------------------------ supplementary map and surrogates

namespace {
constexpr uint32_t kSupplementaryFirst = 0x10000;
constexpr uint32_t kUnicodeLast = 0x10FFFF;
constexpr uint16_t kHighSurrogateFirst = 0xD800;
constexpr uint16_t kLowSurrogateFirst = 0xDC00;
constexpr uint16_t kLowSurrogateLast = 0xDFFF;
// Each surrogate carries 10 bits of the code point minus 0x10000: the high one the upper ten, the
// low one the lower ten.
constexpr uint32_t kSurrogateBits = 10;
constexpr uint32_t kSurrogateMask = 0x3FF;
}  // namespace

int MapToSupplementary(int, const uint16_t codes[], uint32_t out[], int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t code = codes[i];
        const auto* end = std::end(kSupplementaryByCode);
        // The binary search returns the first entry not below the code, which may be a larger one
        // or the end. Both must be ruled out before codePoint is read.
        const auto* it = std::lower_bound(std::begin(kSupplementaryByCode), end, code,
                                          [](const SupplementaryByCode& p, uint16_t c) { return p.code < c; });
        out[i] = (it != end && it->code == code) ? it->codePoint : code;
    }
    return 0;
}

int MapFromSupplementary(int, const uint32_t codePoints[], uint16_t out[], int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t cp = codePoints[i];
        const auto* end = std::end(kSupplementaryByCodePoint);
        const auto* it =
            std::lower_bound(std::begin(kSupplementaryByCodePoint), end, cp,
                             [](const SupplementaryByCodePoint& p, uint32_t c) { return p.codePoint < c; });
        // The same two checks as in MapToSupplementary, against the array sorted by code point.
        out[i] = (it != end && it->codePoint == cp) ? it->code : uint16_t(cp);
    }
    return 0;
}

int32_t CodePointsToUtf16(int, const uint32_t codePoints[], uint16_t out[], int32_t count) {
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t v = codePoints[i];
        if (v >= kSupplementaryFirst && v <= kUnicodeLast) {
            // The low half can be masked from v directly, because subtracting 0x10000 does not
            // touch the low 10 bits; the high half needs the subtraction. U+1F600 gives 0xDE00,
            // then 0xD800 + (0xF600 >> 10) = 0xD83D.
            out[n++] = uint16_t(kLowSurrogateFirst + (v & kSurrogateMask));
            out[n++] = uint16_t(kHighSurrogateFirst + ((v - kSupplementaryFirst) >> kSurrogateBits));
        } else if (v <= 0xFFFF) {
            out[n++] = uint16_t(v);
        } else {
            // Values past the Unicode range are split into plain halves, not surrogates: 0x110000
            // is written as 0x0000, then 0x0011.
            out[n++] = uint16_t(v & 0xFFFF);
            out[n++] = uint16_t(v >> 16);
        }
    }
    out[n] = 0;
    out[n + 1] = 0;
    return n;
}

int32_t Utf16ToCodePoints(int, const uint16_t units[], uint32_t out[], int32_t count) {
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t u = units[i];
        // A pair is recognised by its low surrogate, which comes first in this order. A high
        // surrogate met without one before it goes to the last branch and is copied as a single
        // value.
        if (u >= kLowSurrogateFirst && u <= kLowSurrogateLast) {
            // The high surrogate follows; the last unit has none.
            const uint16_t high = i + 1 < count ? units[i + 1] : 0;
            if (high != 0) {
                // Undoes CodePointsToUtf16: 0xDE00 followed by 0xD83D gives 0x10000 + (0x3D << 10)
                // + 0x200 = 0x1F600.
                out[n++] = kSupplementaryFirst + (uint32_t(high - kHighSurrogateFirst) << kSurrogateBits) +
                           (u - kLowSurrogateFirst);
            } else {
                out[n++] = u;
            }
            // Steps over the second unit in both cases, whether it was the high half or a 0 in its
            // place. At the end of the input the extra step merely ends the loop.
            ++i;
        } else {
            out[n++] = u;
        }
    }
    out[n] = 0;
    return n;
}

// ---------------------------------------------------------------- full width

namespace {
constexpr int kFullWidthIndexCount = 4;  // Big5, GB2312, Shift-JIS, KSC5601

// Row 0: the ASCII symbols; rows 1..4 their full-width codes (lead byte high).
constexpr uint16_t kFullWidthTable[5][27] = {
    {'!', '"', '#', '$', '%', '&', '\'', '(', ')', '*', '+', ',', '-', ':', ';', '<', '=', '>', '?', '@', '[',
     ']', '^', '`', '{', '}', 0},
    {0xA149, 0xA1AA, 0xA1AD, 0xA243, 0xA248, 0xA1AE, 0xA1AB, 0xA15D, 0xA15E, 0xA1AF, 0xA1CF, 0xA141, 0xA156,
     0xA152, 0xA151, 0xA1D5, 0xA1D7, 0xA1D6, 0xA148, 0xA249, 0xA1A3, 0xA1A4, 0xA173, 0xA1AC, 0xA1A1, 0xA1A2, 0},
    {0xA3A1, 0xA1A8, 0xA3A3, 0xA1E7, 0xA3A5, 0xA3A6, 0xA3A7, 0xA3A8, 0xA3A9, 0xA3AA, 0xA3AB, 0xA3AC, 0xA3AD,
     0xA3BA, 0xA3BB, 0xA3BC, 0xA3BD, 0xA3BE, 0xA3BF, 0xA3C0, 0xA3DB, 0xA3DD, 0xA3DE, 0xA3E0, 0xA3FB, 0xA3FD, 0},
    {0x8149, 0x818D, 0x8194, 0x8190, 0x8193, 0x8195, 0x814C, 0x8169, 0x816A, 0x8196, 0x817B, 0x8143, 0x815D,
     0x8146, 0x8147, 0x8171, 0x8181, 0x8172, 0x8148, 0x8197, 0x816B, 0x816C, 0x814F, 0x814D, 0x816F, 0x8170, 0},
    {0xA3A1, 0xA3A2, 0xA3A3, 0xA3A4, 0xA3A5, 0xA3A6, 0xA3A7, 0xA3A8, 0xA3A9, 0xA3AA, 0xA3AB, 0xA3AC, 0xA3AD,
     0xA3BA, 0xA3BB, 0xA3BC, 0xA3BD, 0xA3BE, 0xA3BF, 0xA3C0, 0xA3DB, 0xA3DD, 0xA3DE, 0xA3E0, 0xA3FB, 0xA3FD, 0},
};
// One less than the row length, so the closing 0 of each row takes no part in the searches and a
// value of 0 is returned unchanged.
constexpr int kFullWidthSymbols = 26;

// Bases of the letter and digit runs: a-v, w-z, A-Z, 0-9.
struct FullWidthBases {
    // Small letters are split after v because of Big5: a-v fills 0xA2E9..0xA2FE, 0xFE is the last
    // trail byte, and w starts again at 0xA340. In the other three code pages the two runs are
    // adjacent, and the split changes nothing.
    uint16_t smallAtoV, smallWtoZ, capitals, digits;
};
constexpr FullWidthBases kFullWidthBases[kFullWidthIndexCount] = {
    {0xA2E9, 0xA340, 0xA2CF, 0xA2AF},
    {0xA3E1, 0xA3F7, 0xA3C1, 0xA3B0},
    {0x8281, 0x8297, 0x8260, 0x824F},
    {0xA3E1, 0xA3F7, 0xA3C1, 0xA3B0},
};

// Row of full-width symbol codes of an index; indexes above 3 use KSC5601's.
const uint16_t* SymbolRow(int index) {
    // A negative index uses the Big5 row and one above 3 the KSC5601 row, so the symbol lookups
    // stay inside the table for any index. Letters and digits are not clamped this way; their
    // callers skip them for an index outside 0..3.
    if (index < 0) index = 0;
    return kFullWidthTable[1 + std::min(index, kFullWidthIndexCount - 1)];
}

// Turns a code with its lead byte high into engine order and back; applying it twice restores the
// value.
uint16_t SwapBytes(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }
}  // namespace

uint16_t SymbolToFullWidth(uint16_t value, int index) {
    // Finds the symbol's column in row 0 and reads the same column of the code page's row, so a
    // new symbol has to be added to all five rows at one position.
    for (int i = 0; i < kFullWidthSymbols; ++i) {
        if (kFullWidthTable[0][i] == value) return SymbolRow(index)[i];
    }
    return value;
}

uint16_t CharToFullWidth(uint16_t value, int index) {
    // Only the low byte is looked at, and it is also what comes back when no form exists. A caller
    // that must keep a value of 256 or more has to filter it out first, as ConvertToFullWidth
    // does.
    const uint8_t c = uint8_t(value & 0xFF);
    if (index >= 0 && index < kFullWidthIndexCount) {
        const FullWidthBases& b = kFullWidthBases[index];
        if (c >= 'a' && c <= 'v') return uint16_t(b.smallAtoV + (c - 'a'));
        if (c >= 'w' && c <= 'z') return uint16_t(b.smallWtoZ + (c - 'w'));
        if (c >= 'A' && c <= 'Z') return uint16_t(b.capitals + (c - 'A'));
        if (c >= '0' && c <= '9') return uint16_t(b.digits + (c - '0'));
    }
    return SymbolToFullWidth(c, index);
}

int ConvertToFullWidth(uint16_t codes[], int32_t count, int index) {
    for (int32_t i = 0; i < count; ++i) {
        // Codes of 256 and above already hold two bytes and are left alone, so running the
        // conversion twice does not change them again.
        if (codes[i] >= 256) continue;
        const uint16_t wide = CharToFullWidth(codes[i], index);
        // The swap applies only to converted codes: a character without a form must stay in the
        // low byte. For Big5, 'A' gives 0xA2CF and is stored as 0xCFA2, while a space stays
        // 0x0020.
        if (wide != codes[i]) codes[i] = SwapBytes(wide);
    }
    return 1;
}

uint16_t FullWidthToChar(uint16_t code, int index) {
    if (index >= 0 && index < kFullWidthIndexCount) {
        const FullWidthBases& b = kFullWidthBases[index];
        // The limits are the run lengths minus one: 22 letters a-v, 4 letters w-z, 26 capitals and
        // 10 digits. In Shift-JIS, 0x8261 is one past the base 0x8260 and gives 'B'.
        if (code >= b.smallAtoV && code <= b.smallAtoV + 21) return uint16_t('a' + (code - b.smallAtoV));
        if (code >= b.smallWtoZ && code <= b.smallWtoZ + 3) return uint16_t('w' + (code - b.smallWtoZ));
        if (code >= b.capitals && code <= b.capitals + 25) return uint16_t('A' + (code - b.capitals));
        if (code >= b.digits && code <= b.digits + 9) return uint16_t('0' + (code - b.digits));
    }
    const uint16_t* row = SymbolRow(index);
    for (int i = 0; i < kFullWidthSymbols; ++i) {
        // The reverse of SymbolToFullWidth: searches the code page's row and returns the ASCII
        // symbol of the same column from row 0.
        if (row[i] == code) return kFullWidthTable[0][i];
    }
    return code;
}

int ConvertFromFullWidth(uint16_t codes[], int32_t count, int index) {
    for (int32_t i = 0; i < count; ++i) {
        // No bytes are swapped here, so the codes have to arrive with the lead byte high. Smaller
        // values are taken as single-byte characters and skipped.
        if (codes[i] >= 256) codes[i] = FullWidthToChar(codes[i], index);
    }
    return 1;
}

int32_t FindCodeInList(uint16_t value, const uint16_t list[]) {
    // The terminating 0 ends the search before it is compared, so looking for 0 gives -1. A value
    // listed twice gives its first position.
    for (int32_t i = 0; list[i]; ++i) {
        if (list[i] == value) return i;
    }
    return -1;
}

// ---------------------------------------------------------------- UTF-8

int EncodeUtf8(uint8_t out[3], uint32_t codePoint) {
    if (codePoint < 0x80) {
        out[0] = uint8_t(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        out[0] = uint8_t(0xC0 | (codePoint >> 6));
        out[1] = uint8_t(0x80 | (codePoint & 0x3F));
        return 2;
    }
    // The third form holds 16 bits, and higher bits are masked away, so callers must not pass
    // values above U+FFFF. U+20AC becomes 0xE2, 0x82, 0xAC.
    out[0] = uint8_t(0xE0 | ((codePoint >> 12) & 0x0F));
    out[1] = uint8_t(0x80 | ((codePoint >> 6) & 0x3F));
    out[2] = uint8_t(0x80 | (codePoint & 0x3F));
    return 3;
}

int DecodeUtf8ToUtf16(uint16_t out[], const uint8_t text[], int32_t length) {
    int32_t in = 0;
    int32_t n = 0;
    // Each input byte yields at most one unit (a four-byte sequence two), so
    // the output never exceeds length units before its terminator.
    while (in < length && text[in] != 0 && n < length) {
        const uint8_t lead = text[in];
        if (lead < 0x80) {
            out[n++] = lead;
            ++in;
            continue;
        }
        // The lead byte fixes the number of continuation bytes and the smallest value that really
        // needs this length. A smaller result is overlong: 0xE0 0x80 0xAF decodes to 0x2F, below
        // 0x800, and is rejected.
        int follow;
        uint32_t value;
        uint32_t minimum;
        if (lead >= 0xC2 && lead <= 0xDF) {
            follow = 1, value = lead & 0x1F, minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            follow = 2, value = lead & 0x0F, minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            follow = 3, value = lead & 0x07, minimum = 0x10000;
        } else {
            // A stray continuation byte or a lead that starts no valid sequence
            // (0xC0, 0xC1 and 0xF5..0xFF only start overlong or too large ones).
            out[n++] = kReplacement;
            ++in;
            continue;
        }
        int32_t pos = in + 1;
        int taken = 0;
        // Stops at the first byte that is not a continuation, so a broken sequence never swallows
        // the character after it. A 0 byte stops it too and then ends the outer loop.
        while (taken < follow && pos < length && (text[pos] & 0xC0) == 0x80) {
            value = (value << 6) | (text[pos] & 0x3F);
            ++pos;
            ++taken;
        }
        // The surrogate test rejects sequences such as 0xED 0xA0 0x80, which would otherwise put a
        // lone 0xD800 into the output.
        const bool valid = taken == follow && value >= minimum && value <= kUnicodeLast &&
                           !(value >= kHighSurrogateFirst && value <= kLowSurrogateLast);
        if (!valid) {
            // One replacement for the broken sequence; the byte that broke it
            // (if any) is read again as the next lead.
            out[n++] = kReplacement;
            in = pos;
            continue;
        }
        if (value >= kSupplementaryFirst) {
            if (n + 2 > length) break;
            // Here the high surrogate comes first, the reverse of CodePointsToUtf16, so this
            // output must not be passed to Utf16ToCodePoints as it is.
            out[n++] = uint16_t(kHighSurrogateFirst + ((value - kSupplementaryFirst) >> kSurrogateBits));
            out[n++] = uint16_t(kLowSurrogateFirst + (value & kSurrogateMask));
        } else {
            out[n++] = uint16_t(value);
        }
        in = pos;
    }
    out[n] = 0;
    return 1;
}

namespace {
constexpr int kResultDone = 0;
constexpr int kResultStopped = 1;
constexpr uint8_t kHalfWidthKatakanaFirst = 0xA1;
constexpr uint8_t kHalfWidthKatakanaLast = 0xDF;
// The half-width run is contiguous, so byte 0xB1 becomes 0xFEC0 + 0xB1 = U+FF71, written as 0xEF
// 0xBD 0xB1.
constexpr uint32_t kHalfWidthKatakanaOffset = 0xFEC0;  // byte + offset = U+FF61..U+FF9F

// Shared loop of the three double-byte converters.
int DoubleByteToUtf8(uint8_t out[], int32_t capacity, const uint8_t text[], int32_t length,
                     const DoubleByteRange& range, bool halfWidthKatakana, int resultWhenFull) {
    // A null or empty buffer has no room even for the terminator, so this is the one exit that
    // writes nothing.
    if (!out || capacity <= 0) return kResultStopped;
    int32_t written = 0;
    int32_t in = 0;
    // One pass writes at most three bytes, so starting with written <= capacity - 4 leaves room
    // for the terminator. With capacity 10 the last pass starts at 6 or less and ends at 9 or
    // less. The end of the input is noticed only inside the loop, so it is reported as done only
    // while at least four bytes are free.
    while (written < capacity - 3) {
        if (in >= length || text[in] == 0) {
            out[written] = 0;
            return kResultDone;
        }
        const uint8_t b = text[in++];
        if (b < 0x80) {
            out[written++] = b;
            continue;
        }
        // Must come before the trail byte is read: in Shift-JIS these bytes are whole characters,
        // and taking them as lead bytes would consume the next character. The other two converters
        // pass false, because there the same bytes are lead bytes.
        if (halfWidthKatakana && b >= kHalfWidthKatakanaFirst && b <= kHalfWidthKatakanaLast) {
            written += EncodeUtf8(out + written, b + kHalfWidthKatakanaOffset);
            continue;
        }
        // A lead byte at the very end of the text has no trail byte. It is dropped, and the text
        // before it counts as converted.
        if (in >= length || text[in] == 0) {
            out[written] = 0;
            return kResultDone;
        }
        // Here the lead byte goes high, unlike in engine codes, to match the generated tables. For
        // Big5, bytes 0xA4 0x40 give 0xA440, which is entry 0xA440 - 0xA140 = 768.
        const uint16_t code = uint16_t((b << 8) | text[in++]);
        // Conversion stops at the first code outside the range, and what was written so far stays
        // as a terminated string.
        if (code < range.first || code > range.last) {
            out[written] = 0;
            return kResultStopped;
        }
        written += EncodeUtf8(out + written, range.values[code - range.first]);
    }
    out[written] = 0;
    // What a full buffer reports is up to the caller: Shift-JIS passes kResultDone, GBK and Big5
    // pass kResultStopped.
    return resultWhenFull;
}
}  // namespace

DoubleByteRange ShiftJisUtf8Range() { return {kShiftJisUtf8First, kShiftJisUtf8Last, kShiftJisUtf8Values}; }
DoubleByteRange Big5Utf8Range() { return {kBig5Utf8First, kBig5Utf8Last, kBig5Utf8Values}; }
DoubleByteRange GbkUtf8Range() { return {kGbkUtf8First, kGbkUtf8Last, kGbkUtf8Values}; }

int ShiftJisToUtf8(uint8_t out[], int32_t capacity, const uint8_t text[], int32_t length) {
    return DoubleByteToUtf8(out, capacity, text, length, ShiftJisUtf8Range(), true, kResultDone);
}
int GbkToUtf8(uint8_t out[], int32_t capacity, const uint8_t text[], int32_t length) {
    return DoubleByteToUtf8(out, capacity, text, length, GbkUtf8Range(), false, kResultStopped);
}
int Big5ToUtf8(uint8_t out[], int32_t capacity, const uint8_t text[], int32_t length) {
    return DoubleByteToUtf8(out, capacity, text, length, Big5Utf8Range(), false, kResultStopped);
}

int Latin1ToUtf8(uint8_t out[], int32_t capacity, const uint8_t text[], int32_t length) {
    if (!out || capacity <= 0) return kResultStopped;
    int32_t written = 0;
    for (int32_t in = 0; in < length && text[in] != 0; ++in) {
        const uint8_t b = text[in];
        // Unlike the shared double-byte loop, this one works out the exact size of each character,
        // so it can fill the buffer up to the last byte before the terminator.
        const int32_t need = b < 0x80 ? 1 : 2;
        if (written + need + 1 > capacity) {
            out[written] = 0;
            return kResultStopped;
        }
        if (b < 0x80) {
            // Latin-1 bytes equal their code points, so two lead bytes cover the upper half: 0xC2
            // keeps the byte as it is, and 0xC3 goes with the byte less 0x40. 0xE9 becomes 0xC3
            // 0xA9.
            out[written++] = b;
        } else if (b < 0xC0) {
            out[written++] = 0xC2;
            out[written++] = b;
        } else {
            out[written++] = 0xC3;
            out[written++] = uint8_t(b - 0x40);
        }
    }
    out[written] = 0;
    return kResultDone;
}

int ConvertCodePageToUtf8(uint8_t out[], int32_t capacity, const uint8_t text[], int32_t length,
                          int32_t codePage) {
    constexpr int32_t kCodePageShiftJis = 932, kCodePageGbk = 936, kCodePageBig5 = 950;
    constexpr int32_t kCodePageLatin1 = 28591, kCodePageUtf8 = 65001;
    switch (codePage) {
        case kCodePageShiftJis: return ShiftJisToUtf8(out, capacity, text, length);
        case kCodePageGbk: return GbkToUtf8(out, capacity, text, length);
        case kCodePageBig5: return Big5ToUtf8(out, capacity, text, length);
        case kCodePageLatin1: return Latin1ToUtf8(out, capacity, text, length);
        case kCodePageUtf8:
            // The text needs length + 1 bytes, so a length equal to the capacity is refused before
            // anything is copied. The copy takes all length bytes as they are, without validating
            // them or stopping at a 0 byte.
            if (!out || length < 0 || length >= capacity) return kResultStopped;
            std::copy(text, text + length, out);
            out[length] = 0;
            return kResultDone;
        // An unknown code page leaves the output untouched, without even a terminator, so the
        // result must be checked before the buffer is read.
        default: return kResultStopped;
    }
}

// ------------------------------------------------ Chinese script conversion files

namespace {
// Maps one conversion file when its slot is empty; false when it stays empty.
bool MapConversionFile(const char* name, const char* mappingName, const void** base, int32_t* size) {
    // A non-null base counts as already mapped, so a record has to be zeroed before its first use.
    // The outputs are written only on success, which leaves a failed slot empty for a later
    // attempt.
    if (*base) return true;
    char path[kEngineDataDirectorySize + 32];
    if (!DataFilePath(name, path, sizeof(path))) return false;
    int32_t mappedSize = 0;
    const void* mapped = MapFileReadOnly(path, mappingName, nullptr, &mappedSize);
    if (!mapped) return false;
    *base = mapped;
    *size = mappedSize;
    return true;
}
}  // namespace

int LoadChineseConversionTables(ChineseConversionTables* tables) {
    if (!tables) return 0;
    // The second file is not tried when the first fails. When only the second fails, the first
    // stays mapped: a repeated call then maps just the missing one, and
    // UnloadChineseConversionTables is still needed to release it.
    const bool first = MapConversionFile("/BIG5-GB.DAT", "BIG5-GB", &tables->big5ToGb, &tables->big5ToGbSize);
    if (!first) return 0;
    const bool second = MapConversionFile("/GB-BIG5.DAT", "GB-BIG5", &tables->gbToBig5, &tables->gbToBig5Size);
    return second ? 1 : 0;
}

void UnloadChineseConversionTables(ChineseConversionTables* tables) {
    if (!tables) return;
    // Each slot is checked on its own, so a half-loaded record is released correctly, and clearing
    // the slots afterwards allows a second unload or a fresh load.
    if (tables->big5ToGb) UnmapFile(tables->big5ToGb, nullptr, tables->big5ToGbSize);
    if (tables->gbToBig5) UnmapFile(tables->gbToBig5, nullptr, tables->gbToBig5Size);
    tables->big5ToGb = nullptr;
    tables->gbToBig5 = nullptr;
    tables->big5ToGbSize = 0;
    tables->gbToBig5Size = 0;
}

}  // namespace lexiscope::base
