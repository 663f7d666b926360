#pragma once
// The one SQLite connection of the process, behind its own lock. Every storage
// operation takes the lock for its whole run and never calls another operation
// while holding it.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/attachments/file_records.hpp"
#include "core/db/sqlite.hpp"
#include "core/errors.hpp"
#include "core/records.hpp"

namespace stowage {

struct MasterKeyRecord {
    std::string salt;
    std::string verifier;
    std::string encrypted_data_key;
};

enum class ItemsText { List, Export, ExportAsString };

// Why a database was opened read-only.
inline constexpr const char* kDiskFull = "磁盘已满";
inline constexpr const char* kFolderNotWritable = "数据文件夹不可写";

// Reads every row of `db`'s items in the list's order and as the list reads
// it; the first that does not read is named by its place in the list, its id
// and the column.
Status read_every_item(sqlite3* db);

// How long a change waits for another process's write lock before it fails.
inline constexpr std::chrono::milliseconds kBusyTimeout{5000};

class Database {
public:
    // Opens for reading and writing. When that fails because the folder or the
    // file cannot be written or the disk is full, an existing intact database
    // is opened read-only instead (read_only_reason() says why): everything can
    // be read and exported, and every change fails.
    static Result<std::unique_ptr<Database>> open(const std::string& path);

    const std::string& path() const { return path_; }
    // Waits `wait` instead of kBusyTimeout from now on; for tests, which need
    // not wait five seconds to see a held file refused.
    void set_busy_timeout(std::chrono::milliseconds wait) const;
    const std::optional<std::string>& read_only_reason() const { return read_only_reason_; }
    // Where a log that did not belong to the file was moved at open, unread.
    const std::optional<std::string>& log_set_aside() const { return log_set_aside_; }
    // SQLite's quick integrity check: nullopt when the file is sound, else what
    // it found.
    Result<std::optional<std::string>> quick_check() const;

    // Items. A row that does not map fails the whole list.
    Result<std::vector<Item>> get_items() const;
    // Appends the list as JSON text written straight from the rows as they are
    // stepped: the array of the command result, the export document, or the
    // export document as one JSON string. On failure `out` holds a partial text.
    Status write_items(std::string& out, ItemsText form) const;
    Result<Item> create_item(const CreateItemRequest& req) const;
    Status update_item(const UpdateItemRequest& req) const;
    Status delete_item(const std::string& id) const;
    // Many at once, each in one transaction. An unknown id fails the update
    // whole; deleting skips it, and answers the rows deleted, whole.
    Status update_items(const UpdateItemsRequest& req) const;
    Result<std::vector<Item>> delete_items(const std::vector<std::string>& ids) const;
    // Deleted items put back as they were, ids and times included; an id in
    // use fails the whole call.
    Status restore_items(const std::vector<Item>& items) const;

    Result<DashboardStats> get_dashboard() const;
    // The items whose warranty ends from `from` to `to` (YYYY-MM-DD, both
    // included), soonest first; a warranty date in any other form is none.
    Result<std::vector<Item>> get_warranty_due(const std::string& from, const std::string& to) const;

    // Settings, export, wipe
    // The defaults for no row and for a row that does not read; a failing
    // statement is a Database error.
    Result<AppSettings> get_settings() const;
    Status save_settings(const AppSettings& settings) const;
    // The report's owner texts, empty until saved.
    Result<ReportInfo> get_report_info() const;
    Status save_report_info(const ReportInfo& info) const;
    Result<std::string> export_data() const;
    // The page's own remembered texts; setting a key replaces its text.
    Result<PageState> get_page_state() const;
    Status set_page_state(const std::string& key, const std::string& value) const;
    // One transaction: every row goes, or none does. Deleted rows are
    // overwritten in place; scrub_files() then removes what the files still hold.
    Status wipe_all() const;
    // Whether any item, master key or settings row is there: false only for a
    // new or wiped database.
    Result<bool> holds_rows() const;
    // Rebuilds the file and empties the write-ahead log, so that neither keeps
    // pages of rows deleted before.
    Status scrub_files() const;

    // Import and snapshots
    // One transaction: a new id is inserted as it stands, a known one replaced
    // only by a later updated_at, anything else left. `read` hands the items
    // to the writer it is given one by one; its error, or the writer's, rolls
    // back every item written before.
    using ItemSource = std::function<Status(const std::function<Status(const Item&)>& put)>;
    Result<ImportSummary> import_items(const ItemSource& read) const;
    // An export with files, in one transaction: the items as import_items
    // takes them, the rows of `new_files` (their bytes written already) and
    // the links, each after the item's last unless it is there already.
    // Answers the items' summary and how many links were added.
    Result<std::pair<ImportSummary, std::int64_t>> import_bundle(const std::vector<Item>& items,
                                                                 const std::vector<FileRecord>& new_files,
                                                                 const std::vector<BundleLink>& links) const;
    // One transaction. A row whose id is stored changes that item only where
    // it differs (fields it leaves out keep their value); a new id is added as
    // given. A row without an id is left when a stored item holds the same
    // values, so that the same file imported twice adds nothing; otherwise it
    // is added under a fresh id. Changed and added items get the time `now`.
    // Refuses the rows unless each id is in UUID form and names one row only.
    static Status check_rows(const std::vector<ImportRow>& rows);
    Result<ImportSummary> import_rows(const std::vector<ImportRow>& rows, const std::string& now) const;
    // A consistent copy of the database written to `path`, which must not exist.
    Status snapshot_into(const std::string& path) const;
    // Items and settings replaced by the snapshot's in one transaction; the
    // master-key record stays.
    Status restore_from(const std::string& path) const;

    // Files held by items (their bytes live outside, see attachments/file_store).
    // A file no item holds is "pending": added for an item not saved yet.
    Status insert_file(const FileRecord& file) const;
    Result<std::optional<FileRecord>> find_file(const std::string& id) const;
    Result<std::optional<FileRecord>> find_file_by_hash(const std::string& sha256) const;
    // NotFound for an unknown item.
    Result<ItemFiles> get_item_files(const std::string& item_id) const;
    // Links each file after the item's last, one already linked staying where
    // it is; an unknown item or file fails the whole call.
    Result<ItemFiles> attach_files(const std::string& item_id, const std::vector<std::string>& file_ids) const;
    // Unlinks the file from the item; its row goes when nothing else holds it,
    // and `released` then names it.
    Result<ItemFiles> detach_file(const std::string& item_id, const std::string& file_id,
                                  std::vector<std::string>& released) const;
    Result<FileRecord> set_file_info(const std::string& file_id, const std::string& kind,
                                     const std::string& caption) const;
    // The file must be an image linked to the item.
    Result<ItemFiles> set_main_photo(const std::string& item_id, const std::string& file_id) const;
    // The rows of those files that nothing holds; answers the ids removed.
    Result<std::vector<std::string>> discard_files(const std::vector<std::string>& file_ids) const;
    // With `with_undo`, the links of deleted items are given up first. Answers
    // the ids removed.
    Result<std::vector<std::string>> release_unheld_files(bool with_undo) const;
    // Every file some item holds, with the items that hold it.
    Result<std::vector<StoredFile>> list_stored_files() const;
    Result<MainPhotos> get_main_photos() const;
    Result<std::vector<std::string>> all_file_ids() const;
    // Rows and links of files whose bytes are gone.
    Status forget_files(const std::vector<std::string>& file_ids) const;

    // Master key record
    Result<bool> has_master_key() const;
    Result<MasterKeyRecord> get_master_key() const;
    Status save_master_key(const MasterKeyRecord& record) const;

private:
    Database(sql::Connection conn, std::string path, std::optional<std::string> read_only_reason)
        : conn_(std::move(conn)), path_(std::move(path)), read_only_reason_(std::move(read_only_reason)) {}

    // The guard and the connection it protects, handed out together.
    struct Locked {
        std::unique_lock<std::mutex> lock;
        sqlite3* db;
    };
    Locked lock() const { return {std::unique_lock(mutex_), conn_.get()}; }

    sql::Connection conn_;
    std::string path_;
    std::optional<std::string> read_only_reason_;
    std::optional<std::string> log_set_aside_;
    mutable std::mutex mutex_;
};

}  // namespace stowage
