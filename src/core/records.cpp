/*
 * Converts the command bridge's JSON into records and records back into JSON. Small readers (text,
 * i32, f64) give errors in one "invalid type: …, expected …" form. FieldReader applies them key by
 * key and keeps only the first failure, and decode_record wraps that for each request type. Item
 * fields come from the field tables, walked in record order for requests and in key order for the
 * export document, so decode_export_item accepts the absence of any field write_export_json may
 * leave out.
 */
#include "core/records.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/json_reader.hpp"
#include "core/json_writer.hpp"

namespace stowage {

namespace {

using json = nlohmann::json;

std::string describe(const json& v) {
    // Checked before the type switch, so an integer that big_integer_text has text for is
    // described by those digits rather than by how it is stored.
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
    // Values stored signed (for parsed text, only the negative ones) come here, and the rest go to
    // the unsigned branch; e.g. -3000000000 is below the i32 minimum and is reported as an invalid
    // value, not an invalid type.
    if (v.is_number_integer() && !v.is_number_unsigned()) {
        const auto n = v.get<std::int64_t>();
        if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
            return std::unexpected("invalid value: integer `" + v.dump() + "`, expected i32");
        return static_cast<std::int32_t>(n);
    }
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        // Only the upper bound can fail here; e.g. 2147483648 is rejected.
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return std::unexpected("invalid value: integer `" + v.dump() + "`, expected i32");
        return static_cast<std::int32_t>(n);
    }
    if (auto big = big_integer_text(v)) return std::unexpected("invalid value: integer `" + std::string(*big) + "`, expected i32");
    // A float is never taken as a whole number: 5.0 gives "invalid type: floating point `5.0`,
    // expected i32".
    return std::unexpected(invalid_type(v, "i32"));
}

std::expected<double, DecodeError> f64(const json& v) {
    // An integer beyond 64 bits is still a number; it is taken at double precision.
    if (auto big = big_integer_text(v)) {
        return std::strtod(std::string(*big).c_str(), nullptr);
    }
    // Integers of either stored kind pass and become double through get.
    if (!v.is_number()) return std::unexpected(invalid_type(v, "f64"));
    return v.get<double>();
}

// A field's value as the export document holds it; only a price that may be
// unknown accepts null.
template <FieldKind kind>
std::expected<FieldValueT<kind>, DecodeError> parser(const json& v) {
    // The last branch serves the price that may be unknown: null becomes an empty optional, and
    // anything else must pass f64.
    if constexpr (kind == FieldKind::Text) return text(v);
    else if constexpr (kind == FieldKind::Count) return i32(v);
    else if constexpr (kind == FieldKind::Price) return f64(v);
    else if (v.is_null()) return std::nullopt;
    else return f64(v);
}

// In a request null already stands for absent.
template <FieldKind kind>
auto request_parser(const json& v) {
    // FieldReader::optional skips a null before parsing, so a value reaching here must be a
    // number; absence is recorded by the request field's optional alone.
    if constexpr (kind == FieldKind::MaybePrice) return f64(v);
    else return parser<kind>(v);
}

// Reads the fields in declaration order so that the first missing required
// field is the one reported, and any failure rejects the whole record.
class FieldReader {
public:
    FieldReader(const json& object) : object_(object) {}

    // A missing, duplicate-marked or unparsable value sets the error; the parser's message is kept
    // as is, without the key.
    template <typename T, typename Parse>
    void required(const char* key, T& out, Parse parse) {
        // After the first failure every later call does nothing, so the earliest failing field in
        // call order is the one reported.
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
        // An absent or null member leaves out untouched, so it keeps its default; null is checked
        // before the duplicate mark.
        if (it == object_.end() || it->is_null()) return;
        if (is_duplicate_mark(*it)) return fail(std::string("duplicate field `") + key + "`");
        auto value = parse(*it);
        if (!value) return fail(std::move(value.error()));
        out = std::move(*value);
    }

    // Only Editable fields are read, each through its request member pointer into ItemFields;
    // other keys in the object are not looked at.
    void fields(ItemFields& f) {
        for_each_item_field([&](auto field) {
            using Field = decltype(field);
            if constexpr (Field::info.role == FieldRole::Editable)
                optional(Field::info.key.data(), f.*Field::request, request_parser<Field::info.kind>);
        });
    }

    // Public so decode_record can read it after fill; it is set at most once, because every fail
    // follows an empty check.
    std::optional<DecodeError> error_;

private:
    void fail(DecodeError e) { error_ = std::move(e); }
    const json& object_;
};

template <typename Record, typename Fill>
std::expected<Record, DecodeError> decode_record(const json& value, const char* name, Fill fill) {
    if (!value.is_object()) return std::unexpected(invalid_type(value, std::string("struct ") + name));
    // Default-constructed, so any member that fill never sets keeps its in-class default.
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
    // The first element that is not a string ends the decode, and its error carries no index.
    for (const json& v : value) {
        auto t = text(v);
        if (!t) return std::unexpected(t.error());
        list.push_back(std::move(*t));
    }
    return list;
}

namespace {

std::expected<BulkField, DecodeError> bulk_field(const json& v) {
    auto name = text(v);
    if (!name) return std::unexpected(name.error());
    // Matched exactly and case-sensitively; e.g. "Location" gets the unknown-variant error.
    if (*name == "location") return BulkField::Location;
    if (*name == "category") return BulkField::Category;
    if (*name == "status") return BulkField::Status;
    return std::unexpected("unknown variant `" + *name + "`, expected one of `location`, `category`, `status`");
}

}  // namespace

std::expected<UpdateItemsRequest, DecodeError> decode_update_items_request(const nlohmann::json& value) {
    return decode_record<UpdateItemsRequest>(value, "UpdateItemsRequest", [](FieldReader& r, UpdateItemsRequest& req) {
        // Read in this order, so if both ids and field are bad, only the ids error is returned.
        r.required("ids", req.ids, decode_string_list);
        r.required("field", req.field, bulk_field);
        r.required("value", req.value, text);
    });
}

std::expected<std::vector<Item>, DecodeError> decode_item_list(const nlohmann::json& value) {
    if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
    std::vector<Item> items;
    items.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        auto item = decode_export_item(value[i]);
        // The prefix is the 1-based position: a failing third element gives "第 3 项: " followed by
        // the error from decode_export_item.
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
    // apply_fields then overwrites only the fields that f holds.
    Item item;
    item.name = name;
    apply_fields(item, f);
    return item;
}

void apply_fields(Item& item, const ItemFields& f) {
    for_each_item_field([&](auto field) {
        using Field = decltype(field);
        if constexpr (Field::info.role == FieldRole::Editable) {
            // Only an engaged optional overwrites; nullopt leaves the item's value as it was.
            if (const auto& given = f.*Field::request) item.*Field::member = *given;
        }
    });
}

std::expected<std::vector<ImportRow>, DecodeError> decode_import_rows(const nlohmann::json& value) {
    if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
    std::vector<ImportRow> rows;
    rows.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const json& v = value[i];
        // The number is the 1-based position unless the object has an integer "row". It is read
        // before decoding, so even a failing row is named by it.
        std::int64_t number = static_cast<std::int64_t>(i) + 1;
        if (v.is_object()) {
            // A "row" that is not an integer is ignored; e.g. a third element with "row": 14 is
            // reported and stored as row 14.
            if (const auto it = v.find("row"); it != v.end() && it->is_number_integer()) number = it->get<std::int64_t>();
        }
        auto row = decode_record<ImportRow>(v, "ImportRow", [](FieldReader& r, ImportRow& row) {
            r.optional("id", row.id, text);
            r.required("name", row.name, text);
            r.fields(row.fields);
        });
        // The first failing row stops the decode, and its number, not its position, leads the
        // message.
        if (!row) return std::unexpected("第 " + std::to_string(number) + " 行: " + row.error());
        // Set after decoding, because the reader never reads the "row" key.
        row->row = number;
        rows.push_back(std::move(*row));
    }
    return rows;
}

std::expected<AppSettings, DecodeError> decode_app_settings(const nlohmann::json& value) {
    return decode_record<AppSettings>(value, "AppSettings", [](FieldReader& r, AppSettings& s) {
        // All three are required despite the struct's defaults; 3000000000 fails the i32 range
        // check.
        r.required("auto_lock_minutes", s.auto_lock_minutes, i32);
        r.required("default_category", s.default_category, text);
        r.required("currency_symbol", s.currency_symbol, text);
    });
}

std::expected<ReportInfo, DecodeError> decode_report_info(const nlohmann::json& value) {
    return decode_record<ReportInfo>(value, "ReportInfo", [](FieldReader& r, ReportInfo& info) {
        r.required("owner", info.owner, text);
        r.required("address", info.address, text);
        r.required("insurer", info.insurer, text);
        r.required("policy_number", info.policy_number, text);
    });
}

std::expected<Item, DecodeError> decode_export_item(const nlohmann::json& value) {
    if (!value.is_object()) return std::unexpected(invalid_type(value, "struct Item"));
    Item item;
    std::optional<DecodeError> error;
    // In key order, as the export writes them: the first missing or bad one is reported.
    for_each_item_field_by_key([&](auto field) {
        using Field = decltype(field);
        const std::string key(Field::info.key);
        // The walk cannot stop early, so once error is set every remaining field returns here.
        if (error) return;
        // Lookups go by field key only, so members that no field names are ignored.
        const auto it = value.find(key);
        if (it == value.end()) {
            // Only a field the export may omit can be missing, and it keeps its Item default.
            if (!left_out_when_empty(Field::info)) error = "missing field `" + key + "`";
            return;
        }
        if (is_duplicate_mark(*it)) return void(error = "duplicate field `" + key + "`");
        // parser, not request_parser, so a null price here decodes to an empty optional.
        auto parsed = parser<Field::info.kind>(*it);
        // Unlike FieldReader, this puts the key before the parser's message.
        if (!parsed) return void(error = "field `" + key + "`: " + parsed.error());
        item.*Field::member = std::move(*parsed);
    });
    if (error) return std::unexpected(std::move(*error));
    return item;
}

void write_json(JsonWriter& w, const Item& item) {
    w.begin_object();
    // Writes every field in record order, defaults included, unlike the export form.
    for_each_item_field([&](auto field) { w.member(decltype(field)::info.key, item.*decltype(field)::member); });
    w.end_object();
}

int export_format(const Item& item) {
    int format = 0;
    for_each_item_field([&](auto field) {
        using Field = decltype(field);
        // Gives the largest since among fields off their default, or 0 when every field holds its
        // default; e.g. a changed field with since 2 makes it at least 2.
        if (!holds_default<Field>(item)) format = std::max(format, Field::info.since);
    });
    return format;
}

void write_export_json(JsonWriter& w, const Item& item) {
    w.begin_object();
    for_each_item_field_by_key([&](auto field) {
        using Field = decltype(field);
        // A field skipped here holds its default, so it never raises export_format, and the format
        // stays in step with what is written.
        if (left_out_when_empty(Field::info) && holds_default<Field>(item)) return;
        w.member(Field::info.key, item.*Field::member);
    });
    w.end_object();
}

std::string export_document(const std::vector<Item>& items) {
    int format = 0;
    // The document takes the newest format any one item needs; items needing 0 and 2 give 2.
    for (const Item& item : items) format = std::max(format, export_format(item));
    std::string out;
    JsonWriter w(out, JsonWriter::Style::Pretty);
    w.begin_object();
    // Left out at 0, so a document whose items hold only first-format fields has "items" alone.
    if (format > 0) w.member("format", format);
    w.key("items");
    w.begin_array();
    for (const Item& item : items) write_export_json(w, item);
    w.end_array();
    w.end_object();
    return out;
}

void write_json(JsonWriter& w, const AppSettings& settings) {
    w.object("auto_lock_minutes", settings.auto_lock_minutes, "default_category", settings.default_category,
             "currency_symbol", settings.currency_symbol);
}

void write_json(JsonWriter& w, const ReportInfo& info) {
    w.object("owner", info.owner, "address", info.address, "insurer", info.insurer, "policy_number",
             info.policy_number);
}

void write_json(JsonWriter& w, const PageState& state) {
    w.begin_object();
    // Each entry becomes one member, in vector order.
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
    // Each stat becomes a two-member object, in list order.
    for (const auto& s : stats.category_stats) w.object("category", s.category, "count", s.count);
    w.end_array();
    w.key("location_stats");
    w.begin_array();
    for (const auto& s : stats.location_stats) w.object("location", s.location, "count", s.count);
    w.end_array();
    w.member("disposed_count", stats.disposed_count);
    w.member("current_value_total", stats.current_value_total);
    w.end_object();
}

void write_json(JsonWriter& w, const ImportSummary& summary) {
    w.object("added", summary.added, "updated", summary.updated, "unchanged", summary.unchanged);
}

}  // namespace stowage
