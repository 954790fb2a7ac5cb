// libFuzzer target for the English instance's word list: the input (after a
// first byte that picks the word-list mode) is written as the mode's list into
// a private data folder, mapped as EngineInit maps it, and asked about words
// of every length, their suffixed forms and spelling candidates (and the
// segmentation lattice's lookups); the same bytes serve as the letters-and-
// digits instance's two lists ("dict_eng.dat" and "dicteng.dat"), so that an
// offset of either layout read out of bounds shows up under AddressSanitizer.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/english_words.h"
#include "engine/alphabetic/instances/letters_digits_words.h"
#include "engine/alphabetic/segmentation_lattice.h"
#include "engine/alphabetic/word_check.h"
#include "engine/base/engine_state.h"

using namespace lexiscope::alphabetic;
using namespace lexiscope::base;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = [] {
        std::string d = "/tmp/lexiscope_english_words_fuzz_" + std::to_string(getpid()) + "/";
        mkdir(d.c_str(), 0700);
        lexiscope::base::SetEngineDataDirectory(d.c_str());
        return d;
    }();
    if (size == 0) return 0;
    static const char* const kFiles[] = {"dict_eng.dat", "dict_id.dat", "dict_my.dat"};
    const int16_t mode = static_cast<int16_t>(1 + data[0] % 3);
    const std::string path = dir + kFiles[mode - 1];
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    }
    if (MapWordListFile(InstanceId::kEng, mode) == 1) {
        static const char* const kWords[] = {"a",        "I",        "ab",         "the",     "Word",
                                             "cats",     "stopped",  "happiest",   "unreadable", "dog's",
                                             "kindness", "rnodem",   "abcdefghijklmnopqrstuvwx",
                                             "abcdefghijklmnopqrstuvwxyzabcd"};
        for (const char* w : kWords) {
            LookupWord8(mode, w, kAttrAnyWord);
            LookupWord8(mode, w, kAttrPossessive);
            IsKnownWord(mode, w);
            uint8_t attribute = 0;
            LatticeLookupWord(mode, w, kAttrInflected, &attribute);
            LatticeStripSuffixes(mode, w, &attribute);
        }
        SpellingCandidate candidates[kMaxSpellingCandidates];
        int count = 0;
        SuggestWordCorrections(InstanceId::kEng, mode, "tahle", candidates, &count);
    }
    UnmapWordListFile(InstanceId::kEng);
    std::remove(path.c_str());

    // The letters-and-digits instance maps both of its lists from the input.
    const std::string plain = dir + "dict_eng.dat";
    const std::string attributed = dir + "dicteng.dat";
    for (const std::string& p : {plain, attributed}) {
        if (FILE* f = std::fopen(p.c_str(), "wb")) {
            std::fwrite(data + 1, 1, size - 1, f);
            std::fclose(f);
        }
    }
    EngineInit(InstanceId::kAlnum, 0);
    static const char* const kAlnumWords[] = {"ab", "watch", "watchcs", "runnmg", "clarihcs", "stufhng", "biggest",
                                              "abcdefghijklmnopqrstuvwxy"};
    for (const char* w : kAlnumWords) {
        alnum::LookupWord8(w, 0);
        alnum::LookupAttributedWord(w, alnum::kPluralMask);
        SpellingCandidate records[kMaxSpellingCandidates];
        int count = 0;
        char out[kSpellingTextSize];
        alnum::StripEnglishInflections(w, records, &count);
        alnum::RepairEnglishInflection(w, records, &count, out);
    }
    EngineRelease(InstanceId::kAlnum);
    alnum::LookupWord8("watch", 0);  // after the unmap: -2, nothing read
    std::remove(plain.c_str());
    std::remove(attributed.c_str());
    return 0;
}
