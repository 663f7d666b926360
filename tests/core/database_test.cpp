#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "core/app_state.hpp"
#include "core/db/schema.hpp"
#include "core/startup.hpp"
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
              "items,master_key,settings");
    EXPECT_EQ(query_text(db_path(), "SELECT name FROM sqlite_master WHERE type='index' AND name LIKE 'idx%' ORDER BY name"),
              "idx_items_category,idx_items_list_order,idx_items_location,idx_items_status");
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

TEST(OpenState, CreatesPrivateDirectoriesAndStartsLocked) {
    TempDir dir;
    const auto data = dir.path() / "a" / "b";
    auto state = open_state(data);
    ASSERT_TRUE(state) << state.error();
    EXPECT_TRUE(std::filesystem::exists(data / "stowage.db"));
    struct stat st{};
    ASSERT_EQ(::stat(data.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE((*state)->data_key.is_unlocked());
}

TEST(OpenState, BlockedDirectoryReportsInitialisationFailure) {
    TempDir dir;
    std::ofstream(dir.path() / "file") << "x";
    auto state = open_state(dir.path() / "file" / "sub");
    ASSERT_FALSE(state);
    EXPECT_TRUE(state.error().starts_with("数据库初始化失败: ")) << state.error();
}

TEST(AppDataDir, FollowsXdgThenHomeThenPasswordDatabase) {
    const char* saved_home = std::getenv("HOME");
    const char* saved_xdg = std::getenv("XDG_DATA_HOME");
    const std::string home_copy = saved_home ? saved_home : "", xdg_copy = saved_xdg ? saved_xdg : "";

    setenv("XDG_DATA_HOME", "/xdg", 1);
    EXPECT_EQ(app_data_dir().value(), std::filesystem::path("/xdg/app.cubbyhold.Cubbyhold"));
    setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(app_data_dir().value(), std::filesystem::path("/home/someone/.local/share/app.cubbyhold.Cubbyhold"));
    unsetenv("XDG_DATA_HOME");
    // Empty or relative counts as unset, never the current directory.
    for (const char* unusable : {"", "relative/home"}) {
        setenv("HOME", unusable, 1);
        auto from_passwd = app_data_dir();
        ASSERT_TRUE(from_passwd);
        EXPECT_TRUE(from_passwd->is_absolute()) << *from_passwd;
        EXPECT_NE(from_passwd->string().rfind("/.local/share/app.cubbyhold.Cubbyhold"), std::string::npos);
    }

    if (saved_home) setenv("HOME", home_copy.c_str(), 1); else unsetenv("HOME");
    if (saved_xdg) setenv("XDG_DATA_HOME", xdg_copy.c_str(), 1);
}

}  // namespace
}  // namespace stowage
