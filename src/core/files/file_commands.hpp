#pragma once
// The commands that move data in and out of files: import, backups. The
// command table runs them only while unlocked.

#include <string>
#include <vector>

#include "core/app_state.hpp"
#include "core/files/backups.hpp"

namespace stowage {

// `text` is an export document. A snapshot is taken before anything changes.
Result<ImportSummary> import_data(AppState& state, const std::string& text);
// Rows read from a spreadsheet; the same snapshot first.
Result<ImportSummary> import_rows(AppState& state, const std::vector<ImportRow>& rows);

Result<std::vector<BackupInfo>> list_backups(AppState& state);
Result<BackupInfo> create_backup(AppState& state);
// Replaces items and settings with the named snapshot's, after a snapshot of
// the current state.
Status restore_backup(AppState& state, const std::string& name);

// After an unlock: a snapshot when the newest is more than a day old. A
// failure here is no reason to refuse the unlock; the list shows what exists.
void backup_if_due(AppState& state);

}  // namespace stowage
