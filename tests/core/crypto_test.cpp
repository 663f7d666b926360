/*
 * Tests password verifiers, key derivation and data-key wrapping against the Argon2 reference
 * library and OpenSSL. Verifiers from create_password_hash or reference_verifier go to
 * verify_password and verifier_problem, which must rehash with the parameters the string records,
 * answer false (not an error) for strings that parse but cannot match, and refuse costs above the
 * caps before any hashing. Key wrapping is checked by round trips, by single-bit damage, and
 * through wrap_plaintext, which builds AES-256-GCM records laid out as a 12-byte nonce, the
 * ciphertext and a 16-byte tag, so each later decoding step can be reached. The last test checks
 * that DataKey bytes are zeroed on move and on destruction.
 */
#include <argon2.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <new>

#include "core/crypto/base64.hpp"
#include "core/crypto/key_wrap.hpp"
#include "core/crypto/password.hpp"

namespace stowage {
namespace {

TEST(Verifier, HasTheFixedShapeAndVerifiesItsOwnPassword) {
    auto a = create_password_hash("correct horse");
    auto b = create_password_hash("correct horse");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), 97u);
    EXPECT_TRUE(a->starts_with("$argon2id$v=19$m=19456,t=2,p=1$"));
    EXPECT_NE(*a, *b);  // fresh salt each time
    EXPECT_EQ(verify_password("correct horse", *a), true);
    EXPECT_EQ(verify_password("correct horse", *b), true);
    // The password is compared byte for byte with no trimming, so one trailing space is enough to
    // fail.
    EXPECT_EQ(verify_password("correct horse ", *a), false);

    // An empty password is an ordinary input: it hashes, verifies itself and rejects any other
    // password.
    auto empty = create_password_hash("");
    ASSERT_TRUE(empty);
    EXPECT_EQ(verify_password("", *empty), true);
    EXPECT_EQ(verify_password("x", *empty), false);
}

// Verifiers made directly with the reference library under other settings.
std::string reference_verifier(argon2_type type, std::uint32_t version, std::uint32_t m, std::uint32_t t,
                               std::uint32_t p, std::string_view password) {
    // A fixed salt makes each reference verifier the same on every run, so a failure can be
    // reproduced.
    const std::uint8_t salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    char encoded[256];
    // Passing nullptr as the raw hash output with a 32-byte hash length makes the library write
    // only the encoded verifier into the 256-byte buffer.
    EXPECT_EQ(argon2_hash(t, m, p, password.data(), password.size(), salt, sizeof salt, nullptr, 32, encoded,
                          sizeof encoded, type, version),
              ARGON2_OK);
    return encoded;
}

TEST(Verifier, RecomputesWithTheParametersItRecords) {
    // The variants differ in Argon2 type, version and all three costs, so they verify only if
    // verify_password reads every field from the string instead of using its own settings.
    const std::string variants[] = {
        reference_verifier(Argon2_id, ARGON2_VERSION_13, 65536, 3, 4, "pw"),
        reference_verifier(Argon2_i, ARGON2_VERSION_13, 4096, 1, 1, "pw"),
        reference_verifier(Argon2_d, ARGON2_VERSION_10, 4096, 1, 2, "pw"),
    };
    for (const auto& v : variants) {
        EXPECT_EQ(verify_password("pw", v), true) << v;
        EXPECT_EQ(verify_password("pW", v), false) << v;
    }
    // A missing version means 19.
    std::string no_version = reference_verifier(Argon2_id, ARGON2_VERSION_13, 4096, 1, 1, "pw");
    // Erasing the five characters "$v=19" drops the version field entirely, which leaves a
    // verifier such as "$argon2id$m=4096,...".
    no_version.erase(no_version.find("$v=19"), 5);
    EXPECT_EQ(verify_password("pw", no_version), true) << no_version;
}

TEST(Verifier, UnusableButParsableVerifiersAreFalseNotErrors) {
    const std::string good = reference_verifier(Argon2_id, ARGON2_VERSION_13, 4096, 1, 1, "pw");
    auto replaced = [&](std::string_view from, std::string_view to) {
        std::string s = good;
        // Only the first occurrence of `from` is replaced, so each case changes exactly one field
        // of the good verifier.
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    // Every case is accepted by the parser but cannot match any password: unknown algorithm,
    // unsupported version, memory below the library minimum, an unknown parameter, or no hash
    // field.
    const std::string cases[] = {
        "$argon2id",
        "$scrypt$ln=15,r=8,p=1$c2FsdHNhbHQ$aGFzaGhhc2g",
        replaced("argon2id", "argon2x"),
        replaced("v=19", "v=18"),
        replaced("m=4096", "m=1"),           // below the library's floor
        replaced("m=4096", "keyid=abc"),     // a key we do not hold
        good.substr(0, good.rfind('$')),     // salt but no hash
    };
    // The result must hold a value (ASSERT_TRUE) and that value must be false, which keeps these
    // cases apart from the parse error in the test below.
    for (const auto& v : cases) {
        auto r = verify_password("pw", v);
        ASSERT_TRUE(r) << v << ": " << r.error().display();
        EXPECT_FALSE(*r) << v;
    }
}

// A stored verifier is read before any password is proven, so its cost is
// whoever wrote the file's choice: above the caps it is refused unread. Without
// the caps the pass count below would never finish.
TEST(Verifier, CostsAboveTheCapsAreRefusedBeforeAnyWork) {
    const std::string good = reference_verifier(Argon2_id, ARGON2_VERSION_13, 4096, 1, 1, "pw");
    // Each case raises exactly one cost to a value above its cap, while the other two stay at
    // their cheap values.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"m=4096", "m=1048576"},
        {"t=1", "t=4294967295"},
        {"p=1", "p=4294967295"},
    };
    for (const auto& [from, to] : cases) {
        std::string v = good;
        v.replace(v.find(from), from.size(), to);
        EXPECT_EQ(verify_password("pw", v), false) << v;
        const auto problem = verifier_problem(v);
        ASSERT_TRUE(problem) << v;
        // The problem text has to name the refused value itself followed by the over-limit
        // wording, for example "m=1048576" followed by it.
        EXPECT_NE(problem->find(std::string(to) + " 超出上限"), std::string::npos) << *problem;
    }
    // The parameters of the tests above, well beyond ours, stay usable.
    EXPECT_EQ(verifier_problem(reference_verifier(Argon2_id, ARGON2_VERSION_13, 65536, 3, 4, "pw")), std::nullopt);
    EXPECT_EQ(verifier_problem(good), std::nullopt);
}

TEST(Verifier, UnparsableVerifierIsAnError) {
    // An empty string does not even parse, so unlike the cases above the result is an error
    // carrying the library's parse message.
    auto r = verify_password("pw", "");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "加密错误: 哈希解析失败: password hash string missing field");
}

TEST(KeyDerivation, DeterministicAndRefusesShortSalt) {
    // Only the first byte is 9 and the other fifteen are zero; the same salt is reused so that the
    // outputs depend only on the password.
    const std::uint8_t salt[16] = {9};
    auto a = derive_key_encryption_key("pw", salt);
    auto b = derive_key_encryption_key("pw", salt);
    auto c = derive_key_encryption_key("pw2", salt);
    ASSERT_TRUE(a && b && c);
    // Keys are compared over their 32 bytes: the same password gives the same key, and a changed
    // password gives a different key.
    EXPECT_TRUE(std::equal(a->data(), a->data() + 32, b->data()));
    EXPECT_FALSE(std::equal(a->data(), a->data() + 32, c->data()));

    // Seven bytes is below the library's salt minimum, and its own message is passed through in
    // the error text.
    const std::uint8_t short_salt[7] = {};
    auto refused = derive_key_encryption_key("pw", short_salt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "加密错误: 密钥派生失败: salt is too short");
}

KeyEncryptionKey test_kek(std::uint8_t fill) {
    KeyEncryptionKey k;
    // Every byte of the key gets the same fill value, so kek(1) and kek(2) are different keys.
    std::fill(k.data(), k.data() + k.size(), fill);
    return k;
}

// Wraps arbitrary plaintext the way encrypt_data_key does, for damaged-record cases.
std::string wrap_plaintext(std::string_view plaintext, const KeyEncryptionKey& kek) {
    // The buffer starts filled with 7, so the first 12 bytes, which become the nonce, are all 7.
    std::vector<std::uint8_t> out(12 + plaintext.size() + 16, 7);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    // out.data() is given as the IV, so the nonce is the first 12 bytes of the record itself
    // (GCM's default IV length).
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, kek.data(), out.data());
    EVP_EncryptUpdate(ctx, out.data() + 12, &len, reinterpret_cast<const unsigned char*>(plaintext.data()),
                      static_cast<int>(plaintext.size()));
    // In GCM mode the final call writes no further bytes, but it has to run before the tag can be
    // read.
    EVP_EncryptFinal_ex(ctx, out.data() + 12 + len, &len);
    // The tag fills the last 16 bytes, after the nonce and the ciphertext.
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + out.size() - 16);
    EVP_CIPHER_CTX_free(ctx);
    return base64_encode(out);
}

TEST(KeyWrap, RoundTripsWithFreshNonce) {
    DataKey key;
    for (std::size_t i = 0; i < key.size(); ++i) key.data()[i] = static_cast<std::uint8_t>(i * 7);
    const auto kek = test_kek(1);
    auto a = encrypt_data_key(key, kek);
    auto b = encrypt_data_key(key, kek);
    ASSERT_TRUE(a && b);
    // The data key travels as its 44-character Base64 text: 12 + 44 + 16 = 72 bytes, which is a
    // multiple of 3, so it encodes to 96 characters with no '=' padding.
    EXPECT_EQ(a->size(), 96u);
    EXPECT_EQ(a->find('='), std::string::npos);
    // Each call draws a fresh nonce, so two wraps of the same key under the same KEK must differ.
    EXPECT_NE(*a, *b);
    for (const auto& wrapped : {*a, *b}) {
        auto back = decrypt_data_key(wrapped, kek);
        ASSERT_TRUE(back) << back.error().display();
        EXPECT_TRUE(std::equal(key.data(), key.data() + 32, back->data()));
    }
    // A wrong KEK fails authentication, so only the error prefix is fixed here.
    auto wrong = decrypt_data_key(*a, test_kek(2));
    ASSERT_FALSE(wrong);
    EXPECT_TRUE(wrong.error().display().starts_with("加密错误: 解密失败: "));
}

TEST(KeyWrap, AnySingleBitFlipFailsAuthentication) {
    DataKey key;
    const auto kek = test_kek(3);
    auto wrapped = encrypt_data_key(key, kek);
    ASSERT_TRUE(wrapped);
    auto raw = *base64_decode(*wrapped);
    // Each byte sits in one part of the 72-byte record: 0 and 11 are in the nonce, 12, 40 and 55
    // in the ciphertext, and 56 and 71 in the tag. Flipping any of them must fail GCM
    // authentication.
    for (std::size_t byte : {0uz, 11uz, 12uz, 40uz, 55uz, 56uz, 71uz}) {
        auto damaged = raw;
        damaged[byte] ^= 0x10;
        auto r = decrypt_data_key(base64_encode(damaged), kek);
        ASSERT_FALSE(r) << byte;
        EXPECT_EQ(r.error().display(), "加密错误: 解密失败: authentication failed") << byte;
    }
}

TEST(KeyWrap, FailureTextsInCheckOrder) {
    const auto kek = test_kek(4);
    const std::string key31(base64_encode(std::vector<std::uint8_t>(31, 1)));
    const std::string key33(base64_encode(std::vector<std::uint8_t>(33, 1)));
    // The cases follow the order of decrypt_data_key's checks: Base64 of the record, record
    // length, GCM authentication, UTF-8 of the plaintext, Base64 of the key, and finally the key
    // length.
    const std::pair<std::string, std::string> cases[] = {
        {"not base64!", "加密错误: Base64 解码失败: Invalid symbol 32, offset 3."},
        {base64_encode(std::vector<std::uint8_t>(9)), "加密错误: 加密数据格式错误"},
        {base64_encode(std::vector<std::uint8_t>(12)), "加密错误: 解密失败: authentication failed"},
        {base64_encode(std::vector<std::uint8_t>(27)), "加密错误: 解密失败: authentication failed"},
        {wrap_plaintext("\xff\xfe", kek), "加密错误: UTF-8 解码失败: invalid utf-8 sequence of 1 bytes from index 0"},
        {wrap_plaintext("not-base64", kek), "加密错误: 数据密钥解码失败: Invalid symbol 45, offset 3."},
        {wrap_plaintext(key31, kek), "加密错误: 数据密钥长度错误"},
        {wrap_plaintext(key33, kek), "加密错误: 数据密钥长度错误"},
    };
    for (const auto& [wrapped, text] : cases) {
        auto r = decrypt_data_key(wrapped, kek);
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error().display(), text);
    }
}

TEST(SecretBytes, WipedWhenDroppedAndWhenMovedFrom) {
    // Placement new into a local buffer lets the test read the key's bytes after its destructor
    // has run.
    alignas(DataKey) unsigned char storage[sizeof(DataKey)];
    auto* key = new (storage) DataKey;
    std::fill(key->data(), key->data() + 32, 0xAB);
    DataKey moved = std::move(*key);
    // Moving from a key zeroes the source, while the destination keeps the bytes.
    EXPECT_TRUE(std::all_of(key->data(), key->data() + 32, [](auto b) { return b == 0; }));
    EXPECT_EQ(moved.data()[0], 0xAB);

    std::fill(key->data(), key->data() + 32, 0xCD);
    key->~DataKey();
    // After the destructor runs, every byte of the object's storage must be zero, not only the 32
    // key bytes.
    EXPECT_TRUE(std::all_of(storage, storage + sizeof storage, [](unsigned char b) { return b == 0; }));
}

}  // namespace
}  // namespace stowage
