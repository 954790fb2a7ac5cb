// The lookup: argument checks, the base-form retries, the offline-to-online
// fall-back and who styles the page, each path calling its completion once.
#include "app/dictionary/kd_dictionary_translation_controller.h"

#include <gtest/gtest.h>

#include "app/foundation/kd_settings_controller.h"
#include "tests/app/dictionary/dictionary_fake_engines.h"

using namespace lexiscope::dictionary;
using lexiscope::foundation::KDErrorRef;
using lexiscope::foundation::KDSettingsController;
using lexiscope::testing::FakeEngine;
using lexiscope::testing::FragmentBundle;
using lexiscope::testing::MemorySettings;
using lexiscope::testing::ScopedEngineClass;

namespace {

using Controller = KDDictionaryTranslationController;

// An absent error, a missing entry and an entry that is not a string all give "", so a test
// comparing the detail text fails with a readable difference instead of crashing on a null error
// or a wrong variant type.
std::string DetailOf(const KDErrorRef& error) {
    if (!error) return "";
    auto it = error->userInfo().find(lexiscope::foundation::kNSErrorCustom_Key_Object);
    if (it == error->userInfo().end()) return "";
    const auto* text = std::get_if<std::string>(&it->second);
    return text ? *text : "";
}

// What one lookup handed its completion, and how often it was called.
struct Completion {
    // Counts instead of setting a flag, so that a completion called twice (2) is told apart from
    // one called once (1) or not at all (0).
    int calls = 0;
    bool usedOnlineFallback = false;
    OptionalText page, dictionary, translation;
};

// Gives each test three fake engines and a fresh controller. In these tests type 10 is answered by
// the StarDict fake and type 4 by the Baidu fake. Type 5 has no engine class here, which leaves
// the Online fake to answer as the fall-back.
class LookupTest : public ::testing::Test {
protected:
    LookupTest()
        : bundle_({"StarDict", "Online", "Baidu"}),
          stardict_("StarDict"),
          online_("Online"),
          baidu_("Baidu"),
          stardictClass_(stardict_.Class("StarDictDictionaryTranslationEngine")),
          onlineClass_(online_.Class("DefaultOnlineDictionaryTranslationEngine")),
          baiduClass_(baidu_.Class("BaiduDictionaryTranslationEngine")) {
        stardict_.special = true;
        for (FakeEngine* e : {&stardict_, &online_, &baidu_}) e->setBundle(&bundle_.bundle());
        MakeController();
    }

    // A new controller (it loads the stored preferences) whose base forms know "houses" -> "house".
    void MakeController() {
        // Replacing the controller drops a preference that was set but not saved, and also the
        // base-form service, which therefore has to be attached again to every new controller.
        controller_ = std::make_unique<Controller>();
        controller_->setPrototypeStringService(
            [this](const OptionalText& text, const OptionalText& language, KDErrorRef*) -> OptionalText {
                // Each request is kept as "text|language", with "-" for a missing part, so
                // "houses|MLS_English" shows both which word was asked for and which language went
                // with it.
                prototypeCalls_.push_back(text.value_or("-") + "|" + language.value_or("-"));
                if (text == "houses") return std::string("house");
                return std::nullopt;
            });
    }

    // The dictionary preference: engine `type` with the pair stored for it.
    void Prefer(DictionaryEngineType type, OptionalText from, OptionalText to) {
        // The languages are stored under the engine type, so the same `type` must be used for the
        // engine and for both setters. A missing `from` or `to` is passed on as it is, which is
        // how the tests build incomplete pairs.
        auto preference = std::make_shared<KDLanguagePreference>();
        preference->engineType = type;
        preference->setFromLanguage(from, type);
        preference->setToLanguage(to, type);
        controller_->setDictionaryLanguagePreference(preference);
    }

    // The completion writes into the local `c` by reference and `c` is returned straight after the
    // call. This works only because the lookup calls its completion before it returns; a
    // completion called later would write to a dead object.
    Completion LookUp(const OptionalText& text, KDErrorRef* error) {
        Completion c;
        controller_->styledHTMLResultWithOriginal(
            text, error, [&](bool fallback, const OptionalText& page, const OptionalText& d, const OptionalText& t) {
                ++c.calls;
                c.usedOnlineFallback = fallback;
                c.page = page;
                c.dictionary = d;
                c.translation = t;
            });
        return c;
    }

    // The engine name in the head tells which engine styled the page, and the body holds the
    // result it was given. Comparing whole pages therefore checks both at once.
    static std::string Page(const std::string& engine, const std::string& result) {
        return "<html><head>" + engine + "</head><body>" + result + "</body></html>";
    }

    // Sums dictionary and translation requests over the three fakes, so 0 means that the lookup
    // stopped before reaching any of them.
    size_t EngineCalls() const {
        size_t n = 0;
        for (const FakeEngine* e : {&stardict_, &online_, &baidu_})
            n += e->dictionaryCalls.size() + e->translationCalls.size();
        return n;
    }

    // Declaration order matters, since members are built from top to bottom and destroyed in
    // reverse. The settings exist before any controller loads its preference, and each engine
    // class object is built after the fake it came from and goes away before it.
    MemorySettings settings_;
    FragmentBundle bundle_;
    FakeEngine stardict_, online_, baidu_;
    ScopedEngineClass stardictClass_, onlineClass_, baiduClass_;
    std::unique_ptr<Controller> controller_;
    std::vector<std::string> prototypeCalls_;
};

// The preference holds a complete pair, so the text is the only argument that can be refused. A
// missing text and an empty one must give the same error and the same empty completion.
TEST_F(LookupTest, EmptyTextGivesCode2AndOneEmptyCompletion) {
    Prefer(9, "MLS_English", "MLS_German");
    for (const OptionalText& text : {OptionalText(), OptionalText("")}) {
        KDErrorRef error;
        const Completion c = LookUp(text, &error);
        EXPECT_EQ(c.calls, 1);
        EXPECT_FALSE(c.usedOnlineFallback);
        EXPECT_EQ(c.page, std::nullopt);
        EXPECT_EQ(c.dictionary, std::nullopt);
        EXPECT_EQ(c.translation, std::nullopt);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), "KDDictionaryTranslationController");
        EXPECT_EQ(error->code(), 2);
        EXPECT_EQ(error->localizedFailureReason(), "Parameter Invalidity");
        EXPECT_EQ(DetailOf(error), "original cannot be nil or empty");
    }
    // Checked after both rounds: neither the engines nor the base-form service may be asked about
    // a text that was refused.
    EXPECT_EQ(EngineCalls(), 0u);
    EXPECT_TRUE(prototypeCalls_.empty());
    // No error slot and no completion: nothing breaks.
    controller_->styledHTMLResultWithOriginal("", nullptr, nullptr);
}

// The text is valid here, so the error is code 1 for the languages and not code 2 for the text.
// Type 10 then shows the exception.
TEST_F(LookupTest, AMissingLanguageStopsAllButUserDictionaries) {
    struct Case {
        DictionaryEngineType type;
        OptionalText from, to;
    };
    // The first case lacks the target language, the second lacks the source language, and the
    // third passes both but with type 0.
    const Case cases[] = {{9, "MLS_English", std::nullopt}, {4, std::nullopt, "MLS_German"}, {0, "MLS_English", "MLS_German"}};
    for (const Case& k : cases) {
        Prefer(k.type, k.from, k.to);
        KDErrorRef error;
        const Completion c = LookUp("house", &error);
        EXPECT_EQ(c.calls, 1);
        EXPECT_EQ(c.page, std::nullopt);
        EXPECT_EQ(c.dictionary, std::nullopt);
        ASSERT_TRUE(error) << k.type;
        EXPECT_EQ(error->code(), 1);
        // Type 0 keeps no languages, so its lookup stops at the language check.
        EXPECT_EQ(DetailOf(error), "fromLanguage or toLanguage cannot be nil.");
    }
    EXPECT_EQ(EngineCalls(), 0u);

    // A user dictionary needs no pair.
    stardict_.entries["house"] = "<i>house</i>";
    Prefer(10, std::nullopt, std::nullopt);
    KDErrorRef error;
    const Completion c = LookUp("house", &error);
    EXPECT_EQ(c.calls, 1);
    EXPECT_EQ(c.dictionary, OptionalText("<i>house</i>"));
    EXPECT_EQ(c.page, Page("StarDict", "<i>house</i>"));
}

// "houses" misses, the base-form service answers "house", and the second request hits. The Online
// fake must stay unasked throughout, even when the retry has nothing to offer.
TEST_F(LookupTest, OfflineMissIsRetriedWithTheBaseFormAndNeverFallsBack) {
    stardict_.entries["house"] = "<i>house</i> n.";
    stardict_.translations["house"] = "<i>house</i> n.";
    Prefer(10, "MLS_English", std::nullopt);
    KDErrorRef error;
    const Completion c = LookUp("houses", &error);
    EXPECT_EQ(c.calls, 1);
    EXPECT_FALSE(c.usedOnlineFallback);
    EXPECT_EQ(c.dictionary, OptionalText("<i>house</i> n."));
    EXPECT_EQ(c.page, Page("StarDict", "<i>house</i> n."));
    // Engine calls are kept as "text|from|to". The target was never set, so it stays "-" in the
    // retry as well, and only the word changes between the two calls.
    EXPECT_EQ(stardict_.dictionaryCalls, (std::vector<std::string>{"houses|MLS_English|-", "house|MLS_English|-"}));
    // The empty translation is retried once with the base form too.
    EXPECT_EQ(stardict_.translationCalls, (std::vector<std::string>{"houses|MLS_English|-", "house|MLS_English|-"}));
    EXPECT_TRUE(online_.dictionaryCalls.empty());
    EXPECT_TRUE(online_.translationCalls.empty());

    // A word with no entry and no base form: no fall-back either; the page says so.
    stardict_.dictionaryCalls.clear();
    // The base-form service knows only "houses", so it gives nothing for "xyzzy". The dictionary
    // result stays missing, yet a page is still built around the no-result text.
    const Completion miss = LookUp("xyzzy", &error);
    EXPECT_EQ(miss.calls, 1);
    EXPECT_FALSE(miss.usedOnlineFallback);
    EXPECT_EQ(miss.dictionary, std::nullopt);
    EXPECT_EQ(miss.page, Page("StarDict", "MLS_DictionaryNoResult"));
    EXPECT_TRUE(online_.dictionaryCalls.empty());
}

// An empty answer and a missing answer are different here: only a missing dictionary answer starts
// the dictionary retry.
TEST_F(LookupTest, EmptyAnswerWithAnErrorIsFoundByTheTranslationRetry) {
    // A user dictionary that answers a miss with the empty text and an error:
    // the dictionary request keeps it, the translation retry finds the base form.
    stardict_.missAnswer = std::string();
    stardict_.missErrorCode = 2;
    stardict_.translations["house"] = "<i>house</i><br>";
    Prefer(10, "MLS_English", std::nullopt);
    KDErrorRef error;
    const Completion c = LookUp("houses", &error);
    EXPECT_EQ(c.calls, 1);
    // The dictionary answer stays "" and was requested once, while the translation came from
    // "house". With no dictionary text to show, the page body is the translation.
    EXPECT_EQ(c.dictionary, OptionalText(""));
    EXPECT_EQ(c.translation, OptionalText("<i>house</i><br>"));
    EXPECT_EQ(c.page, Page("StarDict", "<i>house</i><br>"));
    EXPECT_EQ(stardict_.dictionaryCalls.size(), 1u);
    EXPECT_FALSE(c.usedOnlineFallback);
}

// With an online engine the dictionary request goes out once, for "houses" only. The translation
// request comes back empty and is repeated with "house".
TEST_F(LookupTest, OnlineMissIsNotRetriedButItsEmptyTranslationIs) {
    baidu_.translations["house"] = "Haus";
    Prefer(4, "MLS_English", "MLS_German");
    KDErrorRef error;
    const Completion c = LookUp("houses", &error);
    EXPECT_EQ(c.calls, 1);
    EXPECT_FALSE(c.usedOnlineFallback);
    EXPECT_EQ(baidu_.dictionaryCalls, (std::vector<std::string>{"houses|MLS_English|MLS_German"}));
    EXPECT_EQ(baidu_.translationCalls,
              (std::vector<std::string>{"houses|MLS_English|MLS_German", "house|MLS_English|MLS_German"}));
    // One base-form request proves that the dictionary miss did not ask for a base form; the
    // single entry belongs to the translation retry.
    EXPECT_EQ(prototypeCalls_, (std::vector<std::string>{"houses|MLS_English"}));
    EXPECT_EQ(c.translation, OptionalText("Haus"));
    EXPECT_EQ(c.page, Page("Baidu", "Haus"));
    EXPECT_TRUE(online_.dictionaryCalls.empty());
}

// The preferred type 5 has no engine class in this fixture, so the lookup has to go to the default
// online engine with the same text and language pair.
TEST_F(LookupTest, StoredEngineWithoutClassFallsBackToTheDefaultOnlineEngine) {
    online_.entries["house"] = "<b>Haus</b>";
    online_.translations["house"] = "Haus";
    Prefer(5, "MLS_English", "MLS_German");
    // Saving must come before the new controller is made, because the preference is read when a
    // controller is constructed.
    controller_->saveDictionaryLanguagePreference();
    // A controller made now reads the stored preference; the fall-back setting was never stored.
    MakeController();
    ASSERT_EQ(controller_->dictionaryLanguagePreference()->engineType, 5);
    // -99 is what the settings answer for a key that was never stored. The lookup below still
    // falls back, so an unset value must count as on.
    EXPECT_EQ(KDSettingsController::sharedInstance().integerValueWithKey(kUsingOnlineDictionaryWhenOfflineFailedKey),
              -99);
    KDErrorRef error;
    const Completion c = LookUp("house", &error);
    EXPECT_EQ(c.calls, 1);
    EXPECT_TRUE(c.usedOnlineFallback);
    EXPECT_EQ(c.dictionary, OptionalText("<b>Haus</b>"));
    EXPECT_EQ(c.translation, OptionalText("Haus"));
    EXPECT_EQ(c.page, Page("Online", "<b>Haus</b>"));
    EXPECT_EQ(online_.dictionaryCalls, (std::vector<std::string>{"house|MLS_English|MLS_German"}));
}

// Same missing engine as in the test before, but with the setting at 0 the completion gets nothing
// and the error names the engine problem.
TEST_F(LookupTest, FallBackSettingZeroTurnsTheFallBackOff) {
    online_.entries["house"] = "<b>Haus</b>";
    Prefer(5, "MLS_English", "MLS_German");
    KDSettingsController::sharedInstance().setIntegerValue(0, kUsingOnlineDictionaryWhenOfflineFailedKey);
    KDErrorRef error;
    const Completion c = LookUp("house", &error);
    EXPECT_EQ(c.calls, 1);
    EXPECT_FALSE(c.usedOnlineFallback);
    EXPECT_EQ(c.page, std::nullopt);
    EXPECT_EQ(c.dictionary, std::nullopt);
    EXPECT_EQ(c.translation, std::nullopt);
    EXPECT_TRUE(online_.dictionaryCalls.empty());
    ASSERT_TRUE(error);
    EXPECT_EQ(DetailOf(error), "does not conform to TranslationProtocol");

    // Any other stored value leaves it on.
    KDSettingsController::sharedInstance().setIntegerValue(1, kUsingOnlineDictionaryWhenOfflineFailedKey);
    // The same controller sees the changed value, so the setting is read for each lookup and not
    // remembered from construction or from the first call.
    EXPECT_TRUE(LookUp("house", &error).usedOnlineFallback);
}

// This form returns the page and hands the translation back through its second argument, without a
// completion.
TEST_F(LookupTest, SynchronousFormAnswersThePageAndTheTranslation) {
    baidu_.entries["house"] = "<b>Haus</b>";
    baidu_.translations["house"] = "Haus";
    Prefer(4, "MLS_English", "MLS_German");
    OptionalText translation;
    KDErrorRef error;
    EXPECT_EQ(controller_->htmlOfDictionaryWithOriginal("house", &translation, &error), Page("Baidu", "<b>Haus</b>"));
    EXPECT_EQ(translation, OptionalText("Haus"));
}

}  // namespace
