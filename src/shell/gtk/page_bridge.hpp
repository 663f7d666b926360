#pragma once
// The page's window.stowage.invoke and link opener inside WebKitGTK.

#include <webkit/webkit.h>

#include "shell/call_router.hpp"
#include "shell/parked_answers.hpp"

namespace stowage::shell {

// Adds the bridge and opener scripts to the view's content manager and hands
// every message they post to `calls`; each is answered when its `done` runs.
// A large answer goes to the answer receiver when `receiver` says the view's
// web processes load it (see answer_receiver.hpp), or else is parked in
// `parked` for the page to read over the page's scheme, so `parked` must be
// the one that scheme serves from. Both must outlive every call.
void install_page_bridge(WebKitWebView* view, const CallPath* calls, ParkedAnswers* parked, bool receiver);

// Keeps `view` on the embedded page: a navigation or new window to anywhere
// else is refused, because every page in the view could reach the bridge.
// A web, mail or phone address the user clicked goes to the desktop through
// `open_external` instead. `open_external` must outlive the view.
void confine_to_page(WebKitWebView* view, const UrlOpener* open_external);

}  // namespace stowage::shell
