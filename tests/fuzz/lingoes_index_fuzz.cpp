// libFuzzer target for the Lingoes engine's index reading: the input is cut
// into "dict.idxheader", "dict.idx", "dict.crossref" and "dict.inflated"
// (by three int16 lengths at its start), written into a private folder, opened
// and searched for a few words. AddressSanitizer reports any read outside the
// mapped files.
#include <unistd.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/dictionary/lingoes_engine.h"
#include "app/dictionary/lingoes_import.h"

namespace {

void WriteFile(const std::string& path, const uint8_t* bytes, size_t size) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(bytes, 1, size, f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = [] {
        std::string d = "/tmp/lexiscope_lingoes_fuzz_" + std::to_string(getpid()) + "/";
        mkdir(d.c_str(), 0700);
        return d;
    }();
    if (size < 6) return 0;
    size_t lengths[3];
    for (int i = 0; i < 3; ++i) lengths[i] = size_t(data[2 * i] | data[2 * i + 1] << 8);
    size_t at = 6;
    const char* const names[] = {"dict.idxheader", "dict.idx", "dict.crossref", "dict.inflated"};
    for (int i = 0; i < 4; ++i) {
        const size_t n = i < 3 ? std::min(lengths[i], size - at) : size - at;
        WriteFile(dir + names[i], data + at, n);
        at += n;
    }
    std::lock_guard<std::recursive_mutex> lock(lexiscope::dictionary::LingoesEngineMutex());
    if (lexiscope::dictionary::OpenLingoesMapping(dir + names[0], dir + names[1], dir + names[2], dir + names[3])) {
        std::vector<char> buffer(4096);
        for (const char* word : {"a", "word", "Zebra", "\xc3\xa9t\xc3\xa9", "abcdefghijklmnop"})
            lexiscope::dictionary::LookupLingoesWord(word, buffer.data(), int64_t(buffer.size()));
        lexiscope::dictionary::CloseLingoesMapping();
    }
    return 0;
}
