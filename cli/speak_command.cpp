// lexiscope speak: resolves the voice as the system speech engine does, then
// speaks through the engine on the audio device and waits for the end, or
// writes the speech to a WAV file. Without an audio device and without
// --wav it says so and fails.
#include "cli/speak_command.h"

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "app/dictionary/apple_text_to_speech_engine.h"
#include "app/ocr/kd_ocr_controller.h"
#include "cli/commands.h"
#include "platform/speech.h"

namespace lexiscope::cli {
namespace {

// Turns a language name into a language id, asks the engine which installed voice serves that id,
// and then speaks by one of two roads. With a WAV path it makes its own synthesizer and sets the
// resolved voice on it; otherwise it hands the word and the id to the shared engine, which plays
// on the audio device. Both roads block the calling thread on an Ending, which turns the reported
// end of speech into something to wait for. Argument mistakes return before the engine is asked
// for anything.
constexpr const char* kCommand = "speak";
constexpr const char* kLanguagePrefix = "MLS_";
// Longest wait for the end of speech.
constexpr auto kSpeechTimeout = std::chrono::minutes(5);

void PrintHelp() {
    std::printf(
        "usage: lexiscope speak WORD [--lang NAME] [--wav FILE]\n\n"
        "Reads WORD aloud on the default audio device with the installed voice of the language's\n"
        "locale (the default voice when the language has none), or writes the speech to a WAV file.\n\n"
        "  --lang NAME   language id with or without \"MLS_\" (English, Japanese(Portrait),\n"
        "                ChineseHongKong, ...); default English\n"
        "  --wav FILE    write 16-bit mono PCM WAV to FILE instead of playing\n");
}

std::string Lower(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes of UTF-8 text above 127 have where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Waits for the end of one text.
struct Ending : dictionary::TextToSpeechControllerDelegate {
    // Held while the two flags are written and while Wait tests ended.
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    bool spoken = false;
    // Both flags change under one lock, so a waiter that sees ended also sees the result that
    // belongs to it.
    void End(bool ok) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ended = true;
            spoken = ok;
        }
        changed.notify_all();
    }
    void textToSpeechController(dictionary::BaseDictionaryTranslationEngine&, int64_t action) override {
        End(action == dictionary::kTextToSpeechActionFinished);
    }
    bool Wait() {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers an end reported before the wait began as well as spurious wake-ups.
        // False means that the whole timeout passed without a call of End.
        return changed.wait_for(lock, kSpeechTimeout, [&] { return ended; });
    }
};

}  // namespace

// Returns the spelling of the matching table entry, not the caller's: "english" is compared as
// "mls_english" and comes back as "MLS_English" when a table lists that id. The engine's list may
// be absent, and then the OCR table alone is searched.
std::string SpeechLanguageId(const std::string& name) {
    const std::string wanted = Lower(name.rfind(kLanguagePrefix, 0) == 0 ? name : kLanguagePrefix + name);
    const auto languages = dictionary::AppleTextToSpeechEngine::sharedInstance().supportTextToSpeechLanguages();
    if (languages)
        for (const std::string& id : *languages)
            if (Lower(id) == wanted) return id;
    // Languages the engine cannot speak are named as the OCR language table names them.
    for (const std::string& id : ocr::KDOCRController::arrayOfAvailableOCRLanguages())
        if (Lower(id) == wanted) return id;
    // An unknown name is no error here: "Foo" becomes "MLS_Foo", and the caller learns from the
    // voice lookup whether it can be spoken.
    return Lower(name).rfind(Lower(kLanguagePrefix), 0) == 0 ? name : kLanguagePrefix + name;
}

int RunSpeak(int argc, char** argv) {
    std::string word, language = "English", wav;
    bool haveWord = false;
    // Counting starts at 0 because argv holds just the arguments after the command name.
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintHelp();
            return kExitOk;
        } else if (arg == "--lang" || arg == "--wav") {
            if (i + 1 >= argc) return UsageError(kCommand, arg + " needs a value");
            (arg == "--lang" ? language : wav) = argv[++i];
        } else if (arg.rfind("--", 0) == 0) {
            return UsageError(kCommand, "unknown option '" + arg + "'");
        } else if (haveWord) {
            return UsageError(kCommand, "one WORD only (quote a phrase): '" + arg + "'");
        } else {
            word = arg;
            haveWord = true;
        }
    }
    if (!haveWord || word.empty()) return UsageError(kCommand, "WORD is required");
    // The limit counts bytes, so a word in a non-Latin script reaches it with fewer characters.
    if (word.size() > platform::kMaxSpeechTextBytes) return UsageError(kCommand, "WORD is too long");

    dictionary::AppleTextToSpeechEngine& engine = dictionary::AppleTextToSpeechEngine::sharedInstance();
    const std::string id = SpeechLanguageId(language);
    const std::optional<std::string> voice = engine.voiceIdentifierForMLSLanguage(id);
    const std::optional<std::string> locale = dictionary::AppleTextToSpeechEngine::voiceLangugageCodeFromMLSLanguage(id);
    // A missing voice is a warning, not a failure; locale serves only to choose the reason
    // printed.
    if (!voice) {
        std::fprintf(stderr, "lexiscope speak: %s is not speakable (%s); the default voice speaks\n", id.c_str(),
                     locale ? ("no installed voice for " + *locale).c_str() : "no voice locale");
    }
    platform::SpeechService& service = platform::DefaultSpeechService();

    if (!wav.empty()) {
        std::unique_ptr<platform::SpeechSynthesizer> synthesizer = service.MakeSynthesizer();
        if (!synthesizer) {
            std::fprintf(stderr, "lexiscope speak: the speech engine cannot start\n");
            return kExitFailed;
        }
        synthesizer->SetVoice(voice.value_or(""));
        Ending ending;
        // Set before the start, so that an end reported at once is not missed.
        synthesizer->SetFinishCallback([&ending](bool ok) { ending.End(ok); });
        // The order matters: waiting after a failed start could last the full timeout, and spoken
        // has a meaning only once Wait has returned true.
        if (!synthesizer->StartSpeakingToFile(word, wav) || !ending.Wait() || !ending.spoken) {
            std::fprintf(stderr, "lexiscope speak: cannot write '%s'\n", wav.c_str());
            return kExitFailed;
        }
        std::printf("voice: %s\nwrote: %s\n", voice.value_or("(default)").c_str(), wav.c_str());
        return kExitOk;
    }

    // Tested only on this road, since writing a file needs no device.
    if (!service.HasAudioOutput()) {
        std::fprintf(stderr, "lexiscope speak: no audio output device (use --wav FILE to write the speech to a file)\n");
        return kExitFailed;
    }
    Ending ending;
    dictionary::AppleTextToSpeechEngine::Class::textToSpeechWithString(word, id, &ending);
    // A missing synthesizer is the sign of a failed start; without this test the wait below could
    // run for the full five minutes.
    if (engine.currentSynthesizer() == nullptr) {
        std::fprintf(stderr, "lexiscope speak: the speech engine cannot start\n");
        return kExitFailed;
    }
    const bool ended = ending.Wait();
    // The delegate is a local object, so it is withdrawn before this function returns, after a
    // timeout as well as after a normal end.
    dictionary::AppleTextToSpeechEngine::Class::setDelegate(nullptr);
    if (!ended) {
        // Speech may still be running after a timeout. The delegate is already withdrawn, so
        // stopping does not report to ending.
        engine.ttsStop();
        std::fprintf(stderr, "lexiscope speak: speech did not end\n");
        return kExitFailed;
    }
    std::printf("voice: %s\n", voice.value_or("(default)").c_str());
    return kExitOk;
}

}  // namespace lexiscope::cli
