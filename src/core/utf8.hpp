#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace stowage {

// nullopt when `text` is valid UTF-8, else a description of the first invalid
// sequence ("invalid utf-8 sequence of 1 bytes from index 3", "incomplete utf-8
// byte sequence from index 5").
std::optional<std::string> utf8_error(std::string_view text);

// `text` with every maximal ill-formed subsequence replaced by U+FFFD, for
// texts from elsewhere that must travel as JSON.
std::string replace_invalid_utf8(std::string_view text);

}  // namespace stowage
