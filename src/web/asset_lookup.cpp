#include "web/asset_lookup.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace stowage::web {
namespace {

std::optional<unsigned char> hex_value(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned char>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned char>(c - 'A' + 10);
    return std::nullopt;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0. On 0,
// `*bad` is how many bytes form the maximal invalid prefix, which is replaced
// by one U+FFFD (the usual "substitution of maximal subparts").
std::size_t utf8_sequence(std::string_view s, std::size_t* bad) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t need = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) lo = 0xA0;  // no overlong forms
        if (lead == 0xED) hi = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) lo = 0x90;  // no overlong forms
        if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        *bad = 1;
        return 0;
    }
    for (std::size_t i = 1; i <= need; ++i) {
        const bool ok = i < s.size() && byte(i) >= (i == 1 ? lo : 0x80) && byte(i) <= (i == 1 ? hi : 0xBF);
        if (!ok) {
            *bad = i;
            return 0;
        }
    }
    return need + 1;
}

const Asset* exact(std::span<const Asset> table, std::string_view path) {
    const auto it = std::ranges::lower_bound(table, path, {}, &Asset::path);
    return it != table.end() && it->path == path ? &*it : nullptr;
}

}  // namespace

std::string percent_decode_lossy(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const auto h = hex_value(text[i + 1]), l = hex_value(text[i + 2]);
            if (h && l) {
                bytes.push_back(static_cast<char>(*h << 4 | *l));
                i += 2;
                continue;
            }
        }
        bytes.push_back(text[i]);
    }

    std::string out;
    out.reserve(bytes.size());
    std::string_view rest = bytes;
    while (!rest.empty()) {
        std::size_t bad = 0;
        if (const std::size_t n = utf8_sequence(rest, &bad)) {
            out.append(rest.substr(0, n));
            rest.remove_prefix(n);
        } else {
            out.append(kReplacement);
            rest.remove_prefix(bad);
        }
    }
    return out;
}

const Asset* find_asset(std::span<const Asset> table, std::string_view request_path) {
    if (request_path.ends_with('/')) request_path.remove_suffix(1);
    std::string path = percent_decode_lossy(request_path);
    if (path.empty()) {
        path = "index.html";
    } else if (path.front() == '/') {
        path.erase(0, 1);
    }
    for (const std::string& candidate : {path, path + ".html", path + "/index.html", std::string("index.html")}) {
        if (const Asset* asset = exact(table, candidate)) return asset;
    }
    return nullptr;
}

}  // namespace stowage::web
