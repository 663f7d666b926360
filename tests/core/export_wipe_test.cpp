/*
 * Checks the database layer's text export and its wipe, using the DbTest fixture's db and raw_exec
 * to write rows directly. Exports are compared as exact strings: keys sorted, two-space indent, no
 * trailing newline, and a format marker and later fields only when some item holds one of them.
 * The wipe test stores an item, settings and a master key, then checks that each is gone or back
 * to defaults.
 */
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace stowage {
namespace {

using ExportAndWipe = testing::DbTest;

// Later fields hold what a row written by the first release would hold.
constexpr bool kFirstFormatOnly = true;

TEST_F(ExportAndWipe, ExportOfNoItemsIsTheThreeLineDocument) {
    // With no items the export is still a document with an empty items array, three lines long.
    auto doc = db->export_data();
    ASSERT_TRUE(doc);
    EXPECT_EQ(*doc, "{\n  \"items\": []\n}");
}

TEST_F(ExportAndWipe, ExportIsSortedKeysTwoSpaceIndentNoTrailingNewline) {
    // Rows are inserted by SQL, so the export reads values the create path never wrote; id-2 is
    // inserted first yet appears second in the expected text.
    raw_exec(testing::insert_row_sql({{"id", "'id-2'"}, {"name", "'灯'"}, {"category", "'其他'"}, {"location", "''"},
                                      {"quantity", "3"}, {"purchase_date", "'2026-01-02'"}, {"purchase_price", "12.5"},
                                      {"warranty_date", "'2027-01-02'"}, {"notes", "''"}, {"status", "'闲置'"},
                                      {"created_at", "'c2'"}, {"updated_at", "'u2'"}}, kFirstFormatOnly));
    // char(10) puts a real newline in notes; the export shows it escaped as \n, with the quotes
    // escaped too.
    raw_exec(testing::insert_row_sql({{"id", "'id-1'"}, {"name", "'书'"}, {"category", "'书籍'"}, {"location", "'书房'"},
                                      {"quantity", "1"}, {"purchase_date", "''"}, {"purchase_price", "0"},
                                      {"warranty_date", "''"}, {"notes", "'第一行' || char(10) || '\"引号\"'"},
                                      {"status", "'在用'"}, {"created_at", "'c1'"}, {"updated_at", "'u1'"}},
                                     kFirstFormatOnly));
    // purchase_price 0 is written as 0.0, and quantity stays an integer.
    const std::string expected = R"({
  "items": [
    {
      "category": "书籍",
      "created_at": "c1",
      "id": "id-1",
      "location": "书房",
      "name": "书",
      "notes": "第一行\n\"引号\"",
      "purchase_date": "",
      "purchase_price": 0.0,
      "quantity": 1,
      "status": "在用",
      "updated_at": "u1",
      "warranty_date": ""
    },
    {
      "category": "其他",
      "created_at": "c2",
      "id": "id-2",
      "location": "",
      "name": "灯",
      "notes": "",
      "purchase_date": "2026-01-02",
      "purchase_price": 12.5,
      "quantity": 3,
      "status": "闲置",
      "updated_at": "u2",
      "warranty_date": "2027-01-02"
    }
  ]
})";
    auto doc = db->export_data();
    ASSERT_TRUE(doc) << doc.error().display();
    EXPECT_EQ(*doc, expected);
}

TEST_F(ExportAndWipe, LaterFieldsAndTheFormatAppearOnlyWhenAnItemHoldsOne) {
    CreateItemRequest plain{"a 旧", {}};
    ASSERT_TRUE(db->create_item(plain));
    const std::string first_format = db->export_data().value();
    // A plain item adds neither the format key nor any later field.
    EXPECT_EQ(first_format.find("format"), std::string::npos);
    EXPECT_EQ(first_format.find("brand"), std::string::npos);
    EXPECT_EQ(first_format.find("current_value"), std::string::npos);

    CreateItemRequest insured{"b 新", {}};
    insured.fields.brand = "索尼";
    insured.fields.current_value = 0.0;  // known to be worth nothing: not the same as unknown
    ASSERT_TRUE(db->create_item(insured));
    const std::string doc = db->export_data().value();
    // format: 1 is the first top-level key, before items.
    EXPECT_TRUE(doc.starts_with("{\n  \"format\": 1,\n  \"items\": [\n    {\n      \"category\"")) << doc;
    // Sorted in with the rest: "brand" first, "current_value" after "created_at".
    const std::size_t item = doc.rfind("    {\n", doc.find("\"name\": \"b 新\""));
    // 59 bytes span the brace line (6), the brand line (25) and the category line (28), with each
    // Chinese character taking 3 UTF-8 bytes.
    EXPECT_EQ(doc.substr(item, 59), "    {\n      \"brand\": \"索尼\",\n      \"category\": \"其他\",\n") << doc;
    EXPECT_NE(doc.find("\"current_value\": 0.0,\n      \"id\"", item), std::string::npos) << doc;
    EXPECT_EQ(doc.find("\"model\""), std::string::npos);  // empty, so left out
    // export_data gives the same text as export_document applied to get_items.
    EXPECT_EQ(doc, export_document(db->get_items().value()));
}

TEST_F(ExportAndWipe, ExportFollowsListOrderAndDefaults) {
    ASSERT_TRUE(db->create_item({"b", {}}));
    CreateItemRequest book{"a", {}};
    book.fields.category = "书籍";
    ASSERT_TRUE(db->create_item(book));
    auto doc = db->export_data();
    ASSERT_TRUE(doc);
    // Item a, created second, comes before b in the export.
    EXPECT_LT(doc->find("\"name\": \"a\""), doc->find("\"name\": \"b\""));
    // An item made with only a name exports price 0.0 and quantity 1.
    EXPECT_NE(doc->find("\"purchase_price\": 0.0,\n      \"quantity\": 1,"), std::string::npos);
}

TEST_F(ExportAndWipe, WipeEmptiesEveryTable) {
    ASSERT_TRUE(db->create_item({"x", {}}));
    ASSERT_TRUE(db->save_settings({9, "a", "b"}));
    ASSERT_TRUE(db->save_master_key({"s", "v", "k"}));
    ASSERT_TRUE(db->wipe_all());
    EXPECT_TRUE(db->get_items()->empty());
    // The settings read back equal a default-constructed AppSettings.
    EXPECT_EQ(db->get_settings().value(), AppSettings{});
    EXPECT_FALSE(*db->has_master_key());
}

}  // namespace
}  // namespace stowage
