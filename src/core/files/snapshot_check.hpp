#pragma once
// Whether a snapshot may replace what the database holds: checked whole before
// anything is changed, so that a restore never brings in what the program
// cannot then read.

#include <filesystem>

#include "core/errors.hpp"

namespace stowage {

// Sound (SQLite's full integrity check), with the tables and columns a restore
// copies, and every item readable as the list reads it. The error says what
// is wrong; for an item, its place, its id and the column.
Status check_snapshot(const std::filesystem::path& file);

// Whether SQLite finds the regular file at `file` damaged, or no database at
// all: a file a restore may take the place of when it will not open.
bool is_damaged_file(const std::filesystem::path& file);

}  // namespace stowage
