// The whole store at once: its export document, and the wipe that leaves no
// trace of it.

#include "core/db/database.hpp"
#include "core/db/transaction.hpp"

namespace stowage {

// Built by write_items in its export form; text left by a failed write is dropped, so a caller
// gets either the whole document or the error.
Result<std::string> Database::export_data() const {
    std::string out;
    if (auto ok = write_items(out, ItemsText::Export); !ok) return std::unexpected(ok.error());
    return out;
}

Status Database::wipe_all() const {
    auto [guard, db] = lock();
    // Set before the deletes, so that the pages they free are overwritten rather than only marked
    // free.
    if (auto ok = sql::exec(db, "PRAGMA secure_delete=ON"); !ok) return ok;
    const Status wiped =
        sql::exec_in_transaction(db, "DELETE FROM items; DELETE FROM item_files_undo; DELETE FROM item_files; DELETE FROM stored_files; "
        "DELETE FROM master_key; DELETE FROM settings; DELETE FROM page_state; DELETE FROM report_info;");
    // Turned off again whether or not the wipe committed; a failure here is not reported, and the
    // wipe's own result is returned.
    sql::exec(db, "PRAGMA secure_delete=OFF");
    return wiped;
}

Result<bool> Database::holds_rows() const {
    auto [guard, db] = lock();
    auto any = sql::scalar<std::int64_t>(db, "SELECT EXISTS (SELECT 1 FROM items) OR EXISTS (SELECT 1 FROM master_key) "
                                             "OR EXISTS (SELECT 1 FROM settings) OR EXISTS (SELECT 1 FROM report_info)");
    if (!any) return std::unexpected(any.error());
    return *any != 0;
}

Status Database::scrub_files() const {
    auto [guard, db] = lock();
    // The rebuild's writes pass through the log, so the log is truncated only after it.
    if (auto ok = sql::exec(db, "VACUUM"); !ok) return ok;
    if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) != SQLITE_OK)
        return std::unexpected(sql::error_of(db));
    return {};
}

}  // namespace stowage
