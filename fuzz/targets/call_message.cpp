// The call envelope on any line: an accepted call's arguments write back as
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
    // The arguments come read already; a repeated key or a huge integer rides along as a mark.
    const std::string args = call->args.dump();
    check(json::accept(args), "the arguments of an accepted call write back as JSON text");
    const json line = json::parse(stowage::format_reply({true, args}), nullptr, false);
    check(line.is_object() && line.contains("ok"), "an answer line is a JSON object");
    return 0;
}
