#pragma once

#include <string>
#include <string_view>

namespace stowage::web {

// The media type for a file name, by its extension (case-insensitive);
// "application/octet-stream" for anything the page build does not produce.
std::string_view media_type_for(std::string_view file_name);

// The Content-Type header value: text types and SVG carry "; charset=utf-8".
std::string content_type_header(std::string_view media_type);

}  // namespace stowage::web
