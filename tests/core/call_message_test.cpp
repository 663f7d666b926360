#include "core/call_message.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/json_reader.hpp"

namespace stowage {
namespace {

TEST(CallMessage, ReadsCommandAndArguments) {
    const struct {
        const char* line;
        const char* command;
        const char* args;
    } cases[] = {
        {R"({"cmd":"get_items"})", "get_items", "{}"},
        {R"({"cmd":"get_items","args":null})", "get_items", "{}"},
        {R"({"args":{"id":"x"},"cmd":"delete_item","extra":1})", "delete_item", R"({"id":"x"})"},
        {R"({"cmd":"unlock","args":"not an object"})", "unlock", R"("not an object")"},  // the dispatcher says why
    };
    for (const auto& c : cases) {
        auto call = parse_call_message(c.line);
        ASSERT_TRUE(call) << c.line << ": " << call.error();
        EXPECT_EQ(call->command, c.command);
        EXPECT_EQ(call->args.dump(), c.args);
    }
}

TEST(CallMessage, RefusesMalformedAndDeeplyNestedCalls) {
    const std::string deep = R"({"cmd":"x","args":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    const std::pair<std::string, const char*> cases[] = {
        {"", "无效的调用: 不是 JSON 对象"},
        {"not json", "无效的调用: 不是 JSON 对象"},
        {"[1]", "无效的调用: 不是 JSON 对象"},
        {R"({"args":{}})", "无效的调用: 缺少字符串 cmd"},
        {R"({"cmd":5})", "无效的调用: 缺少字符串 cmd"},
        {deep, "无效的调用: 嵌套过深"},
        // Refused at the 65th bracket: a parser that built the tree first would
        // read all ten million and then fail on the missing end instead.
        {std::string(10'000'000, '['), "无效的调用: 嵌套过深"},
        {std::string(R"({"cmd":"lock"})") + '\0' + "garbage", "无效的调用: 含有 NUL 字节"},
        {std::string(R"({"cmd":"unlock","args":{"password":"a)") + '\0' + R"("}})", "无效的调用: 含有 NUL 字节"},
        {R"({"cmd":"get_items","args":{"x":1e400}})", "无效的调用: 数字超出范围: 1e400"},
        {R"({"cmd":"lock","cmd":"wipe_all_data"})", "无效的调用: duplicate field `cmd`"},
    };
    for (const auto& [line, error] : cases) {
        auto call = parse_call_message(line);
        ASSERT_FALSE(call) << line.substr(0, 40);
        EXPECT_EQ(call.error(), error);
    }
}

// The envelope's reader is our own; what it accepts and the tree it reads are
// nlohmann's strict parser's, on the edges of the grammar.
TEST(JsonReader, AcceptsRefusesAndReadsAsTheStrictParserDoes) {
    const std::string texts[] = {
        R"({"a":[1,-2,3.5,-0,0.0,1e2,1E-2,-1.5e+3,true,false,null,"x"]})",
        " \t\r\n{ } ",
        "[]",
        "\"\"",
        "0",
        "-0",
        "18446744073709551615",
        "-9223372036854775808",
        "1e-400",
        "4.9e-324",
        // Strings: every escape, surrogate pairs, UTF-8 of each length.
        R"("\"\\\/\b\f\n\r\t\u0041\u00e9\u4f60\ud83d\ude00\u0000")",
        "\"é你😀\"",
        "\"\x7f\"",
        // A byte-order mark may lead, and only a whole one.
        "\xEF\xBB\xBF{}",
        "\xEF\xBB{}",
        "\xEF{}",
        // Refused: the grammar's edges.
        "",
        " ",
        "{",
        "}",
        "[1,]",
        "[,1]",
        "{\"a\"}",
        "{\"a\":}",
        "{\"a\":1,}",
        "{1:2}",
        "[1 2]",
        "01",
        "-",
        "+1",
        "1.",
        ".5",
        "1e",
        "1e+",
        "0x10",
        "tru",
        "nul",
        "True",
        "NaN",
        "Infinity",
        "[1]x",
        "\"a",
        "'a'",
        "\"\\x\"",
        "\"\\u12\"",
        "\"\\u12G4\"",
        "\"\\ud83d\"",
        "\"\\ude00\"",
        "\"\\ud83d\\u0041\"",
        "\"a\tb\"",
        "\"a\nb\"",
        std::string("\"a\0b\"", 5),
        // UTF-8: overlong forms, surrogates, beyond U+10FFFF, cut short, stray continuation bytes.
        "\"\xC0\xAF\"",
        "\"\xC1\xBF\"",
        "\"\xE0\x80\xAF\"",
        "\"\xED\xA0\x80\"",
        "\"\xF4\x90\x80\x80\"",
        "\"\xF5\x80\x80\x80\"",
        "\"\xE4\xBD\"",
        "\"\x80\"",
        "\"\xFF\"",
        "\"\xF0\x9F\x98\"",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(testing::PrintToString(text));
        const auto ours = read_json(text);
        const auto theirs = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
        ASSERT_EQ(ours.has_value(), !theirs.is_discarded());
        if (ours) { EXPECT_EQ(*ours, theirs); }
    }
    // Where they differ on purpose: a NUL byte after the value is refused (nlohmann
    // takes it for the end of the text), a number too large for a double is named,
    // an integer beyond 64 bits is kept as its text, a repeated key as a mark.
    EXPECT_FALSE(read_json(std::string("[1]\0[2]", 7)));
    EXPECT_EQ(read_json("[1e400]").error().text, "数字超出范围: 1e400");
    EXPECT_EQ(read_json("[1" + std::string(400, '0') + "]").error().kind, JsonReadError::Kind::NumberOutOfRange);
    EXPECT_EQ(big_integer_text((*read_json("[18446744073709551616]"))[0]), "18446744073709551616");
    EXPECT_TRUE(is_duplicate_mark((*read_json(R"({"a":1,"a":2})"))["a"]));
}

TEST(CallMessage, FormatsReplies) {
    EXPECT_EQ(format_reply({true, "null"}), R"({"ok":null})");
    EXPECT_EQ(format_reply({false, R"("应用已锁定")"}), R"({"error":"应用已锁定"})");
}

}  // namespace
}  // namespace stowage
