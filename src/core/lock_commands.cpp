#include "core/lock_commands.hpp"

#include "core/attachments/file_service.hpp"
#include "core/attachments/file_store.hpp"
#include "core/crypto/base64.hpp"
#include "core/crypto/key_wrap.hpp"
#include "core/crypto/password.hpp"
#include "core/crypto/random.hpp"
#include "core/files/backups.hpp"

#include <optional>

namespace stowage {

namespace {

std::size_t code_points(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// Wraps `data_key` under `password` with new salts, stores the record in place
// of any old one and leaves the state unlocked with that key.
Status write_master_key(AppState& state, const std::string& password, DataKey data_key) {
    std::uint8_t salt[16];
    fill_random(salt);
    auto kek = derive_key_encryption_key(password, salt);
    if (!kek) return std::unexpected(kek.error());
    auto verifier = create_password_hash(password);
    if (!verifier) return std::unexpected(verifier.error());
    auto wrapped = encrypt_data_key(data_key, *kek);
    if (!wrapped) return std::unexpected(wrapped.error());

    if (auto saved = state.db->save_master_key({base64_encode(salt), std::move(*verifier), std::move(*wrapped)}); !saved)
        return saved;
    state.lock_state.set(std::move(data_key));
    return {};
}

// A fresh record for `password` with a new data key.
Status write_new_master_key(AppState& state, const std::string& password) {
    DataKey data_key;
    fill_random(std::span(data_key.data(), data_key.size()));
    return write_master_key(state, password, std::move(data_key));
}

// Why a record can never unlock, whatever the password: checked from its
// shape alone, before any key is derived.
std::optional<AppError> record_damage(const MasterKeyRecord& record) {
    if (auto problem = verifier_problem(record.verifier)) return AppError::master_key_damaged("验证串: " + *problem);
    auto salt = base64_decode(record.salt);
    if (!salt) return AppError::master_key_damaged("盐: " + salt.error());
    if (salt->size() < 8) return AppError::master_key_damaged("盐: salt is too short");
    auto wrapped = base64_decode(record.encrypted_data_key);
    if (!wrapped) return AppError::master_key_damaged("数据密钥: " + wrapped.error());
    // 12 nonce + 44 ciphertext (the Base64 text of 32 bytes) + 16 tag: no
    // other length can ever unwrap to a 32-byte key.
    if (wrapped->size() != 72)
        return AppError::master_key_damaged("数据密钥: 长度为 " + std::to_string(wrapped->size()) + " 字节，应为 72");
    return std::nullopt;
}

// Proves `password` against an undamaged record and unwraps its data key.
Result<DataKey> open_record(const MasterKeyRecord& record, const std::string& password) {
    auto verified = verify_password(password, record.verifier);
    if (!verified) return std::unexpected(verified.error());
    if (!*verified) return std::unexpected(AppError::master_password_wrong());
    auto salt = base64_decode(record.salt);
    if (!salt) return std::unexpected(AppError::crypto(salt.error()));
    auto kek = derive_key_encryption_key(password, *salt);
    if (!kek) return std::unexpected(kek.error());
    auto data_key = decrypt_data_key(record.encrypted_data_key, *kek);
    // The password is proven, so a key that does not unwrap is a damaged record.
    if (!data_key) return std::unexpected(AppError::master_key_damaged("数据密钥: " + data_key.error().detail()));
    return data_key;
}

}  // namespace

Status setup_master_password(AppState& state, const std::string& password) {
    auto exists = state.db->has_master_key();
    if (!exists) return std::unexpected(exists.error());
    // Replacing an existing password needs the current one to have been proven.
    if (*exists) {
        if (auto open = state.lock_state.require_unlocked(); !open) return open;
    }
    return write_new_master_key(state, password);
}

Status unlock(AppState& state, const std::string& password) {
    auto record = state.db->get_master_key();
    if (!record) return std::unexpected(record.error());
    if (auto damage = record_damage(*record)) return std::unexpected(*damage);
    auto data_key = open_record(*record, password);
    if (!data_key) return std::unexpected(data_key.error());
    state.lock_state.set(std::move(*data_key));
    return {};
}

Status reset_damaged_master_password(AppState& state, const std::string& password,
                                     const std::optional<std::string>& current) {
    auto record = state.db->get_master_key();
    bool damaged = !record && record.error().kind() == AppError::Kind::MasterKeyDamaged;
    if (!record && !damaged) return std::unexpected(record.error());
    if (record) {
        damaged = record_damage(*record).has_value();
        // A whole-looking record counts as damaged only when the caller proves
        // the password and the key still does not unwrap.
        if (!damaged && current) {
            auto opened = open_record(*record, *current);
            damaged = !opened && opened.error().kind() == AppError::Kind::MasterKeyDamaged;
        }
    }
    if (!damaged) return std::unexpected(AppError::master_key_intact());
    return write_new_master_key(state, password);
}

Status change_master_password(AppState& state, const std::string& current, const std::string& password) {
    // Refused before the Argon2id work that proving `current` costs.
    if (code_points(password) < kMinPasswordChars) return std::unexpected(AppError::password_too_short());
    auto record = state.db->get_master_key();
    if (!record) return std::unexpected(record.error());
    if (auto damage = record_damage(*record)) return std::unexpected(*damage);
    auto data_key = open_record(*record, current);
    if (!data_key) return std::unexpected(data_key.error());
    return write_master_key(state, password, std::move(*data_key));
}

void lock(AppState& state) {
    release_files(state);
    state.lock_state.clear();
}

bool is_unlocked(const AppState& state) { return state.lock_state.is_unlocked(); }

Status wipe_all_data(AppState& state, const std::function<void()>& step) {
    const auto reached = [&step] {
        if (step) step();
    };
    const Backups backups(state.data_dir);
    if (auto taken = backups.take_for_wipe(); !taken) return taken;
    reached();
    if (auto wiped = state.db->wipe_all(); !wiped) {
        // Should this fail too, the next start puts them back.
        (void)backups.return_from_wipe();
        return wiped;
    }
    reached();
    state.thumbnails.clear();
    state.private_copies.remove_all();
    state.lock_state.clear();
    // The rows are gone for good from here on; what follows only clears the
    // traces the files still hold. Bytes of files a cut-off wipe leaves are
    // removed at the next start, which finds no rows.
    Status removed = backups.remove_taken(reached);
    if (const Status files = FileStore(state.data_dir).remove_all(); removed && !files) removed = files;
    reached();
    const Status scrubbed = state.db->scrub_files();
    reached();
    if (!removed) return removed;
    return scrubbed;
}

}  // namespace stowage
