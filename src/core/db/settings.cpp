#include "core/db/database.hpp"

namespace stowage {

Result<AppSettings> Database::get_settings() const {
    auto [guard, db] = lock();
    // No row, or a row that does not read as a whole, serves the defaults as a
    // whole, never a mix. A statement that fails is a damaged or busy file and
    // is reported as such, not hidden behind the defaults.
    auto stmt = sql::Statement::prepare(
        db, "SELECT auto_lock_minutes, default_category, currency_symbol FROM settings WHERE id = 1");
    if (!stmt) return std::unexpected(stmt.error());
    auto step = stmt->step();
    if (!step) return std::unexpected(step.error());
    if (*step == sql::Step::Done) return AppSettings{};
    auto minutes = stmt->i32(0);
    auto category = stmt->text(1);
    auto currency = stmt->text(2);
    if (!minutes || !category || !currency) return AppSettings{};
    return AppSettings{*minutes, std::move(*category), std::move(*currency)};
}

Status Database::save_settings(const AppSettings& settings) const {
    auto [guard, db] = lock();
    auto stmt = sql::Statement::prepare(
        db, "INSERT OR REPLACE INTO settings (id, auto_lock_minutes, default_category, currency_symbol) "
            "VALUES (1, ?1, ?2, ?3)");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto ok = stmt->bind_all(settings.auto_lock_minutes, settings.default_category, settings.currency_symbol); !ok)
        return ok;
    if (auto step = stmt->step(); !step) return std::unexpected(step.error());
    return {};
}

Result<std::string> Database::export_data() const {
    std::string out;
    if (auto ok = write_items(out, ItemsText::Export); !ok) return std::unexpected(ok.error());
    return out;
}

}  // namespace stowage
