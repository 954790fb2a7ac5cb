// KDEncodeController: byte-buffer operations: hexadecimal text to bytes, a
// dump of a buffer to the system log, a keyed scrambler with a 16-bit check
// sum, and the RC4 stream cipher. Buffers are byte arrays with signed 32-bit
// lengths; a negative length is treated like a missing buffer. Returned
// buffers are vectors owned by the caller.
//
// The scrambler: key bytes and data bytes are first masked with two fixed
// bytes; then each key byte in turn chains through the data (every byte XORed
// with the previous result, the first with the key byte), and a 16-bit sum of
// the bytes entering each pass is appended high byte first. Decoding runs the
// key bytes backwards and checks the sum.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace lexiscope::foundation {

// RC4 state: 256 state bytes, then the two indexes.
struct _RC4_KEY {
    uint8_t state[256];
    uint8_t x;
    uint8_t y;
};

struct KDEncodeController {
    // The scrambler's fixed masks.
    static constexpr uint8_t kKeyMask = 0x5C;
    static constexpr uint8_t kDataMask = 0xA7;

    // "0"-"9" give 0-9, "a"-"z" and "A"-"Z" give 10-35; any other byte is answered unchanged.
    static int intValueOfHexChar(uint8_t c);
    // 1 when the buffer is given and its length is even and not negative, else 0.
    static int isValidHexCharData(const uint8_t* data, int32_t dataLen);
    // The bytes of a hexadecimal text, two characters each, high digit first;
    // *retLen is half the text's length. nullopt when isValidHexCharData answers 0.
    static std::optional<std::vector<uint8_t>> allocHexBytesFromHexCharData(const uint8_t* data, int32_t dataLen,
                                                                           int32_t* retLen);
    // One line "[index] value" per byte to the system log.
    static void logBuf(const uint8_t* buffer, int32_t len);

    // The scrambled bytes followed by 2 check bytes (*retLen = sourceLen + 2);
    // nullopt when either buffer is missing or either length is 0 or less.
    static std::optional<std::vector<uint8_t>> allocEncodeDataWithSource(const uint8_t* source, int32_t sourceLen,
                                                                        const uint8_t* keyByte, int32_t keyLen,
                                                                        int32_t* retLen);
    // The plain bytes (*retLen = sourceLen - 2); nullopt when either buffer is
    // missing, either length is 0 or less, the data is shorter than its check
    // bytes, or (with *retLen 0) the check bytes do not match.
    static std::optional<std::vector<uint8_t>> allocDecodeDataWithSource(const uint8_t* source, int32_t sourceLen,
                                                                        const uint8_t* keyByte, int32_t keyLen,
                                                                        int32_t* retLen);

    // The published RC4 key schedule, x and y set to 0; false when the key is
    // missing, its length is 0 or less, or its first byte is 0.
    static bool RC4Init(const uint8_t* key, int32_t keyLen, _RC4_KEY* state);
    // XORs the buffer in place with the keystream continuing from the state;
    // false when the buffer or the state is missing or the length is 0 or less.
    static bool RC4Works(uint8_t* data, int32_t dataLen, _RC4_KEY* state);
};

}  // namespace lexiscope::foundation
