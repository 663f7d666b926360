#include "core/records.hpp"

#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/json_reader.hpp"
#include "core/json_writer.hpp"

namespace stowage {

namespace {

using json = nlohmann::json;

std::string describe(const json& v) {
    if (auto big = big_integer_text(v)) return "integer `" + std::string(*big) + "`";
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "boolean `" + v.dump() + "`";
        case json::value_t::string: return "string " + v.dump();
        case json::value_t::number_integer: return "integer `" + v.dump() + "`";
        case json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
        case json::value_t::number_float: return "floating point `" + v.dump() + "`";
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        default: return "value";
    }
}

std::string invalid_type(const json& v, std::string_view expected) {
    return "invalid type: " + describe(v) + ", expected " + std::string(expected);
}

std::expected<std::string, DecodeError> text(const json& v) {
    if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
    return v.get_ref<const std::string&>();
}

std::expected<std::int32_t, DecodeError> i32(const json& v) {
    if (v.is_number_integer() && !v.is_number_unsigned()) {
        const auto n = v.get<std::int64_t>();
        if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
            return std::unexpected("invalid value: integer `" + v.dump() + "`, expected i32");
        return static_cast<std::int32_t>(n);
    }
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return std::unexpected("invalid value: integer `" + v.dump() + "`, expected i32");
        return static_cast<std::int32_t>(n);
    }
    if (auto big = big_integer_text(v)) return std::unexpected("invalid value: integer `" + std::string(*big) + "`, expected i32");
    return std::unexpected(invalid_type(v, "i32"));
}

std::expected<double, DecodeError> f64(const json& v) {
    // An integer beyond 64 bits is still a number; it is taken at double precision.
    if (auto big = big_integer_text(v)) {
        return std::strtod(std::string(*big).c_str(), nullptr);
    }
    if (!v.is_number()) return std::unexpected(invalid_type(v, "f64"));
    return v.get<double>();
}

// Reads the fields in declaration order so that the first missing required
// field is the one reported, and any failure rejects the whole record.
class FieldReader {
public:
    FieldReader(const json& object) : object_(object) {}

    template <typename T, typename Parse>
    void required(const char* key, T& out, Parse parse) {
        if (error_) return;
        auto it = object_.find(key);
        if (it == object_.end()) return fail(std::string("missing field `") + key + "`");
        if (is_duplicate_mark(*it)) return fail(std::string("duplicate field `") + key + "`");
        auto value = parse(*it);
        if (!value) return fail(std::move(value.error()));
        out = std::move(*value);
    }

    template <typename T, typename Parse>
    void optional(const char* key, std::optional<T>& out, Parse parse) {
        if (error_) return;
        auto it = object_.find(key);
        if (it == object_.end() || it->is_null()) return;
        if (is_duplicate_mark(*it)) return fail(std::string("duplicate field `") + key + "`");
        auto value = parse(*it);
        if (!value) return fail(std::move(value.error()));
        out = std::move(*value);
    }

    void fields(ItemFields& f) {
        optional("category", f.category, text);
        optional("location", f.location, text);
        optional("quantity", f.quantity, i32);
        optional("purchase_date", f.purchase_date, text);
        optional("purchase_price", f.purchase_price, f64);
        optional("warranty_date", f.warranty_date, text);
        optional("notes", f.notes, text);
        optional("status", f.status, text);
    }

    std::optional<DecodeError> error_;

private:
    void fail(DecodeError e) { error_ = std::move(e); }
    const json& object_;
};

template <typename Record, typename Fill>
std::expected<Record, DecodeError> decode_record(const json& value, const char* name, Fill fill) {
    if (!value.is_object()) return std::unexpected(invalid_type(value, std::string("struct ") + name));
    Record record;
    FieldReader reader(value);
    fill(reader, record);
    if (reader.error_) return std::unexpected(std::move(*reader.error_));
    return record;
}

}  // namespace

std::expected<std::string, DecodeError> decode_string(const nlohmann::json& value) { return text(value); }

std::expected<std::vector<std::string>, DecodeError> decode_string_list(const nlohmann::json& value) {
    if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
    std::vector<std::string> list;
    list.reserve(value.size());
    for (const json& v : value) {
        auto t = text(v);
        if (!t) return std::unexpected(t.error());
        list.push_back(std::move(*t));
    }
    return list;
}

namespace {

std::expected<ItemField, DecodeError> item_field(const json& v) {
    auto name = text(v);
    if (!name) return std::unexpected(name.error());
    if (*name == "location") return ItemField::Location;
    if (*name == "category") return ItemField::Category;
    if (*name == "status") return ItemField::Status;
    return std::unexpected("unknown variant `" + *name + "`, expected one of `location`, `category`, `status`");
}

}  // namespace

std::expected<UpdateItemsRequest, DecodeError> decode_update_items_request(const nlohmann::json& value) {
    return decode_record<UpdateItemsRequest>(value, "UpdateItemsRequest", [](FieldReader& r, UpdateItemsRequest& req) {
        r.required("ids", req.ids, decode_string_list);
        r.required("field", req.field, item_field);
        r.required("value", req.value, text);
    });
}

std::expected<std::vector<Item>, DecodeError> decode_item_list(const nlohmann::json& value) {
    if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
    std::vector<Item> items;
    items.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        auto item = decode_export_item(value[i]);
        if (!item) return std::unexpected("第 " + std::to_string(i + 1) + " 项: " + item.error());
        items.push_back(std::move(*item));
    }
    return items;
}

std::expected<CreateItemRequest, DecodeError> decode_create_item_request(const nlohmann::json& value) {
    return decode_record<CreateItemRequest>(value, "CreateItemRequest", [](FieldReader& r, CreateItemRequest& req) {
        r.required("name", req.name, text);
        r.fields(req.fields);
    });
}

std::expected<UpdateItemRequest, DecodeError> decode_update_item_request(const nlohmann::json& value) {
    return decode_record<UpdateItemRequest>(value, "UpdateItemRequest", [](FieldReader& r, UpdateItemRequest& req) {
        r.required("id", req.id, text);
        r.required("name", req.name, text);
        r.fields(req.fields);
    });
}

Item with_defaults(const std::string& name, const ItemFields& f) {
    Item item;
    item.name = name;
    item.category = kDefaultCategory;
    item.status = kDefaultStatus;
    apply_fields(item, f);
    return item;
}

void apply_fields(Item& item, const ItemFields& f) {
    const auto put = [](auto& to, const auto& from) {
        if (from) to = *from;
    };
    put(item.category, f.category);
    put(item.location, f.location);
    put(item.quantity, f.quantity);
    put(item.purchase_date, f.purchase_date);
    put(item.purchase_price, f.purchase_price);
    put(item.warranty_date, f.warranty_date);
    put(item.notes, f.notes);
    put(item.status, f.status);
}

std::expected<std::vector<ImportRow>, DecodeError> decode_import_rows(const nlohmann::json& value) {
    if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
    std::vector<ImportRow> rows;
    rows.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const json& v = value[i];
        std::int64_t number = static_cast<std::int64_t>(i) + 1;
        if (v.is_object()) {
            if (const auto it = v.find("row"); it != v.end() && it->is_number_integer()) number = it->get<std::int64_t>();
        }
        auto row = decode_record<ImportRow>(v, "ImportRow", [](FieldReader& r, ImportRow& row) {
            r.optional("id", row.id, text);
            r.required("name", row.name, text);
            r.fields(row.fields);
        });
        if (!row) return std::unexpected("第 " + std::to_string(number) + " 行: " + row.error());
        row->row = number;
        rows.push_back(std::move(*row));
    }
    return rows;
}

std::expected<AppSettings, DecodeError> decode_app_settings(const nlohmann::json& value) {
    return decode_record<AppSettings>(value, "AppSettings", [](FieldReader& r, AppSettings& s) {
        r.required("auto_lock_minutes", s.auto_lock_minutes, i32);
        r.required("default_category", s.default_category, text);
        r.required("currency_symbol", s.currency_symbol, text);
    });
}

std::expected<Item, DecodeError> decode_export_item(const nlohmann::json& value) {
    if (!value.is_object()) return std::unexpected(invalid_type(value, "struct Item"));
    Item item;
    std::optional<DecodeError> error;
    auto field = [&](const char* key, auto& out, auto parse) {
        if (error) return;
        const auto it = value.find(key);
        if (it == value.end()) return void(error = std::string("missing field `") + key + "`");
        auto parsed = parse(*it);
        if (!parsed) return void(error = std::string("field `") + key + "`: " + parsed.error());
        out = std::move(*parsed);
    };
    field("category", item.category, text);
    field("created_at", item.created_at, text);
    field("id", item.id, text);
    field("location", item.location, text);
    field("name", item.name, text);
    field("notes", item.notes, text);
    field("purchase_date", item.purchase_date, text);
    field("purchase_price", item.purchase_price, f64);
    field("quantity", item.quantity, i32);
    field("status", item.status, text);
    field("updated_at", item.updated_at, text);
    field("warranty_date", item.warranty_date, text);
    if (error) return std::unexpected(std::move(*error));
    return item;
}

void write_json(JsonWriter& w, const Item& item) {
    w.object("id", item.id, "name", item.name, "category", item.category, "location", item.location, "quantity",
             item.quantity, "purchase_date", item.purchase_date, "purchase_price", item.purchase_price,
             "warranty_date", item.warranty_date, "notes", item.notes, "status", item.status, "created_at",
             item.created_at, "updated_at", item.updated_at);
}

void write_export_json(JsonWriter& w, const Item& item) {
    w.object("category", item.category, "created_at", item.created_at, "id", item.id, "location", item.location,
             "name", item.name, "notes", item.notes, "purchase_date", item.purchase_date, "purchase_price",
             item.purchase_price, "quantity", item.quantity, "status", item.status, "updated_at", item.updated_at,
             "warranty_date", item.warranty_date);
}

void write_json(JsonWriter& w, const AppSettings& settings) {
    w.object("auto_lock_minutes", settings.auto_lock_minutes, "default_category", settings.default_category,
             "currency_symbol", settings.currency_symbol);
}

void write_json(JsonWriter& w, const PageState& state) {
    w.begin_object();
    for (const auto& [key, value] : state.entries) w.member(key, value);
    w.end_object();
}

void write_json(JsonWriter& w, const DashboardStats& stats) {
    w.begin_object();
    w.member("item_count", stats.item_count);
    w.member("total_value", stats.total_value);
    w.member("category_count", stats.category_count);
    w.member("location_count", stats.location_count);
    w.key("category_stats");
    w.begin_array();
    for (const auto& s : stats.category_stats) w.object("category", s.category, "count", s.count);
    w.end_array();
    w.key("location_stats");
    w.begin_array();
    for (const auto& s : stats.location_stats) w.object("location", s.location, "count", s.count);
    w.end_array();
    w.end_object();
}

void write_json(JsonWriter& w, const ImportSummary& summary) {
    w.object("added", summary.added, "updated", summary.updated, "unchanged", summary.unchanged);
}

}  // namespace stowage
