// The database under the faults a real machine has: a disk that fills up, a
// file another process holds, a file damaged on disk.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/app_state.hpp"
#include "core/db/database.hpp"
#include "core/files/backups.hpp"
#include "core/health.hpp"
#include "core/startup.hpp"
#include "test_support.hpp"

namespace stowage {
namespace {

using testing::TempDir;

// A VFS over the default one whose writes fail as on a full disk while `full`
// is set: the disk fills up under a running program.
namespace full_disk {

std::atomic<bool> full{false};
sqlite3_vfs* real_vfs = nullptr;
sqlite3_vfs shim_vfs;
sqlite3_io_methods shim_methods;

struct File {
    sqlite3_file base;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real(); }

int x_close(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
int x_read(sqlite3_file* f, void* p, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), p, n, o); }
int x_write(sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
    return full ? SQLITE_FULL : real(f)->pMethods->xWrite(real(f), p, n, o);
}
int x_truncate(sqlite3_file* f, sqlite3_int64 n) { return real(f)->pMethods->xTruncate(real(f), n); }
int x_sync(sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
int x_size(sqlite3_file* f, sqlite3_int64* n) { return real(f)->pMethods->xFileSize(real(f), n); }
int x_lock(sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); }
int x_unlock(sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); }
int x_check(sqlite3_file* f, int* r) { return real(f)->pMethods->xCheckReservedLock(real(f), r); }
int x_control(sqlite3_file* f, int op, void* a) { return real(f)->pMethods->xFileControl(real(f), op, a); }
int x_sector(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int x_chars(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int x_shm_map(sqlite3_file* f, int i, int sz, int e, void volatile** p) { return real(f)->pMethods->xShmMap(real(f), i, sz, e, p); }
int x_shm_lock(sqlite3_file* f, int o, int n, int fl) { return real(f)->pMethods->xShmLock(real(f), o, n, fl); }
void x_shm_barrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int x_shm_unmap(sqlite3_file* f, int d) { return real(f)->pMethods->xShmUnmap(real(f), d); }
int x_fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return real(f)->pMethods->xFetch(real(f), o, n, p); }
int x_unfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return real(f)->pMethods->xUnfetch(real(f), o, p); }

int x_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
    auto* file = reinterpret_cast<File*>(f);
    file->base.pMethods = nullptr;
    const int rc = real_vfs->xOpen(real_vfs, name, file->real(), flags, out_flags);
    if (rc == SQLITE_OK) file->base.pMethods = &shim_methods;
    return rc;
}

// Installs the shim as the default VFS for the life of the object.
struct Installed {
    Installed() {
        real_vfs = sqlite3_vfs_find(nullptr);
        shim_vfs = *real_vfs;
        shim_vfs.zName = "full-disk-shim";
        shim_vfs.szOsFile = static_cast<int>(sizeof(File)) + real_vfs->szOsFile;
        shim_vfs.xOpen = x_open;
        shim_methods = {3,         x_close,   x_read,     x_write,     x_truncate,    x_sync,
                        x_size,    x_lock,    x_unlock,   x_check,     x_control,     x_sector,
                        x_chars,   x_shm_map, x_shm_lock, x_shm_barrier, x_shm_unmap, x_fetch,
                        x_unfetch};
        sqlite3_vfs_register(&shim_vfs, 1);
    }
    ~Installed() {
        full = false;
        sqlite3_vfs_register(real_vfs, 1);
        sqlite3_vfs_unregister(&shim_vfs);
    }
};

}  // namespace full_disk

std::vector<std::string> item_names(const Database& db) {
    std::vector<std::string> names;
    const auto items = db.get_items();
    for (const auto& item : items.value()) names.push_back(item.name);
    return names;
}

TEST(Faults, DiskFillingUpRefusesChangesInPlainWordsAndLosesNothing) {
    full_disk::Installed shim;
    TempDir dir;
    auto db = std::move(Database::open((dir.path() / "stowage.db").string()).value());
    ASSERT_TRUE(db->create_item({"旧", {}}));
    ASSERT_TRUE(db->save_settings({9, "书籍", "$"}));

    full_disk::full = true;
    const std::string refused = "数据库错误: 磁盘已满，更改未保存 (database or disk is full)";
    auto created = db->create_item({"新", {}});
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().display(), refused);
    EXPECT_EQ(db->save_settings({1, "a", "b"}).error().display(), refused);
    EXPECT_EQ(db->wipe_all().error().display(), refused);
    EXPECT_EQ(item_names(*db), std::vector<std::string>{"旧"});
    EXPECT_EQ(db->get_settings().value(), (AppSettings{9, "书籍", "$"}));

    // Space again: the same connection goes on, and a reopened file has it all.
    full_disk::full = false;
    ASSERT_TRUE(db->create_item({"新", {}}));
    db.reset();
    auto again = std::move(Database::open((dir.path() / "stowage.db").string()).value());
    EXPECT_EQ(item_names(*again), (std::vector<std::string>{"新", "旧"}));
}

// Another process holds the write lock: a change waits for it, and past the
// busy timeout it fails without losing what was there.
TEST(Faults, DatabaseHeldByAnotherProcessIsWaitedForThenRefused) {
    TempDir dir;
    const std::string path = (dir.path() / "stowage.db").string();
    auto db = std::move(Database::open(path).value());
    ASSERT_TRUE(db->create_item({"旧", {}}));
    db->set_busy_timeout(std::chrono::milliseconds(500));

    // The child takes the write lock, says so, and holds it until told (or for
    // at most `hold_ms`).
    const auto hold = [&](int hold_ms) {
        int ready[2], release[2];
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(release), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            sqlite3* raw = nullptr;
            sqlite3_open(path.c_str(), &raw);
            sqlite3_exec(raw, "BEGIN IMMEDIATE; INSERT INTO items (id, name, created_at, updated_at) "
                              "VALUES ('other', '他', 't', 't');", nullptr, nullptr, nullptr);
            (void)!write(ready[1], "x", 1);
            pollfd p{release[0], POLLIN, 0};
            poll(&p, 1, hold_ms);
            sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(raw);
            _exit(0);
        }
        char c;
        EXPECT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        close(ready[1]);
        close(release[0]);
        return std::pair{pid, release[1]};
    };

    auto [short_holder, short_release] = hold(50);
    EXPECT_TRUE(db->create_item({"等到了", {}}));  // waited out the 50 ms
    waitpid(short_holder, nullptr, 0);
    close(short_release);

    auto [holder, release] = hold(20000);
    auto refused = db->create_item({"等不到", {}});
    (void)!write(release, "x", 1);
    waitpid(holder, nullptr, 0);
    close(release);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "数据库错误: database is locked");
    EXPECT_EQ(item_names(*db), (std::vector<std::string>{"旧", "等到了"}));
}

// Files damaged on disk: a page of garbage in the middle or a cut-off end is
// found by the check the page runs after unlocking, which points to the newest
// backup; a file that is garbage from the start does not open at all.
TEST(Faults, DamagedFilesAreFoundAndPointToTheNewestBackup) {
    const auto make = [](const std::filesystem::path& dir) {
        ASSERT_TRUE(Database::open((dir / "stowage.db").string()));
        sqlite3* raw = nullptr;
        sqlite3_open((dir / "stowage.db").c_str(), &raw);
        ASSERT_EQ(sqlite3_exec(raw,
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                               "INSERT INTO items (id, name, notes, created_at, updated_at) "
                               "SELECT 'id-' || i, '物品', printf('%.600c', 'n'), 't', 't' FROM n",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);  // the last connection to close checkpoints the log into the file
    };
    const struct {
        const char* name;
        void (*damage)(const std::filesystem::path& file);
    } cases[] = {
        {"page of garbage",
         [](const std::filesystem::path& file) {
             std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(4096 * 20);
             f << std::string(4096, '\x5a');
         }},
    };
    // Two snapshots, then files that are not snapshots written after them.
    const auto snapshots = [](const std::filesystem::path& dir) {
        auto db = std::move(Database::open((dir / "stowage.db").string()).value());
        const Backups backups(dir);
        const auto t = Backups::Clock::now();
        EXPECT_TRUE(backups.create(*db, t - std::chrono::hours(1)));
        auto newer = backups.create(*db, t);
        std::ofstream(backups.dir() / "stray.db") << "b";
        std::ofstream(backups.dir() / (newer->name + ".partial")) << "c";
        return newer->name;
    };
    for (const auto& c : cases) {
        TempDir dir;
        make(dir.path());
        const std::string newer = snapshots(dir.path());
        c.damage(dir.path() / "stowage.db");

        auto db = Database::open((dir.path() / "stowage.db").string());
        ASSERT_TRUE(db) << c.name << ": " << db.error().display();
        auto health = check_database(**db);
        ASSERT_TRUE(health) << c.name << ": " << health.error().display();
        EXPECT_TRUE(health->damage) << c.name;
        ASSERT_TRUE(health->newest_backup) << c.name;
        EXPECT_EQ(health->newest_backup->name, newer) << c.name;
        EXPECT_EQ(health->newest_backup->item_count, 300) << c.name;
        EXPECT_EQ(health->read_only, std::nullopt) << c.name;
    }

    // Cut off at the end, the file no longer opens: start-up goes on with only
    // the backups to offer, the newest named; with none that reads, it stops
    // and says why.
    TempDir cut;
    make(cut.path());
    const std::string newest = snapshots(cut.path());
    std::filesystem::resize_file(cut.path() / "stowage.db", std::filesystem::file_size(cut.path() / "stowage.db") - 4096 * 8);
    {
        auto state = open_state(cut.path());
        ASSERT_TRUE(state) << state.error();
        EXPECT_EQ((*state)->db, nullptr);
        EXPECT_EQ((*state)->unopened, "database disk image is malformed");
        EXPECT_EQ(unopened_health(cut.path(), *(*state)->unopened).newest_backup->name, newest);
    }
    std::filesystem::remove_all(cut.path() / "backups");
    auto state = open_state(cut.path());
    ASSERT_FALSE(state);
    EXPECT_EQ(state.error(), "数据库初始化失败: database disk image is malformed");

    TempDir sound;
    make(sound.path());
    auto db = std::move(Database::open((sound.path() / "stowage.db").string()).value());
    auto health = check_database(*db);
    ASSERT_TRUE(health);
    EXPECT_EQ(health->damage, std::nullopt);
    EXPECT_EQ(health->newest_backup, std::nullopt);
}

}  // namespace
}  // namespace stowage
