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

// The size of the ASCII form of `json`. Each byte that does not belong to a
// well-formed UTF-8 character stands for one U+FFFD.
std::size_t ascii_json_size(std::string_view json);

// Writes the ASCII form of `json` to `out`, which holds ascii_json_size(json)
// bytes.
void write_ascii_json(std::string_view json, char* out);

}  // namespace stowage::shell
