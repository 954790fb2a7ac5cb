// Word entries: base form and prefix prediction, each inside its own load and
// release of the language's resources.
#include "engine/api/word_entries.h"

#include "engine/api/resources.h"
#include "engine/base/engine_state.h"
#include "engine/base/languages.h"
#include "engine/base/mode_mask.h"
#include "engine/stardict/sorted_index.h"
#include "engine/words/base_forms.h"
#include "engine/words/prediction.h"

namespace lexiscope::api {
namespace {

// Releases the language's resources when the entry returns.
struct LoadedLanguage {
    // The destructor runs after the return expression has been evaluated, so the words functions
    // finish with the resources before they are released, whichever return is taken.
    ~LoadedLanguage() { UnloadLanguageEngines(); }
};

}  // namespace

int32_t GetPrototypeWordForMode(int32_t modeMask, const uint16_t* word, uint16_t* out, int32_t outCapacity) {
    if (word == nullptr || out == nullptr || outCapacity <= 0) return base::kStatusInvalid;
    const auto mode = static_cast<base::ModeMask>(modeMask);
    if (LoadLanguageEngines(mode) == 0) return base::kStatusNoResources;
    // Declared only after a successful load: a refused argument or a failed load returns above it
    // and so triggers no unload.
    LoadedLanguage release;
    return words::GetPrototypeWord(mode, word, out, outCapacity, 0);
}

int32_t PredictWordPrefix(uint32_t modeMask, const uint16_t* prefix, uint16_t* out, int32_t outCapacity,
                          int16_t maxCount) {
    if (prefix == nullptr || out == nullptr || outCapacity <= 0) return base::kStatusInvalid;
    if (LoadLanguageEngines(modeMask) == 0) return base::kStatusNoResources;
    LoadedLanguage release;
    // Has to come before the language tests: an open index answers even for a language that would
    // otherwise read its phrase dictionary or word list.
    if (stardict::CurrentStarDictMapping().index != nullptr)
        return words::PredictFromStarDict(modeMask, prefix, out, outCapacity, maxCount);
    const int language = base::ModeLanguage(modeMask);
    // The remaining sources are tried by elimination: the wide-result test below is reached only
    // by languages above kLanguageKorean, and what it declines falls through to the code-page
    // list.
    if (language <= base::kLanguageKorean)
        return words::PredictFromPhraseDictionary(modeMask, prefix, out, outCapacity, maxCount);
    if (base::HasWideAlphabeticResults(language))  // Arabic, Vietnamese, Thai and 33
        return words::PredictFromUtf16WordList(modeMask, prefix, out, outCapacity, maxCount);
    return words::PredictFromWordList(modeMask, prefix, out, outCapacity, maxCount);
}

}  // namespace lexiscope::api
