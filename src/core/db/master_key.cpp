#include "core/db/database.hpp"

namespace stowage {

Result<bool> Database::has_master_key() const {
    auto [guard, db] = lock();
    auto stmt = sql::Statement::prepare(db, "SELECT COUNT(*) FROM master_key");
    if (!stmt) return std::unexpected(stmt.error());
    auto step = stmt->step();
    if (!step) return std::unexpected(step.error());
    if (*step == sql::Step::Done) return std::unexpected(AppError::database("查询没有返回任何行"));
    auto count = stmt->i64(0);
    if (!count) return std::unexpected(count.error());
    return *count > 0;
}

Result<MasterKeyRecord> Database::get_master_key() const {
    auto [guard, db] = lock();
    // A statement that fails says nothing about the record (the file may be
    // busy or damaged elsewhere): it is the database error it is.
    auto stmt = sql::Statement::prepare(db, "SELECT salt, verifier, encrypted_data_key FROM master_key WHERE id = 1");
    if (!stmt) return std::unexpected(stmt.error());
    auto step = stmt->step();
    if (!step) return std::unexpected(step.error());
    if (*step == sql::Step::Done) return std::unexpected(AppError::master_password_not_set());
    MasterKeyRecord record;
    for (auto [column, field] : {std::pair{0, &record.salt}, {1, &record.verifier}, {2, &record.encrypted_data_key}})
        if (auto ok = stmt->read(column, *field); !ok)
            return std::unexpected(AppError::master_key_damaged(ok.error().detail()));
    return record;
}

Status Database::save_master_key(const MasterKeyRecord& record) const {
    auto [guard, db] = lock();
    auto stmt = sql::Statement::prepare(
        db, "INSERT OR REPLACE INTO master_key (id, salt, verifier, encrypted_data_key) VALUES (1, ?1, ?2, ?3)");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto ok = stmt->bind_all(record.salt, record.verifier, record.encrypted_data_key); !ok) return ok;
    if (auto step = stmt->step(); !step) return std::unexpected(step.error());
    return {};
}

}  // namespace stowage
