// Speed of text-line finding: GetLine_Skew on a 1280 x 400 pen band of a few
// lines and on a 2480 x 3508 page of text at 300 dpi, and the component sort
// on 12,000 keys (sorted, reversed, few distinct values, organ pipe). Where
// Leptonica is present, its 8-connected component boxes of the same page are
// measured as the peer of the builder's first stage. Items are lines
// found per call for the pages, keys for the sort.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/layout/layout_tree.h"
#include "engine/layout/text_lines.h"
#include "tools/render/render.h"

#ifdef LEXISCOPE_HAVE_LEPTONICA
#include <leptonica/allheaders.h>
#endif

namespace layout = lexiscope::layout;
namespace base = lexiscope::base;
namespace ts = lexiscope::testsupport;

namespace {

// Draws pages of sample sentences and times the line finder on them, then times the component sort
// by itself on made-up keys. TextPage() makes a grey image, and RunLines() turns it into a 1-bit
// bitmap once and calls the finder on it repeatedly with the same work buffer. The Leptonica
// benchmark thresholds the same page drawing into its own image type. Drawing and conversion
// happen outside the timed loops.
constexpr int kEnglish = 5;
constexpr int kMaxRects = 512;

const char* const kSentences[] = {
    "The quick brown fox jumps over the lazy dog, again and again.",
    "Pack my box with five dozen liquor jugs; it is quite heavy.",
    "Sphinx of black quartz, judge my vow! Jived fox nymph grabs quick.",
    "How vexingly quick daft zebras jump in the misty morning light.",
};

// Draws the sentences in turn, one per lineStep, on a white page. A line is drawn only if its
// whole step ends above the bottom margin: the pen band (height 400, step 90, margin 20) gets
// lines at y = 20, 110 and 200, and the 300 dpi page gets 42. Without the font the page stays
// blank.
ts::GreyImage TextPage(int width, int height, int pixelSize, int lineStep, int margin) {
    const std::string font = ts::FindFont("DejaVuSans.ttf");
    ts::GreyImage page(width, height, 255);
    if (font.empty()) return page;
    int i = 0;
    for (int y = margin; y + lineStep < height - margin; y += lineStep, ++i) {
        auto cov = ts::RenderTextCoverage(kSentences[i % 4], font, pixelSize);
        ts::DrawCoverage(page, cov, margin, y, 0, 255);
    }
    return page;
}

void RunLines(benchmark::State& state, const ts::GreyImage& page) {
    lexiscope::base::BITMAPPTR dib = ts::GreyToDib1(page);
    auto buffer = std::make_unique<layout::LineFinderBuffer>();
    std::vector<layout::LineRect> rects(kMaxRects);
    int count = 0;
    int64_t lines = 0;
    for (auto _ : state) {
        const int status = layout::GetLine_Skew(dib, &buffer->tree, 0, &count, rects.data(), kMaxRects, kEnglish);
        // Leaves the loop rather than the function, so that the bitmap is still freed at the end.
        if (status != 0) {
            state.SkipWithError("line finding failed");
            break;
        }
        // Summed over the calls because items are counted for the whole run; the "lines" counter
        // below shows the last call alone.
        lines += count;
        benchmark::DoNotOptimize(rects.data());
    }
    state.SetItemsProcessed(lines);
    state.counters["lines"] = count;
    std::free(dib.header);
}

void BM_PenBand(benchmark::State& state) {
    // Static, so the band is drawn once even when the library enters this function several times
    // to settle the iteration count.
    static const ts::GreyImage band = TextPage(1280, 400, 40, 90, 20);
    RunLines(state, band);
}
BENCHMARK(BM_PenBand)->Unit(benchmark::kMillisecond);

void BM_Page300Dpi(benchmark::State& state) {
    static const ts::GreyImage page = TextPage(2480, 3508, 50, 75, 150);
    RunLines(state, page);
}
BENCHMARK(BM_Page300Dpi)->Unit(benchmark::kMillisecond);

#ifdef LEXISCOPE_HAVE_LEPTONICA
void BM_Page300DpiLeptonicaComponents(benchmark::State& state) {
    static const ts::GreyImage page = TextPage(2480, 3508, 50, 75, 150);
    PIX* pix = pixCreate(page.width, page.height, 1);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            if (page.at(x, y) < 128) pixSetPixel(pix, x, y, 1);
    int64_t boxes = 0;
    for (auto _ : state) {
        BOXA* boxa = pixConnCompBB(pix, 8);
        boxes = boxaGetCount(boxa);
        // The box list belongs to the caller and is released in each iteration, so its release is
        // part of the measured time.
        boxaDestroy(&boxa);
    }
    state.counters["components"] = static_cast<double>(boxes);
    pixDestroy(&pix);
}
BENCHMARK(BM_Page300DpiLeptonicaComponents)->Unit(benchmark::kMillisecond);
#endif

void BM_SortComponents(benchmark::State& state) {
    constexpr int kKeys = 12000;
    std::vector<layout::LineSkewComponent> comps(kKeys);
    std::vector<layout::LineSkewComponent*> ptrs(kKeys);
    const int pattern = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // The sort reorders ptrs in place, so the pattern is laid out again before each call, with
        // the clock stopped; otherwise later iterations would get sorted input.
        for (int i = 0; i < kKeys; ++i) {
            // Pattern 1 runs from 12,000 down to 1, pattern 2 repeats 0 to 6, and pattern 3 climbs
            // to 5,999 and falls back to 0. The keys must fit the int16_t cast below, so kKeys
            // cannot go above 32,767.
            const int key = pattern == 0   ? i
                            : pattern == 1 ? kKeys - i
                            : pattern == 2 ? i % 7
                                           : std::min(i, kKeys - 1 - i);  // organ pipe
            comps[i].rect = lexiscope::base::Rect16{int16_t(key), 0, int16_t(key), 0};
            ptrs[i] = &comps[i];
        }
        state.ResumeTiming();
        layout::LineSkewSortCandidates(ptrs.data(), 0, kKeys - 1);
        benchmark::DoNotOptimize(ptrs.data());
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_SortComponents)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

}  // namespace

BENCHMARK_MAIN();
