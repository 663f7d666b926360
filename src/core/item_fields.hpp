#pragma once
// An item's fields, each declared once. The record and its requests, their
// JSON forms, the export's key order, the table's columns and how a row is
// read are all derived from this list; adding a field is adding a row here
// (and a migration that adds its column).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace stowage {

inline constexpr const char* kDefaultCategory = "其他";
inline constexpr const char* kDefaultStatus = "在用";

// What a field holds: a text, a 32-bit count, a price, or a price that may be
// unknown (null in JSON, NULL in its column).
enum class FieldKind { Text, Count, Price, MaybePrice };

// Who gives a field its value.
enum class FieldRole {
    Id,        // the store, once: the primary key
    Name,      // every request
    Editable,  // a request may leave it out; its default is taken then
    Created,   // the store, once
    Updated,   // the store, on every write
};

//  X(member and JSON key, kind, role, default, format version that brought it)
// Table order is the order of the record, its JSON form and the columns. A
// field of a later format than the first is left out of the export while it
// holds its default, which must be the empty one (empty text, zero, unknown),
// so that an export made without it is what the first format wrote.
#define STOWAGE_ITEM_FIELDS(X)                                        \
    X(id,             Text,       Id,       "",               0)      \
    X(name,           Text,       Name,     "",               0)      \
    X(category,       Text,       Editable, kDefaultCategory, 0)      \
    X(location,       Text,       Editable, "",               0)      \
    X(quantity,       Count,      Editable, 1,                0)      \
    X(purchase_date,  Text,       Editable, "",               0)      \
    X(purchase_price, Price,      Editable, 0.0,              0)      \
    X(warranty_date,  Text,       Editable, "",               0)      \
    X(notes,          Text,       Editable, "",               0)      \
    X(status,         Text,       Editable, kDefaultStatus,   0)      \
    X(brand,          Text,       Editable, "",               1)      \
    X(model,          Text,       Editable, "",               1)      \
    X(serial_number,  Text,       Editable, "",               1)      \
    X(purchase_place, Text,       Editable, "",               1)      \
    X(current_value,  MaybePrice, Editable, std::nullopt,     1)      \
    X(created_at,     Text,       Created,  "",               0)      \
    X(updated_at,     Text,       Updated,  "",               0)

template <FieldKind> struct FieldValue;
template <> struct FieldValue<FieldKind::Text> { using type = std::string; };
template <> struct FieldValue<FieldKind::Count> { using type = std::int32_t; };
template <> struct FieldValue<FieldKind::Price> { using type = double; };
template <> struct FieldValue<FieldKind::MaybePrice> { using type = std::optional<double>; };
template <FieldKind K> using FieldValueT = typename FieldValue<K>::type;
// In a request: absent, or the value (for a price that may be unknown, absent is unknown).
template <FieldKind K>
using RequestValueT = std::conditional_t<K == FieldKind::MaybePrice, FieldValueT<K>, std::optional<FieldValueT<K>>>;

struct Item {
#define STOWAGE_ITEM_MEMBER(m, kind, role, def, since) FieldValueT<FieldKind::kind> m = def;
    STOWAGE_ITEM_FIELDS(STOWAGE_ITEM_MEMBER)
#undef STOWAGE_ITEM_MEMBER
    bool operator==(const Item&) const = default;
};

// The optional fields shared by create and update requests; absent and empty
// text are different states.
struct ItemFields {
#define STOWAGE_IF_Id(x)
#define STOWAGE_IF_Name(x)
#define STOWAGE_IF_Editable(x) x
#define STOWAGE_IF_Created(x)
#define STOWAGE_IF_Updated(x)
#define STOWAGE_REQUEST_MEMBER(m, kind, role, def, since) \
    STOWAGE_IF_##role(RequestValueT<FieldKind::kind> m;)
    STOWAGE_ITEM_FIELDS(STOWAGE_REQUEST_MEMBER)
#undef STOWAGE_REQUEST_MEMBER
};

struct FieldInfo {
    std::string_view key;
    FieldKind kind;
    FieldRole role;
    int since;
};

inline constexpr FieldInfo kItemFields[] = {
#define STOWAGE_FIELD_INFO(m, kind, role, def, since) {#m, FieldKind::kind, FieldRole::role, since},
    STOWAGE_ITEM_FIELDS(STOWAGE_FIELD_INFO)
#undef STOWAGE_FIELD_INFO
};
inline constexpr std::size_t kItemFieldCount = std::size(kItemFields);

// The newest format any field belongs to.
inline constexpr int kItemFormat = std::ranges::max(kItemFields, {}, &FieldInfo::since).since;

namespace item_field {

// One field as a type: what it is, and where it lives in the record and, when
// editable, in the request.
#define STOWAGE_REQUEST_POINTER_Editable(m) static constexpr auto request = &ItemFields::m;
#define STOWAGE_REQUEST_POINTER_Id(m)
#define STOWAGE_REQUEST_POINTER_Name(m)
#define STOWAGE_REQUEST_POINTER_Created(m)
#define STOWAGE_REQUEST_POINTER_Updated(m)
#define STOWAGE_FIELD_TYPE(m, kind_, role_, def, since_)                        \
    struct m {                                                                 \
        static constexpr FieldInfo info{#m, FieldKind::kind_, FieldRole::role_, since_}; \
        static constexpr auto member = &Item::m;                               \
        STOWAGE_REQUEST_POINTER_##role_(m)                                     \
    };
STOWAGE_ITEM_FIELDS(STOWAGE_FIELD_TYPE)
#undef STOWAGE_FIELD_TYPE

using All = decltype(std::tuple_cat(std::tuple<>()
#define STOWAGE_FIELD_TUPLE(m, kind, role, def, since) , std::tuple<m>()
    STOWAGE_ITEM_FIELDS(STOWAGE_FIELD_TUPLE)
#undef STOWAGE_FIELD_TUPLE
));

}  // namespace item_field

static_assert(std::tuple_size_v<item_field::All> == kItemFieldCount);
static_assert(kItemFields[0].role == FieldRole::Id, "statements that name a row by id bind it first");

// Whether the export leaves the field out while it holds its default.
constexpr bool left_out_when_empty(const FieldInfo& f) { return f.since > 0; }

// The item's value of the field is the field's default.
template <typename Field>
constexpr bool holds_default(const Item& item) {
    using Value = std::remove_cvref_t<decltype(item.*Field::member)>;
    return item.*Field::member == Value{};
}

// Calls f(Field{}) for each field, in table order.
template <typename F>
constexpr void for_each_item_field(F&& f) {
    std::apply([&f](auto... field) { (f(field), ...); }, item_field::All{});
}

// The fields that `pick` (a constexpr predicate on FieldInfo) keeps, in table order.
template <auto pick>
constexpr auto picked_fields() {
    return std::apply(
        [](auto... field) {
            return std::tuple_cat(std::conditional_t<pick(decltype(field)::info), std::tuple<decltype(field)>,
                                                     std::tuple<>>()...);
        },
        item_field::All{});
}

// Calls f with references to the item's members that `pick` keeps, in table order.
template <auto pick, typename ItemRef, typename F>
decltype(auto) with_fields(ItemRef& item, F&& f) {
    return std::apply([&](auto... field) -> decltype(auto) { return f(item.*decltype(field)::member...); },
                      picked_fields<pick>());
}

inline constexpr auto kEveryField = [](const FieldInfo&) { return true; };

// Table positions in ascending byte order of the keys: the export's order.
inline constexpr std::array<std::size_t, kItemFieldCount> kKeyOrder = [] {
    std::array<std::size_t, kItemFieldCount> order{};
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::ranges::sort(order, {}, [](std::size_t i) { return kItemFields[i].key; });
    return order;
}();

static_assert(
    [] {
        const Item item;
        bool empty = true;
        for_each_item_field([&](auto field) {
            using Field = decltype(field);
            if constexpr (left_out_when_empty(Field::info)) empty = empty && holds_default<Field>(item);
        });
        return empty;
    }(),
    "a field of a later format defaults to its empty value");

// Calls f(Field{}) for each field in the export's key order.
template <typename F>
constexpr void for_each_item_field_by_key(F&& f) {
    [&f]<std::size_t... P>(std::index_sequence<P...>) {
        (f(std::tuple_element_t<kKeyOrder[P], item_field::All>()), ...);
    }(std::make_index_sequence<kItemFieldCount>());
}

}  // namespace stowage
