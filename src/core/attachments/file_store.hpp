#pragma once
// The sealed bytes of files, one file each under <data folder>/files, named by
// the file's id: "<id>" holds the bytes as they came, "<id>.thumb" a small
// picture of them. Both are written once and never changed.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/errors.hpp"

namespace stowage {

enum class Stored { Original, Thumbnail };

class FileStore {
public:
    explicit FileStore(const std::filesystem::path& data_dir) : dir_(data_dir / "files") {}

    // Written beside its place, synced, renamed into place and the folder
    // synced: once this returns, the bytes survive a crash or a power cut.
    Status write(const std::string& id, Stored which, std::string_view sealed) const;
    Result<std::string> read(const std::string& id, Stored which) const;
    bool has(const std::string& id) const;
    // Both of the id's files.
    void remove(const std::string& id) const;
    // Everything whose id `keep` refuses, and whatever a write cut off left.
    void sweep(const std::function<bool(const std::string& id)>& keep) const;
    // The folder and all in it.
    Status remove_all() const;

    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path path_of(const std::string& id, Stored which) const;
    std::filesystem::path dir_;
};

}  // namespace stowage
