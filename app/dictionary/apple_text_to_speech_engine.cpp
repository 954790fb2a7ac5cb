// The system speech engine: the voice locale table, voice choice, speaking,
// stopping, the end-of-speech report and the pause while inactive.
#include "app/dictionary/apple_text_to_speech_engine.h"

#include <algorithm>
#include <utility>

#include "platform/application_activity.h"
#include "platform/main_loop.h"

namespace lexiscope::dictionary {

namespace {

// Language id -> voice locale, tried in this order.
struct VoiceLocaleRow {
    // The id is compared whole, so the Landscape and Portrait forms need rows of their own; an id
    // without a row has no locale at all.
    const char* language;
    const char* locale;
};
// Several ids may share a locale, but each id appears once, so the order of the rows does not
// change the result.
constexpr VoiceLocaleRow kVoiceLocales[] = {
    {"MLS_Arabic", "ar-SA"},
    {"MLS_Czech", "cs-CZ"},
    {"MLS_Danish", "da-DK"},
    {"MLS_German", "de-DE"},
    {"MLS_Greek", "el-GR"},
    {"MLS_English", "en-US"},
    {"MLS_Spanish", "es-ES"},
    {"MLS_Finnish", "fi-FI"},
    {"MLS_French", "fr-FR"},
    {"MLS_Hebrew", "he-IL"},
    {"MLS_Hindi", "hi-IN"},
    {"MLS_Hungarian", "hu-HU"},
    {"MLS_Indonesian", "id-ID"},
    {"MLS_Italian", "it-IT"},
    {"MLS_Korean", "ko-KR"},
    {"MLS_Dutch", "nl-NL"},
    {"MLS_Norwegian", "nb-NO"},
    {"MLS_Polish", "pl-PL"},
    {"MLS_Portuguese", "pt-PT"},
    {"MLS_Romanian", "ro-RO"},
    {"MLS_Russian", "ru-RU"},
    {"MLS_Slovak", "sk-SK"},
    {"MLS_Swedish", "sv-SE"},
    {"MLS_Thai", "th-TH"},
    {"MLS_Turkish", "tr-TR"},
    {"MLS_ChineseSimplified", "zh-CN"},
    {"MLS_ChineseSimplified(Landscape)", "zh-CN"},
    {"MLS_ChineseSimplified(Portrait)", "zh-CN"},
    {"MLS_ChineseTraditional", "zh-TW"},
    {"MLS_ChineseTraditional(Landscape)", "zh-TW"},
    {"MLS_ChineseTraditional(Portrait)", "zh-TW"},
    {"MLS_ChineseHongKong", "zh-HK"},
    {"MLS_ChineseHongKong(Landscape)", "zh-HK"},
    {"MLS_ChineseHongKong(Portrait)", "zh-HK"},
    {"MLS_Japanese", "ja-JP"},
    {"MLS_Japanese(Landscape)", "ja-JP"},
    {"MLS_Japanese(Portrait)", "ja-JP"},
};

// A voice's locale identifier as the table writes locales ("ja_JP" -> "ja-JP").
std::string HyphenatedLocale(std::string locale) {
    // Works on its own copy, so the voice's identifier is untouched. Every underscore is replaced:
    // "zh_Hans_CN" becomes "zh-Hans-CN", which still differs from the table's "zh-CN" and does not
    // match.
    std::replace(locale.begin(), locale.end(), '_', '-');
    return locale;
}

}  // namespace

// A null service is kept as null and looked up at each use, while a null centre is resolved once
// here, so the destructor removes its observers from the centre they were added to. self_ holds a
// pointer to this engine; finish callbacks keep weak references to it.
AppleTextToSpeechEngine::AppleTextToSpeechEngine(platform::SpeechService* service, platform::NotificationCenter* center)
    : service_(service),
      center_(center ? center : &platform::NotificationCenter::DefaultCenter()),
      self_(std::make_shared<AppleTextToSpeechEngine*>(this)) {
    // Both observers capture a bare this, so their tokens must be kept and removed before the
    // engine goes away.
    resignToken_ = center_->AddObserver(platform::kApplicationWillResignActiveNotification, nullptr,
                                        [this](const platform::Notification&) { willResignActive(); });
    activeToken_ = center_->AddObserver(platform::kApplicationDidBecomeActiveNotification, nullptr,
                                        [this](const platform::Notification&) { didBecomeActive(); });
}

AppleTextToSpeechEngine::~AppleTextToSpeechEngine() {
    // Removed first, because the callbacks use the mutex and the synthesizer taken apart below.
    center_->RemoveObserver(resignToken_);
    center_->RemoveObserver(activeToken_);
    std::unique_ptr<platform::SpeechSynthesizer> synthesizer;
    {
        // From here on a queued report finds either an expired reference or a null engine, and
        // does nothing.
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        *self_ = nullptr;
        synthesizer = std::move(currentSynthesizer_);
    }
    // Stopped with the mutex free, since the speech thread may be waiting for it in a finish
    // report.
    if (synthesizer) synthesizer->StopSpeaking();
}

AppleTextToSpeechEngine& AppleTextToSpeechEngine::sharedInstance() {
    // The initialisation of a local static is thread-safe, so simultaneous first calls make one
    // engine.
    static AppleTextToSpeechEngine* instance = new AppleTextToSpeechEngine();  // lives until the process ends
    return *instance;
}

// ---- class operations ----------------------------------------------------------

void AppleTextToSpeechEngine::Class::setDelegate(TextToSpeechControllerDelegate* delegate) {
    sharedInstance().setDelegate(delegate);
}

bool AppleTextToSpeechEngine::Class::supportTTSWithMLSLanguage(const std::optional<std::string>& language) {
    return sharedInstance().supportTTSWithMLSLanguage(language);
}

void AppleTextToSpeechEngine::Class::textToSpeechWithString(const std::optional<std::string>& text,
                                                            const std::optional<std::string>& language,
                                                            TextToSpeechControllerDelegate* delegate) {
    AppleTextToSpeechEngine& engine = sharedInstance();
    // Set before speaking starts, so even a text that ends at once reports to the new delegate.
    engine.setDelegate(delegate);
    engine.ttsWithString(text, language);
}

void AppleTextToSpeechEngine::Class::textToSpeechStop() {
    AppleTextToSpeechEngine& engine = sharedInstance();
    // ttsStop advances the generation, so the stopped text sends no finished action besides the
    // stopped one below. The stopped action is sent even when nothing was being spoken. The
    // delegate is called with the mutex held; as it is recursive, the delegate may call back into
    // the engine on this thread, but a delegate it sets there is cleared by the last line.
    engine.ttsStop();
    std::lock_guard<std::recursive_mutex> lock(engine.mutex_);
    if (engine.delegate_ != nullptr) engine.delegate_->textToSpeechController(engine, kTextToSpeechActionStopped);
    engine.delegate_ = nullptr;
}

void AppleTextToSpeechEngine::Class::textToSpeechWithURL(const std::optional<std::string>& /*url*/) {}

// ---- voices ----------------------------------------------------------------------

std::optional<std::string> AppleTextToSpeechEngine::voiceLangugageCodeFromMLSLanguage(
    const std::optional<std::string>& language) {
    if (!language) return std::nullopt;
    for (const VoiceLocaleRow& row : kVoiceLocales)
        if (*language == row.language) return std::string(row.locale);
    return std::nullopt;
}

std::optional<std::string> AppleTextToSpeechEngine::voiceIdentifierForMLSLanguage(
    const std::optional<std::string>& language) {
    const std::optional<std::string> locale = voiceLangugageCodeFromMLSLanguage(language);
    if (!locale) return std::nullopt;
    // The match is exact, with no fallback to another region: "MLS_Portuguese" gives "pt-PT", so a
    // voice for "pt_BR" is passed over.
    for (const platform::SpeechVoice& voice : speechService().AvailableVoices())
        if (HyphenatedLocale(voice.localeIdentifier) == *locale) return voice.identifier;
    return std::nullopt;
}

bool AppleTextToSpeechEngine::supportTTSWithMLSLanguage(const std::optional<std::string>& language) {
    // A false answer does not keep ttsWithString from speaking; it then uses the default voice.
    return voiceIdentifierForMLSLanguage(language).has_value();
}

// ---- speaking ----------------------------------------------------------------------

void AppleTextToSpeechEngine::ttsWithString(const std::optional<std::string>& text,
                                            const std::optional<std::string>& language) {
    // The synthesizer being replaced is stopped outside the lock: its speech
    // thread may be reporting the end of speech, which takes the lock.
    std::unique_ptr<platform::SpeechSynthesizer> previous;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        previous = std::move(currentSynthesizer_);
        // Advanced already here, so that a late report of the old synthesizer is dropped even when
        // no new one follows.
        ++generation_;
    }
    // Comes before the early returns below, so a call with missing text still ends the current
    // speech. The stop flag is left alone, unlike in ttsStop.
    if (previous) previous->StopSpeaking();
    previous.reset();
    if (!text) return;
    // Made and given its voice without the lock; no other thread can reach it until it is stored
    // below.
    std::unique_ptr<platform::SpeechSynthesizer> synthesizer = speechService().MakeSynthesizer();
    if (!synthesizer) return;
    const std::optional<std::string> voice = voiceIdentifierForMLSLanguage(language);
    synthesizer->SetVoice(voice.value_or(""));
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Taken under the same lock that stores the synthesizer, so number and synthesizer belong
    // together. On a new engine the first text gets 2 (1 for the release, 2 here) and the second
    // gets 4; a late report carrying 2 is then ignored.
    const uint64_t generation = ++generation_;
    // A weak reference, so that a pending report neither keeps the holder alive nor relies on a
    // bare this.
    std::weak_ptr<AppleTextToSpeechEngine*> self = self_;
    synthesizer->SetFinishCallback([self, generation](bool finishedSpeaking) {
        auto report = [self, generation, finishedSpeaking] {
            if (auto engine = self.lock(); engine && *engine) (*engine)->SynthesizerFinished(generation, finishedSpeaking);
        };
        if (platform::Dispatcher* main = platform::MainDispatcher()) main->RunOnMain(report);
        else report();
    });
    // Stored before speaking starts, because SynthesizerFinished ignores a report while no
    // synthesizer is current.
    currentSynthesizer_ = std::move(synthesizer);
    currentSynthesizer_->StartSpeaking(*text);
}

void AppleTextToSpeechEngine::ttsStop() {
    std::unique_ptr<platform::SpeechSynthesizer> synthesizer;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        synthesizer = std::move(currentSynthesizer_);
        ++generation_;
        // Asked before the stop below, while the synthesizer can still be speaking; an idle one
        // leaves the flag as it was.
        if (synthesizer && synthesizer->IsSpeaking()) isTextToSpeechStopSpeakingAtBoundary_ = true;
    }
    // The local owner keeps the synthesizer alive through the stop and releases it on return, all
    // outside the lock.
    if (synthesizer) synthesizer->StopSpeaking();
}

void AppleTextToSpeechEngine::willResignActive() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Called under the lock so that another thread cannot release the synthesizer during the call.
    if (currentSynthesizer_) currentSynthesizer_->PauseSpeakingAtWordBoundary();
}

void AppleTextToSpeechEngine::didBecomeActive() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (currentSynthesizer_) currentSynthesizer_->ContinueSpeaking();
}

void AppleTextToSpeechEngine::SynthesizerFinished(uint64_t generation, bool finishedSpeaking) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The generation is compared under the lock, at delivery and not when the report was queued,
    // so a stop made in between still counts.
    if (!currentSynthesizer_ || generation != generation_) return;  // replaced or stopped since
    speechSynthesizerDidFinishSpeaking(finishedSpeaking);
}

// Makes no generation check of its own; SynthesizerFinished does that first and calls this with
// the mutex already held, which the recursive mutex permits.
void AppleTextToSpeechEngine::speechSynthesizerDidFinishSpeaking(bool /*finishedSpeaking*/) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (delegate_ != nullptr) delegate_->textToSpeechController(*this, kTextToSpeechActionFinished);
    isTextToSpeechStopSpeakingAtBoundary_ = false;
}

// ---- properties ----------------------------------------------------------------------

TextToSpeechControllerDelegate* AppleTextToSpeechEngine::delegate() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return delegate_;
}

void AppleTextToSpeechEngine::setDelegate(TextToSpeechControllerDelegate* delegate) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The delegate is not owned: whoever sets it must replace or clear it before destroying it.
    delegate_ = delegate;
}

bool AppleTextToSpeechEngine::isTextToSpeechStopSpeakingAtBoundary() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return isTextToSpeechStopSpeakingAtBoundary_;
}

platform::SpeechSynthesizer* AppleTextToSpeechEngine::currentSynthesizer() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The engine keeps ownership; the pointer is valid only until the next ttsWithString or
    // ttsStop releases the synthesizer.
    return currentSynthesizer_.get();
}

platform::SpeechService& AppleTextToSpeechEngine::speechService() const {
    return service_ ? *service_ : platform::DefaultSpeechService();
}

}  // namespace lexiscope::dictionary
