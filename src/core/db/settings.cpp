#include "core/db/database.hpp"
#include "core/json_writer.hpp"

namespace stowage {

AppSettings Database::get_settings() const {
    auto [guard, db] = lock();
    // Any failure at all serves the defaults as a whole, never a mix.
    auto stmt = sql::Statement::prepare(
        db, "SELECT auto_lock_minutes, default_category, currency_symbol FROM settings WHERE id = 1");
    if (!stmt) return {};
    auto step = stmt->step();
    if (!step || *step != sql::Step::Row) return {};
    auto minutes = stmt->i32(0);
    auto category = stmt->text(1);
    auto currency = stmt->text(2);
    if (!minutes || !category || !currency) return {};
    return {*minutes, std::move(*category), std::move(*currency)};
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

std::string write_export_document(const std::vector<Item>& items) {
    std::string out;
    out.reserve(json_size_hint(items));
    JsonWriter w(out, JsonWriter::Style::Pretty);
    w.begin_object();
    w.key("items");
    w.begin_array();
    for (const Item& item : items) {
        // Members in ascending key order, unlike the command results.
        w.begin_object();
        w.member("category", item.category);
        w.member("created_at", item.created_at);
        w.member("id", item.id);
        w.member("location", item.location);
        w.member("name", item.name);
        w.member("notes", item.notes);
        w.member("purchase_date", item.purchase_date);
        w.member("purchase_price", item.purchase_price);
        w.member("quantity", item.quantity);
        w.member("status", item.status);
        w.member("updated_at", item.updated_at);
        w.member("warranty_date", item.warranty_date);
        w.end_object();
    }
    w.end_array();
    w.end_object();
    return out;
}

Result<std::string> Database::export_data() const {
    // get_items takes and releases the lock itself; the document is written after.
    auto items = get_items();
    if (!items) return std::unexpected(items.error());
    return write_export_document(*items);
}

Status Database::wipe_all() const {
    auto [guard, db] = lock();
    return sql::exec(db, "DELETE FROM items; DELETE FROM master_key; DELETE FROM settings;");
}

}  // namespace stowage
