// Builds the engine's code tables from the C library's iconv converters and
// ICU's Chinese script transliterators, deterministically:
//   data files   tab_b5.dat, tab_gb.dat, tab_jp.dat, tab_ks.dat (cell grids of
//                code_tables.h), BIG5-GB.DAT and GB-BIG5.DAT (script conversion)
//   sources      supplementary_map.inc (Hong Kong characters above U+FFFF) and
//                code_page_double_byte.inc (tables of the UTF-8 converters)
//
// Usage: build_code_tables <data-folder> <source-folder>
// Exit status: 0 written, 1 write error or unexpected converter output,
// 2 a converter is not available on this machine.
#include "engine/base/code_tables.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tools/iconv_converter.h"

#ifdef LEXISCOPE_HAVE_ICU
#include <unicode/utrans.h>
#endif

using lexiscope::base::CodeTableLayout;
using lexiscope::base::kWhiteSquare;
using lexiscope::tools::Converter;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUnavailable = 2;

constexpr char32_t kPrivateUseFirst = 0xE000;
constexpr char32_t kPrivateUseLast = 0xF8FF;
constexpr char32_t kFirstSupplementary = 0x10000;
// Hong Kong characters inside the BMP that older Unicode mappings lacked and
// that therefore travel through the private-use layout too.
constexpr char32_t kLateHongKongFirst = 0x9FC7;
constexpr char32_t kLateHongKongLast = 0x9FCB;

bool IsPrivateUse(char32_t c) { return c >= kPrivateUseFirst && c <= kPrivateUseLast; }

// A code page in both directions through UTF-32LE.
class CodePage {
public:
    explicit CodePage(const char* name) : decode_("UTF-32LE", name), encode_(name, "UTF-32LE") {}
    bool ok() const { return decode_.ok() && encode_.ok(); }

    // The one character the two bytes decode to, or 0 when they decode to
    // anything else (an error, two characters, a sequence).
    char32_t DecodePair(uint8_t lead, uint8_t trail) {
        std::string in{char(lead), char(trail)};
        const std::string out = decode_.Convert(in);
        if (out.size() != 4) return 0;
        char32_t c = 0;
        for (int i = 3; i >= 0; --i) c = (c << 8) | uint8_t(out[size_t(i)]);
        return c;
    }
    // The bytes `c` encodes to, empty when it has none.
    std::string Encode(char32_t c) {
        std::string in(4, '\0');
        for (int i = 0; i < 4; ++i) in[size_t(i)] = char((c >> (8 * i)) & 0xFF);
        return encode_.Convert(in);
    }

private:
    Converter decode_;
    Converter encode_;
};

// Traditional <-> Simplified Chinese, one character at a time.
class ScriptConverter {
public:
    explicit ScriptConverter(const char16_t* id) {
#ifdef LEXISCOPE_HAVE_ICU
        UErrorCode status = U_ZERO_ERROR;
        trans_ = utrans_openU(reinterpret_cast<const UChar*>(id), -1, UTRANS_FORWARD, nullptr, 0,
                              nullptr, &status);
        if (U_FAILURE(status)) trans_ = nullptr;
#else
        (void)id;
#endif
    }
    ~ScriptConverter() {
#ifdef LEXISCOPE_HAVE_ICU
        if (trans_) utrans_close(trans_);
#endif
    }
    bool ok() const { return trans_ != nullptr; }

    // The other-script form of a BMP character when it is one BMP character,
    // else the character itself.
    uint16_t Convert(uint16_t c) {
#ifdef LEXISCOPE_HAVE_ICU
        UChar text[8] = {c, 0};
        int32_t length = 1;
        int32_t limit = 1;
        UErrorCode status = U_ZERO_ERROR;
        utrans_transUChars(trans_, text, &length, 8, 0, &limit, &status);
        if (U_FAILURE(status) || length != 1) return c;
        return text[0];
#else
        return c;
#endif
    }

private:
#ifdef LEXISCOPE_HAVE_ICU
    UTransliterator* trans_ = nullptr;
#else
    void* trans_ = nullptr;
#endif
};

// Position of a Big5 cell in the private-use layout of code page 950's
// user-defined areas, or 0 when the cell lies outside them.
char32_t Big5PrivateUse(uint8_t lead, uint8_t trail) {
    int col;
    if (trail >= 0x40 && trail <= 0x7E) col = trail - 0x40;
    else if (trail >= 0xA1 && trail <= 0xFE) col = 63 + (trail - 0xA1);
    else return 0;
    constexpr int kColumns = 157;
    if (lead >= 0xFA && lead <= 0xFE) return 0xE000 + (lead - 0xFA) * kColumns + col;
    if (lead >= 0x8E && lead <= 0xA0) return 0xE311 + (lead - 0x8E) * kColumns + col;
    if (lead >= 0x81 && lead <= 0x8D) return 0xEEB8 + (lead - 0x81) * kColumns + col;
    if (lead == 0xC6 && trail >= 0xA1) return 0xF6B1 + (trail - 0xA1);
    if (lead == 0xC7 || lead == 0xC8) return 0xF6B1 + 94 + (lead - 0xC7) * kColumns + col;
    return 0;
}

// Calls fn(lead, trail, cell) for every cell of a layout.
template <typename Fn>
void ForEachCell(const CodeTableLayout& layout, Fn fn) {
    for (int lead = layout.leadFirst; lead <= layout.leadLast; ++lead) {
        for (int trail = 0; trail < 256; ++trail) {
            const int32_t cell = layout.Cell(uint8_t(lead), uint8_t(trail));
            if (cell >= 0) fn(uint8_t(lead), uint8_t(trail), cell);
        }
    }
}

// Engine code (lead byte low) of a two-byte encoding inside a layout, else 0.
uint16_t EngineCodeIn(const std::string& bytes, const CodeTableLayout& layout) {
    if (bytes.size() != 2) return 0;
    const uint8_t lead = uint8_t(bytes[0]);
    const uint8_t trail = uint8_t(bytes[1]);
    if (layout.Cell(lead, trail) < 0) return 0;
    return uint16_t(lead | (trail << 8));
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "build_code_tables: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

void AppendLittleEndian(std::string* out, const std::vector<uint16_t>& values) {
    for (uint16_t v : values) {
        out->push_back(char(v & 0xFF));
        out->push_back(char(v >> 8));
    }
}

// A C++ array of u16 values, sixteen to a line.
void AppendArray(std::string* out, const char* name, const std::vector<uint16_t>& values) {
    char line[64];
    std::snprintf(line, sizeof(line), "const uint16_t %s[%zu] = {\n", name, values.size());
    *out += line;
    for (size_t i = 0; i < values.size(); ++i) {
        std::snprintf(line, sizeof(line), "%u,", unsigned(values[i]));
        *out += line;
        if (i % 16 == 15 || i + 1 == values.size()) *out += "\n";
    }
    *out += "};\n";
}

struct Builder {
    CodePage cp950{"CP950"};
    CodePage hkscs{"BIG5-HKSCS"};
    CodePage cp936{"CP936"};
    CodePage cp932{"CP932"};
    CodePage euckr{"EUC-KR"};
    ScriptConverter toSimplified{u"Traditional-Simplified"};
    ScriptConverter toTraditional{u"Simplified-Traditional"};

    std::vector<uint16_t> big5, big5Simplified, gb, gbTraditional, jis, ksc;
    std::map<uint16_t, uint32_t> supplementary;  // private-use code -> code point

    bool Available() const {
        return cp950.ok() && hkscs.ok() && cp936.ok() && cp932.ok() && euckr.ok() && toSimplified.ok() &&
               toTraditional.ok();
    }

    // The Hong Kong character of a Big5 cell that needs the private-use layout.
    uint32_t HongKongSupplementary(uint8_t lead, uint8_t trail) {
        const char32_t hk = hkscs.DecodePair(lead, trail);
        if (hk >= kFirstSupplementary || (hk >= kLateHongKongFirst && hk <= kLateHongKongLast)) return hk;
        return 0;
    }

    void BuildSupplementary() {
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                const char32_t pua = Big5PrivateUse(uint8_t(lead), uint8_t(trail));
                if (!pua) continue;
                const uint32_t cp = HongKongSupplementary(uint8_t(lead), uint8_t(trail));
                if (cp) supplementary[uint16_t(pua)] = cp;
            }
        }
    }

    void BuildBig5() {
        const CodeTableLayout& layout = lexiscope::base::kBig5Layout;
        big5.assign(size_t(layout.CellsPerTable()), kWhiteSquare);
        ForEachCell(layout, [&](uint8_t lead, uint8_t trail, int32_t cell) {
            const char32_t c = cp950.DecodePair(lead, trail);
            if (c && !IsPrivateUse(c) && c < kFirstSupplementary) {
                big5[size_t(cell)] = uint16_t(c);
                return;
            }
            const char32_t hk = hkscs.DecodePair(lead, trail);
            if (!hk) return;
            if (HongKongSupplementary(lead, trail)) {
                const char32_t pua = Big5PrivateUse(lead, trail);
                if (pua) big5[size_t(cell)] = uint16_t(pua);
            } else if (!IsPrivateUse(hk) && hk < kFirstSupplementary) {
                big5[size_t(cell)] = uint16_t(hk);
            }
        });
        big5Simplified = big5;
        for (uint16_t& v : big5Simplified) {
            if (v != kWhiteSquare && !IsPrivateUse(v)) v = toSimplified.Convert(v);
        }
    }

    // A table of one code page over a layout: the single character each cell
    // decodes to, U+25A1 for unassigned and user-defined cells.
    std::vector<uint16_t> BuildGrid(const CodeTableLayout& layout, CodePage& codePage) {
        std::vector<uint16_t> table(size_t(layout.CellsPerTable()), kWhiteSquare);
        ForEachCell(layout, [&](uint8_t lead, uint8_t trail, int32_t cell) {
            const char32_t c = codePage.DecodePair(lead, trail);
            if (c && !IsPrivateUse(c) && c < kFirstSupplementary) table[size_t(cell)] = uint16_t(c);
        });
        return table;
    }

    void BuildOthers() {
        gb = BuildGrid(lexiscope::base::kGbLayout, cp936);
        gbTraditional = gb;
        for (uint16_t& v : gbTraditional) {
            if (v != kWhiteSquare) v = toTraditional.Convert(v);
        }
        jis = BuildGrid(lexiscope::base::kShiftJisLayout, cp932);
        ksc = BuildGrid(lexiscope::base::kKscLayout, euckr);
    }

    // Big5 cell -> GB2312 code of its simplified form, and GB2312 cell -> Big5
    // code of its traditional form (engine order, 0 when there is none).
    std::vector<uint16_t> Big5ToGb() {
        std::vector<uint16_t> out(big5Simplified.size(), 0);
        for (size_t i = 0; i < out.size(); ++i) {
            const uint16_t v = big5Simplified[i];
            if (v == kWhiteSquare || IsPrivateUse(v)) continue;
            out[i] = EngineCodeIn(cp936.Encode(v), lexiscope::base::kGbLayout);
        }
        return out;
    }
    std::vector<uint16_t> GbToBig5() {
        std::vector<uint16_t> out(gbTraditional.size(), 0);
        for (size_t i = 0; i < out.size(); ++i) {
            const uint16_t v = gbTraditional[i];
            if (v == kWhiteSquare) continue;
            out[i] = EngineCodeIn(cp950.Encode(v), lexiscope::base::kBig5Layout);
        }
        return out;
    }

    // Converter table over a 16-bit code range: the character a code decodes to
    // when that character also encodes back to the same code, else 0.
    std::vector<uint16_t> RoundTripRange(CodePage& codePage, uint16_t first, uint16_t last) {
        std::vector<uint16_t> table;
        table.reserve(size_t(last - first + 1));
        for (uint32_t code = first; code <= last; ++code) {
            const uint8_t lead = uint8_t(code >> 8);
            const uint8_t trail = uint8_t(code & 0xFF);
            const char32_t c = codePage.DecodePair(lead, trail);
            uint16_t value = 0;
            if (c && c < kFirstSupplementary) {
                const std::string back = codePage.Encode(c);
                if (back.size() == 2 && uint8_t(back[0]) == lead && uint8_t(back[1]) == trail) value = uint16_t(c);
            }
            table.push_back(value);
        }
        return table;
    }

    // Big5 converter table. Code page 950 assigns a few characters twice and
    // converts them to the second code: the first holds 0, the second the character.
    std::vector<uint16_t> Big5Utf8Table() {
        constexpr uint16_t kFirst = 0xA140, kLast = 0xF9FE;
        auto table = RoundTripRange(cp950, kFirst, kLast);
        const uint16_t kDuplicates[] = {0xA2A4, 0xA2A5, 0xA2A6, 0xA2A7, 0xA2CC, 0xA2CE,
                                        0xF9FA, 0xF9FB, 0xF9FC, 0xF9FD};
        auto isDuplicate = [&](uint32_t code) {
            return std::find(std::begin(kDuplicates), std::end(kDuplicates), code) != std::end(kDuplicates);
        };
        for (uint16_t dup : kDuplicates) {
            const char32_t c = cp950.DecodePair(uint8_t(dup >> 8), uint8_t(dup & 0xFF));
            table[size_t(dup - kFirst)] = 0;
            for (uint32_t code = kFirst; code <= kLast; ++code) {
                if (isDuplicate(code)) continue;
                if (cp950.DecodePair(uint8_t(code >> 8), uint8_t(code & 0xFF)) == c) {
                    table[size_t(code - kFirst)] = uint16_t(c);
                }
            }
        }
        return table;
    }

    std::string DoubleByteSource() {
        auto jisTable = RoundTripRange(cp932, 0x8140, 0xEFFC);
        // Cells that carry a Latin or kana character in place of the code page's own.
        const std::pair<uint16_t, uint16_t> kJisOverrides[] = {
            {0x8143, 0x00B8}, {0x8145, 0x00B7}, {0x8150, 0x00AF}, {0x8191, 0x00A2}, {0x8192, 0x00A3},
            {0x81CA, 0x00AC}, {0x81E1, 0x00AB}, {0x81E2, 0x00BB}, {0x8394, 0x3094}, {0x83CA, 0x00B5},
        };
        for (const auto& [code, value] : kJisOverrides) jisTable[size_t(code - 0x8140)] = value;
        // Codes whose character the code page also assigns elsewhere hold 0.
        for (uint32_t code = 0xED40; code <= 0xEEFC; ++code) jisTable[size_t(code - 0x8140)] = 0;
        std::string src =
            "// Generated by tools/build_code_tables from the C library's converters; do not edit.\n"
            "// Unicode value of each double-byte code (lead byte high) of code pages 932, 950\n"
            "// and 936, from the first code of each range on; 0 where no character converts to it.\n";
        AppendArray(&src, "kShiftJisUtf8Values", jisTable);
        AppendArray(&src, "kBig5Utf8Values", Big5Utf8Table());
        AppendArray(&src, "kGbkUtf8Values", RoundTripRange(cp936, 0xA1A1, 0xF7FE));
        return src;
    }

    std::string SupplementarySource() {
        std::string src =
            "// Generated by tools/build_code_tables from the C library's BIG5-HKSCS converter; do not edit.\n"
            "// Hong Kong characters that travel as private-use codes of code page 950's user-defined\n"
            "// layout: {code, 0, code point} by code, and {code point, code, 0} by code point.\n";
        char line[80];
        std::snprintf(line, sizeof(line), "const SupplementaryByCode kSupplementaryByCode[%zu] = {\n",
                      supplementary.size());
        src += line;
        std::vector<std::pair<uint32_t, uint16_t>> byCodePoint;
        for (const auto& [code, cp] : supplementary) {
            std::snprintf(line, sizeof(line), "{0x%04X,0,0x%05X},\n", unsigned(code), unsigned(cp));
            src += line;
            byCodePoint.emplace_back(cp, code);
        }
        src += "};\n";
        std::sort(byCodePoint.begin(), byCodePoint.end());
        std::snprintf(line, sizeof(line), "const SupplementaryByCodePoint kSupplementaryByCodePoint[%zu] = {\n",
                      byCodePoint.size());
        src += line;
        for (const auto& [cp, code] : byCodePoint) {
            std::snprintf(line, sizeof(line), "{0x%05X,0x%04X,0},\n", unsigned(cp), unsigned(code));
            src += line;
        }
        src += "};\n";
        return src;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: build_code_tables <data-folder> <source-folder>\n");
        return kExitFailed;
    }
    const std::string dataDir = std::string(argv[1]) + "/";
    const std::string sourceDir = std::string(argv[2]) + "/";
    Builder b;
    if (!b.Available()) {
        std::fprintf(stderr, "build_code_tables: iconv or ICU converters are not available\n");
        return kExitUnavailable;
    }
    b.BuildSupplementary();
    b.BuildBig5();
    b.BuildOthers();

    std::string big5File, gbFile, jisFile, kscFile, big5GbFile, gbBig5File;
    AppendLittleEndian(&big5File, b.big5);
    AppendLittleEndian(&big5File, b.big5Simplified);
    AppendLittleEndian(&gbFile, b.gb);
    AppendLittleEndian(&gbFile, b.gbTraditional);
    AppendLittleEndian(&jisFile, b.jis);
    AppendLittleEndian(&kscFile, b.ksc);
    AppendLittleEndian(&big5GbFile, b.Big5ToGb());
    AppendLittleEndian(&gbBig5File, b.GbToBig5());

    const bool ok = WriteFile(dataDir + lexiscope::base::kBig5Layout.fileName, big5File) &&
                    WriteFile(dataDir + lexiscope::base::kGbLayout.fileName, gbFile) &&
                    WriteFile(dataDir + lexiscope::base::kShiftJisLayout.fileName, jisFile) &&
                    WriteFile(dataDir + lexiscope::base::kKscLayout.fileName, kscFile) &&
                    WriteFile(dataDir + "BIG5-GB.DAT", big5GbFile) &&
                    WriteFile(dataDir + "GB-BIG5.DAT", gbBig5File) &&
                    WriteFile(sourceDir + "supplementary_map.inc", b.SupplementarySource()) &&
                    WriteFile(sourceDir + "code_page_double_byte.inc", b.DoubleByteSource());
    if (!ok) return kExitFailed;
    std::printf("build_code_tables: %zu supplementary pairs\n", b.supplementary.size());
    if (b.supplementary.size() != size_t(lexiscope::base::kSupplementaryPairs)) {
        std::fprintf(stderr, "build_code_tables: expected %d supplementary pairs\n",
                     lexiscope::base::kSupplementaryPairs);
        return kExitFailed;
    }
    return kExitOk;
}
