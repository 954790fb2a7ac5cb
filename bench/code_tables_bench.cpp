// Speed of the code-page conversions: a 1,000-character Big5 line through the
// mapped code table, the same line as bytes through the Big5 UTF-8 converter,
// and a UTF-8 string decoded to UTF-16. Items are characters.
#include "engine/base/code_tables.h"

#include "engine/base/engine_state.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace lexiscope::base;

namespace {

constexpr int kLineCharacters = 1000;

// A line of Big5 engine codes over the common-character rows 0xA4..0xC6.
std::vector<uint16_t> Big5Line() {
    std::vector<uint16_t> line;
    uint8_t lead = 0xA4, trail = 0x40;
    while (int(line.size()) < kLineCharacters) {
        line.push_back(uint16_t(lead | (trail << 8)));
        trail = trail == 0x7E ? 0xA1 : trail == 0xFE ? 0x40 : uint8_t(trail + 1);
        if (trail == 0x40) lead = lead == 0xC5 ? 0xA4 : uint8_t(lead + 1);
    }
    return line;
}

void BM_Big5LineToUnicode(benchmark::State& state) {
    SetEngineDataDirectory(LEXISCOPE_DEFAULT_DATA_DIR);
    if (LoadCodeTable(1) != 1 || !ApiCodeTable().mapped()) {
        state.SkipWithError("tab_b5.dat not found");
        return;
    }
    const std::vector<uint16_t> line = Big5Line();
    std::vector<uint16_t> out(line.size());
    for (auto _ : state) {
        for (size_t i = 0; i < line.size(); ++i) out[i] = CodePageToUnicode(line[i], 1, kScriptAsIs);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(line.size()));
    UnloadCodeTable();
}
BENCHMARK(BM_Big5LineToUnicode);

void BM_Big5LineToUtf8(benchmark::State& state) {
    std::vector<uint8_t> bytes;
    for (uint16_t code : Big5Line()) {
        bytes.push_back(uint8_t(code & 0xFF));
        bytes.push_back(uint8_t(code >> 8));
    }
    std::vector<uint8_t> out(bytes.size() * 2 + 8);
    for (auto _ : state) {
        ConvertCodePageToUtf8(out.data(), int32_t(out.size()), bytes.data(), int32_t(bytes.size()), 950);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kLineCharacters);
}
BENCHMARK(BM_Big5LineToUtf8);

void BM_DecodeUtf8(benchmark::State& state) {
    // Mixed ASCII, two-, three- and four-byte characters, 1,000 in all.
    const std::string pattern = "word \xC3\xA9t\xC3\xA9 \xE4\xB8\x80\xE5\x9C\x8B \xF0\xA0\x95\x87 ";
    constexpr int kPatternCharacters = 14;
    std::string text;
    for (int i = 0; i < kLineCharacters / kPatternCharacters; ++i) text += pattern;
    const int characters = (kLineCharacters / kPatternCharacters) * kPatternCharacters;
    std::vector<uint16_t> out(text.size() + 1);
    for (auto _ : state) {
        DecodeUtf8ToUtf16(out.data(), reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * characters);
}
BENCHMARK(BM_DecodeUtf8);

}  // namespace

BENCHMARK_MAIN();
