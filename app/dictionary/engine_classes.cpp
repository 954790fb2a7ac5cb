// The engine classes built into this program, with the protocol entry
// points the lookup controller calls. An engine type whose class is not
// listed here has no engine: the controller reports it as missing.
//
// The user-dictionary engines answer for the dictionary in use: the current
// dictionary id of the controller's StarDict or Lingoes preference (and, for
// StarDict dictionary requests, the file base name its model names).
#include "app/dictionary/apple_text_to_speech_engine.h"
#include "app/dictionary/baidu_dictionary_translation_engine.h"
#include "app/dictionary/default_online_dictionary_translation_engine.h"
#include "app/dictionary/engine_registry.h"
#include "app/dictionary/google_dictionary_translation_engine.h"
#include "app/dictionary/kd_dictionary_translation_controller.h"
#include "app/dictionary/lingoes_engine.h"
#include "app/dictionary/stardict_engine.h"
#include "app/dictionary/yahoo_dictionary_translation_engine.h"

namespace lexiscope::dictionary {
namespace {

using foundation::KDErrorRef;

// The id of the dictionary in use of one kind ("" when none is chosen) and,
// for StarDict, the base name of its files.
struct CurrentDictionary {
    std::string id;
    std::string fileName = kDefaultDictFileName;
};

CurrentDictionary CurrentOf(const std::shared_ptr<KDSpecialDictionaryPreference>& preference) {
    CurrentDictionary current;
    if (!preference || !preference->currentDictionaryID) return current;
    current.id = *preference->currentDictionaryID;
    for (const SpecialDictionaryModelRef& model : preference->dictionaryModelArray) {
        if (!model || model->dictionaryID != current.id) continue;
        if (auto starDict = std::dynamic_pointer_cast<StarDictDictionaryModel>(model))
            if (starDict->dictFileName) current.fileName = *starDict->dictFileName;
        break;
    }
    return current;
}

EngineClass StarDictClass() {
    EngineClass c;
    c.name = "StarDictDictionaryTranslationEngine";
    c.sharedInstance = []() -> BaseDictionaryTranslationEngine& {
        return StarDictDictionaryTranslationEngine::sharedInstance();
    };
    // The languages are not used.
    c.dictionary = [](const OptionalText& text, const OptionalText&, const OptionalText&, KDErrorRef* error) {
        const CurrentDictionary current =
            CurrentOf(KDDictionaryTranslationController::sharedInstance().starDictPreference());
        return StarDictDictionaryTranslationEngine::dictionaryWithString(text.value_or(""), current.id,
                                                                        current.fileName, error);
    };
    c.translation = [](const OptionalText& text, const OptionalText&, const OptionalText&, KDErrorRef* error) {
        const CurrentDictionary current =
            CurrentOf(KDDictionaryTranslationController::sharedInstance().starDictPreference());
        return StarDictDictionaryTranslationEngine::translationWithString(text.value_or(""), current.id, error);
    };
    return c;
}

EngineClass LingoesClass() {
    EngineClass c;
    c.name = "LingoesDictionaryTranslationEngine";
    c.sharedInstance = []() -> BaseDictionaryTranslationEngine& {
        return LingoesDictionaryTranslationEngine::sharedInstance();
    };
    c.dictionary = [](const OptionalText& text, const OptionalText&, const OptionalText&, KDErrorRef* error) {
        const CurrentDictionary current =
            CurrentOf(KDDictionaryTranslationController::sharedInstance().lingoesPreference());
        return LingoesDictionaryTranslationEngine::dictionaryWithString(text.value_or(""), current.id, error);
    };
    c.translation = [](const OptionalText& text, const OptionalText&, const OptionalText&, KDErrorRef* error) {
        const CurrentDictionary current =
            CurrentOf(KDDictionaryTranslationController::sharedInstance().lingoesPreference());
        return LingoesDictionaryTranslationEngine::translationWithString(text.value_or(""), current.id, error);
    };
    return c;
}

// The system speech engine: the speech protocol only.
EngineClass AppleTextToSpeechClass() {
    EngineClass c;
    c.name = "AppleTextToSpeechEngine";
    c.sharedInstance = []() -> BaseDictionaryTranslationEngine& { return AppleTextToSpeechEngine::sharedInstance(); };
    c.textToSpeechWithString = [](const OptionalText& text, const OptionalText& language,
                                  TextToSpeechControllerDelegate* delegate) {
        AppleTextToSpeechEngine::Class::textToSpeechWithString(text, language, delegate);
    };
    c.textToSpeechWithURL = [](const OptionalText& url) { AppleTextToSpeechEngine::Class::textToSpeechWithURL(url); };
    c.textToSpeechStop = [] { AppleTextToSpeechEngine::Class::textToSpeechStop(); };
    return c;
}

// A web engine: its class operations are the protocol entry points as they
// stand; an engine without a translation operation (Yahoo) does not adopt
// the translation protocol.
template <class Engine>
EngineClass OnlineClass(const char* name) {
    EngineClass c;
    c.name = name;
    c.sharedInstance = []() -> BaseDictionaryTranslationEngine& { return Engine::sharedInstance(); };
    c.dictionary = &Engine::dictionaryWithString;
    if constexpr (requires { &Engine::translationWithString; }) {
        c.translation = &Engine::translationWithString;
    }
    return c;
}

}  // namespace

std::vector<EngineClass> BuiltInEngineClasses() {
    std::vector<EngineClass> classes;
    classes.push_back(OnlineClass<GoogleDictionaryTranslationEngine>("GoogleDictionaryTranslationEngine"));
    classes.push_back(OnlineClass<YahooDictionaryTranslationEngine>("YahooDictionaryTranslationEngine"));
    classes.push_back(OnlineClass<BaiduDictionaryTranslationEngine>("BaiduDictionaryTranslationEngine"));
    classes.push_back(OnlineClass<DefaultOnlineDictionaryTranslationEngine>("DefaultOnlineDictionaryTranslationEngine"));
    classes.push_back(StarDictClass());
    classes.push_back(LingoesClass());
    classes.push_back(AppleTextToSpeechClass());
    return classes;
}

}  // namespace lexiscope::dictionary
