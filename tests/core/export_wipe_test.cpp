#include <gtest/gtest.h>

#include "test_support.hpp"

namespace stowage {
namespace {

using ExportAndWipe = testing::DbTest;

TEST_F(ExportAndWipe, ExportOfNoItemsIsTheThreeLineDocument) {
    auto doc = db->export_data();
    ASSERT_TRUE(doc);
    EXPECT_EQ(*doc, "{\n  \"items\": []\n}");
}

TEST_F(ExportAndWipe, ExportIsSortedKeysTwoSpaceIndentNoTrailingNewline) {
    raw_exec(
        "INSERT INTO items VALUES "
        "('id-2','灯','其他','',3,'2026-01-02',12.5,'2027-01-02','','闲置','c2','u2'),"
        "('id-1','书','书籍','书房',1,'',0,'','第一行' || char(10) || '\"引号\"','在用','c1','u1')");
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

TEST_F(ExportAndWipe, ExportFollowsListOrderAndDefaults) {
    ASSERT_TRUE(db->create_item({"b", {}}));
    CreateItemRequest book{"a", {}};
    book.fields.category = "书籍";
    ASSERT_TRUE(db->create_item(book));
    auto doc = db->export_data();
    ASSERT_TRUE(doc);
    EXPECT_LT(doc->find("\"name\": \"a\""), doc->find("\"name\": \"b\""));
    EXPECT_NE(doc->find("\"purchase_price\": 0.0,\n      \"quantity\": 1,"), std::string::npos);
}

TEST_F(ExportAndWipe, WipeEmptiesEveryTable) {
    ASSERT_TRUE(db->create_item({"x", {}}));
    ASSERT_TRUE(db->save_settings({9, "a", "b"}));
    ASSERT_TRUE(db->save_master_key({"s", "v", "k"}));
    ASSERT_TRUE(db->wipe_all());
    EXPECT_TRUE(db->get_items()->empty());
    EXPECT_EQ(db->get_settings().value(), AppSettings{});
    EXPECT_FALSE(*db->has_master_key());
}

}  // namespace
}  // namespace stowage
