#include "core/db/database.hpp"
#include "core/db/item_columns.hpp"

namespace stowage {

Result<std::vector<Item>> Database::get_warranty_due(const std::string& from, const std::string& to) const {
    auto [guard, db] = lock();
    // Only a real calendar day written YYYY-MM-DD counts: through a day number
    // and back, any other text comes out changed (2024-02-30 as 2024-03-01) or NULL.
    // date() alone keeps a 30 February as it is.
    const std::string sql = std::string(kSelectItems) +
                            " WHERE warranty_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'"
                            " AND date(julianday(warranty_date)) = warranty_date AND warranty_date BETWEEN ?1 AND ?2"
                            " ORDER BY warranty_date, name";
    std::vector<Item> items;
    auto ok = sql::each_row(
        db, sql,
        [&items](const sql::Statement& s) {
            Item& item = items.emplace_back();
            return with_item_columns(item, [&s](auto&... column) { return s.read_all(column...); });
        },
        from, to);
    if (!ok) return std::unexpected(ok.error());
    return items;
}

}  // namespace stowage
