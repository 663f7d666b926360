// The spreadsheet import's rows, through the dispatcher as the page sends them.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "core/app_state.hpp"
#include "core/dispatch.hpp"
#include "core/startup.hpp"
#include "test_support.hpp"

namespace stowage {
namespace {

using nlohmann::json;

// Fixture for the spreadsheet-row import. Like the file-import fixture it opens fresh state in a
// temporary folder with the password "pw", but its helpers take JSON values and parse every
// successful reply.
class ImportRows : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = open_state(dir.path());
        ASSERT_TRUE(opened) << opened.error();
        state = std::move(*opened);
        ok("setup_master_password", {{"password", "pw"}});
    }
    // args.dump() makes a temporary string that lives until the end of the full expression, which
    // covers the whole dispatch call.
    Reply call(std::string_view cmd, const json& args = json::object()) {
        return dispatch(*state, cmd, std::string_view(args.dump()));
    }
    json ok(std::string_view cmd, const json& args = json::object()) {
        Reply r = call(cmd, args);
        EXPECT_TRUE(r.ok) << cmd << " -> " << r.json.substr(0, 300);
        return json::parse(r.json);
    }
    std::string err(std::string_view cmd, const json& args) {
        Reply r = call(cmd, args);
        EXPECT_FALSE(r.ok) << cmd << " -> " << r.json.substr(0, 300);
        return json::parse(r.json).get<std::string>();
    }
    json import(const json& rows) { return ok("import_rows", {{"rows", rows}}); }
    static json counts(int added, int updated, int unchanged) {
        return {{"added", added}, {"updated", updated}, {"unchanged", unchanged}};
    }
    // Items are keyed by name, so when two items share a name the later one in the list replaces
    // the earlier.
    std::map<std::string, json> items_by_name() {
        std::map<std::string, json> by_name;
        for (const json& item : ok("get_items")) by_name[item["name"]] = item;
        return by_name;
    }

    testing::TempDir dir;
    std::unique_ptr<AppState> state;
};

// Rows without an id are matched to stored items by their values. Each stored item can match only
// one row, so repeats beyond the stored copies are added.
TEST_F(ImportRows, RowsWithoutAnIdAreAddedOnceAndLeftOnTheSecondImport) {
    const json rows = json::array({
        {{"name", "椅子"}, {"location", "餐厅"}, {"quantity", 4}},
        {{"name", "椅子"}, {"location", "餐厅"}, {"quantity", 4}},  // a second, equal set
        {{"name", "台灯"}, {"purchase_price", 89.5}, {"notes", "第一行\n第二行, \"引号\""}},
    });
    EXPECT_EQ(import(rows), counts(3, 0, 0));
    EXPECT_EQ(import(rows), counts(0, 0, 3));
    // Each stored item answers for one row only: a third equal row is a third item.
    EXPECT_EQ(import(json::array({rows[0], rows[0], rows[0]})), counts(1, 0, 2));
    // One value apart is another item.
    EXPECT_EQ(import(json::array({{{"name", "台灯"}, {"purchase_price", 89.5}}})), counts(1, 0, 0));

    const json items = ok("get_items");
    ASSERT_EQ(items.size(), 5u);
    // Finds the lamp by its notes, since the later row with the same name has no notes.
    const json lamp = *std::ranges::find(items, rows[2]["notes"], [](const json& i) { return i["notes"]; });
    EXPECT_EQ(lamp["category"], "其他");  // absent fields take the editor's defaults
    EXPECT_EQ(lamp["status"], "在用");
    EXPECT_EQ(lamp["quantity"], 1);
    EXPECT_EQ(lamp["created_at"], lamp["updated_at"]);
    EXPECT_EQ(lamp["id"].get<std::string>().size(), 36u);
}

TEST_F(ImportRows, AKnownIdIsUpdatedOnlyWhereTheRowDiffers) {
    const json shelf = ok("create_item", {{"req", {{"name", "书架"}, {"location", "书房"}, {"notes", "白色"}}}});
    const json desk = ok("create_item", {{"req", {{"name", "书桌"}, {"purchase_price", 300.0}}}});
    const std::string fresh_id = "00000000-0000-4000-8000-000000000042";
    const json rows = json::array({
        // Every value as stored: nothing to do.
        {{"id", desk["id"]}, {"name", "书桌"}, {"purchase_price", 300.0}, {"category", "其他"}},
        // The location changes; the notes, not in the file, stay.
        {{"id", shelf["id"]}, {"name", "书架"}, {"location", "客厅"}},
        // An id from elsewhere is added as it stands.
        {{"id", fresh_id}, {"name", "衣柜"}},
    });
    // The desk row matches in full, the shelf row differs in location, and the unknown id is new.
    // That gives one added, one updated and one unchanged.
    EXPECT_EQ(import(rows), counts(1, 1, 1));

    auto by_name = items_by_name();
    // The desk's whole stored object, updated_at included, is identical to the create reply.
    EXPECT_EQ(by_name["书桌"], desk);  // not even its time changed
    EXPECT_EQ(by_name["书架"]["location"], "客厅");
    EXPECT_EQ(by_name["书架"]["notes"], "白色");
    EXPECT_EQ(by_name["书架"]["created_at"], shelf["created_at"]);
    EXPECT_NE(by_name["书架"]["updated_at"], shelf["updated_at"]);
    EXPECT_EQ(by_name["衣柜"]["id"], fresh_id);

    EXPECT_EQ(import(rows), counts(0, 0, 3));
    // A name is a value like any other.
    EXPECT_EQ(import(json::array({{{"id", fresh_id}, {"name", "大衣柜"}}})), counts(0, 1, 0));
    EXPECT_EQ(ok("get_items").size(), 3u);
}

TEST_F(ImportRows, RefusedRowsNameTheirNumberAndChangeNothing) {
    const json one = {{"name", "灯"}};
    const std::string id = "00000000-0000-4000-8000-000000000001";
    // Each case puts a valid row first. A row's "row" field, when present, is the number in the
    // message; otherwise the position counted from 1 is, as in the cases reporting row 2. Shape
    // errors come from reading the rows argument, and id errors come from the import itself.
    const std::pair<json, std::string> cases[] = {
        {json::array({one, {{"row", 14}, {"name", "灯"}, {"purchase_price", "约两百"}}}),
         "命令 import_rows 的参数 rows 无效: 第 14 行: invalid type: string \"约两百\", expected f64"},
        {json::array({one, {{"quantity", 2}}}), "命令 import_rows 的参数 rows 无效: 第 2 行: missing field `name`"},
        {json::array({one, {{"name", "灯"}, {"quantity", 2.5}}}),
         "命令 import_rows 的参数 rows 无效: 第 2 行: invalid type: floating point `2.5`, expected i32"},
        {json::array({one, 5}), "命令 import_rows 的参数 rows 无效: 第 2 行: invalid type: integer `5`, expected struct ImportRow"},
        {json::object(), "命令 import_rows 的参数 rows 无效: invalid type: map, expected a sequence"},
        {json::array({{{"row", 3}, {"name", "灯"}, {"id", "00000000-0000-4000-8000-00000000000G"}}}),
         "导入失败: 第 3 行: 编号不是 UUID 形式: 00000000-0000-4000-8000-00000000000G"},
        {json::array({{{"row", 2}, {"name", "灯"}, {"id", id}}, one, {{"row", 9}, {"name", "灯"}, {"id", id}}}),
         "导入失败: 第 9 行: 编号与第 2 行重复"},
    };
    ok("create_item", {{"req", one}});
    const json before = ok("get_items");
    const json backups_before = ok("list_backups");
    for (const auto& [rows, error] : cases) {
        EXPECT_EQ(err("import_rows", {{"rows", rows}}), error) << rows.dump();
        EXPECT_EQ(ok("get_items"), before);
    }
    EXPECT_EQ(ok("list_backups"), backups_before);  // nothing worth a snapshot happened

    ok("lock");
    EXPECT_EQ(err("import_rows", {{"rows", json::array({one})}}), "应用已锁定");
}

// The list afterwards holds one snapshot, counting the single item stored before the import.
TEST_F(ImportRows, ASnapshotOfTheItemsBeforeIsTakenFirst) {
    ok("create_item", {{"req", {{"name", "导入前"}}}});
    import(json::array({{{"name", "导入的"}}}));
    const json list = ok("list_backups");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["item_count"], 1);
}

}  // namespace
}  // namespace stowage
