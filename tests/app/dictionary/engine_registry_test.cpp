// The engine registry and the controller's single requests: which types have
// a class, which are online, the dictionary request with its base-form retry
// of an offline miss, the translation request, and the speech dispatch.
#include "app/dictionary/engine_registry.h"

#include <gtest/gtest.h>

#include "app/dictionary/kd_dictionary_translation_controller.h"
#include "tests/app/dictionary/dictionary_fake_engines.h"

using namespace lexiscope::dictionary;
using lexiscope::foundation::KDErrorRef;
using lexiscope::testing::FakeEngine;
using lexiscope::testing::ScopedEngineClass;

namespace {

using Controller = KDDictionaryTranslationController;

// Follows a request from an engine type number to a class name, from there to a registered class,
// and on to that class's functions. Fake engines are entered under real class names for the length
// of a scope, and the lists of calls they keep show how often and with which words they were
// asked. The fixture adds a small base-form service, so the tests can tell a plain miss from one
// that is retried. Errors are told apart mainly by their detail text.
TEST(EngineRegistry, TypesOneToTwelveAndTheirClassNames) {
    const auto& names = Controller::dictionaryOfDictionaryTranslationEngine();
    ASSERT_EQ(names.size(), 12u);
    EXPECT_EQ(names.at(1), "BingDictionaryTranslationEngine");
    EXPECT_EQ(names.at(5), "DrEyeDictionaryTranslationEngine");
    EXPECT_EQ(names.at(9), "DefaultOnlineDictionaryTranslationEngine");
    EXPECT_EQ(names.at(10), "StarDictDictionaryTranslationEngine");
    EXPECT_EQ(names.at(12), "AppleTextToSpeechEngine");
}

TEST(EngineRegistry, TypesWithoutAClassHaveNoEngine) {
    // Having a name in the table is not enough. Types 1 and 5 have one but no class is registered
    // under it, while 0, 13, -1 and 100 lie outside the table; both cases give null.
    for (DictionaryEngineType type : {0, 1, 5, 6, 7, 8, 13, -1, 100})
        EXPECT_EQ(Controller::classWithEngineType(type), nullptr) << "type " << type;
}

TEST(EngineRegistry, AClassIsFoundByItsRegisteredName) {
    FakeEngine engine("Fake");
    {
        ScopedEngineClass scoped(engine.Class("StarDictDictionaryTranslationEngine"));
        // The registry is consulted at the time of the call, so a class entered after the
        // controller's name table was built is still found.
        EngineClassRef found = Controller::classWithEngineType(10);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(&found->sharedInstance(), &engine);
        // A class entered under a name no type is registered under serves no type.
        ScopedEngineClass other(engine.Class("SomeOtherEngine"));
        // Type 5 looks for "DrEyeDictionaryTranslationEngine", so the extra class changes nothing
        // for it.
        EXPECT_EQ(Controller::classWithEngineType(5), nullptr);
    }
    // Nothing was registered under this name before, so the end of the scope removes the entry
    // instead of restoring one.
    EXPECT_EQ(Controller::classWithEngineType(10), nullptr);
}

TEST(EngineRegistry, OnlineTypesAreExactlyOneToFourAndNine) {
    // The loop runs past both ends of the table. Being online does not depend on having a class:
    // type 1 counts as online although it has none.
    for (DictionaryEngineType type = -1; type <= 14; ++type) {
        const bool online = type == 1 || type == 2 || type == 3 || type == 4 || type == 9;
        EXPECT_EQ(Controller::isOnlineEngineWithDictionaryTranslationEngineType(type), online) << "type " << type;
    }
}

// A controller whose base-form service knows "houses" -> "house" and "mice" -> "mouse".
class RequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The service records each call before answering, so a test can prove that it was not
        // consulted at all.
        controller_.setPrototypeStringService([this](const OptionalText& text, const OptionalText& language,
                                                     KDErrorRef*) -> OptionalText {
            prototypeCalls_.push_back(text.value_or("-") + "|" + language.value_or("-"));
            if (text == "houses") return std::string("house");
            if (text == "mice") return std::string("mouse");
            return std::nullopt;
        });
    }
    // Declared before the controller, so the empty in-memory settings are in place when the
    // controller is constructed and are restored only after it is gone.
    lexiscope::testing::MemorySettings settings_;
    Controller controller_;
    std::vector<std::string> prototypeCalls_;
};

// Gives an empty text for no error, no detail or a detail that is not a string, so a failed
// expectation prints a difference instead of crashing.
std::string DetailOf(const KDErrorRef& error) {
    if (!error) return "";
    auto it = error->userInfo().find(lexiscope::foundation::kNSErrorCustom_Key_Object);
    if (it == error->userInfo().end()) return "";
    const auto* text = std::get_if<std::string>(&it->second);
    return text ? *text : "";
}

TEST_F(RequestTest, DictionaryRequestErrorsForMissingClassOrProtocol) {
    KDErrorRef error;
    // Type 5 has a name but no class, which is reported as an error and not as an ordinary miss.
    EXPECT_EQ(controller_.dictionaryWithString("word", "MLS_English", "MLS_German", &error, 5), std::nullopt);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "KDDictionaryTranslationController");
    EXPECT_EQ(error->code(), 1);
    EXPECT_EQ(error->localizedFailureReason(), "Operation Failed");
    EXPECT_EQ(DetailOf(error), "class is nil");

    FakeEngine engine("Speech");
    // The class exists here but has neither a dictionary nor a translation function, so the lookup
    // gets one step further before it fails.
    ScopedEngineClass scoped(engine.Class("StarDictDictionaryTranslationEngine", false, false));
    error.reset();
    EXPECT_EQ(controller_.dictionaryWithString("word", "MLS_English", "MLS_German", &error, 10), std::nullopt);
    EXPECT_EQ(DetailOf(error), "dictionary does not conform to DictionaryProtocol");
    error.reset();
    EXPECT_EQ(controller_.translationWithString("word", "MLS_English", "MLS_German", &error, 10), std::nullopt);
    EXPECT_EQ(DetailOf(error), "does not conform to TranslationProtocol");
    error.reset();
    EXPECT_EQ(controller_.translationWithString("word", "MLS_English", "MLS_German", &error, 7), std::nullopt);
    // Type 7 has no class at all, yet a translation request reports the same text as for a missing
    // protocol. Only the dictionary request tells the two apart.
    EXPECT_EQ(DetailOf(error), "does not conform to TranslationProtocol");
    EXPECT_TRUE(engine.dictionaryCalls.empty());
}

TEST_F(RequestTest, OfflineMissIsRetriedOnceWithTheBaseForm) {
    FakeEngine engine("StarDict");
    engine.entries["house"] = "<b>house</b>";
    ScopedEngineClass scoped(engine.Class("StarDictDictionaryTranslationEngine"));
    KDErrorRef error;
    // "houses" misses, the service turns it into "house", and the second lookup finds the entry.
    EXPECT_EQ(controller_.dictionaryWithString("houses", "MLS_English", std::nullopt, &error, 10),
              std::optional<std::string>("<b>house</b>"));
    // The first miss leaves no error behind once the retry succeeds.
    EXPECT_FALSE(error);
    // The retry keeps the languages and changes only the word.
    EXPECT_EQ(engine.dictionaryCalls, (std::vector<std::string>{"houses|MLS_English|-", "house|MLS_English|-"}));
    EXPECT_EQ(prototypeCalls_, (std::vector<std::string>{"houses|MLS_English"}));
}

TEST_F(RequestTest, OfflineMissWithoutBaseFormReportsIt) {
    FakeEngine engine("StarDict");
    ScopedEngineClass scoped(engine.Class("StarDictDictionaryTranslationEngine"));
    KDErrorRef error;
    EXPECT_EQ(controller_.dictionaryWithString("xyzzy", "MLS_English", std::nullopt, &error, 10), std::nullopt);
    // With no base form there is nothing to retry, so the engine is asked once and the caller gets
    // an error instead of a silent miss.
    EXPECT_EQ(DetailOf(error), "prototypeString is nil");
    EXPECT_EQ(engine.dictionaryCalls.size(), 1u);
}

TEST_F(RequestTest, OfflineMissWithAnErrorOrAnEmptyTextIsNotRetried) {
    FakeEngine engine("StarDict");
    engine.entries["house"] = "<b>house</b>";
    // The base form would be found here, so a single engine call proves that the error alone stops
    // the retry.
    engine.missErrorCode = 2;
    ScopedEngineClass scoped(engine.Class("StarDictDictionaryTranslationEngine"));
    KDErrorRef error;
    EXPECT_EQ(controller_.dictionaryWithString("houses", "MLS_English", std::nullopt, &error, 10), std::nullopt);
    ASSERT_TRUE(error);
    // The domain is the fake engine's own name: its error reaches the caller without being
    // replaced by one from the controller.
    EXPECT_EQ(error->domain(), "StarDict");
    EXPECT_EQ(engine.dictionaryCalls.size(), 1u);

    // An empty text is a result: it goes back as it is.
    engine.missErrorCode = 0;
    engine.missAnswer = std::string();
    engine.dictionaryCalls.clear();
    error.reset();
    EXPECT_EQ(controller_.dictionaryWithString("houses", "MLS_English", std::nullopt, &error, 10),
              std::optional<std::string>(""));
    EXPECT_EQ(engine.dictionaryCalls.size(), 1u);
    // The list is not cleared between the two halves, so this covers the miss with an error as
    // well as the empty text.
    EXPECT_TRUE(prototypeCalls_.empty());
}

TEST_F(RequestTest, OnlineMissIsNotRetried) {
    FakeEngine engine("Online");
    engine.entries["house"] = "<b>house</b>";
    ScopedEngineClass scoped(engine.Class("BaiduDictionaryTranslationEngine"));
    KDErrorRef error;
    EXPECT_EQ(controller_.dictionaryWithString("houses", "MLS_English", "MLS_German", &error, 4), std::nullopt);
    // Unlike an offline miss without a base form, an online miss returns none and reports nothing.
    EXPECT_FALSE(error);
    EXPECT_EQ(engine.dictionaryCalls, (std::vector<std::string>{"houses|MLS_English|MLS_German"}));
    EXPECT_TRUE(prototypeCalls_.empty());
}

TEST_F(RequestTest, DictionaryRequestClearsAnEarlierError) {
    FakeEngine engine("Online");
    engine.entries["house"] = "<b>house</b>";
    ScopedEngineClass scoped(engine.Class("DefaultOnlineDictionaryTranslationEngine"));
    // An error left from an earlier request must be gone after a success, since callers test the
    // same variable.
    KDErrorRef error = lexiscope::foundation::KDError::errorWithDomain("Earlier", 1, 1, "x", std::nullopt);
    // No engine type is passed, and the request reaches the class registered for type 9.
    EXPECT_EQ(controller_.dictionaryWithString("house", "MLS_English", "MLS_German", &error),
              std::optional<std::string>("<b>house</b>"));
    EXPECT_FALSE(error);
}

class SpeechDelegate : public TextToSpeechControllerDelegate {
public:
    void textToSpeechController(BaseDictionaryTranslationEngine&, int64_t action) override { actions.push_back(action); }
    std::vector<int64_t> actions;
};

TEST_F(RequestTest, SpeechGoesToTypeTwelve) {
    KDErrorRef error;
    controller_.textToSpeechWithString("house", "MLS_English", nullptr, &error);
    EXPECT_EQ(DetailOf(error), "class is nil");

    FakeEngine mute("Mute");
    {
        // This class has the dictionary and translation functions but none for speech, so the
        // class is found and the protocol check fails.
        ScopedEngineClass scoped(mute.Class("AppleTextToSpeechEngine"));
        error.reset();
        controller_.textToSpeechStopWithError(&error);
        EXPECT_EQ(DetailOf(error), "dictionary does not conform to protocol");
    }
    FakeEngine voice("Voice");
    ScopedEngineClass scoped(voice.Class("AppleTextToSpeechEngine", false, false, true));
    SpeechDelegate delegate;
    // One error variable runs through all three calls and is checked after the last.
    error.reset();
    controller_.textToSpeechWithString("house", "MLS_English", &delegate, &error);
    controller_.textToSpeechWithURL("file:///a.wav", &error);
    controller_.textToSpeechStopWithError(&error);
    EXPECT_FALSE(error);
    EXPECT_EQ(voice.spoken, (std::vector<std::string>{"house|MLS_English", "url:file:///a.wav", "stop"}));
    // The fake reports action 1 from the string call alone, so exactly one entry shows that the
    // delegate was passed through to the engine.
    EXPECT_EQ(delegate.actions, (std::vector<int64_t>{1}));
}

}  // namespace
