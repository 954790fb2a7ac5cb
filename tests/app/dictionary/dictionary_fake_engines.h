// Fake dictionary engines for the lookup controller's tests: each answers
// from a small word table, records every request it gets, and can be entered
// into the engine class table under any class name for the length of a test.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/dictionary/base_dictionary_translation_engine.h"
#include "app/dictionary/engine_registry.h"
#include "app/foundation/kd_error.h"
#include "app/foundation/kd_settings_controller.h"
#include "platform/bundle.h"
#include "platform/user_defaults.h"
#include "tests/platform/temp_folder.h"

namespace lexiscope::testing {

using dictionary::OptionalText;
using foundation::KDError;
using foundation::KDErrorRef;

class FakeEngine : public dictionary::BaseDictionaryTranslationEngine {
public:
    explicit FakeEngine(std::string name) : name_(std::move(name)) {}
    std::string className() const override { return name_; }
    std::optional<std::string> engineName() const override { return engineName_; }
    bool isSpecialDictionary() const override { return special; }
    std::optional<std::string> fileNameOfPlist() const override { return plist; }
    // Each fake has its own header fragment, so a page shows which engine styled it.
    std::string dictionaryHTMLHeaderFileName() const override { return "Header_" + name_; }

    // One request as the engine saw it: "word|from|to" (none written "-").
    static std::string Key(const OptionalText& text, const OptionalText& from, const OptionalText& to) {
        return text.value_or("-") + "|" + from.value_or("-") + "|" + to.value_or("-");
    }

    OptionalText Dictionary(const OptionalText& text, const OptionalText& from, const OptionalText& to,
                            KDErrorRef* error) {
        {
            // Lookups may run on several background threads at once.
            std::lock_guard<std::mutex> hold(callsMutex_);
            dictionaryCalls.push_back(Key(text, from, to));
        }
        if (text) {
            auto it = entries.find(*text);
            if (it != entries.end()) return it->second;
        }
        if (missErrorCode != 0)
            KDError::makeError(error, name_, missErrorCode, __LINE__, std::string("no entry"), true, false, "%s",
                               "miss");
        return missAnswer;
    }
    OptionalText Translation(const OptionalText& text, const OptionalText& from, const OptionalText& to,
                             KDErrorRef* error) {
        {
            std::lock_guard<std::mutex> hold(callsMutex_);
            translationCalls.push_back(Key(text, from, to));
        }
        (void)error;
        if (text) {
            auto it = translations.find(*text);
            if (it != translations.end()) return it->second;
        }
        return std::nullopt;
    }

    // The class of this engine under `className`, adopting the protocols asked for.
    dictionary::EngineClass Class(const std::string& className, bool dictionaryProtocol = true,
                                  bool translationProtocol = true, bool speech = false) {
        dictionary::EngineClass c;
        c.name = className;
        c.sharedInstance = [this]() -> dictionary::BaseDictionaryTranslationEngine& { return *this; };
        if (dictionaryProtocol)
            c.dictionary = [this](const OptionalText& t, const OptionalText& f, const OptionalText& to,
                                  KDErrorRef* e) { return Dictionary(t, f, to, e); };
        if (translationProtocol)
            c.translation = [this](const OptionalText& t, const OptionalText& f, const OptionalText& to,
                                   KDErrorRef* e) { return Translation(t, f, to, e); };
        if (speech) {
            c.textToSpeechWithString = [this](const OptionalText& t, const OptionalText& l,
                                              dictionary::TextToSpeechControllerDelegate* d) {
                spoken.push_back(t.value_or("-") + "|" + l.value_or("-"));
                if (d) d->textToSpeechController(*this, 1);
            };
            c.textToSpeechWithURL = [this](const OptionalText& u) { spoken.push_back("url:" + u.value_or("-")); };
            c.textToSpeechStop = [this] { spoken.push_back("stop"); };
        }
        return c;
    }

    std::map<std::string, std::string> entries;       // word -> dictionary fragment
    std::map<std::string, std::string> translations;  // word -> translation
    OptionalText missAnswer;                          // what a miss answers (none, or "")
    int64_t missErrorCode = 0;                        // an error a miss reports (0: none)
    bool special = false;
    std::optional<std::string> engineName_;
    std::optional<std::string> plist;
    std::vector<std::string> dictionaryCalls, translationCalls, spoken;

private:
    std::string name_;
    std::mutex callsMutex_;
};

// Enters an engine class for the life of the object in place of the class
// of that name (a built-in one included), which comes back after.
class ScopedEngineClass {
public:
    explicit ScopedEngineClass(dictionary::EngineClass c) : name_(c.name), previous_(dictionary::EngineClassNamed(c.name)) {
        dictionary::RegisterEngineClass(std::move(c));
    }
    ~ScopedEngineClass() {
        if (previous_)
            dictionary::RegisterEngineClass(*previous_);
        else
            dictionary::UnregisterEngineClass(name_);
    }
    ScopedEngineClass(const ScopedEngineClass&) = delete;
    ScopedEngineClass& operator=(const ScopedEngineClass&) = delete;

private:
    std::string name_;
    dictionary::EngineClassRef previous_;
};

// A bundle with the page fragments; the header of engine NAME is
// "<head>NAME</head>", so a page reads "<html><head>NAME</head><body>RESULT</body></html>".
class FragmentBundle {
public:
    explicit FragmentBundle(const std::vector<std::string>& engineNames) {
        for (const std::string& name : engineNames)
            TempFolder::Write(dir_ / ("Header_" + name + ".html"), "<head>" + name + "</head>");
        TempFolder::Write(dir_ / "BodyDictionary_Default.html", "<body>%@");
        TempFolder::Write(dir_ / "Footer.html", "%@</body>");
        bundle_ = std::make_unique<platform::Bundle>(dir_.path(), std::vector<std::string>{"en"});
    }
    const platform::Bundle& bundle() const { return *bundle_; }
    const TempFolder& folder() const { return dir_; }

private:
    TempFolder dir_;
    std::unique_ptr<platform::Bundle> bundle_;
};

// Points the shared settings store at an empty store in memory for the life
// of the object (so no test reads or writes the user's settings file).
class MemorySettings {
public:
    MemorySettings() {
        auto& shared = foundation::KDSettingsController::sharedInstance();
        saved_ = shared.settings();
        shared.setSettings(std::make_shared<platform::UserDefaults>(std::make_unique<platform::MemorySettingsBackend>()));
    }
    ~MemorySettings() { foundation::KDSettingsController::sharedInstance().setSettings(saved_); }
    MemorySettings(const MemorySettings&) = delete;
    MemorySettings& operator=(const MemorySettings&) = delete;

private:
    std::shared_ptr<platform::UserDefaults> saved_;
};

}  // namespace lexiscope::testing
