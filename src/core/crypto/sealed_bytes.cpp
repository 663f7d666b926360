/*
 * Seals a whole byte string under the data key with AES-256-GCM as magic, nonce, ciphertext and
 * tag, using a fresh context and random nonce per call. The context string is AAD: it is
 * authenticated, not stored. each_chunk feeds the body in pieces no larger than kChunk so no
 * single EVP length passes int's range. open_sealed checks the length and magic first, then
 * decrypts, and only returns the plaintext after the tag verifies.
 */
#include "core/crypto/sealed_bytes.hpp"

#include <openssl/evp.h>

#include <memory>

#include "core/crypto/random.hpp"

namespace stowage {

namespace {

constexpr std::string_view kMagic = "CHS1";
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
// EVP takes int lengths: a step never gets more than this at once.
constexpr std::size_t kChunk = 1 << 30;

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// Views bytes of a string from an offset as unsigned char, the pointer type EVP takes.
auto* bytes(std::string& s, std::size_t at = 0) { return reinterpret_cast<unsigned char*>(s.data() + at); }
auto* bytes(std::string_view s, std::size_t at = 0) { return reinterpret_cast<const unsigned char*>(s.data() + at); }

// Runs `update` over `in` piece by piece into `out`.
template <typename Update>
bool each_chunk(EVP_CIPHER_CTX* ctx, Update update, std::string_view in, unsigned char* out) {
    // A 3 GiB input goes through as three 1 GiB updates. len must equal n since GCM outputs one
    // byte per input byte.
    for (std::size_t at = 0; at < in.size(); at += kChunk) {
        const int n = static_cast<int>(std::min(kChunk, in.size() - at));
        int len = 0;
        if (update(ctx, out + at, &len, bytes(in, at), n) != 1 || len != n) return false;
    }
    return true;
}

}  // namespace

Result<std::string> seal_bytes(const DataKey& key, std::string_view context, std::string_view plain) {
    // The output is sized exactly: 100 bytes of plain text give 4 + 12 + 100 + 16 = 132.
    std::string out(kSealOverhead + plain.size(), '\0');
    out.replace(0, kMagic.size(), kMagic);
    unsigned char* nonce = bytes(out, kMagic.size());
    fill_random(std::span(nonce, kNonceBytes));
    unsigned char* body = nonce + kNonceBytes;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    // The AAD goes in before the body. Final writes no bytes in GCM, so the tag lands at body +
    // plain.size(), the last 16 bytes.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytes(context), static_cast<int>(context.size())) != 1 ||
        !each_chunk(ctx.get(), EVP_EncryptUpdate, plain, body) ||
        EVP_EncryptFinal_ex(ctx.get(), body + plain.size(), &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, body + plain.size()) != 1)
        return std::unexpected(AppError::crypto("无法加密文件"));
    return out;
}

Result<std::string> open_sealed(const DataKey& key, std::string_view context, std::string_view sealed) {
    // Anything shorter than the overhead cannot hold magic, nonce and tag.
    if (sealed.size() < kSealOverhead || !sealed.starts_with(kMagic))
        return std::unexpected(AppError::crypto("文件不完整或不是本程序加密的"));
    const unsigned char* nonce = bytes(sealed, kMagic.size());
    // The body lies between the nonce and the tag, with a length of the total minus 32.
    const std::string_view body = sealed.substr(kMagic.size() + kNonceBytes, sealed.size() - kSealOverhead);
    // Copied because the tag control takes a non-const pointer.
    std::string tag(sealed.substr(sealed.size() - kTagBytes));
    std::string plain(body.size(), '\0');
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    // The tag is set after the body and checked by DecryptFinal_ex. On a mismatch the decrypted
    // buffer is dropped, and only the error is returned.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytes(context), static_cast<int>(context.size())) != 1 ||
        !each_chunk(ctx.get(), EVP_DecryptUpdate, body, bytes(plain)) ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), bytes(plain) + plain.size(), &len) != 1)
        return std::unexpected(AppError::crypto("文件已损坏或被改动，无法解密"));
    return plain;
}

}  // namespace stowage
