#pragma once
// What the window does when the page's web process dies.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "shell/call_router.hpp"

namespace stowage::shell {

inline constexpr const char* kPageCrashLoopMessage =
    "页面在一分钟内连续三次意外退出，已停止重新加载。请关闭窗口后重新打开 Cubbyhold。";

// On each death of `view`'s web process: locks the core through `calls` (the
// page's unlock state died with it) and loads the page again at its last
// address, which shows the unlock screen. The third death within a minute
// leaves `window` showing kPageCrashLoopMessage instead. `calls` must outlive the view.
void recover_from_page_crashes(WebKitWebView* view, GtkWindow* window, const CallPath* calls);

}  // namespace stowage::shell
