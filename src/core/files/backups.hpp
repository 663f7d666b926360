#pragma once
// Snapshots of the database in <data folder>/backups, one file each. A name is
// a sequence number and the UTC time it was taken ("000012-20261215T195056.123Z.db"):
// the number orders and prunes them, so a clock that goes back cannot make the
// newest look old; the time is only shown. A clock that cannot be written as a
// time (before 1970) leaves the time out ("000012.db"). Folders written before
// the numbers ("20261215T195056.123Z.db") still list, older than any numbered one.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.hpp"

namespace stowage {

class Database;
class JsonWriter;

inline constexpr std::size_t kBackupsKept = 7;

struct BackupInfo {
    std::string name;
    std::optional<std::string> created_at;  // RFC 3339, from the name; absent when the clock was unusable
    std::optional<std::int64_t> item_count;
    std::optional<std::string> error;  // why the file cannot be read; then it has no item count
};
void write_json(JsonWriter& w, const BackupInfo& info);

class Backups {
public:
    using Clock = std::chrono::system_clock;

    explicit Backups(const std::filesystem::path& data_dir) : dir_(data_dir / "backups") {}

    // A consistent snapshot taken now; nothing is pruned (see prune()).
    Result<BackupInfo> create(const Database& db, Clock::time_point now = Clock::now()) const;
    // Newest first: every file under a snapshot's name, those that cannot be
    // read with their error. Only regular files are opened, never through a
    // link. Fails only when the folder itself cannot be read.
    Result<std::vector<BackupInfo>> list() const;
    // The newest snapshot that reads.
    std::optional<BackupInfo> newest() const;
    // Removes the regular files beyond the newest kBackupsKept.
    Status prune() const;
    // True when there is none, when the newest was taken more than a day before
    // `now`, or after it (the clock went back, and a day can no longer be told).
    bool due(Clock::time_point now = Clock::now()) const;
    // The file of the named snapshot; only snapshots' names of regular files are accepted.
    Result<std::filesystem::path> path_of(const std::string& name) const;
    // What interrupted snapshots left behind.
    void remove_partials() const;

    // The wipe's part. The snapshots hold the whole inventory, so they leave
    // the folder before any row is deleted: moved in one rename to a folder
    // of their own (where a file is then shown to be deletable), removed once
    // the rows are gone. A wipe cut off between is settled at the next start.
    // Refused, with nothing moved, when the snapshots cannot go.
    Status take_for_wipe() const;
    // The wipe failed: the snapshots come back.
    Status return_from_wipe() const;
    // The rows are gone: so go the snapshots, file by file, `removed` called
    // after each.
    Status remove_taken(const std::function<void()>& removed = {}) const;
    // At start: the snapshots of a wipe that did not commit come back
    // (`rows_remain`), those of one that did are removed.
    void settle_interrupted_wipe(bool rows_remain) const;

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path taken_dir() const { return dir_.string() + ".wiping"; }

private:
    struct Entry;
    Result<std::vector<Entry>> entries_newest_first() const;
    std::filesystem::path dir_;
};

}  // namespace stowage
