// The spreadsheet import: rows that carry values, not whole records.

#include <algorithm>
#include <unordered_map>

#include "core/db/database.hpp"
#include "core/db/item_columns.hpp"
#include "core/db/transaction.hpp"
#include "core/ids.hpp"
#include "core/json_writer.hpp"

namespace stowage {

namespace {

// Everything the user gave an item, without what the program gave it: two
// items with equal keys are the same thing as far as a spreadsheet can tell.
std::string values_key(Item item) {
    item.id.clear();
    item.created_at.clear();
    item.updated_at.clear();
    std::string key;
    JsonWriter w(key);
    write_json(w, item);
    return key;
}

AppError refused(const ImportRow& row, std::string why) {
    return AppError::import("第 " + std::to_string(row.row) + " 行: " + std::move(why));
}

}  // namespace

Status Database::check_rows(const std::vector<ImportRow>& rows) {
    std::unordered_map<std::string_view, std::int64_t> seen;
    seen.reserve(rows.size());
    for (const ImportRow& row : rows) {
        if (!row.id) continue;
        if (!is_uuid_form(*row.id)) return std::unexpected(refused(row, "编号不是 UUID 形式: " + *row.id));
        if (const auto [it, fresh] = seen.emplace(*row.id, row.row); !fresh)
            return std::unexpected(refused(row, "编号与第 " + std::to_string(it->second) + " 行重复"));
    }
    return {};
}

namespace {

// Stored items by their values, as many entries as items, for the rows
// without an id. Each match is used up so that two equal rows need two equal
// items to be left alone.
class StoredValues {
public:
    Status read(sqlite3* db) {
        Item item;
        return sql::each_row(db, kSelectItems, [&](const sql::Statement& s) -> Status {
            if (auto read = with_item_columns(item, [&s](auto&... f) { return s.read_all(f...); }); !read)
                return read;
            ++counts_[values_key(item)];
            return {};
        });
    }
    bool take(const std::string& key) {
        const auto it = counts_.find(key);
        if (it == counts_.end() || it->second == 0) return false;
        --it->second;
        return true;
    }

private:
    std::unordered_map<std::string, std::size_t> counts_;
};

}  // namespace

Result<ImportSummary> Database::import_rows(const std::vector<ImportRow>& rows, const std::string& now) const {
    if (auto ids = check_rows(rows); !ids) return std::unexpected(ids.error());
    const bool any_without_id = std::ranges::any_of(rows, [](const ImportRow& r) { return !r.id; });

    auto [guard, db] = lock();
    auto txn = sql::Transaction::begin(db);
    if (!txn) return std::unexpected(txn.error());
    auto find = sql::Statement::prepare(db, std::string(kSelectItems) + " WHERE id = ?1");
    if (!find) return std::unexpected(find.error());
    auto insert = sql::Statement::prepare(db, kInsertItem);
    if (!insert) return std::unexpected(insert.error());
    auto replace = sql::Statement::prepare(db, kReplaceItem);
    if (!replace) return std::unexpected(replace.error());
    // Read before any row is written: a row added by this import is no
    // reason to leave the next one out.
    StoredValues stored_values;
    if (any_without_id) {
        if (auto read = stored_values.read(db); !read) return std::unexpected(read.error());
    }

    ImportSummary summary;
    Item item;
    for (const ImportRow& row : rows) {
        sql::Statement* write = &*insert;
        if (row.id) {
            auto found = find->rerun(*row.id);
            if (!found) return std::unexpected(found.error());
            if (*found == sql::Step::Row) {
                if (auto read = with_item_columns(item, [&](auto&... f) { return find->read_all(f...); }); !read)
                    return std::unexpected(read.error());
                Item changed = item;
                changed.name = row.name;
                apply_fields(changed, row.fields);
                if (values_key(changed) == values_key(item)) {
                    ++summary.unchanged;
                    continue;
                }
                item = std::move(changed);
                item.updated_at = now;
                write = &*replace;
                ++summary.updated;
            } else {
                item = with_defaults(row.name, row.fields);
                item.id = *row.id;
                item.created_at = item.updated_at = now;
                ++summary.added;
            }
        } else {
            item = with_defaults(row.name, row.fields);
            if (stored_values.take(values_key(item))) {
                ++summary.unchanged;
                continue;
            }
            item.id = new_uuid_v4();
            item.created_at = item.updated_at = now;
            ++summary.added;
        }
        auto written = with_item_columns(item, [write](const auto&... column) { return write->rerun(column...); });
        if (!written) return std::unexpected(written.error());
    }
    find->reset();
    if (auto ok = txn->commit(); !ok) return std::unexpected(ok.error());
    return summary;
}

}  // namespace stowage
