#pragma once
// The window does not close over typing the user has not saved.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace stowage::shell {

// Before `window` closes (its close button, Ctrl+W, Ctrl+Q), asks the page in
// `view` whether its editor holds unsaved changes; when it does, the user is
// asked first, in the page's own words. A page that cannot answer (its process
// gone or hung) does not keep the window open. Connect before any other
// close-request handler, so that those run only when the window really closes.
void ask_before_closing(GtkWindow* window, WebKitWebView* view);

}  // namespace stowage::shell
