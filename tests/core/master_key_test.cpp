/*
 * Covers the single master key record: how reading it fails before one is saved, how a second save
 * replaces the first, and how an unreadable value or a dropped table is reported by
 * has_master_key, get_master_key and save_master_key.
 */
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace stowage {
namespace {

using MasterKeyStore = testing::DbTest;

TEST_F(MasterKeyStore, AbsentThenSavedThenReplaced) {
    EXPECT_EQ(db->has_master_key(), false);
    auto missing = db->get_master_key();
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "主密码未设置");

    ASSERT_TRUE(db->save_master_key({"salt1", "ver1", "key1"}));
    // The second save replaces the first rather than adding a record, and its empty salt is kept
    // as empty.
    ASSERT_TRUE(db->save_master_key({"", "ver2", "key2"}));
    EXPECT_EQ(db->has_master_key(), true);
    auto record = db->get_master_key();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->salt, "");
    EXPECT_EQ(record->verifier, "ver2");
    EXPECT_EQ(record->encrypted_data_key, "key2");
}

TEST_F(MasterKeyStore, UnreadableRecordIsDamagedAndBrokenTableIsADatabaseError) {
    // A blob in the salt column fails the read as a damaged record naming column 0, not as a plain
    // database error.
    raw_exec("INSERT INTO master_key VALUES (1, x'00', 'v', 'k')");
    auto blob = db->get_master_key();
    ASSERT_FALSE(blob);
    EXPECT_EQ(blob.error().display(), "主密码记录已损坏: 第 0 列 (salt) 类型不符: 需要 TEXT，实际为 BLOB");

    // Once the table is gone, every call reports SQLite's own message as a database error.
    raw_exec("DROP TABLE master_key");
    auto missing_table = db->get_master_key();
    ASSERT_FALSE(missing_table);
    EXPECT_EQ(missing_table.error().display(), "数据库错误: no such table: master_key");
    auto has = db->has_master_key();
    ASSERT_FALSE(has);
    EXPECT_EQ(has.error().display(), "数据库错误: no such table: master_key");
    EXPECT_EQ(db->save_master_key({"s", "v", "k"}).error().kind(), AppError::Kind::Database);
}

}  // namespace
}  // namespace stowage
