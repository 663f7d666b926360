#pragma once
// UTF-8 checking shared by the core and the web layer (the stowage_utf8
// library), so that every place that judges a byte sequence judges it alike.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace stowage {

// The sequence at the start of a non-empty text: how long a well-formed one
// would be (0 when the first byte cannot start one) and how many of its bytes
// are well formed. When it is not whole, its `good` bytes are the maximal
// ill-formed subpart that one U+FFFD stands for.
struct Utf8Sequence {
    std::size_t length;
    std::size_t good;
    constexpr bool whole() const { return length != 0 && good == length; }
};

// Inline: the JSON writer calls it for every non-ASCII byte of an export.
constexpr Utf8Sequence utf8_sequence(std::string_view s) {
    const auto c = static_cast<unsigned char>(s[0]);
    if (c < 0x80) return {1, 1};
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;  // no overlong forms
        if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;  // no overlong forms
        if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return {0, 1};
    }
    std::size_t good = 1;
    for (; good < len && good < s.size(); ++good) {
        const auto b = static_cast<unsigned char>(s[good]);
        if (b < (good == 1 ? lo : 0x80) || b > (good == 1 ? hi : 0xBF)) break;
    }
    return {len, good};
}

// nullopt when `text` is valid UTF-8, else a description of the first invalid
// sequence ("invalid utf-8 sequence of 1 bytes from index 3", "incomplete utf-8
// byte sequence from index 5").
std::optional<std::string> utf8_error(std::string_view text);

// `text` with every maximal ill-formed subsequence replaced by U+FFFD, for
// texts from elsewhere that must travel as JSON.
std::string replace_invalid_utf8(std::string_view text);

}  // namespace stowage
