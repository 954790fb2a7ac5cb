// Speed of the italic detection and of the re-match of close calls on a
// 40-character English line (DejaVu Sans, 28 px) classified with the trained
// English models: the italic measure over the line, the re-match pass as the
// classifier left the line, and the re-match pass with every glyph made a
// close call (each glyph matched again on the second model set).
// Reports microseconds per glyph (the "us_per_glyph" counter).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/english_models_bench_support.h"
#include "engine/alphabetic/baseline.h"
#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/embedded_models.h"
#include "engine/alphabetic/glyph_classification.h"
#include "engine/alphabetic/line_cleanup.h"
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
const char* const kLine = "The quick brown fox jumps over the lazy d";  // 40 glyphs
constexpr int kPixelSize = 28;
const ClassMask kAllClasses{7, nullptr, 0};

// The classified line: glyph records with their bitmaps, and the classifier's
// candidate lists to restore before each run.
struct ClassifiedLine {
    GlyphList list;
    GlyphRecord* line = nullptr;
    AlphabeticLineContext context;
    std::vector<CandidateList> classified;

    ClassifiedLine() {
        context.instance = kEng;
        CreateClassifierParams(context);
        BuildRenderedLine(kLine, kPixelSize, list, &line);
        uint16_t tw = 0, th = 0;
        EstimateGlyphSize(kEng, line, tw, th);
        ClassifyLineGlyphs(context, line, list, tw, th, kAllClasses);
        for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) classified.push_back(g->candidates);
    }
    ~ClassifiedLine() { DestroyClassifierParams(context); }

    void Restore() {
        size_t i = 0;
        for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) g->candidates = classified[i++];
    }
    // Every glyph a close call: the second candidate 5 % behind the best and
    // no look-alike of it (the candidates' spread stays within a fifth).
    void MakeCloseCalls() {
        const uint16_t x = static_cast<uint16_t>(ClassOfCode(kEng, 'x'));
        const uint16_t k = static_cast<uint16_t>(ClassOfCode(kEng, 'k'));
        for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
            CandidateList& c = g->candidates;
            c.count = 2;
            c.classes[1] = c.classes[0] == x ? k : x;
            c.distances[1] = static_cast<uint16_t>(c.distances[0] + c.distances[0] / 20 + 1);
        }
    }
    size_t Glyphs() const { return classified.size(); }
};

void BM_DetectItalicLine(benchmark::State& state) {
    if (!EnglishModelsReady(state)) return;
    ClassifiedLine line;
    for (auto _ : state) benchmark::DoNotOptimize(DetectItalicLine(kEng, line.line));
    SetPerGlyph(state, line.Glyphs());
}
BENCHMARK(BM_DetectItalicLine)->Unit(benchmark::kMicrosecond);

void BM_ReclassifyAmbiguousGlyphs(benchmark::State& state) {
    if (!EnglishModelsReady(state)) return;
    ClassifiedLine line;
    for (auto _ : state) {
        line.Restore();
        benchmark::DoNotOptimize(
            ReclassifyAmbiguousGlyphs(line.context, line.line, line.list, 0, kAllClasses, 1));
    }
    SetPerGlyph(state, line.Glyphs());
}
BENCHMARK(BM_ReclassifyAmbiguousGlyphs)->Unit(benchmark::kMicrosecond);

void BM_ReclassifyEveryGlyph(benchmark::State& state) {
    if (!EnglishModelsReady(state)) return;
    ClassifiedLine line;
    for (auto _ : state) {
        line.Restore();
        line.MakeCloseCalls();
        benchmark::DoNotOptimize(
            ReclassifyAmbiguousGlyphs(line.context, line.line, line.list, 0, kAllClasses, 1));
    }
    SetPerGlyph(state, line.Glyphs());
}
BENCHMARK(BM_ReclassifyEveryGlyph)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
