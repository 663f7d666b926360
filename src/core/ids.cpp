#include "core/ids.hpp"

#include <cstdio>
#include <ctime>

#include "core/crypto/random.hpp"

namespace stowage {

std::string new_uuid_v4() {
    unsigned char b[16];
    fill_random(b);
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(hex[b[i] >> 4]);
        out.push_back(hex[b[i] & 0xF]);
    }
    return out;
}

std::string format_rfc3339_utc(std::int64_t seconds, std::uint32_t nanos) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[48];
    int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                          tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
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
