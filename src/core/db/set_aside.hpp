#pragma once
// Names for files that are moved out of the way rather than deleted: a damaged
// database, a log that does not belong to it.

#include <filesystem>
#include <string_view>

namespace stowage {

// "<file>.<why>-<UTC time>", with "-2", "-3", ... after it while that is taken.
std::filesystem::path set_aside_name(const std::filesystem::path& file, std::string_view why);

}  // namespace stowage
