#include "web/openable_url.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace stowage::web {

bool is_openable_url(std::string_view url) {
    static constexpr std::array<std::string_view, 4> kPrefixes{"http://", "https://", "mailto:", "tel:"};
    const auto lower = [](unsigned char c) { return std::tolower(c); };
    return std::ranges::any_of(kPrefixes, [&](std::string_view prefix) {
        return url.size() > prefix.size() &&
               std::ranges::equal(url.substr(0, prefix.size()), prefix, {}, lower, lower);
    });
}

}  // namespace stowage::web
