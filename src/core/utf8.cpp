#include "core/utf8.hpp"

namespace stowage {

namespace {

// The sequence starting at s[i]: how long a well-formed one would be (0 when
// s[i] cannot start one) and how many of its bytes are well formed.
struct Sequence {
    std::size_t length;
    std::size_t good;
};

Sequence sequence_at(const unsigned char* s, std::size_t n, std::size_t i) {
    const unsigned char c = s[i];
    if (c < 0x80) return {1, 1};
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; if (c == 0xE0) lo = 0xA0; if (c == 0xED) hi = 0x9F; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; if (c == 0xF0) lo = 0x90; if (c == 0xF4) hi = 0x8F; }
    else return {0, 1};
    std::size_t good = 1;
    for (; good < len && i + good < n; ++good) {
        const unsigned char b = s[i + good];
        const unsigned char min = good == 1 ? lo : 0x80, max = good == 1 ? hi : 0xBF;
        if (b < min || b > max) break;
    }
    return {len, good};
}

}  // namespace

std::optional<std::string> utf8_error(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const auto [len, good] = sequence_at(s, n, i);
        if (len != 0 && good == len) { i += len; continue; }
        if (len != 0 && i + good == n) return "incomplete utf-8 byte sequence from index " + std::to_string(i);
        return "invalid utf-8 sequence of " + std::to_string(good) + " bytes from index " + std::to_string(i);
    }
    return std::nullopt;
}

std::string replace_invalid_utf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n;) {
        const auto [len, good] = sequence_at(s, n, i);
        if (len != 0 && good == len) out.append(text.substr(i, len));
        else out += "\xEF\xBF\xBD";
        i += len != 0 && good == len ? len : good;
    }
    return out;
}

}  // namespace stowage
