// Speech: the voice locale rule, the WAV format, and the espeak-ng backend
// speaking into WAV files (word events, pause at a word, stop).
#include "platform/speech.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "tests/platform/temp_folder.h"

namespace lexiscope::platform {
namespace {

// Checks how voice language tags become locale names, how samples become WAV bytes, and how the
// speech service behaves when it speaks into files. The synthesizer tests share one path: attach a
// Reports to the synthesizer, start speaking to a file, wait for the callbacks to record words and
// a finish, then inspect the records and the file. Attach has to come before the start so that no
// word event is missed. Reports guards its fields with a mutex because the callbacks run while the
// test is waiting.
TEST(VoiceLocaleIdentifier, TableOfVoiceLanguages) {
    struct Case {
        std::vector<std::string> tags;
        const char* locale;
    };
    // In these cases the first tag decides the language, except that yue and cmn are reported as
    // zh. Private parts such as x-rp and x-central are dropped, and an empty tag list gives an
    // empty locale.
    const Case cases[] = {
        {{"en-us", "en"}, "en_US"},
        {{"en-gb-x-rp", "en-gb", "en"}, "en_GB"},
        {{"ja"}, "ja_JP"},
        {{"de"}, "de_DE"},
        {{"ko"}, "ko_KR"},
        {{"nb", "no"}, "nb_NO"},
        {{"pt", "pt-pt"}, "pt_PT"},       // the region of a later tag of the same language
        {{"pt-br", "pt"}, "pt_BR"},
        {{"es-419", "es-mx", "es"}, "es_419"},
        {{"yue", "zh-yue", "zh"}, "zh_HK"},  // Cantonese: macrolanguage zh, likely region of yue
        {{"cmn", "zh-cmn", "zh"}, "zh_CN"},  // Mandarin: no region of its own, that of zh
        {{"vi-vn-x-central"}, "vi_VN"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& t : c.tags) joined += t + " ";
        EXPECT_EQ(VoiceLocaleIdentifier(c.tags), c.locale) << joined;
    }
}

// Reads a little-endian number by starting at its last byte: for 22 56 it takes 0x56 first and
// then makes 0x5622, which is 22050. The cast to unsigned char stops bytes above 0x7F from being
// sign-extended. At most 4 bytes fit the result, and the caller must make sure they lie inside b.
uint32_t Le(const std::string& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

TEST(WavFileBytes, HeaderAndSamples) {
    const std::string wav = WavFileBytes({0, 1000, -1000}, 22050);
    ASSERT_EQ(wav.size(), 44u + 6u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // The RIFF size leaves out the first 8 bytes of the file, so 50 bytes in all give 42.
    EXPECT_EQ(Le(wav, 4, 4), 36u + 6u);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le(wav, 16, 4), 16u);
    EXPECT_EQ(Le(wav, 20, 2), 1u);       // PCM
    EXPECT_EQ(Le(wav, 22, 2), 1u);       // mono
    EXPECT_EQ(Le(wav, 24, 4), 22050u);   // rate
    EXPECT_EQ(Le(wav, 28, 4), 44100u);   // bytes per second
    EXPECT_EQ(Le(wav, 32, 2), 2u);
    EXPECT_EQ(Le(wav, 34, 2), 16u);
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(Le(wav, 40, 4), 6u);
    EXPECT_EQ(int16_t(Le(wav, 46, 2)), 1000);
    // Le returns the unsigned 64536 (0xFC18) here; narrowing it to 16 bits brings back -1000.
    EXPECT_EQ(int16_t(Le(wav, 48, 2)), -1000);
}

// What one spoken text reported.
struct Reports {
    // Guards the fields below, which the callbacks write and the tests wait on.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<size_t, size_t>> words;
    int finishes = 0;
    bool finishedSpeaking = false;

    void Attach(SpeechSynthesizer& s, std::function<void(size_t)> onWord = nullptr) {
        // onWord runs before a waiting test can see the new count, so what it
        // does to the synthesizer (a pause) happens before the test goes on.
        s.SetWordCallback([this, onWord](size_t offset, size_t length) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                words.emplace_back(offset, length);
                // Runs with the mutex held and gets the count including the word just added. It
                // must not call WaitFor or lock the mutex itself, or it would deadlock.
                if (onWord) onWord(words.size());
            }
            changed.notify_all();
        });
        s.SetFinishCallback([this](bool ok) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++finishes;
                finishedSpeaking = ok;
            }
            changed.notify_all();
        });
    }
    // The condition is evaluated with the mutex held, so it may read the fields directly. Returns
    // false if it still does not hold when the time is up, which also lets a test show that
    // nothing happened.
    bool WaitFor(const std::function<bool()>& done, int milliseconds = 20000) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(milliseconds), done);
    }
};

// Duration (seconds) and RMS level (0..1) of a 16-bit mono WAV file.
struct WavMeasure {
    bool valid = false;
    uint32_t rate = 0;
    double seconds = 0;
    double rms = 0;
};

// Accepts only the plain layout with a 44-byte header and 16-bit mono PCM samples. Anything else
// comes back with valid false and zero measurements, so callers check valid first.
WavMeasure Measure(const std::string& wav) {
    WavMeasure m;
    if (wav.size() < 44 || wav.substr(0, 4) != "RIFF" || wav.substr(8, 4) != "WAVE" || wav.substr(12, 4) != "fmt " ||
        wav.substr(36, 4) != "data" || Le(wav, 20, 2) != 1 || Le(wav, 22, 2) != 1 || Le(wav, 34, 2) != 16)
        return m;
    const uint32_t dataBytes = Le(wav, 40, 4);
    // Both stored sizes must match the real length: a 50-byte file has to say 6 bytes of data and
    // a RIFF size of 42. This catches a file that was cut short or whose header was not completed.
    if (dataBytes != wav.size() - 44 || Le(wav, 4, 4) != wav.size() - 8) return m;
    m.valid = true;
    m.rate = Le(wav, 24, 4);
    const size_t n = dataBytes / 2;
    // Two bytes make one sample, so 44100 data bytes at a rate of 22050 last one second.
    m.seconds = double(n) / m.rate;
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        // Dividing by 32768 maps the 16-bit range to -1 up to just below 1, which keeps the level
        // independent of the sample width.
        const double s = int16_t(Le(wav, 44 + 2 * i, 2)) / 32768.0;
        sum += s * s;
    }
    // With no samples the level is 0, where the division would give NaN.
    m.rms = n ? std::sqrt(sum / n) : 0;
    return m;
}

// Returns the first match in the order the service lists its voices, or an empty string if no
// voice has the locale.
std::string VoiceWithLocale(SpeechService& service, const std::string& locale) {
    for (const SpeechVoice& v : service.AvailableVoices())
        if (v.localeIdentifier == locale) return v.identifier;
    return "";
}

TEST(EspeakSpeechService, VoicesCarryLocales) {
    SpeechService& service = DefaultSpeechService();
    const std::vector<SpeechVoice> voices = service.AvailableVoices();
    ASSERT_GT(voices.size(), 50u);
    for (const char* locale : {"en_US", "ja_JP", "de_DE", "fr_FR", "ko_KR", "zh_CN", "zh_HK", "ru_RU"})
        EXPECT_NE(VoiceWithLocale(service, locale), "") << locale;
}

TEST(EspeakSpeechService, WordWrittenToWavIsRealSpeech) {
    testing::TempFolder folder;
    SpeechService& service = DefaultSpeechService();
    auto synthesizer = service.MakeSynthesizer();
    ASSERT_NE(synthesizer, nullptr);
    ASSERT_TRUE(synthesizer->SetVoice(VoiceWithLocale(service, "en_US")));
    EXPECT_FALSE(synthesizer->SetVoice("no/such-voice"));
    Reports reports;
    reports.Attach(*synthesizer);
    const std::string path = folder / "word.wav";
    ASSERT_TRUE(synthesizer->StartSpeakingToFile("dictionary", path));
    ASSERT_TRUE(reports.WaitFor([&] { return reports.finishes == 1; }));
    EXPECT_TRUE(reports.finishedSpeaking);
    // By the time the finish callback has been seen, the synthesizer must already count as idle.
    EXPECT_FALSE(synthesizer->IsSpeaking());
    const WavMeasure m = Measure(testing::TempFolder::Read(path));
    ASSERT_TRUE(m.valid);
    EXPECT_EQ(m.rate, 22050u);
    // One word of four syllables: more than a quarter and less than two seconds.
    EXPECT_GT(m.seconds, 0.25);
    EXPECT_LT(m.seconds, 2.0);
    EXPECT_GT(m.rms, 0.02);  // speech, not silence
    ASSERT_EQ(reports.words.size(), 1u);
    EXPECT_EQ(reports.words[0], std::make_pair(size_t(0), size_t(10)));
}

TEST(EspeakSpeechService, WordEventsGiveByteOffsets) {
    testing::TempFolder folder;
    auto synthesizer = DefaultSpeechService().MakeSynthesizer();
    ASSERT_NE(synthesizer, nullptr);
    Reports reports;
    reports.Attach(*synthesizer);
    ASSERT_TRUE(synthesizer->StartSpeakingToFile("one über three", folder / "w.wav"));
    ASSERT_TRUE(reports.WaitFor([&] { return reports.finishes == 1; }));
    // Offsets and lengths count UTF-8 bytes and not characters. The ü takes two bytes, so the
    // second word covers bytes 4 to 8, the space is byte 9, and "three" starts at 10.
    const std::vector<std::pair<size_t, size_t>> expected = {{0, 3}, {4, 5}, {10, 5}};
    EXPECT_EQ(reports.words, expected);
}

TEST(EspeakSpeechService, PauseHoldsAtTheNextWordAndContinueFinishes) {
    testing::TempFolder folder;
    auto synthesizer = DefaultSpeechService().MakeSynthesizer();
    ASSERT_NE(synthesizer, nullptr);
    SpeechSynthesizer* s = synthesizer.get();
    Reports reports;
    // Asked for at the first word, the pause holds the speech before the second.
    reports.Attach(*s, [s](size_t count) {
        if (count == 1) s->PauseSpeakingAtWordBoundary();
    });
    const std::string path = folder / "p.wav";
    ASSERT_TRUE(s->StartSpeakingToFile("one two three", path));
    ASSERT_TRUE(reports.WaitFor([&] { return reports.words.size() == 1; }));
    // Success here means the wait runs out: for 300 ms neither a second word nor a finish may
    // arrive.
    EXPECT_FALSE(reports.WaitFor([&] { return reports.words.size() > 1 || reports.finishes > 0; }, 300));
    // A paused text still counts as being spoken.
    EXPECT_TRUE(s->IsSpeaking());
    s->ContinueSpeaking();
    ASSERT_TRUE(reports.WaitFor([&] { return reports.finishes == 1; }));
    EXPECT_EQ(reports.words.size(), 3u);
    EXPECT_TRUE(Measure(testing::TempFolder::Read(path)).valid);
}

TEST(EspeakSpeechService, StopEndsAtOnceWithoutReportOrFile) {
    testing::TempFolder folder;
    auto synthesizer = DefaultSpeechService().MakeSynthesizer();
    ASSERT_NE(synthesizer, nullptr);
    SpeechSynthesizer* s = synthesizer.get();
    Reports reports;
    reports.Attach(*s, [s](size_t count) {
        if (count == 1) s->PauseSpeakingAtWordBoundary();
    });
    const std::string path = folder / "s.wav";
    ASSERT_TRUE(s->StartSpeakingToFile("one two three four", path));
    ASSERT_TRUE(reports.WaitFor([&] { return reports.words.size() == 1; }));
    // Stops the text while it is held at the pause, so stopping must also free a waiting speech.
    s->StopSpeaking();
    EXPECT_FALSE(s->IsSpeaking());
    // A new text on the same synthesizer runs after the stopped one has left the speech thread.
    ASSERT_TRUE(s->StartSpeakingToFile("five", folder / "t.wav"));
    s->ContinueSpeaking();
    // The stopped text must not report a finish, so the single one counted here belongs to "five".
    // The word count runs on across both texts, which makes "five" word 2, and the callback does
    // not ask for another pause.
    ASSERT_TRUE(reports.WaitFor([&] { return reports.finishes == 1; }));
    EXPECT_EQ(reports.words.size(), 2u);  // "one" and then "five"
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::exists(folder / "t.wav"));
}

TEST(EspeakSpeechService, EmptyTextDoesNotStart) {
    auto synthesizer = DefaultSpeechService().MakeSynthesizer();
    ASSERT_NE(synthesizer, nullptr);
    // Nothing to speak is reported through the return value, and the synthesizer stays idle.
    EXPECT_FALSE(synthesizer->StartSpeaking(""));
    EXPECT_FALSE(synthesizer->IsSpeaking());
}

}  // namespace
}  // namespace lexiscope::platform
