// The phrase-at-point road timed end to end on rendered camera-pen stills:
// RecognizePhraseFromImageFile on a 1280 x 720 still (pen path, not
// interpolated) and on an 800 x 600 still (binarised at double size), and the
// same large still on the file path (no pen-mark removal, plain row band).
// The data folder is a temporary one holding a small English word list, so
// that every call runs through line finding, language loading and reading.
// The label shows the engine status of the last call (a line height, or -4
// while the recogniser has no trained models).
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/api/phrase_at_point.h"
#include "engine/base/dib.h"
#include "engine/base/engine_state.h"
#include "engine/base/image_files.h"
#include "engine/base/mode_mask.h"
#include "tools/render/render.h"

namespace {

using namespace lexiscope::api;
using namespace lexiscope::base;
namespace ts = lexiscope::testsupport;

constexpr int kPhraseUnits = 1530;
constexpr int kPenX = 640;
constexpr int kPenY = 580;

std::string Folder() {
    static const std::string dir = [] {
        std::string d = "/tmp/lexiscope_phrase_bench_" + std::to_string(getpid()) + "/";
        mkdir(d.c_str(), 0700);
        // Attributed word list: 31-entry header, the words, first indexes, masks.
        const std::string words = "thewordtranslate";  // "the", "word" (4), "translate" (9)
        std::vector<int32_t> header(31, 0);
        header[1] = 124;
        for (int n = 2; n <= 30; ++n) header[n] = n <= 3 ? 0 : (n <= 4 ? 3 : (n <= 9 ? 7 : 16));
        std::vector<int32_t> first(30, 0);
        for (int n = 1; n <= 30; ++n) first[n - 1] = n <= 3 ? 0 : (n <= 4 ? 1 : (n <= 9 ? 2 : 3));
        if (FILE* f = std::fopen((d + "dict_eng.dat").c_str(), "wb")) {
            std::fwrite(header.data(), 4, header.size(), f);
            std::fwrite(words.data(), 1, words.size(), f);
            std::fwrite(first.data(), 4, first.size(), f);
            const uint16_t masks[3] = {1, 1, 1};
            std::fwrite(masks, 2, 3, f);
            std::fclose(f);
        }
        return d;
    }();
    return dir;
}

// A grey still with lines of text whose last line holds a word at the pen
// point, and the pen's dark edge and body below it, written as a JPEG.
std::string Still(int width, int height, int pixels) {
    const std::string path = Folder() + "still_" + std::to_string(width) + ".jpg";
    const std::string font = ts::FindFont("DejaVuSans.ttf");
    ts::GreyImage still(width, height, 230);
    if (!font.empty()) {
        const char* lines[] = {"early in the morning the harbour", "woke slowly and the boats drifted",
                               "the reader can translate this word"};
        const int spacing = pixels * 3 / 2;
        const int penY = height * kPenY / 720;
        for (int i = 0; i < 3; ++i) {
            const ts::TextCoverage cov = ts::RenderTextCoverage(lines[i], font, pixels);
            ts::DrawCoverage(still, cov, width / 2 - cov.coverage.width / 2, penY - pixels + (i - 2) * spacing, 35, 230);
        }
        for (int y = penY + pixels; y < height; ++y)
            for (int x = 0; x < width; ++x) still.at(x, y) = static_cast<uint8_t>(y < penY + pixels + 8 ? 10 : 70);
    }
    ts::AddNoise(still, 4.0);
    BITMAPPTR dib = ts::GreyToDib8(still);
    WriteJpegFile(dib.header, path.c_str());
    std::free(dib.header);
    return path;
}

void RunRoad(benchmark::State& state, int width, int height, int pixels, ModeMask path) {
    const std::string file = Still(width, height, pixels);
    SetEngineDataDirectory(Folder().c_str());
    std::vector<uint16_t> buffer(kPhraseUnits);
    FirstWordRect first{};
    const int x = width * kPenX / 1280, y = height * kPenY / 720;
    int status = 0;
    for (auto _ : state) {
        status = RecognizePhraseFromImageFile(file.c_str(), 0, x, y, -2, 0, kLanguageEnglish | path, buffer.data(),
                                              kPhraseUnits, &first);
        benchmark::DoNotOptimize(status);
    }
    state.SetLabel("engine status " + std::to_string(status));
}

void BM_PenStill1280(benchmark::State& state) { RunRoad(state, 1280, 720, 44, kModePenCamera); }
void BM_PenStill800Interpolated(benchmark::State& state) { RunRoad(state, 800, 600, 30, kModePenCamera); }
void BM_FileStill1280(benchmark::State& state) { RunRoad(state, 1280, 720, 44, 0); }

BENCHMARK(BM_PenStill1280)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PenStill800Interpolated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileStill1280)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
