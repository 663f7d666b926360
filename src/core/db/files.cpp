// Whole-database operations behind import and backups.

#include <filesystem>
#include <optional>
#include <system_error>

#include "core/db/database.hpp"
#include "core/db/item_columns.hpp"
#include "core/db/migrations.hpp"
#include "core/db/stored_files.hpp"
#include "core/db/transaction.hpp"
#include "core/files/import_document.hpp"
#include "core/ids.hpp"

namespace stowage {

namespace {

// A read-only URI for ATTACH: read-only so that restoring never writes to the
// snapshot, and a URI because a bare name that does not exist would be created.
std::string read_only_uri(std::string_view path) { return sql::file_uri(path) + "?mode=ro"; }

std::string copy_snapshot() {
    return std::string("DELETE FROM main.items;") + kCopySnapshotItems +
           "DELETE FROM main.settings;"
           "INSERT INTO main.settings (id,auto_lock_minutes,default_category,currency_symbol) "
           "SELECT id,auto_lock_minutes,default_category,currency_symbol FROM snapshot.settings;"
           // The items' files as the snapshot knew them; their bytes stay while any snapshot names them.
           "DELETE FROM main.item_files_undo; DELETE FROM main.item_files; DELETE FROM main.stored_files;"
           "INSERT INTO main.stored_files (id,sha256,media_type,size,width,height,kind,caption,name,added_at) "
           "SELECT id,sha256,media_type,size,width,height,kind,caption,name,added_at FROM snapshot.stored_files;"
           "INSERT INTO main.item_files (item_id,file_id,position,is_main) "
           "SELECT item_id,file_id,position,is_main FROM snapshot.item_files "
           "WHERE item_id IN (SELECT id FROM main.items);"
           "DELETE FROM main.report_info;"
           "INSERT INTO main.report_info (id,owner,address,insurer,policy_number) "
           "SELECT id,owner,address,insurer,policy_number FROM snapshot.report_info;";
}

// The version of a snapshot, read without writing to it.
Result<int> snapshot_version(const std::string& path) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(read_only_uri(path).c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    sql::Connection conn(raw);
    if (rc != SQLITE_OK) return std::unexpected(sql::error_of(raw));
    return schema_version(raw);
}

// A file of our own beside a snapshot, gone with its journals when dropped.
class ScratchFile {
public:
    explicit ScratchFile(std::string path) : path_(std::move(path)) { remove(); }
    ~ScratchFile() { remove(); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& path() const { return path_; }

private:
    void remove() const {
        // A file that is not there is the usual case; one that cannot be
        // removed is left for the next scratch copy's start to try again.
        std::error_code ignored;
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::filesystem::remove(path_ + suffix, ignored);
    }
    std::string path_;
};

// A copy of an earlier release's snapshot, taken through the same steps as
// any file this release opens. The snapshot itself is never written.
Status upgrade_copy(const std::string& snapshot, const std::string& copy) {
    {
        sqlite3* raw = nullptr;
        const int rc =
            sqlite3_open_v2(read_only_uri(snapshot).c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        sql::Connection conn(raw);
        if (rc != SQLITE_OK) return std::unexpected(sql::error_of(raw));
        if (auto ok = sql::execute(raw, "VACUUM INTO ?1", copy); !ok) return ok;
    }
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(copy.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    sql::Connection conn(raw);
    if (rc != SQLITE_OK) return std::unexpected(sql::error_of(raw));
    return migrate(raw);
}

// The items `read` gives, written inside the caller's transaction.
Result<ImportSummary> import_items_into(sqlite3* db, const Database::ItemSource& read) {
    auto find = sql::Statement::prepare(db, "SELECT updated_at FROM items WHERE id = ?1");
    if (!find) return std::unexpected(find.error());
    auto insert = sql::Statement::prepare(db, kInsertItem);
    if (!insert) return std::unexpected(insert.error());
    auto replace = sql::Statement::prepare(db, kReplaceItem);
    if (!replace) return std::unexpected(replace.error());

    ImportSummary summary;
    const auto put = [&](const Item& item) -> Status {
        auto found = find->rerun(item.id);
        if (!found) return std::unexpected(found.error());

        sql::Statement* write = &*insert;
        if (*found == sql::Step::Row) {
            // A stored time that does not read as one (written by other means)
            // counts as older than any the file brings. The file's own times
            // were read when it was; one that still does not read replaces nothing.
            const auto stored = find->text(0);
            const auto stored_at = stored ? parse_rfc3339(*stored) : std::nullopt;
            const auto incoming_at = parse_rfc3339(item.updated_at);
            if (stored_at && (!incoming_at || *incoming_at <= *stored_at)) {
                ++summary.unchanged;
                return {};
            }
            write = &*replace;
            ++summary.updated;
        } else {
            ++summary.added;
        }
        auto written = with_item_columns(item, [write](const auto&... column) { return write->rerun(column...); });
        if (!written) return std::unexpected(written.error());
        return {};
    };
    if (auto ok = read(put); !ok) return std::unexpected(ok.error());
    find->reset();
    return summary;
}

}  // namespace

Result<ImportSummary> Database::import_items(const ItemSource& read) const {
    auto [guard, db] = lock();
    auto txn = sql::Transaction::begin(db);
    if (!txn) return std::unexpected(txn.error());
    auto summary = import_items_into(db, read);
    if (!summary) return summary;
    if (auto ok = txn->commit(); !ok) return std::unexpected(ok.error());
    return summary;
}

Result<std::pair<ImportSummary, std::int64_t>> Database::import_bundle(const std::vector<Item>& items,
                                                                       const std::vector<FileRecord>& new_files,
                                                                       const std::vector<BundleLink>& links) const {
    auto [guard, db] = lock();
    auto txn = sql::Transaction::begin(db);
    if (!txn) return std::unexpected(txn.error());
    auto summary = import_items_into(db, [&items](const ItemSink& put) -> Status {
        for (const Item& item : items)
            if (auto ok = put(item); !ok) return ok;
        return {};
    });
    if (!summary) return std::unexpected(summary.error());
    for (const FileRecord& f : new_files)
        if (auto ok = insert_file_row(db, f); !ok) return std::unexpected(ok.error());
    std::int64_t linked = 0;
    for (const BundleLink& l : links) {
        auto added = link_file_row(db, l.item_id, l.file_id, l.main);
        if (!added) return std::unexpected(added.error());
        linked += *added;
    }
    if (auto ok = txn->commit(); !ok) return std::unexpected(ok.error());
    return std::pair{*summary, linked};
}

Status Database::snapshot_into(const std::string& path) const {
    auto [guard, db] = lock();
    return sql::execute(db, "VACUUM INTO ?1", path);
}

Status Database::restore_from(const std::string& path) const {
    auto version = snapshot_version(path);
    if (!version) return std::unexpected(version.error());
    if (*version > kSchemaVersion) return std::unexpected(AppError::backup("备份" + newer_version_text(*version)));
    std::optional<ScratchFile> upgraded;
    if (*version < kSchemaVersion) {
        upgraded.emplace(path + ".upgrading");
        if (auto ok = upgrade_copy(path, upgraded->path()); !ok) return ok;
    }

    auto [guard, db] = lock();
    const std::string& source = upgraded ? upgraded->path() : path;
    if (auto attached = sql::execute(db, "ATTACH DATABASE ?1 AS snapshot", read_only_uri(source)); !attached)
        return attached;
    const Status restored = sql::exec_in_transaction(db, copy_snapshot().c_str());
    sql::exec(db, "DETACH DATABASE snapshot");
    return restored;
}

}  // namespace stowage
