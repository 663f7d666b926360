// The list and export texts are written straight from the stepped columns.
// They must be byte for byte what writing the mapped records gives.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/json_writer.hpp"
#include "test_support.hpp"

namespace stowage {
namespace {

using ItemsTextForms = testing::DbTest;

// The record path: every row mapped into an Item, then written field by field.
std::string list_via_records(const std::vector<Item>& items) {
    // Writes the compact array form from mapped Items, with one write_json call per item between
    // the brackets. This is the reference the List form of write_items must equal byte for byte.
    std::string out;
    JsonWriter w(out);
    w.begin_array();
    for (const Item& item : items) write_json(w, item);
    w.end_array();
    return out;
}

// The export reference is export_document applied to the same mapped Items.
std::string export_via_records(const std::vector<Item>& items) { return export_document(items); }

// Runs write_items for one form into a fresh string. A failure is recorded as a test failure with
// its display text, and the string is returned either way.
std::string written(const Database& db, ItemsText form) {
    std::string out;
    auto ok = db.write_items(out, form);
    EXPECT_TRUE(ok) << ok.error().display();
    return out;
}

struct Row {
    std::string text;  // goes into every text column, prefixed by a number
    double price;      // every price column
    std::int64_t quantity;
    // When set, price columns are bound as an integer made by truncating price. This checks that
    // integer-typed prices are written the same way as their mapped records.
    bool integer_price = false;
};

// Writes rows with the store's own insert statement over a separate connection, binding each
// column by its FieldKind. Count columns get the quantity, Price and MaybePrice columns get the
// price, and every other column gets text. The statement is reset after each row so it can be
// stepped again.
void insert(const std::string& path, const std::vector<Row>& rows) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, kInsertItem, -1, &stmt, nullptr), SQLITE_OK);
    int n = 0;
    for (const Row& r : rows) {
        ++n;
        // Parameters are numbered from 1, so field c-1 of kItemFields is bound to parameter c.
        // This relies on kInsertItem taking its parameters in kItemFields order.
        for (int c = 1; c <= static_cast<int>(kItemFieldCount); ++c) {
            const FieldInfo& field = kItemFields[c - 1];
            const bool price = field.kind == FieldKind::Price || field.kind == FieldKind::MaybePrice;
            if (field.kind == FieldKind::Count) sqlite3_bind_int64(stmt, c, r.quantity);
            else if (price && r.integer_price)
                sqlite3_bind_int64(stmt, c, static_cast<std::int64_t>(r.price));
            else if (price) sqlite3_bind_double(stmt, c, r.price);
            else {
                // Distinct ids; the category varies so that the order comes from the index.
                const std::string value = std::to_string(field.key == "category" ? n % 3 : n) + r.text;
                // For the fourth row the category becomes "1" plus the text, since 4 % 3 is 1, and
                // every other text column becomes "4" plus the text. SQLITE_TRANSIENT makes SQLite
                // take its own copy before value goes out of scope.
                sqlite3_bind_text(stmt, c, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
            }
        }
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_DONE) << sqlite3_errmsg(db);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

TEST_F(ItemsTextForms, AwkwardRowsGiveTheSameBytesAsTheRecordPath) {
    const double inf = std::numeric_limits<double>::infinity();
    // Well over 50 bytes, with a quote, a backslash and a control byte at scattered offsets, so
    // escaping has to break off a plain run more than once.
    const std::string long_text = std::string(29, 'a') + "\"" + std::string(13, 'b') + "\\\x01" + "长文本🙂" +
                                  std::string(7, 'c') + "\n";
    // Each row tests one thing the text path must copy or format exactly as the record path does.
    // The rows cover non-ASCII text and U+2028, an embedded NUL, quotes and backslashes, every
    // control escape, empty text, extreme, tiny and negative-zero prices, infinities, the int32
    // limits for quantity, an integer-typed price, and a literal backslash-u that must not be read
    // as an escape.
    insert(db_path(), {
        {"中文 ¥ 📍 \u2028 é", 0.0, 1},
        {std::string("nul\0in the middle", 17), -0.0, 0},
        {"\"quoted\" \\back\\slash/", 12.0, -1},
        {"\b\f\n\r\t\x01\x1f\x7f", -1.5, std::numeric_limits<std::int32_t>::max()},
        {"", 1e300, std::numeric_limits<std::int32_t>::min()},
        {"null", 5e-324, 3},
        {"12345678", 1e16, 4},
        {long_text, 0.1, 5},
        {"整数价格", 42, 6, true},
        {"无穷", inf, 7},
        {"负无穷", -inf, 8},
        {"\\u0041 不是转义", 1234567.891, 9},
    });

    // get_items maps the same rows, and every reference text is built from those records, so any
    // divergence in the direct text path shows up as a byte difference.
    auto items = db->get_items();
    ASSERT_TRUE(items) << items.error().display();
    ASSERT_EQ(items->size(), 12u);
    const std::string document = export_via_records(*items);
    EXPECT_EQ(written(*db, ItemsText::List), list_via_records(*items));
    EXPECT_EQ(written(*db, ItemsText::Export), document);
    // The string form is the export document written again as one JSON string, so it must equal
    // json_string of the export.
    EXPECT_EQ(written(*db, ItemsText::ExportAsString), json_string(document));
}

TEST_F(ItemsTextForms, EmptyListInEveryForm) {
    // With no rows each form still writes its frame: an empty array, the pretty export object with
    // an empty items array, and that same object quoted as a string.
    EXPECT_EQ(written(*db, ItemsText::List), "[]");
    EXPECT_EQ(written(*db, ItemsText::Export), "{\n  \"items\": []\n}");
    EXPECT_EQ(written(*db, ItemsText::ExportAsString), R"("{\n  \"items\": []\n}")");
}

TEST_F(ItemsTextForms, ABadRowFailsEveryFormWithTheRecordReadersText) {
    // A good row stays in the table, so a failure cannot be put down to an empty result. Each bad
    // row must make every form fail with exactly the text get_items gives.
    raw_exec(testing::insert_row_sql({{"id", "'ok'"}, {"quantity", "3"}, {"purchase_price", "7"}}));
    const std::map<std::string_view, std::string> bad_rows[] = {
        {{"id", "'b1'"}, {"notes", "NULL"}},
        {{"id", "'b2'"}, {"quantity", "2147483648"}},
        {{"id", "'b3'"}, {"purchase_price", "x'00'"}},
        {{"id", "'b4'"}, {"updated_at", "CAST(x'e4b8' AS TEXT)"}},
        // Two faults: the first column in row order is named, whatever order the form writes in.
        {{"id", "'b5'"}, {"name", "CAST(x'c0af' AS TEXT)"}, {"category", "NULL"}},
    };
    for (const auto& row : bad_rows) {
        const std::string sql = testing::insert_row_sql(row);
        raw_exec(sql);
        auto items = db->get_items();
        ASSERT_FALSE(items) << sql;
        for (ItemsText form : {ItemsText::List, ItemsText::Export, ItemsText::ExportAsString}) {
            std::string out;
            auto ok = db->write_items(out, form);
            ASSERT_FALSE(ok) << sql;
            // Comparing against get_items' own error ties the text path's message to the record
            // reader's column numbering and wording.
            EXPECT_EQ(ok.error().display(), items.error().display()) << sql;
        }
        raw_exec("DELETE FROM items WHERE id != 'ok'");
    }
}

// write_escaped_utf8 writes into a buffer of max_escaped_size bytes and returns the end of what it
// wrote. Depth 1 must equal json_string without its quotes. Depth 2, done in one pass, must equal
// escaping that result a second time.
TEST(EscapedUtf8, TwiceInOnePassEqualsEscapingTwice) {
    const std::string cases[] = {"", "plain text longer than eight", "\"\\\n\x01\x1f", "中\"文\\", "🙂\t🙂",
                                 std::string("a\0b", 3)};
    for (const std::string& text : cases) {
        for (int depth : {1, 2}) {
            std::string out(max_escaped_size(text.size(), depth), '\0');
            char* end = write_escaped_utf8(out.data(), text, depth);
            ASSERT_NE(end, nullptr);
            out.resize(static_cast<std::size_t>(end - out.data()));
            std::string expected = json_string(text);
            if (depth == 2) expected = json_string(expected.substr(1, expected.size() - 2));
            EXPECT_EQ(out, expected.substr(1, expected.size() - 2)) << text;
        }
    }
    // Invalid or cut-off UTF-8 makes write_escaped_utf8 return nullptr, including a bad byte that
    // comes right after eight plain ones.
    for (const char* bad : {"\xff", "ab\xe4\xb8", "\xed\xa0\x80", "\xc0\xaf", "12345678\x80"}) {
        std::string out(64, '\0');
        EXPECT_EQ(write_escaped_utf8(out.data(), bad, 1), nullptr) << bad;
    }
}

// Plain text is copied a block at a time; what ends a block's copy must be
// found wherever it falls: at each offset of a run longer than two blocks.
TEST(EscapedUtf8, WhatNeedsCareIsFoundAtEveryOffset) {
    // Written out byte by byte here, as the escaping is defined.
    auto escaped = [](std::string_view text) {
        std::string out;
        for (const char ch : text) {
            const auto c = static_cast<unsigned char>(ch);
            if (c == '"') out += "\\\"";
            else if (c == '\\') out += "\\\\";
            else if (c == '\n') out += "\\n";
            else if (c == '\t') out += "\\t";
            else if (c < 0x20) out += "\\u00" + std::string{"0123456789abcdef"[c >> 4], "0123456789abcdef"[c & 15]};
            else out += ch;
        }
        return out;
    };
    // Each insert is placed after 0 to 40 plain bytes and followed by runs of lengths around 8 and
    // 16. This makes it land at every position within a copied block and across block edges.
    const std::string inserts[] = {"\"", "\\", "\n", "\t", std::string(1, '\0'), "\x1f", "\x7f", "é", "中", "🙂", "中文\"书"};
    for (const std::string& insert : inserts) {
        for (std::size_t at = 0; at <= 40; ++at) {
            for (std::size_t after : {0, 1, 7, 8, 15, 16, 17}) {
                const std::string text = std::string(at, 'a') + insert + std::string(after, 'z');
                std::string out(max_escaped_size(text.size(), 1), '\0');
                char* end = write_escaped_utf8(out.data(), text, 1);
                ASSERT_NE(end, nullptr) << text;
                out.resize(static_cast<std::size_t>(end - out.data()));
                EXPECT_EQ(out, escaped(text)) << at << " " << after;
            }
        }
    }
    // A bad byte or a cut sequence at every offset is refused, never copied.
    for (const std::string bad : {"\xff", "\xe4\xb8", "\xe4\xb8z", "\xed\xa0\x80", "\xe0\x9f\xbf", "\xc0\xaf", "\x80"}) {
        for (std::size_t at = 0; at <= 40; ++at) {
            // A trailing run of 20 bytes is added unless at is a multiple of 3. The bad bytes are
            // therefore tried both at the very end of the input and followed by plain text.
            const std::string text = std::string(at, 'a') + bad + std::string(at % 3 == 0 ? 0 : 20, 'z');
            std::string out(max_escaped_size(text.size(), 1), '\0');
            EXPECT_EQ(write_escaped_utf8(out.data(), text, 1), nullptr) << at;
        }
    }
}

}  // namespace
}  // namespace stowage
