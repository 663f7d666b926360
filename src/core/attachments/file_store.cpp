/*
 * Keeps sealed blobs as flat files in one directory: the original under the id, the thumbnail
 * under the id plus ".thumb". A write goes to a ".partial" name, is synced, renamed into place,
 * and then the directory is synced, so a reader sees either the old file or the whole new one.
 * write, read, has and remove check that the id has UUID form before building a path. sweep
 * removes every entry whose name maps to no kept id.
 */
#include "core/attachments/file_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/ids.hpp"

namespace stowage {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kThumbSuffix = ".thumb";
constexpr std::string_view kPartialSuffix = ".partial";

// A file descriptor closed when dropped.
class Fd {
public:
    // Owns the descriptor, and copying is deleted, so it is closed exactly once.
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

AppError io_error(const std::string& what, int error) {
    return AppError::database(what + ": " + std::generic_category().message(error));
}

// Retries after EINTR and carries on after short writes; a zero-byte write counts as failure, so
// the loop cannot spin.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The id a stored name belongs to; empty for anything not written by us.
std::string id_of_name(std::string_view name) {
    // Both "<uuid>.thumb" and "<uuid>" give the uuid, while "<uuid>.partial" and any other name
    // give empty, so sweep removes them.
    if (name.ends_with(kThumbSuffix)) name.remove_suffix(kThumbSuffix.size());
    return is_uuid_form(name) ? std::string(name) : std::string();
}

}  // namespace

fs::path FileStore::path_of(const std::string& id, Stored which) const {
    return dir_ / (which == Stored::Thumbnail ? id + std::string(kThumbSuffix) : id);
}

Status FileStore::write(const std::string& id, Stored which, std::string_view sealed) const {
    if (!is_uuid_form(id)) return std::unexpected(AppError::not_found(id));
    ::mkdir(dir_.c_str(), 0700);
    const fs::path final_path = path_of(id, which);
    const fs::path partial = final_path.string() + std::string(kPartialSuffix);
    {
        // O_NOFOLLOW refuses a symlink at the partial name, and O_TRUNC discards a partial left
        // over from an earlier attempt.
        Fd fd(::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd) return std::unexpected(io_error("无法保存文件", errno));
        if (!write_all(fd.get(), sealed) || ::fsync(fd.get()) != 0) {
            const int error = errno;
            ::unlink(partial.c_str());
            // errno can be 0 after a zero-byte write, so EIO stands in for it then.
            return std::unexpected(io_error("无法保存文件", error ? error : EIO));
        }
    }
    // Rename replaces any existing final file in one step.
    if (::rename(partial.c_str(), final_path.c_str()) != 0) {
        const int error = errno;
        ::unlink(partial.c_str());
        return std::unexpected(io_error("无法保存文件", error));
    }
    Fd folder(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Syncing the directory makes the rename itself durable. If it fails, an error is reported
    // even though the file is already in place.
    if (!folder || ::fsync(folder.get()) != 0) return std::unexpected(io_error("无法保存文件", errno));
    return {};
}

// Reads exactly the st_size bytes seen at open. A file that shrinks meanwhile gives EIO, and one
// that grows is cut at that size.
Result<std::string> FileStore::read(const std::string& id, Stored which) const {
    if (!is_uuid_form(id)) return std::unexpected(AppError::not_found(id));
    const fs::path path = path_of(id, which);
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) {
        if (errno == ENOENT) return std::unexpected(AppError::not_found(id));
        return std::unexpected(io_error("无法读取文件", errno));
    }
    struct stat st {};
    // Anything that is not a regular file, such as a directory, is refused.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::unexpected(io_error("无法读取文件", EINVAL));
    std::string out(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::read(fd.get(), out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::unexpected(io_error("无法读取文件", n < 0 ? errno : EIO));
        got += static_cast<std::size_t>(n);
    }
    return out;
}

bool FileStore::has(const std::string& id) const {
    std::error_code ec;
    // Looks only at the original and does not follow links, so a symlink, a missing file or a stat
    // error all count as absent.
    return is_uuid_form(id) && fs::is_regular_file(fs::symlink_status(path_of(id, Stored::Original), ec));
}

void FileStore::remove(const std::string& id) const {
    if (!is_uuid_form(id)) return;
    // Unlinks both names and ignores errors, such as a name that is already gone.
    for (Stored which : {Stored::Original, Stored::Thumbnail}) ::unlink(path_of(id, which).c_str());
}

void FileStore::sweep(const std::function<bool(const std::string& id)>& keep) const {
    std::error_code ec;
    std::vector<fs::path> doomed;
    // Collects first and deletes afterwards, so the directory does not change while it is being
    // iterated. An iteration error stops the collecting, but what was already gathered is still
    // removed.
    for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string id = id_of_name(it->path().filename().string());
        if (id.empty() || !keep(id)) doomed.push_back(it->path());
    }
    // remove_all also removes directories placed among the blobs.
    for (const fs::path& path : doomed) fs::remove_all(path, ec);
}

Status FileStore::remove_all() const {
    std::error_code ec;
    // Deletes the whole directory with every blob in it, and reports a failure as a backup error.
    fs::remove_all(dir_, ec);
    if (ec) return std::unexpected(AppError::backup("无法删除照片与文件（" + dir_.string() + "）: " + ec.message()));
    return {};
}

}  // namespace stowage
