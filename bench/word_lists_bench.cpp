// Speed of the word lists: the engine interface's look-up of English words in
// the mapped dict_eng.dat (found words of several lengths and non-words, so
// both ends of the bisection are measured), and the time the builder takes to
// make dict_eng.dat and dicteng.dat from the Debian list (skipped without it).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/alphabetic/word_dictionary.h"
#include "engine/api/engine_reset.h"
#include "engine/base/engine_state.h"
#include "tools/wordlists/word_list_builder.h"

namespace {

namespace alpha = lexiscope::alphabetic;
namespace tools = lexiscope::tools;

const char* const kWords[] = {"the", "house", "translate", "information", "Translation", "houze",
                              "qxzvbw", "internationalization", "of", "running"};

void BM_LookupEnglishWord(benchmark::State& state) {
    lexiscope::api::ResetEngineStateForTests();
    lexiscope::base::SetEngineDataDirectory(LEXISCOPE_DEFAULT_DATA_DIR);
    if (alpha::LoadWordDictionary(5) != 1) {
        state.SkipWithError("dict_eng.dat is missing");
        return;
    }
    size_t i = 0;
    int found = 0;
    for (auto _ : state) {
        found += alpha::LookupWord(5, kWords[i], alpha::kAnyWordAttribute) == 0;
        i = (i + 1) % std::size(kWords);
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
    alpha::UnloadWordDictionary();
}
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
