#include "core/db/migrations.hpp"

#include "core/db/schema.hpp"
#include "core/db/transaction.hpp"

namespace stowage {

Result<int> schema_version(sqlite3* db) {
    auto version = sql::scalar<std::int64_t>(db, "PRAGMA user_version");
    if (!version) return std::unexpected(version.error());
    return static_cast<int>(*version);
}

std::string newer_version_text(int version) {
    return "来自更新的版本（文件为第 " + std::to_string(version) + " 版，本程序只认识到第 " +
           std::to_string(kSchemaVersion) + " 版）";
}

Status migrate(sqlite3* db, std::span<const Migration> steps) {
    const int latest = steps.empty() ? 0 : steps.back().version;
    auto txn = sql::Transaction::begin(db);
    if (!txn) return std::unexpected(txn.error());
    // Read inside the transaction, so that no other process can move the file on in between.
    auto version = schema_version(db);
    if (!version) return std::unexpected(version.error());
    if (*version > latest) return std::unexpected(AppError::database(newer_file_reason(*version)));
    if (auto ok = sql::exec(db, kSchemaBatch); !ok) return ok;
    for (const Migration& step : steps) {
        if (step.version <= *version) continue;
        if (auto ok = sql::exec(db, step.sql); !ok) return ok;
        // A step that forgot to say what it made would run again at every open.
        auto now = schema_version(db);
        if (!now) return std::unexpected(now.error());
        if (*now != step.version)
            return std::unexpected(AppError::database("第 " + std::to_string(step.version) + " 步没有记下版本"));
    }
    return txn->commit();
}

}  // namespace stowage
