/*
 * Checks a snapshot before a restore and tells whether a database file is damaged. check_snapshot
 * opens the file read-only without following links, runs an integrity check, compares the schema
 * version, upgrades an older snapshot in an in-memory copy, then probes the tables a restore reads
 * and reads every item. It stops at the first failure with a backup error. is_damaged_file runs a
 * quick check and falls back to SQLite's error code when that check cannot run.
 */
#include "core/files/snapshot_check.hpp"

#include <sys/stat.h>

#include "core/db/database.hpp"
#include "core/db/migrations.hpp"

namespace stowage {

namespace {

// What a restore reads from a snapshot besides the items, which the list's own
// query names.
constexpr const char* kOtherTables =
    "SELECT id, auto_lock_minutes, default_category, currency_symbol FROM settings LIMIT 0;"
    "SELECT id, salt, verifier, encrypted_data_key FROM master_key LIMIT 0;"
    "SELECT id, sha256, media_type, size, width, height, kind, caption, name, added_at FROM stored_files LIMIT 0;"
    "SELECT item_id, file_id, position, is_main FROM item_files LIMIT 0;";

AppError unfit(const std::string& why) { return AppError::backup("不能恢复: " + why); }

// Every path returns a value: nothing when the file is sound, otherwise up to five reported
// problems joined by "; ". A text that cannot be read ends the row loop and is reported the same
// way.
Result<std::optional<std::string>> integrity_problems(sqlite3* db) {
    std::string found;
    auto read = sql::each_row(db, "PRAGMA integrity_check(5)", [&found](const sql::Statement& row) -> Status {
        auto line = row.text(0);
        if (!line) return std::unexpected(line.error());
        if (*line == "ok") return {};
        if (!found.empty()) found += "; ";
        found += *line;
        return {};
    });
    if (!read) return read.error().detail();  // the check running into damage is its finding
    if (found.empty()) return std::nullopt;
    return found;
}

// A snapshot of an earlier release, upgraded in memory as a restore upgrades
// it, so that what is checked is what would be copied.
Result<sql::Connection> upgraded_in_memory(sqlite3* snapshot) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE, nullptr);
    sql::Connection memory(raw);
    if (rc != SQLITE_OK) return std::unexpected(sql::error_of(raw));
    sqlite3_backup* copy = sqlite3_backup_init(raw, "main", snapshot, "main");
    if (!copy) return std::unexpected(sql::error_of(raw));
    // A step of -1 copies all pages at once; its result is left unchecked because
    // sqlite3_backup_finish reports the same error.
    sqlite3_backup_step(copy, -1);
    if (sqlite3_backup_finish(copy) != SQLITE_OK) return std::unexpected(sql::error_of(raw));
    // The migrations run on the memory copy, so the snapshot file, opened read-only, is never
    // changed.
    if (auto ok = migrate(raw); !ok) return std::unexpected(ok.error());
    return memory;
}

}  // namespace

Status check_snapshot(const std::filesystem::path& file) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
    sql::Connection conn(raw);
    if (rc != SQLITE_OK) return std::unexpected(unfit("无法打开: " + sql::error_of(raw).detail()));

    auto problems = integrity_problems(raw);
    if (!problems) return std::unexpected(unfit(problems.error().detail()));
    if (const auto& found = *problems) return std::unexpected(unfit("文件已损坏: " + *found));
    auto version = schema_version(raw);
    if (!version) return std::unexpected(unfit(version.error().detail()));
    // Said as the restore itself says it.
    if (*version > kSchemaVersion) return std::unexpected(AppError::backup("备份" + newer_version_text(*version)));
    sql::Connection upgraded;
    if (*version < kSchemaVersion) {
        auto memory = upgraded_in_memory(raw);
        if (!memory) return std::unexpected(unfit("无法升级: " + memory.error().detail()));
        upgraded = std::move(*memory);
    }
    // Without an upgrade, `upgraded` stays empty and the snapshot's own connection is checked.
    sqlite3* checked = upgraded ? upgraded.get() : raw;
    // Each LIMIT 0 query returns no rows, but it fails when a table or column is missing. A
    // snapshot whose settings lack currency_symbol, for instance, is refused here.
    if (auto ok = sql::exec(checked, kOtherTables); !ok) return std::unexpected(unfit("不是本程序的数据: " + ok.error().detail()));
    if (auto ok = read_every_item(checked); !ok) return std::unexpected(unfit(ok.error().detail()));
    return {};
}

bool is_damaged_file(const std::filesystem::path& file) {
    struct stat st{};
    // An empty file is a new database to SQLite, and a link or a device is not ours to judge.
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return false;
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
    sql::Connection conn(raw);
    if (rc != SQLITE_OK) return false;
    auto stmt = sql::Statement::prepare(raw, "PRAGMA quick_check(1)");
    bool damaged = false;
    if (stmt) {
        auto read = stmt->each_row([&damaged](const sql::Statement& row) -> Status {
            auto line = row.text(0);
            // A line that cannot be read counts as damage, like any answer other than "ok".
            // quick_check(1) stops at the first problem.
            damaged = damaged || !line || *line != "ok";
            return {};
        });
        if (read) return damaged;
    }
    // The check could not run, so the primary code (the low byte of the extended code) decides.
    // Only corruption or not-a-database counts as damage; a busy file gives false.
    const int primary = sqlite3_extended_errcode(raw) & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

}  // namespace stowage
