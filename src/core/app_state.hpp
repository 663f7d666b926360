#pragma once
// The one shared state of the process: the database and the lock state. Each
// carries its own lock; no code holds both at once.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/attachments/private_copies.hpp"
#include "core/attachments/thumbnail_cache.hpp"
#include "core/crypto/secret.hpp"
#include "core/data_dir_lock.hpp"
#include "core/db/database.hpp"
#include "core/errors.hpp"

namespace stowage {

// Locked while no data key is held. The key lives only in memory and is wiped
// when cleared.
class LockState {
public:
    bool is_unlocked() const {
        std::lock_guard guard(mutex_);
        return data_key_.has_value();
    }
    void set(DataKey key) {
        std::lock_guard guard(mutex_);
        data_key_ = std::move(key);
    }
    void clear() {
        std::lock_guard guard(mutex_);
        data_key_.reset();
    }
    // The guard of every command that needs the unlocked state.
    Status require_unlocked() const {
        if (!is_unlocked()) return std::unexpected(AppError::app_locked());
        return {};
    }
    // A copy of the held key, or AppLocked.
    Result<DataKey> key() const {
        std::lock_guard guard(mutex_);
        if (!data_key_) return std::unexpected(AppError::app_locked());
        return data_key_->clone();
    }

private:
    mutable std::mutex mutex_;
    std::optional<DataKey> data_key_;
};

struct AppState {
    AppState(std::unique_ptr<Database> database, std::filesystem::path data_folder)
        : db(std::move(database)), data_dir(std::move(data_folder)) {}
    std::unique_ptr<Database> db;
    // Why the file would not open, when it was found damaged at start: there is
    // no database then (db is null), and only a restore from a backup is offered.
    std::optional<std::string> unopened;
    // The folder of the database file; backups live beneath it.
    std::filesystem::path data_dir;
    LockState lock_state;
    // Held while the state lives: no other process opens this data directory.
    DataDirLock dir_lock;
    ThumbnailCache thumbnails;
    // Copies of files handed to the desktop's viewer, removed at lock and when the state goes.
    PrivateCopies private_copies;
    // Set by a window: shows the file at this path in the desktop's viewer.
    std::function<Status(const std::filesystem::path&)> open_externally;
    // Whether this run has swept what earlier runs left unheld.
    bool files_swept = false;
};

}  // namespace stowage
