/*
 * Implements the statement owner and its helpers: escaping a path into a URI, turning SQLite
 * failures into database errors, binding by index, and reading columns with strict type checks.
 * Each failure is taken from the connection's last error through error_of, so it must be read
 * right after the call that failed, before another call on that connection replaces it. The column
 * readers check SQLite's stored type before converting. A value stored under another type is
 * reported with the column's number and name rather than coerced. The narrower readers (int32,
 * optional double) check what they must and then defer to the wider ones.
 */
#include "core/db/sqlite.hpp"

#include <limits>

#include "core/hex.hpp"
#include "core/utf8.hpp"

namespace stowage::sql {

namespace {

const char* type_name(int type) {
    switch (type) {
        case SQLITE_INTEGER: return "INTEGER";
        case SQLITE_FLOAT: return "REAL";
        case SQLITE_TEXT: return "TEXT";
        case SQLITE_BLOB: return "BLOB";
        default: return "NULL";
    }
}

// SQLite's message, led by what it means for the user where SQLite's words
// would not tell them: a change refused by a read-only file or a full disk.
AppError database_error(int code, std::string message) {
    // Extended codes keep the primary code in their low byte, so every SQLITE_READONLY_* and
    // SQLITE_FULL variant gets the same lead text. SQLITE_IOERR_DATA masks to SQLITE_IOERR and
    // keeps SQLite's words alone.
    switch (code & 0xff) {
        case SQLITE_READONLY: return AppError::database(std::string(kReadOnlyRefusal) + " (" + message + ")");
        case SQLITE_FULL: return AppError::database(std::string(kDiskFullRefusal) + " (" + message + ")");
        default: return AppError::database(std::move(message));
    }
}

}  // namespace

std::string file_uri(std::string_view path) {
    std::string uri = "file:";
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        // Only unreserved URI characters pass through. Every other byte, including each byte of a
        // multibyte UTF-8 character, becomes '%' followed by append_hex's digits, so '?' or '#' in
        // a file name cannot start a query or fragment.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '.' || c == '_' || c == '-' || c == '~';
        if (plain) {
            uri += ch;
        } else {
            uri += '%';
            append_hex(uri, c);
        }
    }
    return uri;
}

AppError error_of(sqlite3* db) {
    // A null handle has no message to read. SQLite leaves the handle null from open only when it
    // cannot allocate one.
    if (!db) return AppError::database("out of memory");
    return database_error(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
}

Status exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc == SQLITE_OK) return {};
    // sqlite3_exec's own message is used first. It is allocated by SQLite and must be released
    // with sqlite3_free, which accepts null.
    std::string text = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return std::unexpected(database_error(rc, std::move(text)));
}

Result<Statement> Statement::prepare(sqlite3* db, std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        // prepare_v2 may leave stmt null on failure, and finalising null does nothing, so this
        // call is harmless either way.
        sqlite3_finalize(stmt);
        return std::unexpected(error_of(db));
    }
    return Statement(db, stmt);
}

// A bind to an index the SQL lacks, or on a statement in use, is reported through the connection's
// last error.
Status Statement::check_bind(int rc) {
    if (rc == SQLITE_OK) return {};
    return std::unexpected(error_of(db_));
}

Status Statement::bind(int index, std::string_view text) {
    // SQLITE_STATIC: every caller keeps the text alive until the statement is done.
    return check_bind(sqlite3_bind_text64(stmt_.get(), index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8));
}

Status Statement::bind(int index, std::int32_t value) { return check_bind(sqlite3_bind_int(stmt_.get(), index, value)); }

Status Statement::bind(int index, double value) { return check_bind(sqlite3_bind_double(stmt_.get(), index, value)); }

Status Statement::bind(int index, const std::optional<double>& value) {
    if (!value) return check_bind(sqlite3_bind_null(stmt_.get(), index));
    return bind(index, *value);
}

Result<Step> Statement::step() {
    // Anything but ROW or DONE is an error, including SQLITE_BUSY and a page that fails its tag.
    switch (sqlite3_step(stmt_.get())) {
        case SQLITE_ROW: return Step::Row;
        case SQLITE_DONE: return Step::Done;
        default: return std::unexpected(error_of(db_));
    }
}

AppError Statement::column_error(int column, std::string_view problem) const {
    const char* name = sqlite3_column_name(stmt_.get(), column);
    // The column number is the 0-based index used by read. "?" stands in when SQLite can give no
    // name.
    return AppError::database("第 " + std::to_string(column) + " 列 (" + (name ? name : "?") + ") " + std::string(problem));
}

Status Statement::read(int column, std::string& out) const {
    const int type = sqlite3_column_type(stmt_.get(), column);
    // SQLite would convert an INTEGER to text on request. Refusing it here keeps a wrongly typed
    // stored value from passing unnoticed.
    if (type != SQLITE_TEXT) return std::unexpected(column_error(column, std::string("类型不符: 需要 TEXT，实际为 ") + type_name(type)));
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), column));
    // The length comes from column_bytes, taken after column_text as SQLite requires, so embedded
    // NUL bytes are kept.
    const std::string_view value(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), column)));
    if (auto bad = utf8_error(value)) return std::unexpected(column_error(column, "不是有效的 UTF-8: " + *bad));
    out.assign(value);
    return {};
}

Status Statement::read(int column, std::int64_t& out) const {
    const int type = sqlite3_column_type(stmt_.get(), column);
    if (type != SQLITE_INTEGER) return std::unexpected(column_error(column, std::string("类型不符: 需要 INTEGER，实际为 ") + type_name(type)));
    out = sqlite3_column_int64(stmt_.get(), column);
    return {};
}

Status Statement::read(int column, std::int32_t& out) const {
    std::int64_t wide = 0;
    if (auto ok = read(column, wide); !ok) return ok;
    // For example, a stored 3000000000 is above 2147483647 and is reported with the column,
    // instead of wrapping to a negative value.
    if (wide < std::numeric_limits<std::int32_t>::min() || wide > std::numeric_limits<std::int32_t>::max())
        return std::unexpected(column_error(column, "超出 32 位整数范围: " + std::to_string(wide)));
    out = static_cast<std::int32_t>(wide);
    return {};
}

Status Statement::read(int column, double& out) const {
    const int type = sqlite3_column_type(stmt_.get(), column);
    if (type == SQLITE_FLOAT) out = sqlite3_column_double(stmt_.get(), column);
    else if (type == SQLITE_INTEGER) out = static_cast<double>(sqlite3_column_int64(stmt_.get(), column));
    else return std::unexpected(column_error(column, std::string("类型不符: 需要 REAL，实际为 ") + type_name(type)));
    return {};
}

Status Statement::read(int column, std::optional<double>& out) const {
    // NULL must be checked first, because the plain double reader refuses it as a type mismatch.
    if (sqlite3_column_type(stmt_.get(), column) == SQLITE_NULL) {
        out.reset();
        return {};
    }
    double value = 0;
    if (auto ok = read(column, value); !ok) return ok;
    out = value;
    return {};
}

}  // namespace stowage::sql
