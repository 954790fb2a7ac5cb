// AppleTextToSpeechEngine: the system speech engine (engine type 12). It reads
// a word or text aloud with the platform's speech synthesizer, choosing an
// installed voice whose locale matches the text's language, reports the end
// of speech to its delegate, and pauses at the next word while the
// application is not active.
//
//   voiceLangugageCodeFromMLSLanguage        language id -> locale ("MLS_Japanese(Portrait)" -> "ja-JP")
//   voiceIdentifierForMLSLanguage            language id -> the installed voice chosen for it
//   supportTTSWithMLSLanguage                whether some installed voice has the language's locale
//   ttsWithString, ttsStop                   speak (replacing any speech) and stop
//   willResignActive, didBecomeActive        pause at the next word, continue
//   Class::...                               the class operations on the shared engine
//
// Notes:
//  1. A voice's locale identifier is compared with every "_" made "-"; the
//     first voice in the system's order that matches is used, and with none
//     the synthesizer keeps its default voice.
//  2. The end of speech reaches the delegate on the main queue (the process's
//     main dispatcher; on the speech thread when there is none), and only for
//     the synthesizer still current: a text replaced or stopped in the
//     meantime reports nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/dictionary/base_dictionary_translation_engine.h"
#include "app/dictionary/engine_registry.h"
#include "platform/notification_center.h"
#include "platform/speech.h"

namespace lexiscope::dictionary {

// Actions reported by the speech engines.
inline constexpr int64_t kTextToSpeechActionFinished = 1;
inline constexpr int64_t kTextToSpeechActionStopped = 4;

class AppleTextToSpeechEngine : public OfflineBaseDictionaryTranslationEngine {
public:
    // An engine over `service` (null: the process's speech service at each use).
    // It observes the application's activity notifications on `center` (null: the default centre).
    explicit AppleTextToSpeechEngine(platform::SpeechService* service = nullptr,
                                     platform::NotificationCenter* center = nullptr);
    ~AppleTextToSpeechEngine() override;

    // The shared engine, made on first use.
    static AppleTextToSpeechEngine& sharedInstance();

    // The class operations, acting on the shared engine.
    struct Class {
        static void setDelegate(TextToSpeechControllerDelegate* delegate);
        static bool supportTTSWithMLSLanguage(const std::optional<std::string>& language);
        // Sets the delegate, then ttsWithString.
        static void textToSpeechWithString(const std::optional<std::string>& text,
                                           const std::optional<std::string>& language,
                                           TextToSpeechControllerDelegate* delegate);
        // ttsStop; then action 4 to the delegate (the shared engine as sender); then the delegate is cleared.
        static void textToSpeechStop();
        // Does nothing: this engine plays no audio addresses.
        static void textToSpeechWithURL(const std::optional<std::string>& url);
    };

    std::string className() const override { return "AppleTextToSpeechEngine"; }
    std::optional<std::string> fileNameOfPlist() const override { return "AppleEngine"; }
    std::optional<std::string> engineName() const override { return "MLS_Apple"; }

    // The voice locale of a language id; none for a language without one.
    static std::optional<std::string> voiceLangugageCodeFromMLSLanguage(const std::optional<std::string>& language);
    // The identifier of the first installed voice whose locale is the
    // language's; none when the language has no locale or no voice has it.
    std::optional<std::string> voiceIdentifierForMLSLanguage(const std::optional<std::string>& language);
    // True when some installed voice has the language's locale.
    bool supportTTSWithMLSLanguage(const std::optional<std::string>& language);

    // Stops and releases any current synthesizer, makes a new one with the
    // language's voice (the default voice when none) and starts speaking;
    // returns at once. Nothing happens for a missing text or when no
    // synthesizer can be made.
    void ttsWithString(const std::optional<std::string>& text, const std::optional<std::string>& language);
    // Stops a speaking synthesizer at once (setting the stop flag) and releases it.
    void ttsStop();

    // The application's activity: pause at the next word, continue.
    void willResignActive();
    void didBecomeActive();

    // The synthesizer's end of speech: action 1 to the delegate, then the stop flag is cleared.
    void speechSynthesizerDidFinishSpeaking(bool finishedSpeaking);

    TextToSpeechControllerDelegate* delegate() const;
    void setDelegate(TextToSpeechControllerDelegate* delegate);
    bool isTextToSpeechStopSpeakingAtBoundary() const;
    // The synthesizer speaking now (null when idle).
    platform::SpeechSynthesizer* currentSynthesizer() const;

private:
    platform::SpeechService& speechService() const;
    // The end of speech of the synthesizer of generation `generation`.
    void SynthesizerFinished(uint64_t generation, bool finishedSpeaking);

    platform::SpeechService* service_;
    platform::NotificationCenter* center_;
    platform::ObserverToken resignToken_ = 0;
    platform::ObserverToken activeToken_ = 0;

    mutable std::recursive_mutex mutex_;
    std::unique_ptr<platform::SpeechSynthesizer> currentSynthesizer_;
    uint64_t generation_ = 0;  // counts synthesizers made, to recognise the current one's reports
    bool isTextToSpeechStopSpeakingAtBoundary_ = false;
    TextToSpeechControllerDelegate* delegate_ = nullptr;
    // Cleared in the destructor so that queued reports find no engine.
    std::shared_ptr<AppleTextToSpeechEngine*> self_;
};

}  // namespace lexiscope::dictionary
