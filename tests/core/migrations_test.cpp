// Files, snapshots and export documents made by earlier releases keep
// opening; a file from a later release is read but never written.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "core/app_state.hpp"
#include "core/db/migrations.hpp"
#include "core/dispatch.hpp"
#include "core/startup.hpp"
#include "test_support.hpp"

namespace stowage {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Written by the first release (tests/fixtures/format0/make_fixtures.sh).
const fs::path kFirstRelease = fs::path(STOWAGE_FIXTURES) / "format0";
// Unlock arguments carrying the password the first release's fixture files were written with.
constexpr const char* kFirstPassword = R"({"password":"旧版本的密码"})";

// Reads a whole file as raw bytes, so database files and export documents can be compared exactly.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opens the file read-only on its own connection and joins column 0 of every row with commas,
// writing NULL for a null value. A statement that fails to prepare gives an empty string.
std::string query_text(const fs::path& db_path, const char* sql) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(db_path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(raw, sql, -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            if (!out.empty()) out += ",";
            const auto* text = sqlite3_column_text(stmt, 0);
            out += text ? reinterpret_cast<const char*>(text) : "NULL";
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
    return out;
}

void set_version(const fs::path& db_path, int version) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db_path.c_str(), &raw), SQLITE_OK);
    const std::string sql = "PRAGMA user_version = " + std::to_string(version);
    ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
}

class Releases : public ::testing::Test {
protected:
    // A data folder, holding the first release's file when `with_first_file`.
    void start(bool with_first_file) {
        fs::create_directories(dir.path());
        if (with_first_file) fs::copy_file(kFirstRelease / "snapshot.db", db_path());
        auto opened = open_state(dir.path());
        ASSERT_TRUE(opened) << opened.error();
        state = std::move(*opened);
    }
    fs::path db_path() const { return dir.path() / "stowage.db"; }
    Reply call(std::string_view cmd, std::string_view args = "{}") { return dispatch(*state, cmd, args); }
    std::string ok(std::string_view cmd, std::string_view args = "{}") {
        Reply r = call(cmd, args);
        EXPECT_TRUE(r.ok) << cmd << " -> " << r.json.substr(0, 300);
        return r.json;
    }
    // An error reply's JSON is a single string, which err unwraps.
    std::string err(std::string_view cmd, std::string_view args = "{}") {
        Reply r = call(cmd, args);
        EXPECT_FALSE(r.ok) << cmd << " -> " << r.json.substr(0, 300);
        return json::parse(r.json).get<std::string>();
    }
    // export_data replies with the export document as a JSON string, so it is parsed once to get
    // the document text.
    std::string export_text() { return json::parse(ok("export_data")).get<std::string>(); }

    testing::TempDir dir;
    std::unique_ptr<AppState> state;
};

TEST_F(Releases, TheFirstReleasesFolderOpensUpgradedWithEverythingInIt) {
    start(true);
    // Opening the folder upgraded the file in place to kSchemaVersion.
    EXPECT_EQ(query_text(db_path(), "PRAGMA user_version"), std::to_string(kSchemaVersion));
    ok("unlock", kFirstPassword);
    // The export after the upgrade equals the first release's own export byte for byte, so
    // upgrading changed no stored value.
    EXPECT_EQ(export_text(), read_file(kFirstRelease / "export.json"));
    EXPECT_EQ(ok("get_settings"), R"({"auto_lock_minutes":15,"default_category":"书籍","currency_symbol":"$"})");
    // The fields it did not have are there, empty.
    for (const json& item : json::parse(ok("get_items"))) {
        EXPECT_EQ(item["brand"], "");
        EXPECT_TRUE(item["current_value"].is_null());
    }
    // And it goes on being used.
    ASSERT_TRUE(call("create_item", R"({"req":{"name":"新物品"}})").ok);
    EXPECT_EQ(json::parse(ok("get_items")).size(), 4u);
}

TEST_F(Releases, TheFirstReleasesSnapshotRestoresAndItsExportImports) {
    // A fresh file at the current version, which the restore must replace with the older snapshot
    // and then upgrade.
    start(false);
    ok("setup_master_password", R"({"password":"pw"})");
    ok("create_item", R"({"req":{"name":"会被换掉"}})");
    fs::create_directories(dir.path() / "backups");
    const std::string name = "20261217T223315.458Z.db";
    fs::copy_file(kFirstRelease / "snapshot.db", dir.path() / "backups" / name);

    ok("restore_backup", json{{"name", name}}.dump());
    EXPECT_EQ(export_text(), read_file(kFirstRelease / "export.json"));
    EXPECT_EQ(ok("get_settings"), R"({"auto_lock_minutes":15,"default_category":"书籍","currency_symbol":"$"})");
    // The snapshot itself is kept as it was.
    EXPECT_EQ(read_file(dir.path() / "backups" / name), read_file(kFirstRelease / "snapshot.db"));

    // After a wipe, the first release's export imports as three added items and exports back to
    // the same bytes.
    ok("wipe_all_data");
    ok("setup_master_password", R"({"password":"pw"})");
    EXPECT_EQ(ok("import_data", json{{"text", read_file(kFirstRelease / "export.json")}}.dump()),
              R"({"added":3,"updated":0,"unchanged":0})");
    EXPECT_EQ(export_text(), read_file(kFirstRelease / "export.json"));
}

TEST_F(Releases, AFileFromANewerReleaseIsReadButNeverWritten) {
    // What a newer release leaves: this release's file, moved on by one more step.
    start(true);
    // The state is closed before the version is changed and the bytes are read, so no open
    // connection touches the file. before holds the exact bytes to compare at the end.
    state.reset();
    set_version(db_path(), kSchemaVersion + 1);
    const std::string before = read_file(db_path());

    start(false);
    // The newer version opens the store read-only, with a reason naming that version, while reads
    // still work.
    ASSERT_TRUE(state->db->read_only_reason());
    EXPECT_EQ(*state->db->read_only_reason(), newer_file_reason(kSchemaVersion + 1));
    EXPECT_TRUE(state->db->read_only_reason()->starts_with("数据文件来自更新的版本"));
    ok("unlock", kFirstPassword);
    EXPECT_EQ(export_text(), read_file(kFirstRelease / "export.json"));
    EXPECT_TRUE(err("create_item", R"({"req":{"name":"x"}})").starts_with("数据库错误: 数据库为只读"));
    // Closing the state must not write to the file either, so its bytes stay unchanged.
    state.reset();
    EXPECT_EQ(read_file(db_path()), before);
}

TEST_F(Releases, ASnapshotOrDocumentFromANewerReleaseIsRefusedAndChangesNothing) {
    start(false);
    ok("setup_master_password", R"({"password":"pw"})");
    ok("create_item", R"({"req":{"name":"留下"}})");
    const std::string before = export_text();

    fs::create_directories(dir.path() / "backups");
    const std::string name = "20261217T223315.458Z.db";
    fs::copy_file(kFirstRelease / "snapshot.db", dir.path() / "backups" / name);
    // Only the backup's version is raised. The restore is refused with the newer-version text, and
    // the current data stays as it was.
    set_version(dir.path() / "backups" / name, kSchemaVersion + 1);
    EXPECT_EQ(err("restore_backup", json{{"name", name}}.dump()),
              "备份失败: 备份" + newer_version_text(kSchemaVersion + 1));
    EXPECT_EQ(export_text(), before);

    // A format one past kItemFormat is refused with a message naming both numbers. A format given
    // as a string, a negative number or a fraction is refused as not being a format number.
    const std::string newer = "{\"format\": " + std::to_string(kItemFormat + 1) + ", \"items\": []}";
    EXPECT_EQ(err("import_data", json{{"text", newer}}.dump()),
              "导入失败: 文件来自更新的版本（格式 " + std::to_string(kItemFormat + 1) + "，本程序只认识到格式 " +
                  std::to_string(kItemFormat) + "）");
    for (const char* bad : {R"({"format": "1", "items": []})", R"({"format": -1, "items": []})",
                            R"({"format": 1.5, "items": []})"})
        EXPECT_EQ(err("import_data", json{{"text", bad}}.dump()), "导入失败: 不是导出文件: format 不是格式编号") << bad;
    EXPECT_EQ(export_text(), before);
    // An earlier format, named or not, is read.
    for (int format = 0; format <= kItemFormat; ++format)
        EXPECT_TRUE(call("import_data", json{{"text", "{\"format\": " + std::to_string(format) + ", \"items\": []}"}}.dump()).ok);
}

// The steps themselves, on the first release's file.
class Steps : public ::testing::Test {
protected:
    void SetUp() override { fs::copy_file(kFirstRelease / "snapshot.db", path()); }
    fs::path path() const { return dir.path() / "stowage.db"; }
    // Runs the given steps directly on a connection to the copied file. migrate gets the raw
    // handle, while conn holds it for the length of the call.
    Status run(std::span<const Migration> steps) {
        sqlite3* raw = nullptr;
        sqlite3_open(path().c_str(), &raw);
        sql::Connection conn(raw);
        return migrate(raw, steps);
    }
    testing::TempDir dir;
};

TEST_F(Steps, RunInOrderOnceEach) {
    // Each step's SQL sets user_version itself. On the second run only step 2 executes, because
    // the file is already at version 1.
    const Migration steps[] = {
        {1, "CREATE TABLE one (x); PRAGMA user_version = 1;"},
        {2, "ALTER TABLE items ADD COLUMN extra TEXT DEFAULT 'e'; PRAGMA user_version = 2;"},
    };
    ASSERT_TRUE(run(std::span(steps).first(1)));
    EXPECT_EQ(query_text(path(), "PRAGMA user_version"), "1");
    ASSERT_TRUE(run(steps));  // the first is not run again: "one" would exist already
    EXPECT_EQ(query_text(path(), "PRAGMA user_version"), "2");
    // Step 2 added the column with a default, so every fixture item reads back "e".
    EXPECT_EQ(query_text(path(), "SELECT name || '=' || extra FROM items ORDER BY name"), "书架=e,台灯=e,旧相机=e");
}

TEST_F(Steps, AFailingStepLeavesTheFileAsItWas) {
    const std::string before = query_text(path(), "SELECT group_concat(sql) FROM sqlite_master");
    // In fails_second the first step succeeds and the second fails partway through. Both lists
    // must leave the schema and the version exactly as before, so the steps are applied as one
    // unit.
    const Migration fails_second[] = {
        {1, "CREATE TABLE one (x); PRAGMA user_version = 1;"},
        {2, "ALTER TABLE items ADD COLUMN extra TEXT; ALTER TABLE missing ADD COLUMN y; PRAGMA user_version = 2;"},
    };
    // A step that does not raise user_version to its own number counts as a failure.
    const Migration forgets_version[] = {{1, "CREATE TABLE one (x);"}};
    for (std::span<const Migration> steps : {std::span<const Migration>(fails_second), std::span<const Migration>(forgets_version)}) {
        const Status ran = run(steps);
        EXPECT_FALSE(ran);
        EXPECT_EQ(query_text(path(), "PRAGMA user_version"), "0");
        EXPECT_EQ(query_text(path(), "SELECT group_concat(sql) FROM sqlite_master"), before);
    }
    const Status failed = run(fails_second);
    ASSERT_FALSE(failed);
    // The error carries SQLite's message for the statement that failed.
    EXPECT_EQ(failed.error().display(), "数据库错误: no such table: missing");
}

TEST_F(Steps, AFileNewerThanTheStepsIsLeftAlone) {
    // Version 3 is above the only step's number 1, so migrate refuses with the newer-file reason
    // and writes nothing.
    set_version(path(), 3);
    const std::string before = read_file(path());
    const Migration steps[] = {{1, "CREATE TABLE one (x); PRAGMA user_version = 1;"}};
    const Status ran = run(steps);
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().display(), "数据库错误: " + newer_file_reason(3));
    EXPECT_EQ(read_file(path()), before);
}

}  // namespace
}  // namespace stowage
