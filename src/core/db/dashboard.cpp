#include "core/db/database.hpp"

namespace stowage {

namespace {

// Runs a statement that yields one row and reads its first column.
template <typename Read>
auto scalar(sqlite3* db, const char* sql, Read read) -> decltype(read(std::declval<sql::Statement&>())) {
    auto stmt = sql::Statement::prepare(db, sql);
    if (!stmt) return std::unexpected(stmt.error());
    auto step = stmt->step();
    if (!step) return std::unexpected(step.error());
    if (*step == sql::Step::Done) return std::unexpected(AppError::database("查询没有返回任何行"));
    return read(*stmt);
}

// Reads "name, count" rows in order.
template <typename Stat>
Result<std::vector<Stat>> grouped(sqlite3* db, const char* sql) {
    auto stmt = sql::Statement::prepare(db, sql);
    if (!stmt) return std::unexpected(stmt.error());
    std::vector<Stat> out;
    for (;;) {
        auto step = stmt->step();
        if (!step) return std::unexpected(step.error());
        if (*step == sql::Step::Done) return out;
        auto name = stmt->text(0);
        if (!name) return std::unexpected(name.error());
        auto count = stmt->i64(1);
        if (!count) return std::unexpected(count.error());
        out.push_back({std::move(*name), *count});
    }
}

}  // namespace

Result<DashboardStats> Database::get_dashboard() const {
    auto [guard, db] = lock();
    const auto count = [](const sql::Statement& s) { return s.i64(0); };
    DashboardStats stats;

    auto item_count = scalar(db, "SELECT COUNT(*) FROM items", count);
    if (!item_count) return std::unexpected(item_count.error());
    stats.item_count = *item_count;

    auto total = scalar(db, "SELECT COALESCE(SUM(purchase_price * quantity), 0) FROM items",
                        [](const sql::Statement& s) { return s.real(0); });
    if (!total) return std::unexpected(total.error());
    stats.total_value = *total;

    auto categories = scalar(db, "SELECT COUNT(DISTINCT category) FROM items", count);
    if (!categories) return std::unexpected(categories.error());
    stats.category_count = *categories;

    auto locations = scalar(db, "SELECT COUNT(DISTINCT location) FROM items WHERE location != ''", count);
    if (!locations) return std::unexpected(locations.error());
    stats.location_count = *locations;

    auto by_category = grouped<CategoryStat>(
        db, "SELECT category, COUNT(*) as cnt FROM items GROUP BY category ORDER BY cnt DESC");
    if (!by_category) return std::unexpected(by_category.error());
    stats.category_stats = std::move(*by_category);

    auto by_location = grouped<LocationStat>(
        db, "SELECT location, COUNT(*) as cnt FROM items WHERE location != '' GROUP BY location ORDER BY cnt DESC");
    if (!by_location) return std::unexpected(by_location.error());
    stats.location_stats = std::move(*by_location);
    return stats;
}

}  // namespace stowage
