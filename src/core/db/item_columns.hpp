#pragma once
// The items table's twelve columns, in table order, as the stores that read
// and write whole rows use them.

#include "core/records.hpp"

namespace stowage {

inline constexpr const char* kInsertItem =
    "INSERT INTO items (id,name,category,location,quantity,purchase_date,purchase_price,warranty_date,notes,"
    "status,created_at,updated_at) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12)";

inline constexpr const char* kSelectItems =
    "SELECT id,name,category,location,quantity,purchase_date,purchase_price,warranty_date,notes,status,"
    "created_at,updated_at FROM items";
inline constexpr const char* kReplaceItem =
    "UPDATE items SET name=?2,category=?3,location=?4,quantity=?5,purchase_date=?6,purchase_price=?7,"
    "warranty_date=?8,notes=?9,status=?10,created_at=?11,updated_at=?12 WHERE id=?1";

// Calls `f` with the item's fields in column order (as references to a const
// item's fields, or to a mutable item's for reading into).
template <typename ItemRef, typename F>
decltype(auto) with_item_columns(ItemRef& item, F&& f) {
    return f(item.id, item.name, item.category, item.location, item.quantity, item.purchase_date,
             item.purchase_price, item.warranty_date, item.notes, item.status, item.created_at, item.updated_at);
}

}  // namespace stowage
