// Speed of glyph classification on a 40-character English line with the
// trained English models: every glyph of the line classified (normalise,
// features, subset, match, look-alikes), the line measured and re-ranked by
// position, and the whole reference pipeline on the line image (ink below
// grey 128).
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
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/glyph_classification.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/line_result.h"
#include "engine/base/dib.h"
#include "tools/render/render.h"

namespace {

using namespace lexiscope;
using namespace lexiscope::alphabetic;
using namespace lexiscope::base;
using lexiscope::bench::EnglishModelsReady;
using lexiscope::bench::SetPerGlyph;

constexpr InstanceId kEng = InstanceId::kEng;
const char* const kLine = "The quick brown fox jumps over the lazy d";  // 40 characters
constexpr int kPixelSize = 28;

// The line's glyphs as records with their byte bitmaps (one per ink box of
// the rendered text), kept as boxes and bitmaps to rebuild a list per run.
struct LineGlyphs {
    std::vector<Rect16> boxes;
    std::vector<std::vector<uint8_t>> bitmaps;
    testsupport::GreyImage canvas;

    LineGlyphs() {
        const std::string font = testsupport::FindFont("DejaVuSans.ttf");
        const testsupport::TextCoverage text = testsupport::RenderTextCoverage(kLine, font, kPixelSize);
        const int rows = text.coverage.height;
        for (const testsupport::Box& b : text.glyphBoxes) {
            const int w = b.right - b.left + 1;
            const int h = b.bottom - b.top + 1;
            std::vector<uint8_t> bitmap(size_t(w) * h, 0xFF);
            for (int y = b.top; y <= b.bottom; ++y) {
                for (int x = b.left; x <= b.right; ++x) {
                    if (text.coverage.at(x, y) >= 128) bitmap[size_t(b.bottom - y) * w + (x - b.left)] = 0;
                }
            }
            // Rows grow upward in the engine.
            boxes.push_back(Rect16{int16_t(b.left), int16_t(rows - 1 - b.top), int16_t(b.right),
                                   int16_t(rows - 1 - b.bottom)});
            bitmaps.push_back(std::move(bitmap));
        }
        const int margin = kPixelSize / 2;
        canvas = testsupport::GreyImage(text.coverage.width + 2 * margin, text.coverage.height + 2 * margin, 235);
        testsupport::DrawCoverage(canvas, text, margin, margin, 25, 235);
    }

    // A fresh list holding the glyphs (bitmaps copied; the list frees them).
    GlyphRecord* Build(GlyphList& list) const {
        InitGlyphList(list, 64, 32);
        GlyphRecord* root = InsertRootRecord(list, nullptr, nullptr, Rect16{0, 100, 2000, 0}, 0);
        GlyphRecord* line = InsertLineRecord(list, root, nullptr, nullptr, Rect16{0, 100, 2000, 0}, 0);
        GlyphRecord* prev = nullptr;
        for (size_t i = 0; i < boxes.size(); ++i) {
            GlyphRecord* g = InsertGlyphRecord(list, line, prev, nullptr, boxes[i], 0);
            g->separator = 0;
            g->preClassified = 0;
            g->bitmap = static_cast<uint8_t*>(std::malloc(bitmaps[i].size()));
            std::memcpy(g->bitmap, bitmaps[i].data(), bitmaps[i].size());
            prev = g;
        }
        return line;
    }
};

const LineGlyphs& Glyphs() {
    static const LineGlyphs glyphs;
    return glyphs;
}

// ClassifyLineGlyphs over the line's glyphs.
void BM_ClassifyLineGlyphs(benchmark::State& state) {
    if (!EnglishModelsReady(state)) return;
    const LineGlyphs& glyphs = Glyphs();
    AlphabeticLineContext context;
    context.instance = kEng;
    CreateClassifierParams(context);
    GlyphList list;
    GlyphRecord* line = glyphs.Build(list);
    uint16_t w = 0, h = 0;
    EstimateGlyphSize(kEng, line, w, h);
    const ClassMask mask{7, nullptr, 0};
    for (auto _ : state) {
        for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) g->separator = 0;
        ClassifyLineGlyphs(context, line, list, w, h, mask);
        benchmark::DoNotOptimize(line->firstChild->candidates.classes[0]);
    }
    DestroyClassifierParams(context);
    SetPerGlyph(state, glyphs.boxes.size());
}
BENCHMARK(BM_ClassifyLineGlyphs)->Unit(benchmark::kMicrosecond);

// Line metrics, position flags and re-ranking of the classified line.
void BM_AnalyzeLineBaseline(benchmark::State& state) {
    if (!EnglishModelsReady(state)) return;
    const LineGlyphs& glyphs = Glyphs();
    AlphabeticLineContext context;
    context.instance = kEng;
    CreateClassifierParams(context);
    GlyphList list;
    GlyphRecord* line = glyphs.Build(list);
    uint16_t w = 0, h = 0;
    EstimateGlyphSize(kEng, line, w, h);
    ClassifyLineGlyphs(context, line, list, w, h, ClassMask{7, nullptr, 0});
    for (auto _ : state) benchmark::DoNotOptimize(AnalyzeLineBaseline(context, line, 1, 1, 0));
    DestroyClassifierParams(context);
    SetPerGlyph(state, glyphs.boxes.size());
}
BENCHMARK(BM_AnalyzeLineBaseline)->Unit(benchmark::kMicrosecond);

// The whole reference pipeline on the line image.
void BM_ReferencePipeline(benchmark::State& state) {
    if (!EnglishModelsReady(state)) return;
    const LineGlyphs& glyphs = Glyphs();
    // A fixed threshold keeps the figure about recognition alone.
    base::BITMAPPTR binary = testsupport::GreyToDib1(glyphs.canvas, 128);
    EngineInit(kEng, 1);
    // The pipeline may rewrite the pixels (gap filling): each run reads a fresh copy.
    const size_t bytes = size_t(base::DibRowStride(glyphs.canvas.width, 1)) * size_t(glyphs.canvas.height);
    std::vector<uint8_t> pristine(binary.bits, binary.bits + bytes);
    LineResultBuffer buffer{};
    int recognised = 1;
    for (auto _ : state) {
        std::memcpy(binary.bits, pristine.data(), bytes);
        recognised &= EngineRecognize(kEng, &buffer, 7, 1, binary);
    }
    if (recognised != 1) state.SkipWithError("the line was not recognised");
    state.counters["entries"] = LineResultCount(buffer);
    EngineRelease(kEng);
    std::free(binary.header);
    SetPerGlyph(state, glyphs.boxes.size());
}
BENCHMARK(BM_ReferencePipeline)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
