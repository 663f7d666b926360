#pragma once
// JSON text with every character outside ASCII written as a \uXXXX escape.
// In a valid JSON text such characters stand only inside strings, where the
// escape means the same character, so the value is unchanged. JavaScriptCore
// takes an ASCII text as it is, one byte per character; any other character
// has it convert the whole text to UTF-16 first, which at 100,000 items made
// parsing the list in the page about twice as slow.

#include <cstddef>
#include <string_view>

namespace stowage::shell {

// The size of the ASCII form of `json`. What is not well-formed UTF-8 stands
// for U+FFFD as replace_invalid_utf8 (core/utf8.hpp) has it.
std::size_t ascii_json_size(std::string_view json);

// Writes the ASCII form of `json` to `out`, which holds ascii_json_size(json)
// bytes.
void write_ascii_json(std::string_view json, char* out);

}  // namespace stowage::shell
