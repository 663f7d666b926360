#include "core/call_message.hpp"

#include <gtest/gtest.h>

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

TEST(CallMessage, FormatsReplies) {
    EXPECT_EQ(format_reply({true, "null"}), R"({"ok":null})");
    EXPECT_EQ(format_reply({false, R"("应用已锁定")"}), R"({"error":"应用已锁定"})");
}

}  // namespace
}  // namespace stowage
