#pragma once
// Files held by items, as the transports and the command table reach them:
// added from raw bytes, served back as thumbnails and originals, linked,
// unlinked and swept. Everything here needs the unlocked state.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/attachments/file_records.hpp"
#include "core/errors.hpp"

namespace stowage {

struct AppState;

inline constexpr std::size_t kMaxFileBytes = 50u << 20;
// The longest side of the thumbnail kept with each file (sealed): smaller
// ones are made from it, larger ones from the file itself.
inline constexpr int kStoredThumbPx = 512;
inline constexpr int kMinThumbPx = 16;
inline constexpr int kMaxThumbPx = 4096;

// `name` is the file's own name as the user chose it. Refusals say which file
// and why. The same bytes stored already answer the stored file.
Result<FileRecord> add_file(AppState& state, std::string_view name, std::string_view bytes);

struct ServedBytes {
    std::string bytes;
    std::string media_type;
};
// AppLocked while locked, NotFound for an id not stored.
Result<ServedBytes> file_thumbnail(AppState& state, const std::string& id, int px);
Result<ServedBytes> file_original(AppState& state, const std::string& id);

Result<ItemFiles> detach_file(AppState& state, const std::string& item_id, const std::string& file_id);
Status discard_pending(AppState& state, const std::vector<std::string>& file_ids);
// A private copy (0600) in the user's runtime folder handed to the desktop's
// viewer; refused where no viewer was given (AppState::open_externally).
Status open_file_externally(AppState& state, const std::string& file_id);

// The ids of files any backup holds: their bytes must stay.
std::vector<std::string> files_held_by_backups(const AppState& state);
// At lock: the links of deleted items given up, what nothing holds removed,
// thumbnails and private copies dropped.
void release_files(AppState& state);
// At the first unlock of a run: what a crash or an earlier run left unheld
// goes, rows and bytes, and bytes no row or backup names.
void sweep_files(AppState& state);
// After a restore: rows of files whose bytes are not there (a snapshot brought
// from elsewhere) go, so that no item names a missing file; thumbnails made
// before are dropped.
void forget_missing_files(AppState& state);
// Bytes of `ids` that no row and no backup names any more are removed.
void remove_released(AppState& state, const std::vector<std::string>& ids);

}  // namespace stowage
