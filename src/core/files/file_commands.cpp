#include "core/files/file_commands.hpp"

#include <filesystem>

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

Result<ImportSummary> import_data(AppState& state, std::string_view text) {
    auto document = ExportDocument::screen(text);
    if (!document) return std::unexpected(document.error());
    // The snapshot comes before the first item is written; a document refused
    // further on leaves nothing changed, so its snapshot goes again.
    const Backups backups = backups_of(state);
    auto made = backups.create(*state.db);
    if (!made) return std::unexpected(made.error());
    auto imported = state.db->import_items([&](const ItemSink& put) { return document->read(put); });
    if (!imported) {
        std::error_code ignored;
        std::filesystem::remove(backups.dir() / made->name, ignored);
    }
    // Pruned afterwards, so that a refused document costs no old snapshot; a
    // prune that fails leaves one too many until the next.
    (void)backups.prune();
    return imported;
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
