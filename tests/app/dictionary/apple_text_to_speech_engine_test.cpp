// The system speech engine over the fake speech service: the voice locale
// table, voice choice, speaking, stopping, the end-of-speech report and the
// pause while the application is inactive.
#include "app/dictionary/apple_text_to_speech_engine.h"

#include <gtest/gtest.h>

#include "platform/application_activity.h"
#include "platform/main_loop.h"

namespace lexiscope::dictionary {
namespace {

using platform::FakeSpeechService;
using platform::FakeSpeechSynthesizer;
using platform::SpeechVoice;

// The two lists grow together: entry i of senders and entry i of actions come from the same call.
class RecordingDelegate : public TextToSpeechControllerDelegate {
public:
    void textToSpeechController(BaseDictionaryTranslationEngine& sender, int64_t action) override {
        senders.push_back(&sender);
        actions.push_back(action);
    }
    std::vector<BaseDictionaryTranslationEngine*> senders;
    std::vector<int64_t> actions;
};

// Voices as a system lists them: locales written with "_" or "-".
FakeSpeechService Service() {
    // The order matters to the tests. The British voice stands before the American one, so taking
    // the first English voice would be noticed, and "ja" stands before "ja-2", so the first match
    // wins until it is erased.
    FakeSpeechService service;
    service.voices = {
        {"en-gb", "English (Great Britain)", "en_GB"},
        {"en-us", "English (America)", "en_US"},
        {"ja", "Japanese", "ja-JP"},
        {"ja-2", "Japanese 2", "ja_JP"},
        {"yue", "Chinese (Cantonese)", "zh_HK"},
    };
    return service;
}

TEST(AppleTextToSpeechEngine, Names) {
    FakeSpeechService service = Service();
    platform::NotificationCenter center;
    // The engine gets its own service and notification center, so this test leaves the
    // process-wide ones alone.
    AppleTextToSpeechEngine engine(&service, &center);
    EXPECT_EQ(engine.engineName(), "MLS_Apple");
    EXPECT_EQ(engine.fileNameOfPlist(), "AppleEngine");
    EXPECT_EQ(engine.className(), "AppleTextToSpeechEngine");
    const auto languages = engine.supportTextToSpeechLanguages();
    ASSERT_TRUE(languages.has_value());
    // Pins the length and the first entry of the list; adding a language to the engine means
    // changing the number here.
    EXPECT_EQ(languages->size(), 37u);
    EXPECT_EQ(languages->front(), "MLS_Arabic");
}

TEST(AppleTextToSpeechEngine, VoiceLocaleTable) {
    // A "(Portrait)" or "(Landscape)" ending is dropped before the lookup, so
    // "MLS_Japanese(Portrait)" and "MLS_Japanese" both give "ja-JP". Other additions are not
    // dropped: "MLS_Korean+Hanja" has no entry and gives nothing, as does a missing language.
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {"MLS_Japanese(Portrait)", "ja-JP"},
        {"MLS_Japanese", "ja-JP"},
        {"MLS_English", "en-US"},
        {"MLS_Norwegian", "nb-NO"},
        {"MLS_Portuguese", "pt-PT"},
        {"MLS_ChineseTraditional(Landscape)", "zh-TW"},
        {"MLS_ChineseHongKong", "zh-HK"},
        {"MLS_ChineseSimplified(Portrait)", "zh-CN"},
        {"MLS_Arabic", "ar-SA"},
        {"MLS_Vietnamese", std::nullopt},
        {"MLS_Korean+Hanja", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [language, locale] : cases)
        EXPECT_EQ(AppleTextToSpeechEngine::voiceLangugageCodeFromMLSLanguage(language), locale)
            << language.value_or("(none)");
}

// Two steps lead to a voice: the language name gives a locale, then the first listed voice with
// that locale is taken, with "_" and "-" treated alike. "MLS_English" gives "en-US", which matches
// "en_US" and so the voice "en-us".
TEST(AppleTextToSpeechEngine, VoiceResolution) {
    FakeSpeechService service = Service();
    platform::NotificationCenter center;
    AppleTextToSpeechEngine engine(&service, &center);
    struct Case {
        const char* language;
        std::optional<std::string> voice;
    };
    const Case cases[] = {
        {"MLS_Japanese(Portrait)", "ja"},  // "ja-JP" as written; the first of two Japanese voices
        {"MLS_English", "en-us"},          // not the British voice listed first
        {"MLS_ChineseHongKong(Landscape)", "yue"},
        {"MLS_ChineseTraditional", std::nullopt},  // no zh-TW voice installed
        {"MLS_French", std::nullopt},
        {"MLS_Vietnamese", std::nullopt},          // no table entry
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine.voiceIdentifierForMLSLanguage(std::string(c.language)), c.voice) << c.language;
        // A language counts as supported exactly when a voice is found for it, so a table entry
        // alone is not enough: Traditional Chinese has the locale zh-TW but no installed voice.
        EXPECT_EQ(engine.supportTTSWithMLSLanguage(std::string(c.language)), c.voice.has_value()) << c.language;
    }
    // "ja_JP" written with "_" matches too once the first Japanese voice is gone.
    service.voices.erase(service.voices.begin() + 2);
    // The changed list takes effect without making a new engine, so the voices are looked up in
    // the service again for each question.
    EXPECT_EQ(engine.voiceIdentifierForMLSLanguage(std::string("MLS_Japanese")), "ja-2");
}

// Being unsupported does not stop the speech. The caller has to ask supportTTSWithMLSLanguage()
// first if it wants silence instead.
TEST(AppleTextToSpeechEngine, UnsupportedLanguageSpeaksWithTheDefaultVoice) {
    FakeSpeechService service = Service();
    platform::NotificationCenter center;
    AppleTextToSpeechEngine engine(&service, &center);
    EXPECT_FALSE(engine.supportTTSWithMLSLanguage(std::string("MLS_French")));
    engine.ttsWithString(std::string("bonjour"), std::string("MLS_French"));
    ASSERT_EQ(service.made.size(), 1u);
    FakeSpeechSynthesizer* s = service.made[0];
    // No matching voice leaves the voice identifier empty, which stands for the default voice.
    EXPECT_EQ(s->Voice(), "");
    EXPECT_EQ(s->text, "bonjour");
    EXPECT_TRUE(s->IsSpeaking());
    EXPECT_EQ(engine.currentSynthesizer(), s);
}

TEST(AppleTextToSpeechEngine, SpeaksWithTheMatchingVoice) {
    FakeSpeechService service = Service();
    platform::NotificationCenter center;
    AppleTextToSpeechEngine engine(&service, &center);
    engine.ttsWithString(std::string("辞書"), std::string("MLS_Japanese(Portrait)"));
    ASSERT_EQ(service.made.size(), 1u);
    // Without the "(Portrait)" ending the language leads to "ja-JP", and the first of the two
    // Japanese voices is used.
    EXPECT_EQ(service.made[0]->Voice(), "ja");
    EXPECT_EQ(service.made[0]->text, "辞書");
}

TEST(AppleTextToSpeechEngine, NewTextCutsTheFirstOffAtOnce) {
    FakeSpeechService service = Service();
    platform::NotificationCenter center;
    AppleTextToSpeechEngine engine(&service, &center);
    RecordingDelegate delegate;
    engine.setDelegate(&delegate);
    engine.ttsWithString(std::string("first"), std::string("MLS_English"));
    // A plain pointer to a synthesizer the engine keeps. It dangles once the engine releases that
    // synthesizer, so it is not touched after the second text starts.
    FakeSpeechSynthesizer* first = service.made[0];
    EXPECT_EQ(first->stops, 0);
    engine.ttsWithString(std::string("second"), std::string("MLS_English"));
    ASSERT_EQ(service.made.size(), 2u);
    // The fake service keeps the slot and sets it to null on release, which lets the test see the
    // release and keeps later synthesizers at fixed positions.
    EXPECT_EQ(service.made[0], nullptr);  // the first synthesizer was stopped and released
    FakeSpeechSynthesizer* second = service.made[1];
    EXPECT_TRUE(second->IsSpeaking());
    second->Finish();
    // Only one action arrives: cutting off the first text reports nothing, and the finish belongs
    // to the second. With no main dispatcher set, the report comes during Finish() itself.
    EXPECT_EQ(delegate.actions, std::vector<int64_t>{kTextToSpeechActionFinished});
    EXPECT_EQ(delegate.senders, std::vector<BaseDictionaryTranslationEngine*>{&engine});
}

TEST(AppleTextToSpeechEngine, FinishReachesTheDelegateOnTheMainQueue) {
    FakeSpeechService service = Service();
    platform::NotificationCenter center;
    AppleTextToSpeechEngine engine(&service, &center);
    platform::FakeClock clock;
    platform::ManualDispatcher dispatcher(clock);
    // The process-wide dispatcher now points to a local object, so it must be reset before the
    // test ends. From here on a report waits in the queue until RunMainTasks() runs it.
    platform::SetMainDispatcher(&dispatcher);
    RecordingDelegate delegate;
    engine.setDelegate(&delegate);
    engine.ttsWithString(std::string("word"), std::string("MLS_English"));
    service.made[0]->Finish();
    EXPECT_TRUE(delegate.actions.empty());
    // The return value is the number of tasks run, so exactly one report was queued.
    EXPECT_EQ(dispatcher.RunMainTasks(), 1);
    EXPECT_EQ(delegate.actions, std::vector<int64_t>{kTextToSpeechActionFinished});
    EXPECT_NE(engine.currentSynthesizer(), nullptr);  // finishing leaves it current
    // A report of a text replaced before the report ran is dropped.
    engine.ttsWithString(std::string("one"), std::string("MLS_English"));
    FakeSpeechSynthesizer* one = service.made[1];
    one->Finish();
    engine.ttsWithString(std::string("two"), std::string("MLS_English"));
    // The queued report of "one" does run, but its synthesizer is no longer the current one, so
    // the delegate hears nothing and the count stays at one.
    EXPECT_EQ(dispatcher.RunMainTasks(), 1);
    EXPECT_EQ(delegate.actions.size(), 1u);
    platform::SetMainDispatcher(nullptr);
}

TEST(AppleTextToSpeechEngine, StopSendsActionFourAndForgetsTheDelegate) {
    FakeSpeechService service = Service();
    // The shared engine takes its synthesizers from the default service, so the fake must be in
    // place before the first text is spoken.
    platform::SetDefaultSpeechService(&service);
    AppleTextToSpeechEngine& engine = AppleTextToSpeechEngine::sharedInstance();
    RecordingDelegate delegate;
    // The class-level call works on the shared engine and hands over the delegate along with the
    // text; the checks below look at the same instance.
    AppleTextToSpeechEngine::Class::textToSpeechWithString(std::string("word"), std::string("MLS_English"), &delegate);
    ASSERT_EQ(service.made.size(), 1u);
    EXPECT_EQ(engine.delegate(), &delegate);
    EXPECT_FALSE(engine.isTextToSpeechStopSpeakingAtBoundary());
    AppleTextToSpeechEngine::Class::textToSpeechStop();
    // The stop is reported before the delegate is dropped; the other way round, this action would
    // have no receiver.
    EXPECT_EQ(delegate.actions, std::vector<int64_t>{kTextToSpeechActionStopped});
    EXPECT_EQ(delegate.senders, std::vector<BaseDictionaryTranslationEngine*>{&engine});
    EXPECT_EQ(engine.delegate(), nullptr);
    EXPECT_EQ(engine.currentSynthesizer(), nullptr);
    EXPECT_EQ(service.made[0], nullptr);
    // The flag marks a requested stop. It is false while the first text is spoken, true after the
    // stop, stays so while idle, and turns false again when a later text finishes.
    EXPECT_TRUE(engine.isTextToSpeechStopSpeakingAtBoundary());
    // A stop while idle reports action 4 as well, with no delegate left to hear it.
    AppleTextToSpeechEngine::Class::textToSpeechStop();
    EXPECT_EQ(delegate.actions.size(), 1u);
    // The flag is cleared when a later text finishes.
    AppleTextToSpeechEngine::Class::textToSpeechWithString(std::string("again"), std::string("MLS_English"), &delegate);
    // Slot 1 is the second synthesizer ever made, which also shows that the idle stop created
    // none.
    service.made[1]->Finish();
    EXPECT_FALSE(engine.isTextToSpeechStopSpeakingAtBoundary());
    EXPECT_EQ(delegate.actions.back(), kTextToSpeechActionFinished);
    // The shared engine outlives this test, while the delegate and the service are locals. The
    // delegate is removed first so that the stop report cannot reach it, then the synthesizer is
    // released, and last the default service is cleared.
    AppleTextToSpeechEngine::Class::setDelegate(nullptr);
    engine.ttsStop();
    platform::SetDefaultSpeechService(nullptr);
}

// Losing focus does not cut a word short: the notification only arms the pause, and the next word
// boundary carries it out.
TEST(AppleTextToSpeechEngine, InactiveApplicationPausesAtTheNextWord) {
    FakeSpeechService service = Service();
    platform::NotificationCenter center;
    AppleTextToSpeechEngine engine(&service, &center);
    engine.ttsWithString(std::string("one two three"), std::string("MLS_English"));
    FakeSpeechSynthesizer* s = service.made[0];
    // The arguments are the start and length of a word in the text: 0 and 3 is "one", 4 and 3 is
    // "two". The answer tells whether speech goes on.
    EXPECT_TRUE(s->ReachWord(0, 3));
    center.Post(platform::kApplicationWillResignActiveNotification);
    EXPECT_FALSE(s->ReachWord(4, 3));  // held at "two"
    EXPECT_TRUE(s->paused);
    center.Post(platform::kApplicationDidBecomeActiveNotification);
    EXPECT_FALSE(s->paused);
    // The word that was held is offered again and now passes, so nothing is skipped by the pause.
    EXPECT_TRUE(s->ReachWord(4, 3));
}

// When the service cannot make a synthesizer, speaking ends quietly and no current synthesizer is
// set.
TEST(AppleTextToSpeechEngine, NoSynthesizerNoSpeech) {
    FakeSpeechService service = Service();
    service.canMakeSynthesizers = false;
    platform::NotificationCenter center;
    AppleTextToSpeechEngine engine(&service, &center);
    engine.ttsWithString(std::string("word"), std::string("MLS_English"));
    EXPECT_EQ(engine.currentSynthesizer(), nullptr);
}

}  // namespace
}  // namespace lexiscope::dictionary
