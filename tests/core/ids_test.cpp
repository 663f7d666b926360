/*
 * Tests the id and time helpers. new_uuid_v4 must give lowercase, hyphenated, version-4 ids that
 * differ across calls. format_rfc3339_utc must write a UTC time with the shortest of three, six or
 * nine fraction digits, or no fraction at all. now_rfc3339_utc must have the same shape.
 */
#include "core/ids.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace stowage {
namespace {

TEST(Uuid, Version4HyphenatedLowerCaseAndDistinct) {
    // The fourth group starts with the version digit 4, and the fifth group starts with 8, 9, a or
    // b.
    const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string id = new_uuid_v4();
        EXPECT_TRUE(std::regex_match(id, shape)) << id;
        seen.insert(id);
    }
    // A set of 200 ids would be smaller than 200 if any id repeated.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Timestamp, FractionUsesFewestOfThreeSixOrNineDigits) {
    const struct {
        std::uint32_t nanos;
        const char* text;
    } cases[] = {
        {0, "2026-12-15T08:30:05+00:00"},
        {120'000'000, "2026-12-15T08:30:05.120+00:00"},
        {1'000, "2026-12-15T08:30:05.000001+00:00"},
        {123'456'000, "2026-12-15T08:30:05.123456+00:00"},
        {1, "2026-12-15T08:30:05.000000001+00:00"},
        {999'999'999, "2026-12-15T08:30:05.999999999+00:00"},
    };
    // 1797323405 seconds is 2026-12-15T08:30:05 UTC. 120000000 nanoseconds fit in three digits as
    // .120, 1000 needs six, and 1 needs all nine.
    for (const auto& c : cases) EXPECT_EQ(format_rfc3339_utc(1797323405, c.nanos), c.text);
    EXPECT_EQ(format_rfc3339_utc(0, 0), "1970-01-01T00:00:00+00:00");
}

TEST(Timestamp, NowHasTheRfc3339Shape) {
    const std::regex shape(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)");
    EXPECT_TRUE(std::regex_match(now_rfc3339_utc(), shape));
}

}  // namespace
}  // namespace stowage
