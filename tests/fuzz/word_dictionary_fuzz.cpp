// libFuzzer target for the engine interface's word-list loader: the input is
// written as dict_eng.dat (English, attributed reading) or, when it starts
// with 0xFF, as dict_fr.dat (plain reading) into a private data folder, then
// loaded and searched for words of every bucket length, so that an offset the
// header check let through shows up under AddressSanitizer.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/alphabetic/word_dictionary.h"
#include "engine/base/engine_state.h"

using namespace lexiscope::alphabetic;
using namespace lexiscope::base;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = [] {
        std::string d = "/tmp/lexiscope_word_fuzz_" + std::to_string(getpid()) + "/";
        mkdir(d.c_str(), 0700);
        lexiscope::base::SetEngineDataDirectory(d.c_str());
        return d;
    }();
    const bool french = size > 0 && data[0] == 0xFF;
    const uint16_t language = french ? 6 : 5;
    const std::string path = dir + (french ? "dict_fr.dat" : "dict_eng.dat");
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size > 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    if (LoadWordDictionary(language) == 1) {
        static const char* const kWords[] = {"ab", "the", "word", "hello", "zzzzzz", "translate",
                                             "abcdefghijklmnopqrstuvwxy"};
        for (const char* w : kWords) {
            LookupWord(language, w, kAnyWordAttribute);
            LookupWord(language, w, 1);
        }
    }
    UnloadWordDictionary();
    std::remove(path.c_str());
    return 0;
}
