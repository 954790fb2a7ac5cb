// Shared pieces of the benchmarks that read lines with the trained English
// models: the model check, the per-glyph time counter, and a line of glyph
// records made from rendered text.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/embedded_models.h"
#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/instances.h"
#include "tools/render/render.h"

namespace lexiscope::bench {

// Loads the embedded English model sets once; false (and the benchmark marked
// skipped) when this build has none.
inline bool EnglishModelsReady(benchmark::State& state) {
    using namespace lexiscope::alphabetic;
using namespace lexiscope::base;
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

// Renders text in DejaVu Sans at pixelSize and puts one glyph record per ink
// box (with its byte bitmap, ink 0) into a fresh list under one line record;
// *line receives the line. Returns the number of glyphs.
inline size_t BuildRenderedLine(const char* text, int pixelSize, alphabetic::GlyphList& list,
                                alphabetic::GlyphRecord** line) {
    using namespace lexiscope::alphabetic;
    const std::string font = testsupport::FindFont("DejaVuSans.ttf");
    const testsupport::TextCoverage cov = testsupport::RenderTextCoverage(text, font, pixelSize);
    const int rows = cov.coverage.height;
    InitGlyphList(list, 64, 32);
    GlyphRecord* root = InsertRootRecord(list, nullptr, nullptr, Rect16{0, 100, 2000, 0}, 0);
    *line = InsertLineRecord(list, root, nullptr, nullptr, Rect16{0, 100, 2000, 0}, 0);
    GlyphRecord* prev = nullptr;
    size_t glyphs = 0;
    for (const testsupport::Box& b : cov.glyphBoxes) {
        const int w = b.right - b.left + 1;
        const int h = b.bottom - b.top + 1;
        // Rows grow upward in the engine.
        const Rect16 box{int16_t(b.left), int16_t(rows - 1 - b.top), int16_t(b.right), int16_t(rows - 1 - b.bottom)};
        GlyphRecord* g = InsertGlyphRecord(list, *line, prev, nullptr, box, 0);
        g->separator = 0;
        g->preClassified = 0;
        g->bitmap = static_cast<uint8_t*>(std::malloc(size_t(w) * h));
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x)
                g->bitmap[size_t(r) * w + x] = cov.coverage.at(b.left + x, b.bottom - r) >= 128 ? 0 : 0xFF;
        prev = g;
        ++glyphs;
    }
    return glyphs;
}

}  // namespace lexiscope::bench
