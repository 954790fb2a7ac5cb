// Setting up the lookup controller for the lookup and translate commands.
#include "cli/lookup_setup.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/dictionary/dictionary_models.h"
#include "app/dictionary/lexiscope_repository.h"
#include "app/foundation/kd_error.h"
#include "app/ocr/kd_ocr_controller.h"
#include "cli/lookup_command.h"

namespace lexiscope::cli {

using dictionary::DictionaryEngineType;
using dictionary::KDDictionaryTranslationController;
using dictionary::KDLanguagePreference;
using dictionary::KDSpecialDictionaryPreference;

// Connects the command line to the lookup controller, which carries all state between the calls. A
// command first gives it a repository and the OCR languages, then ChooseLookupEngine settles
// dictionary, engine and languages and stores them as preferences, and LookUpWord runs each word
// against them. LookUpWord receives no engine, so calling it before the choice would use whatever
// preference the controller already had. Problems come back as text for the caller to print.
void PrepareLookupController(KDDictionaryTranslationController& controller) {
    controller.setClassOfDataSourceRepository(&dictionary::LexiscopeRepository::sharedInstance());
    std::vector<std::string> languages;
    // Identifiers with a parenthesis are left out, the same ones ParseLookupLanguage skips when
    // matching short codes.
    for (const std::string& id : ocr::KDOCRController::arrayOfAvailableOCRLanguages())
        if (id.find('(') == std::string::npos) languages.push_back(id);
    controller.setArrayOfAvailableOCRLanguages(languages);
}

namespace {

// A copy of `preference` with `id` in use; null when no model has that display name.
std::shared_ptr<KDSpecialDictionaryPreference> WithDictionaryNamed(
    const std::shared_ptr<KDSpecialDictionaryPreference>& preference, const std::string& name) {
    if (!preference) return nullptr;
    for (const dictionary::SpecialDictionaryModelRef& model : preference->dictionaryModelArray) {
        // The name must match exactly, including case, and a model without an identifier can't be
        // selected. With duplicate names the first usable model wins.
        if (!model || model->displayName != name || !model->dictionaryID) continue;
        // The copy leaves the preference held by the controller untouched until the caller sets
        // the new one.
        auto chosen = std::make_shared<KDSpecialDictionaryPreference>(*preference);
        chosen->currentDictionaryID = model->dictionaryID;
        return chosen;
    }
    return nullptr;
}

// A preference object alone is not enough: its current dictionary must also resolve to a name.
bool HasCurrent(const std::shared_ptr<KDSpecialDictionaryPreference>& preference) {
    return preference && preference->currentDictionaryName().has_value();
}

// The labels are worded to fit in the middle of a message, as in "no StarDict dictionary is in
// use".
std::string EngineLabel(DictionaryEngineType type) {
    switch (type) {
        case dictionary::kEngineTypeGoogle: return "Google";
        case dictionary::kEngineTypeYahoo: return "Yahoo";
        case dictionary::kEngineTypeBaidu: return "Baidu";
        case dictionary::kEngineTypeDefaultOnline: return "default online";
        case dictionary::kEngineTypeStarDict: return "StarDict";
        case dictionary::kEngineTypeLingoes: return "Lingoes";
        default: return "type " + std::to_string(type);
    }
}

}  // namespace

// Returns false with *problem filled, so problem must not be null. The language preference is
// stored only on success, but a dictionary chosen by name is already set when a later check fails.
bool ChooseLookupEngine(KDDictionaryTranslationController& controller, const std::string& dictName,
                        DictionaryEngineType engineType, const std::string& fromLanguage,
                        const std::string& toLanguage, const std::string& defaultLanguage, std::string* problem) {
    DictionaryEngineType type = engineType;
    // May be null, so each use below tests it first.
    const std::shared_ptr<KDLanguagePreference> stored = controller.dictionaryLanguagePreference();
    if (!dictName.empty()) {
        // StarDict is searched before Lingoes, so a name present in both selects the StarDict
        // dictionary. A name also overrides engineType.
        if (auto chosen = WithDictionaryNamed(controller.starDictPreference(), dictName)) {
            controller.setStarDictPreference(chosen);
            type = dictionary::kEngineTypeStarDict;
        } else if (auto chosenLingoes = WithDictionaryNamed(controller.lingoesPreference(), dictName)) {
            controller.setLingoesPreference(chosenLingoes);
            type = dictionary::kEngineTypeLingoes;
        } else {
            *problem = "no imported dictionary is named '" + dictName + "' (see 'lexiscope dicts')";
            return false;
        }
    } else if (type == dictionary::kEngineTypeUnknown) {
        // With no engine asked for, the stored one wins, then a StarDict dictionary in use, then a
        // Lingoes one, and the default online engine last.
        if (stored && stored->engineType != dictionary::kEngineTypeUnknown)
            type = stored->engineType;
        else if (HasCurrent(controller.starDictPreference()))
            type = dictionary::kEngineTypeStarDict;
        else if (HasCurrent(controller.lingoesPreference()))
            type = dictionary::kEngineTypeLingoes;
        else
            type = dictionary::kEngineTypeDefaultOnline;
    }
    // Applies to a requested engine and to a stored one. A dictionary given by name skips this
    // test because it has just been made current.
    if (dictName.empty() && ((type == dictionary::kEngineTypeStarDict && !HasCurrent(controller.starDictPreference())) ||
                             (type == dictionary::kEngineTypeLingoes && !HasCurrent(controller.lingoesPreference())))) {
        *problem = "no " + EngineLabel(type) + " dictionary is in use; choose one with --dict NAME (see 'lexiscope dicts')";
        return false;
    }
    if (!KDDictionaryTranslationController::classWithEngineType(type)) {
        *problem = "the " + EngineLabel(type) + " engine is not available in this build";
        return false;
    }

    // Starting from a copy of the stored preference carries over the settings that this call
    // doesn't change.
    auto preference = std::make_shared<KDLanguagePreference>(stored ? *stored : KDLanguagePreference());
    preference->engineType = type;
    // An explicit language beats the one kept for this engine, which beats the default. With
    // "--from german" and a kept French target, only the source changes.
    auto pick = [&](const std::string& given, const std::optional<std::string>& kept) {
        if (!given.empty()) return given;
        return kept.value_or(defaultLanguage);
    };
    preference->setFromLanguage(pick(fromLanguage, preference->fromLanguageOfEngineType(type)), type);
    preference->setToLanguage(pick(toLanguage, preference->toLanguageOfEngineType(type)), type);
    controller.setDictionaryLanguagePreference(preference);
    return true;
}

LookupAnswer LookUpWord(KDDictionaryTranslationController& controller, const std::string& word, bool withText) {
    // An absent text and an empty one both count as no result.
    auto present = [](const dictionary::OptionalText& text) { return text && !text->empty(); };
    LookupAnswer answer;
    foundation::KDErrorRef error;
    dictionary::OptionalText page, dictionaryResult, translationResult;
    // The texts are copied out of the callback and read right after this call, so the code relies
    // on the callback having run by then. Its first argument is ignored; success is judged by the
    // texts alone.
    controller.styledHTMLResultWithOriginal(word, &error,
                                            [&](bool, const dictionary::OptionalText& p,
                                                const dictionary::OptionalText& d, const dictionary::OptionalText& t) {
                                                page = p;
                                                dictionaryResult = d;
                                                translationResult = t;
                                            });
    answer.html = page.value_or("");
    answer.found = present(dictionaryResult) || present(translationResult);
    if (answer.found) {
        answer.status = kLookupStatusFound;
        // The dictionary's entry is preferred, and the translation is used only when there is
        // none.
        if (withText) answer.text = EntryText(present(dictionaryResult) ? *dictionaryResult : *translationResult);
        return answer;
    }
    // Tested before the error, so an empty word gets the same status whatever the controller
    // reported.
    if (word.empty()) {
        answer.status = kLookupStatusBadWord;
        answer.problem = "the word is empty";
    } else if (error && error->code() == foundation::kKDErrorCodeNetworkFailed) {
        // An online engine's network error: its host cannot be reached ("cannot
        // reach <host>", nothing was sent) or its service answered with a failing status.
        answer.status = kLookupStatusNetworkFailed;
        answer.problem = "network failure";
        const auto& info = error->userInfo();
        auto detail = info.find(foundation::kNSErrorCustom_Key_Object);
        // The detail is added only if it holds a string; any other type leaves the general
        // message.
        if (detail != info.end())
            if (const auto* text = std::get_if<std::string>(&detail->second)) answer.problem += ": " + *text;
    } else if (error && error->findNetworkError()) {
        answer.status = kLookupStatusNetworkFailed;
        answer.problem = "network failure: " + error->alertMessage();
    }
    // A plain miss assigns no status or problem above, so the answer keeps the values LookupAnswer
    // starts with.
    return answer;
}

}  // namespace lexiscope::cli
