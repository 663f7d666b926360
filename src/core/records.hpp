#pragma once
// The plain records that cross the command bridge, with their JSON forms.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/item_fields.hpp"

namespace stowage {

class JsonWriter;

struct CreateItemRequest {
    std::string name;
    ItemFields fields;
};

struct UpdateItemRequest {
    std::string id;
    std::string name;
    ItemFields fields;
};

// The record a request stands for: its values, and the default for each
// absent field (an empty text given is kept). Its id and times are left empty.
Item with_defaults(const std::string& name, const ItemFields& f);
// `item` with the fields that are present replacing its own.
void apply_fields(Item& item, const ItemFields& f);

// One row of a spreadsheet import, its values already read into their types.
// Without an id it is a new item unless one just like it is stored already.
struct ImportRow {
    std::int64_t row = 0;  // the number the user knows the row by
    std::optional<std::string> id;
    std::string name;
    ItemFields fields;
};

struct AppSettings {
    std::int32_t auto_lock_minutes = 5;
    std::string default_category = kDefaultCategory;
    std::string currency_symbol = "¥";
    bool operator==(const AppSettings&) const = default;
};

// Who a report for the insurer is about; every text may be empty.
struct ReportInfo {
    std::string owner;
    std::string address;
    std::string insurer;
    std::string policy_number;
    bool operator==(const ReportInfo&) const = default;
};

// The fields that one change sets on many items at once.
enum class BulkField { Location, Category, Status };

// One field set to one text on every item listed.
struct UpdateItemsRequest {
    std::vector<std::string> ids;
    BulkField field = BulkField::Location;
    std::string value;
};

// What the page keeps between starts under keys of its own (a list's order,
// the day a notice was last shown), in key order.
struct PageState {
    std::vector<std::pair<std::string, std::string>> entries;
};

struct CategoryStat {
    std::string category;
    std::int64_t count = 0;
};

struct LocationStat {
    std::string location;
    std::int64_t count = 0;
};

struct DashboardStats {
    std::int64_t item_count = 0;
    double total_value = 0.0;
    std::int64_t category_count = 0;
    std::int64_t location_count = 0;
    std::vector<CategoryStat> category_stats;
    std::vector<LocationStat> location_stats;
    // Items marked "已处理": in none of the figures above.
    std::int64_t disposed_count = 0;
    // Over the items whose current value is known, each times its quantity;
    // unknown when no item has one.
    std::optional<double> current_value_total;
};

// What an import did with the items of its file.
struct ImportSummary {
    std::int64_t added = 0;
    std::int64_t updated = 0;
    std::int64_t unchanged = 0;
};

// Decoding: the error is the decoder's description, e.g. "missing field `name`".
using DecodeError = std::string;
std::expected<CreateItemRequest, DecodeError> decode_create_item_request(const nlohmann::json& value);
std::expected<UpdateItemRequest, DecodeError> decode_update_item_request(const nlohmann::json& value);
std::expected<AppSettings, DecodeError> decode_app_settings(const nlohmann::json& value);
std::expected<ReportInfo, DecodeError> decode_report_info(const nlohmann::json& value);
std::expected<std::string, DecodeError> decode_string(const nlohmann::json& value);
std::expected<std::vector<std::string>, DecodeError> decode_string_list(const nlohmann::json& value);
// `field` is "location", "category" or "status".
std::expected<UpdateItemsRequest, DecodeError> decode_update_items_request(const nlohmann::json& value);
// Items whole, as get_items gives them; the error names the item ("第 2 项: …").
std::expected<std::vector<Item>, DecodeError> decode_item_list(const nlohmann::json& value);
// A list of rows; the error names the row ("第 14 行: field `quantity`: …").
// A row's `row` member is its number, by default its position counting from 1.
std::expected<std::vector<ImportRow>, DecodeError> decode_import_rows(const nlohmann::json& value);
// An item of the export document: every field of the first format required,
// later ones taking their default when left out; a bad one is named in the
// error ("field `quantity`: invalid type: …").
std::expected<Item, DecodeError> decode_export_item(const nlohmann::json& value);

// Encoding, keys in record order.
void write_json(JsonWriter& w, const Item& item);
// The export document's form of an item: members in ascending key order, a
// field of a later format left out while empty.
void write_export_json(JsonWriter& w, const Item& item);
// The newest format among the fields the item's export form holds.
int export_format(const Item& item);
// The export document of `items` as the record writers make it: {"items": [...]},
// led by "format" when an item holds a field of a later format than the first.
std::string export_document(const std::vector<Item>& items);
void write_json(JsonWriter& w, const AppSettings& settings);
void write_json(JsonWriter& w, const ReportInfo& info);
// One object, a member per entry.
void write_json(JsonWriter& w, const PageState& state);
void write_json(JsonWriter& w, const DashboardStats& stats);
void write_json(JsonWriter& w, const ImportSummary& summary);

}  // namespace stowage
