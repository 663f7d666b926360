// The wipe ended by SIGKILL between each two of its steps: the next start finds
// the whole inventory with all its backups, or nothing and no backups.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "core/app_state.hpp"
#include "core/dispatch.hpp"
#include "core/files/backups.hpp"
#include "core/lock_commands.hpp"
#include "core/startup.hpp"
#include "test_support.hpp"

namespace stowage {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kItems = 3;
constexpr std::size_t kSnapshots = 3;

Reply call(AppState& state, std::string_view command, std::string_view args = "{}") {
    return dispatch(state, command, args);
}

void fill(const fs::path& folder) {
    auto state = open_state(folder);
    ASSERT_TRUE(state) << state.error();
    ASSERT_TRUE(call(**state, "setup_master_password", R"({"password":"pw"})").ok);
    for (std::size_t i = 0; i < kItems; ++i) {
        const std::string req = nlohmann::json{{"req", {{"name", "物品" + std::to_string(i)}}}}.dump();
        ASSERT_TRUE(call(**state, "create_item", req).ok);
        ASSERT_TRUE(call(**state, "create_backup", "{}").ok);
    }
}

// Runs the wipe in a child that kills itself on reaching step `kill_at`;
// true when it was killed, false when the wipe ran to its end.
bool wipe_killed_at(const fs::path& folder, int kill_at) {
    const pid_t pid = fork();
    if (pid == 0) {
        auto state = open_state(folder);
        if (!state || !call(**state, "unlock", R"({"password":"pw"})").ok) _exit(2);
        int reached = 0;
        const Status wiped = wipe_all_data(**state, [&] {
            if (++reached == kill_at) raise(SIGKILL);
        });
        _exit(wiped ? 0 : 3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return true;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return false;
}

TEST(WipeKilled, AtEveryStepLeavesTheInventoryWithItsBackupsOrNeither) {
    testing::TempDir filled;
    fill(filled.path());
    int kept = 0, gone = 0;
    for (int kill_at = 1;; ++kill_at) {
        SCOPED_TRACE("killed at step " + std::to_string(kill_at));
        testing::TempDir folder;
        fs::copy(filled.path(), folder.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        const bool killed = wipe_killed_at(folder.path(), kill_at);

        auto state = open_state(folder.path());
        ASSERT_TRUE(state) << state.error();
        const auto& db = *(*state)->db;
        const Backups backups(folder.path());
        auto items = db.get_items();
        ASSERT_TRUE(items);
        auto snapshots = backups.list();
        ASSERT_TRUE(snapshots);
        EXPECT_FALSE(fs::exists(backups.taken_dir()));
        if (*db.has_master_key()) {
            ++kept;
            EXPECT_EQ(items->size(), kItems);
            EXPECT_EQ(snapshots->size(), kSnapshots);
            for (const auto& s : *snapshots) EXPECT_EQ(s.error, std::nullopt) << s.name;
        } else {
            ++gone;
            EXPECT_EQ(items->size(), 0u);
            EXPECT_EQ(snapshots->size(), 0u);
        }
        if (!killed) break;
    }
    EXPECT_GE(kept, 1);  // killed before the rows went
    EXPECT_GE(gone, static_cast<int>(kSnapshots) + 2);  // after, through every file removed, and at the end
}

TEST(WipeRefused, WhenTheSnapshotsCannotGoNothingIsDeleted) {
    testing::TempDir folder;
    fill(folder.path());
    auto state = open_state(folder.path());
    ASSERT_TRUE(state);
    ASSERT_TRUE(call(**state, "unlock", R"({"password":"pw"})").ok);
    const Backups backups(folder.path());
    // Where the snapshots would go is taken by something that will not make way.
    fs::create_directories(backups.taken_dir() / "something");

    const Reply refused = call(**state, "wipe_all_data", "{}");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.json, nlohmann::json("备份失败: 无法删除备份（" + backups.dir().string() +
                                           "）: Directory not empty；没有删除任何数据").dump());
    EXPECT_EQ((*state)->db->get_items()->size(), kItems);
    EXPECT_EQ(backups.list()->size(), kSnapshots);
    EXPECT_EQ(call(**state, "is_unlocked", "{}").json, "true");
}

}  // namespace
}  // namespace stowage
