// libFuzzer target for the Lingoes converter: the input is written as a .ld2
// file into a private folder and converted into the four dictionary files
// there. Beyond what AddressSanitizer reports, a refused file must leave no
// output or temporary file behind, and a converted one all four outputs.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/dictionary/lingoes_converter.h"

namespace {

// Number of entries in `folder` besides "." and "..".
int CountFiles(const std::string& folder) {
    int count = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") ++count;
        }
        closedir(dir);
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = [] {
        std::string d = "/tmp/lexiscope_ld2_fuzz_" + std::to_string(getpid()) + "/";
        mkdir(d.c_str(), 0700);
        mkdir((d + "out").c_str(), 0700);
        return d;
    }();
    const std::string input = dir + "in.ld2";
    const std::string out = dir + "out/";
    if (FILE* f = std::fopen(input.c_str(), "wb")) {
        if (size > 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    const char* const names[] = {"dict.inflated", "dict.idxheader", "dict.idx", "dict.crossref"};
    std::string message;
    const bool converted = lexiscope::dictionary::ConvertLd2File(input, out + names[0], out + names[1],
                                                                 out + names[2], out + names[3], &message)
                               .has_value();
    if (CountFiles(out) != (converted ? 4 : 0)) std::abort();
    for (const char* name : names) std::remove((out + name).c_str());
    std::remove(input.c_str());
    return 0;
}
