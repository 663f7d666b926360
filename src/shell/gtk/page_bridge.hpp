#pragma once
// The page's window.stowage.invoke and link opener inside WebKitGTK.

#include <webkit/webkit.h>

#include <functional>
#include <string_view>

#include "core/dispatch.hpp"
#include "shell/call_router.hpp"

namespace stowage::shell {

using CallHandler = std::function<Reply(std::string_view command, std::string_view args_json)>;

// Adds the bridge and opener scripts to `manager` and answers every message
// they post through `handler`. `handler` must outlive the manager.
void install_page_bridge(WebKitUserContentManager* manager, const CallHandler* handler);

// Keeps `view` on the embedded page: a navigation or new window to anywhere
// else is refused, because every page in the view could reach the bridge.
// A web, mail or phone address the user clicked goes to the desktop through
// `open_external` instead. `open_external` must outlive the view.
void confine_to_page(WebKitWebView* view, const UrlOpener* open_external);

}  // namespace stowage::shell
