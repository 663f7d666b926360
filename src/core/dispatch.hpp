#pragma once
// The one entry every transport (window bridge, driver, devserver) calls.

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace stowage {

struct AppState;

// A command's answer. `json` is always one complete JSON text: the result
// value when `ok`, otherwise a JSON string holding the error text.
struct Reply {
    bool ok = false;
    std::string json;
};

// Runs `command` with `args_json` (a JSON object; empty text counts as {}).
// Never throws; an unknown command answers with a not-found error string.
Reply dispatch(AppState& state, std::string_view command, std::string_view args_json);
// The same for an argument value already read (by read_json, so that repeated
// keys and big integers carry their marks).
Reply dispatch(AppState& state, std::string_view command, const nlohmann::json& args);

}  // namespace stowage
