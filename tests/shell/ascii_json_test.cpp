// The ASCII form of the window's large answers: the same value, and a
// malformed byte read as a decoder would, never past the buffer's end.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/utf8.hpp"
#include "shell/ascii_json.hpp"

namespace stowage::shell {
namespace {

std::string ascii_of(std::string_view json) {
    std::vector<char> out(ascii_json_size(json) + 1, '#');
    write_ascii_json(json, out.data());
    EXPECT_EQ(out.back(), '#') << "wrote past the size it gave";
    return std::string(out.data(), out.size() - 1);
}

TEST(AsciiJson, EscapesEveryCharacterOutsideAscii) {
    struct Case {
        const char* name;
        std::string in, out;
    };
    const std::vector<Case> cases = {
        {"ascii as it is", R"({"a":[1,"b \"c\" \\u00e9"]})", R"({"a":[1,"b \"c\" \\u00e9"]})"},
        {"two bytes", "\"é\"", R"("\u00e9")"},
        {"three bytes", "\"中文\"", R"("\u4e2d\u6587")"},
        {"four bytes, a surrogate pair", "\"📦\"", R"("\ud83d\udce6")"},
        {"a stray continuation byte", "\"a\x80z\"", R"("a\ufffdz")"},
        {"a lead byte never used", "\"\xff\"", R"("\ufffd")"},
        {"an overlong slash", "\"\xc0\xaf\"", R"("\ufffd\ufffd")"},
        {"an encoded surrogate", "\"\xed\xa0\x80\"", R"("\ufffd\ufffd\ufffd")"},
        {"beyond U+10FFFF", "\"\xf4\x90\x80\x80\"", R"("\ufffd\ufffd\ufffd\ufffd")"},
        // What a character cut short had is one ill-formed part, one U+FFFD.
        {"cut short before a quote", "\"\xe4\xb8\"", R"("\ufffd")"},
        {"cut short at the end", "\xe4\xb8", R"(\ufffd)"},
        {"cut short, then a whole one", "\"\xf0\x9f\x93\xe4\xb8\xad\"", R"("\ufffd\u4e2d")"},
    };
    for (const auto& c : cases) EXPECT_EQ(ascii_of(c.in), c.out) << c.name;
}

// The window's answer reads as the core's own repair of the same bytes.
TEST(AsciiJson, ReadsMalformedTextAsTheCoreRepairsIt) {
    for (const std::string text :
         {"a\x80z", "\xc0\xaf", "\xed\xa0\x80", "\xe4\xb8", "\xf0\x9f\x93\xe4\xb8\xad", "\xf4\x90\x80"}) {
        const std::string ascii = ascii_of("\"" + text + "\"");
        EXPECT_EQ(nlohmann::json::parse(ascii).get<std::string>(), replace_invalid_utf8(text)) << ascii;
    }
}

TEST(AsciiJson, KeepsTheValue) {
    const std::string json =
        R"([{"id":1,"name":"收纳盒 \"大\" 📦","note":"é\n\u2028","tags":["工具","</script>"],"qty":2.5}])";
    const std::string ascii = ascii_of(json);
    for (const char c : ascii) ASSERT_LT(static_cast<unsigned char>(c), 0x80u);
    EXPECT_EQ(nlohmann::json::parse(ascii), nlohmann::json::parse(json));
}

}  // namespace
}  // namespace stowage::shell
