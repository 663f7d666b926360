/*
 * Checks how the settings row is read and saved. Defaults come back until the first save, and each
 * save overwrites every field. A row holding a value of the wrong kind reads back as the whole
 * default. A statement that fails surfaces as a database error, never as defaults.
 */
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace stowage {
namespace {

using SettingsStore = testing::DbTest;

TEST_F(SettingsStore, DefaultsUntilSavedThenEachSaveReplacesAll) {
    EXPECT_EQ(db->get_settings().value(), (AppSettings{5, "其他", "¥"}));
    ASSERT_TRUE(db->save_settings({15, "书籍", "$"}));
    EXPECT_EQ(db->get_settings().value(), (AppSettings{15, "书籍", "$"}));
    // Values are stored as given, with no range or emptiness check, so a negative number and two
    // empty strings come back unchanged.
    ASSERT_TRUE(db->save_settings({-2, "", ""}));
    EXPECT_EQ(db->get_settings().value(), (AppSettings{-2, "", ""}));
}

TEST_F(SettingsStore, UnreadableRowFallsBackToDefaultsAsAWhole) {
    // Each row replaces row 1 with a single bad column: a NULL, then text where a number belongs,
    // then a blob where text belongs.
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

}  // namespace
}  // namespace stowage
