// Word-at-a-point recognition measured end to end: every image of the point
// set (tools/make_point_set) goes through the engine's phrase-at-point road
// (file -> window -> binarise -> lines -> word) and, where Tesseract is
// installed, through Tesseract given the same row band around the point.
//
//   ReadManifest       the set's manifest: file, pen|screen, x, y, expected word
//   EnginePass         RecognizePhraseFromImageFile per query, first record's text
//   TesseractPass      decode, cut the engine's band, recognise, word box holding the point
//   RunInChild         one pass in a forked child; results back through a pipe,
//                      peak memory from the child's resource usage (wait4 max RSS)
//   PrintTable         exact-word accuracy, median and 90th-percentile latency, peak RSS;
//                      with a manifest that names a half per query (the
//                      generalisation set), the accuracy of each half apart, and
//                      within each half by kind of expected word (with ff, fi,
//                      fl, ft or tt; with another f; neither)
//
// Notes:
//  1. Both passes time the whole query, file decoding included (both decode
//     with the engine's own BMP and JPEG readers); Tesseract's model loading
//     happens once, before the timed queries, and is reported apart.
//  2. Tesseract runs with OMP_THREAD_LIMIT=1 (the program restarts itself with
//     it), like the single-threaded engine. It is given no resolution, so it
//     estimates one from the text as it does for any raw pixel buffer (a fixed
//     300 dpi made it drop most 11-20 px screen text as specks).
//  3. Tesseract's answer is the word whose box holds the point, or the nearest
//     word box when none does (the engine likewise reads the line nearest the
//     point). A recognised word matches when it equals the expected word
//     exactly after leading and trailing punctuation is trimmed.
//  4. Peak RSS is the child's ru_maxrss; an idle forked child is measured too
//     so the table can show each pass's growth above the bare process.
//  5. Wall time is shown with the process CPU time of each query beside it:
//     on a busy machine the CPU figure is the steadier one.
//  6. A manifest with a ninth column (make_point_set --languages) names each
//     query's language: the engine reads it in that language's mode, Tesseract
//     with that language's data alone (Debian's tesseract-ocr-fra, -deu, -spa,
//     -ita, -rus, -ell, -pol, -ces, -hun, -tur); the table then shows each
//     language and source apart, with the engine's answers by status.
//
// Usage: point_bench [manifest] [--data FOLDER] [--limit N] [--verbose] [--engine-only]
//        (default build/point_set/manifest.txt and the engine's data folder)
//
// The language sets, clean and degraded (the engine's data folder needs the
// word lists that tools/demo.sh builds: build/release/build_word_lists --out data):
//   build/release/make_point_set --languages all
//   build/release/point_bench build/language_set/manifest.txt
//   build/release/make_point_set --languages all --degraded
//   build/release/point_bench build/language_set_degraded/manifest.txt
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/api/phrase_at_point.h"
#include "engine/base/dib.h"
#include "engine/base/engine_state.h"
#include "engine/base/image_files.h"
#include "engine/base/languages.h"
#include "engine/base/mode_mask.h"
#include "engine/base/phrase_buffer.h"

#ifdef LEXISCOPE_HAVE_TESSERACT
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#endif

namespace {

namespace api = lexiscope::api;
namespace base = lexiscope::base;

// The languages a manifest may name (the names of lexiscope ocr --lang), with
// the engine's language number and Tesseract's language data.
struct LanguageRow {
    const char* name;
    int engine;
    const char* tesseract;
};
constexpr LanguageRow kLanguages[] = {
    {"English", base::kLanguageEnglish, "eng"},     {"French", base::kLanguageFrench, "fra"},
    {"German", base::kLanguageGerman, "deu"},       {"Spanish", base::kLanguageSpanish, "spa"},
    {"Italian", base::kLanguageItalian, "ita"},     {"Russian", base::kLanguageRussian, "rus"},
    {"Greek", base::kLanguageGreek, "ell"},         {"Polish", base::kLanguagePolish, "pol"},
    {"Czech", base::kLanguageCzech, "ces"},         {"Hungarian", base::kLanguageHungarian, "hun"},
    {"Slovak", base::kLanguageSlovak, "slk"},       {"Turkish", base::kLanguageTurkish, "tur"},
};
constexpr const LanguageRow& kEnglish = kLanguages[0];
constexpr int kNearPoint = -2;                  // x2: the line nearest the point
constexpr int32_t kPhraseUnits = 1530;          // the application's phrase buffer
constexpr double kPercentile90 = 0.9;

struct Query {
    std::string file;  // full path
    bool pen = false;
    int x = 0, y = 0;
    std::string word;
    std::string group;   // optional: the half of the generalisation set
    std::string family;  // optional: the font family
    const LanguageRow* language = &kEnglish;
};

// The query's mode: its source's path and its language.
base::ModeMask ModeOf(const Query& q) {
    return (q.pen ? base::kModePenCamera : base::kModeScreenshot) | base::ModeMask(q.language->engine);
}

struct Outcome {
    int status = 0;     // engine status, or 0 found / -4 no word for Tesseract
    double ms = 0;      // wall time
    double cpuMs = 0;   // process CPU time
    std::string text;   // recognised word, UTF-8
};

struct PassResult {
    bool ran = false;
    std::vector<Outcome> outcomes;
    long maxRssKb = 0;
    double setupMs = 0;  // one-time loading before the queries
};

std::string Directory(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Reads "file<TAB>source<TAB>x<TAB>y<TAB>word[<TAB>half<TAB>family<TAB>face<TAB>language]"
// lines; '#' lines are comments. The optional sixth column groups the queries
// (the generalisation set's training and held-out halves), the seventh names
// the font family, the ninth the language (English when absent).
bool ReadManifest(const std::string& path, std::vector<Query>* queries) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) return false;
    const std::string folder = Directory(path);
    char buffer[2048];
    bool ok = true;
    while (std::fgets(buffer, sizeof buffer, f) != nullptr) {
        if (buffer[0] == '#' || buffer[0] == '\n') continue;
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        std::vector<std::string> fields;
        size_t from = 0;
        for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
            fields.push_back(line.substr(from, tab - from));
        fields.push_back(line.substr(from));
        char* endX = nullptr;
        char* endY = nullptr;
        const long x = fields.size() >= 5 ? std::strtol(fields[2].c_str(), &endX, 10) : 0;
        const long y = fields.size() >= 5 ? std::strtol(fields[3].c_str(), &endY, 10) : 0;
        if (fields.size() < 5 || fields[0].empty() || fields[4].empty() || (fields[1] != "pen" && fields[1] != "screen") ||
            endX == fields[2].c_str() || *endX != '\0' || endY == fields[3].c_str() || *endY != '\0' || x < 0 ||
            y < 0 || x > 65535 || y > 65535) {
            std::fprintf(stderr, "point_bench: bad manifest line: %s\n", line.c_str());
            ok = false;
            break;
        }
        Query q{folder + "/" + fields[0], fields[1] == "pen", int(x), int(y), fields[4], {}, {}};
        if (fields.size() >= 6) q.group = fields[5];
        if (fields.size() >= 7) q.family = fields[6];
        if (fields.size() >= 9) {
            q.language = nullptr;
            for (const LanguageRow& l : kLanguages)
                if (fields[8] == l.name) q.language = &l;
            if (q.language == nullptr) {
                std::fprintf(stderr, "point_bench: unknown language in manifest line: %s\n", line.c_str());
                ok = false;
                break;
            }
        }
        queries->push_back(std::move(q));
    }
    std::fclose(f);
    return ok;
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// CPU time of the whole process (every thread) in milliseconds.
double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

void AppendUtf8(std::string* out, uint32_t cp) {
    if (cp < 0x80) {
        *out += char(cp);
    } else if (cp < 0x800) {
        *out += char(0xC0 | (cp >> 6));
        *out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out += char(0xE0 | (cp >> 12));
        *out += char(0x80 | ((cp >> 6) & 0x3F));
        *out += char(0x80 | (cp & 0x3F));
    } else {
        *out += char(0xF0 | (cp >> 18));
        *out += char(0x80 | ((cp >> 12) & 0x3F));
        *out += char(0x80 | ((cp >> 6) & 0x3F));
        *out += char(0x80 | (cp & 0x3F));
    }
}

std::string Utf16ToUtf8(const uint16_t* text, int32_t length) {
    std::string out;
    for (int32_t i = 0; i < length; ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(&out, cp);
    }
    return out;
}

// The word without leading and trailing ASCII punctuation or spaces.
std::string Trimmed(const std::string& word) {
    size_t begin = 0, end = word.size();
    auto trim = [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return u < 0x80 && !std::isalnum(u);
    };
    while (begin < end && trim(word[begin])) ++begin;
    while (end > begin && trim(word[end - 1])) --end;
    return word.substr(begin, end - begin);
}

// Text fields never hold tabs or newlines on the way back from a child.
std::string Sanitised(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return out;
}

std::vector<Outcome> EnginePass(const std::vector<Query>& queries, const std::string& data, double* setupMs) {
    std::vector<Outcome> outcomes;
    *setupMs = 0;
    if (!base::SetEngineDataDirectory(data.c_str())) {
        std::fprintf(stderr, "point_bench: data folder path too long\n");
        return outcomes;
    }
    std::vector<uint16_t> buffer(kPhraseUnits);
    for (const Query& q : queries) {
        std::fill(buffer.begin(), buffer.end(), 0);
        buffer[0] = base::kPhraseBufferEnd;
        base::FirstWordRect first{};
        const double cpuStart = ProcessCpuMs();
        const auto start = std::chrono::steady_clock::now();
        const int status = api::RecognizePhraseFromImageFile(q.file.c_str(), 0, q.x, q.y, kNearPoint, 0,
                                                             ModeOf(q), buffer.data(),
                                                             kPhraseUnits, &first);
        Outcome o;
        o.ms = MillisecondsSince(start);
        o.cpuMs = ProcessCpuMs() - cpuStart;
        o.status = status;
        if (status >= 0) {
            base::PhraseBufferReader reader(buffer.data(), kPhraseUnits);
            base::PhraseRecordView record{};
            if (reader.Next(&record)) o.text = Utf16ToUtf8(record.text, record.length);
        }
        outcomes.push_back(o);
    }
    return outcomes;
}

#ifdef LEXISCOPE_HAVE_TESSERACT
// A top-down grey copy of rows [top, bottom] of an 8-bit or 24-bit record.
std::vector<uint8_t> GreyBand(const base::BITMAPPTR& image, int top, int bottom) {
    const int width = image.header->width, height = image.header->height;
    const int bpp = image.header->bitsPerPixel;
    const int64_t stride = base::DibRowStride(width, bpp);
    std::vector<uint8_t> band(size_t(width) * size_t(bottom - top + 1));
    for (int y = top; y <= bottom; ++y) {
        const uint8_t* row = image.bits + int64_t(height - 1 - y) * stride;
        uint8_t* out = band.data() + size_t(y - top) * width;
        if (bpp == 8) {
            for (int x = 0; x < width; ++x) {
                const base::RgbQuad& p = image.palette[row[x]];
                out[x] = uint8_t((p.blue * 29 + p.green * 150 + p.red * 77) >> 8);
            }
        } else {
            const int step = bpp / 8;
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = row + int64_t(x) * step;
                out[x] = uint8_t((p[0] * 29 + p[1] * 150 + p[2] * 77) >> 8);
            }
        }
    }
    return band;
}

// Distance from a point to a box (0 inside).
long BoxDistance(int x, int y, int left, int top, int right, int bottom) {
    const long dx = x < left ? left - x : (x > right ? x - right : 0);
    const long dy = y < top ? top - y : (y > bottom ? y - bottom : 0);
    return dx * dx + dy * dy;
}

Outcome TesseractQuery(tesseract::TessBaseAPI& tess, const Query& q) {
    Outcome o;
    o.status = base::kStatusNothingRecognised;
    const double cpuStart = ProcessCpuMs();
    const auto start = std::chrono::steady_clock::now();
    base::DibImage read = api::ImageFileKindOf(q.file.c_str()) == api::ImageFileKind::kBmp
                              ? base::ReadBmpImage(q.file.c_str())
                              : base::ReadJpegImage(q.file.c_str());
    const base::BITMAPPTR image = read.Record();
    const int bpp = image.header != nullptr ? image.header->bitsPerPixel : 0;
    if (bpp == 8 || bpp == 24 || bpp == 32) {
        const int width = image.header->width, height = image.header->height;
        // The engine's window: the same band of rows around the point, clamped to the image.
        const api::PhraseWindowResult window =
            api::PhraseWindow(width, height, 0, q.x, q.y, ModeOf(q));
        const int top = std::clamp(height - 1 - int(window.window.top), 0, height - 1);
        const int bottom = std::clamp(height - 1 - int(window.window.bottom), top, height - 1);
        const std::vector<uint8_t> band = GreyBand(image, top, bottom);
        tess.SetImage(band.data(), width, bottom - top + 1, 1, width);
        const int px = q.x, py = q.y - top;
        if (tess.Recognize(nullptr) == 0) {
            std::unique_ptr<tesseract::ResultIterator> it(tess.GetIterator());
            long best = -1;
            if (it != nullptr) {
                do {
                    int l = 0, t = 0, r = 0, b = 0;
                    if (!it->BoundingBox(tesseract::RIL_WORD, &l, &t, &r, &b)) continue;
                    const long d = BoxDistance(px, py, l, t, r - 1, b - 1);
                    if (best >= 0 && d >= best) continue;
                    std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
                    if (text == nullptr) continue;
                    best = d;
                    o.text = text.get();
                    o.status = 0;
                } while (it->Next(tesseract::RIL_WORD));
            }
        }
        tess.Clear();
    } else {
        o.status = base::kStatusNoResources;
    }
    read.Reset();
    o.ms = MillisecondsSince(start);
    o.cpuMs = ProcessCpuMs() - cpuStart;
    return o;
}

// One Tesseract instance per language of the queries, each loaded with that
// language's data alone before the timed queries.
std::vector<Outcome> TesseractPass(const std::vector<Query>& queries, double* setupMs) {
    std::vector<Outcome> outcomes;
    const auto start = std::chrono::steady_clock::now();
    std::map<const LanguageRow*, std::unique_ptr<tesseract::TessBaseAPI>> instances;
    for (const Query& q : queries) {
        if (instances.count(q.language) != 0) continue;
        auto tess = std::make_unique<tesseract::TessBaseAPI>();
        if (tess->Init(nullptr, q.language->tesseract) != 0) {
            std::fprintf(stderr, "point_bench: Tesseract cannot load %s (tesseract-ocr-%s)\n", q.language->name,
                         q.language->tesseract);
            return outcomes;
        }
        tess->SetVariable("debug_file", "/dev/null");
        tess->SetPageSegMode(tesseract::PSM_AUTO);
        instances.emplace(q.language, std::move(tess));
    }
    *setupMs = MillisecondsSince(start);
    for (const Query& q : queries) outcomes.push_back(TesseractQuery(*instances[q.language], q));
    for (auto& [language, tess] : instances) tess->End();
    return outcomes;
}
#endif

// Runs pass in a forked child; its outcomes come back through a pipe as
// "status<TAB>ms<TAB>cpu ms<TAB>text" lines after a first "setup<TAB>ms" line.
template <typename Pass>
PassResult RunInChild(size_t expected, Pass pass) {
    PassResult result;
    int fds[2];
    if (pipe(fds) != 0) return result;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return result;
    }
    if (pid == 0) {
        close(fds[0]);
        double setupMs = 0;
        const std::vector<Outcome> outcomes = pass(&setupMs);
        FILE* out = fdopen(fds[1], "w");
        if (out == nullptr) _exit(1);
        std::fprintf(out, "setup\t%.3f\n", setupMs);
        for (const Outcome& o : outcomes) std::fprintf(out, "%d\t%.4f\t%.4f\t%s\n", o.status, o.ms, o.cpuMs, Sanitised(o.text).c_str());
        std::fclose(out);
        _exit(0);
    }
    close(fds[1]);
    FILE* in = fdopen(fds[0], "r");
    std::vector<Outcome> outcomes;
    double setupMs = 0;
    if (in != nullptr) {
        char line[2048];
        while (std::fgets(line, sizeof line, in) != nullptr) {
            line[std::strcspn(line, "\n")] = '\0';
            if (std::strncmp(line, "setup\t", 6) == 0) {
                setupMs = std::atof(line + 6);
                continue;
            }
            Outcome o;
            char* tab1 = std::strchr(line, '\t');
            char* tab2 = tab1 != nullptr ? std::strchr(tab1 + 1, '\t') : nullptr;
            char* tab3 = tab2 != nullptr ? std::strchr(tab2 + 1, '\t') : nullptr;
            if (tab3 == nullptr) continue;
            o.status = std::atoi(line);
            o.ms = std::atof(tab1 + 1);
            o.cpuMs = std::atof(tab2 + 1);
            o.text = tab3 + 1;
            outcomes.push_back(o);
        }
        std::fclose(in);
    } else {
        close(fds[0]);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return result;
    result.maxRssKb = usage.ru_maxrss;
    result.setupMs = setupMs;
    result.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0 && outcomes.size() == expected;
    if (!result.ran)
        std::fprintf(stderr, "point_bench: a pass ended early (%zu of %zu answers, %s %d)\n", outcomes.size(),
                     expected, WIFSIGNALED(status) ? "signal" : "exit",
                     WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
    result.outcomes = std::move(outcomes);
    return result;
}

// Nearest-rank percentile of the values (0 for none).
double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t rank = size_t(std::ceil(fraction * double(values.size())));
    rank = std::clamp<size_t>(rank, 1, values.size());
    return values[rank - 1];
}

struct Row {
    int queries = 0;
    int exact = 0;
    double median = 0, p90 = 0;        // wall ms
    double cpuMedian = 0, cpuP90 = 0;  // CPU ms
};

// Kinds of expected word: with a pair that faces draw as one ligature glyph
// (ff, fi, fl, ft, tt), with another f, or with neither.
enum WordKind { kLigatureWord, kOtherFWord, kPlainWord, kWordKinds };
constexpr const char* kWordKindNames[kWordKinds] = {"ligature", "other f", "plain"};

int WordKindOf(const std::string& word) {
    for (const char* pair : {"ff", "fi", "fl", "ft", "tt"})
        if (word.find(pair) != std::string::npos) return kLigatureWord;
    return word.find('f') != std::string::npos ? kOtherFWord : kPlainWord;
}

// Row of the queries of one source (0 pen, 1 screen, 2 all), of one group
// when group is given, of one language when language is given, of one kind
// of expected word when kind is not below 0.
Row Summarise(const std::vector<Query>& queries, const std::vector<Outcome>& outcomes, int source,
              const std::string* group = nullptr, const LanguageRow* language = nullptr, int kind = -1) {
    Row row;
    std::vector<double> ms, cpu;
    for (size_t i = 0; i < queries.size() && i < outcomes.size(); ++i) {
        if (group != nullptr && queries[i].group != *group) continue;
        if (kind >= 0 && WordKindOf(queries[i].word) != kind) continue;
        if (language != nullptr && queries[i].language != language) continue;
        if (source == 0 && !queries[i].pen) continue;
        if (source == 1 && queries[i].pen) continue;
        ++row.queries;
        ms.push_back(outcomes[i].ms);
        cpu.push_back(outcomes[i].cpuMs);
        if (outcomes[i].status >= 0 && Trimmed(outcomes[i].text) == queries[i].word) ++row.exact;
    }
    row.median = Percentile(ms, 0.5);
    row.p90 = Percentile(ms, kPercentile90);
    row.cpuMedian = Percentile(cpu, 0.5);
    row.cpuP90 = Percentile(cpu, kPercentile90);
    return row;
}

// One cell of the accuracy tables: exact answers of the queries and the share.
void PrintAccuracyCell(const Row& row) {
    const double accuracy = row.queries > 0 ? 100.0 * row.exact / row.queries : 0;
    char cell[64];
    std::snprintf(cell, sizeof cell, "%d/%d %.1f%%", row.exact, row.queries, accuracy);
    std::printf(" %22s", cell);
}

void PrintTable(const std::vector<Query>& queries, const std::vector<std::pair<const char*, PassResult>>& passes,
                long baselineKb) {
    std::printf("\n%-10s %-7s %7s %6s %9s %10s %9s %10s %9s %14s\n", "engine", "source", "queries", "exact",
                "accuracy", "median ms", "p90 ms", "median cpu", "p90 cpu", "peak RSS MiB");
    static const char* const kSources[] = {"pen", "screen", "all"};
    for (const auto& [name, pass] : passes) {
        if (!pass.ran) {
            std::printf("%-10s %-7s %8s\n", name, "-", "did not run");
            continue;
        }
        for (int s = 0; s < 3; ++s) {
            const Row row = Summarise(queries, pass.outcomes, s);
            if (row.queries == 0 && s != 2) continue;
            const double accuracy = row.queries > 0 ? 100.0 * row.exact / row.queries : 0;
            std::printf("%-10s %-7s %7d %6d %8.1f%% %10.2f %9.2f %10.2f %9.2f", name, kSources[s], row.queries,
                        row.exact, accuracy, row.median, row.p90, row.cpuMedian, row.cpuP90);
            if (s == 2)
                std::printf(" %7.1f (+%.1f)", pass.maxRssKb / 1024.0, (pass.maxRssKb - baselineKb) / 1024.0);
            std::printf("\n");
        }
    }
    std::printf("\npeak RSS: ru_maxrss of the forked child that ran the pass (wait4); in brackets the growth over "
                "an idle forked child (%.1f MiB)\n", baselineKb / 1024.0);
    for (const auto& [name, pass] : passes)
        if (pass.ran && pass.setupMs > 0) std::printf("%s one-time loading before the queries: %.1f ms\n", name, pass.setupMs);
    if (passes.size() == 2 && passes[0].second.ran && passes[1].second.ran) {
        const Row engine = Summarise(queries, passes[0].second.outcomes, 2);
        const Row peer = Summarise(queries, passes[1].second.outcomes, 2);
        if (engine.median > 0 && engine.cpuMedian > 0 && peer.median > 0)
            std::printf("median latency: the engine takes %.3f of Tesseract's wall time (Tesseract %.1fx slower), "
                        "%.3f of its CPU time (%.1fx)\n",
                        engine.median / peer.median, peer.median / engine.median, engine.cpuMedian / peer.cpuMedian,
                        peer.cpuMedian / engine.cpuMedian);
    }
    // Each group (the generalisation set's halves) apart: exact word at the point, every pass side by side.
    std::vector<std::string> groups;
    for (const Query& q : queries)
        if (!q.group.empty() && std::find(groups.begin(), groups.end(), q.group) == groups.end()) groups.push_back(q.group);
    if (!groups.empty()) {
        std::printf("\nby half (exact word at the point):\n%-10s %-7s", "half", "source");
        for (const auto& [name, pass] : passes) std::printf(" %22s", name);
        std::printf("\n");
        for (const std::string& group : groups)
            for (int s = 0; s < 3; ++s) {
                if (Summarise(queries, std::vector<Outcome>(queries.size()), s, &group).queries == 0) continue;
                std::printf("%-10s %-7s", group.c_str(), kSources[s]);
                for (const auto& [name, pass] : passes) {
                    if (!pass.ran) {
                        std::printf(" %22s", "did not run");
                        continue;
                    }
                    PrintAccuracyCell(Summarise(queries, pass.outcomes, s, &group));
                }
                std::printf("\n");
            }
        // The same by kind of expected word: the ligature-prone words apart
        // from the rest.
        std::printf("\nby half and kind of word (exact word at the point; ligature: ff fi fl ft tt, other f: "
                    "another f):\n%-10s %-7s %-9s", "half", "source", "kind");
        for (const auto& [name, pass] : passes) std::printf(" %22s", name);
        std::printf("\n");
        const std::vector<Outcome> none(queries.size());  // only to count a row's queries
        for (const std::string& group : groups)
            for (int s = 0; s < 2; ++s)
                for (int kind = 0; kind < kWordKinds; ++kind) {
                    if (Summarise(queries, none, s, &group, nullptr, kind).queries == 0) continue;
                    std::printf("%-10s %-7s %-9s", group.c_str(), kSources[s], kWordKindNames[kind]);
                    for (const auto& [name, pass] : passes) {
                        if (!pass.ran) {
                            std::printf(" %22s", "did not run");
                            continue;
                        }
                        PrintAccuracyCell(Summarise(queries, pass.outcomes, s, &group, nullptr, kind));
                    }
                    std::printf("\n");
                }
    }
    // Each language apart when the manifest names more than English.
    std::vector<const LanguageRow*> languages;
    for (const Query& q : queries)
        if (std::find(languages.begin(), languages.end(), q.language) == languages.end()) languages.push_back(q.language);
    if (languages.size() > 1 || languages[0] != &kEnglish) {
        std::printf("\nby language (exact word at the point):\n%-10s %-7s", "language", "source");
        for (const auto& [name, pass] : passes) std::printf(" %22s", name);
        std::printf("  engine statuses\n");
        for (const LanguageRow* language : languages)
            for (int s = 0; s < 3; ++s) {
                std::printf("%-10s %-7s", language->name, kSources[s]);
                for (const auto& [name, pass] : passes) {
                    if (!pass.ran) {
                        std::printf(" %22s", "did not run");
                        continue;
                    }
                    PrintAccuracyCell(Summarise(queries, pass.outcomes, s, nullptr, language));
                }
                if (!passes.empty() && passes[0].second.ran) {  // the engine's answers by status
                    std::map<int, int> statuses;
                    for (size_t i = 0; i < queries.size(); ++i) {
                        if (queries[i].language != language || (s == 0 && !queries[i].pen) || (s == 1 && queries[i].pen))
                            continue;
                        const int status = passes[0].second.outcomes[i].status;
                        ++statuses[status < 0 ? status : 0];
                    }
                    std::printf(" ");
                    for (const auto& [status, count] : statuses)
                        std::printf(" %s %d", status == 0 ? "word" : std::to_string(status).c_str(), count);
                }
                std::printf("\n");
            }
    }
    // Why the engine answered nothing, by status.
    if (!passes.empty() && passes[0].second.ran) {
        std::map<int, int> statuses;
        for (const Outcome& o : passes[0].second.outcomes) ++statuses[o.status < 0 ? o.status : 0];
        std::printf("engine statuses:");
        for (const auto& [status, count] : statuses)
            std::printf("  %s %d", status == 0 ? "word" : std::to_string(status).c_str(), count);
        std::printf("\n");
    }
}

int Usage() {
    std::fprintf(stderr, "usage: point_bench [manifest] [--data FOLDER] [--limit N] [--verbose] [--engine-only]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef LEXISCOPE_HAVE_TESSERACT
    // OpenMP reads its thread limit when the library loads, so the limit is
    // set by starting the program again with it in the environment.
    const char* limitNow = std::getenv("OMP_THREAD_LIMIT");
    if (limitNow == nullptr || std::strcmp(limitNow, "1") != 0) {
        setenv("OMP_THREAD_LIMIT", "1", 1);
        execv("/proc/self/exe", argv);
        std::fprintf(stderr, "point_bench: cannot restart with OMP_THREAD_LIMIT=1; Tesseract may use several threads\n");
    }
#endif
    std::string manifest = "build/point_set/manifest.txt";
    std::string data;
#ifdef LEXISCOPE_DEFAULT_DATA_DIR
    data = LEXISCOPE_DEFAULT_DATA_DIR;
#endif
    long limit = 0;
    bool verbose = false;
    bool engineOnly = false;  // skip the Tesseract pass (quicker engine-side runs)
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--data" && i + 1 < argc) {
            data = argv[++i];
        } else if (arg == "--limit" && i + 1 < argc) {
            char* end = nullptr;
            limit = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || limit < 1) return Usage();
        } else if (arg == "--verbose") {
            verbose = true;
        } else if (arg == "--engine-only") {
            engineOnly = true;
        } else if (!arg.empty() && arg[0] != '-') {
            manifest = arg;
        } else {
            return Usage();
        }
    }
    std::vector<Query> queries;
    if (!ReadManifest(manifest, &queries) || queries.empty()) {
        std::fprintf(stderr, "point_bench: cannot read queries from %s (make them with make_point_set)\n",
                     manifest.c_str());
        return 1;
    }
    if (limit > 0 && size_t(limit) < queries.size()) queries.resize(size_t(limit));
    std::printf("point_bench: %zu queries from %s, engine data %s\n", queries.size(), manifest.c_str(), data.c_str());

    const PassResult idle = RunInChild(0, [](double*) { return std::vector<Outcome>{}; });
    std::vector<std::pair<const char*, PassResult>> passes;
    passes.emplace_back("lexiscope", RunInChild(queries.size(), [&](double* setupMs) {
                            return EnginePass(queries, data, setupMs);
                        }));
#ifdef LEXISCOPE_HAVE_TESSERACT
    if (!engineOnly)
        passes.emplace_back("tesseract", RunInChild(queries.size(), [&](double* setupMs) {
                                return TesseractPass(queries, setupMs);
                            }));
#else
    (void)engineOnly;
    std::printf("Tesseract not found at build time: the engine side only\n");
#endif

    if (verbose) {
        for (size_t i = 0; i < queries.size(); ++i) {
            std::printf("%-16s %-6s %-12s", queries[i].file.substr(queries[i].file.find_last_of('/') + 1).c_str(),
                        queries[i].pen ? "pen" : "screen", queries[i].word.c_str());
            if (!queries[i].group.empty())
                std::printf(" %-8s %-16s %-9s", queries[i].group.c_str(), queries[i].family.c_str(),
                            queries[i].language->name);
            for (const auto& [name, pass] : passes) {
                if (i >= pass.outcomes.size()) continue;
                const Outcome& o = pass.outcomes[i];
                std::printf("  %s %4d %8.2fms %8.2fcpu %-14s", name, o.status, o.ms, o.cpuMs, o.text.c_str());
            }
            std::printf("\n");
        }
    }
    PrintTable(queries, passes, idle.maxRssKb);
    return 0;
}
