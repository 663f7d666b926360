#include <gtest/gtest.h>

#include "test_support.hpp"

namespace stowage {
namespace {

using SettingsStore = testing::DbTest;

TEST_F(SettingsStore, DefaultsUntilSavedThenEachSaveReplacesAll) {
    EXPECT_EQ(db->get_settings().value(), (AppSettings{5, "其他", "¥"}));
    ASSERT_TRUE(db->save_settings({15, "书籍", "$"}));
    EXPECT_EQ(db->get_settings().value(), (AppSettings{15, "书籍", "$"}));
    ASSERT_TRUE(db->save_settings({-2, "", ""}));
    EXPECT_EQ(db->get_settings().value(), (AppSettings{-2, "", ""}));
}

TEST_F(SettingsStore, UnreadableRowFallsBackToDefaultsAsAWhole) {
    for (const char* row : {"(1, 30, '家具', NULL)", "(1, 'x', '家具', '€')", "(1, 30, x'ff', '€')"}) {
        raw_exec(std::string("INSERT OR REPLACE INTO settings VALUES ") + row);
        EXPECT_EQ(db->get_settings().value(), AppSettings{}) << row;
    }
}

TEST_F(SettingsStore, FailingStatementIsADatabaseErrorNotTheDefaults) {
    raw_exec("DROP TABLE settings");
    auto read = db->get_settings();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().display(), "数据库错误: no such table: settings");
    auto save = db->save_settings({1, "a", "b"});
    ASSERT_FALSE(save);
    EXPECT_EQ(save.error().display(), "数据库错误: no such table: settings");
}

TEST_F(SettingsStore, ExportOfNoItemsIsTheThreeLineDocument) {
    auto doc = db->export_data();
    ASSERT_TRUE(doc);
    EXPECT_EQ(*doc, "{\n  \"items\": []\n}");
}

TEST_F(SettingsStore, ExportIsSortedKeysTwoSpaceIndentNoTrailingNewline) {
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

TEST_F(SettingsStore, ExportFollowsListOrderAndDefaults) {
    ASSERT_TRUE(db->create_item({"b", {}}));
    CreateItemRequest book{"a", {}};
    book.fields.category = "书籍";
    ASSERT_TRUE(db->create_item(book));
    auto doc = db->export_data();
    ASSERT_TRUE(doc);
    EXPECT_LT(doc->find("\"name\": \"a\""), doc->find("\"name\": \"b\""));
    EXPECT_NE(doc->find("\"purchase_price\": 0.0,\n      \"quantity\": 1,"), std::string::npos);
}

TEST_F(SettingsStore, WipeEmptiesEveryTable) {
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
