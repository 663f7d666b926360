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

    explicit Backups(std::filesystem::path data_dir) : dir_(std::move(data_dir) / "backups") {}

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
    // Every file in the folder, snapshots and leftovers alike.
    Status remove_all() const;

    const std::filesystem::path& dir() const { return dir_; }

private:
    struct Entry;
    Result<std::vector<Entry>> entries_newest_first() const;
    std::filesystem::path dir_;
};

}  // namespace stowage
