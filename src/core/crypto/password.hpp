#pragma once
// The master password's verifier (an Argon2id PHC string) and the key-encryption
// key derived from it. Both use the same fixed parameter set.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/crypto/secret.hpp"
#include "core/errors.hpp"

namespace stowage {

#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// The fuzzing build runs the same code at the smallest cost Argon2 allows, so
// that setup and unlock can be called millions of times.
inline constexpr std::uint32_t kArgonMemoryKiB = 8;
inline constexpr std::uint32_t kArgonPasses = 1;
#else
inline constexpr std::uint32_t kArgonMemoryKiB = 19456;
inline constexpr std::uint32_t kArgonPasses = 2;
#endif
inline constexpr std::uint32_t kArgonLanes = 1;
// The most a stored verifier may ask for: far above what we write, far below
// what would stall or exhaust the machine (a gigabyte, four billion passes).
inline constexpr std::uint32_t kMaxArgonMemoryKiB = 262144;  // 256 MiB
inline constexpr std::uint32_t kMaxArgonPasses = 16;
inline constexpr std::uint32_t kMaxArgonLanes = 16;

Result<std::string> create_password_hash(std::string_view password);
// false for a verifier that parses but cannot prove the password (another
// algorithm, unsupported version, refused parameters or a cost above the caps,
// no salt or hash); such a verifier is never computed.
Result<bool> verify_password(std::string_view password, std::string_view verifier);
// Why a stored verifier can never prove any password, or nullopt when it can.
std::optional<std::string> verifier_problem(std::string_view verifier);
Result<KeyEncryptionKey> derive_key_encryption_key(std::string_view password, std::span<const std::uint8_t> salt);

}  // namespace stowage
