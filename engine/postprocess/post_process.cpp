// Line post-processing and phrase-dictionary mapping used by the recognition
// dispatch. The line repairs and the CJK phrase selection are placeholders
// until the post-processing stage is built (it replaces PostProcessLine,
// MergeTouchingLetterPairs and SelectCjkPhrase).
#include "engine/postprocess/post_process.h"

#include "engine/base/engine_state.h"
#include "engine/base/file_map.h"

namespace lexiscope::postprocess {
namespace {

struct PhraseDictionary {
    const void* base = nullptr;
    int32_t size = 0;
    int language = 0;
};
PhraseDictionary gPhrases;

// Phrase file of a CJK language; null for the others.
const char* PhraseFileFor(int language) {
    switch (language) {
        case 1: return "phbig30.dat";
        case 2: return "phgbk30.dat";
        case 3: return "phjis30.dat";
        case 4: return "phksc30.dat";
        default: return nullptr;
    }
}

}  // namespace

int PostProcessLine(base::BITMAPPTR&, const base::RecogOptions&, layout::LayoutTree*, layout::LayoutNode*) {
    return 0;
}

int MergeTouchingLetterPairs(layout::LayoutTree*, layout::LayoutNode*, int, int) { return 0; }

int SelectCjkPhrase(base::BITMAPPTR&, layout::LayoutTree*, layout::LayoutNode*, base::ModeMask, int, int, int, int,
                    uint16_t* buffer, int32_t capacity, base::FirstWordRect*) {
    if (buffer != nullptr && capacity > 0) buffer[0] = base::kPhraseBufferEnd;
    return 0;
}

int LoadPhraseDictionary(int language) {
    const char* file = PhraseFileFor(language);
    if (file == nullptr) return 1;
    if (gPhrases.base != nullptr && gPhrases.language == language) return 1;
    UnloadPhraseDictionary();
    char path[base::kEngineDataDirectorySize + 32];
    if (!base::DataFilePath(file, path, sizeof path)) return 0;
    int32_t size = 0;
    const void* base = base::MapFileReadOnly(path, "PHRASE", nullptr, &size);
    if (base == nullptr) return 0;
    gPhrases = PhraseDictionary{base, size, language};
    return 1;
}

int UnloadPhraseDictionary() {
    if (gPhrases.base != nullptr) base::UnmapFile(gPhrases.base, nullptr, gPhrases.size);
    gPhrases = PhraseDictionary{};
    return 1;
}

bool PhraseDictionaryLoaded() { return gPhrases.base != nullptr; }

}  // namespace lexiscope::postprocess
