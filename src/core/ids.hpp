#pragma once
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace stowage {

// Two lower-case hexadecimal digits for each byte, in order.
std::string lower_hex(std::span<const unsigned char> bytes);

// A random UUID version 4 in its 36-character lower-case hyphenated form.
std::string new_uuid_v4();

// RFC 3339 in UTC with "+00:00": the fraction is left out when zero, else
// written with 3, 6 or 9 digits, the fewest that hold it exactly.
std::string format_rfc3339_utc(std::int64_t seconds, std::uint32_t nanos);
std::string now_rfc3339_utc();

// A point in time read from RFC 3339 text, normalised to UTC.
struct Instant {
    std::int64_t seconds = 0;
    std::uint32_t nanos = 0;
    auto operator<=>(const Instant&) const = default;
};

// Any offset, 'T' or 't', 'Z' or 'z', and any number of fraction digits (those
// beyond nanoseconds are dropped). Fields out of range, such as 02-30, fail.
std::optional<Instant> parse_rfc3339(std::string_view text);

// 8-4-4-4-12 lower-case hexadecimal digits, the form every item id has.
bool is_uuid_form(std::string_view text);

}  // namespace stowage
