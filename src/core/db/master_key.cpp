/*
 * Keeps the master key record in row 1 of the master_key table: saving replaces that row, and
 * reading tells a missing row, an unreadable one and a failing statement apart, while the presence
 * check just counts rows.
 */
#include "core/db/database.hpp"

namespace stowage {

Result<bool> Database::has_master_key() const {
    auto [guard, db] = lock();
    auto count = sql::scalar<std::int64_t>(db, "SELECT COUNT(*) FROM master_key");
    if (!count) return std::unexpected(count.error());
    // Counts every row in the table, whatever its id.
    return *count > 0;
}

Result<MasterKeyRecord> Database::get_master_key() const {
    auto [guard, db] = lock();
    // A statement that fails says nothing about the record (the file may be
    // busy or damaged elsewhere): it is the database error it is.
    auto record = sql::first_row(
        db, "SELECT salt, verifier, encrypted_data_key FROM master_key WHERE id = 1",
        [](const sql::Statement& s) -> Result<MasterKeyRecord> {
            MasterKeyRecord record;
            if (auto ok = s.read_all(record.salt, record.verifier, record.encrypted_data_key); !ok)
                return std::unexpected(AppError::master_key_damaged(ok.error().detail()));
            return record;
        });
    if (!record) return std::unexpected(record.error());
    auto& stored = *record;
    // No row with id 1 means no master password was ever set.
    if (!stored) return std::unexpected(AppError::master_password_not_set());
    return std::move(*stored);
}

Status Database::save_master_key(const MasterKeyRecord& record) const {
    auto [guard, db] = lock();
    // OR REPLACE on the fixed id 1 overwrites the one record instead of adding a second.
    return sql::execute(db, "INSERT OR REPLACE INTO master_key (id, salt, verifier, encrypted_data_key) VALUES (1, ?1, ?2, ?3)",
                        record.salt, record.verifier, record.encrypted_data_key);
}

}  // namespace stowage
