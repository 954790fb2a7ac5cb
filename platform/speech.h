// Speech synthesis: the installed voices with their locales, and synthesizers
// that speak a text on the audio device or into a WAV file, asynchronously,
// with word events, pause at the next word boundary, continue and stop.
//
//   SpeechVoice                  one installed voice and its locale identifier
//   SpeechSynthesizer            the interface: voice, start, pause, continue, stop
//   SpeechService                the voices, a new synthesizer, whether audio output exists
//   EspeakSpeechService          the libespeak-ng backend (audio through pcaudiolib)
//   FakeSpeechService,
//   FakeSpeechSynthesizer        in memory, for tests: the test ends speech and reaches words
//   DefaultSpeechService, SetDefaultSpeechService   the process's service
//   VoiceLocaleIdentifier        a voice's language tags -> "ll_RR"
//   WavFileBytes                 16-bit mono PCM samples -> the bytes of a WAV file
//
// Notes:
//  1. libespeak-ng keeps one synthesis state per process, so the backend runs
//     every espeak call on one speech thread of its own; synthesizers queue
//     their texts to it. Callbacks (word reached, finished) run on that thread.
//  2. A stopped synthesizer reports nothing afterwards; "finished" is sent
//     once, only when a text ends by itself (true when all of it was spoken or
//     written, false when the audio device or the file failed).
//  3. Pausing blocks the speech thread at the next word's first sample, so
//     continuing goes on with that word and nothing is synthesized twice.
//  4. A WAV file is written whole when the text ends (temporary file, then
//     rename), so a stopped or failed text leaves no half file behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lexiscope::platform {

struct SpeechVoice {
    std::string identifier;        // the backend's name for the voice ("gmw/en-US")
    std::string name;              // for people ("English (America)")
    std::string localeIdentifier;  // language and region joined by "_" ("en_US"); "" when unknown
    friend bool operator==(const SpeechVoice&, const SpeechVoice&) = default;
};

// Largest text a synthesizer accepts (bytes of UTF-8).
inline constexpr size_t kMaxSpeechTextBytes = size_t(1) << 20;

class SpeechSynthesizer {
public:
    // Called when a text ended by itself: true when all of it was spoken or written.
    using FinishCallback = std::function<void(bool finishedSpeaking)>;
    // Called as each word is reached: its offset and length in bytes of the text.
    using WordCallback = std::function<void(size_t offset, size_t length)>;

    virtual ~SpeechSynthesizer() = default;

    // The voice for the next text; "" the backend's default voice. False (and
    // the voice unchanged) for an identifier that names no installed voice.
    virtual bool SetVoice(const std::string& identifier) = 0;
    virtual std::string Voice() const = 0;

    // Starts speaking `text` on the audio device and returns at once; a text
    // being spoken is stopped first. False when it cannot start (empty or too
    // long text, no speech engine).
    virtual bool StartSpeaking(const std::string& text) = 0;
    // The same, writing the speech to a WAV file at `path` instead.
    virtual bool StartSpeakingToFile(const std::string& text, const std::string& path) = 0;
    // True from a start until the text ends or is stopped.
    virtual bool IsSpeaking() const = 0;
    // Ends the text at once; no finish report follows.
    virtual void StopSpeaking() = 0;
    // Holds the speech at the next word boundary, until ContinueSpeaking.
    virtual void PauseSpeakingAtWordBoundary() = 0;
    virtual void ContinueSpeaking() = 0;

    virtual void SetFinishCallback(FinishCallback callback) = 0;
    virtual void SetWordCallback(WordCallback callback) = 0;
};

class SpeechService {
public:
    virtual ~SpeechService() = default;
    // The installed voices in the system's order (empty when speech cannot work).
    virtual std::vector<SpeechVoice> AvailableVoices() = 0;
    // A new synthesizer with the default voice; null when speech cannot work.
    virtual std::unique_ptr<SpeechSynthesizer> MakeSynthesizer() = 0;
    // True when an audio output device can be opened now.
    virtual bool HasAudioOutput() = 0;
};

// The libespeak-ng backend; its voices and synthesis data come from the
// espeak-ng-data package. Made once per process (DefaultSpeechService).
class EspeakSpeechService : public SpeechService {
public:
    EspeakSpeechService();
    ~EspeakSpeechService() override;
    std::vector<SpeechVoice> AvailableVoices() override;
    std::unique_ptr<SpeechSynthesizer> MakeSynthesizer() override;
    bool HasAudioOutput() override;

    struct Engine;  // the speech thread and its queue (speech.cpp)

private:
    std::shared_ptr<Engine> engine_;
};

class FakeSpeechService;

// A synthesizer that speaks nothing: it records what it is asked and the
// test decides when words are reached and when the text ends.
class FakeSpeechSynthesizer : public SpeechSynthesizer {
public:
    explicit FakeSpeechSynthesizer(FakeSpeechService* service) : service_(service) {}
    ~FakeSpeechSynthesizer() override;
    bool SetVoice(const std::string& identifier) override;
    std::string Voice() const override { return voice_; }
    bool StartSpeaking(const std::string& text) override;
    bool StartSpeakingToFile(const std::string& text, const std::string& path) override;
    bool IsSpeaking() const override { return speaking_; }
    void StopSpeaking() override;
    void PauseSpeakingAtWordBoundary() override;
    void ContinueSpeaking() override;
    void SetFinishCallback(FinishCallback callback) override { finish_ = std::move(callback); }
    void SetWordCallback(WordCallback callback) override { word_ = std::move(callback); }

    // Test controls: the text ends by itself (reported when speaking).
    void Finish(bool finishedSpeaking = true);
    // The next word is reached: false when the speech is held at it (paused) or not speaking.
    bool ReachWord(size_t offset, size_t length);

    std::string text;                 // the last text started
    std::optional<std::string> path;  // its WAV path, none for the audio device
    bool paused = false;              // held at a word boundary
    bool pauseRequested = false;
    int stops = 0;                    // StopSpeaking calls that stopped a text

private:
    FakeSpeechService* service_;
    std::string voice_;
    bool speaking_ = false;
    FinishCallback finish_;
    WordCallback word_;
};

class FakeSpeechService : public SpeechService {
public:
    std::vector<SpeechVoice> AvailableVoices() override { return voices; }
    std::unique_ptr<SpeechSynthesizer> MakeSynthesizer() override;
    bool HasAudioOutput() override { return audioOutput; }

    std::vector<SpeechVoice> voices;
    bool audioOutput = true;
    bool canMakeSynthesizers = true;
    // Every synthesizer made, in order (owned by whoever made them; null once destroyed).
    std::vector<FakeSpeechSynthesizer*> made;
    void Forget(FakeSpeechSynthesizer* synthesizer);
};

// The process's service (an EspeakSpeechService made on first use unless one was set).
SpeechService& DefaultSpeechService();
// Replaces it (null: the espeak one again); answers the previous one set (null for the built-in).
SpeechService* SetDefaultSpeechService(SpeechService* service);

// The locale identifier of a voice from its language tags (most preferred
// first, as "en-us", "zh-yue", "pt"): the language of the first tag, or the
// macrolanguage when some tag is a macrolanguage with an extended language
// ("zh-yue" -> "zh"); the region of the first tag that names one, else the
// likely region of the first tag's language (ICU's likely subtags), else the
// likely region of any later tag. "" for no tags; the language alone when no
// region is found.
std::string VoiceLocaleIdentifier(const std::vector<std::string>& languageTags);

// The bytes of a RIFF/WAVE file of 16-bit little-endian mono PCM samples.
std::string WavFileBytes(const std::vector<int16_t>& samples, uint32_t sampleRate);

}  // namespace lexiscope::platform
