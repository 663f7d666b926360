#pragma once
// Where a page call goes: the link opener's reserved call to the desktop,
// everything else to the core's dispatcher.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "core/dispatch.hpp"

namespace stowage::shell {

using UrlOpener = std::function<std::expected<void, std::string>(const std::string& url)>;

// `state` is null only before start-up has opened the database.
Reply route_call(AppState* state, std::string_view command, std::string_view args_json, const UrlOpener& open_url);

}  // namespace stowage::shell
