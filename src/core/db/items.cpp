#include "core/db/database.hpp"
#include "core/ids.hpp"

#include <functional>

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

// Reads the current row into `item`, reusing its strings' capacity.
Status read_item(const sql::Statement& s, Item& item) {
    Status ok;
    auto read = [&](int column, auto& field) {
        if (ok) ok = s.read(column, field);
    };
    read(0, item.id);
    read(1, item.name);
    read(2, item.category);
    read(3, item.location);
    read(4, item.quantity);
    read(5, item.purchase_date);
    read(6, item.purchase_price);
    read(7, item.warranty_date);
    read(8, item.notes);
    read(9, item.status);
    read(10, item.created_at);
    read(11, item.updated_at);
    return ok;
}

}  // namespace

Status Database::for_each_item(const std::function<void(const Item&)>& visit) const {
    auto [guard, db] = lock();
    auto stmt = sql::Statement::prepare(
        db, "SELECT id,name,category,location,quantity,purchase_date,purchase_price,warranty_date,notes,status,"
            "created_at,updated_at FROM items ORDER BY category, name");
    if (!stmt) return std::unexpected(stmt.error());
    Item row;
    for (;;) {
        auto step = stmt->step();
        if (!step) return std::unexpected(step.error());
        if (*step == sql::Step::Done) return {};
        if (auto ok = read_item(*stmt, row); !ok) return ok;
        visit(row);
    }
}

Result<std::vector<Item>> Database::get_items() const {
    std::vector<Item> items;
    if (auto ok = for_each_item([&items](const Item& item) { items.push_back(item); }); !ok)
        return std::unexpected(ok.error());
    return items;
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
