// Import, backups and the wipe, through the dispatcher as the page calls them.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "core/app_state.hpp"
#include "core/dispatch.hpp"
#include "core/files/backups.hpp"
#include "core/files/import_document.hpp"
#include "core/ids.hpp"
#include "core/startup.hpp"
#include "test_support.hpp"

namespace stowage {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Fixture for the dispatcher tests: every test gets fresh app state in its own temporary folder,
// already set up with the master password "pw" and therefore unlocked. The helpers send a command
// with JSON arguments and check that it succeeded or failed. `dir` is declared before `state`, so
// members are destroyed in reverse order and the state goes before the folder object.
class Files : public ::testing::Test {
protected:
    // ASSERT_TRUE in a void function only returns from SetUp, so when opening fails `state` stays
    // null and the test body that follows would dereference it.
    void SetUp() override {
        auto opened = open_state(dir.path());
        ASSERT_TRUE(opened) << opened.error();
        state = std::move(*opened);
        ok("setup_master_password", R"({"password":"pw"})");
    }
    // Returns the reply's JSON text unparsed even when the command failed. The failure is
    // recorded, and at most 300 characters of the reply are quoted.
    std::string ok(std::string_view cmd, std::string_view args = "{}") {
        Reply r = dispatch(*state, cmd, args);
        EXPECT_TRUE(r.ok) << cmd << " -> " << r.json.substr(0, 300);
        return r.json;
    }
    // A refused command's reply is a single JSON string. Parsing it and taking the string gives
    // the plain message that the cases compare against.
    std::string err(std::string_view cmd, std::string_view args = "{}") {
        Reply r = dispatch(*state, cmd, args);
        EXPECT_FALSE(r.ok) << cmd << " -> " << r.json.substr(0, 300);
        return json::parse(r.json).get<std::string>();
    }
    // The item fields go under "req", and the reply object's "id" is the new item's id.
    std::string create(const json& req) { return json::parse(ok("create_item", json{{"req", req}}.dump()))["id"]; }
    // export_data replies with the whole document encoded as one JSON string, so it is parsed once
    // to get the document text back.
    std::string export_text() { return json::parse(ok("export_data")).get<std::string>(); }
    std::string import_text(const std::string& text) { return ok("import_data", json{{"text", text}}.dump()); }
    json backups() { return json::parse(ok("list_backups")); }

    testing::TempDir dir;
    std::unique_ptr<AppState> state;
};

// An item as the export writes it; `over` replaces fields.
json export_item(int n, const json& over = json::object()) {
    // The id is the fixed prefix plus n zero-padded to twelve digits, so n = 7 gives
    // "00000000-0000-4000-8000-000000000007". That is 36 characters, and the 40-byte buffer holds
    // them with the NUL.
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", n);
    json item = {{"category", "电子产品"},   {"created_at", "2026-01-01T00:00:00+00:00"},
                 {"id", id},                 {"location", "客厅"},
                 {"name", "物品" + std::to_string(n)}, {"notes", "说明 \"引号\""},
                 {"purchase_date", "2025-12-24"}, {"purchase_price", 12.5},
                 {"quantity", 2},            {"status", "在用"},
                 {"updated_at", "2026-01-02T00:00:00.5+00:00"}, {"warranty_date", ""}};
    // update merges `over` at the top level: a key it names replaces the default value, and a new
    // key is added.
    item.update(over);
    return item;
}

// The document is dumped with two-space indentation, and it has only an "items" key with no
// "format" field.
std::string document(const json& items) { return json{{"items", items}}.dump(2); }
// Each argument is wrapped in json separately, so a case can put a bare number such as 5 where an
// item is expected.
template <typename... Items>
std::string document_of(const Items&... items) { return document(json::array({json(items)...})); }

// parse_rfc3339 reduces each time to a UTC instant. For example, 01:30 at +01:30 equals 00:00Z, a
// lowercase t or z is accepted, and digits past the ninth of a fraction are dropped, so
// .123456789123 keeps 123456789 nanoseconds. Among the refused texts are a missing offset, 29
// February in 2026, hour 24, an empty fraction, an offset without a colon, a space separator, a
// trailing space and a full-width first digit.
TEST(Rfc3339, ReadsValidTimesAndRefusesTheRest) {
    const auto t = [](const char* s) { return parse_rfc3339(s); };
    ASSERT_TRUE(t("2026-01-01T00:00:00+00:00"));
    EXPECT_EQ(t("1970-01-01T00:00:00Z")->seconds, 0);
    EXPECT_EQ(*t("2026-01-01T01:30:00+01:30"), *t("2026-01-01T00:00:00Z"));
    EXPECT_EQ(*t("2025-12-31T23:00:00-01:00"), *t("2026-01-01T00:00:00z"));
    EXPECT_EQ(t("2024-02-29t12:00:00.123456789123Z")->nanos, 123456789u);
    EXPECT_LT(*t("2026-01-01T00:00:00.1+00:00"), *t("2026-01-01T00:00:00.100001+00:00"));
    EXPECT_EQ(*t("2026-01-01T00:00:00.100+00:00"), *t("2026-01-01T00:00:00.1+00:00"));
    for (const char* bad : {"", "2026-01-01", "2026-01-01T00:00:00", "2026-02-29T00:00:00Z", "2026-13-01T00:00:00Z",
                            "2026-01-01T24:00:00Z", "2026-01-01T00:00:00.Z", "2026-01-01T00:00:00+0100",
                            "2026-01-01 00:00:00Z", "2026-01-01T00:00:00Z ", "２026-01-01T00:00:00Z"})
        EXPECT_FALSE(t(bad)) << bad;
}

// This covers the full cycle: export, wipe, import the same text, then export again byte for byte.
TEST_F(Files, ExportWipeImportRestoresTheDocumentByteForByte) {
    create({{"name", "台灯"}, {"category", "电子产品"}, {"purchase_price", 199.99}, {"quantity", 3},
            {"notes", "换过灯泡\n\"飞利浦\" \\ 🙂"}});
    const std::string id = create({{"name", "书架"}, {"location", "书房"}});
    create({{"name", "零价"}, {"purchase_price", 0}});
    create({{"name", "相机"}, {"brand", "索尼"}, {"model", "α7 IV"}, {"serial_number", "SN-0042"},
            {"purchase_place", "京东"}, {"current_value", 9800.5}});
    ok("update_item", json{{"req", {{"id", id}, {"name", "书架（白）"}, {"status", "闲置"}}}}.dump());
    const std::string before = export_text();
    // A store with items exports with "format": 1 as its first key.
    ASSERT_TRUE(before.starts_with("{\n  \"format\": 1,")) << before;

    ok("wipe_all_data");
    // After the wipe the check_has_master_password command answers false in another test, so a
    // password is set again before further commands are sent.
    ok("setup_master_password", R"({"password":"new"})");
    // The empty store's export has only an empty items list.
    ASSERT_EQ(export_text(), "{\n  \"items\": []\n}");

    EXPECT_EQ(import_text(before), R"({"added":4,"updated":0,"unchanged":0})");
    EXPECT_EQ(export_text(), before);
    // A second import of the same text finds all four items equal, so the counts show them as
    // unchanged and the export stays identical.
    EXPECT_EQ(import_text(before), R"({"added":0,"updated":0,"unchanged":4})");
    EXPECT_EQ(export_text(), before);
}

// The three known ids start with updated_at 2026-01-02T00:00:00.5Z from export_item. Item 1's new
// time converts to 00:00:00Z, half a second earlier, so it is kept. Item 2's 00:00:00.6Z is later,
// so it replaces the stored item, created_at included. Item 3's is earlier, so it is kept, and
// item 4 is new. The result is one added, one updated and two unchanged.
TEST_F(Files, AKnownIdIsReplacedOnlyByALaterUpdate) {
    ASSERT_TRUE(import_text(document_of(export_item(1), export_item(2), export_item(3))).starts_with(R"({"added":3)"));
    const json file = json::array({
        export_item(1, {{"name", "更新"}, {"updated_at", "2026-01-02T01:00:00+01:00"}}),  // the same instant
        export_item(2, {{"name", "更新"}, {"updated_at", "2026-01-02T00:00:00.6Z"}, {"created_at", "2020-01-01T00:00:00Z"}}),
        export_item(3, {{"name", "更旧"}, {"updated_at", "2026-01-01T00:00:00Z"}}),
        export_item(4),
    });
    EXPECT_EQ(import_text(document(file)), R"({"added":1,"updated":1,"unchanged":2})");
    auto items = state->db->get_items();
    ASSERT_TRUE(items);
    std::map<std::string, Item> by_name;
    // substr(24) keeps the twelve-digit tail of each id, which is the n passed to export_item.
    for (const Item& i : *items) by_name.emplace(i.id.substr(24), i);
    EXPECT_EQ(by_name["000000000001"].name, "物品1");
    EXPECT_EQ(by_name["000000000002"].name, "更新");
    EXPECT_EQ(by_name["000000000002"].created_at, "2020-01-01T00:00:00Z");  // kept as the file has it
    EXPECT_EQ(by_name["000000000003"].name, "物品3");
    EXPECT_EQ(by_name["000000000004"].name, "物品4");
}

// Each case must be refused with the message given, and must leave the export text and the backup
// list exactly as they were.
TEST_F(Files, RefusedFilesNameWhatAndWhereAndChangeNothing) {
    create({{"name", "原有"}});
    json many = json::array();
    // With 2000 items, the bad quantity in the last one shows that errors count items from 1,
    // giving item 2000.
    for (int i = 1; i <= 2000; ++i) many.push_back(export_item(i));
    json last_bad = many;
    last_bad.back()["quantity"] = "3";
    json duplicate = json::array({export_item(1), export_item(2), export_item(1)});
    json missing = json::array({export_item(1), export_item(2)});
    missing[1].erase("notes");
    // cut_short lacks only the closing brace, so the parser reaches end of input one column past
    // the text's length.
    const std::string cut_short =
        "{\"items\":[" + export_item(1).dump() + "," + export_item(2, {{"quantity", "3"}}).dump() + "]";

    const std::pair<std::string, std::string> cases[] = {
        {"{\"items\": [", "导入失败: 不是有效的 JSON: parse error at line 1, column 12: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
        {"", "导入失败: 不是有效的 JSON: parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
        // The parser quotes the bytes it last read, here the first of a character.
        {"你好", "导入失败: 不是有效的 JSON: parse error at line 1, column 1: syntax error while parsing value - invalid literal; last read: '\uFFFD'"},
        {"[]", "导入失败: 不是导出文件: 需要一个含 items 列表的对象"},
        {R"({"things":[]})", "导入失败: 不是导出文件: 需要一个含 items 列表的对象"},
        {R"({"items":{}})", "导入失败: 不是导出文件: 需要一个含 items 列表的对象"},
        {document(last_bad), "导入失败: 第 2000 项: field `quantity`: invalid type: string \"3\", expected i32"},
        {document(missing), "导入失败: 第 2 项: missing field `notes`"},
        {document(duplicate), "导入失败: 第 3 项: field `id`: 与第 1 项重复"},
        {document_of(export_item(1), 5), "导入失败: 第 2 项: invalid type: integer `5`, expected struct Item"},
        {document_of(export_item(1, {{"id", "00000000-0000-4000-8000-00000000000G"}})),
         "导入失败: 第 1 项: field `id`: 不是 UUID 形式: \"00000000-0000-4000-8000-00000000000G\""},
        {document_of(export_item(1, {{"updated_at", "2026-02-30T00:00:00+00:00"}})),
         "导入失败: 第 1 项: field `updated_at`: 不是 RFC 3339 时间: \"2026-02-30T00:00:00+00:00\""},
        {document_of(export_item(1, {{"purchase_price", nullptr}})),
         "导入失败: 第 1 项: field `purchase_price`: invalid type: null, expected f64"},
        {document_of(export_item(1, {{"quantity", 3000000000}})),
         "导入失败: 第 1 项: field `quantity`: invalid value: integer `3000000000`, expected i32"},
        {document_of(export_item(1, {{"notes", {"a", {"b"}}}})), "导入失败: 不是导出文件: 某项的字段嵌套了列表或对象"},
        // What a plain parse would have taken silently: the text cut at a NUL, the last of two values.
        {document_of(export_item(1)) + std::string("\0", 1) + "垃圾", "导入失败: 文件中含有 NUL 字节"},
        {"{\"items\":[" + export_item(1).dump().insert(1, "\"name\":\"前一个\",") + "]}",
         "导入失败: 第 1 项: duplicate field `name`"},
        {R"({"items":[],"items":[]})", "导入失败: 不是导出文件: duplicate field `items`"},
        // Found after items were already written: refused as a whole reading would refuse it.
        {"{\"items\":[" + export_item(1).dump() + "]," + R"("format":99})",
         "导入失败: 文件来自更新的版本（格式 99，本程序只认识到格式 " + std::to_string(kItemFormat) + "）"},
        {"{\"items\":[" + export_item(1).dump() + "," + export_item(2, {{"quantity", "3"}}).dump() + R"(],"format":-1})",
         "导入失败: 不是导出文件: format 不是格式编号"},
        {"{\"items\":[" + export_item(1).dump() + R"(],"items":[]})", "导入失败: 不是导出文件: duplicate field `items`"},
        {cut_short, "导入失败: 不是有效的 JSON: parse error at line 1, column " + std::to_string(cut_short.size() + 1) +
                        ": syntax error while parsing object - unexpected end of input; expected '}'"},
    };
    // The export is taken once as the reference, and every refused case is compared against it.
    const std::string before = export_text();
    const json backups_before = backups();
    for (const auto& [text, error] : cases) {
        EXPECT_EQ(err("import_data", json{{"text", text}}.dump()), error);
        EXPECT_EQ(export_text(), before);
    }
    EXPECT_EQ(backups(), backups_before);  // a refused file is not even worth a snapshot

    // Without a "text" argument, the dispatcher refuses before any import work, with a message
    // naming the command and the argument.
    EXPECT_EQ(err("import_data", "{}"), "命令 import_data 缺少参数 text");
    ok("lock");
    // Once locked, even a valid document is refused with the locked-app message.
    EXPECT_EQ(err("import_data", json{{"text", document_of(export_item(1))}}.dump()), "应用已锁定");
}

// The text is kMaxImportBytes + 1 opening brackets, which is not valid JSON. Because the error is
// the size message, the size check must run before any parsing.
TEST(ImportDocument, RefusesAnOversizedTextUnread) {
    // Not JSON at all: only the size can have refused it.
    const std::string huge(kMaxImportBytes + 1, '[');
    auto read = read_export_document(huge);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().display(), "导入失败: 文件过大（超过 200 MB）");
}

// Snapshots are taken on unlock when one is due, and before an import.
TEST_F(Files, ImportAndUnlockTakeSnapshots) {
    // The unlock right after setup found no snapshot; setup itself takes none.
    EXPECT_EQ(backups().size(), 0u);
    ok("lock");
    ok("unlock", R"({"password":"pw"})");
    ASSERT_EQ(backups().size(), 1u);
    ok("lock");
    ok("unlock", R"({"password":"pw"})");
    // A second unlock in the same day finds the newest snapshot too recent, so the count stays at
    // one.
    EXPECT_EQ(backups().size(), 1u);  // the newest is not a day old

    create({{"name", "导入前"}});
    import_text(document_of(export_item(1)));
    const json list = backups();
    ASSERT_EQ(list.size(), 2u);
    // The list is newest first. The import's snapshot counts 1 item, the one made before the
    // import, while the unlock's snapshot counts 0.
    EXPECT_EQ(list[0]["item_count"], 1);  // taken before the import's item arrived
    EXPECT_EQ(list[1]["item_count"], 0);
    EXPECT_GT(list[0]["name"].get<std::string>(), list[1]["name"].get<std::string>());
    const std::string name = list[0]["name"];
    const auto at = parse_rfc3339(list[0]["created_at"].get<std::string>());
    ASSERT_TRUE(at);
    // The name is six digits, a hyphen, then the compact UTC time, so characters 7 to 21 are that
    // time. For example, the formatted "2027-01-15T08:00:00+00:00" cut to 19 characters loses
    // positions 16, 13, 7 and 4, taken from the right so earlier positions stay put. That leaves
    // "20270115T080000".
    EXPECT_EQ(name.substr(7, 15), format_rfc3339_utc(at->seconds, 0).substr(0, 19).erase(16, 1).erase(13, 1).erase(7, 1).erase(4, 1));
    // Every file left in the backups folder is a finished snapshot whose name ends in "Z.db".
    for (const auto& entry : fs::directory_iterator(dir.path() / "backups"))
        EXPECT_TRUE(entry.path().filename().string().ends_with("Z.db")) << entry.path();  // no journals or partials
}

// Uses the Backups object directly with explicit times, bypassing the dispatcher's own clock.
TEST_F(Files, BackupsAreDueAfterADayAndPrunedToTheNewestSeven) {
    const Backups backups(dir.path());
    // This epoch second shows in the names as 2027-01-15T08:00:00Z.
    const auto day0 = Backups::Clock::from_time_t(1'800'000'000);
    EXPECT_TRUE(backups.due(day0));
    std::vector<std::string> names;
    // Nine snapshots are made an hour apart, at hours 0 to 8.
    for (int i = 0; i < 9; ++i) names.push_back(backups.create(*state->db, day0 + std::chrono::hours(i))->name);
    // Two at the same moment keep distinct names, in the order they were made.
    names.push_back(backups.create(*state->db, day0 + std::chrono::hours(8))->name);
    // The numeric prefix runs from 000001, so the tenth snapshot is 000010, which keeps it apart
    // from and after the ninth despite the equal time.
    EXPECT_EQ(names[0], "000001-20270115T080000.000Z.db");
    EXPECT_EQ(names[9], "000010-20270115T160000.000Z.db");

    // The newest snapshot is at hour 8. At hour 32, exactly 24 hours later, no snapshot is due
    // yet, and one second more makes it due.
    EXPECT_FALSE(backups.due(day0 + std::chrono::hours(32)));
    EXPECT_TRUE(backups.due(day0 + std::chrono::hours(32) + std::chrono::seconds(1)));

    ASSERT_TRUE(backups.prune());
    const auto list = backups.list();
    ASSERT_TRUE(list);
    std::vector<std::string> kept;
    for (const auto& b : *list) kept.push_back(b.name);
    // Pruning keeps the seven newest, and list() returns them newest first, so they match the last
    // seven names in reverse.
    EXPECT_EQ(kept, std::vector<std::string>(names.rbegin(), names.rbegin() + 7));
}

// The backup holds items 甲 and 乙 and the first settings. Later an item, the settings and the
// password all change.
TEST_F(Files, RestoreReplacesItemsAndSettingsButKeepsThePassword) {
    create({{"name", "甲"}});
    create({{"name", "乙"}});
    ok("save_settings", R"({"settings":{"auto_lock_minutes":9,"default_category":"书籍","currency_symbol":"$"}})");
    const std::string items_then = ok("get_items");
    const std::string name = json::parse(ok("create_backup"))["name"];

    create({{"name", "丙"}});
    ok("save_settings", R"({"settings":{"auto_lock_minutes":1,"default_category":"x","currency_symbol":"€"}})");
    ok("setup_master_password", R"({"password":"changed"})");

    // The reply reports nothing set aside and the app still unlocked.
    EXPECT_EQ(ok("restore_backup", json{{"name", name}}.dump()), R"({"set_aside":null,"locked":false})");
    EXPECT_EQ(ok("get_items"), items_then);
    EXPECT_EQ(ok("get_settings"), R"({"auto_lock_minutes":9,"default_category":"书籍","currency_symbol":"$"})");
    const json list = backups();
    ASSERT_EQ(list.size(), 2u);
    // The restore first took its own snapshot of the three items, so the list holds two snapshots,
    // newest first.
    EXPECT_EQ(list[0]["item_count"], 3);  // the state just before the restore
    ok("lock");
    // The restore leaves the password alone, so "pw" from the backup's time is refused and
    // "changed" still unlocks.
    EXPECT_EQ(err("unlock", R"({"password":"pw"})"), "主密码错误");
    ok("unlock", R"({"password":"changed"})");

    // Refused names include a path out of the backups folder, a time without the numeric prefix,
    // the database file's own name and the empty string. Each is reported as a backup that does
    // not exist.
    for (const char* bad : {"../stowage.db", "20270115T080000.000Z.db", "stowage.db", ""})
        EXPECT_EQ(err("restore_backup", json{{"name", bad}}.dump()), std::string("备份失败: 没有这个备份: ") + bad);
    ok("lock");
    EXPECT_EQ(err("restore_backup", json{{"name", name}}.dump()), "应用已锁定");
    EXPECT_EQ(err("list_backups"), "应用已锁定");
    EXPECT_EQ(err("create_backup"), "应用已锁定");
}

// Restoring takes a snapshot, which could prune the one being restored when seven are already
// kept. The restore must still bring back the single item "最旧", and the count ends at
// kBackupsKept.
TEST_F(Files, RestoringTheOldestOfSevenKeepsIt) {
    const Backups backups(dir.path());
    create({{"name", "最旧"}});
    const auto t0 = Backups::Clock::from_time_t(1'800'000'000);
    const std::string oldest = backups.create(*state->db, t0)->name;
    for (int i = 1; i < 7; ++i) backups.create(*state->db, t0 + std::chrono::hours(i));
    create({{"name", "后来"}});

    ok("restore_backup", json{{"name", oldest}}.dump());
    const json items = json::parse(ok("get_items"));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["name"], "最旧");
    EXPECT_EQ(backups.list()->size(), kBackupsKept);
}

// Reads the whole file as raw bytes and searches them for the needle, so text anywhere in the
// file, including freed pages, counts as found.
bool file_contains(const fs::path& file, const std::string& needle) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.find(needle) != std::string::npos;
}

// Markers cover items, a deleted item, notes, location, settings and the master key record. After
// the wipe, no regular file under the data folder may hold any of them.
TEST_F(Files, AfterAWipeNoFileUnderTheDataFolderHoldsWipedText) {
    // Enough rows for many pages, an item deleted before the wipe, a snapshot,
    // and rows still in the write-ahead log.
    const std::string filler(300, 'f');
    for (int i = 0; i < 400; ++i) create({{"name", "批量物品" + std::to_string(i)}, {"notes", filler}});
    const std::string gone = create({{"name", "早已删除的XYZZYQ"}});
    ok("delete_item", json{{"id", gone}}.dump());
    ok("create_backup");
    create({{"name", "台灯PLUGHQ"}, {"notes", "秘密备注WOMBAT"}, {"location", "阁楼FROBOZZ"}});
    ok("save_settings", R"({"settings":{"auto_lock_minutes":7,"default_category":"类别GRUEQ","currency_symbol":"ZORKMID"}})");
    const auto record = state->db->get_master_key();
    ASSERT_TRUE(record);

    ASSERT_EQ(ok("wipe_all_data"), "null");
    // The wipe removes the backups folder as well, so the snapshot made above is gone.
    EXPECT_FALSE(fs::exists(dir.path() / "backups"));

    const std::vector<std::string> needles = {"批量物品", "XYZZYQ", "PLUGHQ", "WOMBAT", "FROBOZZ", "GRUEQ", "ZORKMID",
                                              record->salt, record->verifier, record->encrypted_data_key, filler};
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        if (!entry.is_regular_file()) continue;
        ++files;
        for (const auto& needle : needles) EXPECT_FALSE(file_contains(entry.path(), needle)) << entry.path() << " holds " << needle;
    }
    // At least one file must have been scanned, so the test cannot pass on an empty folder.
    EXPECT_GE(files, 1);
    EXPECT_EQ(ok("check_has_master_password"), "false");
}

TEST_F(Files, AWipeThatFailsPartWayChangesNothing) {
    create({{"name", "留下"}});
    ok("save_settings", R"({"settings":{"auto_lock_minutes":7,"default_category":"a","currency_symbol":"b"}})");
    // The last of the three deletes fails, as a full disk or a damaged page would make it.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / "stowage.db").c_str(), &raw), SQLITE_OK);
    // A separate raw connection adds a trigger that aborts every delete from settings, and the
    // connection is closed before the wipe is sent.
    ASSERT_EQ(sqlite3_exec(raw, "CREATE TRIGGER refuse BEFORE DELETE ON settings BEGIN SELECT RAISE(ABORT, '拒绝'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);

    // The error carries the trigger's RAISE message. The checks after it show that the items, the
    // settings and the master password all survive and the app stays unlocked.
    EXPECT_EQ(err("wipe_all_data"), "数据库错误: 拒绝");
    EXPECT_EQ(ok("is_unlocked"), "true");
    EXPECT_EQ(ok("check_has_master_password"), "true");
    EXPECT_EQ(json::parse(ok("get_items")).size(), 1u);
    EXPECT_EQ(ok("get_settings"), R"({"auto_lock_minutes":7,"default_category":"a","currency_symbol":"b"})");
}

}  // namespace
}  // namespace stowage
