// libFuzzer target for the Western European instance's word lists: the input
// (after a first byte that picks German, Swedish or French and a second that
// says where the root-word list starts) is written as the sub-language's word
// list and root-word list into a private data folder, mapped as EngineInit
// maps them, and asked about words of every length through the acceptance
// order (list, suffix rules, compounds), so that an offset read out of bounds
// shows up under AddressSanitizer.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/instances/western_european_words.h"
#include "engine/base/engine_state.h"

using namespace lexiscope::alphabetic;

namespace {

void Write(const std::string& path, const uint8_t* data, size_t size) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = [] {
        std::string d = "/tmp/lexiscope_weu_word_list_fuzz_" + std::to_string(getpid()) + "/";
        mkdir(d.c_str(), 0700);
        lexiscope::base::SetEngineDataDirectory(d.c_str());
        return d;
    }();
    if (size < 2) return 0;
    struct Language {
        int16_t sub;
        const char* list;
        const char* roots;
    };
    static const Language kLanguages[] = {{weu::kGerman, "dict_ger.dat", "rootword_ger.dat"},
                                          {weu::kSwedish, "dict_swe.dat", "rootword_swe.dat"},
                                          {weu::kFrench, "dict_fr.dat", nullptr}};
    const Language& l = kLanguages[data[0] % 3];
    const size_t split = 2 + (size - 2) * data[1] / 256;
    Write(dir + l.list, data + 2, split - 2);
    if (l.roots != nullptr) Write(dir + l.roots, data + split, size - split);
    if (MapWordListFile(InstanceId::kWeu, l.sub) == 1) {
        static const char* const kWords[] = {"ab",         "haus",       "Kinderhaus",    "sagtest",
                                             "flickskola", "parlez",     "l'homme",       "gemaakt",
                                             "chanteraient", "abcdefghijklmnopqrstuvwxyzabcd",
                                             "abcdefghijklmnopqrstuvwxyzabcdefghijklmn"};
        for (const char* w : kWords) {
            weu::IsWordAcceptedWeu(l.sub, w);
            weu::LookupRootWord(w);
        }
    }
    UnmapWordListFile(InstanceId::kWeu);
    std::remove((dir + l.list).c_str());
    if (l.roots != nullptr) std::remove((dir + l.roots).c_str());
    return 0;
}
