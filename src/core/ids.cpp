/*
 * Makes and checks the text forms of ids and times: hex of bytes, random version-4 UUIDs, and RFC
 * 3339 instants, written in UTC and read with any offset. Reading goes field by field through one
 * shared position, which each helper advances only on success. The date becomes seconds since 1970
 * by arithmetic alone, so the result never depends on the local time zone.
 */
#include "core/ids.hpp"

#include <cstdio>
#include <ctime>

#include "core/crypto/random.hpp"
#include "core/hex.hpp"

namespace stowage {

std::string lower_hex(std::span<const unsigned char> bytes) {
    std::string out;
    out.reserve(2 * bytes.size());
    for (unsigned char b : bytes) append_hex(out, b);
    return out;
}

// Byte 6's high half becomes 4 (the version) and byte 8's top two bits become 10 (the variant);
// every other bit stays random. Hyphens go in at 8, 13, 18 and 23 in ascending order, each counted
// in the string as it already stands: 8 digits, a hyphen and 4 more digits put the second hyphen
// at 13.
std::string new_uuid_v4() {
    unsigned char b[16];
    fill_random(b);
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    std::string out = lower_hex(b);
    for (std::size_t at : {8u, 13u, 18u, 23u}) out.insert(at, 1, '-');
    return out;
}

std::string format_rfc3339_utc(std::int64_t seconds, std::uint32_t nanos) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[48];
    int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                          tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    // Example: 123456000 ns is not whole milliseconds but is whole microseconds, so it is written
    // ".123456".
    if (nanos != 0) {
        if (nanos % 1'000'000 == 0) n += std::snprintf(buf + n, sizeof buf - n, ".%03u", nanos / 1'000'000);
        else if (nanos % 1'000 == 0) n += std::snprintf(buf + n, sizeof buf - n, ".%06u", nanos / 1'000);
        else n += std::snprintf(buf + n, sizeof buf - n, ".%09u", nanos);
    }
    std::snprintf(buf + n, sizeof buf - n, "+00:00");
    return buf;
}

std::string now_rfc3339_utc() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return format_rfc3339_utc(ts.tv_sec, static_cast<std::uint32_t>(ts.tv_nsec));
}

}  // namespace stowage

namespace stowage {

namespace {

// Reads exactly `n` decimal digits at `pos`, advancing it.
std::optional<int> digits(std::string_view s, std::size_t& pos, std::size_t n) {
    if (pos + n > s.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = s[pos + i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    pos += n;
    return value;
}

// A zero `b` means only `a` is accepted.
bool expect(std::string_view s, std::size_t& pos, char a, char b = 0) {
    if (pos >= s.size() || (s[pos] != a && (b == 0 || s[pos] != b))) return false;
    ++pos;
    return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(int y, int m, int d) {
    // Counting years from March puts the leap day last, so the month lengths before it are fixed.
    // 1970-01-01 traces to era 4 and day of era 135080, and 4 × 146097 + 135080 − 719468 = 0.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

int days_in_month(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

}  // namespace

std::optional<Instant> parse_rfc3339(std::string_view s) {
    std::size_t pos = 0;
    auto year = digits(s, pos, 4);
    if (!year || !expect(s, pos, '-')) return std::nullopt;
    auto month = digits(s, pos, 2);
    if (!month || *month < 1 || *month > 12 || !expect(s, pos, '-')) return std::nullopt;
    auto day = digits(s, pos, 2);
    // The day is checked against the month's length with the Gregorian leap rule, so 2023-02-29
    // fails and 2024-02-29 passes.
    if (!day || *day < 1 || *day > days_in_month(*year, *month) || !expect(s, pos, 'T', 't')) return std::nullopt;
    auto hour = digits(s, pos, 2);
    if (!hour || *hour > 23 || !expect(s, pos, ':')) return std::nullopt;
    auto minute = digits(s, pos, 2);
    if (!minute || *minute > 59 || !expect(s, pos, ':')) return std::nullopt;
    auto second = digits(s, pos, 2);
    // 60 is taken as a leap second; the arithmetic below then lands it on the same instant as
    // second 0 of the next minute.
    if (!second || *second > 60) return std::nullopt;

    std::uint32_t nanos = 0;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        std::size_t count = 0;
        // Every digit is consumed, but only the first nine are kept, and the count then scales the
        // value: ".5" becomes 500000000 nanoseconds.
        for (; pos < s.size() && s[pos] >= '0' && s[pos] <= '9'; ++pos, ++count)
            if (count < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(s[pos] - '0');
        if (count == 0) return std::nullopt;
        for (; count < 9; ++count) nanos *= 10;
    }

    int offset = 0;
    if (!expect(s, pos, 'Z', 'z')) {
        if (pos >= s.size() || (s[pos] != '+' && s[pos] != '-')) return std::nullopt;
        const int sign = s[pos++] == '-' ? -1 : 1;
        auto oh = digits(s, pos, 2);
        if (!oh || *oh > 23 || !expect(s, pos, ':')) return std::nullopt;
        auto om = digits(s, pos, 2);
        if (!om || *om > 59) return std::nullopt;
        offset = sign * (*oh * 3600 + *om * 60);
    }
    if (pos != s.size()) return std::nullopt;

    // The offset is subtracted to reach UTC: 2024-01-01T08:00:00+08:00 gives the same seconds as
    // 2024-01-01T00:00:00Z.
    const std::int64_t seconds = days_from_civil(*year, *month, *day) * 86400 + std::int64_t{*hour} * 3600 +
                                 std::int64_t{*minute} * 60 + *second - offset;
    return Instant{seconds, nanos};
}

// Only lower-case hexadecimal passes, the form new_uuid_v4 writes; the version and variant digits
// are not checked.
bool is_uuid_form(std::string_view s) {
    if (s.size() != 36) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

}  // namespace stowage
