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
    // What a report for the insurer names its owner by: one row, kept with the items.
    Migration{2, "CREATE TABLE report_info (id INTEGER PRIMARY KEY CHECK (id = 1), owner TEXT NOT NULL DEFAULT '',"
                 " address TEXT NOT NULL DEFAULT '', insurer TEXT NOT NULL DEFAULT '',"
                 " policy_number TEXT NOT NULL DEFAULT '');"
                 "PRAGMA user_version = 2;"},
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
