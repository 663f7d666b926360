/*
 * Resolves a request path against the sorted asset table. The path is percent-decoded with invalid
 * UTF-8 replaced, then tried as written, with ".html", with "/index.html" and finally as
 * "index.html", each by binary search on Asset::path.
 */
#include "web/asset_lookup.hpp"

#include "core/utf8.hpp"

#include <algorithm>
#include <optional>

namespace stowage::web {
namespace {

std::optional<unsigned char> hex_value(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned char>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned char>(c - 'A' + 10);
    return std::nullopt;
}

const Asset* exact(std::span<const Asset> table, std::string_view path) {
    // Binary search needs the table sorted by path in byte order; lower_bound gives the first
    // entry not less than path, so equality is still checked.
    const auto it = std::ranges::lower_bound(table, path, {}, &Asset::path);
    return it != table.end() && it->path == path ? &*it : nullptr;
}

}  // namespace

std::string percent_decode_lossy(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // i + 2 < size requires both hex digits to be present; a "%4" at the very end is kept as
        // literal bytes.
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
    return replace_invalid_utf8(bytes);
}

const Asset* find_asset(std::span<const Asset> table, std::string_view request_path) {
    // Only one trailing slash is dropped: "/items/" becomes "/items", and "/" becomes empty and so
    // resolves to index.html.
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
