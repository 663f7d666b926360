#pragma once
// The page printed through WebKit's own print operation: into a PDF file the
// user names in GTK's save dialog, or on paper through GTK's print dialog.

#include <webkit/webkit.h>

#include <functional>
#include <string_view>

#include "core/dispatch.hpp"

namespace stowage::shell {

// Runs the page's print call: `args_json` is {mode: "pdf"|"print", file_name}.
// For "pdf" a save dialog over the view's window proposes `file_name` in the
// user's documents folder, and the file appears there whole once written. The
// page is printed on A4 with no margins of its own: its sheets bring theirs.
// `done` runs once on the main thread with {"path": PATH} for a saved file,
// {"path": null} when printed or cancelled, or an error text.
void print_report(WebKitWebView* view, std::string_view args_json, std::function<void(Reply)> done);

}  // namespace stowage::shell
