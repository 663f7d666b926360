/*
 * Exercises the item table through the DbTest fixture's Database handle: creation with defaults,
 * listing order, whole-row updates, deletion, and values stored without checks. Requests are built
 * with the named helper. raw_exec and insert_row_sql put rows in behind the store's back, so
 * get_items must read values it never wrote itself. A single row that does not map into an Item
 * then makes the whole list fail.
 */
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace stowage {
namespace {

using ItemStore = testing::DbTest;

// Builds a create request that sets only the name and, when one is passed, the category, so every
// other field stays absent and the store's defaults apply. Passing an empty string is not the same
// as passing nothing: the next test shows an empty category is stored as it is.
CreateItemRequest named(std::string name, std::optional<std::string> category = std::nullopt) {
    CreateItemRequest r{std::move(name), {}};
    r.fields.category = std::move(category);
    return r;
}

TEST_F(ItemStore, CreateFillsDefaultsOnlyForAbsentFields) {
    auto item = db->create_item(named("台灯"));
    ASSERT_TRUE(item) << item.error().display();
    EXPECT_EQ(item->category, "其他");
    EXPECT_EQ(item->location, "");
    EXPECT_EQ(item->quantity, 1);
    EXPECT_EQ(item->purchase_price, 0.0);
    EXPECT_EQ(item->status, "在用");
    EXPECT_EQ(item->notes, "");
    // A fresh item carries one timestamp for both creation and last update.
    EXPECT_EQ(item->created_at, item->updated_at);

    // An explicit empty category counts as present, so the default does not replace it.
    auto empty_category = db->create_item(named("书", ""));
    ASSERT_TRUE(empty_category);
    EXPECT_EQ(empty_category->category, "");

    // get_items orders by category first, so the empty category comes before the default one, and
    // the stored created_at equals what create_item returned.
    auto stored = db->get_items();
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 2u);
    EXPECT_EQ((*stored)[0].category, "");  // empty sorts first
    EXPECT_EQ((*stored)[1].id, item->id);
    EXPECT_EQ((*stored)[1].created_at, item->created_at);
}

TEST_F(ItemStore, ListsByCategoryThenNameInByteOrder) {
    // Names and categories are picked so that byte order differs from case-blind order: "A" and
    // "B" sort before "a", and the categories follow the order of their UTF-8 bytes.
    for (auto [name, category] : {std::pair{"b", "电子产品"}, {"a", "家具"}, {"z", "书籍"}, {"B", "其他"},
                                  {"a", "其他"}, {"A", "其他"}})
        ASSERT_TRUE(db->create_item(named(name, category)));
    auto items = db->get_items();
    ASSERT_TRUE(items);
    std::vector<std::string> order;
    for (const auto& i : *items) order.push_back(i.category + "/" + i.name);
    EXPECT_EQ(order, (std::vector<std::string>{"书籍/z", "其他/A", "其他/B", "其他/a", "家具/a", "电子产品/b"}));
}

TEST_F(ItemStore, UpdateRewritesEveryEditableColumn) {
    CreateItemRequest full = named("相机", "电子产品");
    full.fields.notes = "带充电器";
    full.fields.quantity = 2;
    auto created = db->create_item(full);
    ASSERT_TRUE(created);

    // The update sets only the location. The fields it leaves absent come back as the create
    // defaults, not as the values given at creation.
    UpdateItemRequest update{created->id, "相机 II", {}};
    update.fields.location = "柜子";
    ASSERT_TRUE(db->update_item(update));
    auto items = db->get_items();
    ASSERT_EQ(items->size(), 1u);
    const Item& after = (*items)[0];
    EXPECT_EQ(after.name, "相机 II");
    EXPECT_EQ(after.location, "柜子");
    EXPECT_EQ(after.notes, "");          // left out: reset, not kept
    EXPECT_EQ(after.category, "其他");
    EXPECT_EQ(after.quantity, 1);
    // created_at is kept while updated_at moves forward, so update_item must write a later
    // timestamp even when it runs straight after create.
    EXPECT_EQ(after.created_at, created->created_at);
    EXPECT_GT(after.updated_at, created->updated_at);
}

TEST_F(ItemStore, UnknownIdIsNotFoundForUpdateButFineForDelete) {
    ASSERT_TRUE(db->create_item(named("keep")));
    // Updating an unknown id is an error whose display text carries the id, while deleting an
    // unknown id succeeds and leaves the existing row in place.
    auto update = db->update_item({"no-such-id", "x", {}});
    ASSERT_FALSE(update);
    EXPECT_EQ(update.error().display(), "未找到记录: no-such-id");
    EXPECT_TRUE(db->delete_item("no-such-id"));
    EXPECT_EQ(db->get_items()->size(), 1u);

    const std::string id = (*db->get_items())[0].id;
    EXPECT_TRUE(db->delete_item(id));
    EXPECT_TRUE(db->get_items()->empty());
}

TEST_F(ItemStore, StoresValuesUncheckedIncludingNulBytes) {
    // The name is built with an explicit length of 3 so the NUL byte stays inside it. A negative
    // quantity, a negative price and an unlisted status must all come back unchanged.
    CreateItemRequest odd{std::string("a\0b", 3), {}};
    odd.fields.quantity = -5;
    odd.fields.purchase_price = -1.25;
    odd.fields.status = "自定义";
    ASSERT_TRUE(db->create_item(odd));
    const Item item = (*db->get_items())[0];
    EXPECT_EQ(item.name, std::string("a\0b", 3));
    EXPECT_EQ(item.quantity, -5);
    EXPECT_EQ(item.purchase_price, -1.25);
    EXPECT_EQ(item.status, "自定义");
}

TEST_F(ItemStore, RowsWrittenOutsideMustMapOrTheWholeListFails) {
    // A row written directly with an integer price still maps, and 7 reads back as 7.0. The row
    // stays for every bad-row case below, so each failure shows that one bad row is enough to fail
    // the list.
    raw_exec(testing::insert_row_sql({{"id", "'ok'"}, {"quantity", "3"}, {"purchase_price", "7"}}));
    auto with_int_price = db->get_items();
    ASSERT_TRUE(with_int_price);
    EXPECT_EQ((*with_int_price)[0].purchase_price, 7.0);

    // Each case gives the exact message, naming the column by its position and name: a NULL or
    // blob in a text column, a real where an integer is wanted, a quantity of 2^32 that does not
    // fit in 32 bits, bytes that are not UTF-8, and text in the price column.
    const std::pair<std::map<std::string_view, std::string>, const char*> bad_rows[] = {
        {{{"id", "'b1'"}, {"category", "NULL"}}, "第 2 列 (category) 类型不符: 需要 TEXT，实际为 NULL"},
        {{{"id", "'b2'"}, {"quantity", "1.5"}}, "第 4 列 (quantity) 类型不符: 需要 INTEGER，实际为 REAL"},
        {{{"id", "'b3'"}, {"quantity", "4294967296"}}, "第 4 列 (quantity) 超出 32 位整数范围: 4294967296"},
        {{{"id", "'b4'"}, {"name", "CAST(x'ff' AS TEXT)"}},
         "第 1 列 (name) 不是有效的 UTF-8: invalid utf-8 sequence of 1 bytes from index 0"},
        {{{"id", "'b5'"}, {"location", "x'00'"}}, "第 3 列 (location) 类型不符: 需要 TEXT，实际为 BLOB"},
        {{{"id", "'b6'"}, {"purchase_price", "'x'"}}, "第 6 列 (purchase_price) 类型不符: 需要 REAL，实际为 TEXT"},
    };
    for (const auto& [row, text] : bad_rows) {
        const std::string sql = testing::insert_row_sql(row);
        raw_exec(sql);
        auto items = db->get_items();
        ASSERT_FALSE(items) << sql;
        EXPECT_EQ(items.error().display(), std::string("数据库错误: ") + text);
        // Only the bad row is removed, so the 'ok' row is still there for the next case.
        raw_exec("DELETE FROM items WHERE id != 'ok'");
    }
}

}  // namespace
}  // namespace stowage
