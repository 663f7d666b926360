// The call envelope on any line: an accepted call carries its arguments as
// JSON text, and the reply line wrapped around any answer is a JSON object.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "check.hpp"
#include "core/call_message.hpp"

using nlohmann::json;
using stowage::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto call = stowage::parse_call_message(text);
    if (!call) {
        const json error = json::parse(stowage::format_reply({false, json(call.error()).dump()}), nullptr, false);
        check(error.is_object() && error["error"].is_string(), "a refused call is answered with an error line");
        return 0;
    }
    const json args = json::parse(call->args_json, nullptr, /*allow_exceptions=*/false);
    check(!args.is_discarded(), "the arguments of an accepted call are JSON text");
    const json line = json::parse(stowage::format_reply({true, call->args_json}), nullptr, false);
    check(line.is_object() && line.contains("ok"), "an answer line is a JSON object");
    return 0;
}
