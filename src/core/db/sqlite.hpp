#pragma once
// Thin owners over SQLite's C interface: a statement is prepared from fixed SQL
// text, bound by number, stepped, and finalised by its owner.

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/errors.hpp"

namespace stowage::sql {

struct CloseConnection {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, CloseConnection>;

struct FinalizeStatement {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

AppError error_of(sqlite3* db);
// Runs a batch of statements in text order, stopping at the first failure.
Status exec(sqlite3* db, const char* sql);

enum class Step { Row, Done };

class Statement {
public:
    static Result<Statement> prepare(sqlite3* db, std::string_view sql);

    Status bind(int index, std::string_view text);
    Status bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    Status bind(int index, std::int32_t value);
    Status bind(int index, double value);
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

    // Typed column readers; a stored value of another type, invalid UTF-8 or an
    // integer out of range is a Database error naming the column. Reading into
    // an existing string reuses its capacity.
    Status read(int column, std::string& out) const;
    Status read(int column, std::int32_t& out) const;
    Status read(int column, std::int64_t& out) const;
    Status read(int column, double& out) const;  // REAL, or INTEGER converted

    template <typename T>
    Result<T> get(int column) const {
        T value{};
        if (auto ok = read(column, value); !ok) return std::unexpected(ok.error());
        return value;
    }
    Result<std::string> text(int column) const { return get<std::string>(column); }
    Result<std::int32_t> i32(int column) const { return get<std::int32_t>(column); }
    Result<std::int64_t> i64(int column) const { return get<std::int64_t>(column); }
    Result<double> real(int column) const { return get<double>(column); }

    // For readers that take columns straight from SQLite.
    sqlite3_stmt* handle() const { return stmt_.get(); }

private:
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    Status check_bind(int rc);
    AppError column_error(int column, std::string_view problem) const;

    sqlite3* db_;
    std::unique_ptr<sqlite3_stmt, FinalizeStatement> stmt_;
};

}  // namespace stowage::sql
