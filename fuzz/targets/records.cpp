// The record decoders on any JSON value, the export document and RFC 3339
// readers on any text, and the writers on whatever they accept: what is
// written must read back to the same values.

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "core/json_writer.hpp"
#include "core/files/import_document.hpp"
#include "core/ids.hpp"
#include "core/records.hpp"

using nlohmann::json;
using stowage::fuzz::check;

namespace {

json written(const auto& record, auto write) {
    std::string out;
    stowage::JsonWriter w(out);
    write(w, record);
    json parsed = json::parse(out, nullptr, /*allow_exceptions=*/false);
    check(!parsed.is_discarded(), "a written record is valid JSON");
    return parsed;
}

void check_price(double value, const json& written) {
    if (std::isfinite(value)) check(written.is_number() && written.get<double>() == value, "a finite price round-trips exactly");
    else check(written.is_null(), "a non-finite price is written as null");
}

// `export_form`: the export's form, which leaves a later field out while it is empty.
void check_item_round_trip(const stowage::Item& item, const json& out, bool export_form) {
    check(out.is_object(), "an item is written as an object");
    stowage::for_each_item_field([&](auto field) {
        using Field = decltype(field);
        const auto& value = item.*Field::member;
        const std::string key(Field::info.key);
        if (!out.contains(key)) {
            check(export_form && stowage::left_out_when_empty(Field::info) && stowage::holds_default<Field>(item),
                  "only an empty field of a later format is left out, and only by the export");
            return;
        }
        const json& written = out[key];
        if constexpr (Field::info.kind == stowage::FieldKind::Price) {
            check_price(value, written);
        } else if constexpr (Field::info.kind == stowage::FieldKind::MaybePrice) {
            if (value) check_price(*value, written);
            else check(written.is_null(), "an unknown price is written as null");
        } else {
            check(written == value, "an item's texts and counts are written unchanged");
        }
    });
}

void check_time_round_trip(std::string_view text) {
    const auto instant = stowage::parse_rfc3339(text);
    if (!instant) return;
    const auto again = stowage::parse_rfc3339(stowage::format_rfc3339_utc(instant->seconds, instant->nanos));
    check(again && *again == *instant, "a time read from RFC 3339 text is written and read back unchanged");
}

void check_import_round_trip(std::string_view text) {
    auto items = stowage::read_export_document(text);
    if (!items) return;
    const std::string document = stowage::export_document(*items);
    auto again = stowage::read_export_document(document);
    check(again && stowage::export_document(*again) == document, "an imported document reads back the same once exported");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_time_round_trip(text);
    check_import_round_trip(text);

    const json value = json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return 0;

    (void)stowage::decode_string(value);
    (void)stowage::decode_create_item_request(value);

    if (auto req = stowage::decode_update_item_request(value)) {
        stowage::Item item = stowage::with_defaults(req->name, req->fields);
        item.id = req->id;
        check_item_round_trip(item, written(item, [](auto& w, auto& i) { stowage::write_json(w, i); }), false);
        check_item_round_trip(item, written(item, [](auto& w, auto& i) { stowage::write_export_json(w, i); }), true);
    }

    if (auto settings = stowage::decode_app_settings(value)) {
        const json out = written(*settings, [](auto& w, auto& s) { stowage::write_json(w, s); });
        auto again = stowage::decode_app_settings(out);
        check(again && *again == *settings, "settings round-trip through their JSON form");
    }
    return 0;
}
