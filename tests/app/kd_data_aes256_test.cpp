// AES-256: the bare cipher against published vectors (NIST SP 800-38A F.2.5,
// FIPS-197 C.3), PBKDF2 against RFC 7914, and the pass-phrase form's layout,
// round trips and refusals.
#include "app/foundation/kd_data_aes256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using lexiscope::foundation::KDAES256;
using Bytes = KDAES256::Bytes;

namespace {

// Checks KDAES256 on two levels: the bare cipher, which takes a ready key and vector, and the
// pass-phrase form, which derives its keys and stores what it needs beside the cipher text. The
// known answers fix the cipher and the key stretching first, and the layout test then takes a
// sealed pass-phrase message apart and opens it with those two calls. Refusals come back as empty
// optionals, so the tests assert on the optional before they dereference it. The helpers turn
// hexadecimal digits and text into bytes; a lone last hex digit would be dropped.
Bytes Hex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// There is no range check: from + count must stay within bytes, or the iterators run past the end.
Bytes Slice(const Bytes& bytes, size_t from, size_t count) {
    return Bytes(bytes.begin() + long(from), bytes.begin() + long(from + count));
}

const Bytes kNistKey = Hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const Bytes kNistVector = Hex("000102030405060708090a0b0c0d0e0f");
const Bytes kNistPlain = Hex(
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
const Bytes kNistCipher = Hex(
    "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
    "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");

TEST(KDAES256Test, CbcMatchesThePublishedVectorsAndPadsWithAFullBlock) {
    auto sealed = KDAES256::cryptDataWithOperation(kNistPlain, KDAES256::kOperationEncrypt, kNistKey, kNistVector);
    ASSERT_TRUE(sealed);
    // The 64 bytes of data already fill four blocks, yet padding is still added, so the size is 64
    // + 16 = 80. Without that extra block the decrypting side could not tell padding from data.
    ASSERT_EQ(sealed->size(), 80u);  // four blocks of data, one of PKCS#7 padding
    EXPECT_EQ(Slice(*sealed, 0, 64), kNistCipher);
    // The last block alone, chained on the fourth, is sixteen 0x10 bytes: nothing but padding.
    auto padding = KDAES256::cryptDataWithOperation(Slice(*sealed, 64, 16), KDAES256::kOperationDecrypt, kNistKey,
                                                    Slice(*sealed, 48, 16));
    ASSERT_TRUE(padding);
    EXPECT_TRUE(padding->empty());
    auto opened = KDAES256::cryptDataWithOperation(*sealed, KDAES256::kOperationDecrypt, kNistKey, kNistVector);
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, kNistPlain);

    // FIPS-197 C.3: one block with a zero vector is the bare block cipher.
    const Bytes key = Hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    auto block = KDAES256::cryptDataWithOperation(Hex("00112233445566778899aabbccddeeff"),
                                                  KDAES256::kOperationEncrypt, key, Bytes(16, 0));
    ASSERT_TRUE(block);
    EXPECT_EQ(Slice(*block, 0, 16), Hex("8ea2b7ca516745bfeafc49904b496089"));
}

// Lengths 0 to 33 take in the empty input and both sides of the block limits at 16 and 32, where
// the amount of padding jumps.
TEST(KDAES256Test, CbcRoundTripsEveryLengthAcrossTwoBlocks) {
    for (size_t length = 0; length <= 33; ++length) {
        Bytes data(length);
        // The values run 1, 8, 15 and so on up to 225 at index 32. They fit a byte and are all
        // different, so a lost or moved byte shows.
        for (size_t i = 0; i < length; ++i) data[i] = uint8_t(i * 7 + 1);
        auto sealed = KDAES256::cryptDataWithOperation(data, KDAES256::kOperationEncrypt, kNistKey, kNistVector);
        ASSERT_TRUE(sealed) << length;
        // Length 15 gives (0 + 1) * 16 = 16, length 16 gives 32 and length 33 gives 48.
        EXPECT_EQ(sealed->size(), (length / 16 + 1) * 16) << length;
        auto opened = KDAES256::cryptDataWithOperation(*sealed, KDAES256::kOperationDecrypt, kNistKey, kNistVector);
        ASSERT_TRUE(opened) << length;
        EXPECT_EQ(*opened, data) << length;
    }
}

TEST(KDAES256Test, CbcRefusesWhatItCannotUse) {
    // Exactly one block long, so in the encrypting rows the data gives no cause for refusal and
    // only the named argument is wrong.
    const Bytes data = Text("sixteen bytes!!!");
    // Each row spoils one thing. In "no padding block" the 64 bytes decrypt to plain text whose
    // last byte happens to be 0x10, a valid padding count of 16, but the byte before it is 0x37.
    // The row therefore holds only if every padding byte is checked, not just the last.
    struct Case {
        const char* what;
        int operation;
        Bytes key, vector, data;
    } cases[] = {
        {"operation 2", 2, kNistKey, kNistVector, data},
        {"31-byte key", 0, Slice(kNistKey, 0, 31), kNistVector, data},
        {"33-byte key", 0, Bytes(33, 1), kNistVector, data},
        {"15-byte vector", 0, kNistKey, Slice(kNistVector, 0, 15), data},
        {"no vector", 0, kNistKey, Bytes(), data},
        {"not whole blocks", 1, kNistKey, kNistVector, Slice(kNistCipher, 0, 20)},
        {"no padding block", 1, kNistKey, kNistVector, kNistCipher},
        {"empty cipher text", 1, kNistKey, kNistVector, Bytes()},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(KDAES256::cryptDataWithOperation(c.data, c.operation, c.key, c.vector)) << c.what;
    // A longer vector: its first 16 bytes are used.
    Bytes longVector = kNistVector;
    longVector.insert(longVector.end(), {9, 9, 9, 9});
    auto sealed = KDAES256::cryptDataWithOperation(kNistPlain, 0, kNistKey, longVector);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(Slice(*sealed, 0, 64), kNistCipher);
}

// Each expected value is 64 bytes, two SHA-256 outputs long, so the joining of output blocks is
// checked as well as the first block. The second case shows that the iteration count really takes
// part.
TEST(KDAES256Test, KeyStretchingMatchesRfc7914) {
    auto one = KDAES256::deriveKeys("passwd", Text("salt"), 1);
    ASSERT_TRUE(one);
    EXPECT_EQ(*one, Hex("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                        "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"));
    auto many = KDAES256::deriveKeys("Password", Text("NaCl"), 80000);
    ASSERT_TRUE(many);
    EXPECT_EQ(*many, Hex("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
                         "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"));
    // The salt and the count are usable here, so the refusal is due to the empty phrase alone.
    EXPECT_FALSE(KDAES256::deriveKeys("", Text("salt"), 1));
}

TEST(KDAES256Test, PassPhraseSealsWithARandomVectorInTheDocumentedLayout) {
    const Bytes data = Text("The quick brown fox jumps over the lazy dog");
    auto sealed = KDAES256::AES256EncryptDataWithKey(data, "correct horse");
    ASSERT_TRUE(sealed);
    // salt 16 | vector 16 | 48 bytes of cipher text | tag 32
    ASSERT_EQ(sealed->size(), 16u + 16u + 48u + 32u);
    // The salt is read back from the message itself, as a receiver who knows only the phrase would
    // have to do.
    auto keys = KDAES256::deriveKeys("correct horse", Slice(*sealed, 0, 16), KDAES256::kKeyIterations);
    ASSERT_TRUE(keys);
    // The first 32 of the derived bytes are the cipher key. The vector starts at 16 and the cipher
    // text at 32, ending at 80 where the tag begins.
    auto direct = KDAES256::cryptDataWithOperation(Slice(*sealed, 32, 48), KDAES256::kOperationDecrypt,
                                                   Slice(*keys, 0, 32), Slice(*sealed, 16, 16));
    ASSERT_TRUE(direct);
    EXPECT_EQ(*direct, data);
    auto opened = KDAES256::AES256DecryptDataWithKey(*sealed, "correct horse");
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, data);
    // Salt and vector are fresh every time.
    auto again = KDAES256::AES256EncryptDataWithKey(data, "correct horse");
    ASSERT_TRUE(again);
    EXPECT_NE(Slice(*again, 0, 32), Slice(*sealed, 0, 32));
    EXPECT_NE(*again, *sealed);
}

TEST(KDAES256Test, PassPhraseWithTheCallersVector) {
    auto vector = KDAES256::generateInitializationVector();
    ASSERT_TRUE(vector);
    ASSERT_EQ(vector->size(), 16u);
    KDAES256::setShareInitializationVector(*vector);
    ASSERT_EQ(KDAES256::shareInitializationVector(), vector);
    const Bytes data;  // empty data seals to one block of padding
    auto sealed = KDAES256::AES256EncryptDataWithKey(data, "phrase", *KDAES256::shareInitializationVector());
    ASSERT_TRUE(sealed);
    // With the vector left out, this is 64 bytes, whereas the form that carries its vector needs
    // at least 80.
    ASSERT_EQ(sealed->size(), 16u + 16u + 32u);  // salt | cipher text | tag: the vector is the caller's
    auto opened = KDAES256::AES256DecryptDataWithKey(*sealed, "phrase", *vector);
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, data);
    Bytes otherVector = *vector;
    // In CBC a changed vector bit flips the same bit of the first plain block, which here is
    // nothing but padding.
    otherVector[5] ^= 1;
    EXPECT_FALSE(KDAES256::AES256DecryptDataWithKey(*sealed, "phrase", otherVector));
    // Sealed one way, it does not open the other way.
    EXPECT_FALSE(KDAES256::AES256DecryptDataWithKey(*sealed, "phrase"));
    // The shared vector belongs to the class and outlives the test, so it is cleared again for
    // whatever runs next.
    KDAES256::setShareInitializationVector(std::nullopt);
    EXPECT_FALSE(KDAES256::shareInitializationVector());
}

TEST(KDAES256Test, PassPhraseRefusesWrongPhrasesAndChangedBytes) {
    const Bytes data = Text("attack at dawn");
    const std::string phrase = "0123456789abcdef0123456789abcdef-first";
    auto sealed = KDAES256::AES256EncryptDataWithKey(data, phrase);
    ASSERT_TRUE(sealed);
    ASSERT_EQ(sealed->size(), 16u + 16u + 16u + 32u);
    EXPECT_FALSE(KDAES256::AES256DecryptDataWithKey(*sealed, "wrong"));
    // The whole phrase counts, not its first 32 bytes.
    EXPECT_FALSE(KDAES256::AES256DecryptDataWithKey(*sealed, "0123456789abcdef0123456789abcdef-other"));
    // The sealed parts start at 0, 16, 32 and 48. Offset 20 is the telling one: in CBC it would
    // change only byte 4 of the text and leave the two padding bytes at 14 and 15 intact, so the
    // padding check could not notice it and the tag has to cover the vector.
    for (size_t at : {size_t(3), size_t(20), size_t(40), size_t(70)}) {  // salt, vector, cipher text, tag
        Bytes changed = *sealed;
        changed[at] ^= 0x80;
        EXPECT_FALSE(KDAES256::AES256DecryptDataWithKey(changed, phrase)) << at;
    }
    // The untouched message still opens, so the refusals above come from the changes.
    ASSERT_TRUE(KDAES256::AES256DecryptDataWithKey(*sealed, phrase));
}

TEST(KDAES256Test, PassPhraseRefusesBadArgumentsAndShortInput) {
    const Bytes data = Text("x");
    EXPECT_FALSE(KDAES256::AES256EncryptDataWithKey(data, ""));
    EXPECT_FALSE(KDAES256::AES256EncryptDataWithKey(data, "", Bytes(16, 1)));
    EXPECT_FALSE(KDAES256::AES256EncryptDataWithKey(data, "phrase", Bytes(15, 1)));
    // Eighty bytes is the smallest length that fits the layout, so the length is not what is
    // refused here. The same goes for the 64 bytes with a caller's vector in the next check.
    EXPECT_FALSE(KDAES256::AES256DecryptDataWithKey(Bytes(80, 0), ""));
    EXPECT_FALSE(KDAES256::AES256DecryptDataWithKey(Bytes(64, 0), "phrase", Bytes(15, 1)));
    // Too short to hold salt, vector, one block and tag; or not whole blocks.
    EXPECT_FALSE(KDAES256::AES256DecryptDataWithKey(Bytes(), "phrase"));
    EXPECT_FALSE(KDAES256::AES256DecryptDataWithKey(Bytes(79, 0), "phrase"));
    // Taking off 64 bytes for salt, vector and tag leaves 17, which is not a whole number of
    // blocks.
    EXPECT_FALSE(KDAES256::AES256DecryptDataWithKey(Bytes(81, 0), "phrase"));
    EXPECT_FALSE(KDAES256::AES256DecryptDataWithKey(Bytes(63, 0), "phrase", Bytes(16, 1)));
}

}  // namespace
