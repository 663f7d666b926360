/*
 * Wraps and unwraps the data key with AES-256-GCM under the key-encryption key, through OpenSSL's
 * EVP interface. encrypt_data_key draws a fresh random nonce and writes nonce, ciphertext and tag
 * into one buffer, which it then Base64-encodes. decrypt_data_key splits that layout back apart,
 * verifies the tag, and only then decodes the Base64 text inside to the raw key. Decrypted bytes
 * are held in WipedBytes, which is cleansed when destroyed.
 */
#include "core/crypto/key_wrap.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>
#include <vector>

#include "core/crypto/base64.hpp"
#include "core/crypto/random.hpp"
#include "core/utf8.hpp"

namespace stowage {

namespace {

constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// A byte buffer that may hold plaintext key material.
struct WipedBytes {
    std::vector<std::uint8_t> bytes;
    explicit WipedBytes(std::size_t n) : bytes(n) {}
    explicit WipedBytes(std::vector<std::uint8_t>&& b) : bytes(std::move(b)) {}
    // OPENSSL_cleanse, unlike a plain memset, is not removed by the compiler as a dead store.
    ~WipedBytes() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;
};

// Takes the first queued OpenSSL error and clears the rest of the queue, so a later failure does
// not report a stale cause.
std::string openssl_cause() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "cipher failure";
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    return buf;
}

}  // namespace

Result<std::string> encrypt_data_key(const DataKey& data_key, const KeyEncryptionKey& kek) {
    SecretString plaintext(base64_encode(data_key.view()));
    // GCM adds no padding, so the ciphertext is as long as the plaintext: 12 + 44 + 16 = 72 bytes
    // for the 44-character key text.
    std::vector<std::uint8_t> out(kNonceBytes + plaintext.str().size() + kTagBytes);
    // A new random nonce for every wrap; GCM must never use the same nonce twice under one key.
    fill_random(std::span(out.data(), kNonceBytes));

    auto fail = [] { return std::unexpected(AppError::crypto("加密失败: " + openssl_cause())); };
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    // Cipher and IV length are set before the key and nonce, so the 12-byte nonce is loaded with
    // the right length; the tag goes into the last 16 bytes of out.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, kek.data(), out.data()) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out.data() + kNonceBytes, &len,
                          reinterpret_cast<const unsigned char*>(plaintext.str().data()),
                          static_cast<int>(plaintext.str().size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out.data() + kNonceBytes + len, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, out.data() + out.size() - kTagBytes) != 1)
        return fail();
    // 72 bytes encode to 96 Base64 characters.
    return base64_encode(out);
}

Result<DataKey> decrypt_data_key(std::string_view wrapped, const KeyEncryptionKey& kek) {
    auto decoded = base64_decode(wrapped);
    if (!decoded) return std::unexpected(AppError::crypto("Base64 解码失败: " + decoded.error()));
    const auto& blob = *decoded;
    // Fewer than 12 bytes is a format error. 12 to 27 bytes has no room for the tag and is
    // reported as an authentication failure.
    if (blob.size() < kNonceBytes) return std::unexpected(AppError::crypto("加密数据格式错误"));

    auto auth_failed = [] { return std::unexpected(AppError::crypto("解密失败: authentication failed")); };
    const std::size_t body = blob.size() - kNonceBytes;
    if (body < kTagBytes) return auth_failed();
    const std::size_t cipher_len = body - kTagBytes;
    const std::uint8_t* nonce = blob.data();
    const std::uint8_t* ciphertext = blob.data() + kNonceBytes;
    // Copied out because the control call takes a writable pointer and blob is const.
    std::vector<std::uint8_t> tag(blob.end() - kTagBytes, blob.end());

    WipedBytes plain(cipher_len);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0, final_len = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, kek.data(), nonce) != 1 ||
        EVP_DecryptUpdate(ctx.get(), plain.bytes.data(), &len, ciphertext, static_cast<int>(cipher_len)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), plain.bytes.data() + len, &final_len) != 1) {
        // Every failure in the chain, including a tag mismatch in DecryptFinal, gives the same
        // message. A wrong key therefore reads the same as altered data.
        ERR_clear_error();
        return auth_failed();
    }
    // Only now, with the tag verified, is the plaintext looked at.
    const std::string_view text(reinterpret_cast<const char*>(plain.bytes.data()), plain.bytes.size());
    // After the tag checks out, the inner text must be valid UTF-8 and canonical Base64, and it
    // must decode to exactly DataKey::size() bytes.
    if (auto bad = utf8_error(text)) return std::unexpected(AppError::crypto("UTF-8 解码失败: " + *bad));
    auto key_bytes = base64_decode(text);
    if (!key_bytes) return std::unexpected(AppError::crypto("数据密钥解码失败: " + key_bytes.error()));
    // Moving the decoded key into WipedBytes cleanses it on every return path, including the
    // length error just below.
    WipedBytes raw(std::move(*key_bytes));
    if (raw.bytes.size() != DataKey::size()) return std::unexpected(AppError::crypto("数据密钥长度错误"));
    DataKey key;
    std::copy(raw.bytes.begin(), raw.bytes.end(), key.data());
    return key;
}

}  // namespace stowage
