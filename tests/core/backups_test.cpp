// The backups folder as a user's machine leaves it: files that do not read,
// things that are not files, a clock that jumps, snapshots cut off half-way.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "core/app_state.hpp"
#include "core/dispatch.hpp"
#include "core/files/backups.hpp"
#include "core/health.hpp"
#include "core/startup.hpp"
#include "test_support.hpp"

namespace stowage {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Fixed starting instant. Every case shifts it by whole hours, so the expected snapshot names
// differ only in their time part.
const auto t0 = Backups::Clock::from_time_t(1'800'000'000);  // 2027-01-15T08:00:00Z

// Each test gets its own temporary directory. The app state opens on it and the Backups object
// works on the same path, so snapshots made here are the ones that start-up and the restore
// command see.
class BackupsFolder : public ::testing::Test {
protected:
    void SetUp() override { reopen(); }
    // Resets first so the previous AppState is destroyed before another one opens the same
    // directory. An ASSERT failing here only returns from this helper, and state is left null.
    void reopen() {
        state.reset();
        auto opened = open_state(dir.path());
        ASSERT_TRUE(opened) << opened.error();
        state = std::move(*opened);
    }
    void add_item(const std::string& name) {
        CreateItemRequest req;
        req.name = name;
        ASSERT_TRUE(state->db->create_item(req));
    }
    // Takes a snapshot of the live database stamped with the given time instead of the real clock.
    // A failure is recorded without stopping the test and yields an empty name, so loops over
    // cases keep going.
    std::string snapshot_at(Backups::Clock::time_point t) {
        auto made = backups.create(*state->db, t);
        EXPECT_TRUE(made) << made.error().display();
        return made ? made->name : "";
    }
    // The tests read this list as newest first: the highest sequence number at the front, and
    // names without a number after all numbered ones.
    std::vector<BackupInfo> listed() {
        auto list = backups.list();
        EXPECT_TRUE(list) << list.error().display();
        return list ? *list : std::vector<BackupInfo>{};
    }
    std::vector<std::string> listed_names() {
        std::vector<std::string> names;
        for (const auto& b : listed()) names.push_back(b.name);
        return names;
    }
    fs::path file(const std::string& name) const { return backups.dir() / name; }
    Reply call(std::string_view cmd, std::string_view args) { return dispatch(*state, cmd, args); }

    // Declared before state and backups, so it is built first and backups gets a valid path in its
    // initializer. It is destroyed last, after the database has closed.
    testing::TempDir dir;
    std::unique_ptr<AppState> state;
    Backups backups{dir.path()};
};

// Reads the whole file as raw bytes; the truncation cases below cut it down.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One bad entry under the newest snapshot's name, two good ones older than it:
// the list shows all three, the bad one with its error, and nothing waits on it.
TEST_F(BackupsFolder, AnUnreadableEntryIsListedWithItsErrorBesideEveryGoodOne) {
    // Two items and two snapshots make the good entries distinguishable: the older one holds one
    // item, the newer one two.
    add_item("一");
    const std::string older = snapshot_at(t0);
    add_item("二");
    const std::string newer = snapshot_at(t0 + 1h);
    const std::string good = read_all(file(newer));
    // Sequence 000009 and a stamp two hours past t0 put this entry ahead of both good ones, so
    // every case lists an unreadable entry as the newest.
    const std::string bad_name = "000009-20270115T100000.000Z.db";

    const struct {
        const char* what;
        void (*make)(const fs::path& at, const std::string& good, const fs::path& good_file);
        const char* error;
    } cases[] = {
        {"cut in half", [](const fs::path& at, const std::string& g, const fs::path&) {
             // Keeps only the first half of the newer snapshot's bytes. The expected error is the
             // engine's malformed-image message, not the empty-file text.
             std::ofstream(at, std::ios::binary) << g.substr(0, g.size() / 2);
         }, "无法读取: database disk image is malformed"},
        {"last page cut off", [](const fs::path& at, const std::string& g, const fs::path&) {
             // Removes only the final 4096 bytes, so unlike the half cut nearly the whole file is
             // still there.
             std::ofstream(at, std::ios::binary) << g.substr(0, g.size() - 4096);
         }, "无法读取: database disk image is malformed"},
        {"empty", [](const fs::path& at, const std::string&, const fs::path&) { std::ofstream{at}; }, "文件为空"},
        {"garbage", [](const fs::path& at, const std::string&, const fs::path&) {
             // The file has no SQLite header at all, so the engine rejects it as not a database.
             std::ofstream(at, std::ios::binary) << std::string(8192, 'x');
         }, "无法读取: file is not a database"},
        {"a database of something else", [](const fs::path& at, const std::string&, const fs::path&) {
             // A real SQLite file holding only an unrelated table. The failure comes from the
             // missing items table, not from opening the file.
             sqlite3* raw = nullptr;
             sqlite3_open(at.c_str(), &raw);
             sqlite3_exec(raw, "CREATE TABLE t (x)", nullptr, nullptr, nullptr);
             sqlite3_close(raw);
         }, "无法读取: no such table: items"},
        {"a directory", [](const fs::path& at, const std::string&, const fs::path&) { fs::create_directory(at); },
         "不是普通文件，未读取"},
        {"a FIFO", [](const fs::path& at, const std::string&, const fs::path&) { ::mkfifo(at.c_str(), 0600); },
         "不是普通文件，未读取"},
        {"a link to a good one", [](const fs::path& at, const std::string&, const fs::path& g) {
             // The target is the good newer snapshot, yet the entry is still refused: links are
             // reported, not followed.
             fs::create_symlink(g, at);
         }, "是符号链接，未读取"},
        {"a link to nowhere", [](const fs::path& at, const std::string&, const fs::path&) {
             fs::create_symlink("/nonexistent/stowage", at);
         }, "是符号链接，未读取"},
        {"a link to a FIFO", [](const fs::path& at, const std::string&, const fs::path&) {
             ::mkfifo((at.string() + ".fifo").c_str(), 0600);
             // The FIFO sits beside the link under the .fifo name. Because the list still has
             // three entries, that name is not listed, and the cleanup below removes it.
             fs::create_symlink(at.string() + ".fifo", at);
         }, "是符号链接，未读取"},
    };
    // Each case builds its bad entry, checks the list, then deletes the entry and the snapshot it
    // caused, so every case starts from the same two good snapshots.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make(file(bad_name), good, file(newer));
        const auto list = listed();
        // The bad entry is listed, not dropped: one bad entry plus two good ones.
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(list[0].name, bad_name);
        ASSERT_TRUE(list[0].error);
        EXPECT_EQ(*list[0].error, c.error);
        EXPECT_EQ(list[0].item_count, std::nullopt);
        // The creation time comes from the name alone, since the contents could not be read.
        EXPECT_EQ(list[0].created_at, "2027-01-15T10:00:00+00:00");
        EXPECT_EQ(list[1].name, newer);
        EXPECT_EQ(list[1].item_count, 2);
        EXPECT_EQ(list[2].name, older);
        EXPECT_EQ(list[2].item_count, 1);
        // newest() skips the unreadable entry and returns the newest one that reads.
        EXPECT_EQ(backups.newest()->name, newer);

        // The next snapshot still comes after it.
        const std::string next = snapshot_at(t0 + 3h);
        // Numbering goes one past the highest number in the folder, bad entries included: 9 + 1 =
        // 10, stamped t0 + 3h.
        EXPECT_EQ(next, "000010-20270115T110000.000Z.db");
        fs::remove(file(next));
        // remove_all also clears the directory case. Removing a .fifo that was never made does
        // nothing.
        fs::remove_all(file(bad_name));
        fs::remove(file(bad_name + ".fifo"));
    }
}

TEST_F(BackupsFolder, StartUpNamesTheNewestSnapshotThatReadsAndRemovesHalfWrittenOnes) {
    const std::string good = snapshot_at(t0);
    // A numbered snapshot that does not read. Start-up must skip it when naming the newest
    // snapshot, but must keep it.
    std::ofstream(file("000002-20270115T090000.000Z.db")) << "damaged";
    // Half-written leftovers: a .partial file and its journal, both expected to be gone after
    // start-up.
    std::ofstream(file("000003-20270115T100000.000Z.db.partial")) << std::string(10000, 'p');
    std::ofstream(file("000003.db.partial-journal")) << "j";
    // A name outside the numbering scheme, expected to survive start-up untouched.
    std::ofstream(file("zzz-newest-stray.db")) << "not ours";
    // Closes the database so its file can be overwritten with garbage below.
    state.reset();

    // The database itself will not open, so start-up offers where to begin again.
    std::ofstream(dir.path() / "stowage.db", std::ios::binary | std::ios::trunc) << std::string(4096, 'g');
    // open_state still succeeds. The failure is carried in unopened, not returned as an error.
    auto opened = open_state(dir.path());
    ASSERT_TRUE(opened) << opened.error();
    ASSERT_EQ((*opened)->unopened, "file is not a database");
    // 000002 has the higher number but does not read, so the newest readable snapshot is the first
    // one made.
    EXPECT_EQ(unopened_health(dir.path(), *(*opened)->unopened).newest_backup->name, good);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(backups.dir())) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    // Only the .partial leftovers are gone; the damaged snapshot and the stray file stay.
    EXPECT_EQ(left, (std::vector<std::string>{good, "000002-20270115T090000.000Z.db", "zzz-newest-stray.db"}));
}

// Seven snapshots an hour apart, then the clock jumps back before the next.
TEST_F(BackupsFolder, AClockThatGoesBackNeverCostsTheSnapshotJustMade) {
    const struct {
        const char* what;
        Backups::Clock::time_point now;
        std::string name;
        std::optional<std::string> created_at;
    } cases[] = {
        {"eight hours back", t0 - 8h, "000008-20270115T000000.000Z.db", "2027-01-15T00:00:00+00:00"},
        {"back to 2001", Backups::Clock::from_time_t(978'307'200), "000008-20010101T000000.000Z.db",
         "2001-01-01T00:00:00+00:00"},
        {"before 1970", Backups::Clock::from_time_t(-86'400), "000008.db", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptying the folder restarts numbering. The seven snapshots below become 000001 to
        // 000007, and the one made under test becomes 000008.
        fs::remove_all(backups.dir());
        for (int i = 0; i < 7; ++i) snapshot_at(t0 + std::chrono::hours(i));
        // The newest is now in the future: a day can no longer be told, so one is due.
        EXPECT_TRUE(backups.due(c.now));

        auto made = backups.create(*state->db, c.now);
        ASSERT_TRUE(made);
        // Before the epoch no stamp can be written, so the name is the bare sequence number and
        // created_at is empty.
        EXPECT_EQ(made->name, c.name);
        EXPECT_EQ(made->created_at, c.created_at);
        // Eight snapshots are pruned to kBackupsKept. The one dropped is 000001, not the one with
        // the earliest clock, so 000002 to 000008 remain, seven in all.
        ASSERT_TRUE(backups.prune());
        const auto names = listed_names();
        ASSERT_EQ(names.size(), kBackupsKept);
        EXPECT_EQ(names.front(), c.name);
        EXPECT_EQ(names.back(), "000002-20270115T090000.000Z.db");

        // From the snapshot just made, the day is counted again.
        EXPECT_FALSE(backups.due(c.now + 1h));
    }
    // Made while the clock could not be written: due once it can be, not before.
    EXPECT_FALSE(backups.due(Backups::Clock::from_time_t(-3600)));
    EXPECT_TRUE(backups.due(t0));
}

TEST_F(BackupsFolder, DueAgainAfterADayWhateverTheClockDidBefore) {
    snapshot_at(t0);
    // Exactly 24 hours after the newest is not yet due; one second more is.
    EXPECT_FALSE(backups.due(t0 + 24h));
    EXPECT_TRUE(backups.due(t0 + 24h + 1s));
    // A clock earlier than the newest snapshot makes a backup due at once.
    EXPECT_TRUE(backups.due(t0 - 1s));
    // This snapshot has a higher number but an earlier stamp, so it becomes the newest. Then t0 +
    // 23h is exactly 24 hours after t0 - 1h.
    snapshot_at(t0 - 1h);
    EXPECT_FALSE(backups.due(t0 + 23h));
    EXPECT_TRUE(backups.due(t0 + 23h + 1s));
}

TEST_F(BackupsFolder, NamesWrittenBeforeTheNumbersStillListAndRestore) {
    add_item("旧时");
    const std::string made = snapshot_at(t0);
    // Renamed to the older form: a stamp with milliseconds and no sequence number.
    fs::rename(file(made), file("20261215T195056.123Z.db"));
    add_item("后来");
    // It gets 000001, so names without a number do not count toward numbering.
    const std::string numbered = snapshot_at(t0 - 48h);  // taken later, though the clock says earlier
    EXPECT_EQ(numbered, "000001-20270113T080000.000Z.db");
    EXPECT_EQ(listed_names(), (std::vector<std::string>{numbered, "20261215T195056.123Z.db"}));
    // For the older form, created_at keeps the milliseconds from the name.
    EXPECT_EQ(listed()[1].created_at, "2026-12-15T19:50:56.123+00:00");

    // Restore goes through the command layer, and it is called here only after a master password
    // has been set.
    Reply unlocked = call("setup_master_password", R"({"password":"pw"})");
    ASSERT_TRUE(unlocked.ok);
    Reply restored = call("restore_backup", R"({"name":"20261215T195056.123Z.db"})");
    ASSERT_TRUE(restored.ok) << restored.json;
    auto items = state->db->get_items();
    // Only the first item remains, because this snapshot was made before the second add_item.
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ((*items)[0].name, "旧时");
}

TEST_F(BackupsFolder, ARefusedRestoreStillLeavesSeven) {
    for (int i = 0; i < 7; ++i) snapshot_at(t0 + std::chrono::hours(i));
    const std::string oldest = listed_names().back();
    // Overwritten with non-database bytes, so restoring it must be refused.
    std::ofstream(file(oldest), std::ios::trunc) << std::string(8192, 'x');
    ASSERT_TRUE(call("setup_master_password", R"({"password":"pw"})").ok);

    Reply refused = call("restore_backup", json{{"name", oldest}}.dump());
    EXPECT_FALSE(refused.ok);
    // The refused restore leaves the folder at kBackupsKept entries, the same count it had before
    // the call.
    EXPECT_EQ(listed().size(), kBackupsKept);
}

}  // namespace
}  // namespace stowage
