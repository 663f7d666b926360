/*
 * Writes plain copies of files for other programs to open, each in its own new subfolder under one
 * parent folder in the user's runtime directory, and deletes that whole parent on remove_all. The
 * parent is made on the first write and forgotten when removed, and the mutex keeps both methods
 * from changing dir_ at the same time.
 */
#include "core/attachments/private_copies.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace stowage {

namespace fs = std::filesystem;

Result<fs::path> PrivateCopies::write(std::string_view name, std::string_view bytes) {
    std::lock_guard guard(mutex_);
    // A missing or relative value is refused, so a copy never lands in the working directory or in
    // a fallback folder.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || *runtime != '/')
        return std::unexpected(AppError::database("没有用户运行目录（XDG_RUNTIME_DIR），无法打开文件"));
    // mkdtemp fills in the six X's in place and creates the folder with mode 0700; it is reused
    // until remove_all clears dir_.
    if (dir_.empty()) {
        std::string tmpl = (fs::path(runtime) / "cubbyhold-open-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            return std::unexpected(
                AppError::database(std::string("无法建立临时文件夹: ") + std::generic_category().message(errno)));
        dir_ = tmpl;
    }
    // One folder per copy, so that two files of the same name never meet.
    std::string slot = (dir_ / "XXXXXX").string();
    if (!::mkdtemp(slot.data()))
        return std::unexpected(
            AppError::database(std::string("无法建立临时文件夹: ") + std::generic_category().message(errno)));
    // Only the last part of name is kept: "a/../b.pdf" becomes "b.pdf" inside the new slot.
    const fs::path path = fs::path(slot) / fs::path(std::string(name)).filename();
    // O_EXCL and O_NOFOLLOW make open fail rather than reuse or follow anything already at the
    // path.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return std::unexpected(
            AppError::database(std::string("无法写入临时文件: ") + std::generic_category().message(errno)));
    bool ok = true;
    // A short write advances rest and loops, EINTR retries, and a zero or failing write stops with
    // ok false.
    for (std::string_view rest = bytes; ok && !rest.empty();) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!ok) return std::unexpected(AppError::database("无法写入临时文件"));
    return path;
}

void PrivateCopies::remove_all() {
    std::lock_guard guard(mutex_);
    if (dir_.empty()) return;
    std::error_code ec;
    // Errors are ignored and dir_ is cleared either way, so the next write makes a new parent
    // folder.
    fs::remove_all(dir_, ec);
    dir_.clear();
}

}  // namespace stowage
