/*
 * Parses one call line into a command and its args, refusing it with a prefixed error text.
 * answer_call runs the parsed call through dispatch, and format_reply wraps the reply's JSON as
 * {"ok":…} or {"error":…}.
 */
#include "core/call_message.hpp"

#include "core/json_reader.hpp"
#include "core/crypto/secret.hpp"
#include "core/json_writer.hpp"

namespace stowage {

std::expected<CallMessage, std::string> parse_call_message(std::string_view text) {
    const auto refuse = [](std::string_view why) { return std::unexpected("无效的调用: " + std::string(why)); };
    // A transport that ends strings at NUL would read a different call than we do.
    if (text.find('\0') != std::string_view::npos) return refuse("含有 NUL 字节");
    auto call = read_json(text);
    if (!call) {
        // A syntax error gets the generic text; the reader's other errors, such as a number too
        // large or nesting too deep, pass their own text on.
        if (call.error().kind == JsonReadError::Kind::Syntax) return refuse("不是 JSON 对象");
        return refuse(call.error().text);
    }
    if (!call->is_object()) return refuse("不是 JSON 对象");
    const auto cmd = call->find("cmd");
    // A key given twice is refused rather than resolved to one of its copies.
    if (cmd != call->end() && is_duplicate_mark(*cmd)) return refuse("duplicate field `cmd`");
    if (cmd == call->end() || !cmd->is_string()) return refuse("缺少字符串 cmd");
    const auto args = call->find("args");
    if (args != call->end() && is_duplicate_mark(*args)) return refuse("duplicate field `args`");
    CallMessage out{cmd->get<std::string>(), nlohmann::json::object()};
    // An absent or null args leaves the empty object; any other value, object or not, is passed on
    // as sent.
    if (args != call->end() && !args->is_null()) out.args = std::move(*args);
    return out;
}

Reply answer_call(AppState& state, std::string_view text) {
    auto call = parse_call_message(text);
    if (!call) return Reply{false, json_string(call.error())};
    Reply reply = dispatch(state, call->command, call->args);
    // Wipes the string values of the args once dispatch no longer needs them; the reply already
    // holds its own text.
    cleanse_strings(call->args);
    return reply;
}

std::string_view reply_head(const Reply& reply) { return reply.ok ? "{\"ok\":" : "{\"error\":"; }

std::string format_reply(const Reply& reply) {
    std::string out;
    // 12 covers the longer head, {"error": at 9 characters, plus the one-character tail.
    out.reserve(reply.json.size() + 12);
    out += reply_head(reply);
    out += reply.json;
    out += kReplyTail;
    return out;
}

}  // namespace stowage
