#include "core/db/database.hpp"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>

#include "core/db/migrations.hpp"
#include "core/db/schema.hpp"
#include "core/db/set_aside.hpp"

namespace stowage {

namespace {

// What a failed step leaves to decide on: the error to report and SQLite's
// codes behind it.
struct OpenFailure {
    AppError error;
    int code;
    int system_errno;
    int newer_version = 0;  // the file's, when a newer release wrote it
};

OpenFailure failure_of(sqlite3* db, AppError error) {
    return {std::move(error), db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM, db ? sqlite3_system_errno(db) : 0};
}

using Opened = std::expected<sql::Connection, OpenFailure>;

Opened open_connection(const std::string& name, int flags) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
    sql::Connection conn(raw);
    if (rc != SQLITE_OK) return std::unexpected(failure_of(raw, sql::error_of(raw)));
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, static_cast<int>(kBusyTimeout.count()));
    return conn;
}

Opened open_writable(const std::string& path) {
    auto conn = open_connection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
    if (!conn) return conn;
    // SQLite quietly opens a file it may not write for reading only; going on
    // would wait out the busy timeout on locks it can never take.
    if (sqlite3_db_readonly(conn->get(), "main") == 1)
        return std::unexpected(OpenFailure{AppError::database("attempt to write a readonly database"), SQLITE_READONLY, 0});
    // A file from a newer release is only read: not even its journal mode is set.
    auto version = schema_version(conn->get());
    if (!version) return std::unexpected(failure_of(conn->get(), version.error()));
    if (*version > kSchemaVersion)
        return std::unexpected(OpenFailure{AppError::database(newer_file_reason(*version)), SQLITE_OK, 0, *version});
    if (auto ok = sql::exec(conn->get(), "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;"); !ok)
        return std::unexpected(failure_of(conn->get(), ok.error()));
    if (auto ok = migrate(conn->get()); !ok) return std::unexpected(failure_of(conn->get(), ok.error()));
    (void)sql::exec(conn->get(), kListOrderIndex);
    if (auto ok = sql::exec(conn->get(), kPageStateTable); !ok) return std::unexpected(failure_of(conn->get(), ok.error()));
    if (auto ok = sql::exec(conn->get(), kPageCacheSize); !ok) return std::unexpected(failure_of(conn->get(), ok.error()));
    return conn;
}

bool wal_holds_frames(const std::string& path) {
    struct stat st{};
    return ::stat((path + "-wal").c_str(), &st) == 0 && st.st_size > 0;
}

// An existing, intact database read without writing anything: not even the
// shared-memory file, which a folder that cannot be written cannot hold. The
// schema must be there already.
Opened open_read_only(const std::string& path) {
    const auto attempt = [](const std::string& uri) -> Opened {
        auto conn = open_connection(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
        if (!conn) return conn;
        if (auto ok = sql::exec(conn->get(), "PRAGMA foreign_keys=ON; SELECT id FROM master_key LIMIT 0; "
                                             "SELECT id FROM items LIMIT 0; SELECT id FROM settings LIMIT 0;");
            !ok)
            return std::unexpected(failure_of(conn->get(), ok.error()));
        if (auto ok = sql::exec(conn->get(), kPageCacheSize); !ok) return std::unexpected(failure_of(conn->get(), ok.error()));
        return conn;
    };
    // With no log frames to read, the file alone is the database: read it as
    // immutable, which needs no shared memory (without which every read of a
    // WAL database waits and retries). Otherwise the log must be read too.
    if (!wal_holds_frames(path)) return attempt(sql::file_uri(path) + "?mode=ro&immutable=1");
    return attempt(sql::file_uri(path) + "?mode=ro");
}

// Whether the file reads as sound through `uri`, checked without writing to it.
bool sound_through(const std::string& uri) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(uri.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    sql::Connection conn(raw);
    if (rc != SQLITE_OK) return false;
    // The full check: the quick one passes indexes that point into pages of another database.
    auto result = sql::scalar<std::string>(raw, "PRAGMA integrity_check(1)");
    return result && *result == "ok";
}

// A log beside the file that is not its own (left from a file copied over
// it, or put there from elsewhere) would write another database's pages into
// this one at the first open, for good. It is told by its effect: the file
// reads as sound alone and not with the log. A log that finds the file
// damaged either way is kept: it may hold what repairs it.
bool log_is_foreign(const std::string& path) {
    if (!wal_holds_frames(path)) return false;
    if (sound_through(sql::file_uri(path) + "?mode=ro")) return false;
    return sound_through(sql::file_uri(path) + "?mode=ro&immutable=1");
}

// Moves the log and its index aside; returns where the log went.
std::optional<std::string> set_log_aside(const std::string& path) {
    const auto aside = set_aside_name(path + "-wal", "foreign");
    std::error_code ec;
    std::filesystem::rename(path + "-wal", aside, ec);
    if (ec) return std::nullopt;
    std::filesystem::rename(path + "-shm", aside.string() + "-shm", ec);
    return aside.string();
}

// Why a database that failed to open for writing may still be read, if it may.
std::optional<std::string> read_only_cause(const OpenFailure& f) {
    const int primary = f.code & 0xff;
    if (primary == SQLITE_FULL || f.system_errno == ENOSPC) return std::string(kDiskFull);
    if (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM ||
        f.system_errno == EROFS || f.system_errno == EACCES || f.system_errno == EPERM)
        return std::string(kFolderNotWritable);
    return std::nullopt;
}

// For a file SQLite could open only for reading: which of the two it is.
std::string cause_from_folder(const std::string& path) {
    struct statvfs fs{};
    const auto dir = path.substr(0, path.rfind('/') + 1);
    if (::statvfs(dir.empty() ? "." : dir.c_str(), &fs) == 0 && fs.f_bavail == 0) return kDiskFull;
    return kFolderNotWritable;
}

bool is_nonempty_file(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

}  // namespace

void Database::set_busy_timeout(std::chrono::milliseconds wait) const {
    auto [guard, db] = lock();
    sqlite3_busy_timeout(db, static_cast<int>(wait.count()));
}

Result<std::unique_ptr<Database>> Database::open(const std::string& path) {
    // SQLite takes a C string: a path with a NUL byte would silently name another file.
    if (path.find('\0') != std::string::npos)
        return std::unexpected(AppError::database("路径中含有 NUL 字节"));

    // Checked before any connection that could write: the first one would
    // replay the log into the file.
    const std::optional<std::string> log_aside = log_is_foreign(path) ? set_log_aside(path) : std::nullopt;
    auto conn = open_writable(path);
    if (conn) {
        auto db = std::unique_ptr<Database>(new Database(std::move(*conn), path, std::nullopt));
        db->log_set_aside_ = log_aside;
        return db;
    }
    if (const int newer = conn.error().newer_version) {
        conn = Opened();  // closed before the file is opened again
        auto ro = open_read_only(path);
        if (!ro) return std::unexpected(ro.error().error);
        return std::unique_ptr<Database>(new Database(std::move(*ro), path, newer_file_reason(newer)));
    }

    auto cause = read_only_cause(conn.error());
    if (cause == kFolderNotWritable && (conn.error().code & 0xff) == SQLITE_READONLY) cause = cause_from_folder(path);
    if (cause && is_nonempty_file(path)) {
        if (auto ro = open_read_only(path))
            return std::unique_ptr<Database>(new Database(std::move(*ro), path, *cause));
    }
    // "disk I/O error" says nothing a user can act on.
    if (cause) return std::unexpected(AppError::database(*cause + " (" + sqlite3_errstr(conn.error().code) + ")"));
    return std::unexpected(conn.error().error);
}

Result<std::optional<std::string>> Database::quick_check() const {
    auto [guard, db] = lock();
    auto stmt = sql::Statement::prepare(db, "PRAGMA quick_check(5)");
    if (!stmt) return std::unexpected(stmt.error());
    std::string found;
    auto read = stmt->each_row([&found](const sql::Statement& row) -> Status {
        auto line = row.text(0);
        if (!line) return std::unexpected(line.error());
        if (*line == "ok") return {};
        if (!found.empty()) found += "; ";
        found += *line;
        return {};
    });
    if (!read) {
        // The check itself running into damage is its finding; a busy file is not.
        const int primary = sqlite3_extended_errcode(db) & 0xff;
        if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) return read.error().detail();
        return std::unexpected(read.error());
    }
    if (found.empty()) return std::nullopt;
    return found;
}

}  // namespace stowage
