#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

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

// Opens its own connection and joins the first column of every row with commas. If prepare fails,
// the result is an empty string.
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

// One line per column of a table (name type notnull default pk) or of an
// index (table: columns), as SQLite reports them.
std::vector<std::string> described(sqlite3* db, const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            const auto* text = sqlite3_column_text(stmt, c);
            // A NULL column is written as the text "NULL", which is how columns with no default
            // appear in the expected rows.
            row += (c ? " " : "") + std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
        out.push_back(row);
    }
    sqlite3_finalize(stmt);
    return out;
}

// The first version's tables as the batch makes them on an empty file: every
// later version starts from these (migrations add the rest), so a changed
// column, default, constraint or index would change what old files hold.
TEST(Schema, BatchMakesTheFirstVersionsTablesAndIndexes) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    sql::Connection conn(raw);
    ASSERT_EQ(sqlite3_exec(raw, kSchemaBatch, nullptr, nullptr, nullptr), SQLITE_OK);
    // Run twice: on an existing file it changes nothing.
    ASSERT_EQ(sqlite3_exec(raw, kSchemaBatch, nullptr, nullptr, nullptr), SQLITE_OK);

    const auto columns = [&](const char* table) {
        return described(raw, std::string("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('") +
                                  table + "') ORDER BY cid");
    };
    using Rows = std::vector<std::string>;
    // Each row reads as name, type, notnull, default and pk. Text defaults keep the quotes SQLite
    // stores with them, as in '其他'.
    EXPECT_EQ(columns("master_key"), (Rows{"id INTEGER 0 NULL 1", "salt TEXT 1 NULL 0", "verifier TEXT 1 NULL 0",
                                           "encrypted_data_key TEXT 1 NULL 0"}));
    EXPECT_EQ(columns("items"),
              (Rows{"id TEXT 0 NULL 1", "name TEXT 1 NULL 0", "category TEXT 0 '其他' 0", "location TEXT 0 '' 0",
                    "quantity INTEGER 0 1 0", "purchase_date TEXT 0 '' 0", "purchase_price REAL 0 0 0",
                    "warranty_date TEXT 0 '' 0", "notes TEXT 0 '' 0", "status TEXT 0 '在用' 0",
                    "created_at TEXT 1 NULL 0", "updated_at TEXT 1 NULL 0"}));
    EXPECT_EQ(columns("settings"), (Rows{"id INTEGER 0 NULL 1", "auto_lock_minutes INTEGER 0 5 0",
                                         "default_category TEXT 0 '其他' 0", "currency_symbol TEXT 0 '¥' 0"}));
    // sqlite_autoindex_items_1 is the index SQLite creates for items' TEXT primary key. The
    // INTEGER primary keys of the single-row tables are rowid aliases and get no such index.
    EXPECT_EQ(described(raw, "SELECT m.name, group_concat(i.name) FROM sqlite_master m, pragma_index_info(m.name) i "
                             "WHERE m.type = 'index' GROUP BY m.name ORDER BY m.name"),
              (Rows{"idx_items_category category", "idx_items_location location", "idx_items_status status",
                    "sqlite_autoindex_items_1 id"}));

    // The single-row tables hold one row at most.
    EXPECT_EQ(sqlite3_exec(raw, "INSERT INTO settings (id) VALUES (2)", nullptr, nullptr, nullptr), SQLITE_CONSTRAINT);
    // master_key refuses a second row even when every NOT NULL column is filled, so the refusal
    // comes from its id.
    EXPECT_EQ(sqlite3_exec(raw, "INSERT INTO master_key (id, salt, verifier, encrypted_data_key) VALUES (2, 's', 'v', 'k')",
                           nullptr, nullptr, nullptr),
              SQLITE_CONSTRAINT);
}

TEST_F(DbTest, OpenCreatesTablesIndexesAndWal) {
    // An opened file holds more tables than the first version's three, because open runs the
    // migrations after the batch.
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
    // The extra table is unknown to the schema code; reopening must leave both it and its row in
    // place.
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
    // The file is 8192 bytes and starts with text instead of SQLite's header. Open must fail
    // without rewriting the file and without creating a WAL file.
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
    // An embedded NUL makes the path unopenable, and the failure is reported as a Database error.
    std::string with_nul = (dir.path() / "a").string() + std::string("\0b", 2);
    auto nul = Database::open(with_nul);
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error().kind(), AppError::Kind::Database);
    // Neither failed open leaves any file or directory behind in the temporary directory.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace stowage
