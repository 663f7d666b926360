#pragma once
// What the page shows above everything else when the database cannot be
// trusted fully: changes cannot be saved (and why), or the file is damaged
// (and which backup it can be restored from).

#include <filesystem>
#include <optional>
#include <string>

#include "core/errors.hpp"
#include "core/files/backups.hpp"

namespace stowage {

class Database;
class JsonWriter;

struct DatabaseHealth {
    std::optional<std::string> read_only;     // why every change fails
    std::optional<std::string> damage;        // what the integrity check found
    std::optional<BackupInfo> newest_backup;  // when damaged: the newest backup that reads
    std::optional<std::string> log_set_aside; // a log that was not the file's own, moved there at open
    std::optional<std::string> unopened;      // the file was too damaged to open at all: why
};

// Runs SQLite's quick check, so it reads the whole file: called by the page
// once the main view is up, never on the way to the first paint.
Result<DatabaseHealth> check_database(const Database& db);
// The same for a file that did not open (`why`): damaged, and the newest backup.
DatabaseHealth unopened_health(const std::filesystem::path& data_dir, const std::string& why);

void write_json(JsonWriter& w, const DatabaseHealth& health);

}  // namespace stowage
