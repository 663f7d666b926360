/*
 * Tests the record layer: decoding JSON into item create requests, update requests and app
 * settings; writing Item and DashboardStats as JSON; and the display texts of AppError.
 * for_each_item_field walks a compile-time description of each item field, giving its key, role,
 * kind, request member and Item member, so the per-field tests follow whatever fields that
 * description lists. Decoding yields either the whole record or one error string naming the first
 * fault, and the tests compare that string exactly.
 */
#include "core/records.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/errors.hpp"
#include "core/json_reader.hpp"
#include "core/json_writer.hpp"

namespace stowage {
namespace {

using nlohmann::json;

TEST(CreateItemRequest, OnlyNameLeavesEveryOptionalFieldAbsent) {
    // Unknown keys such as `colour` are ignored. An explicit null for an optional field such as
    // `location` counts as absent, not as a value.
    auto req = decode_create_item_request(json::parse(R"({"name":"台灯","location":null,"colour":"red"})"));
    ASSERT_TRUE(req) << req.error();
    EXPECT_EQ(req->name, "台灯");
    for_each_item_field([&](auto field) {
        using Field = decltype(field);
        // With if constexpr, Field::request is only named for fields whose role is Editable.
        if constexpr (Field::info.role == FieldRole::Editable) {
            EXPECT_FALSE(req->fields.*Field::request) << Field::info.key;
        }
    });
}

// Each editable field alone: its key lands in its own member and nowhere else,
// and every other field keeps its default.
TEST(CreateItemRequest, EachFieldIsReadIntoItsOwnMember) {
    for_each_item_field([](auto field) {
        using Field = decltype(field);
        if constexpr (Field::info.role == FieldRole::Editable) {
            // The value is chosen by kind so that the decoder accepts it: a string for Text, the
            // integer 7 for Count, and 7.5 for every other kind.
            json value = "给定";
            if constexpr (Field::info.kind == FieldKind::Count) value = 7;
            else if constexpr (Field::info.kind != FieldKind::Text) value = 7.5;
            auto req = decode_create_item_request(json{{"name", "n"}, {std::string(Field::info.key), value}});
            ASSERT_TRUE(req) << req.error();
            Item expected;
            expected.name = "n";
            if constexpr (Field::info.kind == FieldKind::Text) expected.*Field::member = value.get<std::string>();
            else if constexpr (Field::info.kind == FieldKind::Count) expected.*Field::member = value.get<std::int32_t>();
            else expected.*Field::member = value.get<double>();
            // with_defaults builds the Item that a create would store. If any other field moved
            // off its default, the comparison with a default Item holding only this one member
            // would fail.
            EXPECT_EQ(with_defaults(req->name, req->fields), expected) << Field::info.key;
        }
    });
}

TEST(CreateItemRequest, KeepsEmptyTextAndTakesIntegerPriceAsDouble) {
    // Empty strings are kept as present values. An integer JSON number is accepted for a price and
    // widened to double. A negative quantity is accepted as long as it fits in i32.
    auto req = decode_create_item_request(json::parse(R"({"name":"","category":"","purchase_price":12,"quantity":-3})"));
    ASSERT_TRUE(req) << req.error();
    EXPECT_EQ(req->fields.category, std::optional<std::string>(""));
    EXPECT_EQ(req->fields.purchase_price, std::optional<double>(12.0));
    EXPECT_EQ(req->fields.quantity, std::optional<std::int32_t>(-3));
}

TEST(RecordDecoding, RejectsWholeRecordWithDecoderDescription) {
    const struct {
        const char* kind;
        const char* input;
        const char* error;
    } cases[] = {
        {"create", R"({})", "missing field `name`"},
        {"create", R"({"name":null})", "invalid type: null, expected a string"},
        {"create", R"({"name":5})", "invalid type: integer `5`, expected a string"},
        {"create", R"({"name":"a","quantity":1.5})", "invalid type: floating point `1.5`, expected i32"},
        {"create", R"({"name":"a","quantity":3000000000})", "invalid value: integer `3000000000`, expected i32"},
        {"create", R"({"name":"a","quantity":-2147483649})", "invalid value: integer `-2147483649`, expected i32"},
        {"create", R"({"name":"a","quantity":"2"})", "invalid type: string \"2\", expected i32"},
        {"create", R"({"name":"a","purchase_price":"9"})", "invalid type: string \"9\", expected f64"},
        {"create", R"({"name":"a","notes":["x"]})", "invalid type: sequence, expected a string"},
        {"create", R"("台灯")", "invalid type: string \"台灯\", expected struct CreateItemRequest"},
        {"create", R"(null)", "invalid type: null, expected struct CreateItemRequest"},
        {"update", R"({})", "missing field `id`"},
        {"update", R"({"id":"x"})", "missing field `name`"},
        {"update", R"({"name":"n"})", "missing field `id`"},
        {"settings", R"({})", "missing field `auto_lock_minutes`"},
        {"settings", R"({"auto_lock_minutes":5})", "missing field `default_category`"},
        {"settings", R"({"auto_lock_minutes":5,"default_category":"x"})", "missing field `currency_symbol`"},
        {"settings", R"({"auto_lock_minutes":2.5,"default_category":"x","currency_symbol":"$"})",
         "invalid type: floating point `2.5`, expected i32"},
    };
    // The update cases show that `id` is checked before `name`: `{"name":"n"}` still reports `id`.
    // Settings fields are checked in the order auto_lock_minutes, default_category,
    // currency_symbol.
    for (const auto& c : cases) {
        const json value = json::parse(c.input);
        std::string error;
        // The kind string picks the decoder. Any kind other than create or update goes to
        // decode_app_settings.
        if (std::string_view(c.kind) == "create") error = decode_create_item_request(value).error();
        else if (std::string_view(c.kind) == "update") error = decode_update_item_request(value).error();
        else error = decode_app_settings(value).error();
        EXPECT_EQ(error, c.error) << c.input;
    }
}

// What only the text shows: a key given twice, an integer beyond 64 bits.
TEST(RecordDecoding, RepeatedKeysAndHugeIntegersAsWritten) {
    const std::pair<const char*, const char*> refused[] = {
        {R"({"name":"a","name":"b"})", "duplicate field `name`"},
        {R"({"name":"a","notes":null,"notes":"x"})", "duplicate field `notes`"},
        {R"({"name":"a","quantity":18446744073709551616})", "invalid value: integer `18446744073709551616`, expected i32"},
        {R"({"name":"a","quantity":-99999999999999999999})", "invalid value: integer `-99999999999999999999`, expected i32"},
        {R"({"name":18446744073709551616})", "invalid type: integer `18446744073709551616`, expected a string"},
        {R"({"name":"a","quantity":1e3})", "invalid type: floating point `1000.0`, expected i32"},
    };
    for (const auto& [input, error] : refused) {
        // read_json keeps what the text shows, so the decoder sees both copies of a repeated key
        // and the full digits of an integer too large for 64 bits, and reports them as written.
        // The 1e3 case shows that exponent notation is reported as floating point `1000.0` even
        // when the value is whole.
        auto value = read_json(input);
        ASSERT_TRUE(value) << input;
        auto req = decode_create_item_request(*value);
        ASSERT_FALSE(req) << input;
        EXPECT_EQ(req.error(), error) << input;
    }
    // A key repeated where no field reads it is ignored like any unknown key;
    // a price beyond 64 bits is still a number.
    auto ok = decode_create_item_request(*read_json(R"({"name":"a","x":1,"x":2,"purchase_price":100000000000000000000})"));
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok->fields.purchase_price, std::optional<double>(1e20));
}

TEST(RecordDecoding, AcceptsI32Bounds) {
    // -2147483648 and 2147483647 are the i32 limits and are accepted. One past either, such as
    // -2147483649 above, is an invalid value.
    auto s = decode_app_settings(json::parse(R"({"auto_lock_minutes":-2147483648,"default_category":"","currency_symbol":""})"));
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->auto_lock_minutes, INT32_MIN);
    auto r = decode_create_item_request(json::parse(R"({"name":"a","quantity":2147483647})"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->fields.quantity, INT32_MAX);
}

TEST(RecordEncoding, KeysInRecordOrderAndZeroPriceKeepsFraction) {
    const Item item{.id = "id-1", .name = "书", .category = "书籍", .location = "", .quantity = 1,
                    .purchase_date = "", .purchase_price = 0.0, .warranty_date = "", .notes = "a\"b",
                    .status = "在用", .created_at = "t1", .updated_at = "t2"};
    std::string out;
    JsonWriter w(out);
    // Keys come out in the record's member order, not alphabetically. Doubles keep a fraction, so
    // 0.0 is written as `0.0` rather than `0`. Members left out of the initializer (brand, model,
    // serial_number, purchase_place) are written as empty strings, and current_value is written as
    // null.
    write_json(w, item);
    EXPECT_EQ(out,
              R"({"id":"id-1","name":"书","category":"书籍","location":"","quantity":1,"purchase_date":"",)"
              R"("purchase_price":0.0,"warranty_date":"","notes":"a\"b","status":"在用","brand":"","model":"",)"
              R"("serial_number":"","purchase_place":"","current_value":null,"created_at":"t1","updated_at":"t2"})");

    // By position: item_count 2, total_value 25.0, category_count 1, location_count 0, one
    // category entry, no location entries, disposed_count 0, and current_value_total unset, which
    // is written as null.
    DashboardStats stats{2, 25.0, 1, 0, {{"书籍", 2}}, {}, 0, std::nullopt};
    // The writer appends to `out`, so the string is cleared between records while the same writer
    // is reused.
    out.clear();
    write_json(w, stats);
    EXPECT_EQ(out, R"({"item_count":2,"total_value":25.0,"category_count":1,"location_count":0,)"
                   R"("category_stats":[{"category":"书籍","count":2}],"location_stats":[],"disposed_count":0,"current_value_total":null})");
    stats.current_value_total = 1234.5;
    out.clear();
    write_json(w, stats);
    EXPECT_TRUE(out.ends_with(R"("disposed_count":0,"current_value_total":1234.5})")) << out;
}

TEST(AppErrorDisplay, FixedPrefixesAndTexts) {
    // Errors that carry a detail get a fixed label before it. The master-password and lock errors
    // are whole fixed texts, and not_found appends the id after its label.
    EXPECT_EQ(AppError::crypto("解密失败: x").display(), "加密错误: 解密失败: x");
    EXPECT_EQ(AppError::database("disk I/O error").display(), "数据库错误: disk I/O error");
    EXPECT_EQ(AppError::serialize("x").display(), "序列化错误: x");
    EXPECT_EQ(AppError::master_password_not_set().display(), "主密码未设置");
    EXPECT_EQ(AppError::master_password_wrong().display(), "主密码错误");
    EXPECT_EQ(AppError::app_locked().display(), "应用已锁定");
    EXPECT_EQ(AppError::not_found("abc").display(), "未找到记录: abc");
    // json_string quotes the text as a JSON string literal and keeps non-ASCII characters as raw
    // UTF-8 rather than escaping them.
    EXPECT_EQ(json_string(AppError::app_locked().display()), "\"应用已锁定\"");
}

}  // namespace
}  // namespace stowage
