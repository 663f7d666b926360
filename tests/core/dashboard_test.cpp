/*
 * Tests Database::get_dashboard on the fresh database provided by the DbTest fixture, covering
 * counts, value totals and the category and location rankings. The add helper creates an item
 * named "x" with only category, location, purchase price and quantity set, and raw SQL writes
 * statuses and rows directly. The expected figures show that total value is price times quantity,
 * that the current-value total covers only items that have a current value, that disposed items
 * are counted apart, and that categories and locations are grouped with surrounding spaces
 * ignored.
 */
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
    // ASSERT inside a void helper ends only add on failure; the calling test continues.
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
    // An empty table leaves the current-value total empty rather than 0.
    EXPECT_FALSE(s->current_value_total);
}

TEST_F(Dashboard, CurrentValuesAreTotalledOverTheItemsThatHaveOne) {
    add(*db, "书籍", "", 10, 2);  // no current value: counts in neither direction
    auto none = db->get_dashboard();
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->current_value_total);

    // 8.5 × 2 + 0 × 5 + (−1) × 1 = 16, and a zero current value still counts as having one. These
    // items set no purchase price, so total_value stays at 10 × 2 = 20.
    for (auto [value, quantity] : {std::pair{8.5, 2}, {0.0, 5}, {-1.0, 1}}) {
        CreateItemRequest r{"有估值", {}};
        r.fields.current_value = value;
        r.fields.quantity = quantity;
        ASSERT_TRUE(db->create_item(r));
    }
    auto some = db->get_dashboard();
    ASSERT_TRUE(some);
    EXPECT_EQ(some->current_value_total, std::optional<double>(17.0 + 0.0 - 1.0));
    EXPECT_EQ(some->total_value, 20.0);
}

TEST_F(Dashboard, CountsTotalsAndRankedGroups) {
    add(*db, "书籍", "书房", 12.5, 2);
    add(*db, "书籍", "书房", 0, 7);
    add(*db, "书籍", "", -1, 3);   // negative prices lower the total
    add(*db, "其他", "客厅", 4, 1);
    add(*db, "", "阳台", 1, 1);     // empty category is a category
    auto s = db->get_dashboard();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->item_count, 5);
    // 12.5 × 2 + 0 × 7 + (−1) × 3 + 4 × 1 + 1 × 1 = 27.
    EXPECT_EQ(s->total_value, 25.0 - 3 + 4 + 1);
    EXPECT_EQ(s->category_count, 3);
    // Three locations: the empty one is left out of both the count and the list, while the empty
    // category is counted.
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

// "已处理" items are gone from the household: counted apart, in no figure or
// list; and a place typed with a space around it is the same place.
TEST_F(Dashboard, CountsWhatIsOwnedAndPlacesBySpacelessName) {
    add(*db, "书籍", "车库", 10, 2);
    // The trailing spaces make these the same category and location as the row above, which is why
    // 书籍 counts 2 and 车库 counts 2.
    add(*db, "书籍 ", "车库 ", 5, 1);
    add(*db, "工具", " 阁楼", 100, 1);
    add(*db, "家具", "阁楼", 1000, 3);
    raw_exec("UPDATE items SET status = '已处理' WHERE category = '家具'");
    auto s = db->get_dashboard();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->item_count, 3);
    // 10 × 2 + 5 × 1 + 100 × 1 = 125; the disposed furniture row, worth 1000 × 3, is left out.
    EXPECT_EQ(s->total_value, 20.0 + 5 + 100);
    EXPECT_EQ(s->disposed_count, 1);
    EXPECT_EQ(s->category_count, 2);
    EXPECT_EQ(s->location_count, 2);
    ASSERT_EQ(s->category_stats.size(), 2u);
    EXPECT_EQ(s->category_stats[0].category, "书籍");
    EXPECT_EQ(s->category_stats[0].count, 2);
    ASSERT_EQ(s->location_stats.size(), 2u);
    EXPECT_EQ(s->location_stats[0].location, "车库");
    EXPECT_EQ(s->location_stats[0].count, 2);
    EXPECT_EQ(s->location_stats[1].location, "阁楼");
    // 阁楼 counts 1 because the disposed row at 阁楼 drops out and " 阁楼" joins the trimmed name.
    EXPECT_EQ(s->location_stats[1].count, 1);
}

TEST_F(Dashboard, NullCategoryWrittenOutsideFailsTheCall) {
    // A NULL category fails the whole call with a Database error instead of being skipped or
    // grouped.
    raw_exec("INSERT INTO items (id,name,category,created_at,updated_at) VALUES ('n','n',NULL,'t','t')");
    auto s = db->get_dashboard();
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().kind(), AppError::Kind::Database);
}

}  // namespace
}  // namespace stowage
