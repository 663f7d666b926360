#pragma once
// Turning a request path into the bytes to send, shared by every transport.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "web/asset_table.hpp"

namespace stowage::web {

enum class ServeError {
    NotFound,  // not even index.html is in the table
    Corrupt,   // the compressed bytes do not decode to the recorded size
};

struct ServedAsset {
    const Asset* asset;
    std::string body;  // decompressed
    bool is_html() const { return asset->media_type == "text/html"; }
};

std::expected<std::string, ServeError> decompress(const Asset& asset);

std::expected<ServedAsset, ServeError> serve(std::span<const Asset> table, std::string_view request_path);

}  // namespace stowage::web
