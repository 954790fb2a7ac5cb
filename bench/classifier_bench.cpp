// Speed of the alphabetic classifier's per-glyph work: normalisation and
// feature extraction, the 64 x 385 projection, and matching against the
// English subset with a synthetic model set of the trained size (98 classes,
// 334 prototypes). Reports nanoseconds per glyph.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/classifier.h"
#include "engine/alphabetic/glyph_features.h"
#include "engine/alphabetic/model_set.h"
#include "tools/render/render.h"

namespace {

using namespace lexiscope::alphabetic;
using namespace lexiscope::base;

// English primary set size: 98 classes, 334 prototypes (40 classes with 4, 58 with 3).
constexpr int kClasses = 98;
constexpr int kClassesWithFour = 40;

// Everything the benchmarks share, built in one pass: a rendered glyph, two copies of a synthetic
// model and the list of candidate classes for that glyph. The order inside the constructor
// matters, since the class selection needs the finished bitmap and the unprepared copy has to be
// taken before the model is prepared.
struct Fixture {
    int width = 0, height = 0;
    std::vector<uint8_t> bitmap;
    ModelSet model;       // prototypes dequantised ahead, as loaded models are
    ModelSet unprepared;  // the same set matched through the dequantisation table
    std::vector<uint16_t> subset;

    Fixture() {
        const std::string font = lexiscope::testsupport::FindFont("DejaVuSans.ttf");
        const auto text = lexiscope::testsupport::RenderTextCoverage("a", font, 24);
        const auto box = text.glyphBoxes.at(0);
        // The box edges are inclusive, hence the + 1: columns 10 to 21 make a width of 12.
        width = box.right - box.left + 1;
        height = box.bottom - box.top + 1;
        // One byte per pixel, background 0xFF and ink 0. Rows are stored bottom-up: y = box.bottom
        // lands in row 0 and y = box.top in row height - 1.
        bitmap.assign(size_t(width) * height, 0xFF);
        for (int y = box.top; y <= box.bottom; ++y)
            for (int x = box.left; x <= box.right; ++x)
                if (text.coverage.at(x, y) >= 128) bitmap[size_t(box.bottom - y) * width + (x - box.left)] = 0;

        // 40 classes of 4 and 58 of 3 give 160 + 174 = 334 prototypes.
        std::vector<uint8_t> counts(kClasses, 3);
        for (int c = 0; c < kClassesWithFour; ++c) counts[c] = 4;
        ShapeModelSet(model, 7, counts);
        // The fixed seed makes the model the same in each run, so timings stay comparable.
        // Weights, means and prototypes draw from this one stream in turn, so reordering the fills
        // changes their values.
        std::mt19937 rng(1);
        // The remainder 0 to 4000 is shifted to a signed weight from -2000 to 2000.
        for (int k = 0; k < kProjectedDimensions; ++k)
            for (int i = 0; i < kFeatureLength; ++i) model.Weight(k, i) = int16_t(int(rng() % 4001) - 2000);
        for (auto& m : model.means) m = int32_t(rng() % 2001) - 1000;
        // A linear table centred on level 128: level 0 gives -11520, 128 gives 0 and 129 gives 90.
        for (int i = 0; i < kDequantLevels; ++i) model.dequant[i] = int16_t((i - 128) * 90);
        for (auto& p : model.prototypes) p = uint8_t(rng());
        // Copied before PrepareModelSet runs; taken afterwards, both matching benchmarks would
        // measure the same prepared model.
        unprepared = model;
        PrepareModelSet(model);

        // Room for the largest possible answer, one entry per class; the second resize cuts the
        // list to the count the selection returns.
        subset.resize(kClasses);
        ClassMask mask;
        mask.maskByte = 7;  // letters, digits and symbols
        const GlyphQuery query{uint16_t(width), uint16_t(height), 0, bitmap.data()};
        subset.resize(SelectCandidateClasses(InstanceId::kEng, query, subset.data(), mask));
    }
};

// Built on the first call and then reused. Each benchmark calls it ahead of its timing loop, so
// the rendering and model set-up are not timed.
Fixture& Shared() {
    static Fixture f;
    return f;
}

void BM_NormalizeAndExtract(benchmark::State& state) {
    Fixture& f = Shared();
    uint8_t grid[kGridBytes];
    uint8_t features[kFeatureLength];
    for (auto _ : state) {
        NormalizeGlyph64(f.width, f.height, f.bitmap.data(), grid);
        ExtractGlyphFeatures(grid, f.width, f.height, features);
        benchmark::DoNotOptimize(features);
    }
}
BENCHMARK(BM_NormalizeAndExtract);

void BM_Project(benchmark::State& state) {
    Fixture& f = Shared();
    uint8_t features[kFeatureLength] = {};
    // The product wraps at 256, so i = 37 gives 259 - 256 = 3; as 7 is odd, 256 consecutive
    // positions take 256 different values.
    for (int i = 0; i < kFeatureLength; ++i) features[i] = uint8_t(i * 7);
    const ClassifierParams params = MakeClassifierParams(f.model);
    int16_t projected[kProjectedDimensions];
    for (auto _ : state) {
        ProjectFeatures(projected, params, features);
        benchmark::DoNotOptimize(projected);
    }
}
BENCHMARK(BM_Project);

void BM_MatchEnglishSubset(benchmark::State& state) {
    Fixture& f = Shared();
    uint8_t grid[kGridBytes];
    uint8_t features[kFeatureLength];
    // The features are computed once before the loop, which leaves matching alone in the measured
    // time.
    NormalizeGlyph64(f.width, f.height, f.bitmap.data(), grid);
    ExtractGlyphFeatures(grid, f.width, f.height, features);
    ClassifierParams params = MakeClassifierParams(f.model);
    for (auto _ : state) {
        const int n = MatchPrototypes(params, features, f.subset.data(), int16_t(f.subset.size()));
        benchmark::DoNotOptimize(n);
    }
    state.counters["classes"] = double(f.subset.size());
}
BENCHMARK(BM_MatchEnglishSubset);

void BM_MatchEnglishSubsetThroughTable(benchmark::State& state) {
    Fixture& f = Shared();
    uint8_t grid[kGridBytes];
    uint8_t features[kFeatureLength];
    NormalizeGlyph64(f.width, f.height, f.bitmap.data(), grid);
    ExtractGlyphFeatures(grid, f.width, f.height, features);
    // Glyph, features and subset equal those of BM_MatchEnglishSubset; the model copy is the one
    // difference, so the gap between the two times is the effect of preparing the model.
    ClassifierParams params = MakeClassifierParams(f.unprepared);
    for (auto _ : state) {
        const int n = MatchPrototypes(params, features, f.subset.data(), int16_t(f.subset.size()));
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_MatchEnglishSubsetThroughTable);

// The whole per-glyph path: normalise, extract, match the English subset.
void BM_GlyphFeaturesAndMatch(benchmark::State& state) {
    Fixture& f = Shared();
    ClassifierParams params = MakeClassifierParams(f.model);
    uint8_t grid[kGridBytes];
    uint8_t features[kFeatureLength];
    for (auto _ : state) {
        NormalizeGlyph64(f.width, f.height, f.bitmap.data(), grid);
        ExtractGlyphFeatures(grid, f.width, f.height, features);
        // Matching receives the raw feature bytes, not a projected vector, so BM_Project's work is
        // not a separate step here.
        const int n = MatchPrototypes(params, features, f.subset.data(), int16_t(f.subset.size()));
        benchmark::DoNotOptimize(n);
    }
    // One iteration is one glyph, so the reported item rate is glyphs per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GlyphFeaturesAndMatch);

}  // namespace

BENCHMARK_MAIN();
