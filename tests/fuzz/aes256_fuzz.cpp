// libFuzzer target for AES-256-CBC decryption of arbitrary bytes: a result
// is never longer than its input nor more than a block shorter, and
// encrypting it again with the same key and vector gives the input back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/foundation/kd_data_aes256.h"

using lexiscope::foundation::KDAES256;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const KDAES256::Bytes kKey(32, 0x5A);
    static const KDAES256::Bytes kVector(16, 0xA5);
    const KDAES256::Bytes input(data, data + size);
    auto opened = KDAES256::cryptDataWithOperation(input, KDAES256::kOperationDecrypt, kKey, kVector);
    if (!opened) return 0;
    if (size % 16 != 0 || opened->size() >= size || opened->size() + 16 < size) std::abort();
    auto sealed = KDAES256::cryptDataWithOperation(*opened, KDAES256::kOperationEncrypt, kKey, kVector);
    if (!sealed || *sealed != input) std::abort();
    return 0;
}
