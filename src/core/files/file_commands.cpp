#include "core/files/file_commands.hpp"

#include "core/files/import_document.hpp"
#include "core/ids.hpp"

namespace stowage {

namespace {

Backups backups_of(const AppState& state) { return Backups(state.data_dir); }

// A snapshot kept alongside the newest others.
Result<BackupInfo> snapshot(const AppState& state) {
    const Backups backups = backups_of(state);
    auto made = backups.create(*state.db);
    if (!made) return made;
    if (auto pruned = backups.prune(); !pruned) return std::unexpected(pruned.error());
    return made;
}

}  // namespace

Result<ImportSummary> import_data(AppState& state, const std::string& text) {
    auto items = read_export_document(text);
    if (!items) return std::unexpected(items.error());
    if (auto made = snapshot(state); !made) return std::unexpected(made.error());
    return state.db->import_items(*items);
}

Result<ImportSummary> import_rows(AppState& state, const std::vector<ImportRow>& rows) {
    if (auto checked = Database::check_rows(rows); !checked) return std::unexpected(checked.error());
    if (auto made = snapshot(state); !made) return std::unexpected(made.error());
    return state.db->import_rows(rows, now_rfc3339_utc());
}

Result<std::vector<BackupInfo>> list_backups(AppState& state) {
    return backups_of(state).list();
}

Result<BackupInfo> create_backup(AppState& state) {
    return snapshot(state);
}

void backup_if_due(AppState& state) {
    const Backups backups = backups_of(state);
    if (backups.due()) (void)snapshot(state);
}

}  // namespace stowage
