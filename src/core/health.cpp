/*
 * Gathers what the page's health banner needs, from an open database or from a file that would not
 * open, and writes it as one JSON object whose five keys are always all present.
 */
#include "core/health.hpp"

#include <filesystem>

#include "core/db/database.hpp"
#include "core/json_writer.hpp"

namespace stowage {

namespace {

void optional_member(JsonWriter& w, const char* key, const std::optional<std::string>& value) {
    w.key(key);
    if (value) w.string(*value);
    else w.null();
}

}  // namespace

// A failing quick check fails the whole call. A backup is looked up only when damage was found,
// and then in the database file's own directory.
Result<DatabaseHealth> check_database(const Database& db) {
    DatabaseHealth health;
    health.read_only = db.read_only_reason();
    health.log_set_aside = db.log_set_aside();
    auto damage = db.quick_check();
    if (!damage) return std::unexpected(damage.error());
    health.damage = std::move(*damage);
    if (health.damage) health.newest_backup = Backups(std::filesystem::path(db.path()).parent_path()).newest();
    return health;
}

DatabaseHealth unopened_health(const std::filesystem::path& data_dir, const std::string& why) {
    DatabaseHealth health;
    health.damage = why;
    health.unopened = why;
    health.newest_backup = Backups(data_dir).newest();
    return health;
}

// Each absent member is written as null rather than left out, so a reader sees the same keys every
// time.
void write_json(JsonWriter& w, const DatabaseHealth& health) {
    w.begin_object();
    optional_member(w, "read_only", health.read_only);
    optional_member(w, "damage", health.damage);
    w.key("newest_backup");
    if (health.newest_backup) write_json(w, *health.newest_backup);
    else w.null();
    optional_member(w, "log_set_aside", health.log_set_aside);
    optional_member(w, "unopened", health.unopened);
    w.end_object();
}

}  // namespace stowage
