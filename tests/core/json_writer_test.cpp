/*
 * Checks the JSON helpers on their own: the number text append_json_double gives, the quoting
 * json_string gives, and the compact and pretty layouts JsonWriter produces for the same sequence
 * of calls.
 */
#include "core/json_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace stowage {
namespace {

TEST(JsonDouble, ShortestRoundTripWithIntegralFraction) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {12.5, "12.5"},
        {12.0, "12.0"},
        {-3.0, "-3.0"},
        {0.1, "0.1"},
        {2.005, "2.005"},
        {1234.5, "1234.5"},
        {0.0001, "0.0001"},
        {1.5e-7, "1.5e-7"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e16"},
        {1e17, "1e17"},
        {123456789.125, "123456789.125"},
        // whole hundredths, and their neighbours outside
        {0.05, "0.05"},
        {0.01, "0.01"},
        {0.009, "0.009"},
        {-19.9, "-19.9"},
        {1248.75, "1248.75"},
        {100.07, "100.07"},
        {9999999999999.99, "9999999999999.99"},
        {1e13, "10000000000000.0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    // Each finite value must also parse back through strtod to the same double, so every expected
    // text is exact as well as short. The table shows whole numbers keep ".0" up to 1e15 and
    // switch to exponent form at 1e16, while NaN and both infinities become null.
    for (const auto& c : cases) {
        std::string out;
        append_json_double(out, c.value);
        EXPECT_EQ(out, c.text) << "for " << c.value;
        if (std::isfinite(c.value)) {
            EXPECT_EQ(std::strtod(out.c_str(), nullptr), c.value) << out;
        }
    }
}

TEST(JsonString, EscapesOnlyQuoteBackslashAndControls) {
    const struct {
        std::string in;
        const char* out;
    } cases[] = {
        {"plain", R"("plain")"},
        {"中文 ¥ 📍", R"("中文 ¥ 📍")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
        {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
        {std::string("nul\0byte", 8), R"("nul\u0000byte")"},
        {"/\x7f", "\"/\x7f\""},
    };
    for (const auto& c : cases) EXPECT_EQ(json_string(c.in), c.out);
}

TEST(JsonWriter, CompactAndPrettyLayouts) {
    // The same calls are replayed on both writers. key() followed by a container and member() with
    // a key and value each give one object member. Empty containers stay on one line as [] or {},
    // even in the pretty style.
    auto build = [](JsonWriter& w) {
        w.begin_object();
        w.key("a");
        w.begin_array();
        w.end_array();
        w.key("b");
        w.begin_array();
        w.begin_object();
        w.member("x", 1);
        w.member("y", true);
        w.end_object();
        w.null();
        w.end_array();
        w.key("c");
        w.begin_object();
        w.end_object();
        w.end_object();
    };
    std::string compact, pretty;
    // Compact is the default style. Pretty indents two spaces per level and puts a space after
    // each colon.
    JsonWriter c(compact), p(pretty, JsonWriter::Style::Pretty);
    build(c);
    build(p);
    EXPECT_EQ(compact, R"({"a":[],"b":[{"x":1,"y":true},null],"c":{}})");
    EXPECT_EQ(pretty,
              "{\n  \"a\": [],\n  \"b\": [\n    {\n      \"x\": 1,\n      \"y\": true\n    },\n    null\n  ],\n"
              "  \"c\": {}\n}");
}

}  // namespace
}  // namespace stowage
