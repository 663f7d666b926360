#include "core/data_dir_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace stowage {

DataDirLock& DataDirLock::operator=(DataDirLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

DataDirLock::~DataDirLock() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<DataDirLock, std::string> DataDirLock::acquire(const std::filesystem::path& dir) {
    const auto path = dir / kLockFileName;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && (errno == EROFS || errno == EACCES || errno == EPERM || errno == ENOSPC)) {
        // A folder that cannot be written (or a full disk): the database then
        // opens read-only and this process writes nothing. A lock file already
        // there is still honoured; with none there is nothing to take.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 && errno == ENOENT) return DataDirLock();
    }
    if (fd < 0) return std::unexpected(path.string() + ": " + std::generic_category().message(errno));
    int rc;
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int cause = errno;
        ::close(fd);
        if (cause == EWOULDBLOCK)
            return std::unexpected("数据目录 " + dir.string() + " 正被另一个正在运行的 Cubbyhold 使用");
        return std::unexpected(path.string() + ": " + std::generic_category().message(cause));
    }
    return DataDirLock(fd);
}

}  // namespace stowage
