#pragma once
// Thin owners over SQLite's C interface: a statement is prepared from fixed SQL
// text, bound by number, stepped, and finalised by its owner.

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/errors.hpp"

namespace stowage::sql {

struct CloseConnection {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, CloseConnection>;

struct FinalizeStatement {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

// How a refused change begins its text, before SQLite's own words.
inline constexpr std::string_view kReadOnlyRefusal = "数据库为只读，更改未保存";
inline constexpr std::string_view kDiskFullRefusal = "磁盘已满，更改未保存";

AppError error_of(sqlite3* db);

// The "file:" URI of a path, for opening with SQLITE_OPEN_URI: every byte but
// letters, digits and "/._-~" escaped, so nothing in a name can read as a
// query or a fragment. Parameters ("?mode=ro") follow it.
std::string file_uri(std::string_view path);
// Runs a batch of statements in text order, stopping at the first failure.
Status exec(sqlite3* db, const char* sql);

enum class Step { Row, Done };

class Statement {
public:
    static Result<Statement> prepare(sqlite3* db, std::string_view sql);
    // Prepared with `args` bound to ?1, ?2, ... The texts must outlive the statement.
    template <typename... Args>
    static Result<Statement> prepare(sqlite3* db, std::string_view sql, const Args&... args) {
        auto stmt = prepare(db, sql);
        if (!stmt) return stmt;
        if (auto ok = stmt->bind_all(args...); !ok) return std::unexpected(ok.error());
        return stmt;
    }

    Status bind(int index, std::string_view text);
    Status bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    Status bind(int index, std::int32_t value);
    Status bind(int index, double value);
    Status bind(int index, const std::optional<double>& value);  // NULL when unknown
    // Binds the arguments to ?1, ?2, ... in order, stopping at the first failure.
    template <typename... Args>
    Status bind_all(const Args&... args) {
        int index = 0;
        Status ok;
        ((ok = ok ? bind(++index, args) : ok), ...);
        return ok;
    }
    Result<Step> step();
    // Makes the statement ready to step again; bindings are kept until rebound.
    void reset() { sqlite3_reset(stmt_.get()); }
    // Steps again from the start with new arguments.
    template <typename... Args>
    Result<Step> rerun(const Args&... args) {
        reset();
        if (auto ok = bind_all(args...); !ok) return std::unexpected(ok.error());
        return step();
    }

    // Steps through every row, handing each to `read` (a Status-returning
    // callable taking the statement); stops at the first failure.
    template <typename Read>
    Status each_row(Read&& read) {
        for (;;) {
            auto step = this->step();
            if (!step) return std::unexpected(step.error());
            if (*step == Step::Done) return {};
            if (Status ok = read(std::as_const(*this)); !ok) return ok;
        }
    }

    // Typed column readers; a stored value of another type, invalid UTF-8 or an
    // integer out of range is a Database error naming the column. Reading into
    // an existing string reuses its capacity.
    Status read(int column, std::string& out) const;
    Status read(int column, std::int32_t& out) const;
    Status read(int column, std::int64_t& out) const;
    Status read(int column, double& out) const;  // REAL, or INTEGER converted
    Status read(int column, std::optional<double>& out) const;  // the same, or NULL

    // Reads columns 0, 1, ... into `out` in order, stopping at the first failure.
    template <typename... Out>
    Status read_all(Out&... out) const {
        int column = 0;
        Status ok;
        ((ok = ok ? read(column++, out) : ok), ...);
        return ok;
    }

    template <typename T>
    Result<T> get(int column) const {
        T value{};
        if (auto ok = read(column, value); !ok) return std::unexpected(ok.error());
        return value;
    }
    Result<std::string> text(int column) const { return get<std::string>(column); }
    Result<std::int64_t> i64(int column) const { return get<std::int64_t>(column); }

    // For readers that take columns straight from SQLite.
    sqlite3_stmt* handle() const { return stmt_.get(); }

private:
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    Status check_bind(int rc);
    AppError column_error(int column, std::string_view problem) const;

    sqlite3* db_;
    std::unique_ptr<sqlite3_stmt, FinalizeStatement> stmt_;
};

// Fixed SQL run once with its arguments, for the statements that return no rows.
template <typename... Args>
Status execute(sqlite3* db, std::string_view sql, const Args&... args) {
    auto stmt = Statement::prepare(db, sql, args...);
    if (!stmt) return std::unexpected(stmt.error());
    if (auto step = stmt->step(); !step) return std::unexpected(step.error());
    return {};
}

// What `read` (returning a Result) makes of the first row; nullopt for no row.
template <typename Read, typename... Args>
auto first_row(sqlite3* db, std::string_view sql, Read&& read, const Args&... args)
    -> Result<std::optional<typename std::invoke_result_t<Read, const Statement&>::value_type>> {
    auto stmt = Statement::prepare(db, sql, args...);
    if (!stmt) return std::unexpected(stmt.error());
    auto step = stmt->step();
    if (!step) return std::unexpected(step.error());
    if (*step == Step::Done) return std::nullopt;
    auto value = read(std::as_const(*stmt));
    if (!value) return std::unexpected(value.error());
    return std::move(*value);
}

// The first column of the one row a query yields.
template <typename T, typename... Args>
Result<T> scalar(sqlite3* db, std::string_view sql, const Args&... args) {
    auto row = first_row(db, sql, [](const Statement& s) { return s.get<T>(0); }, args...);
    if (!row) return std::unexpected(row.error());
    std::optional<T>& value = *row;
    if (!value) return std::unexpected(AppError::database("查询没有返回任何行"));
    return *value;
}

// Every row of a query, each handed to `read` as Statement::each_row does.
template <typename Read, typename... Args>
Status each_row(sqlite3* db, std::string_view sql, Read&& read, const Args&... args) {
    auto stmt = Statement::prepare(db, sql, args...);
    if (!stmt) return std::unexpected(stmt.error());
    return stmt->each_row(std::forward<Read>(read));
}

}  // namespace stowage::sql
