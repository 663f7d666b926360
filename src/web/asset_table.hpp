#pragma once
// The page's files as compiled into the executable: one sorted table that the
// window and the devserver share. The table itself is generated at build time.

#include <cstddef>
#include <span>
#include <string_view>

namespace stowage::web {

struct Asset {
    std::string_view path;  // relative to the page root, no leading "/": "assets/index-ab12.js"
    std::string_view media_type;
    std::span<const unsigned char> brotli;  // the file compressed with Brotli
    std::size_t size;                        // the file's size before compression
};

// The page build's output, sorted by path in byte order.
std::span<const Asset> embedded_assets();

}  // namespace stowage::web
