#pragma once
// The answer receiver: a module the page's web process loads, through which
// a large answer reaches the page as a parsed value (see page_bridge.cpp).

#include <webkit/webkit.h>

#include <optional>
#include <string>

namespace stowage::shell {

// The name of the user message that carries one answer to the receiver:
// the call's id as its parameter and the answer's sealed memory file; its
// reply says whether the page took the answer.
inline constexpr char kAnswerMessage[] = "stowage.answer";

// The folder holding the receiver that came with this program: beside it in
// a build, or where it is installed.
std::optional<std::string> find_answer_receiver();

// Has every web process of `context` load the receiver in `folder`. Must run
// before the context's first web process starts.
void load_answer_receiver(WebKitWebContext* context, const std::string& folder);

}  // namespace stowage::shell
