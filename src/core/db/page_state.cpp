/*
 * Loads and stores the page's remembered key/value pairs, each call holding the database lock for
 * its one statement.
 */
#include "core/db/database.hpp"

namespace stowage {

Result<PageState> Database::get_page_state() const {
    auto [guard, db] = lock();
    PageState state;
    auto ok = sql::each_row(db, "SELECT key, value FROM page_state ORDER BY key", [&state](const sql::Statement& s) {
        auto& [key, value] = state.entries.emplace_back();
        return s.read_all(key, value);
    });
    if (!ok) return std::unexpected(ok.error());
    return state;
}

Status Database::set_page_state(const std::string& key, const std::string& value) const {
    auto [guard, db] = lock();
    // Key is the table's primary key, so a repeat key overwrites its value.
    return sql::execute(db, "INSERT OR REPLACE INTO page_state (key, value) VALUES (?1, ?2)", key, value);
}

}  // namespace stowage
