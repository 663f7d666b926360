#pragma once

#include <webkit/webkit.h>

namespace stowage::shell {

// Trims `view`'s context menu to the editing items (cut, copy, paste, select
// all): Back, Forward, Stop and Reload would drop unsaved work and the
// page's unlock state. No menu at all where none of them applies.
void limit_context_menu(WebKitWebView* view);

}  // namespace stowage::shell
