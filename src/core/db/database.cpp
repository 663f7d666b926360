#include "core/db/database.hpp"

#include <cstring>

#include "core/db/schema.hpp"

namespace stowage {

Result<std::unique_ptr<Database>> Database::open(const std::string& path) {
    // SQLite takes a C string: a path with a NUL byte would silently name another file.
    if (path.find('\0') != std::string::npos)
        return std::unexpected(AppError::database("路径中含有 NUL 字节"));

    sqlite3* raw = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    sql::Connection conn(raw);
    if (rc != SQLITE_OK) return std::unexpected(sql::error_of(raw));
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, 5000);

    if (auto ok = sql::exec(raw, "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;"); !ok)
        return std::unexpected(ok.error());

    std::unique_ptr<Database> db(new Database(std::move(conn)));
    {
        auto [guard, c] = db->lock();
        if (auto ok = sql::exec(c, kSchemaBatch); !ok) return std::unexpected(ok.error());
        (void)sql::exec(c, kListOrderIndex);
        if (auto ok = sql::exec(c, kPageCacheSize); !ok) return std::unexpected(ok.error());
    }
    return db;
}

}  // namespace stowage
