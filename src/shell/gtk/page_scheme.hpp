#pragma once
// The custom URI scheme that serves the embedded page to the web view.

#include <webkit/webkit.h>

#include "shell/call_router.hpp"
#include "shell/parked_answers.hpp"

namespace stowage::shell {

inline constexpr const char* kPageScheme = "cubbyhold";
inline constexpr const char* kPageUri = "cubbyhold://app/";

// Registers the scheme on `context` as secure and CORS-enabled. Must run
// before the first web view of the context exists. Besides the page's assets
// it serves the answers in `parked`, each once; a page document served drops
// those not yet read. `parked` must stay alive while the view loads.
// Paths under /files/ go to `files`, which must stay alive as `parked` does.
void register_page_scheme(WebKitWebContext* context, ParkedAnswers* parked, const FilePath* files = nullptr);

}  // namespace stowage::shell
