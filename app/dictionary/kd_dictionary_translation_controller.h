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

#include "app/dictionary/engine_registry.h"
#include "app/foundation/kd_error.h"

namespace lexiscope::dictionary {

class KDLanguagePreference;
class KDSpecialDictionaryPreference;
class BaseDictionaryDataSourceRepository;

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

    // The dictionary preference's engine type and its languages for that engine.
    struct LanguagePair {
        OptionalText fromLanguage;
        OptionalText toLanguage;
        DictionaryEngineType engineType = kEngineTypeUnknown;
    };
    LanguagePair dictionaryLanguagePair() const;

private:
    PrototypeStringService prototypeService() const;

    mutable std::mutex mutex_;
    PrototypeStringService prototypeService_;
};

}  // namespace lexiscope::dictionary
