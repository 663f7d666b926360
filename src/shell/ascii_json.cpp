#include "shell/ascii_json.hpp"

#include <cstdint>
#include <string_view>

#include "core/hex.hpp"
#include "core/utf8.hpp"

namespace stowage::shell {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes the character at `at` (not ASCII) and advances past it; what is
// not a well-formed character is read as the core reads it everywhere else:
// one U+FFFD for each maximal ill-formed subpart, as a browser's decoder does.
char32_t next_character(const unsigned char*& at, const unsigned char* end) {
    const Utf8Sequence seq =
        utf8_sequence(std::string_view(reinterpret_cast<const char*>(at), static_cast<std::size_t>(end - at)));
    if (!seq.whole()) {
        at += seq.good;
        return kReplacement;
    }
    static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t code = at[0] & kLeadBits[seq.length];
    for (std::size_t i = 1; i < seq.length; ++i) code = (code << 6) | (at[i] & 0x3F);
    at += seq.length;
    return code;
}

// Escapes per character: one UTF-16 unit, or a surrogate pair.
std::size_t escaped_size(char32_t code) { return code >= 0x10000 ? 12 : 6; }

char* write_unit(char* out, std::uint16_t unit) {
    *out++ = '\\';
    *out++ = 'u';
    for (int shift = 12; shift >= 0; shift -= 4) *out++ = kHexDigits[(unit >> shift) & 0xF];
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
