/*
 * Maps file names to media types by their lower-cased last extension through a fixed table,
 * falling back to application/octet-stream. It also builds the Content-Type value, adding a UTF-8
 * charset for text types, SVG and JSON.
 */
#include "web/media_type.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace stowage::web {

std::string_view media_type_for(std::string_view file_name) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes{{
        {"html", "text/html"},
        {"htm", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"svg", "image/svg+xml"},
        {"json", "application/json"},
        {"png", "image/png"},
        {"ico", "image/vnd.microsoft.icon"},
        {"woff2", "font/woff2"},
        {"txt", "text/plain"},
        {"map", "application/json"},
    }};
    // Only the last path segment counts, so a dot in a folder name, as in "a.b/readme", gives no
    // extension.
    const auto slash = file_name.rfind('/');
    const auto base = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
    const auto dot = base.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    std::string ext(base.substr(dot + 1));
    // Converting through unsigned char keeps tolower defined for bytes above 127; "INDEX.HTML"
    // then matches "html".
    std::ranges::transform(ext, ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [known, type] : kTypes) {
        if (ext == known) return type;
    }
    return "application/octet-stream";
}

std::string content_type_header(std::string_view media_type) {
    std::string value(media_type);
    if (media_type.starts_with("text/") || media_type == "image/svg+xml" || media_type == "application/json") {
        value += "; charset=utf-8";
    }
    return value;
}

}  // namespace stowage::web
