/*
 * Creates and checks Argon2 PHC password verifiers and derives a raw key-encryption key from a
 * password using libargon2. create_password_hash and derive_key_encryption_key both use the fixed
 * parameter constants. Verification runs the text through parse_phc and then inputs_from, which
 * rejects an unknown algorithm, version or parameter, and any cost above the caps, before Argon2
 * does any work. verify_password then recomputes with the stored parameters and compares in
 * constant time. verifier_problem runs the same checks without computing.
 */
#include "core/crypto/password.hpp"

#include <argon2.h>
#include <openssl/crypto.h>

#include <charconv>
#include <optional>
#include <vector>

#include "core/crypto/base64.hpp"
#include "core/crypto/phc.hpp"
#include "core/crypto/random.hpp"

namespace stowage {

namespace {

constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;

// Lowercases only the first letter so the message reads on after a "…: " prefix. A message "Xyz
// abc" becomes "xyz abc".
std::string argon_cause(int code) {
    std::string text = argon2_error_message(code);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

// The whole text must be a uint32. "19456" parses, while "19456x" (trailing bytes) and
// "4294967296" (out of range) give nullopt.
std::optional<std::uint32_t> parse_u32(std::string_view s) {
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// Fields left out of a verifier fall back to the values create_password_hash writes, with version
// 1.3.
struct VerifierInputs {
    argon2_type type;
    std::uint32_t version = ARGON2_VERSION_13;
    std::uint32_t m = kArgonMemoryKiB, t = kArgonPasses, p = kArgonLanes;
    std::vector<std::uint8_t> salt, hash;
};

std::string param_text(char name, std::uint32_t value, std::uint32_t cap) {
    return std::string("参数 ") + name + "=" + std::to_string(value) + " 超出上限 " + std::to_string(cap);
}

// Everything a parsed verifier needs before it can be recomputed, or why it
// cannot be: it names something we cannot compute, asks for more work than
// any verifier of ours ever would, or would be refused by the library.
std::expected<VerifierInputs, std::string> inputs_from(const PhcString& phc) {
    // type stays unset until an algorithm matches, and every path that returns the inputs has set
    // it.
    VerifierInputs in{};
    if (phc.algorithm == "argon2d") in.type = Argon2_d;
    else if (phc.algorithm == "argon2i") in.type = Argon2_i;
    else if (phc.algorithm == "argon2id") in.type = Argon2_id;
    else return std::unexpected("不支持的算法 " + phc.algorithm);

    // With no v= field the version stays at 1.3.
    if (phc.version) {
        if (*phc.version == "19") in.version = ARGON2_VERSION_13;
        else if (*phc.version == "16") in.version = ARGON2_VERSION_10;
        else return std::unexpected("不支持的版本 " + *phc.version);
    }
    // parse_phc has already rejected duplicate names, so each of m, t and p is assigned at most
    // once.
    for (const auto& [name, value] : phc.params) {
        const auto n = parse_u32(value);
        if (!n) return std::unexpected("参数 " + name + " 无效");
        if (name == "m") in.m = *n;
        else if (name == "t") in.t = *n;
        else if (name == "p") in.p = *n;
        else return std::unexpected("不支持的参数 " + name);  // a key id or associated data we do not hold
    }
    // Checked before anything is allocated or computed: a verifier is read
    // before the password is proven, so its cost is the attacker's choice.
    if (in.m > kMaxArgonMemoryKiB) return std::unexpected(param_text('m', in.m, kMaxArgonMemoryKiB));
    if (in.t > kMaxArgonPasses) return std::unexpected(param_text('t', in.t, kMaxArgonPasses));
    if (in.p > kMaxArgonLanes) return std::unexpected(param_text('p', in.p, kMaxArgonLanes));
    // These are the library's own lower limits, so Argon2 is never asked to refuse the parameters.
    // Memory must be at least 8 KiB per lane: p=4 with m=16 is rejected because 16 < 32.
    if (in.t < ARGON2_MIN_TIME || in.p < ARGON2_MIN_LANES || in.m < 8 * in.p)
        return std::unexpected("参数 m=" + std::to_string(in.m) + ",t=" + std::to_string(in.t) + ",p=" +
                               std::to_string(in.p) + " 无效");
    if (!phc.salt || !phc.hash) return std::unexpected("缺少盐或哈希值");
    // Salt and hash are decoded from unpadded B64. Their minimum lengths are checked against the
    // library's so the computation is not refused.
    auto salt = phc_b64_decode(*phc.salt);
    auto hash = phc_b64_decode(*phc.hash);
    if (!salt || !hash) return std::unexpected("盐或哈希值不是 B64");
    if (salt->size() < ARGON2_MIN_SALT_LENGTH) return std::unexpected("盐过短");
    if (hash->size() < ARGON2_MIN_OUTLEN) return std::unexpected("哈希值过短");
    in.salt = std::move(*salt);
    in.hash = std::move(*hash);
    return in;
}

}  // namespace

Result<std::string> create_password_hash(std::string_view password) {
    std::uint8_t salt[kSaltBytes];
    // fill_random stops the process instead of returning, so the salt is always filled.
    fill_random(salt);
    // The length is the buffer size the encoder needs for these parameters and lengths.
    const std::size_t len =
        argon2_encodedlen(kArgonPasses, kArgonMemoryKiB, kArgonLanes, kSaltBytes, kHashBytes, Argon2_id);
    std::string encoded(len, '\0');
    const int rc = argon2id_hash_encoded(kArgonPasses, kArgonMemoryKiB, kArgonLanes, password.data(), password.size(),
                                         salt, kSaltBytes, kHashBytes, encoded.data(), encoded.size());
    if (rc != ARGON2_OK) return std::unexpected(AppError::crypto("密码哈希失败: " + argon_cause(rc)));
    // The encoder writes a NUL-terminated string into the buffer; cutting at that NUL leaves only
    // the PHC text.
    encoded.resize(encoded.find('\0'));
    return encoded;
}

Result<bool> verify_password(std::string_view password, std::string_view verifier) {
    auto phc = parse_phc(verifier);
    // Text that is not a PHC string at all is an error. A well-formed verifier that cannot be used
    // gives false.
    if (!phc) return std::unexpected(AppError::crypto("哈希解析失败: " + phc.error()));
    auto in = inputs_from(*phc);
    if (!in) return false;

    // The output length is the stored hash's length, so both buffers compare at the same size.
    std::vector<std::uint8_t> out(in->hash.size());
    argon2_context ctx{};
    ctx.out = out.data();
    ctx.outlen = static_cast<std::uint32_t>(out.size());
    // The const_cast is only for the field type. ARGON2_DEFAULT_FLAGS below does not ask the
    // library to clear the password buffer, so it is not written.
    ctx.pwd = reinterpret_cast<std::uint8_t*>(const_cast<char*>(password.data()));
    ctx.pwdlen = static_cast<std::uint32_t>(password.size());
    ctx.salt = in->salt.data();
    ctx.saltlen = static_cast<std::uint32_t>(in->salt.size());
    ctx.t_cost = in->t;
    ctx.m_cost = in->m;
    ctx.lanes = in->p;
    // One thread per lane.
    ctx.threads = in->p;
    ctx.version = in->version;
    ctx.flags = ARGON2_DEFAULT_FLAGS;
    // An overlong password gives false, like a wrong one, and is never hashed.
    if (password.size() > ARGON2_MAX_PWD_LENGTH || argon2_ctx(&ctx, in->type) != ARGON2_OK) return false;
    // CRYPTO_memcmp takes the same time wherever the bytes differ. The computed hash is wiped
    // before returning.
    const bool equal = CRYPTO_memcmp(out.data(), in->hash.data(), out.size()) == 0;
    OPENSSL_cleanse(out.data(), out.size());
    return equal;
}

std::optional<std::string> verifier_problem(std::string_view verifier) {
    auto phc = parse_phc(verifier);
    if (!phc) return "哈希解析失败: " + phc.error();
    // The parse error and the inputs_from reason get different prefixes, so the caller can tell a
    // malformed string from an unusable one.
    if (auto in = inputs_from(*phc); !in) return "验证串不可用: " + in.error();
    return std::nullopt;
}

// The salt comes from the caller. Argon2 returns an error, passed on as a crypto error, for a salt
// shorter than its minimum.
Result<KeyEncryptionKey> derive_key_encryption_key(std::string_view password, std::span<const std::uint8_t> salt) {
    KeyEncryptionKey key;
    const int rc = argon2id_hash_raw(kArgonPasses, kArgonMemoryKiB, kArgonLanes, password.data(), password.size(),
                                     salt.data(), salt.size(), key.data(), key.size());
    if (rc != ARGON2_OK) return std::unexpected(AppError::crypto("密钥派生失败: " + argon_cause(rc)));
    return key;
}

}  // namespace stowage
