#pragma once
// Wrapping of the data key: AES-256-GCM under the key-encryption key, stored as
// standard Base64 of nonce(12) || ciphertext || tag(16). The plaintext is the
// data key's own Base64 text (44 characters).

#include <string>
#include <string_view>

#include "core/crypto/secret.hpp"
#include "core/errors.hpp"

namespace stowage {

Result<std::string> encrypt_data_key(const DataKey& data_key, const KeyEncryptionKey& kek);
Result<DataKey> decrypt_data_key(std::string_view wrapped, const KeyEncryptionKey& kek);

}  // namespace stowage
