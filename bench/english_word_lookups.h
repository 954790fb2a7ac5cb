// English words the word-list benchmarks look up (found words of several
// lengths and non-words, so both ends of the bisection are measured), and
// the engine interface's look-up of them over a benchmark's iterations.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <iterator>

#include "engine/alphabetic/word_dictionary.h"
#include "engine/api/engine_reset.h"
#include "engine/base/engine_state.h"

namespace lexiscope::bench {

inline const char* const kEnglishLookupWords[] = {"the", "house", "translate", "information", "Translation", "houze",
                                                  "qxzvbw", "internationalization", "of", "running"};

// Loads the English word dictionary (sub-language 5) through the engine
// interface and looks the words up in turn; skipped without dict_eng.dat.
inline void LookUpEnglishWordsThroughInterface(benchmark::State& state) {
    namespace alpha = lexiscope::alphabetic;
    lexiscope::api::ResetEngineStateForTests();
    lexiscope::base::SetEngineDataDirectory(LEXISCOPE_DEFAULT_DATA_DIR);
    if (alpha::LoadWordDictionary(5) != 1) {
        state.SkipWithError("dict_eng.dat is missing");
        return;
    }
    size_t i = 0;
    int found = 0;
    for (auto _ : state) {
        found += alpha::LookupWord(5, kEnglishLookupWords[i], alpha::kAnyWordAttribute) == 0;
        i = (i + 1) % std::size(kEnglishLookupWords);
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
    alpha::UnloadWordDictionary();
}

}  // namespace lexiscope::bench
