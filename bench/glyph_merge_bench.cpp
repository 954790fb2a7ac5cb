// Speed of the broken-glyph merge pass: a rendered 40-letter English line with
// four letters cut in two by a white column is run through the reference
// pipeline with the trained models up to the split pass; the glyph list of
// that moment is kept and rebuilt for every iteration, and only
// MergeBrokenGlyphs is timed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/alphabetic/baseline.h"
#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/embedded_models.h"
#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/glyph_merge.h"
#include "engine/alphabetic/line_context.h"
#include "engine/alphabetic/line_pipeline.h"
#include "engine/alphabetic/split_merge.h"
#include "tools/render/render.h"

namespace {

using namespace lexiscope;
using namespace lexiscope::alphabetic;
using namespace lexiscope::base;

constexpr InstanceId kEng = InstanceId::kEng;
constexpr int kPixelSize = 28;
constexpr int16_t kEnglishMode = 1;
const char* const kText = "The quick brown fox jumps over the lazy dog again";
// Characters (counted without spaces) cut in two by a white column: the
// 'u' of quick, the 'w' of brown, the 'u' of jumps and the second 'g'.
constexpr int kBrokenLetters[] = {4, 11, 17, 36};

// One glyph record of the kept line and its bitmap.
struct KeptGlyph {
    GlyphRecord record;
    std::vector<uint8_t> bitmap;
};

struct KeptLine {
    Rect16 lineBox{};
    BaselineModel baseline{};
    uint16_t typicalWidth = 0;
    uint16_t typicalHeight = 0;
    std::vector<KeptGlyph> glyphs;
    bool ok = false;
};

// Renders the line, cuts the broken letters and keeps the glyph list as the
// split pass leaves it.
KeptLine KeepLineBeforeMerge(AlphabeticLineContext& context) {
    KeptLine kept;
    const std::string font = testsupport::FindFont("DejaVuSans.ttf");
    if (font.empty()) return kept;
    const testsupport::TextCoverage cov = testsupport::RenderTextCoverage(kText, font, kPixelSize);
    const int margin = 12;
    testsupport::GreyImage grey(cov.coverage.width + 2 * margin, cov.coverage.height + 2 * margin, 255);
    testsupport::DrawCoverage(grey, cov, margin, margin, 0, 255);
    for (int k : kBrokenLetters) {
        if (k >= static_cast<int>(cov.glyphBoxes.size())) continue;
        const testsupport::Box& b = cov.glyphBoxes[static_cast<size_t>(k)];
        const int cut = margin + (b.left + b.right) / 2;
        for (int y = 0; y < grey.height; ++y) grey.at(cut, y) = 255;
    }
    base::BITMAPPTR dib = testsupport::GreyToDib1(grey);

    GlyphList list;
    LineTestHooks hooks;
    hooks.onStage = [&](PipelineStage stage, int result) {
        if (stage != PipelineStage::kSplitTouchingGlyphs) return result;
        GlyphRecord* root = GetGlyphListRoot(list);
        GlyphRecord* line = root != nullptr ? root->firstChild : nullptr;
        if (line == nullptr) return result;
        kept.lineBox = line->Box();
        kept.baseline = context.baseline;
        kept.typicalWidth = context.typicalWidth;
        kept.typicalHeight = context.typicalHeight;
        for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
            KeptGlyph k{*g, {}};
            if (g->bitmap != nullptr) {
                const size_t n = size_t(g->right - g->left + 1) * size_t(g->top - g->bottom + 1);
                k.bitmap.assign(g->bitmap, g->bitmap + n);
            }
            kept.glyphs.push_back(std::move(k));
        }
        kept.ok = true;
        return result;
    };
    SetLineTestHooks(&hooks);
    RecognizeLineGlyphs(context, dib, list, 7, kEnglishMode);
    SetLineTestHooks(nullptr);
    FreeGlyphList(list);
    std::free(dib.header);
    return kept;
}

// Rebuilds the kept line in `list`; returns its line record.
GlyphRecord* Rebuild(const KeptLine& kept, GlyphList& list) {
    InitGlyphList(list, kPipelineInitialRecords, kPipelineGrowthStep);
    GlyphRecord* root = InsertRootRecord(list, nullptr, nullptr, kept.lineBox, 0);
    GlyphRecord* line = InsertLineRecord(list, root, nullptr, nullptr, kept.lineBox, 0);
    GlyphRecord* prev = nullptr;
    for (const KeptGlyph& k : kept.glyphs) {
        const GlyphRecord& r = k.record;
        GlyphRecord* g = InsertGlyphRecord(list, line, prev, nullptr, r.Box(), r.auxValue);
        g->positionFlags = r.positionFlags;
        g->flagsSource = r.flagsSource;
        g->candidates = r.candidates;
        g->inkCount = r.inkCount;
        g->grouped = r.grouped;
        g->separator = r.separator;
        g->preClassified = r.preClassified;
        if (!k.bitmap.empty()) {
            g->bitmap = static_cast<uint8_t*>(std::malloc(k.bitmap.size()));
            std::memcpy(g->bitmap, k.bitmap.data(), k.bitmap.size());
        }
        prev = g;
    }
    return line;
}

void BM_MergeBrokenGlyphs(benchmark::State& state) {
    ResetEnginesForTests();
    EngineInit(kEng, kEnglishMode);
    if (EmbeddedModelSet(kEng, false).size == 0 || LoadEmbeddedModelSets(kEng) != ModelError::kOk) {
        state.SkipWithError("the trained English model sets are not built in");
        return;
    }
    AlphabeticLineContext context;
    context.instance = kEng;
    CreateClassifierParams(context);
    const KeptLine kept = KeepLineBeforeMerge(context);
    if (!kept.ok) {
        state.SkipWithError("the line could not be rendered and read");
        DestroyClassifierParams(context);
        return;
    }
    const ClassMask mask{7, nullptr, 0};
    int64_t merges = 0;
    for (auto _ : state) {
        state.PauseTiming();
        GlyphList list;
        GlyphRecord* line = Rebuild(kept, list);
        uint16_t w = 0, h = 0;
        EstimateGlyphSize(kEng, line, w, h);
        if (w < 2 * h / 3) w = static_cast<uint16_t>(2 * h / 3);
        context.baseline = kept.baseline;
        context.typicalWidth = kept.typicalWidth;
        context.typicalHeight = kept.typicalHeight;
        const int32_t before = list.glyphCount;
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            MergeBrokenGlyphs(context, line, list, w, h, 0, base::BITMAPPTR{}, mask, kEnglishMode));
        state.PauseTiming();
        merges = before - list.glyphCount;
        FreeGlyphList(list);
        state.ResumeTiming();
    }
    state.counters["glyphs"] = static_cast<double>(kept.glyphs.size());
    state.counters["merges"] = static_cast<double>(merges);
    DestroyClassifierParams(context);
    EngineRelease(kEng);
}
BENCHMARK(BM_MergeBrokenGlyphs)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
