// Speech synthesis over libespeak-ng, with audio through pcaudiolib (the
// library espeak-ng itself plays through: PulseAudio, else ALSA), and the
// fake used by tests.
//
//   EspeakSpeechService::Engine   the speech thread: espeak set-up, voice list, a queue of texts
//   EspeakSynthesizer             one synthesizer: its voice and the text it speaks
//   SynthCallback                 espeak's sample callback: word events, pause, output
//   VoiceLocaleIdentifier, WavFileBytes
//
// Notes:
//  1. espeak runs in its synchronous mode: espeak_ng_Synthesize returns when
//     the text is done and hands over the samples in 100 ms pieces through the
//     callback, which writes them to the device (whose blocking write paces
//     the thread) or keeps them for the file. Returning 1 from the callback
//     ends the text, which is how a stop takes effect within one piece.
//  2. Event sample numbers count from the start of the text; text positions
//     count characters from 1. Both are turned into a piece offset and a byte
//     offset before use.
#include "platform/speech.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>
#include <pcaudiolib/audio.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <dlfcn.h>
#include <deque>
#include <thread>
#include <type_traits>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/shared_library.h"

namespace lexiscope::platform {

namespace {

// Length of the pieces espeak hands the callback.
constexpr int kSynthBufferMilliseconds = 100;
// Largest speech kept for a WAV file: ten minutes at espeak's 22,050 Hz.
constexpr size_t kMaxWavSamples = size_t(22050) * 600;
constexpr const char* kAudioApplicationName = "lexiscope";
constexpr const char* kAudioDescription = "Speech";

// Byte offset of the character at `characterIndex` (from 0) of UTF-8 text;
// the text's length when it has fewer characters.
size_t ByteOffsetOfCharacter(const std::string& text, size_t characterIndex) {
    // Counts only bytes that start a character. In "né!" the bytes are n, two for é, then "!", so
    // index 2 gives offset 3. An index past the end falls out of the loop and gives the text's
    // size, which makes an end offset computed from it stay inside the text.
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // continuation byte
        if (characters == characterIndex) return i;
        ++characters;
    }
    return text.size();
}

// The lowest byte goes first and only `bytes` of them are written: 22050 (0x5622) in four bytes
// becomes 22 56 00 00.
void AppendLittleEndian(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string Lower(std::string text) {
    // The cast to unsigned char is required: std::tolower has undefined behaviour for a negative
    // char, which is what a non-ASCII byte can be.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Accepts both "-" and "_" as separators and drops empty parts, so "en--us" gives "en" and "us",
// and an empty tag gives an empty vector. Callers must therefore check for emptiness before using
// the first part.
std::vector<std::string> Subtags(const std::string& tag) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= tag.size()) {
        const size_t dash = tag.find_first_of("-_", start);
        const size_t end = dash == std::string::npos ? tag.size() : dash;
        if (end > start) parts.push_back(tag.substr(start, end - start));
        if (dash == std::string::npos) break;
        start = dash + 1;
    }
    return parts;
}

bool IsAlpha(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}
bool IsDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// The region subtag of a tag (two letters or three digits before any
// private-use part), upper-cased; "" when it has none.
std::string RegionOf(const std::string& tag) {
    const std::vector<std::string> parts = Subtags(tag);
    // Starts at 1 so that a two-letter language is not taken for a region. "en-gb" gives "GB",
    // "es-419" gives "419", and "en-x-us" gives "" because the search ends at the "x".
    for (size_t i = 1; i < parts.size(); ++i) {
        if (Lower(parts[i]) == "x") break;
        if ((parts[i].size() == 2 && IsAlpha(parts[i])) || (parts[i].size() == 3 && IsDigits(parts[i]))) {
            std::string region = parts[i];
            for (char& c : region) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return region;
        }
    }
    return "";
}

// ICU's locale calls, opened with dlopen on first use: ICU is a large C++
// library, and only this needs it. Its entries carry the version in their
// names (uloc_getCountry_72), as the header's renaming macros spell them.
#define LEXISCOPE_ICU_NAME_TEXT(name) #name
// The extra macro level lets the argument expand before it is turned into text. Applying #
// directly would give the plain name without ICU's version suffix, and dlsym would look for the
// wrong entry.
#define LEXISCOPE_ICU_NAME(name) LEXISCOPE_ICU_NAME_TEXT(name)
#define LEXISCOPE_ICU_LIBRARY_TEXT(major) "libicuuc.so." #major
// Needs the same two steps, so that the header's version macro becomes its number in the file
// name. The library opened then has the major version of the headers this was compiled with.
#define LEXISCOPE_ICU_LIBRARY(major) LEXISCOPE_ICU_LIBRARY_TEXT(major)

// The pointer types come from the ICU header through decltype, which does not evaluate its
// operand, so the signatures are checked by the compiler without linking to ICU.
struct LocaleLibrary {
    decltype(&uloc_forLanguageTag) ForLanguageTag = nullptr;
    decltype(&uloc_addLikelySubtags) AddLikelySubtags = nullptr;
    decltype(&uloc_getCountry) GetCountry = nullptr;
};

const LocaleLibrary* Locales() {
    // The static is initialised once, even when several threads arrive together. A failure is
    // remembered too: later calls get null without another attempt or another warning.
    static const LocaleLibrary* const library = []() -> const LocaleLibrary* {
        void* handle = dlopen(LEXISCOPE_ICU_LIBRARY(U_ICU_VERSION_MAJOR_NUM), RTLD_NOW | RTLD_LOCAL);
        auto* lib = new LocaleLibrary();
        // dlsym gives an untyped pointer, so the target's own type is taken from `out`.
        // Dereferencing it yields a reference type, hence the remove_reference in the cast.
        auto load = [&](const char* name, auto* out) {
            void* symbol = handle != nullptr ? dlsym(handle, name) : nullptr;
            *out = reinterpret_cast<std::remove_reference_t<decltype(*out)>>(symbol);
            return symbol != nullptr;
        };
        // The chain stops at the first entry that is missing, leaving the later ones null. That is
        // why a partly filled table is deleted instead of returned.
        const bool ok = load(LEXISCOPE_ICU_NAME(uloc_forLanguageTag), &lib->ForLanguageTag) &&
                        load(LEXISCOPE_ICU_NAME(uloc_addLikelySubtags), &lib->AddLikelySubtags) &&
                        load(LEXISCOPE_ICU_NAME(uloc_getCountry), &lib->GetCountry);
        if (ok) return lib;
        LogWarning("speech: ICU cannot be loaded; voices without a region get none");
        delete lib;
        return nullptr;
    }();
    return library;
}

// The likely region of a tag's language from ICU's likely subtags; "".
std::string LikelyRegionOf(const std::string& tag) {
    const LocaleLibrary* icu = Locales();
    if (!icu) return "";
    UErrorCode status = U_ZERO_ERROR;
    char locale[ULOC_FULLNAME_CAPACITY] = {};
    char maximal[ULOC_FULLNAME_CAPACITY] = {};
    char country[ULOC_COUNTRY_CAPACITY] = {};
    int32_t parsed = 0;
    // Turns the tag into an ICU locale, fills in the likely script and region, then reads the
    // region back: "en" becomes "en_Latn_US" and yields "US". One status runs through all three
    // calls and is checked after each, so a failed step never feeds its buffer to the next.
    icu->ForLanguageTag(Lower(tag).c_str(), locale, sizeof locale, &parsed, &status);
    if (U_FAILURE(status)) return "";
    icu->AddLikelySubtags(locale, maximal, sizeof maximal, &status);
    if (U_FAILURE(status)) return "";
    icu->GetCountry(maximal, country, sizeof country, &status);
    if (U_FAILURE(status)) return "";
    return country;
}

}  // namespace

// Builds "language_REGION", or only the language when no region is found. The region is sought
// first in the tags themselves and only then guessed through ICU: "pt" followed by "pt-pt" gives
// "pt_PT". No tags, or a first tag without any parts, gives "".
std::string VoiceLocaleIdentifier(const std::vector<std::string>& languageTags) {
    if (languageTags.empty()) return "";
    const std::vector<std::string> first = Subtags(languageTags.front());
    if (first.empty()) return "";
    std::string language = Lower(first.front());
    // A macrolanguage followed by a three-letter extended language ("zh-yue").
    for (const std::string& tag : languageTags) {
        const std::vector<std::string> parts = Subtags(tag);
        if (parts.size() >= 2 && parts[0].size() >= 2 && parts[0].size() <= 3 && parts[1].size() == 3 &&
            IsAlpha(parts[1])) {
            // The macrolanguage replaces the first tag's language, even when it appears in a later
            // tag: "yue" followed by "zh-yue" gives "zh". The test for letters keeps a numeric
            // region such as the one in "es-419" from being read as an extended language.
            language = Lower(parts[0]);
            break;
        }
    }
    std::string region;
    for (const std::string& tag : languageTags) {
        // Only tags of the voice's own language name its region ("pt" then "pt-pt").
        const std::vector<std::string> parts = Subtags(tag);
        // Compares with the first tag's own language, not with `language`, which the loop above
        // may have replaced by a macrolanguage.
        if (parts.empty() || Lower(parts[0]) != Lower(first.front())) continue;
        region = RegionOf(tag);
        if (!region.empty()) break;
    }
    // Reached with an empty region only when no matching tag named one. The tags are tried in
    // order and the first that ICU can complete wins.
    for (size_t i = 0; region.empty() && i < languageTags.size(); ++i) region = LikelyRegionOf(languageTags[i]);
    return region.empty() ? language : language + "_" + region;
}

// Writes a 44-byte header followed by 16-bit mono samples. One second at 22050 Hz is 44100 data
// bytes, giving a RIFF size of 44136 and a file of 44144 bytes.
std::string WavFileBytes(const std::vector<int16_t>& samples, uint32_t sampleRate) {
    constexpr uint32_t kChannels = 1, kBitsPerSample = 16, kFormatPcm = 1, kFmtChunkBytes = 16;
    const uint64_t dataBytes = uint64_t(samples.size()) * 2;
    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    // The RIFF size leaves out its own field and the "RIFF" mark before it, 8 bytes in all, so it
    // is the 44 header bytes less 8, plus the data. The field has 32 bits; kMaxWavSamples keeps
    // recorded speech at 26,460,000 data bytes, far below that limit.
    AppendLittleEndian(out, static_cast<uint32_t>(36 + dataBytes), 4);
    out += "WAVE";
    out += "fmt ";
    AppendLittleEndian(out, kFmtChunkBytes, 4);
    AppendLittleEndian(out, kFormatPcm, 2);
    AppendLittleEndian(out, kChannels, 2);
    AppendLittleEndian(out, sampleRate, 4);
    AppendLittleEndian(out, sampleRate * kChannels * kBitsPerSample / 8, 4);  // bytes per second
    AppendLittleEndian(out, kChannels * kBitsPerSample / 8, 2);               // bytes per frame
    AppendLittleEndian(out, kBitsPerSample, 2);
    out += "data";
    AppendLittleEndian(out, static_cast<uint32_t>(dataBytes), 4);
    // Negative samples are written in two's complement: -2 becomes FE FF.
    for (int16_t s : samples) AppendLittleEndian(out, static_cast<uint16_t>(s), 2);
    return out;
}

// ---- the espeak backend --------------------------------------------------------

namespace {

// libespeak-ng and pcaudiolib, opened on first use: linked in, they and the
// sound libraries behind them (PulseAudio, ALSA, libsndfile and its codecs, X11)
// would be loaded and relocated by every run of every command, while only speech
// needs them.
struct SpeechLibrary {
    decltype(&espeak_ng_InitializePath) InitializePath = nullptr;
    decltype(&espeak_ng_Initialize) Initialize = nullptr;
    decltype(&espeak_ng_ClearErrorContext) ClearErrorContext = nullptr;
    decltype(&espeak_ng_InitializeOutput) InitializeOutput = nullptr;
    decltype(&espeak_SetSynthCallback) SetSynthCallback = nullptr;
    decltype(&espeak_ng_GetSampleRate) GetSampleRate = nullptr;
    decltype(&espeak_ListVoices) ListVoices = nullptr;
    decltype(&espeak_ng_SetVoiceByName) SetVoiceByName = nullptr;
    decltype(&espeak_ng_Synthesize) Synthesize = nullptr;
    decltype(&espeak_ng_Terminate) Terminate = nullptr;
    decltype(&create_audio_device_object) CreateAudioDevice = nullptr;
    decltype(&audio_object_open) AudioOpen = nullptr;
    decltype(&audio_object_write) AudioWrite = nullptr;
    decltype(&audio_object_drain) AudioDrain = nullptr;
    decltype(&audio_object_flush) AudioFlush = nullptr;
    decltype(&audio_object_close) AudioClose = nullptr;
    decltype(&audio_object_destroy) AudioDestroy = nullptr;
};

// The loaded libraries, or none (with a warning once) when either is missing.
// The handles stay open until the process ends.
const SpeechLibrary* Speech() {
    // Works like Locales(): one attempt per process, with the result, good or bad, kept for later
    // calls. One missing entry makes the whole table unavailable, so a caller that gets a table
    // can use every pointer in it without a check.
    static const SpeechLibrary* const library = []() -> const SpeechLibrary* {
        void* espeak = dlopen("libespeak-ng.so.1", RTLD_NOW | RTLD_LOCAL);
        void* audio = dlopen("libpcaudio.so.0", RTLD_NOW | RTLD_LOCAL);
        auto* lib = new SpeechLibrary();
        const bool ok = LoadSymbol(espeak, "espeak_ng_InitializePath", &lib->InitializePath) &&
                        LoadSymbol(espeak, "espeak_ng_Initialize", &lib->Initialize) &&
                        LoadSymbol(espeak, "espeak_ng_ClearErrorContext", &lib->ClearErrorContext) &&
                        LoadSymbol(espeak, "espeak_ng_InitializeOutput", &lib->InitializeOutput) &&
                        LoadSymbol(espeak, "espeak_SetSynthCallback", &lib->SetSynthCallback) &&
                        LoadSymbol(espeak, "espeak_ng_GetSampleRate", &lib->GetSampleRate) &&
                        LoadSymbol(espeak, "espeak_ListVoices", &lib->ListVoices) &&
                        LoadSymbol(espeak, "espeak_ng_SetVoiceByName", &lib->SetVoiceByName) &&
                        LoadSymbol(espeak, "espeak_ng_Synthesize", &lib->Synthesize) &&
                        LoadSymbol(espeak, "espeak_ng_Terminate", &lib->Terminate) &&
                        LoadSymbol(audio, "create_audio_device_object", &lib->CreateAudioDevice) &&
                        LoadSymbol(audio, "audio_object_open", &lib->AudioOpen) &&
                        LoadSymbol(audio, "audio_object_write", &lib->AudioWrite) &&
                        LoadSymbol(audio, "audio_object_drain", &lib->AudioDrain) &&
                        LoadSymbol(audio, "audio_object_flush", &lib->AudioFlush) &&
                        LoadSymbol(audio, "audio_object_close", &lib->AudioClose) &&
                        LoadSymbol(audio, "audio_object_destroy", &lib->AudioDestroy);
        if (ok) return lib;
        LogWarning("speech: libespeak-ng or libpcaudio cannot be loaded");
        delete lib;
        return nullptr;
    }();
    return library;
}


// One text on its way through the speech thread.
struct SpeechJob {
    // The text, voice, path and callbacks are filled in before the job is queued and not changed
    // afterwards, so the speech thread reads them without a lock.
    std::string text;
    std::string voice;                // "" for the default voice
    std::optional<std::string> path;  // WAV file, none for the audio device
    SpeechSynthesizer::FinishCallback finish;
    SpeechSynthesizer::WordCallback word;

    // Stop and pause, set from any thread.
    std::mutex mutex;
    // Signalled after `cancelled` or `pauseRequested` changes, to wake a speech thread held in
    // WaitWhilePaused.
    std::condition_variable changed;
    bool cancelled = false;
    bool pauseRequested = false;
    bool done = false;
    // Held while a report runs, so that no report starts after a stop returned.
    std::recursive_mutex reportMutex;

    // Speech-thread state.
    int64_t samplesSeen = 0;
    // Set when a device write fails or the recording grows past its limit. It stays set, so Emit
    // ignores further samples, SynthCallback ends the text and Speak reports failure.
    bool failed = false;
    // Borrowed from the device Run keeps, and set only while a text is being played. It stays null
    // for a text going to a file.
    audio_object* audio = nullptr;
    std::vector<int16_t> samples;

    // Takes `mutex` itself, which is not recursive, so it must not be called with that lock held.
    bool Cancelled() {
        std::lock_guard<std::mutex> lock(mutex);
        return cancelled;
    }
    // Waits while a pause is asked for; false when the text was stopped.
    bool WaitWhilePaused() {
        std::unique_lock<std::mutex> lock(mutex);
        // Cancellation is part of the condition, so stopping a paused text releases the thread.
        // Without it the thread would wait for a resume that may not come.
        changed.wait(lock, [&] { return cancelled || !pauseRequested; });
        return !cancelled;
    }
};

// The job the speech thread is synthesizing (only that thread touches it).
SpeechJob* g_currentJob = nullptr;

// Sends samples to the recording or to the device. `count` is in samples, while the device write
// takes bytes, hence the multiplication. Empty ranges are ignored, so callers may pass the gap
// between two events that share a position.
void Emit(SpeechJob& job, const short* samples, int count) {
    if (count <= 0 || samples == nullptr || job.failed) return;
    if (job.path) {
        if (job.samples.size() + size_t(count) > kMaxWavSamples) {
            job.failed = true;
            return;
        }
        job.samples.insert(job.samples.end(), samples, samples + count);
    } else if (job.audio != nullptr) {
        if (Speech()->AudioWrite(job.audio, samples, size_t(count) * sizeof(short)) != 0) job.failed = true;
    }
}

// Cuts the piece at each word event: the samples before the word go out first, then a pause is
// honoured, then the word is reported, and what remains follows after the last event. Any pause
// therefore falls between words. A result of 1 ends the text.
int SynthCallback(short* wav, int count, espeak_EVENT* events) {
    SpeechJob* job = g_currentJob;
    if (job == nullptr || job->Cancelled()) return 1;
    const int64_t pieceStart = job->samplesSeen;
    int emitted = 0;
    for (espeak_EVENT* ev = events; ev != nullptr && ev->type != espeakEVENT_LIST_TERMINATED; ++ev) {
        if (ev->type != espeakEVENT_WORD) continue;
        // With 2205 samples already seen, an event at sample 3000 lies 795 samples into this
        // piece. The clamp keeps an event outside the piece within it and never before samples
        // already sent, so no sample is sent twice or skipped.
        const int at = int(std::clamp<int64_t>(int64_t(ev->sample) - pieceStart, emitted, count));
        Emit(*job, wav + emitted, at - emitted);
        emitted = at;
        // Blocks inside espeak's own callback, which holds up the whole synthesis until the text
        // is resumed or stopped.
        if (!job->WaitWhilePaused()) return 1;
        if (job->word) {
            std::lock_guard<std::recursive_mutex> report(job->reportMutex);
            // Checked again under reportMutex because a stop may have come after the wait above.
            // Cancel sets its flag under the same lock, so the word callback cannot start once
            // Cancel has returned.
            if (!job->Cancelled()) {
                // Positions count characters from 1, and 0 is treated as the start. For "né ok",
                // position 1 and length 2 give bytes 0 to 3, so the callback receives offset 0 and
                // length 3.
                const size_t begin = ByteOffsetOfCharacter(job->text, ev->text_position > 0 ? ev->text_position - 1 : 0);
                const size_t end = ByteOffsetOfCharacter(job->text, (ev->text_position > 0 ? ev->text_position - 1 : 0) +
                                                                        size_t(std::max(ev->length, 0)));
                job->word(begin, end - begin);
            }
        }
    }
    if (wav != nullptr) Emit(*job, wav + emitted, count - emitted);
    // Advances by the whole piece, so the next piece's events are measured from the right start.
    job->samplesSeen += count;
    return job->Cancelled() || job->failed ? 1 : 0;
}

}  // namespace

// Owns the one thread that calls espeak once the set-up begins. Other threads only add jobs to the
// queue or set flags on a job. `mutex` guards the queue, `quit` and `ready`, and `wake` signals
// changes to any of them.
struct EspeakSpeechService::Engine {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<SpeechJob>> queue;
    bool quit = false;
    // Set up once by the speech thread.
    bool ready = false;
    // This, the sample rate and the voices are written before `ready` is set under the mutex and
    // do not change afterwards. A thread that has been through WaitReady may therefore read them
    // without a lock.
    bool usable = false;
    int sampleRate = 0;
    std::vector<SpeechVoice> voices;

    // The thread starts in the constructor body, when all members exist. `thread` is declared
    // first, so starting it in an initialiser would let Run use the mutex and queue before they
    // were constructed.
    Engine() { thread = std::thread([this] { Run(); }); }
    ~Engine() {
        {
            // Each synthesizer shares ownership of the engine and stops its text when destroyed,
            // so by now the text being spoken has been cancelled as well and the join below does
            // not wait for it to be read out.
            std::lock_guard<std::mutex> lock(mutex);
            quit = true;
            for (auto& job : queue) Cancel(*job);
        }
        wake.notify_all();
        if (thread.joinable()) thread.join();
    }

    static void Cancel(SpeechJob& job) {
        {
            // Waits for a report in progress to end before setting the flag. The mutex is
            // recursive so that a callback may stop its own text. The order, reportMutex before
            // the job's mutex, is the same at the end of Speak and must stay so to avoid a
            // deadlock.
            std::lock_guard<std::recursive_mutex> report(job.reportMutex);
            std::lock_guard<std::mutex> lock(job.mutex);
            job.cancelled = true;
        }
        job.changed.notify_all();
    }

    // Waits for the set-up; true when espeak works.
    bool WaitReady() {
        std::unique_lock<std::mutex> lock(mutex);
        // `wake` serves these waiters and the speech thread alike, so it is signalled with
        // notify_all and each waiter tests its own condition.
        wake.wait(lock, [&] { return ready; });
        return usable;
    }

    void Queue(std::shared_ptr<SpeechJob> job) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(std::move(job));
        }
        wake.notify_all();
    }

    void SetUp() {
        const SpeechLibrary* lib = Speech();
        // Each early return leaves `usable` false. Run still sets `ready` afterwards, so waiting
        // threads are released and learn that speech is unavailable.
        if (lib == nullptr) return;
        lib->InitializePath(nullptr);
        espeak_ng_ERROR_CONTEXT context = nullptr;
        espeak_ng_STATUS status = lib->Initialize(&context);
        if (status != ENS_OK) {
            lib->ClearErrorContext(&context);
            LogWarning("speech: espeak-ng cannot start (status " + std::to_string(int(status)) + ")");
            return;
        }
        status = lib->InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, kSynthBufferMilliseconds, nullptr);
        if (status != ENS_OK) {
            LogWarning("speech: espeak-ng output cannot start (status " + std::to_string(int(status)) + ")");
            return;
        }
        lib->SetSynthCallback(SynthCallback);
        sampleRate = lib->GetSampleRate();
        const espeak_VOICE** list = lib->ListVoices(nullptr);
        for (size_t i = 0; list != nullptr && list[i] != nullptr; ++i) {
            const espeak_VOICE* v = list[i];
            // languages: a priority byte, a tag and its NUL, repeated; a zero priority ends them.
            std::vector<std::string> tags;
            // Starting at a priority byte, the tag begins at p + 1, and the step covers that byte,
            // the tag and its NUL. For "en-gb" this is 5 + 2 = 7 bytes, which lands on the next
            // priority byte.
            for (const char* p = v->languages; p != nullptr && *p != 0; p += std::strlen(p + 1) + 2) tags.emplace_back(p + 1);
            voices.push_back(SpeechVoice{v->identifier ? v->identifier : "", v->name ? v->name : "",
                                         VoiceLocaleIdentifier(tags)});
        }
        usable = true;
    }

    void Run() {
        SetUp();
        {
            std::lock_guard<std::mutex> lock(mutex);
            ready = true;
        }
        wake.notify_all();
        // Created by the first text that needs it and reused by later ones, which open and close
        // it each time. It is destroyed only when the thread ends.
        audio_object* device = nullptr;
        for (;;) {
            std::shared_ptr<SpeechJob> job;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return quit || !queue.empty(); });
                // Tested before the queue, so texts still waiting at shutdown are dropped without
                // a finish report.
                if (quit) break;
                job = std::move(queue.front());
                queue.pop_front();
            }
            // Called without the engine's lock, so other threads can queue texts while this one is
            // spoken. The local shared_ptr keeps the job alive even if its synthesizer lets go of
            // it.
            Speak(*job, &device);
        }
        if (device != nullptr) Speech()->AudioDestroy(device);
        if (usable) Speech()->Terminate();
    }

    void Speak(SpeechJob& job, audio_object** device) {
        // A text stopped while it was still queued ends here silently. A set-up, voice or device
        // failure instead runs on to the finish callback with false.
        if (job.Cancelled()) return;
        bool ok = usable;
        if (ok) {
            const std::string voice = job.voice.empty() ? ESPEAKNG_DEFAULT_VOICE : job.voice;
            // Set for every text, because espeak has a single current voice and the previous job
            // may belong to another synthesizer.
            ok = Speech()->SetVoiceByName(voice.c_str()) == ENS_OK;
        }
        if (ok && !job.path) {
            if (*device == nullptr) *device = Speech()->CreateAudioDevice(nullptr, kAudioApplicationName, kAudioDescription);
            ok = *device != nullptr &&
                 Speech()->AudioOpen(*device, AUDIO_OBJECT_FORMAT_S16LE, uint32_t(sampleRate), 1) == 0;
            if (ok) job.audio = *device;
        }
        if (ok) {
            g_currentJob = &job;
            // The size includes the NUL that ends c_str(). The call returns only when the text is
            // finished or SynthCallback has ended it, so g_currentJob needs to point at the job
            // only around it.
            const espeak_ng_STATUS status = Speech()->Synthesize(job.text.c_str(), job.text.size() + 1, 0, POS_CHARACTER,
                                                                 0, espeakCHARS_UTF8, nullptr, nullptr);
            g_currentJob = nullptr;
            // A callback that returns 1 is not an error in itself. The separate test of `failed`
            // tells a device or recording failure from a requested stop.
            ok = (status == ENS_OK || status == ENS_SPEECH_STOPPED) && !job.failed;
            if (job.audio != nullptr) {
                // A stopped text discards the sound still buffered, so it falls silent at once. A
                // completed one waits until the buffer has played, so the finish callback comes
                // after the last sound.
                if (job.Cancelled()) Speech()->AudioFlush(job.audio);
                else Speech()->AudioDrain(job.audio);
                Speech()->AudioClose(job.audio);
                job.audio = nullptr;
            }
        }
        // The file is written in one go after the whole text has been synthesized, so a text
        // stopped earlier writes nothing.
        if (ok && job.path && !job.Cancelled()) ok = AtomicWriteFile(*job.path, WavFileBytes(job.samples, uint32_t(sampleRate)));
        std::lock_guard<std::recursive_mutex> report(job.reportMutex);
        {
            std::lock_guard<std::mutex> lock(job.mutex);
            job.done = true;
            // A stopped text gets no finish report. `done` and `cancelled` are handled under both
            // locks, so a stop comes either before this point and silences the report, or after
            // the report has ended.
            if (job.cancelled) return;
        }
        // Runs with reportMutex held but the job's mutex released. The callback can therefore ask
        // IsSpeaking, which already gives false, or start the next text on the same synthesizer.
        if (job.finish) job.finish(ok);
    }
};

namespace {

// Holds the settings for the next text and a link to the current one. Its `mutex_` guards only
// these members; the job has its own locks because the speech thread uses it too.
class EspeakSynthesizer : public SpeechSynthesizer {
public:
    explicit EspeakSynthesizer(std::shared_ptr<EspeakSpeechService::Engine> engine) : engine_(std::move(engine)) {}
    ~EspeakSynthesizer() override { StopSpeaking(); }

    bool SetVoice(const std::string& identifier) override {
        if (!identifier.empty()) {
            const auto& voices = engine_->voices;
            // Reads the voice list without a lock, which is allowed because MakeSynthesizer waited
            // for the set-up. An unknown identifier leaves the current voice in place, and an
            // empty one selects the default.
            if (std::none_of(voices.begin(), voices.end(), [&](const SpeechVoice& v) { return v.identifier == identifier; }))
                return false;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        voice_ = identifier;
        return true;
    }
    std::string Voice() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return voice_;
    }
    bool StartSpeaking(const std::string& text) override { return Start(text, std::nullopt); }
    bool StartSpeakingToFile(const std::string& text, const std::string& path) override { return Start(text, path); }
    bool IsSpeaking() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!job_) return false;
        std::lock_guard<std::mutex> jobLock(job_->mutex);
        // True also for a text that is queued or paused, since neither flag is set yet.
        return !job_->done && !job_->cancelled;
    }
    void StopSpeaking() override {
        std::shared_ptr<SpeechJob> job;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Takes the job out under the lock but cancels it after releasing it. Cancel may wait
            // for a running callback, and that callback may call this synthesizer and need
            // `mutex_`, so holding it here could deadlock.
            job = std::move(job_);
        }
        if (job) EspeakSpeechService::Engine::Cancel(*job);
    }
    void PauseSpeakingAtWordBoundary() override { SetPause(true); }
    void ContinueSpeaking() override { SetPause(false); }
    void SetFinishCallback(FinishCallback callback) override {
        std::lock_guard<std::mutex> lock(mutex_);
        finish_ = std::move(callback);
    }
    void SetWordCallback(WordCallback callback) override {
        std::lock_guard<std::mutex> lock(mutex_);
        word_ = std::move(callback);
    }

private:
    bool Start(const std::string& text, std::optional<std::string> path) {
        // The previous text is stopped before the new one is checked, so a refused text still ends
        // the old one.
        StopSpeaking();
        if (text.empty() || text.size() > kMaxSpeechTextBytes || !engine_->usable) return false;
        auto job = std::make_shared<SpeechJob>();
        job->text = text;
        job->path = std::move(path);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The job gets copies of the voice and callbacks, so later changes to them apply from
            // the next text on.
            job->voice = voice_;
            job->finish = finish_;
            job->word = word_;
            // Stored before queueing, so that a stop or pause can reach the text as soon as the
            // speech thread may take it.
            job_ = job;
        }
        engine_->Queue(std::move(job));
        return true;
    }
    void SetPause(bool pause) {
        std::shared_ptr<SpeechJob> job;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job = job_;
        }
        if (!job) return;
        {
            std::lock_guard<std::mutex> lock(job->mutex);
            // Only a flag: the speech thread acts on it at the next word event. Set while the text
            // is still queued, it holds the speech at its first word.
            job->pauseRequested = pause;
        }
        job->changed.notify_all();
    }

    std::shared_ptr<EspeakSpeechService::Engine> engine_;
    mutable std::mutex mutex_;
    std::string voice_;
    FinishCallback finish_;
    WordCallback word_;
    // Null before the first text and after a stop. A text that ended by itself stays here with
    // `done` set.
    std::shared_ptr<SpeechJob> job_;
};

}  // namespace

EspeakSpeechService::EspeakSpeechService() : engine_(std::make_shared<Engine>()) {}
EspeakSpeechService::~EspeakSpeechService() = default;

std::vector<SpeechVoice> EspeakSpeechService::AvailableVoices() {
    // Blocks until the speech thread has finished its set-up, so the first call may take a while.
    // MakeSynthesizer waits in the same way.
    if (!engine_->WaitReady()) return {};
    return engine_->voices;
}

std::unique_ptr<SpeechSynthesizer> EspeakSpeechService::MakeSynthesizer() {
    if (!engine_->WaitReady()) return nullptr;
    return std::make_unique<EspeakSynthesizer>(engine_);
}

bool EspeakSpeechService::HasAudioOutput() {
    const SpeechLibrary* lib = Speech();
    if (lib == nullptr) return false;
    // Tries a device of its own instead of the engine's, so the check neither waits for the set-up
    // nor disturbs a text being spoken.
    audio_object* device = lib->CreateAudioDevice(nullptr, kAudioApplicationName, kAudioDescription);
    if (device == nullptr) return false;
    const bool opened = lib->AudioOpen(device, AUDIO_OBJECT_FORMAT_S16LE, 22050, 1) == 0;
    if (opened) lib->AudioClose(device);
    lib->AudioDestroy(device);
    return opened;
}

// ---- the fake ------------------------------------------------------------------

FakeSpeechSynthesizer::~FakeSpeechSynthesizer() {
    if (service_ != nullptr) service_->Forget(this);
}

bool FakeSpeechSynthesizer::SetVoice(const std::string& identifier) {
    if (!identifier.empty() && service_ != nullptr &&
        std::none_of(service_->voices.begin(), service_->voices.end(),
                     [&](const SpeechVoice& v) { return v.identifier == identifier; }))
        return false;
    voice_ = identifier;
    return true;
}

bool FakeSpeechSynthesizer::StartSpeaking(const std::string& t) {
    // Like the real synthesizer, stops the old text before checking the new one, so a refused text
    // still ends it and counts in `stops`.
    StopSpeaking();
    if (t.empty() || t.size() > kMaxSpeechTextBytes) return false;
    text = t;
    path.reset();
    speaking_ = true;
    paused = pauseRequested = false;
    return true;
}

bool FakeSpeechSynthesizer::StartSpeakingToFile(const std::string& t, const std::string& p) {
    if (!StartSpeaking(t)) return false;
    // Set after StartSpeaking, which clears the path of the previous text.
    path = p;
    return true;
}

void FakeSpeechSynthesizer::StopSpeaking() {
    // Only a stop that ends a text is counted, and the finish callback is not called, as with a
    // real stop.
    if (!speaking_) return;
    speaking_ = false;
    paused = pauseRequested = false;
    ++stops;
}

void FakeSpeechSynthesizer::PauseSpeakingAtWordBoundary() {
    if (speaking_) pauseRequested = true;
}

void FakeSpeechSynthesizer::ContinueSpeaking() {
    pauseRequested = false;
    paused = false;
}

void FakeSpeechSynthesizer::Finish(bool finishedSpeaking) {
    if (!speaking_) return;
    // Cleared before the callback runs, so that the callback can start a new text without its
    // state being overwritten here.
    speaking_ = false;
    paused = pauseRequested = false;
    if (finish_) finish_(finishedSpeaking);
}

bool FakeSpeechSynthesizer::ReachWord(size_t offset, size_t length) {
    if (!speaking_) return false;
    // The word at which a pause takes effect is not reported. After ContinueSpeaking the same word
    // can be reached again and is then reported.
    if (pauseRequested) {
        paused = true;
        return false;
    }
    if (word_) word_(offset, length);
    return true;
}

std::unique_ptr<SpeechSynthesizer> FakeSpeechService::MakeSynthesizer() {
    if (!canMakeSynthesizers) return nullptr;
    auto synthesizer = std::make_unique<FakeSpeechSynthesizer>(this);
    // Keeps a plain pointer while the caller owns the object. The synthesizer's destructor calls
    // Forget, which clears the entry but leaves its place, so the positions of the others do not
    // shift.
    made.push_back(synthesizer.get());
    return synthesizer;
}

void FakeSpeechService::Forget(FakeSpeechSynthesizer* synthesizer) {
    for (auto& m : made)
        if (m == synthesizer) m = nullptr;
}

// ---- the process's service -------------------------------------------------------

namespace {
std::mutex g_serviceMutex;
SpeechService* g_service = nullptr;
}  // namespace

SpeechService& DefaultSpeechService() {
    std::lock_guard<std::mutex> lock(g_serviceMutex);
    if (g_service != nullptr) return *g_service;
    // Created on the first call made while no replacement is set, and never deleted, so its speech
    // thread is not joined at process exit.
    static EspeakSpeechService* espeak = new EspeakSpeechService();  // lives until the process ends
    return *espeak;
}

SpeechService* SetDefaultSpeechService(SpeechService* service) {
    // Does not take ownership: `service` must outlive its use. Passing null brings back the espeak
    // service, and the returned pointer lets a caller restore what was set before. The lock covers
    // the pointer only, not calls on a service already handed out.
    std::lock_guard<std::mutex> lock(g_serviceMutex);
    SpeechService* previous = g_service;
    g_service = service;
    return previous;
}

}  // namespace lexiscope::platform
