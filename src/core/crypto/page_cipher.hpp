#pragma once
// AES-256-GCM over fixed-size units (database pages), with the contexts keyed
// once and only the nonce set per unit: a page is sealed or opened on every
// page-cache miss, so setting the key schedule up each time would cost more
// than the cipher itself.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "core/crypto/secret.hpp"
#include "core/errors.hpp"

namespace stowage {

inline constexpr std::size_t kSealNonceBytes = 12;
inline constexpr std::size_t kSealTagBytes = 16;
// Nonce then tag, in that order, wherever a sealed unit keeps them.
inline constexpr std::size_t kSealTrailerBytes = kSealNonceBytes + kSealTagBytes;

using PageKey = SecretBytes<32>;

// The key for one purpose, derived from the data key with HKDF-SHA256, so
// that pages and any other sealed kind never share a key (nor its nonce
// space) even when their authenticated data could look alike.
Result<PageKey> derive_purpose_key(const DataKey& data_key, std::string_view purpose);

class PageCipher {
public:
    static Result<PageCipher> create(const PageKey& key);
    PageCipher(PageCipher&&) noexcept;
    PageCipher& operator=(PageCipher&&) noexcept;
    ~PageCipher();

    // Encrypts `plain` into `out` (the same length; they may be the same
    // bytes) under a fresh random nonce; nonce and tag go to `trailer`.
    bool seal(std::span<const std::uint8_t> aad, std::span<const std::uint8_t> plain, std::uint8_t* out,
              std::span<std::uint8_t, kSealTrailerBytes> trailer);
    // The reverse; false, with `out` wiped, when the tag does not verify.
    bool open(std::span<const std::uint8_t> aad, std::span<const std::uint8_t> sealed, std::uint8_t* out,
              std::span<const std::uint8_t, kSealTrailerBytes> trailer);

private:
    struct Contexts;
    explicit PageCipher(std::unique_ptr<Contexts> c);
    std::unique_ptr<Contexts> c_;
};

}  // namespace stowage
