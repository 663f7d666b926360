#pragma once
// The items table's twelve columns, in table order, as the stores that read
// and write whole rows use them.

#include "core/records.hpp"

namespace stowage {

inline constexpr const char* kInsertItem =
    "INSERT INTO items (id,name,category,location,quantity,purchase_date,purchase_price,warranty_date,notes,"
    "status,created_at,updated_at) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12)";

// Calls `f` with the item's fields in column order (as references to a const
// item's fields, or to a mutable item's for reading into).
template <typename ItemRef, typename F>
decltype(auto) with_item_columns(ItemRef& item, F&& f) {
    return f(item.id, item.name, item.category, item.location, item.quantity, item.purchase_date,
             item.purchase_price, item.warranty_date, item.notes, item.status, item.created_at, item.updated_at);
}

}  // namespace stowage
