// Speed of the context pass on a 40-glyph English line classified with the
// trained English models and measured (baseline, position flags): the whole
// pass with the look-alike rule set, and the pass's own rules alone.
// Reports microseconds per glyph (the "us_per_glyph" counter). Each run
// starts from the same candidate lists (restoring them is part of the time,
// 40 copies of 68 bytes).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/english_models_bench_support.h"
#include "engine/alphabetic/baseline.h"
#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/context_pass.h"
#include "engine/alphabetic/context_rules.h"
#include "engine/alphabetic/embedded_models.h"
#include "engine/alphabetic/glyph_classification.h"
#include "engine/alphabetic/instance_profile.h"
#include "engine/alphabetic/line_context.h"
#include "tools/render/render.h"

namespace {

using namespace lexiscope;
using namespace lexiscope::alphabetic;
using namespace lexiscope::base;
using lexiscope::bench::BuildRenderedLine;
using lexiscope::bench::EnglishModelsReady;
using lexiscope::bench::SetPerGlyph;

constexpr InstanceId kEng = InstanceId::kEng;
const char* const kLine = "The quick brown fox jumps over the lazy d";  // 40 characters
constexpr int kPixelSize = 28;

// A classified, measured line of the rendered text's glyphs.
struct ClassifiedLine {
    AlphabeticLineContext context;
    GlyphList list;
    GlyphRecord* line = nullptr;
    uint16_t width = 0;
    uint16_t height = 0;
    std::vector<CandidateList> candidates;  // as classified, to start every run from
    size_t glyphs = 0;

    ClassifiedLine() {
        context.instance = kEng;
        CreateClassifierParams(context);
        glyphs = BuildRenderedLine(kLine, kPixelSize, list, &line);
        EstimateGlyphSize(kEng, line, width, height);
        if (width < 2 * height / 3) width = static_cast<uint16_t>(2 * height / 3);
        ClassifyLineGlyphs(context, line, list, width, height, ClassMask{7, nullptr, 0});
        AnalyzeLineBaseline(context, line, 1, 1, 0);
        for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) candidates.push_back(g->candidates);
    }
    ~ClassifiedLine() { DestroyClassifierParams(context); }

    // Puts back the classified candidate lists; false when a join changed
    // the glyph count (the line is then measured no further).
    bool Restore() {
        size_t i = 0;
        for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next, ++i) {
            if (i >= candidates.size()) return false;
            g->candidates = candidates[i];
        }
        return i == candidates.size();
    }
};

// ApplyContextRules as the pipeline calls it (own rules and look-alike rule set).
void BM_ApplyContextRules(benchmark::State& state) {
    if (!EnglishModelsReady(state)) return;
    ClassifiedLine c;
    const uint8_t* types = StateOf(kEng).charTypes.data();
    for (auto _ : state) {
        if (!c.Restore()) {
            state.SkipWithError("a join changed the line");
            break;
        }
        ApplyContextRules(c.context, c.list, c.line, types, c.height, c.width, 0, 1);
        benchmark::DoNotOptimize(c.line->firstChild->candidates.classes[0]);
    }
    SetPerGlyph(state, c.glyphs);
}
BENCHMARK(BM_ApplyContextRules)->Unit(benchmark::kMicrosecond);

// The pass's own rules alone (neighbour types, promotions, case rules).
void BM_ContextPassOwnRules(benchmark::State& state) {
    if (!EnglishModelsReady(state)) return;
    ClassifiedLine c;
    const uint8_t* types = StateOf(kEng).charTypes.data();
    ContextTraits own = *ProfileOf(kEng).context;
    own.ruleSet = nullptr;
    for (auto _ : state) {
        if (!c.Restore()) {
            state.SkipWithError("a join changed the line");
            break;
        }
        RunContextPass(own, c.context, c.list, c.line, types, c.height, c.width, 0);
        benchmark::DoNotOptimize(c.line->firstChild->candidates.classes[0]);
    }
    SetPerGlyph(state, c.glyphs);
}
BENCHMARK(BM_ContextPassOwnRules)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
