#pragma once
// Files handed to another program to show: copies in clear, so they live in
// the user's runtime folder (memory-backed, the user's own, gone at logout),
// readable by the user alone, and are removed at lock and when dropped.

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "core/errors.hpp"

namespace stowage {

class PrivateCopies {
public:
    PrivateCopies() = default;
    ~PrivateCopies() { remove_all(); }
    PrivateCopies(const PrivateCopies&) = delete;
    PrivateCopies& operator=(const PrivateCopies&) = delete;

    // A new copy of `bytes` named `name` (folders left out), mode 0600, in a
    // folder of its own (0700).
    Result<std::filesystem::path> write(std::string_view name, std::string_view bytes);
    void remove_all();

private:
    std::mutex mutex_;
    std::filesystem::path dir_;  // empty until the first copy
};

}  // namespace stowage
