#pragma once
// One process per data directory: two processes writing the same database
// would undo each other's lock state (one wipes, the other stays unlocked and
// writes into the new inventory).

#include <expected>
#include <filesystem>
#include <string>
#include <utility>

namespace stowage {

inline constexpr const char* kLockFileName = "stowage.lock";

// An exclusive flock on <dir>/stowage.lock, held until destroyed. The kernel
// drops it when the process ends, however it ends, so a lock file left behind
// by a killed process never blocks.
class DataDirLock {
public:
    DataDirLock() = default;
    DataDirLock(DataDirLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    DataDirLock& operator=(DataDirLock&& other) noexcept;
    DataDirLock(const DataDirLock&) = delete;
    DataDirLock& operator=(const DataDirLock&) = delete;
    ~DataDirLock();

    // Error: the cause, in Chinese, ready to follow "数据库初始化失败: ".
    static std::expected<DataDirLock, std::string> acquire(const std::filesystem::path& dir);

private:
    explicit DataDirLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace stowage
