#include "shell/ascii_json.hpp"

#include <cstdint>

namespace stowage::shell {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes the character at `at` (not ASCII) and advances past it; a byte that
// starts no well-formed character is skipped alone and read as U+FFFD.
char32_t next_character(const unsigned char*& at, const unsigned char* end) {
    const unsigned char lead = *at;
    int follow = 0;
    char32_t code = 0, least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        follow = 1, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        follow = 2, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        follow = 3, code = lead & 0x07, least = 0x10000;
    } else {
        ++at;
        return kReplacement;
    }
    if (end - at <= follow) {
        ++at;
        return kReplacement;
    }
    for (int i = 1; i <= follow; ++i) {
        if ((at[i] & 0xC0) != 0x80) {
            ++at;
            return kReplacement;
        }
        code = (code << 6) | (at[i] & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++at;
        return kReplacement;
    }
    at += follow + 1;
    return code;
}

// Escapes per character: one UTF-16 unit, or a surrogate pair.
std::size_t escaped_size(char32_t code) { return code >= 0x10000 ? 12 : 6; }

char* write_unit(char* out, std::uint16_t unit) {
    static constexpr char kHex[] = "0123456789abcdef";
    *out++ = '\\';
    *out++ = 'u';
    for (int shift = 12; shift >= 0; shift -= 4) *out++ = kHex[(unit >> shift) & 0xF];
    return out;
}

}  // namespace

std::size_t ascii_json_size(std::string_view json) {
    auto at = reinterpret_cast<const unsigned char*>(json.data());
    const auto end = at + json.size();
    std::size_t size = 0;
    while (at < end) {
        if (*at < 0x80) {
            ++size, ++at;
        } else {
            size += escaped_size(next_character(at, end));
        }
    }
    return size;
}

void write_ascii_json(std::string_view json, char* out) {
    auto at = reinterpret_cast<const unsigned char*>(json.data());
    const auto end = at + json.size();
    while (at < end) {
        if (*at < 0x80) {
            *out++ = static_cast<char>(*at++);
            continue;
        }
        const char32_t code = next_character(at, end);
        if (code >= 0x10000) {
            out = write_unit(out, static_cast<std::uint16_t>(0xD800 + ((code - 0x10000) >> 10)));
            out = write_unit(out, static_cast<std::uint16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            out = write_unit(out, static_cast<std::uint16_t>(code));
        }
    }
}

}  // namespace stowage::shell
