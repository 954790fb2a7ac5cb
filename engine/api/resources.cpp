// Language resources of a request: the alphabetic instance a language reads
// with, and the recognisers, dictionaries and code table loaded for it.
#include "engine/api/resources.h"

#include "engine/base/engine_state.h"

#include "engine/alphabetic/engine.h"
#include "engine/alphabetic/instance_profile.h"
#include "engine/alphabetic/word_dictionary.h"
#include "engine/base/code_tables.h"
#include "engine/base/languages.h"
#include "engine/postprocess/post_process.h"
#include "engine/postprocess/word_splits.h"
#include "engine/words/base_forms.h"

namespace lexiscope::api {
namespace {

using alphabetic::InstanceId;

// Process-wide marks: which instances and CJK recognisers are loaded.
struct ResourceState {
    bool instanceLoaded[alphabetic::kInstanceCount] = {};
    bool cjkLoaded[3] = {};  // Chinese, Japanese, Korean
    int currentLanguage = 0;
};
ResourceState gResources;

// Chinese (both scripts) 0, Japanese 1, Korean 2.
int CjkSlot(int language) {
    return language <= base::kLanguageSimplifiedChinese ? 0 : language - base::kLanguageSimplifiedChinese;
}

// The word splits of post-processing ask the base-form service: any answer
// but 0 counts as found (no list for the language: every word is found).
int FoundThroughBaseForms(int language, const uint16_t* word) {
    uint16_t out[words::kPrototypeWordMinCapacity * 2];
    return words::GetPrototypeWord(static_cast<uint32_t>(language), word, out,
                                   static_cast<int32_t>(sizeof out / sizeof out[0]), 0);
}

// No CJK character model is available yet.
bool CjkRecogniserAvailable(int) { return false; }

}  // namespace

InstanceChoice AlphabeticInstanceFor(int language) {
    // Sub-language numbers: the English instance reads English 1, Indonesian
    // 2 and Malay 3; the Western and Central European instances number their
    // languages from 2 (French, Polish); single-language instances use 2.
    if (base::IsEnglishOrCjk(language)) return {true, InstanceId::kEng, 1};
    if (language == base::kLanguageIndonesian) return {true, InstanceId::kEng, 2};
    if (language == base::kLanguageMalay) return {true, InstanceId::kEng, 3};
    if (base::IsWesternEuropean(language))
        return {true, InstanceId::kWeu, static_cast<int16_t>(language - base::kLanguageFrench + 2)};
    if (language == base::kLanguageTurkish) return {true, InstanceId::kTr, 2};
    if (language == base::kLanguageRussian) return {true, InstanceId::kRu, 2};
    if (base::IsCentralEuropean(language))
        return {true, InstanceId::kEeu, static_cast<int16_t>(language - base::kLanguagePolish + 2)};
    if (language == base::kLanguageGreek) return {true, InstanceId::kGr, 2};
    if (language == base::kLanguageLettersDigits || language == base::kLanguageLettersDigitsAlt)
        return {true, InstanceId::kAlnum, 0};
    if (language == base::kLanguageArabic) return {true, InstanceId::kAr, 2};
    if (language == base::kLanguageVietnamese) return {true, InstanceId::kVi, 2};
    if (language == base::kLanguageThai) return {true, InstanceId::kTh, 2};
    return {false, InstanceId::kEng, 0};
}

bool AlphabeticInstanceAvailable(InstanceId id) { return !alphabetic::ProfileOf(id).readingStages.empty(); }

int LoadLanguageEngines(base::ModeMask mode) {
    const int language = base::ModeLanguage(mode);
    if (base::IsCjkLanguage(language)) gResources.cjkLoaded[CjkSlot(language)] = true;

    // False when the instance cannot load (an embedded model set that does not parse).
    auto initOnce = [](InstanceId id, int16_t sub) {
        bool& loaded = gResources.instanceLoaded[static_cast<int>(id)];
        if (!loaded) {
            if (alphabetic::EngineInit(id, sub) == 0) return false;
            loaded = true;
        }
        return true;
    };
    if (base::UsesEnglishInstance(language)) {
        const int16_t sub = language == base::kLanguageIndonesian ? 2 : (language == base::kLanguageMalay ? 3 : 1);
        if (!initOnce(InstanceId::kEng, sub)) return 0;
    }
    const InstanceChoice choice = AlphabeticInstanceFor(language);
    if (choice.found && choice.id != InstanceId::kEng) {
        if (!AlphabeticInstanceAvailable(choice.id)) {  // no recogniser for this script yet
            base::SetStatusCause(base::StatusCause::kLanguageNotBuilt);
            return 0;
        }
        if (!initOnce(choice.id, choice.subLanguage)) return 0;
    }

    if (base::IsCjkLanguage(language) && !CjkRecogniserAvailable(language)) {
        base::SetStatusCause(base::StatusCause::kLanguageNotBuilt);
        return 0;
    }
    if (alphabetic::LoadWordDictionary(static_cast<uint16_t>(language)) == 0) {
        base::SetStatusCause(base::StatusCause::kLanguageDataMissing);
        return 0;
    }
    postprocess::SetEuropeanWordLookup(FoundThroughBaseForms);
    if (postprocess::LoadPhraseDictionary(language) == 0) {
        alphabetic::UnloadWordDictionary();
        base::SetStatusCause(base::StatusCause::kLanguageDataMissing);
        return 0;
    }
    const int tableLoaded = base::LoadCodeTable(language);
    if (base::IsCjkLanguage(language) && (tableLoaded == 0 || !CjkRecogniserAvailable(language))) {
        base::SetStatusCause(base::StatusCause::kLanguageDataMissing);
        // Without its code table a CJK reading would come out as white squares.
        base::UnloadCodeTable();
        postprocess::UnloadPhraseDictionary();
        alphabetic::UnloadWordDictionary();
        return 0;
    }
    gResources.currentLanguage = language;
    return 1;
}

int UnloadLanguageEngines() {
    for (bool& flag : gResources.cjkLoaded) flag = false;
    for (int i = 0; i < alphabetic::kInstanceCount; ++i) {
        if (!gResources.instanceLoaded[i]) continue;
        alphabetic::EngineRelease(static_cast<InstanceId>(i));
        gResources.instanceLoaded[i] = false;
    }
    alphabetic::UnloadWordDictionary();
    postprocess::UnloadPhraseDictionary();
    base::UnloadCodeTable();
    return 1;
}

int CurrentLanguage() { return gResources.currentLanguage; }

void ResetLanguageResourcesForTests() {
    UnloadLanguageEngines();
    gResources = ResourceState{};
}

}  // namespace lexiscope::api
