// Speed of the touching-glyph split pass on a rendered 40-glyph English line
// (Liberation Serif, 28 px) with a few touching pairs, read with the trained
// English models. The whole reference pipeline runs each iteration; only the
// time of SplitTouchingGlyphs is counted (manual time, microseconds per line).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/alphabetic/embedded_models.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/line_pipeline.h"
#include "engine/api/engine_reset.h"
#include "engine/base/dib.h"
#include "engine/base/engine_state.h"
#include "tools/render/render.h"

namespace {

using namespace lexiscope;
using namespace lexiscope::alphabetic;
using namespace lexiscope::base;
using Clock = std::chrono::steady_clock;

// Without its spaces the text has 3+5+5+3+5+4+3+4+4+4 = 40 characters, the full stop included.
const char* const kText = "The quick brown fox jumps over the lazy dog. Then";

// The rendered line as a 1-bit image (kept for the process).
const base::BITMAPPTR& Line() {
    // Rendered on the first call only. Every later call returns the same image, so pixels changed
    // through its bits stay changed until the caller puts them back.
    static base::BITMAPPTR line = [] {
        const std::string font = testsupport::FindFont("LiberationSerif-Regular.ttf");
        const testsupport::TextCoverage cov = testsupport::RenderTextCoverage(kText, font, 28);
        // 36 is twice the offset of 18 used below, which leaves a white border on all four sides.
        testsupport::GreyImage canvas(cov.coverage.width + 36, cov.coverage.height + 36, 255);
        testsupport::DrawCoverage(canvas, cov, 18, 18, 0, 255);
        return testsupport::GreyToDib1(canvas);
    }();
    return line;
}

// Counts the records under the first line record that are not separators. A list without a root or
// a line gives 0.
int GlyphsOf(GlyphList& list) {
    GlyphRecord* root = GetGlyphListRoot(list);
    if (root == nullptr || root->firstChild == nullptr) return 0;
    int n = 0;
    for (GlyphRecord* g = root->firstChild->firstChild; g != nullptr; g = g->next) n += g->separator ? 0 : 1;
    return n;
}

// EngineRecognize reaches the lambda set below, which notes the list in use and runs the real
// pipeline with the stage hook installed. The hook takes the times, and the loop hands them to the
// benchmark.
void BM_SplitTouchingGlyphs(benchmark::State& state) {
    ResetEnginesForTests();
    ResetInstanceStatesForTests();
    api::ResetEngineStateForTests();
    if (EmbeddedModelSet(InstanceId::kEng, false).size == 0 || EngineInit(InstanceId::kEng, 1) != 1 ||
        LoadEmbeddedModelSets(InstanceId::kEng) != ModelError::kOk) {
        state.SkipWithError("the trained English models are not in this build");
        return;
    }
    const base::BITMAPPTR& line = Line();
    // Whole rows including their padding, copied before the first run can alter them.
    const size_t bytes = base::DibRowStride(line.header->width, 1) * static_cast<size_t>(line.header->height);
    const std::vector<uint8_t> pristine(line.bits, line.bits + bytes);

    // Set before the hook is installed, because the hook dereferences it unchecked. It points to
    // the list of the run in progress.
    GlyphList* current = nullptr;
    Clock::time_point start;
    double seconds = 0;
    bool timing = false;
    int before = 0, after = 0;
    LineTestHooks hooks;
    hooks.onStage = [&](PipelineStage stage, int result) {
        // The clock starts at the first baseline report of a run, after the glyphs are counted, so
        // the counting is not timed. The test for zero seconds keeps a later report from opening a
        // second interval.
        if (stage == PipelineStage::kAnalyzeBaseline && !timing && seconds == 0) {
            before = GlyphsOf(*current);
            timing = true;
            start = Clock::now();
        } else if (stage == PipelineStage::kSplitTouchingGlyphs && timing) {
            // The clock is read before the second count for the same reason.
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
            timing = false;
            after = GlyphsOf(*current);
        }
        return result;
    };
    SetScriptedPipelineForTests([&](AlphabeticLineContext& context, const base::BITMAPPTR& image, GlyphList& list,
                                    uint16_t flags, int16_t mode) {
        current = &list;
        SetLineTestHooks(&hooks);
        const bool ok =
            RecognizeLineGlyphs(context, image, list, static_cast<uint8_t>(flags), mode);
        SetLineTestHooks(nullptr);
        return ok;
    });
    LineResultBuffer buffer;
    for (auto _ : state) {
        std::memcpy(line.bits, pristine.data(), bytes);  // the pipeline may fill gaps in place
        // Rearms the hook, which ignores baseline reports while a time is stored.
        seconds = 0;
        benchmark::DoNotOptimize(EngineRecognize(InstanceId::kEng, &buffer, 7, 1, line));
        state.SetIterationTime(seconds);
    }
    // The lambda holds references to locals of this function, so it must be removed before they go
    // away.
    SetScriptedPipelineForTests(nullptr);
    EngineRelease(InstanceId::kEng);
    // Both counts come from the last timed run.
    state.counters["glyphs_before"] = before;
    state.counters["glyphs_after"] = after;
}
BENCHMARK(BM_SplitTouchingGlyphs)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
