// libFuzzer target for the StarDict archive unpacking: the input is a tar
// stream written into a private folder and unpacked into a fresh folder
// beside it under small limits. Beyond what AddressSanitizer reports, nothing
// may appear outside the destination folder, and every entry inside it must
// be a plain file or folder.
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/dictionary/stardict_import.h"

namespace {

int CountEntries(const std::string& folder) {
    static int count;
    count = 0;
    nftw(folder.c_str(), [](const char*, const struct stat*, int, FTW*) { return ++count, 0; }, 16, FTW_PHYS);
    return count;
}

void Check(const std::string& path) {
    nftw(path.c_str(),
         [](const char*, const struct stat* st, int, FTW*) {
             if (!S_ISREG(st->st_mode) && !S_ISDIR(st->st_mode)) std::abort();
             return 0;
         },
         16, FTW_PHYS);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = [] {
        std::string d = "/tmp/lexiscope_tar_fuzz_" + std::to_string(getpid());
        mkdir(d.c_str(), 0700);
        return d;
    }();
    const std::string input = dir + "/in.tar";
    const std::string out = dir + "/out";
    nftw(out.c_str(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 16,
         FTW_DEPTH | FTW_PHYS);
    mkdir(out.c_str(), 0700);
    if (FILE* f = std::fopen(input.c_str(), "wb")) {
        if (size > 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    lexiscope::dictionary::StarDictImportLimits limits;
    limits.maxUnpackedBytes = 1 << 20;
    limits.maxMemberBytes = 1 << 20;
    limits.maxMembers = 64;
    std::string message;
    lexiscope::dictionary::ExtractTarball(input, out, limits, nullptr, &message);
    Check(out);
    // The private folder holds only the input and the destination.
    if (CountEntries(dir) != 3 + CountEntries(out) - 1) std::abort();
    return 0;
}
