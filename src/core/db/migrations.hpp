#pragma once
// What is stored grows by steps: PRAGMA user_version says which steps a file
// has had, and opening it runs the ones it lacks, all in one transaction. A
// file made before versions were kept reads as version 0.

#include <array>
#include <span>
#include <string>

#include "core/db/sqlite.hpp"

namespace stowage {

struct Migration {
    int version;      // what the file is once the step has run
    const char* sql;  // ends by setting user_version to `version`
};

// In order, each one version after the one before it.
inline constexpr std::array kMigrations{
    Migration{1, "ALTER TABLE items ADD COLUMN brand TEXT DEFAULT '';"
                 "ALTER TABLE items ADD COLUMN model TEXT DEFAULT '';"
                 "ALTER TABLE items ADD COLUMN serial_number TEXT DEFAULT '';"
                 "ALTER TABLE items ADD COLUMN purchase_place TEXT DEFAULT '';"
                 "ALTER TABLE items ADD COLUMN current_value REAL;"
                 "PRAGMA user_version = 1;"},
    // Files held by items. A file's bytes are sealed in a file of their own
    // under the data folder; these rows say what each is and who holds it. The
    // links of a deleted item wait in item_files_undo, so that putting the item
    // back (undo) brings its files back too; they go when the program locks.
    Migration{2, "CREATE TABLE stored_files (id TEXT PRIMARY KEY, sha256 TEXT NOT NULL, media_type TEXT NOT NULL,"
                 " size INTEGER NOT NULL, width INTEGER NOT NULL DEFAULT 0, height INTEGER NOT NULL DEFAULT 0,"
                 " kind TEXT NOT NULL, caption TEXT NOT NULL DEFAULT '', name TEXT NOT NULL DEFAULT '',"
                 " added_at TEXT NOT NULL);"
                 "CREATE INDEX idx_stored_files_sha256 ON stored_files(sha256);"
                 "CREATE TABLE item_files (item_id TEXT NOT NULL, file_id TEXT NOT NULL REFERENCES stored_files(id),"
                 " position INTEGER NOT NULL, is_main INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (item_id, file_id))"
                 " WITHOUT ROWID;"
                 "CREATE INDEX idx_item_files_file ON item_files(file_id);"
                 "CREATE TABLE item_files_undo (item_id TEXT NOT NULL, file_id TEXT NOT NULL REFERENCES stored_files(id),"
                 " position INTEGER NOT NULL, is_main INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (item_id, file_id))"
                 " WITHOUT ROWID;"
                 "CREATE TRIGGER item_files_follow_delete AFTER DELETE ON items BEGIN"
                 " INSERT OR REPLACE INTO item_files_undo SELECT item_id, file_id, position, is_main FROM item_files"
                 " WHERE item_id = OLD.id;"
                 " DELETE FROM item_files WHERE item_id = OLD.id; END;"
                 "CREATE TRIGGER item_files_follow_restore AFTER INSERT ON items BEGIN"
                 " INSERT OR IGNORE INTO item_files SELECT item_id, file_id, position, is_main FROM item_files_undo"
                 " WHERE item_id = NEW.id;"
                 " DELETE FROM item_files_undo WHERE item_id = NEW.id; END;"
                 "PRAGMA user_version = 2;"},
    // What a report for the insurer names its owner by: one row, kept with the items.
    Migration{3, "CREATE TABLE report_info (id INTEGER PRIMARY KEY CHECK (id = 1), owner TEXT NOT NULL DEFAULT '',"
                 " address TEXT NOT NULL DEFAULT '', insurer TEXT NOT NULL DEFAULT '',"
                 " policy_number TEXT NOT NULL DEFAULT '');"
                 "PRAGMA user_version = 3;"},
};
inline constexpr int kSchemaVersion = kMigrations.empty() ? 0 : kMigrations.back().version;

// The file's version, 0 when none was ever set.
Result<int> schema_version(sqlite3* db);

// Said of a file from a newer release, which this one must not write:
// "来自更新的版本（…）", after what the file is.
std::string newer_version_text(int version);
// Why a data file from a newer release is opened read-only.
inline std::string newer_file_reason(int version) { return "数据文件" + newer_version_text(version); }

// Lays out the tables if they are missing and runs the steps the file lacks,
// in one transaction: a step that fails leaves the file as it was. A file
// newer than `steps` know is refused with newer_file_reason and left alone.
Status migrate(sqlite3* db, std::span<const Migration> steps = kMigrations);

}  // namespace stowage
