// libFuzzer target for the base-form and prediction services over a word list
// they did not write: the input becomes dict_ger.dat and rootword_ger.dat
// (plain reading, German suffix and compound rules) or, when it starts with
// 0xFE, dict_ar.dat (UTF-16 reading); the lists are loaded, and base forms and
// completions are asked for words and prefixes of many lengths, so that a run
// or bucket the header check let through shows up under AddressSanitizer.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/alphabetic/word_dictionary.h"
#include "engine/base/engine_state.h"
#include "engine/words/base_forms.h"
#include "engine/words/prediction.h"

using namespace lexiscope;

namespace {

void Write(const std::string& path, const uint8_t* data, size_t size) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size > 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

std::vector<uint16_t> Units(const char16_t* text) {
    std::vector<uint16_t> units;
    for (; *text != 0; ++text) units.push_back(*text);
    units.push_back(0);
    return units;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = [] {
        std::string d = "/tmp/lexiscope_word_services_fuzz_" + std::to_string(getpid()) + "/";
        mkdir(d.c_str(), 0700);
        base::SetEngineDataDirectory(d.c_str());
        return d;
    }();
    const bool wide = size > 0 && data[0] == 0xFE;
    const uint16_t language = wide ? 28 : 7;
    if (wide) {
        Write(dir + "dict_ar.dat", data, size);
    } else {
        Write(dir + "dict_ger.dat", data, size);
        Write(dir + "rootword_ger.dat", data, size);
    }
    if (alphabetic::LoadWordDictionary(language) == 1) {
        static const char16_t* const kWords[] = {u"ab", u"machte", u"gehst", u"Baumhaus", u"Arbeitszimmer",
                                                 u"abcdefghijklmnopqrstuvwxyzabc", u"\u0643\u062a\u0627\u0628"};
        uint16_t out[256];
        for (const char16_t* w : kWords) {
            const std::vector<uint16_t> units = Units(w);
            words::GetPrototypeWord(language, units.data(), out, words::kPrototypeWordMinCapacity, 0);
            words::PredictFromWordList(language, units.data(), out, 256, 0);
            words::PredictFromUtf16WordList(language, units.data(), out, 256, 0);
        }
    }
    alphabetic::UnloadWordDictionary();
    std::remove((dir + "dict_ger.dat").c_str());
    std::remove((dir + "rootword_ger.dat").c_str());
    std::remove((dir + "dict_ar.dat").c_str());
    return 0;
}
