// lexiscope speak run as a program: help, usage errors, a word written to a
// WAV file (header, length and level measured), the voice chosen for a
// language, and the clear failure when no audio device can be opened.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/fixtures/run_program.h"

namespace {

namespace ts = lexiscope::testsupport;

// Runs the built binary with "speak" in front of each argument list and judges it by exit code,
// printed text and the WAV file it leaves. Sound is checked by measurement, not against a stored
// recording: header fields are decoded by hand, then duration, RMS level and peak are computed
// from the samples. Usage mistakes must exit with 2, a missing audio device with 1.
constexpr const char* kBinary = "./lexiscope";

std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + "lexiscope_speak_" + std::to_string(getpid()) + "_" + name;
}

ts::RunResult RunSpeak(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"speak"};
    all.insert(all.end(), args.begin(), args.end());
    return ts::RunProgram(kBinary, all, TempPath(""));
}

// Reads a little-endian number of up to four bytes, starting from the highest one. The bytes 22 56
// 00 00 (hex) give 0x5622, which is 22050. The cast stops a byte of 0x80 or more from being
// sign-extended over the rest. There is no range check, so callers must know that at + bytes lies
// within the string.
uint32_t Le(const std::string& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

class SpeakCommand : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(kBinary, X_OK) != 0) GTEST_SKIP() << "lexiscope is not built beside the tests";
    }
};

TEST_F(SpeakCommand, Help) {
    const ts::RunResult r = RunSpeak({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("usage: lexiscope speak WORD [--lang NAME] [--wav FILE]"), std::string::npos);
}

TEST_F(SpeakCommand, UsageErrors) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{}, "WORD is required"},
        {{"--lang"}, "--lang needs a value"},
        {{"word", "--wav"}, "--wav needs a value"},
        {{"word", "--loud"}, "unknown option '--loud'"},
        {{"one", "two"}, "one WORD only"},
    };
    for (const auto& [args, message] : cases) {
        const ts::RunResult r = RunSpeak(args);
        EXPECT_EQ(r.exitCode, 2) << message;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
}

TEST_F(SpeakCommand, WordWrittenToWavIsSpeechOfPlausibleLength) {
    const std::string path = TempPath("provide.wav");
    const ts::RunResult r = RunSpeak({"provide", "--wav", path});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("voice: gmw/en-US"), std::string::npos) << r.out;  // English resolves en-US
    const std::string wav = ts::ReadWholeFile(path);
    // An assertion, because the fixed header offsets read below need these 44 bytes to exist.
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le(wav, 20, 2), 1u);   // PCM
    EXPECT_EQ(Le(wav, 22, 2), 1u);   // mono
    EXPECT_EQ(Le(wav, 34, 2), 16u);  // 16-bit
    const uint32_t rate = Le(wav, 24, 4);
    EXPECT_EQ(rate, 22050u);
    EXPECT_EQ(wav.substr(36, 4), "data");
    const uint32_t dataBytes = Le(wav, 40, 4);
    // The data chunk must fill the rest of the file exactly. The test stops here otherwise, since
    // the sample loop trusts this length and would read past the end.
    ASSERT_EQ(dataBytes, wav.size() - 44);
    const size_t n = dataBytes / 2;
    // At 22050 samples a second, 0.25 s is about 5512 samples, or 11025 bytes of data.
    const double seconds = double(n) / rate;
    EXPECT_GT(seconds, 0.25);  // two syllables
    EXPECT_LT(seconds, 1.5);
    double sum = 0, peak = 0;
    for (size_t i = 0; i < n; ++i) {
        // The int16_t cast restores the sign, so 0xFFFF becomes -1, and the division scales
        // samples to -1 up to just under 1.
        const double s = int16_t(Le(wav, 44 + 2 * i, 2)) / 32768.0;
        sum += s * s;
        peak = std::max(peak, std::fabs(s));
    }
    // A silent file fails both limits. With no samples the quotient is NaN, which fails the
    // comparison too.
    EXPECT_GT(std::sqrt(sum / n), 0.02);
    EXPECT_GT(peak, 0.1);
    std::remove(path.c_str());
}

TEST_F(SpeakCommand, VoiceFollowsTheLanguage) {
    const std::string path = TempPath("ja.wav");
    const ts::RunResult ja = RunSpeak({"辞書", "--lang", "Japanese(Portrait)", "--wav", path});
    EXPECT_EQ(ja.exitCode, 0) << ja.err;
    EXPECT_NE(ja.out.find("voice: jpx/ja"), std::string::npos) << ja.out;
    // A language without a voice is not an error: the run still succeeds with the default voice
    // and says so on stderr. It writes to the same path as the Japanese run.
    const ts::RunResult vi = RunSpeak({"xin", "--lang", "vietnamese", "--wav", path});
    EXPECT_EQ(vi.exitCode, 0) << vi.err;
    EXPECT_NE(vi.out.find("voice: (default)"), std::string::npos) << vi.out;
    EXPECT_NE(vi.err.find("MLS_Vietnamese is not speakable"), std::string::npos) << vi.err;
    std::remove(path.c_str());
}

// Going through env sets the two variables for the child alone, so the other tests keep their
// normal audio setup.
TEST_F(SpeakCommand, NoAudioDeviceSaysSoAndFails) {
    // No PulseAudio server and an empty ALSA configuration: no device can open.
    const ts::RunResult r = ts::RunProgram(
        "/usr/bin/env", {"PULSE_SERVER=unix:/nonexistent", "ALSA_CONFIG_PATH=/dev/null", kBinary, "speak", "word"},
        TempPath(""));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no audio output device"), std::string::npos) << r.err;
}

}  // namespace
