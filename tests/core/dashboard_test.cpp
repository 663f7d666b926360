#include <gtest/gtest.h>

#include "test_support.hpp"

namespace stowage {
namespace {

using Dashboard = testing::DbTest;

void add(Database& db, std::string category, std::string location, double price, int quantity) {
    CreateItemRequest r{"x", {}};
    r.fields.category = std::move(category);
    r.fields.location = std::move(location);
    r.fields.purchase_price = price;
    r.fields.quantity = quantity;
    ASSERT_TRUE(db.create_item(r));
}

TEST_F(Dashboard, EmptyTable) {
    auto s = db->get_dashboard();
    ASSERT_TRUE(s) << s.error().display();
    EXPECT_EQ(s->item_count, 0);
    EXPECT_EQ(s->total_value, 0.0);
    EXPECT_EQ(s->category_count, 0);
    EXPECT_EQ(s->location_count, 0);
    EXPECT_TRUE(s->category_stats.empty());
    EXPECT_TRUE(s->location_stats.empty());
}

TEST_F(Dashboard, CountsTotalsAndRankedGroups) {
    add(*db, "书籍", "书房", 12.5, 2);
    add(*db, "书籍", "书房", 0, 7);
    add(*db, "书籍", "", -1, 3);   // negative prices lower the total
    add(*db, "其他", "客厅", 4, 1);
    add(*db, "", "客厅 ", 1, 1);    // empty category is a category; "客厅 " is its own location
    auto s = db->get_dashboard();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->item_count, 5);
    EXPECT_EQ(s->total_value, 25.0 - 3 + 4 + 1);
    EXPECT_EQ(s->category_count, 3);
    EXPECT_EQ(s->location_count, 3);
    ASSERT_EQ(s->category_stats.size(), 3u);
    EXPECT_EQ(s->category_stats[0].category, "书籍");
    EXPECT_EQ(s->category_stats[0].count, 3);
    ASSERT_EQ(s->location_stats.size(), 3u);
    EXPECT_EQ(s->location_stats[0].location, "书房");
    EXPECT_EQ(s->location_stats[0].count, 2);
    for (const auto& l : s->location_stats) EXPECT_NE(l.location, "");
    bool empty_category_listed = false;
    for (const auto& c : s->category_stats) empty_category_listed |= c.category.empty();
    EXPECT_TRUE(empty_category_listed);
}

TEST_F(Dashboard, NullCategoryWrittenOutsideFailsTheCall) {
    raw_exec("INSERT INTO items (id,name,category,created_at,updated_at) VALUES ('n','n',NULL,'t','t')");
    auto s = db->get_dashboard();
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().kind(), AppError::Kind::Database);
}

}  // namespace
}  // namespace stowage
