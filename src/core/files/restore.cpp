// Restoring a snapshot: into the sound database as one transaction, or, when
// the database itself is damaged, in place of its file, which is kept aside.

#include <fcntl.h>
#include <unistd.h>

#include "core/app_state.hpp"
#include "core/attachments/file_service.hpp"
#include "core/db/set_aside.hpp"
#include "core/files/file_commands.hpp"
#include "core/files/snapshot_check.hpp"
#include "core/json_writer.hpp"
#include "core/startup.hpp"

namespace stowage {

namespace fs = std::filesystem;

namespace {

constexpr const char* kJournalSuffixes[] = {"-wal", "-shm", "-journal"};

// So that the renames below are what a crash leaves, not an empty file.
void sync_path(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Renames `from` and its journals to `to`; a journal that is not there is skipped.
Status move_with_journals(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) return std::unexpected(AppError::backup("无法移动 " + from.string() + ": " + ec.message()));
    for (const char* suffix : kJournalSuffixes) {
        const fs::path journal = from.string() + suffix;
        if (!fs::exists(fs::symlink_status(journal, ec))) continue;
        fs::rename(journal, to.string() + suffix, ec);
        if (ec) return std::unexpected(AppError::backup("无法移动 " + journal.string() + ": " + ec.message()));
    }
    return {};
}

// A fresh copy of the snapshot at `to`, with no log of its own, holding
// `record` as its master key when there is one to keep.
Status copy_snapshot(const fs::path& from, const fs::path& to, const std::optional<MasterKeyRecord>& record) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(from.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
    sql::Connection source(raw);
    if (rc != SQLITE_OK) return std::unexpected(AppError::backup(sql::error_of(raw).detail()));
    if (auto ok = sql::execute(raw, "VACUUM INTO ?1", to.string()); !ok)
        return std::unexpected(AppError::backup(ok.error().detail()));
    source.reset();
    if (record) {
        rc = sqlite3_open_v2(to.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        sql::Connection copy(raw);
        if (rc != SQLITE_OK) return std::unexpected(AppError::backup(sql::error_of(raw).detail()));
        if (auto ok = sql::execute(raw, "INSERT OR REPLACE INTO master_key (id, salt, verifier, encrypted_data_key) "
                                        "VALUES (1, ?1, ?2, ?3)",
                                   record->salt, record->verifier, record->encrypted_data_key);
            !ok)
            return std::unexpected(AppError::backup(ok.error().detail()));
    }
    sync_path(to, O_RDONLY);
    return {};
}

// The damaged file (and its log) goes aside, the snapshot's copy takes its
// place, and the database is opened again. The master key of the damaged file
// is kept when it still reads; otherwise the snapshot's own is the one that
// unlocks from now on, and the state is locked.
Result<RestoreOutcome> replace_damaged(AppState& state, const fs::path& source) {
    // A file that did not open has no key to keep.
    const fs::path db_path = state.db ? fs::path(state.db->path()) : state.data_dir / kDatabaseFileName;
    std::optional<MasterKeyRecord> kept;
    if (state.db)
        if (auto record = state.db->get_master_key()) kept = std::move(*record);

    const fs::path copy = db_path.string() + ".restoring";
    std::error_code ec;
    for (const char* suffix : {"", "-journal"}) fs::remove(copy.string() + suffix, ec);
    if (auto ok = copy_snapshot(source, copy, kept); !ok) {
        fs::remove(copy, ec);
        return std::unexpected(ok.error());
    }

    const fs::path aside = set_aside_name(db_path, "damaged");
    state.db.reset();  // nothing may write to the old file under its new name
    Status swapped = move_with_journals(db_path, aside);
    if (swapped) swapped = move_with_journals(copy, db_path);
    sync_path(db_path.parent_path(), O_RDONLY | O_DIRECTORY);
    auto reopened = swapped ? Database::open(db_path.string())
                            : Result<std::unique_ptr<Database>>(std::unexpected(swapped.error()));
    if (!reopened) {
        // Back as it was: the damaged file in place, the copy gone.
        if (fs::exists(aside, ec)) {
            if (fs::exists(db_path, ec)) (void)move_with_journals(db_path, copy);
            (void)move_with_journals(aside, db_path);
        }
        fs::remove(copy, ec);
        if (auto back = Database::open(db_path.string())) state.db = std::move(*back);
        return std::unexpected(AppError::backup("无法换上备份: " + reopened.error().detail()));
    }
    state.db = std::move(*reopened);
    state.unopened.reset();
    if (!kept) state.lock_state.clear();
    return RestoreOutcome{aside.string(), !kept};
}

}  // namespace

void write_json(JsonWriter& w, const RestoreOutcome& outcome) {
    w.begin_object();
    w.key("set_aside");
    if (outcome.set_aside) w.string(*outcome.set_aside);
    else w.null();
    w.member("locked", outcome.locked);
    w.end_object();
}

Result<RestoreOutcome> restore_backup(AppState& state, const std::string& name) {
    const Backups backups(state.data_dir);
    auto source = backups.path_of(name);
    if (!source) return std::unexpected(source.error());
    if (auto fit = check_snapshot(*source); !fit) return std::unexpected(fit.error());

    Result<std::optional<std::string>> damage = state.unopened;
    if (state.db) damage = state.db->quick_check();
    if (!damage) return std::unexpected(damage.error());
    Result<RestoreOutcome> restored = RestoreOutcome{};
    if (*damage) {
        restored = replace_damaged(state, *source);
    } else {
        // A snapshot of what is replaced first. Pruned only after the restore,
        // whether it worked or not: the one restored may be the oldest kept.
        if (auto made = backups.create(*state.db); !made) return std::unexpected(made.error());
        if (auto ok = state.db->restore_from(source->string()); !ok) restored = std::unexpected(ok.error());
    }
    if (restored && state.db) forget_missing_files(state);
    const Status pruned = backups.prune();
    if (!restored || pruned) return restored;
    return std::unexpected(pruned.error());
}

}  // namespace stowage
