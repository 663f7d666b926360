// Path lookup on any request path: every path is served something from the
// table, and percent-decoding always yields valid UTF-8, changing nothing in
// a valid path without "%".

#include <cstdint>
#include <string_view>

#include "check.hpp"
#include "core/utf8.hpp"
#include "web/asset_lookup.hpp"

using stowage::fuzz::check;
using stowage::web::Asset;

namespace {

constexpr Asset kTable[] = {
    {"assets/app-1a2b.js", "text/javascript", {}, 0},
    {"assets/index-3c4d.css", "text/css", {}, 0},
    {"index.html", "text/html", {}, 0},
    {"items.html", "text/html", {}, 0},
    {"settings/index.html", "text/html", {}, 0},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view path(reinterpret_cast<const char*>(data), size);

    const Asset* found = stowage::web::find_asset(kTable, path);
    check(found && found >= std::begin(kTable) && found < std::end(kTable), "every path finds an asset of the table");

    const std::string decoded = stowage::web::percent_decode_lossy(path);
    check(!stowage::utf8_error(decoded), "a decoded path is valid UTF-8");
    if (path.find('%') == std::string_view::npos && !stowage::utf8_error(path))
        check(decoded == path, "a valid path without escapes decodes to itself");
    return 0;
}
