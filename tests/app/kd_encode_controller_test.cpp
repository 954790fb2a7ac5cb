// Hexadecimal bytes, the keyed scrambler and RC4.
#include "app/foundation/kd_encode_controller.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

using lexiscope::foundation::_RC4_KEY;
using lexiscope::foundation::KDEncodeController;

namespace {

// Exercises the three byte codings of KDEncodeController: hexadecimal text, a keyed scrambler that
// adds two check bytes, and RC4. Input goes in as pointer and length, and this helper gives a view
// into a string, valid only while that string lives. The hex and scrambler calls return an
// optional and report the length through a pointer, whereas RC4 works in place on the caller's
// buffer and keeps its position in a state that RC4Init must fill first.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(EncodeControllerTest, HexCharacterValues) {
    // Letters go on counting past f, up to z at 35, and case makes no difference. A character that
    // is neither digit nor letter comes back as its own code, so a result above 35 can mean "no
    // digit".
    const std::pair<char, int> cases[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'z', 35},
                                          {'A', 10}, {'F', 15}, {'Z', 35}, {'-', '-'}, {' ', ' '}};
    for (auto [c, v] : cases) EXPECT_EQ(KDEncodeController::intValueOfHexChar(uint8_t(c)), v) << c;
}

TEST(EncodeControllerTest, HexTextToBytes) {
    // Starts at a value no successful call would report, so the 2 checked below must have been
    // written by the call.
    int32_t len = -1;
    const std::string text = "4a7F";
    auto bytes = KDEncodeController::allocHexBytesFromHexCharData(Bytes(text), 4, &len);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, (std::vector<uint8_t>{0x4A, 0x7F}));
    EXPECT_EQ(len, 2);
    // Three characters leave half a byte over, so the whole text is refused rather than cut to one
    // byte.
    EXPECT_EQ(KDEncodeController::allocHexBytesFromHexCharData(Bytes("4a7"), 3, &len), std::nullopt);
    EXPECT_EQ(KDEncodeController::allocHexBytesFromHexCharData(nullptr, 4, &len), std::nullopt);
    EXPECT_EQ(KDEncodeController::allocHexBytesFromHexCharData(Bytes("4a7F"), -2, &len), std::nullopt);
    // Letters past f pass this check, in line with the value 35 that z has above.
    EXPECT_EQ(KDEncodeController::isValidHexCharData(Bytes("zz"), 2), 1);
}

TEST(EncodeControllerTest, LogsOneLinePerByte) {
    std::vector<std::string> lines;
    // GLib takes a plain function pointer, so the lambda captures nothing and reaches the vector
    // through the user-data argument. The vector must therefore outlive the handler.
    const guint id = g_log_set_handler(
        "lexiscope", GLogLevelFlags(G_LOG_LEVEL_INFO),
        [](const gchar*, GLogLevelFlags, const gchar* message, gpointer out) {
            static_cast<std::vector<std::string>*>(out)->push_back(message);
        },
        &lines);
    // The value 200 lies above 127 and would print as a negative number if the bytes were taken as
    // signed.
    const uint8_t buffer[] = {0, 200, 7};
    KDEncodeController::logBuf(buffer, 3);
    // Removed before the comparison, so no later log line can write into a vector that is gone.
    g_log_remove_handler("lexiscope", id);
    EXPECT_EQ(lines, (std::vector<std::string>{"[0] 0", "[1] 200", "[2] 7"}));
}

TEST(EncodeControllerTest, ScramblerRoundTrip) {
    const std::string source = "The quick brown fox";
    const std::string key = "pen";
    int32_t len = 0;
    auto encoded = KDEncodeController::allocEncodeDataWithSource(Bytes(source), int32_t(source.size()), Bytes(key),
                                                                 int32_t(key.size()), &len);
    ASSERT_TRUE(encoded);
    // Nineteen bytes of text plus two check bytes make 21.
    EXPECT_EQ(len, int32_t(source.size() + 2));
    EXPECT_NE(std::string(encoded->begin(), encoded->end() - 2), source);
    // len serves twice here: its value goes in as the input length, and its address receives the
    // decoded length.
    auto decoded = KDEncodeController::allocDecodeDataWithSource(encoded->data(), len, Bytes(key),
                                                                 int32_t(key.size()), &len);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), source);
    EXPECT_EQ(len, int32_t(source.size()));

    // A changed check byte, or a different key, fails the sum.
    auto tampered = *encoded;
    tampered.back() ^= 1;
    // Set to 99 so that the zero expected afterwards proves that a refusal resets the length.
    len = 99;
    EXPECT_EQ(KDEncodeController::allocDecodeDataWithSource(tampered.data(), int32_t(tampered.size()), Bytes(key), 3,
                                                            &len),
              std::nullopt);
    EXPECT_EQ(len, 0);
    len = 99;
    // "pan" is as long as "pen" and differs in one letter, so the refusal depends on the content
    // of the key and not on its length.
    EXPECT_EQ(KDEncodeController::allocDecodeDataWithSource(encoded->data(), int32_t(encoded->size()), Bytes("pan"),
                                                            3, &len),
              std::nullopt);
    EXPECT_EQ(len, 0);
}

TEST(EncodeControllerTest, ScramblerRefusesEmptyAndShortInput) {
    int32_t len = 0;
    EXPECT_EQ(KDEncodeController::allocEncodeDataWithSource(Bytes("a"), 0, Bytes("k"), 1, &len), std::nullopt);
    EXPECT_EQ(KDEncodeController::allocEncodeDataWithSource(Bytes("a"), 1, Bytes("k"), 0, &len), std::nullopt);
    // One byte cannot even hold the two check bytes.
    EXPECT_EQ(KDEncodeController::allocDecodeDataWithSource(Bytes("a"), 1, Bytes("k"), 1, &len), std::nullopt);
    EXPECT_EQ(KDEncodeController::allocDecodeDataWithSource(Bytes("ab"), -5, Bytes("k"), 1, &len), std::nullopt);
}

// Writes the high half of each byte first and uses capitals, to match the expected strings: 0xF3
// becomes "F3".
std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

TEST(EncodeControllerTest, Rc4PublishedVectors) {
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"Key", "Plaintext", "BBF316E8D940AF0AD3"},
        {"Wiki", "pedia", "1021BF0420"},
        {"Secret", "Attack at dawn", "459448701A190F4FA514250A38D4"},
    };
    for (const auto& [key, plain, cipher] : cases) {
        // Each row gets its own state, because RC4Works moves the state forward and a used one
        // would give a different key stream.
        _RC4_KEY state;
        ASSERT_TRUE(KDEncodeController::RC4Init(Bytes(key), int32_t(key.size()), &state));
        std::vector<uint8_t> data(plain.begin(), plain.end());
        ASSERT_TRUE(KDEncodeController::RC4Works(data.data(), int32_t(data.size()), &state));
        EXPECT_EQ(Hex(data), cipher) << key;
    }
}

TEST(EncodeControllerTest, Rc4ContinuesItsStreamAndDecryptsWithASecondState) {
    const std::string key = "lexiscope";
    const std::string plain = "tap to translate, pen and page";
    _RC4_KEY one, two;
    ASSERT_TRUE(KDEncodeController::RC4Init(Bytes(key), int32_t(key.size()), &one));
    ASSERT_TRUE(KDEncodeController::RC4Init(Bytes(key), int32_t(key.size()), &two));
    std::vector<uint8_t> data(plain.begin(), plain.end());
    // The 30 bytes are encrypted as 10 and then 20 with one state. If the second call began the
    // stream anew, the single pass with the other state would restore only the first 10.
    ASSERT_TRUE(KDEncodeController::RC4Works(data.data(), 10, &one));
    ASSERT_TRUE(KDEncodeController::RC4Works(data.data() + 10, int32_t(data.size()) - 10, &one));
    ASSERT_TRUE(KDEncodeController::RC4Works(data.data(), int32_t(data.size()), &two));
    EXPECT_EQ(std::string(data.begin(), data.end()), plain);  // both halves of one stream undone by the other
}

TEST(EncodeControllerTest, Rc4RefusesBadKeysAndBuffers) {
    _RC4_KEY state;
    // The length of 3 is fine; it is the zero as first byte that makes the key unusable.
    const uint8_t zeroFirst[] = {0, 1, 2};
    EXPECT_FALSE(KDEncodeController::RC4Init(zeroFirst, 3, &state));
    EXPECT_FALSE(KDEncodeController::RC4Init(Bytes("k"), 0, &state));
    // A good key first, so that the two refusals below can only come from the buffer arguments.
    ASSERT_TRUE(KDEncodeController::RC4Init(Bytes("k"), 1, &state));
    uint8_t b = 0;
    EXPECT_FALSE(KDEncodeController::RC4Works(&b, 0, &state));
    EXPECT_FALSE(KDEncodeController::RC4Works(nullptr, 1, &state));
}

}  // namespace
