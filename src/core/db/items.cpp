#include "core/db/database.hpp"
#include "core/ids.hpp"

#include <optional>

namespace stowage {

namespace {

// The values every editable column gets: the request's, or the default for
// each absent field (an empty text given is kept).
struct Filled {
    const std::string& name;
    std::string category, location;
    std::int32_t quantity;
    std::string purchase_date;
    double purchase_price;
    std::string warranty_date, notes, status;
};

Filled fill(const std::string& name, const ItemFields& f) {
    return {name,
            f.category.value_or("其他"),
            f.location.value_or(""),
            f.quantity.value_or(1),
            f.purchase_date.value_or(""),
            f.purchase_price.value_or(0.0),
            f.warranty_date.value_or(""),
            f.notes.value_or(""),
            f.status.value_or("在用")};
}

Result<Item> read_item(const sql::Statement& s) {
    std::optional<AppError> error;
    auto take = [&error](auto result, auto& field) {
        if (error) return;
        if (result) field = std::move(*result);
        else error = std::move(result.error());
    };
    Item item;
    take(s.text(0), item.id);
    take(s.text(1), item.name);
    take(s.text(2), item.category);
    take(s.text(3), item.location);
    take(s.i32(4), item.quantity);
    take(s.text(5), item.purchase_date);
    take(s.real(6), item.purchase_price);
    take(s.text(7), item.warranty_date);
    take(s.text(8), item.notes);
    take(s.text(9), item.status);
    take(s.text(10), item.created_at);
    take(s.text(11), item.updated_at);
    if (error) return std::unexpected(std::move(*error));
    return item;
}

}  // namespace

Result<std::vector<Item>> Database::get_items() const {
    auto [guard, db] = lock();
    auto stmt = sql::Statement::prepare(
        db, "SELECT id,name,category,location,quantity,purchase_date,purchase_price,warranty_date,notes,status,"
            "created_at,updated_at FROM items ORDER BY category, name");
    if (!stmt) return std::unexpected(stmt.error());
    std::vector<Item> items;
    for (;;) {
        auto step = stmt->step();
        if (!step) return std::unexpected(step.error());
        if (*step == sql::Step::Done) return items;
        auto item = read_item(*stmt);
        if (!item) return std::unexpected(item.error());
        items.push_back(std::move(*item));
    }
}

Result<Item> Database::create_item(const CreateItemRequest& req) const {
    auto [guard, db] = lock();
    Item item;
    item.id = new_uuid_v4();
    item.created_at = now_rfc3339_utc();
    item.updated_at = item.created_at;
    const Filled v = fill(req.name, req.fields);

    auto stmt = sql::Statement::prepare(
        db, "INSERT INTO items (id,name,category,location,quantity,purchase_date,purchase_price,warranty_date,notes,"
            "status,created_at,updated_at) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12)");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto ok = stmt->bind_all(item.id, v.name, v.category, v.location, v.quantity, v.purchase_date,
                                 v.purchase_price, v.warranty_date, v.notes, v.status, item.created_at,
                                 item.updated_at);
        !ok)
        return std::unexpected(ok.error());
    if (auto step = stmt->step(); !step) return std::unexpected(step.error());

    item.name = v.name;
    item.category = v.category;
    item.location = v.location;
    item.quantity = v.quantity;
    item.purchase_date = v.purchase_date;
    item.purchase_price = v.purchase_price;
    item.warranty_date = v.warranty_date;
    item.notes = v.notes;
    item.status = v.status;
    return item;
}

Status Database::update_item(const UpdateItemRequest& req) const {
    auto [guard, db] = lock();
    const std::string now = now_rfc3339_utc();
    const Filled v = fill(req.name, req.fields);
    auto stmt = sql::Statement::prepare(
        db, "UPDATE items SET name=?1,category=?2,location=?3,quantity=?4,purchase_date=?5,purchase_price=?6,"
            "warranty_date=?7,notes=?8,status=?9,updated_at=?10 WHERE id=?11");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto ok = stmt->bind_all(v.name, v.category, v.location, v.quantity, v.purchase_date, v.purchase_price,
                                 v.warranty_date, v.notes, v.status, now, req.id);
        !ok)
        return ok;
    if (auto step = stmt->step(); !step) return std::unexpected(step.error());
    if (sqlite3_changes(db) == 0) return std::unexpected(AppError::not_found(req.id));
    return {};
}

Status Database::delete_item(const std::string& id) const {
    auto [guard, db] = lock();
    auto stmt = sql::Statement::prepare(db, "DELETE FROM items WHERE id = ?1");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto ok = stmt->bind(1, id); !ok) return ok;
    if (auto step = stmt->step(); !step) return std::unexpected(step.error());
    return {};
}

}  // namespace stowage
