/*
 * Builds a name for moving a file aside, made of its path, a reason and a UTC stamp, and adds a
 * counter when that name is already in use.
 */
#include "core/db/set_aside.hpp"

#include <chrono>
#include <ctime>
#include <string>

namespace stowage {

std::filesystem::path set_aside_name(const std::filesystem::path& file, std::string_view why) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    char stamp[32] = "";
    // A clock before 1970 gives no time; the count still keeps names apart.
    if (now >= 0 && gmtime_r(&now, &tm)) std::strftime(stamp, sizeof stamp, "-%Y%m%dT%H%M%SZ", &tm);
    const std::string base = file.string() + "." + std::string(why) + stamp;
    std::filesystem::path name = base;
    std::error_code ec;
    // symlink_status counts a dangling link as taken, so the loop tries base, then base-2, base-3
    // and so on, until a name names nothing.
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(name, ec)); ++n)
        name = base + "-" + std::to_string(n);
    return name;
}

}  // namespace stowage
