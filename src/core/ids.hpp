#pragma once
#include <cstdint>
#include <string>

namespace stowage {

// A random UUID version 4 in its 36-character lower-case hyphenated form.
std::string new_uuid_v4();

// RFC 3339 in UTC with "+00:00": the fraction is left out when zero, else
// written with 3, 6 or 9 digits, the fewest that hold it exactly.
std::string format_rfc3339_utc(std::int64_t seconds, std::uint32_t nanos);
std::string now_rfc3339_utc();

}  // namespace stowage
