#include "core/db/database.hpp"

namespace stowage {

namespace {

// Reads "name, count" rows in order.
template <typename Stat>
Result<std::vector<Stat>> grouped(sqlite3* db, const char* sql) {
    std::vector<Stat> out;
    auto ok = sql::each_row(db, sql, [&out](const sql::Statement& s) -> Status {
        auto name = s.text(0);
        if (!name) return std::unexpected(name.error());
        auto count = s.i64(1);
        if (!count) return std::unexpected(count.error());
        out.push_back({std::move(*name), *count});
        return {};
    });
    if (!ok) return std::unexpected(ok.error());
    return out;
}

}  // namespace

// The dashboard counts what the household still has: an item marked "已处理"
// (given away, sold, thrown out) is counted apart. Places and categories that
// differ only by spaces around them are one.
Result<DashboardStats> Database::get_dashboard() const {
    auto [guard, db] = lock();
    DashboardStats stats;

    auto item_count = sql::scalar<std::int64_t>(db, "SELECT COUNT(*) FROM items WHERE status != '已处理'");
    if (!item_count) return std::unexpected(item_count.error());
    stats.item_count = *item_count;

    auto total = sql::scalar<double>(
        db, "SELECT COALESCE(SUM(purchase_price * quantity), 0) FROM items WHERE status != '已处理'");
    if (!total) return std::unexpected(total.error());
    stats.total_value = *total;

    auto categories =
        sql::scalar<std::int64_t>(db, "SELECT COUNT(DISTINCT trim(category)) FROM items WHERE status != '已处理'");
    if (!categories) return std::unexpected(categories.error());
    stats.category_count = *categories;

    auto locations = sql::scalar<std::int64_t>(
        db, "SELECT COUNT(DISTINCT trim(location)) FROM items WHERE status != '已处理' AND trim(location) != ''");
    if (!locations) return std::unexpected(locations.error());
    stats.location_count = *locations;

    auto by_category = grouped<CategoryStat>(
        db,
        "SELECT trim(category) AS label, COUNT(*) AS cnt FROM items WHERE status != '已处理' "
        "GROUP BY label ORDER BY cnt DESC");
    if (!by_category) return std::unexpected(by_category.error());
    stats.category_stats = std::move(*by_category);

    auto by_location = grouped<LocationStat>(
        db,
        "SELECT trim(location) AS label, COUNT(*) AS cnt FROM items WHERE status != '已处理' AND trim(location) != '' "
        "GROUP BY label ORDER BY cnt DESC");
    if (!by_location) return std::unexpected(by_location.error());
    stats.location_stats = std::move(*by_location);

    auto disposed = sql::scalar<std::int64_t>(db, "SELECT COUNT(*) FROM items WHERE status = '已处理'");
    if (!disposed) return std::unexpected(disposed.error());
    stats.disposed_count = *disposed;
    // SUM of no known value is NULL: no total, rather than a total of 0.
    auto current = sql::first_row(db, "SELECT SUM(current_value * quantity) FROM items WHERE status != '已处理'", [](const sql::Statement& s) {
        return s.get<std::optional<double>>(0);
    });
    if (!current) return std::unexpected(current.error());
    // An aggregate always yields its one row.
    stats.current_value_total = current->value_or(std::nullopt);
    return stats;
}

}  // namespace stowage
