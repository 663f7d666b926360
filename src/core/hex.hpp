#pragma once
// The one hexadecimal writer: lower-case digits, two for each byte, high half
// first. Ids, tokens, the JSON writer's \u escapes and file: URIs all use it.

#include <string>

namespace stowage {

inline constexpr char kHexDigits[] = "0123456789abcdef";

inline void append_hex(std::string& out, unsigned char byte) {
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0xF];
}

}  // namespace stowage
