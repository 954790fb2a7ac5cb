// Speed of the word lists: the engine interface's look-up of English words in
// the mapped dict_eng.dat (found words of several lengths and non-words, so
// both ends of the bisection are measured), and the time the builder takes to
// make dict_eng.dat and dicteng.dat from the Debian list (skipped without it).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/english_word_lookups.h"
#include "engine/alphabetic/word_dictionary.h"
#include "engine/api/engine_reset.h"
#include "engine/base/engine_state.h"
#include "tools/wordlists/word_list_builder.h"

namespace {

namespace alpha = lexiscope::alphabetic;
namespace tools = lexiscope::tools;

void BM_LookupEnglishWord(benchmark::State& state) { lexiscope::bench::LookUpEnglishWordsThroughInterface(state); }
BENCHMARK(BM_LookupEnglishWord);

void BM_BuildEnglishList(benchmark::State& state, const char* fileName) {
    const tools::ListSpec* spec = tools::FindListSpec(fileName);
    std::string bytes, error;
    for (auto _ : state) {
        if (!tools::BuildListFile(*spec, "/usr/share/dict", "/usr/share/hunspell", bytes, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK_CAPTURE(BM_BuildEnglishList, dict_eng, "dict_eng.dat")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildEnglishList, dicteng, "dicteng.dat")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
