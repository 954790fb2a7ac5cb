// Exact word lookups per second in a real dictionary: Debian's GCIDE (dict-gcide)
// made into a StarDict dictionary by tools/build_stardict_from_dictd and
// converted to the sorted index, against Debian's sdcv (StarDict console) on
// the same StarDict files, measured in the same run with the same 20,000
// headwords in the same shuffled order.
//
//   BM_IndexLookup                LookupStarDict alone, the dictionary open
//   BM_IndexLookupWithDefinitions LookupStarDictList and every definition read
//   BM_IndexOpenLookupClose       what one dictionary lookup of the application
//                                 does: open (with its whole-index check), list
//                                 lookup, definitions, close
//   BM_SdcvExactLookups           sdcv -e reading the words from its input, its
//                                 start-up (a run with no words) subtracted; the
//                                 start-up itself is the "sdcv_startup_ms" counter
//
// Run from the build folder that holds build_stardict_from_dictd.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/base/code_tables.h"
#include "engine/stardict/sorted_index.h"

// Times headword lookups in a converted dictionary, and the same words looked up by the sdcv
// program. Gcide() builds the test data on its first call and hands the same Dictionary to the
// benchmarks, which skip their work when its ok flag is false. The index benchmarks open the
// mapping, walk the UTF-16 queries as a ring and close the mapping; the lookup calls take no
// handle, so the open call must come first. The sdcv benchmark starts child processes through
// Run() and feeds them the words as a text file.
extern char** environ;

namespace {

using namespace lexiscope::stardict;
namespace fs = std::filesystem;

constexpr const char* kDictdIndex = "/usr/share/dictd/gcide.index";
constexpr const char* kDictdText = "/usr/share/dictd/gcide.dict.dz";
constexpr const char* kSdcv = "/usr/bin/sdcv";
constexpr size_t kQueries = 20000;
constexpr unsigned kShuffleSeed = 20;

// Test data shared by the benchmarks. The paths and queries are to be used only when ok is true,
// since a failed step returns the struct partly filled.
struct Dictionary {
    bool ok = false;
    fs::path dir;
    // sorted and text are what OpenStarDictMapping takes; words and noWords become the standard
    // input of sdcv.
    fs::path sorted, text, words, noWords;
    std::vector<std::vector<uint16_t>> queries;  // 0-terminated UTF-16
};

// Runs a program to its end with input as its standard input and its output discarded. Returns the
// exit status, or -1 when it could not be started, was ended by a signal or could not be waited
// for, so callers need only compare with 0.
int Run(const std::vector<std::string>& args, const char* input, const std::string& home) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // argv holds pointers into the strings of args, which outlive the call; the list must end with
    // a null pointer. posix_spawn does not search PATH, so args[0] has to be a path to the
    // program.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // sdcv keeps a history file under HOME: give it the scratch folder.
    std::string homeVar = "HOME=" + home;
    std::string pathVar = "PATH=/usr/bin:/bin";
    // The child gets just these two variables, so the caller's environment cannot change what is
    // measured.
    char* env[] = {homeVar.data(), pathVar.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The function-local static is built once, however often the benchmarks are entered. The callers
// ask for it before their timed loops, so the slow build stays out of the figures.
const Dictionary& Gcide() {
    static const Dictionary dictionary = [] {
        Dictionary d;
        // mkdtemp writes the folder's real name over the X characters, so this has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/lexiscope_stardict_bench_XXXXXX";
        if (!mkdtemp(pattern)) return d;
        d.dir = pattern;
        std::atexit([] { fs::remove_all(Gcide().dir); });
        // The link resolves to the running executable, so the tool is looked for beside it,
        // whatever the current folder is.
        const fs::path tool = fs::read_symlink("/proc/self/exe").parent_path() / "build_stardict_from_dictd";
        if (Run({tool.string(), kDictdIndex, kDictdText, d.dir.string(), "gcide"}, "/dev/null", d.dir) != 0) {
            std::fprintf(stderr, "stardict_lookup_bench: %s failed (dict-gcide installed?)\n", tool.c_str());
            return d;
        }
        d.sorted = d.dir / "gcide.idx.dat";
        d.text = d.dir / "gcide.dict";
        if (ConvertStarDictIndex((d.dir / "gcide.idx").c_str(), d.sorted.c_str()) != 0) return d;

        // The distinct headwords, shuffled with a fixed seed.
        std::vector<std::string> words;
        FILE* idx = std::fopen((d.dir / "gcide.idx").c_str(), "rb");
        if (!idx) return d;
        std::string word;
        int c;
        while ((c = std::fgetc(idx)) != EOF) {
            if (c != 0) {
                word.push_back(char(c));
                continue;
            }
            words.push_back(word);
            word.clear();
            // The zero-terminated word is followed by a 4-byte offset and a 4-byte size. These
            // bytes may themselves be zero, so they are skipped by count; otherwise a zero among
            // them would be taken for the end of a word.
            for (int i = 0; i < 8; ++i) std::fgetc(idx);
        }
        std::fclose(idx);
        std::sort(words.begin(), words.end());
        // unique drops only neighbouring duplicates, so the sort has to come first. It also gives
        // the shuffle a fixed starting order.
        words.erase(std::unique(words.begin(), words.end()), words.end());
        std::mt19937 random(kShuffleSeed);
        std::shuffle(words.begin(), words.end(), random);
        // The smaller of the two sizes is taken because resize would otherwise pad a short list
        // with empty words.
        words.resize(std::min(words.size(), kQueries));

        d.words = d.dir / "words.txt";
        d.noWords = d.dir / "none.txt";
        FILE* out = std::fopen(d.words.c_str(), "wb");
        FILE* none = std::fopen(d.noWords.c_str(), "wb");
        if (!out || !none) return d;
        for (const std::string& w : words) {
            std::fprintf(out, "%s\n", w.c_str());
            // Valid UTF-8 never needs more UTF-16 units than it has bytes, so the extra zeroed
            // element is left as the terminator. A two-byte letter, for example, fills one of
            // three units and leaves two zeros.
            std::vector<uint16_t> units(w.size() + 1);
            lexiscope::base::DecodeUtf8ToUtf16(units.data(), reinterpret_cast<const uint8_t*>(w.data()),
                                              static_cast<int32_t>(w.size()));
            std::vector<uint16_t> query;
            // Copies up to the terminator but at most kMaxWordUnits units; with the zero added
            // below, a query holds at most kMaxWordUnits + 1 elements.
            for (size_t i = 0; units[i] != 0 && query.size() < size_t(kMaxWordUnits); ++i) query.push_back(units[i]);
            query.push_back(0);
            d.queries.push_back(std::move(query));
        }
        // Closing flushes the words to disk before a child process opens the file.
        std::fclose(out);
        std::fclose(none);
        // Set last, so that the early returns above leave it false.
        d.ok = !d.queries.empty();
        return d;
    }();
    return dictionary;
}

void BM_IndexLookup(benchmark::State& state) {
    const Dictionary& d = Gcide();
    if (!d.ok || OpenStarDictMapping(d.sorted.c_str(), d.text.c_str()) != 1) {
        state.SkipWithError("no dictionary");
        return;
    }
    size_t i = 0;
    int64_t found = 0;
    for (auto _ : state) {
        StarDictEntry entry;
        // A return value of 0 counts as found.
        found += LookupStarDict(d.queries[i].data(), &entry) == 0;
        if (++i == d.queries.size()) i = 0;
    }
    CloseStarDictMapping();
    state.SetItemsProcessed(state.iterations());
    // 1.0 means that each lookup succeeded; 19,000 hits in 20,000 lookups would give 0.95.
    state.counters["found_share"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_IndexLookup);

// Reads count definitions into one buffer that the caller keeps between calls, so memory is
// allocated only when a longer text than before turns up. A count of zero reads nothing.
void ReadDefinitions(const StarDictEntry* entries, int count, std::vector<char>* buffer) {
    for (int k = 0; k < count; ++k) {
        buffer->resize(size_t(entries[k].size) + 1);
        ReadStarDictDefinition(entries[k].offset, entries[k].size, buffer->data());
        benchmark::DoNotOptimize(buffer->data());
    }
}

void BM_IndexLookupWithDefinitions(benchmark::State& state) {
    const Dictionary& d = Gcide();
    if (!d.ok || OpenStarDictMapping(d.sorted.c_str(), d.text.c_str()) != 1) {
        state.SkipWithError("no dictionary");
        return;
    }
    std::vector<char> buffer;
    size_t i = 0;
    for (auto _ : state) {
        StarDictEntry entries[kMaxListEntries];
        // The list lookup fills entries and returns the count, and it is evaluated before
        // ReadDefinitions starts, so the entries are ready when they are read.
        ReadDefinitions(entries, LookupStarDictList(d.queries[i].data(), entries), &buffer);
        if (++i == d.queries.size()) i = 0;
    }
    CloseStarDictMapping();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IndexLookupWithDefinitions);

void BM_IndexOpenLookupClose(benchmark::State& state) {
    const Dictionary& d = Gcide();
    if (!d.ok) {
        state.SkipWithError("no dictionary");
        return;
    }
    std::vector<char> buffer;
    size_t i = 0;
    for (auto _ : state) {
        // Opening is inside the timed loop on purpose here. When it fails the loop ends with no
        // mapping left to close.
        if (OpenStarDictMapping(d.sorted.c_str(), d.text.c_str()) != 1) {
            state.SkipWithError("open failed");
            break;
        }
        StarDictEntry entries[kMaxListEntries];
        ReadDefinitions(entries, LookupStarDictList(d.queries[i].data(), entries), &buffer);
        CloseStarDictMapping();
        if (++i == d.queries.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IndexOpenLookupClose)->Unit(benchmark::kMicrosecond);

void BM_SdcvExactLookups(benchmark::State& state) {
    const Dictionary& d = Gcide();
    if (!d.ok || access(kSdcv, X_OK) != 0) {
        state.SkipWithError("no dictionary or no sdcv");
        return;
    }
    // -e asks for exact matches, -x keeps sdcv to the given data folder, and -u selects the
    // dictionary by name, so other installed dictionaries do not add to its work.
    const std::vector<std::string> args = {kSdcv, "-e", "-x", "--data-dir", d.dir.string(), "-u", "gcide"};
    // A first run lets sdcv write its offset cache.
    if (Run(args, d.noWords.c_str(), d.dir) != 0) {
        state.SkipWithError("sdcv failed");
        return;
    }
    double startupSeconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // The run without words comes directly before the full one, so the two times that are
        // subtracted are taken under similar conditions.
        const int empty = Run(args, d.noWords.c_str(), d.dir);
        const auto t1 = std::chrono::steady_clock::now();
        const int full = Run(args, d.words.c_str(), d.dir);
        const auto t2 = std::chrono::steady_clock::now();
        if (empty != 0 || full != 0) {
            state.SkipWithError("sdcv failed");
            break;
        }
        const double startup = std::chrono::duration<double>(t1 - t0).count();
        const double all = std::chrono::duration<double>(t2 - t1).count();
        startupSeconds += startup;
        // Noise could make the difference zero or negative, so it is held at a nanosecond or more.
        // With 30 ms for start-up and 230 ms for the full run, 200 ms is reported, which for
        // 20,000 words is 100,000 words per second.
        state.SetIterationTime(std::max(all - startup, 1e-9));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(d.queries.size()));
    state.counters["sdcv_startup_ms"] = 1000.0 * startupSeconds / double(state.iterations());
}
// Manual time makes the library use the values given to SetIterationTime instead of its own clock.
// The five iterations start sdcv ten times, after the first cache-writing run.
BENCHMARK(BM_SdcvExactLookups)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
