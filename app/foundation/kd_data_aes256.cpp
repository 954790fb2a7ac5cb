// AES-256 encryption of byte strings over the platform's cipher primitives.
#include "app/foundation/kd_data_aes256.h"

#include <mutex>
#include <span>

#include "platform/cipher.h"

namespace lexiscope::foundation {
namespace {

using Bytes = KDAES256::Bytes;

// The first byte the tag covers: which layout the sealed bytes have, so bytes
// sealed one way never open the other way.
enum class Layout : uint8_t { kCallersVector = 1, kStoredVector = 2 };

// Derived keys wiped when they go out of scope.
struct DerivedKeys {
    // Bytes 0 to 31 go to cipherKey and 32 to 63 to macKey. Both are views into this buffer, so it
    // must be filled before they are called and must outlive them.
    Bytes material;  // AES key, then HMAC key
    // Runs on every way out of Seal and Open, the early returns included.
    ~DerivedKeys() { platform::SecureWipe(material); }
    std::span<const uint8_t> cipherKey() const { return std::span(material).first(KDAES256::kKeyBytes); }
    std::span<const uint8_t> macKey() const { return std::span(material).subspan(KDAES256::kKeyBytes); }
};

// The fields are joined without lengths. That stays unambiguous because salt and vector have fixed
// sizes, leaving the cipher text as the only part that varies.
std::optional<Bytes> Tag(const DerivedKeys& keys, Layout layout, std::span<const uint8_t> salt,
                         std::span<const uint8_t> vector, std::span<const uint8_t> cipherText) {
    Bytes covered;
    covered.reserve(1 + salt.size() + vector.size() + cipherText.size());
    covered.push_back(uint8_t(layout));
    covered.insert(covered.end(), salt.begin(), salt.end());
    covered.insert(covered.end(), vector.begin(), vector.end());
    covered.insert(covered.end(), cipherText.begin(), cipherText.end());
    return platform::HmacSha256(keys.macKey(), covered);
}

// Encrypts first, then tags the cipher text, so Open can check the tag without decrypting.
std::optional<Bytes> Seal(const Bytes& data, const std::string& phrase, std::span<const uint8_t> vector,
                          Layout layout) {
    if (phrase.empty() || vector.size() != KDAES256::kVectorBytes) return std::nullopt;
    auto salt = platform::RandomBytes(KDAES256::kSaltBytes);
    if (!salt) return std::nullopt;
    DerivedKeys keys;
    auto material = KDAES256::deriveKeys(phrase, *salt, KDAES256::kKeyIterations);
    if (!material) return std::nullopt;
    // Moved rather than copied, so no second buffer with the keys is left outside the wiping
    // struct.
    keys.material = std::move(*material);
    auto cipherText = platform::Aes256Cbc(platform::CipherDirection::kEncrypt, keys.cipherKey(), vector, data);
    if (!cipherText) return std::nullopt;
    // The vector is covered in both layouts, even when it is the caller's and not stored; that is
    // how Open notices a different one.
    auto tag = Tag(keys, layout, *salt, vector, *cipherText);
    if (!tag) return std::nullopt;
    // Reuses the salt's buffer as the start of the result, so this has to come after the tag is
    // computed. 20 bytes of data pad to 32, giving 16 + 32 + 32 = 80 bytes, or 96 with a stored
    // vector.
    Bytes sealed = std::move(*salt);
    if (layout == Layout::kStoredVector) sealed.insert(sealed.end(), vector.begin(), vector.end());
    sealed.insert(sealed.end(), cipherText->begin(), cipherText->end());
    sealed.insert(sealed.end(), tag->begin(), tag->end());
    return sealed;
}

// `vector` is the caller's for kCallersVector, empty for kStoredVector.
std::optional<Bytes> Open(const Bytes& sealed, const std::string& phrase, std::span<const uint8_t> vector,
                          Layout layout) {
    if (phrase.empty()) return std::nullopt;
    const size_t vectorBytes = layout == Layout::kStoredVector ? KDAES256::kVectorBytes : 0;
    if (layout == Layout::kCallersVector && vector.size() != KDAES256::kVectorBytes) return std::nullopt;
    // At least one cipher block, and whole blocks only: refused before the slow key stretching.
    const size_t overhead = KDAES256::kSaltBytes + vectorBytes + KDAES256::kTagBytes;
    // With a stored vector the overhead is 64, so 80 bytes is the least accepted and 100 is
    // refused, since 36 is not a multiple of 16. The size test comes first because the unsigned
    // subtraction would wrap on shorter input.
    if (sealed.size() < overhead + platform::kAesBlockBytes ||
        (sealed.size() - overhead) % platform::kAesBlockBytes != 0)
        return std::nullopt;
    const std::span<const uint8_t> all(sealed);
    const auto salt = all.first(KDAES256::kSaltBytes);
    // From here on both layouts work the same way, with the vector taken out of the sealed bytes.
    if (layout == Layout::kStoredVector) vector = all.subspan(KDAES256::kSaltBytes, vectorBytes);
    const auto cipherText = all.subspan(KDAES256::kSaltBytes + vectorBytes, sealed.size() - overhead);
    const auto tag = all.last(KDAES256::kTagBytes);
    DerivedKeys keys;
    auto material = KDAES256::deriveKeys(phrase, Bytes(salt.begin(), salt.end()), KDAES256::kKeyIterations);
    if (!material) return std::nullopt;
    keys.material = std::move(*material);
    auto expected = Tag(keys, layout, salt, vector, cipherText);
    // Returning here keeps unauthenticated cipher text away from the decryption below.
    if (!expected || !platform::ConstantTimeEqual(*expected, tag)) return std::nullopt;
    return platform::Aes256Cbc(platform::CipherDirection::kDecrypt, keys.cipherKey(), vector, cipherText);
}

std::mutex gShareMutex;
std::optional<Bytes> gShareVector;  // guarded by gShareMutex

}  // namespace

// Uses the key as it is, with no stretching, salt or tag, so its output cannot be opened by
// AES256DecryptDataWithKey.
std::optional<Bytes> KDAES256::cryptDataWithOperation(const Bytes& data, int operation, const Bytes& key,
                                                      const Bytes& initializationVector) {
    if (operation != kOperationEncrypt && operation != kOperationDecrypt) return std::nullopt;
    if (key.size() != kKeyBytes || initializationVector.size() < kVectorBytes) return std::nullopt;
    const auto direction =
        operation == kOperationEncrypt ? platform::CipherDirection::kEncrypt : platform::CipherDirection::kDecrypt;
    return platform::Aes256Cbc(direction, key, std::span(initializationVector).first(kVectorBytes), data);
}

std::optional<Bytes> KDAES256::AES256EncryptDataWithKey(const Bytes& data, const std::string& key,
                                                        const Bytes& initializationVector) {
    // Checked before taking the first 16 bytes, since a span's first() must not ask for more than
    // it holds.
    if (initializationVector.size() < kVectorBytes) return std::nullopt;
    return Seal(data, key, std::span(initializationVector).first(kVectorBytes), Layout::kCallersVector);
}

std::optional<Bytes> KDAES256::AES256EncryptDataWithKey(const Bytes& data, const std::string& key) {
    auto vector = generateInitializationVector();
    if (!vector) return std::nullopt;
    return Seal(data, key, *vector, Layout::kStoredVector);
}

std::optional<Bytes> KDAES256::AES256DecryptDataWithKey(const Bytes& data, const std::string& key,
                                                        const Bytes& initializationVector) {
    if (initializationVector.size() < kVectorBytes) return std::nullopt;
    return Open(data, key, std::span(initializationVector).first(kVectorBytes), Layout::kCallersVector);
}

// The empty vector is a placeholder; Open replaces it with the one stored after the salt.
std::optional<Bytes> KDAES256::AES256DecryptDataWithKey(const Bytes& data, const std::string& key) {
    return Open(data, key, {}, Layout::kStoredVector);
}

std::optional<Bytes> KDAES256::generateInitializationVector() { return platform::RandomBytes(kVectorBytes); }

// The sealing and opening methods do not read this vector; a caller who wants it used passes it
// on.
void KDAES256::setShareInitializationVector(std::optional<Bytes> vector) {
    std::lock_guard lock(gShareMutex);
    gShareVector = std::move(vector);
}

std::optional<Bytes> KDAES256::shareInitializationVector() {
    std::lock_guard lock(gShareMutex);
    // The copy is made while the lock is still held, so a concurrent set cannot change it halfway.
    return gShareVector;
}

// The round count is not stored in the sealed bytes, so changing kKeyIterations would make data
// sealed earlier fail its tag check.
std::optional<Bytes> KDAES256::deriveKeys(const std::string& key, const Bytes& salt, uint32_t iterations) {
    if (key.empty()) return std::nullopt;
    return platform::Pbkdf2HmacSha256(key, salt, iterations, 2 * kKeyBytes);
}

}  // namespace lexiscope::foundation
