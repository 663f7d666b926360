#include "core/db/database.hpp"

namespace stowage {

Result<AppSettings> Database::get_settings() const {
    auto [guard, db] = lock();
    // No row, or a row that does not read as a whole, serves the defaults as a
    // whole, never a mix. A statement that fails is a damaged or busy file and
    // is reported as such, not hidden behind the defaults.
    auto row = sql::first_row(
        db, "SELECT auto_lock_minutes, default_category, currency_symbol FROM settings WHERE id = 1",
        [](const sql::Statement& s) -> Result<AppSettings> {
            AppSettings settings;
            if (!s.read_all(settings.auto_lock_minutes, settings.default_category, settings.currency_symbol))
                return AppSettings{};
            return settings;
        });
    if (!row) return std::unexpected(row.error());
    return std::move(*row).value_or(AppSettings{});
}

Status Database::save_settings(const AppSettings& settings) const {
    auto [guard, db] = lock();
    return sql::execute(db,
                        "INSERT OR REPLACE INTO settings (id, auto_lock_minutes, default_category, currency_symbol) "
                        "VALUES (1, ?1, ?2, ?3)",
                        settings.auto_lock_minutes, settings.default_category, settings.currency_symbol);
}

}  // namespace stowage
