#pragma once
// Bytes sealed under the data key with AES-256-GCM: "CHS1" || nonce(12) ||
// ciphertext || tag(16), the nonce fresh for every seal. `context` (a file's
// id, say) is authenticated with them, so sealed bytes moved under another
// name no longer open.

#include <string>
#include <string_view>

#include "core/crypto/secret.hpp"
#include "core/errors.hpp"

namespace stowage {

inline constexpr std::size_t kSealOverhead = 4 + 12 + 16;

Result<std::string> seal_bytes(const DataKey& key, std::string_view context, std::string_view plain);
// A Crypto error for bytes that are not whole, sealed under another key or
// another context.
Result<std::string> open_sealed(const DataKey& key, std::string_view context, std::string_view sealed);

}  // namespace stowage
