#include "core/lock_commands.hpp"

#include "core/crypto/base64.hpp"
#include "core/crypto/key_wrap.hpp"
#include "core/crypto/password.hpp"
#include "core/crypto/random.hpp"
#include "core/files/backups.hpp"

namespace stowage {

Status setup_master_password(AppState& state, const std::string& password) {
    auto exists = state.db->has_master_key();
    if (!exists) return std::unexpected(exists.error());
    // Replacing an existing password needs the current one to have been proven.
    if (*exists) {
        if (auto key = state.data_key.require_unlocked(); !key) return std::unexpected(key.error());
    }

    std::uint8_t salt[16];
    fill_random(salt);
    auto kek = derive_key_encryption_key(password, salt);
    if (!kek) return std::unexpected(kek.error());
    auto verifier = create_password_hash(password);
    if (!verifier) return std::unexpected(verifier.error());
    DataKey data_key;
    fill_random(std::span(data_key.data(), data_key.size()));
    auto wrapped = encrypt_data_key(data_key, *kek);
    if (!wrapped) return std::unexpected(wrapped.error());

    if (auto saved = state.db->save_master_key({base64_encode(salt), std::move(*verifier), std::move(*wrapped)}); !saved)
        return saved;
    state.data_key.set(std::move(data_key));
    return {};
}

Status unlock(AppState& state, const std::string& password) {
    auto record = state.db->get_master_key();
    if (!record) return std::unexpected(AppError::master_password_not_set());

    auto verified = verify_password(password, record->verifier);
    if (!verified) return std::unexpected(verified.error());
    if (!*verified) return std::unexpected(AppError::master_password_wrong());

    auto salt = base64_decode(record->salt);
    if (!salt) return std::unexpected(AppError::crypto(salt.error()));
    auto kek = derive_key_encryption_key(password, *salt);
    if (!kek) return std::unexpected(kek.error());
    auto data_key = decrypt_data_key(record->encrypted_data_key, *kek);
    if (!data_key) return std::unexpected(data_key.error());
    state.data_key.set(std::move(*data_key));
    return {};
}

void lock(AppState& state) { state.data_key.clear(); }

bool is_unlocked(const AppState& state) { return state.data_key.is_unlocked(); }

Status wipe_all_data(AppState& state) {
    if (auto key = state.data_key.require_unlocked(); !key) return std::unexpected(key.error());
    if (auto wiped = state.db->wipe_all(); !wiped) return wiped;
    // The rows are gone for good from here on; what follows only clears the
    // traces the files still hold.
    state.data_key.clear();
    if (auto scrubbed = state.db->scrub_files(); !scrubbed) return scrubbed;
    return Backups(state.data_dir).remove_all();
}

}  // namespace stowage
