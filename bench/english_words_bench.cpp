// Speed of the English instance's word test: plain look-ups in the mapped
// dict_eng.dat against the engine interface's look-up of the same words, and
// IsKnownWord on inflected forms and non-words, where the suffix rules try
// up to a dozen stems each.
#include <benchmark/benchmark.h>

#include <iterator>

#include "bench/english_word_lookups.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/english_words.h"
#include "engine/alphabetic/word_dictionary.h"
#include "engine/api/engine_reset.h"
#include "engine/base/engine_state.h"

namespace {

namespace alpha = lexiscope::alphabetic;

using lexiscope::bench::kEnglishLookupWords;
const char* const kInflected[] = {"jumps", "stopped", "happiest", "kindness", "unreadable", "dog's",
                                  "biggest", "walking", "quxxings", "zzzzness"};

bool MapEnglishList(benchmark::State& state) {
    alpha::ResetEnginesForTests();
    lexiscope::api::ResetEngineStateForTests();
    lexiscope::base::SetEngineDataDirectory(LEXISCOPE_DEFAULT_DATA_DIR);
    if (alpha::MapWordListFile(alpha::InstanceId::kEng, alpha::kEnglishWordMode) != 1 ||
        alpha::StateOf(alpha::InstanceId::kEng).wordList.base == nullptr) {
        state.SkipWithError("dict_eng.dat is missing");
        return false;
    }
    return true;
}

void BM_LookupWord8(benchmark::State& state) {
    if (!MapEnglishList(state)) return;
    size_t i = 0;
    int found = 0;
    for (auto _ : state) {
        found += alpha::LookupWord8(alpha::kEnglishWordMode, kEnglishLookupWords[i], alpha::kAttrAnyWord) == 0;
        i = (i + 1) % std::size(kEnglishLookupWords);
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
    alpha::UnmapWordListFile(alpha::InstanceId::kEng);
}
BENCHMARK(BM_LookupWord8);

// The engine interface's look-up of the same words, measured in the same run.
void BM_LookupWordInterface(benchmark::State& state) { lexiscope::bench::LookUpEnglishWordsThroughInterface(state); }
BENCHMARK(BM_LookupWordInterface);

void BM_IsKnownInflectedWord(benchmark::State& state) {
    if (!MapEnglishList(state)) return;
    size_t i = 0;
    int known = 0;
    for (auto _ : state) {
        known += alpha::IsKnownWord(alpha::kEnglishWordMode, kInflected[i]);
        i = (i + 1) % std::size(kInflected);
    }
    benchmark::DoNotOptimize(known);
    state.SetItemsProcessed(state.iterations());
    alpha::UnmapWordListFile(alpha::InstanceId::kEng);
}
BENCHMARK(BM_IsKnownInflectedWord);

}  // namespace

BENCHMARK_MAIN();
