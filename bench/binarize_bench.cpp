// Speed of the adaptive binariser and of pen-mark removal on a pen-camera
// still: the 1280 x 400 band below the pen point of a 1280 x 720 grey still
// (as the pen road binarises it, at its own size and enlarged 2x), and both
// pen-mark passes on the binarised 1280 x 720 still. The peer is Leptonica's
// Sauvola binarisation of the same band (window half-size 8, factor 0.35),
// measured in the same run when the library is present. A short line of
// clean text on path 0 shows the small-clip road.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/dib.h"
#include "engine/base/dib_image.h"
#include "engine/base/mode_mask.h"
#include "engine/image/binarize.h"
#include "engine/image/pen_mark.h"
#include "tools/render/render.h"

#ifdef LEXISCOPE_HAVE_LEPTONICA
#include <leptonica/allheaders.h>
#endif

namespace base = lexiscope::base;
namespace img = lexiscope::image;
namespace ts = lexiscope::testsupport;

namespace {

constexpr int kStillWidth = 1280;
constexpr int kStillHeight = 720;
constexpr int kBandTop = 320;  // the band: rows 320-719, every column
constexpr int kBandHeight = kStillHeight - kBandTop;
constexpr int kSauvolaHalfWindow = 8;
constexpr float kSauvolaFactor = 0.35f;

// A camera-like still: lines of text, the pen edge and body, blur and noise.
const ts::GreyImage& Still() {
    static ts::GreyImage still;
    if (still.width == 0) {
        still = ts::GreyImage(kStillWidth, kStillHeight, 205);
        const std::string font = ts::FindFont("DejaVuSans.ttf");
        if (!font.empty())
            for (int line = 0; line < 10; ++line)
                ts::DrawCoverage(still,
                                 ts::RenderTextCoverage("quip pop pup: the pen reads printed words", font, 38), 40,
                                 20 + 60 * line, 35, 205);
        for (int y = 640; y <= 652; ++y)
            for (int x = 60; x < kStillWidth - 60; ++x) still.at(x, y) = 25;
        for (int y = 666; y < kStillHeight; ++y)
            for (int x = 250; x <= 1030; ++x) still.at(x, y) = 40;
        still = ts::Blur(still, 1);
        ts::AddNoise(still, 6);
    }
    return still;
}

const base::BITMAPPTR& StillDib() {
    static base::BITMAPPTR dib = ts::GreyToDib8(Still());
    return dib;
}

struct BandRun {
    int64_t workSize = 0;
    std::unique_ptr<uint8_t[]> work;
    base::DibImage out;
};

void BinarizeBand(benchmark::State& state, bool enlarge) {
    const base::BITMAPPTR& src = StillDib();
    const img::ClipPoint a{0, kBandTop}, b{kStillWidth - 1, kStillHeight - 1};
    BandRun run;
    run.workSize = img::BinarizeRegion(&src, nullptr, nullptr, a, b, enlarge, true, base::kPathPenCamera);
    run.work.reset(new uint8_t[size_t(run.workSize)]);
    const int scale = enlarge ? 2 : 1;
    if (!base::CreateDib(run.out.Mutable(), scale * kStillWidth, scale * kBandHeight, 1, 300, 300)) {
        state.SkipWithError("no memory");
        return;
    }
    for (auto _ : state) {
        int r = img::BinarizeRegion(&src, run.out.Mutable(), run.work.get(), a, b, enlarge, true, base::kPathPenCamera);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kStillWidth) * kBandHeight);
    state.counters["work_bytes"] = double(run.workSize);
}

void BM_BinarizePenBand(benchmark::State& state) { BinarizeBand(state, false); }
void BM_BinarizePenBandEnlarged(benchmark::State& state) { BinarizeBand(state, true); }

// One short line of clean 28 px text on path 0 (a small clip whose grey is
// smoothed for the component filter and measured again), as a screen or
// image-file road hands it over.
void BM_BinarizeShortLine(benchmark::State& state) {
    const std::string font = ts::FindFont("DejaVuSans.ttf");
    if (font.empty()) {
        state.SkipWithError("DejaVuSans.ttf not installed");
        return;
    }
    const ts::TextCoverage text = ts::RenderTextCoverage("The quick brown fox jumps over the lazy d", font, 28);
    const int margin = 28 / 2 + 4;
    ts::GreyImage line(text.coverage.width + 2 * margin, text.coverage.height + 2 * margin, 235);
    ts::DrawCoverage(line, text, margin, margin, 25, 235);
    base::BITMAPPTR src = ts::GreyToDib8(line);
    const img::ClipPoint a{0, 0}, b{line.width - 1, line.height - 1};
    BandRun run;
    run.workSize = img::BinarizeDib(&src, nullptr, nullptr, a, b, false);
    run.work.reset(new uint8_t[size_t(run.workSize)]);
    if (!base::CreateDib(run.out.Mutable(), line.width, line.height, 1, 300, 300)) {
        state.SkipWithError("no memory");
        std::free(src.header);
        return;
    }
    for (auto _ : state) {
        int r = img::BinarizeDib(&src, run.out.Mutable(), run.work.get(), a, b, false);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(line.width) * line.height);
    std::free(src.header);
}

// The binarised whole still, as pen-mark removal receives it.
const base::BITMAPPTR& BinarisedStill() {
    static base::BITMAPPTR dib{};
    if (!dib.header) {
        const base::BITMAPPTR& src = StillDib();
        const img::ClipPoint a{0, 0}, b{kStillWidth - 1, kStillHeight - 1};
        const int64_t size = img::BinarizeRegion(&src, nullptr, nullptr, a, b, false, true, base::kPathPenCamera);
        std::vector<uint8_t> work(static_cast<size_t>(size));
        base::CreateDib(&dib, kStillWidth, kStillHeight, 1, 300, 300);
        img::BinarizeRegion(&src, &dib, work.data(), a, b, false, true, base::kPathPenCamera);
    }
    return dib;
}

void BM_RemovePenMark(benchmark::State& state) {
    const base::BITMAPPTR& still = BinarisedStill();
    base::BITMAPPTR frame{};
    if (!base::DuplicateDib(&still, &frame, 1)) {
        state.SkipWithError("no memory");
        return;
    }
    const size_t bytes = still.header->imageSize;
    img::PenMarkRect rect{};
    int result = 0;
    for (auto _ : state) {
        std::memcpy(frame.bits, still.bits, bytes);
        result = img::RemovePenMark(&frame, 5 | base::kModePenCamera, &rect);
        benchmark::DoNotOptimize(result);
    }
    state.counters["passes_ran"] = result;
    state.counters["bar_found"] = rect.left >= 0 ? 1 : 0;
    base::FreeDib(&frame);
}

#ifdef LEXISCOPE_HAVE_LEPTONICA
// Leptonica's Sauvola binarisation of the same band (8-bit grey PIX made once).
void BM_LeptonicaSauvolaPenBand(benchmark::State& state) {
    const ts::GreyImage& still = Still();
    PIX* band = pixCreate(kStillWidth, kBandHeight, 8);
    l_uint32* data = pixGetData(band);
    const int wpl = pixGetWpl(band);
    for (int y = 0; y < kBandHeight; ++y)
        for (int x = 0; x < kStillWidth; ++x) SET_DATA_BYTE(data + y * wpl, x, still.at(x, kBandTop + y));
    for (auto _ : state) {
        PIX* out = nullptr;
        pixSauvolaBinarize(band, kSauvolaHalfWindow, kSauvolaFactor, 1, nullptr, nullptr, nullptr, &out);
        benchmark::DoNotOptimize(out);
        pixDestroy(&out);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kStillWidth) * kBandHeight);
    pixDestroy(&band);
}
BENCHMARK(BM_LeptonicaSauvolaPenBand)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK(BM_BinarizePenBand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinarizePenBandEnlarged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemovePenMark)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinarizeShortLine)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
