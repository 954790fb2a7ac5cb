// Importing a StarDict archive and looking words up through the StarDict
// engine, against Debian's tools on the same dictionary in the same run.
// The archive holds Debian's GCIDE (dict-gcide) twice, each made into StarDict
// files by tools/build_stardict_from_dictd and compressed by Debian's dictzip
// (about 30 MB of .tar.bz2):
//
//   import          wall time and peak resident memory of one import (run in a
//                   child process), beside "tar -xjf" of the same archive
//   lookups/s       exact lookups through the engine (open with its index
//                   check, list lookup, definitions, HTML, close) in one
//                   process, beside sdcv -e reading the same words from
//                   its input (interactive form; its start-up subtracted)
//   per process     one lookup in a new process: this program re-run with
//                   --lookup-once, beside one sdcv run, averaged over 40 words
//
// Run from the build folder that holds build_stardict_from_dictd.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/dictionary/data_source_repository.h"
#include "app/dictionary/stardict_engine.h"
#include "app/dictionary/stardict_import.h"
#include "tools/fixtures/run_program.h"
#include "tools/fixtures/stardict_writer.h"

extern char** environ;

namespace {

using namespace lexiscope::dictionary;
namespace fs = std::filesystem;
namespace ts = lexiscope::testsupport;
using Clock = std::chrono::steady_clock;

constexpr const char* kDictdIndex = "/usr/share/dictd/gcide.index";
constexpr const char* kDictdText = "/usr/share/dictd/gcide.dict.dz";
constexpr size_t kLookupWords = 2000;
constexpr size_t kProcessWords = 40;
constexpr unsigned kShuffleSeed = 21;

// The store folder given on the command line, as the engines' repository.
class StoreRepository : public BaseDictionaryDataSourceRepository {
public:
    explicit StoreRepository(std::string store) : store_(std::move(store)) { SetClassOfDataSourceRepository(this); }
    std::optional<std::string> dbPathOfStarDictWithDictionaryID(const std::optional<std::string>& id,
                                                                KDErrorRef*) const override {
        return DictionaryFolderPath(store_, id.value_or(""));
    }

private:
    std::string store_;
};

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Runs a program with stdin from `input`, output discarded; its exit status or -1.
int Spawn(const std::vector<std::string>& args, const std::string& input, const std::string& home) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::string homeVar = "HOME=" + home, pathVar = "PATH=/usr/bin:/bin";
    char* env[] = {homeVar.data(), pathVar.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::vector<std::string> Headwords(const std::string& idx) {
    std::vector<std::string> words;
    for (size_t at = 0; at < idx.size();) {
        const size_t nul = idx.find('\0', at);
        if (nul == std::string::npos) break;
        words.push_back(idx.substr(at, nul - at));
        at = nul + 9;
    }
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    std::mt19937 random(kShuffleSeed);
    std::shuffle(words.begin(), words.end(), random);
    return words;
}

int LookupOnce(const std::string& store, const std::string& id, const std::string& word) {
    StoreRepository repository(store);
    KDErrorRef error;
    const std::optional<std::string> html = StarDictDictionaryTranslationEngine::dictionaryWithString(word, id, &error);
    return html && !html->empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--lookup-once") return LookupOnce(argv[2], argv[3], argv[4]);

    char pattern[] = "/tmp/lexiscope_import_bench_XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path dir = pattern;
    struct Remove {
        fs::path p;
        ~Remove() { fs::remove_all(p); }
    } remove{dir};
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path tool = self.parent_path() / "build_stardict_from_dictd";
    const std::string src = (dir / "src").string();
    fs::create_directories(src);
    if (Spawn({tool.string(), kDictdIndex, kDictdText, src, "gcide"}, "/dev/null", dir) != 0 ||
        Spawn({"/usr/bin/dictzip", "-k", src + "/gcide.dict"}, "/dev/null", dir) != 0) {
        std::fprintf(stderr, "stardict_import_bench: building the GCIDE StarDict files failed\n");
        return 1;
    }
    const std::string ifo = ts::ReadWholeFile(src + "/gcide.ifo"), idx = ts::ReadWholeFile(src + "/gcide.idx");
    const std::string dz = ts::ReadWholeFile(src + "/gcide.dict.dz");
    std::string ifo2 = ifo;
    ifo2.replace(ifo2.find("bookname="), 9, "bookname=Second ");
    const std::string archive = (dir / "gcide.tar.bz2").string();
    ts::WriteFileBytes(archive, ts::PackTar({{"gcide/gcide.ifo", ifo}, {"gcide/gcide.idx", idx},
                                             {"gcide/gcide.dict.dz", dz}, {"copy/gcide.ifo", ifo2},
                                             {"copy/gcide.idx", idx}, {"copy/gcide.dict.dz", dz}},
                                            ts::TarCompression::kBzip2));
    const double archiveMB = double(fs::file_size(archive)) / 1e6;

    // Import in a child, for its own peak memory.
    const std::string store = (dir / "store").string();
    fs::create_directories(store);
    const std::string idFile = (dir / "id.txt").string();
    Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        std::string id;
        StarDictDataParsingController().phraseModelImportFromTarballBZ2File(
            archive, store + "/", nullptr,
            [&](int, const std::optional<StarDictImportResult>& r, const KDErrorRef&) {
                if (r && r->dictionaries.size() == 2) id = r->dictionaries[0].dictionaryID;
            });
        ts::WriteFileBytes(idFile, id);
        _exit(id.empty() ? 1 : 0);
    }
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    const double importSeconds = Seconds(start);
    const std::string id = ts::ReadWholeFile(idFile);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || id.empty()) {
        std::fprintf(stderr, "stardict_import_bench: the import failed\n");
        return 1;
    }
    const fs::path untar = dir / "untar";
    fs::create_directories(untar);
    start = Clock::now();
    Spawn({"/usr/bin/tar", "-xjf", archive, "-C", untar.string()}, "/dev/null", dir);
    const double tarSeconds = Seconds(start);

    // Lookups in one process.
    std::vector<std::string> words = Headwords(idx);
    words.resize(std::min(words.size(), kLookupWords));
    StoreRepository repository(store);
    size_t found = 0;
    start = Clock::now();
    for (const std::string& w : words) {
        KDErrorRef error;
        const std::optional<std::string> html = StarDictDictionaryTranslationEngine::dictionaryWithString(w, id, &error);
        found += html && !html->empty();
    }
    const double oursPerSecond = double(words.size()) / Seconds(start);

    const std::string wordList = (dir / "words.txt").string(), none = (dir / "none.txt").string();
    {
        std::string text;
        for (const std::string& w : words) text += w + "\n";
        ts::WriteFileBytes(wordList, text);
        ts::WriteFileBytes(none, "");
    }
    // sdcv reads words from its input only in its interactive form (without -n).
    const std::vector<std::string> sdcvStream = {"/usr/bin/sdcv", "-e", "-x", "-2", src};
    const std::vector<std::string> sdcv = {"/usr/bin/sdcv", "-n", "-e", "-x", "-2", src};
    start = Clock::now();
    Spawn(sdcvStream, none, dir);
    const double sdcvStartup = Seconds(start);
    start = Clock::now();
    Spawn(sdcvStream, wordList, dir);
    const double sdcvPerSecond = double(words.size()) / std::max(1e-9, Seconds(start) - sdcvStartup);

    // One lookup per process.
    double oursProcess = 0, sdcvProcess = 0;
    for (size_t i = 0; i < kProcessWords; ++i) {
        start = Clock::now();
        Spawn({self.string(), "--lookup-once", store, id, words[i]}, "/dev/null", dir);
        oursProcess += Seconds(start);
        std::vector<std::string> one = sdcv;
        one.push_back(words[i]);
        start = Clock::now();
        Spawn(one, "/dev/null", dir);
        sdcvProcess += Seconds(start);
    }
    oursProcess /= kProcessWords;
    sdcvProcess /= kProcessWords;

    std::printf("archive: %.1f MB (.tar.bz2, two GCIDE dictionaries, %zu headwords each)\n", archiveMB,
                Headwords(idx).size());
    std::printf("import: %.2f s, peak memory %.1f MB; tar -xjf of the same archive %.2f s (ratio %.2f)\n",
                importSeconds, double(usage.ru_maxrss) / 1024.0, tarSeconds, importSeconds / tarSeconds);
    std::printf("lookups (%zu words, %zu found): %.0f /s; sdcv -e %.0f /s (ratio %.2f)\n", words.size(), found,
                oursPerSecond, sdcvPerSecond, oursPerSecond / sdcvPerSecond);
    std::printf("one lookup per process: %.1f ms; sdcv %.1f ms (ratio %.2f)\n", oursProcess * 1e3, sdcvProcess * 1e3,
                oursProcess / sdcvProcess);
    return 0;
}
