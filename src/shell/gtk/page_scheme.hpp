#pragma once
// The custom URI scheme that serves the embedded page to the web view.

#include <webkit/webkit.h>

namespace stowage::shell {

inline constexpr const char* kPageScheme = "cubbyhold";
inline constexpr const char* kPageUri = "cubbyhold://app/";

// Registers the scheme on `context` as secure and CORS-enabled. Must run
// before the first web view of the context exists.
void register_page_scheme(WebKitWebContext* context);

}  // namespace stowage::shell
