// The lookup controller: engine registry, the lookup with its base-form
// retries and offline-to-online fall-back, and the speech dispatch.
#include "app/dictionary/kd_dictionary_translation_controller.h"

#include <atomic>

#include "app/dictionary/prototype_word_controller.h"
#include "app/foundation/kd_settings_controller.h"

namespace lexiscope::dictionary {

using foundation::KDError;
using foundation::KDErrorRef;

namespace {

constexpr const char* kDomain = kDictionaryTranslationControllerDomain;

// Missing and empty text count alike here. dictionaryWithString tests for presence alone, so an
// empty string an engine returns is a hit there, yet counts as empty when the lookup decides on
// the online fall-back.
bool IsEmpty(const OptionalText& text) { return !text || text->empty(); }

// Code 1 "Operation Failed" with `detail` as the error's object.
void OperationFailed(KDErrorRef* error, unsigned long line, const char* detail) {
    // `line` comes from the caller's __LINE__, so the error points at the failing check and not at
    // this helper. The text goes through "%s" so that it is never read as a format string.
    KDError::makeError(error, kDomain, foundation::kKDErrorCodeOperationFailed, line, std::string(detail), false,
                       true, "%s", foundation::kKDErrorMessageOperationFailed);
}

}  // namespace

// ---- the shared controller ----------------------------------------------------

namespace {
// Stays null until the shared controller is fully built, which lets SharedInstancePointer ask for
// it without creating it.
std::atomic<const KDDictionaryTranslationController*> gShared{nullptr};
}  // namespace

KDDictionaryTranslationController& KDDictionaryTranslationController::sharedInstance() {
    // The language runs this initialiser once, even with several threads arriving together. The
    // object is never deleted, so it stays usable during process exit. The pointer is stored after
    // the constructor returns; code run by the constructor must not call sharedInstance(), as that
    // would re-enter this initialisation.
    static KDDictionaryTranslationController* shared = [] {
        auto* made = new KDDictionaryTranslationController();
        gShared.store(made);
        return made;
    }();
    return *shared;
}

const KDDictionaryTranslationController* KDDictionaryTranslationController::SharedInstancePointer() {
    return gShared.load();
}

// Loads the four preferences from the settings, then makes each one that is
// still missing fresh.
KDDictionaryTranslationController::KDDictionaryTranslationController() {
    // Runs before the lock is taken: the loaders fill fields that mutex_ guards, and a std::mutex
    // cannot be locked twice by the same thread.
    loadAllSharedPreferenceFromSetting();
    std::lock_guard<std::mutex> lock(mutex_);
    // Loading leaves a preference untouched when its key yields nothing that decodes, so on a
    // first run these pointers are still null here.
    if (!dictionaryLanguagePreference_) dictionaryLanguagePreference_ = std::make_shared<KDLanguagePreference>();
    if (!translationLanguagePreference_) translationLanguagePreference_ = std::make_shared<KDLanguagePreference>();
    if (!starDictPreference_) starDictPreference_ = std::make_shared<KDSpecialDictionaryPreference>();
    if (!lingoesPreference_) lingoesPreference_ = std::make_shared<KDSpecialDictionaryPreference>();
}

KDDictionaryTranslationController::~KDDictionaryTranslationController() = default;

// ---- registry ----------------------------------------------------------------

const std::map<DictionaryEngineType, std::string>& KDDictionaryTranslationController::
    dictionaryOfDictionaryTranslationEngine() {
    return RegisteredEngineClassNames();
}

EngineClassRef KDDictionaryTranslationController::classWithEngineType(DictionaryEngineType type) {
    const auto& names = dictionaryOfDictionaryTranslationEngine();
    auto it = names.find(type);
    if (it == names.end() || it->second.empty()) return nullptr;
    return EngineClassNamed(it->second);
}

// Two decisions rest on this list: dictionaryWithString makes no base-form retry for an online
// engine, and the lookup does not fall back from one. A new online engine has to be added here, or
// it is treated as offline in both places.
bool KDDictionaryTranslationController::isOnlineEngineWithDictionaryTranslationEngineType(DictionaryEngineType type) {
    return type == kEngineTypeBing || type == kEngineTypeGoogle || type == kEngineTypeYahoo ||
           type == kEngineTypeBaidu || type == kEngineTypeDefaultOnline;
}

// These engines may run without a language pair, and a miss in them never triggers the online
// fall-back.
bool KDDictionaryTranslationController::isUserDictionaryEngineType(DictionaryEngineType type) {
    return type == kEngineTypeStarDict || type == kEngineTypeLingoes;
}

EngineClassRef KDDictionaryTranslationController::classOfTTSEngineWithError(KDErrorRef* error) const {
    EngineClassRef engine = classWithEngineType(kEngineTypeAppleTextToSpeech);
    if (!engine) OperationFailed(error, __LINE__, "class is nil");
    return engine;
}

// ---- lookup --------------------------------------------------------------------

void KDDictionaryTranslationController::styledHTMLResultWithOriginal(const OptionalText& original, KDErrorRef* error,
                                                                     const LookupCompletion& completion) {
    // Every way out of the lookup goes through here once. The test matters because calling an
    // empty std::function throws.
    auto finish = [&](bool usedOnlineFallback, const OptionalText& page, const OptionalText& dictionaryResult,
                      const OptionalText& translationResult) {
        if (completion) completion(usedOnlineFallback, page, dictionaryResult, translationResult);
    };
    if (IsEmpty(original)) {
        KDError::makeError(error, kDomain, foundation::kKDErrorCodeParameterInvalidity, __LINE__,
                           std::string("original cannot be nil or empty"), false, true, "%s",
                           foundation::kKDErrorMessageParameterInvalidity);
        finish(false, std::nullopt, std::nullopt, std::nullopt);
        return;
    }

    // The rest of the lookup works from this copy. `type` is kept apart from the pair because the
    // fall-back changes it, while the languages stay the same.
    const LanguagePair pair = dictionaryLanguagePair();
    DictionaryEngineType type = pair.engineType;
    // Comes before the test for type 0, so type 0 with a missing language reports the language and
    // not the engine type.
    if ((!pair.fromLanguage || !pair.toLanguage) && !isUserDictionaryEngineType(type)) {
        OperationFailed(error, __LINE__, "fromLanguage or toLanguage cannot be nil.");
        finish(false, std::nullopt, std::nullopt, std::nullopt);
        return;
    }
    if (type == kEngineTypeUnknown) {
        OperationFailed(error, __LINE__, "engineType cannot be unknown");
        finish(false, std::nullopt, std::nullopt, std::nullopt);
        return;
    }

    OptionalText dictionaryResult = dictionaryWithString(original, pair.fromLanguage, pair.toLanguage, error, type);
    // Runs whether or not the dictionary request found something. An engine without the
    // translation protocol reports an error here even after a dictionary hit, and the lookup still
    // goes on to the page.
    OptionalText translationResult = translationWithString(original, pair.fromLanguage, pair.toLanguage, error, type);
    // Unlike the retry inside dictionaryWithString, this one also covers online engines and empty
    // strings, and an error already in the slot does not prevent it.
    if (IsEmpty(translationResult)) {
        // The retry runs even when no base form came back.
        OptionalText prototype = prototypeStringFromString(original, pair.fromLanguage, error);
        translationResult = translationWithString(prototype, pair.fromLanguage, pair.toLanguage, error, type);
    }

    bool usedOnlineFallback = false;
    // The dictionary result alone decides; a translation already found does not prevent the
    // fall-back. With no dictionary result and the setting at 1, type 5 moves on to type 9, while
    // type 4 (online) and type 10 (user dictionary) keep their own outcome. The setting is read
    // last, once the other tests have passed.
    if (IsEmpty(dictionaryResult) && !isUserDictionaryEngineType(type) &&
        !isOnlineEngineWithDictionaryTranslationEngineType(type) &&
        foundation::KDSettingsController::sharedInstance().integerValueWithKey(
            kUsingOnlineDictionaryWhenOfflineFailedKey) != 0) {
        // Tells that the fall-back ran, not that it found anything.
        usedOnlineFallback = true;
        type = kEngineTypeDefaultOnline;
        dictionaryResult = dictionaryWithString(original, pair.fromLanguage, pair.toLanguage, error, type);
        // Replaces the earlier translation even when this one is empty. Neither request is
        // repeated with the base form now: type 9 is online, so dictionaryWithString skips its
        // retry, and the translation is asked for once.
        translationResult = translationWithString(original, pair.fromLanguage, pair.toLanguage, error, type);
    }

    OptionalText page;
    // Uses the engine that gave the final results, so after a fall-back type 9 does the styling.
    // It is called even when both results are empty.
    if (EngineClassRef engine = classWithEngineType(type))
        page = engine->sharedInstance().styledHTMLResultWithDictionaryResult(dictionaryResult, translationResult,
                                                                             pair.fromLanguage, pair.toLanguage, error);
    finish(usedOnlineFallback, page, dictionaryResult, translationResult);
}

OptionalText KDDictionaryTranslationController::htmlOfDictionaryWithOriginal(const OptionalText& original,
                                                                           OptionalText* translation,
                                                                           KDErrorRef* error) {
    OptionalText page;
    // Capturing locals by reference works because the completion is called before this call
    // returns; a deferred completion would write to dead variables.
    styledHTMLResultWithOriginal(original, error,
                                 [&](bool, const OptionalText& html, const OptionalText&, const OptionalText& t) {
                                     page = html;
                                     // Also runs on the early exits, so a value the caller left
                                     // there is replaced by none.
                                     if (translation) *translation = t;
                                 });
    return page;
}

OptionalText KDDictionaryTranslationController::dictionaryWithString(const OptionalText& text,
                                                                   const OptionalText& fromLanguage,
                                                                   const OptionalText& toLanguage, KDErrorRef* error,
                                                                   DictionaryEngineType type) {
    EngineClassRef engine = classWithEngineType(type);
    if (!engine) {
        OperationFailed(error, __LINE__, "class is nil");
        return std::nullopt;
    }
    if (!engine->adoptsDictionaryProtocol()) {
        OperationFailed(error, __LINE__, "dictionary does not conform to DictionaryProtocol");
        return std::nullopt;
    }
    // The test after the request takes a filled slot for a failure. An error left by an earlier
    // step would look like one and suppress the base-form retry.
    if (error) error->reset();
    OptionalText result = engine->dictionary(text, fromLanguage, toLanguage, error);
    if (result) return result;
    // A failure or an online engine ends the request here. With a null `error` a failure cannot be
    // told from a miss, so an offline engine is then retried in both cases.
    if ((error && *error) || isOnlineEngineWithDictionaryTranslationEngineType(type)) return std::nullopt;

    // An offline miss with no error: one retry with the base form.
    OptionalText prototype = prototypeStringFromString(text, fromLanguage, error);
    if (prototype) return engine->dictionary(prototype, fromLanguage, toLanguage, error);
    // An error set by the base-form service is kept; the general one is added just when the
    // service gave no reason.
    if (!error || !*error) OperationFailed(error, __LINE__, "prototypeString is nil");
    return std::nullopt;
}

OptionalText KDDictionaryTranslationController::dictionaryWithString(const OptionalText& text,
                                                                   const OptionalText& fromLanguage,
                                                                   const OptionalText& toLanguage, KDErrorRef* error) {
    // Type 9 is online, so this form never retries with the base form.
    return dictionaryWithString(text, fromLanguage, toLanguage, error, kEngineTypeDefaultOnline);
}

OptionalText KDDictionaryTranslationController::translationWithString(const OptionalText& text,
                                                                    const OptionalText& fromLanguage,
                                                                    const OptionalText& toLanguage, KDErrorRef* error,
                                                                    DictionaryEngineType type) {
    EngineClassRef engine = classWithEngineType(type);
    // A missing class and a missing protocol give the same error. The slot is not cleared before
    // the engine runs, so an error from the dictionary request can remain beside a good
    // translation.
    if (!engine || !engine->adoptsTranslationProtocol()) {
        OperationFailed(error, __LINE__, "does not conform to TranslationProtocol");
        return std::nullopt;
    }
    return engine->translation(text, fromLanguage, toLanguage, error);
}

// ---- speech ----------------------------------------------------------------------

namespace {

// The speech engine's class when it speaks; null (error reported) otherwise.
EngineClassRef SpeakingEngine(const KDDictionaryTranslationController& controller, KDErrorRef* error) {
    EngineClassRef engine = controller.classOfTTSEngineWithError(error);
    // classOfTTSEngineWithError has already reported the missing class.
    if (!engine) return nullptr;
    if (!engine->adoptsTextToSpeechProtocol()) {
        OperationFailed(error, __LINE__, "dictionary does not conform to protocol");
        return nullptr;
    }
    return engine;
}

}  // namespace

void KDDictionaryTranslationController::textToSpeechWithString(const OptionalText& text, const OptionalText& language,
                                                               TextToSpeechControllerDelegate* delegate,
                                                               KDErrorRef* error) {
    // Without a speaking engine the request ends with the error; this method does not notify the
    // delegate itself.
    if (EngineClassRef engine = SpeakingEngine(*this, error)) engine->textToSpeechWithString(text, language, delegate);
}

void KDDictionaryTranslationController::textToSpeechWithURL(const OptionalText& url, KDErrorRef* error) {
    if (EngineClassRef engine = SpeakingEngine(*this, error)) engine->textToSpeechWithURL(url);
}

void KDDictionaryTranslationController::textToSpeechStopWithError(KDErrorRef* error) {
    if (EngineClassRef engine = SpeakingEngine(*this, error)) engine->textToSpeechStop();
}

// ---- base forms ----------------------------------------------------------------------

void KDDictionaryTranslationController::setPrototypeStringService(PrototypeStringService service) {
    // The service is not part of the values a lookup copies at its start: a replacement made
    // meanwhile applies from that lookup's next base-form request.
    std::lock_guard<std::mutex> lock(mutex_);
    prototypeService_ = std::move(service);
}

PrototypeStringService KDDictionaryTranslationController::prototypeService() const {
    // Hands out a copy so that the service runs after the lock is released. It may then take long,
    // or call back into the controller, without blocking on mutex_.
    std::lock_guard<std::mutex> lock(mutex_);
    return prototypeService_;
}

OptionalText KDDictionaryTranslationController::prototypeStringFromString(const OptionalText& text,
                                                                        const OptionalText& language,
                                                                        KDErrorRef* error) const {
    if (PrototypeStringService service = prototypeService()) return service(text, language, error);
    return PrototypeWordController::prototypeStringFromString(text, language, error);
}

}  // namespace lexiscope::dictionary
