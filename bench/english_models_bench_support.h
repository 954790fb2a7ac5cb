// Shared pieces of the benchmarks that read lines with the trained English
// models: the model check and the per-glyph time counter.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/embedded_models.h"
#include "engine/alphabetic/instances.h"

namespace lexiscope::bench {

// Loads the embedded English model sets once; false (and the benchmark marked
// skipped) when this build has none.
inline bool EnglishModelsReady(benchmark::State& state) {
    using namespace lexiscope::alphabetic;
    constexpr InstanceId kEnglish = InstanceId::kEng;
    InitClassTables(kEnglish);
    if (!StateOf(kEnglish).modelsLoaded && LoadEmbeddedModelSets(kEnglish) != ModelError::kOk) {
        state.SkipWithError("the trained English model sets are not in this build");
        return false;
    }
    return true;
}

// Reports the time per glyph in microseconds as the counter "us_per_glyph".
inline void SetPerGlyph(benchmark::State& state, size_t glyphs) {
    state.counters["us_per_glyph"] = benchmark::Counter(
        double(state.iterations()) * double(glyphs) / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace lexiscope::bench
