/*
 * Drives the command dispatcher through its string interface: each test opens a fresh state in a
 * temporary directory, sends a command name with JSON argument text, and checks the ok flag and
 * the exact JSON reply. The ok and err helpers record a failure when the flag is wrong, and err
 * unwraps the error message, which arrives as a JSON string. The tests cover name lookup, the
 * locked guard, argument checks, the master-key lifecycle, bulk item changes, backups and wipes.
 * raw_update writes the database file through a second SQLite connection to make damaged records,
 * and some tests read state->db directly to check what was stored.
 */
#include "core/dispatch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

#include "core/app_state.hpp"
#include "core/startup.hpp"
#include "test_support.hpp"

namespace stowage {
namespace {

using nlohmann::json;

// Members are destroyed in reverse order of declaration, so state, and the database it holds open,
// goes before dir.
class Dispatcher : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, so every test can assume state is non-null.
    void SetUp() override {
        auto opened = open_state(dir.path());
        ASSERT_TRUE(opened) << opened.error();
        state = std::move(*opened);
    }
    // The default "{}" is an empty JSON object, which passes the argument-object check, so
    // commands without arguments need no second parameter.
    Reply call(std::string_view cmd, std::string_view args = "{}") { return dispatch(*state, cmd, args); }
    // Returns the raw reply text, so tests that compare it with a literal check exact
    // serialization, including key order and forms such as 0.0.
    std::string ok(std::string_view cmd, std::string_view args = "{}") {
        Reply r = call(cmd, args);
        EXPECT_TRUE(r.ok) << cmd << " " << args << " -> " << r.json;
        return r.json;
    }
    // The error reply is a JSON string literal; parsing it and taking the string yields the bare
    // message that tests compare with.
    std::string err(std::string_view cmd, std::string_view args = "{}") {
        Reply r = call(cmd, args);
        EXPECT_FALSE(r.ok) << cmd << " " << args << " -> " << r.json;
        return json::parse(r.json).get<std::string>();
    }
    // Writes one column of the master-key row as another program would.
    void raw_update(const char* column, const std::string& text, const char* literal = nullptr) {
        // Runs beside the state's own open connection on the same file. The UPDATE has no WHERE
        // clause, so every row of master_key is changed.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open((dir.path() / "stowage.db").c_str(), &raw), SQLITE_OK);
        // The column name is pasted into the SQL, so only the fixed names used by the tests go
        // here; when literal is given it becomes the whole value expression and text is ignored,
        // as with x'00', which stores a BLOB.
        const std::string sql = std::string("UPDATE master_key SET ") + column + " = " + (literal ? literal : "?1");
        sqlite3_stmt* stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(raw, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
        if (!literal) sqlite3_bind_text(stmt, 1, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
        sqlite3_finalize(stmt);
        sqlite3_close(raw);
    }
    // A successful setup also leaves the state unlocked, which later tests rely on.
    void setup(std::string_view password = "pw") {
        ok("setup_master_password", json{{"password", password}}.dump());
    }

    testing::TempDir dir;
    std::unique_ptr<AppState> state;
};

// Names match exactly: a different case, a trailing space, the empty name and a plugin-style name
// all fail with the same prefix followed by the name as given.
TEST_F(Dispatcher, UnknownNamesAreNotFound) {
    for (const char* name : {"Lock", "get_item", "get_items ", "", "plugin:opener|open_url"})
        EXPECT_EQ(err(name), std::string("未找到命令: ") + name);
}

// Every listed command is given well-formed arguments so that only the lock can refuse it; the
// item that survives the refused deletes and wipe shows that nothing changed.
TEST_F(Dispatcher, GuardedCommandsRefuseWhileLockedAndChangeNothing) {
    setup();
    ok("create_item", R"({"req":{"name":"keep"}})");
    ok("lock");
    const std::pair<const char*, const char*> guarded[] = {
        {"get_items", "{}"},
        {"create_item", R"({"req":{"name":"x"}})"},
        {"update_item", R"({"req":{"id":"x","name":"y"}})"},
        {"delete_item", R"({"id":"x"})"},
        {"get_dashboard", "{}"},
        {"export_data", "{}"},
        {"wipe_all_data", "{}"},
        {"get_page_state", "{}"},
        {"update_items", R"({"req":{"ids":["x"],"field":"status","value":"闲置"}})"},
        {"delete_items", R"({"ids":["x"]})"},
        {"restore_items", R"({"items":[]})"},
        {"get_warranty_due", R"({"from":"2026-01-01","to":"2026-12-31"})"},
        {"set_page_state", R"({"key":"k","value":"v"})"},
        {"get_report_info", "{}"},
        {"save_report_info", R"({"info":{"owner":"","address":"","insurer":"","policy_number":""}})"},
    };
    for (auto [cmd, args] : guarded) EXPECT_EQ(err(cmd, args), "应用已锁定") << cmd;
    // check_has_master_password is outside the guard and still answers while locked.
    EXPECT_EQ(ok("check_has_master_password"), "true");
    ok("unlock", R"({"password":"pw"})");
    auto items = json::parse(ok("get_items"));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["name"], "keep");
}

// No setup is done, so the state is locked with no master password; these replies are still
// argument errors, which shows arguments are parsed before the lock is checked.
TEST_F(Dispatcher, ArgumentErrorsComeBeforeTheGuard) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({})", "命令 create_item 缺少参数 req"},
        {R"({"req":"台灯"})", "命令 create_item 的参数 req 无效: invalid type: string \"台灯\", expected struct CreateItemRequest"},
        {R"({"req":{}})", "命令 create_item 的参数 req 无效: missing field `name`"},
    };
    // Three failures in turn: the key is missing, its value has the wrong type, and the object
    // lacks the required name field.
    for (auto [args, text] : cases) EXPECT_EQ(err("create_item", args), text);
    EXPECT_EQ(err("delete_item", R"({"id":5})"), "命令 delete_item 的参数 id 无效: invalid type: integer `5`, expected a string");
    EXPECT_EQ(err("unlock", "{}"), "命令 unlock 缺少参数 password");
    EXPECT_EQ(err("unlock", R"({"password":null})"), "命令 unlock 的参数 password 无效: invalid type: null, expected a string");
    // A JSON array and text that is not JSON at all get the same message.
    EXPECT_EQ(err("get_items", "[1]"), "命令 get_items 的参数必须是 JSON 对象");
    EXPECT_EQ(err("get_items", "{broken"), "命令 get_items 的参数必须是 JSON 对象");
}

// Settings need no master password. Unknown keys, at the top level and inside settings, are
// accepted and then absent from get_settings, which returns only the three known fields.
TEST_F(Dispatcher, SettingsWorkWhileLockedAndExtraKeysAreIgnored) {
    EXPECT_EQ(ok("get_settings", R"({"unused":1})"), R"({"auto_lock_minutes":5,"default_category":"其他","currency_symbol":"¥"})");
    EXPECT_EQ(ok("save_settings", R"({"settings":{"auto_lock_minutes":30,"default_category":"书籍","currency_symbol":"$","x":1},"y":2})"),
              "null");
    EXPECT_EQ(ok("get_settings"), R"({"auto_lock_minutes":30,"default_category":"书籍","currency_symbol":"$"})");
    // 3000000000 is above the 32-bit signed maximum of 2147483647, so the value is refused as out
    // of range and the saved settings stay as they were.
    EXPECT_EQ(err("save_settings", R"({"settings":{"auto_lock_minutes":3000000000,"default_category":"","currency_symbol":""}})"),
              "命令 save_settings 的参数 settings 无效: invalid value: integer `3000000000`, expected i32");
}

TEST_F(Dispatcher, LockStateLifecycle) {
    // Before any setup the state is locked and unlock reports that no password is set.
    EXPECT_EQ(ok("is_unlocked"), "false");
    EXPECT_EQ(ok("check_has_master_password"), "false");
    EXPECT_EQ(err("unlock", R"({"password":"pw"})"), "主密码未设置");
    setup("旧密码");
    EXPECT_EQ(ok("is_unlocked"), "true");
    // Locking twice succeeds both times: lock is idempotent.
    EXPECT_EQ(ok("lock"), "null");
    EXPECT_EQ(ok("lock"), "null");
    EXPECT_EQ(ok("is_unlocked"), "false");

    // A master key exists: replacing it needs the unlocked state.
    EXPECT_EQ(err("setup_master_password", R"({"password":"新密码"})"), "应用已锁定");
    // A wrong password fails the same way whether the state is locked or already unlocked.
    EXPECT_EQ(err("unlock", R"({"password":"wrong"})"), "主密码错误");
    EXPECT_EQ(ok("is_unlocked"), "false");
    ok("unlock", R"({"password":"旧密码"})");
    EXPECT_EQ(err("unlock", R"({"password":"wrong"})"), "主密码错误");
    EXPECT_EQ(ok("is_unlocked"), "true");  // a failed unlock changes nothing

    // While unlocked, setup replaces the password, and the old one stops working.
    ok("setup_master_password", R"({"password":"新密码"})");
    ok("lock");
    EXPECT_EQ(err("unlock", R"({"password":"旧密码"})"), "主密码错误");
    ok("unlock", R"({"password":"新密码"})");

    auto record = state->db->get_master_key();
    ASSERT_TRUE(record);
    // 24 base64 characters ending in "==" encode 16 bytes, and 96 characters encode 72 bytes, the
    // data-key length named in the damaged-record test.
    EXPECT_EQ(record->salt.size(), 24u);
    EXPECT_TRUE(record->salt.ends_with("=="));
    EXPECT_EQ(record->encrypted_data_key.size(), 96u);
    EXPECT_EQ(record->verifier.size(), 97u);
}

// Changing the password wraps the same data key again: whatever the key
// protects stays readable, and only the new password opens the record.
TEST_F(Dispatcher, ChangeMasterPasswordRewrapsTheSameDataKey) {
    setup("pw");  // shorter than the rule: set before it, and still good for unlocking
    ok("lock");
    // Locked refuses the change even though the current password is right.
    EXPECT_EQ(err("change_master_password", R"({"current":"pw","password":"a longer one"})"), "应用已锁定");
    ok("unlock", R"({"password":"pw"})");
    // The data key as unlocked before the change, compared byte for byte at the end.
    auto before = state->lock_state.key();
    ASSERT_TRUE(before);
    const auto old_record = state->db->get_master_key();
    ASSERT_TRUE(old_record);

    const std::pair<const char*, const char*> refused[] = {
        // Seven characters in 21 bytes: characters count, not bytes.
        {R"({"current":"pw","password":"七个字的新密码"})", "主密码至少需要 8 个字符"},
        {R"({"current":"pw","password":""})", "主密码至少需要 8 个字符"},
        {R"({"current":"wrong","password":"a longer one"})", "主密码错误"},
        {R"({"password":"a longer one"})", "命令 change_master_password 缺少参数 current"},
    };
    // After each refusal the stored verifier is unchanged and the state stays unlocked.
    for (const auto& [args, error] : refused) EXPECT_EQ(err("change_master_password", args), error) << args;
    auto unchanged = state->db->get_master_key();
    ASSERT_TRUE(unchanged);
    EXPECT_EQ(unchanged->verifier, old_record->verifier);
    EXPECT_EQ(ok("is_unlocked"), "true");

    // The accepted new password is exactly eight characters, the minimum.
    EXPECT_EQ(ok("change_master_password", R"({"current":"pw","password":"八个字的新的密码"})"), "null");
    auto changed = state->db->get_master_key();
    ASSERT_TRUE(changed);
    // Both the salt and the wrapped key are new, yet the key they unwrap to is the old one.
    EXPECT_NE(changed->salt, old_record->salt);
    EXPECT_NE(changed->encrypted_data_key, old_record->encrypted_data_key);
    ok("lock");
    EXPECT_EQ(err("unlock", R"({"password":"pw"})"), "主密码错误");
    ok("unlock", R"({"password":"八个字的新的密码"})");
    auto after = state->lock_state.key();
    ASSERT_TRUE(after);
    // Compares before->size() bytes from each key; equal keys mean data encrypted before the
    // change stays readable.
    EXPECT_TRUE(std::equal(before->data(), before->data() + before->size(), after->data()));
}

// The wipe removes the items, the settings and the master key and locks the state; a later setup
// starts from an empty list.
TEST_F(Dispatcher, WipeDeletesEverythingAndLocks) {
    setup();
    ok("create_item", R"({"req":{"name":"x"}})");
    ok("save_settings", R"({"settings":{"auto_lock_minutes":1,"default_category":"a","currency_symbol":"b"}})");
    EXPECT_EQ(ok("wipe_all_data"), "null");
    EXPECT_EQ(ok("is_unlocked"), "false");
    EXPECT_EQ(ok("check_has_master_password"), "false");
    EXPECT_EQ(err("unlock", R"({"password":"pw"})"), "主密码未设置");
    EXPECT_EQ(ok("get_settings"), R"({"auto_lock_minutes":5,"default_category":"其他","currency_symbol":"¥"})");
    setup("again");
    EXPECT_EQ(ok("get_items"), "[]");
}

// Each item gets the same location, so changing it on a subset shows which rows were touched.
TEST_F(Dispatcher, ManyItemsChangeTogetherOrNotAtAll) {
    setup();
    std::vector<std::string> ids;
    for (const char* name : {"a", "b", "c"})
        ids.push_back(json::parse(ok("create_item", json{{"req", {{"name", name}, {"location", "书房"}}}}.dump()))["id"]);
    const std::string before = ok("get_items");

    // One unknown id among them: refused whole, nothing changed.
    EXPECT_EQ(err("update_items", json{{"req", {{"ids", {ids[0], "nope", ids[2]}}, {"field", "location"}, {"value", "客厅"}}}}.dump()),
              "未找到记录: nope");
    EXPECT_EQ(ok("get_items"), before);

    const std::pair<const char*, const char*> fields[] = {{"location", "客厅"}, {"category", "书籍"}, {"status", "借出"}};
    // Each field in turn is set on the first and third items only; the middle item keeps its
    // value, and only the chosen ones get an updated_at different from created_at.
    for (auto [field, value] : fields) {
        EXPECT_EQ(ok("update_items", json{{"req", {{"ids", {ids[0], ids[2]}}, {"field", field}, {"value", value}}}}.dump()), "null");
        for (const auto& item : json::parse(ok("get_items"))) {
            const bool chosen = item["id"] != ids[1];
            EXPECT_EQ(item[field] == value, chosen) << field << " " << item.dump();
            EXPECT_EQ(item["updated_at"] != item["created_at"], chosen) << item.dump();
        }
    }
    // field only accepts the three listed names; the error lists them.
    EXPECT_EQ(err("update_items", json{{"req", {{"ids", ids}, {"field", "name"}, {"value", "x"}}}}.dump()),
              "命令 update_items 的参数 req 无效: unknown variant `name`, expected one of `location`, `category`, `status`");
    // Every element of ids must be a string.
    EXPECT_EQ(err("delete_items", R"({"ids":["a",1]})"), "命令 delete_items 的参数 ids 无效: invalid type: integer `1`, expected a string");
}

// Dates are kept only in the YYYY-MM-DD form of a real day: the empty value, free text,
// 2026-06-31, slashes and a time suffix are all left out. Both ends are inclusive: 06-02 and 07-01
// are in, 06-01 and 07-02 are out.
TEST_F(Dispatcher, WarrantiesDueBetweenTwoDaysSoonestFirstOnlyRealDates) {
    setup();
    const std::pair<const char*, const char*> items[] = {
        {"晚", "2026-07-01"}, {"早", "2026-06-02"}, {"边界前", "2026-06-01"}, {"边界后", "2026-07-02"},
        {"无", ""}, {"文字", "明年六月"}, {"不存在的日子", "2026-06-31"}, {"斜线", "2026/06/15"},
        {"带时间", "2026-06-15T10:00"}, {"乙同日", "2026-06-20"}, {"甲同日", "2026-06-20"},
    };
    for (auto [name, date] : items)
        ok("create_item", json{{"req", {{"name", name}, {"warranty_date", date}}}}.dump());
    std::vector<std::string> names;
    for (const auto& item : json::parse(ok("get_warranty_due", R"({"from":"2026-06-02","to":"2026-07-01"})")))
        names.push_back(item["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"早", "乙同日", "甲同日", "晚"}));
    // A range whose start is after its end gives an empty list, not an error.
    EXPECT_EQ(ok("get_warranty_due", R"({"from":"2026-07-03","to":"2026-07-02"})"), "[]");
    EXPECT_EQ(err("get_warranty_due", R"({"from":"2026-07-03"})"), "命令 get_warranty_due 缺少参数 to");
}

// delete_items answers with the full deleted rows, and giving those rows to restore_items brings
// back exactly the earlier list.
TEST_F(Dispatcher, DeletedItemsComeBackWhole) {
    setup();
    ok("create_item", R"({"req":{"name":"台灯","location":"书房","purchase_price":12.5,"notes":"「旧」\n"}})");
    const auto keep = json::parse(ok("create_item", R"({"req":{"name":"留下"}})"));
    const auto lamp = json::parse(ok("create_item", R"({"req":{"name":"灯泡","quantity":4}})"));
    const std::string before = ok("get_items");
    auto all = json::parse(before);
    std::vector<std::string> gone;
    for (const auto& item : all)
        if (item["id"] != keep["id"]) gone.push_back(item["id"]);

    // The answer is the rows as they were; an id already gone is skipped.
    gone.push_back("nope");
    // Three ids go in, two of them real, and two rows come back.
    const auto deleted = json::parse(ok("delete_items", json{{"ids", gone}}.dump()));
    ASSERT_EQ(deleted.size(), 2u);
    // Each returned row equals one of the original rows field for field.
    for (const auto& item : deleted) EXPECT_NE(std::find(all.begin(), all.end(), item), all.end()) << item.dump();
    EXPECT_EQ(json::parse(ok("get_items")).size(), 1u);

    EXPECT_EQ(ok("restore_items", json{{"items", deleted}}.dump()), "null");
    EXPECT_EQ(ok("get_items"), before);
    // Put back twice: the second is refused whole and changes nothing.
    auto again = deleted;
    again.push_back(lamp);
    again[1]["id"] = "新的";
    EXPECT_NE(call("restore_items", json{{"items", again}}.dump()).ok, true);
    EXPECT_EQ(ok("get_items"), before);
    // The error gives the 1-based position of the bad entry and the first missing field.
    EXPECT_EQ(err("restore_items", R"({"items":[{"name":"x"}]})"), "命令 restore_items 的参数 items 无效: 第 1 项: missing field `category`");
}

// Each key keeps only its last value, and the text comes back exactly, quotes and newline
// included.
TEST_F(Dispatcher, PageStateKeepsTheLastTextPerKeyUntilAWipe) {
    setup();
    EXPECT_EQ(ok("get_page_state"), "{}");
    ok("set_page_state", R"({"key":"items_sort","value":"name:asc"})");
    ok("set_page_state", R"({"key":"a","value":"「引号」\"\n"})");
    ok("set_page_state", R"({"key":"items_sort","value":"price:desc"})");
    EXPECT_EQ(ok("get_page_state"), R"({"a":"「引号」\"\n","items_sort":"price:desc"})");
    EXPECT_EQ(err("set_page_state", R"({"key":"k"})"), "命令 set_page_state 缺少参数 value");

    // Kept across a restart, gone with everything else in a wipe.
    state.reset();
    auto reopened = open_state(dir.path());
    ASSERT_TRUE(reopened) << reopened.error();
    state = std::move(*reopened);
    ok("unlock", R"({"password":"pw"})");
    EXPECT_EQ(json::parse(ok("get_page_state"))["items_sort"], "price:desc");
    ok("wipe_all_data");
    setup();
    EXPECT_EQ(ok("get_page_state"), "{}");
}

// All four report fields are required when saving, and before any save each reads as an empty
// string.
TEST_F(Dispatcher, ReportInfoIsKeptWithTheItemsThroughBackupsAndGoesInAWipe) {
    setup();
    const std::string empty = R"({"owner":"","address":"","insurer":"","policy_number":""})";
    EXPECT_EQ(ok("get_report_info"), empty);
    const std::string first = R"({"owner":"王小明","address":"北京市海淀区 1 号","insurer":"平安","policy_number":"PA-2026-001"})";
    ok("save_report_info", json{{"info", json::parse(first)}}.dump());
    EXPECT_EQ(ok("get_report_info"), first);
    EXPECT_EQ(err("save_report_info", R"({"info":{"owner":"x"}})"),
              "命令 save_report_info 的参数 info 无效: missing field `address`");

    // A backup holds it; restoring the backup brings back what it held.
    const std::string backup = json::parse(ok("create_backup"))["name"].get<std::string>();
    ok("save_report_info", json{{"info", json::parse(empty)}}.dump());
    ok("restore_backup", json{{"name", backup}}.dump());
    EXPECT_EQ(ok("get_report_info"), first);

    ok("wipe_all_data");
    setup();
    EXPECT_EQ(ok("get_report_info"), empty);
}

TEST_F(Dispatcher, ItemRoundTripAndResultShapes) {
    setup();
    // An integer price comes back as 12.0, and a null location as the empty string.
    auto created = json::parse(ok("create_item", R"({"req":{"name":"台灯","purchase_price":12,"quantity":2,"location":null}})"));
    EXPECT_EQ(created["purchase_price"], 12.0);
    EXPECT_EQ(created["location"], "");
    std::vector<std::string> keys;
    for (auto& [k, v] : created.items()) keys.push_back(k);
    // The created item carries exactly kItemFieldCount keys.
    EXPECT_EQ(keys.size(), kItemFieldCount);

    const std::string id = created["id"];
    // The update sends only name and notes; in the dashboard below total_value is 0.0, not the
    // price given at creation.
    EXPECT_EQ(ok("update_item", json{{"req", {{"id", id}, {"name", "台灯 2"}, {"notes", "新"}}}}.dump()), "null");
    EXPECT_EQ(err("update_item", R"({"req":{"id":"nope","name":"x"}})"), "未找到记录: nope");
    // category_count is 1 for the default category, and location_count is 0 because the only
    // location is empty.
    EXPECT_EQ(ok("get_dashboard"),
              R"({"item_count":1,"total_value":0.0,"category_count":1,"location_count":0,"category_stats":[{"category":"其他","count":1}],"location_stats":[],"disposed_count":0,"current_value_total":null})");

    // The export is a JSON string whose content is the document itself.
    const std::string exported = ok("export_data");
    // Parsed twice: once to get the string, then the document inside it.
    auto doc = json::parse(json::parse(exported).get<std::string>());
    EXPECT_EQ(doc["items"][0]["notes"], "新");
    EXPECT_EQ(ok("delete_item", json{{"id", id}}.dump()), "null");
    EXPECT_EQ(ok("get_items"), "[]");
}

// Every way a record can be broken says so at unlock, whatever the password,
// and lets the user start over keeping the items.
TEST_F(Dispatcher, DamagedMasterKeyRecordSaysSoAndCanBeStartedOver) {
    setup();
    ok("create_item", R"({"req":{"name":"keep"}})");
    ok("lock");
    // Copied before any corruption so every case starts from the same intact record.
    const auto good = *state->db->get_master_key();
    const struct {
        const char* column;
        std::string value;
        const char* error;
    } cases[] = {
        {"salt", "not base64", "主密码记录已损坏: 盐: Invalid symbol 32, offset 3."},
        {"salt", "c2hvcnQ=", "主密码记录已损坏: 盐: salt is too short"},
        {"verifier", "", "主密码记录已损坏: 验证串: 哈希解析失败: password hash string missing field"},
        {"verifier", "$scrypt$ln=15,r=8,p=1$c2FsdHNhbHQ$aGFzaGhhc2g", "主密码记录已损坏: 验证串: 验证串不可用: 不支持的算法 scrypt"},
        {"encrypted_data_key", "AAAA", "主密码记录已损坏: 数据密钥: 长度为 3 字节，应为 72"},
        {"encrypted_data_key", "@", "主密码记录已损坏: 数据密钥: Invalid symbol 64, offset 0."},
    };
    for (const auto& c : cases) {
        raw_update(c.column, c.value);
        for (const char* password : {"pw", "wrong"}) EXPECT_EQ(err("unlock", json{{"password", password}}.dump()), c.error);
        EXPECT_EQ(ok("check_has_master_password"), "true");
        EXPECT_EQ(err("setup_master_password", R"({"password":"new"})"), "应用已锁定");
        ASSERT_TRUE(state->db->save_master_key(good));
    }

    // A column of another type: the row cannot even be read.
    raw_update("verifier", "", "x'00'");
    EXPECT_EQ(err("unlock", R"({"password":"pw"})"), "主密码记录已损坏: 第 1 列 (verifier) 类型不符: 需要 TEXT，实际为 BLOB");
    // With a record that cannot be read, the reset is accepted without a current password; the new
    // one then unlocks and the item survives.
    EXPECT_EQ(ok("reset_damaged_master_password", R"({"password":"新的"})"), "null");
    EXPECT_EQ(ok("is_unlocked"), "true");
    ok("lock");
    EXPECT_EQ(err("unlock", R"({"password":"pw"})"), "主密码错误");
    ok("unlock", R"({"password":"新的"})");
    EXPECT_EQ(json::parse(ok("get_items"))[0]["name"], "keep");
}

// A record made by an independent implementation (tests/fixtures/master_key,
// with the script that made it) unlocks with its password to its data key:
// the derivation, the verifier and the wrapping are the standard ones.
TEST_F(Dispatcher, RecordMadeElsewhereUnlocksToItsDataKey) {
    // STOWAGE_FIXTURES names the fixture directory; the record is written straight to the
    // database, bypassing setup.
    std::ifstream in(std::string(STOWAGE_FIXTURES) + "/master_key/record.json");
    ASSERT_TRUE(in);
    const json fixture = json::parse(in);
    ASSERT_TRUE(state->db->save_master_key(
        {fixture["salt"], fixture["verifier"], fixture["encrypted_data_key"]}));
    EXPECT_EQ(err("unlock", R"({"password":"家里的钥匙 correct horse "})"), "主密码错误");
    ok("unlock", json{{"password", fixture["password"]}}.dump());
    auto key = state->lock_state.key();
    ASSERT_TRUE(key);
    std::string hex;
    // Hex-encodes the key, high nibble first and lowercase: byte 0xa7 becomes "a7".
    for (std::uint8_t b : key->view()) {
        static constexpr char kDigits[] = "0123456789abcdef";
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    EXPECT_EQ(hex, fixture["data_key_hex"]);
}

// Reset refuses an intact record whether current is absent, wrong or correct, and a refused reset
// leaves the old password working.
TEST_F(Dispatcher, StartingOverNeverReplacesAWholeRecord) {
    setup();
    ok("lock");
    const char* intact = "主密码记录完好，不能重新设置；请先解锁";
    EXPECT_EQ(err("reset_damaged_master_password", R"({"password":"mine now"})"), intact);
    EXPECT_EQ(err("reset_damaged_master_password", R"({"password":"mine now","current":"guess"})"), intact);
    EXPECT_EQ(err("reset_damaged_master_password", R"({"password":"mine now","current":"pw"})"), intact);
    EXPECT_EQ(err("unlock", R"({"password":"mine now"})"), "主密码错误");
    ok("unlock", R"({"password":"pw"})");

    // A salt that still looks whole but is not the one the key was wrapped
    // with: only the proven password shows the damage, and only it may start over.
    auto record = *state->db->get_master_key();
    // Picks whichever of two fixed salts differs from the stored one, so the salt always changes
    // while staying well-formed base64.
    record.salt = record.salt == "AAAAAAAAAAAAAAAAAAAAAA==" ? "AQAAAAAAAAAAAAAAAAAAAA==" : "AAAAAAAAAAAAAAAAAAAAAA==";
    ASSERT_TRUE(state->db->save_master_key(record));
    ok("lock");
    // The right password now derives a different key and fails to unwrap, so it reports damage,
    // while a wrong password still reports a wrong password.
    EXPECT_EQ(err("unlock", R"({"password":"pw"})"), "主密码记录已损坏: 数据密钥: 解密失败: authentication failed");
    EXPECT_EQ(err("unlock", R"({"password":"guess"})"), "主密码错误");
    EXPECT_EQ(err("reset_damaged_master_password", R"({"password":"x"})"), intact);
    EXPECT_EQ(err("reset_damaged_master_password", R"({"password":"x","current":"guess"})"), intact);
    // Only with the proven password as current does the reset go through; the new password then
    // unlocks.
    EXPECT_EQ(ok("reset_damaged_master_password", R"({"password":"x","current":"pw"})"), "null");
    ok("lock");
    ok("unlock", R"({"password":"x"})");

    // Nothing to start over from: setup is the way.
    ok("wipe_all_data");
    // After a wipe there is no record left to reset.
    EXPECT_EQ(err("reset_damaged_master_password", R"({"password":"x"})"), "主密码未设置");
}

// Any JSON value under any argument key: always one well-formed answer, and a
// refused call changes nothing.
TEST_F(Dispatcher, ArbitraryArgumentValuesNeverCrashOrChangeData) {
    setup();
    ok("create_item", R"({"req":{"name":"keep"}})");
    const std::string before = ok("export_data");
    const std::string values[] = {
        "null", "true", "0", "-1", "1e308", "1.5", "18446744073709551616", "\"\"", "\"x\"", "[]", "[1,2]", "{}",
        R"({"id":[],"name":{}})", R"({"name":"a","quantity":"NaN"})", R"({"auto_lock_minutes":{}})",
        "\"" + std::string(100000, 'a') + "\"", R"("\u0000")", "[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]",
    };
    const char* commands[] = {"setup_master_password", "unlock", "create_item", "update_item", "delete_item",
                              "save_settings"};
    const char* keys[] = {"password", "req", "id", "settings"};
    for (const char* cmd : commands) {
        for (const char* key : keys) {
            for (const auto& v : values) {
                const std::string args = std::string("{\"") + key + "\":" + v + "}";
                // A string password for unlock or setup is a genuine call, so it is skipped rather
                // than expected to fail.
                const bool password_accepted = std::string_view(key) == "password" && v.front() == '"' &&
                                               (std::string_view(cmd) == "unlock" || std::string_view(cmd) == "setup_master_password");
                if (password_accepted) continue;  // a string password is a real call
                const Reply r = call(cmd, args);
                EXPECT_TRUE(json::accept(r.json)) << cmd << " " << args;
                // delete_item with any string value is not required to fail, since a string is a
                // valid id shape.
                const bool delete_of_string_id = std::string_view(cmd) == "delete_item" && v.front() == '"';
                if (!delete_of_string_id) {
                    EXPECT_FALSE(r.ok) << cmd << " " << args;
                }
            }
        }
    }
    // Nesting far beyond any real argument is refused without walking it recursively.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_FALSE(call("create_item", R"({"req":)" + deep + "}").ok);
    EXPECT_FALSE(call("get_items", deep).ok);

    ok("unlock", R"({"password":"pw"})");
    // The export equals the one taken before the loop, so none of the calls changed stored data.
    EXPECT_EQ(ok("export_data"), before);
}

}  // namespace
}  // namespace stowage
