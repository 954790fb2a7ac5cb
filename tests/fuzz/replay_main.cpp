// Runs a fuzz target without libFuzzer, so the sanitizer build can check every
// target on each run: first every seed file named on the command line (files or
// folders), then a fixed number of inputs made from the seeds by random edits
// from a fixed seed. The inputs are the same on every run, so a failure always
// reproduces; the input that failed is written to "<target>-failure.bin" in
// the working folder. Coverage-guided search stays with the libFuzzer build
// (tools/fuzz.sh).
//
// Usage: <target> [--runs N] [--seed S] [--max-len L] [path ...]
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// The input being run, for the failure handler.
const uint8_t* g_current = nullptr;
size_t g_currentSize = 0;
char g_failurePath[512] = "fuzz-failure.bin";

void WriteFailure(int signal) {
    const int fd = ::open(g_failurePath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        size_t done = 0;
        while (g_current != nullptr && done < g_currentSize) {
            const ssize_t n = ::write(fd, g_current + done, g_currentSize - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        ::close(fd);
    }
    static const char kMessage[] = "fuzz replay: the failing input was written to ";
    [[maybe_unused]] ssize_t ignored = ::write(2, kMessage, sizeof kMessage - 1);
    ignored = ::write(2, g_failurePath, strlen(g_failurePath));
    ignored = ::write(2, "\n", 1);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// xorshift64*: small, fast and the same everywhere.
struct Random {
    uint64_t state;
    uint64_t Next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1DULL;
    }
    size_t Below(size_t n) { return n == 0 ? 0 : size_t(Next() % n); }
};

bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Seeds from files and folders (folders one level deep, in name order).
bool CollectSeeds(const std::string& path, std::vector<std::vector<uint8_t>>& seeds) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        std::fprintf(stderr, "fuzz replay: cannot read %s\n", path.c_str());
        return false;
    }
    std::vector<std::string> files;
    if (S_ISDIR(info.st_mode)) {
        DIR* dir = ::opendir(path.c_str());
        if (dir == nullptr) return false;
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            files.push_back(path + "/" + entry->d_name);
        }
        ::closedir(dir);
        std::sort(files.begin(), files.end());
    } else {
        files.push_back(path);
    }
    for (const std::string& file : files) {
        std::vector<uint8_t> bytes;
        if (!ReadFile(file, bytes)) {
            std::fprintf(stderr, "fuzz replay: cannot read %s\n", file.c_str());
            return false;
        }
        seeds.push_back(std::move(bytes));
    }
    return true;
}

// Runs one input from a buffer of exactly its size, so a read one byte past
// the end is reported.
void RunOne(const std::vector<uint8_t>& input) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[input.size() == 0 ? 1 : input.size()]);
    std::copy(input.begin(), input.end(), exact.get());
    g_current = exact.get();
    g_currentSize = input.size();
    LLVMFuzzerTestOneInput(input.empty() ? nullptr : exact.get(), input.size());
    g_current = nullptr;
}

const uint8_t kInteresting[] = {0x00, 0x01, 0x7f, 0x80, 0xff, 0x20, 0x0a, '0', '9', '<', '"', '\\', '{', '['};

// One to four edits of a seed: bit flips, bytes set to random or boundary
// values, inserted, deleted or repeated runs, a splice with another seed, a cut.
std::vector<uint8_t> Mutate(const std::vector<std::vector<uint8_t>>& seeds, Random& random, size_t maxLen) {
    std::vector<uint8_t> data = seeds.empty() ? std::vector<uint8_t>() : seeds[random.Below(seeds.size())];
    const int edits = 1 + int(random.Below(4));
    for (int e = 0; e < edits; ++e) {
        const size_t n = data.size();
        switch (random.Below(8)) {
            case 0:
                if (n > 0) data[random.Below(n)] ^= uint8_t(1u << random.Below(8));
                break;
            case 1:
                if (n > 0) data[random.Below(n)] = uint8_t(random.Next());
                break;
            case 2:
                if (n > 0) data[random.Below(n)] = kInteresting[random.Below(sizeof kInteresting)];
                break;
            case 3: {
                const size_t at = random.Below(n + 1), count = 1 + random.Below(16);
                std::vector<uint8_t> bytes(count);
                for (uint8_t& b : bytes) b = uint8_t(random.Next());
                data.insert(data.begin() + long(at), bytes.begin(), bytes.end());
                break;
            }
            case 4:
                if (n > 0) {
                    const size_t at = random.Below(n), count = 1 + random.Below(std::min<size_t>(n - at, 64));
                    data.erase(data.begin() + long(at), data.begin() + long(at + count));
                }
                break;
            case 5:
                if (n > 0) {
                    const size_t at = random.Below(n), count = 1 + random.Below(std::min<size_t>(n - at, 64));
                    const std::vector<uint8_t> run(data.begin() + long(at), data.begin() + long(at + count));
                    data.insert(data.begin() + long(random.Below(n + 1)), run.begin(), run.end());
                }
                break;
            case 6:
                if (!seeds.empty()) {
                    const std::vector<uint8_t>& other = seeds[random.Below(seeds.size())];
                    const size_t keep = random.Below(n + 1), from = random.Below(other.size() + 1);
                    data.resize(keep);
                    data.insert(data.end(), other.begin() + long(from), other.end());
                }
                break;
            default:
                if (n > 0) data.resize(random.Below(n));
                break;
        }
    }
    if (data.size() > maxLen) data.resize(maxLen);
    return data;
}

}  // namespace

int main(int argc, char** argv) {
    long runs = 2000;
    uint64_t seed = 1;
    size_t maxLen = 0;
    std::vector<std::vector<uint8_t>> seeds;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--runs" || arg == "--seed" || arg == "--max-len") && i + 1 < argc) {
            const long value = std::strtol(argv[++i], nullptr, 10);
            if (value < 0) {
                std::fprintf(stderr, "fuzz replay: %s wants a number of at least 0\n", arg.c_str());
                return 2;
            }
            if (arg == "--runs") runs = value;
            else if (arg == "--seed") seed = uint64_t(value);
            else maxLen = size_t(value);
        } else if (!CollectSeeds(arg, seeds)) {
            return 2;
        }
    }
    const char* slash = std::strrchr(argv[0], '/');
    std::snprintf(g_failurePath, sizeof g_failurePath, "%s-failure.bin", slash != nullptr ? slash + 1 : argv[0]);
    for (int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) ::signal(signal, WriteFailure);

    if (maxLen == 0) {
        maxLen = 4096;
        for (const auto& s : seeds) maxLen = std::max(maxLen, 2 * s.size());
    }
    for (const auto& s : seeds) RunOne(s);
    RunOne({});
    Random random{seed * 0x9E3779B97F4A7C15ULL + 1};
    for (long run = 0; run < runs; ++run) RunOne(Mutate(seeds, random, maxLen));
    std::printf("fuzz replay: %zu seeds and %ld edited inputs ran clean\n", seeds.size(), runs);
    return 0;
}
