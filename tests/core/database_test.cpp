#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/db/schema.hpp"
#include "test_support.hpp"

namespace stowage {
namespace {

using testing::DbTest;
using testing::TempDir;

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string query_text(const std::string& db_path, const char* sql) {
    sqlite3* raw = nullptr;
    sqlite3_open(db_path.c_str(), &raw);
    sqlite3_stmt* stmt = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(raw, sql, -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            if (!out.empty()) out += ",";
            out += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
    return out;
}

// The whole text, written out again here: a changed default, constraint or
// index shows up as a difference.
constexpr std::string_view kExpectedSchema =
    "\n"
    "            CREATE TABLE IF NOT EXISTS master_key (id INTEGER PRIMARY KEY CHECK (id = 1), salt TEXT NOT NULL, verifier TEXT NOT NULL, encrypted_data_key TEXT NOT NULL);\n"
    "            CREATE TABLE IF NOT EXISTS items (\n"
    "                id TEXT PRIMARY KEY, name TEXT NOT NULL, category TEXT DEFAULT '其他', location TEXT DEFAULT '',\n"
    "                quantity INTEGER DEFAULT 1, purchase_date TEXT DEFAULT '', purchase_price REAL DEFAULT 0,\n"
    "                warranty_date TEXT DEFAULT '', notes TEXT DEFAULT '', status TEXT DEFAULT '在用',\n"
    "                created_at TEXT NOT NULL, updated_at TEXT NOT NULL\n"
    "            );\n"
    "            CREATE TABLE IF NOT EXISTS settings (id INTEGER PRIMARY KEY CHECK (id = 1), auto_lock_minutes INTEGER DEFAULT 5, default_category TEXT DEFAULT '其他', currency_symbol TEXT DEFAULT '¥');\n"
    "            CREATE INDEX IF NOT EXISTS idx_items_category ON items(category);\n"
    "            CREATE INDEX IF NOT EXISTS idx_items_location ON items(location);\n"
    "            CREATE INDEX IF NOT EXISTS idx_items_status ON items(status);\n"
    "        ";

TEST(Schema, BatchIsTheFixedText) {
    EXPECT_EQ(std::string_view(kSchemaBatch), kExpectedSchema);
    EXPECT_EQ(kExpectedSchema.size(), 1059u);
}

TEST_F(DbTest, OpenCreatesTablesIndexesAndWal) {
    EXPECT_EQ(query_text(db_path(), "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
              "item_files,item_files_undo,items,master_key,page_state,report_info,settings,stored_files");
    EXPECT_EQ(query_text(db_path(), "SELECT name FROM sqlite_master WHERE type='index' AND name LIKE 'idx%' ORDER BY name"),
              "idx_item_files_file,idx_items_category,idx_items_list_order,idx_items_location,idx_items_status,"
              "idx_stored_files_sha256");
    EXPECT_EQ(query_text(db_path(), "PRAGMA journal_mode"), "wal");
    auto items = db->get_items();
    ASSERT_TRUE(items);
    EXPECT_TRUE(items->empty());
}

TEST_F(DbTest, ReopeningLeavesRowsAndForeignTablesAlone) {
    ASSERT_TRUE(db->create_item({"台灯", {}}));
    raw_exec("CREATE TABLE extra (x); INSERT INTO extra VALUES (42);");
    db.reset();
    auto again = Database::open(db_path());
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)->get_items()->size(), 1u);
    EXPECT_EQ(query_text(db_path(), "SELECT x FROM extra"), "42");
}

TEST(DatabaseOpen, NotADatabaseFailsAndLeavesTheFileUntouched) {
    TempDir dir;
    const auto path = dir.path() / "stowage.db";
    std::string junk(8192, 'x');
    junk.replace(0, 18, "this is not sqlite");
    std::ofstream(path, std::ios::binary) << junk;
    auto opened = Database::open(path.string());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().display(), "数据库错误: file is not a database");
    EXPECT_EQ(read_file(path), junk);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "stowage.db-wal"));
}

TEST(DatabaseOpen, UnopenablePathsFail) {
    TempDir dir;
    EXPECT_FALSE(Database::open((dir.path() / "missing" / "stowage.db").string()));
    std::string with_nul = (dir.path() / "a").string() + std::string("\0b", 2);
    auto nul = Database::open(with_nul);
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error().kind(), AppError::Kind::Database);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace stowage
