// Whole-database operations behind import and backups.

#include <cctype>

#include "core/db/database.hpp"
#include "core/db/item_columns.hpp"
#include "core/db/transaction.hpp"
#include "core/ids.hpp"

namespace stowage {

namespace {

// A read-only URI for ATTACH: read-only so that restoring never writes to the
// snapshot, and a URI because a bare name that does not exist would be created.
std::string read_only_uri(std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '~') {
            uri.push_back(static_cast<char>(c));
        } else {
            uri.push_back('%');
            uri.push_back(hex[c >> 4]);
            uri.push_back(hex[c & 0xF]);
        }
    }
    return uri + "?mode=ro";
}

std::string copy_snapshot() {
    return std::string("DELETE FROM main.items;") + kCopySnapshotItems +
           "DELETE FROM main.settings;"
           "INSERT INTO main.settings (id,auto_lock_minutes,default_category,currency_symbol) "
           "SELECT id,auto_lock_minutes,default_category,currency_symbol FROM snapshot.settings;";
}

}  // namespace

Result<ImportSummary> Database::import_items(const std::vector<Item>& items) const {
    auto [guard, db] = lock();
    auto txn = sql::Transaction::begin(db);
    if (!txn) return std::unexpected(txn.error());
    auto find = sql::Statement::prepare(db, "SELECT updated_at FROM items WHERE id = ?1");
    if (!find) return std::unexpected(find.error());
    auto insert = sql::Statement::prepare(db, kInsertItem);
    if (!insert) return std::unexpected(insert.error());
    auto replace = sql::Statement::prepare(db, kReplaceItem);
    if (!replace) return std::unexpected(replace.error());

    ImportSummary summary;
    for (const Item& item : items) {
        auto found = find->rerun(item.id);
        if (!found) return std::unexpected(found.error());

        sql::Statement* write = &*insert;
        if (*found == sql::Step::Row) {
            // A stored time that does not read as one (written by other means)
            // counts as older than any the file brings.
            const auto stored = find->text(0);
            const auto stored_at = stored ? parse_rfc3339(*stored) : std::nullopt;
            if (stored_at && *parse_rfc3339(item.updated_at) <= *stored_at) {
                ++summary.unchanged;
                continue;
            }
            write = &*replace;
            ++summary.updated;
        } else {
            ++summary.added;
        }
        auto written = with_item_columns(item, [write](const auto&... column) { return write->rerun(column...); });
        if (!written) return std::unexpected(written.error());
    }
    find->reset();
    if (auto ok = txn->commit(); !ok) return std::unexpected(ok.error());
    return summary;
}

Status Database::snapshot_into(const std::string& path) const {
    auto [guard, db] = lock();
    return sql::execute(db, "VACUUM INTO ?1", path);
}

Status Database::restore_from(const std::string& path) const {
    auto [guard, db] = lock();
    if (auto attached = sql::execute(db, "ATTACH DATABASE ?1 AS snapshot", read_only_uri(path)); !attached)
        return attached;
    const Status restored = sql::exec_in_transaction(db, copy_snapshot().c_str());
    sql::exec(db, "DETACH DATABASE snapshot");
    return restored;
}

}  // namespace stowage
