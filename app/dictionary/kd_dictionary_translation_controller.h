// KDDictionaryTranslationController: the one door through which the
// application looks words up. It owns the engine registry (type number ->
// engine class), holds the data-source repository and the OCR languages the
// application hands it, keeps the four dictionary preferences, and runs the
// lookup that turns a recognised or typed word into a styled HTML page.
//
//   registry      classWithEngineType, isOnlineEngineWithDictionaryTranslationEngineType,
//                 classOfTTSEngineWithError, dictionaryOfDictionaryTranslationEngine
//   lookup        styledHTMLResultWithOriginal, htmlOfDictionaryWithOriginal,
//                 dictionaryWithString, translationWithString
//   speech        textToSpeechWithString, textToSpeechWithURL, textToSpeechStopWithError
//   preferences   save/load of the four preferences (kd_dictionary_preferences.cpp)
//   languages     source, target and speech languages of an engine, pair tests,
//                 engine names (kd_dictionary_preferences.cpp)
//
// The lookup, in order:
//   1. no text -> code 2, completion (false, none, none, none)
//   2. read source, target and engine type T from the dictionary preference
//   3. a language missing and T not a user dictionary -> code 1, completion with nothing
//   4. T = 0 -> code 1, completion with nothing
//   5. dictionary request D (an offline miss without error is retried once with the base form)
//   6. translation request R with the same engine
//   7. R empty -> the translation request once more with the base form
//   8. D empty, T neither a user dictionary nor online, fall-back setting not 0
//      -> D and R again from the default online engine (type 9), T = 9
//   9. the page styled by the engine of T (none when T has no class)
//  10. completion (fall-back used, page, D, R), always exactly once, on the calling thread
//
// Class forms: the application reaches the shared controller through
// sharedInstance(); every operation is an instance operation of it.
//
// Notes:
//  1. The error slot is shared by all steps: a later step may replace an
//     error of an earlier one; the engines fill it only while it is empty.
//  2. The controller's own state (preferences, repository, OCR languages,
//     base-form service) is guarded by one lock, and a lookup takes a copy
//     of the dictionary preference's values at its start, so a change made
//     meanwhile applies to the next lookup. Engines run outside the lock.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/dictionary/dictionary_models.h"
#include "app/dictionary/engine_registry.h"
#include "app/foundation/kd_error.h"

namespace lexiscope::dictionary {

class BaseDictionaryDataSourceRepositoryProtocol;

// The controller's error domain and its setting of the offline fall-back.
inline constexpr const char* kDictionaryTranslationControllerDomain = "KDDictionaryTranslationController";
inline constexpr const char* kUsingOnlineDictionaryWhenOfflineFailedKey =
    "KDDictionaryTranslationController_UsingOnlineDictionaryWhenOfflineFailed";

// The lookup's answer: whether the fall-back to the default online engine
// ran, the styled page, the dictionary result and the translation result.
using LookupCompletion = std::function<void(bool usedOnlineFallback, const OptionalText& page,
                                            const OptionalText& dictionaryResult,
                                            const OptionalText& translationResult)>;

// The base-form service the lookup retries with: text, source language, error slot -> base-form text or none.
using PrototypeStringService =
    std::function<OptionalText(const OptionalText& text, const OptionalText& language, foundation::KDErrorRef* error)>;

class KDDictionaryTranslationController {
public:
    // The shared controller, made on first use (thread-safe) and kept for the
    // process. Making it loads the four preferences from the settings.
    static KDDictionaryTranslationController& sharedInstance();

    // A controller of its own (tests): loads the preferences like the shared one.
    KDDictionaryTranslationController();
    ~KDDictionaryTranslationController();
    KDDictionaryTranslationController(const KDDictionaryTranslationController&) = delete;
    KDDictionaryTranslationController& operator=(const KDDictionaryTranslationController&) = delete;

    // ---- registry --------------------------------------------------------

    // Types 1-12 and the class names registered for them.
    static const std::map<DictionaryEngineType, std::string>& dictionaryOfDictionaryTranslationEngine();
    // The class of a type; null when the type has no entry, an empty name, or
    // no class of that name is built into the program.
    static EngineClassRef classWithEngineType(DictionaryEngineType type);
    // True for 1, 2, 3, 4 and 9.
    static bool isOnlineEngineWithDictionaryTranslationEngineType(DictionaryEngineType type);
    // True for the user-dictionary engines 10 and 11 (no language pair needed).
    static bool isUserDictionaryEngineType(DictionaryEngineType type);
    // The speech engine's class (type 12), or null with code 1 "class is nil".
    EngineClassRef classOfTTSEngineWithError(foundation::KDErrorRef* error) const;

    // ---- lookup ------------------------------------------------------------

    // The lookup above. `error` may be null; `completion` is called exactly
    // once, before this returns (an empty completion is allowed).
    void styledHTMLResultWithOriginal(const OptionalText& original, foundation::KDErrorRef* error,
                                      const LookupCompletion& completion);
    // The same, answering the page and storing the translation result in
    // `*translation` (when given).
    OptionalText htmlOfDictionaryWithOriginal(const OptionalText& original, OptionalText* translation,
                                              foundation::KDErrorRef* error);

    // One dictionary request to the engine of `type`, with the base-form
    // retry of an offline miss; the HTML fragment or none.
    OptionalText dictionaryWithString(const OptionalText& text, const OptionalText& fromLanguage,
                                      const OptionalText& toLanguage, foundation::KDErrorRef* error,
                                      DictionaryEngineType type);
    // The same with the default online engine (type 9).
    OptionalText dictionaryWithString(const OptionalText& text, const OptionalText& fromLanguage,
                                      const OptionalText& toLanguage, foundation::KDErrorRef* error);
    // One translation request to the engine of `type` (no retry).
    OptionalText translationWithString(const OptionalText& text, const OptionalText& fromLanguage,
                                       const OptionalText& toLanguage, foundation::KDErrorRef* error,
                                       DictionaryEngineType type);

    // ---- speech (always the engine of type 12) ----------------------------

    void textToSpeechWithString(const OptionalText& text, const OptionalText& language,
                                TextToSpeechControllerDelegate* delegate, foundation::KDErrorRef* error);
    void textToSpeechWithURL(const OptionalText& url, foundation::KDErrorRef* error);
    void textToSpeechStopWithError(foundation::KDErrorRef* error);

    // ---- base forms ----------------------------------------------------------

    // The base-form service of the lookup's retries (the prototype-word
    // controller unless replaced; an empty function restores it).
    void setPrototypeStringService(PrototypeStringService service);
    OptionalText prototypeStringFromString(const OptionalText& text, const OptionalText& language,
                                           foundation::KDErrorRef* error) const;

    // ---- preferences (kd_dictionary_preferences.cpp) -------------------------

    // Save each preference that exists, archived, as the user value of its key.
    void saveAllSharedPreferenceToSetting();  // dictionary, translation, Lingoes, StarDict
    void saveDictionaryLanguagePreference();
    void saveTranslationLanguagePreference();
    void saveStarDictPreference();
    void saveLingoesPreference();
    // The same, registered as the key's default value (a stored value wins).
    void saveDictionaryLanguagePreferenceAsDefault();
    void saveTranslationLanguagePreferenceAsDefault();
    // Load each preference whose key yields data that decodes; otherwise the
    // current preference stays.
    void loadAllSharedPreferenceFromSetting();  // the same order as saving
    void loadDictionaryLanguagePreference();
    void loadTranslationLanguagePreference();
    void loadStarDictPreference();
    void loadLingoesPreference();

    std::shared_ptr<KDLanguagePreference> dictionaryLanguagePreference() const;
    std::shared_ptr<KDLanguagePreference> translationLanguagePreference() const;
    std::shared_ptr<KDSpecialDictionaryPreference> starDictPreference() const;
    std::shared_ptr<KDSpecialDictionaryPreference> lingoesPreference() const;
    void setDictionaryLanguagePreference(std::shared_ptr<KDLanguagePreference> preference);
    void setTranslationLanguagePreference(std::shared_ptr<KDLanguagePreference> preference);
    void setStarDictPreference(std::shared_ptr<KDSpecialDictionaryPreference> preference);
    void setLingoesPreference(std::shared_ptr<KDSpecialDictionaryPreference> preference);

    // The data-source repository (not owned; null: none).
    const BaseDictionaryDataSourceRepositoryProtocol* classOfDataSourceRepository() const;
    void setClassOfDataSourceRepository(const BaseDictionaryDataSourceRepositoryProtocol* repository);
    // The OCR languages that bound the offered source languages (none: not set).
    std::optional<std::vector<std::string>> arrayOfAvailableOCRLanguages() const;
    void setArrayOfAvailableOCRLanguages(std::optional<std::vector<std::string>> languages);

    // ---- language lists, pair tests, engine names (kd_dictionary_preferences.cpp)

    std::vector<std::string> supportDictionaryFromLanguagesWithEngineType(DictionaryEngineType type) const;
    std::vector<std::string> supportTranslationFromLanguagesWithEngineType(DictionaryEngineType type) const;
    std::vector<std::string> supportDictionaryToLanguagesWithEngineType(DictionaryEngineType type,
                                                                       const OptionalText& fromLanguage) const;
    std::vector<std::string> supportTranslationToLanguagesWithEngineType(DictionaryEngineType type,
                                                                        const OptionalText& fromLanguage) const;
    std::vector<std::string> supportTextToSpeechLanguagesWithEngineType(DictionaryEngineType type) const;
    // The lists of the current dictionary and translation preferences.
    std::vector<std::string> supportDictionaryFromLanguagesWithCurrentPreference() const;
    std::vector<std::string> supportDictionaryToLanguagesWithCurrentPreference() const;
    std::vector<std::string> supportTranslationFromLanguagesWithCurrentPreference() const;
    std::vector<std::string> supportTranslationToLanguagesWithCurrentPreference() const;

    bool isDictionaryTranslationEngineValid(DictionaryEngineType type) const;
    bool isDictionaryEngine(DictionaryEngineType type, const OptionalText& fromLanguage,
                            const OptionalText& toLanguage) const;  // ...supportFromLanguage:toLanguage:
    bool isTranslationEngine(DictionaryEngineType type, const OptionalText& fromLanguage,
                             const OptionalText& toLanguage) const;
    bool isTextToSpeechEngine(DictionaryEngineType type, const OptionalText& language) const;
    // Whether the reversed pair (target as source) is supported.
    bool isSwitchableDictionaryLanguagePairWithFromLangauge(const OptionalText& fromLanguage,
                                                            const OptionalText& toLanguage,
                                                            DictionaryEngineType type) const;
    bool isSwitchableTranslationLanguagePairWithFromLangauge(const OptionalText& fromLanguage,
                                                             const OptionalText& toLanguage,
                                                             DictionaryEngineType type) const;

    // [9, 5, 4, 6, 7, 8, 10, 11]: the dictionary engines offered, in order.
    static const std::vector<DictionaryEngineType>& availableEngineTypes();
    // The names of the offered engines the repository accepts; none without a
    // repository or when no engine is left.
    std::optional<std::vector<std::string>> supportDictionaryEngineNames() const;
    std::optional<std::vector<std::string>> supportedDictionaryEngineNamesWithFromLanguage(
        const OptionalText& fromLanguage, const OptionalText& toLanguage) const;
    // The names of types 2 and 4 (an engine without a class gives no name).
    std::vector<std::string> supportTranslationEngineNames() const;
    static OptionalText engineNameFromEngineType(DictionaryEngineType type);
    // The first type 1-12 whose engine bears `name`; 0 when none.
    static DictionaryEngineType engineTypeFromEngineName(const OptionalText& name);
    // The elements in both lists, once each.
    static std::vector<std::string> arrayIntersectWithArray(const std::vector<std::string>& a,
                                                            const std::vector<std::string>& b);

    // The dictionary preference's engine type and its languages for that engine.
    struct LanguagePair {
        OptionalText fromLanguage;
        OptionalText toLanguage;
        DictionaryEngineType engineType = kEngineTypeUnknown;
    };
    LanguagePair dictionaryLanguagePair() const;

private:
    // The shared controller once made, else null.
    static const KDDictionaryTranslationController* SharedInstancePointer();
    PrototypeStringService prototypeService() const;

    std::vector<std::string> SourceLanguages(DictionaryEngineType type, bool dictionary) const;
    std::vector<std::string> TargetLanguages(DictionaryEngineType type, const OptionalText& from,
                                             bool dictionary) const;
    bool SupportsPair(DictionaryEngineType type, const OptionalText& from, const OptionalText& to,
                      bool dictionary) const;
    bool IsSwitchable(const OptionalText& from, const OptionalText& to, DictionaryEngineType type,
                      bool dictionary) const;

    mutable std::mutex mutex_;  // guards every field below
    PrototypeStringService prototypeService_;
    std::shared_ptr<KDLanguagePreference> dictionaryLanguagePreference_;
    std::shared_ptr<KDLanguagePreference> translationLanguagePreference_;
    std::shared_ptr<KDSpecialDictionaryPreference> starDictPreference_;
    std::shared_ptr<KDSpecialDictionaryPreference> lingoesPreference_;
    const BaseDictionaryDataSourceRepositoryProtocol* repository_ = nullptr;
    std::optional<std::vector<std::string>> ocrLanguages_;
};

}  // namespace lexiscope::dictionary
