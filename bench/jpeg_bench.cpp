// Decoding a 1280 x 720 camera still to 8-bit grey: the engine's ReadJpegImage
// against libjpeg-turbo's own grey decode measured in the same run, both as
// the equivalent in-process libjpeg loop (what "djpeg -grayscale" does, minus
// writing its output) and as the djpeg program itself, started once per
// iteration. The engine should stay within 1.2x of the in-process loop.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "engine/base/dib.h"
#include "engine/base/image_files.h"
#include "tools/render/render.h"

// POSIX leaves this declaration to the program. It is passed on so that djpeg starts with the same
// environment.
extern char** environ;

namespace {

using namespace lexiscope::base;
namespace ts = lexiscope::testsupport;

// One decode yields 1280 x 720 = 921,600 pixels, the item count that the benchmarks below report
// per iteration.
constexpr int kStillWidth = 1280;
constexpr int kStillHeight = 720;
constexpr int kTextPixels = 44;
constexpr int kLineSpacing = 66;
constexpr const char* kDjpeg = "/usr/bin/djpeg";

// A text still like the pen's, written once per process with the engine's encoder.
const std::string& StillPath() {
    // Runs once, on the first call from any benchmark. The process id in the file name keeps
    // benchmark processes running at the same time from overwriting each other's still.
    static const std::string path = [] {
        const std::string font = ts::FindFont("DejaVuSerif.ttf");
        ts::GreyImage still(kStillWidth, kStillHeight, 190);
        const char* lines[] = {"Early in the morning the old harbour", "woke slowly, and the fishing boats",
                               "drifted out past the lighthouse while", "gulls circled above the quiet water.",
                               "the reader can translate this word"};
        // With a spacing of 66 the five lines sit at 260, 326, 392, 458 and 524, all inside the
        // 720 rows.
        int y = 260;
        for (const char* line : lines) {
            // Without the font the still is only grey background with noise, but it keeps its size
            // and can still be decoded.
            if (!font.empty()) {
                const ts::TextCoverage text = ts::RenderTextCoverage(line, font, kTextPixels);
                // Subtracting the baseline offset turns y, the line's baseline, into the top row
                // that the drawing starts from.
                ts::DrawCoverage(still, text, 200, y - text.baseline, 40, 190);
            }
            y += kLineSpacing;
        }
        // Blur comes first so that the noise stays sharp from pixel to pixel. In the other order
        // the blur would smooth the noise away.
        still = ts::Blur(still, 1);
        ts::AddNoise(still, 3.5);
        BITMAPPTR rec = ts::GreyToDib8(still);
        const std::string out = "/tmp/lexiscope_jpeg_bench_" + std::to_string(getpid()) + ".jpg";
        if (!WriteJpegFile(rec.header, out.c_str())) std::fprintf(stderr, "jpeg_bench: cannot write %s\n", out.c_str());
        FreeDib(&rec);
        std::atexit([] { std::remove(StillPath().c_str()); });
        return out;
    }();
    return path;
}

void BM_EngineReadJpegFileGrey(benchmark::State& state) {
    // Fetched before the loop, so that rendering and encoding the still are not timed.
    const std::string& path = StillPath();
    for (auto _ : state) {
        // The image lives for one iteration, so creating and destroying it are both part of the
        // time.
        const DibImage image = ReadJpegImage(path.c_str());
        if (!image) {
            state.SkipWithError("ReadJpegImage failed");
            break;
        }
        benchmark::DoNotOptimize(image.Record().bits);
    }
    state.SetItemsProcessed(state.iterations() * kStillWidth * kStillHeight);
}
BENCHMARK(BM_EngineReadJpegFileGrey)->Unit(benchmark::kMillisecond);

// libjpeg-turbo's own grey decode of the same file into one image buffer.
void BM_LibjpegGreyDecodeLoop(benchmark::State& state) {
    const std::string& path = StillPath();
    // Kept outside the loop. Only the first iteration allocates, since later ones resize to the
    // same size.
    std::vector<uint8_t> pixels;
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) {
            state.SkipWithError("cannot open the still");
            break;
        }
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr jerr;
        // The error handler must be in place before the decompressor is created, because creation
        // already reports its errors through it.
        cinfo.err = jpeg_std_error(&jerr);
        jpeg_create_decompress(&cinfo);
        jpeg_stdio_src(&cinfo, file);
        jpeg_read_header(&cinfo, TRUE);
        // Must stand between reading the header, which sets a default colour space, and starting
        // the decompressor, which fixes the output format. For a YCbCr file, grey output is the
        // luma channel alone, so no colour conversion is needed.
        cinfo.out_color_space = JCS_GRAYSCALE;
        jpeg_start_decompress(&cinfo);
        pixels.resize(size_t(cinfo.output_width) * cinfo.output_height);
        while (cinfo.output_scanline < cinfo.output_height) {
            // Each call advances output_scanline, so the row pointer is worked out anew. Rows lie
            // one after another at one byte per pixel: row 2 of a 1280-wide image starts at byte
            // 2560.
            JSAMPROW row = pixels.data() + size_t(cinfo.output_scanline) * cinfo.output_width;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kStillWidth * kStillHeight);
}
BENCHMARK(BM_LibjpegGreyDecodeLoop)->Unit(benchmark::kMillisecond);

// The djpeg program itself, one process per iteration (includes process start).
void BM_DjpegGrayscaleProcess(benchmark::State& state) {
    const std::string& path = StillPath();
    // Tested before the loop, so a machine without the program skips this benchmark and still runs
    // the others.
    if (access(kDjpeg, X_OK) != 0) {
        state.SkipWithError("djpeg is not installed (libjpeg-turbo-progs)");
        return;
    }
    for (auto _ : state) {
        const char* argv[] = {kDjpeg, "-grayscale", "-outfile", "/dev/null", path.c_str(), nullptr};
        pid_t pid = 0;
        // posix_spawn returns an error number directly, with 0 for success. The cast only fits its
        // parameter type, as the argument strings are not modified.
        if (posix_spawn(&pid, kDjpeg, nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
            state.SkipWithError("cannot start djpeg");
            break;
        }
        int status = 0;
        // Waiting inside the loop makes each iteration last until the decode has finished, and
        // reaps the child so that no zombies pile up.
        waitpid(pid, &status, 0);
        // A child ended by a signal counts as failed too, since its exit status means something
        // only after a normal exit.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("djpeg failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kStillWidth * kStillHeight);
}
BENCHMARK(BM_DjpegGrayscaleProcess)->Unit(benchmark::kMillisecond);

// Engine decode from memory, for comparison with the file road.
void BM_EngineReadJpegMemoryGrey(benchmark::State& state) {
    std::vector<uint8_t> bytes;
    // The file is read whole before the loop, which leaves file access out of the time. If it
    // cannot be opened, the decoder gets a length of 0.
    if (FILE* f = std::fopen(StillPath().c_str(), "rb")) {
        uint8_t buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
        std::fclose(f);
    }
    for (auto _ : state) {
        const DibImage image = ReadJpegImageMemory(bytes.data(), bytes.size());
        if (!image) {
            state.SkipWithError("ReadJpegImageMemory failed");
            break;
        }
        benchmark::DoNotOptimize(image.Record().bits);
    }
    state.SetItemsProcessed(state.iterations() * kStillWidth * kStillHeight);
}
BENCHMARK(BM_EngineReadJpegMemoryGrey)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
