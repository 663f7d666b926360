#pragma once
// Statements on the files' rows that other whole-database operations (an
// import) run inside their own transactions.

#include <string>

#include "core/attachments/file_records.hpp"
#include "core/db/sqlite.hpp"

namespace stowage {

Status insert_file_row(sqlite3* db, const FileRecord& file);
// Links the file after the item's last; answers whether a link was added (a
// link there already stays as it is). With `main`, a link added is the
// item's chosen main photo.
Result<bool> link_file_row(sqlite3* db, const std::string& item_id, const std::string& file_id, bool main);

}  // namespace stowage
