#pragma once
// The JSON envelope the driver and the devserver carry calls in:
// {"cmd": NAME, "args": OBJECT} in, {"ok": RESULT} or {"error": TEXT} out.

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/dispatch.hpp"

namespace stowage {

struct CallMessage {
    std::string command;
    nlohmann::json args;  // {} when args is absent or null
};

// The error is the text to answer with ("无效的调用: …"): a line holding a NUL
// byte, text that is not JSON (a number too large for a double is named as
// such), nesting deeper than any real argument (refused while parsing, before
// a tree is built), no object, or no string "cmd".
std::expected<CallMessage, std::string> parse_call_message(std::string_view text);

// One call message in, its answer out: the dispatcher's, or the refusal of a
// message that does not parse. The path every text transport takes.
Reply answer_call(AppState& state, std::string_view text);

std::string format_reply(const Reply& reply);
// The envelope's pieces, for a transport that writes them without joining
// them: head, then reply.json, then tail.
std::string_view reply_head(const Reply& reply);
inline constexpr std::string_view kReplyTail = "}";

}  // namespace stowage
