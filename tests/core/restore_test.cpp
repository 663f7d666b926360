// Restoring: a snapshot that would leave the list unreadable is refused before
// anything changes, and a damaged database is repaired from inside the program.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "core/app_state.hpp"
#include "core/dispatch.hpp"
#include "core/files/backups.hpp"
#include "core/startup.hpp"
#include "test_support.hpp"

namespace stowage {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Each test gets its own folder holding the database and its backups directory. SetUp opens the
// state and sets the master password `pw`, so tests can create items right away.
class Restore : public ::testing::Test {
protected:
    void SetUp() override {
        open();
        ok("setup_master_password", R"({"password":"pw"})");
    }
    // The old AppState is dropped before opening again, so its database handle is released before
    // the folder is reopened. Tests unlock after each reopen.
    void open() {
        state.reset();
        auto opened = open_state(dir.path());
        ASSERT_TRUE(opened) << opened.error();
        state = std::move(*opened);
    }
    // ok and err send a command and its JSON arguments through dispatch. err returns the error
    // text decoded from the JSON string reply, or an empty string if the command succeeded.
    std::string ok(std::string_view cmd, std::string_view args = "{}") {
        Reply r = dispatch(*state, cmd, args);
        EXPECT_TRUE(r.ok) << cmd << " -> " << r.json.substr(0, 300);
        return r.json;
    }
    std::string err(std::string_view cmd, std::string_view args = "{}") {
        Reply r = dispatch(*state, cmd, args);
        EXPECT_FALSE(r.ok) << cmd << " -> " << r.json.substr(0, 300);
        return r.ok ? "" : json::parse(r.json).get<std::string>();
    }
    // Item fields are wrapped under `req`, and the id is read from the item that create_item
    // answers with.
    std::string create(const json& req) { return json::parse(ok("create_item", json{{"req", req}}.dump()))["id"]; }
    // create_backup answers with the snapshot's file name, which lives under backups/ in the same
    // folder (see backup_file).
    std::string snapshot() { return json::parse(ok("create_backup"))["name"]; }
    fs::path backup_file(const std::string& name) const { return dir.path() / "backups" / name; }

    testing::TempDir dir;
    std::unique_ptr<AppState> state;
};

// Opens the file directly through SQLite, outside the program, to change it as outside damage
// would. The handle is closed before the assertion, so a failing statement still leaves no
// connection open.
void sql_on(const fs::path& file, const std::string& sql) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &error);
    // The message is copied before sqlite3_free releases it.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(raw);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

// Reads a whole file as raw bytes so that copies and set-aside files can be compared byte for
// byte.
std::string bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each kind of row the probe found restoring with "ok" and then failing the
// list, the export and the dashboard for the whole inventory.
TEST_F(Restore, ASnapshotWithARowTheListCannotReadIsRefusedNamingRowAndColumn) {
    // Two items before the snapshot make the target the second row, which the refusal names as `第
    // 2 项`. The third item, made afterwards, shows whether anything was restored: a restore would
    // leave two items instead of three.
    create({{"name", "甲"}, {"category", "A"}});
    const std::string id = create({{"name", "乙"}, {"category", "B"}});
    const std::string name = snapshot();
    const std::string good = bytes_of(backup_file(name));
    create({{"name", "丙"}});
    const std::string items = ok("get_items");
    const std::string where = "备份失败: 不能恢复: 第 2 项 (id " + id + "): ";

    // Each change puts into one column of that row a value the list reader refuses: the wrong
    // storage class, an integer beyond 32 bits (1099511627776 is 2^40), a BLOB or NULL where text
    // is required, or text that is not valid UTF-8. Columns are counted in the record's order from
    // id as 0, so quantity is 4 and notes is 8.
    const std::pair<std::string, std::string> cases[] = {
        {"UPDATE items SET quantity = 'abc'", "第 4 列 (quantity) 类型不符: 需要 INTEGER，实际为 TEXT"},
        {"UPDATE items SET quantity = 1099511627776", "第 4 列 (quantity) 超出 32 位整数范围: 1099511627776"},
        {"UPDATE items SET purchase_price = '九块九'", "第 6 列 (purchase_price) 类型不符: 需要 REAL，实际为 TEXT"},
        {"UPDATE items SET name = x'e4b999'", "第 1 列 (name) 类型不符: 需要 TEXT，实际为 BLOB"},
        {"UPDATE items SET location = NULL", "第 3 列 (location) 类型不符: 需要 TEXT，实际为 NULL"},
        {"UPDATE items SET notes = CAST(x'ff41' AS TEXT)", "第 8 列 (notes) 不是有效的 UTF-8: "},
    };
    for (const auto& [change, column] : cases) {
        SCOPED_TRACE(change);
        // Every case starts again from the saved good bytes, so earlier changes never pile up.
        std::ofstream(backup_file(name), std::ios::binary | std::ios::trunc) << good;
        sql_on(backup_file(name), change + " WHERE id = '" + id + "'");
        const std::string refused = err("restore_backup", json{{"name", name}}.dump());
        // Only the start is compared, because the UTF-8 case adds details after its colon.
        EXPECT_TRUE(refused.starts_with(where + column)) << refused;
        // An unchanged list and a single backup show that the check runs before anything is
        // replaced and before any snapshot is taken.
        EXPECT_EQ(ok("get_items"), items);
        EXPECT_EQ(json::parse(ok("list_backups")).size(), 1u);  // not even a snapshot taken
    }

    // Not sound, or not ours: refused as such.
    std::ofstream(backup_file(name), std::ios::binary | std::ios::trunc) << good;
    sql_on(backup_file(name), "DROP TABLE settings");
    // A missing table is reported as data that does not belong to the program, followed by
    // SQLite's own message.
    EXPECT_EQ(err("restore_backup", json{{"name", name}}.dump()), "备份失败: 不能恢复: 不是本程序的数据: no such table: settings");
    std::ofstream(backup_file(name), std::ios::binary | std::ios::trunc) << good;
    sql_on(backup_file(name), "CREATE TABLE extra (x); INSERT INTO extra VALUES (1)");
    {
        std::fstream f(backup_file(name), std::ios::in | std::ios::out | std::ios::binary);
        // After a table is added, the file's final 4096 bytes are overwritten. The refusal then
        // names a damaged file rather than a foreign layout.
        f.seekp(static_cast<std::streamoff>(fs::file_size(backup_file(name)) - 4096));
        f << std::string(4096, '\x5a');
    }
    EXPECT_TRUE(err("restore_backup", json{{"name", name}}.dump()).starts_with("备份失败: 不能恢复: 文件已损坏: "));
    EXPECT_EQ(ok("get_items"), items);

    std::ofstream(backup_file(name), std::ios::binary | std::ios::trunc) << good;
    // The untouched snapshot still restores: the list drops to the two items it held, and the
    // dashboard reads it without error.
    ok("restore_backup", json{{"name", name}}.dump());
    EXPECT_EQ(json::parse(ok("get_items")).size(), 2u);
    ok("get_dashboard");
}

// A page of the database overwritten, as a failing disk does: the program
// opens, the check finds the damage, and "恢复" brings the newest snapshot back.
TEST_F(Restore, ADamagedDatabaseIsSetAsideAndReplacedByTheSnapshot) {
    // 300 items with 600-character notes make the file large enough that offset 4096*20 (81920)
    // lies well inside it.
    for (int i = 0; i < 300; ++i) create({{"name", "物品" + std::to_string(i)}, {"notes", std::string(600, 'n')}});
    const std::string name = snapshot();
    const std::string items = ok("get_items");
    create({{"name", "快照之后"}});
    // The state is released so the file is closed before it is overwritten outside the program.
    state.reset();
    {
        std::fstream f(dir.path() / "stowage.db", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4096 * 20);
        f << std::string(4096, '\x5a');
    }
    // The damaged bytes are kept so the set-aside copy can be checked to be exactly this file.
    const std::string damaged = bytes_of(dir.path() / "stowage.db");
    open();
    ok("unlock", R"({"password":"pw"})");
    // check_database reports damage as a string and names the newest backup, the one a repair
    // would use.
    const json health = json::parse(ok("check_database"));
    ASSERT_TRUE(health["damage"].is_string());
    ASSERT_EQ(health["newest_backup"]["name"], name);

    // Restoring over a damaged database renames it aside, under a `stowage.db.damaged-` name in
    // the same folder. The reply says whether the state ended locked; it stays unlocked here
    // because the master-key record is intact.
    const json outcome = json::parse(ok("restore_backup", json{{"name", name}}.dump()));
    const fs::path aside = outcome["set_aside"].get<std::string>();
    EXPECT_EQ(aside.parent_path(), dir.path());
    EXPECT_TRUE(aside.filename().string().starts_with("stowage.db.damaged-")) << aside;
    EXPECT_EQ(bytes_of(aside), damaged);
    EXPECT_EQ(outcome["locked"], false);

    EXPECT_EQ(ok("get_items"), items);
    EXPECT_EQ(json::parse(ok("check_database"))["damage"], nullptr);
    EXPECT_EQ(ok("is_unlocked"), "true");
    // Locking and unlocking again shows that `pw` still opens the restored file.
    ok("lock");
    ok("unlock", R"({"password":"pw"})");

    // What the next start finds: the snapshot, not a log of the damaged file replayed over it.
    state.reset();
    open();
    ok("unlock", R"({"password":"pw"})");
    EXPECT_EQ(ok("get_items"), items);
    EXPECT_EQ(json::parse(ok("check_database"))["damage"], nullptr);
    // The set-aside file survives a restart and is not removed at open.
    EXPECT_TRUE(fs::exists(aside));
}

// The master-key record became unreadable while the program was open, on top
// of the damage: the repair cannot keep it, so the snapshot's record is the
// one that unlocks from then on, and the state is locked until it does.
TEST_F(Restore, ARepairThatCannotKeepTheMasterKeyLocksAndTheSnapshotsPasswordUnlocks) {
    for (int i = 0; i < 300; ++i) create({{"name", "物品" + std::to_string(i)}, {"notes", std::string(600, 'n')}});
    const std::string name = snapshot();
    const std::string items = ok("get_items");
    // The password is changed after the snapshot, so the snapshot's key record belongs to `pw`
    // while the live one belongs to `later pw`.
    ok("change_master_password", R"({"current":"pw","password":"later pw"})");
    create({{"name", "快照之后"}});
    state.reset();
    {
        std::fstream f(dir.path() / "stowage.db", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4096 * 20);
        f << std::string(4096, '\x5a');
    }
    open();
    ok("unlock", R"({"password":"later pw"})");
    // The salt is overwritten through a second connection while the state is unlocked, so the live
    // master-key record no longer works.
    sql_on(dir.path() / "stowage.db", "UPDATE master_key SET salt = x'00'");

    const json outcome = json::parse(ok("restore_backup", json{{"name", name}}.dump()));
    // `locked` is true because the restore fell back to the snapshot's key record. From here
    // `later pw` is reported as wrong and only `pw` unlocks.
    EXPECT_EQ(outcome["locked"], true);
    EXPECT_TRUE(fs::exists(outcome["set_aside"].get<std::string>()));
    EXPECT_EQ(ok("is_unlocked"), "false");
    EXPECT_EQ(err("get_items"), "应用已锁定");
    EXPECT_EQ(err("unlock", R"({"password":"later pw"})"), "主密码错误");
    ok("unlock", R"({"password":"pw"})");
    EXPECT_EQ(ok("get_items"), items);
    EXPECT_EQ(json::parse(ok("check_database"))["damage"], nullptr);
}

// A file damaged beyond opening: the program starts with no database and
// offers the backups, without a password (there is no key to check one
// against); a restore sets the file aside and brings the backup
// back, whose password unlocks from then on.
TEST(RestoreUnopened, AFileThatWillNotOpenIsSetAsideAndReplacedFromTheStart) {
    const struct {
        const char* what;
        void (*damage)(const fs::path& file);
        const char* why;
    } cases[] = {
        {"the end cut off", [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) - 4096 * 8); },
         "database disk image is malformed"},
        {"the header overwritten",
         [](const fs::path& file) {
             std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
             f << std::string(100, '\x5a');
         },
         "file is not a database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir folder;
        std::unique_ptr<AppState> state;
        // answer returns the raw Reply so refusals can be compared as JSON text. ok asserts
        // success and returns the parsed reply.
        const auto answer = [&state](std::string_view cmd, const json& args = json::object()) {
            return dispatch(*state, cmd, std::string_view(args.dump()));
        };
        const auto ok = [&answer](std::string_view cmd, const json& args = json::object()) {
            const Reply r = answer(cmd, args);
            EXPECT_TRUE(r.ok) << cmd << " -> " << r.json;
            return json::parse(r.json);
        };
        const auto open = [&] {
            state.reset();
            auto opened = open_state(folder.path());
            ASSERT_TRUE(opened) << opened.error();
            state = std::move(*opened);
        };
        open();
        ok("setup_master_password", {{"password", "pw"}});
        for (int i = 0; i < 300; ++i)
            ok("create_item", {{"req", {{"name", "物品" + std::to_string(i)}, {"notes", std::string(600, 'n')}}}});
        const std::string name = ok("create_backup")["name"];
        const json items = ok("get_items");
        ok("change_master_password", {{"current", "pw"}, {"password", "later pw"}});
        ok("create_item", {{"req", {{"name", "快照之后"}}}});
        state.reset();

        const fs::path file = folder.path() / "stowage.db";
        c.damage(file);
        const std::string damaged = bytes_of(file);
        open();
        // With the file unopenable, open_state still succeeds but holds no database.
        EXPECT_EQ(state->db, nullptr);

        const std::string refusal = std::string("数据库文件已损坏，无法打开（") + c.why + "），请从备份恢复";
        // Commands that need the database, unlock included, all get the same refusal naming
        // SQLite's reason. check_database and list_backups still answer.
        for (const char* cmd : {"check_has_master_password", "get_items", "lock"})
            EXPECT_EQ(answer(cmd).json, json(refusal).dump()) << cmd;
        EXPECT_EQ(answer("unlock", {{"password", "later pw"}}).json, json(refusal).dump());
        const json health = ok("check_database");
        // The reason appears twice in the report, as `unopened` and as `damage`.
        EXPECT_EQ(health["unopened"], c.why);
        EXPECT_EQ(health["damage"], c.why);
        EXPECT_EQ(health["newest_backup"]["name"], name);
        ASSERT_EQ(ok("list_backups").size(), 1u);

        // A backup that does not pass its check replaces nothing.
        fs::copy_file(folder.path() / "backups" / name, folder.path() / "backups" / "000000.db");
        sql_on(folder.path() / "backups" / "000000.db", "UPDATE items SET quantity = 'abc'");
        EXPECT_FALSE(answer("restore_backup", {{"name", "000000.db"}}).ok);
        EXPECT_EQ(bytes_of(file), damaged);
        EXPECT_EQ(state->db, nullptr);

        // The restore asks for no password, and here it ends locked. The snapshot's `pw` unlocks,
        // while `later pw`, set after the snapshot, does not.
        const json outcome = ok("restore_backup", {{"name", name}});
        EXPECT_EQ(outcome["locked"], true);
        const fs::path aside = outcome["set_aside"].get<std::string>();
        EXPECT_TRUE(aside.filename().string().starts_with("stowage.db.damaged-")) << aside;
        EXPECT_EQ(bytes_of(aside), damaged);

        EXPECT_EQ(ok("is_unlocked"), false);
        EXPECT_EQ(answer("unlock", {{"password", "later pw"}}).json, json("主密码错误").dump());
        ok("unlock", {{"password", "pw"}});
        EXPECT_EQ(ok("get_items"), items);
        EXPECT_EQ(ok("check_database")["damage"], nullptr);

        // Reopening once more reads the restored file and keeps the set-aside copy.
        open();
        ok("unlock", {{"password", "pw"}});
        EXPECT_EQ(ok("get_items"), items);
        EXPECT_TRUE(fs::exists(aside));
    }
}

// Rows written to `file` through its log and left there, as by a process that
// ended without closing: the file and log as they were before the close,
// copied back after it.
void leave_in_log(const fs::path& file, const std::string& sql) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    // With automatic checkpoints off, the inserted rows exist only in the -wal file.
    ASSERT_EQ(sqlite3_exec(raw, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    // The copies are taken before close, because a clean close checkpoints the log into the file
    // and removes it. Renaming them back afterwards recreates what a process that never closed
    // leaves behind.
    const fs::path keep = file.string() + ".kept";
    fs::copy_file(file, keep, fs::copy_options::overwrite_existing);
    fs::copy_file(file.string() + "-wal", keep.string() + "-wal", fs::copy_options::overwrite_existing);
    sqlite3_close(raw);
    fs::rename(keep, file);
    fs::rename(keep.string() + "-wal", file.string() + "-wal");
}

// A recursive counter inserts ids log-1 to log-300, each with a 600-character note, so the log
// holds many pages of rows.
constexpr const char* kManyRows =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
    "INSERT INTO items (id, name, notes, created_at, updated_at) "
    "SELECT 'log-' || i, '日志里的', printf('%.600c', 'w'), '2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z' FROM n";

// Whatever lies beside the file at start, the file opens as sound: a log that
// is its own is replayed, one that is not is moved aside unread.
TEST_F(Restore, ALogThatIsNotTheFilesOwnIsMovedAsideAtOpenNeverReplayed) {
    const struct {
        const char* what;
        void (*leave)(const fs::path& folder, const std::string& snapshot);
        // `foreign` marks the cases whose log must be moved aside rather than replayed.
        bool foreign;
    } cases[] = {
        {"its own log, left by a process that never closed",
         [](const fs::path& folder, const std::string&) { leave_in_log(folder / "stowage.db", kManyRows); }, false},
        {"a snapshot copied over the file by hand, the old log left",
         [](const fs::path& folder, const std::string& snapshot) {
             // Changed since the snapshot, so the log is written over another state than the snapshot's.
             sql_on(folder / "stowage.db", "DELETE FROM items WHERE id > 'own-2'; VACUUM");
             leave_in_log(folder / "stowage.db", kManyRows);
             // The snapshot is copied over the file, and the -wal left by the changed file stays
             // beside it, as a copy made by hand would leave it.
             fs::copy_file(folder / "backups" / snapshot, folder / "stowage.db", fs::copy_options::overwrite_existing);
         }, true},
        {"another database's log put beside it",
         [](const fs::path& folder, const std::string&) {
             testing::TempDir other;
             // Database::open creates the other database with the program's schema, so the items
             // insert below works against it.
             ASSERT_TRUE(Database::open((other.path() / "stowage.db").string()));
             // A history of its own, so that its log is written over pages laid out otherwise.
             sql_on(other.path() / "stowage.db",
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
                    "INSERT INTO items (id, name, created_at, updated_at) SELECT 'other-' || i, '别处', 't', 't' FROM n");
             leave_in_log(other.path() / "stowage.db", kManyRows);
             // Only the -wal file is brought over, next to a stowage.db it was never written for.
             fs::copy_file(other.path() / "stowage.db-wal", folder / "stowage.db-wal");
         }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir folder;
        std::string snapshot;
        {
            // The first open creates the database. 40 rows with 900-character notes are then added
            // outside the program and snapshotted, and the block's end releases the state before
            // the case changes anything.
            auto opened = open_state(folder.path());
            ASSERT_TRUE(opened);
            sql_on(folder.path() / "stowage.db",
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
                   "INSERT INTO items (id, name, notes, created_at, updated_at) "
                   "SELECT 'own-' || i, '原有', printf('%.900c', 'o'), '2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z' FROM n");
            // Backups::create snapshots the open database directly, without going through
            // dispatch.
            snapshot = Backups(folder.path()).create(*(*opened)->db)->name;
        }
        c.leave(folder.path(), snapshot);

        auto opened = open_state(folder.path());
        ASSERT_TRUE(opened) << opened.error();
        const auto& db = *(*opened)->db;
        // quick_check yields an optional problem text; nullopt means none was found.
        EXPECT_EQ(db.quick_check().value(), std::nullopt);
        auto items = db.get_items();
        ASSERT_TRUE(items) << items.error().display();
        // 40 own rows, plus 300 from the log only when it was replayed: 340 for the file's own
        // log, 40 for a foreign one.
        EXPECT_EQ(items->size(), c.foreign ? 40u : 340u);
        EXPECT_EQ(items->front().name, "原有");
        EXPECT_EQ(items->back().name, c.foreign ? "原有" : "日志里的");
        // log_set_aside holds the path the foreign log was moved to, under a
        // `stowage.db-wal.foreign-` name in the same folder, and is empty when the log was the
        // file's own.
        ASSERT_EQ(db.log_set_aside().has_value(), c.foreign);
        if (c.foreign) {
            EXPECT_TRUE(fs::exists(*db.log_set_aside()));
            EXPECT_TRUE(db.log_set_aside()->starts_with((folder.path() / "stowage.db-wal.foreign-").string()));
        }
    }
}

}  // namespace
}  // namespace stowage
