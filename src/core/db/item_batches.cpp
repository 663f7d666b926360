// Changes to many items at once, each in one transaction: all of them or none.

#include "core/db/database.hpp"
#include "core/db/item_columns.hpp"
#include "core/db/transaction.hpp"
#include "core/ids.hpp"

namespace stowage {

namespace {

const char* update_sql(BulkField field) {
    switch (field) {
        case BulkField::Location: return "UPDATE items SET location=?1,updated_at=?2 WHERE id=?3";
        case BulkField::Category: return "UPDATE items SET category=?1,updated_at=?2 WHERE id=?3";
        case BulkField::Status: break;
    }
    return "UPDATE items SET status=?1,updated_at=?2 WHERE id=?3";
}

}  // namespace

Status Database::update_items(const UpdateItemsRequest& req) const {
    auto [guard, db] = lock();
    auto txn = sql::Transaction::begin(db);
    if (!txn) return std::unexpected(txn.error());
    auto update = sql::Statement::prepare(db, update_sql(req.field));
    if (!update) return std::unexpected(update.error());
    const std::string now = now_rfc3339_utc();
    for (const std::string& id : req.ids) {
        if (auto done = update->rerun(req.value, now, id); !done) return std::unexpected(done.error());
        if (sqlite3_changes(db) == 0) return std::unexpected(AppError::not_found(id));
    }
    update->reset();
    return txn->commit();
}

Result<std::vector<Item>> Database::delete_items(const std::vector<std::string>& ids) const {
    auto [guard, db] = lock();
    auto txn = sql::Transaction::begin(db);
    if (!txn) return std::unexpected(txn.error());
    auto find = sql::Statement::prepare(db, std::string(kSelectItems) + " WHERE id = ?1");
    if (!find) return std::unexpected(find.error());
    auto remove = sql::Statement::prepare(db, "DELETE FROM items WHERE id = ?1");
    if (!remove) return std::unexpected(remove.error());

    // Each row as it was, so that it can be put back whole.
    std::vector<Item> deleted;
    for (const std::string& id : ids) {
        auto found = find->rerun(id);
        if (!found) return std::unexpected(found.error());
        // An id that is gone already is no failure, as for a single delete.
        if (*found == sql::Step::Done) continue;
        Item& item = deleted.emplace_back();
        auto read = with_item_columns(item, [&find](auto&... column) { return find->read_all(column...); });
        if (!read) return std::unexpected(read.error());
        if (auto done = remove->rerun(id); !done) return std::unexpected(done.error());
    }
    find->reset();
    remove->reset();
    if (auto ok = txn->commit(); !ok) return std::unexpected(ok.error());
    return deleted;
}

Status Database::restore_items(const std::vector<Item>& items) const {
    auto [guard, db] = lock();
    auto txn = sql::Transaction::begin(db);
    if (!txn) return std::unexpected(txn.error());
    auto insert = sql::Statement::prepare(db, kInsertItem);
    if (!insert) return std::unexpected(insert.error());
    for (const Item& item : items) {
        // An id that is back already fails the whole call: nothing is overwritten.
        auto written = with_item_columns(item, [&insert](const auto&... column) { return insert->rerun(column...); });
        if (!written) return std::unexpected(written.error());
    }
    insert->reset();
    return txn->commit();
}

}  // namespace stowage
