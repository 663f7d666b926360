/*
 * Provides AES-256-GCM sealing of fixed-size units and HKDF-SHA256 derivation of per-purpose keys,
 * both through OpenSSL's EVP interface. create builds two cipher contexts, one that only encrypts
 * and one that only decrypts, and keys each once with a 12-byte nonce length. seal and open then
 * set only a new nonce on their context, so each call reuses and changes that context's state.
 * Failures come back as false or as a crypto error, and the OpenSSL error queue is emptied each
 * time so a later message never names an earlier failure.
 */
#include "core/crypto/page_cipher.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <climits>

namespace stowage {

namespace {

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};

// ERR_get_error takes the oldest queued error. The rest of the queue is cleared so it cannot
// surface as the cause of a later, unrelated failure. An empty queue gives a generic text.
std::string openssl_cause() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "cipher failure";
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    return buf;
}

// The EVP update calls take int lengths, so a larger size_t would wrap in the cast; seal and open
// refuse such sizes instead.
bool fits_int(std::size_t n) { return n <= static_cast<std::size_t>(INT_MAX); }

}  // namespace

Result<PageKey> derive_purpose_key(const DataKey& data_key, std::string_view purpose) {
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
    PageKey key;
    // len is in/out. It asks for exactly key.size() bytes, and the check below rejects a derive
    // that reports any other length.
    std::size_t len = key.size();
    // Any failed step, including a null context, ends in one crypto error carrying the first
    // queued OpenSSL cause. The purpose string is the HKDF info, so different purposes give
    // unrelated keys from the same data key.
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_hkdf_md(ctx.get(), EVP_sha256()) != 1 ||
        EVP_PKEY_CTX_set1_hkdf_key(ctx.get(), data_key.data(), static_cast<int>(data_key.size())) != 1 ||
        EVP_PKEY_CTX_add1_hkdf_info(ctx.get(), reinterpret_cast<const unsigned char*>(purpose.data()),
                                    static_cast<int>(purpose.size())) != 1 ||
        EVP_PKEY_derive(ctx.get(), key.data(), &len) != 1 || len != key.size())
        return std::unexpected(AppError::crypto("密钥派生失败: " + openssl_cause()));
    return key;
}

// Defined only here, so the header names no OpenSSL type. EVP_CIPHER_CTX_new may return null,
// which create checks.
struct PageCipher::Contexts {
    CipherCtx seal{EVP_CIPHER_CTX_new()};
    CipherCtx open{EVP_CIPHER_CTX_new()};
};

PageCipher::PageCipher(std::unique_ptr<Contexts> c) : c_(std::move(c)) {}
// A move hands over the pointer, so a moved-from PageCipher has no contexts left to seal or open
// with.
PageCipher::PageCipher(PageCipher&&) noexcept = default;
PageCipher& PageCipher::operator=(PageCipher&&) noexcept = default;
PageCipher::~PageCipher() = default;  // EVP_CIPHER_CTX_free cleanses the key schedule

Result<PageCipher> PageCipher::create(const PageKey& key) {
    // Each context is set up in two steps. The first fixes the cipher and the nonce length, which
    // must be set before a nonce is given. The second loads the key with no nonce.
    auto c = std::make_unique<Contexts>();
    // The contexts keep the expanded key; the nonce is given per unit.
    if (!c->seal || !c->open ||
        EVP_EncryptInit_ex(c->seal.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(c->seal.get(), EVP_CTRL_GCM_SET_IVLEN, kSealNonceBytes, nullptr) != 1 ||
        EVP_EncryptInit_ex(c->seal.get(), nullptr, nullptr, key.data(), nullptr) != 1 ||
        EVP_DecryptInit_ex(c->open.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(c->open.get(), EVP_CTRL_GCM_SET_IVLEN, kSealNonceBytes, nullptr) != 1 ||
        EVP_DecryptInit_ex(c->open.get(), nullptr, nullptr, key.data(), nullptr) != 1)
        return std::unexpected(AppError::crypto("加密初始化失败: " + openssl_cause()));
    return PageCipher(std::move(c));
}

bool PageCipher::seal(std::span<const std::uint8_t> aad, std::span<const std::uint8_t> plain, std::uint8_t* out,
                      std::span<std::uint8_t, kSealTrailerBytes> trailer) {
    if (!fits_int(aad.size()) || !fits_int(plain.size())) return false;
    // The trailer layout is the nonce followed by the tag, matching kSealTrailerBytes.
    std::uint8_t* nonce = trailer.data();
    std::uint8_t* tag = trailer.data() + kSealNonceBytes;
    // A random nonce per unit: 96 bits drawn for each page written keeps the
    // chance of a repeat negligible far beyond any number of writes a
    // household's inventory will see.
    if (RAND_bytes(nonce, kSealNonceBytes) != 1) return false;
    EVP_CIPHER_CTX* ctx = c_->seal.get();
    int len = 0;
    // Passing only the nonce restarts GCM on the existing key schedule. The AAD goes in with a
    // null output and must come before the plaintext. GCM writes one output byte per input byte
    // and Final writes none, so out + len is the end. The tag is only available after Final.
    const bool ok = EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, nonce) == 1 &&
                    EVP_EncryptUpdate(ctx, nullptr, &len, aad.data(), static_cast<int>(aad.size())) == 1 &&
                    EVP_EncryptUpdate(ctx, out, &len, plain.data(), static_cast<int>(plain.size())) == 1 &&
                    EVP_EncryptFinal_ex(ctx, out + len, &len) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kSealTagBytes, tag) == 1;
    if (!ok) ERR_clear_error();
    return ok;
}

bool PageCipher::open(std::span<const std::uint8_t> aad, std::span<const std::uint8_t> sealed, std::uint8_t* out,
                      std::span<const std::uint8_t, kSealTrailerBytes> trailer) {
    if (!fits_int(aad.size()) || !fits_int(sealed.size())) return false;
    EVP_CIPHER_CTX* ctx = c_->open.get();
    int len = 0;
    // The tag must be set before DecryptFinal_ex, which compares it and fails on a mismatch.
    // Decrypted bytes are already in out by then.
    const bool ok =
        EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, trailer.data()) == 1 &&
        EVP_DecryptUpdate(ctx, nullptr, &len, aad.data(), static_cast<int>(aad.size())) == 1 &&
        EVP_DecryptUpdate(ctx, out, &len, sealed.data(), static_cast<int>(sealed.size())) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kSealTagBytes,
                            const_cast<std::uint8_t*>(trailer.data() + kSealNonceBytes)) == 1 &&
        EVP_DecryptFinal_ex(ctx, out + len, &len) == 1;
    if (!ok) {
        ERR_clear_error();
        // Nothing of a unit that failed its tag is handed on.
        OPENSSL_cleanse(out, sealed.size());
    }
    return ok;
}

}  // namespace stowage
