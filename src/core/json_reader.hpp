#pragma once
// Reads the JSON that comes in from outside (call envelopes, argument objects)
// into nlohmann's tree, checking what a plain parse cannot:
// - nesting is limited while parsing, so a line of brackets never builds a tree;
// - a key repeated in one object is kept as a "duplicate" mark in place of its
//   values, so the record decoders can refuse it by name;
// - an integer literal beyond 64 bits is kept as a "big integer" mark with its
//   own text, so the decoders can report it as the integer it was.
// Both marks are binary values, which JSON text itself can never produce.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace stowage {

inline constexpr int kMaxJsonDepth = 64;

// Why a text was refused, in the words the caller puts after its own prefix.
struct JsonReadError {
    enum class Kind { Syntax, TooDeep, NumberOutOfRange };
    Kind kind;
    std::string text;  // e.g. "嵌套过深", "数字超出范围: 1e400"
};

std::expected<nlohmann::json, JsonReadError> read_json(std::string_view text);

bool is_duplicate_mark(const nlohmann::json& value);
// The literal of a big-integer mark; nullopt for every other value.
std::optional<std::string_view> big_integer_text(const nlohmann::json& value);

}  // namespace stowage
