#pragma once

#include <cstddef>
#include <string_view>

namespace stowage::web {

inline constexpr std::size_t kMaxOpenableUrlBytes = 2048;

// Whether a link may be handed to the desktop's default handler: a well-formed
// URL of at most kMaxOpenableUrlBytes bytes, valid UTF-8 without control
// characters or spaces, with scheme http or https and a host, or mailto or tel
// and an address. The native side checks this itself, whatever the injected
// click script decided.
bool is_openable_url(std::string_view url);

}  // namespace stowage::web
