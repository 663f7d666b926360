#include "core/health.hpp"

#include <filesystem>

#include "core/db/database.hpp"
#include "core/json_writer.hpp"

namespace stowage {

namespace {

std::optional<std::string> newest_file(const std::filesystem::path& dir) {
    std::error_code ec;
    std::optional<std::filesystem::path> newest;
    std::filesystem::file_time_type newest_time{};
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const auto time = entry.last_write_time(ec);
        if (ec) continue;
        if (!newest || time > newest_time) {
            newest = entry.path();
            newest_time = time;
        }
    }
    if (!newest) return std::nullopt;
    return newest->string();
}

void optional_member(JsonWriter& w, const char* key, const std::optional<std::string>& value) {
    w.key(key);
    if (value) w.string(*value);
    else w.null();
}

}  // namespace

Result<DatabaseHealth> check_database(const Database& db) {
    DatabaseHealth health;
    health.read_only = db.read_only_reason();
    auto damage = db.quick_check();
    if (!damage) return std::unexpected(damage.error());
    health.damage = std::move(*damage);
    if (health.damage) health.newest_backup = newest_backup(std::filesystem::path(db.path()).parent_path().string());
    return health;
}

std::optional<std::string> newest_backup(const std::string& data_dir) {
    return newest_file(std::filesystem::path(data_dir) / "backups");
}

void write_json(JsonWriter& w, const DatabaseHealth& health) {
    w.begin_object();
    optional_member(w, "read_only", health.read_only);
    optional_member(w, "damage", health.damage);
    optional_member(w, "newest_backup", health.newest_backup);
    w.end_object();
}

}  // namespace stowage
