// The rows of files held by items: what each file is, and which items hold it.

#include <algorithm>

#include "core/db/stored_files.hpp"

#include "core/db/database.hpp"
#include "core/db/transaction.hpp"

namespace stowage {

namespace {

// read_file reads these columns by position through read_all, so this list and its argument order
// must change together.
constexpr const char* kFileColumns =
    "f.id, f.kind, f.caption, f.name, f.media_type, f.size, f.width, f.height, f.added_at, f.sha256";

// Callers' clauses refer to the table as f. For example, "WHERE f.id = ?1" gives "SELECT <columns>
// FROM stored_files f WHERE f.id = ?1".
std::string select_files(std::string_view rest) {
    return std::string("SELECT ") + kFileColumns + " FROM stored_files f " + std::string(rest);
}

// It returns a Result, so it can be handed straight to first_row. Any column of the wrong type or
// range fails the whole record.
Result<FileRecord> read_file(const sql::Statement& s) {
    FileRecord f;
    if (auto ok =
            s.read_all(f.id, f.kind, f.caption, f.name, f.media_type, f.size, f.width, f.height, f.added_at, f.sha256);
        !ok)
        return std::unexpected(ok.error());
    return f;
}

// An item's main photo: the one chosen, else the first photo added.
constexpr const char* kMainPhotoOrder =
    "FROM item_files l JOIN stored_files f ON f.id = l.file_id "
    "WHERE f.media_type LIKE 'image/%' AND (l.is_main = 1 OR f.kind = '照片')";

// count(*) yields exactly one row, so scalar never reports a missing row here.
Result<bool> item_exists(sqlite3* db, const std::string& id) {
    auto n = sql::scalar<std::int64_t>(db, "SELECT count(*) FROM items WHERE id = ?1", id);
    if (!n) return std::unexpected(n.error());
    return *n != 0;
}

Result<ItemFiles> read_item_files(sqlite3* db, const std::string& item_id) {
    auto exists = item_exists(db, item_id);
    if (!exists) return std::unexpected(exists.error());
    // The item is checked first, so an unknown item is not_found, while a known item with no files
    // gets an empty list.
    if (!*exists) return std::unexpected(AppError::not_found(item_id));
    ItemFiles out;
    const std::string sql =
        select_files("JOIN item_files l ON l.file_id = f.id WHERE l.item_id = ?1 ORDER BY l.position");
    auto listed = sql::each_row(
        db, sql,
        [&out](const sql::Statement& s) -> Status {
            auto f = read_file(s);
            if (!f) return std::unexpected(f.error());
            out.files.push_back(std::move(*f));
            return {};
        },
        item_id);
    if (!listed) return std::unexpected(listed.error());
    // is_main DESC puts a chosen photo first. Otherwise the lowest-position image of the photo
    // kind wins. Both must still be images, because the LIKE is ANDed. Example: a PDF at 1, a
    // photo-kind image at 2, and an image at 3 marked main gives 3; with no mark it gives 2.
    auto main = sql::first_row(
        db,
        std::string("SELECT l.file_id ") + kMainPhotoOrder +
            " AND l.item_id = ?1 ORDER BY l.is_main DESC, l.position LIMIT 1",
        [](const sql::Statement& s) { return s.text(0); }, item_id);
    if (!main) return std::unexpected(main.error());
    // nullopt when no linked file qualifies, for example an item holding only documents.
    out.main_photo = std::move(*main);
    return out;
}

// Removes the rows of `ids` that no link holds; appends those removed.
Status remove_unheld(sqlite3* db, const std::vector<std::string>& ids, std::vector<std::string>& removed) {
    // A file counts as held while any item link or any undo link names it. Both tests live in the
    // DELETE, so the test and the removal are one statement.
    auto remove =
        sql::Statement::prepare(db,
                                "DELETE FROM stored_files WHERE id = ?1 AND id NOT IN (SELECT file_id FROM item_files) "
                                "AND id NOT IN (SELECT file_id FROM item_files_undo)");
    if (!remove) return std::unexpected(remove.error());
    for (const std::string& id : ids) {
        if (auto ok = remove->rerun(id); !ok) return std::unexpected(ok.error());
        // changes is zero for an id that is still held, unknown, or repeated after its first
        // removal, so each removed id is appended once.
        if (sqlite3_changes(db) > 0) removed.push_back(id);
    }
    remove->reset();
    return {};
}

// Collects the first column of every row as text, in the order the query yields them.
Result<std::vector<std::string>> ids_of(sqlite3* db, std::string_view sql) {
    std::vector<std::string> ids;
    auto ok = sql::each_row(db, sql, [&ids](const sql::Statement& s) -> Status {
        auto id = s.text(0);
        if (!id) return std::unexpected(id.error());
        ids.push_back(std::move(*id));
        return {};
    });
    if (!ok) return std::unexpected(ok.error());
    return ids;
}

}  // namespace

// This is a plain INSERT, so an id that already exists fails with SQLite's error. It takes the
// bare connection, so the caller holds the lock and any transaction.
Status insert_file_row(sqlite3* db, const FileRecord& f) {
    return sql::execute(db,
                        "INSERT INTO stored_files (id, kind, caption, name, media_type, size, width, height, added_at, "
                        "sha256) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                        f.id, f.kind, f.caption, f.name, f.media_type, static_cast<std::int32_t>(f.size),
                        static_cast<std::int32_t>(f.width), static_cast<std::int32_t>(f.height), f.added_at, f.sha256);
}

Result<bool> link_file_row(sqlite3* db, const std::string& item_id, const std::string& file_id, bool main) {
    // The new position is one past the item's highest. For an item's first file, max over no rows
    // is NULL and coalesce makes it 0, so the position is 1. Example: positions 1, 2 and 5 give 6.
    // OR IGNORE leaves a link the table's constraints already hold untouched.
    if (auto ok = sql::execute(db,
                               "INSERT OR IGNORE INTO item_files (item_id, file_id, position) "
                               "SELECT ?1, ?2, coalesce(max(position), 0) + 1 FROM item_files WHERE item_id = ?1",
                               item_id, file_id);
        !ok)
        return std::unexpected(ok.error());
    // This is read right after the INSERT, before the UPDATE below would overwrite the count.
    const bool added = sqlite3_changes(db) > 0;
    // Only a new link can take the main mark. The boolean sets is_main to 1 for this file and 0
    // for every other file of the item.
    if (added && main) {
        if (auto ok =
                sql::execute(db, "UPDATE item_files SET is_main = (file_id = ?2) WHERE item_id = ?1", item_id, file_id);
            !ok)
            return std::unexpected(ok.error());
    }
    return added;
}

// Each public method holds the lock for its whole run; the row helpers above rely on that.
Status Database::insert_file(const FileRecord& f) const {
    auto [guard, db] = lock();
    return insert_file_row(db, f);
}

Result<std::optional<FileRecord>> Database::find_file(const std::string& id) const {
    auto [guard, db] = lock();
    return sql::first_row(db, select_files("WHERE f.id = ?1"), read_file, id);
}

Result<std::optional<FileRecord>> Database::find_file_by_hash(const std::string& sha256) const {
    auto [guard, db] = lock();
    // The same content may sit under several ids. The earliest added is returned.
    return sql::first_row(db, select_files("WHERE f.sha256 = ?1 ORDER BY f.added_at LIMIT 1"), read_file, sha256);
}

Result<ItemFiles> Database::get_item_files(const std::string& item_id) const {
    auto [guard, db] = lock();
    return read_item_files(db, item_id);
}

Result<ItemFiles> Database::attach_files(const std::string& item_id, const std::vector<std::string>& file_ids) const {
    auto [guard, db] = lock();
    // Every id is checked and linked inside one transaction. An unknown id returns not_found
    // before commit is reached.
    auto txn = sql::Transaction::begin(db);
    if (!txn) return std::unexpected(txn.error());
    auto exists = item_exists(db, item_id);
    if (!exists) return std::unexpected(exists.error());
    if (!*exists) return std::unexpected(AppError::not_found(item_id));
    auto known = sql::Statement::prepare(db, "SELECT 1 FROM stored_files WHERE id = ?1");
    if (!known) return std::unexpected(known.error());
    auto link =
        sql::Statement::prepare(db,
                                "INSERT OR IGNORE INTO item_files (item_id, file_id, position) "
                                "SELECT ?1, ?2, coalesce(max(position), 0) + 1 FROM item_files WHERE item_id = ?1");
    if (!link) return std::unexpected(link.error());
    for (const std::string& id : file_ids) {
        auto found = known->rerun(id);
        if (!found) return std::unexpected(found.error());
        // Done on the first step means no stored file has this id. Row means it exists.
        if (*found == sql::Step::Done) return std::unexpected(AppError::not_found(id));
        // Files already linked, or repeated in file_ids, are ignored by OR IGNORE. No main mark is
        // set here, unlike link_file_row.
        if (auto ok = link->rerun(item_id, id); !ok) return std::unexpected(ok.error());
    }
    // known last stopped on a row and is still running. Both statements are reset so none is
    // active while the list is read and the transaction commits.
    known->reset();
    link->reset();
    // The list is read inside the transaction, so it shows exactly what is about to be committed.
    auto files = read_item_files(db, item_id);
    if (!files) return files;
    if (auto ok = txn->commit(); !ok) return std::unexpected(ok.error());
    return files;
}

Result<ItemFiles> Database::detach_file(const std::string& item_id, const std::string& file_id,
                                        std::vector<std::string>& released) const {
    auto [guard, db] = lock();
    auto txn = sql::Transaction::begin(db);
    if (!txn) return std::unexpected(txn.error());
    if (auto ok = sql::execute(db, "DELETE FROM item_files WHERE item_id = ?1 AND file_id = ?2", item_id, file_id); !ok)
        return std::unexpected(ok.error());
    // Zero changes means this item had no link to this file.
    if (sqlite3_changes(db) == 0) return std::unexpected(AppError::not_found(file_id));
    std::vector<std::string> removed;
    // The file row itself goes only if no other item link or undo link still holds it.
    if (auto ok = remove_unheld(db, {file_id}, removed); !ok) return std::unexpected(ok.error());
    auto files = read_item_files(db, item_id);
    if (!files) return files;
    if (auto ok = txn->commit(); !ok) return std::unexpected(ok.error());
    // released grows only after commit succeeds, so a failed commit leaves the caller's list
    // unchanged.
    released.insert(released.end(), removed.begin(), removed.end());
    return files;
}

Result<FileRecord> Database::set_file_info(const std::string& file_id, const std::string& kind,
                                           const std::string& caption) const {
    // The kind is checked before the lock is taken. The caption is stored as given.
    if (!is_file_kind(kind)) return std::unexpected(AppError::serialize("未知的文件类别: " + kind));
    auto [guard, db] = lock();
    if (auto ok =
            sql::execute(db, "UPDATE stored_files SET kind = ?2, caption = ?3 WHERE id = ?1", file_id, kind, caption);
        !ok)
        return std::unexpected(ok.error());
    // SQLite counts every matched row, even one set to the same values, so zero means no file has
    // this id.
    if (sqlite3_changes(db) == 0) return std::unexpected(AppError::not_found(file_id));
    // The row is read back under the same lock and returned as stored.
    auto found = sql::first_row(db, select_files("WHERE f.id = ?1"), read_file, file_id);
    if (!found) return std::unexpected(found.error());
    auto& row = *found;
    if (!row) return std::unexpected(AppError::not_found(file_id));
    return std::move(*row);
}

Result<ItemFiles> Database::set_main_photo(const std::string& item_id, const std::string& file_id) const {
    auto [guard, db] = lock();
    auto txn = sql::Transaction::begin(db);
    if (!txn) return std::unexpected(txn.error());
    auto files = read_item_files(db, item_id);
    if (!files) return files;
    const auto it =
        std::find_if(files->files.begin(), files->files.end(), [&](const FileRecord& f) { return f.id == file_id; });
    if (it == files->files.end()) return std::unexpected(AppError::not_found(file_id));
    // The same media-type test as the LIKE in kMainPhotoOrder. The file's kind is not required
    // here.
    if (!it->media_type.starts_with("image/"))
        return std::unexpected(AppError::serialize("只有照片可以设为主图: " + it->name));
    if (auto ok =
            sql::execute(db, "UPDATE item_files SET is_main = (file_id = ?2) WHERE item_id = ?1", item_id, file_id);
        !ok)
        return std::unexpected(ok.error());
    // Read again so the returned main_photo reflects the new mark.
    files = read_item_files(db, item_id);
    if (!files) return files;
    if (auto ok = txn->commit(); !ok) return std::unexpected(ok.error());
    return files;
}

// Only ids that nothing holds are removed. Held or unknown ids are left alone and are missing from
// the result.
Result<std::vector<std::string>> Database::discard_files(const std::vector<std::string>& file_ids) const {
    auto [guard, db] = lock();
    auto txn = sql::Transaction::begin(db);
    if (!txn) return std::unexpected(txn.error());
    std::vector<std::string> removed;
    if (auto ok = remove_unheld(db, file_ids, removed); !ok) return std::unexpected(ok.error());
    if (auto ok = txn->commit(); !ok) return std::unexpected(ok.error());
    return removed;
}

Result<std::vector<std::string>> Database::release_unheld_files(bool with_undo) const {
    auto [guard, db] = lock();
    auto txn = sql::Transaction::begin(db);
    if (!txn) return std::unexpected(txn.error());
    if (with_undo) {
        // Clearing every undo link first makes files held only by undo records unheld as well.
        if (auto ok = sql::exec(db, "DELETE FROM item_files_undo"); !ok) return std::unexpected(ok.error());
    }
    auto unheld = ids_of(db,
                         "SELECT id FROM stored_files WHERE id NOT IN (SELECT file_id FROM item_files) "
                         "AND id NOT IN (SELECT file_id FROM item_files_undo)");
    if (!unheld) return unheld;
    std::vector<std::string> removed;
    // remove_unheld tests each id again, within the same transaction as the listing.
    if (auto ok = remove_unheld(db, *unheld, removed); !ok) return std::unexpected(ok.error());
    if (auto ok = txn->commit(); !ok) return std::unexpected(ok.error());
    return removed;
}

// Lists only files that at least one item links to; files held only by undo links are left out.
// holders is prepared once and run again for each file, inside the outer query's row callback.
Result<std::vector<StoredFile>> Database::list_stored_files() const {
    auto [guard, db] = lock();
    std::vector<StoredFile> out;
    auto holders = sql::Statement::prepare(db, "SELECT item_id FROM item_files WHERE file_id = ?1 ORDER BY item_id");
    if (!holders) return std::unexpected(holders.error());
    auto listed =
        sql::each_row(db, select_files("WHERE f.id IN (SELECT file_id FROM item_files) ORDER BY f.added_at, f.id"),
                      [&](const sql::Statement& s) -> Status {
                          auto f = read_file(s);
                          if (!f) return std::unexpected(f.error());
                          StoredFile stored{std::move(*f), {}};
                          // The previous file's run left holders finished. The reset lets it step
                          // again, and the bind replaces the id.
                          holders->reset();
                          if (auto ok = holders->bind(1, stored.file.id); !ok) return ok;
                          if (auto ok = holders->each_row([&](const sql::Statement& h) -> Status {
                                  auto id = h.text(0);
                                  if (!id) return std::unexpected(id.error());
                                  stored.item_ids.push_back(std::move(*id));
                                  return {};
                              });
                              !ok)
                              return ok;
                          out.push_back(std::move(stored));
                          return {};
                      });
    if (!listed) return std::unexpected(listed.error());
    return out;
}

Result<MainPhotos> Database::get_main_photos() const {
    auto [guard, db] = lock();
    MainPhotos out;
    // This applies read_item_files' main-photo rule to every item at once. row_number picks each
    // item's first candidate, and items with no qualifying image are absent.
    const std::string sql = std::string(
                                "SELECT item_id, file_id FROM (SELECT l.item_id, l.file_id, row_number() OVER "
                                "(PARTITION BY l.item_id ORDER BY l.is_main DESC, l.position) AS n ") +
                            kMainPhotoOrder + ") WHERE n = 1 ORDER BY item_id";
    auto ok = sql::each_row(db, sql, [&out](const sql::Statement& s) -> Status {
        std::string item, file;
        if (auto read = s.read_all(item, file); !read) return read;
        out.by_item.emplace_back(std::move(item), std::move(file));
        return {};
    });
    if (!ok) return std::unexpected(ok.error());
    return out;
}

Status Database::forget_files(const std::vector<std::string>& file_ids) const {
    auto [guard, db] = lock();
    auto txn = sql::Transaction::begin(db);
    if (!txn) return std::unexpected(txn.error());
    // Every link, every undo link and the row go for each id, whoever holds it. Each statement is
    // prepared once and run again per id, with the link tables cleared before the file rows.
    for (const char* sql :
         {"DELETE FROM item_files WHERE file_id = ?1", "DELETE FROM item_files_undo WHERE file_id = ?1",
          "DELETE FROM stored_files WHERE id = ?1"}) {
        auto stmt = sql::Statement::prepare(db, sql);
        if (!stmt) return std::unexpected(stmt.error());
        for (const std::string& id : file_ids)
            if (auto ok = stmt->rerun(id); !ok) return std::unexpected(ok.error());
    }
    return txn->commit();
}

// Every row, held or not, in no set order.
Result<std::vector<std::string>> Database::all_file_ids() const {
    auto [guard, db] = lock();
    return ids_of(db, "SELECT id FROM stored_files");
}

}  // namespace stowage
