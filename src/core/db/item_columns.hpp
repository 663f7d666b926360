#pragma once
// The items table's columns as the statements that read and write whole rows
// name them: made from the field list when compiling, so that no statement
// can miss a column or bind one in another's place.

#include <array>
#include <string>

#include "core/item_fields.hpp"

namespace stowage {

namespace item_sql {

constexpr std::string number(std::size_t n) {
    std::string digits;
    do digits.insert(digits.begin(), static_cast<char>('0' + n % 10));
    while (n /= 10);
    return digits;
}

// "a,b,c" for the columns `pick` keeps; with `assign`, "a=?1,b=?2,..." from ?first.
template <auto pick>
constexpr std::string columns(bool assign = false, std::size_t first = 1) {
    std::string out;
    std::size_t n = first;
    for (const FieldInfo& f : kItemFields) {
        if (!pick(f)) continue;
        if (!out.empty()) out += ',';
        out += f.key;
        if (assign) out += "=?" + number(n++);
    }
    return out;
}

constexpr std::string placeholders(std::size_t count) {
    std::string out;
    for (std::size_t i = 1; i <= count; ++i) out += (i > 1 ? ",?" : "?") + number(i);
    return out;
}

template <auto make>
constexpr std::size_t size_of() {
    const std::string text = make();
    return text.size();
}

// Kept in a static array, so that the text exists when the program runs.
template <auto make>
inline constexpr auto kText = [] {
    std::array<char, size_of<make>() + 1> text{};
    const std::string made = make();
    std::ranges::copy(made, text.begin());
    return text;
}();

inline constexpr auto kNotId = [](const FieldInfo& f) { return f.role != FieldRole::Id; };
// What an update writes: everything but the id and the creation time.
inline constexpr auto kUpdated = [](const FieldInfo& f) {
    return f.role != FieldRole::Id && f.role != FieldRole::Created;
};
inline constexpr std::size_t kUpdatedCount = std::tuple_size_v<decltype(picked_fields<kUpdated>())>;

constexpr std::string column_list() { return columns<kEveryField>(); }
constexpr std::string select_items() { return "SELECT " + column_list() + " FROM items"; }
constexpr std::string list_query() { return select_items() + " ORDER BY category, name"; }
constexpr std::string insert_item() {
    return "INSERT INTO items (" + column_list() + ") VALUES (" + placeholders(kItemFieldCount) + ")";
}
constexpr std::string update_item() {
    return "UPDATE items SET " + columns<kUpdated>(true) + " WHERE id=?" + number(kUpdatedCount + 1);
}
constexpr std::string replace_item() { return "UPDATE items SET " + columns<kNotId>(true, 2) + " WHERE id=?1"; }
constexpr std::string copy_snapshot_items() {
    return "INSERT INTO main.items (" + column_list() + ") SELECT " + column_list() + " FROM snapshot.items;";
}

}  // namespace item_sql

// "id,name,...": every column, in table order.
inline constexpr const char* kItemColumns = item_sql::kText<item_sql::column_list>.data();
// Every column in table order, of every item.
inline constexpr const char* kSelectItems = item_sql::kText<item_sql::select_items>.data();
// The same, in the list's order.
inline constexpr const char* kListItems = item_sql::kText<item_sql::list_query>.data();
// Every column bound in table order: ?1 the id, and so on.
inline constexpr const char* kInsertItem = item_sql::kText<item_sql::insert_item>.data();
// The columns an update writes bound in table order, then the id.
inline constexpr const char* kUpdateItem = item_sql::kText<item_sql::update_item>.data();
// An imported row over a stored one: every column bound as kInsertItem binds them.
inline constexpr const char* kReplaceItem = item_sql::kText<item_sql::replace_item>.data();
inline constexpr const char* kCopySnapshotItems = item_sql::kText<item_sql::copy_snapshot_items>.data();

// Calls `f` with the item's fields in column order (as references to a const
// item's fields, or to a mutable item's for reading into).
template <typename ItemRef, typename F>
decltype(auto) with_item_columns(ItemRef& item, F&& f) {
    return with_fields<kEveryField>(item, std::forward<F>(f));
}

// The columns kUpdateItem binds, then the id.
template <typename F>
decltype(auto) with_update_columns(const Item& item, F&& f) {
    return with_fields<item_sql::kUpdated>(item, [&](const auto&... column) { return f(column..., item.id); });
}

}  // namespace stowage
