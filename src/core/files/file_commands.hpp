#pragma once
// The commands that move data in and out of files: import, backups. The
// command table runs them only while unlocked.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_state.hpp"
#include "core/files/backups.hpp"

namespace stowage {

// `text` is an export document. A snapshot is taken before anything changes.
Result<ImportSummary> import_data(AppState& state, std::string_view text);
// Rows read from a spreadsheet; the same snapshot first.
Result<ImportSummary> import_rows(AppState& state, const std::vector<ImportRow>& rows);

Result<std::vector<BackupInfo>> list_backups(AppState& state);
Result<BackupInfo> create_backup(AppState& state);
// What a restore did besides bringing the snapshot back.
struct RestoreOutcome {
    // The damaged database file, renamed where it now is; absent when the
    // database was sound and the snapshot's rows were copied into it.
    std::optional<std::string> set_aside;
    // The damaged file's master key did not read: the snapshot's own password
    // unlocks from now on, and the state is locked.
    bool locked = false;
};
void write_json(JsonWriter& w, const RestoreOutcome& outcome);

// The named snapshot, checked whole first. A sound database gets the
// snapshot's items and settings (keeping its own master key) after a snapshot
// of itself; a damaged one is set aside and replaced by a copy of the snapshot.
Result<RestoreOutcome> restore_backup(AppState& state, const std::string& name);

// After an unlock: a snapshot when the newest is more than a day old. A
// failure here is no reason to refuse the unlock; the list shows what exists.
void backup_if_due(AppState& state);

}  // namespace stowage
