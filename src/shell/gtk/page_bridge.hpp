#pragma once
// The page's window.stowage.invoke and link opener inside WebKitGTK.

#include <webkit/webkit.h>

#include <functional>
#include <string_view>

#include "core/dispatch.hpp"

namespace stowage::shell {

using CallHandler = std::function<Reply(std::string_view command, std::string_view args_json)>;

// Adds the bridge and opener scripts to `manager` and answers every message
// they post through `handler`. `handler` must outlive the manager.
void install_page_bridge(WebKitUserContentManager* manager, const CallHandler* handler);

}  // namespace stowage::shell
