#include "core/startup.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

#include "core/app_state.hpp"
#include "core/attachments/file_store.hpp"
#include "core/files/backups.hpp"
#include "core/files/snapshot_check.hpp"

namespace stowage {

namespace {

std::expected<std::filesystem::path, std::string> home_dir() {
    // A relative HOME would resolve against whatever the current directory is.
    if (const char* home = std::getenv("HOME"); home && *home == '/') return std::filesystem::path(home);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    const int rc = getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &result);
    if (rc != 0 || !result || !result->pw_dir || !*result->pw_dir)
        return std::unexpected(rc ? std::generic_category().message(rc)
                                  : std::string("no home directory for the current user"));
    return std::filesystem::path(result->pw_dir);
}

// mkdir -p with mode 0700 for every directory created: the inventory and the
// master-key record are nobody else's business.
void create_private_dirs(const std::filesystem::path& dir) {
    std::filesystem::path partial;
    for (const auto& part : dir) {
        partial /= part;
        if (partial.empty() || partial == partial.root_path()) continue;
        ::mkdir(partial.c_str(), 0700);
    }
}

}  // namespace

std::expected<std::filesystem::path, std::string> xdg_app_dir(const char* variable, const char* fallback) {
    if (const char* xdg = std::getenv(variable); xdg && *xdg == '/') return std::filesystem::path(xdg) / kAppId;
    auto home = home_dir();
    if (!home) return home;
    return *home / fallback / kAppId;
}

std::expected<std::filesystem::path, std::string> app_data_dir() {
    auto dir = xdg_app_dir("XDG_DATA_HOME", ".local/share");
    if (!dir) return std::unexpected("无法获取应用数据目录: " + dir.error());
    return dir;
}

std::expected<std::unique_ptr<AppState>, std::string> open_state(const std::filesystem::path& dir) {
    create_private_dirs(dir);
    // Before the database is touched: a second process must change nothing.
    auto dir_lock = DataDirLock::acquire(dir);
    if (!dir_lock) return std::unexpected("数据库初始化失败: " + dir_lock.error());
    const Backups backups(dir);
    // No snapshot can be under way now: whatever is half-written was interrupted.
    backups.remove_partials();
    const std::filesystem::path file = dir / kDatabaseFileName;
    auto db = Database::open(file.string());
    if (!db) {
        // A damaged file with a backup to take its place stops nothing: the
        // program starts with only the restore to offer. A wipe cut off there
        // brings its snapshots back, since the rows cannot be told.
        if (is_damaged_file(file)) {
            backups.settle_interrupted_wipe(true);
            if (backups.newest()) {
                auto state = std::make_unique<AppState>(nullptr, dir);
                state->unopened = db.error().detail();
                state->dir_lock = std::move(*dir_lock);
                return state;
            }
        }
        std::string message = "数据库初始化失败: " + db.error().detail();
        if (auto backup = backups.newest()) message += "; 最新的备份: " + (backups.dir() / backup->name).string();
        return std::unexpected(message);
    }
    // A wipe cut off: its rows still there (or unknown) bring the backups back.
    const auto rows = (*db)->holds_rows();
    backups.settle_interrupted_wipe(!rows || *rows);
    // Nothing stored holds any file: whatever bytes are there, a wipe cut
    // off left behind.
    if (rows && !*rows) (void)FileStore(dir).remove_all();
    auto state = std::make_unique<AppState>(std::move(*db), dir);
    state->dir_lock = std::move(*dir_lock);
    return state;
}

}  // namespace stowage
