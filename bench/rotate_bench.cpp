// Speed of quarter-turn rotation against a plain copy of the same bytes: a
// 1280 x 720 camera frame at 8 bits (the depth the pen roads turn most), with
// 1 and 24-bit turns for comparison. The peers are memcpy into a ready block
// and memcpy into a block allocated per call, as the rotation allocates its own.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "engine/base/dib.h"
#include "engine/base/rotate.h"
#include "tools/render/render.h"

namespace base = lexiscope::base;
namespace ts = lexiscope::testsupport;

namespace {

constexpr int kFrameWidth = 1280;
constexpr int kFrameHeight = 720;

// A frame of rendered text at the given depth; released at exit.
base::BITMAPPTR& Frame(int bpp) {
    static base::BITMAPPTR frames[33];
    base::BITMAPPTR& f = frames[bpp];
    if (f.header == nullptr) {
        const std::string font = ts::FindFont("DejaVuSans.ttf");
        ts::GreyImage img(kFrameWidth, kFrameHeight, 255);
        if (!font.empty())
            for (int line = 0; line < 12; ++line)
                ts::DrawCoverage(img, ts::RenderTextCoverage("Lexiscope turns camera frames", font, 40), 20,
                                 10 + 58 * line, 0, 255);
        f = bpp == 1 ? ts::GreyToDib1(img) : bpp == 8 ? ts::GreyToDib8(img) : ts::GreyToDib24(img);
    }
    return f;
}

void SetBytes(benchmark::State& state, const base::BITMAPPTR& f) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * f.header->imageSize);
}

void BM_Memcpy(benchmark::State& state) {
    const base::BITMAPPTR& f = Frame(static_cast<int>(state.range(0)));
    const size_t size = f.header->imageSize;
    void* target = std::malloc(size);
    std::memset(target, 0, size);
    for (auto _ : state) {
        std::memcpy(target, f.bits, size);
        benchmark::DoNotOptimize(target);
        benchmark::ClobberMemory();
    }
    std::free(target);
    SetBytes(state, f);
}

void BM_MemcpyNewBlock(benchmark::State& state) {
    const base::BITMAPPTR& f = Frame(static_cast<int>(state.range(0)));
    const size_t size = f.header->imageSize;
    for (auto _ : state) {
        void* target = std::malloc(size + 40 + 1024);
        std::memcpy(target, f.bits, size);
        benchmark::DoNotOptimize(target);
        benchmark::ClobberMemory();
        std::free(target);
    }
    SetBytes(state, f);
}

void BM_RotateDib(benchmark::State& state) {
    base::BITMAPPTR& f = Frame(static_cast<int>(state.range(0)));
    const auto angle = static_cast<int16_t>(state.range(1));
    for (auto _ : state) {
        base::BITMAPPTR out;
        if (!base::RotateDib(&f, &out, angle)) state.SkipWithError("rotation failed");
        benchmark::DoNotOptimize(out.bits);
        base::FreeDib(&out);
    }
    SetBytes(state, f);
}

void BM_RotateBitmap(benchmark::State& state) {
    base::BITMAPPTR& f = Frame(static_cast<int>(state.range(0)));
    const auto angle = static_cast<int16_t>(state.range(1));
    for (auto _ : state) {
        base::BITMAPPTR out;
        if (base::RotateBitmap(&f, &out, angle) != 1) state.SkipWithError("rotation failed");
        benchmark::DoNotOptimize(out.bits);
        base::FreeDib(&out);
    }
    SetBytes(state, f);
}

}  // namespace

BENCHMARK(BM_Memcpy)->Arg(8)->Arg(1)->Arg(24)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyNewBlock)->Arg(8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RotateDib)
    ->Args({8, 90})
    ->Args({8, 270})
    ->Args({8, 180})
    ->Args({1, 90})
    ->Args({24, 90})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RotateBitmap)->Args({8, 90})->Args({8, 270})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
