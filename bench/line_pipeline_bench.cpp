// Speed of the alphabetic line road on a 1,000-pixel-wide rendered text line:
// the connected-component labelling alone, and the whole reference pipeline
// with a scripted classifier standing in for the trained models (so the figure
// is the driver's own cost: labelling, filters, grouping, bitmaps, word spaces).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/labelling.h"
#include "engine/alphabetic/line_pipeline.h"
#include "tools/render/render.h"

namespace {

using namespace lexiscope;
using namespace lexiscope::alphabetic;
using namespace lexiscope::base;

constexpr int kLineWidth = 1000;
constexpr int kLineHeight = 36;
const char* const kText = "The quick brown fox jumps over the lazy dog while five boxing wizards jump";

// The rendered line as a 1-bit image (freed at exit).
const base::BITMAPPTR& Line() {
    static base::BITMAPPTR line = [] {
        const std::string font = testsupport::FindFont("DejaVuSans.ttf");
        testsupport::GreyImage grey = testsupport::RenderTextImage(kText, font, 24, kLineWidth, kLineHeight, 4, 4);
        return testsupport::GreyToDib1(grey);
    }();
    return line;
}

void BM_LabelConnectedComponents(benchmark::State& state) {
    const base::BITMAPPTR& line = Line();
    std::vector<int16_t> labels(static_cast<size_t>(kLineWidth) * kLineHeight);
    int64_t components = 0;
    for (auto _ : state) {
        std::memset(labels.data(), 0, labels.size() * sizeof(int16_t));
        LabelMap map{labels.data(), 0};
        GlyphList list;
        InitGlyphList(list, kPipelineInitialRecords, kPipelineGrowthStep);
        benchmark::DoNotOptimize(LabelConnectedComponents(list, map, line));
        components = list.glyphCount;
        FreeGlyphList(list);
    }
    state.counters["components"] = static_cast<double>(components);
    state.SetItemsProcessed(state.iterations() * kLineWidth);
}
BENCHMARK(BM_LabelConnectedComponents);

void BM_ReferencePipelineScripted(benchmark::State& state) {
    InitClassTables(InstanceId::kEng);
    const uint16_t letterX = static_cast<uint16_t>(ClassOfCode(InstanceId::kEng, 'x'));
    LineTestHooks hooks;
    hooks.classify = [letterX](const Rect16&, const uint8_t*, CandidateList& out) {
        out.count = 1;
        out.classes[0] = letterX;
        out.distances[0] = 800;
        out.marker = 1;
        return true;
    };
    SetLineTestHooks(&hooks);
    const base::BITMAPPTR& line = Line();
    const size_t bytes = base::DibRowStride(kLineWidth, 1) * kLineHeight;
    std::vector<uint8_t> pristine(line.bits, line.bits + bytes);
    LineResultBuffer buffer;
    int entries = 0;
    for (auto _ : state) {
        std::memcpy(line.bits, pristine.data(), bytes);  // the pipeline may fill gaps in place
        benchmark::DoNotOptimize(EngineRecognize(InstanceId::kEng, &buffer, 7, 1, line));
        entries = LineResultCount(buffer);
    }
    SetLineTestHooks(nullptr);
    state.counters["entries"] = entries;
    state.SetItemsProcessed(state.iterations() * kLineWidth);
}
BENCHMARK(BM_ReferencePipelineScripted);

}  // namespace

BENCHMARK_MAIN();
