// Routing of the default online engine between Yahoo and Google.
#include "app/dictionary/default_online_dictionary_translation_engine.h"

#include <utility>

#include "app/dictionary/google_dictionary_translation_engine.h"
#include "app/dictionary/yahoo_dictionary_translation_engine.h"

namespace lexiscope::dictionary {
namespace {

// Pairs whose dictionary lookups go to Yahoo (exact text equality).
const std::pair<const char*, const char*> kYahooPairs[] = {
    {"MLS_English", "MLS_Japanese"},
    {"MLS_Japanese", "MLS_English"},
    {"MLS_Japanese(Landscape)", "MLS_English"},
    {"MLS_Japanese(Portrait)", "MLS_English"},
    {"MLS_English", "MLS_ChineseTraditional"},
    {"MLS_ChineseTraditional", "MLS_English"},
    {"MLS_ChineseTraditional(Landscape)", "MLS_English"},
    {"MLS_ChineseTraditional(Portrait)", "MLS_English"},
};

}  // namespace

// The instance is built on the first call, and the language makes that initialisation safe when
// several threads arrive together. Later callers get the same object, so the engine type stored
// with setCurrentUseEngineType is shared by all of them.
DefaultOnlineDictionaryTranslationEngine& DefaultOnlineDictionaryTranslationEngine::sharedInstance() {
    static DefaultOnlineDictionaryTranslationEngine instance;
    return instance;
}

int32_t DefaultOnlineDictionaryTranslationEngine::engineTypeOfDefaultOnlineEngine(
    const std::optional<std::string>& fromLanguage, const std::optional<std::string>& toLanguage) const {
    // A pair with either language missing skips the table and is answered with Google.
    if (fromLanguage && toLanguage) {
        // Rows are directional and compare whole texts. "MLS_Japanese(Landscape)" to "MLS_English"
        // matches the third row and gives 3, while the reverse pair matches no row and gives 2.
        for (const auto& [from, to] : kYahooPairs)
            if (*fromLanguage == from && *toLanguage == to) return kRoutedToYahoo;
    }
    return kRoutedToGoogle;
}

int32_t DefaultOnlineDictionaryTranslationEngine::engineTypeOfDefaultOnlineEngineWithFromLanguage(
    const std::optional<std::string>& fromLanguage, const std::optional<std::string>& toLanguage) {
    return sharedInstance().engineTypeOfDefaultOnlineEngine(fromLanguage, toLanguage);
}

std::optional<std::string> DefaultOnlineDictionaryTranslationEngine::dictionaryWithString(
    const std::optional<std::string>& text, const std::optional<std::string>& fromLanguage,
    const std::optional<std::string>& toLanguage, foundation::KDErrorRef* error) {
    // styledHTMLResultWithDictionaryResult consults the same table to guess who answered, so a
    // routing change made only here would have one engine's answer styled by the other.
    if (engineTypeOfDefaultOnlineEngineWithFromLanguage(fromLanguage, toLanguage) == kRoutedToYahoo)
        return YahooDictionaryTranslationEngine::dictionaryWithString(text, fromLanguage, toLanguage, error);
    return GoogleDictionaryTranslationEngine::dictionaryWithString(text, fromLanguage, toLanguage, error);
}

std::optional<std::string> DefaultOnlineDictionaryTranslationEngine::translationWithString(
    const std::optional<std::string>& text, const std::optional<std::string>& fromLanguage,
    const std::optional<std::string>& toLanguage, foundation::KDErrorRef* error) {
    // The table is not consulted, so even a pair whose dictionary lookup goes to Yahoo is
    // translated by Google.
    return GoogleDictionaryTranslationEngine::translationWithString(text, fromLanguage, toLanguage, error);
}

std::optional<std::string> DefaultOnlineDictionaryTranslationEngine::styledHTMLResultWithDictionaryResult(
    const std::optional<std::string>& dictionaryResult, const std::optional<std::string>& translationResult,
    const std::optional<std::string>& fromLanguage, const std::optional<std::string>& toLanguage,
    foundation::KDErrorRef* error) {
    // The engine that answered is not recorded; it is worked out again from the languages, so
    // callers must pass the pair they used for the lookup. With a missing or empty dictionary
    // result only Google's translation can be left to show, hence Google's styling.
    const bool yahoo = dictionaryResult && !dictionaryResult->empty() &&
                       engineTypeOfDefaultOnlineEngine(fromLanguage, toLanguage) == kRoutedToYahoo;
    // The cast gives both branches of the conditional one common base type. Binding by reference
    // keeps the real engine object, so the call below reaches its own override.
    BaseDictionaryTranslationEngine& styler = yahoo ? static_cast<BaseDictionaryTranslationEngine&>(
                                                          YahooDictionaryTranslationEngine::sharedInstance())
                                                    : GoogleDictionaryTranslationEngine::sharedInstance();
    return styler.styledHTMLResultWithDictionaryResult(dictionaryResult, translationResult, fromLanguage, toLanguage,
                                                       error);
}

}  // namespace lexiscope::dictionary
