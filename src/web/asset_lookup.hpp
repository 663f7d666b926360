#pragma once
// How a requested URL path finds its asset. Pure: no I/O, no global state, so
// the window, the devserver and the tests all resolve paths identically.

#include <span>
#include <string>
#include <string_view>

#include "web/asset_table.hpp"

namespace stowage::web {

// Percent-decodes `text` ("%2F" -> "/"; a "%" not followed by two hex digits
// stays as it is). Byte sequences that are not valid UTF-8 become U+FFFD.
std::string percent_decode_lossy(std::string_view text);

// Finds the asset for a request path such as "/", "/items" or
// "/assets/index-ab12.css/": trailing "/" dropped, percent-decoded, then the
// path itself, path + ".html", path + "/index.html" and finally "index.html".
// Null only when not even "index.html" is in the table.
const Asset* find_asset(std::span<const Asset> table, std::string_view request_path);

}  // namespace stowage::web
