#pragma once
// One write transaction on a connection: rolled back unless committed, so an
// early return on any error leaves the database as it was.

#include <utility>

#include "core/db/sqlite.hpp"

namespace stowage::sql {

class Transaction {
public:
    // IMMEDIATE: the write lock is taken up front, so a busy database fails
    // here and not half-way through.
    static Result<Transaction> begin(sqlite3* db) {
        if (auto ok = exec(db, "BEGIN IMMEDIATE"); !ok) return std::unexpected(ok.error());
        return Transaction(db);
    }
    Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction() {
        if (db_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }

    Status commit() {
        auto ok = exec(db_, "COMMIT");
        if (ok) db_ = nullptr;
        return ok;
    }

private:
    explicit Transaction(sqlite3* db) : db_(db) {}
    sqlite3* db_;
};

// A batch of statements applied whole or not at all.
inline Status exec_in_transaction(sqlite3* db, const char* sql) {
    auto txn = Transaction::begin(db);
    if (!txn) return std::unexpected(txn.error());
    if (auto ok = exec(db, sql); !ok) return ok;
    return txn->commit();
}

}  // namespace stowage::sql
