// Hexadecimal bytes, the keyed scrambler and RC4.
#include "app/foundation/kd_encode_controller.h"

#include <glib.h>

#include <utility>

namespace lexiscope::foundation {

// The letter ranges run past f, and a byte in none of the ranges comes back as itself, so the
// result alone does not show whether a character was a hexadecimal digit.
int KDEncodeController::intValueOfHexChar(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return c;
}

int KDEncodeController::isValidHexCharData(const uint8_t* data, int32_t dataLen) {
    // Tests the shape only, not the characters. A length of 0 passes, so an empty text with a
    // non-null pointer decodes to an empty vector rather than nullopt.
    return data != nullptr && dataLen >= 0 && dataLen % 2 == 0 ? 1 : 0;
}

std::optional<std::vector<uint8_t>> KDEncodeController::allocHexBytesFromHexCharData(const uint8_t* data,
                                                                                    int32_t dataLen,
                                                                                    int32_t* retLen) {
    if (!isValidHexCharData(data, dataLen)) return std::nullopt;
    const int32_t count = dataLen / 2;
    std::vector<uint8_t> bytes(size_t(count), 0);
    for (int32_t i = 0; i < count; ++i) {
        const int high = intValueOfHexChar(data[2 * i]);
        const int low = intValueOfHexChar(data[2 * i + 1]);
        // Four bits of each digit value survive: the mask trims the low digit and the cast to 8
        // bits trims the high one. "4f" gives 4 << 4 | 15 = 79, while 'g' (16) counts as 0 in
        // either place.
        bytes[size_t(i)] = uint8_t((high << 4) | (low & 0x0F));
    }
    if (retLen) *retLen = count;
    return bytes;
}

void KDEncodeController::logBuf(const uint8_t* buffer, int32_t len) {
    if (!buffer) return;
    for (int32_t i = 0; i < len; ++i) g_log("lexiscope", G_LOG_LEVEL_INFO, "[%d] %d", i, int(buffer[i]));
}

std::optional<std::vector<uint8_t>> KDEncodeController::allocEncodeDataWithSource(const uint8_t* source,
                                                                                 int32_t sourceLen,
                                                                                 const uint8_t* keyByte,
                                                                                 int32_t keyLen, int32_t* retLen) {
    // The upper limit keeps sourceLen + 2 inside int32_t. A refusal here leaves *retLen untouched.
    if (!source || !keyByte || sourceLen <= 0 || keyLen <= 0 || sourceLen > INT32_MAX - 2) return std::nullopt;
    const size_t n = size_t(sourceLen);
    std::vector<uint8_t> out(n + 2);
    for (size_t j = 0; j < n; ++j) out[j] = source[j] ^ kDataMask;
    uint16_t sum = 0;
    for (int32_t i = 0; i < keyLen; ++i) {
        uint8_t chain = keyByte[i] ^ kKeyMask;
        for (size_t j = 0; j < n; ++j) {
            // The sum takes each byte as it enters the pass, so it must be read before the XOR; it
            // wraps at 65536 and runs on across the key bytes. With chain 0x01 the bytes 0x10,
            // 0x20 add 0x30 and become 0x11, 0x31.
            sum = uint16_t(sum + out[j]);
            out[j] = chain ^ out[j];
            chain = out[j];
        }
    }
    out[n] = uint8_t(sum >> 8);
    out[n + 1] = uint8_t(sum & 0xFF);
    if (retLen) *retLen = sourceLen + 2;
    return out;
}

std::optional<std::vector<uint8_t>> KDEncodeController::allocDecodeDataWithSource(const uint8_t* source,
                                                                                 int32_t sourceLen,
                                                                                 const uint8_t* keyByte,
                                                                                 int32_t keyLen, int32_t* retLen) {
    if (!source || !keyByte || sourceLen <= 0 || keyLen <= 0) return std::nullopt;
    if (sourceLen < 2) {  // shorter than its check bytes: never decoded
        if (retLen) *retLen = 0;
        return std::nullopt;
    }
    // With exactly 2 input bytes n is 0 and the sum stays 0, so two zero check bytes are accepted
    // and give an empty vector.
    const size_t n = size_t(sourceLen) - 2;
    std::vector<uint8_t> w(source, source + n);
    uint16_t sum = 0;
    // The key byte applied last has to come off first. The sum does not mind the reversed order,
    // because addition gives the same total either way.
    for (int32_t i = keyLen - 1; i >= 0; --i) {
        uint8_t chain = keyByte[i] ^ kKeyMask;
        for (size_t j = 0; j < n; ++j) {
            // Encoding chained on its own output, which is the byte found here, so it is saved
            // before being overwritten. With chain 0x01 the bytes 0x11, 0x31 turn back into 0x10,
            // 0x20.
            const uint8_t old = w[j];
            w[j] = chain ^ old;
            sum = uint16_t(sum + w[j]);
            chain = old;
        }
    }
    const uint16_t check = uint16_t(source[n] << 8 | source[n + 1]);
    if (sum != check) {
        if (retLen) *retLen = 0;
        return std::nullopt;
    }
    for (uint8_t& b : w) b ^= kDataMask;
    if (retLen) *retLen = int32_t(n);
    return w;
}

bool KDEncodeController::RC4Init(const uint8_t* key, int32_t keyLen, _RC4_KEY* state) {
    if (!key || !state || keyLen <= 0 || key[0] == 0) return false;
    for (int i = 0; i < 256; ++i) state->state[i] = uint8_t(i);
    uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        // A short key repeats, and key bytes after the 256th have no influence. The cast wraps j
        // modulo 256, which keeps it a valid index.
        j = uint8_t(j + state->state[i] + key[i % keyLen]);
        std::swap(state->state[i], state->state[j]);
    }
    state->x = 0;
    state->y = 0;
    return true;
}

bool KDEncodeController::RC4Works(uint8_t* data, int32_t dataLen, _RC4_KEY* state) {
    if (!data || !state || dataLen <= 0) return false;
    uint8_t x = state->x, y = state->y;
    for (int32_t k = 0; k < dataLen; ++k) {
        x = uint8_t(x + 1);
        y = uint8_t(y + state->state[x]);
        std::swap(state->state[x], state->state[y]);
        data[k] ^= state->state[uint8_t(state->state[x] + state->state[y])];
    }
    // Storing the indexes lets the next call continue the keystream, so data may be handled in
    // pieces. Decrypting is the same XOR, but needs a state set up afresh by RC4Init with the same
    // key.
    state->x = x;
    state->y = y;
    return true;
}

}  // namespace lexiscope::foundation
