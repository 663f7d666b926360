#include "core/call_message.hpp"

#include <nlohmann/json.hpp>

namespace stowage {

namespace {
constexpr int kMaxDepth = 64;
}

std::expected<CallMessage, std::string> parse_call_message(std::string_view text) {
    using json = nlohmann::json;
    int depth = 0;
    const json call = json::parse(
        text, [&depth](int d, json::parse_event_t, json&) { return (depth = std::max(depth, d)), true; }, false);
    if (call.is_discarded() || !call.is_object()) return std::unexpected("无效的调用: 不是 JSON 对象");
    if (depth > kMaxDepth) return std::unexpected("无效的调用: 嵌套过深");
    const auto cmd = call.find("cmd");
    if (cmd == call.end() || !cmd->is_string()) return std::unexpected("无效的调用: 缺少字符串 cmd");
    const auto args = call.find("args");
    return CallMessage{cmd->get<std::string>(), args == call.end() || args->is_null() ? "{}" : args->dump()};
}

std::string_view reply_head(const Reply& reply) { return reply.ok ? "{\"ok\":" : "{\"error\":"; }

std::string format_reply(const Reply& reply) {
    std::string out;
    out.reserve(reply.json.size() + 12);
    out += reply_head(reply);
    out += reply.json;
    out += kReplyTail;
    return out;
}

}  // namespace stowage
