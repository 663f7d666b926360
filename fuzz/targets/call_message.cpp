// The call envelope on any line: its reader agrees with nlohmann's strict
// parser, an accepted call's arguments write back as JSON text, and the reply
// line wrapped around any answer is a JSON object.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "check.hpp"
#include "core/call_message.hpp"
#include "core/json_reader.hpp"

using nlohmann::json;
using stowage::fuzz::check;

// Whether a tree read by read_json holds a mark (a repeated key, an integer beyond 64 bits).
bool holds_mark(const json& value) {
    if (value.is_binary()) return true;
    if (value.is_structured())
        for (const auto& member : value)
            if (holds_mark(member)) return true;
    return false;
}

// The envelope's own reader accepts what nlohmann's strict parser accepts, and
// reads the same tree where neither mark is in it.
void check_reader_agrees(std::string_view text) {
    // nlohmann has no depth limit, and ends the text at a NUL byte, which ours refuses.
    if (text.find('\0') != std::string_view::npos) return;
    const auto ours = stowage::read_json(text);
    if (!ours && ours.error().kind == stowage::JsonReadError::Kind::TooDeep) return;
    const json theirs = json::parse(text, nullptr, /*allow_exceptions=*/false);
    check(ours.has_value() == !theirs.is_discarded(), "the envelope reader accepts exactly what nlohmann accepts");
    if (ours && !holds_mark(*ours)) check(*ours == theirs, "the envelope reader reads the tree nlohmann reads");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_reader_agrees(text);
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
