#include "core/files/snapshot_check.hpp"

#include "core/db/database.hpp"

namespace stowage {

namespace {

// What a restore reads from a snapshot besides the items, which the list's own
// query names.
constexpr const char* kOtherTables =
    "SELECT id, auto_lock_minutes, default_category, currency_symbol FROM settings LIMIT 0;"
    "SELECT id, salt, verifier, encrypted_data_key FROM master_key LIMIT 0;";

AppError unfit(const std::string& why) { return AppError::backup("不能恢复: " + why); }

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

}  // namespace

Status check_snapshot(const std::filesystem::path& file) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
    sql::Connection conn(raw);
    if (rc != SQLITE_OK) return std::unexpected(unfit("无法打开: " + sql::error_of(raw).detail()));

    auto problems = integrity_problems(raw);
    if (!problems) return std::unexpected(unfit(problems.error().detail()));
    if (*problems) return std::unexpected(unfit("文件已损坏: " + **problems));
    if (auto ok = sql::exec(raw, kOtherTables); !ok) return std::unexpected(unfit("不是本程序的数据: " + ok.error().detail()));
    if (auto ok = read_every_item(raw); !ok) return std::unexpected(unfit(ok.error().detail()));
    return {};
}

}  // namespace stowage
