#pragma once
// What the page shows above everything else when the database cannot be
// trusted fully: changes cannot be saved (and why), or the file is damaged
// (and where the newest backup is).

#include <optional>
#include <string>

#include "core/errors.hpp"

namespace stowage {

class Database;
class JsonWriter;

struct DatabaseHealth {
    std::optional<std::string> read_only;      // why every change fails
    std::optional<std::string> damage;         // what the integrity check found
    std::optional<std::string> newest_backup;  // the newest file in backups/ beside the database
};

// Runs SQLite's quick check, so it reads the whole file: called by the page
// once the main view is up, never on the way to the first paint.
Result<DatabaseHealth> check_database(const Database& db);

void write_json(JsonWriter& w, const DatabaseHealth& health);

// The most recently written file in `data_dir`/backups, if any.
std::optional<std::string> newest_backup(const std::string& data_dir);

}  // namespace stowage
