#pragma once
// Snapshots of the database in <data folder>/backups, one file each, named by
// the UTC time they were taken ("20261215T195056.123Z.db"), newest few kept.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/errors.hpp"

namespace stowage {

class Database;
class JsonWriter;

inline constexpr std::size_t kBackupsKept = 7;

struct BackupInfo {
    std::string name;
    std::string created_at;  // RFC 3339, from the name
    std::int64_t item_count = 0;
};
void write_json(JsonWriter& w, const BackupInfo& info);

class Backups {
public:
    using Clock = std::chrono::system_clock;

    explicit Backups(std::filesystem::path data_dir) : dir_(std::move(data_dir) / "backups") {}

    // A consistent snapshot taken now; nothing is pruned (see prune()).
    Result<BackupInfo> create(const Database& db, Clock::time_point now = Clock::now()) const;
    // Newest first. A snapshot that cannot be read is listed with the error
    // rather than hidden.
    Result<std::vector<BackupInfo>> list() const;
    // Removes all but the newest kBackupsKept.
    Status prune() const;
    // True when there is none, or the newest is more than a day older than `now`.
    Result<bool> due(Clock::time_point now = Clock::now()) const;
    // The file of the named snapshot; only names this class writes are accepted.
    Result<std::filesystem::path> path_of(const std::string& name) const;
    // Every file in the folder, snapshots and leftovers alike.
    Status remove_all() const;

    const std::filesystem::path& dir() const { return dir_; }

private:
    Result<std::vector<std::string>> names_newest_first() const;
    std::filesystem::path dir_;
};

}  // namespace stowage
