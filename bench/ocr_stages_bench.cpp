// Where the time of one word-at-a-point query goes: the stages of the point
// road (file -> window -> binarise -> lines -> recognition and word) called one
// by one through the engine's own functions, each timed, on a camera-pen JPEG
// and a screenshot BMP; the whole road through RecognizePhraseFromImageFile is
// timed in the same run for comparison.
//
//   PenRoad        decode (the window's rows), window (its rows in place, or cut), binarise (normal size below 1024 px
//                  sides, else as is), pen-mark removal, lines, pen line
//                  pick, model load, recognition and word, model unload
//   ScreenRoad     decode (the window's rows), window (in place or cut), interpolation decision (binarises and,
//                  when the text is large enough, finds the lines), doubled
//                  binarisation when decided, letter gaps kept, lines,
//                  near-point line pick,
//                  model load, recognition and word, model unload
//   Report         median and 90th percentile of every stage over the runs,
//                  with the median thread CPU time beside them; then the
//                  first query of a fresh process (a child forked before any
//                  query ran, as one `lexiscope ocr` process meets it: memory
//                  new from the system, models and word lists not yet read),
//                  each stage's wall time and the page faults it took
//   Digest         with --digest MANIFEST: for every query of a point-set
//                  manifest (its language when it names one), one line of
//                  hashes of what each stage made: the window binarised at
//                  normal and at double size, the pen-marked image, the line
//                  boxes, the word by stages and the entry point's whole answer;
//                  two runs' outputs compare with diff
//
// Notes:
//  1. The stages repeat what RecognizePhraseInDib does for a horizontal
//     English query; the word each road finds is printed so that a stage
//     road that drifts from the engine's shows at once.
//  2. Recognition and the word at the point are one call
//     (PickEuropeanPhraseAtPoint): the line's glyphs are recognised and the
//     word picked in one pass, so they are one row.
//  3. Peak memory of the whole process: bench/ocr_process_bench.py. The
//     first-query columns are one run each: read them for where the faults
//     go, and compare their times only across several runs of the bench.
//  4. The stages run one after the other here; the screen road's entry
//     point reads the window at double size on a second thread while it
//     decides (binarises and measures at normal size), so its wall time lies
//     below the sum of the stages by up to the shorter of the two, and its
//     CPU column counts the calling thread only.
//
// Usage: ocr_stages_bench [--pen FILE X,Y] [--screen FILE X,Y] [--runs N] [--data DIR]
//        ocr_stages_bench --digest MANIFEST [--data DIR]
//        (defaults: the first 1280x720 pen still and 1280x800 screenshot of
//        build/point_set, 30 runs)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "engine/api/line_phrase.h"
#include "engine/api/phrase_at_point.h"
#include "engine/api/resources.h"
#include "engine/base/dib.h"
#include "engine/base/dib_image.h"
#include "engine/base/engine_state.h"
#include "engine/base/file_map.h"
#include "engine/base/image_files.h"
#include "engine/base/languages.h"
#include "engine/base/phrase_buffer.h"
#include "engine/base/rotate.h"
#include "engine/image/binarize.h"
#include "engine/image/letter_gaps.h"
#include "engine/image/pen_mark.h"
#include "engine/layout/layout_tree.h"
#include "engine/layout/text_lines.h"

namespace {

namespace api = lexiscope::api;
namespace base = lexiscope::base;
namespace image = lexiscope::image;
namespace layout = lexiscope::layout;

constexpr int kEnglish = base::kLanguageEnglish;
constexpr int kHorizontal = 16;  // direction code of horizontal text
constexpr int32_t kPhraseUnits = 1530;
constexpr int kDefaultRuns = 30;

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Block {
    void* block = nullptr;
    Block() = default;
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block() { std::free(block); }
    void Reset(void* b) {
        std::free(block);
        block = b;
    }
};

// CPU time of this thread in milliseconds: steadier than wall time on a busy machine.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// Minor and major page faults this thread has taken.
long ThreadFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

struct StageTime {
    const char* name;
    double ms;     // wall
    double cpuMs;  // thread CPU
    long faults;   // page faults of this thread
};

// Stage timings of one run, in road order.
using Stages = std::vector<StageTime>;

class StageClock {
public:
    explicit StageClock(Stages* stages)
        : stages_(stages), last_(Clock::now()), lastCpu_(ThreadCpuMs()), lastFaults_(ThreadFaults()) {}
    void Mark(const char* name) {
        const Clock::time_point now = Clock::now();
        const double cpu = ThreadCpuMs();
        const long faults = ThreadFaults();
        stages_->push_back(StageTime{name, Ms(last_, now), cpu - lastCpu_, faults - lastFaults_});
        last_ = now;
        lastCpu_ = cpu;
        lastFaults_ = faults;
    }

private:
    Stages* stages_;
    Clock::time_point last_;
    double lastCpu_;
    long lastFaults_;
};

std::string WordOf(const uint16_t* buffer) {
    base::PhraseBufferReader reader(buffer, kPhraseUnits);
    base::PhraseRecordView record{};
    std::string out;
    if (!reader.Next(&record)) return out;
    for (int32_t i = 0; i < record.length; ++i) out += record.text[i] < 0x80 ? char(record.text[i]) : '?';
    return out;
}

// A binarisation's work area kept for the line finder's byte map, as the
// screen road keeps the doubled reading's.
struct KeptWork {
    Block work;
    size_t bytes = 0;
    layout::LineMapScratch Scratch() const { return layout::LineMapScratch{work.block, bytes}; }
};

// Binarises all of rows into out (doubled when enlarge); false on failure.
// keep (when given) gets the work area.
bool Binarize(int32_t width, int32_t height, int bpp, const uint8_t* rows, bool enlarge, base::ModeMask mode,
              base::DibImage& out, const image::EnlargedGreyTap& tap = image::EnlargedGreyTap{},
              KeptWork* keep = nullptr) {
    const int factor = enlarge ? 2 : 1;
    if (!base::CreateDib(out.Mutable(), width * factor, height * factor, 1, base::kEngineResolution, base::kEngineResolution))
        return false;
    const image::ClipPoint lo{0, 0}, hi{width - 1, height - 1};
    const int64_t need = image::BinarizationWorkSize(lo, hi, enlarge);
    const int query = image::BinarizeImageBuffer(width, height, bpp, rows, out.Mutable(), nullptr, lo, hi, enlarge,
                                                 base::ModePathBits(mode));
    if (need <= 0 || query <= 0) return false;
    KeptWork local;
    KeptWork& kept = keep != nullptr ? *keep : local;
    kept.bytes = size_t(std::max<int64_t>(need, query));
    kept.work.Reset(std::malloc(kept.bytes));
    if (kept.work.block == nullptr) return false;
    return image::BinarizeImageBufferWithTap(width, height, bpp, rows, out.Mutable(),
                                             static_cast<uint8_t*>(kept.work.block), lo, hi, enlarge,
                                             base::ModePathBits(mode), tap) >= 0;
}

// Finds the lines of bin into tree (zero pages, as the point roads map it),
// the byte map into scratch when it is large enough; boxes (when given) gets
// the line boxes.
bool FindLines(const base::BITMAPPTR& bin, int language, base::ZeroPages& tree,
               std::vector<layout::LineRect>* boxes = nullptr, layout::LineMapScratch scratch = {}) {
    layout::LineRect rects[api::kMaxLineRects];
    int lines = 0;
    const int size = layout::GetLine_Skew(bin, nullptr, kHorizontal, &lines, rects, api::kMaxLineRects, uint16_t(language));
    if (size <= 0) return false;
    if (!tree.Reset(size_t(size))) return false;
    if (layout::GetLine_Skew(bin, static_cast<layout::LayoutTree*>(tree.get()), kHorizontal, &lines, rects,
                             api::kMaxLineRects, uint16_t(language), scratch) < 0)
        return false;
    if (boxes != nullptr) boxes->assign(rects, rects + std::clamp(lines, 0, api::kMaxLineRects));
    return true;
}

// FNV-1a over bytes, continuing from h.
uint64_t Fnv(uint64_t h, const void* bytes, size_t n) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}
constexpr uint64_t kFnvStart = 14695981039346656037ull;

// Hash of a 1-bit image: its size and the bits inside its width (row padding left out).
uint64_t ImageHash(const base::BITMAPPTR& image) {
    const int w = image.header->width, h = image.header->height;
    uint64_t hash = Fnv(Fnv(kFnvStart, &w, sizeof w), &h, sizeof h);
    const int64_t stride = base::DibRowStride(w, 1);
    const int whole = w / 8, rest = w % 8;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = image.bits + y * stride;
        hash = Fnv(hash, row, size_t(whole));
        if (rest != 0) {
            const uint8_t last = uint8_t(row[whole] & uint8_t(0xFF00 >> rest));
            hash = Fnv(hash, &last, 1);
        }
    }
    return hash;
}

// What each stage of one query made, hashed (see Digest in the header).
struct Digest {
    uint64_t normal = 0, doubled = 0, marked = 0, lines = 0, word = 0, entry = 0, read = 0;
    int decision = 0;
};

// The point of a query and the rows of its window (the band the road reads).
struct BandQuery {
    int x, y;
    base::ModeMask mode;
};

base::RecordRowSpan BandRows(int32_t width, int32_t height, const void* context) {
    const auto& q = *static_cast<const BandQuery*>(context);
    if (q.x < 0 || q.y < 0 || q.x >= width || q.y >= height) return base::RecordRowSpan{};
    const api::PhraseWindowResult window = api::PhraseWindow(width, height, 0, q.x, q.y, q.mode);
    return base::RecordRowSpan{std::clamp<int>(window.window.bottom, 0, height - 1),
                               std::clamp<int>(window.window.top, 0, height - 1)};
}

// One query through the stages; false when a stage fails. word gets the answer.
bool RunRoad(const std::string& path, bool pen, int language, int x, int y, Stages* stages, std::string* word,
             Digest* digest = nullptr) {
    const base::ModeMask mode = (pen ? base::kModePenCamera : base::kModeScreenshot) | base::ModeMask(language);
    StageClock clock(stages);

    // Decode: as the entry point reads a file for a band of rows, only the
    // rows of the window around the point are read (BMP) or fully decoded (JPEG).
    const BandQuery query{x, y, mode};
    base::DibImage image;
    if (api::ImageFileKindOf(path.c_str()) == api::ImageFileKind::kBmp) {
        // The screen road reads a colour window's rows as grey.
        int status = base::kBmpReadOk;
        image = pen ? base::ReadBmpImageRows(path.c_str(), &BandRows, &query, &status)
                    : base::ReadBmpImageRowsAsGrey(path.c_str(), &BandRows, &query, &status);
    } else {
        base::JpegProblem problem = base::JpegProblem::kNone;
        image = base::ReadJpegImageRows(path.c_str(), &BandRows, &query, &problem);
    }
    if (!image) return false;
    const base::BITMAPPTR source = image.Record();
    clock.Mark("decode");

    // Window: the band around the point, cut and converted.
    const int W = source.header->width, H = source.header->height;
    if (x < 0 || y < 0 || x >= W || y >= H) return false;
    api::PhraseWindowResult window = api::PhraseWindow(W, H, 0, x, y, mode);
    base::Rect16& w = window.window;
    auto clampEdge = [](int16_t& v, int limit) { v = int16_t(std::clamp<int>(v, 0, limit - 1)); };
    clampEdge(w.left, W);
    clampEdge(w.right, W);
    clampEdge(w.top, H);
    clampEdge(w.bottom, H);
    // As the entry point: the screen road's colour window is made grey once;
    // any other unturned band of whole unpadded rows is read where it lies,
    // any other window is cut out and turned.
    const int depth = source.header->bitsPerPixel;
    const bool greyWindow = !pen && (depth == 24 || depth == 32);
    const bool inPlace = !greyWindow && w.left == 0 && w.right == W - 1 && (depth == 8 || depth == 24 || depth == 32) &&
                         base::DibRowStride(W, depth) * 8 == int64_t{W} * depth;
    base::DibImage copy, turned;
    struct RowsView {
        int32_t width, height;
        int bitsPerPixel;
    } h{W, w.top - w.bottom + 1, depth};
    const uint8_t* rows = source.bits + int64_t{w.bottom} * base::DibRowStride(W, depth);
    if (!inPlace) {
        base::BITMAPPTR from = source;
        if (greyWindow ? base::CropDibToGrey(&from, copy.Mutable(), w, 0, 1) != 1
                       : base::CropDibConvert(&from, copy.Mutable(), w, 0, 1) != 1)
            return false;
        if (greyWindow) {
            turned = std::move(copy);
        } else if (!base::RotateDib(copy.Mutable(), turned.Mutable(), 0)) {
            return false;
        }
        const base::DibHeader& t = *turned.Record().header;
        h = RowsView{t.width, t.height, t.bitsPerPixel};
        rows = turned.Record().bits;
    }
    clock.Mark("window");

    if (digest != nullptr) {
        // Both binarisations of the window, whichever the road takes.
        base::DibImage normal, doubled;
        if (!Binarize(h.width, h.height, h.bitsPerPixel, rows, false, mode, normal) ||
            !Binarize(h.width, h.height, h.bitsPerPixel, rows, true, mode, doubled))
            return false;
        digest->normal = ImageHash(normal.Record());
        digest->doubled = ImageHash(doubled.Record());
    }
    std::vector<layout::LineRect> boxes;
    auto hashWord = [&](const std::vector<uint16_t>& buffer) {
        if (digest == nullptr) return;
        digest->lines = Fnv(kFnvStart, boxes.data(), boxes.size() * sizeof(layout::LineRect));
        digest->word = Fnv(kFnvStart, buffer.data(), buffer.size() * sizeof(uint16_t));
    };
    int px = window.x, py = window.y;
    int interpolation = 0;
    base::DibImage bin;
    Block measured;            // the lines found when the size was decided
    base::ZeroPages linesTree;  // else the lines found here
    auto treeOf = [&]() {
        return static_cast<layout::LayoutTree*>(measured.block != nullptr ? measured.block : linesTree.get());
    };
    // Both roads end alike: the models, the phrase at the point on the picked
    // line, the word and its hash.
    auto recogniseLine = [&](int line) {
        if (line < 0) return false;
        if (api::LoadLanguageEngines(mode) == 0) return false;
        clock.Mark("models");
        std::vector<uint16_t> buffer(kPhraseUnits, 0);
        base::FirstWordRect first{};
        const int rc = api::PickEuropeanPhraseAtPoint(
            treeOf(), line,
            api::PointRequest{0, px, py, api::kNearPointX2, mode, buffer.data(), kPhraseUnits, &first}, interpolation,
            bin.Record());
        clock.Mark("recognition+word");
        api::UnloadLanguageEngines();
        clock.Mark("unload");
        *word = rc >= 0 ? WordOf(buffer.data()) : std::string();
        hashWord(buffer);
        return true;
    };
    if (pen) {
        interpolation = std::max(W, H) < api::kInterpolateBelowSide ? 1 : 0;
        if (interpolation > 0) {
            px *= 2;
            py *= 2;
        }
        if (!Binarize(h.width, h.height, h.bitsPerPixel, rows, interpolation > 0, mode, bin)) return false;
        clock.Mark("binarise");
        image::PenMarkRect mark{-1, 0, 0, 0};
        image::RemovePenMark(bin.Mutable(), mode, &mark);
        clock.Mark("pen mark");
        if (digest != nullptr) digest->marked = Fnv(ImageHash(bin.Record()), &mark, sizeof mark);
        if (!FindLines(bin.Record(), language, linesTree, &boxes)) return false;
        clock.Mark("lines");
        const int line = api::PickPenLineAtPoint(treeOf(), kHorizontal, px, py, mode, bin.Record(), mark);
        clock.Mark("line pick");
        return recogniseLine(line);
    }

    layout::LayoutTree* measuredTree = nullptr;
    const int decision = api::DecideInterpolationAtPoint(h.width, h.height, h.bitsPerPixel, rows,
                                                         image::ClipPoint{0, 0},
                                                         image::ClipPoint{h.width - 1, h.height - 1}, mode, bin.Mutable(),
                                                         &measuredTree);
    if (decision < 0) return false;
    if (digest != nullptr) digest->decision = decision;
    if (decision == 0) {
        measured.Reset(measuredTree);
        interpolation = -1;
    }
    clock.Mark("decide+binarise");
    // The doubled binarisation marks the letter gaps on its own doubled grey
    // as it goes; they are cleared from its result after it.
    image::LetterGapValleys valleys;
    bool keepGaps = false;
    KeptWork doubledWork;
    if (decision != 0) {
        px *= 2;
        py *= 2;
        interpolation = decision;
        keepGaps = valleys.Reserve(2 * h.width, 2 * h.height);
        if (!Binarize(h.width, h.height, h.bitsPerPixel, rows, true, mode, bin,
                      keepGaps ? valleys.Tap() : image::EnlargedGreyTap{}, &doubledWork))
            return false;
    }
    clock.Mark("binarise x2");
    if (keepGaps) (void)valleys.Clear(bin.Mutable());
    clock.Mark("letter gaps");
    if (digest != nullptr) digest->read = ImageHash(bin.Record());
    if (measured.block == nullptr && !FindLines(bin.Record(), language, linesTree, &boxes, doubledWork.Scratch()))
        return false;
    doubledWork.work.Reset(nullptr);
    if (digest != nullptr && decision == 0) {
        // The measured tree came with the decision: its boxes are found again for the hash.
        base::ZeroPages again;
        if (!FindLines(bin.Record(), language, again, &boxes)) return false;
    }
    clock.Mark("lines");
    const int line = api::FindLineNearPoint(treeOf(), px, py, bin.Record());
    clock.Mark("line pick");
    return recogniseLine(line);
}

// The whole road through the engine's entry point; cpuMs gets its thread CPU time.
double WholeRoad(const std::string& path, bool pen, int language, int x, int y, std::string* word, double* cpuMs,
                 uint64_t* answerHash = nullptr) {
    std::vector<uint16_t> buffer(kPhraseUnits, 0);
    buffer[0] = base::kPhraseBufferEnd;
    base::FirstWordRect first{};
    const double cpuStart = ThreadCpuMs();
    const Clock::time_point start = Clock::now();
    const int rc = api::RecognizePhraseFromImageFile(path.c_str(), 0, x, y, api::kNearPointX2, 0,
                                                     (pen ? base::kModePenCamera : base::kModeScreenshot) |
                                                         base::ModeMask(language),
                                                     buffer.data(), kPhraseUnits, &first);
    const double ms = Ms(start, Clock::now());
    *cpuMs = ThreadCpuMs() - cpuStart;
    if (answerHash != nullptr) {
        *answerHash = Fnv(Fnv(Fnv(kFnvStart, &rc, sizeof rc), buffer.data(), buffer.size() * sizeof(uint16_t)), &first,
                          sizeof first);
    }
    *word = rc >= 0 ? WordOf(buffer.data()) : std::string();
    return ms;
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t rank = size_t(std::ceil(fraction * double(values.size())));
    rank = std::clamp<size_t>(rank, 1, values.size());
    return values[rank - 1];
}

// The first query of a fresh process, run in a child forked before any query
// ran here: each stage's wall time and page faults (stages), then the whole road
// through the entry point in a second child (whole: its wall time, and the page
// faults of all its threads in faults). False when a child fails.
struct ColdRun {
    Stages stages;
    double wholeMs = 0;
    long wholeFaults = 0;
};

long ProcessFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Runs work in a forked child and reads back what it writes to the pipe
// (count records of T); false when the child fails.
template <class T, class Work>
bool InChild(std::vector<T>* out, Work work) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        close(fds[0]);
        std::vector<T> records;
        const bool ok = work(&records);
        const size_t count = ok ? records.size() : 0;
        bool written = write(fds[1], &count, sizeof count) == ssize_t(sizeof count);
        if (written && count > 0)
            written = write(fds[1], records.data(), count * sizeof(T)) == ssize_t(count * sizeof(T));
        _exit(ok && written ? 0 : 1);
    }
    close(fds[1]);
    size_t count = 0;
    bool ok = read(fds[0], &count, sizeof count) == ssize_t(sizeof count) && count > 0 && count < 1000;
    if (ok) {
        out->resize(count);
        size_t got = 0;
        const size_t want = count * sizeof(T);
        while (got < want) {
            const ssize_t n = read(fds[0], reinterpret_cast<char*>(out->data()) + got, want - got);
            if (n <= 0) break;
            got += size_t(n);
        }
        ok = got == want;
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool RunCold(const std::string& path, bool pen, int x, int y, ColdRun* cold) {
    // Stage names are literals of this program: the child's pointers hold in the parent.
    const bool stagesOk = InChild<StageTime>(&cold->stages, [&](std::vector<StageTime>* records) {
        std::string word;
        return RunRoad(path, pen, kEnglish, x, y, records, &word);
    });
    struct Whole {
        double ms;
        long faults;
    };
    std::vector<Whole> whole;
    const bool wholeOk = InChild<Whole>(&whole, [&](std::vector<Whole>* records) {
        std::string word;
        double cpu = 0;
        const long before = ProcessFaults();
        const double ms = WholeRoad(path, pen, kEnglish, x, y, &word, &cpu);
        records->push_back(Whole{ms, ProcessFaults() - before});
        return true;
    });
    if (!stagesOk || !wholeOk) return false;
    cold->wholeMs = whole[0].ms;
    cold->wholeFaults = whole[0].faults;
    return true;
}

bool Report(const char* title, const std::string& path, bool pen, int x, int y, int runs, const ColdRun& cold) {
    std::vector<std::string> order;
    std::map<std::string, std::vector<double>> times, cpuTimes;
    std::vector<double> totals, cpuTotals, whole, wholeCpu;
    std::string stageWord, wholeWord;
    for (int r = 0; r < runs; ++r) {
        Stages stages;
        if (!RunRoad(path, pen, kEnglish, x, y, &stages, &stageWord)) {
            std::fprintf(stderr, "ocr_stages_bench: a stage failed on %s\n", path.c_str());
            return false;
        }
        double total = 0, cpuTotal = 0;
        for (const StageTime& t : stages) {
            if (times.find(t.name) == times.end()) order.push_back(t.name);
            times[t.name].push_back(t.ms);
            cpuTimes[t.name].push_back(t.cpuMs);
            total += t.ms;
            cpuTotal += t.cpuMs;
        }
        totals.push_back(total);
        cpuTotals.push_back(cpuTotal);
        double cpu = 0;
        whole.push_back(WholeRoad(path, pen, kEnglish, x, y, &wholeWord, &cpu));
        wholeCpu.push_back(cpu);
    }
    std::printf("\n%s: %s at %d,%d (%d runs); word by stages \"%s\", by the entry point \"%s\"\n", title, path.c_str(),
                x, y, runs, stageWord.c_str(), wholeWord.c_str());
    std::printf("  %-18s %10s %9s %11s %12s %12s\n", "stage", "median ms", "p90 ms", "median cpu", "first ms",
                "first faults");
    // The cold columns: the stage of the same name in the fresh process's query.
    auto coldOf = [&](const std::string& name, double* ms, long* faults) {
        for (const StageTime& t : cold.stages)
            if (name == t.name) {
                *ms = t.ms;
                *faults = t.faults;
                return;
            }
    };
    auto row = [](const char* name, const std::vector<double>& wall, const std::vector<double>& cpu, double coldMs,
                  long coldFaults) {
        std::printf("  %-18s %10.3f %9.3f %11.3f %12.3f %12ld\n", name, Percentile(wall, 0.5), Percentile(wall, 0.9),
                    Percentile(cpu, 0.5), coldMs, coldFaults);
    };
    double coldTotal = 0;
    long coldFaultTotal = 0;
    for (const std::string& name : order) {
        double ms = 0;
        long faults = 0;
        coldOf(name, &ms, &faults);
        coldTotal += ms;
        coldFaultTotal += faults;
        row(name.c_str(), times[name], cpuTimes[name], ms, faults);
    }
    row("sum of stages", totals, cpuTotals, coldTotal, coldFaultTotal);
    row("entry point", whole, wholeCpu, cold.wholeMs, cold.wholeFaults);
    return true;
}

bool ParsePoint(const char* text, int* x, int* y) {
    char* end = nullptr;
    const long a = std::strtol(text, &end, 10);
    if (end == text || *end != ',') return false;
    const char* second = end + 1;
    const long b = std::strtol(second, &end, 10);
    if (end == second || *end != '\0' || a < 0 || b < 0 || a > 32767 || b > 32767) return false;
    *x = int(a);
    *y = int(b);
    return true;
}

// Width and height of an image file (0, 0 when it cannot be read).
std::pair<int, int> ImageSize(const std::string& path) {
    std::pair<int, int> size{0, 0};
    const base::DibImage image = api::ImageFileKindOf(path.c_str()) == api::ImageFileKind::kBmp
                                     ? base::ReadBmpImage(path.c_str())
                                     : base::ReadJpegImage(path.c_str());
    if (image) size = {image.Width(), image.Height()};
    return size;
}

// The first image of the source and size in the point set's manifest.
bool FirstOfSource(const std::string& manifest, const char* source, std::pair<int, int> wanted, std::string* path,
                   int* x, int* y) {
    FILE* f = std::fopen(manifest.c_str(), "r");
    if (f == nullptr) return false;
    const size_t slash = manifest.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : manifest.substr(0, slash);
    char line[1024];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f) != nullptr) {
        char file[512], kind[16];
        if (line[0] == '#' || std::sscanf(line, "%511s %15s %d %d", file, kind, x, y) != 4) continue;
        if (std::strcmp(kind, source) == 0 && ImageSize(folder + "/" + file) == wanted) {
            *path = folder + "/" + file;
            found = true;
        }
    }
    std::fclose(f);
    return found;
}

// The languages a manifest's ninth column may name, with the engine's numbers.
struct LanguageName {
    const char* name;
    int language;
};
constexpr LanguageName kLanguageNames[] = {
    {"English", base::kLanguageEnglish},   {"French", base::kLanguageFrench},   {"German", base::kLanguageGerman},
    {"Spanish", base::kLanguageSpanish},   {"Italian", base::kLanguageItalian}, {"Russian", base::kLanguageRussian},
    {"Greek", base::kLanguageGreek},       {"Polish", base::kLanguagePolish},   {"Czech", base::kLanguageCzech},
    {"Hungarian", base::kLanguageHungarian}, {"Turkish", base::kLanguageTurkish},
};

// One line of stage hashes per query of the manifest; false when it cannot be read.
bool DigestManifest(const std::string& manifest) {
    FILE* f = std::fopen(manifest.c_str(), "r");
    if (f == nullptr) return false;
    const size_t slash = manifest.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : manifest.substr(0, slash);
    char line[2048];
    int queries = 0, failed = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (line[0] == '#') continue;
        std::vector<std::string> fields;
        std::string field;
        for (const char* c = line; *c != 0 && *c != '\n'; ++c) {
            if (*c == '\t') {
                fields.push_back(field);
                field.clear();
            } else {
                field += *c;
            }
        }
        fields.push_back(field);
        if (fields.size() < 5) continue;
        int language = base::kLanguageEnglish;
        if (fields.size() >= 9) {
            language = -1;
            for (const LanguageName& l : kLanguageNames)
                if (fields[8] == l.name) language = l.language;
            if (language < 0) {
                std::fprintf(stderr, "ocr_stages_bench: unknown language %s\n", fields[8].c_str());
                std::fclose(f);
                return false;
            }
        }
        const bool pen = fields[1] == "pen";
        const int x = std::atoi(fields[2].c_str()), y = std::atoi(fields[3].c_str());
        const std::string path = folder + "/" + fields[0];
        Stages stages;
        std::string stageWord, wholeWord;
        Digest d;
        const bool ok = RunRoad(path, pen, language, x, y, &stages, &stageWord, &d);
        double cpu = 0;
        WholeRoad(path, pen, language, x, y, &wholeWord, &cpu, &d.entry);
        ++queries;
        if (!ok) ++failed;
        std::printf("%s %s %d %016llx %016llx %016llx %016llx %016llx %016llx %016llx\n", fields[0].c_str(),
                    ok ? "ok" : "failed", d.decision, (unsigned long long)d.normal, (unsigned long long)d.doubled,
                    (unsigned long long)d.marked, (unsigned long long)d.lines, (unsigned long long)d.word,
                    (unsigned long long)d.entry, (unsigned long long)d.read);
    }
    std::fclose(f);
    std::fflush(stdout);  // the hash lines before the summary
    std::fprintf(stderr, "ocr_stages_bench: %d queries hashed (%d with a failed stage)\n", queries, failed);
    return true;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: ocr_stages_bench [--pen FILE X,Y] [--screen FILE X,Y] [--runs N] [--data DIR]\n"
                 "       ocr_stages_bench --digest MANIFEST [--data DIR]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string pen, screen, data, digest;
#ifdef LEXISCOPE_DEFAULT_DATA_DIR
    data = LEXISCOPE_DEFAULT_DATA_DIR;
#endif
    int penX = 0, penY = 0, screenX = 0, screenY = 0, runs = kDefaultRuns;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--pen" || arg == "--screen") && i + 2 < argc) {
            const bool isPen = arg == "--pen";
            (isPen ? pen : screen) = argv[i + 1];
            if (!ParsePoint(argv[i + 2], isPen ? &penX : &screenX, isPen ? &penY : &screenY)) return Usage();
            i += 2;
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
            if (runs < 1 || runs > 100000) return Usage();
        } else if (arg == "--data" && i + 1 < argc) {
            data = argv[++i];
        } else if (arg == "--digest" && i + 1 < argc) {
            digest = argv[++i];
        } else {
            return Usage();
        }
    }
    if (!digest.empty()) {
        if (!base::SetEngineDataDirectory(data.c_str())) return 1;
        if (DigestManifest(digest)) return 0;
        std::fprintf(stderr, "ocr_stages_bench: cannot read %s\n", digest.c_str());
        return 1;
    }
    const std::string manifest = "build/point_set/manifest.txt";
    if (pen.empty() && !FirstOfSource(manifest, "pen", {1280, 720}, &pen, &penX, &penY)) {
        std::fprintf(stderr, "ocr_stages_bench: no pen still (make the point set or pass --pen)\n");
        return 1;
    }
    if (screen.empty() && !FirstOfSource(manifest, "screen", {1280, 800}, &screen, &screenX, &screenY)) {
        std::fprintf(stderr, "ocr_stages_bench: no screenshot (make the point set or pass --screen)\n");
        return 1;
    }
    if (!base::SetEngineDataDirectory(data.c_str())) {
        std::fprintf(stderr, "ocr_stages_bench: data folder path too long\n");
        return 1;
    }
    std::printf("ocr_stages_bench: engine data %s\n", data.c_str());
    // The fresh-process queries first, before this process has read anything.
    ColdRun penCold, screenCold;
    if (!RunCold(pen, true, penX, penY, &penCold) || !RunCold(screen, false, screenX, screenY, &screenCold)) {
        std::fprintf(stderr, "ocr_stages_bench: a first query in a fresh process failed\n");
        return 1;
    }
    const bool ok = Report("pen still", pen, true, penX, penY, runs, penCold) &&
                    Report("screenshot", screen, false, screenX, screenY, runs, screenCold);
    return ok ? 0 : 1;
}
